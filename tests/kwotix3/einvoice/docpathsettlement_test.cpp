// A settlement made from its advance's window follows its lines as the user
// changes them in the lines list: the amount left, the printout and the FA(3)
// file; one whose advance is above its lines is not issued; a correction
// adding an advance states the annotations of the advance's rate.

#include "core/appdatamodule.h"
#include "docpathfixture.h"

#include "docwindows/doklistfilter.h"
#include "docwindows/ui/frmdokset.h"
#include "docwindows/ui/frmdoktowary.h"
#include "docwindows/ui/frmdokumenty2.h"
#include "einvoice/ksefexporter.h"
#include "masterdata/ui/frmkontrahenci.h"
#include "support/typekeys.h"

#include <QCheckBox>
#include <QTableView>
#include <QTreeWidget>

namespace docpath {
namespace {

class DocPathSettlementTest : public DocPathTest
{
protected:
  // "Gotowe", the question answered Yes, the saved dialog closed. A refusal
  // (its box the last one shown, no question) opens no saved dialog.
  void Issue(TVrReportDokForm &F)
  {
    const size_t boxes = Boxes.Shown.size();
    OnModal([](QWidget *m) {
      if (auto *dlg = qobject_cast<TfrmMakeOut *>(m))
        dlg->btnClose->click();
    });
    F.actMakeOut->trigger();
    if (Boxes.Shown.size() > boxes && Boxes.Shown.back().DlgType != TMsgDlgType::mtConfirmation)
      ModalSteps.Cancel();
  }
  // The line at Row changed to a quantity in the line editor.
  void SetQuantity(TfrmDokTowary &List, int Row, const QString &Ilosc)
  {
    List.RefreshData(Row);
    ModalSeen = false;
    OnModal([=](QWidget *m) {
      auto *e = qobject_cast<TfrmDokTowar *>(m);
      ASSERT_NE(e, nullptr) << m->metaObject()->className();
      e->edtIlosc->setText(Ilosc);
      e->btnOK->click();
    });
    List.actEdit->trigger();
    EXPECT_TRUE(ModalSeen) << "the line editor";
  }
  // A new advance for the seeded buyer, paid by transfer, ordering oak
  // shelves at 1 000.00 net and 23 %.
  TVrReportDokForm *NewAdvance(double Ilosc)
  {
    TVrReportDokForm *z = NewDocument(651);
    if (!z)
      return nullptr;
    FindBuyer(*z, "hurtownia ziel");
    z->Sales()->Nabywca().SetCountryCode("PL");
    z->Sales()->SetFormaPl(1, "przelew");
    AddLine(*z, "REGAL", QStringLiteral("Regał dębowy"), Ilosc, "1000.00", "0.23");
    return z;
  }
  // An advance's amount typed, the advance issued.
  void IssueAdvance(TVrReportDokForm &Z, const char16_t *Kwota)
  {
    dynamic_cast<TDokKSeFBase *>(Z.Dok())->SetWielkoscZaliczki(Currency::Parse(Kwota));
    Refresh(Z);
    Issue(Z);
    EXPECT_TRUE(Z.Dok()->Wystawiony())
        << (Boxes.Shown.empty() ? "" : Boxes.Shown.back().Msg.toStdString());
  }
  // "Rozliczenie" in an issued advance's window, the settlement issued: its
  // window.
  TVrReportDokForm *IssuedSettlement(TVrReportDokForm &Z)
  {
    Z.UpdateActions();
    Z.actRozliczenie->trigger();
    auto *r = dynamic_cast<TVrReportDokForm *>(W->ActiveFrmDok());
    if (!r || r->Dok()->DokTyp() != 701)
      return nullptr;
    Refresh(*r);
    Issue(*r);
    EXPECT_TRUE(r->Dok()->Wystawiony())
        << (Boxes.Shown.empty() ? "" : Boxes.Shown.back().Msg.toStdString());
    return r;
  }
  // A document's window closed: the documents table opens only closed ones.
  void CloseWindow(TVrReportDokForm *F)
  {
    for (QMdiSubWindow *s : W->MdiArea()->subWindowList())
      if (s->widget() == F)
        s->close();
    QCoreApplication::processEvents();
  }
  // "Korekta" in the settlement's window: the correction's window.
  TVrReportDokForm *CorrectionOf(TVrReportDokForm &R)
  {
    W->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(R.parentWidget()));
    R.UpdateActions();
    R.actKorekta->trigger();
    auto *f = dynamic_cast<TVrReportDokForm *>(W->ActiveFrmDok());
    return f && f->Dok()->DokTyp() == 552 ? f : nullptr;
  }
  // "Dodaj..." on the advances tab of "Dane dokumentu", the stored advance
  // opened from the documents table it shows.
  void AddAdvance(TfrmDokSet &D, int ZalId)
  {
    D.pgcMain->setCurrentWidget(D.tshZalRozl);
    ModalSeen = false;
    OnModal([ZalId](QWidget *m) {
      auto *t = qobject_cast<TfrmDokumenty2 *>(m);
      ASSERT_NE(t, nullptr) << m->metaObject()->className();
      ASSERT_TRUE(t->qDokumenty.Locate("dok_id", ZalId));
      t->Grid->selectRow(t->qDokumenty.RecNo());
      t->UpdateActions();
      t->actOpen->trigger();
    });
    D.btnDodajDok->click();
    EXPECT_TRUE(ModalSeen) << "the documents table";
  }
};

// 3 x 1 000.00 at 23 % ordered (3 690.00), 1 000.00 paid (VAT 186.99, net
// 813.01): the settlement leaves 2 690.00. Raised to 4: 4 920.00 - 1 000.00 =
// 3 920.00, at 23 % net 4 000.00 - 813.01 = 3 186.99 and VAT 920.00 - 186.99
// = 733.01. Lowered to 2: 1 460.00. 100.00 net at 8 % added: 1 568.00.
TEST_F(DocPathSettlementTest, LeftFollowsTheLinesInTheWindowPrintoutAndFa3)
{
  Db().SetBoolean("ItfAutoCloseMadeDok", false);
  TVrReportDokForm *z = NewAdvance(3);
  ASSERT_NE(z, nullptr);
  dynamic_cast<TDokKSeFBase *>(z->Dok())->SetWielkoscZaliczki(Currency::Parse(u"1000.00"));
  Refresh(*z);
  Issue(*z);
  ASSERT_TRUE(z->Dok()->Wystawiony())
      << (Boxes.Shown.empty() ? "" : Boxes.Shown.back().Msg.toStdString());
  z->UpdateActions();
  Boxes.Shown.clear();
  z->actRozliczenie->trigger();
  auto *r = dynamic_cast<TVrReportDokForm *>(W->ActiveFrmDok());
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r, z);
  ASSERT_EQ(r->Dok()->DokTyp(), 701);
  auto *roz = dynamic_cast<TDokKSeFBase *>(r->Dok());
  EXPECT_EQ(roz->WielkoscZaliczki(), Currency::Parse(u"2690"));

