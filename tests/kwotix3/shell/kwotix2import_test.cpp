// The older generation's database brought into the current one: from the
// tools menu and at a first start, on SQLite, with the main window's hooks.
#include "core/anydacmodule.h"
#include "core/dbsettingsmanager.h"
#include "core/kw2anydacconndata.h"
#include "olderkwotix2.h"
#include "platform/dbquery.h"
#include "platform/registry.h"
#include "shell/maindbhooks.h"
#include "shell/ui/frmmain.h"
#include "shell/ui/frmmaintools.h"
#include "shell/ui/kwotix2import.h"
#include "shelltest.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The part of the error box that the cases below share. The reason is appended to it, and where
// the reason is not spelled out by the test (the foreign file) this beginning alone is compared.
const QString KFailed = "Import bazy danych programu Kwotix2 nie powiódł się. Błąd: ";

// Each test gets a home holding an older database with one contractor, "Z Kwotix2", and no current
// database. The contractor's name tells the two databases apart: after an import Names() gives "Z
// Kwotix2", otherwise what the test itself put in. Tests call RegisterOlder before Start when the
// start-up is to find the older program, and after it when only the tools menu is.
class Kwotix2ImportTest : public kwtest::HomeTest
{
protected:
  void SetUp() override
  {
    Older = Home.home() / "kwotix2" / "kwotix2.sqlite";
    fs::create_directories(Older.parent_path());
    // The older database: one made by the program, with a contractor of its own.
    {
      // The block ends the life of this start-up before the file is moved, so the connection is
      // closed and the bytes read below are the final ones.
      const auto s = kwtest::StartWithDatabase();
      s->Module().MainADConnection.ExecSQL(
          "insert into kontrahent (symbol, nazwa, adres) values ('K2', 'Z Kwotix2', 'a')");
      s->Module().MainADConnection.Close();
    }
    // Moved, not copied: with nothing left at DbFile(), the next Start has to create a new
    // database, which is the condition for the first-start offers.
    fs::rename(DbFile(), Older);
    // Later tests look into this folder and count its files, so copies from the preparation must
    // not remain.
    fs::remove_all(DbFile().parent_path() / "kopie_zap");
    OlderBytes = kwtest::ReadFile(Older);
  }
  void TearDown() override
  {
    // The window goes first, as it owns the start-up and the connection. The connection data is
    // reached through a free function and not through the window, so it has to be cleared
    // separately or the next test would inherit it.
    W.reset();
    KW2AnyDacConnData().Clear();
  }
  fs::path DbFile() const
  {
    return Home.data() / "Tervane" / "Kwotix 3" / "data" / "kwotix3.sqlite";
  }
  // The older program's registry value and definitions file.
  void RegisterOlder(const std::string &ini) { kwtest::RegisterOlderKwotix2(Home.data(), ini); }
  std::string OlderSqlite() const { return "DriverID=SQLite\nDatabase=" + Older.string() + "\n"; }
  void Start(std::function<QString()> DbfFolder = {})
  {
    W = std::make_unique<TfrmMain>();
    RegisterMainTools(*W, std::move(DbfFolder));
    // Only counts its openings and answers mrOk, so the tests see whether a transfer was begun
    // without any dBase data to move.
    W->RegisterWindow("TfrmDbTransfer", [this](int) {
      ++Transfers;
      return int(mrOk);
    });
    kwtest::ShowAndWaitForStartup(*W);
  }
  TDbConnection &C() { return W->Startup().Module().MainADConnection; }
  QStringList Names() { return kwtest::ContractorNames(C()); }
  TRegSettings &Reg() { return W->Startup().Settings().RegMain(); }
  bool Shown(const QString &msg) const
  {
    for (const TMessageDlgRequest &r : Boxes.Shown)
      if (r.Msg == msg)
        return true;
    return false;
  }
  QString AllBoxes() const
  {
    QStringList s;
    for (const TMessageDlgRequest &r : Boxes.Shown)
      s << r.Msg;
    return s.join("\n---\n");
  }
  // Runs the tools menu's import with the answers given.
  void RunTools(std::initializer_list<int> answers)
  {
    // Boxes left from the start-up are dropped, so that Shown() and the counts afterwards concern
    // this one run.
    Boxes.Shown.clear();
    for (int a : answers)
      Boxes.Push(a);
    W->OpenWindow("ImportKwotix2", "Import danych z Kwotix2");
  }

