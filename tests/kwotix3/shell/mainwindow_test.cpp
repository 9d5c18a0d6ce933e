/*
 * Drives the main window through its actions, menus, status panels and document windows, and
 * checks the rules behind them. The plain tests pass a TMainViewState or a file list straight to
 * the rules; the fixture tests start a real TfrmMain with a database, a test factory and scripted
 * message boxes. Control goes from Start() and LoginAdministrator() through Trigger() into the
 * window, and the outcome is read back from Factory.Made, Boxes.Shown, Opened and the panels.
 * Settings reach the menus and panels through UpdateMainView, and document state reaches the
 * actions through UpdateActions, so the tests call these before they look.
 */
#include "core/dbsettingsmanager.h"
#include "core/user.h"
#include "documents/dokument.h"
#include "einvoice/ksefutils.h"
#include "platform/dbconnection.h"
#include "platform/registry.h"
#include "shell/applog.h"
#include "shell/appstartup.h"
#include "shell/filedrop.h"
#include "shell/mainviewrules.h"
#include "shell/shelllinks.h"
#include "shell/ui/customfrmdok.h"
#include "shell/ui/frmaboutbox.h"
#include "shell/ui/frmmain.h"
#include "shell/ui/frmsettingsbrowser.h"
#include "shell/ui/shellopen.h"
#include "shelltest.h"
#include "support/queuedsteps.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

namespace {

// A small document window until the real ones are linked in.
class TTestFrmDok : public TCustomFrmDok
{
public:
  // The GUID is made here so that two windows of the same type can still be told apart; the
  // IsDocOpened checks look a window up by it.
  explicit TTestFrmDok(int typ) : FDok(std::make_unique<TDokument>(typ))
  {
    FDok->NewGUID();
    resize(300, 200);
  }
  TDokument *Dok() const override { return FDok.get(); }
  void UpdateSettings() override { ++Updates; }
  void ReMakeReport() override { ++Remakes; }
  void SaveToFile(const QString &) override {}
  // Writes a fixed text that differs from the "%PDF-old" the export test puts on disk beforehand.
  // The file's content then shows whether an export replaced it, and Pdfs shows how many times the
  // export came this far.
  void MakePdfDocument(const QString &FileName, int) override
  {
    QFile f(FileName);
    f.open(QIODevice::WriteOnly);
    f.write("%PDF-new");
    ++Pdfs;
  }
  bool IsFakturaKsef() const override { return KsefInvoice; }
  bool HasKsefNumber() const override { return KsefNumber; }
  int PagesCount() const override { return Pages; }
  // The window follows a document by the DokStatusChanged signal, so a change made to the document
  // directly has to be announced here as well.
  void SetFileName(const QString &n)
  {
    FDok->ChangeFileName(n);
    emit DokStatusChanged();
  }
  void Change()
  {
    FDok->SetModified(true);
    emit DokStatusChanged();
  }
  // The counters tell how often the main window called in, and the two flags are set from a test
  // to play a KSeF invoice. Changing a flag sends no signal, so UpdateActions must run before an
  // action's state is checked.
  int Updates = 0, Remakes = 0, Pdfs = 0, Pages = 1;
  bool KsefInvoice = false, KsefNumber = false;

private:
  std::unique_ptr<TDokument> FDok;
};

// Makes TTestFrmDok windows and records in Made what was asked for, as "new 501 -1" or "file " and
// the path. The similar and stream variants leave no entry, so Made counts new documents and
// opened files.
class TTestFactory : public IFrmDokFactory
{
public:
  TCustomFrmDok *CreateNew(int DokTyp, int AGrupID) override
  {
    Made.append(QStringLiteral("new %1 %2").arg(DokTyp).arg(AGrupID));
    return new TTestFrmDok(DokTyp);
  }
  TCustomFrmDok *CreateSimilar(TDokument *ADok, int DokTyp) override
  {
    // Type 0 stands for "the same type as the source document"; another value replaces it.
    return new TTestFrmDok(DokTyp ? DokTyp : ADok->DokTyp());
  }
  TCustomFrmDok *CreateFromFile(const QString &FileName) override
  {
    Made.append(QStringLiteral("file ") + FileName);
    auto *w = new TTestFrmDok(501);
    w->SetFileName(FileName);
    return w;
  }
  TCustomFrmDok *CreateFromStream(QIODevice &) override { return new TTestFrmDok(501); }
  QStringList Made;
};

// Keeps the main window and what it talks to for one test. W is declared last, so the factory, the
// message script and the printer count that the window refers to are built before it and outlive
// it.
class MainWindowTest : public kwtest::HomeTest
{
protected:
  // The hooks and the factory are set outside the fixture object and stay set until somebody
  // clears them. They must be in place before Start() builds the window. The URL hook answers true
  // and notes the address, so no browser is started during a test.
  MainWindowTest()
  {
    SetFrmDokFactory(&Factory);
    ShellOpenHook() = [this](const QUrl &u) {
      Opened.append(u.toString());
      return true;
    };
    KsefEnvironmentNameHook() = [](const QString &e) { return KsefEnvironmentName(e); };
  }
  // The window goes first, while the factory and the hooks it may call still exist. Then the hooks
  // are cleared, since the factory pointer and the URL lambda refer to this fixture and would
  // dangle in the next test. The logout keeps the shared current user from carrying over.
  ~MainWindowTest() override
  {
    W.reset();
    SetFrmDokFactory(nullptr);
    ShellOpenHook() = nullptr;
    KsefEnvironmentNameHook() = nullptr;
    CurrentUser().Logout();
  }
  // Builds and shows the window, waits for its startup and then returns to a known point: nobody
  // logged in, the view refreshed and the list of shown boxes empty. Tests can therefore index
  // Boxes.Shown from 0. The printer hook is set before the window is shown, so the number of
  // printers does not depend on the machine.
  TfrmMain &Start()
  {
    W = std::make_unique<TfrmMain>();
    W->PrinterCountHook = [this] { return Printers; };
    kwtest::ShowAndWaitForStartup(*W);
    // These tests log in themselves and count only their own boxes.
    CurrentUser().Logout();
    W->UpdateMainView();
    Boxes.Shown.clear();
    return *W;
  }
  // Refreshes the actions first, because the enabled state may be left from before the last step.
  // A fatal assertion ends this function alone and not the calling test, so after a failed Trigger
  // the test goes on and may report further failures.
  void Trigger(const char *action)
  {
    W->UpdateActions();
    QAction *a = W->Action(action);
    ASSERT_NE(a, nullptr) << action;
    ASSERT_TRUE(a->isEnabled()) << action;
    a->trigger();
  }
  QString Panel(const char *name) { return W->StatusPanel(name)->text(); }
  // Reads through the window's startup object, so it needs Start() to have run and the main
  // database to be open.
  TDBSettings &Db() { return *W->Startup().Settings().DbMain(); }
  QString LastMessage() { return Boxes.Shown.empty() ? QString() : Boxes.Shown.back().Msg; }
  // The refresh belongs to the login: without it the panels and menus would still show the state
  // of nobody being logged in.
  void LoginAdministrator()
  {
    CurrentUser().Login(1, QString());
    W->UpdateMainView();
  }

