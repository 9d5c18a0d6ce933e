// The paid state the header dialog shows is the one issued, on the run's
// MariaDB server.
#include "kwotix3/einvoice/docpathpaidstate.h"
#include "kwotix3/einvoice/mariadb/docpathonserver.h"

namespace {

using namespace docpath;

class DocPathPaidStateMySql : public OnServer<PaidStateSteps<DocPathTest>>
{
};

TEST_F(DocPathPaidStateMySql, TheDialogShowsWhatIsIssuedAndEveryReaderAgrees)
{
  RunPaidStateAgreesEverywhere();
}

TEST_F(DocPathPaidStateMySql, PaymentsOfFourDecimalsLeaveNothingToPayAndAddNoPayment)
{
  RunPaymentsOfFourDecimals();
}

} // namespace
