#include "core/settings.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/dokstore.h"
#include "kwotix3/docwindows/mariadb/twousers.h"
#include "masterdata/przyjtow.h"
#include "platform/dblockretry.h"
#include "support/openedmysql.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <filesystem>
#include <iostream>
#include <string>

using namespace apptest;

namespace {

// Goods 1..30 of the two users' documents: one issues them in ascending
// order, the other in descending order.
constexpr int KGoods = 30;
constexpr int KDocs = 40; // issued by each user; every second one deleted again

// One user's day: Docs documents issued, each second one deleted right
// after the next is issued, and after every fourth one Received of each
// goods received. Returns the failures ("" when none) and counts the
// transactions run again.
QString IssueAndDelete(TDbConnection &c, TAppDataModule *app, const QList<int> &goods, double qty,
                       int &retries, int Docs = KDocs, double Received = 1)
{
  TDokStore store(c, app);
  store.OnLogInfo = [&](const QString &, const QString &text) {
    if (text.startsWith("Serwer przerwał transakcję"))
      ++retries;
  };
  QStringList failures;
  int previous = -1;
  for (int i = 0; i < Docs; ++i) {
    try {
      TDokLoader l;
      NewInvoice(l, goods, qty);
      store.AddDok(l);
      if (i % 2 == 1)
        store.DeleteDok(previous);
      previous = l.Dok()->ID();
      if (i % 4 == 3) {
        QList<TPrzyjTowRow> received;
        for (int id : goods)
          received.append({id, Received});
        BookPrzyjTow(c, received);
      }
    } catch (const std::exception &e) {
      failures << QString::fromUtf8(e.what());
    }
  }
  return failures.join("\n");
}

class DokStockMySql : public OpenedMySqlTest
{
protected:
  void SetUp() override
  {
    OpenedMySqlTest::SetUp();
    if (IsSkipped())
      return;
    SeedInvoiceNumbering();
    SeedGoods(KGoods, 1000);
  }
};

// Two programs on one database issue and delete documents that carry the
// same goods in opposite orders: every operation succeeds and the stock
// ends as the documents left standing say.
TEST_F(DokStockMySql, TwoUsersIssuingTheSameGoodsInOppositeOrdersAllSucceed)
{
  TOtherProgram child;
  ASSERT_TRUE(child.Start("DokStockChild.IssuesAndDeletesInDescendingOrder",
                          {{"KW_STOCK_CHILD_DB", DbName}}))
      << child.Output();
  // Both begin together: the other user is connected and waits for the word.
  child.Go();

  QList<int> ascending;
  for (int i = 1; i <= KGoods; ++i)
    ascending << i;
  int retries = 0;
  const QString failures = IssueAndDelete(C(), App.get(), ascending, 1, retries);

  EXPECT_TRUE(child.Finish()) << child.Output();
  EXPECT_TRUE(failures.isEmpty()) << failures.toStdString();
  // Every transaction takes goods 1 first: they wait for each other and
  // none is ever broken off.
  EXPECT_EQ(retries, 0);
  EXPECT_EQ(child.Value("RETRIES"), "0") << child.Output();

  // 20 documents of 1 and 20 of 2 of every goods stand, 20 receipts of 1
  // were booked: 1000 - 20 - 40 + 20.
  for (int i = 1; i <= KGoods; ++i)
    EXPECT_EQ(
        C().ExecSQLScalar("select ilosc from towar where towar_id = :i", {{"i", i}}).toDouble(),
        960.0)
        << "goods " << i;
  EXPECT_EQ(Count(C(), "dokument"), 40);
  EXPECT_EQ(Count(C(), "dokblob"), 40);
  EXPECT_EQ(Count(C(), "payment"), 40);
  EXPECT_EQ(Count(C(), "dokmag"), 40 * (KGoods + 1)); // a mark and one row a goods
  EXPECT_EQ(C().ExecSQLScalar("select count(distinct numer) from dokument").toInt(), 40);
  // 80 numbers were given out, from F001 on.
  EXPECT_EQ(C().ExecSQLScalar("select numer from numer").toInt(), 81);
}

// The goods and the day of each program of the fractions' test below.
constexpr int KFractionGoods = 5;
constexpr int KFractionDocs = 20;
QString SellAndReceiveFractions(TDbConnection &c, TAppDataModule *app, double qty)
{
  QList<int> goods;
  for (int i = 1; i <= KFractionGoods; ++i)
    goods << i;
  int retries = 0;
  return IssueAndDelete(c, app, goods, qty, retries, KFractionDocs, 0.125);
}

// Four programs sell fractions of the same goods from a stock of 100 000 and
// receive some: the stock ends as the receipts and the documents standing
// say. Worked by hand: each program leaves 10 documents of its quantity
// (0,013, 0,026, 0,039, 0,052: 1,3 in all) and books 5 receipts of 0,125
// (2,5 in all): 100 000 + 2,5 - 1,3 = 100 001,2. A 4-byte float moves in
// steps of 1/128 there and ends hundredths away.
TEST_F(DokStockMySql, FourProgramsMovingFractionsLeaveTheStockTheDocumentsSay)
{
  C().ExecSQL("update towar set ilosc = 100000");
  TOtherProgram others[3];
  for (int p = 0; p < 3; ++p)
    ASSERT_TRUE(others[p].Start(
        "DokStockChild.SellsAndReceivesFractions",
        {{"KW_STOCK_CHILD_DB", DbName}, {"KW_STOCK_CHILD_QTY", QString::number(0.013 * (p + 2))}}))
        << others[p].Output();
  for (TOtherProgram &o : others)
    o.Go();
  const QString failures = SellAndReceiveFractions(C(), App.get(), 0.013);
  for (TOtherProgram &o : others)
    EXPECT_TRUE(o.Finish()) << o.Output();
  EXPECT_TRUE(failures.isEmpty()) << failures.toStdString();
  EXPECT_EQ(Count(C(), "dokument"), 4 * KFractionDocs / 2);
  for (int i = 1; i <= KFractionGoods; ++i) {
    SCOPED_TRACE(i);
    const double stock =
        C().ExecSQLScalar("select ilosc from towar where towar_id = :i", {{"i", i}}).toDouble();
    const double moved =
        C().ExecSQLScalar("select sum(ilosc) from dokmag where towar_id = :i", {{"i", i}})
            .toDouble();
    EXPECT_NEAR(moved, 1.3, 1e-9);
    EXPECT_NEAR(stock, 100000 + 2.5 - moved, 1e-9);
    EXPECT_NEAR(stock, 100001.2, 1e-9);
  }
}

// The second program of the test above; started only by it.
class DokStockChild : public AppDbTest
{
protected:
  std::optional<kwtest::MariaDbEnv> Env = kwtest::ConfiguredMariaDb();
  QString DbName = qEnvironmentVariable("KW_STOCK_CHILD_DB");
  void SetUp() override
  {
    if (DbName.isEmpty() || !Env)
      GTEST_SKIP() << "the second user of DokStockMySql, started by it";
    AppDbTest::SetUp();
    AddServerDef(*Module, *Env, DbName);
    Module->OpenDatabase(Module->MainADConnection, "test");
    SetLangTexts(0);
  }
};

TEST_F(DokStockChild, IssuesAndDeletesInDescendingOrder)
{
  std::cout << "READY" << std::endl;
  std::string go;
  std::getline(std::cin, go);
  ASSERT_EQ(go, "GO");
  QList<int> descending;
  for (int i = KGoods; i >= 1; --i)
    descending << i;
  int retries = 0;
  const QString failures =
      IssueAndDelete(Module->MainADConnection, App.get(), descending, 2, retries);
  std::cout << "RETRIES " << retries << std::endl;
  EXPECT_TRUE(failures.isEmpty()) << failures.toStdString();
}

// One of the other three programs of the fractions' test; started only by it.
TEST_F(DokStockChild, SellsAndReceivesFractions)
{
  const double qty = qEnvironmentVariable("KW_STOCK_CHILD_QTY").toDouble();
  if (qty <= 0)
    GTEST_SKIP() << "one of the other programs of the fractions' test, started by it";
  std::cout << "READY" << std::endl;
  std::string go;
  std::getline(std::cin, go);
  ASSERT_EQ(go, "GO");
  const QString failures = SellAndReceiveFractions(Module->MainADConnection, App.get(), qty);
  EXPECT_TRUE(failures.isEmpty()) << failures.toStdString();
}

// A transaction the server broke off is run again from the start: the goods
// and the contractor the first attempt added are gone with it and added once
// more, the number is the first free one; when it keeps being broken off the
// user is told in Polish and nothing is stored.
TEST_F(DokStockMySql, AddDokRunAgainAfterADeadlockStartsFromTheSameState)
{
  TSettings settings(TSettings::DefaultsOnly);
  settings.AutoAddTowar = settings.AutoAddKontrahent = true;
  settings.AutoAddOther = false;
  SetProgramSettings(&settings);
  TDokStore store(C(), App.get());
  QStringList log;
  store.OnLogInfo = [&](const QString &, const QString &text) { log << text; };
  int fails = 1, runs = 0;
  store.FailAfterStoring = [&] {
    if (++runs <= fails)
      throw EDatabaseError("Deadlock found when trying to get lock; try restarting transaction",
                           1213);
  };
  auto newDok = [&](TDokLoader &l) {
    NewInvoice(l, {3}, 2);
    auto *d = dynamic_cast<TDokSprzedazy *>(l.Dok());
    d->Towary().NewTowar("N", "Nowy towar", "", "", "szt.", "", "", -1, 1, Currency::FromInt(5),
                         false, false, 0, Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(),
                         {}, false);
    d->Nabywca().SetID(-1);
    d->Nabywca().SetName("Nowy Kontrahent");
    d->Nabywca().SetAddress("ul. Polna 1");
    return d;
  };

  TDokLoader l;
  TDokSprzedazy *d = newDok(l);
  store.AddDok(l);
  EXPECT_EQ(runs, 2);
  ASSERT_EQ(log.size(), 1) << log.join("\n").toStdString();
  EXPECT_EQ(log[0], "Serwer przerwał transakcję z powodu blokad innego użytkownika (Deadlock "
                    "found when trying to get lock; try restarting transaction). Próba 2 z 4.");
  EXPECT_EQ(d->Numer(), "F001/03/26");
  EXPECT_EQ(C().ExecSQLScalar("select numer from numer").toInt(), 2);
  EXPECT_EQ(Count(C(), "towar"), KGoods + 1);
  EXPECT_EQ(d->Towary()[1]->TowID(), C().ExecSQLScalar("select max(towar_id) from towar").toInt());
  EXPECT_EQ(Count(C(), "kontrahent"), 1);
  EXPECT_EQ(d->Nabywca().ID(), C().ExecSQLScalar("select kontr_id from kontrahent").toInt());
  EXPECT_EQ(C().ExecSQLScalar("select ilosc from towar where towar_id = 3").toDouble(), 998.0);
  EXPECT_EQ(Count(C(), "dokument"), 1);
  EXPECT_EQ(Count(C(), "payment"), 1);

  fails = 99;
  runs = 0;
  TDokLoader l2;
  TDokSprzedazy *d2 = newDok(l2);
  try {
    store.AddDok(l2);
    ADD_FAILURE() << "stored";
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), "Wystąpił błąd podczas wprowadzania dokumentu do bazy:\r\nBaza danych "
                           "jest zajęta przez innego użytkownika (inny użytkownik zmieniał w tej "
                           "chwili te same dane). Nic nie zostało zapisane. Spróbuj ponownie.");
  }
  EXPECT_EQ(runs, KLockConflictAttempts);
  EXPECT_EQ(d2->ID(), -1);
  EXPECT_EQ(d2->Nabywca().ID(), -1);
  EXPECT_EQ(d2->Towary()[1]->TowID(), -1);
  EXPECT_EQ(C().ExecSQLScalar("select numer from numer").toInt(), 2);
  EXPECT_EQ(Count(C(), "towar"), KGoods + 1);
  EXPECT_EQ(Count(C(), "kontrahent"), 1);
  EXPECT_EQ(C().ExecSQLScalar("select ilosc from towar where towar_id = 3").toDouble(), 998.0);
  EXPECT_EQ(Count(C(), "dokument"), 1);
  SetProgramSettings(nullptr);
}

} // namespace
