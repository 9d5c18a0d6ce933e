// The main window's start-up on first showing, its version-check timer, its
// shutdown, and the commands that reach it from the command line, a second
// start and the shell.
#include "core/anydacmodule.h"
#include "core/appdatamodule.h"
#include "core/appschema.h"
#include "core/datetimeconv.h"
#include "core/dbsettingsmanager.h"
#include "core/exception.h"
#include "core/pathtool.h"
#include "core/settings.h"
#include "core/ui/formbounds.h"
#include "core/ui/frmdbbackup.h"
#include "documents/dokument.h"
#include "platform/dberror.h"
#include "shell/applog.h"
#include "shell/appstartup.h"
#include "shell/cmdswitch.h"
#include "shell/maindbhooks.h"
#include "shell/messagedlg.h"
#include "shell/picturefiles.h"
#include "shell/ui/customfrmdok.h"
#include "shell/ui/frmaboutbox.h"
#include "shell/ui/frmmain.h"
#include "shell/ui/frmprogress.h"
#include "shell/ui/programprinter.h"
#include "shell/versioncheck.h"

#include "core/ui/frmdbbackup.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace {

// Handles every waiting event, user input included, so a slot may run, and the window may even be
// closed, while the caller is still on the stack. That is why the start-up looks at FClosed again
// after its longer steps.
void Pump()
{
  QCoreApplication::processEvents();
}

} // namespace

void TfrmMain::SetUpStartup()
{
  // The timer is only created and wired here. FormShow starts it once the start-up steps are over,
  // and sets 5000 ms first, so the first tick comes five seconds after that.
  tmrWebsiteComm = new QTimer(this);
  tmrWebsiteComm->setObjectName(QStringLiteral("tmrWebsiteComm"));
  tmrWebsiteComm->setInterval(3000);
  connect(tmrWebsiteComm, &QTimer::timeout, this, &TfrmMain::tmrWebsiteCommTimer);

  // The connection is looked at on each call and nothing is kept, so a database opened or closed
  // later is noticed at once. Callers get null while there is no connection and must test for it.
  Ksef.DbMain = [this]() -> TDBSettings * {
    return FStartup->Module().MainADConnection.Connected() ? FStartup->Settings().DbMain()
                                                           : nullptr;
  };
  Ksef.RegMain = [this]() -> TRegSettings * { return &FStartup->Settings().RegMain(); };
  Ksef.Today = [this] { return Today(); };
  Ksef.ProcessMessages = Pump;
  // The action is looked up by name when the call comes. If there is none by that name, nothing
  // happens.
  Ksef.ImportOlderGeneration = [this] {
    if (QAction *a = Action(QStringLiteral("actToolKwotix2DataImport")))
      a->trigger();
  };
  Ksef.DropAllTablesFromMain = [this] { FStartup->Module().DropAllTablesFromMain(); };
  Ksef.MakeBackup = [this] {
    QString file;
    FStartup->Module().MakeBackup(file);
    return file;
  };
  Ksef.SettingsChanged = [this] { UpdateMainView(); };
  ChooseKsefEnvironment = [this] { Ksef.ChooseKsefEnvironment(); };

  TMainDbHooks &h = *FDbHooks;
  h.UpdateMainView = [this] { UpdateMainView(); };
  // Files that waited for a database opened later through the manager; the
  // start-up opens its own after the command line.
  h.MainConnectionOpened = [this] {
    // FStartupRan is still false while FormShow is at work, so files are not opened twice during
    // the start-up. The zero-delay shot lets the code that opened the connection return to the
    // event loop before documents are created on it.
    if (FStartupRan && !FilesToTryOpen.isEmpty())
      QTimer::singleShot(0, this, [this] { OpenPendingFiles(); });
  };
  h.ProcessMessages = Pump;
  // Repaints only. Clicks and keys stay queued until a later full pass, so no command can begin in
  // the middle of the database work.
  h.PaintMessages = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
  h.SelectDbBackup = [this](const QString &driver, const QString &folder) {
    return TfrmDbBackup::SelectDbBackup(driver, folder, this);
  };
  // The password goes back through the reference. The result tells whether the user confirmed, so
  // an empty password that was confirmed differs from a cancelled question.
  h.AskPassword = [this](QString &password) {
    bool ok = false;
    password = QInputDialog::getText(
        this, windowTitle(),
        QStringLiteral("Użytkownik nr 1 ma hasło. Podaj hasło, aby się zalogować:"),
        QLineEdit::Password, QString(), &ok);
    return ok;
  };
  h.ShowProgress = [](const TDbProgressView &v) {
    // One shared form serves all progress reports. A report with Visible off closes it and takes
    // the modality back, so that a later user of the form does not block the whole program by
    // accident.
    TfrmProgress &f = FrmProgress();
    if (!v.Visible) {
      f.close();
      f.setWindowModality(Qt::NonModal);
      return;
    }
    // Qt ignores a change of modality on a visible window, so it is set before show() and only
    // when the form is hidden.
    if (!f.isVisible()) {
      // Nothing else is used while the database is at work.
      f.setWindowModality(Qt::ApplicationModal);
      f.show();
    }
    f.setWindowTitle(v.Caption);
    f.lblInfo->setText(v.Label);
    // The range goes first, because QProgressBar ignores a value outside its current range. A
    // Maximum of 0 gives the moving busy bar instead of a percentage.
    f.pgbProgress->setRange(0, v.Maximum);
    f.pgbProgress->setValue(v.Position);
  };
  MakeDbBackup = [this] { DefaultDbBackup(); };
  // Gives unused pages of the file back. Only SQLite is swept this way; with another driver, or
  // without a connection, the call does nothing.
  SweepSqliteDb = [this] {
    TDbConnection &c = FStartup->Module().MainADConnection;
    if (c.Connected() && c.DriverBaseId() == QLatin1String("SQLite"))
      c.ExecSQL(QStringLiteral("VACUUM"));
  };
}

