/*
 * Builds the signing window and runs it from the challenge to the chosen signed file. Before
 * showing it, the caller sets XmlFile and ChallengeTime; showEvent then fills in the file name,
 * and a timer works out the remaining time anew on each tick. Step 1 opens the signing page in the
 * browser. Step 2 picks a file, checks it, stores its path in SignedFile and accepts the dialog.
 * Cancelling rejects it, and nothing is sent from here: sending the signed file is left to the
 * caller.
 */
#include "einvoice/ui/frmksefpzlogin.h"

#include "core/datetimeconv.h"
#include "core/pathtool.h"
#include "core/settingsmanager.h"
#include "core/ui/frmhtmlviewer.h"
#include "core/userfile.h"
#include "platform/localdatetime.h"
#include "shell/messagedlg.h"
#include "shell/ui/shellopen.h"
#include "shell/ui/windowplace.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Ends with a slash because kSignPath, which has none in front, is appended to it directly.
const char kDefaultSignHost[] = "https://www.gov.pl/web/gov/";
const char kSignPath[] = "podpisz-dokument-elektronicznie/";

// Word wrap lets the long instructions follow the width of the window instead of widening it. The
// label belongs to the parent, so callers need not delete it.
QLabel *Text(const QString &t, QWidget *parent, bool bold = false)
{
  auto *l = new QLabel(t, parent);
  l->setWordWrap(true);
  if (bold) {
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
  }
  return l;
}

} // namespace

// The setting replaces only the host part; kSignPath is appended in either case. A missing value,
// one without the https scheme or the bare scheme (exactly 8 characters, so not above 8) leaves
// the default host. A missing final slash is added, so the two parts join with exactly one.
QString TfrmKsefPZLogin::SignServiceUrl()
{
  QString host = QString::fromLatin1(kDefaultSignHost);
  if (TSettingsManager *m = SettingsManager();
      m && m->RegMain().Exists(QStringLiteral("KsefSignServiceUrl"))) {
    const QString v = m->RegMain().GetString(QStringLiteral("KsefSignServiceUrl")).trimmed();
    if (v.startsWith(QLatin1String("https://")) && v.size() > 8)
      host = v.endsWith(QLatin1Char('/')) ? v : v + QLatin1Char('/');
  }
  return host + QLatin1String(kSignPath);
}

