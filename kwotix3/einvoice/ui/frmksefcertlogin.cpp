/*
 * Lets the user pick the certificate a KSeF login signs with, and import certificates, attach
 * private key files and remove certificates. Reload reads CertList and RefreshList draws it; a
 * row's number equals the item's index in CertList, and Selected depends on that. Import and
 * removal go through FClient and end in a Reload even when the client throws, while attaching a
 * key changes the item here and saves the list. The result is left in SelectedCertThumbprint and
 * the two path fields for the caller to read. The action buttons and showEvent run their work
 * through Guarded, so a handler may throw and the user gets a box.
 */
#include "einvoice/ui/frmksefcertlogin.h"

#include "core/datetimeconv.h"
#include "core/exception.h"
#include "core/pathtool.h"
#include "core/settingsmanager.h"
#include "core/ui/waitbox.h"
#include "core/userfile.h"
#include "einvoice/ksefclient.h"
#include "einvoice/pkcs12file.h"
#include "shell/messagedlg.h"
#include "shell/ui/windowplace.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

#include <atomic>
#include <exception>

namespace {

const QString KCaption = QStringLiteral("Certyfikaty KSeF zainstalowane w systemie");
const QString KNoThumbprint = QStringLiteral("Brak sygnatury certyfikatu. Nie można kontynuować.");
const QString KSettingsHint = QStringLiteral(
    " Spróbuj poprawić ustawienia w menu (Plik -> Ustawienia -> Sprzedawca -> KSeF).");

// An empty or unknown type becomes "---"; bsSkinButton1Click refuses such a certificate for a
// login.
QString TypeLabel(const QString &t)
{
  if (t == QLatin1String("Authentication"))
    return QStringLiteral("Uwierzytelnianie");
  if (t == QLatin1String("Offline"))
    return QStringLiteral("Offline");
  return QStringLiteral("---");
}

} // namespace

TfrmKsefCertLogin::TfrmKsefCertLogin(TKsefClient &Client, QWidget *MainWindow,
                                     const QString &CertFile)
    : QDialog(MainWindow), FClient(Client), FMainWindow(MainWindow)
{
  setObjectName(QStringLiteral("frmKsefCertLogin"));
  setWindowTitle(KCaption);
  CertList = std::make_unique<TKsefCertList>(
      CertFile.isEmpty() ? PathTool().LocalAppData() + QStringLiteral("cert.dat") : CertFile,
      &FClient);

  auto *top = new QVBoxLayout(this);
  auto *box = new QGroupBox(QStringLiteral("Lista certyfikatów KSeF"), this);
  auto *bl = new QVBoxLayout(box);
  lsbCerts = new QListWidget(box);
  lsbCerts->setIconSize(QSize(32, 32));
  lsbCerts->setWordWrap(true);
  bl->addWidget(lsbCerts);
  top->addWidget(box, 1);
  top->addWidget(new QLabel(QStringLiteral("Szczegóły certyfikatu"), this));

  auto *tools = new QHBoxLayout;
  btnCertImport = new QPushButton(QStringLiteral("Importuj certyfikat"), this);
  btnAddKey = new QPushButton(QStringLiteral("Dodaj klucz prywatny"), this);
  btnCertDelete = new QPushButton(QStringLiteral("Usuń certyfikat"), this);
  for (QPushButton *b : {btnCertImport, btnAddKey, btnCertDelete})
    tools->addWidget(b);
  tools->addStretch(1);
  top->addLayout(tools);
  auto *bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bsSkinButton1 = new QPushButton(QStringLiteral("Użyj wybranego certyfikatu"), this);
  bsSkinButton2 = new QPushButton(QStringLiteral("Anuluj"), this);
  bottom->addWidget(bsSkinButton1);
  bottom->addWidget(bsSkinButton2);
  top->addLayout(bottom);

  connect(lsbCerts, &QListWidget::itemClicked, this, [this] { lsbCertsItemClick(); });
  connect(bsSkinButton1, &QPushButton::clicked, this, [this] {
    Guarded([this] { bsSkinButton1Click(); });
    accept();
  });
  connect(bsSkinButton2, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnCertDelete, &QPushButton::clicked, this,
          [this] { Guarded([this] { btnCertDeleteClick(); }); });
  connect(btnAddKey, &QPushButton::clicked, this,
          [this] { Guarded([this] { btnAddKeyClick(); }); });
  connect(btnCertImport, &QPushButton::clicked, this,
          [this] { Guarded([this] { ImportCertificate(); }); });

  // ChooseFile and AskPassword are replaceable members, so the handlers below must ask through
  // them and not open dialogs of their own.
  ChooseFile = [this](const QString &title, const QString &dir) {
    QFileDialog dlg(this, title, dir, QStringLiteral("Wszystkie pliki (*.*) (*)"));
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setLabelText(QFileDialog::Accept, QStringLiteral("Wybierz"));
    return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()
               ? dlg.selectedFiles().first()
               : QString();
  };
  // The caller's string is written only after OK; on a cancel it stays as it was.
  AskPassword = [this](QString &pwd) {
    bool ok = false;
    const QString p =
        QInputDialog::getText(this, QStringLiteral("Podaj hasło"), QStringLiteral("Hasło:"),
                              QLineEdit::Password, QString(), &ok);
    if (ok)
      pwd = p;
    return ok;
  };
  resize(640, 480);
}

