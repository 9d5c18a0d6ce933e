/*
 * Asks where and how to export a document, then hands the answers back to the main window.
 * RegisterExportDok installs the callback that builds the dialog, gives it the document and file
 * type, runs it and copies the result out. Showing the dialog fills its widgets from the main
 * settings database, accepting it checks the folder and stores the choices there, and closing it
 * either way works out PrintMode. The document and file type must therefore be set before the
 * dialog is shown, and PrintMode is read only after it has closed.
 */
#include "docwindows/ui/frmexportdok.h"

#include "core/dbsettingsmanager.h"
#include "core/helpers.h"
#include "core/pathtool.h"
#include "core/settings.h"
#include "core/variablelist.h"
#include "documents/doksprzedazy.h"
#include "shell/messagedlg.h"
#include "shell/ui/customfrmdok.h"
#include "shell/ui/frmmain.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// One space-separated list in a single string: each joined piece but the last needs its trailing
// space, or two names would run together. A setting read by Str() or Bool() in showEvent() belongs
// here too.
const char *const KSettingNames = "DefaultExportDisableCurrencyConvert DefaultExportPrintMode "
                                  "DefaultExportOpenFile DefaultExportDoNotConfirm "
                                  "DefaultExportPdfPath DefaultExportHtmlPath";

} // namespace

