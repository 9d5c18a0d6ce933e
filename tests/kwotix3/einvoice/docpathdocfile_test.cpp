// An issued document saved as a file and opened from it again, by every way
// a file reaches the program: stored with "Gotowe" over a stored document
// that another user changed since the file was written only when the user,
// told so, chooses to replace it.
#include "docpathstoreagain.h"

#include "documents/dokksefbase.h"
#include "docwindows/dokpayments.h"
#include "docwindows/ui/frmexportdok.h"
#include "printing/ui/vrqprinter.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>

namespace {

using namespace docpath;

class DocPathDocFileTest : public StoreAgainSteps<DocPathTest>
{
protected:
  kwtest::TempDir Tmp;
  QString Path(const char *Name) const
  {
    return QString::fromStdString((Tmp.path() / Name).string());
  }
  // The window holding File, once a way of opening it ran.
  TVrReportDokForm *WindowOf(const QString &File)
  {
    QCoreApplication::processEvents();
    for (TCustomFrmDok *d : W->DocumentWindows())
      if (d->Dok() && d->Dok()->FileName() == File)
        return dynamic_cast<TVrReportDokForm *>(d);
    return nullptr;
  }
  void Close(TVrReportDokForm *F)
  {
    F->Dok()->SetModified(false);
    qobject_cast<QMdiSubWindow *>(F->parentWidget())->close();
    QCoreApplication::processEvents();
  }
  // F's document written by "Zapisz jako..." as "FV.kw3", its window
  // closed; the file's path.
  QString WrittenAndClosed(TVrReportDokForm *F)
  {
    const QString file = Path("FV.kw3");
    W->SaveFileNameHook = [file](const QString &, const QString &, const QString &) {
      return file;
    };
    Trigger("actFileSaveAs");
    EXPECT_TRUE(QFile::exists(file));
    Close(F);
    return file;
  }
  // The window of File opened by "Otwórz...".
  TVrReportDokForm *OpenedFile(const QString &File)
  {
    W->OpenFileNameHook = [File](const QString &, const QString &, const QString &) {
      return File;
    };
    Trigger("actFileOpen");
    return WindowOf(File);
  }
};

TEST_F(DocPathDocFileTest, AStoredDocumentChangedSinceItsFileIsReplacedOnlyWhenTheUserSaysSo)
{
  TVrReportDokForm *f = Issued(501);
  ASSERT_NE(f, nullptr);
  const int id = f->Dok()->ID();
  const QString caption = f->windowTitle();
  const QString kw3 = WrittenAndClosed(f);
  const QString own = "Blat dębowy | " + KOwnInfo;
  const QString told = QStringLiteral(
      "Dokument %1 (ID: %2) zapisany w bazie danych został zmieniony od chwili zapisania pliku "
      "\"%3\".\r\n\r\nZapisanie dokumentu z tego okna zastąpi dokument zapisany w bazie "
      "danych, a zmiany wprowadzone w nim od tamtej chwili zostaną utracone. Czy zastąpić "
      "dokument zapisany w bazie danych?");
  const QString again = "Ten dokument był już wystawiony. Czy mimo to chcesz zapisać dokument "
                        "pod tą samą pozycją z uwzględnieniem wszystkich zmian?";

  // Each way a file reaches the program; the older generation's extension
  // is the one a drop takes.
  const QString kw2 = Path("FV.kw2");
  ASSERT_TRUE(QFile::copy(kw3, kw2));
  const struct
  {
    const char *What;
    QString File;
    std::function<void(const QString &)> Open;
  } ways[] = {
      {"Plik > Otwórz", kw3,
       [this](const QString &F) {
         W->OpenFileNameHook = [F](const QString &, const QString &, const QString &) { return F; };
         Trigger("actFileOpen");
       }},
      {"the command line", kw3,
       [this](const QString &F) {
         W->CommandLine = {F};
         W->ProcessCommandLine();
       }},
      {"a DDE macro", kw3,
       [this](const QString &F) { W->ShellDdeServerConvExecuteMacro({"[Open \"" + F + "\"]"}); }},
      {"a second start's hand-over", kw3, [this](const QString &F) { W->HandOverReceived(F); }},
      {"a dropped file", kw2, [this](const QString &F) { W->HandleDroppedFiles({F}); }},
  };
  bool first = true;
  for (const auto &w : ways) {
    SCOPED_TRACE(w.What);
    // Nobody changed it since the file the first time; later another user has.
    if (!first)
      OtherUserRenames(Conn(), id);
    const QString before = Stored(Conn(), id);
    w.Open(w.File);
    TVrReportDokForm *g = WindowOf(w.File);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->Dok()->ID(), id);
    ChangeSellerInfo(*g);
    if (first) {
      EXPECT_TRUE(Gotowe(g, {mrYes}));
      ASSERT_EQ(Boxes.Shown.size(), 1u) << Boxes.Shown.back().Msg.toStdString();
      EXPECT_EQ(Boxes.Shown[0].Msg, again);
      EXPECT_EQ(Stored(Conn(), id), own);
    } else {
      ASSERT_NE(before, own);
      // Told, the user keeps the stored document: nothing stored, the window
      // stays with its change.
      Boxes.WhileShown = [g](const TMessageDlgRequest &r) {
        if (!r.Msg.startsWith("Dokument "))
          return;
        QMessageBox box(QMessageBox::Warning, r.Caption, r.Msg, QMessageBox::Yes | QMessageBox::No,
                        g);
        box.show();
        kwtest::SaveScreenshot(&box, "docpath-docfile-changed-since-file");
      };
      EXPECT_FALSE(Gotowe(g, {mrYes, mrNo}));
      Boxes.WhileShown = nullptr;
      ASSERT_EQ(Boxes.Shown.size(), 2u);
      EXPECT_EQ(Boxes.Shown[0].Msg, again);
      EXPECT_EQ(Boxes.Shown[1].Msg, told.arg(caption).arg(id).arg(w.File));
      EXPECT_EQ(Stored(Conn(), id), before);
      ASSERT_EQ(WindowOf(w.File), g);
      EXPECT_TRUE(g->Dok()->Modified());
      // Told again, the user replaces it.
      EXPECT_TRUE(Gotowe(g, {mrYes, mrYes}));
      ASSERT_EQ(Boxes.Shown.size(), 2u);
      EXPECT_EQ(Boxes.Shown[1].Msg, told.arg(caption).arg(id).arg(w.File));
      EXPECT_EQ(Stored(Conn(), id), own);
    }
    first = false;
    if (TVrReportDokForm *left = WindowOf(w.File))
      Close(left);
  }
}