// Lays out the texts and both steps from top to bottom, then connects the buttons and starts the
// timer. XmlFile is not read here, as the caller may still change it before the window is shown.
TfrmKsefPZLogin::TfrmKsefPZLogin(QWidget *MainWindow) : QDialog(MainWindow), FMainWindow(MainWindow)
{
  setObjectName(QStringLiteral("frmKsefPZLogin"));
  setWindowTitle(QStringLiteral(
      "KSeF - uwierzytelnianie podpisem elektronicznym (Profil Zaufany/podpis kwalifikowany)"));
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

  auto *top = new QVBoxLayout(this);
  top->addWidget(
      Text(QStringLiteral("Informacja o uwierzytelnianiu przez składanie podpisu elektronicznego."),
           this, true));

  auto *file = new QGridLayout;
  file->addWidget(new QLabel(QStringLiteral("Nazwa pliku do podpisu:"), this), 0, 0);
  lblXMLFile = new QLabel(this);
  lblXMLFile->setObjectName(QStringLiteral("lblXMLFile"));
  file->addWidget(lblXMLFile, 0, 1);
  file->addWidget(new QLabel(QStringLiteral("Nazwa folderu"), this), 1, 0);
  file->addWidget(new QLabel(QStringLiteral("Pobrane"), this), 1, 1);
  file->addWidget(new QLabel(QStringLiteral("Czas do przesłania podpisanego pliku:"), this), 2, 0);
  lblTimer = new QLabel(QStringLiteral("--:--"), this);
  lblTimer->setObjectName(QStringLiteral("lblTimer"));
  QFont big = lblTimer->font();
  big.setBold(true);
  big.setPointSize(big.pointSize() + 4);
  lblTimer->setFont(big);
  file->addWidget(lblTimer, 2, 1);
  file->setColumnStretch(1, 1);
  top->addLayout(file);

  top->addWidget(Text(
      QStringLiteral("W kroku 1 należy podpisać wymieniony wyżej plik. Są dwa sposoby na złożenie "
                     "podpisu:\n1.  Wykorzystanie aplikacji do składania podpisu kwalifikowanego "
                     "wybranego dostawcy.\n2.  Skorzystanie z usługi \"Podpisz dokument Profilem "
                     "Zaufanym\" na stronie mObywatel.\nPodpisany plik należy załadować z powrotem "
                     "w kroku 2."),
      this));

  auto *line = [this] {
    auto *f = new QFrame(this);
    f->setFrameShape(QFrame::HLine);
    return f;
  }();
  top->addWidget(line);
  top->addWidget(
      Text(QStringLiteral("Krok 1.   Złożenie podpisu Profilem Zaufanym lub inną aplikacją "), this,
           true));
  // The texts are plain char literals with Polish letters, so they are decoded as UTF-8
  // explicitly.
  for (const char *t :
       {"1. Otwórz stronę mObywatel w przeglądarce klikając przycisk widoczny poniżej.",
        "2. W aplikacji mObywatel kliknij \"WYBIERZ DOKUMENT Z DYSKU\", przejdź do folderu "
        "Pobrane, zaznacz plik do podpisu i kliknij \"Otwórz\".",
        "3. Kliknij \"PODPISZ\" i postępuj zgodnie z instrukcjami aby podpisać dokument Profilem "
        "Zaufanym.",
        "4. Kliknij \"POBIERZ\" aby pobrać plik podpisany Profilem Zaufanym.",
        "5. Zamknij przeglądarkę i wróć tutaj aby kontynuować do Kroku 2."})
    top->addWidget(Text(QString::fromUtf8(t), this));
  top->addWidget(Text(QStringLiteral("Uwaga!\nW przypadku podpisywania inną aplikacją postępujemy "
                                     "analogicznie.\nGdy już mamy podpisany plik przechodzimy do "
                                     "kroku 2."),
                      this));
  auto *step1 = new QHBoxLayout;
  btnMObywatel1 = new QPushButton(QStringLiteral("Otwórz mObywatel (podpisz dokument)"), this);
  btnMObywatel2 = new QPushButton(
      QStringLiteral("Krok 1\nOtwórz mObywatel (podpisz dokument)\nKliknij aby kontynuować w "
                     "przeglądarce"),
      this);
  step1->addWidget(btnMObywatel2, 1);
  step1->addWidget(btnMObywatel1);
  top->addLayout(step1);

  top->addWidget(Text(
      QStringLiteral("Krok 2.   Przesłanie podpisanego pliku do KSeF w celu uwierzytelnienia."),
      this, true));
  top->addWidget(Text(QStringLiteral("Kliknij przycisk poniżej i znajdź plik XML podpisany w Kroku "
                                     "1, zaznacz ten plik i kliknij Załaduj.\nNa tym program "
                                     "kończy procedurę logowania. Podpisany plik jest wysyłany do "
                                     "KSeF."),
                      this));
  auto *step2 = new QHBoxLayout;
  btnImportSignedXML1 = new QPushButton(QStringLiteral("Załaduj podpisany plik XML"), this);
  btnImportSignedXML2 = new QPushButton(
      QStringLiteral("Krok 2\nZaładuj podpisany plik XML\nPlik zostanie wysłany do KSeF"), this);
  step2->addWidget(btnImportSignedXML2, 1);
  step2->addWidget(btnImportSignedXML1);
  top->addLayout(step2);

  auto *bottom = new QHBoxLayout;
  bsSkinButton2 = new QPushButton(QStringLiteral("Więcej informacji"), this);
  bsSkinButton1 = new QPushButton(QStringLiteral("Anuluj"), this);
  bottom->addWidget(bsSkinButton2);
  bottom->addStretch(1);
  bottom->addWidget(bsSkinButton1);
  top->addLayout(bottom);

  // The small and the large button of a step share one handler, so both always do the same.
  for (QPushButton *b : {btnMObywatel1, btnMObywatel2})
    connect(b, &QPushButton::clicked, this, [this] { btnMObywatel1Click(); });
  for (QPushButton *b : {btnImportSignedXML1, btnImportSignedXML2})
    connect(b, &QPushButton::clicked, this, [this] { btnImportSignedXML1Click(); });
  connect(bsSkinButton1, &QPushButton::clicked, this, &QDialog::reject);
  connect(bsSkinButton2, &QPushButton::clicked, this,
          [] { ShowHelpTopic(QStringLiteral("KsefSignature")); });

  // Ticking twice a second keeps the shown seconds from visibly skipping when a tick comes late.
  // The timer runs from construction on, but a hidden window ignores its ticks, so ChallengeTime
  // is not cleared before the window is shown.
  Timer1 = new QTimer(this);
  Timer1->setInterval(500);
  connect(Timer1, &QTimer::timeout, this, [this] {
    if (isVisible())
      Timer1Timer();
  });
  Timer1->start();
  resize(620, sizeHint().height());
}