  r->actTowary->trigger();
  TfrmDokTowary *list = DokTowaryWindow();
  ASSERT_TRUE(list->isVisible());
  SetQuantity(*list, 0, "4");
  EXPECT_EQ(roz->WielkoscZaliczki(), Currency::Parse(u"3920"));
  Refresh(*r);
  QString pages = PagesText(*r);
  for (const QString &t : {QStringLiteral("Do zapłaty: 3 920,00 zł"), QStringLiteral("3 186,99"),
                           QStringLiteral("733,01")})
    EXPECT_TRUE(pages.contains(t)) << t.toStdString() << "\n" << pages.toStdString();
  EXPECT_FALSE(pages.contains(QStringLiteral("2 690,00"))) << pages.toStdString();
  PageShot(*r, 0, "docpath-rozliczenie-raised");
  std::string xml = Fa3(*r);
  EXPECT_EQ(Fa3Field(xml, "P_15"), "3920.00");
  EXPECT_EQ(Fa3Field(xml, "P_13_1"), "3186.99");
  EXPECT_EQ(Fa3Field(xml, "P_14_1"), "733.01");

  SetQuantity(*list, 0, "2");
  EXPECT_EQ(roz->WielkoscZaliczki(), Currency::Parse(u"1460"));
  AddTypedLine(*r, "Olej do drewna", "szt.", "8%", "108,00");
  EXPECT_EQ(roz->WielkoscZaliczki(), Currency::Parse(u"1568"));
  Refresh(*r);
  pages = PagesText(*r);
  EXPECT_TRUE(pages.contains(QStringLiteral("Do zapłaty: 1 568,00 zł"))) << pages.toStdString();
  PageShot(*r, 0, "docpath-rozliczenie-two-rates");
  list->resize(640, 240);
  kwtest::SaveScreenshot(list, "docpath-rozliczenie-lines");
  xml = Fa3(*r);
  EXPECT_EQ(Fa3Field(xml, "P_15"), "1568.00");
  EXPECT_EQ(Fa3Field(xml, "P_13_1"), "1186.99");
  EXPECT_EQ(Fa3Field(xml, "P_14_1"), "273.01");
  EXPECT_EQ(Fa3Field(xml, "P_13_2"), "100.00");
  EXPECT_EQ(Fa3Field(xml, "P_14_2"), "8.00");

