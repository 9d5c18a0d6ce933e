// The paid state the header dialog shows is the one issued, on SQLite.
#include "kwotix3/einvoice/docpathpaidstate.h"

namespace {

using namespace docpath;

class DocPathPaidState : public PaidStateSteps<DocPathTest>
{
};

TEST_F(DocPathPaidState, TheDialogShowsWhatIsIssuedAndEveryReaderAgrees)
{
  RunPaidStateAgreesEverywhere();
}

TEST_F(DocPathPaidState, PaymentsOfFourDecimalsLeaveNothingToPayAndAddNoPayment)
{
  RunPaymentsOfFourDecimals();
}

} // namespace
