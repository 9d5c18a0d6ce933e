/*
 * Checks how App previews and issues document numbers from the schemes in the numer table.
 * GetTempNumer formats the next number and can create a default scheme, while TakeDocumentNumber
 * runs inside the caller's transaction and moves the counter on. The tests set up schemes, call
 * App and read the table back with SQL. The later ones also trace the order of statements and let
 * two connections compete for one counter.
 */
#include "appdbfixture.h"

#include "core/exception.h"

#include <chrono>
#include <future>
#include <thread>

using namespace apptest;

namespace {

class AppNumbering : public AppDbTest
{
protected:
  void SetUp() override
  {
    AppDbTest::SetUp();
    App->DokTypePrefixOf = [](int t) { return t == 501 ? QString("F") : QString("R"); };
    Module->ADManagerOnStartup();
    ASSERT_TRUE(Module->MainADConnection.Connected());
  }
  TDbConnection &C() { return Module->MainADConnection; }
  QDateTime D(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(9, 0)); }
};

TEST_F(AppNumbering, NewDocumentOfATypeWithoutASchemeGetsTheDefaultOne)
{
  // Id 0 asks for no particular scheme. The result joins prefix F, counter 1 padded to four digits
  // and the suffix, where %m gives 01 and %r gives 26.
  qint64 id = 0;
  int num = -7, size = 0;
  QString prefix, sufix;
  EXPECT_EQ(App->GetTempNumer(501, D(2026, 1, 7), id, num, size, prefix, sufix), "F0001/01/26");
  EXPECT_GT(id, 0);
  EXPECT_EQ(num, 1);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(prefix, "F");
  EXPECT_EQ(sufix, "/%m/%r");
  EXPECT_EQ(C().ExecSQLScalar("select symbol from numer where num_id=:i", {{"i", id}}).toString(),
            "Faktura VAT");
  EXPECT_EQ(Count(C(), "numer"), 1);
  // Asked again it takes the same scheme; a type without a name gets none.
  qint64 again = 0;
  App->GetTempNumer(501, D(2026, 1, 7), again, num, size, prefix, sufix);
  EXPECT_EQ(again, id);
  // The values 99 and 42 are markers: a call that returns an empty number must leave the caller's
  // id and counter untouched.
  qint64 none = 99;
  int keep = 42;
  EXPECT_EQ(App->GetTempNumer(777, D(2026, 1, 7), none, keep, size, prefix, sufix), "");
  EXPECT_EQ(none, 99);
  EXPECT_EQ(keep, 42);
  EXPECT_EQ(App->GetTempNumer(0, D(2026, 1, 7), none, keep, size, prefix, sufix), "");
  EXPECT_EQ(Count(C(), "numer"), 1);
  // Types without VAT carry it in the symbol.
  App->GetTempNumer(11, D(2026, 1, 7), none, keep, size, prefix, sufix);
  EXPECT_EQ(C().ExecSQLScalar("select symbol from numer where dok_typ=11").toString(),
            "Rachunek (bez VAT)");
}

