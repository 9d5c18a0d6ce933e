/*
 * Shows a frameless window with the program's version, library licences, home page and KSeF
 * environment, closed by a click. The constructor builds the labels once, while the environment
 * line is filled again at each show from the main database settings. Clicks on labels pass through
 * the event filter and clicks on the bare background through mousePressEvent; both close the
 * dialog, except that the website label opens the page instead.
 */
#include "shell/ui/frmaboutbox.h"

#include "core/dbsettingsmanager.h"
#include "shell/shelllinks.h"

#include "shell/ui/shellopen.h"
#include "shell/ui/windowplace.h"
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const QColor KFrame(0, 78, 221);

// The parent owns the label; it is returned so that the caller can name, align or keep it.
QLabel *AddLabel(QVBoxLayout *l, QWidget *parent, const QString &text, const QString &style)
{
  auto *lbl = new QLabel(text, parent);
  lbl->setStyleSheet(style);
  lbl->setWordWrap(true);
  l->addWidget(lbl);
  return lbl;
}
} // namespace

TfrmAboutBox::TfrmAboutBox(QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog)
{
  setObjectName(QStringLiteral("frmAboutBox"));
  InfoExe.ExeName = QCoreApplication::applicationFilePath();
  InfoExe.Execute();
  // When the executable yields no file version, the program's own version text is used, and the
  // numbers below are parsed from whichever was found.
  if (InfoExe.FileVersion.isEmpty())
    InfoExe.FileVersion = ProgramFileVersion();
  const TVersionNumbers v = TVersionNumbers::FromFileVersion(InfoExe.FileVersion);
  VersionMajor = v.VersionMajor;
  VersionMinor = v.VersionMinor;
  VersionBuild = v.VersionBuild;
  VersionString = v.VersionString;
  ShortVersionInfo = v.ShortVersionInfo;
  const QString title = QApplication::applicationDisplayName().isEmpty()
                            ? QStringLiteral("Kwotix 3")
                            : QApplication::applicationDisplayName();
  setWindowTitle(title + QStringLiteral(" - O programie"));

  const QString blue = QStringLiteral("color: rgb(0,78,221); background: transparent;");
  const QString white = QStringLiteral("color: white; background: transparent;");
  auto *l = new QVBoxLayout(this);
  l->setContentsMargins(24, 20, 24, 16);
  auto *name = AddLabel(l, this, QStringLiteral("Kwotix 3"),
                        white + QStringLiteral("font-size: 22pt; font-weight: bold;"));
  name->setObjectName(QStringLiteral("lblProduct"));
  lblVersion = AddLabel(l, this, QStringLiteral("Wersja: ") + VersionString,
                        blue + QStringLiteral("font-size: 12pt; font-weight: bold;"));
  lblVersion->setObjectName(QStringLiteral("lblVersion"));
  AddLabel(l, this, QStringLiteral("Gotowy na KSeF"),
           blue + QStringLiteral("font-size: 12pt; font-weight: bold;"))
      ->setObjectName(QStringLiteral("lblKsefReady"));
  AddLabel(l, this,
           QStringLiteral("Program korzysta z bibliotek:\n"
                          "sqlite3 (domena publiczna)\n"
                          "OpenSSL: libssl i libcrypto (licencja Apache 2.0)\n"
                          "libmariadb - MariaDB Connector/C (licencja LGPL 2.1)\n"
                          "Qt 6 (licencja LGPL 3)"),
           white);
  AddLabel(l, this, QStringLiteral("Strona domowa i pomoc techniczna:"), white);
  lblWebsite =
      AddLabel(l, this, HomePageUrl(), white + QStringLiteral("text-decoration: underline;"));
  lblWebsite->setObjectName(QStringLiteral("lblWebsite"));
  lblWebsite->setCursor(Qt::PointingHandCursor);
  // Created empty to hold its place in the layout; UpdateKsefLine gives it its text.
  lblKsefEnv = AddLabel(l, this, QString(), white);
  lblKsefEnv->setObjectName(QStringLiteral("lblKsefEnv"));
  lblOK = AddLabel(l, this, QStringLiteral("OK"), white + QStringLiteral("font-weight: bold;"));
  lblOK->setObjectName(QStringLiteral("lblOK"));
  lblOK->setAlignment(Qt::AlignRight);
  // This must follow the last AddLabel, because findChildren returns only labels that exist by
  // now. A label added later would miss the filter.
  for (QLabel *lbl : findChildren<QLabel *>())
    lbl->installEventFilter(this);
  setFixedSize(460, 360);
}

void TfrmAboutBox::UpdateKsefLine()
{
  // Cleared before the early return, so a dialog shown again without a database or without the
  // setting does not keep the previous environment.
  lblKsefEnv->clear();
  TDbSettingsManager *m = DbSettingsManager();
  TDBSettings *db = m ? m->DbMain() : nullptr;
  if (!db || !db->Exists(QStringLiteral("KsefEnvironment")))
    return;
  const QString env = db->GetString(QStringLiteral("KsefEnvironment"));
  QString name = env;
  // With no hook assigned, name keeps the raw identifier.
  if (KsefEnvironmentNameHook()) {
    try {
      name = KsefEnvironmentNameHook()(env);
    } catch (const std::exception &) {
      name = env; // an edited setting; shown as it stands
    }
  }
  lblKsefEnv->setText(QStringLiteral("Środowisko KSeF: ") + name);
}

void TfrmAboutBox::showEvent(QShowEvent *event)
{
  // Reading the setting here rather than in the constructor lets a reused dialog follow a changed
  // environment.
  UpdateKsefLine();
  QDialog::showEvent(event);
}

int TfrmAboutBox::ShowModalOver(QWidget *mainWindow)
{
  CenterOver(this, mainWindow);
  return exec();
}

void TfrmAboutBox::paintEvent(QPaintEvent *)
{
  QPainter p(this);
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, QColor(33, 218, 4));
  g.setColorAt(1, QColor(22, 128, 255));
  p.fillRect(rect(), g);
  p.setPen(KFrame);
  // A one-pixel pen draws the right and bottom edges one pixel past the rectangle's size, so both
  // are reduced by 1: at 460 x 360 the frame covers columns 0 to 459 and rows 0 to 359.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TfrmAboutBox::mousePressEvent(QMouseEvent *event)
{
  accept();
  event->accept();
}

bool TfrmAboutBox::eventFilter(QObject *watched, QEvent *event)
{
  if (event->type() == QEvent::MouseButtonPress) {
    if (watched == lblWebsite)
      ShellOpenUrl(QUrl(HomePageUrl()));
    else
      accept();
    // Ends the press here. Passed on, a click on the website label could reach the dialog's
    // mousePressEvent and close it as well.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
