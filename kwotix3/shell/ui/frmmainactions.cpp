// The main window's actions, menus, toolbar, status bar and enable rules.
#include "core/anydacmodule.h"
#include "core/dbsettingsmanager.h"
#include "core/helpers.h"
#include "core/pathtool.h"
#include "core/settings.h"
#include "core/ui/gridproperties.h"
#include "core/user.h"
#include "core/userfile.h"
#include "documents/doksprzedazy.h"
#include "documents/dokument.h"
#include "shell/appstartup.h"
#include "shell/mainactions.h"
#include "shell/messagedlg.h"
#include "shell/shelllinks.h"
#include "shell/ui/customfrmdok.h"
#include "shell/ui/frmaboutbox.h"
#include "shell/ui/frmmain.h"
#include "shell/ui/programprinter.h"
#include "shell/ui/shellopen.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>

#include <QStyleOption>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <optional>

#include <exception>

namespace {

// AskNotMadeOut puts this text behind its question, so the print, mail and export questions end
// with the same warning. The line breaks at the start set it apart from the question.
const QString KNotMadeOutTail = QStringLiteral(
    "\r\n\r\nUwaga! Dokument zostanie wystawiony po kliknięciu na przycisk \"Gotowe\" widoczny "
    "nad obrazem dokumentu.");

// Types of the older generation that a new document is never made of.
bool IsOlderGenerationType(int t)
{
  // actFileNewQuickExecute tests the configured document type against this list and, on a match,
  // returns without opening a window or showing a message. A stored type of 220, for example,
  // makes the quick "new" action do nothing.
  for (int o : {20, 22, 30, 31, 32, 34, 35, 220, 230, 231, 232, 233, 235})
    if (t == o)
      return true;
  return false;
}

// Null while there is no settings manager, so a caller either tests the pointer or goes through
// DbBool, which accepts null.
TDBSettings *DbMain()
{
  TDbSettingsManager *m = DbSettingsManager();
  return m ? m->DbMain() : nullptr;
}

// Keeps three answers apart: true, false and "no value". A null db gives "no value" as well, so
// callers that need a plain yes or no add value_or(false), while ViewState passes some results on
// undecided for the view rules to judge.
std::optional<bool> DbBool(TDBSettings *db, const char *name)
{
  return db ? db->FindBoolean(QLatin1String(name)) : std::nullopt;
}

} // namespace

// QHash::value gives a null pointer for a name that is not registered, and names are compared
// exactly. The same holds for Menu and StatusPanel below.
QAction *TfrmMain::Action(const QString &Name) const
{
  return FActions.value(Name);
}
QMenu *TfrmMain::Menu(const QString &Name) const
{
  return FMenus.value(Name);
}
QLabel *TfrmMain::StatusPanel(const QString &Name) const
{
  return FPanels.value(Name);
}
// Finds the button by its visible text, searching through nested children because the buttons sit
// in a panel of their own. ToggleSqlMonitor depends on this, so a changed caption has to be
// changed there too.
QPushButton *TfrmMain::HiddenPanelButton(const QString &Caption) const
{
  for (QPushButton *b : pnlHidden->findChildren<QPushButton *>())
    if (b->text() == Caption)
      return b;
  return nullptr;
}

// The common wrapper around the action handlers and the hidden panel's buttons. An exception
// derived from std::exception ends here as a message instead of escaping into Qt's event loop. The
// actions are updated after success and failure alike, so a handler may return early without doing
// that itself.
void TfrmMain::Run(const QString &Name, const std::function<void()> &Handler)
{
  // Errors of a handler go to an error box, as the framework shows them.
  try {
    Handler();
  } catch (const std::exception &e) {
    ShowMessage(QString::fromUtf8(e.what()), QMessageBox::Critical);
  }
  Q_UNUSED(Name);
  UpdateActions();
}

// Registering a name again replaces its earlier opener, because QHash::insert overwrites.
void TfrmMain::RegisterWindow(const QString &ClassName, TWindowOpener Opener)
{
  FOpeners.insert(ClassName, std::move(Opener));
}

// Looks up the opener and passes its modal result through. An unknown name, or one registered with
// an empty function, leads to the notice and mrNone, so callers that compare with mrOk simply stop
// there.
int TfrmMain::OpenWindow(const QString &ClassName, const QString &Description, int Tag)
{
  auto it = FOpeners.find(ClassName);
  if (it != FOpeners.end() && *it)
    return (*it)(Tag);
  ShowNotBuilt(Description);
  return mrNone;
}

