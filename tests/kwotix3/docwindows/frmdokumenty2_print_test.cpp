/*
 * These tests print stored documents from the document list, take payments in the details window
 * and save documents to files, then check what came out. Printing goes to a PDF printer: a hook
 * run before each printout notes it and gives it its own file, which pdftotext or pdfimages reads
 * back. Choice, payment and file dialogs are mostly replaced by callbacks; where the dialog itself
 * is tested, the code clicks its buttons. Messages pile up in Boxes, so a test clears them before
 * a step whose messages it compares whole. Documents go by label, and Ids turns a label into the
 * database id.
 */
#include "core/pathtool.h"
#include "documents/dokksefbase.h"
#include "documents/doktypes.h"
#include "docwindows/dokstore.h"
#include "docwindows/ui/frmdokprop.h"
#include "docwindows/ui/frmgrupaprintsel.h"
#include "kwotix3/docwindows/dokumentyfixture.h"
#include "masterdata/ui/frmpaymentprop.h"
#include "support/decimalcomma.h"
#include "support/queuedsteps.h"
#include "support/refusalshot.h"
#include "support/typekeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <filesystem>

namespace {

using doklisttest::DokActionsTest;

// Printed, WindowsWhilePrinting and PrintedBy get one entry for each printout, so the same index
// in the three means the same printout, as long as none is cleared alone.
class DokPrintTest : public DokActionsTest
{
protected:
  void SetUp() override
  {
    DokActionsTest::SetUp();
    Printer.setOutputFormat(QPrinter::PdfFormat);
    vrUseQPrinter(&Printer);
    // The number is noted before the file is named, so the first printout goes to p1.pdf, not
    // p0.pdf. Clearing Printed starts the numbering again, and later printouts then overwrite the
    // earlier files.
    Dok->BeforePrint = [this](TCustomFrmDok &w, int mode) {
      Printed << QString("%1:%2").arg(w.Dok()->Numer()).arg(mode);
      WindowsWhilePrinting << W->DocumentWindows().size();
      PrintedBy << &w;
      Printer.setOutputFileName(QString::fromStdString(
          (Dir.path() / ("p" + std::to_string(Printed.size()) + ".pdf")).string()));
    };
  }
  void TearDown() override
  {
    // The pointer handed over in SetUp leads to a member of this fixture, so it is taken back
    // while Printer still exists.
    vrUseQPrinter(nullptr);
    DokActionsTest::TearDown();
  }
  // Prints the selected rows as if the user had accepted the choice dialog with this choice. The
  // callback stays set in Dok after the return, hence the capture by value.
  void Print(doklist::TPrintCopySelection choice)
  {
    Dok->ChoosePrint = [choice](doklist::TPrintCopySelection &c) {
      c = choice;
      return true;
    };
    Dok->PrintExecute();
  }
  // The text of the n-th printout, counted from 1 like the files; the "-" makes pdftotext write to
  // its standard output.
  std::string PdfText(int n)
  {
    return kwtest::RunProcess(
               {"pdftotext", (Dir.path() / ("p" + std::to_string(n) + ".pdf")).string(), "-"})
        .Output;
  }
  // Declared before Printer and so destroyed after it: the folder outlives the printer that writes
  // into it.
  kwtest::TempDir Dir;
  QPrinter Printer{QPrinter::HighResolution};
  QStringList Printed;
  QList<int> WindowsWhilePrinting;
  // Kept only to compare which window printed; a window may already be closed when the test looks,
  // so these must not be dereferenced.
  QList<TCustomFrmDok *> PrintedBy;
};

TEST_F(DokPrintTest, OriginalAndCopyOfStoredDocumentsThroughOneWindow)
{
  SetRow(11, "ksef_invref = 'REF-11', ksef_nr = '5210000000-20260228-0A1B2C3D4E5F-01'");
  SetRow(2, "ksef_invref = 'Poza KSeF'"); // outside KSeF: nothing to wait for
  Show();
  Select({11, 2, 1});
  // An original and one copy make modes 0 and 1. Three documents give six printouts, both modes of
  // one document before the next document.
  Print({true, false, 1, {}});
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join("|").toStdString();
  EXPECT_EQ(Printed, (QStringList{"FV/4/26:0", "FV/4/26:1", "FV/2/26:0", "FV/2/26:1", "FV/1/26:0",
                                  "FV/1/26:1"}));
  EXPECT_EQ(WindowsWhilePrinting, QList<int>(6, 1)) << "one window for all three";
  // The count of one would also hold if a window were closed and another opened for each document;
  // the same pointer at both ends speaks for a single window.
  EXPECT_EQ(PrintedBy.at(0), PrintedBy.at(5));
  EXPECT_TRUE(W->DocumentWindows().isEmpty()) << "closed at the end";
  const std::string first = PdfText(1), second = PdfText(2);
  EXPECT_NE(first.find("ORYGINAŁ"), std::string::npos) << first;
  EXPECT_EQ(first.find("KOPIA"), std::string::npos) << first;
  EXPECT_NE(second.find("KOPIA"), std::string::npos) << second;
  EXPECT_NE(first.find("FV/4/26"), std::string::npos);
  // The third file is the first printout of the second document, so the window's content was
  // really exchanged between documents.
  EXPECT_NE(PdfText(3).find("FV/2/26"), std::string::npos);
  // Three waits of 200 match the three documents; the waits of 50 number at least one for each of
  // the six printouts.
  EXPECT_EQ(Waits.count(200), 3);
  EXPECT_GE(Waits.count(50), 6);
}

// Makes a sent invoice's QR picture as govlink does (a PNG at the name
// given), counting the runs, for every loader made while it lives.
struct TQRPictureMaker
{
  TQRPictureMaker()
  {
    TDokLoader::DefaultMakeQRCode() = [this](const QString &Link, const QString &File) {
      Made << Link;
      // A plain black square is enough: the tests count the pictures in the PDF and do not read a
      // code from them.
      QImage img(29, 29, QImage::Format_RGB32);
      img.fill(Qt::black);
      img.save(File, "PNG");
    };
  }
  ~TQRPictureMaker() { TDokLoader::DefaultMakeQRCode() = Kept; }
  // Initialised before the constructor's body replaces the handler, so it holds the earlier one
  // for the destructor to restore. Without that the handler would keep a pointer to a dead object.
  TDokLoader::TQRCodeEvent Kept = TDokLoader::DefaultMakeQRCode();
  QStringList Made;
};

// The pictures a printed PDF holds, as pdfimages lists them.
int PdfImages(const std::filesystem::path &Pdf)
{
  // One picture gives three lines, and 3 - 2 = 1. If the tool prints nothing the result is -2,
  // which cannot pass for a document with no picture.
  const std::string list = kwtest::RunProcess({"pdfimages", "-list", Pdf.string()}).Output;
  return int(std::count(list.begin(), list.end(), '\n')) - 2; // two header lines
}

// Two sent invoices printed together through one window: each gets its own
// picture, and each page its code.
TEST_F(DokPrintTest, EverySentInvoicePrintedTogetherHasItsQRCode)
{
  TQRPictureMaker maker;
  // Two invoices of a seller with a NIP, taken by KSeF.
  TDokStore store(C(), AppDataModule());
  for (int label : {21, 22}) {
    TDokLoader l;
    auto blank = CreateDokOfClass(*DokTypeClass(501));
    blank->Clear();
    // The loader gets its document by reading a stream, here the blank one as text behind a
    // prolog, compressed. The changes below go to the loader's own document, not to blank.
    l.OpenFromStream(
        TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + blank->SaveToString().toUtf8()));
    auto *d = dynamic_cast<TDokKSeFBase *>(l.Dok());
    ASSERT_NE(d, nullptr);
    d->NewGUID();
    d->SetManualNum(true);
    d->SetNumer(QString("FV/%1/26").arg(label));
    // Label 21 is issued on 11 February, while its ksef_invdate below is the 21st. The two days
    // differ so that the link shows which one it uses.
    d->SetDataWyst(QDate(2026, 2, label - 10));
    d->SetDataSprz(d->DataWyst());
    d->SetFormaPl(1, "Przelew");
    d->Sprzedawca().SetNIP("5260250274");
    d->Nabywca().SetID(1);
    store.AddDok(l);
    // The id is taken once the document is stored; from here labels 21 and 22 work like those of
    // the seeded documents.
    Ids[label] = d->ID();
    // One arg() fills every %1: label 21 gives REF-21, a KSeF number dated 20260221, the hash
    // aGFzaC21 and the date 2026-02-21.
    SetRow(label, QString("ksef_invref = 'REF-%1', ksef_nr = "
                          "'5260250274-202602%1-0A1B2C3D4E5F-01', ksef_invhash = 'aGFzaC%1', "
                          "ksef_invdate = '2026-02-%1'")
                      .arg(label));
  }
  Show();
  Select({21, 22});
  Print({true, false, 0, {}}); // "Tylko oryginał"
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join("|").toStdString();
  ASSERT_EQ(Printed, (QStringList{"FV/21/26:0", "FV/22/26:0"}));
  ASSERT_EQ(maker.Made.size(), 2) << maker.Made.join("|").toStdString();
  // The link ends with the seller's NIP, the issue date as day-month-year and the hash; the date
  // is the 11th, not the 21st from ksef_invdate.
  EXPECT_TRUE(maker.Made[0].endsWith("/5260250274/11-02-2026/aGFzaC21"))
      << maker.Made[0].toStdString();
  EXPECT_TRUE(maker.Made[1].endsWith("/5260250274/12-02-2026/aGFzaC22"))
      << maker.Made[1].toStdString();
  // This counts the whole folder, so it holds only if no such picture was there before the test.
  EXPECT_EQ(QDir(PathTool().LocalAppData() + "img").entryList({"qrcode-*.png"}).size(), 2);
  EXPECT_EQ(PdfImages(Dir.path() / "p1.pdf"), 1);
  EXPECT_EQ(PdfImages(Dir.path() / "p2.pdf"), 1);
}