  // Made in this order and used by the window through the factory pointer and the hooks. Printers
  // is read at the moment the hook is called, so a test could change it while the window is open.
  TTestFactory Factory;
  kwtest::ScriptedMessages Boxes;
  QStringList Opened;
  int Printers = 1;
  std::unique_ptr<TfrmMain> W;
};

// Where each action stands: caption, shortcut and menu ("" for none).
TEST_F(MainWindowTest, EveryActionHasItsCaptionShortcutAndPlaceInTheMenus)
{
  Start();
  struct A
  {
    const char *Name, *Caption, *Shortcut, *Menu;
  };
  // An empty shortcut equals an empty key sequence, so it demands that the action has none. An
  // empty menu name matches no entry of the list below, so such an action must be missing from all
  // of the listed menus.
  const A actions[] = {
      {"actFileNew", "&Nowy dokument...", "Ctrl+N", "mnuFile"},
      {"actFileNewQuick", "&Nowy", "", ""},
      {"actFileOpen", "&Otwórz z pliku...", "Ctrl+O", "mnuFile"},
      {"actFileSave", "&Zapisz do pliku", "Ctrl+S", "mnuFile"},
      {"actFileSaveAs", "Z&apisz jako...", "F12", "mnuFile"},
      {"actFileClose", "Za&mknij", "", "mnuFile"},
      {"actFilePrint", "&Drukuj...", "Ctrl+P", "mnuFile"},
      {"actFilePrinterSettings", "&Ustawienia drukarki...", "Ctrl+Shift+P", "mnuFile"},
      {"actFileMail", "&Wyślij pocztą e-mail", "Ctrl+W", "mnuFile"},
      {"actExportPdf", "Plik &PDF...", "", "mnuExport"},
      {"actExportHtml", "Plik &HTML...", "", "mnuExport"},
      {"actExportText", "Plik &tekstowy...", "", "mnuExport"},
      {"actFileDatabase", "&Baza danych...", "", "mnuFile"},
      {"actDBManager", "&Menadżer baz danych...", "", "mnuFile"},
      {"actFileSettings", "U&stawienia...", "", "mnuFile"},
      {"actFileSettWizard", "&Kreator ustawień...", "", "mnuFile"},
      {"actChangeSkin", "&Wygląd...", "", ""},
      {"actFileExit", "&Wyjście", "Alt+F4", "mnuFile"},
      {"actViewPrevPage", "Poprzednia strona", "", "mnuView"},
      {"actViewNextPage", "Następna strona", "", "mnuView"},
      {"actViewPageWidth", "Szerokość strony", "", "mnuView"},
      {"actViewOnePage", "Jedna strona", "", "mnuView"},
      {"actViewTwoPages", "Dwie strony", "", "mnuView"},
      {"actView50", "50 %", "", "mnuZoom"},
      {"actView75", "75 %", "", "mnuZoom"},
      {"actView100", "100 %", "", "mnuZoom"},
      {"actView150", "150 %", "", "mnuZoom"},
      {"actView200", "200 %", "", "mnuZoom"},
      {"actTableDokumenty2", "&Dokumenty...", "Ctrl+D", "mnuTables"},
      {"actTableKontrahenci", "&Kontrahenci...", "", "mnuTables"},
      {"actTableTowary", "&Towary...", "", "mnuTables"},
      {"actTableGrupy", "Grupy kontrahentów...", "", "mnuTables"},
      {"actTableJM", "&Jednostki miar...", "", "mnuTables"},
      {"actTablePlatnosci", "&Formy płatności...", "", "mnuTables"},
      {"actTableWaluty", "&Waluty...", "", "mnuTables"},
      {"actTableVAT", "Stawki &VAT...", "", "mnuTables"},
      {"actTableBanki", "Konta &bankowe...", "", "mnuTables"},
      {"actTableNumeracja", "&Numeracja dokumentów...", "", "mnuTables"},
      {"actTableUwagi", "&Uwagi końcowe...", "", "mnuTables"},
      {"actTableUwagiSp", "Uwagi do danych &sprzedawcy...", "", "mnuTables"},
      {"actKsefConsole", "Konsola KSeF", "", "mnuKsef"},
      {"actKsefInvSubj1", "Faktury sprzedażowe", "", "mnuKsef"},
      {"actKsefInvSubj2", "Faktury zakupowe", "", "mnuKsef"},
      {"actStorageCatalog", "Katalog towarów i usług", "", "mnuStorage"},
      {"actStorageBrowse", "&Przegląd magazynu", "", "mnuStorage"},
      {"actStorageHistory", "Historia magazynu", "", "mnuStorage"},
      {"actStorageDokPZ", "PZ (przyjęcie zewnętrzne)", "", "mnuStorage"},
      {"actStorageDokWZ", "WZ (wydanie zewnętrzne)", "", "mnuStorage"},
      {"actStorageDokPW", "PW (przyjęcie wewnętrzne)", "", "mnuStorage"},
      {"actStorageDokRW", "RW (rozchód wewnętrzny)", "", "mnuStorage"},
      {"actStorageDokBO", "BO (bilans otwarcia)", "", "mnuStorage"},
      {"actStorageDokBZ", "BZ (bilans zamknięcia)", "", "mnuStorage"},
      {"actToolPrzyjecieTowaru", "&Przyjęcie towaru...", "", "mnuTools"},
      {"actToolZamowienieTowaru", "&Zamówienie Towaru", "", "mnuTools"},
      {"actToolTableExportKontr", "Eksport tabeli &kontrahentów...", "", "mnuTools"},
      {"actToolTableExportTowar", "Eksport tabeli &towarów...", "", "mnuTools"},
      {"actToolTableExportDok", "Eksport &dokumentów...", "", "mnuTools"},
      {"actToolKwotix2DataImport", "&Import danych z Kwotix2...", "", "mnuTools"},
      {"actToolKwotix215DataImport", "&Import danych z Kwotix2.15...", "", ""},
      {"actToolKwotix1DataImport", "&Import danych z Kwotix1...", "", ""},
      {"actToolTowaryKorektaVAT", "Korekta &VAT w tabeli towarów", "", "mnuTools"},
      {"actRepZestSprzedazy", "&Zestawienie Sprzedaży...", "", "mnuReports"},
      {"actRepNiezaplacone", "Niezapłacone...", "", "mnuReports"},
      {"actWindowTileHorizontal1", "Po&ziomo", "", "mnuWindow"},
      {"actWindowTileVertical1", "Pio&nowo", "", "mnuWindow"},
      {"actWindowCascade1", "&Kaskada", "", "mnuWindow"},
      {"actWindowMinimizeAll1", "&Minimalizuj wszystkie", "", "mnuWindow"},
      {"actWindowArrange1", "&Rozmieść ikony", "", "mnuWindow"},
      {"actHelpSupport", "&Pomoc online", "", "mnuHelp"},
      {"actHelpContents", "&Pomoc - spis treści", "", "mnuHelp"},
      {"actHelp", "Pomoc", "F1", ""},
      {"actHelpGuide", "&Przewodnik", "", ""},
      {"actHelpWebsite", "&Kwotix 3 w Internecie", "", "mnuHelp"},
      {"actHelpAbout", "&O programie...", "", "mnuHelp"},
      {"actCtrlShiftQ", "CtrlShiftQ", "Ctrl+Shift+Q", ""},
  };
  // Submenus are listed beside the main menus because an action in a submenu does not belong to
  // the parent's own list. For example, actExportPdf must be found in mnuExport and must not be
  // found in mnuFile.
  const QStringList menus = {"mnuFile",    "mnuView",   "mnuTables",  "mnuKsef",
                             "mnuStorage", "mnuTools",  "mnuReports", "mnuWindow",
                             "mnuHelp",    "mnuExport", "mnuZoom"};
  for (const A &a : actions) {
    SCOPED_TRACE(a.Name);
    QAction *act = W->Action(a.Name);
    ASSERT_NE(act, nullptr);
    EXPECT_EQ(act->text(), QString::fromUtf8(a.Caption));
    EXPECT_EQ(act->shortcut(), QKeySequence(QString::fromUtf8(a.Shortcut)));
    // Compares membership with expectation for each menu, not just for the right one, so an action
    // that stands in two menus fails too.
    for (const QString &m : menus)
      EXPECT_EQ(W->Menu(m)->actions().contains(act), m == QLatin1String(a.Menu)) << m.toStdString();
  }
  // The menu bar and the submenus in their places.
  QStringList bar;
  for (QAction *m : W->menuBar()->actions())
    bar << m->text();
  EXPECT_EQ(bar.join('|').toStdString(),
            "&Plik|&Widok|&Tabele|KSeF|&Magazyn|&Narzędzia|&Raporty|O&kno|Po&moc");
  // Separators are actions as well and take up an index. Adding or removing an entry or a
  // separator earlier in the menu shifts the numbers checked below.
  const QList<QAction *> file = W->Menu("mnuFile")->actions();
  EXPECT_EQ(file[10]->menu(), W->Menu("mnuExport"));
  EXPECT_TRUE(file[5]->isSeparator());
  EXPECT_EQ(W->Menu("mnuExport")->actions().last()->text(), "Plik &CSV (Excel)");
  EXPECT_FALSE(W->Menu("mnuExport")->actions().last()->isEnabled()) << "it has nothing to do";
  EXPECT_EQ(W->Menu("mnuView")->actions()[3]->menu(), W->Menu("mnuZoom"));
  // The order in the menu is fixed separately from the table above: the purchase invoices come
  // first and the console stands at index 3, although the table lists the console first.
  const QList<QAction *> ksef = W->Menu("mnuKsef")->actions();
  EXPECT_EQ(ksef[0], W->Action("actKsefInvSubj2"));
  EXPECT_EQ(ksef[3], W->Action("actKsefConsole"));
  // Designed hidden ones.
  for (const char *h :
       {"actExportHtml", "actExportText", "actFileDatabase", "actFileSettWizard", "actTableGrupy",
        "actWindowMinimizeAll1", "actWindowArrange1", "actHelpContents", "actHelp"})
    EXPECT_FALSE(W->Action(h)->isVisible()) << h;
  auto *tb = W->findChild<QToolBar *>("ToolBar1");
  ASSERT_NE(tb, nullptr);
  // The toolbar is checked by position too, so a new button before index 12 means changing that
  // number.
  EXPECT_EQ(tb->actions().first(), W->Action("actFileNew"));
  EXPECT_EQ(tb->actions()[12], W->Action("actExportPdf"));
}

TEST(MainActionRules, EnableRulesFollowConnectionUserDocumentAndPrinters)
{
  // The states are built as a chain of copies that differ in few fields, so a changed result can
  // be traced to those fields. For example, noPrinter is doc with a printer count of 0, and
  // ksefNum is ksefNoNum with the number flag set. Changing db therefore changes nearly all the
  // states after it.
  TMainViewState none; // no database, nobody, no document, no printer
  TMainViewState db = none;
  db.Connected = true;
  db.UserLogged = true;
  db.PrinterCount = 1;
  TMainViewState doc = db;
  doc.HasDoc = true;
  // Page 1 of 3 gives both directions a case: there is no previous page, but there is a next one.
  // lastPage turns this round with page 3 of 3.
  doc.PageNumber = 1;
  doc.PagesCount = 3;
  doc.ScaleMode = 1;
  TMainViewState ksefNoNum = doc;
  ksefNoNum.DocIsKsefInvoice = true;
  TMainViewState ksefNum = ksefNoNum;
  ksefNum.DocHasKsefNumber = true;
  TMainViewState noPrinter = doc;
  noPrinter.PrinterCount = 0;
  TMainViewState firstRun = db;
  firstRun.NewDbFirstRun = true;
  TMainViewState storage = db;
  storage.DbEnableStorage = true;
  TMainViewState admin = db;
  admin.UserIsAdmin = true;
  TMainViewState notLogged = db;
  notLogged.UserLogged = false;
  TMainViewState lastPage = doc;
  lastPage.PageNumber = 3;
  // Changes the page count and the scale mode together, so the actViewTwoPages case covers the
  // pair and does not tell which of the two switches the action off.
  TMainViewState onePage = doc;
  onePage.PagesCount = 1;
  onePage.ScaleMode = 3;

  // State is a reference, so the table copies nothing and the named states above must outlive it.
  // Why is printed on failure and takes no part in the check.
  struct Case
  {
    const char *Name;
    const TMainViewState &State;
    bool Enabled;
    const char *Why;
  };
  // Most actions come in pairs that differ in one condition. Thus actFilePrint is on for doc, off
  // for noPrinter and off for ksefNoNum, then on again once the number is there. actDBManager runs
  // against the usual direction: on without a database, off with an open one, and on again for an
  // administrator.
  const Case cases[] = {
      {"actFileSave", none, false, "no document"},
      {"actFileSave", doc, true, "document"},
      {"actWindowCascade1", doc, true, "window actions follow the document"},
      {"actWindowMinimizeAll1", none, false, ""},
      {"actFilePrint", doc, true, "document and printer"},
      {"actFilePrint", noPrinter, false, "no printer"},
      {"actFilePrint", ksefNoNum, false, "KSeF invoice without number"},
      {"actFilePrint", ksefNum, true, "KSeF invoice with number"},
      {"actFileMail", ksefNoNum, false, ""},
      {"actFileMail", ksefNum, true, ""},
      {"actExportPdf", ksefNoNum, false, ""},
      {"actExportPdf", doc, true, ""},
      {"actExportPdf", none, false, ""},
      {"actViewPrevPage", doc, false, "first page"},
      {"actViewPrevPage", lastPage, true, ""},
      {"actViewNextPage", doc, true, ""},
      {"actViewNextPage", lastPage, false, "last page"},
      {"actViewPageWidth", doc, false, "already page width"},
      {"actViewOnePage", doc, true, ""},
      {"actViewTwoPages", doc, true, ""},
      {"actViewTwoPages", onePage, false, "mode two pages, one page"},
      {"actView150", onePage, true, "zooms with any document"},
      {"actView150", none, false, ""},
      {"actFileNew", none, false, "no database"},
      {"actFileNew", db, true, ""},
      {"actFileNewQuick", notLogged, false, "nobody logged in"},
      {"actFileOpen", db, true, ""},
      {"actFileSettings", notLogged, false, ""},
      {"actTableKontrahenci", db, true, ""},
      {"actTableKontrahenci", none, false, ""},
      {"actRepZestSprzedazy", db, true, ""},
      {"actRepNiezaplacone", db, true, ""},
      {"actRepNiezaplacone", none, false, "no database"},
      {"actStorageBrowse", notLogged, false, ""},
      {"actToolTableExportDok", db, true, ""},
      {"actToolKwotix1DataImport", firstRun, false, "always off"},
      {"actToolKwotix2DataImport", db, false, "only a new database's first opening"},
      {"actToolKwotix2DataImport", firstRun, true, ""},
      {"actToolKwotix215DataImport", firstRun, true, ""},
      {"actTableTowary", db, true, "warehouse off"},
      {"actTableTowary", storage, false, "warehouse on: through the catalogue"},
      {"actStorageCatalog", storage, true, ""},
      {"actFilePrinterSettings", db, true, ""},
      {"actFilePrinterSettings", noPrinter, false, ""},
      {"actDBManager", none, true, "no database: the way to reach one"},
      {"actDBManager", db, false, "open database, no administrator"},
      {"actDBManager", admin, true, ""},
  };
  for (const Case &c : cases) {
    // An empty result means that the rules have nothing to say about an action. It is ruled out
    // first, because reading Enabled from an empty optional is undefined.
    const auto r = MainActionUpdate(c.Name, c.State, {true, true});
    ASSERT_TRUE(r.has_value()) << c.Name;
    EXPECT_EQ(r->Enabled, c.Enabled) << c.Name << ": " << c.Why;
  }
  // The pair passed in does not decide the outcome. With the warehouse on, an all-true pair still
  // comes back hidden; with it off, a pair that contains false still comes back visible.
  EXPECT_FALSE(MainActionUpdate("actTableTowary", storage, {true, true})->Visible);
  EXPECT_TRUE(MainActionUpdate("actTableTowary", db, {true, false})->Visible);
  // The rest keep their own state.
  for (const char *n : {"actKsefConsole", "actHelpAbout", "actChangeSkin", "actFileExit",
                        "actFileClose", "actToolBackupManager"})
    EXPECT_FALSE(MainActionUpdate(n, doc, {true, true}).has_value()) << n;
  // Tools that inspect or change stored data: administrators only.
  EXPECT_FALSE(AdminToolEnabled(none));
  // An open database with a logged-in user is not enough; the administrator flag makes the
  // difference between this state and the next.
  EXPECT_FALSE(AdminToolEnabled(db));
  EXPECT_TRUE(AdminToolEnabled(admin));
}

TEST(MainActionRules, MainViewShowsDatabaseUserAndKsefState)
{
  // Starts from the default state and adds to it step by step, so later checks depend on the
  // fields set before. With no connection defined the text speaks of a missing connection; with
  // one defined but not open it speaks of an inactive database.
  TMainViewState s;
  EXPECT_EQ(MainViewLook(s).ActiveDbText, "Brak połączenia z bazą danych.");
  s.ConnDefCount = 1;
  EXPECT_EQ(MainViewLook(s).ActiveDbText, "Baza danych nieaktywna.");
  EXPECT_EQ(MainViewLook(s).UserText, "Niezalogowany");
  EXPECT_FALSE(MainViewLook(s).TablesEnabled);
  // Reports are disabled by their own setting while tables and tools are on, which shows that a
  // login does not switch on all menus alike. Storage stays off because DbEnableStorage has not
  // been set yet.
  s.Connected = s.UserLogged = s.HasDbMain = true;
  s.UserName = "Jan Kowalski";
  s.KsefEnable = true;
  s.AllowForeignCurrency = false;
  s.DisableReports = true;
  TMainViewLook l = MainViewLook(s);
  EXPECT_EQ(l.ActiveDbText, "Baza danych aktywna.");
  EXPECT_EQ(l.UserText, "Użytkownik: Jan Kowalski");
  EXPECT_TRUE(l.TablesEnabled && l.ToolsEnabled);
  EXPECT_FALSE(l.ReportsEnabled);
  EXPECT_FALSE(l.StorageEnabled);
  EXPECT_TRUE(l.KsefMenuVisible && l.KsefButtonVisible);
  EXPECT_EQ(l.KsefText, "KSeF aktywny");
  // The value is optional, so the comparison asks for a definite false. An empty optional would
  // compare unequal and fail.
  EXPECT_EQ(l.CurrenciesVisible, std::optional<bool>(false));
  // KsefEnable can be true, false or not set at all. Not set must look like switched off: no menu,
  // no button and an empty text.
  s.KsefEnable.reset();
  s.DbEnableStorage = true;
  l = MainViewLook(s);
  EXPECT_FALSE(l.KsefMenuVisible || l.KsefButtonVisible);
  EXPECT_TRUE(l.KsefText.isEmpty());
  EXPECT_TRUE(l.StorageEnabled);
}

TEST_F(MainWindowTest, MenusAndStatusBarFollowTheDatabaseAndTheUser)
{
  Start();
  // The checks below concern a missing user, so the database must be open; otherwise the disabled
  // menus would prove nothing about the login.
  ASSERT_TRUE(W->Startup().Module().MainADConnection.Connected());
  W->UpdateMainView();
  EXPECT_EQ(Panel("pnlActiveDb"), "Baza danych aktywna.");
  EXPECT_EQ(Panel("pnlUser"), "Niezalogowany");
  EXPECT_FALSE(W->Menu("mnuTables")->isEnabled());
  EXPECT_FALSE(W->Action("actFileNew")->isEnabled());
  // A fresh database has KSeF on.
  EXPECT_TRUE(W->Menu("mnuKsef")->menuAction()->isVisible());
  EXPECT_EQ(Panel("pnlKSeFActive"), "KSeF aktywny");

  LoginAdministrator();
  // The panel's text ends with a space after the name, and the comparison is exact, so the space
  // has to stay in the expected text.
  EXPECT_EQ(Panel("pnlUser"), "Użytkownik: Administrator ");
  EXPECT_TRUE(W->Menu("mnuTables")->isEnabled());
  EXPECT_TRUE(W->Menu("mnuReports")->isEnabled());
  EXPECT_FALSE(W->Menu("mnuStorage")->menuAction()->isVisible());
  EXPECT_TRUE(W->Action("actTableTowary")->isVisible());
  // Writing a setting does not by itself change the menus here; both settings are written first
  // and one UpdateMainView applies them together. Goods then move from actTableTowary to
  // actStorageCatalog, so one of the two entries stays reachable.
  Db().SetBoolean("DbEnableStorage", true);
  Db().SetBoolean("KsefEnable", false);
  W->UpdateMainView();
  EXPECT_TRUE(W->Menu("mnuStorage")->menuAction()->isVisible());
  EXPECT_FALSE(W->Action("actTableTowary")->isVisible());
  EXPECT_TRUE(W->Action("actStorageCatalog")->isVisible());
  EXPECT_FALSE(W->Menu("mnuKsef")->menuAction()->isVisible());
  EXPECT_TRUE(Panel("pnlKSeFActive").isEmpty());

  // The test does not log out itself, yet the user panel must fall back to "Niezalogowany" once
  // the database is closed. The database manager is enabled at this point, since it is the way
  // back to an open database.
  W->Startup().CloseDatabase();
  W->UpdateMainView();
  EXPECT_EQ(Panel("pnlActiveDb"), "Baza danych nieaktywna.");
  EXPECT_EQ(Panel("pnlUser"), "Niezalogowany");
  EXPECT_FALSE(W->Menu("mnuTables")->isEnabled());
  EXPECT_TRUE(W->Action("actDBManager")->isEnabled());
}

// The caption bar's buttons show their whole text, also when the KSeF one
// comes and goes.
TEST_F(MainWindowTest, CaptionBarButtonsHaveTheRoomTheirTextNeeds)
{
  Start();
  auto *skin = W->findChild<QToolButton *>("btnSkin");
  auto *ksef = W->findChild<QToolButton *>("btnKsef");
  ASSERT_NE(skin, nullptr);
  ASSERT_NE(ksef, nullptr);
  // Lets pending layout work run before measuring, because showing or hiding a button changes the
  // geometry only when the posted events are handled. A button that is hidden is skipped, so with
  // KSeF off the skin button alone is measured.
  auto check = [&](bool ksefShown) {
    QCoreApplication::processEvents();
    EXPECT_EQ(ksef->isVisible(), ksefShown);
    QWidget *corner = W->menuBar()->cornerWidget(Qt::TopRightCorner);
    ASSERT_NE(corner, nullptr);
    for (QToolButton *b : {skin, ksef}) {
      if (!b->isVisible())
        continue;
      // The text width is the least a button needs. The size hint checked after it also counts the
      // style's margins, so a button may pass the first check and fail the second.
      const int needed = b->fontMetrics().horizontalAdvance(b->text());
      EXPECT_GE(b->width(), needed) << b->text().toStdString();
      EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
      // The rectangles are in different coordinates: the button's geometry is relative to the
      // corner widget, and the corner's is relative to the menu bar. So the test checks the button
      // inside the corner and the corner inside the bar, never the button against the bar
      // directly.
      const QRect g = b->geometry(), c = corner->geometry(), m = W->menuBar()->rect();
      EXPECT_TRUE(corner->rect().contains(g))
          << b->text().toStdString() << " " << g.x() << "," << g.y() << " " << g.width() << "x"
          << g.height() << " in " << c.width() << "x" << c.height();
      EXPECT_TRUE(m.contains(c)) << c.x() << "," << c.y() << " " << c.width() << "x" << c.height()
                                 << " in " << m.width() << "x" << m.height();
    }
  };
  ASSERT_TRUE(Db().GetBoolean("KsefEnable"));
  // Runs through on, off and on again. The third check catches a corner that shrinks when the
  // button goes and does not grow back when it returns.
  check(true);
  Db().SetBoolean("KsefEnable", false);
  W->UpdateMainView();
  check(false);
  Db().SetBoolean("KsefEnable", true);
  W->UpdateMainView();
  check(true);
  kwtest::SaveScreenshot(W->menuBar(), "caption-buttons-ksef");
}

TEST_F(MainWindowTest, ActionsOpenTheirWindowsOrANoticeThatTheWindowIsNotBuiltYet)
{
  Start();
  LoginAdministrator();
  // No window is registered under this action's name yet, so the click must end in a notice and
  // not in silence.
  Trigger("actTableKontrahenci");
  EXPECT_TRUE(LastMessage().contains("\"Kontrahenci\" nie jest jeszcze dostępne"))
      << LastMessage().toStdString();
  // A registered window is shown instead, with its tag.
  QList<int> uwagi;
  // Both note actions open the same registered window and differ in the tag they pass: 1 for
  // actTableUwagi and 2 for actTableUwagiSp. The number of boxes must stay as it was, which proves
  // that the notice gave way to the window.
  W->RegisterWindow("TfrmUwagi", [&uwagi](int tag) {
    uwagi << tag;
    return int(mrOk);
  });
  const size_t shown = Boxes.Shown.size();
  Trigger("actTableUwagi");
  Trigger("actTableUwagiSp");
  EXPECT_EQ(uwagi, (QList<int>{1, 2}));
  EXPECT_EQ(Boxes.Shown.size(), shown);

  // Settings: on OK every document window takes the settings again.
  Trigger("actFileNewQuick");
  // With no type remembered, the quick command asks for type 501 and group -1.
  EXPECT_EQ(Factory.Made.join(';'), "new 501 -1");
  // The cast holds because the factory set by the fixture makes nothing but TTestFrmDok windows.
  auto *doc = static_cast<TTestFrmDok *>(W->ActiveFrmDok());
  ASSERT_NE(doc, nullptr);
  bool chosen = false;
  W->ChooseKsefEnvironment = [&chosen] { chosen = true; };
  // A fresh database has KSeF on, so it is switched off first. The registered settings window then
  // turns it on and answers OK, which gives the off-to-on change that must lead to the question
  // about the environment.
  Db().SetBoolean("KsefEnable", false);
  W->RegisterWindow("TfrmSettings", [this](int) {
    Db().SetBoolean("KsefEnable", true);
    return int(mrOk);
  });
  Trigger("actFileSettings");
  EXPECT_EQ(doc->Updates, 1);
  EXPECT_EQ(doc->Remakes, 1);
  EXPECT_TRUE(chosen); // KSeF switched on: the environment is asked for

  // The quick new document takes the remembered type; older kinds are refused silently.
  Db().SetInteger("NewDokTyp", 380);
  Trigger("actFileNewQuick");
  // Type 230 is refused, so Made keeps its two entries, 501 and 380. Those are the two document
  // windows counted further down.
  Db().SetInteger("NewDokTyp", 230);
  Trigger("actFileNewQuick");
  EXPECT_EQ(Factory.Made.join(';'), "new 501 -1;new 380 -1");

  Trigger("actToolZamowienieTowaru");
  EXPECT_TRUE(LastMessage().contains("\"Zamówienie towaru\" nie jest jeszcze dostępne"))
      << LastMessage().toStdString();

  Trigger("actHelpWebsite");
  Trigger("actHelpSupport");
  EXPECT_EQ(Opened, (QStringList{HomePageUrl(), OnlineHelpUrl()}));

  // The database manager closes the documents first, when the user agrees.
  Boxes.Push(mrNo);
  // With the answer No the documents stay open: two subwindows are still there afterwards.
  Trigger("actDBManager");
  EXPECT_EQ(W->MdiArea()->subWindowList().size(), 2);
  Boxes.Push(mrYes);
  QString managerTitle;
  // The manager is a modal window, so Trigger does not return until it is closed. The timer looks
  // for it every 10 ms from inside the modal loop, keeps the title and closes it. It stops itself
  // before closing, so it cannot close a second window. It has to be started before Trigger, or
  // nothing would end the wait.
  QTimer closer;
  closer.setInterval(10);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget *m = QApplication::activeModalWidget()) {
      managerTitle = m->windowTitle();
      closer.stop();
      m->close();
    }
  });
  closer.start();
  Trigger("actDBManager");
  EXPECT_TRUE(W->MdiArea()->subWindowList().isEmpty());
  EXPECT_EQ(managerTitle, "Menadżer baz danych");
}