void TfrmMain::ShowNotBuilt(const QString &Description)
{
  MessageDlgs().bsMessageDlg(
      QStringLiteral("Okno \"%1\" nie jest jeszcze dostępne w tej wersji programu.")
          .arg(Description),
      TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
}

// Builds the actions from the table first and connects their handlers afterwards, because the
// helpers below look the actions up in FActions. The constructor has to call this before
// CreateMenus and CreateToolBarAndStatus, which take their entries from the same hash.
void TfrmMain::CreateActions()
{
  for (const TMainActionDef &d : MainActionDefs()) {
    auto *a = new QAction(QString::fromUtf8(d.Caption), this);
    a->setObjectName(QLatin1String(d.Name));
    a->setProperty("Category", QLatin1String(d.Category));
    a->setProperty("Tag", d.Tag);
    // An empty text in the table means no shortcut; the test looks at its first character.
    if (*d.Shortcut)
      a->setShortcut(QKeySequence(QLatin1String(d.Shortcut)));
    a->setVisible(d.Visible);
    a->setEnabled(d.Enabled);
    addAction(a); // shortcuts of actions without a menu item work too
    FActions.insert(a->objectName(), a);
  }
  // Connects one action to its handler through Run. The name must be one from the action table,
  // otherwise there is no action to connect. The name and the function are stored in the
  // connection, so they outlive this method.
  auto on = [this](const char *name, std::function<void()> fn) {
    QAction *a = FActions.value(QLatin1String(name));
    connect(a, &QAction::triggered, this,
            [this, n = QString::fromLatin1(name), fn = std::move(fn)] { Run(n, fn); });
  };
  // For actions that only open a window. The inner handler keeps the bare pointers cls and what
  // and reads them at the click, long after this method has returned, so they have to be string
  // literals or equally long-lived text.
  auto window = [this, on](const char *name, const char *cls, const char *what) {
    on(name, [this, cls, what] { OpenWindow(QLatin1String(cls), QString::fromUtf8(what)); });
  };
  on("actFileNew", [this] { actFileNewExecute(); });
  on("actFileNewQuick", [this] { actFileNewQuickExecute(); });
  on("actFileOpen", [this] { actFileOpenExecute(); });
  on("actFileSave", [this] { actFileSaveExecute(); });
  on("actFileSaveAs", [this] { actFileSaveAsExecute(); });
  on("actFileClose", [this] { FMdiArea->closeActiveSubWindow(); });
  on("actFilePrint", [this] { actFilePrintExecute(); });
  on("actFilePrinterSettings", [this] { actFilePrinterSettingsExecute(); });
  on("actFileMail", [this] { actFileMailExecute(); });
  on("actExportPdf", [this] { actExportPdfExecute(); });
  on("actExportHtml", [this] {
    MessageDlgs().bsMessageDlg(QStringLiteral("Eksport HTML: Wyłączone w tej wersji."),
                               TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbOK});
  });
  on("actDBManager", [this] {
    actDBManagerExecute(QStringLiteral("TfrmDbManager"), QStringLiteral("Menadżer baz danych"));
  });
  on("actFileSettings", [this] { actFileSettingsExecute(); });
  // The document windows are refreshed only when the wizard ends with mrOk; a cancelled wizard
  // leaves them alone.
  on("actFileSettWizard", [this] {
    if (OpenWindow(QStringLiteral("TfrmSettWizard"), QStringLiteral("Kreator ustawień")) == mrOk)
      RefreshMDIChildren(false);
  });
  on("actChangeSkin", [this] { actChangeSkinExecute(); });
  on("actFileExit", [this] { close(); });

  on("actViewPrevPage", [this] {
    if (TCustomFrmDok *d = ActiveFrmDok())
      d->PrevPage();
  });
  on("actViewNextPage", [this] {
    if (TCustomFrmDok *d = ActiveFrmDok())
      d->NextPage();
  });
  // These eight actions share one handler, and the Tag copied from the action table tells
  // ViewModeExecute which view is wanted. A changed tag in the table therefore changes what the
  // action does.
  for (const char *v : {"actViewPageWidth", "actViewOnePage", "actViewTwoPages", "actView50",
                        "actView75", "actView100", "actView150", "actView200"}) {
    QAction *a = FActions.value(QLatin1String(v));
    on(v, [this, a] { ViewModeExecute(a->property("Tag").toInt()); });
  }

  // The second argument is a key for FOpeners and need not be a C++ class name:
  // "TfrmKsefInvoices.Sales" and "TfrmKsefInvoices.Purchases" are two separate entries. It has to
  // match the name given to RegisterWindow exactly, or the user gets the "not available" notice.
  window("actTableDokumenty2", "TfrmDokumenty2", "Dokumenty");
  window("actTableKontrahenci", "TfrmKontrahenci", "Kontrahenci");
  window("actTableTowary", "TfrmTowary", "Towary i usługi");
  window("actStorageCatalog", "TfrmTowary", "Katalog towarów i usług");
  window("actTableGrupy", "TfrmGrupy", "Grupy kontrahentów");
  window("actTableJM", "TfrmJMiar", "Jednostki miar");
  window("actTablePlatnosci", "TfrmFormyPlatn", "Formy płatności");
  window("actTableWaluty", "TfrmWaluty", "Waluty");
  window("actTableVAT", "TfrmStawki", "Stawki VAT");
  // The refresh follows whatever the window returned, once OpenWindow is back. The hook may be
  // unset, hence the test.
  on("actTableBanki", [this] {
    OpenWindow(QStringLiteral("TfrmBanki"), QStringLiteral("Konta bankowe"));
    if (RefreshDokSubWindows)
      RefreshDokSubWindows();
  });
  window("actTableNumeracja", "TfrmNumery", "Numeracja dokumentów");
  // This action and the next open the same registered window; only the tag, 1 or 2, tells the
  // opener which kind of remarks is meant.
  on("actTableUwagi",
     [this] { OpenWindow(QStringLiteral("TfrmUwagi"), QStringLiteral("Uwagi końcowe"), 1); });
  on("actTableUwagiSp", [this] {
    OpenWindow(QStringLiteral("TfrmUwagi"), QStringLiteral("Uwagi do danych sprzedawcy"), 2);
  });

  // The setting is read at each click rather than when the action is connected, so a change in the
  // settings or another database counts at once. With no database or no stored value the answer is
  // false and the click does nothing.
  auto ksef = [this, on](const char *name, const char *cls, const char *what) {
    on(name, [this, cls, what] {
      if (DbBool(DbMain(), "KsefEnable").value_or(false))
        OpenWindow(QLatin1String(cls), QString::fromUtf8(what));
    });
  };
  ksef("actKsefConsole", "TfrmKsefClient", "Konsola KSeF");
  ksef("actKsefInvSubj1", "TfrmKsefInvoices.Sales", "Faktury sprzedażowe w KSeF");
  ksef("actKsefInvSubj2", "TfrmKsefInvoices.Purchases", "Faktury zakupowe w KSeF");

  // Asks CheckStorageExists before opening a warehouse window. While that hook is unset the window
  // opens without the question.
  auto storage = [this](const QString &cls, const QString &what, int tag) {
    if (!CheckStorageExists || CheckStorageExists())
      OpenWindow(cls, what, tag);
  };
  on("actStorageBrowse",
     [storage] { storage(QStringLiteral("TfrmStorage"), QStringLiteral("Przegląd magazynu"), 0); });
  on("actStorageHistory", [storage] {
    storage(QStringLiteral("TfrmStorageHistory"), QStringLiteral("Historia magazynu"), 0);
  });
  // One registered window serves all six warehouse documents; the action's Tag, read at the click,
  // tells its opener which one to show.
  for (const char *n : {"actStorageDokPZ", "actStorageDokWZ", "actStorageDokPW", "actStorageDokRW",
                        "actStorageDokBO", "actStorageDokBZ"}) {
    QAction *a = FActions.value(QLatin1String(n));
    on(n, [storage, a] {
      storage(QStringLiteral("TfrmStorageDok"), QStringLiteral("Dokument magazynowy"),
              a->property("Tag").toInt());
    });
  }
  window("actToolPrzyjecieTowaru", "TfrmPrzyjTow", "Przyjęcie towaru");
  // A menu item that does nothing leaves the user guessing: say it is missing.
  window("actToolZamowienieTowaru", "TfrmZamTow", "Zamówienie towaru");
  window("actToolTableExportKontr", "ExportKontrahenci", "Eksport tabeli kontrahentów");
  window("actToolTableExportTowar", "ExportTowary", "Eksport tabeli towarów");
  window("actToolTableExportDok", "ExportDocuments", "Eksport dokumentów");
  window("actToolKwotix2DataImport", "ImportKwotix2", "Import danych z Kwotix2");
  window("actToolKwotix215DataImport", "TfrmDbTransfer", "Transfer danych z Kwotix 2.15");
  window("actToolKwotix1DataImport", "TfrmImport", "Import danych z Kwotix1");
  window("actToolTowaryKorektaVAT", "KorektaVAT", "Korekta VAT w tabeli towarów");
  window("actRepZestSprzedazy", "TfrmRepSprzedaz", "Zestawienie sprzedaży");
  window("actRepNiezaplacone", "TfrmReport.Niezaplacone", "Niezapłacone dokumenty");

  on("actWindowTileHorizontal1", [this] { TileExecute(Qt::Horizontal); });
  on("actWindowTileVertical1", [this] { TileExecute(Qt::Vertical); });
  on("actWindowCascade1", [this] { CascadeExecute(); });
  on("actWindowMinimizeAll1", [this] {
    for (QMdiSubWindow *s : FMdiArea->subWindowList())
      s->showMinimized();
  });
  on("actWindowArrange1", [this] { FMdiArea->tileSubWindows(); });

  on("actHelpSupport", [this] { OpenWithShell(QUrl(OnlineHelpUrl())); });
  window("actHelpContents", "HelpContents", "Pomoc - spis treści");
  window("actHelp", "HelpTopic", "Pomoc");
  on("actHelpGuide", [this] {
    OpenWithShell(QUrl::fromLocalFile(QCoreApplication::applicationDirPath() +
                                      QStringLiteral("/Kwotix3_Przewodnik.pdf")));
  });
  on("actHelpWebsite", [this] { OpenWithShell(QUrl(HomePageUrl())); });
  on("actHelpAbout", [this] { FAboutBox->ShowModalOver(this); });
  on("actCtrlShiftQ", [this] { ToggleHiddenPanel(); });
}