  // The 23 % line removed: 108.00 of lines for 1 000.00 paid.
  list->RefreshData(0);
  Boxes.Push(mrYes);
  list->actDelete->trigger();
  ASSERT_EQ(roz->Towary().Count(), 1);
  EXPECT_EQ(roz->WielkoscZaliczki(), Currency());
  Boxes.Shown.clear();
  Issue(*r);
  EXPECT_FALSE(r->Dok()->Wystawiony());
  ASSERT_FALSE(Boxes.Shown.empty());
  EXPECT_TRUE(Boxes.Shown.back().Msg.contains(
      QStringLiteral("Suma zaliczek (1 000,00 PLN) przewyższa wartość zamówienia (108,00 PLN).")))
      << Boxes.Shown.back().Msg.toStdString();
  EXPECT_EQ(Conn()
                .ExecSQLScalar(QStringLiteral("select count(*) from dokument where dok_typ = 701"))
                .toInt(),
            0);
}

// An advance bound for KSeF typed above its order in "Dane dokumentu" is
// not issued; the refusal names both amounts: 1 x 1 000.00 at 23 % is
// 1 230.00 ordered.
TEST_F(DocPathSettlementTest, AnAdvanceAboveItsOrderIsRefusedNamingBothAmounts)
{
  Db().SetBoolean("KsefEnable", true);
  Db().SetString("KsefEnvironment", "TEST");
  TVrReportDokForm *z = NewAdvance(1);
  ASSERT_NE(z, nullptr);
  z->actOgolne->trigger();
  TfrmDokSet *d = DokSetDialog();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->isVisible());
  d->pgcMain->setCurrentWidget(d->tshZalRozl);
  kwtest::TypeAndLeave(d->edtWielkoscZaliczki, QStringLiteral("1 500,00"));
  kwtest::SaveScreenshot(d, "docpath-zaliczka-above-order");
  d->close();
  Refresh(*z);
  Boxes.Shown.clear();
  Issue(*z);
  EXPECT_FALSE(z->Dok()->Wystawiony());
  ASSERT_FALSE(Boxes.Shown.empty());
  EXPECT_TRUE(Boxes.Shown.back().Msg.contains(QStringLiteral(
      "Wielkość zaliczki (1 500,00 PLN) przewyższa wartość zamówienia (1 230,00 PLN).")))
      << Boxes.Shown.back().Msg.toStdString();
  EXPECT_EQ(Conn().ExecSQLScalar(QStringLiteral("select count(*) from dokument")).toInt(), 0);
}