// Runs the start-up behind the about box: waiting messages, a default size, FormShowSteps, then
// the version timer and the notice about files that could not be opened. The part after the try
// block runs whether or not the steps succeeded, so the about box is put away and StartupFinished
// is sent after a failure too.
void TfrmMain::FormShow()
{
  // The list is emptied before the loop, so each message is shown once and one added meanwhile
  // does not disturb the iteration.
  for (const auto &[text, icon] : std::exchange(FPending, {}))
    ShowMessage(text, icon);
  // The about box stands as the splash window while the program starts.
  FAboutBox->setEnabled(false);
  if (FAboutBox->lblOK)
    FAboutBox->lblOK->hide();
  FAboutBox->show();
  Pump();
  if (const QScreen *scr = screen()) {
    // Three quarters of the free screen area, centred. An area of 1920 x 1040 at 0,0 gives 1440 x
    // 780 placed at 240,130. This has to come before FormShowSteps, where LoadFormBounds applies
    // the stored bounds over it.
    const QRect area = scr->availableGeometry();
    const QSize size(area.width() * 3 / 4, area.height() * 3 / 4);
    setGeometry(QRect(QPoint(area.x() + (area.width() - size.width()) / 2,
                             area.y() + (area.height() - size.height()) / 2),
                      size));
  }
  // An exception ends the remaining steps but not the program: the user sees the text and can
  // still work from the main window.
  try {
    FormShowSteps();
  } catch (const std::exception &e) {
    ShowMessage(DbErrorText(e), QMessageBox::Critical);
  }
  FAboutBox->hide();
  if (FAboutBox->lblOK)
    FAboutBox->lblOK->show();
  FAboutBox->setEnabled(true);
  UpdateMainView();
  // Also without a database: the version check and the KSeF re-check.
  tmrWebsiteComm->setInterval(5000);
  // The steps above run the event loop and show dialogs, so the window may have been closed by
  // now. The timer must not tick for a window that has finished its shutdown.
  if (!FClosed)
    tmrWebsiteComm->start();
  // From here on MainConnectionOpened opens the waiting files itself, and ExecuteShellCommand
  // tells the user about each file it has to put off.
  FStartupRan = true;
  // The list is only read for the message and stays filled; MainConnectionOpened needs it when a
  // database is opened later.
  if (!FClosed && !FStartup->Module().MainADConnection.Connected() && !FilesToTryOpen.isEmpty()) {
    QStringList files;
    for (const auto &f : FilesToTryOpen)
      files << f.first;
    ShowMessage(QStringLiteral("Program nie jest połączony z bazą danych. Pliki zostaną otwarte po "
                               "połączeniu z bazą danych:\r\n") +
                    files.join(QStringLiteral("\r\n")),
                QMessageBox::Information);
  }
  emit StartupFinished();
}