TEST_F(MainWindowTest, DocumentWindowsAreTrackedWithTheirStatusAndTabs)
{
  Start();
  LoginAdministrator();
  bool closedSubWindows = false;
  // Replaces the window's own hook with a flag, to find out at which of the two closings below it
  // is called.
  W->CloseDokSubWindows = [&closedSubWindows] { closedSubWindows = true; };
  EXPECT_FALSE(W->DokTabBar()->isVisible());
  // The second window is opened from a path and becomes the active one; the checks below rely on b
  // being active and a standing behind it.
  TCustomFrmDok *a = W->CreateFrmDok(501, -1);
  TCustomFrmDok *b = W->CreateFrmDok("/tmp/faktura.kw3");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(W->ActiveFrmDok(), b);
  EXPECT_TRUE(W->DokTabBar()->isVisible());
  EXPECT_EQ(W->DokTabBar()->count(), 2);

  // Two overloads are used: one takes the GUID first and the other takes the file name last. Both
  // put the window found into the same variable and set it to null on a miss, so a stale pointer
  // from the search before cannot remain.
  TCustomFrmDok *found = nullptr;
  EXPECT_TRUE(W->IsDocOpened(a->Dok()->GUID(), found));
  EXPECT_EQ(found, a);
  EXPECT_FALSE(W->IsDocOpened(a->Dok()->GUID().toLower(), found)); // exact text only
  EXPECT_EQ(found, nullptr);
  EXPECT_TRUE(W->IsDocOpened(found, "/tmp/faktura.kw3"));
  EXPECT_EQ(found, b);
  EXPECT_FALSE(W->IsDocOpened(found, "/tmp/FAKTURA.kw3"));
  // Opening an open file asks whether to reload it; No leaves it as it is.
  Boxes.Push(mrNo);
  // The answer No returns false, leaves the same window active and does not reach the factory,
  // whose list stays at two entries.
  EXPECT_FALSE(W->OpenDocFile("/tmp/faktura.kw3"));
  EXPECT_EQ(
      LastMessage(),
      "Plik jest już otwarty. Czy przeładować ten plik? Wprowadzone zmiany zostaną utracone.");
  EXPECT_EQ(W->ActiveFrmDok(), b);
  EXPECT_EQ(Factory.Made.size(), 2);

  EXPECT_TRUE(Panel("pnlDokModified").isEmpty());
  static_cast<TTestFrmDok *>(b)->Change();
  EXPECT_EQ(Panel("pnlDokModified"), "Zmodyfikowany");
  EXPECT_TRUE(Panel("pnlDokStatus").isEmpty());
  // Giving the document an id is what makes it count as issued in the status panel. The id is set
  // on the document directly, so the window's signal is sent by hand to have the panel refreshed.
  b->Dok()->SetIDHard(7);
  emit b->DokStatusChanged();
  EXPECT_EQ(Panel("pnlDokStatus"), "Wystawiony");

  // The view actions reach the active window.
  W->UpdateActions();
  EXPECT_TRUE(W->Action("actView100")->isEnabled());
  EXPECT_TRUE(W->Action("actFileSave")->isEnabled());
  kwtest::SaveScreenshot(W.get(), "mainwindow-two-documents");

  // Events are processed after each close so that deferred clean-up is done before the tabs are
  // counted. The hook must stay silent while one document remains and be called when the last one
  // has gone.
  W->MdiArea()->closeActiveSubWindow();
  QCoreApplication::processEvents();
  EXPECT_EQ(W->DokTabBar()->count(), 1);
  EXPECT_FALSE(closedSubWindows);
  W->MdiArea()->closeActiveSubWindow();
  QCoreApplication::processEvents();
  EXPECT_TRUE(closedSubWindows);
  EXPECT_FALSE(W->DokTabBar()->isVisible());
  EXPECT_TRUE(Panel("pnlDokModified").isEmpty());
  W->UpdateActions();
  EXPECT_FALSE(W->Action("actFileSave")->isEnabled());
  EXPECT_FALSE(W->Action("actView100")->isEnabled());
}