// The same advance is refused when it does not go to KSeF: with KSeF off, and
// issued with KSeF on, marked "Faktura poza KSeF" in the saved dialog and then
// raised above its order: it is not stored again. So is a correction of an
// advance that raises it above its order. An advance equal to its order (paid
// in full before delivery) is issued.
TEST_F(DocPathSettlementTest, AnAdvanceAboveItsOrderIsRefusedOutsideKsefToo)
{
  Db().SetBoolean("ItfAutoCloseMadeDok", false);
  const struct
  {
    const char *What;
    int Typ; // 651, or 551 correcting an issued 651
    bool Ksef;
    const char *Typed, *Stored;
    bool Refused;
  } rows[] = {
      {"651, KSeF off", 651, false, "1 500,00", "1500.00", true},
      {"651, Poza KSeF", 651, true, "1 500,00", "1500.00", true},
      {"551, KSeF off", 551, false, "1 500,00", "1500.00", true},
      {"651 equal to its order, KSeF off", 651, false, "1 230,00", "1230.00", false},
      {"651 equal to its order, Poza KSeF", 651, true, "1 230,00", "1230.00", false},
      {"551 equal to its order, KSeF off", 551, false, "1 230,00", "1230.00", false},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.What);
    Db().SetBoolean("KsefEnable", r.Ksef);
    Db().SetString("KsefEnvironment", r.Ksef ? "TEST" : "");
    Conn().ExecSQL(QStringLiteral("delete from dokument"));
    TVrReportDokForm *z = NewAdvance(1);
    ASSERT_NE(z, nullptr);
    auto *zal = dynamic_cast<TDokKSeFBase *>(z->Dok());
    const bool issueFirst = r.Ksef || r.Typ == 551;
    if (issueFirst) {
      zal->SetWielkoscZaliczki(Currency::Parse(u"1000.00"));
      OnModal([&r](QWidget *m) {
        if (auto *dlg = qobject_cast<TfrmMakeOut *>(m)) {
          if (r.Ksef) {
            dlg->cbxDoNotSendToKsef->setChecked(true);
            dlg->actDoNotSendToKSeF->trigger();
          }
          dlg->btnClose->click();
        }
      });
      z->actMakeOut->trigger();
      ASSERT_TRUE(zal->Wystawiony());
      ASSERT_EQ(zal->PozaKSeF(), r.Ksef);
    }
    TVrReportDokForm *f = z;
    if (r.Typ == 551) {
      z->UpdateActions();
      z->actKorekta->trigger();
      f = dynamic_cast<TVrReportDokForm *>(W->ActiveFrmDok());
      ASSERT_NE(f, nullptr);
      ASSERT_NE(f, z);
      ASSERT_EQ(f->Dok()->DokTyp(), 551);
    }
    auto *doc = dynamic_cast<TDokKSeFBase *>(f->Dok());
    f->actOgolne->trigger();
    TfrmDokSet *d = DokSetDialog();
    ASSERT_NE(d, nullptr);
    d->pgcMain->setCurrentWidget(d->tshZalRozl);
    kwtest::TypeAndLeave(d->edtWielkoscZaliczki, QString::fromUtf8(r.Typed));
    d->close();
    Refresh(*f);
    ASSERT_EQ(doc->WielkoscZaliczki(), Currency::Parse(QString::fromLatin1(r.Stored)));
    const int before = Conn()
                           .ExecSQLScalar(QStringLiteral("select count(*) from dokument where "
                                                         "dok_typ = :t"),
                                          {{QStringLiteral("t"), r.Typ}})
                           .toInt();
    Boxes.Shown.clear();
    ModalSeen = false;
    Issue(*f);
    QCoreApplication::processEvents();
    const QString refusal = QStringLiteral("Wielkość zaliczki (%1 PLN) przewyższa wartość "
                                           "zamówienia (1 230,00 PLN).")
                                .arg(QString::fromUtf8(r.Typed));
    bool refused = false;
    for (const auto &b : Boxes.Shown)
      refused = refused || b.Msg.contains(refusal);
    EXPECT_EQ(refused, r.Refused) << (Boxes.Shown.empty() ? "no box"
                                                          : Boxes.Shown.back().Msg.toStdString());
    EXPECT_EQ(ModalSeen, !r.Refused) << "the saved dialog";
    const int after = Conn()
                          .ExecSQLScalar(QStringLiteral("select count(*) from dokument where "
                                                        "dok_typ = :t"),
                                         {{QStringLiteral("t"), r.Typ}})
                          .toInt();
    // Stored again under the same row, or as a new one.
    EXPECT_EQ(after, r.Refused ? before : (r.Typ == 651 && issueFirst ? before : before + 1));
    // Stored with the amount typed, not left as it was.
    if (r.Typ == 651 && !r.Refused) {
      EXPECT_EQ(TAppDataModule::ToCurrency(Conn().ExecSQLScalar(
                    QStringLiteral("select dozaplaty from dokument where dok_id = :i"),
                    {{QStringLiteral("i"), doc->ID()}})),
                Currency::Parse(QString::fromLatin1(r.Stored)));
    }
  }
}