// The order matters: look and folders first, then the questions about older data, then the
// database, then the KSeF environment, and documents last, since they need both. Without a
// connection the method ends early and only collects the files of the command line.
void TfrmMain::FormShowSteps()
{
  TDbSettingsManager &settings = FStartup->Settings();
  LoadFormBounds(settings, this);
  TRegSettings &reg = settings.RegMain();
  if (reg.Exists(QStringLiteral("BgColor")) && !reg.IsEmpty(QStringLiteral("BgColor"))) {
    // Stored as the original's colour value: blue, green, red from the top.
    const quint32 c = quint32(reg.GetInteger(QStringLiteral("BgColor")));
    // A value with a non-zero top byte is not a plain colour and leaves the background alone. For
    // 0x00FF8000 the low byte gives red 0x00, the next green 0x80 and the third blue 0xFF.
    if ((c >> 24) == 0)
      FMdiArea->setBackground(QColor(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff)));
  }
  if (reg.Exists(QStringLiteral("SelectedSkinIndex"))) {
    const QStringList skins = QStyleFactory::keys();
    const int i = reg.GetInteger(QStringLiteral("SelectedSkinIndex"));
    // The index refers to the list of styles Qt offers on this machine, which can differ between
    // installations. An index outside it keeps the current style.
    if (i >= 0 && i < skins.size())
      QApplication::setStyle(skins[i]);
  }

  // The pictures older versions kept in "img" go where no cleanup reaches
  // first (the database's settings follow when it opens).
  if (TSettings *ps = ProgramSettings()) {
    bool moved = false;
    // Goes through the three picture fields by member pointer. MovedPicture returns the path to
    // use from now on, and the settings are written only if at least one path differs.
    for (QString TSettings::*f :
         {&TSettings::LogoFileName, &TSettings::BGFileName, &TSettings::SignFileName}) {
      const QString now = MovedPicture(ps->*f);
      moved = moved || now != ps->*f;
      ps->*f = now;
    }
    if (moved)
      ps->SaveToRegistry();
  }
  // Only what the program made for a while: the QR pictures (made again when
  // a printout needs them) and the invoice files written for sending.
  const QString data = FStartup->DataFolder();
  // The name patterns limit the deletion to files the program can make again; anything else in
  // these folders is left alone.
  const std::pair<const char *, QStringList> temporary[] = {
      {"img", {QStringLiteral("qrcode*.png")}}, {"export", {QStringLiteral("inv_*.xml")}}};
  for (const auto &[sub, names] : temporary) {
    const QString folder = QDir(data).filePath(QLatin1String(sub));
    // Each folder has its own try block, so a failure in "img" is logged and "export" is still
    // handled.
    try {
      const int n = TPathTool::DeleteOldFiles(folder, 30, names);
      LogInfo(QStringLiteral("frmMain"),
              QStringLiteral("Usunięto %1 starych plików z folderu %2").arg(n).arg(folder));
    } catch (const std::exception &e) {
      LogInfo(QStringLiteral("frmMain"),
              QStringLiteral("Usuwanie starych plików: Błąd: ") + DbErrorText(e));
    }
  }

  // The imports of the older generation count as offered from now on; each
  // is offered once, when its data is found. The dBase transfer itself runs
  // at the new database's first opening.
  FDbHooks->TryToImportKW2DBF = false;
  // Only the presence of the key counts; the date 0 is a mere marker. It is saved before the
  // question is asked, so the offer is not repeated, even if the answer is No or the program ends
  // while the question is open.
  if (!reg.Exists(QStringLiteral("ImportedKW2DbfBase"))) {
    reg.SetDateTime(QStringLiteral("ImportedKW2DbfBase"), 0);
    reg.Save();
    const QString dbf = FDbHooks->DbfTransferFolder ? FDbHooks->DbfTransferFolder() : QString();
    if (!dbf.isEmpty() && QFileInfo(dbf).isDir() &&
        MessageDlgs().bsMessageDlg(
            QStringLiteral(
                "Uwaga!\r\n\r\nWażna informacja dla osób wykonujących aktualizację programu "
                "Kwotix 2 z wersji 2.15 lub wcześniejszej.\r\n\r\nW bieżącej wersji programu "
                "dokonano znaczących zmian. Program korzysta teraz z nowego silnika bazy danych, "
                "dzięki któremu jakość oraz stabilność pracy uległa poprawie. Za chwilę program "
                "utworzy nową pustą bazę danych działającą w oparciu o nowy silnik. W celu "
                "zachowania informacji zgromadzonych we wcześniejszej wersji bazy danych "
                "niezbędny jest transfer danych. Program wykona tę czynność automatycznie, ale "
                "potrwa to od kilkudziesięciu sekund do kilkudziesięciu minut w zależności od "
                "ilości zgromadzonych danych. Nie ma możliwości by wykonać transfer danych "
                "później, już po rozpoczęciu pracy. Jeżeli zrezygnujesz, program niczego nie "
                "przeniesie i uruchomi się z pustą bazą danych.\r\n\r\nCzy wykonać transfer "
                "danych z poprzedniej wersji programu Kwotix 2?"),
            TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == mrYes) {
      FDbHooks->TryToImportKW2DBF = true;
      // Both this value and the flag above must be in place before OpenDatabase runs further down,
      // as the import belongs to the creation of the new database.
      reg.SetBoolean(QStringLiteral("DbCreateConnDef"), false);
      reg.Save();
    }
  }
  FDbHooks->TryToImportKW2AnyDac = false;
  if (!reg.Exists(QStringLiteral("ImportedKW2AnyDacBase"))) {
    reg.SetDateTime(QStringLiteral("ImportedKW2AnyDacBase"), 0);
    reg.Save();
    // The check comes first in the condition, so without a database of the older program the user
    // is not asked at all.
    if (FStartup->AppData().CheckKW2AnyDacConn() &&
        MessageDlgs().bsMessageDlg(
            QStringLiteral("Uwaga!\r\n\r\nW systemie wykryto obecność bazy danych programu Kwotix "
                           "2. Aby zachować dokumenty i inne dane zalecane jest zaimportowanie tej "
                           "bazy. Jest to możliwe tylko w momencie tworzenia nowej pustej bazy "
                           "danych - tak jak teraz.\r\n\r\nCzy wykonać kopiowanie danych z "
                           "programu Kwotix 2?"),
            TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == mrYes) {
      // The two imports exclude each other. If both questions were answered Yes, this later one
      // wins and the dBase transfer is dropped.
      FDbHooks->TryToImportKW2DBF = false;
      FDbHooks->TryToImportKW2AnyDac = true;
      reg.SetBoolean(QStringLiteral("DbCreateConnDef"), false);
      reg.Save();
    }
  }

  // Attached after both import flags have their final values and before the database is opened.
  FDbHooks->Attach();
  {
    // The flag holds off the environment check for the opening and the import only. TClear refers
    // to the flag itself and resets it at the end of the block, also when OpenDatabase throws.
    // Otherwise it would stay set after FormShow has caught the exception and would still be there
    // when the timer calls ChooseKsefEnvironment.
    Ksef.DoNotCheckKsefEnvironment = true;
    struct TClear
    {
      bool &Flag;
      ~TClear() { Flag = false; }
    } clear{Ksef.DoNotCheckKsefEnvironment};
    FStartup->OpenDatabase();
    if (FDbHooks->TryToImportKW2AnyDac && StartupImport)
      StartupImport();
  }
  if (!FStartup->Module().MainADConnection.Connected()) {
    // The user reaches the database through the database manager; the
    // files of the command line wait for it.
    ProcessCommandLine();
    return;
  }

  TDBSettings *db = settings.DbMain();
  // A missing settings object and a missing key both give an empty text, which leads to the choice
  // of an environment below. With a stored value a failed switch is reported and the start-up goes
  // on.
  const QString env = db && db->Exists(QStringLiteral("KsefEnvironment"))
                          ? db->GetString(QStringLiteral("KsefEnvironment"))
                          : QString();
  if (!env.isEmpty()) {
    try {
      Ksef.SwitchToKsefProduction();
    } catch (const std::exception &e) {
      MessageDlgs().bsMessageDlg(
          QStringLiteral("Wystąpił błąd podczas przełączania środowiska KSeF: ") + DbErrorText(e),
          TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, QStringLiteral("Kwotix 3"));
    }
  } else {
    Ksef.ChooseKsefEnvironment();
  }
  // Closed while a question was open: the program is ending.
  if (FClosed)
    return;
  // With the connection open, command line files are opened at once. OpenPendingFiles then takes
  // those that arrived earlier, for example from a second start while the database was still
  // opening.
  ProcessCommandLine();
  OpenPendingFiles();
  const TSettings *ps = ProgramSettings();
  // A first start gets a new document in any case. Otherwise the setting must be present,
  // non-empty and true, and no document may be active, so a file opened from the command line is
  // not covered by an empty one.
  if (ps && ps->IsFirstStart()) {
    Run(QStringLiteral("actFileNew"), [this] { actFileNewExecute(); });
  } else if (TDBSettings *d = settings.DbMain();
             d && d->Exists(QStringLiteral("ItfAutoCreateNewDok")) &&
             !d->IsEmpty(QStringLiteral("ItfAutoCreateNewDok")) &&
             d->GetBoolean(QStringLiteral("ItfAutoCreateNewDok")) && !ActiveFrmDok()) {
    Run(QStringLiteral("actFileNewQuick"), [this] { actFileNewQuickExecute(); });
  }
}

void TfrmMain::tmrWebsiteCommTimer()
{
  // A QTimer repeats, so it is stopped to make this a single run. Only a version check that failed
  // starts it again, with the longer retry interval.
  tmrWebsiteComm->stop();
  try {
    Ksef.ChooseKsefEnvironment();
  } catch (const std::exception &e) {
    ShowMessage(DbErrorText(e), QMessageBox::Critical);
  }
  if (CheckWebsite) {
    try {
      CheckWebsite();
    } catch (const std::exception &e) {
      // The check did not finish: it is tried again later.
      LogInfo(QStringLiteral("tmrWebsiteCommTimer"), DbErrorText(e));
      tmrWebsiteComm->setInterval(VersionCheckSettings().RetryIntervalMs);
      tmrWebsiteComm->start();
    }
  }
  // OfferNewVersion sets DoTerminate once the installer has started. Closing here, after the check
  // has returned, goes through closeEvent, so documents with unsaved changes can still refuse.
  if (DoTerminate)
    close();
}

// ----------------------------------------------------------------- closing

void TfrmMain::closeEvent(QCloseEvent *event)
{
  // Every document window may refuse (unsaved changes); one refusal stops.
  if (!CloseAllChildren()) {
    // Nothing has been saved or shut down at this point, so the window can simply go on working.
    event->ignore();
    return;
  }
  // The closing steps run once. The flag is set before them because their dialogs run the event
  // loop, through which a second close event could arrive. FormShow reads the same flag.
  if (!FClosed) {
    FClosed = true;
    FormCloseQuery();
    FormClose();
  }
  QMainWindow::closeEvent(event);
}

// Offers the periodic backup before the database is closed. It has no result and cannot stop the
// closing; every early return merely skips the backup. An interval of 0 or less turns the reminder
// off.
void TfrmMain::FormCloseQuery()
{
  TAnyDacModule &m = FStartup->Module();
  const TSettings *ps = ProgramSettings();
  TDBSettings *db = FStartup->Settings().DbMain();
  if (!m.MainADConnection.Connected() || !ps || ps->DbfRestrInterval <= 0 || !db)
    return;
  // A date that cannot be read leaves 0, which makes the last backup look very old and therefore
  // due.
  double last = 0;
  try {
    last = db->GetDateTime(QStringLiteral("LastDbBackupDate"));
  } catch (const std::exception &) {
  }
  // The time of day is cut off so that whole days are compared. With a last backup at 45000.75 and
  // today at 45010 the result is 10: an interval of 10 does not ask yet, the next day does.
  const double days = kwdt::FromQDate(Today()) - std::floor(last);
  if (days <= ps->DbfRestrInterval)
    return;
  // With DoNotAskForDbfRestructure set the question is skipped and the backup is made straight
  // away; the setting does not turn it off.
  if (!ps->DoNotAskForDbfRestructure &&
      MessageDlgs().bsMessageDlg(
          QStringLiteral("Zalecane jest aby co pewien czas utworzyć kopię zapasową bazy "
                         "danych.\r\nCzy chcesz aby program wykonał taką kopię teraz?\r\nMoże to "
                         "zając kilka minut."),
          TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
          windowTitle()) != mrYes)
    return;
  // The window takes no input while the backup runs. Exceptions are caught below, so both the
  // cursor and the enabled state are restored and the closing continues.
  setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    // The backup comes before the sweep, and if it throws, the sweep is not run.
    if (MakeDbBackup)
      MakeDbBackup();
    if (SweepSqliteDb)
      SweepSqliteDb();
  } catch (const std::exception &e) {
    MessageDlgs().bsMessageDlg(DbErrorText(e), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK},
                               windowTitle());
  }
  QApplication::restoreOverrideCursor();
  setEnabled(true);
}