TEST_F(AppNumbering, SchemeChosenByIdMustServeTheType)
{
  // The three rows get ids 1, 2 and 3 in insertion order, and the checks below rely on that. A
  // dok_typ of 0 makes a scheme general.
  C().ExecSQL("insert into numer (symbol, dok_typ, prefix, numer, size, sufix, reset_month, "
              "reset_year) values ('Inna', 11, 'X', 1, 2, '', 0, 0)");
  C().ExecSQL("insert into numer (symbol, dok_typ, prefix, numer, size, sufix, reset_month, "
              "reset_year) values ('Moja', 0, 'M', 5, 2, '', 0, 0)");
  C().ExecSQL("insert into numer (symbol, dok_typ, prefix, numer, size, sufix, reset_month, "
              "reset_year) values ('Faktury', 501, 'FV', 9, 2, '', 0, 0)");
  int num, size;
  QString p, s;
  qint64 id = 2; // the user scheme serves every type
  EXPECT_EQ(App->GetTempNumer(501, D(2026, 1, 7), id, num, size, p, s), "M05");
  id = 1; // a scheme of another type gives way to the first of this type
  EXPECT_EQ(App->GetTempNumer(501, D(2026, 1, 7), id, num, size, p, s), "FV09");
  // The replacement is reported through id. The type's own scheme wins although the general one,
  // id 2, stands earlier.
  EXPECT_EQ(id, 3);

  // The old entry must vanish, since the list is replaced and not appended to. The scheme of type
  // 11 is left out, and id 0 stands for a number written by hand.
  QList<QPair<QString, qint64>> list{{"old", 77}};
  App->GetNumeracje(list, 501, D(2026, 1, 7));
  EXPECT_EQ(list, (QList<QPair<QString, qint64>>{
                      {"Moja [M05]", 2}, {"Faktury [FV09]", 3}, {"Użytkownika (odręcznie)", 0}}));
  Module->CloseDatabase(C());
  App->GetNumeracje(list, 501, D(2026, 1, 7));
  EXPECT_EQ(list.size(), 3); // closed: left as it was
}

TEST_F(AppNumbering, IssuingTakesTheCounterInTheTransactionAndRefusesWhatCannotBeNumbered)
{
  // The scheme restarts monthly and was last used in March 2026, with 15 as its next number.
  C().ExecSQL("insert into numer (symbol, dok_typ, prefix, numer, size, sufix, reset_month, "
              "reset_year, last_month, last_year) values ('F', 501, 'F', 15, 4, '/%m/%r', 1, 1, "
              "3, 2026)");
  // No transaction is open yet, so the call must refuse.
  EXPECT_THROW(App->TakeDocumentNumber(C(), 0, 501, D(2026, 4, 2)), EDatabaseError);
  C().StartTransaction();
  // April is a new month: the counter restarts at 1 and the March value 15 moves to
  // last_month_num. The second call, dated in March, draws that 15 and leaves 16 there, while
  // numer stays at 2 for April.
  auto a = App->TakeDocumentNumber(C(), 0, 501, D(2026, 4, 2));
  auto b = App->TakeDocumentNumber(C(), a.NumId, 501, D(2026, 3, 31));
  C().Commit();
  EXPECT_EQ(a.Numer, "F0001/04/26");
  EXPECT_EQ(a.NumNum, 1);
  EXPECT_EQ(a.NumRokMies, 202604);
  EXPECT_EQ(b.Numer, "F0015/03/26");
  EXPECT_EQ(C().ExecSQLScalar("select numer from numer").toInt(), 2);
  EXPECT_EQ(C().ExecSQLScalar("select last_month_num from numer").toInt(), 16);
  C().StartTransaction();
  try {
    // January lies before the one earlier month whose counter is kept, so no number can be given.
    App->TakeDocumentNumber(C(), 0, 501, D(2026, 1, 5));
    FAIL();
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), "Nie podano poprawnego numeru. Dokument nie może być wystawiony.");
  }
  try {
    // Type 308 has neither a scheme nor a default to create, which gives a different message.
    App->TakeDocumentNumber(C(), 0, 308, D(2026, 4, 5));
    FAIL();
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), "Nie można wygenerować numeru dokumentu! Brak pasującej numeracji "
                           "dla tego dokumentu.");
  }
  C().Rollback();
  EXPECT_EQ(C().ExecSQLScalar("select numer from numer").toInt(), 2);
}

