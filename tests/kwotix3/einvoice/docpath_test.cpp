// The document path through the program's own main window: a new invoice
// from "Nowy dokument", its buyer found by name, its lines, its printout.
// Later steps of the path (the header dialog, the line editor, issuing and
// sending, the documents table) go on from these helpers.

#include "docpathfixture.h"

#include "core/pathtool.h"
#include "core/regsettings.h"
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "docwindows/dokstore.h"
#include "docwindows/ui/frmdoknumer.h"
#include "docwindows/ui/frmdokprop.h"
#include "docwindows/ui/frmdokset.h"
#include "docwindows/ui/frmdoktowary.h"
#include "docwindows/ui/frmdokumenty2.h"
#include "docwindows/ui/frmmakeout.h"
#include "masterdata/ui/dictwindow.h"
#include "masterdata/ui/frmkontrahenci.h"
#include "platform/dbdataset.h"
#include "printing/ui/frmreport.h"
#include "printing/ui/frmrepsprzedaz.h"
#include "printing/ui/vrpreview.h"
#include "printing/ui/vrqprinter.h"
#include "shell/applog.h"
#include "shell/ui/shellopen.h"
#include "support/privatekeyring.h"
#include "support/screenshot.h"
#include "support/typekeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QUrl>
#include <QtEndian>

#include <functional>

// Qt's own entry into the shortcut map for a key press (what its test
// library calls); exported by QtGui.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject *o, ulong timestamp, int k,
                                               Qt::KeyboardModifiers mods, const QString &text,
                                               bool autorep, ushort count);

namespace {

using namespace docpath;

// Counts the pixels that are not white: a page with text on it has many.
int InkPixels(const QImage &img)
{
  int n = 0;
  for (int y = 0; y < img.height(); y += 2)
    for (int x = 0; x < img.width(); x += 2)
      if (qGray(img.pixel(x, y)) < 128)
        ++n;
  return n;
}

TEST_F(DocPathTest, NewInvoiceFromTheMainWindowShowsTheSeller)
{
  TVrReportDokForm *f = NewDocument(501);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Dok()->DokTyp(), 501);
  EXPECT_EQ(Db().GetInteger("NewDokTyp"), 501) << "the dialog's choice is kept for next time";
  EXPECT_EQ(f->windowTitle(), f->Dok()->DokCaption());
  EXPECT_EQ(f->Sales()->Sprzedawca().Name(), KSellerName);
  EXPECT_EQ(f->vrReport1->Preview(), f->vrPreview1);
  ASSERT_GE(f->PagesCount(), 1);
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().Msg.toStdString();

  const QString text = PagesText(*f);
  EXPECT_TRUE(text.contains(KSellerName)) << text.toStdString();
  EXPECT_TRUE(text.contains(KSellerAddress)) << text.toStdString();
  EXPECT_TRUE(text.contains(KSellerNip)) << text.toStdString();

  f->parentWidget()->showMaximized();
  QCoreApplication::processEvents();
  EXPECT_GT(InkPixels(WindowShot("docpath-new-501")), 1000);
}

TEST_F(DocPathTest, BuyerFoundByNameAndTwoLinesReachThePrintout)
{
  TVrReportDokForm *f = NewDocument(501);
  ASSERT_NE(f, nullptr);
  AddContractor("ZIELARNIA", "Zielarnia Pod Dębem", "ul. Krótka 1, Lublin", "", 0);
  const QDate issued = f->Sales()->DataWyst();

  // Three letters of the name; the first match (by name) is the seeded buyer.
  FindBuyer(*f, "hurtownia ziel");
  EXPECT_EQ(f->Sales()->Nabywca().Name(), KBuyerName);
  EXPECT_EQ(f->Sales()->Nabywca().Address(), KBuyerAddress);
  EXPECT_EQ(f->Sales()->Nabywca().NIP(), KBuyerNip);
  EXPECT_EQ(f->Sales()->Nabywca().ID(), BuyerId);
  EXPECT_EQ(f->Sales()->TerminPlatnosci(), issued.addDays(14)) << "the contractor's 14 days";

  // 2 × 100.00 at 23 % and 1 × 50.00 at 8 %: net 250.00, VAT 46.00 + 4.00, gross 300.00.
  AddLine(*f, "BLAT", "Blat dębowy", 2, "100.00", "0.23");
  AddLine(*f, "OLEJ", "Olej do drewna", 1, "50.00", "0.08");
  int prepares = 0;
  f->vrReport1->OnBeginDoc = [&] { ++prepares; };
  Refresh(*f);
  EXPECT_EQ(prepares, 1) << "one refresh after the changes";
  EXPECT_EQ(f->Sales()->DoZaplaty(), Currency::Parse(u"300.00"));

  const QString text = PagesText(*f);
  for (const QString &want :
       {KSellerName, KBuyerName, KBuyerAddress, KBuyerNip, QStringLiteral("Blat dębowy"),
        QStringLiteral("Olej do drewna"), QStringLiteral("250,00"), QStringLiteral("46,00"),
        QStringLiteral("300,00")})
    EXPECT_TRUE(text.contains(want)) << want.toStdString() << "\n" << text.toStdString();

  f->parentWidget()->showMaximized();
  QCoreApplication::processEvents();
  EXPECT_GT(InkPixels(WindowShot("docpath-501-lines")), 1000);
  for (int i = 0; i < f->PagesCount(); ++i)
    EXPECT_GT(InkPixels(PageShot(*f, i, "docpath-501-page" + std::to_string(i + 1))), 1000) << i;
}

// A buyer whose own term would end past the last day a document holds
// becomes the buyer; the due date stays, and the window says why.
TEST_F(DocPathTest, ABuyersTermPastTheLastDayADocumentHoldsLeavesTheDueDate)
{
  TVrReportDokForm *f = NewDocument(501);
  ASSERT_NE(f, nullptr);
  AddContractor("DALEKI", "Daleki Termin Sp. z o.o.", "ul. Długa 1, Gdańsk", "", 3000000);
  const QDate due = f->Sales()->TerminPlatnosci();
  FindBuyer(*f, "daleki termin");
  EXPECT_EQ(f->Sales()->Nabywca().Name(), "Daleki Termin Sp. z o.o.");
  EXPECT_EQ(f->Sales()->TerminPlatnosci(), due);
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg, "Pole \"Termin płatności\": data wypadłaby po 9999-12-31, "
                                "ostatnim dniu, który dokument może zapisać. Termin płatności "
                                "nie został zmieniony.");
  Boxes.Shown.clear();
}

// The box's table button: the contractors window opens on the buyer the
// document has; the row chosen there becomes the buyer.
TEST_F(DocPathTest, BuyerChosenFromTheContractorsTable)
{
  const int other = AddContractor("BUK", "Tartak Buk", "ul. Leśna 2, Bielsko", "9512358760", 0);
  TVrReportDokForm *f = NewDocument(501);
  ASSERT_NE(f, nullptr);
  FindBuyer(*f, "hurtownia");
  ASSERT_EQ(f->Sales()->Nabywca().ID(), BuyerId);
  EXPECT_TRUE(f->actNext->isEnabled());

  qint64 openedOn = -1;
  ModalSeen = false;
  OnModal([&](QWidget *m) {
    auto *k = qobject_cast<TDictWindow *>(m);
    if (!k) {
      m->close();
      return;
    }
    openedOn = k->Dataset()->Field("kontr_id").toLongLong();
    kwtest::SaveScreenshot(k, "docpath-contractors");
    k->Dataset()->Locate("kontr_id", other);
    k->actSelect->trigger();
  });
  f->actKontrahenci->trigger();
  EXPECT_TRUE(ModalSeen);
  EXPECT_EQ(openedOn, BuyerId) << "positioned on the document's buyer";
  EXPECT_EQ(f->Sales()->Nabywca().ID(), other);
  EXPECT_EQ(f->Sales()->Nabywca().Name(), "Tartak Buk");
  EXPECT_EQ(f->Sales()->Nabywca().NIP(), "9512358760");
  EXPECT_FALSE(f->Sales()->TerminPlatnosci().isValid()) << "its term of 0 days";
  EXPECT_FALSE(f->actNext->isEnabled());

  // Closed without choosing: the buyer stays.
  OnModal([](QWidget *m) { qobject_cast<QDialog *>(m)->reject(); });
  f->actKontrahenci->trigger();
  EXPECT_EQ(f->Sales()->Nabywca().ID(), other);
}