// The date is stored only after DefaultBackup has returned. A backup that throws leaves the old
// date, so FormCloseQuery finds it due again at the next closing.
void TfrmMain::DefaultDbBackup()
{
  TAnyDacModule &m = FStartup->Module();
  m.DefaultBackup(m.MainADConnection);
  if (TDBSettings *db = FStartup->Settings().DbMain()) {
    db->SetDateTime(QStringLiteral("LastDbBackupDate"), kwdt::Now());
    db->Save();
  }
  LogInfo(QStringLiteral("frmMain"), QStringLiteral("Wykonano kopię zapasową bazy danych."));
}

// The order follows what each step needs: document windows go first, the KSeF logout runs while
// the database is still open, and only then is the database closed. The log is written near the
// end so that it holds the lines of the steps before it.
void TfrmMain::FormClose()
{
  if (CloseDokSubWindows)
    CloseDokSubWindows();
  TRegSettings &reg = FStartup->Settings().RegMain();
  bool logout = false;
  try {
    // A value that cannot be read counts as no logout, and a logout that fails is only logged.
    // Neither may hold up the shutdown.
    logout = reg.Exists(QStringLiteral("KsefLogoutAtEnd")) &&
             reg.GetBoolean(QStringLiteral("KsefLogoutAtEnd"));
  } catch (const std::exception &) {
  }
  if (logout && KsefLogout) {
    try {
      KsefLogout();
    } catch (const std::exception &e) {
      LogInfo(QStringLiteral("frmMain"), DbErrorText(e));
    }
  }
  FStartup->CloseDatabase();
  SaveFormBounds(FStartup->Settings(), this);
  const QString folder = FStartup->DataFolder();
  // A missing data folder is passed over quietly. A failed write goes to qWarning, since the log
  // itself is what could not be saved.
  if (QDir(folder).exists() && !AppLog().SaveToFile(folder + QStringLiteral("/applog.txt")))
    qWarning("The log could not be written to %s", qPrintable(folder));
  if (QDir(folder).exists())
    SavePrinterSetup(ProgramPrinter(), PrinterSetupFileName());
}