// The advances chooser of a settlement's "Dodaj..." and a contractor's
// "Dokumenty" fill the documents table's lists with their own filter; the
// table shown next by the user has its own filter again, and the period
// stored for the next start is the table's own.
TEST_F(DocPathSettlementTest, ACallersFilterLeavesTheTablesOwnInPlace)
{
  Db().SetBoolean("ItfAutoCloseMadeDok", false);
  using F = TDokListFilter;
  auto table = [this](const std::function<void(TfrmDokumenty2 *)> &Step) {
    ModalSeen = false;
    OnModal([Step](QWidget *m) {
      auto *t = qobject_cast<TfrmDokumenty2 *>(m);
      ASSERT_NE(t, nullptr) << m->metaObject()->className();
      Step(t);
      t->reject();
    });
    Trigger("actTableDokumenty2");
    EXPECT_TRUE(ModalSeen) << "the documents table";
  };
  auto filter = [](TfrmDokumenty2 *t) {
    return QStringList{t->cmbTyp->currentText(), t->cmbNabywcy->currentText(),
                       t->cmbDni->currentText(), t->cmbRok->currentText()};
  };
  const QStringList own{"Faktury", "<Wszystkie>", "Ostatnie 7 dni", "<Wszystkie>"};
  table([&](TfrmDokumenty2 *t) {
    t->cmbTyp->setCurrentIndex(F::kInvoices);
    t->cmbDni->setCurrentIndex(F::pLast7);
    EXPECT_EQ(filter(t), own);
  });

  TVrReportDokForm *z = NewAdvance(3);
  ASSERT_NE(z, nullptr);
  Issue(*z);
  ASSERT_TRUE(z->Dok()->Wystawiony());
  z->UpdateActions();
  z->actRozliczenie->trigger();
  auto *r = dynamic_cast<TVrReportDokForm *>(W->ActiveFrmDok());
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->Dok()->DokTyp(), 701);
  r->actOgolne->trigger();
  TfrmDokSet *d = DokSetDialog();
  ASSERT_NE(d, nullptr);
  d->pgcMain->setCurrentWidget(d->tshZalRozl);
  ASSERT_TRUE(d->actDodajDok->isEnabled());
  QStringList chooser;
  int offered = -1;
  ModalSeen = false;
  OnModal([&](QWidget *m) {
    auto *t = qobject_cast<TfrmDokumenty2 *>(m);
    ASSERT_NE(t, nullptr) << m->metaObject()->className();
    chooser = filter(t);
    offered = t->qDokumenty.RecordCount();
    kwtest::SaveScreenshot(t, "docpath-advances-chooser");
    t->reject();
  });
  d->btnDodajDok->click();
  EXPECT_TRUE(ModalSeen) << "the advances chooser";
  d->close();
  EXPECT_EQ(Db().GetInteger("DefDokDaysIndex"), F::pLast7) << "right after the chooser";
  EXPECT_EQ(chooser,
            (QStringList{"Zaliczki", "Wszystkie nabywcy", "<Wszystkie dni>", "<Wszystkie>"}))
      << chooser.join(" | ").toStdString();
  EXPECT_EQ(offered, 1);

  table([&](TfrmDokumenty2 *t) {
    EXPECT_EQ(filter(t), own) << "after the chooser";
    kwtest::SaveScreenshot(t, "docpath-documents-table-after-chooser");
  });
  EXPECT_EQ(Db().GetInteger("DefDokDaysIndex"), F::pLast7) << "what the next start shows";

  // A contractor's documents, from the contractors table.
  ModalSeen = false;
  bool listed = false;
  OnModal([&](QWidget *m) {
    auto *k = qobject_cast<TfrmKontrahenci *>(m);
    ASSERT_NE(k, nullptr) << m->metaObject()->className();
    OnModal([&](QWidget *n) {
      auto *t = qobject_cast<TfrmDokumenty2 *>(n);
      ASSERT_NE(t, nullptr) << n->metaObject()->className();
      listed = t->cmbNabywcy->currentIndex() == F::bBuyer && t->qDokumenty.RecordCount() == 1;
      t->reject();
    });
    k->actDocs->trigger();
    k->reject();
  });
  Trigger("actTableKontrahenci");
  EXPECT_TRUE(ModalSeen) << "the contractors table";
  EXPECT_TRUE(listed) << "the buyer's documents";
  table([&](TfrmDokumenty2 *t) { EXPECT_EQ(filter(t), own) << "after a buyer's documents"; });
  EXPECT_EQ(Db().GetInteger("DefDokDaysIndex"), F::pLast7);

  // The table's own kind the first of its list, "<Wszystkie>", with the
  // unpaid documents and a year chosen: all of it is back after the chooser.
  QStringList all;
  table([&](TfrmDokumenty2 *t) {
    t->cmbTyp->setCurrentIndex(F::kAll);
    t->cmbNabywcy->setCurrentIndex(F::bUnpaid);
    t->cmbRok->setCurrentIndex(1);
    all = filter(t);
  });
  ASSERT_EQ(all.mid(0, 2), (QStringList{"<Wszystkie>", "Niezapłacone"}));
  r->actOgolne->trigger();
  d = DokSetDialog();
  ASSERT_NE(d, nullptr);
  d->pgcMain->setCurrentWidget(d->tshZalRozl);
  ModalSeen = false;
  OnModal([&](QWidget *m) {
    auto *t = qobject_cast<TfrmDokumenty2 *>(m);
    ASSERT_NE(t, nullptr) << m->metaObject()->className();
    t->reject();
  });
  d->btnDodajDok->click();
  EXPECT_TRUE(ModalSeen) << "the advances chooser";
  d->close();
  table([&](TfrmDokumenty2 *t) { EXPECT_EQ(filter(t), all) << "after the chooser again"; });
}