TEST_F(MainWindowTest, ReplacingAPdfIsAskedEveryTimeUnderItsOwnName)
{
  Start();
  LoginAdministrator();
  auto *doc = static_cast<TTestFrmDok *>(W->CreateFrmDok(501, -1));
  kwtest::TempDir dir;
  const QString pdf = QString::fromStdString((dir.path() / "faktura.pdf").string());
  kwtest::WriteFile(dir.path() / "faktura.pdf", "%PDF-old");
  // Replaces the dialog with a ready answer. The path has no extension, so the export must add
  // ".pdf" and run into the existing file. DoNotConfirm is set as well, and the question about
  // replacing must come in spite of it.
  W->ExportDokDialog = [&](TCustomFrmDok &, TExportDokChoice &c) {
    c.FilePath = QString::fromStdString((dir.path() / "faktura").string());
    c.DoNotConfirm = true;
    return true;
  };
  // The question about exporting a document not issued: Yes, remembered.
  Boxes.Push(mrYes, false);
  Boxes.Push(mrNo); // replace the file? No
  Trigger("actExportPdf");
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_TRUE(Boxes.Shown[0].Msg.startsWith(
      "Dokument nie jest wystawiony. Czy na pewno chcesz eksportować?"));
  EXPECT_EQ(Boxes.Shown[1].Msg, "Plik istnieje. Czy zastąpić istniejący plik o tej samej nazwie?");
  // The box about replacing must not offer to remember the answer; this flag and the search
  // through the setting names below guard the same rule from two sides.
  EXPECT_FALSE(Boxes.Shown[1].ShowAgainFlag);
  EXPECT_EQ(doc->Pdfs, 0);
  EXPECT_EQ(kwtest::ReadFile(dir.path() / "faktura.pdf"), "%PDF-old");
  EXPECT_EQ(Db().GetInteger("ANSWER_DokExportNotMadeOut"), mrYes);

  // The remembered Yes answers the first question only; replacing is asked again.
  Boxes.Push(mrYes);
  Trigger("actExportPdf");
  ASSERT_EQ(Boxes.Shown.size(), 3u);
  EXPECT_EQ(Boxes.Shown[2].Msg, "Plik istnieje. Czy zastąpić istniejący plik o tej samej nazwie?");
  EXPECT_EQ(doc->Pdfs, 1);
  EXPECT_EQ(kwtest::ReadFile(dir.path() / "faktura.pdf"), "%PDF-new");
  // Looks through the names of all stored settings, so an answer about replacing would be noticed
  // under whatever key contains either word.
  for (int i = 0; i < Db().Count(); ++i)
    EXPECT_FALSE(Db().GetName(i).contains("Overwrite") || Db().GetName(i).contains("Replace"))
        << Db().GetName(i).toStdString();
  (void)pdf;

  // A FIFO under the name is refused before the question and left as it is.
  std::filesystem::remove(dir.path() / "faktura.pdf");
  // mkfifo fails when the name is taken, so the PDF is removed first. Opening a FIFO for writing
  // waits until somebody reads from it, so the export has to recognise the pipe before it opens
  // the file, or the program would hang here.
  ASSERT_EQ(::mkfifo((dir.path() / "faktura.pdf").c_str(), 0644), 0);
  Trigger("actExportPdf");
  ASSERT_EQ(Boxes.Shown.size(), 4u);
  EXPECT_EQ(Boxes.Shown[3].Msg, "Nie można zapisać pliku " + pdf +
                                    ": pod tą nazwą jest potok (FIFO), a nie zwykły plik. "
                                    "Pozostaje bez zmian.");
  EXPECT_EQ(doc->Pdfs, 1);
  EXPECT_TRUE(std::filesystem::is_fifo(dir.path() / "faktura.pdf"));

  // So is a folder of that name, without the question about replacing it.
  std::filesystem::remove(dir.path() / "faktura.pdf");
  // No answer is pushed for this case or the FIFO case, because a refusal is a message and asks
  // nothing. The box count grows by one each time, and Pdfs stays at 1, so the document was not
  // asked to write.
  std::filesystem::create_directory(dir.path() / "faktura.pdf");
  Trigger("actExportPdf");
  ASSERT_EQ(Boxes.Shown.size(), 5u);
  EXPECT_EQ(Boxes.Shown[4].Msg, "Nie można zapisać pliku " + pdf +
                                    ": Pod tą nazwą istnieje folder. Plik nie został utworzony.");
  EXPECT_EQ(doc->Pdfs, 1);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "faktura.pdf"));

  // A KSeF invoice without its number cannot be exported.
  doc->KsefInvoice = true;
  W->UpdateActions();
  EXPECT_FALSE(W->Action("actExportPdf")->isEnabled());
  EXPECT_FALSE(W->Action("actFilePrint")->isEnabled());
  doc->KsefNumber = true;
  W->UpdateActions();
  EXPECT_TRUE(W->Action("actExportPdf")->isEnabled());
}