// A payment another user recorded since the file was written is no change of
// the document: the payments are kept whatever body is stored, so storing
// the file's document again is not refused as a change. So in the second
// currency of a document in euro whose VAT is paid in PLN (ZaplaconoB).
TEST_F(DocPathDocFileTest, APaymentRecordedSinceTheFileIsNoChangeOfTheDocument)
{
  const struct
  {
    const char *What;
    std::function<void(TDokSprzedazy &)> Before;
    const char *Currency, *Left;
    double Due;
  } cases[] = {
      {"in PLN", {}, "PLN", "pozdozapl", 123.0},
      // 100.00 EUR net at 23 %: 23.00 EUR of VAT at 4.0000 is 92.00 PLN.
      {"in the second currency",
       [](TDokSprzedazy &D) {
         D.SetWaluta("EUR");
         D.SetKurs(Currency::FromInt(4));
         D.SetDwieWaluty(true);
         D.SetZaplaconoCaloscB(false);
         D.SetZaplaconoB(Currency());
       },
       "PLN", "pozdozapl_b", 92.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    TVrReportDokForm *f = Issued(501, {}, [&c](TDokSprzedazy &D) {
      D.SetZaplaconoCalosc(false);
      D.SetZaplacono(Currency());
      if (c.Before)
        c.Before(D);
    });
    ASSERT_NE(f, nullptr);
    const int id = f->Dok()->ID();
    const QString kw3 = WrittenAndClosed(f);
    auto left = [this, id, &c] {
      return Conn()
          .ExecSQLScalar(QStringLiteral("select %1 from dokument where dok_id = :i").arg(c.Left),
                         {{"i", id}})
          .toDouble();
    };
    ASSERT_EQ(left(), c.Due);
    {
      TDokPayments other(Conn(), 1);
      TDokPayments::TPayment p;
      p.FormText = "Przelew";
      p.Added = QDate::currentDate();
      p.Confirmed = true;
      p.Currency = c.Currency;
      p.Amount = Currency::FromInt(50);
      other.Add(id, p);
    }
    ASSERT_EQ(left(), c.Due - 50);
    TVrReportDokForm *g = OpenedFile(kw3);
    ASSERT_NE(g, nullptr);
    ChangeSellerInfo(*g);
    EXPECT_TRUE(Gotowe(g, {mrYes}));
    ASSERT_EQ(Boxes.Shown.size(), 1u) << Boxes.Shown.back().Msg.toStdString();
    EXPECT_EQ(Stored(Conn(), id), "Blat dębowy | " + KOwnInfo);
    EXPECT_EQ(left(), c.Due - 50) << "the payment kept";
    if (TVrReportDokForm *l = WindowOf(kw3))
      Close(l);
    QFile::remove(kw3);
  }
}

// A printout marks the document in its window only: the file written after
// it carries the mark, the stored document does not. That is no change of
// its content: "Gotowe" in the file's window asks only whether to store an
// issued document again.
TEST_F(DocPathDocFileTest, APrintoutBesideTheFileIsNoChangeOfTheDocument)
{
  TVrReportDokForm *f = Issued(501);
  ASSERT_NE(f, nullptr);
  const int id = f->Dok()->ID();
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(Path("wydruk.pdf"));
  vrUseQPrinter(&printer);
  const bool printedOut = f->PrintReport(QStringLiteral("1"), 1);
  vrUseQPrinter(nullptr);
  ASSERT_TRUE(printedOut);
  ASSERT_TRUE(f->Dok()->Printed());
  const QString kw3 = WrittenAndClosed(f);
  {
    TDokStore s(Conn(), AppDataModule());
    TDokument *d = s.OpenDokToMemory(id);
    ASSERT_NE(d, nullptr);
    ASSERT_FALSE(d->Printed()) << "the stored document lacks the mark";
  }

  TVrReportDokForm *g = OpenedFile(kw3);
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->Dok()->Printed()) << "the file's carries it";
  ChangeSellerInfo(*g);
  EXPECT_TRUE(Gotowe(g, {mrYes}));
  ASSERT_EQ(Boxes.Shown.size(), 1u) << Boxes.Shown.back().Msg.toStdString();
  EXPECT_EQ(Boxes.Shown[0].Msg, "Ten dokument był już wystawiony. Czy mimo to chcesz zapisać "
                                "dokument pod tą samą pozycją z uwzględnieniem wszystkich zmian?");
  EXPECT_EQ(Stored(Conn(), id), "Blat dębowy | " + KOwnInfo);
  if (TVrReportDokForm *l = WindowOf(kw3))
    Close(l);
}

