/*
 * Lets the user enter a new database connection or change a stored one, and tests it before OK
 * closes the window. SelectedConnDefIndex decides between the two: an index within the module's
 * list edits that definition, another starts a new one with default values. showEvent calls
 * Prepare to load the fields; done calls TestConnection, which writes them through
 * AssignDataToConnDef into a separate definition and opens it on ADConnTest. The module's list of
 * definitions is only read here.
 */
#include "core/ui/frmdbconndef.h"

#include "core/exception.h"
#include "core/settingsmanager.h"
#include "core/ui/dbmessages.h"
#include "core/ui/fieldbounds.h"
#include "core/ui/formbounds.h"
#include "core/ui/frmhtmlviewer.h"
#include "core/ui/frminstallmariadb.h"
#include "core/ui/keepcombo.h"
#include "core/ui/keepspin.h"
#include "platform/sqlquote.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The test's error text replaces %1, whichever step of the test it comes from.
const QString KTestFailed = QStringLiteral(
    "Nie udało się nawiązać połączenia. Spróbuj skorygować ustawienia. Treść błędu:\r\n%1");
const QString KAskCreateFile = QStringLiteral(
    "Podany plik nie istnieje: %1\r\nCzy utworzyć plik bazy danych o podanej ścieżce i nazwie?");
const QString KAskCreateDb = QStringLiteral(
    "Połączenie z serwerem zostalo nawiązane. Jednak baza o nazwie \"%1\" nie istnieje.\r\nCzy "
    "spróbować utworzyć bazę danych o nazwie \"%2\" na wskazanym serwerze?\r\n\r\nUwaga: Musisz "
    "posiadać uprawnienia do wykonania tej czynności.\r\nKliknij \"Nie\" jeśli nie posiadasz "
    "uprawnień. Wrócisz do ustawień połączenia \r\ngdzie możesz podać nazwę użytkownika "
    "posiadającego uprawnienia do utworzenia \r\nbazy (np. \"root\"). Ze względów bezpieczeństwa "
    "nalezy zmienić nazwę użytkownika \r\ni hasło na nieposiadające uprawnień administracyjnych "
    "po utworzeniu bazy.");
const QString KDbCreated =
    QStringLiteral("Bazę danych \"%1\" utworzono prawidłowo. Kliknij OK aby zapisać ustawienia.");
const QString KDbCreateFailed =
    QStringLiteral("Nie udalo się utworzyć bazy danych na serwerze. Być może brak odpowiednich "
                   "uprawnień. Treść błędu:\r\n%1");

// A null link gives false, so a definition with an unknown driver is handled as a server
// connection.
bool IsSqlite(const TDriverLink *l)
{
  return l && l->BaseDriverID == QLatin1String("SQLite");
}

} // namespace