// A maximized document window makes the next one open maximized; restored
// and left for another one, it writes that down too.
TEST_F(DocPathTest, MaximizedStateCarriesToTheNextWindow)
{
  TRegSettings &reg = W->Startup().Settings().RegMain();
  TVrReportDokForm *a = NewDocument(501);
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->parentWidget()->isMaximized());
  a->parentWidget()->showMaximized();
  a->parentWidget()->close();
  EXPECT_TRUE(reg.GetBoolean("MaximizeDokForm")) << "stored on closing";
  TVrReportDokForm *b = NewDocument(501);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->parentWidget()->isMaximized()) << "the next one opens maximized";
  b->parentWidget()->showNormal();
  EXPECT_TRUE(reg.GetBoolean("MaximizeDokForm")) << "not yet left";
  ASSERT_NE(NewDocument(501), nullptr);
  EXPECT_FALSE(reg.GetBoolean("MaximizeDokForm")) << "restored and left";
}

// With a maximized window open, the next one opens and switches maximized as
// the area shows them: the setting follows what the user sees.
TEST_F(DocPathTest, ASecondWindowBesideAMaximizedOneKeepsTheSettingMaximized)
{
  TRegSettings &reg = W->Startup().Settings().RegMain();
  TVrReportDokForm *a = NewDocument(501);
  ASSERT_NE(a, nullptr);
  auto *subA = qobject_cast<QMdiSubWindow *>(a->parentWidget());
  subA->showMaximized();
  TVrReportDokForm *b = NewDocument(501);
  ASSERT_NE(b, nullptr);
  auto *subB = qobject_cast<QMdiSubWindow *>(b->parentWidget());
  QCoreApplication::processEvents();
  EXPECT_TRUE(subB->isMaximized()) << "opened beside a maximized one";
  EXPECT_TRUE(reg.GetBoolean("MaximizeDokForm")) << "opened";
  W->MdiArea()->setActiveSubWindow(subA);
  QCoreApplication::processEvents();
  EXPECT_TRUE(subA->isMaximized());
  EXPECT_TRUE(reg.GetBoolean("MaximizeDokForm")) << "switched back";
  W->MdiArea()->setActiveSubWindow(subB);
  QCoreApplication::processEvents();
  EXPECT_TRUE(reg.GetBoolean("MaximizeDokForm")) << "switched again";
  // Restored, and another one taken: not maximized any more.
  subB->showNormal();
  W->MdiArea()->setActiveSubWindow(subA);
  QCoreApplication::processEvents();
  EXPECT_FALSE(subA->isMaximized());
  EXPECT_FALSE(reg.GetBoolean("MaximizeDokForm")) << "restored and switched";
}

// "Gotowe" issues the new invoice; the saved dialog sends it through the real
// govlink to the KSeF stand-in and, with its number, unlocks printing and
// shows the invoice's QR code.
TEST_F(DocPathKsefTest, GotoweIssuesAndTheSavedDialogSendsToKsef)
{
  KW_IN_PRIVATE_KEYRING();
  TVrReportDokForm *f = NewDocument(501);
  ASSERT_NE(f, nullptr);
  FindBuyer(*f, "hurtownia ziel");
  // The two lines through "Dodaj towar": 2 × 100.00 net at 23 % from the
  // catalogue, 1 × 54.00 gross at 8 % typed by hand.
  AddLineFromCatalogue(*f, QString::fromUtf8("blat dę"), "2");
  AddTypedLine(*f, "Olej do drewna", "szt.", "8%", "54,00");
  ASSERT_EQ(f->Sales()->Towary().Count(), 2);
  // What the header dialog gives a contractor stored without them.
  f->Sales()->Nabywca().SetCountryCode("PL");
  f->Sales()->SetFormaPl(1, "przelew");
  Refresh(*f);
  auto *k = dynamic_cast<TDokKSeFBase *>(f->Dok());
  ASSERT_NE(k, nullptr);
  ASSERT_TRUE(k->IsFakturaKsef());

  bool sent = false;
  ModalSeen = false;
  OnModal([&](QWidget *m) {
    auto *dlg = qobject_cast<TfrmMakeOut *>(m);
    ASSERT_NE(dlg, nullptr) << m->metaObject()->className();
    dlg->Wait = [](int) {};
    EXPECT_TRUE(dlg->KsefPageShown());
    EXPECT_FALSE(dlg->actPrint->isEnabled()) << "printing waits for the KSeF number";
    EXPECT_TRUE(dlg->actSendToKSeF->isEnabled());
    kwtest::SaveScreenshot(dlg, "docpath-saved-before-sending");
    dlg->btnSendToKSeF->click();
    sent = TKsefClient::IsKsefNumber(k->NumerKSeF());
    EXPECT_TRUE(sent) << dlg->mmoKsefDokStatus->toPlainText().toStdString();
    EXPECT_TRUE(dlg->actPrint->isEnabled());
    EXPECT_TRUE(dlg->pgcMain->isTabEnabled(1));
    EXPECT_TRUE(dlg->mmoKsefDokStatus->toPlainText().startsWith("Wysłany i potwierdzony."));
    kwtest::SaveScreenshot(dlg, "docpath-saved-ksef-page");
    dlg->pgcMain->setCurrentWidget(dlg->tshTasks);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dlg->imgInvoiceLink->pixmap().isNull()) << "the QR picture";
    EXPECT_EQ(dlg->lblInvoiceLink->text(), "Kliknij lub zeskanuj aby otworzyć stronę");
    kwtest::SaveScreenshot(dlg, "docpath-saved-tasks-page");
    // Its task buttons run the main window's print and export actions.
    W->PrinterCountHook = [] { return 1; };
    QStringList opened;
    for (QPushButton *b : {dlg->btnPrint, dlg->btnExportPDF}) {
      OnModal([&opened](QWidget *m) {
        opened << m->windowTitle();
        if (auto *d = qobject_cast<QDialog *>(m))
          d->reject();
      });
      b->click();
    }
    EXPECT_EQ(opened, (QStringList{"Wybór stron do wydruku", "Eksportuj dokument"}));
    dlg->btnClose->click();
  });
  f->actMakeOut->trigger();
  EXPECT_TRUE(ModalSeen) << "the saved dialog; boxes: "
                         << (Boxes.Shown.empty() ? std::string()
                                                 : Boxes.Shown.back().Msg.toStdString());
  ASSERT_TRUE(sent);
  EXPECT_TRUE(Boxes.Shown.size() >= 2u);
  EXPECT_EQ(Boxes.Shown.front().Msg,
            "Czy dokument jest już na pewno przygotowany i chcesz go teraz wystawić?");
  EXPECT_EQ(Boxes.Shown.back().Msg, "Dokument potwierdzony. Nadano numer KSeF: " + k->NumerKSeF());

  // Stored: its row with what KSeF gave, its blob, its payment.
  ASSERT_TRUE(k->Wystawiony());
  TDokStore store(Conn());
  const TDokRow row = store.ReadDokRow(k->ID());
  EXPECT_EQ(row.DokId, k->ID());
  EXPECT_EQ(row.Guid, k->GUID());
  EXPECT_EQ(row.KsefNr, k->NumerKSeF());
  EXPECT_EQ(row.KsefInvRef, k->InvoiceRefNum());
  EXPECT_EQ(row.KsefSesRef, k->SessionRefNum());
  EXPECT_TRUE(TKsefClient::IsReferenceNumber(row.KsefInvRef)) << row.KsefInvRef.toStdString();
  TDokument *back = store.OpenDokToMemory(k->ID());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Numer(), k->Numer());
  EXPECT_EQ(dynamic_cast<TDokKSeFBase *>(back)->NumerKSeF(), k->NumerKSeF());
  EXPECT_EQ(Conn()
                .ExecSQLScalar("select amount from payment where doc_id = :i", {{"i", k->ID()}})
                .toDouble(),
            300.0);
  EXPECT_EQ(f->Dok()->FileName(), f->Dok()->DokTitleCaption());
  EXPECT_FALSE(f->Dok()->Modified());
  EXPECT_TRUE(f->Dok()->ReadOnly()) << "sent: no more changes";

  // The issued document saved to ".kw3", opened again and saved again: the
  // same document entry.
  const QString first = QString::fromStdString((Tmp.path() / "wystawiona.kw3").string());
  const QString second = QString::fromStdString((Tmp.path() / "wystawiona2.kw3").string());
  f->SaveToFile(first);
  std::unique_ptr<TVrReportDokForm> again(TVrReportDokForm::CreateFromFile(first));
  ASSERT_TRUE(again->Dok()->Wystawiony());
  EXPECT_EQ(dynamic_cast<TDokKSeFBase *>(again->Dok())->NumerKSeF(), k->NumerKSeF());
  again->SaveToFile(second);
  const std::string body = KwEntry(first);
  EXPECT_GT(body.size(), 1000u);
  EXPECT_EQ(body, KwEntry(second));
}

