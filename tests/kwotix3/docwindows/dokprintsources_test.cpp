#include "documents/doknotaksiegowa.h"
#include "docwindows/dokprintsources.h"
#include "kwotix3/printing/printlayoutcases.h"
#include "printing/vrdataset.h"
#include "printing/vrvariables.h"

#include <gtest/gtest.h>

namespace {

using namespace printtest;

class PrintSourcesTest : public PrintLayoutTest
{
protected:
  TDokument *Current = nullptr;
  TDokPrintSources Sources{Owner, [this] { return Current; }};

  // One field of every record a source delivers, as the engine walks it.
  QStringList Walk(TvrUserDataset *ds, const QString &field)
  {
    QStringList out;
    ds->First();
    for (int guard = 0; !ds->Eof() && guard < 100; ++guard) {
      out << ds->GetValue(field);
      ds->Next();
    }
    return out;
  }
  // Every text a prepared report drew, page by page.
  static QStringList Drawn(TvrReport &r)
  {
    QStringList out;
    for (int p = 0; p < r.Pages().Count(); ++p)
      for (const auto &v : r.Pages().Items(p)->Views())
        if (auto *m = dynamic_cast<TvrMemoView *>(v.get()))
          out << m->Memo1.join(u'|');
    return out;
  }
};

TEST_F(PrintSourcesTest, VariablesInTheirOrderWithTheirSources)
{
  const auto &l = TDokPrintSources::VariableList();
  EXPECT_EQ(l.size(), 38 + 18 + 2 + 18 + 4 + 11 + 40 + 4);
  EXPECT_EQ(l.first(), (QPair<QString, QString>{"MiejsceWyst", ""}));
  EXPECT_EQ(l[38], (QPair<QString, QString>{"T_Numer", "dtsTowary"}));
  EXPECT_EQ(l[56], (QPair<QString, QString>{"TB_Tytul1", ""}));
  EXPECT_EQ(l[58], (QPair<QString, QString>{"TB_Numer", "dtsTowaryBylo"}));
  EXPECT_EQ(l[76], (QPair<QString, QString>{"Zal_LP", "dtsFakturyZal"}));
  EXPECT_EQ(l[80], (QPair<QString, QString>{"S_StawkaVat1", "dtsSummary"}));
  EXPECT_EQ(l[91], (QPair<QString, QString>{"KorRazemStawkaVat1", ""}));
  EXPECT_EQ(l.last(), (QPair<QString, QString>{"PNK_KwotaUzn", "dtsPozycjeNK"}));
  Sources.Bind(*Report);
  EXPECT_EQ(Report->Variables().Count(), l.size());
}

TEST_F(PrintSourcesTest, ValuesComeFromTheDocument)
{
  auto d = Invoice(501);
  EXPECT_EQ(Sources.GetValue("Numer"), "") << "no document yet";
  Current = d.get();
  Sources.Bind(*Report);
  QString v;
  Report->OnGetValue("Numer", v);
  EXPECT_EQ(v, "FV 7/2026");
  Report->OnGetValue("NabNazwa", v);
  EXPECT_EQ(v, "Nabywca S.A.");
  Report->OnGetValue("NieMaTakiej", v);
  EXPECT_EQ(v, "");
}

TEST_F(PrintSourcesTest, SourcesWalkTheDocumentsLists)
{
  auto d = Invoice(501);
  d->Towary().Items(0)->SetSymbol("Pierwszy");
  d->Towary().Items(1)->SetSymbol("Drugi");
  Current = d.get();
  EXPECT_EQ(Walk(Sources.dtsTowary, "T_Symbol"), (QStringList{"Pierwszy", "Drugi"}));
  // Not a correction: its own lines stand for the lines before.
  EXPECT_EQ(Walk(Sources.dtsTowaryBylo, "TB_Symbol").size(), 2);
  // 2 x 100 at 23 %, 1 x 50 at 8 %, then the row of all rates.
  const QStringList netto = Walk(Sources.dtsSummary, "S_ObrotNetto");
  ASSERT_EQ(netto.size(), 3) << netto.join(" / ").toStdString();
  EXPECT_TRUE(netto[0].contains("200,00")) << netto[0].toStdString();
  EXPECT_TRUE(netto[1].contains("50,00")) << netto[1].toStdString();
  EXPECT_TRUE(netto[2].contains("250,00")) << netto[2].toStdString();
  EXPECT_TRUE(Walk(Sources.dtsPozycjeNK, "PNK_Tresc").isEmpty()) << "no note";
  EXPECT_TRUE(Walk(Sources.dtsFakturyZal, "Zal_Numer").isEmpty()) << "no advances";

  auto *ksef = static_cast<TDokKSeFBase *>(d.get());
  auto *z = new TDaneFaZaliczkowej;
  z->NrFaZaliczkowej = "FZ 1/2026";
  ksef->FakturyZaliczkowe().Add(z);
  z = new TDaneFaZaliczkowej;
  z->NrFaZaliczkowej = "FZ 2/2026";
  ksef->FakturyZaliczkowe().Add(z);
  EXPECT_EQ(Walk(Sources.dtsFakturyZal, "Zal_Numer"), (QStringList{"FZ 1/2026", "FZ 2/2026"}));
  EXPECT_EQ(Walk(Sources.dtsFakturyZal, "Zal_LP"), (QStringList{"1", "2"}));

  // A legacy VAT invoice has no advance invoices: empty, also its values.
  auto legacy = Invoice(30);
  Current = legacy.get();
  EXPECT_TRUE(Walk(Sources.dtsFakturyZal, "Zal_LP").isEmpty());
  QString v = "x";
  Sources.dtsFakturyZal->OnGetValue(Sources.dtsFakturyZal, "Zal_LP", v);
  EXPECT_EQ(v, "");

  // A document without lines.
  auto empty = NewSales(501);
  Current = empty.get();
  EXPECT_TRUE(Walk(Sources.dtsTowary, "T_Symbol").isEmpty());
  Current = nullptr;
  EXPECT_TRUE(Walk(Sources.dtsSummary, "S_ObrotNetto").isEmpty());
}

TEST_F(PrintSourcesTest, CorrectionAndNoteLists)
{
  auto k = KsefCorrection(*this);
  k->TowaryBylo().Items(0)->SetSymbol("Przed");
  k->Towary().Clear();
  Line(*k, "10", 1, "0.23")->SetSymbol("Po");
  Current = k.get();
  EXPECT_EQ(Walk(Sources.dtsTowary, "T_Symbol"), (QStringList{"Po"}));
  EXPECT_EQ(Walk(Sources.dtsTowaryBylo, "TB_Symbol").value(0), "Przed");

  auto n = Make<TDokNotaKsiegowa>(50);
  n->Pozycje().NewPoz("Kara umowna", "", -1, C("0"), C("120"));
  n->Pozycje().NewPoz("Odsetki", "", -1, C("0"), C("15"));
  Current = n.get();
  EXPECT_EQ(Walk(Sources.dtsPozycjeNK, "PNK_Tresc"), (QStringList{"Kara umowna", "Odsetki"}));
  EXPECT_TRUE(Walk(Sources.dtsTowary, "T_Symbol").isEmpty());
}

// The printout fixtures prepared through the window's sources draw what the
// test binding draws.
TEST_F(PrintSourcesTest, PrintoutFixturesPrepareThroughTheSources)
{
  for (const LayoutCase &c : Cases()) {
    SCOPED_TRACE(c.Name);
    S = TPrintLayoutSettings{};
    auto d = c.Make(*this, S);
    Current = d.get();
    Build(*d);
    Report->Variables().Clear();
    Sources.Bind(*Report);
    // The window prepares in the document's currency format.
    ChangeLocales(d->Waluta());
    ASSERT_NO_THROW(Report->PrepareReport());
    const QStringList real = Drawn(*Report);
    EXPECT_GE(Report->Pages().Count(), 1);

    QObject other;
    auto *r2 = new TvrReport(&other);
    BuildDocumentPrintLayout(r2, d.get(), false, S);
    printtest::BindPrintout(other, *r2, *d);
    r2->PrepareReport();
    ChangeLocales("PLN");
    EXPECT_EQ(real, Drawn(*r2));
  }
}

// A document printed on an owner where an earlier document's printout was
// bound: the earlier sources went with their bridge, so the new report walks
// its own document, never the one gone.
TEST_F(PrintSourcesTest, SourcesGoWithTheirBridge)
{
  QObject owner;
  // A report on the owner and a bridge that lives while it is prepared.
  auto print = [&](std::unique_ptr<TDokSprzedazy> &d) {
    auto *r = new TvrReport(&owner);
    BuildDocumentPrintLayout(r, d.get(), false, S);
    TDokPrintSources sources(owner, [&d] { return d.get(); });
    sources.Bind(*r);
    r->PrepareReport();
    return Drawn(*r).join(u'|');
  };
  auto first = Invoice(501);
  Line(*first, "111", 1, "0.23");
  EXPECT_TRUE(print(first).contains("111,00"));
  first.reset();
  for (const char *name :
       {"dtsTowary", "dtsTowaryBylo", "dtsSummary", "dtsPozycjeNK", "dtsFakturyZal"})
    EXPECT_EQ(owner.findChild<QObject *>(name, Qt::FindDirectChildrenOnly), nullptr) << name;

  auto second = Invoice(501);
  Line(*second, "777", 1, "0.23");
  const QString drawn = print(second);
  EXPECT_TRUE(drawn.contains("777,00")) << drawn.toStdString();
  EXPECT_FALSE(drawn.contains("111,00")) << drawn.toStdString();
}

} // namespace