// A correction of an issued settlement that only adds an advance forgotten
// there, made as a user makes it: "Korekta" in the settlement's window, the
// advance chosen with "Dodaj..." in "Dane dokumentu". 1 x 1 000.00 at 23 %
// ordered (1 230.00), 1 000.00 paid first, 230.00 settled; 50.00 paid in a
// second advance is given back: "Do zwrotu: 50,00 zł", in words, nothing
// left to pay, in the window and once issued; the saved PDF (pictures of
// the pages) is kept as a PNG for a look.
TEST_F(DocPathSettlementTest, ACorrectionAddingAnAdvancePrintsWhatIsGivenBack)
{
  Db().SetBoolean("ItfAutoCloseMadeDok", false);
  TVrReportDokForm *z = NewAdvance(1);
  ASSERT_NE(z, nullptr);
  IssueAdvance(*z, u"1000.00");
  TVrReportDokForm *r = IssuedSettlement(*z);
  ASSERT_NE(r, nullptr);

  // The second advance, issued and closed.
  TVrReportDokForm *z2 = NewAdvance(1);
  ASSERT_NE(z2, nullptr);
  IssueAdvance(*z2, u"50.00");
  const int z2Id = z2->Dok()->ID();
  CloseWindow(z2);

  TVrReportDokForm *f = CorrectionOf(*r);
  ASSERT_NE(f, nullptr);
  auto *k = dynamic_cast<TDokKSeFBase *>(f->Dok());
  f->Sales()->Stngs().SetBoolean("DokShowKwotaSlownie", true);
  f->actOgolne->trigger();
  TfrmDokSet *d = DokSetDialog();
  ASSERT_NE(d, nullptr);
  AddAdvance(*d, z2Id);
  ASSERT_EQ(k->FakturyZaliczkowe().Count(), 2)
      << (Boxes.Shown.empty() ? "" : Boxes.Shown.back().Msg.toStdString());
  kwtest::SaveScreenshot(d, "docpath-korekta-rozliczenia-zaliczki");
  d->close();
  Refresh(*f);
  EXPECT_EQ(f->Sales()->DoZaplaty(), Currency::Parse(u"-50"));

  const QStringList reads = {QStringLiteral("Do zwrotu: 50,00 zł"),
                             QStringLiteral("Słownie: pięćdziesiąt zł zero gr"),
                             QStringLiteral("Pozostało do zapłaty:")};
  const auto check = [&](const QString &Pages) {
    for (const QString &t : reads)
      EXPECT_TRUE(Pages.contains(t)) << t.toStdString() << "\n" << Pages.toStdString();
    EXPECT_FALSE(Pages.contains(QStringLiteral("minus"))) << Pages.toStdString();
    for (const QString &label : {QStringLiteral("Do zwrotu:"), QStringLiteral("Do zapłaty:"),
                                 QStringLiteral("Pozostało do zapłaty:")}) {
      const qsizetype at = Pages.indexOf(label);
      if (at >= 0) {
        EXPECT_FALSE(Pages.mid(at, Pages.indexOf(u'\n', at) - at).contains(u'-'))
            << Pages.toStdString();
      }
    }
  };
  SCOPED_TRACE("as made");
  check(PagesText(*f));
  PageShot(*f, 0, "docpath-korekta-rozliczenia-made");
  Issue(*f);
  ASSERT_TRUE(f->Dok()->Wystawiony())
      << (Boxes.Shown.empty() ? "" : Boxes.Shown.back().Msg.toStdString());
  SCOPED_TRACE("issued");
  check(PagesText(*f));
  // "Eksportuj do PDF": the pages as pictures, read back by poppler.
  const QString pdf = QString::fromStdString((Tmp.path() / "korekta.pdf").string());
  f->MakePdfDocument(pdf, f->Dok()->PrintMode());
  const std::string png = (kwtest::ArtefactDir() / "docpath-korekta-rozliczenia-pdf").string();
  EXPECT_EQ(kwtest::RunProcess({"pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile",
                                pdf.toStdString(), png})
                .ExitCode,
            0);
  // Given back in full ("Zapłacono całość") and stored again: the documents
  // table's "Pozostało" says what the printout says, nothing left.
  const int id = f->Dok()->ID();
  f->Sales()->SetZaplaconoCalosc(true);
  Refresh(*f);
  const QString pages = PagesText(*f);
  const qsizetype at = pages.indexOf(QStringLiteral("Pozostało do zapłaty:"));
  ASSERT_GE(at, 0);
  EXPECT_EQ(pages.mid(at, pages.indexOf(u'\n', at) - at).simplified(),
            QStringLiteral("Pozostało do zapłaty: 0,00 zł"));
  Boxes.Shown.clear();
  Issue(*f); // stored again; the window closes
  ASSERT_FALSE(Boxes.Shown.empty());
  EXPECT_EQ(Boxes.Shown.back().DlgType, TMsgDlgType::mtConfirmation)
      << Boxes.Shown.back().Msg.toStdString();
  const QString left =
      Conn()
          .ExecSQLScalar("select pozdozapl from dokument where dok_id = :i", {{"i", id}})
          .toString();
  EXPECT_EQ(Currency::Parse(left), Currency()) << left.toStdString();
}