TEST_F(MainWindowTest, DiagnosticToolsNeedALoggedInAdministrator)
{
  Start();
  // Opens the panel with the diagnostic buttons, which is hidden at first; UpdateActions then sets
  // their enabled state for the current user.
  W->ToggleHiddenPanel();
  W->UpdateActions();
  for (const char *b :
       {"DB Explorer", "Sett. Inspector", "Kontrola dokumentów", "Korekta danych sprzedawcy"}) {
    ASSERT_NE(W->HiddenPanelButton(b), nullptr) << b;
    EXPECT_FALSE(W->HiddenPanelButton(b)->isEnabled()) << b;
  }
  // Access is decided button by button, not for the panel as a whole: this one stays usable with
  // nobody logged in.
  EXPECT_TRUE(W->HiddenPanelButton("LocalAppData")->isEnabled());
  EXPECT_FALSE(W->Action("actDBManager")->isEnabled()); // open database, nobody logged in
  LoginAdministrator();
  for (const char *b :
       {"DB Explorer", "Sett. Inspector", "Kontrola dokumentów", "Korekta danych sprzedawcy"})
    EXPECT_TRUE(W->HiddenPanelButton(b)->isEnabled()) << b;
  EXPECT_TRUE(W->Action("actDBManager")->isEnabled());
  W->HiddenPanelButton("Sett. Inspector")->click();
  EXPECT_EQ(W->findChildren<TfrmInspect *>().size(), 1);
  kwtest::SaveScreenshot(W.get(), "mainwindow-diagnostic-tools");

  // Reset grids removes the saved layouts and nothing beside them.
  {
    // The block ends the life of the writing object before the button is clicked, and a fresh one
    // reads the result. One key lies under Grids2 and the other under Settings, so a reset that
    // removes too much would lose "Keep".
    TRegistry reg;
    reg.OpenKey("TERVANE\\Kwotix3\\Grids2\\frmTowaryDBGrid1", true);
    reg.WriteBinaryData("Columns", "layout");
    reg.OpenKey("Software\\TERVANE\\Kwotix3\\Settings", true);
    reg.WriteString("Keep", "x");
  }
  W->HiddenPanelButton("Reset grids")->click();
  TRegistry reg;
  EXPECT_FALSE(reg.KeyExists("TERVANE\\Kwotix3\\Grids2\\frmTowaryDBGrid1"));
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\TERVANE\\Kwotix3\\Settings"));
  EXPECT_EQ(reg.ReadString("Keep"), "x");
}

