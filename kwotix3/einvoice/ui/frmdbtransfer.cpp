/*
 * Runs a database transfer from a dialog whose widgets are built in code. The start button calls
 * the transfer object synchronously, so the click handler stays on the stack until the run ends.
 * Meanwhile the object reports back through callbacks that write the log, the status line and the
 * progress bar, and one more callback pumps Qt's events so that the window can repaint and take a
 * click on the cancel button. Cancelling just sets a flag on the transfer object.
 */
#include "einvoice/ui/frmdbtransfer.h"

#include "core/pathtool.h"
#include "core/settingsmanager.h"
#include "platform/registry.h"
#include "shell/messagedlg.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

TfrmDbTransfer::TfrmDbTransfer(TAppDataModule &App, TKwotixDataModule &Older, QWidget *parent)
    : QDialog(parent), FTransfer(App, Older)
{
  setObjectName(QStringLiteral("frmDbTransfer"));
  setWindowTitle(QStringLiteral("Transfer danych"));
  resize(640, 480);
  auto *v = new QVBoxLayout(this);
  lblStatus = new QLabel(QStringLiteral("Aby rozpocząć kliknij [Transferuj]."), this);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  QFont bold = lblStatus->font();
  bold.setBold(true);
  lblStatus->setFont(bold);
  v->addWidget(lblStatus);
  v->addWidget(new QLabel(QStringLiteral("Ostatnio używany folder bazy danych:"), this));
  auto *pathRow = new QHBoxLayout;
  edtPath = new QLineEdit(DefaultDbPath(), this);
  edtPath->setObjectName(QStringLiteral("edtPath"));
  btnPath = new QToolButton(this);
  btnPath->setText(QStringLiteral("…"));
  btnPath->setToolTip(QStringLiteral("Wybierz folder bazy danych"));
  pathRow->addWidget(edtPath, 1);
  pathRow->addWidget(btnPath);
  v->addLayout(pathRow);
  v->addWidget(new QLabel(
      QStringLiteral(
          "Rejestr czynności (Po zakończeniu transferu możesz skopiować poniższe informacje)"),
      this));
  mmoLog = new QPlainTextEdit(this);
  mmoLog->setObjectName(QStringLiteral("mmoLog"));
  mmoLog->setReadOnly(true);
  mmoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  v->addWidget(mmoLog, 1);
  pgbProgress = new QProgressBar(this);
  // A range of 0 to 0 would make Qt draw a moving busy bar, so the idle bar gets 0 to 1.
  pgbProgress->setRange(0, 1);
  pgbProgress->setValue(0);
  v->addWidget(pgbProgress);
  auto *buttons = new QHBoxLayout;
  btnTransfer = new QPushButton(QStringLiteral("Transferuj"), this);
  btnCancel = new QPushButton(QStringLiteral("Anuluj"), this);
  btnCopy = new QPushButton(QStringLiteral("Kopiuj"), this);
  btnClose = new QPushButton(QStringLiteral("Zamknij"), this);
  btnCancel->setEnabled(false);
  buttons->addWidget(btnTransfer);
  buttons->addWidget(btnCancel);
  buttons->addStretch(1);
  buttons->addWidget(btnCopy);
  buttons->addWidget(btnClose);
  v->addLayout(buttons);

  connect(btnTransfer, &QPushButton::clicked, this, &TfrmDbTransfer::btnTransferClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmDbTransfer::btnCancelClick);
  connect(btnCopy, &QPushButton::clicked, this, &TfrmDbTransfer::btnCopyClick);
  connect(btnPath, &QToolButton::clicked, this, &TfrmDbTransfer::btnPathClick);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

  // The callbacks may capture this because FTransfer is a member: it is destroyed before the base
  // class deletes the child widgets they use.
  FTransfer.OnLogLine = [this](const QString &line) { mmoLog->appendPlainText(line); };
  FTransfer.OnLogReset = [this](const QStringList &lines) {
    mmoLog->setPlainText(lines.join(u'\n'));
  };
  FTransfer.OnStatus = [this](const QString &text) { lblStatus->setText(text); };
  // QProgressBar ignores a value outside its range, so pos is cut to the maximum: 7 of 5 shows as
  // 5 of 5. A max of 0 becomes 1, which keeps the bar from turning into a busy indicator.
  FTransfer.OnProgress = [this](int pos, int max) {
    pgbProgress->setRange(0, qMax(max, 1));
    pgbProgress->setValue(qMin(pos, qMax(max, 1)));
  };
  // A click on "Anuluj" can be handled during a run only when events are pumped, since
  // btnTransferClick has not yet returned to the event loop.
  FTransfer.ProcessMessages = [] { QCoreApplication::processEvents(); };
  if (TSettingsManager *m = SettingsManager())
    FTransfer.RegMain = &m->RegMain();
  // The file name is appended without a separator, so the folder must already end with one.
  FTransfer.LogFileName = PathTool().LocalAppData() + QStringLiteral("transferlog.txt");
}

