// The sales summary from its dialog over documents stored in MariaDB.
#include "kwotix3/core/appdbmysqlfixture.h"
#include "kwotix3/docwindows/salesreportcases.h"

using namespace reporttest;
using namespace salesreport;

namespace {

// Both overrides go through the same C(), so the documents a test seeds through Conn() are the
// ones the summary reads.
class SalesReportMySql : public ReportDb<apptest::AppDbMySqlTest>
{
protected:
  void OpenDatabase() override { this->Module->OpenDatabase(C(), "test"); }
  TDbConnection &Conn() override { return C(); }
};

TEST_F(SalesReportMySql, RatesBillsForeignCurrencyAndAnUnreadableDocument)
{
  SeedMainCases(*Store, Conn());
  ASSERT_TRUE(RunSummary(*W, App->qDokument,
                         [](TfrmRepSprzedaz &d) { d.cbxDrukujStawke->setChecked(true); }));
  ExpectMainSummary(PrintedText("sales-mysql"));
  // The unreadable document gives exactly one message and does not stop the summary; asserted, not
  // expected, because Shown[0] below needs an element.
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Caption, "kwotix3.ReportCommon.OpenDok");
}

} // namespace
