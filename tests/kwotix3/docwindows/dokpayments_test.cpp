/*
 * Puts payments on a stored invoice and checks what the documents table then holds as left to pay.
 * The cases run on a database set up anew for each test, with one invoice issued through the
 * document store. They add, confirm and delete payments through TDokPayments, then read the
 * remainder back by SQL, so they test the stored columns and not a value held in memory. One case
 * also follows the amounts in an open document window. The bare rule of due against paid is
 * checked apart, without a database.
 */
#include "core/anydacmodule.h"
#include "documents/langtexts.h"
#include "docwindows/dokpayments.h"
#include "docwindows/dokremainder.h"
#include "docwindows/ui/vrreportdokform.h"
#include "support/screenshot.h"

#include "kwotix3/core/appdbfixture.h"
#include "kwotix3/docwindows/doklistfixture.h"
#include "kwotix3/docwindows/remainderwriters.h"
#include <QBuffer>

using namespace apptest;

namespace {

// Each test starts from the document Id with no payments, 100 due and 100 left. The tests may
// therefore count payments and take the smallest or largest paym_id as the first or last one they
// added.
class DokPaymentsTest : public AppDbTest
{
protected:
  void SetUp() override
  {
    // The base goes first: Module and App are used from the next lines on.
    AppDbTest::SetUp();
    Module->ADManagerOnStartup();
    ASSERT_TRUE(C().Connected());
    SetLangTexts(0);
    Settings0 = std::make_unique<TSettings>(TSettings::DefaultsOnly);
    // The program is handed a bare pointer while the fixture keeps ownership, so TearDown takes it
    // back before Settings0 is destroyed.
    SetProgramSettings(Settings0.get());
    Settings0->AutoAddKontrahent = Settings0->AutoAddTowar = Settings0->AutoAddOther = false;
    TDokStore store(C(), App.get());
    // Issued unpaid: one expected payment of the whole 123.00.
    Id = doklisttest::IssueDocument(store, {1, 501, "FV/7/26", {2026, 3, 2}, 1, false});
    ASSERT_GT(Id, 0);
    // The expected payment made when it was issued stays out of these cases.
    C().ExecSQL("delete from payment where doc_id = :d", {{"d", Id}});
    // The row is set to a round 100 although the document itself is of 123.00;
    // StoringTheDocumentAgainKeepsTheComputedRemainder puts 123 back before it stores the
    // document.
    C().ExecSQL("update dokument set dozaplaty = 100, pozdozapl = 100 where dok_id = :d",
                {{"d", Id}});
    // The 1 is what Confirm leaves in confirmed_by, which a test below reads back.
    P = std::make_unique<TDokPayments>(C(), 1);
    // A fixed clock keeps the results from depending on the day the tests run.
    P->Now = [] { return QDateTime(QDate(2026, 3, 20), QTime(10, 0)); };
  }
  void TearDown() override
  {
    // P works on the connection of Module, so it goes before the base takes its set-up down.
    P.reset();
    SetProgramSettings(nullptr);
    AppDbTest::TearDown();
  }
  TDbConnection &C() { return Module->MainADConnection; }
  TDokPayments::TPayment Pay(const char *amount, const char *currency, bool confirmed)
  {
    TDokPayments::TPayment p;
    p.FormText = "Przelew";
    p.Added = QDate(2026, 3, 15);
    p.Confirmed = confirmed;
    p.Currency = currency;
    p.Amount = Currency::Parse(QString(amount));
    p.Comments = "wpłata";
    return p;
  }
  // Returns the variant and not a number, so that a test can tell an emptied column (null) from a
  // remainder of 0. The column name is pasted into the SQL, so pass only a column of dokument.
  QVariant Left(const char *column = "pozdozapl")
  {
    return C().ExecSQLScalar(QString("select ") + column + " from dokument where dok_id = :d",
                             {{"d", Id}});
  }
  // The newest payment by its highest id. A negative dok stands for the fixture's document; a
  // document without payments gives 0, as max() is then null.
  int LastPayment(int dok = -1)
  {
    return C()
        .ExecSQLScalar("select max(paym_id) from payment where doc_id = :d",
                       {{"d", dok < 0 ? Id : dok}})
        .toInt();
  }
  std::unique_ptr<TSettings> Settings0;
  std::unique_ptr<TDokPayments> P;
  int Id = -1;
};

// The one rule, a grosz on each side of paid exactly, for an invoice and
// for a refund (due and given back below 0).
TEST(DokRemainderRule, AGroszEachSideOfPaidExactly)
{
  // Left is due less paid: -36.90 with 10.00 paid leaves -46.90. Unrecorded equals Left while that
  // has the sign of the due amount, and is 0 once too much was paid: 123.00 with 123.01 paid
  // leaves -0.01 but 0 unrecorded. Nothing due and nothing paid does not count as paid in full.
  const struct
  {
    const char16_t *Due, *Paid, *Left;
    bool InFull;
    const char16_t *Unrecorded;
  } rows[] = {
      {u"123.00", u"123.00", u"0", true, u"0"},
      {u"123.00", u"122.99", u"0.01", false, u"0.01"},
      {u"123.00", u"123.01", u"-0.01", false, u"0"},
      {u"123.00", u"0", u"123.00", false, u"123.00"},
      {u"-36.90", u"-36.90", u"0", true, u"0"},
      {u"-36.90", u"-36.89", u"-0.01", false, u"-0.01"},
      {u"-36.90", u"-36.91", u"0.01", false, u"0"},
      {u"-36.90", u"10.00", u"-46.90", false, u"-46.90"},
      {u"0.01", u"0", u"0.01", false, u"0.01"},
      {u"0", u"0", u"0", false, u"0"},
      {u"-0.01", u"0", u"-0.01", false, u"-0.01"},
  };
  for (const auto &r : rows) {
    const dokremainder::TSettlement s{Currency::Parse(r.Due), Currency::Parse(r.Paid)};
    SCOPED_TRACE(QString::fromUtf16(r.Due).toStdString() + " paid " +
                 QString::fromUtf16(r.Paid).toStdString());
    EXPECT_EQ(dokremainder::Left(s), Currency::Parse(r.Left));
    EXPECT_EQ(dokremainder::PaidInFull(s), r.InFull);
    EXPECT_EQ(dokremainder::Unrecorded(s), Currency::Parse(r.Unrecorded));
  }
}

// Every writer in turn on a refund, an invoice and one paid in full and then
// enlarged.
TEST_F(DokPaymentsTest, TheRemainderFollowsEveryWriter)
{
  remaindertest::RunAll(C(), App.get());
  remaindertest::RunTwoCurrencies(C(), App.get());
}

// Payments of four decimals (older data) on an invoice of 123.00, stored
// again: the remainder to the grosz and no payment added.
TEST_F(DokPaymentsTest, PaymentsOfFourDecimalsLeaveTheRemainderToTheGrosz)
{
  remaindertest::RunPaymentsOfFourDecimals(C(), App.get());
}

TEST_F(DokPaymentsTest, InvoicesOf100MlnAndMoreAreIssuedPaidOrNot)
{
  remaindertest::RunLargestAmounts(C(), App.get());
}

// Windows opened before the payments changed in another window.
TEST_F(DokPaymentsTest, AWindowOpenedBeforeRecordsOnlyWhatWasDoneInIt)
{
  remaindertest::RunWindowsOpenedBefore(C(), App.get());
}

// The remainder goes 100, 40, 40, 40, 0 and, after the deletion, 60.
TEST_F(DokPaymentsTest, ConfirmedPaymentsInTheDocumentsCurrencyLowerWhatIsLeft)
{
  P->Add(Id, Pay("60", "PLN", true));
  EXPECT_DOUBLE_EQ(Left().toDouble(), 40);
  P->Add(Id, Pay("40", "PLN", false)); // expected only
  EXPECT_DOUBLE_EQ(Left().toDouble(), 40);
  P->Add(Id, Pay("25", "EUR", true)); // neither of the document's currencies
  EXPECT_DOUBLE_EQ(Left().toDouble(), 40);
  // Confirming the expected 40.00 pays it off.
  const int expected = C().ExecSQLScalar("select paym_id from payment where doc_id = :d and "
                                         "confirmed is null",
                                         {{"d", Id}})
                           .toInt();
  P->Confirm(Id, expected);
  EXPECT_DOUBLE_EQ(Left().toDouble(), 0);
  // The first currency's remainder stays a stored 0 when paid off, unlike the second's, which
  // becomes null.
  EXPECT_FALSE(Left().isNull());
  EXPECT_EQ(
      C().ExecSQLScalar("select confirmed_by from payment where paym_id = :p", {{"p", expected}})
          .toInt(),
      1);
  // Deleting the 60.00 brings it back.
  const int first =
      C().ExecSQLScalar("select min(paym_id) from payment where doc_id = :d", {{"d", Id}}).toInt();
  // The lowest id is the 60.00, added first. The 40.00 and the 25 EUR remain, hence the count of
  // 2.
  P->Delete(Id, first);
  EXPECT_DOUBLE_EQ(Left().toDouble(), 60);
  EXPECT_EQ(
      C().ExecSQLScalar("select count(*) from payment where doc_id = :d", {{"d", Id}}).toInt(), 2);
}

TEST_F(DokPaymentsTest, TheSecondCurrencyIsEmptiedWhenPaidOff)
{
  // Turns the document into one in EUR with 100 left and a second amount of 23 in PLN, so each
  // payment has to find its own column by currency.
  C().ExecSQL("update dokument set waluta = 'EUR', waluta_b = 'PLN', dozaplaty_b = 23, "
              "pozdozapl_b = 23 where dok_id = :d",
              {{"d", Id}});
  P->Add(Id, Pay("10", "PLN", true));
  EXPECT_DOUBLE_EQ(Left("pozdozapl_b").toDouble(), 13);
  EXPECT_DOUBLE_EQ(Left().toDouble(), 100) << "a PLN payment is not one in EUR";
  P->Add(Id, Pay("13", "PLN", true));
  // 23 - 10 - 13 is 0, stored as null.
  EXPECT_TRUE(Left("pozdozapl_b").isNull());
  P->Add(Id, Pay("100", "EUR", true));
  EXPECT_DOUBLE_EQ(Left().toDouble(), 0);
}

TEST_F(DokPaymentsTest, AFailedChangeStoresNothing)
{
  P->Add(Id, Pay("60", "PLN", true));
  const int n = LastPayment();
  // An unknown payment form that cannot be added.
  auto bad = Pay("30", "PLN", true);
  bad.FormText = "Barter";
  // The -1 reports that the form could not be added, which makes Add throw.
  P->AddPaymentForm = [](const QString &) { return -1; };
  EXPECT_THROW(P->Add(Id, bad), Exception);
  // The highest id is unchanged, so the failed Add left no row behind.
  EXPECT_EQ(LastPayment(), n);
  EXPECT_DOUBLE_EQ(Left().toDouble(), 40);
  // n + 100 is an id that no payment of this document has.
  EXPECT_THROW(P->Confirm(Id, n + 100), Exception);
  EXPECT_THROW(P->Delete(Id, n + 100), Exception);
  EXPECT_DOUBLE_EQ(Left().toDouble(), 40);
}

// Storing the document again keeps what the payments left to pay.
// A window open on the stored document shows what the payments leave to pay
// as soon as they change in the documents table, and stays unchanged.
TEST_F(DokPaymentsTest, AnOpenWindowShowsTheStoredPaymentState)
{
  SetAnyDacModule(Module.get());
  struct TUnset
  {
    // Runs even when an ASSERT leaves the test early. As unset is declared before the window, the
    // window is destroyed first and the module is cleared after it.
    ~TUnset() { SetAnyDacModule(nullptr); }
  } unset;
  TDokStore store(C(), App.get());
  const int id = doklisttest::IssueDocument(store, {1, 501, "FV/8/26", {2026, 3, 2}, 1, false});
  QByteArray blob = C().ExecSQLScalar("select fileblob from dokblob where dok_id = :d", {{"d", id}})
                        .toByteArray();
  // The buffer reads blob itself and not a copy, so blob has to outlive it.
  QBuffer buf(&blob);
  ASSERT_TRUE(buf.open(QIODevice::ReadOnly));
  std::unique_ptr<TVrReportDokForm> w(TVrReportDokForm::CreateFromStream(buf));
  // The window is built from the stored body alone; the values of the table row are then laid over
  // its document.
  store.UpdateDokDataFromDokRow(*w->Dok(), store.ReadDokRow(id));
  auto *d = dynamic_cast<TDokSprzedazy *>(w->Dok());
  ASSERT_NE(d, nullptr);
  w->show();
  // The expected payment made at issue is not confirmed, so it does not count as paid.
  EXPECT_EQ(d->Zaplacono(), Currency());
  const int expected = C().ExecSQLScalar("select paym_id from payment where doc_id = :d and "
                                         "confirmed is null",
                                         {{"d", id}})
                           .toInt();
  // This is why the test issues its own document: SetUp deleted the expected payment of the
  // fixture's one.
  ASSERT_GT(expected, 0);

  // The steps build on one another, so their order matters: 123 - 23 leaves 100, the deletion
  // brings back 123, and confirming the whole leaves 0. LastPayment is called when its step runs
  // and so finds the 23.00 just added.
  struct Step
  {
    const char *what;
    std::function<void()> change;
    Currency paid, left;
  } steps[] = {
      {"23.00 paid", [&] { P->Add(id, Pay("23", "PLN", true)); }, Currency::FromInt(23),
       Currency::FromInt(100)},
      {"taken back", [&] { P->Delete(id, LastPayment(id)); }, Currency(), Currency::FromInt(123)},
      {"the whole confirmed", [&] { P->Confirm(id, expected); }, Currency::FromInt(123),
       Currency()},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    EXPECT_EQ(d->Zaplacono(), s.paid) << d->Zaplacono().ToString().toStdString();
    EXPECT_EQ(d->PozostaloDoZapl(), s.left) << d->PozostaloDoZapl().ToString().toStdString();
    // Taking over the payment state must not mark the document as edited.
    EXPECT_FALSE(d->Modified());
  }
  w->ReMakeReport();
  kwtest::SaveScreenshot(w.get(), "dok_window_paid");
  // A window with changes of its own keeps them.
  d->SetUwagi("zmiana");
  P->Add(id, Pay("5", "PLN", true));
  // Had the window taken the new payment over, this would be 128.
  EXPECT_EQ(d->Zaplacono(), Currency::FromInt(123));
  EXPECT_TRUE(d->Modified());
}

TEST_F(DokPaymentsTest, StoringTheDocumentAgainKeepsTheComputedRemainder)
{
  P->Add(Id, Pay("23", "PLN", true));
  ASSERT_DOUBLE_EQ(Left().toDouble(), 77);
  // Only the due amount changes here; the remainder stays at 77 until Recompute makes it 123 - 23
  // = 100.
  C().ExecSQL("update dokument set dozaplaty = 123 where dok_id = :d", {{"d", Id}});
  P->Recompute(Id);
  ASSERT_DOUBLE_EQ(Left().toDouble(), 100);
  TDokStore store(C(), App.get());
  // The loader needs the factory to create a document of the class that belongs to the stored
  // type.
  store.DokLoader.DokFactory = [](int32_t typ) { return CreateDokOfClass(*DokTypeClass(typ)); };
  store.OpenDokToMemory(Id);
  store.UpdateDok(store.DokLoader);
  // Still 100 and not the document's full 123, so storing did not set the payment of 23 aside.
  EXPECT_DOUBLE_EQ(Left().toDouble(), 100);
}

} // namespace