// An export advance to a buyer in the US settled from its window with Ctrl+R:
// an export settlement of the 2 000.00 left of 3 × 1 000.00, printed with
// the advance deducted, issued, and read back byte-equal from the database
// and from a ".kw3" file.
TEST_F(DocPathTest, ExportAdvanceIsSettledAsAnExportSettlement)
{
  const auto issue = [this](TVrReportDokForm &F) {
    OnModal([](QWidget *m) {
      if (auto *dlg = qobject_cast<TfrmMakeOut *>(m))
        dlg->btnClose->click();
    });
    F.actMakeOut->trigger();
  };
  // "Zamykaj dokument po jego wystawieniu" off: the advance stays open.
  Db().SetBoolean("ItfAutoCloseMadeDok", false);
  TVrReportDokForm *z = NewDocument(653);
  ASSERT_NE(z, nullptr);
  ASSERT_EQ(z->Dok()->DokTyp(), 653);
  FindBuyer(*z, "hurtownia ziel");
  z->Sales()->Nabywca().SetCountryCode("US");
  z->Sales()->SetFormaPl(1, "przelew");
  AddLine(*z, "REGAL", "Regał dębowy", 3, "1000.00", "-0.3");
  dynamic_cast<TDokKSeFBase *>(z->Dok())->SetWielkoscZaliczki(Currency::Parse(u"1000.00"));
  Refresh(*z);
  issue(*z);
  ASSERT_TRUE(z->Dok()->Wystawiony())
      << (Boxes.Shown.empty() ? "" : Boxes.Shown.back().Msg.toStdString());
  const QString zalNr = z->Dok()->Numer();
  z->UpdateActions();

  Boxes.Shown.clear();
  // Ctrl+R through the application's shortcut map, as a key press reaches it.
  W->activateWindow();
  z->vrPreview1->setFocus();
  QCoreApplication::processEvents();
  EXPECT_TRUE(
      qt_sendShortcutOverrideEvent(z, 0, Qt::Key_R, Qt::ControlModifier, QString(), false, 1));
  auto *r = dynamic_cast<TVrReportDokForm *>(W->ActiveFrmDok());
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r, z) << "Ctrl+R made a window";
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().Msg.toStdString();
  ASSERT_EQ(r->Dok()->DokTyp(), 703);
  EXPECT_EQ(r->windowTitle(), "Nowa faktura rozliczeniowa eksportowa");
  auto *roz = dynamic_cast<TDokKSeFBase *>(r->Dok());
  ASSERT_EQ(roz->FakturyZaliczkowe().Count(), 1);
  EXPECT_EQ(roz->FakturyZaliczkowe()[0].NrFaZaliczkowej, zalNr);
  EXPECT_EQ(roz->WielkoscZaliczki(), Currency::Parse(u"2000.00"));
  EXPECT_EQ(roz->Towary()[0]->StawkaVat(), Currency::Parse(u"-0.3"));
  Refresh(*r);
  const QString pages = PagesText(*r);
  for (const QString &t :
       {QStringLiteral("Faktura rozliczeniowa"), zalNr, QStringLiteral("1 000,00"),
        QStringLiteral("0 EX"), QStringLiteral("Do zapłaty: 2 000,00 zł")})
    EXPECT_TRUE(pages.contains(t)) << t.toStdString() << "\n" << pages.toStdString();
  PageShot(*r, 0, "docpath-rozliczenie-703");

  issue(*r);
  ASSERT_TRUE(r->Dok()->Wystawiony())
      << (Boxes.Shown.empty() ? "" : Boxes.Shown.back().Msg.toStdString());
  EXPECT_FALSE(r->Dok()->Modified());
  const QString body = r->Dok()->SaveToString();
  TDokStore store(Conn());
  TDokument *back = store.OpenDokToMemory(r->Dok()->ID());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->DokTyp(), 703);
  EXPECT_EQ(back->SaveToString(), body);

  const QString first = QString::fromStdString((Tmp.path() / "rozliczenie.kw3").string());
  const QString second = QString::fromStdString((Tmp.path() / "rozliczenie2.kw3").string());
  r->SaveToFile(first);
  std::unique_ptr<TVrReportDokForm> again(TVrReportDokForm::CreateFromFile(first));
  ASSERT_EQ(again->Dok()->DokTyp(), 703);
  again->SaveToFile(second);
  EXPECT_EQ(KwEntry(first), KwEntry(second));
}