  kwtest::ScriptedMessages Boxes;
  std::unique_ptr<TfrmMain> W;
  int Transfers = 0; // the dBase transfer window shown
  fs::path Older;
  std::string OlderBytes;
};

TEST_F(Kwotix2ImportTest, ToolsImportCopiesTheOlderFileAndRestoresIt)
{
  Start();
  // This row has to be gone after the import: the older database replaces the current one and is
  // not merged into it.
  C().ExecSQL("insert into kontrahent (symbol, nazwa, adres) values ('B', 'Bieżący', 'a')");
  RegisterOlder(OlderSqlite());
  RunTools({mrYes});
  EXPECT_TRUE(Shown("Uwaga!\r\n\r\nW systemie wykryto obecność bazy danych programu Kwotix 2. "
                    "Zaimportowanie tej bazy będzie skutkować utratą wszystkich danych w obecnej "
                    "bazie danych. \r\n\r\nCzy wykonać kopiowanie danych z programu Kwotix 2?"))
      << AllBoxes().toStdString();
  ASSERT_TRUE(C().Connected());
  EXPECT_EQ(Names(), QStringList({"Z Kwotix2"}));
  // The copy in "kopie_zap" beside the current database; the older file as it was.
  EXPECT_EQ(kwtest::ReadFile(DbFile().parent_path() / "kopie_zap" / "kwotix2.sqlite"), OlderBytes);
  EXPECT_EQ(kwtest::ReadFile(Older), OlderBytes);
  // Without an import this value reads 0.0, as the tests of refusals check, so a large one shows
  // that a time was stored.
  EXPECT_GT(Reg().GetDateTime("ImportedKW2AnyDacBase"), 40000.0);
  EXPECT_FALSE(Reg().GetBoolean("DbCreateConnDef"));
  // The request is used up: neither the flag nor the path stays behind for a later opening of the
  // database.
  EXPECT_FALSE(W->DbHooks().TryToImportKW2AnyDac);
  EXPECT_TRUE(W->DbHooks().ImportedDBPath.isEmpty());
}