// What KSeF answered is the stored status: a user replacing the stored
// invoice from a file written before the answer (accepted for processing,
// 100) keeps the rejection (450) it got since, in the row, the stored
// document and the window.
TEST_F(DocPathDocFileTest, ReplacingFromAnOlderFileKeepsTheStatusKsefGaveSince)
{
  TVrReportDokForm *f = Issued(501);
  ASSERT_NE(f, nullptr);
  const int id = f->Dok()->ID();
  auto *k = dynamic_cast<TDokKSeFBase *>(f->Dok());
  ASSERT_NE(k, nullptr);
  // The first answer, as a status query stores it.
  k->SetStatusCode(100);
  k->SetStatusDescription("Faktura przyjęta do dalszego przetwarzania");
  TDokStore(Conn(), AppDataModule()).UpdateDok(f->DokLoader(), TDokStore::TAgain::WithStatus);
  const QString kw3 = Path("FV.kw3");
  W->SaveFileNameHook = [&](const QString &, const QString &, const QString &) { return kw3; };
  Trigger("actFileSaveAs");
  ASSERT_TRUE(QFile::exists(kw3));
  Close(f);
  const QString rejected = "Błąd weryfikacji semantyki dokumentu faktury";
  {
    TDokStore later(Conn(), AppDataModule());
    auto *r = dynamic_cast<TDokKSeFBase *>(later.OpenDokToMemory(id));
    ASSERT_NE(r, nullptr);
    r->SetStatusCode(450);
    r->SetStatusDescription(rejected);
    later.UpdateDok(later.DokLoader, TDokStore::TAgain::WithStatus);
  }
  W->OpenFileNameHook = [&](const QString &, const QString &, const QString &) { return kw3; };
  Trigger("actFileOpen");
  TVrReportDokForm *g = WindowOf(kw3);
  ASSERT_NE(g, nullptr);
  auto *shown = dynamic_cast<TDokKSeFBase *>(g->Dok());
  ASSERT_EQ(shown->StatusCode(), 100) << "the file's";
  ChangeSellerInfo(*g);
  // Told it changed since the file, the user replaces it.
  EXPECT_TRUE(Gotowe(g, {mrYes, mrYes}));
  ASSERT_EQ(Boxes.Shown.size(), 2u) << Boxes.Shown.back().Msg.toStdString();
  EXPECT_EQ(Stored(Conn(), id), "Blat dębowy | " + KOwnInfo);
  EXPECT_EQ(Conn()
                .ExecSQLScalar("select status_code from dokument where dok_id = :i", {{"i", id}})
                .toInt(),
            450);
  EXPECT_EQ(Conn()
                .ExecSQLScalar("select status_descr from dokument where dok_id = :i", {{"i", id}})
                .toString(),
            rejected);
  TDokStore back(Conn(), AppDataModule());
  auto *b = dynamic_cast<TDokKSeFBase *>(back.OpenDokToMemory(id));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->StatusCode(), 450) << "the stored document";
  if (TVrReportDokForm *l = WindowOf(kw3)) {
    EXPECT_EQ(dynamic_cast<TDokKSeFBase *>(l->Dok())->StatusCode(), 450) << "the window";
    Close(l);
  }
}