// The issued invoice in the documents table: listed under "Bieżący miesiąc",
// its expected payment confirmed in "Szczegóły", opened again from the table.
TEST_F(DocPathTest, IssuedInvoiceIsListedPaidInItsDetailsAndReopenedFromTheTable)
{
  TVrReportDokForm *f = NewDocument(501);
  ASSERT_NE(f, nullptr);
  FindBuyer(*f, "hurtownia ziel");
  AddLine(*f, "BLAT", "Blat dębowy", 2, "100.00", "0.23");
  AddLine(*f, "OLEJ", "Olej do drewna", 1, "50.00", "0.08");
  f->Sales()->Nabywca().SetCountryCode("PL");
  f->Sales()->SetFormaPl(1, "przelew");
  // Not paid yet: issuing records the payment as expected.
  f->Sales()->SetZaplaconoCalosc(false);
  f->Sales()->SetZaplacono(Currency());
  Refresh(*f);
  // KSeF is off: the saved dialog has nothing to send and is closed.
  OnModal([](QWidget *m) {
    if (auto *dlg = qobject_cast<TfrmMakeOut *>(m))
      dlg->btnClose->click();
  });
  f->actMakeOut->trigger();
  ASSERT_TRUE(f->Dok()->Wystawiony());
  const int id = f->Dok()->ID();
  const QString guid = f->Dok()->GUID(), numer = f->Dok()->Numer();
  // Closed, so the table opens it again.
  f->parentWidget()->close();
  QCoreApplication::processEvents();
  ASSERT_TRUE(W->DocumentWindows().isEmpty());
  Boxes.Shown.clear();

  bool listed = false;
  QString left;
  ModalSeen = false;
  OnModal([&](QWidget *m) {
    auto *t = qobject_cast<TfrmDokumenty2 *>(m);
    ASSERT_NE(t, nullptr) << m->metaObject()->className();
    t->cmbDni->setCurrentIndex(TDokListFilter::pThisMonth);
    listed = t->qDokumenty.Locate("dok_id", id);
    ASSERT_TRUE(listed);
    EXPECT_EQ(t->qDokumenty.Field("numer").toString(), numer);
    EXPECT_EQ(t->qDokumenty.Field("L_kontr_nazwa").toString(), KBuyerName);
    EXPECT_DOUBLE_EQ(t->qDokumenty.Field("pozdozapl").toDouble(), 300);
    t->Grid->selectRow(t->qDokumenty.RecNo());
    kwtest::SaveScreenshot(t, "docpath-documents-table");
    OnModal([&](QWidget *p) {
      auto *d = qobject_cast<TfrmDokProp *>(p);
      ASSERT_NE(d, nullptr) << p->metaObject()->className();
      EXPECT_EQ(d->windowTitle(), numer);
      EXPECT_EQ(d->qPayment.RecordCount(), 1) << "expected when it was issued";
      d->grdPayments->selectRow(0);
      Boxes.Push(mrYes);
      d->ConfirmPayment();
      left = d->Values["pozdozapl"]->text();
      kwtest::SaveScreenshot(d, "docpath-document-details");
      d->btnOK->click();
    });
    t->actProperties->trigger();
    EXPECT_TRUE(t->actOpen->isEnabled());
    t->actOpen->trigger();
  });
  Trigger("actTableDokumenty2");
  EXPECT_TRUE(ModalSeen) << "the documents table";
  EXPECT_TRUE(listed);
  EXPECT_EQ(left, "0,00 PLN");
  EXPECT_DOUBLE_EQ(
      Conn()
          .ExecSQLScalar("select pozdozapl from dokument where dok_id = :i", {{"i", id}})
          .toDouble(),
      0);
  ASSERT_EQ(W->DocumentWindows().size(), 1) << "reopened from the table";
  EXPECT_EQ(W->DocumentWindows().first()->Dok()->GUID(), guid);
  EXPECT_EQ(W->DocumentWindows().first()->Dok()->ID(), id);
  EXPECT_EQ(W->DocumentWindows().first()->Dok()->Numer(), numer);
  EXPECT_EQ(Boxes.Shown.size(), 1u) << Boxes.Shown.back().Msg.toStdString();
}

} // namespace

namespace {

using namespace docpath;

// The path with the firm's account in the dictionary and "przelew" set to
// leave the term to the buyer.
class DocPathHeaderTest : public DocPathTest
{
protected:
  void Seed(TDBSettings &Db) override
  {
    DocPathTest::Seed(Db);
    TDbQuery q(&Conn());
    q.SetSQL("INSERT INTO bank (nazwa, bank, konto, swift, opis) VALUES ('Firmowe', "
             "'Bank Spółdzielczy', '81 1020 2892 0000 5502 0123 4567', '', '')");
    q.Execute();
    BankId = int(q.LastInsertId());
  }
  int BankId = 0;
};

// "Dane dokumentu" from the document window: the buyer taken from the
// contractors table, "przelew" and the firm's account, all in the printout.
TEST_F(DocPathHeaderTest, HeaderDialogSetsBuyerPaymentAndAccount)
{
  TVrReportDokForm *f = NewDocument(501);
  ASSERT_NE(f, nullptr);
  const QDate issued = f->Sales()->DataWyst();
  f->actOgolne->trigger();
  TfrmDokSet *d = DokSetDialog();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->isVisible());
  EXPECT_EQ(d->Dok, f->Sales());

  ModalSeen = false;
  OnModal([this](QWidget *m) {
    auto *k = qobject_cast<TfrmKontrahenci *>(m);
    ASSERT_NE(k, nullptr);
    ASSERT_TRUE(k->Dataset()->Locate("kontr_id", BuyerId));
    k->actSelect->trigger();
  });
  d->actPobierzKontr->trigger();
  EXPECT_TRUE(ModalSeen) << "the contractors window";
  const TKontrahent &n = f->Sales()->Nabywca();
  EXPECT_EQ(n.ID(), BuyerId);
  EXPECT_EQ(n.Name(), KBuyerName);
  EXPECT_EQ(n.NIP(), KBuyerNip);
  EXPECT_EQ(n.Termin(), 14);
  EXPECT_EQ(f->Sales()->TerminPlatnosci(), issued.addDays(14));

  // The contractor is stored without a country: chosen here.
  const int pl = d->cmbKontrKraj->findText("PL  Polska");
  ASSERT_GE(pl, 0);
  d->cmbKontrKraj->setCurrentIndex(pl);
  d->cmbKontrKraj->activated(pl);
  EXPECT_EQ(n.CountryCode(), "PL");

  d->pgcMain->setCurrentWidget(d->tshPlatnosc);
  const int przelew = d->cmbFormaPlatnosci1->findText("przelew");
  ASSERT_GE(przelew, 0);
  d->cmbFormaPlatnosci1->setCurrentIndex(przelew);
  d->cmbFormaPlatnosci1->activated(przelew);
  const int konto = d->cmbBank->findText("Firmowe");
  ASSERT_GE(konto, 0);
  d->cmbBank->setCurrentIndex(konto);
  d->cmbBank->activated(konto);
  EXPECT_EQ(f->Sales()->FormaPl(1), "przelew");
  EXPECT_EQ(f->Sales()->KontoBankoweId(), BankId);
  EXPECT_EQ(f->Sales()->TerminPlatnosci(), issued.addDays(14)) << "the buyer's term stays";
  EXPECT_FALSE(kwtest::SaveScreenshot(d, "docpath-header-platnosc").isNull());

  AddLine(*f, "BLAT", "Blat dębowy", 2, "100.00", "0.23");
  Refresh(*f);
  const QString text = PagesText(*f);
  for (const QString &want : {KBuyerName, KBuyerNip, QStringLiteral("przelew"),
                              QStringLiteral("81 1020 2892 0000 5502 0123 4567"),
                              issued.addDays(14).toString("yyyy-MM-dd")})
    EXPECT_TRUE(text.contains(want)) << want.toStdString() << "\n" << text.toStdString();

  // A number set by hand, then the scheme chosen again: automatic once more.
  d->pgcMain->setCurrentWidget(d->tshOgolne);
  const qint64 scheme = f->Sales()->NumerId();
  ASSERT_GT(scheme, 0);
  const int counter =
      Conn().ExecSQLScalar("select numer from numer where num_id = :i", {{"i", scheme}}).toInt();
  const QString automatic = f->Sales()->Numer();
  ModalSeen = false;
  OnModal([](QWidget *m) {
    auto *n = qobject_cast<TfrmDokNumer *>(m);
    ASSERT_NE(n, nullptr);
    n->edtNumer->setValue(n->edtNumer->value() + 40);
    n->btnOK->click();
  });
  d->actPoprawNumer->trigger();
  EXPECT_TRUE(ModalSeen);
  EXPECT_TRUE(f->Sales()->ManualNum());
  EXPECT_NE(f->Sales()->Numer(), automatic);
  const int item = d->cmbNumer->findData(QVariant(scheme));
  ASSERT_GE(item, 0);
  d->cmbNumer->setCurrentIndex(item);
  d->cmbNumer->activated(item);
  EXPECT_FALSE(f->Sales()->ManualNum());
  EXPECT_EQ(f->Sales()->Numer(), automatic);