// Works in two passes: all menus are created first and filled afterwards. That way an item may
// refer to a submenu that stands later in the table than the menu containing it.
void TfrmMain::CreateMenus()
{
  const auto &defs = MainMenuDefs();
  for (const TMainMenuDef &m : defs) {
    auto *menu = new QMenu(QString::fromUtf8(m.Caption), this);
    menu->setObjectName(QLatin1String(m.Name));
    FMenus.insert(menu->objectName(), menu);
  }
  for (const TMainMenuDef &m : defs) {
    QMenu *menu = FMenus.value(QLatin1String(m.Name));
    // The first character of an item decides its kind: "-" is a separator, ">" a submenu by name,
    // "@" a bare caption without an action, and anything else the name of an action. For
    // ">mnuTools", mid(1) cuts off the mark and leaves the name looked up in FMenus.
    for (const char *item : m.Items) {
      const QString i = QString::fromUtf8(item);
      if (i == QLatin1String("-"))
        menu->addSeparator();
      else if (i.startsWith(QLatin1Char('>')))
        menu->addMenu(FMenus.value(i.mid(1)));
      else if (i.startsWith(QLatin1Char('@')))
        // An item without an action is greyed rather than doing nothing.
        menu->addAction(i.mid(1))->setEnabled(false);
      else
        menu->addAction(FActions.value(i));
    }
  }
  // Only the first MainMenuBarCount() entries of the table go on the bar, in table order. The rest
  // are reachable only where another menu names them, so the order of the table matters.
  for (int i = 0; i < MainMenuBarCount(); ++i)
    menuBar()->addMenu(FMenus.value(QLatin1String(defs[i].Name)));

  // The window list at the end of the window menu.
  QMenu *win = FMenus.value(QStringLiteral("mnuWindow"));
  // Rebuilds the window list each time the menu opens, so titles and the check mark are current.
  // The entries of the last opening are recognised by their WindowItem property, which keeps the
  // fixed entries in place. actions() returns a list by value, so deleting an action, which also
  // takes it out of the menu, does not disturb the loop.
  connect(win, &QMenu::aboutToShow, this, [this, win] {
    for (QAction *a : win->actions())
      if (a->property("WindowItem").toBool())
        delete a;
    int n = 1;
    for (QMdiSubWindow *sub : FMdiArea->subWindowList()) {
      // The title is filled in last, so a "%1" inside a document's title stays as it is instead of
      // being taken for a place marker.
      QAction *a = win->addAction(QStringLiteral("&%1 %2").arg(n++).arg(sub->windowTitle()));
      a->setProperty("WindowItem", true);
      a->setCheckable(true);
      a->setChecked(sub == FMdiArea->activeSubWindow());
      connect(a, &QAction::triggered, this, [this, sub] { FMdiArea->setActiveSubWindow(sub); });
    }
  });

  // The caption bar's buttons stand at the right of the menu bar.
  auto *corner = new QWidget(this);
  auto *cl = new QHBoxLayout(corner);
  cl->setContentsMargins(0, 0, 4, 0);
  btnSkin = new QToolButton(corner);
  btnSkin->setObjectName(QStringLiteral("btnSkin"));
  btnSkin->setText(QStringLiteral("Wygląd..."));
  btnSkin->setToolTip(QStringLiteral("Zmień wygląd (skórkę)"));
  connect(btnSkin, &QToolButton::clicked, FActions.value(QStringLiteral("actChangeSkin")),
          &QAction::trigger);
  btnKsef = new QToolButton(corner);
  btnKsef->setObjectName(QStringLiteral("btnKsef"));
  btnKsef->setText(QStringLiteral("KSeF..."));
  btnKsef->setToolTip(QStringLiteral("Konsola KSeF"));
  // Hidden until UpdateMainView finds that the view rules want it.
  btnKsef->hide();
  connect(btnKsef, &QToolButton::clicked, FActions.value(QStringLiteral("actKsefConsole")),
          &QAction::trigger);
  cl->addWidget(btnSkin);
  cl->addWidget(btnKsef);
  menuBar()->setCornerWidget(corner, Qt::TopRightCorner);
}

