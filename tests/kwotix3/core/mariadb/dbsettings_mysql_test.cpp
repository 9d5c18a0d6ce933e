// The database settings saved and deleted while another user holds their
// rows: a save broken off runs again, one kept waiting ends in Polish with
// nothing lost.
#include "core/dbsettings.h"
#include "kwotix3/core/appdbmysqlfixture.h"
#include "support/lockholder.h"

using namespace apptest;

namespace {

const QString KBusy = "Baza danych jest zajęta przez innego użytkownika (inny użytkownik zbyt "
                      "długo trzyma te same dane). Nic nie zostało zapisane. Spróbuj ponownie.";

class DbSettingsLockMySql : public AppDbMySqlTest
{
protected:
  std::unique_ptr<TDbQuery> Query;
  std::unique_ptr<TDBSettings> List;
  kwtest::LockHolder Other;

  void SetUp() override
  {
    AppDbMySqlTest::SetUp();
    if (IsSkipped())
      return;
    Module->OpenDatabase(C(), DefName);
    Query = std::make_unique<TDbQuery>(&C());
    List = std::make_unique<TDBSettings>(Query.get(), "settings");
    List->SetString("SprzedNazwa", "Firma A");
    List->Save();
    C().ExecSQL("SET SESSION innodb_lock_wait_timeout = 1");
  }
  void TearDown() override
  {
    Other.LetGo();
    List.reset();
    Query.reset();
    AppDbMySqlTest::TearDown();
  }
  QString Stored(const char *name)
  {
    return C()
        .ExecSQLScalar("select count(*) from settings where name = :n", {{"n", QString(name)}})
        .toString();
  }
  QString StoredName()
  {
    TDbQuery q(&C());
    TDBSettings fresh(&q, "settings");
    fresh.Load();
    return fresh.Exists("SprzedNazwa") ? fresh.GetString("SprzedNazwa") : QString("<none>");
  }
  // Another user holds the row of the name until Other.LetGo().
  void HoldRow(const char *name)
  {
    Other.Hold(Def(DbName, "other"), QString("select sett_id from settings where name = '%1' "
                                             "for update")
                                         .arg(name));
  }
};

TEST_F(DbSettingsLockMySql, ASaveBrokenOffByALockWaitRunsAgain)
{
  HoldRow("SprzedNazwa");
  QStringList retries;
  List->OnRetry = [&](int attempt, const QString &text) {
    retries << QString("%1: %2").arg(attempt).arg(text);
    // The other user ends before the rerun.
    Other.LetGo();
  };
  List->SetString("SprzedNazwa", "Firma B");
  EXPECT_NO_THROW(List->Save());
  Other.LetGo();
  EXPECT_EQ(Other.Error, "");
  ASSERT_EQ(retries.size(), 1);
  EXPECT_TRUE(retries[0].startsWith("2: Lock wait timeout exceeded")) << retries[0].toStdString();
  EXPECT_EQ(StoredName(), "Firma B");
  EXPECT_FALSE(List->GetItemByName("SprzedNazwa").Changed());
}

// Kept waiting past the reruns: the Polish lock message, the change kept
// in memory and written by the next save; a deletion alike.
TEST_F(DbSettingsLockMySql, KeptWaitingEndsWithThePolishMessageAndTheChangeKept)
{
  HoldRow("SprzedNazwa");
  List->SetString("SprzedNazwa", "Firma B");
  QString error;
  try {
    List->Save();
  } catch (const EDatabaseError &e) {
    error = e.Message();
  }
  EXPECT_EQ(error, "Nie udało się zapisać ustawień w bazie danych. Treść błędu:\r\n" + KBusy);
  EXPECT_TRUE(List->GetItemByName("SprzedNazwa").Changed());
  EXPECT_EQ(StoredName(), "Firma A");

  error.clear();
  try {
    List->DeleteValue("SprzedNazwa");
  } catch (const EDatabaseError &e) {
    error = e.Message();
  }
  EXPECT_EQ(error,
            "Nie udało się usunąć ustawienia \"SprzedNazwa\" z bazy danych. Treść błędu:\r\n" +
                KBusy);
  EXPECT_EQ(Stored("SprzedNazwa"), "1");

  Other.LetGo();
  EXPECT_EQ(Other.Error, "");
  List->Save();
  EXPECT_EQ(StoredName(), "Firma B");
  List->DeleteValue("SprzedNazwa");
  EXPECT_EQ(Stored("SprzedNazwa"), "0");
}

} // namespace