  // Issued ("Gotowe"): the stored row and the stored document hold the
  // buyer, the due date and the account; the scheme's counter moved on.
  Boxes.DefaultResult = mrYes;
  ModalSeen = false;
  OnModal([](QWidget *m) {
    auto *saved = qobject_cast<TfrmMakeOut *>(m);
    ASSERT_NE(saved, nullptr) << m->metaObject()->className();
    saved->btnClose->click();
  });
  f->actMakeOut->trigger();
  EXPECT_TRUE(ModalSeen) << "the saved dialog";
  ASSERT_TRUE(f->Sales()->Wystawiony())
      << (Boxes.Shown.empty() ? std::string() : Boxes.Shown.back().Msg.toStdString());
  const int id = f->Sales()->ID();
  TDbQuery q(&Conn());
  q.SetSQL("SELECT numer, kontr_id, termin FROM dokument WHERE dok_id = :i");
  q.Bind("i", id);
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.Field("numer").toString(), automatic);
  EXPECT_EQ(q.Field("kontr_id").toInt(), BuyerId);
  EXPECT_EQ(q.Field("termin").toDate(), issued.addDays(14))
      << q.Field("termin").toString().toStdString();
  EXPECT_EQ(
      Conn().ExecSQLScalar("select numer from numer where num_id = :i", {{"i", scheme}}).toInt(),
      counter + 1);
  TDokStore store(Conn());
  auto *back = dynamic_cast<TDokSprzedazy *>(store.OpenDokToMemory(id));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Nabywca().Name(), KBuyerName);
  EXPECT_EQ(back->FormaPl(1), "przelew");
  EXPECT_EQ(back->KontoBankowe(), "81 1020 2892 0000 5502 0123 4567");
  EXPECT_EQ(back->TerminPlatnosci(), issued.addDays(14));
}

// Both lines through "Dodaj towar": one found in the goods catalogue by its
// name, one typed by hand with a gross price; the lines list shows them, and
// the document saved to a file and opened again saves the same entry.
// "Zapłacono całość" ticked: the amount follows what is due, so its field
// stays closed after the dialog reloads on a switch of document windows.
TEST_F(DocPathTest, PaidInFullKeepsTheAmountFieldClosedAfterAReload)
{
  TVrReportDokForm *f = NewDocument(501);
  ASSERT_NE(f, nullptr);
  AddLine(*f, "", "Usługa stolarska", 1, "100.00", "0.23");
  f->actOgolne->trigger();
  TfrmDokSet *d = DokSetDialog();
  ASSERT_TRUE(d->isVisible());
  d->pgcMain->setCurrentWidget(d->tshPlatnosc);
  if (!d->cbxZaplaconoA->isChecked())
    d->cbxZaplaconoA->click();
  ASSERT_TRUE(f->Sales()->ZaplaconoCalosc());

  auto reload = [&] {
    ASSERT_NE(NewDocument(501), nullptr);
    W->MdiArea()->setActiveSubWindow(W->MdiArea()->subWindowList().first());
    QCoreApplication::processEvents();
    ASSERT_EQ(W->ActiveFrmDok(), f);
    ASSERT_EQ(d->Dok, f->Sales()) << "reloaded from the first window";
  };
  reload();
  EXPECT_TRUE(d->cbxZaplaconoA->isChecked());
  EXPECT_FALSE(d->edtZaplaconoA->isEnabled()) << "an amount typed here would be lost";
  EXPECT_EQ(f->Sales()->Zaplacono(), Currency::Parse(u"123.00"));

  d->cbxZaplaconoA->click();
  ASSERT_TRUE(d->edtZaplaconoA->isEnabled());
  kwtest::TypeAndLeave(d->edtZaplaconoA, "12,50");
  reload();
  EXPECT_TRUE(d->edtZaplaconoA->isEnabled());
  EXPECT_EQ(f->Sales()->Zaplacono(), Currency::Parse(u"12.50"));
}

TEST_F(DocPathTest, LinesEnteredThroughTheLineEditor)
{
  TVrReportDokForm *f = NewDocument(501);
  ASSERT_NE(f, nullptr);
  FindBuyer(*f, "hurtownia ziel");
  ASSERT_EQ(f->Sales()->Nabywca().ID(), BuyerId);

  // 2 × "Blat dębowy" at its catalogue price 100.00 net, 23 %; 1 × "Olej do
  // drewna" typed with the gross price 54.00 at 8 % (50.00 net).
  AddLineFromCatalogue(*f, QString::fromUtf8("blat dę"), "2", "docpath-line-editor-catalogue");
  AddTypedLine(*f, "Olej do drewna", "szt.", "8%", "54,00", "docpath-line-editor-typed");
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().Msg.toStdString();

  const TTowary &l = f->Sales()->Towary();
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l[0]->GetNazwa(1), QString::fromUtf8("Blat dębowy"));
  EXPECT_EQ(l[0]->TowID(), GoodsId);
  EXPECT_EQ(l[0]->Symbol(), "BLAT");
  EXPECT_DOUBLE_EQ(l[0]->Ilosc(), 2);
  EXPECT_EQ(l[0]->Cena(), Currency::Parse(u"100"));
  EXPECT_FALSE(l[0]->IsCenaBrutto());
  EXPECT_EQ(l[0]->StawkaVat(), Currency::Parse(u"0.23"));
  EXPECT_EQ(l[1]->TowID(), -1);
  EXPECT_EQ(l[1]->Cena(), Currency::Parse(u"54"));
  EXPECT_TRUE(l[1]->IsCenaBrutto());
  EXPECT_EQ(l[1]->StawkaVat(), Currency::Parse(u"0.08"));
  // Net 250.00, VAT 46.00 + 4.00, gross 300.00.
  EXPECT_EQ(f->Sales()->DoZaplaty(), Currency::Parse(u"300.00"));
  const QString text = PagesText(*f);
  for (const QString &want : {QStringLiteral("Blat dębowy"), QStringLiteral("Olej do drewna"),
                              QStringLiteral("250,00"), QStringLiteral("300,00")})
    EXPECT_TRUE(text.contains(want)) << want.toStdString() << "\n" << text.toStdString();

  // "&Towary": the lines list of the active window.
  f->actTowary->trigger();
  TfrmDokTowary *list = DokTowaryWindow();
  ASSERT_TRUE(list->isVisible());
  ASSERT_EQ(list->lvTowary->topLevelItemCount(), 2);
  EXPECT_EQ(list->lvTowary->topLevelItem(0)->text(0),
            QStringLiteral("1. [ID:%1] BLAT (Blat dębowy)").arg(GoodsId));
  EXPECT_EQ(list->lvTowary->topLevelItem(1)->text(0), "2. Olej do drewna");
  list->resize(640, 240);
  kwtest::SaveScreenshot(list, "docpath-lines-list");

  // Saved, opened again and saved again: the same document entry.
  const QString first = QString::fromStdString((Tmp.path() / "faktura.kw3").string());
  const QString second = QString::fromStdString((Tmp.path() / "faktura2.kw3").string());
  f->SaveToFile(first);
  std::unique_ptr<TVrReportDokForm> again(TVrReportDokForm::CreateFromFile(first));
  ASSERT_EQ(again->Sales()->Towary().Count(), 2);
  again->SaveToFile(second);
  const std::string body = KwEntry(first);
  EXPECT_GT(body.size(), 1000u);
  EXPECT_EQ(body, KwEntry(second));

  // The list follows the active document window and closes with the last one.
  ASSERT_NE(NewDocument(501), nullptr);
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(list->lvTowary->topLevelItemCount(), 0) << "the new, empty document";
  W->MdiArea()->closeAllSubWindows();
  QCoreApplication::processEvents();
  EXPECT_FALSE(list->isVisible());
}

// The texts placed on a prepared report's pages, in order.
QString ReportText(TfrmReport &R)
{
  QStringList out;
  for (int p = 0; p < R.vrReport1->Pages().Count(); ++p)
    for (const auto &v : R.vrReport1->Pages().Items(p)->Views())
      if (auto *m = dynamic_cast<TvrMemoView *>(v.get()))
        out << m->Memo1.join(u' ');
  return out.join(u'\n');
}