// The counter is read under the database's write lock: a transaction that
// has not written yet takes it first; one that wrote already holds it.
TEST_F(AppNumbering, TheCounterIsReadUnderTheWriteLock)
{
  C().ExecSQL("insert into numer (symbol, dok_typ, prefix, numer, size, sufix, reset_month, "
              "reset_year) values ('F', 501, 'F', 15, 3, '', 0, 0)");
  QStringList run;
  // Whitespace is simplified so that statements can be matched by their opening words.
  C().OnTrace = [&](TDbConnection &, const QString &Sql) { run << Sql.simplified(); };
  const auto lockedBeforeRead = [&] {
    const auto at = [&](const char *Start) {
      for (qsizetype i = 0; i < run.size(); ++i)
        if (run[i].startsWith(QLatin1String(Start)))
          return i;
      return qsizetype(-1);
    };
    // Setting num_id to itself changes no data; the statement serves to take the write lock.
    return std::pair(at("SELECT num_id,"), at("UPDATE numer SET num_id = num_id "));
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    run.clear();
    C().StartTransaction();
    EXPECT_EQ(App->TakeDocumentNumber(C(), 0, 501, D(2026, 4, 2)).Numer,
              round == 0 ? "F015" : "F016");
    C().Commit();
    const auto [read, lock] = lockedBeforeRead();
    ASSERT_GE(read, 0) << run.join(u'\n').toStdString();
    // Needed beside the next check, because a missing lock statement gives -1, which would also be
    // less than read.
    EXPECT_GE(lock, 0);
    EXPECT_LT(lock, read);
  }
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    run.clear();
    C().StartTransaction();
    // This write already takes the lock. Its lower-case text does not match the case-sensitive
    // search for the locking statement.
    C().ExecSQL("update numer set opis = 'x'");
    EXPECT_EQ(App->TakeDocumentNumber(C(), 0, 501, D(2026, 4, 2)).Numer,
              round == 0 ? "F017" : "F018");
    C().Commit();
    const auto [read, lock] = lockedBeforeRead();
    EXPECT_GE(read, 0);
    EXPECT_EQ(lock, -1) << "the write lock was held already";
  }
  // The hook refers to the local run, while the connection outlives this test body.
  C().OnTrace = nullptr;
  EXPECT_EQ(C().ExecSQLScalar("select numer from numer").toInt(), 19);
}

// Two clients issue at once: the second waits for the first one's counter
// instead of reading the value the first is about to change.
TEST_F(AppNumbering, ASecondClientWaitsForTheCounterAndTakesTheNextNumber)
{
  C().ExecSQL("insert into numer (symbol, dok_typ, prefix, numer, size, sufix, reset_month, "
              "reset_year) values ('F', 501, 'F', 15, 3, '', 0, 0)");
  // Fulfilled once the other client has its number but has not committed, which fixes who comes
  // first.
  std::promise<QString> taken;
  QString otherError;
  std::thread other([&] {
    TDbConnection b("other");
    b.SetConnDef(C().ConnDef());
    b.Open();
    b.StartTransaction();
    try {
      taken.set_value(App->TakeDocumentNumber(b, 0, 501, D(2026, 4, 2)).Numer);
    } catch (const std::exception &e) {
      otherError = DbErrorText(e);
      // Without a value here the main thread would wait forever in get().
      taken.set_value(QString());
      b.Rollback();
      return;
    }
    // The other client is still saving its document.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    try {
      b.Commit();
    } catch (const std::exception &e) {
      otherError = DbErrorText(e);
    }
  });
  const QString first = taken.get_future().get();
  QString second, error;
  C().StartTransaction();
  // An exception must not escape while the thread is unjoined, as destroying a joinable
  // std::thread ends the program.
  try {
    second = App->TakeDocumentNumber(C(), 0, 501, D(2026, 4, 3)).Numer;
    C().Commit();
  } catch (const std::exception &e) {
    error = DbErrorText(e);
    C().Rollback();
  }
  // Joining first makes otherError safe to read and ensures that the other commit has finished.
  other.join();
  EXPECT_EQ(otherError, "");
  EXPECT_EQ(error, "");
  EXPECT_EQ(first, "F015");
  EXPECT_EQ(second, "F016");
  EXPECT_EQ(C().ExecSQLScalar("select numer from numer").toInt(), 17);
}

} // namespace