// A sent invoice's ".kw3" file opened in the main window ("Plik", "Otwórz")
// shows its QR code: the picture is made once, named after its link.
TEST_F(DokPrintTest, ASentInvoiceOpenedFromItsFileShowsItsQRCode)
{
  TQRPictureMaker maker;
  TDokLoader l;
  auto d = CreateDokOfClass(*DokTypeClass(501));
  d->Clear();
  auto *k = dynamic_cast<TDokKSeFBase *>(d.get());
  ASSERT_NE(k, nullptr);
  k->Sprzedawca().SetNIP("5260250274");
  k->SetNumer("FV 7/2026");
  k->SetDataWyst(QDate(2026, 3, 4));
  // Two days after the issue date, so the link's 04-03-2026 can only come from the issue date.
  k->SetInvoicingDate(QDateTime(QDate(2026, 3, 6), QTime(10, 0)));
  k->SetInvoiceHash("aGFzaA");
  l.OpenFromStream(
      TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + d->SaveToString().toUtf8()));
  const QString file = QString::fromStdString((Dir.path() / "FV 7-2026.kw3").string());
  ASSERT_TRUE(l.SaveToFile(file));
  // Neither reading the stream nor saving the file has made a picture, so the one counted below
  // comes from opening the file.
  ASSERT_TRUE(maker.Made.isEmpty());

  ASSERT_TRUE(W->OpenDocFile(file));
  ASSERT_EQ(W->DocumentWindows().size(), 1);
  auto *shown = dynamic_cast<TDokKSeFBase *>(W->DocumentWindows().at(0)->Dok());
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(maker.Made.size(), 1);
  EXPECT_TRUE(maker.Made[0].endsWith("invoice/5260250274/04-03-2026/aGFzaA"))
      << maker.Made[0].toStdString();
  // The expected name is worked out by sha256sum, apart from the program's own code. printf adds
  // no newline, which would change the hash, and the link is passed as $1, so the shell does not
  // interpret its characters.
  const kwtest::ProcessResult sum = kwtest::RunProcess(
      {"sh", "-c", "printf %s \"$1\" | sha256sum | cut -c1-64", "sh", maker.Made[0].toStdString()});
  EXPECT_EQ(shown->QRCode1File(), PathTool().LocalAppData() + "img/qrcode-" +
                                      QString::fromStdString(sum.Output).trimmed() + ".png");
  EXPECT_TRUE(QFileInfo::exists(shown->QRCode1File()));
  const std::filesystem::path pdf = Dir.path() / "file.pdf";
  W->DocumentWindows().at(0)->MakePdfDocument(QString::fromStdString(pdf.string()), 0);
  EXPECT_EQ(PdfImages(pdf), 1);
}

