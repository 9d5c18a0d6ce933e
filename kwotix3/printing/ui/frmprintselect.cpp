/*
 * Asks which copies and pages of the active document to print and prints them straight from the
 * dialog. Each print button passes a list of print modes to PrintModes, which sets the mode and
 * the currency format on the document in turn and calls the document window's PrintReport. A guard
 * puts both back however the run ends. The dialog closes only after a full run, so after an error
 * or a refused print the user can try again.
 */
#include "printing/ui/frmprintselect.h"

#include "core/exception.h"
#include "core/formatsettings.h"
#include "core/settings.h"
#include "documents/doktowarowy.h"
#include "shell/messagedlg.h"
#include "shell/ui/customfrmdok.h"
#include "shell/ui/frmmain.h"

#include <QAction>
#include <QCheckBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Puts the document's print mode and the złoty format back when a print
// returns, also when it fails.
class TPrintModeGuard
{
public:
  // Remembers the mode at the start; a null document is allowed, and then only the format is
  // restored.
  explicit TPrintModeGuard(TDokument *Dok) : FDok(Dok), FMode(Dok ? Dok->PrintMode() : 0) {}
  ~TPrintModeGuard()
  {
    ChangeLocales(QString());
    if (FDok)
      FDok->SetPrintMode(FMode);
  }
  // A copy would restore the mode a second time, possibly in the middle of another print.
  TPrintModeGuard(const TPrintModeGuard &) = delete;
  TPrintModeGuard &operator=(const TPrintModeGuard &) = delete;

private:
  TDokument *FDok;
  int FMode;
};

} // namespace