// A correction of a settlement adding, in "Dane dokumentu", an advance paid
// for an exempt (or reverse-charge) service of the order: 50.00 of it at that
// rate, none at 23 %. The correction deducts it there, so it states what the
// advance's invoice stated with the rate: P_13_7 = -50.00 with P_19 and the
// advance's basis in P_19A (P_13_10 = -50.00 with P_18 = 1); the file passes
// the FA(3) schema. With the annotation taken away again in the dialog it is
// refused at "Gotowe" as an invoice with such a line is.
TEST_F(DocPathSettlementTest, ACorrectionAddingAnAdvanceStatesWhatItsRateNeeds)
{
  const QString basis = QStringLiteral("Art. 43 ust. 1 pkt 29 lit. c ustawy o VAT");
  struct TCase
  {
    const char *Name, *Stawka, *Field;
    QString Refusal;
  };
  const TCase cases[] = {
      {"zw", "-1", "P_13_7",
       "Dokument zawiera pozycje towarowe ze stawką \"ZW\" lecz brakuje informacji o podstawie "
       "zwolnienia. Dokument nie może być wystawiony."},
      {"oo", "-4", "P_13_10",
       "Dokument zawiera pozycje towarowe ze stawką \"OO\" lecz nie ma włączonej informacji "
       "\"Odwrotne obciążenie\". Dokument nie może być wystawiony."},
  };
  Db().SetBoolean("ItfAutoCloseMadeDok", false);
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    const bool zw = QByteArray(c.Name) == "zw";
    TVrReportDokForm *z = NewAdvance(1);
    ASSERT_NE(z, nullptr);
    IssueAdvance(*z, u"1000.00");
    TVrReportDokForm *r = IssuedSettlement(*z);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->Sales()->PodstawaZwoln().isEmpty());
    ASSERT_FALSE(r->Sales()->ReverseCharge());

    // The second advance: 50.00 of a 100.00 service at the rate.
    TVrReportDokForm *z2 = NewDocument(651);
    ASSERT_NE(z2, nullptr);
    FindBuyer(*z2, "hurtownia ziel");
    z2->Sales()->Nabywca().SetCountryCode("PL");
    z2->Sales()->SetFormaPl(1, "przelew");
    AddLine(*z2, "MONTAZ", QStringLiteral("Montaż regałów"), 1, "100.00", c.Stawka);
    if (zw) {
      z2->Sales()->SetRodzajPodstZwoln(rpzKrajowe);
      z2->Sales()->SetPodstawaZwoln(basis);
    }
    IssueAdvance(*z2, u"50.00");
    ASSERT_EQ(z2->Sales()->ReverseCharge(), !zw);
    const int z2Id = z2->Dok()->ID();
    CloseWindow(z2);

    TVrReportDokForm *f = CorrectionOf(*r);
    ASSERT_NE(f, nullptr);
    f->actOgolne->trigger();
    TfrmDokSet *d = DokSetDialog();
    ASSERT_NE(d, nullptr);
    AddAdvance(*d, z2Id);
    ASSERT_EQ(dynamic_cast<TDokKSeFBase *>(f->Dok())->FakturyZaliczkowe().Count(), 2);
    d->pgcMain->setCurrentWidget(d->tshKorekta);
    d->mmoPrzyczynaKorekty->setPlainText(QStringLiteral("Zaliczka pominięta w rozliczeniu"));
    // The dialog shows what the advance brought.
    d->pgcMain->setCurrentWidget(d->tshVAT);
    if (zw) {
      EXPECT_EQ(d->cmbPodstawaZwoln->currentIndex(), int(rpzKrajowe));
      EXPECT_EQ(d->edtPodstawaZwoln->text(), basis);
      kwtest::SaveScreenshot(d, "docpath-korekta-rozliczenia-zw");
    } else {
      EXPECT_TRUE(d->cbxReverseCharge->isChecked());
    }
    d->close();
    Refresh(*f);

    const std::string xml = Fa3(*f);
    EXPECT_EQ(TKsefExporter::SchemaErrors(QByteArray::fromStdString(xml)), QStringList()) << xml;
    EXPECT_EQ(Fa3Field(xml, c.Field), "-50.00") << xml;
    EXPECT_EQ(Fa3Field(xml, "P_13_1"), "<none>") << "nothing deducted at 23 %";
    EXPECT_EQ(Fa3Field(xml, "P_15"), "-50.00");
    EXPECT_EQ(Fa3Field(xml, "P_19"), zw ? "1" : "<none>");
    EXPECT_EQ(Fa3Field(xml, "P_19A"), zw ? basis : "<none>");
    EXPECT_EQ(Fa3Field(xml, "P_19N"), zw ? "<none>" : "1");
    EXPECT_EQ(Fa3Field(xml, "P_18"), zw ? "2" : "1");

    // The annotation taken away in the dialog: refused, as a line would be.
    f->actOgolne->trigger();
    d = DokSetDialog();
    ASSERT_NE(d, nullptr);
    if (zw)
      d->edtPodstawaZwoln->clear();
    else
      d->cbxReverseCharge->click();
    d->close();
    Refresh(*f);
    Issue(*f);
    EXPECT_FALSE(f->Dok()->Wystawiony());
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown.back().Msg, c.Refusal);

    f->actOgolne->trigger();
    d = DokSetDialog();
    ASSERT_NE(d, nullptr);
    if (zw)
      d->edtPodstawaZwoln->setText(basis);
    else
      d->cbxReverseCharge->click();
    d->close();
    Refresh(*f);
    Issue(*f);
    EXPECT_TRUE(f->Dok()->Wystawiony())
        << (Boxes.Shown.empty() ? "" : Boxes.Shown.back().Msg.toStdString());
    for (QMdiSubWindow *s : W->MdiArea()->subWindowList())
      s->close();
    QCoreApplication::processEvents();
  }
}