// Only builds the widgets and their connections; the values come from Prepare when the window is
// shown, after the caller has set SelectedConnDefIndex.
TfrmDBConnDef::TfrmDBConnDef(TAnyDacModule &Module, QWidget *parent)
    : QDialog(parent), FModule(Module)
{
  setObjectName(QStringLiteral("frmDBConnDef"));
  setWindowTitle(QStringLiteral("Połączenie z bazą danych"));
  setModal(true);

  auto *grpDriver = new QGroupBox(QStringLiteral("Typ bazy danych"), this);
  cbxDriver = new QComboBox(grpDriver);
  cbxDriver->setObjectName(QStringLiteral("cbxDriver"));
  btnDriverInfo = new QPushButton(QStringLiteral("Więcej informacji"), grpDriver);
  auto *driverRow = new QHBoxLayout(grpDriver);
  driverRow->addWidget(cbxDriver, 1);
  driverRow->addWidget(btnDriverInfo);

  grpSettings = new QGroupBox(QStringLiteral("Ustawienia połączenia"), this);
  pgcSettings = new QStackedWidget(grpSettings);
  auto *pgSQLite = new QWidget(pgcSettings);
  pgSQLite->setObjectName(QStringLiteral("tsSQLite"));
  edtFile = new QLineEdit(pgSQLite);
  edtFile->setObjectName(QStringLiteral("edtFile"));
  btnBrowse = new QPushButton(QStringLiteral("..."), pgSQLite);
  btnBrowse->setToolTip(QStringLiteral("Znajdź lub utwórz plik bazy danych"));
  btnBrowse->setMaximumWidth(btnBrowse->fontMetrics().horizontalAdvance(QStringLiteral("...")) +
                             24);
  auto *fileRow = new QHBoxLayout;
  fileRow->addWidget(edtFile, 1);
  fileRow->addWidget(btnBrowse);
  auto *sqliteLayout = new QVBoxLayout(pgSQLite);
  sqliteLayout->addWidget(new QLabel(QStringLiteral("Lokalizacja bazy danych"), pgSQLite));
  sqliteLayout->addLayout(fileRow);
  sqliteLayout->addStretch();

  auto *pgServer = new QWidget(pgcSettings);
  pgServer->setObjectName(QStringLiteral("tsServer"));
  edtDatabase = new QLineEdit(pgServer);
  edtDatabase->setObjectName(QStringLiteral("edtDatabase"));
  cbxServer = new QComboBox(pgServer);
  cbxServer->setObjectName(QStringLiteral("cbxServer"));
  cbxServer->setEditable(true);
  edtPort = new QSpinBox(pgServer);
  edtPort->setObjectName(QStringLiteral("edtPort"));
  edtPort->setRange(0, 65535);
  // Records the range on the field, so it has to state the same limits as setRange above.
  NameFieldValue(edtPort, QStringLiteral("połączenie:Port"), 0, 65535);
  edtUser = new QLineEdit(pgServer);
  edtUser->setObjectName(QStringLiteral("edtUser"));
  edtPassword = new QLineEdit(pgServer);
  edtPassword->setObjectName(QStringLiteral("edtPassword"));
  edtPassword->setEchoMode(QLineEdit::Password);
  lblInstallMariaDb = new QLabel(
      QStringLiteral("<a href=\"install\">Pobierz i zainstaluj serwer MariaDB</a>"), pgServer);
  lblInstallMariaDb->setObjectName(QStringLiteral("lblInstallMariaDb"));
  auto *serverForm = new QFormLayout(pgServer);
  serverForm->addRow(QStringLiteral("Nazwa bazy danych"), edtDatabase);
  serverForm->addRow(QStringLiteral("Adres serwera"), cbxServer);
  serverForm->addRow(QStringLiteral("Port"), edtPort);
  serverForm->addRow(QStringLiteral("Użytkownik"), edtUser);
  serverForm->addRow(QStringLiteral("Hasło"), edtPassword);
  serverForm->addRow(lblInstallMariaDb);
  // The order of adding matters: Prepare and DriverChange pick the pages by number, 0 for the
  // SQLite file and 1 for the server.
  pgcSettings->addWidget(pgSQLite);
  pgcSettings->addWidget(pgServer);
  auto *settingsLayout = new QVBoxLayout(grpSettings);
  settingsLayout->addWidget(pgcSettings);

  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Anuluj"), this);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(grpDriver);
  layout->addWidget(grpSettings, 1);
  layout->addLayout(buttons);
  resize(460, 330);

  // Prepare fills the list with FPrepared off, so that clearing and adding entries does not run
  // DriverChange. With a stored definition it must not run either, as it would put defaults over
  // the stored values.
  connect(cbxDriver, &QComboBox::currentIndexChanged, this, [this] {
    if (FPrepared && SelectedConnDefIndex < 0)
      DriverChange();
  });
  connect(btnDriverInfo, &QPushButton::clicked, this,
          [] { ShowHelpTopic(QStringLiteral("DbDriver")); });
  connect(btnBrowse, &QPushButton::clicked, this, [this] { Browse(); });
  // textEdited comes from the user's typing and not from clear() or setText(), so Prepare can
  // empty the field without marking the password as changed.
  connect(edtPassword, &QLineEdit::textEdited, this, [this] { FPasswordEdited = true; });
  connect(lblInstallMariaDb, &QLabel::linkActivated, this, [this] {
    TfrmInstallMariaDb w(this);
    w.exec();
  });
  connect(btnOK, &QPushButton::clicked, this, [this] { accept(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
  // Only the position is restored; the size stays as set above. Without a settings manager the
  // window opens where the system puts it.
  if (TSettingsManager *m = SettingsManager())
    LoadFormBounds(*m, this, true);
}

TfrmDBConnDef::~TfrmDBConnDef()
{
  // An exception leaving a destructor ends the program, so a failure to close the test connection
  // is dropped here.
  try {
    ADConnTest.Close();
  } catch (const std::exception &) {
  }
}

const TDbConnDef *TfrmDBConnDef::EditedDef() const
{
  // Null stands for a new definition, and also covers an index past the end of the list. The
  // pointer leads into the module's list, so it should not be kept across a change of that list.
  if (SelectedConnDefIndex < 0 || SelectedConnDefIndex >= FModule.ConnDefs.Count())
    return nullptr;
  return &FModule.ConnDefs.Items()[SelectedConnDefIndex];
}

const TDriverLink *TfrmDBConnDef::SelectedDriver() const
{
  // Nothing is selected when the list of drivers is empty.
  if (cbxDriver->currentIndex() < 0)
    return nullptr;
  return FModule.GetDriverLink(cbxDriver->currentData().toString());
}

void TfrmDBConnDef::showEvent(QShowEvent *event)
{
  // A window can get more than one show event, for instance when restored after being minimised.
  // Loading only once keeps what the user has typed; done resets the flag for the next opening.
  if (!FPrepared)
    Prepare();
  QDialog::showEvent(event);
}

void TfrmDBConnDef::Prepare()
{
  // Turned off first because this can also be called on a prepared window, and the changes to
  // cbxDriver below must not reach DriverChange.
  FPrepared = false;
  cbxDriver->clear();
  for (const auto &[name, link] : FModule.GetDriverObjects())
    cbxDriver->addItem(name, link->DriverID);
  // Recent servers: the ones the definitions use, "localhost" first.
  cbxServer->clear();
  // Added first and looked up like the rest, so a definition that uses "localhost" does not list
  // it twice.
  cbxServer->addItem(QStringLiteral("localhost"));
  for (const TDbConnDef &d : FModule.ConnDefs.Items())
    if (!d.Server().isEmpty() && cbxServer->findText(d.Server()) < 0)
      cbxServer->addItem(d.Server());
  edtFile->clear();
  cbxServer->setEditText(QStringLiteral("localhost"));
  edtPort->setValue(0);
  edtDatabase->clear();
  edtUser->clear();
  edtPassword->clear();
  edtPassword->setPlaceholderText(QString());
  // Reset together with the field, else typing from an earlier opening would count as a new
  // password for this definition.
  FPasswordEdited = false;
  cbxDriver->setCurrentIndex(0);
  cbxDriver->setEnabled(true);
  const TDbConnDef *def = EditedDef();
  if (!def) {
    // An index past the end becomes -1, because DriverChange and the cbxDriver signal recognise a
    // new definition by a negative index alone.
    SelectedConnDefIndex = -1;
    DriverChange();
  } else {
    const TDriverLink *link = FModule.GetDriverLink(def->DriverID());
    // A driver this program does not know is shown as stored.
    SelectKeeping(cbxDriver, link ? cbxDriver->findData(link->DriverID) : -1, def->DriverID(),
                  def->DriverID());
    // The engine of a definition cannot change.
    cbxDriver->setEnabled(false);
    grpSettings->setEnabled(true);
    // The pages are filled here and not by DriverChange, which would put the default file or port
    // in place of the stored one.
    if (IsSqlite(link)) {
      pgcSettings->setCurrentIndex(0);
      edtFile->setText(def->Database());
      lblInstallMariaDb->hide();
    } else {
      pgcSettings->setCurrentIndex(1);
      cbxServer->setEditText(def->Server());
      // A stored port outside the box's range is shown and kept; the
      // connection refuses it naming the definition.
      SetSpinKeeping(edtPort, 0, 65535, def->Port());
      edtDatabase->setText(def->Database());
      edtUser->setText(def->UserName());
      // The password is never shown; an untouched field keeps the stored one.
      if (def->HasParam(QStringLiteral("Password")) &&
          (!def->Password().isEmpty() || !def->PasswordError.isEmpty()))
        edtPassword->setPlaceholderText(QStringLiteral("(bez zmian)"));
      // The link must be tested first, as it is null for a driver the program does not know.
      lblInstallMariaDb->setVisible(link && link->DriverID == QLatin1String("SrvMariaDbDriver"));
    }
  }
  // Set last, so that from here on the user's choice of a driver reaches DriverChange.
  FPrepared = true;
}

void TfrmDBConnDef::DriverChange()
{
  const TDriverLink *link = SelectedDriver();
  // Without a driver there is nothing to set, so the whole group is disabled until one is chosen.
  if (!link) {
    pgcSettings->setCurrentIndex(0);
    grpSettings->setEnabled(false);
    return;
  }
  grpSettings->setEnabled(true);
  if (IsSqlite(link)) {
    pgcSettings->setCurrentIndex(0);
    // Proposes the default file in the default folder inside the data folder. Changing the driver
    // away and back puts this path in again over one typed before.
    edtFile->setText(QDir(QDir(FModule.DataFolder).filePath(FModule.DefaultDBFolderName))
                         .filePath(FModule.DefaultDBFileName));
    return;
  }
  pgcSettings->setCurrentIndex(1);
  // Server defaults belong to a new definition only. Each change of the driver sets them again, so
  // a user name or password typed for another driver is cleared.
  if (SelectedConnDefIndex < 0) {
    cbxServer->setEditText(QStringLiteral("localhost"));
    edtPort->setValue(3306);
    edtDatabase->setText(QStringLiteral("kwotix3db"));
    edtUser->clear();
    edtPassword->clear();
  }
  const bool maria = link->DriverID == QLatin1String("SrvMariaDbDriver");
  lblInstallMariaDb->setVisible(maria);
  // Comes after the general default on purpose: a new MariaDB connection gets 3307 and the other
  // server drivers keep 3306.
  if (maria)
    edtPort->setValue(3307);
}

void TfrmDBConnDef::Browse()
{
  const QFileInfo current(edtFile->text());
  const QString start = FModule.DataFolder;
  QString file;
  // A save dialog serves both uses, since it accepts a name that does not exist yet. Its overwrite
  // question is turned off because choosing an existing file means using that database, not
  // replacing it.
  if (ChooseFile)
    file = ChooseFile(start, current.fileName());
  else
    file =
        QFileDialog::getSaveFileName(this, QStringLiteral("Znajdź lub utwórz plik bazy danych"),
                                     QDir(start).filePath(current.fileName()),
                                     QStringLiteral("Bazy SQLite (*.sqlite);;Wszystkie pliki (*)"),
                                     nullptr, QFileDialog::DontConfirmOverwrite);
  // Cancelling the dialog gives an empty name and leaves the field as it was.
  if (!file.isEmpty())
    edtFile->setText(QDir::toNativeSeparators(file));
}

// Writes the fields into AConnDef and throws an Exception when a needed one is missing. AskForDb
// is for the test: it allows questions and creating things on the disk or the server, while false
// only copies the values.
void TfrmDBConnDef::AssignDataToConnDef(TDbConnDef &AConnDef, bool AskForDb)
{
  const TDriverLink *link = SelectedDriver();
  if (!link)
    throw Exception(QStringLiteral("Nie określono rodzaju połączenia z bazą danych."));
  AConnDef.SetParam(QStringLiteral("DriverID"), link->DriverID);
  AConnDef.SetParam(QStringLiteral("MonitorBy"), QStringLiteral("Remote"));
  if (IsSqlite(link)) {
    const QString file = edtFile->text().trimmed();
    if (file.isEmpty())
      throw Exception(QStringLiteral("Nie podano pliku bazy danych."));
    if (AskForDb && !QFileInfo::exists(file)) {
      if (!DbAsk(KAskCreateFile.arg(file), QString(), TMsgDlgType::mtConfirmation))
        throw Exception(QStringLiteral("Brak pliku bazy danych"));
      // Only the folder is made here, so that opening the connection can create the file in it.
      QDir().mkpath(QFileInfo(file).absolutePath());
    }
    AConnDef.SetParam(QStringLiteral("Database"), file);
    AConnDef.SetParam(QStringLiteral("OpenMode"), QStringLiteral("CreateUTF16"));
    // The server settings below do not apply to a file, so the definition is finished here.
    return;
  }
  AConnDef.SetParam(QStringLiteral("User_Name"), edtUser->text());
  // A new definition, or a password the user typed, takes the field's text, even an empty one. For
  // an untouched field a password already in AConnDef stays, as in TestConnection's copy; a
  // definition without one gets it from the stored definition.
  const TDbConnDef *edited = EditedDef();
  if (!edited || FPasswordEdited)
    AConnDef.SetParam(QStringLiteral("Password"), edtPassword->text());
  else if (!AConnDef.HasParam(QStringLiteral("Password")) &&
           edited->HasParam(QStringLiteral("Password")))
    AConnDef.SetParam(QStringLiteral("Password"), edited->Password());
  AConnDef.SetParam(QStringLiteral("Server"), cbxServer->currentText().trimmed());
  AConnDef.SetParam(QStringLiteral("Port"), QString::number(edtPort->value()));
  AConnDef.SetParam(QStringLiteral("CharacterSet"), QStringLiteral("utf8"));
  AConnDef.SetParam(QStringLiteral("CreateDatabase"), QStringLiteral("0"));
  // Without the test the name goes in as typed, trimmed, and no connection is made.
  if (!AskForDb) {
    AConnDef.SetParam(QStringLiteral("Database"), edtDatabase->text().trimmed());
    return;
  }
  AssignServerDatabase(AConnDef);
}

void TfrmDBConnDef::AssignServerDatabase(TDbConnDef &AConnDef)
{
  const QString name = edtDatabase->text().trimmed();
  // Checked before connecting, so a missing name is reported without waiting for the server.
  if (name.isEmpty())
    throw Exception(QStringLiteral("Nie podano nazwy bazy danych."));
  // The test connects to the server alone and then looks for the database.
  AConnDef.SetParam(QStringLiteral("Database"), QString());
  // After this AConnDef describes the server without a database, which suits the test but not
  // storing. A definition meant for keeping is filled with AskForDb false.
  AConnDef.SetParam(QStringLiteral("ServerOnly"), QStringLiteral("1"));
  ADConnTest.SetConnDef(AConnDef);
  // Stands outside the try below: a failure to reach the server or log in goes to the caller and
  // must not lead to the question about creating the database.
  ADConnTest.Open();
  try {
    // USE succeeds only when the database exists and this user may enter it. The name is quoted as
    // an identifier because SQL takes no parameter in this place.
    ADConnTest.ExecSQL(QStringLiteral("USE ") + DbQuoteIdentifier(name));
    return;
  } catch (const EDatabaseError &) {
  }
  if (!DbAsk(KAskCreateDb.arg(name, name), QString(), TMsgDlgType::mtConfirmation))
    return;
  try {
    // utf8mb4: MySQL's utf8 holds three bytes a character and cuts the rest.
    ADConnTest.ExecSQL(QStringLiteral("CREATE DATABASE ") + DbQuoteIdentifier(name) +
                       QStringLiteral(" DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci"));
  } catch (const EDatabaseError &e) {
    // Thrown on so that the test fails and the window stays open; TestConnection then puts this
    // text into its own message.
    throw Exception(KDbCreateFailed.arg(e.Message()));
  }
  DbTell(KDbCreated.arg(name), TMsgDlgType::mtInformation);
}

void TfrmDBConnDef::TestConnection()
{
  if (!SelectedDriver())
    throw Exception(
        KTestFailed.arg(QStringLiteral("Nie określono rodzaju połączenia z bazą danych.")));
  // A copy of the edited definition, so that its stored password is tested.
  TDbConnDef test;
  if (const TDbConnDef *edited = EditedDef())
    test = *edited;
  // Renames the copy only; the stored definition keeps its name.
  test.Name = QStringLiteral("TestConnDef");
  try {
    AssignDataToConnDef(test, true);
    // For a server AssignServerDatabase has already set the definition and opened the connection.
    // A SQLite file has had neither done, so its definition is set here.
    if (!ADConnTest.Connected())
      ADConnTest.SetConnDef(test);
    ADConnTest.Open();
    ADConnTest.Close();
  } catch (const std::exception &e) {
    // Closes what the failed test may have left open. An error from this Close is dropped, so that
    // the first one, which tells the cause, reaches the user.
    try {
      ADConnTest.Close();
    } catch (const std::exception &) {
    }
    throw Exception(KTestFailed.arg(DbErrorMessage(e)));
  }
}

// OK, Anuluj and Escape all come through here, because accept() and reject() both call done. Only
// Accepted runs the test.
void TfrmDBConnDef::done(int r)
{
  if (r == QDialog::Accepted) {
    try {
      TestConnection();
    } catch (const std::exception &e) {
      DbTell(DbErrorMessage(e), TMsgDlgType::mtError, windowTitle());
      // Returning without QDialog::done keeps the window open with everything typed, ready to be
      // corrected.
      return;
    }
  }
  // A successful test has closed the connection itself; this covers the other ways out. An error
  // here must not keep the window from closing.
  try {
    ADConnTest.Close();
  } catch (const std::exception &) {
  }
  if (TSettingsManager *m = SettingsManager())
    SaveFormBounds(*m, this, true);
  // Makes the next showing load the fields again, from whatever SelectedConnDefIndex then points
  // to.
  FPrepared = false;
  QDialog::done(r);
}