TEST_F(DokPrintTest, TheKsefLockRefusesOnlyUnsentInvoicesAndTheOthersStillPrint)
{
  Show();
  Select({8, 1});
  // Document 8 is refused and document 1 still prints: a refusal does not stop the run, and is
  // told in one message naming the document.
  Print({false, false, 1, {}}); // "Tylko kopię"
  EXPECT_EQ(Printed, QStringList{"FV/1/26:1"});
  EXPECT_EQ(Messages(), QStringList{"Wystąpiły błędy. Niektóre dokumenty nie mogły zostać "
                                    "wydrukowane: \r\n* Dokument FV/3/26: Dokument nie może być "
                                    "wydrukowany. Aktywna blokada.\r\n"});
  // With KSeF off nothing is sent, so nothing waits for a number.
  Db().SetBoolean("KsefEnable", false);
  // Only Printed is emptied, so from here its indexes no longer match those of
  // WindowsWhilePrinting and PrintedBy, which this test does not read.
  Printed.clear();
  Boxes.Shown.clear();
  Select({8, 3});
  Print({false, true, 0, {}}); // carbonless paper
  EXPECT_EQ(Printed, (QStringList{"FV/3/26:2", "PF/1/26:2"}));
  EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(DokPrintTest, AnOpenDocumentIsPrintedFromItsWindow)
{
  Show();
  Select({1});
  Dok->OpenSelectedDocuments();
  ASSERT_EQ(W->DocumentWindows().size(), 1);
  TCustomFrmDok *open = W->DocumentWindows().first();
  // Read before printing, because the printout runs in mode 0 and the last check needs the earlier
  // value.
  const int mode = open->Dok()->PrintMode();
  Print({true, false, 0, {}}); // "Tylko oryginał"
  EXPECT_EQ(Printed, QStringList{"FV/1/26:0"});
  EXPECT_EQ(PrintedBy, QList<TCustomFrmDok *>{open});
  EXPECT_EQ(W->DocumentWindows().size(), 1) << "the user's window stays";
  EXPECT_EQ(open->Dok()->PrintMode(), mode) << "its own mark is put back";
}

TEST_F(DokPrintTest, ThePrintChoiceDialogSetsTheSelection)
{
  TfrmGrupaPrintSel dlg;
  struct Case
  {
    QPushButton *Button;
    QList<int> Modes;
  } cases[] = {{dlg.btnOrigAndCopy, {0, 1}},
               {dlg.btnOriginal, {0}},
               {dlg.btnCopy, {1}},
               {dlg.btnSelfCopy, {2}}};
  // One dialog serves all the cases, and an accepting click closes it, so it is shown anew each
  // time.
  for (const Case &c : cases) {
    dlg.show();
    c.Button->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Selection carries over between clicks, so each button has to set it completely: if
    // "original" left the copy from the case before, the modes would be 0 and 1 instead of 0.
    EXPECT_EQ(doklist::PrintModes(dlg.Selection), c.Modes) << c.Button->text().toStdString();
  }
  EXPECT_TRUE(dlg.btnOrigAndCopy->isDefault());
  dlg.show();
  kwtest::SaveScreenshot(&dlg, "grupaprintsel");
  dlg.btnCancel->click();
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

// The payment dialog itself refuses an amount that does not read or holds a
// fraction of a grosz, while it is open: what was typed stays for mending,
// and nothing is stored until it reads.
TEST_F(DokPrintTest, ThePaymentDialogRefusesAnAmountBeforeItCloses)
{
  Show();
  // The details window works on the current row of the list's query, so the row is chosen before
  // the window is shown.
  Dok->MoveTo(RowOf(3));
  TfrmDokProp &p = *Dok->DokProp;
  p.qDoks = &Dok->qDokumenty;
  p.show();
  ASSERT_EQ(p.qPayment.RecordCount(), 1);
  // The first text is a number with three decimals; the others do not count as numbers at all,
  // because of a unit, a dot, no text or a lone sign. The two kinds have different messages.
  const struct
  {
    const char *Text, *Message;
  } refused[] = {
      {"0,005", "W polu \"Kwota\" można wpisać najwyżej 2 miejsca po przecinku."},
      {"12,50 zł", "Wpisz liczbę w polu \"Kwota\"."},
      {"1.234,56", "Wpisz liczbę w polu \"Kwota\"."},
      {"", "Wpisz liczbę w polu \"Kwota\"."},
      {"-", "Wpisz liczbę w polu \"Kwota\"."},
  };
  // A failed ASSERT inside the step leaves only the step, so this flag, set once the dialog is
  // found, tells the test that the step reached it.
  bool ran = false;
  kwtest::QueuedSteps queued; // the step for the dialog goes with the test
  // Queued before AddPayment is called, since that call does not return until the modal dialog
  // closes; the step runs while the dialog is open.
  queued.Queue([&] {
    auto *d = qobject_cast<TfrmPaymentProp *>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    ran = true;
    auto *ok = d->findChild<QPushButton *>();
    for (QPushButton *b : d->findChildren<QPushButton *>())
      if (b->text() == "&OK")
        ok = b;
    // Serves twice: it shows that a refusal leaves the other fields alone, and it identifies the
    // stored payment at the end.
    d->mmoComments->setPlainText("wpłata w kasie");
    for (const auto &k : refused) {
      SCOPED_TRACE(k.Text);
      Boxes.Shown.clear();
      d->edtKwota->setText(QString::fromUtf8(k.Text));
      // Arranged before the click, because the message box appears and is answered within it.
      if (k.Text == std::string("0,005"))
        kwtest::ShotNextBox(Boxes, d, "paymentprop-refused");
      ok->click();
      ASSERT_EQ(Messages(), QStringList{QString::fromUtf8(k.Message)});
      EXPECT_TRUE(d->isVisible());
      EXPECT_EQ(d->edtKwota->text(), QString::fromUtf8(k.Text));
      EXPECT_EQ(d->mmoComments->toPlainText(), "wpłata w kasie");
      if (k.Text == std::string("0,005"))
        kwtest::SaveScreenshot(d, "paymentprop-refused");
    }
    // Typed, the field leaves the unit out and keeps a third decimal as typed
    // for OK to refuse (dropping the key would change what was meant).
    d->edtKwota->clear();
    kwtest::TypeKeys(d->edtKwota, QString::fromUtf8("1 234,505 zł"));
    EXPECT_EQ(d->edtKwota->text(), "1 234,505");
    Boxes.Shown.clear();
    ok->click();
    ASSERT_EQ(Messages(), QStringList{QString::fromUtf8(
                              "W polu \"Kwota\" można wpisać najwyżej 2 miejsca po przecinku.")});
    EXPECT_TRUE(d->isVisible());
    // End drops the selection, so Backspace takes only the last 5 and leaves "1 234,50"; with the
    // text still selected it would delete the whole amount.
    kwtest::PressKey(d->edtKwota, Qt::Key_End); // the refusal selected the text
    kwtest::PressKey(d->edtKwota, Qt::Key_Backspace);
    EXPECT_EQ(d->edtKwota->text(), "1 234,50");
    d->cbxPotwierdzam->setChecked(true);
    Boxes.Shown.clear();
    ok->click();
    EXPECT_TRUE(Boxes.Shown.empty());
  });
  p.AddPayment();
  ASSERT_TRUE(ran);
  // Six refused clicks and one accepted one add a single payment to the one already there.
  ASSERT_EQ(p.qPayment.RecordCount(), 2);
  ASSERT_TRUE(p.qPayment.Locate("comments", "wpłata w kasie"));
  EXPECT_EQ(p.qPayment.Field("amount").toDouble(), 1234.5);
}

TEST_F(DokPrintTest, DetailsConfirmAPaymentAndLeaveTheUnpaidList)
{
  const kwtest::DecimalComma comma;
  Show();
  Dok->cmbNabywcy->setCurrentIndex(TDokListFilter::bUnpaid);
  ASSERT_EQ(Listed(), (QList<int>{1, 3, 8}));
  Dok->MoveTo(RowOf(3));
  TfrmDokProp &p = *Dok->DokProp;
  p.qDoks = &Dok->qDokumenty;
  p.show();
  EXPECT_EQ(p.windowTitle(), "PF/1/26");
  EXPECT_EQ(p.Values["pozdozapl"]->text(), "123,00 PLN");
  EXPECT_EQ(p.Values["L_kontr_nazwa"]->text(), "Nabywca 1");
  EXPECT_EQ(p.qPayment.RecordCount(), 1) << "the payment expected when it was issued";
  EXPECT_EQ(p.qPayment.Field("L_paymenttype").toString().toLower(), "przelew");

  // A part paid and confirmed at once, and one only expected.
  QString amount = "23,00";
  bool confirmed = true;
  // amount and confirmed are captured by reference, so changing them between the calls gives the
  // next payment other values without a new callback.
  p.AskPayment = [&](TfrmDokProp::TPaymentInput &in) {
    in.FormText = "PRZELEW";
    in.Currency = "PLN";
    in.Amount = amount;
    in.Confirmed = confirmed;
    return true;
  };
  p.AddPayment();
  // 123,00 less the confirmed 23,00.
  EXPECT_EQ(p.Values["pozdozapl"]->text(), "100,00 PLN");
  amount = "100,00";
  confirmed = false;
  p.AddPayment();
  // The second payment is only expected, so it adds a row but does not lower what is left to pay.
  EXPECT_EQ(p.Values["pozdozapl"]->text(), "100,00 PLN");
  EXPECT_EQ(p.qPayment.RecordCount(), 3);
  kwtest::SaveScreenshot(&p, "dokprop-payments");

  // A payment that cannot be stored is told and not kept in the grid.
  ProgramSettings()->AutoAddOther = false;
  // With this off, an unknown form of payment is not added to the stored ones, so "Barter" is
  // refused.
  p.AskPayment = [](TfrmDokProp::TPaymentInput &in) {
    in.FormText = "Barter";
    in.Currency = "PLN";
    in.Amount = "10";
    return true;
  };
  p.AddPayment();
  EXPECT_EQ(Messages(), QStringList{"Nie udało się zapisać w bazie danych rodzaju płatności."});
  EXPECT_EQ(p.qPayment.RecordCount(), 3);
  EXPECT_TRUE(p.isVisible());
  // Nor is a fraction of a grosz.
  Boxes.Shown.clear();
  // The callback bypasses the dialog and its own check, so here the refusal comes from storing the
  // payment, with a different message. Being marked confirmed, a stored amount would also have
  // shown in the remaining sum.
  p.AskPayment = [](TfrmDokProp::TPaymentInput &in) {
    in.FormText = "PRZELEW";
    in.Currency = "PLN";
    in.Amount = "0,005";
    in.Confirmed = true;
    return true;
  };
  p.AddPayment();
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages()[0].contains("Nieprawidłowa kwota płatności: 0,005"))
      << Messages()[0].toStdString();
  EXPECT_EQ(p.qPayment.RecordCount(), 3);
  EXPECT_EQ(p.Values["pozdozapl"]->text(), "100,00 PLN");

  // Confirming the expected 100.00 pays it off: the row leaves "Niezapłacone" and the dialog
  // closes.
  Boxes.Shown.clear();
  // The row is looked up by its amount, so the test does not depend on the order of the grid; -1
  // means it was not found.
  int last = -1;
  for (int i = 0; i < p.qPayment.RecordCount(); ++i)
    if (p.qPayment.FieldAt(i, "amount").toDouble() == 100)
      last = i;
  ASSERT_GE(last, 0);
  p.grdPayments->setCurrentIndex(p.grdPayments->model()->index(last, 0));
  // The answer is put in first, since ConfirmPayment asks its question before it returns.
  Boxes.Push(mrYes);
  p.ConfirmPayment();
  EXPECT_EQ(Messages(), QStringList{"Czy potwierdzasz że należność została uregulowana w podanej "
                                    "wysokości?"});
  // Lets pending events run before the test looks whether the window has closed.
  QCoreApplication::processEvents();
  EXPECT_FALSE(p.isVisible());
  // Read from the table itself: 100,00 less the confirmed 100,00 leaves 0.
  EXPECT_DOUBLE_EQ(
      C().ExecSQLScalar("select pozdozapl from dokument where dok_id = :d", {{"d", Ids[3]}})
          .toDouble(),
      0);
  EXPECT_EQ(RowOf(3), -1);
}

// The details of a document another user deleted while they were open: a
// payment added there is told so, and nothing is stored.
TEST_F(DokPrintTest, DetailsOfADocumentAnotherUserDeletedSaySo)
{
  Show();
  Dok->MoveTo(RowOf(3));
  TfrmDokProp &p = *Dok->DokProp;
  p.qDoks = &Dok->qDokumenty;
  p.show();
  // Deleted through a separate store while the list and the details still hold the row, which is
  // how another user's deletion looks from here.
  TDokStore(C(), AppDataModule()).DeleteDok(Ids[3]);
  const QString gone =
      QString("Dokument (ID: %1) został usunięty przez innego użytkownika.").arg(Ids[3]);
  p.AskPayment = [](TfrmDokProp::TPaymentInput &in) {
    in.FormText = "PRZELEW";
    in.Currency = "PLN";
    in.Amount = "10";
    in.Confirmed = true;
    return true;
  };
  Boxes.Shown.clear();
  p.AddPayment();
  EXPECT_EQ(Messages(), QStringList{gone});
  // The document had a payment expected since its issue; zero means that one went with the
  // document and the new one was not stored.
  EXPECT_EQ(
      C().ExecSQLScalar("select count(*) from payment where doc_id = :d", {{"d", Ids[3]}}).toInt(),
      0);
}

TEST_F(DokPrintTest, SimilarDocumentsAndFiles)
{
  Show();
  // A legacy invoice: "Ten sam typ" makes nothing, "Faktura" a 501.
  Select({6});
  EXPECT_FALSE(Dok->actSimilar->isEnabled());
  // Called directly, past the disabled action, to show that the method itself also makes nothing
  // for this type.
  Dok->SimilarExecute(0);
  EXPECT_TRUE(W->DocumentWindows().isEmpty());
  Dok->actSimFakturaVat->trigger();
  ASSERT_EQ(W->DocumentWindows().size(), 1);
  EXPECT_EQ(W->DocumentWindows().first()->Dok()->DokTyp(), 501);
  EXPECT_EQ(Dok->result(), int(mrCancel));
  W->DocumentWindows().first()->Dok()->SetModified(false);

  // The stored document as a ".kw3" file, and its raw blobs.
  Show();
  Select({2});
  QStringList asked;
  // Stands in for the file dialog and notes what it was offered. The name is already added when
  // the size is read, so the first call gets dok.kw3 and the later ones raw.bin.
  Dok->SaveFileName = [&](const QString &, const QString &, const QString &name,
                          const QString &filter, const QString &suffix) {
    asked << name + "|" + filter + "|" + suffix;
    return QString::fromStdString(
        (Dir.path() / (asked.size() == 1 ? "dok.kw3" : "raw.bin")).string());
  };
  Dok->SaveToFileExecute();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0].endsWith("|Dokumenty (*.kw3)|kw3")) << asked[0].toStdString();
  const QByteArray kw3 =
      TDokLoader::ReadKw3(QString::fromStdString((Dir.path() / "dok.kw3").string()));
  EXPECT_TRUE(QString::fromUtf8(kw3).contains("FV/2/26"));
  // The folder of the chosen file is remembered as the default one.
  EXPECT_EQ(ProgramSettings()->DefaultDokPath, QString::fromStdString(Dir.path().string()));

  // The content only has to be non-empty, as it is compared byte for byte and not unpacked.
  C().ExecSQL("update dokblob set ksefblob = :b where dok_id = :d",
              {{"b", QByteArray("\x78\x9c\x01\x02KSeF", 8)}, {"d", Ids[2]}});
  // Each part names its column, fileblob or ksefblob. Both are written to the same raw.bin, so the
  // file is read back before the next round overwrites it.
  for (const char *part : {"file", "ksef"}) {
    Dok->ExtractBlobToFile(part);
    const QByteArray column =
        C().ExecSQLScalar(QString("select %1blob from dokblob where dok_id = :d").arg(part),
                          {{"d", Ids[2]}})
            .toByteArray();
    QFile f(QString::fromStdString((Dir.path() / "raw.bin").string()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), column) << part;
    EXPECT_FALSE(column.isEmpty());
  }
  // Index 0 was the ".kw3" file. Raw blobs are offered with no filter and no suffix, hence the two
  // bars at the end, and the slashes of the number must go through SafeFileName.
  EXPECT_EQ(asked[1], SafeFileName(DokTypeTitle(501) + "_file_FV/2/26") + "||");
  EXPECT_EQ(asked[2], SafeFileName(DokTypeTitle(501) + "_ksef_FV/2/26") + "||");
  // No KSeF blob: told, nothing written.
  Select({1});
  Dok->ExtractBlobToFile("ksef");
  EXPECT_EQ(Messages().last(),
            "Nie można otworzyć dokumentu. Nie można otworzyć strumienia danych.");
  Dok->close();
}

} // namespace
