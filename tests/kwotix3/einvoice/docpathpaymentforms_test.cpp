// Payment forms typed with blanks, issued and paid through the windows on
// SQLite.
#include "kwotix3/einvoice/docpathpaymentforms.h"

namespace {

using namespace docpath;

class DocPathPaymentForms : public PaymentFormSteps<DocPathTest>
{
};

TEST_F(DocPathPaymentForms, AFormTypedWithBlanksFindsTheStoredFormAndLeavesItAsItIs)
{
  RunPaymentFormsTypedWithBlanks();
}

} // namespace
