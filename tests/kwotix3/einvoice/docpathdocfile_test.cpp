// An issued document saved as a file and opened from it again, by every way
// a file reaches the program: stored with "Gotowe" over a stored document
// that another user changed since the file was written only when the user,
// told so, chooses to replace it.
#include "docpathstoreagain.h"

#include "documents/dokksefbase.h"
#include "docwindows/dokpayments.h"
#include "docwindows/ui/frmexportdok.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QMessageBox>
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
};

TEST_F(DocPathDocFileTest, AStoredDocumentChangedSinceItsFileIsReplacedOnlyWhenTheUserSaysSo)
{
  TVrReportDokForm *f = Issued(501);
  ASSERT_NE(f, nullptr);
  const int id = f->Dok()->ID();
  const QString caption = f->windowTitle();
  const QString kw3 = Path("FV.kw3");
  W->SaveFileNameHook = [&](const QString &, const QString &, const QString &) { return kw3; };
  Trigger("actFileSaveAs");
  ASSERT_TRUE(QFile::exists(kw3));
  Close(f);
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
// the file's document again is not refused as a change.
TEST_F(DocPathDocFileTest, APaymentRecordedSinceTheFileIsNoChangeOfTheDocument)
{
  TVrReportDokForm *f = Issued(501, {}, [](TDokSprzedazy &D) {
    D.SetZaplaconoCalosc(false);
    D.SetZaplacono(Currency());
  });
  ASSERT_NE(f, nullptr);
  const int id = f->Dok()->ID();
  const QString kw3 = Path("FV.kw3");
  W->SaveFileNameHook = [&](const QString &, const QString &, const QString &) { return kw3; };
  Trigger("actFileSaveAs");
  ASSERT_TRUE(QFile::exists(kw3));
  Close(f);
  {
    TDokPayments other(Conn(), 1);
    TDokPayments::TPayment p;
    p.FormText = "Przelew";
    p.Added = QDate::currentDate();
    p.Confirmed = true;
    p.Currency = "PLN";
    p.Amount = Currency::FromInt(50);
    other.Add(id, p);
  }
  auto left = [this, id] {
    return Conn()
        .ExecSQLScalar("select pozdozapl from dokument where dok_id = :i", {{"i", id}})
        .toDouble();
  };
  ASSERT_EQ(left(), 73.0);
  W->OpenFileNameHook = [&](const QString &, const QString &, const QString &) { return kw3; };
  Trigger("actFileOpen");
  TVrReportDokForm *g = WindowOf(kw3);
  ASSERT_NE(g, nullptr);
  ChangeSellerInfo(*g);
  EXPECT_TRUE(Gotowe(g, {mrYes}));
  ASSERT_EQ(Boxes.Shown.size(), 1u) << Boxes.Shown.back().Msg.toStdString();
  EXPECT_EQ(Stored(Conn(), id), "Blat dębowy | " + KOwnInfo);
  EXPECT_EQ(left(), 73.0) << "the payment kept";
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
