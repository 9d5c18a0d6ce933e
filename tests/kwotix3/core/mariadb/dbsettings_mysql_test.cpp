// The database settings saved and deleted while another user holds their
// rows: a save broken off runs again, one kept waiting ends in Polish with
// nothing lost.
#include "core/dbsettings.h"
#include "kwotix3/core/appdbmysqlfixture.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace apptest;

namespace {

const QString KBusy = "Baza danych jest zajęta przez innego użytkownika (inny użytkownik zbyt "
                      "długo trzyma te same dane). Nic nie zostało zapisane. Spróbuj ponownie.";

class DbSettingsLockMySql : public AppDbMySqlTest
{
protected:
  std::unique_ptr<TDbQuery> Query;
  std::unique_ptr<TDBSettings> List;
  std::mutex M;
  std::condition_variable Cv;
  bool Locked = false, Release = false, Committed = false;
  QString OtherError;
  std::thread Other;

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
    LetGo();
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
  // Another user holds the row of the name until LetGo.
  void HoldRow(const char *name)
  {
    const QString n(name);
    Other = std::thread([this, n] {
      try {
        TDbConnection c("other");
        c.SetConnDef(Def(DbName, "other"));
        c.Open();
        c.StartTransaction();
        c.ExecSQLScalar("select sett_id from settings where name = :n for update", {{"n", n}});
        std::unique_lock l(M);
        Locked = true;
        Cv.notify_all();
        Cv.wait(l, [this] { return Release; });
        c.Commit();
        Committed = true;
        Cv.notify_all();
      } catch (const std::exception &e) {
        std::lock_guard l(M);
        OtherError = QString::fromUtf8(e.what());
        Locked = Committed = true;
        Cv.notify_all();
      }
    });
    std::unique_lock l(M);
    ASSERT_TRUE(Cv.wait_for(l, std::chrono::seconds(60), [this] { return Locked; }));
  }
  void LetGo()
  {
    {
      std::lock_guard l(M);
      Release = true;
      Cv.notify_all();
    }
    if (Other.joinable())
      Other.join();
  }
};

TEST_F(DbSettingsLockMySql, ASaveBrokenOffByALockWaitRunsAgain)
{
  HoldRow("SprzedNazwa");
  QStringList retries;
  List->OnRetry = [&](int attempt, const QString &text) {
    retries << QString("%1: %2").arg(attempt).arg(text);
    // The other user ends before the rerun.
    std::unique_lock l(M);
    Release = true;
    Cv.notify_all();
    Cv.wait_for(l, std::chrono::seconds(60), [this] { return Committed; });
  };
  List->SetString("SprzedNazwa", "Firma B");
  EXPECT_NO_THROW(List->Save());
  LetGo();
  EXPECT_EQ(OtherError, "");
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

  LetGo();
  EXPECT_EQ(OtherError, "");
  List->Save();
  EXPECT_EQ(StoredName(), "Firma B");
  List->DeleteValue("SprzedNazwa");
  EXPECT_EQ(Stored("SprzedNazwa"), "0");
}

} // namespace