TfrmPrintSelect::TfrmPrintSelect(TCustomFrmDok *FrmDok, QWidget *Main)
    : QDialog(Main), FFrmDok(FrmDok), FMain(Main)
{
  setObjectName(QStringLiteral("frmPrintSelect"));
  setWindowTitle(QStringLiteral("Wybór stron do wydruku"));
  const auto button = [this](const char *name, const QString &text) {
    auto *b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    // Without this, Enter would press whichever button has the focus. Now it goes to the default
    // one, btnAll.
    b->setAutoDefault(false);
    return b;
  };
  btnAll = button("btnAll", QStringLiteral("Drukuj oryginał i kopię"));
  btnAll->setDefault(true);
  btnOryginal = button("btnOryginal", QStringLiteral("Tylko oryginał"));
  btnKopia = button("btnKopia", QStringLiteral("Tylko kopię"));
  btnSelfCopy = button("btnSelfCopy", QStringLiteral("Na papierze samokopiującym"));
  btnCancel = button("btnCancel", QStringLiteral("&Anuluj wydruk"));
  Button1 = button("Button1", QStringLiteral("&Ustawienia drukarki..."));
  Label1 = new QLabel(QStringLiteral("Numery stron"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  cbxPrintPages = new QCheckBox(QStringLiteral("Wybierz numery stron"), this);
  cbxPrintPages->setObjectName(QStringLiteral("cbxPrintPages"));
  edtPages = new QLineEdit(this);
  edtPages->setObjectName(QStringLiteral("edtPages"));
  Label1->setBuddy(edtPages);
  cbxDisableCurrencyConvertOneSheet =
      new QCheckBox(QStringLiteral("Drukuj oryginał bez przeliczenia walut"), this);
  cbxDisableCurrencyConvertOneSheet->setObjectName(
      QStringLiteral("cbxDisableCurrencyConvertOneSheet"));

  auto *layout = new QVBoxLayout(this);
  for (QPushButton *b : {btnAll, btnOryginal, btnKopia, btnSelfCopy})
    layout->addWidget(b);
  auto *pages = new QGridLayout;
  pages->addWidget(Label1, 0, 0);
  pages->addWidget(edtPages, 0, 1);
  pages->addWidget(cbxPrintPages, 1, 0, 1, 2);
  layout->addLayout(pages);
  layout->addWidget(cbxDisableCurrencyConvertOneSheet);
  layout->addWidget(Button1);
  layout->addWidget(btnCancel);

  // The clicked signal comes from the user only, not from setChecked, so showEvent sets the state
  // of edtPages itself.
  connect(cbxPrintPages, &QCheckBox::clicked, this, [this] { cbxPrintPagesClick(); });
  connect(cbxDisableCurrencyConvertOneSheet, &QCheckBox::clicked, this,
          [this] { cbxPrintPagesClick(); });
  // The numbers are the document's print modes: 0 for the original, 1 for the copy, 2 for
  // self-copying paper. The order in the list is the order of printing.
  connect(btnAll, &QPushButton::clicked, this, [this] { PrintModes({0, 1}); });
  connect(btnOryginal, &QPushButton::clicked, this, [this] { PrintModes({0}); });
  connect(btnKopia, &QPushButton::clicked, this, [this] { PrintModes({1}); });
  connect(btnSelfCopy, &QPushButton::clicked, this, [this] { PrintModes({2}); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button1, &QPushButton::clicked, this, [this] {
    // Tested at the click, so the handler may be set after the dialog is built, as ShowPrintSelect
    // does.
    if (OnPrinterSetup)
      OnPrinterSetup();
  });
}

QString TfrmPrintSelect::Pages() const
{
  // A ticked box passes the text on exactly as typed; reading the page list is left to the print.
  // Unticked, a document of 3 pages gives "1-3".
  if (cbxPrintPages->isChecked())
    return edtPages->text();
  return QStringLiteral("1-") + QString::number(FFrmDok ? FFrmDok->PagesCount() : 1);
}

// Sets the dialog up afresh at each showing, so an earlier page choice does not carry over to the
// next print.
void TfrmPrintSelect::showEvent(QShowEvent *e)
{
  QDialog::showEvent(e);
  // Centres over the main window: at x 100 and width 1000, a dialog 300 wide lands at 450.
  if (FMain)
    move(FMain->x() + (FMain->width() - width()) / 2,
         FMain->y() + (FMain->height() - height()) / 2);
  const int count = FFrmDok ? FFrmDok->PagesCount() : 1;
  edtPages->setText(count < 2 ? QStringLiteral("1") : QStringLiteral("1-%1").arg(count));
  btnAll->setFocus();
  // The cast gives null for documents of other kinds, and the currency box then stays disabled.
  auto *dok = FFrmDok ? dynamic_cast<TDokTowarowy *>(FFrmDok->Dok()) : nullptr;
  // Printing without conversion is offered only for a document in a currency other than PLN, with
  // a rate above Currency() and with conversion switched on in its settings.
  cbxDisableCurrencyConvertOneSheet->setEnabled(
      dok && dok->Waluta() != u"PLN" && dok->Kurs() > Currency() &&
      dok->StngOn(QStringLiteral("DokCurrEnableConvert")));
  const TSettings *ps = ProgramSettings();
  // The box shows the stored setting even when disabled. PrintModes writes it back, so a document
  // that cannot use the option leaves the setting unchanged.
  cbxDisableCurrencyConvertOneSheet->setChecked(ps && ps->DisableCurrencyConvertOneSheet);
  cbxPrintPages->setChecked(false);
  edtPages->setEnabled(false);
}

void TfrmPrintSelect::cbxPrintPagesClick()
{
  edtPages->setEnabled(cbxPrintPages->isChecked());
}

void TfrmPrintSelect::PrintModes(std::initializer_list<int> Modes)
{
  if (!FFrmDok)
    return;
  // Stored before the first print, so the choice is already in the settings while the document
  // prints. It stays there even when the print fails.
  if (TSettings *ps = ProgramSettings())
    ps->DisableCurrencyConvertOneSheet = cbxDisableCurrencyConvertOneSheet->isChecked();
  TDokument *dok = FFrmDok->Dok();
  auto *towarowy = dynamic_cast<TDokTowarowy *>(dok);
  bool printed = true;
  try {
    // Lives inside the try block, so the mode and the format are back before a handler below shows
    // its message.
    const TPrintModeGuard guard(dok);
    bool first = true;
    for (int mode : Modes) {
      if (!first) {
        // Waits in a local event loop, so the program keeps handling events during the pause.
        // There is no pause before the first print.
        QEventLoop pause;
        QTimer::singleShot(PauseBetweenPrintsMs, &pause, &QEventLoop::quit);
        pause.exec();
      }
      first = false;
      if (dok)
        dok->SetPrintMode(mode);
      // Numbers follow the document's own currency; documents without one get the empty name, the
      // same call the guard uses to go back.
      ChangeLocales(towarowy ? towarowy->Waluta() : QString());
      // A false result ends the run, so the copy is not printed after an original that did not go
      // out.
      if (!FFrmDok->PrintReport(Pages(), 1)) {
        printed = false;
        break;
      }
    }
  } catch (const Exception &e) {
    MessageDlgs().bsMessageDlg(e.Message(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    return;
  } catch (const std::exception &e) {
    MessageDlgs().bsMessageDlg(QString::fromUtf8(e.what()), TMsgDlgType::mtError,
                               {TMsgDlgBtn::mbOK});
    return;
  }
  // Reached without an exception; after a false result the dialog stays open.
  if (printed)
    accept();
}

int ShowPrintSelect(TfrmMain &Main)
{
  TCustomFrmDok *d = Main.ActiveFrmDok();
  // Returns 0, the same value as QDialog::Rejected, so the caller sees it like a cancelled dialog.
  if (!d)
    return 0;
  TfrmPrintSelect dlg(d, &Main);
  TfrmMain *m = &Main;
  // Goes through the main window's own action, so the button does the same as that command; if the
  // action does not exist, nothing happens.
  dlg.OnPrinterSetup = [m] {
    if (QAction *a = m->Action(QStringLiteral("actFilePrinterSettings")))
      a->trigger();
  };
  return dlg.exec();
}

void RegisterPrintSelect(TfrmMain &Main)
{
  TfrmMain *m = &Main;
  // The int argument is ignored; the document is looked up anew each time the dialog is opened.
  Main.RegisterWindow(QStringLiteral("TfrmPrintSelect"), [m](int) { return ShowPrintSelect(*m); });
}