TEST_F(DocPathTest, IssuedInvoiceInTheSalesSummaryAndTheUnpaidReport)
{
  TVrReportDokForm *f = NewDocument(501);
  ASSERT_NE(f, nullptr);
  FindBuyer(*f, "hurtownia ziel");
  AddLine(*f, "BLAT", "Blat dębowy", 2, "100.00", "0.23");
  AddLine(*f, "OLEJ", "Olej do drewna", 1, "50.00", "0.08");
  f->Sales()->Nabywca().SetCountryCode("PL");
  f->Sales()->SetFormaPl(1, "przelew");
  f->Sales()->SetZaplaconoCalosc(false);
  f->Sales()->SetZaplacono(Currency());
  Refresh(*f);
  OnModal([](QWidget *m) {
    if (auto *dlg = qobject_cast<TfrmMakeOut *>(m))
      dlg->btnClose->click();
  });
  f->actMakeOut->trigger();
  ASSERT_TRUE(f->Dok()->Wystawiony());
  const QString numer = f->Dok()->Numer();

  // The report window the dialog shows, looked at and closed.
  // (The preparation lets events run before the window is shown: wait.)
  QString shown;
  std::function<void(const std::string &, int)> onReport =
      [this, &shown, &onReport](const std::string &shot, int tries) {
        ModalSteps.Queue(
            [&shown, &onReport, shot, tries] {
              auto *r = qobject_cast<TfrmReport *>(QApplication::activeModalWidget());
              if (!r) {
                if (tries < 200)
                  onReport(shot, tries + 1);
                return;
              }
              shown = ReportText(*r);
              kwtest::SaveScreenshot(r, shot);
              r->reject();
            },
            tries == 0 ? 0 : 20);
      };
  OnModal([&onReport](QWidget *m) {
    auto *d = qobject_cast<TfrmRepSprzedaz *>(m);
    if (!d)
      return;
    d->cbxDrukujStawke->setChecked(true);
    onReport("docpath-sales-summary", 0);
    d->btnOK->click();
  });
  Trigger("actRepZestSprzedazy");
  EXPECT_TRUE(ModalSeen) << "the sales summary dialog";
  // 2 × 100.00 at 23 % and 50.00 at 8 %: 300.00 gross, 250.00 net.
  for (const QString &piece :
       {QStringLiteral("Zestawienie sprzedaży"), numer, QStringLiteral("300,00 zł"),
        QStringLiteral("250,00 zł"), QStringLiteral("#Różne#"), QStringLiteral("Razem w PLN")})
    EXPECT_TRUE(shown.contains(piece)) << piece.toStdString() << "\n" << shown.toStdString();

  shown.clear();
  ModalSeen = false;
  onReport("docpath-unpaid", 0);
  Trigger("actRepNiezaplacone");
  EXPECT_FALSE(shown.isEmpty()) << "the unpaid report";
  for (const QString &piece : {QStringLiteral("Niezapłacone dokumenty"), numer,
                               QStringLiteral("300,00 zł"), QStringLiteral("Ilość dokumentów:")})
    EXPECT_TRUE(shown.contains(piece)) << piece.toStdString() << "\n" << shown.toStdString();
}

} // namespace

namespace {

// An invoice issued through "Gotowe" agrees with its row in the hidden
// panel's check, and its transfer form carries its amount and title.
TEST_F(DocPathTest, IssuedInvoicePassesTheDocumentCheckAndGivesItsTransferForm)
{
  TVrReportDokForm *f = NewDocument(501);
  ASSERT_NE(f, nullptr);
  FindBuyer(*f, "hurtownia ziel");
  AddLine(*f, "BLAT", "Blat dębowy", 2, "100.00", "0.23");
  AddLine(*f, "OLEJ", "Olej do drewna", 1, "50.00", "0.08");
  f->Sales()->Nabywca().SetCountryCode("PL");
  f->Sales()->SetFormaPl(1, "przelew");
  Refresh(*f);
  OnModal([](QWidget *m) {
    if (auto *dlg = qobject_cast<TfrmMakeOut *>(m))
      dlg->btnClose->click();
  });
  f->actMakeOut->trigger();
  ASSERT_TRUE(f->Dok()->Wystawiony());
  const QString numer = f->Dok()->Numer();

  QList<QUrl> opened;
  ShellOpenHook() = [&opened](const QUrl &u) {
    opened << u;
    return true;
  };
  f->actBlankiet->trigger();
  ShellOpenHook() = nullptr;
  ASSERT_EQ(opened.size(), 1);
  QFile bnk(opened[0].toLocalFile());
  ASSERT_TRUE(bnk.open(QIODevice::ReadOnly));
  const QByteArray b = bnk.readAll();
  // 250.00 net + 50.00 VAT, in ten-thousandths after the two header words.
  ASSERT_GE(b.size(), 12);
  EXPECT_EQ(qFromLittleEndian<qint64>(b.constData() + 4), 3000000);
  const QString title = "Faktura " + numer;
  const QByteArray utf16(reinterpret_cast<const char *>(title.utf16()), title.size() * 2);
  EXPECT_TRUE(b.contains(utf16)) << "the transfer title";

  QPushButton *check = nullptr;
  for (QPushButton *p : W->findChildren<QPushButton *>())
    if (p->text() == "Kontrola dokumentów")
      check = p;
  ASSERT_NE(check, nullptr);
  W->UpdateActions();
  ASSERT_TRUE(check->isEnabled()) << "the administrator's button";
  auto run = [&] {
    const qsizetype from = AppLog().Lines().size();
    check->click();
    QStringList test;
    for (const QString &l : AppLog().Lines().mid(from))
      if (l.contains("[TEST]"))
        test << l.mid(l.indexOf("[TEST]: ") + 8);
    return test;
  };
  EXPECT_EQ(run(), QStringList{"Rozpoczęto sprawdzanie poprawności dokumentów."});
  // The invoice was among the rows checked.
  Conn().ExecSQL("update dokument set dozaplaty = 1 where dok_id = :d", {{"d", f->Dok()->ID()}});
  EXPECT_EQ(run(), QStringList({"Rozpoczęto sprawdzanie poprawności dokumentów.",
                                "1:  Nieprawidłowa suma dokumentu."}));
}

} // namespace