// "Plik PDF...": the proposed name keeps the number's dots, and a name typed
// with dots of its own is written as typed with ".pdf" behind it.
TEST_F(DocPathDocFileTest, APdfKeepsTheDotsOfTheNumberAndOfTheNameTyped)
{
  TVrReportDokForm *f = Issued(501, {}, [](TDokSprzedazy &d) {
    d.SetNumer("FV 1.2026");
    d.SetManualNum(true);
  });
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->Dok()->Numer(), "FV 1.2026");
  const QString typed = Path("Oferta v1.2");
  QString proposed;
  OnModal([&](QWidget *m) {
    auto *dlg = qobject_cast<TfrmExportDok *>(m);
    ASSERT_NE(dlg, nullptr) << m->metaObject()->className();
    proposed = QFileInfo(dlg->edtFilePath->text()).fileName();
    dlg->edtFilePath->setText(typed);
    dlg->cbxOpenFile->setChecked(false);
    dlg->cbxDoNotConfirm->setChecked(true);
    dlg->btnOK->click();
  });
  Trigger("actExportPdf");
  EXPECT_TRUE(proposed.endsWith("_FV_1.2026.pdf")) << proposed.toStdString();
  EXPECT_FALSE(QFile::exists(Path("Oferta v1.pdf")));
  ASSERT_TRUE(QFile::exists(typed + ".pdf"));
  QFile pdf(typed + ".pdf");
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(pdf.read(5) == "%PDF-");
}

} // namespace
