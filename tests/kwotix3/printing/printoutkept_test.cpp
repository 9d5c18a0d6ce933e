// The document window lays its printout out and prepares it again after
// every edit; unchanged lines are placed as they were. Whatever the edit,
// the pages must be those of a printout made afresh for the document.

#include "kwotix3/printing/printlayoutcases.h"
#include "reportfixture.h"

#include <functional>

namespace {

using namespace printtest;

// Rates named otherwise than the test dictionary names them.
struct TOtherVatNames : salesfixture::TFakeVatNames
{
  // The number is formatted into the name, so 0.23 becomes "inna0.23".
  QString GetSkrot(double s) const override { return QStringLiteral("inna%1").arg(s); }
};

// Both printouts that get compared, the kept one and the fresh one, come out of Prepared, so a
// difference in their dumps can only stem from what the kept report carried over. The rate names
// are a member because SetVatRateNames is given a pointer to them, which must stay valid through
// the later layouts.
class PrintoutKeptTest : public PrintLayoutTest
{
public:
  // An invoice long enough for two pages, every line named apart.
  std::unique_ptr<TDokSprzedazy> LongInvoice(int32_t typ = 30)
  {
    // Invoice brings two lines and the loop forty more. Items(5), for example, comes from i = 3:
    // quantity 4 at 0.23, so an edit setting 7 is a real change.
    auto d = Invoice(typ);
    const char *rates[] = {"0.23", "0.08", "0.05"};
    for (int i = 0; i < 40; ++i)
      Line(*d, "12.34", 1 + i % 4, rates[i % 3]);
    // Naming comes last so that it reaches the lines Invoice made too.
    Name(*d);
    return d;
  }
  static void Name(TDokTowarowy &d)
  {
    // Quantities and rates repeat every twelve lines, so without names a moved or deleted line
    // could pass for another. The number is the position at naming time: Items(30) is "Towar nr
    // 31", and it keeps that name when moved.
    for (int i = 0; i < d.Towary().Count(); ++i)
      d.Towary().Items(i)->SetNazwa(1, QStringLiteral("Towar nr %1").arg(i + 1));
  }
  // As the document window does: its document's currency format in force.
  static QStringList Prepared(TvrReport &r, TDokSprzedazy &d, const TPrintLayoutSettings &s)
  {
    // The locale has to be in force before the layout and the preparation, as either may format
    // amounts. Calling this twice with one report is what lets the second run reuse lines from the
    // first.
    ChangeLocales(d.Waluta());
    BuildDocumentPrintLayout(&r, &d, false, s);
    r.PrepareReport();
    return PagesDump(r);
  }
  QStringList Fresh(TDokSprzedazy &d)
  {
    // A separate owner is needed: BindPrintout deletes the sources already bound on the owner it
    // is given, and the report under test still uses its own. The report and sources go with this
    // owner on return; the dump is returned by value.
    QObject owner;
    auto *r = new TvrReport(&owner);
    BindPrintout(owner, *r, d);
    return Prepared(*r, d, S);
  }
  // The currency table with one currency's decimal separator changed.
  static void EuroRow(const QString &changed, const QString &separator)
  {
    // Captured by copy, since the lookup is called long after the arguments are gone.
    // EuroRow("EUR", ";") turns the euro's "." into ";" and leaves the złoty's ",".
    SetCurrencyRowLookup([=](const QString &code) -> std::optional<TCurrencyFormatRow> {
      TCurrencyFormatRow row{code.toUpper(), code.toUpper() == u"PLN" ? "zł" : code.toUpper(),
                             3, 8, " ", code.toUpper() == u"PLN" ? "," : "."};
      if (code.compare(changed, Qt::CaseInsensitive) == 0)
        row.DecimalSep = separator;
      return row;
    });
  }
  TOtherVatNames OtherNames;
};

TEST_F(PrintoutKeptTest, EveryEditShowsAsInAFreshPrintout)
{
  // Each row builds a document, which is printed once, and then applies one edit before the same
  // report is prepared again. The fixture is passed in because the lambdas capture nothing.
  struct Edit
  {
    const char *what;
    std::function<std::unique_ptr<TDokSprzedazy>(PrintoutKeptTest &)> make;
    std::function<void(TDokSprzedazy &, PrintoutKeptTest &)> edit;
  };
  const auto plain = [](PrintoutKeptTest &t) { return t.LongInvoice(); };
  const Edit edits[] = {
      {"a line's quantity", plain,
       [](TDokSprzedazy &d, auto &) { d.Towary().Items(5)->SetIlosc(7); }},
      {"a line's name", plain,
       [](TDokSprzedazy &d, auto &) { d.Towary().Items(30)->SetNazwa(1, "Inna nazwa"); }},
      {"a line's price read as gross (not notified)", plain,
       [](TDokSprzedazy &d, auto &) { d.Towary().Items(3)->SetIsCenaBrutto(true); }},
      {"a line deleted", plain, [](TDokSprzedazy &d, auto &) { d.Towary().Delete(2); }},
      {"a line moved to the top", plain,
       [](TDokSprzedazy &d, auto &) { d.Towary().Move(20, 0); }},
      {"a line added", plain,
       [](TDokSprzedazy &d, auto &) { PrintLayoutTest::Line(d, "1", 1, "0.23"); }},
      {"prices from gross", plain, [](TDokSprzedazy &d, auto &) { d.SetOdCenBrutto(true); }},
      {"the buyer's discount",
       [](PrintoutKeptTest &t) {
         auto d = t.LongInvoice();
         d->Nabywca().SetRabat(C("5"));
         d->Towary().Items(0)->SetRabat(C("2"));
         return d;
       },
       [](TDokSprzedazy &d, auto &) { d.Nabywca().SetRabat(C("7")); }},
      {"the kind of discount",
       [](PrintoutKeptTest &t) {
         auto d = t.LongInvoice();
         d->Nabywca().SetRabat(C("5"));
         return d;
       },
       [](TDokSprzedazy &d, auto &) { d.SetTypRabatu(1); }},
      {"the dictionary's rate names", plain,
       [](TDokSprzedazy &, PrintoutKeptTest &t) { SetVatRateNames(&t.OtherNames); }},
      {"the currency table's separators", plain,
       [](TDokSprzedazy &, auto &) {
         // The code asked for is ignored, so every currency gets this row.
         SetCurrencyRowLookup([](const QString &) -> std::optional<TCurrencyFormatRow> {
           return TCurrencyFormatRow{"PLN", "zł", 3, 8, ".", "."};
         });
       }},
      {"the print mode", plain, [](TDokSprzedazy &d, auto &) { d.SetPrintMode(1); }},
      {"a euro invoice shown in złoty too",
       [](PrintoutKeptTest &t) {
         auto d = Euro(t, t.S);
         for (int i = 0; i < 40; ++i)
           Line(*d, "12.34", 1 + i % 4, "0.23");
         Name(*d);
         return d;
       },
       [](TDokSprzedazy &d, auto &) { d.Towary().Items(5)->SetIlosc(9); }},
      {"the złoty amounts switched on",
       [](PrintoutKeptTest &t) {
         auto d = t.LongInvoice();
         // Currency and rate are set before the first printout, leaving the switch as the only
         // thing the edit changes.
         d->SetWaluta("EUR");
         d->SetKurs(C("4.3"));
         return d;
       },
       [](TDokSprzedazy &d, auto &) { d.Stngs().SetBoolean("DokCurrEnableConvert", true); }},
      {"a line priced from another currency, whose format changed",
       [](PrintoutKeptTest &t) {
         auto d = t.LongInvoice();
         TTowar *l = d->Towary().Items(4);
         // The edit for this row touches no field of the document, only the euro's table row, so
         // the line must be laid out again although nothing on it changed.
         l->SetPrevWaluta("EUR");
         l->SetPrevCena(C("3.1"));
         l->SetPrevKurs(C("4.3"));
         l->SetPrevPrintInTowar(true);
         return d;
       },
       [](TDokSprzedazy &, auto &) { EuroRow("EUR", ";"); }},
      {"a euro invoice's lines shown in złoty too, the złoty format changed",
       [](PrintoutKeptTest &t) {
         auto d = Euro(t, t.S);
         // Here the changed format is not that of the document's own currency but of the one its
         // amounts are converted to.
         d->Stngs().SetBoolean("DokCurrConvertAll", true);
         for (int i = 0; i < 40; ++i)
           Line(*d, "12.34", 1 + i % 4, "0.23");
         Name(*d);
         return d;
       },
       [](TDokSprzedazy &, auto &) { EuroRow("PLN", ";"); }},
      {"a bilingual invoice's line, in both tables",
       [](PrintoutKeptTest &t) {
         auto d = t.LongInvoice();
         d->SetJezyk(1);
         for (int i = 0; i < d->Towary().Count(); ++i)
           d->Towary().Items(i)->SetNazwa(2, QStringLiteral("Ware %1").arg(i + 1));
         return d;
       },
       [](TDokSprzedazy &d, auto &) { d.Towary().Items(12)->SetNazwa(2, "Andere Ware"); }},
      {"an e-invoice correction's lines before and after",
       [](PrintoutKeptTest &t) {
         std::unique_ptr<TDokSprzedazy> k = KsefCorrection(t);
         for (int i = 0; i < 30; ++i)
           Line(*k, "2", 1, "0.23");
         Name(*k);
         auto &bylo = dynamic_cast<TDokKSeFKorekta &>(*k).TowaryBylo();
         // Copied after naming, so both tables start with the same names and quantities; the next
         // line then makes the first pair differ.
         bylo.Assign(k->Towary(), true);
         bylo.Items(0)->SetIlosc(5); // the lines were corrected
         return k;
       },
       [](TDokSprzedazy &d, auto &) {
         // Different positions are edited in the two tables, so a change noticed in only one of
         // them would leave the other stale.
         d.Towary().Items(3)->SetIlosc(4);
         dynamic_cast<TDokKSeFKorekta &>(d).TowaryBylo().Items(7)->SetIlosc(6);
       }},
      {"a correction's lines before and after",
       [](PrintoutKeptTest &t) {
         auto k = Correction(t, 3, true);
         for (int i = 0; i < 30; ++i)
           Line(*k, "2", 1, "0.23");
         Name(*k);
         return k;
       },
       [](TDokSprzedazy &d, auto &) {
         d.Towary().Items(1)->SetIlosc(4);
         dynamic_cast<TDokKorekta &>(d).TowaryBylo().Items(0)->SetIlosc(6);
       }},
  };
  for (const Edit &e : edits) {
    SCOPED_TRACE(e.what);
    auto d = e.make(*this);
    // Declared after the document and so destroyed before it: the bound sources hold a reference
    // to the document.
    QObject owner;
    auto *r = new TvrReport(&owner);
    BindPrintout(owner, *r, *d);
    const QStringList before = Prepared(*r, *d, S);
    // Makes sure that the lines run over a page break, where reused ones have to be placed again.
    ASSERT_GE(r->Pages().Count(), 2);
    e.edit(*d, *this);
    const QStringList after = Prepared(*r, *d, S);
    // Without this, an edit that never reached the printout would pass the comparison below.
    EXPECT_FALSE(after == before) << "the edit shows";
    // The fresh printout must be made before the resets below, while the edit's rate names and
    // currency table are still in force.
    EXPECT_TRUE(SamePages(after, Fresh(*d)));
    // And once more, nothing changed since.
    EXPECT_TRUE(SamePages(Prepared(*r, *d, S), after));
    // Rate names and the currency lookup live outside the document and would carry over into the
    // next row. The base SetUp is named explicitly, so the texts and report that PrintLayoutTest
    // adds are not made again.
    SetVatRateNames(&Names);
    SalesTest::SetUp();
  }
}

// A page dump looks the same whether a line was reused or rebuilt, so this test compares the
// addresses of the views instead.
TEST_F(PrintoutKeptTest, UnchangedLinesAreNotLaidOutAgain)
{
  auto d = LongInvoice();
  QObject owner;
  auto *r = new TvrReport(&owner);
  BindPrintout(owner, *r, *d);
  Prepared(*r, *d, S);
  const TvrView *line9 = CopyWithText(*r, "Towar nr 9");
  const TvrView *line1 = CopyWithText(*r, "Towar nr 1");
  // Two null pointers would compare equal below and pass for a reused line.
  ASSERT_TRUE(line9 && line1);
  // Items(0) is "Towar nr 1" with quantity 2, so 3 changes it, while "Towar nr 9" stays untouched.
  d->Towary().Items(0)->SetIlosc(3);
  Prepared(*r, *d, S);
  EXPECT_EQ(CopyWithText(*r, "Towar nr 9"), line9);
  // The edited line's copies are made anew while the last ones still exist.
  EXPECT_NE(CopyWithText(*r, "Towar nr 1"), line1);
}

} // namespace
