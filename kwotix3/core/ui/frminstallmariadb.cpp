/*
 * Lays out the form for a MariaDB server installation: address, service name, password, port and a
 * download-only choice. The start button only shows a notice; the others open the help topic, open
 * one of two web pages or close the window. The address is filled in at each showing, from the
 * delivered address if one was set, else from the built-in one.
 */
#include "core/ui/frminstallmariadb.h"

#include "core/settingsmanager.h"
#include "core/ui/dbmessages.h"
#include "core/ui/fieldbounds.h"
#include "core/ui/formbounds.h"
#include "core/ui/frmhtmlviewer.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

const QString TfrmInstallMariaDb::KDefaultInstallUrl = QStringLiteral(
    "https://archive.mariadb.org/mariadb-10.11.15/winx64-packages/mariadb-10.11.15-winx64.msi");
const QString TfrmInstallMariaDb::KHomePageUrl = QStringLiteral("https://mariadb.org/");
const QString TfrmInstallMariaDb::KDownloadPageUrl =
    QStringLiteral("https://mariadb.org/download/");

// Returned by reference, so a caller sets the address by assigning to the result before the window
// is shown. Being local to the function, the string exists from the first call, even one made
// while other static objects are being built.
QString &TfrmInstallMariaDb::DeliveredInstallUrl()
{
  static QString url;
  return url;
}

TfrmInstallMariaDb::TfrmInstallMariaDb(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("frmInstallMariaDb"));
  setWindowTitle(QStringLiteral("Instalacja serwera MariaDB"));
  setModal(true);
  auto *info = new QLabel(
      QStringLiteral("Kliknij [Rozpocznij] aby pobrać, zainstalować i uruchomić pakiet MariaDB."
                     "\n\nPozostaw ustawienia niezmienione aby wykonać instalację automatyczną "
                     "(zalecane)."),
      this);
  info->setWordWrap(true);
  edtUrl = new QLineEdit(this);
  edtServiceName = new QLineEdit(QStringLiteral("MariaDB"), this);
  edtPassword = new QLineEdit(this);
  edtPassword->setEchoMode(QLineEdit::Password);
  edtPassword2 = new QLineEdit(this);
  edtPassword2->setEchoMode(QLineEdit::Password);
  edtPort = new QSpinBox(this);
  // The range must come before the value: a spin box starts with a maximum of 99, which would cut
  // 3307 down to 99.
  edtPort->setRange(0, 65535);
  NameFieldValue(edtPort, QStringLiteral("instalacja:Port"), 0, 65535);
  edtPort->setValue(3307);
  chkDownloadOnly = new QCheckBox(QStringLiteral("Tylko pobierz (nie instaluj)"), this);
  pbProgress = new QProgressBar(this);
  pbProgress->setValue(0);
  auto *form = new QFormLayout;
  form->addRow(QStringLiteral("Adres pobierania"), edtUrl);
  form->addRow(QStringLiteral("Nazwa usługi"), edtServiceName);
  form->addRow(QStringLiteral("Nadaj hasło administratora"), edtPassword);
  form->addRow(QStringLiteral("Ponownie hasło"), edtPassword2);
  form->addRow(QStringLiteral("Port"), edtPort);
  form->addRow(chkDownloadOnly);
  form->addRow(pbProgress);

  btnHomePage = new QPushButton(QStringLiteral("Odwiedź stronę twórców serwera MariaDB"), this);
  btnDownloadPage = new QPushButton(QStringLiteral("Przejdź na stronę pobierania"), this);
  btnStart = new QPushButton(QStringLiteral("Rozpocznij"), this);
  btnHelp = new QPushButton(QStringLiteral("Pomoc"), this);
  btnClose = new QPushButton(QStringLiteral("Zamknij"), this);
  // Buttons in a dialog are auto-default, so without this Enter in a text field would press one of
  // them.
  for (QPushButton *b : {btnHomePage, btnDownloadPage, btnStart, btnHelp, btnClose})
    b->setAutoDefault(false);
  auto *links = new QHBoxLayout;
  links->addWidget(btnHomePage);
  links->addWidget(btnDownloadPage);
  links->addStretch();
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(btnHelp);
  buttons->addStretch();
  buttons->addWidget(btnStart);
  buttons->addWidget(btnClose);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(info);
  layout->addLayout(form);
  layout->addLayout(links);
  layout->addLayout(buttons);
  resize(520, 340);

  connect(btnStart, &QPushButton::clicked, this, [this] {
    DbTell(QStringLiteral("Wyłączone w tej wersji"), TMsgDlgType::mtInformation, windowTitle());
  });
  connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(QStringLiteral("DbMariaDb")); });
  connect(btnHomePage, &QPushButton::clicked, this, [this] { Open(KHomePageUrl); });
  connect(btnDownloadPage, &QPushButton::clicked, this, [this] { Open(KDownloadPageUrl); });
  connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
  // Runs after resize(), so that the 520 x 340 set there cannot overwrite what is loaded.
  if (TSettingsManager *m = SettingsManager())
    LoadFormBounds(*m, this, true);
}

TfrmInstallMariaDb::~TfrmInstallMariaDb()
{
  // The dialog part of the object is still whole in this destructor, so its geometry can still be
  // read.
  if (TSettingsManager *m = SettingsManager())
    SaveFormBounds(*m, this, true);
}

void TfrmInstallMariaDb::showEvent(QShowEvent *event)
{
  // Read at each showing, so a changed delivered address takes effect without a new window, and an
  // address typed earlier is replaced.
  const QString delivered = DeliveredInstallUrl();
  edtUrl->setText(delivered.isEmpty() ? KDefaultInstallUrl : delivered);
  // setText() leaves the cursor at the end; moving it back shows the start of a long address.
  edtUrl->setCursorPosition(0);
  QDialog::showEvent(event);
}

void TfrmInstallMariaDb::Open(const QString &Url)
{
  // When OpenUrl is set it takes the place of the desktop's own way of opening addresses.
  if (OpenUrl)
    OpenUrl(Url);
  else
    QDesktopServices::openUrl(QUrl(Url));
}