// The sent invoice corrected from its window (Ctrl+K): the correction shows
// the lines as they were, takes a type and a reason in the header dialog,
// and its FA(3) file passes the real govlink's check; an advance invoice sent
// and settled likewise.
TEST_F(DocPathKsefTest, SentInvoiceIsCorrectedAndItsFileChecked)
{
  KW_IN_PRIVATE_KEYRING();
  TVrReportDokForm *f = NewDocument(501);
  ASSERT_NE(f, nullptr);
  FindBuyer(*f, "hurtownia ziel");
  AddLine(*f, "BLAT", "Blat dębowy", 2, "100.00", "0.23");
  AddLine(*f, "OLEJ", "Olej do drewna", 1, "50.00", "0.08");
  const QString numer = IssueAndSend(*f);
  ASSERT_FALSE(numer.isEmpty());
  auto *src = dynamic_cast<TDokKSeFBase *>(f->Dok());
  const QString ksefNr = src->NumerKSeF();
  const QString body = src->SaveToString();

  f->UpdateActions();
  ASSERT_TRUE(f->actKorekta->isEnabled()) << "sent and numbered";
  f->actKorekta->trigger();
  auto *k = dynamic_cast<TVrReportDokForm *>(W->ActiveFrmDok());
  ASSERT_NE(k, nullptr);
  ASSERT_NE(k, f);
  auto *kor = dynamic_cast<TDokKSeFKorekta *>(k->Dok());
  ASSERT_NE(kor, nullptr);
  EXPECT_EQ(kor->DokTyp(), 550);
  EXPECT_EQ(kor->DotyczyKodKSeF(), ksefNr);
  EXPECT_EQ(src->SaveToString(), body) << "the source stays as it was";
  // One table top less: 1 × 100.00 at 23 % instead of 2.
  kor->Towary().Items(0)->SetIlosc(1);
  // Type and reason through the header dialog's tab.
  k->actOgolne->trigger();
  TfrmDokSet *dlg = DokSetDialog();
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(dlg->isVisible());
  EXPECT_TRUE(dlg->pgcMain->isTabVisible(dlg->pgcMain->indexOf(dlg->tshKorekta)));
  dlg->cmbTypKorekty->setCurrentIndex(2);
  emit dlg->cmbTypKorekty->activated(2);
  dlg->mmoPrzyczynaKorekty->setPlainText("Zwrot jednego blatu");
  dlg->pgcMain->setCurrentWidget(dlg->tshKorekta);
  kwtest::SaveScreenshot(dlg, "docpath-korekta-dialog");
  dlg->close();
  EXPECT_EQ(kor->PrzyczynaKorekty(), "Zwrot jednego blatu");
  EXPECT_EQ(kor->TypKorekty(), tkDataKorekty);
  Refresh(*k);

  // The preview: what it corrects, the lines before and after, the reason,
  // and the difference: -100.00 net, -23.00 VAT, -123.00 gross.
  const QString pages = PagesText(*k);
  for (const QString &t :
       {QStringLiteral("Faktura korygująca"), numer, QStringLiteral("Zwrot jednego blatu"),
        QStringLiteral("Blat dębowy"), QStringLiteral("Olej do drewna"), QStringLiteral("-123,00")})
    EXPECT_TRUE(pages.contains(t)) << t.toStdString() << "\n" << pages.toStdString();
  // The long KSeF number may be broken over two lines of the page.
  EXPECT_TRUE(QString(pages).remove(QRegularExpression("\\s")).contains(ksefNr))
      << ksefNr.toStdString() << "\n"
      << pages.toStdString();
  PageShot(*k, 0, "docpath-korekta-page");

  // "KSeF: Pokaż XML" hands the file to the opener; "KSeF: Testuj XML" has
  // govlink check it against the FA(3) schema.
  QList<QUrl> opened;
  ShellOpenHook() = [&opened](const QUrl &u) {
    opened << u;
    return true;
  };
  k->actKsefShowXml->trigger();
  ShellOpenHook() = nullptr;
  ASSERT_EQ(opened.size(), 1);
  const QString file = opened[0].toLocalFile();
  EXPECT_TRUE(QFileInfo(file).fileName().contains(QRegularExpression("^ksef_FA_\\d{4}\\.xml$")))
      << file.toStdString();
  EXPECT_TRUE(file.startsWith(PathTool().Temp()));
  const std::string xml = kwtest::ReadFile(file.toStdString());
  EXPECT_NE(xml.find("<RodzajFaktury>KOR</RodzajFaktury>"), std::string::npos);
  EXPECT_NE(xml.find("<NrKSeFFaKorygowanej>" + ksefNr.toStdString()), std::string::npos);
  EXPECT_NE(xml.find("<PrzyczynaKorekty>Zwrot jednego blatu</PrzyczynaKorekty>"),
            std::string::npos);
  Boxes.Shown.clear();
  k->actKsefValidateXML->trigger();
  ASSERT_FALSE(Boxes.Shown.empty());
  EXPECT_EQ(Boxes.Shown.back().Msg, "Plik faktury jest zgodny ze schematem KSeF Fa(3).");

  // An advance invoice, sent, then settled from its window (Ctrl+R).
  TVrReportDokForm *z = NewDocument(651);
  ASSERT_NE(z, nullptr);
  ASSERT_EQ(z->Dok()->DokTyp(), 651);
  FindBuyer(*z, "hurtownia ziel");
  AddLine(*z, "BLAT", "Blat dębowy", 10, "100.00", "0.23");
  dynamic_cast<TDokKSeFBase *>(z->Dok())->SetWielkoscZaliczki(Currency::Parse(u"246.00"));
  ASSERT_FALSE(IssueAndSend(*z).isEmpty());
  z->UpdateActions();
  ASSERT_TRUE(z->actRozliczenie->isEnabled());
  z->actRozliczenie->trigger();
  auto *r = dynamic_cast<TVrReportDokForm *>(W->ActiveFrmDok());
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->Dok()->DokTyp(), 701);
  auto *roz = dynamic_cast<TDokKSeFBase *>(r->Dok());
  ASSERT_EQ(roz->FakturyZaliczkowe().Count(), 1);
  // 10 × 100.00 at 23 % is 1230.00 gross; 246.00 paid in advance.
  EXPECT_EQ(roz->WielkoscZaliczki(), Currency::Parse(u"984.00"));
  Boxes.Shown.clear();
  r->actKsefValidateXML->trigger();
  ASSERT_FALSE(Boxes.Shown.empty());
  EXPECT_EQ(Boxes.Shown.back().Msg, "Plik faktury jest zgodny ze schematem KSeF Fa(3).");
}

namespace {

using namespace docpath;

// A number set by hand is stored trimmed: one that differs from an issued
// document's number only by a blank in front is refused as that number.
TEST_F(DocPathTest, HandSetNumberWithABlankInFrontOfAnIssuedOneIsRefused)
{
  auto issue = [this](TVrReportDokForm &F) {
    OnModal([](QWidget *m) {
      if (auto *saved = qobject_cast<TfrmMakeOut *>(m))
        saved->btnClose->click();
    });
    F.actMakeOut->trigger();
  };
  auto invoice = [this] {
    TVrReportDokForm *f = NewDocument(501);
    if (f) {
      FindBuyer(*f, "hurtownia ziel");
      f->Sales()->Nabywca().SetCountryCode("PL");
      f->Sales()->SetFormaPl(1, "przelew");
      AddLine(*f, "BLAT", QStringLiteral("Blat dębowy"), 1, "100.00", "0.23");
    }
    return f;
  };
  TVrReportDokForm *first = invoice();
  ASSERT_NE(first, nullptr);
  issue(*first);
  ASSERT_TRUE(first->Sales()->Wystawiony())
      << (Boxes.Shown.empty() ? std::string() : Boxes.Shown.back().Msg.toStdString());
  const QString numer = first->Sales()->Numer();

  TVrReportDokForm *second = invoice();
  ASSERT_NE(second, nullptr);
  second->actOgolne->trigger();
  TfrmDokSet *d = DokSetDialog();
  ASSERT_NE(d, nullptr);
  d->pgcMain->setCurrentWidget(d->tshOgolne);
  ModalSeen = false;
  OnModal([](QWidget *m) {
    auto *n = qobject_cast<TfrmDokNumer *>(m);
    ASSERT_NE(n, nullptr);
    n->edtPrefix->setText(u' ' + n->edtPrefix->text());
    n->edtNumer->setValue(n->edtNumer->value() - 1);
    n->btnOK->click();
  });
  d->actPoprawNumer->trigger();
  ASSERT_TRUE(ModalSeen);
  ASSERT_EQ(second->Sales()->Numer(), u' ' + numer);
  d->close();

  Boxes.Shown.clear();
  // Refused with a box: no saved dialog opens.
  second->actMakeOut->trigger();
  EXPECT_FALSE(second->Sales()->Wystawiony());
  ASSERT_FALSE(Boxes.Shown.empty());
  EXPECT_EQ(Boxes.Shown.back().Msg, QStringLiteral("Dokument o takim samym numerze był już "
                                                   "wystawiony. Dokument nie może być "
                                                   "wystawiony."));
  EXPECT_EQ(Conn()
                .ExecSQLScalar("select count(*) from dokument where numer = :n", {{"n", numer}})
                .toInt(),
            1);
}

} // namespace