// Builds the widgets only; their values come with showEvent(), since the document is not known
// yet. Without a settings manager Db is not assigned here, and the users of Db test it first.
TfrmExportDok::TfrmExportDok(QWidget *Main) : QDialog(Main), FMain(Main)
{
  setObjectName(QStringLiteral("frmExportDok"));
  setWindowTitle(QStringLiteral("Eksportuj dokument"));
  if (TDbSettingsManager *m = DbSettingsManager())
    Db = m->DbMain();
  edtFilePath = new QLineEdit(this);
  edtFilePath->setObjectName(QStringLiteral("edtFilePath"));
  btnBrowse = new QPushButton(QStringLiteral("..."), this);
  btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
  // Keeps the browse button from becoming the dialog's default when it gets the focus, so btnOK
  // keeps that role.
  btnBrowse->setAutoDefault(false);
  rgPrintMode = new QGroupBox(QStringLiteral("Eksportuj z napisem:"), this);
  rgPrintMode->setObjectName(QStringLiteral("rgPrintMode"));
  // The shared parent makes the three buttons one exclusive group, which lets RadioChoice() stop
  // at the first checked one.
  rbOryginal = new QRadioButton(QStringLiteral("Oryginał"), rgPrintMode);
  rbKopia = new QRadioButton(QStringLiteral("Kopia"), rgPrintMode);
  rbOrygKopia = new QRadioButton(QStringLiteral("Oryginał/kopia"), rgPrintMode);
  auto *rl = new QVBoxLayout(rgPrintMode);
  for (QRadioButton *r : {rbOryginal, rbKopia, rbOrygKopia})
    rl->addWidget(r);
  cbxDisableCurrencyConvert = new QCheckBox(QStringLiteral("Wyłącz przeliczanie waluty"), this);
  cbxOpenFile = new QCheckBox(QStringLiteral("Otwórz plik po wyeksportowaniu"), this);
  cbxDoNotConfirm = new QCheckBox(QStringLiteral("Nie potwierdzaj zapisania dokumentu"), this);
  btnOK = new QPushButton(QStringLiteral("Eksportuj"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Anuluj"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));

  auto *lay = new QVBoxLayout(this);
  lay->addWidget(new QLabel(QStringLiteral("Plik:"), this));
  auto *path = new QHBoxLayout;
  path->addWidget(edtFilePath, 1);
  path->addWidget(btnBrowse);
  lay->addLayout(path);
  lay->addWidget(rgPrintMode);
  for (QCheckBox *c : {cbxDisableCurrencyConvert, cbxOpenFile, cbxDoNotConfirm})
    lay->addWidget(c);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  lay->addLayout(buttons);

  // Held as a replaceable function, so the file chooser can be swapped without touching Browse().
  SaveFileName = [this](const QString &dir, const QString &filter) {
    return QFileDialog::getSaveFileName(this, windowTitle(), dir, filter);
  };
  connect(btnBrowse, &QPushButton::clicked, this, &TfrmExportDok::Browse);
  connect(btnOK, &QPushButton::clicked, this, &TfrmExportDok::accept);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmExportDok::reject);
  resize(520, 300);
}

// No database, no such item and an empty item all give an empty string, so callers need a single
// test before using their default.
QString TfrmExportDok::Str(const char *Name) const
{
  const QString n = QLatin1String(Name);
  return Db && Db->Exists(n) && !Db->IsEmpty(n) ? Db->GetString(n) : QString();
}

// Like Str(), but missing or empty means false, and so does a stored value on which GetBoolean()
// throws a std::exception: a bad setting must not stop the dialog from showing.
bool TfrmExportDok::Bool(const char *Name) const
{
  const QString n = QLatin1String(Name);
  try {
    return Db && Db->Exists(n) && !Db->IsEmpty(n) && Db->GetBoolean(n);
  } catch (const std::exception &) {
    return false;
  }
}

// Decides both whether the mark can be chosen in showEvent() and which branch done() takes, so the
// two stay in agreement. Without a document the answer is false.
bool TfrmExportDok::ShowsMark() const
{
  return Dok && Dok->DokShowOrigCopy(Dok->DataWyst());
}

QString TfrmExportDok::FilePath() const
{
  return edtFilePath->text();
}

// With FileType "PDF", "/docs/A1.kw3" becomes "A1.kw3", then "A1", then "A1.pdf". A title such as
// "12/2024" does not start with "/", so it is kept whole and reaches SafeFileName() as
// "12/2024.pdf".
QString TfrmExportDok::ProposedName() const
{
  if (!Dok)
    return {};
  const QString ext = QStringLiteral(".") + FileType.toLower();
  QString name = Dok->FileName();
  if (name.isEmpty()) {
    name = Dok->DokCaption() + ext;
  } else {
    // A path's name part without the document file's extension; an issued
    // document's name is its title, whose "/" and "." belong to the number.
    if (name.startsWith(u'/')) {
      name = QFileInfo(name).fileName();
      for (const char *own : {".kw3", ".kw2"})
        if (name.endsWith(QLatin1String(own), Qt::CaseInsensitive))
          name.chop(4);
    }
    name += ext;
  }
  return SafeFileName(name);
}

// The numbers are the ones stored in DefaultExportPrintMode, compared in showEvent() and passed on
// as PrintMode by done(); change them together. -1 means that no button is checked.
int TfrmExportDok::RadioChoice() const
{
  if (rbOryginal->isChecked())
    return 0;
  if (rbKopia->isChecked())
    return 1;
  if (rbOrygKopia->isChecked())
    return 2;
  return -1;
}

void TfrmExportDok::showEvent(QShowEvent *e)
{
  QDialog::showEvent(e);
  if (Db)
    Db->AddEmptyItems(QLatin1String(KSettingNames));
  rgPrintMode->setEnabled(ShowsMark());
  // An empty setting keeps -1, which matches no button and leaves all three unchecked.
  int mode = -1;
  if (const QString m = Str("DefaultExportPrintMode"); !m.isEmpty())
    mode = m.toInt();
  // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while the
  // stored mode is applied; otherwise -1 could not clear an earlier choice.
  rbOryginal->setAutoExclusive(false);
  rbKopia->setAutoExclusive(false);
  rbOrygKopia->setAutoExclusive(false);
  rbOryginal->setChecked(mode == 0);
  rbKopia->setChecked(mode == 1);
  rbOrygKopia->setChecked(mode == 2);
  rbOryginal->setAutoExclusive(true);
  rbKopia->setAutoExclusive(true);
  rbOrygKopia->setAutoExclusive(true);
  cbxDisableCurrencyConvert->setEnabled(Dok && Dok->Waluta() != u"PLN");
  cbxDisableCurrencyConvert->setChecked(Bool("DefaultExportDisableCurrencyConvert"));
  cbxOpenFile->setChecked(Bool("DefaultExportOpenFile"));
  cbxDoNotConfirm->setChecked(Bool("DefaultExportDoNotConfirm"));
  // Recorded only after the widgets hold their stored values, as the baseline accept() relies on
  // to tell a changed choice from an untouched one.
  FChoices.Shown(QStringLiteral("DefaultExportPrintMode"), RadioChoice());
  FChoices.Shown(QStringLiteral("DefaultExportDisableCurrencyConvert"),
                 cbxDisableCurrencyConvert->isChecked());
  FChoices.Shown(QStringLiteral("DefaultExportOpenFile"), cbxOpenFile->isChecked());
  FChoices.Shown(QStringLiteral("DefaultExportDoNotConfirm"), cbxDoNotConfirm->isChecked());
  // Centres the dialog over its parent: with the parent at x 100 and 1000 wide, a dialog 520 wide
  // goes to 100 + 480 / 2 = 340.
  if (FMain)
    move(FMain->x() + (FMain->width() - width()) / 2,
         FMain->y() + (FMain->height() - height()) / 2);
  QString dir = Str(FileType == u"HTML" ? "DefaultExportHtmlPath" : "DefaultExportPdfPath");
  if (dir.isEmpty())
    dir = PathTool().Documents();
  // accept() stores the folder without a closing slash, so it is added before the name is joined
  // on.
  if (!dir.endsWith(u'/'))
    dir += u'/';
  edtFilePath->setText(dir + ProposedName());
  edtFilePath->setFocus();
}

// A cancelled chooser, or none set, gives an empty string and leaves the typed path as it was.
void TfrmExportDok::Browse()
{
  const bool html = FileType == u"HTML";
  const QString chosen =
      SaveFileName
          ? SaveFileName(FilePath(), html ? QStringLiteral("Strony sieci web (*.htm *.html)")
                                          : QStringLiteral("Dokumenty PDF (*.pdf)"))
          : QString();
  if (chosen.isEmpty())
    return;
  edtFilePath->setText(
      WithFileExtension(chosen, html ? QStringList{QStringLiteral("html"), QStringLiteral("htm")}
                                     : QStringList{QStringLiteral("pdf")}));
}

// Only the folder has to exist, not the file; on failure the dialog stays open with nothing
// stored.
void TfrmExportDok::accept()
{
  const QFileInfo fi(FilePath());
  if (FilePath().trimmed().isEmpty() || !QFileInfo(fi.path()).isDir()) {
    MessageDlgs().bsMessageDlg(
        QStringLiteral("Podana ścieżka nie zawiera istniejącego folderu. Proszę wskazać poprawny "
                       "folder oraz nazwę pliku PDF."),
        TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
    return;
  }
  if (Db) {
    // PDF and HTML keep separate folders. Only the folder part is kept: "/docs/A1.pdf" stores
    // "/docs".
    Db->SetString(FileType == u"HTML" ? QStringLiteral("DefaultExportHtmlPath")
                                      : QStringLiteral("DefaultExportPdfPath"),
                  fi.absolutePath());
    // Only what the user changed: a choice left as shown stays as stored.
    FChoices.Remember(*Db, QStringLiteral("DefaultExportPrintMode"), RadioChoice());
    FChoices.Remember(*Db, QStringLiteral("DefaultExportDisableCurrencyConvert"),
                      cbxDisableCurrencyConvert->isChecked());
    FChoices.Remember(*Db, QStringLiteral("DefaultExportOpenFile"), cbxOpenFile->isChecked());
    FChoices.Remember(*Db, QStringLiteral("DefaultExportDoNotConfirm"),
                      cbxDoNotConfirm->isChecked());
  }
  // The base call goes on to the virtual done(), which sets PrintMode.
  QDialog::accept();
}

// Runs for both accepting and cancelling. With the mark shown, PrintMode is the radio choice 0 to
// 2, or 3 when none is checked. Without it, the result is 4 only if the document is not in PLN,
// its rate is above a default Currency(), DokCurrEnableConvert is on and the box is checked; a PLN
// document gives 3 even with the box checked.
void TfrmExportDok::done(int r)
{
  if (ShowsMark()) {
    if (TSettings *ps = ProgramSettings())
      ps->DisableCurrencyConvertOneSheet = cbxDisableCurrencyConvert->isChecked();
    const int c = RadioChoice();
    PrintMode = c < 0 ? 3 : c;
  } else {
    PrintMode = Dok && Dok->Waluta() != u"PLN" && Dok->Kurs() > Currency() &&
                        Dok->StngOn(QStringLiteral("DokCurrEnableConvert")) &&
                        cbxDisableCurrencyConvert->isChecked()
                    ? 4
                    : 3;
  }
  // Comes last because it emits the closing signals, whose handlers can then already read
  // PrintMode.
  QDialog::done(r);
}

void RegisterExportDok(TfrmMain &Main)
{
  TfrmMain *m = &Main;
  Main.ExportDokDialog = [m](TCustomFrmDok &d, TExportDokChoice &c) {
    // A window whose document is not a TDokSprzedazy gets false with no dialog shown and the
    // choice untouched.
    auto *dok = dynamic_cast<TDokSprzedazy *>(d.Dok());
    if (!dok)
      return false;
    TfrmExportDok dlg(m);
    dlg.FileType = QStringLiteral("PDF");
    dlg.Dok = dok;
    const bool ok = dlg.exec() == QDialog::Accepted;
    // The choice is filled in after a cancel as well, so the caller must go by the returned value.
    c.FilePath = dlg.FilePath();
    c.PrintMode = dlg.PrintMode;
    c.OpenExportedFile = dlg.cbxOpenFile->isChecked();
    c.DoNotConfirm = dlg.cbxDoNotConfirm->isChecked();
    return ok;
  };
}