TfrmDbTransfer::~TfrmDbTransfer() = default;

// The data folder is worked out first and the registry value, if there is one, replaces it. Each
// source has its own try block, so a failure in one does not lose the other's result; when both
// fail the path is empty and the user has to choose.
QString TfrmDbTransfer::DefaultDbPath()
{
  QString path;
  try {
    path =
        TPathTool::PrepareLocalAppDataPath(QStringLiteral("Tervane"), QStringLiteral("Kwotix 2")) +
        QStringLiteral("BazaDanych");
  } catch (const std::exception &) {
    path.clear();
  }
  try {
    TRegistry reg;
    if (reg.OpenKeyReadOnly(QStringLiteral("Software\\TERVANE\\Kwotix3")) &&
        reg.ValueExists(QStringLiteral("DBPath")))
      path = reg.ReadString(QStringLiteral("DBPath"));
  } catch (const std::exception &) {
    // a value of another kind is no folder
  }
  return path;
}

void TfrmDbTransfer::showEvent(QShowEvent *e)
{
  QDialog::showEvent(e);
  // Centres on the screen area left free by the taskbar. With 1920 x 1040 free and a 640 x 480
  // dialog this is (959, 519) - (319, 239) = (640, 280).
  if (QScreen *s = screen())
    move(s->availableGeometry().center() - rect().center());
}

void TfrmDbTransfer::btnTransferClick()
{
  // Said before anything starts: the transfer keeps the older ids.
  QString notEmpty;
  try {
    notEmpty = FTransfer.NotEmptyError();
  } catch (const std::exception &) {
    // the run below logs what the database says
  }
  if (!notEmpty.isEmpty()) {
    MessageDlgs().bsMessageDlg(notEmpty, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, windowTitle());
    return;
  }
  mmoLog->clear();
  // Disabled before the run, because the pumped events could otherwise deliver a second click and
  // start a transfer inside the running one.
  btnTransfer->setEnabled(false);
  edtPath->setEnabled(false);
  btnPath->setEnabled(false);
  btnCancel->setEnabled(true);
  const bool ok = FTransfer.Transfer(edtPath->text().trimmed());
  btnCancel->setEnabled(false);
  // The start controls come back only when Transfer returned false; after a success they stay
  // disabled for the life of this dialog.
  if (!ok) {
    btnTransfer->setEnabled(true);
    edtPath->setEnabled(true);
    btnPath->setEnabled(true);
  }
}

void TfrmDbTransfer::btnCopyClick()
{
  // The selection only shows the user what was copied; the clipboard text is read from the whole
  // log.
  mmoLog->selectAll();
  QApplication::clipboard()->setText(mmoLog->toPlainText());
}

void TfrmDbTransfer::btnPathClick()
{
  // A typed folder that does not exist is not passed on; the chooser then opens at its own default
  // place.
  const QString start = QDir(edtPath->text()).exists() ? edtPath->text() : QString();
  const QString dir =
      QFileDialog::getExistingDirectory(this, QStringLiteral("Wybierz folder bazy danych"), start);
  // An empty result means the chooser was cancelled, and the path typed before is kept.
  if (!dir.isEmpty())
    edtPath->setText(QDir::toNativeSeparators(dir));
}
