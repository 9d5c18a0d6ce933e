// Payments recorded on one document by two users at once, or while the
// document is stored again: what is left to pay counts every committed
// payment and the amount due as the other user left it. The first user's
// transaction is held open until the second is seen waiting for it.
#include "core/settings.h"
#include "documents/langtexts.h"
#include "docwindows/dokpayments.h"
#include "docwindows/dokstore.h"
#include "kwotix3/docwindows/mariadb/twousers.h"
#include "kwotix3/docwindows/remainderwriters.h"
#include "support/mysqllockwaits.h"
#include "support/openedmysql.h"

#include <chrono>
#include <thread>

using namespace apptest;

namespace {

class DokPaymentsMySql : public OpenedMySqlTest
{
protected:
  TDbConnection Holder{"holder"};

  void SetUp() override
  {
    OpenedMySqlTest::SetUp();
    if (IsSkipped())
      return;
    SeedInvoiceNumbering();
    SeedGoods(1, 100);
    TDokStore store(C(), App.get());
    TDokLoader l;
    NewInvoice(l, {1});
    store.AddDok(l);
    Id = l.Dok()->ID();
    Holder.SetConnDef(Def(DbName, "holder"));
    Holder.Open();
  }
  void TearDown() override
  {
    Holder.Close();
    OpenedMySqlTest::TearDown();
  }
  static TDokPayments::TPayment Pay(const char *Amount)
  {
    TDokPayments::TPayment p;
    p.FormText = "przelew";
    p.Added = QDate(2026, 3, 15);
    p.Confirmed = true;
    p.Currency = "PLN";
    p.Amount = Currency::Parse(QString(Amount));
    return p;
  }
  int Waiting() { return kwtest::MySqlLockWaits(Admin, DbName); }
  bool UntilWaiting()
  {
    QDeadlineTimer d(60000);
    while (!d.hasExpired() && Waiting() == 0)
      // Asked again a quarter of a second later.
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    return Waiting() > 0;
  }
  double Column(const char *Sql) { return C().ExecSQLScalar(Sql, {{"d", Id}}).toDouble(); }
  // What is left to pay against what is due less every confirmed payment.
  void ExpectRemainderCountsAll(const char *What, double Paid)
  {
    EXPECT_DOUBLE_EQ(Column("select coalesce(sum(amount), 0) from payment where doc_id = :d "
                            "and confirmed is not null"),
                     Paid)
        << What;
    EXPECT_DOUBLE_EQ(Column("select pozdozapl from dokument where dok_id = :d"),
                     Column("select dozaplaty from dokument where dok_id = :d") - Paid)
        << What;
  }
  int Id = -1;
};

// Another user records a payment and has not committed yet; this user's
// payment waits for it and counts it.
TEST_F(DokPaymentsMySql, APaymentWaitsForAnotherUsersPaymentAndCountsIt)
{
  Holder.StartTransaction();
  TDokPayments(Holder, 1).Add(Id, Pay("3,00"));
  QString error;
  std::thread second([&] {
    try {
      TDbConnection c("second");
      c.SetConnDef(Def(DbName, "second"));
      c.Open();
      TDokPayments(c, 2).Add(Id, Pay("5,00"));
    } catch (const std::exception &e) {
      error = DbErrorText(e);
    }
  });
  EXPECT_TRUE(UntilWaiting());
  Holder.Commit();
  second.join();
  EXPECT_EQ(error, "");
  ExpectRemainderCountsAll("two payments", 8);
}

// The document stored again by another program (its line now five of the
// goods, so more is due) and not committed yet: the payment waits for it
// and takes what is due from the stored-again row.
TEST_F(DokPaymentsMySql, APaymentDuringAStoreAgainTakesTheNewAmountDue)
{
  const double due = Column("select dozaplaty from dokument where dok_id = :d");
  TOtherProgram other;
  ASSERT_TRUE(other.Start("DokOtherProgram.RunsWhatItIsTold",
                          {{"KW_OTHER_DB", DbName}, {"KW_OTHER_OP", QString("hold %1").arg(Id)}}))
      << other.Output();
  other.Go();
  while (!other.Printed("HELD") && !other.Printed("RESULT"))
    other.Read(1000);
  // Waits for the other program, which commits once it sees this wait.
  TDokPayments(C(), 1).Add(Id, Pay("4,00"));
  EXPECT_TRUE(other.Finish()) << other.Output();
  EXPECT_EQ(other.Value("RESULT"), "ok");
  EXPECT_GT(Column("select dozaplaty from dokument where dok_id = :d"), due);
  ExpectRemainderCountsAll("payment during a store-again", 4);
}

TEST_F(DokPaymentsMySql, InvoicesOf100MlnAndMoreAreIssuedPaidOrNot)
{
  remaindertest::RunLargestAmounts(C(), App.get());
}

// A window of this program opened before another program deleted or added
// a payment, then stored again.
TEST_F(DokPaymentsMySql, AWindowOpenedBeforeAnotherProgramChangedThePaymentsRecordsOnlyItsOwn)
{
  remaindertest::RunWindowsOpenedBefore(C(), App.get(), [&](int DokId, const QString &Op) {
    QStringList op = Op.split(' ');
    op.insert(1, QString::number(DokId));
    TOtherProgram other;
    ASSERT_TRUE(other.Start("DokOtherProgram.RunsWhatItIsTold",
                            {{"KW_OTHER_DB", DbName}, {"KW_OTHER_OP", op.join(' ')}}))
        << other.Output();
    other.Go();
    EXPECT_TRUE(other.Finish()) << other.Output();
    EXPECT_EQ(other.Value("RESULT"), "ok");
  });
}

// Every writer in turn on a refund, an invoice and one paid in full and then
// enlarged, as on SQLite.
TEST_F(DokPaymentsMySql, TheRemainderFollowsEveryWriter)
{
  remaindertest::RunAll(C(), App.get());
  remaindertest::RunTwoCurrencies(C(), App.get());
}

// Payments of four decimals (older data) on an invoice of 123.00, stored
// again: the remainder to the grosz and no payment added.
TEST_F(DokPaymentsMySql, PaymentsOfFourDecimalsLeaveTheRemainderToTheGrosz)
{
  remaindertest::RunPaymentsOfFourDecimals(C(), App.get());
}

} // namespace
