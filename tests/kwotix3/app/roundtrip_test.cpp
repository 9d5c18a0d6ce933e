// Every catalogued window opened on the edge-value database and document of
// SQLite and confirmed untouched changes nothing.

#include "kwotix3/app/roundtripfixture.h"

namespace {

using roundtrip::RoundTripTest;

TEST_F(RoundTripTest, EveryWindowOpenedAndConfirmedUntouchedChangesNothing)
{
  ASSERT_EQ(Conn().DriverBaseId(), "SQLite");
  WalkCatalogue();
}

TEST_F(RoundTripTest, AWarehouseLineTakenBackUntouchedIsStoredAsHeld)
{
  ExpectStorageLineStoredAsHeld();
}

} // namespace
