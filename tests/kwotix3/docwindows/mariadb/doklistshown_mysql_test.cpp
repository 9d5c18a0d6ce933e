// The documents table on a database of the run's MariaDB server: its search
// reads a row as the grid shows it, and a payment saved through its dialog
// is shown and found as stored.
#include "kwotix3/docwindows/dokumentyfixture.h"
#include "kwotix3/einvoice/mariadb/docpathonserver.h"

namespace {

using DokActionsMySql = docpath::OnServer<doklisttest::DokActionsTest>;

TEST_F(DokActionsMySql, SearchFindsWhatTheGridShows)
{
  ExpectSearchFindsWhatTheGridShows();
}

TEST_F(DokActionsMySql, APaymentSavedThroughItsDialogIsShownAndFoundAsStored)
{
  ExpectPaymentsShownAndFoundAsStored();
}

} // namespace
