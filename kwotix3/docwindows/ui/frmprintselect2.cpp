/*
 * Asks how many copies of the open document to print and prints them. A print button calls Run,
 * which gets a list of copies and print modes from Batches and calls Print for each entry, pausing
 * in between. Print sets the document's print mode and the number format for one job and puts them
 * back afterwards. The dialog closes as accepted only when every job was printed; after a failure
 * it stays open.
 */
#include "docwindows/ui/frmprintselect2.h"

#include "core/formatsettings.h"
#include "core/settings.h"
#include "core/ui/fieldbounds.h"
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
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

TfrmPrintSelect2::TfrmPrintSelect2(TCustomFrmDok *FrmDok, QWidget *Main)
    : QDialog(Main), FFrmDok(FrmDok), FMain(Main)
{
  setObjectName(QStringLiteral("frmPrintSelect2"));
  setWindowTitle(QStringLiteral("Wybór stron do wydruku"));
  const auto button = [this](const char *name, const QString &text) {
    auto *b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    // With autoDefault on, Enter would go to whichever button has the focus; this way btnTwo, made
    // the default below, keeps that role.
    b->setAutoDefault(false);
    return b;
  };
  btnTwo = button("btnTwo", QStringLiteral("Drukuj dwa egzemplarze"));
  btnTwo->setDefault(true);
  btnOne = button("btnOne", QStringLiteral("Drukuj jeden egzemplarz"));
  btnCount = button("btnCount", QStringLiteral("Drukuj poniższą liczbę egzemplarzy"));
  edtCopies = new QSpinBox(this);
  edtCopies->setObjectName(QStringLiteral("edtCopies"));
  // The lower limit matters to Batches, which relies on a count of at least 1.
  edtCopies->setRange(1, 50);
  NameFieldValue(edtCopies, QStringLiteral("wydruk:LiczbaEgzemplarzy"), 1, 50);
  edtCopies->setValue(3);
  cbxPrintPages = new QCheckBox(QStringLiteral("Wybierz numery stron"), this);
  cbxPrintPages->setObjectName(QStringLiteral("cbxPrintPages"));
  Label1 = new QLabel(QStringLiteral("Numery stron"), this);
  edtPages = new QLineEdit(this);
  edtPages->setObjectName(QStringLiteral("edtPages"));
  Label1->setBuddy(edtPages);
  cbxDisableCurrencyConvertOneSheet =
      new QCheckBox(QStringLiteral("Wydrukuj jeden egzemplarz bez przeliczenia walut"), this);
  cbxDisableCurrencyConvertOneSheet->setObjectName(
      QStringLiteral("cbxDisableCurrencyConvertOneSheet"));
  Button1 = button("Button1", QStringLiteral("&Ustawienia drukarki..."));
  btnCancel = button("btnCancel", QStringLiteral("&Anuluj wydruk"));

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(btnTwo);
  layout->addWidget(btnOne);
  auto *count = new QGridLayout;
  count->addWidget(btnCount, 0, 0);
  count->addWidget(edtCopies, 0, 1);
  count->addWidget(cbxPrintPages, 1, 0, 1, 2);
  count->addWidget(Label1, 2, 0);
  count->addWidget(edtPages, 2, 1);
  layout->addLayout(count);
  layout->addWidget(cbxDisableCurrencyConvertOneSheet);
  layout->addWidget(Button1);
  layout->addWidget(btnCancel);

  connect(cbxPrintPages, &QCheckBox::toggled, edtPages, &QLineEdit::setEnabled);
  connect(btnTwo, &QPushButton::clicked, this, [this] { Run(pbTwo); });
  connect(btnOne, &QPushButton::clicked, this, [this] { Run(pbOne); });
  connect(btnCount, &QPushButton::clicked, this, [this] { Run(pbCount); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button1, &QPushButton::clicked, this, [this] {
    if (OnPrinterSetup)
      OnPrinterSetup();
  });
}

// Returns pairs of copies and print mode, in printing order. With Split the first copy goes alone
// in mode 4 and the rest follow in mode 3, so a count of 5 gives (1, 4) and (4, 3); without it, a
// single job (5, 3).
QList<QPair<int, int>> TfrmPrintSelect2::Batches(TButton Button, bool Split, int Count)
{
  switch (Button) {
  case pbTwo:
    return Split ? QList<QPair<int, int>>{{1, 4}, {1, 3}} : QList<QPair<int, int>>{{2, 3}};
  case pbOne:
    return {{1, Split ? 4 : 3}};
  case pbCount:
    if (!Split)
      return {{Count, 3}};
    if (Count >= 2)
      return {{1, 4}, {Count - 1, 3}};
    // A count of 1 is used up by the mode 4 copy; a second pair would ask for 0 copies.
    return {{1, 4}};
  }
  return {};
}

// The page field counts only while its box is ticked, and its text is passed on as typed.
// Otherwise the range is built from the current page count, such as "1-3" for three pages.
QString TfrmPrintSelect2::Pages() const
{
  if (cbxPrintPages->isChecked())
    return edtPages->text();
  return QStringLiteral("1-") + QString::number(FFrmDok ? FFrmDok->PagesCount() : 1);
}

bool TfrmPrintSelect2::ConversionApplies() const
{
  // The cast gives null for a missing document and for one that is not a TDokTowarowy, so for both
  // the answer is no.
  auto *dok = FFrmDok ? dynamic_cast<TDokTowarowy *>(FFrmDok->Dok()) : nullptr;
  return dok && dok->Waluta() != u"PLN" && dok->Kurs() > Currency() &&
         dok->StngOn(QStringLiteral("DokCurrEnableConvert"));
}

void TfrmPrintSelect2::showEvent(QShowEvent *e)
{
  QDialog::showEvent(e);
  if (FMain)
    move(FMain->x() + (FMain->width() - width()) / 2,
         FMain->y() + (FMain->height() - height()) / 2);
  const int count = FFrmDok ? FFrmDok->PagesCount() : 1;
  edtPages->setText(count < 2 ? QStringLiteral("1") : QStringLiteral("1-%1").arg(count));
  btnTwo->setFocus();
  cbxPrintPages->setChecked(false);
  // Set directly, because setChecked(false) on a box that is already clear emits no toggled
  // signal.
  edtPages->setEnabled(false);
  cbxDisableCurrencyConvertOneSheet->setEnabled(ConversionApplies());
  const TSettings *ps = ProgramSettings();
  // The box can end up ticked while disabled, which is why Run asks ConversionApplies again before
  // it heeds the tick.
  cbxDisableCurrencyConvertOneSheet->setChecked(ps && ps->DisableCurrencyConvertOneSheet);
}

bool TfrmPrintSelect2::Print(int Copies, int Mode)
{
  TDokument *dok = FFrmDok ? FFrmDok->Dok() : nullptr;
  if (!dok)
    return false;
  auto *towarowy = dynamic_cast<TDokTowarowy *>(dok);
  // Read before the mode is changed, since this is the value the guard below puts back.
  const int mode = dok->PrintMode();
  // The mode and the złoty format come back however the print ends.
  struct TRestore
  {
    TDokument *Dok;
    int Mode;
    ~TRestore()
    {
      ChangeLocales(QString());
      Dok->SetPrintMode(Mode);
    }
  } restore{dok, mode};
  // The guard already exists at this point, so an exception from any of the next calls still
  // restores the mode and the format.
  dok->SetPrintMode(Mode);
  ChangeLocales(towarowy ? towarowy->Waluta() : QString());
  const bool printed = FFrmDok->PrintReport(Pages(), Copies);
  // The choice is kept even when PrintReport returns false, but an exception skips this step.
  // showEvent reads it back next time.
  if (TSettings *ps = ProgramSettings())
    ps->DisableCurrencyConvertOneSheet = cbxDisableCurrencyConvertOneSheet->isChecked();
  return printed;
}

void TfrmPrintSelect2::Run(TButton Button)
{
  // Decided once for all jobs, before the first of them starts.
  const bool split = ConversionApplies() && cbxDisableCurrencyConvertOneSheet->isChecked();
  bool first = true;
  try {
    for (const auto &[copies, mode] : Batches(Button, split, edtCopies->value())) {
      if (!first) {
        // A local event loop instead of a sleep keeps the windows responsive while waiting. The
        // first job starts without a pause.
        QEventLoop pause;
        QTimer::singleShot(PauseBetweenPrintsMs, &pause, &QEventLoop::quit);
        pause.exec();
      }
      first = false;
      // A job that was not printed drops the remaining ones and leaves the dialog open; copies
      // from earlier jobs are already out.
      if (!Print(copies, mode))
        return;
    }
  } catch (const std::exception &e) {
    MessageDlgs().bsMessageDlg(TDokument::ErrorText(e), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    return;
  }
  accept();
}

// Returns 0, the same value as a cancelled dialog, when no document window is active.
int ShowPrintSelect2(TfrmMain &Main)
{
  TCustomFrmDok *d = Main.ActiveFrmDok();
  if (!d)
    return 0;
  TfrmPrintSelect2 dlg(d, &Main);
  TfrmMain *m = &Main;
  dlg.OnPrinterSetup = [m] {
    // The action is looked up by name at each click, and nothing happens if the main window does
    // not have it.
    if (QAction *a = m->Action(QStringLiteral("actFilePrinterSettings")))
      a->trigger();
  };
  return dlg.exec();
}

void RegisterPrintSelect2(TfrmMain &Main)
{
  TfrmMain *m = &Main;
  // The number passed by the caller is ignored; the document is whichever window is active at that
  // moment.
  Main.RegisterWindow(QStringLiteral("TfrmPrintSelect2"),
                      [m](int) { return ShowPrintSelect2(*m); });
}
