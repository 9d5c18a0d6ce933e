// The untouched round trip on a database of the run's MariaDB server: every
// catalogued window opened on the edge values and confirmed with no edit
// changes nothing.

#include "kwotix3/app/roundtripfixture.h"
#include "kwotix3/einvoice/mariadb/docpathonserver.h"

namespace {

using RoundTripMySql = docpath::OnServer<roundtrip::RoundTripTest>;

TEST_F(RoundTripMySql, EveryWindowOpenedAndConfirmedUntouchedChangesNothing)
{
  WalkCatalogue();
}

TEST_F(RoundTripMySql, AWarehouseLineTakenBackUntouchedIsStoredAsHeld)
{
  ExpectStorageLineStoredAsHeld();
}

} // namespace
