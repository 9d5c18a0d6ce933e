#pragma once

#include "shell/autoupdater.h"
#include "shell/filedrop.h"
#include "shell/ksefenvironment.h"
#include "shell/mainviewrules.h"

#include <QHash>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QIODevice;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPlainTextEdit;
class QProgressDialog;
class QPushButton;
class QSplitter;
class QTabBar;
class QToolBar;
class QToolButton;
class QTimer;
class QUrl;
class TAppStartup;
class TMainDbHooks;
class TCustomFrmDok;
class TDokument;
class IFrmDokFactory;
class TMessageBoxPresenter;
class TfrmAboutBox;
class TfrmSettWizard;
class TInstanceServer;

// What the export dialog of one document gives back.
struct TExportDokChoice
{
  QString FilePath;
  int PrintMode = 0;
  bool OpenExportedFile = false;
  bool DoNotConfirm = false;
};

// The multiple-document main window.
class TfrmMain : public QMainWindow
{
  Q_OBJECT
public:
  explicit TfrmMain(QWidget *parent = nullptr);
  ~TfrmMain() override;

  QMdiArea *MdiArea() const { return FMdiArea; }
  // The hidden diagnostic panel and its log memo.
  QWidget *HiddenPanel() const { return pnlHidden; }
  QPlainTextEdit *LogMemo() const { return mmoLog; }
  // Shows or hides the diagnostic panel (half the window's height when shown).
  void ToggleHiddenPanel();
  TAppStartup &Startup() { return *FStartup; }

  // Actions, menus and the status bar by their object names.
  QAction *Action(const QString &Name) const;
  QMenu *Menu(const QString &Name) const;
  QLabel *StatusPanel(const QString &Name) const;
  QPushButton *HiddenPanelButton(const QString &Caption) const;
  QTabBar *DokTabBar() const { return FTabBar; }
  TfrmAboutBox *AboutBox() const { return FAboutBox.get(); }
  TfrmSettWizard *SettWizard() const { return FSettWizard.get(); }

  // The action list's update: enables and shows the actions by their rules.
  void UpdateActions();
  // Refreshes menus, status bar and the KSeF button.
  void UpdateMainView();
  TMainViewState ViewState() const;

  // Document windows.
  TCustomFrmDok *ActiveFrmDok() const;
  TCustomFrmDok *CreateFrmDok(int DokTyp, int AGrupID);
  TCustomFrmDok *CreateFrmDok(TDokument *ADok, int DokTyp);
  TCustomFrmDok *CreateFrmDok(const QString &FileName);
  TCustomFrmDok *CreateFrmDok(QIODevice &Stream);
  bool IsDocOpened(const QString &GUID, TCustomFrmDok *&df) const;
  bool IsDocOpened(TCustomFrmDok *&df, const QString &FileName) const;
  QList<TCustomFrmDok *> DocumentWindows() const;
  // Makes a document window the active one, in front in the area's view
  // mode, with the keyboard focus in it.
  void BringToFront(TCustomFrmDok *w);
  void RefreshMDIChildren(bool WithUpdateSettings);
  void MDIChildActivate();
  void MDIChildClose(QMdiSubWindow *closing);
  void DokStatusChange();
  // Opens a document file in a new window; a file that is open already is
  // reloaded when the user agrees. A relative name counts from the current
  // folder. Tells the user when the file is missing or cannot be read.
  bool OpenDocFile(const QString &FileName);

  // ---- start-up and shutdown.
  // The program's own parameters, without the program's name.
  QStringList CommandLine;
  // The KSeF environment of the database; the main window hands it the
  // console's tasks through the hooks below.
  TKsefEnvironment Ksef;
  TMainDbHooks &DbHooks() { return *FDbHooks; }
  QTimer *WebsiteTimer() const { return tmrWebsiteComm; }
  // Today's date (tests move it).
  std::function<QDate()> Today = [] { return QDate::currentDate(); };
  // The KSeF console's logout at the end, the version check of the timer,
  // the start-up import of the older generation.
  std::function<void()> KsefLogout, CheckWebsite, StartupImport;
  // The database backup offered at the end, and the compacting after it.
  std::function<void()> MakeDbBackup, SweepSqliteDb;
  // Set when a downloaded update waits for the program to end.
  bool DoTerminate = false;
  // The version check (what CheckWebsite runs in the program): asks the
  // maker's endpoint, offers a newer build once per build, downloads and
  // starts its installer; tries again after the retry interval only when the
  // endpoint could not be reached.
  void RunVersionCheck();
  // How the updater downloads (the KSeF console's download task), and the
  // process its installer waits for (0: this program).
  TAutoUpdater::TDownloadFile UpdaterDownload;
  int64_t UpdaterWaitForPid = 0;

  // Runs a command of the command line, a second start or the shell: "Open"
  // and "Print" (a file that arrives before the database is connected
  // waits for it, and the user is told once the start-up has run); other
  // names do nothing. False when it failed (the user was told).
  bool ExecuteShellCommand(const QString &Cmd, const QString &Arg1, const QString &Arg2);
  // The program's own parameters, last first, so the first file given ends
  // up active.
  void ProcessCommandLine();
  // The parameters of a second start (pieces each ended by U+0000); the
  // window comes to the front.
  void HandOverReceived(const QString &Text);
  // The files waiting for the database, with whether each is to be printed.
  QList<QPair<QString, bool>> FilesToTryOpen;
  // The lines of a shell macro such as [Open "file"], each logged and run;
  // relative file names count from the sender's folder.
  void ShellDdeServerConvExecuteMacro(const QStringList &Msg, const QString &CallerFolder = {});
  // The macro conversation: this program's file name without extension and
  // the topic below.
  static QString DdeServiceName();
  static inline const QString KDdeTopic = QStringLiteral("ShellDdeServerConv");
  // Lets the instance socket hand over parameters and macros to the window.
  void ServeInstanceLink(TInstanceServer &Server);