// A correction of an issued settlement, its printout redrawn by the window's
// timer after a line is deleted in its lines list. 1 000.00 + 95.00 net at
// 23 % ordered (1 230.00 + 116.85), 1 000.00 paid first, 346.85 settled. The
// 95.00 line returned gives 116.85 back; a line of 246.00 added makes it
// 129.15 to pay; that line deleted, 116.85 is given back again: "Do zwrotu:
// 116,85 zł", in words, nothing left to pay, no minus.
TEST_F(DocPathSettlementTest, DeletingACorrectionsLineReprintsItAsARefund)
{
  Db().SetBoolean("ItfAutoCloseMadeDok", false);
  TVrReportDokForm *z = NewAdvance(1);
  ASSERT_NE(z, nullptr);
  AddTypedLine(*z, "Olej do drewna", "szt.", "23%", "116,85");
  IssueAdvance(*z, u"1000.00");
  TVrReportDokForm *r = IssuedSettlement(*z);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->Sales()->DoZaplaty(), Currency::Parse(u"346.85"));

  r->UpdateActions();
  r->actKorekta->trigger();
  auto *f = dynamic_cast<TVrReportDokForm *>(W->ActiveFrmDok());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->Dok()->DokTyp(), 552);
  f->Sales()->Stngs().SetBoolean("DokShowKwotaSlownie", true);
  Refresh(*f);
  ASSERT_EQ(f->Sales()->DoZaplaty(), Currency());
  f->actTowary->trigger();
  TfrmDokTowary *list = DokTowaryWindow();
  ASSERT_TRUE(list->isVisible());
  ASSERT_EQ(f->Sales()->Towary().Count(), 2);
  SetQuantity(*list, 1, "0");
  ASSERT_EQ(f->Sales()->DoZaplaty(), Currency::Parse(u"-116.85"));
  AddTypedLine(*f, "Olej do drewna", "szt.", "23%", "246,00");
  ASSERT_EQ(f->Sales()->Towary().Count(), 3);
  ASSERT_EQ(f->Sales()->DoZaplaty(), Currency::Parse(u"129.15"));
  Refresh(*f);
  ASSERT_TRUE(PagesText(*f).contains(QStringLiteral("Do zapłaty: 129,15 zł")));
  list->RefreshData(2);
  Boxes.Push(mrYes);
  list->actDelete->trigger();
  ASSERT_EQ(f->Sales()->Towary().Count(), 2);
  EXPECT_EQ(f->Sales()->DoZaplaty(), Currency::Parse(u"-116.85"));
  Refresh(*f);

  const QString pages = PagesText(*f);
  for (const QString &t : {QStringLiteral("Do zwrotu: 116,85 zł"),
                           QStringLiteral("Słownie: sto szesnaście zł osiemdziesiąt pięć gr"),
                           QStringLiteral("Pozostało do zapłaty:")})
    EXPECT_TRUE(pages.contains(t)) << t.toStdString() << "\n" << pages.toStdString();
  EXPECT_FALSE(pages.contains(QStringLiteral("Do zapłaty:"))) << pages.toStdString();
  EXPECT_FALSE(pages.contains(QStringLiteral("minus"))) << pages.toStdString();
  for (const QString &label :
       {QStringLiteral("Do zwrotu:"), QStringLiteral("Pozostało do zapłaty:")}) {
    const qsizetype at = pages.indexOf(label);
    if (at >= 0) {
      EXPECT_FALSE(pages.mid(at, pages.indexOf(u'\n', at) - at).contains(u'-'))
          << pages.toStdString();
    }
  }
  PageShot(*f, 0, "docpath-korekta-rozliczenia-line-deleted");
  f->Dok()->SetModified(false);
}

} // namespace
} // namespace docpath