// "SQL Monitor" switches the tracing of the program's statements into the
// log below it, and off again.
TEST_F(MainWindowTest, SqlMonitorTracesTheStatementsIntoTheLogWhileOn)
{
  Start();
  W->ToggleHiddenPanel();
  QPushButton *b = W->HiddenPanelButton("SQL Monitor");
  ASSERT_NE(b, nullptr);
  TDbConnection &c = W->Startup().Module().MainADConnection;
  // The log line is compared by its ending, so whatever the log puts in front of the message does
  // not matter. The module and connection names are part of what is compared.
  const QString probe = "[AnyDacModule]: MainADConnection: select 'monitor-probe'";
  // Counts matching lines in the whole log afresh at each call, so the expected numbers are
  // running totals: 0 before switching on, 1 while on, and still 1 after switching off.
  auto traced = [&] {
    int n = 0;
    for (const QString &l : AppLog().Lines())
      n += l.endsWith(probe) ? 1 : 0;
    return n;
  };
  c.ExecSQLScalar("select 'monitor-probe'");
  EXPECT_EQ(traced(), 0) << "off at start";

  b->click();
  EXPECT_TRUE(Boxes.Shown.empty()) << LastMessage().toStdString();
  EXPECT_TRUE(b->isChecked());
  c.ExecSQLScalar("select 'monitor-probe'");
  // An empty transaction shows that the commit is traced too, though it is not a statement the
  // caller wrote. The search covers the last four lines, so further lines around the commit do no
  // harm.
  c.StartTransaction();
  c.Commit();
  EXPECT_EQ(traced(), 1);
  EXPECT_TRUE(AppLog().Lines().last(4).join('\n').contains("MainADConnection: COMMIT"))
      << AppLog().Lines().last(4).join('\n').toStdString();
  EXPECT_TRUE(W->LogMemo()->toPlainText().contains(probe));
  kwtest::SaveScreenshot(W.get(), "mainwindow-sql-monitor");

  b->click();
  EXPECT_FALSE(b->isChecked());
  // The same statement runs again with the tracing off. A total of 2 would mean that the button
  // changed its look but left the tracing on.
  c.ExecSQLScalar("select 'monitor-probe'");
  EXPECT_EQ(traced(), 1) << "off again";
}