  // Windows of later subsystems register how they are shown (the result is
  // the modal result); one that is not registered yet shows a notice.
  using TWindowOpener = std::function<int(int Tag)>;
  // Asked by the warehouse actions before their windows open (it may offer
  // to make a store); false stops the action.
  std::function<bool()> CheckStorageExists;
  void RegisterWindow(const QString &ClassName, TWindowOpener Opener);
  int OpenWindow(const QString &ClassName, const QString &Description, int Tag = 0);

  // The drop filter (files of the older generation) and its handling.
  TscFileDrop FileDrop;
  void HandleDroppedFiles(const QStringList &Files);

  // The save dialog of the program (its hook in tests) and the shell's open:
  // a local file goes as QUrl::fromLocalFile, never as a plain path, which
  // would be read as an address without a scheme.
  QString SaveFileName(const QString &Caption, const QString &Dir, const QString &Filter);
  // The save dialog of the table and document exports (CSV, JPK), proposing
  // a file name in the folder such a dialog chose last, else in the user's
  // documents folder.
  QString TableExportFileName(const QString &Caption, const QString &Proposed,
                              const QString &Filter);
  void OpenWithShell(const QUrl &Url);

  // Stand-ins for the system, set by tests.
  std::function<int()> PrinterCountHook;
  std::function<QString(const QString &Caption, const QString &Dir, const QString &Filter)>
      OpenFileNameHook, SaveFileNameHook;
  std::function<bool(TCustomFrmDok &Dok, TExportDokChoice &Choice)> ExportDokDialog;
  std::function<void()> ChooseKsefEnvironment;
  // The document lines and document data windows of the active document.
  std::function<void()> RefreshDokSubWindows, CloseDokSubWindows;

  // Shows a message to the user as a message box with the window's caption.
  void ShowMessage(const QString &text, QMessageBox::Icon icon);
  // When set, receives the messages instead of a box (tests, no modal loop).
  std::function<void(const QString &text, QMessageBox::Icon icon)> MessageBoxHook;

signals:
  // The start-up run on first showing is over (with or without a database).
  void StartupFinished();

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void FormShow();
  void SetUpStartup();
  void FormShowSteps();
  void FormCloseQuery();
  void FormClose();
  void tmrWebsiteCommTimer();
  void UpdaterProgress(int64_t ADownloaded, int64_t ATotal);
  void OfferNewVersion(const QString &Page);
  void OpenPendingFiles();
  // The ".kw3" type with its Open and Print verbs, for the current user.
  void RegisterDocFileType();
  void DefaultDbBackup();
  void CreateActions();
  void CreateMenus();
  void CreateToolBarAndStatus();
  void CreateHiddenPanelButtons(QWidget *panel);
  void Run(const QString &Name, const std::function<void()> &Handler);
  void ShowNotBuilt(const QString &Description);
  TCustomFrmDok *AddDocWindow(TCustomFrmDok *w);
  // The document window factory, or none with a notice.
  IFrmDokFactory *NeedFactory();
  void RebuildTabs();
  int PrinterCount() const;
  bool AskNotMadeOut(const QString &Msg, const QString &Name);
  bool CloseAllChildren();
  QString OpenFileName(const QString &Caption, const QString &Dir, const QString &Filter);

  void actFileNewExecute();
  void actFileNewQuickExecute();
  void actFileOpenExecute();
  void actFileSaveExecute();
  void actFileSaveAsExecute();
  void actFilePrintExecute();
  void actFilePrinterSettingsExecute();
  void actFileMailExecute();
  void actExportPdfExecute();
  void actDBManagerExecute(const QString &ClassName, const QString &Description);
  void actFileSettingsExecute();
  void actChangeSkinExecute();
  void ViewModeExecute(int Tag);
  void TileExecute(Qt::Orientation o);
  void CascadeExecute();
  // The place of the Index-th of Count cascaded windows (Sample gives the
  // caption height).
  QRect CascadeGeometry(const QMdiSubWindow *Sample, int Index, int Count) const;
  void ResetGrids();
  // "SQL Monitor": the database monitor's tracing on or off.
  void ToggleSqlMonitor();

  QHash<QString, QAction *> FActions;
  QHash<QString, QMenu *> FMenus;
  QHash<QString, QLabel *> FPanels;
  QHash<QString, TWindowOpener> FOpeners;
  QList<QPushButton *> FAdminButtons;
  QTabBar *FTabBar = nullptr;
  QString FTableExportDir;
  QToolButton *FNewTabButton = nullptr;
  QWidget *FTabRow = nullptr;
  QLineEdit *edtPageNo = nullptr;
  QAction *FPageNoAction = nullptr;
  QToolButton *btnSkin = nullptr, *btnKsef = nullptr;
  std::unique_ptr<TfrmAboutBox> FAboutBox;
  std::unique_ptr<TfrmSettWizard> FSettWizard;

  QSplitter *FSplitter = nullptr;
  QWidget *pnlHidden = nullptr;
  QPlainTextEdit *mmoLog = nullptr;
  QMdiArea *FMdiArea = nullptr;
  std::unique_ptr<TMessageBoxPresenter> FPresenter;
  std::unique_ptr<TAppStartup> FStartup;
  std::unique_ptr<TMainDbHooks> FDbHooks;
  QTimer *tmrWebsiteComm = nullptr;
  QProgressDialog *dlgProgress = nullptr; // the installer's download
  bool FClosed = false;
  bool FShown = false;
  bool FStartupRan = false;                          // the first-show start-up is over
  QList<QPair<QString, QMessageBox::Icon>> FPending; // messages before the first showing
};
