// Payment forms typed with blanks, issued and paid through the windows on
// the run's MariaDB server.
#include "kwotix3/einvoice/docpathpaymentforms.h"
#include "kwotix3/einvoice/mariadb/docpathonserver.h"

namespace {

using namespace docpath;

class DocPathPaymentFormsMySql : public OnServer<PaymentFormSteps<DocPathTest>>
{
};

TEST_F(DocPathPaymentFormsMySql, AFormTypedWithBlanksFindsTheStoredFormAndLeavesItAsItIs)
{
  RunPaymentFormsTypedWithBlanks();
}

} // namespace