void TfrmMain::CreateToolBarAndStatus()
{
  QToolBar *tb = addToolBar(QStringLiteral("Pasek narzędzi"));
  tb->setObjectName(QStringLiteral("ToolBar1"));
  tb->setMovable(false);
  // The name edtPageNo stands for the page number box; the other items are action names. The box
  // exists only if the table lists it, which is why UpdateActions tests the pointer.
  for (const char *item : MainToolbarItems()) {
    const QString i = QLatin1String(item);
    if (i == QLatin1String("edtPageNo")) {
      edtPageNo = new QLineEdit(tb);
      edtPageNo->setObjectName(QStringLiteral("edtPageNo"));
      edtPageNo->setMaximumWidth(48);
      edtPageNo->setReadOnly(true);
      edtPageNo->setEnabled(false);
      edtPageNo->setToolTip(QStringLiteral("Numer strony"));
      // A toolbar widget is shown and hidden through its action.
      FPageNoAction = tb->addWidget(edtPageNo);
      FPageNoAction->setVisible(false);
    } else
      tb->addAction(FActions.value(i));
  }

  // The panels appear in this order from left to right. Only pnlHint has a stretch of 1, so it
  // takes the spare width; the user and database panels are at least 220 pixels wide and the
  // others at least 90.
  for (const char *name :
       {"pnlUser", "pnlActiveDb", "pnlDokStatus", "pnlDokModified", "pnlHint", "pnlKSeFActive"}) {
    auto *l = new QLabel(this);
    l->setObjectName(QLatin1String(name));
    const QString n = QLatin1String(name);
    l->setMinimumWidth(n == QLatin1String("pnlUser") || n == QLatin1String("pnlActiveDb") ? 220
                                                                                          : 90);
    statusBar()->addWidget(l, QLatin1String(name) == QLatin1String("pnlHint") ? 1 : 0);
    FPanels.insert(l->objectName(), l);
  }
  // A QLabel has no clicked signal, so the window watches the label's mouse events in eventFilter
  // to make it work like a button.
  FPanels.value(QStringLiteral("pnlActiveDb"))->installEventFilter(this);
  FPanels.value(QStringLiteral("pnlActiveDb"))->setCursor(Qt::PointingHandCursor);
  // The hint of the control under the mouse.
  connect(statusBar(), &QStatusBar::messageChanged, this,
          [this](const QString &text) { FPanels.value(QStringLiteral("pnlHint"))->setText(text); });
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
  if (watched == FPanels.value(QStringLiteral("pnlActiveDb")) &&
      event->type() == QEvent::MouseButtonRelease) {
    QAction *a = FActions.value(QStringLiteral("actDBManager"));
    // The idle timer runs every 250 ms, so the enabled state may be a moment old. It is brought up
    // to date before it decides whether the click opens the database manager.
    UpdateActions();
    if (a->isEnabled())
      a->trigger();
    // The release counts as handled even when the action is disabled, so the label does not
    // process it further.
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// Needs the panel's layout to exist already: the constructor creates it and adds the log memo
// first, so the buttons land below the log.
void TfrmMain::CreateHiddenPanelButtons(QWidget *panel)
{
  auto *buttons = new QWidget(panel);
  buttons->setObjectName(QStringLiteral("pnlHiddenButtons"));
  auto *grid = new QGridLayout(buttons);
  grid->setContentsMargins(4, 4, 4, 4);
  // One button of the panel. Admin marks those that UpdateActions enables by AdminToolEnabled; the
  // others stay enabled whoever is logged in.
  struct Btn
  {
    const char *Caption;
    bool Admin;
    std::function<void()> Fn;
  };
  const std::vector<Btn> list = {
      {"Odzyskanie dokumentów", false,
       [this] {
         OpenWindow(QStringLiteral("TfrmImportDok"), QStringLiteral("Odzyskanie dokumentów"));
       }},
      {"Kontrola dokumentów", true,
       [this] {
         OpenWindow(QStringLiteral("TfrmDokumenty2.StartTest"),
                    QStringLiteral("Kontrola dokumentów"));
       }},
      {"Korekta danych sprzedawcy", true,
       [this] {
         OpenWindow(QStringLiteral("TfrmDokumenty2.RemoveSprzedInfo"),
                    QStringLiteral("Korekta danych sprzedawcy"));
       }},
      {"Sett. Inspector", true,
       [this] {
         OpenWindow(QStringLiteral("TfrmSettInspector"), QStringLiteral("Settings Inspector"));
       }},
      {"DB Explorer", true,
       [this] {
         // Takes the same way as the database manager, so open documents are closed, with the
         // user's consent, before the explorer works on the connection.
         actDBManagerExecute(QStringLiteral("TfrmDbExplorer"), QStringLiteral("DB Explorer"));
       }},
      {"LocalAppData", false,
       [this] { OpenWithShell(QUrl::fromLocalFile(FStartup->DataFolder())); }},
      {"Reset grids", false, [this] { ResetGrids(); }},
      {"SQL Monitor", false, [this] { ToggleSqlMonitor(); }},
      {"Load web data", false, [this] { tmrWebsiteCommTimer(); }},
      {"Sąsiadująco", false, [this] { TileExecute(Qt::Horizontal); }},
  };
  int i = 0;
  for (const Btn &b : list) {
    auto *btn = new QPushButton(QString::fromUtf8(b.Caption), buttons);
    if (QLatin1String(b.Caption) == QLatin1String("SQL Monitor"))
      btn->setCheckable(true);
    // The caption takes the place of an action name in Run, so errors from these buttons are
    // reported like those from the menus.
    connect(btn, &QPushButton::clicked, this,
            [this, fn = b.Fn, c = QString::fromUtf8(b.Caption)] { Run(c, fn); });
    if (b.Admin)
      FAdminButtons.append(btn);
    // Five buttons to a row: the eighth, with i = 7, goes to row 1, column 2, both counted from
    // zero.
    grid->addWidget(btn, i / 5, i % 5);
    ++i;
  }
  panel->layout()->addWidget(buttons);
}

// A click has already flipped the checkable button by the time this runs. Its state is therefore
// set again from the module afterwards, so it shows whether tracing really is on, even if the
// module did not change it.
void TfrmMain::ToggleSqlMonitor()
{
  TAnyDacModule &m = FStartup->Module();
  m.SetMonitorTracing(!m.MonitorTracing());
  // The button says whether the statements are being traced.
  if (QPushButton *b = HiddenPanelButton(QStringLiteral("SQL Monitor")))
    b->setChecked(m.MonitorTracing());
}

void TfrmMain::ResetGrids()
{
  DeleteSavedGridLayouts();
}

int TfrmMain::PrinterCount() const
{
  if (PrinterCountHook)
    return PrinterCountHook();
  // ViewState asks for this on every idle update, several times a second, so only the names are
  // fetched and not a full description of each printer.
  return QPrinterInfo::availablePrinterNames().size();
}

// Gathers in one plain structure what the enable and view rules need, so that the rules themselves
// touch neither widgets nor the database. It dereferences FStartup, so this method, and with it
// UpdateActions, UpdateMainView and Run, may run only after the constructor has created that
// object.
TMainViewState TfrmMain::ViewState() const
{
  TMainViewState s;
  TAnyDacModule &m = FStartup->Module();
  s.Connected = m.MainADConnection.Connected();
  // A user counts as logged in only while the connection is open; the name and the administrator
  // flag stay at their defaults otherwise.
  s.UserLogged = s.Connected && CurrentUser().IsLogged();
  if (s.UserLogged) {
    s.UserName = CurrentUser().UserName();
    try {
      // The first permission, managing permissions, is the administrator's.
      s.UserIsAdmin = CurrentUser().HasPermission(1);
    } catch (const std::exception &) {
      // A permission that cannot be read counts as not granted, so the administrator tools stay
      // disabled and the idle update goes on.
      s.UserIsAdmin = false;
    }
  }
  s.ConnDefCount = m.ConnDefs.Count();
  if (const TSettings *ps = ProgramSettings())
    s.DisableReports = ps->DisableReports;
  // Without a connection the settings are left aside even if a manager exists: db is null and each
  // DbBool below gives no value.
  TDBSettings *db = s.Connected ? DbMain() : nullptr;
  s.HasDbMain = db != nullptr;
  // This setting and the next are handed over as optionals, because "not set" may matter to the
  // rules; the two after them treat a missing value as false.
  s.AllowForeignCurrency = DbBool(db, "ItfAllowForeignCurrency");
  s.KsefEnable = DbBool(db, "KsefEnable");
  s.DbEnableStorage = DbBool(db, "DbEnableStorage").value_or(false);
  s.NewDbFirstRun = DbBool(db, "NewDbFirstRun").value_or(false);
  s.ChildCount = FMdiArea->subWindowList().size();
  // The document fields are filled from the active document only. ChildCount above counts all
  // listed subwindows, so it can be above zero while HasDoc is still false.
  if (TCustomFrmDok *d = ActiveFrmDok()) {
    s.HasDoc = true;
    s.DocIsKsefInvoice = d->IsFakturaKsef();
    s.DocHasKsefNumber = d->HasKsefNumber();
    s.PageNumber = d->PageNumber();
    s.PagesCount = d->PagesCount();
    s.ScaleMode = d->ScaleMode();
  }
  s.PrinterCount = PrinterCount();
  return s;
}

// Runs from the idle timer, after each handler and at the end of UpdateMainView. One snapshot of
// the state serves the whole pass, so the actions are judged by the same facts.
void TfrmMain::UpdateActions()
{
  const TMainViewState s = ViewState();
  // as_const keeps the range loop from detaching, and so copying, the hash. MainActionUpdate also
  // gets the action's present state and returns nothing for an action it has no say in, which then
  // stays as it is.
  for (QAction *a : std::as_const(FActions)) {
    const TActionState now{a->isEnabled(), a->isVisible()};
    if (const auto r = MainActionUpdate(a->objectName(), s, now)) {
      a->setEnabled(r->Enabled);
      a->setVisible(r->Visible);
    }
  }
  // The settings inspector's opener in the constructor tests AdminToolEnabled once more, since a
  // button's state may be older than the login state.
  for (QPushButton *b : std::as_const(FAdminButtons))
    b->setEnabled(AdminToolEnabled(s));
  if (edtPageNo) {
    // Nothing to number without a document: no empty box in the toolbar.
    FPageNoAction->setVisible(s.HasDoc);
    edtPageNo->setEnabled(s.HasDoc);
    edtPageNo->setText(s.HasDoc ? QString::number(s.PageNumber) : QString());
  }
}

// Applies the look that MainViewLook derives from the state to menus, panels and the tab row. The
// actions come last, so their own rules have the final word over the visibility set here.
void TfrmMain::UpdateMainView()
{
  const TMainViewState s = ViewState();
  const TMainViewLook l = MainViewLook(s);
  // An empty value means the rules have no opinion, and the action keeps its present visibility.
  if (l.CurrenciesVisible)
    FActions.value(QStringLiteral("actTableWaluty"))->setVisible(*l.CurrenciesVisible);
  FTabRow->setVisible(l.TabBarVisible);
  FMenus.value(QStringLiteral("mnuTables"))->setEnabled(l.TablesEnabled);
  FMenus.value(QStringLiteral("mnuTools"))->setEnabled(l.ToolsEnabled);
  FMenus.value(QStringLiteral("mnuReports"))->setEnabled(l.ReportsEnabled);
  QMenu *storage = FMenus.value(QStringLiteral("mnuStorage"));
  storage->setEnabled(l.StorageEnabled);
  // Without a warehouse the menu disappears as a whole: its title goes through menuAction(), and
  // its entries are hidden one by one.
  storage->menuAction()->setVisible(l.StorageEnabled);
  for (QAction *a : storage->actions())
    a->setVisible(l.StorageEnabled);
  // The title on the menu bar is drawn from the menu's action, so the enabled state is set there
  // as well as on the menu itself.
  for (const char *m : {"mnuTables", "mnuTools", "mnuReports"})
    FMenus.value(QLatin1String(m))
        ->menuAction()
        ->setEnabled(FMenus.value(QLatin1String(m))->isEnabled());
  storage->menuAction()->setEnabled(l.StorageEnabled);
  FPanels.value(QStringLiteral("pnlActiveDb"))->setText(l.ActiveDbText);
  FMenus.value(QStringLiteral("mnuKsef"))->menuAction()->setVisible(l.KsefMenuVisible);
  FPanels.value(QStringLiteral("pnlKSeFActive"))->setText(l.KsefText);
  FPanels.value(QStringLiteral("pnlUser"))->setText(l.UserText);
  // isVisibleTo tells whether the button would show if the window did. Plain isVisible is false
  // for everything before the window is on screen, and the comparison would then see a change that
  // is none. Without a real change the corner is not laid out again.
  if (btnKsef->isVisibleTo(this) != l.KsefButtonVisible) {
    btnKsef->setVisible(l.KsefButtonVisible);
    // The menu bar measures its corner only when the corner is set or shown:
    // set again, it gives the buttons the room their texts need.
    if (QWidget *corner = menuBar()->cornerWidget(Qt::TopRightCorner)) {
      corner->adjustSize();
      menuBar()->setCornerWidget(corner, Qt::TopRightCorner);
    }
  }
  UpdateActions();
}

// ----------------------------------------------------------------- handlers

QString TfrmMain::OpenFileName(const QString &Caption, const QString &Dir, const QString &Filter)
{
  if (OpenFileNameHook)
    return OpenFileNameHook(Caption, Dir, Filter);
  return QFileDialog::getOpenFileName(this, Caption, Dir, Filter);
}

QString TfrmMain::SaveFileName(const QString &Caption, const QString &Dir, const QString &Filter)
{
  if (SaveFileNameHook)
    return SaveFileNameHook(Caption, Dir, Filter);
  return QFileDialog::getSaveFileName(this, Caption, Dir, Filter);
}

QString TfrmMain::TableExportFileName(const QString &Caption, const QString &Proposed,
                                      const QString &Filter)
{
  // Never the program's own folder, which a bare name would mean.
  QString dir = FTableExportDir;
  // A remembered folder may have been deleted or unplugged since the last export, so it is tested
  // each time and the documents folder steps in.
  if (dir.isEmpty() || !QFileInfo(dir).isDir())
    dir = PathTool().Documents();
  const QString file = SaveFileName(Caption, QDir(dir).filePath(Proposed), Filter);
  // A cancelled dialog returns an empty name and leaves the remembered folder as it was.
  if (!file.isEmpty())
    FTableExportDir = QFileInfo(file).absolutePath();
  return file;
}

void TfrmMain::OpenWithShell(const QUrl &Url)
{
  ShellOpenUrl(Url);
}

// True means "go ahead". Without an active document, or with one already issued, that is the
// answer without any question. Otherwise the user is asked, and the name forms the keys of the
// remembered answer: "DokPrintNotMadeOut" gives "DLG_SA_DokPrintNotMadeOut" and
// "ANSWER_DokPrintNotMadeOut". Printing, mailing and exporting are thus remembered separately.
bool TfrmMain::AskNotMadeOut(const QString &Msg, const QString &Name)
{
  TCustomFrmDok *d = ActiveFrmDok();
  if (!d || !d->Dok() || d->Dok()->Wystawiony())
    return true;
  return MessageDlgs().bsMessageDlgShowAgain(Msg + KNotMadeOutTail, TMsgDlgType::mtConfirmation,
                                             {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
                                             QStringLiteral("DLG_SA_") + Name,
                                             QStringLiteral("ANSWER_") + Name, mrYes) == mrYes;
}

void TfrmMain::actFileNewExecute()
{
  // Only mrOk is taken from the dialog. The type of the new document comes from the NewDokTyp
  // setting, which the quick action reads next.
  if (OpenWindow(QStringLiteral("TfrmNewDok"), QStringLiteral("Nowy dokument"), -1) == mrOk)
    actFileNewQuickExecute();
}

void TfrmMain::actFileNewQuickExecute()
{
  // The type used when no database is open or NewDokTyp is missing or empty.
  int typ = 501;
  if (TDBSettings *db = DbMain();
      db && db->Exists(QStringLiteral("NewDokTyp")) && !db->IsEmpty(QStringLiteral("NewDokTyp")))
    typ = db->GetInteger(QStringLiteral("NewDokTyp"));
  if (IsOlderGenerationType(typ))
    return;
  CreateFrmDok(typ, -1);
}

void TfrmMain::actFileOpenExecute()
{
  TSettings *ps = ProgramSettings();
  const QString file = OpenFileName(
      QStringLiteral("Otwórz dokument"), ps ? ps->DefaultDokPath : QString(),
      QStringLiteral("Dokumenty programu Kwotix 3 (*.kw3);;Dokumenty programu Kwotix 2 (*.kw2)"));
  if (file.isEmpty())
    return;
  // The folder is remembered before the file is opened, so it stays even if the file turns out to
  // be unreadable. "Save as" starts from the same folder.
  if (ps)
    ps->DefaultDokPath = QFileInfo(file).absolutePath();
  OpenDocFile(file);
}

void TfrmMain::actFileSaveExecute()
{
  TCustomFrmDok *d = ActiveFrmDok();
  if (!d || !d->Dok())
    return;
  // Issuing names a document by its title ("Faktura F0001/12/26"): a name
  // to offer, not a file the document was saved to.
  if (QFileInfo(d->Dok()->FileName()).isAbsolute())
    d->SaveToFile(QString());
  else
    actFileSaveAsExecute();
}

void TfrmMain::actFileSaveAsExecute()
{
  TCustomFrmDok *d = ActiveFrmDok();
  if (!d || !d->Dok())
    return;
  TSettings *ps = ProgramSettings();
  QString dir = ps ? ps->DefaultDokPath : QString();
  if (dir.isEmpty() || !QFileInfo(dir).isDir())
    dir = PathTool().Documents();
  QString proposed = d->Dok()->FileName();
  // A name that is not a full path is only a suggestion and is made into a usable file name. The
  // extension comes off first so that it is not doubled: "Oferta.kw3" becomes "Oferta" and then
  // "Oferta.kw3" again. A document without a name offers its caption.
  if (!QFileInfo(proposed).isAbsolute()) {
    if (proposed.isEmpty())
      proposed = d->Dok()->DokCaption();
    if (proposed.endsWith(QStringLiteral(".kw3"), Qt::CaseInsensitive))
      proposed.chop(4);
    proposed = SafeFileName(proposed) + QStringLiteral(".kw3");
  }
  // filePath returns an absolute name unchanged, so a document that already has a file is offered
  // its own place and dir only serves the suggested names.
  const QString file = SaveFileName(QStringLiteral("Zapisz dokument"), QDir(dir).filePath(proposed),
                                    QStringLiteral("Dokumenty programu Kwotix 3 (*.kw3)"));
  if (file.isEmpty())
    return;
  if (ps)
    ps->DefaultDokPath = QFileInfo(file).absolutePath();
  d->SaveToFile(file);
}

void TfrmMain::actFilePrintExecute()
{
  TCustomFrmDok *d = ActiveFrmDok();
  if (!d)
    return;
  if (!AskNotMadeOut(QStringLiteral("Dokument nie jest wystawiony. Czy na pewno chcesz drukować?"),
                     QStringLiteral("DokPrintNotMadeOut")))
    return;
  // The mark of the document's own issue date, as its printout reads it.
  QDate issued = QDate::currentDate();
  // The cast gives null for other kinds of document and for a window without one; today's date
  // stays in use then.
  if (const auto *s = dynamic_cast<const TDokSprzedazy *>(d->Dok()))
    issued = s->DataWyst();
  if (d->Dok() && d->Dok()->DokShowOrigCopy(issued))
    OpenWindow(QStringLiteral("TfrmPrintSelect"), QStringLiteral("Drukowanie dokumentu"));
  else
    OpenWindow(QStringLiteral("TfrmPrintSelect2"), QStringLiteral("Drukowanie dokumentu"));
}

void TfrmMain::actFilePrinterSettingsExecute()
{
  // The printer, and through its properties the paper, orientation and
  // margins, chosen for the program's printer; nothing is printed here.
  QPrintDialog dlg(&ProgramPrinter(), this);
  dlg.setWindowTitle(QStringLiteral("Ustawienia drukarki"));
  // setOptions replaces the whole set, so the dialog's default options, such as printing to a file
  // or a page range, are switched off.
  dlg.setOptions(QAbstractPrintDialog::PrintShowPageSize);
  for (QDialogButtonBox *box : dlg.findChildren<QDialogButtonBox *>())
    if (QPushButton *ok = box->button(QDialogButtonBox::Ok))
      ok->setText(QStringLiteral("OK"));
  // The dialog has written the choice into the program's printer, so the open documents are
  // refreshed to match a different paper or margins.
  if (dlg.exec() == QDialog::Accepted)
    RefreshMDIChildren(false);
}

void TfrmMain::actFileMailExecute()
{
  if (!ActiveFrmDok())
    return;
  if (!AskNotMadeOut(
          QStringLiteral("Dokument nie jest wystawiony. Czy na pewno chcesz wysłać ten dokument?"),
          QStringLiteral("DokMailNotMadeOut")))
    return;
  OpenWindow(QStringLiteral("TfrmSendMail"), QStringLiteral("Wysyłanie dokumentu pocztą e-mail"));
}

void TfrmMain::actExportPdfExecute()
{
  TCustomFrmDok *d = ActiveFrmDok();
  if (!d)
    return;
  if (!AskNotMadeOut(
          QStringLiteral("Dokument nie jest wystawiony. Czy na pewno chcesz eksportować?"),
          QStringLiteral("DokExportNotMadeOut")))
    return;
  TExportDokChoice c;
  if (!ExportDokDialog) {
    ShowNotBuilt(QStringLiteral("Eksport dokumentu"));
    return;
  }
  if (!ExportDokDialog(*d, c) || c.FilePath.isEmpty())
    return;
  // The extension is settled before the file is looked for, so the question about replacing names
  // the very file that is written.
  const QString file = WithFileExtension(c.FilePath, {QStringLiteral("pdf")});
  // Its own question, never answered from a remembered answer: replacing a
  // file is asked every time. Never asked for what cannot be replaced.
  RefuseSpecialFile(file);
  if (QFileInfo::exists(file) &&
      MessageDlgs().bsMessageDlg(
          QStringLiteral("Plik istnieje. Czy zastąpić istniejący plik o tej samej nazwie?"),
          TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
    return;
  d->MakePdfDocument(file, c.PrintMode);
  // Opening the file takes the place of the confirmation, so DoNotConfirm matters only when the
  // file is not opened.
  if (c.OpenExportedFile)
    OpenWithShell(QUrl::fromLocalFile(file));
  else if (!c.DoNotConfirm)
    MessageDlgs().bsMessageDlg(QStringLiteral("Dokument PDF został zapisany jako: \r\n") + file,
                               TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
}

// Each window may refuse to close, for example when the user cancels, so success is judged by what
// is still listed afterwards.
bool TfrmMain::CloseAllChildren()
{
  FMdiArea->closeAllSubWindows();
  return FMdiArea->subWindowList().isEmpty();
}

void TfrmMain::actDBManagerExecute(const QString &ClassName, const QString &Description)
{
  if (!FMdiArea->subWindowList().isEmpty()) {
    if (MessageDlgs().bsMessageDlg(
            QStringLiteral("Aby przejść do konfiguracji bazy danych program zamknie wszystkie "
                           "otwarte dokumenty. Czy kontynuować?"),
            TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
      return;
    // A document window that refuses to close keeps its changes: stop here.
    if (!CloseAllChildren())
      return;
  }
  OpenWindow(ClassName, Description);
  // Runs even if the window was cancelled, because the connection or its settings may have changed
  // while it was open.
  UpdateMainView();
}

void TfrmMain::actFileSettingsExecute()
{
  // Read before the dialog, which can change it. The KSeF environment is asked for only when the
  // setting goes from off to on; if it was on before, or is still off, nothing is asked.
  const bool before = DbBool(DbMain(), "KsefEnable").value_or(false);
  if (OpenWindow(QStringLiteral("TfrmSettings"), QStringLiteral("Ustawienia")) != mrOk)
    return;
  RefreshMDIChildren(true);
  UpdateMainView();
  if (!before && DbBool(DbMain(), "KsefEnable").value_or(false) && ChooseKsefEnvironment)
    ChooseKsefEnvironment();
}

void TfrmMain::actChangeSkinExecute()
{
  // The program's looks are Qt's styles.
  const QStringList skins = QStyleFactory::keys();
  TRegSettings &reg = FStartup->Settings().RegMain();
  const QString key = QStringLiteral("SelectedSkinIndex");
  const std::optional<int> stored =
      reg.Exists(key) ? std::optional<int>(reg.GetInteger(key)) : std::nullopt;
  // Opened on the skin in use: the stored one (an index past the list, of a
  // machine with more styles, shows the nearest one), else the running
  // style. OK without another choice writes nothing.
  int current = 0;
  // The style's own name and the factory's key may differ in case, as in "fusion" and "Fusion", so
  // case is ignored. Without a match the first entry stays selected.
  for (int i = 0; i < skins.size(); ++i)
    if (skins[i].compare(QApplication::style()->name(), Qt::CaseInsensitive) == 0)
      current = i;
  // With three styles the indexes run from 0 to 2, so a stored 5 becomes 2.
  if (stored)
    current = qBound(0, *stored, int(skins.size()) - 1);
  bool ok = false;
  const QString chosen = QInputDialog::getItem(
      this, QStringLiteral("Zmień wygląd"), QStringLiteral("Wygląd:"), skins, current, false, &ok);
  if (!ok)
    return;
  QApplication::setStyle(chosen);
  const int index = int(skins.indexOf(chosen));
  if (index != current)
    reg.SetInteger(key, index);
}

void TfrmMain::ViewModeExecute(int Tag)
{
  TCustomFrmDok *d = ActiveFrmDok();
  if (!d)
    return;
  // Tags 4 to 8 pick from this table by Tag - 4: 4 gives 0.5, 6 gives 1.0 and 8 gives 2.0. Tags 1
  // to 3 go to SetScaleMode unchanged, and other values do nothing.
  static const double zooms[] = {0.5, 0.75, 1.0, 1.5, 2.0};
  if (Tag >= 1 && Tag <= 3)
    d->SetScaleMode(Tag);
  else if (Tag >= 4 && Tag <= 8)
    d->SetScale(zooms[Tag - 4]);
}

void TfrmMain::CascadeExecute()
{
  // Qt's own cascade gives each window its size hint, which leaves a
  // document window little more than its toolbar: here each keeps most of
  // the area, one caption lower and to the right of the one before, and
  // the active window stays active, in front.
  QList<QMdiSubWindow *> subs;
  for (QMdiSubWindow *s : FMdiArea->subWindowList())
    if (!s->isMinimized() && !s->isHidden())
      subs.append(s);
  if (subs.isEmpty())
    return;
  QMdiSubWindow *active = FMdiArea->activeSubWindow();
  // Moving the active window to the end makes it the last one raised, and so the front one.
  // removeOne fails if that window was left out above or there is none, and then nothing is
  // appended.
  if (subs.removeOne(active))
    subs.append(active);
  // A maximized window keeps its buttons in the menu bar; without them the
  // bar, and so the area, changes height.
  for (QMdiSubWindow *s : subs)
    s->showNormal();
  // Forces the pending layout now, since CascadeGeometry measures the area right after; otherwise
  // the size from before the menu bar changed could be used.
  if (layout())
    layout()->activate();
  const int n = int(subs.size());
  for (int i = 0; i < n; ++i) {
    subs[i]->setGeometry(CascadeGeometry(subs[i], i, n));
    subs[i]->raise();
  }
}

QRect TfrmMain::CascadeGeometry(const QMdiSubWindow *Sample, int Index, int Count) const
{
  const QRect area = FMdiArea->viewport()->rect();
  QStyleOptionTitleBar opt;
  opt.initFrom(Sample);
  // The step is the height of a title bar, so the caption of each covered window stays readable;
  // 16 pixels is the least.
  const int step = qMax(16, Sample->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, Sample));
  // Each window gives up one step for each further window but keeps at least two thirds of the
  // area. In an area of 900 by 600 with a step of 30, four windows get 810 by 510. With twenty,
  // the subtraction would leave 330 by 30, so they get 600 by 400.
  const QSize size(qMax(area.width() * 2 / 3, area.width() - (Count - 1) * step),
                   qMax(area.height() * 2 / 3, area.height() - (Count - 1) * step));
  // More windows than steps that fit: the cascade starts again at the top.
  const int fit = qMax(
      1, qMin((area.width() - size.width()) / step, (area.height() - size.height()) / step) + 1);
  // For those twenty windows 10 steps fit across and 6 down, so fit is 7: indexes 0 to 6 run down
  // the diagonal, and index 7 starts at the corner again.
  return QRect(area.topLeft() + QPoint(Index % fit, Index % fit) * step, size);
}

void TfrmMain::TileExecute(Qt::Orientation o)
{
  // Horizontal: the windows one above another, each the area's width;
  // vertical: side by side.
  QList<QMdiSubWindow *> subs;
  for (QMdiSubWindow *s : FMdiArea->subWindowList())
    if (!s->isMinimized())
      subs.append(s);
  if (subs.isEmpty())
    return;
  const QRect area = FMdiArea->viewport()->rect();
  // Minimized windows are left out of the count as well, so the others share the whole area.
  const int n = int(subs.size());
  for (int i = 0; i < n; ++i) {
    subs[i]->showNormal();
    if (o == Qt::Horizontal) {
      // Whole pixels only: a height of 700 for three windows gives 233 each, at 0, 233 and 466,
      // and one pixel stays free at the bottom.
      const int h = area.height() / n;
      subs[i]->setGeometry(0, i * h, area.width(), h);
    } else {
      const int w = area.width() / n;
      subs[i]->setGeometry(i * w, 0, w, area.height());
    }
  }
}