// What stops the import, and that it changes nothing then.
TEST_F(Kwotix2ImportTest, RefusalsLeaveTheCurrentDatabaseAsItWas)
{
  Start();
  C().ExecSQL("insert into kontrahent (symbol, nazwa, adres) values ('B', 'Bieżący', 'a')");
  const fs::path foreign = Home.home() / "obcy.db";
  // A file that exists but does not begin with SQLite's header, so the import gets past the search
  // for the file and fails on its content.
  kwtest::WriteFile(foreign, std::string(4096, 'x'));
  struct Case
  {
    const char *What;
    std::string Ini;
    // The list does not own its values. They live as long as the cases array because the array is
    // initialised as an aggregate; a constructor taking the list would leave it dangling.
    std::initializer_list<int> Answers;
    QString Message; // the error shown (its beginning)
  } cases[] = {
      {"unknown driver",
       "DriverID=Foo\n",
       {},
       "Nie zidentyfikowano sterownika bazy źródłowej: Foo"},
      {"server database into SQLite",
       "DriverID=MySQL\nServer=127.0.0.1\nDatabase=kw2\n",
       {mrYes},
       KFailed + "Bieżąca baza musi być typu MySQL lub MariaDB"},
      {"missing file",
       "DriverID=SQLite\nDatabase=" + (Home.home() / "brak.db").string() + "\n",
       {mrYes},
       KFailed + "Nie znaleziono pliku bazy danych: "},
      {"foreign file", "DriverID=SQLite\nDatabase=" + foreign.string() + "\n", {mrYes}, KFailed},
      {"answered No", OlderSqlite(), {mrNo}, QString()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    RegisterOlder(c.Ini);
    RunTools(c.Answers);
    // An empty Message stands for a case without an expected error, so it passes here and rests on
    // the checks of the database below.
    bool found = c.Message.isEmpty();
    for (const TMessageDlgRequest &r : Boxes.Shown)
      if (!c.Message.isEmpty() && r.Msg.startsWith(c.Message) && r.DlgType == TMsgDlgType::mtError)
        found = true;
    EXPECT_TRUE(found) << AllBoxes().toStdString();
    ASSERT_TRUE(C().Connected());
    // All cases run against the same window and database, so the row must survive each of them in
    // turn.
    EXPECT_EQ(Names(), QStringList({"Bieżący"}));
    EXPECT_FALSE(W->DbHooks().TryToImportKW2AnyDac);
    // The temporary connection definition must be removed on the failing paths too.
    EXPECT_EQ(W->Startup().Module().ConnDefs.Find(TKwotix2Import::KTempConnDef), nullptr);
  }
  EXPECT_EQ(kwtest::ReadFile(foreign), std::string(4096, 'x'));
  EXPECT_EQ(Reg().GetDateTime("ImportedKW2AnyDacBase"), 0.0);

  // Without a connection nothing is looked at.
  C().Close();
  // The registry still holds the last case's definition, which names a good older database. The
  // refusal therefore comes from the closed connection and not from the source.
  RunTools({});
  EXPECT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_TRUE(Shown("Brak połączenia z bazą danych.")) << AllBoxes().toStdString();
}

// The first start finds the older connection, asks once, and the start-up
// brings the older database in.
TEST_F(Kwotix2ImportTest, FirstStartOffersTheImportAndRunsIt)
{
  // Registered before Start, since it is the start-up that looks for the older program.
  RegisterOlder(OlderSqlite());
  Boxes.DefaultResult = mrNo;
  // The pushed answer serves the import question; boxes after it get the default, mrNo.
  Boxes.Push(mrYes);
  Start();
  ASSERT_FALSE(Boxes.Shown.empty());
  EXPECT_EQ(Boxes.Shown[0].Msg,
            "Uwaga!\r\n\r\nW systemie wykryto obecność bazy danych programu Kwotix 2. Aby zachować "
            "dokumenty i inne dane zalecane jest zaimportowanie tej bazy. Jest to możliwe tylko w "
            "momencie tworzenia nowej pustej bazy danych - tak jak teraz.\r\n\r\nCzy wykonać "
            "kopiowanie danych z programu Kwotix 2?");
  ASSERT_TRUE(C().Connected());
  EXPECT_EQ(Names(), QStringList({"Z Kwotix2"}));
  EXPECT_EQ(kwtest::ReadFile(Older), OlderBytes);
  EXPECT_GT(Reg().GetDateTime("ImportedKW2AnyDacBase"), 40000.0);
  EXPECT_FALSE(W->DbHooks().TryToImportKW2AnyDac);
  // One copy, however often the database was opened on the way.
  int copies = 0;
  // Counted by the beginning of the name, so a second copy saved under a numbered name would be
  // noticed as well.
  for (const auto &e : fs::directory_iterator(DbFile().parent_path() / "kopie_zap"))
    copies += e.path().filename().string().starts_with("kwotix2") ? 1 : 0;
  EXPECT_EQ(copies, 1);
}

TEST_F(Kwotix2ImportTest, FirstStartDeclinedImportsNothing)
{
  RegisterOlder(OlderSqlite());
  Boxes.DefaultResult = mrNo;
  Start();
  ASSERT_FALSE(Boxes.Shown.empty());
  EXPECT_TRUE(Boxes.Shown[0].Msg.contains("Aby zachować dokumenty"));
  ASSERT_TRUE(C().Connected());
  // The new database is created and opened all the same, just without contractors.
  EXPECT_EQ(Names(), QStringList());
  EXPECT_EQ(Reg().GetDateTime("ImportedKW2AnyDacBase"), 0.0);
  EXPECT_FALSE(fs::exists(DbFile().parent_path() / "kopie_zap" / "kwotix2.sqlite"));
}

// The older dBase folder found: the first start offers its transfer (the
// new database is made all the same) and the first opening runs it; a later
// new database's first opening offers it in its own words.
const QString KDbfAtStart =
    "Uwaga!\r\n\r\nWażna informacja dla osób wykonujących aktualizację programu Kwotix 2 z "
    "wersji 2.15 lub wcześniejszej.\r\n\r\nW bieżącej wersji programu dokonano znaczących "
    "zmian. Program korzysta teraz z nowego silnika bazy danych, dzięki któremu jakość oraz "
    "stabilność pracy uległa poprawie. Za chwilę program utworzy nową pustą bazę danych "
    "działającą w oparciu o nowy silnik. W celu zachowania informacji zgromadzonych we "
    "wcześniejszej wersji bazy danych niezbędny jest transfer danych. Program wykona tę "
    "czynność automatycznie, ale potrwa to od kilkudziesięciu sekund do kilkudziesięciu minut w "
    "zależności od ilości zgromadzonych danych. Nie ma możliwości by wykonać transfer danych "
    "później, już po rozpoczęciu pracy. Jeżeli zrezygnujesz, program niczego nie przeniesie i "
    "uruchomi się z pustą bazą danych.\r\n\r\nCzy wykonać transfer danych z poprzedniej wersji "
    "programu Kwotix 2?";
const QString KDbfAtFirstOpening =
    "Uwaga!\r\n\r\nW systemie wykryto obecność bazy danych programu Kwotix 2 z wersji 2.15 lub "
    "wcześniejszej. Baza ta może zostać zaimportowana, a program wykona tę czynność "
    "automatycznie. Jest to możliwe tylko po utworzeniu nowej pustej bazy danych - tak jak "
    "teraz.\r\n\r\nCzy wykonać transfer danych z poprzedniej wersji programu Kwotix 2?";

TEST_F(Kwotix2ImportTest, FirstStartOffersTheDbaseTransferAndTheFirstOpeningRunsIt)
{
  const QString folder = QString::fromStdString((Home.home() / "BazaDanych").string());
  fs::create_directories(folder.toStdString());
  Boxes.DefaultResult = mrNo;
  Boxes.Push(mrYes);
  Start([folder] { return folder; });
  ASSERT_FALSE(Boxes.Shown.empty());
  EXPECT_EQ(Boxes.Shown[0].Msg, KDbfAtStart);
  EXPECT_EQ(Boxes.Shown[0].DlgType, TMsgDlgType::mtConfirmation);
  // The consent given at the start carries over to the first opening. Were it lost, this question
  // would appear and get mrNo.
  EXPECT_FALSE(Shown(KDbfAtFirstOpening)) << "agreed to already";
  EXPECT_EQ(Transfers, 1);
  EXPECT_TRUE(W->DbHooks().TryToImportKW2DBF);
  EXPECT_FALSE(Reg().GetBoolean("DbCreateConnDef"));
  EXPECT_TRUE(C().Connected());
  EXPECT_TRUE(fs::exists(DbFile()));

  // A later start with a new database: offered again at its first opening.
  W.reset();
  // The window is gone by now, so the file is no longer open. Only the database is removed: the
  // registry keeps what the first start stored, so this start makes a new database without being a
  // first start.
  fs::remove(DbFile());
  Boxes.Shown.clear();
  Boxes.Push(mrYes);
  Start([folder] { return folder; });
  ASSERT_FALSE(Boxes.Shown.empty());
  EXPECT_EQ(Boxes.Shown[0].Msg, KDbfAtFirstOpening);
  EXPECT_FALSE(Shown(KDbfAtStart));
  // The counter belongs to the fixture and not to the window, so the second transfer makes it 2.
  EXPECT_EQ(Transfers, 2);
}

// Declined at the start, the first opening asks in its own words as well.
TEST_F(Kwotix2ImportTest, FirstStartDeclinedTheFirstOpeningAsksAgain)
{
  const QString folder = QString::fromStdString((Home.home() / "BazaDanych").string());
  fs::create_directories(folder.toStdString());
  Boxes.DefaultResult = mrNo;
  Start([folder] { return folder; });
  // With no answer pushed, both questions get mrNo.
  ASSERT_GE(Boxes.Shown.size(), 2u) << AllBoxes().toStdString();
  EXPECT_EQ(Boxes.Shown[0].Msg, KDbfAtStart);
  EXPECT_EQ(Boxes.Shown[1].Msg, KDbfAtFirstOpening);
  EXPECT_EQ(Transfers, 0);
  EXPECT_FALSE(W->DbHooks().TryToImportKW2DBF);
  // Still true after a refusal, while the test above finds it false after a transfer.
  EXPECT_TRUE(Reg().GetBoolean("DbCreateConnDef"));
  EXPECT_EQ(Reg().GetDateTime("ImportedKW2DbfBase"), 0.0);
}

TEST_F(Kwotix2ImportTest, FirstOpeningWithoutTheDbaseFolderAsksNothing)
{
  // Yes by default, so a question asked by mistake would open the transfer window and show in
  // Transfers too.
  Boxes.DefaultResult = mrYes;
  Start([this] { return QString::fromStdString((Home.home() / "brak").string()); });
  // "2.15" occurs in both dBase questions, so this one check covers either wording.
  for (const TMessageDlgRequest &r : Boxes.Shown)
    EXPECT_FALSE(r.Msg.contains("2.15")) << r.Msg.toStdString();
  EXPECT_EQ(Transfers, 0);
}

} // namespace