// ----------------------------------------------------------------- commands

bool TfrmMain::ExecuteShellCommand(const QString &Cmd, const QString &Arg1, const QString &)
{
  // True means the command was carried out, put off or deliberately ignored; false means the file
  // was not opened or printed. Exceptions end here as a message, so callers that go through
  // several parameters continue with the next one.
  try {
    const bool open = Cmd.compare(QLatin1String("Open"), Qt::CaseInsensitive) == 0;
    const bool print = Cmd.compare(QLatin1String("Print"), Qt::CaseInsensitive) == 0;
    if (!open && !print) {
      // "New" and "PrintTo" do nothing; other names are only logged.
      if (Cmd.compare(QLatin1String("New"), Qt::CaseInsensitive) != 0 &&
          Cmd.compare(QLatin1String("PrintTo"), Qt::CaseInsensitive) != 0)
        LogInfo(QStringLiteral("frmMain"), QStringLiteral("Nieznane polecenie: ") + Cmd);
      return true;
    }
    if (Arg1.isEmpty()) {
      LogInfo(QStringLiteral("frmMain"),
              QStringLiteral("Polecenie %1 bez nazwy pliku pominięto.").arg(Cmd));
      return true;
    }
    // The full path is what entries of the waiting list are compared by, so the same file named in
    // two ways is still found as one.
    const QString file = QFileInfo(Arg1).absoluteFilePath();
    if (!FStartup->Module().MainADConnection.Connected()) {
      // A file waits once; a later Print of it prints it too.
      auto it = std::find_if(FilesToTryOpen.begin(), FilesToTryOpen.end(),
                             [&file](const auto &f) { return f.first == file; });
      // The print wish is never taken back: Print followed by Open of the same file leaves one
      // entry that will be printed.
      if (it == FilesToTryOpen.end())
        FilesToTryOpen.append({file, print});
      else
        it->second = it->second || print;
      // The start-up opens what arrives before it connects; later the user
      // must know why nothing opened.
      if (FStartupRan)
        ShowMessage(QStringLiteral("Program nie jest połączony z bazą danych. Plik \"%1\" "
                                   "zostanie %2 po połączeniu z bazą danych.")
                        .arg(file, print ? QStringLiteral("otwarty i wydrukowany")
                                         : QStringLiteral("otwarty")),
                    QMessageBox::Information);
      return true;
    }
    // Only Print is checked here, to give a message about printing. For Open, OpenDocFile reports
    // a missing file itself.
    if (print && !QFileInfo::exists(file)) {
      ShowMessage(QStringLiteral("Nie można wydrukować pliku \"%1\": plik nie istnieje.").arg(file),
                  QMessageBox::Warning);
      return false;
    }
    if (!OpenDocFile(file))
      return false;
    if (print) {
      // The action states are brought up to date for the document just opened before the print
      // action is run.
      UpdateActions();
      Run(QStringLiteral("actFilePrint"), [this] { actFilePrintExecute(); });
    }
    return true;
  } catch (const std::exception &e) {
    ShowMessage(DbErrorText(e), QMessageBox::Critical);
    return false;
  }
}