// The file name is read on each showing, so XmlFile must be set by then. The direct call of
// Timer1Timer shows the right time at once instead of up to half a second later.
void TfrmKsefPZLogin::showEvent(QShowEvent *e)
{
  QDialog::showEvent(e);
  CenterOver(this, FMainWindow);
  lblXMLFile->setText(QFileInfo(XmlFile).fileName());
  Timer1Timer();
}

// Derives the remaining time from the clock on each call instead of counting ticks, so late or
// missed ticks cause no drift. Zero in ChallengeTime selects the idle state, with no time shown
// and the two large buttons disabled.
void TfrmKsefPZLogin::Timer1Timer()
{
  if (ChallengeTime != 0) {
    btnMObywatel2->setEnabled(true);
    btnImportSignedXML2->setEnabled(true);
    // The challenge came before now: in the repeated autumn hour its stored
    // local time is the pass already begun.
    const QDateTime now = Now();
    // The deadline is 600 seconds after the challenge. The same now serves for choosing the pass
    // of a repeated hour and for the difference below, so the two cannot disagree.
    const QDateTime until = LocalPassNotAfter(kwdt::ToQDateTime(ChallengeTime), now).addSecs(600);
    // Whole seconds, rounded towards zero: 125900 ms left gives 125 and shows "02:05", while 900
    // ms gives 0 and already counts as run out.
    qint64 left = now.msecsTo(until) / 1000;
    // Clearing ChallengeTime makes the end final: this call still shows "00:00", and the next one
    // takes the other branch and disables the buttons.
    if (left <= 0) {
      left = 0;
      ChallengeTime = 0;
    }
    lblTimer->setText(QStringLiteral("%1:%2")
                          .arg(left / 60, 2, 10, QLatin1Char('0'))
                          .arg(left % 60, 2, 10, QLatin1Char('0')));
  } else {
    lblTimer->setText(QStringLiteral("--:--"));
    btnMObywatel2->setEnabled(false);
    btnImportSignedXML2->setEnabled(false);
  }
}

void TfrmKsefPZLogin::btnMObywatel1Click()
{
  ShellOpenUrl(QUrl(SignServiceUrl()));
}

// Returns the path picked, or an empty text when the user cancels, which is the same contract as
// the ChooseFile hook.
QString TfrmKsefPZLogin::ChooseFileDialog(const QString &Dir, const QString &Name)
{
  QFileDialog dlg(this, QStringLiteral("Wybierz podpisany plik"), Dir,
                  QStringLiteral("Pliki XML (*.xml)"));
  dlg.setFileMode(QFileDialog::ExistingFile);
  dlg.setDefaultSuffix(QStringLiteral("xml"));
  dlg.setLabelText(QFileDialog::Accept, QStringLiteral("Załaduj"));
  // Qt's own dialog is required here, because the sidebar places set below have no effect on a
  // native one.
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  QList<QUrl> places = dlg.sidebarUrls();
  // Appended to the places already there, so the usual ones stay; the instructions send the user
  // to this folder.
  places.append(QUrl::fromLocalFile(PathTool().Downloads()));
  dlg.setSidebarUrls(places);
  dlg.selectFile(Name);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
    return {};
  return dlg.selectedFiles().first();
}

// ChooseFile, when set, answers in place of the dialog. Cancelling or picking something that is
// refused leaves this window open with SignedFile unchanged, so the user can try again.
void TfrmKsefPZLogin::btnImportSignedXML1Click()
{
  // A relative XmlFile, such as its default, is resolved against the current directory, which then
  // becomes the folder the choice starts in.
  const QFileInfo fi(XmlFile);
  const QString chosen = ChooseFile ? ChooseFile(fi.absolutePath(), fi.fileName())
                                    : ChooseFileDialog(fi.absolutePath(), fi.fileName());
  if (chosen.isEmpty())
    return;
  // govlink would wait on a pipe to its end: a file picked must be a file.
  try {
    RefuseNonRegularFile(chosen);
  } catch (const Exception &e) {
    MessageDlgs().bsMessageDlg(e.Message(), TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK},
                               windowTitle());
    return;
  }
  // Set before accept, so the path is there when the caller sees the dialog accepted; being
  // absolute, it survives a later change of the current directory.
  SignedFile = QFileInfo(chosen).absoluteFilePath();
  accept();
}