namespace {

using namespace docpath;

// What a QR code in a picture reads, by zbar.
std::string QrText(const std::filesystem::path &Png)
{
  return kwtest::RunProcess({"zbarimg", "--nodbus", "-q", "--raw", Png.string()}).Output;
}

// The same for the first page of a PDF, rendered by poppler beside it.
std::string PdfQrText(const std::filesystem::path &Pdf)
{
  std::filesystem::path page = Pdf;
  page.replace_extension();
  const kwtest::ProcessResult r =
      kwtest::RunProcess({"pdftoppm", "-r", "150", "-f", "1", "-l", "1", "-png", "-singlefile",
                          Pdf.string(), page.string()});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  return QrText(page.string() + ".png");
}

// A second workstation: KSeF took the invoice two days after it arrived, and
// here govlink's data folder is new, nobody has logged in. Printed from the
// documents table and opened from it (preview, PDF export, the mail's PDF),
// the invoice carries the QR code of the service's link: the issue date (P_1
// of the file KSeF got) and that file's SHA-256 in Base64URL, as the
// service's description builds it.
TEST_F(DocPathKsefTest, SentInvoiceOnASecondWorkstationKeepsItsQrCode)
{
  KW_IN_PRIVATE_KEYRING();
  // Its start-up check (which runs "init") would meet the govlink that fails below.
  W->WebsiteTimer()->stop();
  kwtest::WriteFile(Govlink->Ksef.StateDir() / "scenario.json", R"({"invoicingDelayDays": 2})");
  TVrReportDokForm *f = NewDocument(501);
  ASSERT_NE(f, nullptr);
  FindBuyer(*f, "hurtownia ziel");
  AddLine(*f, "BLAT", "Blat dębowy", 2, "100.00", "0.23");
  const QString numer = IssueAndSend(*f);
  ASSERT_FALSE(numer.isEmpty());
  const int id = f->Dok()->ID();
  const auto *sent = dynamic_cast<const TDokKSeFBase *>(f->Dok());
  ASSERT_NE(sent->InvoicingDate().date(), sent->DataWyst()) << "taken on another day";

  // The link from the file the service got, worked out with openssl.
  std::filesystem::path received;
  for (const auto &e : std::filesystem::directory_iterator(Govlink->Ksef.StateDir() / "received"))
    received = e.path();
  ASSERT_FALSE(received.empty());
  const std::string xml = kwtest::ReadFile(received);
  const std::size_t p1 = xml.find("<P_1>");
  ASSERT_NE(p1, std::string::npos);
  const std::string issued = xml.substr(p1 + 5, 10); // YYYY-MM-DD
  const kwtest::ProcessResult hash = kwtest::RunProcess(
      {"sh", "-c", "openssl dgst -sha256 -binary \"$1\" | base64 | tr '+/' '-_' | tr -d '=\\n'",
       "sh", received.string()});
  ASSERT_EQ(hash.ExitCode, 0) << hash.Output;
  ASSERT_EQ(hash.Output.size(), 43u) << hash.Output;
  const std::string link = "https://qr-test.ksef.mf.gov.pl/invoice/" + KSellerNip.toStdString() +
                           "/" + issued.substr(8, 2) + "-" + issued.substr(5, 2) + "-" +
                           issued.substr(0, 4) + "/" + hash.Output;

  f->parentWidget()->close();
  QCoreApplication::processEvents();
  ASSERT_TRUE(W->DocumentWindows().isEmpty());
  // govlink's folder as a workstation that never logged in has it: the
  // service's addresses (here the stand-in's) and no NIP.
  const std::filesystem::path data = Home.data() / "Tervane" / "govlink";
  std::filesystem::remove_all(data);
  std::filesystem::create_directories(data);
  kwtest::WriteFile(data / "config.env", "ENV=test\nKSEFURLTEST=" + Govlink->Ksef.BaseUrl() +
                                             "/v2/\nXSDURL=" + Govlink->Ksef.BaseUrl() +
                                             "/wzor/2025/06/25/13775/schemat.xsd\nCAFILE=" +
                                             Govlink->Ksef.CaFile() + "\n");
  Boxes.Shown.clear();

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const std::filesystem::path pdf = Tmp.path() / "wydruk.pdf";
  printer.setOutputFileName(QString::fromStdString(pdf.string()));
  vrUseQPrinter(&printer);
  bool opened = false;
  ModalSeen = false;
  OnModal([&](QWidget *m) {
    auto *t = qobject_cast<TfrmDokumenty2 *>(m);
    ASSERT_NE(t, nullptr) << m->metaObject()->className();
    t->cmbDni->setCurrentIndex(TDokListFilter::pThisMonth);
    ASSERT_TRUE(t->qDokumenty.Locate("dok_id", id));
    t->Grid->selectRow(t->qDokumenty.RecNo());
    // "Drukuj", the original only.
    t->ChoosePrint = [](doklist::TPrintCopySelection &c) {
      c = {true, false, 0, {}};
      return true;
    };
    t->actPrint->trigger();
    t->actOpen->trigger();
    opened = true;
  });
  Trigger("actTableDokumenty2");
  vrUseQPrinter(nullptr);
  ASSERT_TRUE(ModalSeen) << "the documents table";
  ASSERT_TRUE(opened);
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().Msg.toStdString();

  EXPECT_EQ(PdfQrText(pdf), link + "\n") << "the printout";

  // The window opened from the table: its pages as the preview draws them.
  ASSERT_EQ(W->DocumentWindows().size(), 1);
  auto *w = dynamic_cast<TVrReportDokForm *>(W->DocumentWindows().first());
  ASSERT_NE(w, nullptr);
  PageShot(*w, 0, "docpath-second-workstation-page", 150);
  EXPECT_EQ(QrText(kwtest::ArtefactDir() / "docpath-second-workstation-page.png"), link + "\n")
      << "the preview";
  // "Eksportuj PDF" and the mail's attachment are the window's PDF.
  const std::filesystem::path exported = Tmp.path() / "eksport.pdf";
  w->MakePdfDocument(QString::fromStdString(exported.string()), 0);
  EXPECT_EQ(PdfQrText(exported), link + "\n") << "the PDF";

  // Where govlink cannot make the picture (the one made above gone), the
  // user is told, once, in Polish.
  w->parentWidget()->close();
  QCoreApplication::processEvents();
  std::filesystem::remove_all((PathTool().LocalAppData() + "img").toStdString());
  std::filesystem::remove(Govlink->Bin.path() / "govlink");
  kwtest::WriteFile(Govlink->Bin.path() / "govlink",
                    "#!/bin/sh\necho 'Error: out of paper'\nexit 1\n");
  std::filesystem::permissions(Govlink->Bin.path() / "govlink", std::filesystem::perms::owner_all);
  Boxes.Shown.clear();
  OnModal([&](QWidget *m) {
    auto *t = qobject_cast<TfrmDokumenty2 *>(m);
    ASSERT_NE(t, nullptr) << m->metaObject()->className();
    ASSERT_TRUE(t->qDokumenty.Locate("dok_id", id));
    t->Grid->selectRow(t->qDokumenty.RecNo());
    t->actOpen->trigger();
  });
  Trigger("actTableDokumenty2");
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_TRUE(Boxes.Shown[0].Msg.startsWith("Nie udało się utworzyć kodu QR dokumentu " + numer +
                                            " (link do faktury w KSeF)."))
      << Boxes.Shown[0].Msg.toStdString();
  EXPECT_TRUE(Boxes.Shown[0].Msg.endsWith(
      "Powód: program govlink nie utworzył kodu QR (Error: out of paper)."))
      << Boxes.Shown[0].Msg.toStdString();
}

} // namespace