// Goes from the last parameter to the first, so with files A and B, B is opened first and A last.
// HandOverReceived goes the other way. Parameters that give no command are skipped.
void TfrmMain::ProcessCommandLine()
{
  for (qsizetype i = CommandLine.size() - 1; i >= 0; --i) {
    QString cmd, a1, a2;
    if (CommandOfParam(CommandLine[i], cmd, a1, a2))
      ExecuteShellCommand(cmd, a1, a2);
  }
}

void TfrmMain::OpenPendingFiles()
{
  // The list is taken out before the loop, because ExecuteShellCommand appends to it when the
  // connection is gone again. Those files then wait once more instead of upsetting the iteration.
  for (const auto &[file, print] : std::exchange(FilesToTryOpen, {}))
    ExecuteShellCommand(print ? QStringLiteral("Print") : QStringLiteral("Open"), file, QString());
}

// A second start brings this window to the front even if it passed no parameters. Files that
// arrive before the database is connected end up in FilesToTryOpen through ExecuteShellCommand.
void TfrmMain::HandOverReceived(const QString &Text)
{
  if (isMinimized())
    showNormal();
  raise();
  activateWindow();
  const QStringList pieces = SplitHandOverText(Text);
  if (!pieces.isEmpty())
    LogInfo(QStringLiteral("frmMain"),
            QStringLiteral("Parametry przekazane przez drugie uruchomienie: ") +
                pieces.join(QStringLiteral(" ")));
  for (const QString &p : pieces) {
    QString cmd, a1, a2;
    if (CommandOfParam(p, cmd, a1, a2))
      ExecuteShellCommand(cmd, a1, a2);
  }
}