// The page-number box stands in the toolbar only while a document is open;
// no caption shows a doubled "&".
TEST_F(MainWindowTest, ThePageBoxShowsOnlyWithADocumentAndNoCaptionShowsAnAmpersand)
{
  Start();
  auto *page = W->findChild<QLineEdit *>("edtPageNo");
  ASSERT_NE(page, nullptr);
  // The box is found through its parent because the toolbar keeps an action for each widget it
  // holds, and that action is needed below.
  auto *bar = qobject_cast<QToolBar *>(page->parentWidget());
  ASSERT_NE(bar, nullptr);
  // A toolbar shows its widget by the widget's action.
  auto shown = [&] {
    for (QAction *a : bar->actions())
      if (bar->widgetForAction(a) == page)
        return a->isVisible();
    return false;
  };
  EXPECT_FALSE(shown());
  EXPECT_FALSE(page->toolTip().isEmpty());
  LoginAdministrator();
  Trigger("actFileNewQuick");
  ASSERT_NE(W->ActiveFrmDok(), nullptr);
  W->UpdateActions();
  EXPECT_TRUE(shown());
  W->MdiArea()->closeAllSubWindows();
  // Closing the windows is followed by UpdateActions, which brings the box in line with there
  // being no document.
  W->UpdateActions();
  EXPECT_FALSE(shown());

  // The search goes through all levels below the window, so it covers menu, toolbar and widget
  // actions alike. Qt draws "&&" as one visible ampersand, while a single one marks the access
  // key.
  for (const QAction *a : W->findChildren<QAction *>())
    EXPECT_FALSE(a->text().contains("&&")) << a->objectName().toStdString();
}