TfrmKsefCertLogin::~TfrmKsefCertLogin() = default;

// An exception must not leave a Qt event handler, hence Guarded: if the list fails to load, a box
// says so and the window stays usable.
void TfrmKsefCertLogin::showEvent(QShowEvent *e)
{
  QDialog::showEvent(e);
  CenterOver(this, FMainWindow);
  Guarded([this] { Reload(); });
}

void TfrmKsefCertLogin::Warn(const QString &Msg)
{
  MessageDlgs().bsMessageDlg(Msg, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK}, KCaption);
}

// Exception is caught first for the text of its own Message(); others derived from std::exception
// give what(), read as UTF-8. The failure ends here, so code after a Guarded call runs in both
// cases.
void TfrmKsefCertLogin::Guarded(const std::function<void()> &Work)
{
  try {
    Work();
  } catch (const Exception &e) {
    MessageDlgs().bsMessageDlg(e.Message(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, KCaption);
  } catch (const std::exception &e) {
    MessageDlgs().bsMessageDlg(QString::fromUtf8(e.what()), TMsgDlgType::mtError,
                               {TMsgDlgBtn::mbOK}, KCaption);
  }
}

// Reads the list anew, so take an item pointer from Selected again after this call and copy
// beforehand what is still needed, as btnCertDeleteClick does with the thumbprint.
void TfrmKsefCertLogin::Reload()
{
  CertList->Load();
  RefreshList();
}

// Draws what CertList holds in memory without loading it, which lets btnAddKeyClick show a changed
// item at once. Rows must be added in index order with none skipped, or Selected would return the
// wrong certificate.
void TfrmKsefCertLogin::RefreshList()
{
  lsbCerts->clear();
  const QIcon icon = style()->standardIcon(QStyle::SP_FileDialogContentsView);
  int select = 0;
  for (int i = 0; i < CertList->Count(); ++i) {
    TKsefCertItem &c = *CertList->GetItemObject(i);
    // A missing type is guessed from the common name, case-sensitively, and written into the item
    // itself. bsSkinButton1Click tests that same field, so a certificate without a type whose name
    // contains "uwierzytelnienie" can be used for a login.
    if (c.certType.isEmpty()) {
      if (c.commonName.contains(QLatin1String("uwierzytelnienie")))
        c.certType = QStringLiteral("Authentication");
      else if (c.commonName.contains(QLatin1String("offline")))
        c.certType = QStringLiteral("Offline");
    }
    const QString title = c.name + QStringLiteral("  (") + c.certificateSerialNumber +
                          QStringLiteral(")  Typ: ") + TypeLabel(c.certType);
    const QString caption = QStringLiteral("Podmiot: ") + c.commonName +
                            QStringLiteral("\nOkres ważności: ") + kwdt::DateText(c.validFrom) +
                            QStringLiteral(" - ") + kwdt::DateText(c.validTo) +
                            QStringLiteral("\nStatus: ") + KsefCertStatusLabel(c.status);
    auto *item = new QListWidgetItem(icon, title + QLatin1Char('\n') + caption, lsbCerts);
    item->setData(Qt::UserRole, i);
    // The row of the default serial gets selected: if the third certificate matches, select
    // becomes 2. With no default, or one that is no longer listed, row 0 stays the choice.
    if (!CertList->DefaultCertSerialNumber.isEmpty() &&
        c.certificateSerialNumber == CertList->DefaultCertSerialNumber)
      select = i;
  }
  if (lsbCerts->count() > 0)
    lsbCerts->setCurrentRow(select);
}

// Null when no row is current, as in an empty list; each handler checks for that before it uses
// the item.
TKsefCertItem *TfrmKsefCertLogin::Selected()
{
  const int row = lsbCerts->currentRow();
  return row >= 0 ? CertList->GetItemObject(row) : nullptr;
}

void TfrmKsefCertLogin::lsbCertsItemClick()
{
  if (TKsefCertItem *c = Selected()) {
    SelectedCertPath = c->certPath;
    SelectedKeyPath = c->keyPath;
  }
}

// The thumbprint is cleared first and set only after both checks, so every early return leaves it
// empty for the caller.
void TfrmKsefCertLogin::bsSkinButton1Click()
{
  SelectedCertThumbprint.clear();
  TKsefCertItem *c = Selected();
  if (!c)
    return;
  if (c->thumbprint.isEmpty()) {
    Warn(KNoThumbprint);
    return;
  }
  if (c->certType != QLatin1String("Authentication")) {
    Warn(QStringLiteral("Ten certyfikat nie jest do uwierzytelniania. Nie można kontynuować."));
    return;
  }
  SelectedCertThumbprint = c->thumbprint;
  CertList->DefaultCertSerialNumber = c->certificateSerialNumber;
  // The choice is the default of the next login too.
  CertList->Save();
}

// The thumbprint is taken from the item before the question and passed on as a copy, so the
// removal does not depend on the item outliving the Reload.
void TfrmKsefCertLogin::btnCertDeleteClick()
{
  SelectedCertThumbprint.clear();
  TKsefCertItem *c = Selected();
  if (!c)
    return;
  if (c->thumbprint.isEmpty()) {
    Warn(KNoThumbprint);
    return;
  }
  SelectedCertThumbprint = c->thumbprint;
  if (MessageDlgs().bsMessageDlg(
          QStringLiteral("Nastapi odinstalowanie wybranego certyfikatu. Kontynuować?"),
          TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, KCaption) != mrYes)
    return;
  // The list is read again after a failure too, so it shows what the store really holds; the
  // rethrown error then reaches the user through Guarded.
  try {
    FClient.TaskRemoveCert(SelectedCertThumbprint);
  } catch (...) {
    Reload();
    throw;
  }
  Reload();
}

void TfrmKsefCertLogin::btnAddKeyClick()
{
  TKsefCertItem *c = Selected();
  if (!c)
    return;
  SelectedCertPath = c->certPath;
  SelectedKeyPath = c->keyPath;
  const QString key = ChooseFile(QStringLiteral("Wybierz klucz prywatny"), c->certPath);
  if (key.isEmpty() || !Readable(key))
    return;
  TSettingsManager *m = SettingsManager();
  // No settings manager, no such value and a value of blanks all end as an empty folder, which
  // gets its own warning below, apart from that for a path that is no folder.
  const QString folder = m && m->RegMain().Exists(QStringLiteral("KsefCertFolder"))
                             ? m->RegMain().GetString(QStringLiteral("KsefCertFolder")).trimmed()
                             : QString();
  if (folder.isEmpty()) {
    Warn(QStringLiteral("Nie podano ścieżki folderu certyfikatów.") + KSettingsHint);
    return;
  }
  if (!QFileInfo(folder).isDir()) {
    Warn(QStringLiteral("Ścieżka folderu certyfikatów jest niepoprawna.") + KSettingsHint);
    return;
  }
  // The serial comes from outside: only hex digits may name a file there.
  static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{1,64}$"));
  if (!hex.match(c->certificateSerialNumber).hasMatch()) {
    Warn(QStringLiteral("Numer seryjny certyfikatu nie może być nazwą pliku klucza: ") +
         c->certificateSerialNumber);
    return;
  }
  const QString target = QDir(folder).filePath(c->certificateSerialNumber + QStringLiteral(".key"));
  MessageDlgs().bsMessageDlg(QStringLiteral("Kopiowanie klucza do: ") + target,
                             TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, KCaption);
  // QFile::copy does not overwrite either; testing first gives a message that names the file in
  // the way.
  if (QFileInfo::exists(target)) {
    Warn(QStringLiteral("Dodanie pliku klucza prywatnego nieudane. Błąd:\nPlik już istnieje: ") +
         target);
    return;
  }
  QFile src(key);
  if (!src.copy(target)) {
    Warn(QStringLiteral("Dodanie pliku klucza prywatnego nieudane. Błąd:\n") + src.errorString());
    return;
  }
  // A private key is for its owner only.
  QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // The item gets its new path only once the copy is in place, so a failed copy leaves the old
  // keyPath standing. Save comes before RefreshList, which redraws from memory and writes nothing
  // to disk.
  c->keyPath = target;
  SelectedKeyPath = target;
  CertList->Save();
  RefreshList();
}

bool TfrmKsefCertLogin::Readable(const QString &File)
{
  // govlink reads a pipe it is given to its end, and a copy waits on one:
  // a file picked here must be a file.
  try {
    RefuseNonRegularFile(File);
    return true;
  } catch (const Exception &e) {
    Warn(e.Message());
    return false;
  }
}

// The work captures its locals by reference, and read is looked at only after RunBehindWaitBox has
// returned. A failure in the work comes back as an exception_ptr and is rethrown here, so callers
// see it as from a plain call. The box belongs to the main window while this dialog is not
// visible.
TPkcs12Serial TfrmKsefCertLogin::ReadBundle(const QString &Path, const QString &Password)
{
  std::atomic_bool cancel = false;
  TPkcs12Serial read;
  const std::exception_ptr failure = RunBehindWaitBox(
      isVisible() ? this : FMainWindow, cancel,
      {QStringLiteral("Odczyt certyfikatu"), QStringLiteral("Odczytywanie pliku certyfikatu…"),
       QStringLiteral("Przerywanie odczytu…")},
      [&] {
        const auto stop = [&cancel] { return cancel.load(); };
        read =
            ReadPkcs12 ? ReadPkcs12(Path, Password, stop) : ReadPkcs12Serial(Path, Password, stop);
      });
  if (failure)
    std::rethrow_exception(failure);
  // The user's cancel wins over whatever the read gave, even if it finished just before the cancel
  // was seen.
  if (cancel)
    read.Read = TPkcs12Read::Cancelled;
  return read;
}

// Finds the serial number first, from govlink or else from the PKCS#12 bundle, refuses one already
// listed, then asks for a key file where one may be needed and installs. Leaving a file choice
// ends the import without a message.
void TfrmKsefCertLogin::ImportCertificate()
{
  // No file is asked for that could not be installed.
  FClient.CheckKeyring();
  const QString cert = ChooseFile(QStringLiteral("Wybierz certyfikat"), PathTool().Documents());
  if (cert.isEmpty() || !Readable(cert))
    return;
  FClient.TaskLoadCert(cert);
  const TKsefResponse &r = FClient.Parser().Response;
  QString serial, keyFile, password;
  bool pkcs12 = false;
  if (r.Success && r.Status == QLatin1String("ok")) {
    serial = FClient.Parser().FileCertificate.certificateSerialNumber;
  } else {
    // govlink reads certificate files only; a PKCS#12 bundle is looked into
    // here, under its password, which installing it needs as well.
    TPkcs12Serial read = ReadBundle(cert, password);
    if (read.Read == TPkcs12Read::WrongPassword || read.Read == TPkcs12Read::Undecryptable) {
      if (!AskPassword(password))
        return;
      read = ReadBundle(cert, password);
    }
    // Left by the user: nothing to say.
    if (read.Read == TPkcs12Read::Cancelled)
      return;
    if (read.Read != TPkcs12Read::Ok) {
      Warn(read.Message);
      return;
    }
    serial = read.Serial;
    pkcs12 = true;
  }
  // The duplicate check needs the store's present content, so the list is reloaded before the
  // search and not taken as last shown.
  Reload();
  if (CertList->FindByCertSerialNumber(serial) >= 0) {
    Warn(QStringLiteral("Certyfikat o takim numerze seryjnym już jest dodany."));
    return;
  }
  // A PKCS#12 file holds its own key.
  if (!pkcs12 &&
      MessageDlgs().bsMessageDlg(
          QStringLiteral("Czy do tego certyfikatu jest oddzielny plik klucza prywatnego?"),
          TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, KCaption) == mrYes) {
    // Answering Yes and then choosing no file stops the import; it does not go on without the key.
    keyFile = ChooseFile(QStringLiteral("Wybierz klucz prywatny"), QFileInfo(cert).absolutePath());
    if (keyFile.isEmpty() || !Readable(keyFile))
      return;
    // A cancelled password is no reason to stop: the import goes on with an empty one, for a key
    // file that has none. Clearing it also covers a replaced AskPassword that wrote to the string
    // before giving false.
    if (!AskPassword(password))
      password.clear();
  }
  // govlink's store here keeps the key under its own data key and never
  // asks the user to confirm a use of it: there is nothing to choose.
  try {
    // As with removal, the list is reloaded on both ways out, so it matches the store even if the
    // import failed.
    FClient.TaskImportCert(cert, keyFile, password, false);
  } catch (...) {
    Reload();
    throw;
  }
  Reload();
}