// Returns false when the user keeps the document already open, when the file does not exist and
// when the window cannot be created. The last two are reported here, so callers need no message of
// their own.
bool TfrmMain::OpenDocFile(const QString &FileName)
{
  const QString file = QFileInfo(FileName).absoluteFilePath();
  TCustomFrmDok *df = nullptr;
  if (IsDocOpened(df, file)) {
    if (MessageDlgs().bsMessageDlg(QStringLiteral("Plik jest już otwarty. Czy przeładować ten "
                                                  "plik? Wprowadzone zmiany zostaną utracone."),
                                   TMsgDlgType::mtConfirmation,
                                   {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
      return false;
    // The user has just agreed to lose the changes. The mark is cleared before closing so that the
    // document window does not ask about them again.
    if (df->Dok())
      df->Dok()->SetModified(false);
    // The document sits inside a QMdiSubWindow, and that wrapper is what has to be closed.
    // subWindowList() returns a separate list, so closing during the loop is harmless to it.
    for (QMdiSubWindow *sub : FMdiArea->subWindowList())
      if (sub->widget() == df)
        sub->close();
  }
  if (!QFileInfo::exists(file)) {
    ShowMessage(QStringLiteral("Nie można otworzyć pliku \"%1\": plik nie istnieje.").arg(file),
                QMessageBox::Warning);
    return false;
  }
  try {
    return CreateFrmDok(file) != nullptr;
  } catch (const std::exception &e) {
    ShowMessage(DbErrorText(e), QMessageBox::Critical);
    return false;
  }
}