TEST_F(MainWindowTest, AboutBoxShowsTheVersionAndTheDatabasesKsefEnvironment)
{
  Start();
  TfrmAboutBox *box = W->AboutBox();
  EXPECT_EQ(box->VersionString, ProgramVersion().VersionString);
  EXPECT_EQ(box->ShortVersionInfo, ProgramVersion().ShortVersionInfo);
  EXPECT_EQ(box->lblVersion->text(), "Wersja: " + ProgramVersion().VersionString);
  EXPECT_TRUE(box->windowTitle().endsWith(" - O programie"));
  Db().SetString("KsefEnvironment", "DEMO");
  QString line;
  // The about box is modal and holds Trigger until it closes, so its text has to be read by a step
  // queued beforehand. The step runs after 50 ms, stores the line and then closes the box with a
  // click; without that click the test would not go on.
  kwtest::QueuedSteps queued;
  queued.Queue(
      [&] {
        line = box->lblKsefEnv->text();
        kwtest::SaveScreenshot(box, "aboutbox");
        // A click on a label closes it.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers the press at once to the label itself, so the test does not depend on
        // where the box stands on the screen.
        QApplication::sendEvent(box->lblVersion, &press);
      },
      50);
  Trigger("actHelpAbout");
  EXPECT_EQ(line, "Środowisko KSeF: Przedprodukcyjne (demo)");
  EXPECT_FALSE(box->isVisible());
  // Without the setting the line is empty.
  Db().Delete("KsefEnvironment");
  // The box is not opened a second time, so the line is refreshed by a direct call after the
  // setting is deleted.
  box->UpdateKsefLine();
  EXPECT_TRUE(box->lblKsefEnv->text().isEmpty());
}

TEST(FileDrop, OnlyListedExtensionsPassWithoutRegardToCase)
{
  TscFileDrop d;
  // Extensions are listed without the dot. "a.KW2" passes, while "bez" has no extension and "kw2"
  // is just a file name, so both are refused.
  d.AllowedFileExtensions = {"kw2"};
  // Drop answers true when at least one file passes. FileCount holds the number of files dropped
  // and Files those accepted: 4 and 2 here, then 2 and none in the next call, which also shows
  // that the earlier list is not kept.
  EXPECT_TRUE(d.Drop({"/x/a.KW2", "/x/a.kw3", "/x/bez", "/x/b.kw2"}));
  EXPECT_EQ(d.FileCount, 4);
  EXPECT_EQ(d.Files, (QStringList{"/x/a.KW2", "/x/b.kw2"}));
  EXPECT_FALSE(d.Drop({"/x/a.kw3", "/x/kw2"}));
  EXPECT_TRUE(d.Files.isEmpty());
  EXPECT_EQ(d.FileCount, 2);
  // An empty list lets every file through, one without an extension too.
  d.AllowedFileExtensions.clear();
  EXPECT_TRUE(d.Drop({"/x/bez"}));
  EXPECT_EQ(d.Files, QStringList{"/x/bez"});
  // The list is still empty here and would let the file through, so the refusal comes from
  // EnableDrop alone.
  d.EnableDrop = false;
  EXPECT_FALSE(d.Drop({"/x/a.kw2"}));
}

TEST_F(MainWindowTest, DroppedFilesOfTheOlderGenerationAreOpenedAndOthersIgnored)
{
  Start();
  kwtest::TempDir dir;
  const QString d = QString::fromStdString(dir.path().string());
  for (const char *f : {"stary.kw3", "notatki.txt", "a.KW2", "b.kw3"})
    kwtest::WriteFile(dir.path() / f, "x");
  // Neither file has the accepted extension: "kw3" is refused on a drop although OpenDocFile is
  // given such a path in another test. No window may appear.
  W->HandleDroppedFiles({d + "/stary.kw3", d + "/notatki.txt"});
  EXPECT_TRUE(Factory.Made.isEmpty());
  EXPECT_TRUE(W->MdiArea()->subWindowList().isEmpty());
  // A mixed drop opens the fitting file and leaves out the other without giving up on the whole.
  // The capital letters in "a.KW2" check that case is ignored on this path too, and the name
  // reaches the factory unchanged.
  W->HandleDroppedFiles({d + "/a.KW2", d + "/b.kw3"});
  EXPECT_EQ(Factory.Made.join(';'), "file " + d + "/a.KW2");
}

} // namespace
