// JPK_V7M/V7K sales records over documents built in memory; the files of
// every variant checked by their official schemas.
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/dokproste.h"
#include "einvoice/jpkvat.h"
#include "einvoice/ksefexporter.h"
#include "kwotix3/einvoice/jpkfixture.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <functional>
#include <optional>
#include <tuple>

namespace {

using namespace jpkfix;

// One row pairs an export type and variant with the schema its output must satisfy: Type and
// Variant go to File, and the name in File to ExpectValid.
struct V7Schema
{
  TDokExportFileType Type;
  int Variant;
  const char *File;
};
// The order is relied on by index. Variants ascend and V7M stands before V7K in each, so (variant
// - 1) * 2 is the V7M row of a variant (variant 2 gives row 2), and rows 4 and 5 are the variant 3
// pair. Inserting or reordering rows would make MarkersByVariant and the variant 3 tests check
// files against the wrong schema.
const V7Schema kSchemas[] = {
    {TDokExportFileType::ftJPKV7M, 1, "Schemat_JPK_V7M(1)_v1-2E.xsd"},
    {TDokExportFileType::ftJPKV7K, 1, "Schemat_JPK_V7K(1)_v1-2E.xsd"},
    {TDokExportFileType::ftJPKV7M, 2, "Schemat_JPK_V7M(2)_v1-0E.xsd"},
    {TDokExportFileType::ftJPKV7K, 2, "Schemat_JPK_V7K(2)_v1-0E.xsd"},
    {TDokExportFileType::ftJPKV7M, 3, "Schemat_JPK_V7M(3)_v1-0E.xsd"},
    {TDokExportFileType::ftJPKV7K, 3, "Schemat_JPK_V7K(3)_v1-0E.xsd"},
};

// Builds documents of each kind and writes them as a file. The builders are public because the
// case lambdas reach them through a JpkV7 reference; protected access through a reference to the
// base would not compile inside the test classes derived from it.
class JpkV7 : public JpkTest
{
public:
  // Both dates lie in the March period of V7Ctx. They differ by a day so that a record's sale date
  // can be told from its issue date: MarkersByVariant looks for 2026-03-09. A document keeps the
  // buyer Doc gives it, whose number is written as 7010002137, until a test calls Buyer.
  std::unique_ptr<TDokSprzedazy> V7Doc(int typ, const char *numer)
  {
    auto d = Doc(typ, numer);
    d->SetDataWyst(QDate(2026, 3, 10));
    d->SetDataSprz(QDate(2026, 3, 9));
    return d;
  }
  // An order of 3 x 1 000.00 at a rate to a buyer, invoiced by a kind; an
  // advance kind takes 1 000.00 of it. Margin under the works-of-art
  // procedure.
  std::unique_ptr<TDokSprzedazy> Order(int typ, const char *rate, const char *nip, const char *cc)
  {
    auto d = V7Doc(typ, "FA/9");
    Buyer(*d, "Kunde", nip, cc);
    Line(*d, QStringLiteral("Regał"), "szt.", 3, "1000", rate);
    // The reference cast throws std::bad_cast for a kind that is not a TDokKSeFBase, so Order fits
    // the e-invoice kinds alone; documents of kinds 30, 31 and 32 are built directly in the cases.
    auto &k = dynamic_cast<TDokKSeFBase &>(*d);
    if (k.IsKsefZaliczka())
      k.SetWielkoscZaliczki(C("1000"));
    // The pointer cast gives null for other kinds, so the procedure is set on margin documents and
    // the rest pass through untouched. Procedure 2 is what the cases expect to see as MR_UZ.
    if (auto *m = dynamic_cast<TDokKSeFFakturaMarza *>(&k))
      m->SetProceduraMarzy(2);
    return d;
  }
  // The settlement of that advance.
  std::unique_ptr<TDokSprzedazy> Settlement(int zalTyp, const char *rate, const char *nip,
                                            const char *cc)
  {
    auto zal = Order(zalTyp, rate, nip, cc);
    // A settlement kind is its advance kind plus 50: 651 gives 701, 652 gives 702, 653 gives 703
    // and 655 gives 705. Passing a kind that is not an advance would build an unrelated document.
    auto d = V7Doc(zalTyp + 50, "FR/9");
    // Assign runs after V7Doc, so whatever it copies replaces the number and dates set there. The
    // advance is destroyed when this method returns, so the settlement has to take all it needs
    // from it here.
    d->Assign(*zal);
    return d;
  }
  // A German buyer's order of goods 1 000.00 and a service 500.00, both not
  // subject to tax here, with an advance (a third of it services).
  std::unique_ptr<TDokSprzedazy> ServicesAdvance(const char *advance, const char *waluta = "PLN",
                                                 const char *kurs = "1")
  {
    auto zal = V7Doc(651, "FZ/5");
    Buyer(*zal, "Kunde GmbH", "DE123456789", "DE");
    zal->SetWaluta(QString::fromLatin1(waluta));
    zal->SetKurs(C(kurs));
    Line(*zal, QStringLiteral("Maszyna"), "szt.", 1, "1000", "-2.1");
    // The service has to stay the second line, because ServiceQuantity reaches it by position.
    // With 1 000.00 of goods before it the order is 1 500.00, so an advance of 600.00 holds 200.00
    // of services.
    Line(*zal, QStringLiteral("Montaż"), "godz.", 1, "500", "-2.1", true);
    dynamic_cast<TDokKSeFBase &>(*zal).SetWielkoscZaliczki(C(advance));
    return zal;
  }
  // Its settlement.
  std::unique_ptr<TDokSprzedazy> ServicesSettlement(const TDokSprzedazy &zal)
  {
    // The advance stays with the caller, which can then also correct it and feed that correction
    // into the settlement's own correction, as one of the cases does.
    auto d = V7Doc(701, "FR/5");
    d->Assign(zal);
    return d;
  }
  std::unique_ptr<TDokSprzedazy> ServicesSettlement(const char *advance, const char *waluta = "PLN",
                                                    const char *kurs = "1")
  {
    // The unnamed advance lives until the end of this full expression, which is long enough for
    // Assign to read it.
    return ServicesSettlement(*ServicesAdvance(advance, waluta, kurs));
  }
  static std::function<void(TDokSprzedazy &)> ServiceQuantity(double q)
  {
    // The result is an edit to hand to Correction, so q is captured by value: the closure outlives
    // this call. A quantity of 0 returns the service (500.00 down to 0.00), and 2 doubles it to 1
    // 000.00.
    return [q](TDokSprzedazy &k) { k.Towary().Items(1)->SetIlosc(q); };
  }
  // Fixed period and creation time keep the header the same on each run, which the byte comparison
  // in TwoRecordsAreByteExact depends on.
  static TDokExportContext V7Ctx(TDokExportFileType type, int variant)
  {
    TDokExportContext ctx = Ctx(type, variant);
    ctx.FromDate = QDate(2026, 3, 1);
    ctx.ToDate = QDate(2026, 3, 31);
    ctx.CreatedAt = QDateTime(QDate(2026, 4, 2), QTime(9, 0, 0));
    return ctx;
  }
  // The file as the export driver writes it; records gets each record's text.
  static QString File(const std::vector<TDokSprzedazy *> &docs, Currency vatSum,
                      TDokExportFileType type, int variant, QStringList *records = nullptr)
  {
    // Each call starts from a fresh context, so neither the indentation nor the tax sum gathered
    // in V7TaxSum carries over from an earlier file.
    TDokExportContext ctx = V7Ctx(type, variant);
    QString s = MakeJPKHeader(ctx);
    s += QStringLiteral("\r\n") + JPKLine(ctx, QStringLiteral("<tns:Ewidencja>"));
    // Raised before the records are made, so the text put into records already carries its final
    // indentation. The expected strings that span two fields count on it with four blanks after
    // each line break.
    JPKIndent(ctx);
    // Incremented before use, so the first record is row 1, and after the loop it equals the
    // number of records, which is what the sales total is given. An empty list gives 0.
    int row = 0;
    // Documents are not filtered by the period of the context; each one passed in becomes a
    // record, in the order given. Callers match records to documents by that position.
    for (TDokSprzedazy *d : docs) {
      const QString r = MakeJPKVATDokRecord(*d, type, variant, ++row, ctx);
      if (records)
        *records << r;
      s += r;
    }
    // The tax sum is the caller's and is written as passed, not taken from the records:
    // ControlRecordsAndNameEscaping passes 1234.5 over a document with 23.00 of VAT and finds
    // 1234.5 in the file.
    s += MakeJPKVATSprzTotal(row, vatSum, ctx);
    s += MakeJPKVATZakTotal(ctx);
    // Undoes the JPKIndent above, so the closing tag lands in the column of the opening one and
    // the footer starts at the right depth.
    JPKOutdent(ctx);
    s += JPKLine(ctx, QStringLiteral("</tns:Ewidencja>"));
    s += MakeJPKFooter(ctx);
    return s;
  }
};

TEST_F(JpkV7, TwoRecordsAreByteExact)
{
  auto a = V7Doc(30, "FV/3/2026");
  Line(*a, QStringLiteral("Paliwo"), "l", 1, "1000", "0.23", false, 6);
  auto b = V7Doc(501, "FA/1/2026");
  // Moved together with the sale date to 20 March, the day also carried in the KSeF number set
  // below.
  b->SetDataWyst(QDate(2026, 3, 20));
  b->SetDataSprz(QDate(2026, 3, 20));
  Buyer(*b, "", "", "PL");
  dynamic_cast<TDokKSeFBase &>(*b).SetNumerKSeF(
      QStringLiteral("5260250274-20260320-0123456789AB-CD"));
  Line(*b, QStringLiteral("Książka"), "szt.", 1, "100", "0.08");
  // The control sum of 238.00 is 230.00 (23 % of 1 000.00) plus 8.00 (8 % of 100.00). The file is
  // compared whole with the stored one, which catches changes of order, spacing or line ends that
  // the schema would still accept.
  const std::string file =
      Bytes(File({a.get(), b.get()}, C("238"), TDokExportFileType::ftJPKV7K, 3));
  EXPECT_EQ(file, kwtest::ReadFile(kwtest::DataDir() / "jpkexport/v7k3_two_records.xml"));
  ExpectValid(file, "Schemat_JPK_V7K(3)_v1-0E.xsd");
}

struct V7Case
{
  const char *Name;
  // Runs with the fixture and hands ownership of a finished document to the test. It is called
  // once per case, and that document is then written for each schema.
  std::function<std::unique_ptr<TDokSprzedazy>(JpkV7 &)> Make;
  // Has and HasNot are plain substrings of one record. A bare name such as K_11 in HasNot rules
  // out the field whatever its amount, and "<tns:K_" rules out amount fields altogether, while Has
  // also pins the amount and, where it spans a line break, the neighbour.
  std::vector<const char *> Has; // in the record of variant 3
  std::vector<const char *> HasNot;
};

TEST_F(JpkV7, AmountFieldsByKindAndBuyer)
{
  // Each case is a document with the fields its record must and must not hold. They share one file
  // per schema, so a case that breaks the schema fails the whole file; the record checks then tell
  // by name which case is off.
  const std::vector<V7Case> cases = {
      {"hyphenated Polish number",
       [](JpkV7 &t) {
         auto d = t.V7Doc(30, "FV/1");
         Line(*d, QStringLiteral("Towar"), "szt.", 1, "1000", "0.23");
         return d;
       },
       {"<tns:KodKrajuNadaniaTIN>PL</tns:KodKrajuNadaniaTIN>",
        "<tns:NrKontrahenta>7010002137</tns:NrKontrahenta>", "<tns:K_19>1000.00</tns:K_19>",
        "<tns:K_20>230.00</tns:K_20>", "<tns:OFF>1</tns:OFF>"},
       {"K_10", "K_11", "K_13"}},
      {"German number with its prefix",
       [](JpkV7 &t) {
         auto d = t.V7Doc(30, "FV/2");
         // The prefix and the blank are dropped from the number and the country goes into its own
         // field, leaving 123456789. Services to a German buyer fill K_11 and are repeated in
         // K_12.
         Buyer(*d, "Kunde GmbH", "DE 123456789", "DE");
         Line(*d, QStringLiteral("Beratung"), "godz.", 1, "100", "0", true);
         return d;
       },
       {"<tns:KodKrajuNadaniaTIN>DE</tns:KodKrajuNadaniaTIN>",
        "<tns:NrKontrahenta>123456789</tns:NrKontrahenta>", "<tns:K_11>100.00</tns:K_11>",
        "<tns:K_12>100.00</tns:K_12>"},
       {"K_13"}},
      {"EU invoice (31) of goods and services to Germany",
       [](JpkV7 &t) {
         auto d = t.V7Doc(31, "FV/UE/1");
         Buyer(*d, "Kunde GmbH", "DE123456789", "DE");
         // Goods of kind 31 go to K_21 (500.00), while the services, 2 x 100.00, appear in both
         // K_11 and K_12. The expected text spans all three fields, so nothing may come between
         // them.
         Line(*d, QStringLiteral("Maszyna"), "szt.", 1, "500", "0");
         Line(*d, QStringLiteral("Montaż"), "godz.", 2, "100", "0", true);
         return d;
       },
       {"<tns:K_11>200.00</tns:K_11>\r\n    <tns:K_12>200.00</tns:K_12>\r\n"
        "    <tns:K_21>500.00</tns:K_21>"},
       {"K_13"}},
      {"Swiss services on a domestic invoice",
       [](JpkV7 &t) {
         auto d = t.V7Doc(30, "FV/CH/1");
         // Losing the country code CH and the punctuation turns CHE-123.456.789 into E123456789:
         // the E belongs to the number. Switzerland is outside the EU, so the services stay out of
         // K_12.
         Buyer(*d, "Kunde AG", "CHE-123.456.789", "CH");
         Line(*d, QStringLiteral("Beratung"), "godz.", 2, "100", "0", true);
         return d;
       },
       {"<tns:KodKrajuNadaniaTIN>CH</tns:KodKrajuNadaniaTIN>",
        "<tns:NrKontrahenta>E123456789</tns:NrKontrahenta>", "<tns:K_11>200.00</tns:K_11>"},
       {"K_12", "K_13"}},
      {"reverse charge, Polish buyer",
       [](JpkV7 &t) {
         auto d = t.V7Doc(30, "FV/OO/1");
         // 100 x 4.00 is 400.00 net. The tax field K_32 is written as 0.00 beside it, not left
         // out. With the German buyer of the next case the same line moves to K_11, and to K_11
         // alone because it is goods.
         Line(*d, QStringLiteral("Stal"), "kg", 100, "4", "-4");
         return d;
       },
       {"<tns:K_31>400.00</tns:K_31>\r\n    <tns:K_32>0.00</tns:K_32>"},
       {"K_11", "K_10"}},
      {"reverse charge, foreign buyer",
       [](JpkV7 &t) {
         auto d = t.V7Doc(30, "FV/OO/2");
         Buyer(*d, "Kunde GmbH", "DE123456789", "DE");
         Line(*d, QStringLiteral("Stal"), "kg", 100, "4", "-4");
         return d;
       },
       {"<tns:K_11>400.00</tns:K_11>"},
       {"K_31", "K_32", "K_12"}},
      {"e-invoice WDT (502) without goods at 0 WDT",
       [](JpkV7 &t) {
         auto d = t.V7Doc(502, "FA/WDT/1");
         Buyer(*d, "Kunde GmbH", "DE123456789", "DE");
         // Kind 502 writes K_21 even when it has no goods to put there, hence the 0.00.
         Line(*d, QStringLiteral("Transport"), "usł.", 1, "300", "0", true);
         return d;
       },
       {"<tns:K_11>300.00</tns:K_11>", "<tns:K_12>300.00</tns:K_12>", "<tns:K_21>0.00</tns:K_21>"},
       {}},
      {"export e-invoice (503)",
       [](JpkV7 &t) {
         auto d = t.V7Doc(503, "FA/EX/1");
         // An empty number is written as "brak", and the country field is then left out even
         // though the buyer has a country.
         Buyer(*d, "Buyer Inc.", "", "US");
         Line(*d, QStringLiteral("Maszyna"), "szt.", 1, "900", "-0.3");
         return d;
       },
       {"<tns:NrKontrahenta>brak</tns:NrKontrahenta>", "<tns:K_22>900.00</tns:K_22>"},
       {"KodKrajuNadaniaTIN", "K_11"}},
      {"EUR at 4.3000",
       [](JpkV7 &t) {
         auto d = t.V7Doc(30, "FV/EUR/1");
         d->SetWaluta(QStringLiteral("EUR"));
         // Net and tax are both in złoty: 100.00 x 4.3 is 430.00 and 23.00 x 4.3 is 98.90.
         d->SetKurs(C("4.3"));
         Line(*d, QStringLiteral("Towar"), "szt.", 1, "100", "0.23");
         return d;
       },
       {"<tns:K_19>430.00</tns:K_19>", "<tns:K_20>98.90</tns:K_20>"},
       {}},
      {"GTU 06 and 12, domestic 0 % and exempt",
       [](JpkV7 &t) {
         auto d = t.V7Doc(30, "FV/GTU/1");
         // Each line ends up in a different place: 0 % to a Polish buyer in K_13, exempt in K_10,
         // 5 % in K_15 with its tax of 1.00 in K_16. The GTU marks of the first two lines are
         // collected for the record and written in ascending order.
         Line(*d, QStringLiteral("Elektronika"), "szt.", 1, "100", "0", false, 6);
         Line(*d, QStringLiteral("Doradztwo"), "godz.", 1, "50", "-1", true, 12);
         Line(*d, QStringLiteral("Leki"), "szt.", 1, "20", "0.05");
         return d;
       },
       {"<tns:GTU_06>1</tns:GTU_06>\r\n    <tns:GTU_12>1</tns:GTU_12>",
        "<tns:K_10>50.00</tns:K_10>", "<tns:K_13>100.00</tns:K_13>",
        "<tns:K_15>20.00</tns:K_15>\r\n    <tns:K_16>1.00</tns:K_16>"},
       {"GTU_01", "GTU_07"}},
      {"margin, travel agencies",
       [](JpkV7 &t) {
         // Doc is asked for the concrete class so that SetProceduraMarzy can be called without a
         // cast. Procedure 0 is written as MR_T and 2, in the next case, as MR_UZ.
         auto d = t.Doc<TDokFakturaMarza>(32, "FM/1");
         d->SetDataWyst(QDate(2026, 3, 10));
         d->SetProceduraMarzy(0);
         Line(*d, QStringLiteral("Wycieczka"), "os.", 1, "1000", "-3", true);
         // release gives the document up to the base pointer, so exactly one owner is left to
         // delete it.
         return std::unique_ptr<TDokSprzedazy>(d.release());
       },
       {"<tns:MR_T>1</tns:MR_T>", "<tns:K_10>1000.00</tns:K_10>",
        "<tns:SprzedazVAT_Marza>1000.00</tns:SprzedazVAT_Marza>"},
       {"MR_UZ"}},
      {"margin, works of art",
       [](JpkV7 &t) {
         auto d = t.Doc<TDokFakturaMarza>(32, "FM/2");
         d->SetDataWyst(QDate(2026, 3, 10));
         d->SetProceduraMarzy(2);
         Line(*d, QStringLiteral("Obraz"), "szt.", 1, "800", "-3");
         return std::unique_ptr<TDokSprzedazy>(d.release());
       },
       {"<tns:MR_UZ>1</tns:MR_UZ>", "<tns:SprzedazVAT_Marza>800.00</tns:SprzedazVAT_Marza>"},
       {"MR_T"}},
      {"Greek buyer as EL",
       [](JpkV7 &t) {
         auto d = t.V7Doc(30, "FV/GR/1");
         // The country is stored as GR but written as EL, and it must still count as a member
         // state, or the 100.00 of services would be missing from K_12.
         Buyer(*d, "Etaireia", "123456789", "GR");
         Line(*d, QStringLiteral("Usługa"), "godz.", 1, "100", "0", true);
         return d;
       },
       {"<tns:KodKrajuNadaniaTIN>EL</tns:KodKrajuNadaniaTIN>", "<tns:K_12>100.00</tns:K_12>"},
       {}},
      // Advance and settlement kinds: their amounts are the shares of the
      // order; a line at a rate without a share question must not stop them.
      {"advance (651) with an exempt line, Polish buyer",
       [](JpkV7 &t) {
         // The advance counts as gross: the order is 1 230.00 + 500.00. The 615.00 falling to the
         // 23 % line is 500.00 net and 115.00 tax, and the exempt share of 250.00 is all net.
         auto d = t.V7Doc(651, "FZ/1");
         Line(*d, QStringLiteral("Towar"), "szt.", 1, "1000", "0.23");
         Line(*d, QStringLiteral("Szkolenie"), "godz.", 1, "500", "-1", true);
         // Half of 1 730.00 gross: 615.00 at 23 %, 250.00 exempt.
         dynamic_cast<TDokKSeFBase &>(*d).SetWielkoscZaliczki(C("865"));
         return d;
       },
       {"<tns:K_10>250.00</tns:K_10>", "<tns:K_19>500.00</tns:K_19>\r\n"
                                       "    <tns:K_20>115.00</tns:K_20>"},
       {"K_11", "K_12"}},
      {"advance (651) of goods and services at 0 % to Germany",
       [](JpkV7 &t) {
         auto d = t.V7Doc(651, "FZ/2");
         Buyer(*d, "Kunde GmbH", "DE123456789", "DE");
         Line(*d, QStringLiteral("Maszyna"), "szt.", 1, "1500", "0");
         Line(*d, QStringLiteral("Montaż"), "godz.", 1, "500", "0", true);
         // 1 000.00 of 2 000.00: a quarter of it is services.
         dynamic_cast<TDokKSeFBase &>(*d).SetWielkoscZaliczki(C("1000"));
         return d;
       },
       {"<tns:K_11>1000.00</tns:K_11>\r\n    <tns:K_12>250.00</tns:K_12>"},
       {"K_13", "K_21"}},
      {"settlement (701) of that order, the rest after the advance",
       [](JpkV7 &t) {
         auto zal = t.V7Doc(651, "FZ/1");
         Line(*zal, QStringLiteral("Towar"), "szt.", 1, "1000", "0.23");
         Line(*zal, QStringLiteral("Szkolenie"), "godz.", 1, "500", "-1", true);
         // The advance is exactly half of 1 730.00, so what is left equals it, and the settlement
         // shows the same 250.00, 500.00 and 115.00 as the advance did.
         dynamic_cast<TDokKSeFBase &>(*zal).SetWielkoscZaliczki(C("865"));
         auto d = t.V7Doc(701, "FR/1");
         d->Assign(*zal);
         // Set again after Assign, so the settlement keeps its own number whatever was copied.
         d->SetNumer(QStringLiteral("FR/1"));
         return d;
       },
       {"<tns:K_10>250.00</tns:K_10>", "<tns:K_19>500.00</tns:K_19>\r\n"
                                       "    <tns:K_20>115.00</tns:K_20>"},
       {"K_11"}},
      {"advance (656) of services, not subject to tax in Poland",
       [](JpkV7 &t) {
         auto d = t.V7Doc(656, "FZ/3");
         Buyer(*d, "Kunde GmbH", "DE123456789", "DE");
         Line(*d, QStringLiteral("Usługa"), "godz.", 3, "1000", "-2.2", true);
         // The order has one line and it is a service, so the whole advance of 1 000.00 is
         // services and K_12 equals K_11.
         dynamic_cast<TDokKSeFBase &>(*d).SetWielkoscZaliczki(C("1000"));
         return d;
       },
       {"<tns:K_11>1000.00</tns:K_11>\r\n    <tns:K_12>1000.00</tns:K_12>"},
       {"K_10"}},
      // Settlements go into their family's fields with what is left of the
      // order: 3 x 1 000.00 less an advance of 1 000.00.
      // An intra-EU advance is no tax event: the settlement reports the
      // whole supply.
      {"intra-EU settlement (702)",
       [](JpkV7 &t) -> std::unique_ptr<TDokSprzedazy> {
         return t.Settlement(652, "-0.2", "DE123456789", "DE");
       },
       {"<tns:K_21>3000.00</tns:K_21>"},
       {"K_19", "K_22"}},
      {"export settlement (703)",
       [](JpkV7 &t) -> std::unique_ptr<TDokSprzedazy> {
         // Unlike the intra-EU settlement, this one reports only the rest, 3 000.00 - 1 000.00,
         // because the export advance (653) has already put its 1 000.00 into K_22.
         return t.Settlement(653, "-0.3", "US-123", "US");
       },
       {"<tns:K_22>2000.00</tns:K_22>"},
       {"K_19", "K_21"}},
      {"margin settlement (705), works of art",
       [](JpkV7 &t) -> std::unique_ptr<TDokSprzedazy> {
         return t.Settlement(655, "-3", "7010002137", "PL");
       },
       {"<tns:MR_UZ>1</tns:MR_UZ>", "<tns:SprzedazVAT_Marza>2000.00</tns:SprzedazVAT_Marza>"},
       {"MR_T", "K_19"}},
      {"intra-EU advance (652)",
       [](JpkV7 &t) -> std::unique_ptr<TDokSprzedazy> {
         // The record is still written, with its header fields and markers. The closing tag
         // straight after OFF proves that no amount follows.
         return t.Order(652, "-0.2", "DE123456789", "DE");
       },
       {"<tns:OFF>1</tns:OFF>\r\n  </tns:SprzedazWiersz>"},
       {"<tns:K_"}},
      {"its correction (551) raising it to 1 200.00",
       [](JpkV7 &t) {
         // The order passed in is a temporary that is gone after this statement, so the correction
         // must hold the state before it, its TowaryBylo, as its own copy.
         return Correction(551, *t.Order(652, "-0.2", "DE123456789", "DE"), AdvanceOf("1200"));
       },
       {"<tns:OFF>1</tns:OFF>\r\n  </tns:SprzedazWiersz>"},
       {"<tns:K_"}},
      // Corrections follow the family of what they correct.
      {"intra-EU invoice (502) of 3 x 1 000.00",
       [](JpkV7 &t) { return t.Order(502, "-0.2", "DE123456789", "DE"); },
       {"<tns:K_21>3000.00</tns:K_21>"},
       {"K_11", "K_12"}},
      {"its correction (550) down to 2",
       [](JpkV7 &t) {
         // A correction reports after less before: 2 000.00 - 3 000.00 is -1 000.00, in the field
         // of the invoice it corrects.
         return Correction(550, *t.Order(502, "-0.2", "DE123456789", "DE"), Quantity(2));
       },
       {"<tns:K_21>-1000.00</tns:K_21>"},
       {"K_11", "K_12"}},
      {"a correction (552) of a 702 raising 3 to 4",
       [](JpkV7 &t) {
         // The advance is the same before and after, so it cancels out and the change is that of
         // the lines: 4 000.00 - 3 000.00.
         return Correction(552, *t.Settlement(652, "-0.2", "DE123456789", "DE"), Quantity(4));
       },
       {"<tns:K_21>1000.00</tns:K_21>"},
       {"K_11", "K_22"}},
      {"export invoice (503) of 3 x 1 000.00",
       [](JpkV7 &t) { return t.Order(503, "-0.3", "", "US"); },
       {"<tns:K_22>3000.00</tns:K_22>"},
       {"K_11", "K_21"}},
      {"its correction (550) down to 2",
       [](JpkV7 &t) { return Correction(550, *t.Order(503, "-0.3", "", "US"), Quantity(2)); },
       {"<tns:K_22>-1000.00</tns:K_22>"},
       {"K_11", "K_21"}},
      {"a correction (552) of a 703 raising 3 to 4",
       [](JpkV7 &t) { return Correction(552, *t.Settlement(653, "-0.3", "", "US"), Quantity(4)); },
       {"<tns:K_22>1000.00</tns:K_22>"},
       {"K_11", "K_21"}},
      // Taxed at 0 % when it is received.
      {"export advance (653)",
       [](JpkV7 &t) { return t.Order(653, "-0.3", "", "US"); },
       {"<tns:K_22>1000.00</tns:K_22>"},
       {"K_11", "K_21"}},
      {"its correction (551) raising it to 1 200.00",
       [](JpkV7 &t) { return Correction(551, *t.Order(653, "-0.3", "", "US"), AdvanceOf("1200")); },
       {"<tns:K_22>200.00</tns:K_22>"},
       {"K_11", "K_21"}},
      {"margin advance (655)",
       [](JpkV7 &t) { return t.Order(655, "-3", "7010002137", "PL"); },
       {"<tns:MR_UZ>1</tns:MR_UZ>", "<tns:K_10>1000.00</tns:K_10>",
        "<tns:SprzedazVAT_Marza>1000.00</tns:SprzedazVAT_Marza>"},
       {"MR_T", "K_11"}},
      {"a correction (550) of a margin invoice (505) raising 3 to 4",
       [](JpkV7 &t) {
         return Correction(550, *t.Order(505, "-3", "7010002137", "PL"), Quantity(4));
       },
       {"<tns:MR_UZ>1</tns:MR_UZ>", "<tns:K_10>1000.00</tns:K_10>",
        "<tns:SprzedazVAT_Marza>1000.00</tns:SprzedazVAT_Marza>"},
       {"MR_T", "K_11"}},
      // A rate the kind has no field of its own for goes where its meaning
      // puts it.
      {"0 % export rate on a domestic e-invoice (501) to the US",
       [](JpkV7 &t) {
         auto d = t.V7Doc(501, "FA/EX/2");
         Buyer(*d, "Buyer Inc.", "", "US");
         Line(*d, QStringLiteral("Maszyna"), "szt.", 1, "900", "-0.3");
         return d;
       },
       {"<tns:K_22>900.00</tns:K_22>"},
       {"K_11", "K_13"}},
      {"0 WDT and 0 KR on a domestic e-invoice (501) to a German buyer",
       [](JpkV7 &t) {
         auto d = t.V7Doc(501, "FA/9");
         Buyer(*d, "Kunde GmbH", "DE123456789", "DE");
         // Two zero rates on one domestic invoice part by their own meaning: -0.2 goes to K_21 as
         // an intra-EU supply and -0.1 to K_13 as domestic 0 %, whoever the buyer is.
         Line(*d, QStringLiteral("Maszyna"), "szt.", 1, "500", "-0.2");
         Line(*d, QStringLiteral("Paliwo"), "l", 1, "200", "-0.1");
         return d;
       },
       {"<tns:K_13>200.00</tns:K_13>\r\n    <tns:K_21>500.00</tns:K_21>"},
       {"K_11", "K_12"}},
      {"np II to a Polish buyer",
       [](JpkV7 &t) {
         auto d = t.V7Doc(501, "FA/10");
         // The same rate -2.2 goes to K_11 and K_12 on the advance (656) to a German buyer; here
         // the Polish buyer sends it to K_10.
         Line(*d, QStringLiteral("Usługa"), "godz.", 1, "300", "-2.2", true);
         return d;
       },
       {"<tns:K_10>300.00</tns:K_10>"},
       {"K_11", "K_12"}},
      // The goods of an intra-EU invoice are its supply, its services where
      // their rate puts them, each once.
      {"EU invoice (31), exempt goods and services, to a Polish buyer",
       [](JpkV7 &t) {
         auto d = t.V7Doc(31, "FV/UE/2");
         // The goods go to K_21 although their rate is the exempt one, because the kind decides
         // for goods. The services, 2 x 100.00, follow their rate into K_10.
         Line(*d, QStringLiteral("Maszyna"), "szt.", 1, "500", "-1");
         Line(*d, QStringLiteral("Montaż"), "godz.", 2, "100", "-1", true);
         return d;
       },
       {"<tns:K_10>200.00</tns:K_10>", "<tns:K_21>500.00</tns:K_21>"},
       {"K_11", "K_13"}},
      {"EU invoice (31) of goods and services to Switzerland",
       [](JpkV7 &t) {
         auto d = t.V7Doc(31, "FV/UE/3");
         // The goods stay in K_21 even for a buyer outside the EU; the buyer's country only keeps
         // the services out of K_12.
         Buyer(*d, "Kunde AG", "CHE-123.456.789", "CH");
         Line(*d, QStringLiteral("Maszyna"), "szt.", 1, "500", "0");
         Line(*d, QStringLiteral("Montaż"), "godz.", 2, "100", "0", true);
         return d;
       },
       {"<tns:K_11>200.00</tns:K_11>", "<tns:K_21>500.00</tns:K_21>"},
       {"K_12", "K_13"}},
      {"WDT e-invoice (502) with goods at 0 % and a service to Germany",
       [](JpkV7 &t) {
         auto d = t.V7Doc(502, "FA/WDT/2");
         Buyer(*d, "Kunde GmbH", "DE123456789", "DE");
         Line(*d, QStringLiteral("Maszyna"), "szt.", 1, "400", "0");
         Line(*d, QStringLiteral("Transport"), "usł.", 1, "300", "0", true);
         return d;
       },
       {"<tns:K_11>300.00</tns:K_11>\r\n    <tns:K_12>300.00</tns:K_12>\r\n"
        "    <tns:K_21>400.00</tns:K_21>"},
       {"K_13"}},
      {"np I on a settlement (701) to a German buyer",
       [](JpkV7 &t) -> std::unique_ptr<TDokSprzedazy> {
         // One goods line of 3 000.00 less the advance of 1 000.00: 2 000.00 in K_11 and, with no
         // service on the order, no K_12.
         return t.Settlement(651, "-2.1", "DE123456789", "DE");
       },
       {"<tns:K_11>2000.00</tns:K_11>"},
       {"K_10", "K_12"}},
      // Of 200.00 more on an order of 2 000.00, a quarter is services.
      {"a correction (551) raising a German buyer's advance to 1 200.00",
       [](JpkV7 &t) {
         auto d = t.V7Doc(651, "FZ/2");
         Buyer(*d, "Kunde GmbH", "DE123456789", "DE");
         Line(*d, QStringLiteral("Maszyna"), "szt.", 1, "1500", "0");
         Line(*d, QStringLiteral("Montaż"), "godz.", 1, "500", "0", true);
         dynamic_cast<TDokKSeFBase &>(*d).SetWielkoscZaliczki(C("1000"));
         return Correction(551, *d, AdvanceOf("1200"));
       },
       {"<tns:K_11>200.00</tns:K_11>\r\n    <tns:K_12>50.00</tns:K_12>"},
       {"K_13", "K_21"}},
      // A settlement's correction: the change of the lines less the change
      // of the advances deducted, the advances split between services and
      // goods as the settled order (a third services). Returning the service
      // of a prepaid order gives back 500.00 of services: (1 000 - 1 500) -
      // (1 500 - 1 500) and (0 - 500) - (500 - 500).
      {"a correction (552) returning the service of a fully prepaid order",
       [](JpkV7 &t) { return Correction(552, *t.ServicesSettlement("1500"), ServiceQuantity(0)); },
       {"<tns:K_11>-500.00</tns:K_11>\r\n    <tns:K_12>-500.00</tns:K_12>"},
       {"K_10", "K_13"}},
      // (1 000 - 600) - (1 500 - 600) and (0 - 200) - (500 - 200), in EUR at
      // 4.3210: -2 160.50.
      {"a correction (552) returning the service of an order with 600.00 paid",
       [](JpkV7 &t) {
         return Correction(552, *t.ServicesSettlement("600", "EUR", "4.321"), ServiceQuantity(0));
       },
       {"<tns:K_11>-2160.50</tns:K_11>\r\n    <tns:K_12>-2160.50</tns:K_12>"},
       {"K_10", "K_13"}},
      // (2 000 - 600) - (1 500 - 600) and (1 000 - 200) - (500 - 200).
      {"a correction (552) raising the service of an order with 600.00 paid",
       [](JpkV7 &t) { return Correction(552, *t.ServicesSettlement("600"), ServiceQuantity(2)); },
       {"<tns:K_11>500.00</tns:K_11>\r\n    <tns:K_12>500.00</tns:K_12>"},
       {"K_10", "K_13"}},
      // Raised so, and taking in a correction of the advance by 300.00 (itself
      // 100.00 services): 900.00 deducted, 300.00 of it services, so the
      // advances' services add up to the order's. (2 000 - 900) - (1 500 -
      // 600) and (1 000 - 300) - (500 - 200).
      {"a correction (552) raising the service and taking in 300.00 more paid",
       [](JpkV7 &t) {
         // The advance is kept in a variable because both its correction and the settlement are
         // built from it.
         auto zal = t.ServicesAdvance("600");
         auto more = Correction(551, *zal, AdvanceOf("900"));
         // The edit refers to more, a local of this lambda, by reference, so it has to run while
         // Correction is executing and must not be stored for later.
         return Correction(552, *t.ServicesSettlement(*zal), [&](TDokSprzedazy &k) {
           ServiceQuantity(2)(k);
           dynamic_cast<TDokKSeFBase &>(k).AddFakturaZaliczkowa(
               dynamic_cast<const TDokKSeFBase &>(*more));
         });
       },
       {"<tns:K_11>200.00</tns:K_11>\r\n    <tns:K_12>400.00</tns:K_12>"},
       {"K_10", "K_13"}},
      // Cut to 256 characters (512 in variant 3), the schemas checking it.
      {"over-long name with characters XML cannot carry",
       [](JpkV7 &t) {
         auto d = t.V7Doc(30, "FV/N/1");
         Buyer(*d, "", "7010002137", "PL");
         // A hex escape goes on as long as hex digits follow. The y and the blank end these two; a
         // letter from a to f in their place would become part of the character code. The two
         // control characters vanish without leaving a gap, and 600 letters exceed both length
         // limits.
         d->Nabywca().SetName(QStringLiteral("Nab\x01ywca\x0B ") + QString(600, u'x'));
         Line(*d, QStringLiteral("Towar"), "szt.", 1, "10", "0.23");
         return d;
       },
       {"<tns:NazwaKontrahenta>Nabywca xxx"},
       {}},
      {"name of blanks",
       [](JpkV7 &t) {
         auto d = t.V7Doc(30, "FV/N/2");
         Buyer(*d, "   ", "7010002137", "PL");
         Line(*d, QStringLiteral("Towar"), "szt.", 1, "10", "0.23");
         return d;
       },
       {"<tns:NazwaKontrahenta>brak</tns:NazwaKontrahenta>"},
       {}},
      {"e-invoice with its number",
       [](JpkV7 &t) {
         auto d = t.V7Doc(501, "FA/2");
         // With a KSeF number the record carries NrKSeF in place of the OFF mark that the other
         // variant 3 records show.
         dynamic_cast<TDokKSeFBase &>(*d).SetNumerKSeF(
             QStringLiteral("5260250274-20260310-ABCDEF012345-01"));
         Line(*d, QStringLiteral("Towar"), "szt.", 1, "10", "0.23");
         return d;
       },
       {"<tns:NrKSeF>5260250274-20260310-ABCDEF012345-01</tns:NrKSeF>"},
       {"OFF"}},
  };
  std::vector<std::unique_ptr<TDokSprzedazy>> docs;
  // Borrowed pointers in case order. They stay valid while docs grows, since moving a unique_ptr
  // leaves the document itself where it is, but docs must outlive every file written from them.
  std::vector<TDokSprzedazy *> raw;
  for (const V7Case &c : cases) {
    docs.push_back(c.Make(*this));
    raw.push_back(docs.back().get());
  }
  // The same documents are written six times, so writing a record must not change its document, or
  // later schemas would see other amounts.
  for (const V7Schema &schema : kSchemas) {
    SCOPED_TRACE(schema.File);
    QStringList records;
    // The control sum is not under test here; the schemas accept 0 beside records that do carry
    // tax.
    const QString s = File(raw, C("0"), schema.Type, schema.Variant, &records);
    ExpectValid(Bytes(s), schema.File);
    // The expected amounts are for variant 3. For the older variants the test checks the schema
    // and that two fields of variant 3 are absent from the whole file.
    if (schema.Variant != 3) {
      EXPECT_FALSE(s.contains(QStringLiteral("<tns:OFF>")));
      EXPECT_FALSE(s.contains(QStringLiteral("<tns:NrKSeF>")));
      continue;
    }
    // Case i, document i and record i belong together, since the loops above and File all keep the
    // order.
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].Name);
      for (const char *h : cases[i].Has)
        EXPECT_TRUE(records[int(i)].contains(QString::fromUtf8(h)))
            << h << "\n"
            << records[int(i)].toStdString();
      for (const char *h : cases[i].HasNot)
        EXPECT_FALSE(records[int(i)].contains(QString::fromUtf8(h))) << h;
    }
  }
}

// The amount fields of a record as "name=value", a tax field marked "+".
QStringList FieldsOf(const TJPKVATFields &f)
{
  // The amounts come out without trailing zeros, K_19=1000 or K_19=6650.4, unlike the two decimals
  // in the file. The order of the fields is kept and matters, because the tests compare whole
  // lists.
  QStringList out;
  for (const TJPKVATField &k : f.Fields)
    out << QString::fromLatin1(k.Name) + u'=' + k.Amount.ToString() +
               (k.Tax ? QStringLiteral("+") : QString());
  return out;
}

QStringList SkippedOf(const TJPKVATFields &f)
{
  // Rate and net of the lines that found no field, the net in the document's currency and not in
  // złoty.
  QStringList out;
  for (const TJPKVATSkipped &k : f.Skipped)
    out << k.Stawka.ToString() + u'=' + k.Netto.ToString();
  return out;
}

// The fields a document's record carries, worked out without writing it.
TEST_F(JpkV7, FieldsOfADocument)
{
  // Unlike in V7Case, both lists are compared whole, so an unexpected field fails the test and an
  // empty list claims that there is none.
  const struct
  {
    const char *Name;
    std::function<std::unique_ptr<TDokSprzedazy>(JpkV7 &)> Make;
    QStringList Fields, Skipped;
  } cases[] = {
      {"domestic 1 000.00 at 23 %",
       [](JpkV7 &t) {
         auto d = t.V7Doc(501, "FA/1");
         Line(*d, QStringLiteral("Towar"), "szt.", 1, "1000", "0.23");
         return d;
       },
       {"K_19=1000", "K_20=230+"},
       {}},
      // Outside the country in all nothing changes, but 500.00 of it is now
      // services for a taxable person in another member state.
      {"a correction (550) to a German buyer trading 500.00 of goods for services, np I",
       [](JpkV7 &t) {
         auto d = t.V7Doc(501, "FA/2");
         Buyer(*d, "Kunde GmbH", "DE123456789", "DE");
         Line(*d, QStringLiteral("Maszyna"), "szt.", 1, "500", "-2.1");
         return Correction(550, *d, [](TDokSprzedazy &k) {
           // A quantity of 0 keeps the line with nothing on it. In K_11 the -500.00 of goods and
           // the +500.00 of services cancel and the field is left out, while K_12 sees only the
           // services.
           k.Towary().Items(0)->SetIlosc(0);
           Line(k, QStringLiteral("Montaż"), "godz.", 1, "500", "-2.1", true);
         });
       },
       {"K_12=500"},
       {}},
      {"intra-EU advance (652)",
       [](JpkV7 &t) -> std::unique_ptr<TDokSprzedazy> {
         return t.Order(652, "-0.2", "DE123456789", "DE");
       },
       {},
       {}},
      {"its correction (551) raising it to 1 200.00",
       [](JpkV7 &t) {
         return Correction(551, *t.Order(652, "-0.2", "DE123456789", "DE"), AdvanceOf("1200"));
       },
       {},
       {}},
      {"4 % and another state's 19 % beside 23 %",
       [](JpkV7 &t) {
         auto d = t.V7Doc(501, "FA/3");
         // 10 x 10.00 at 4 % and 200.00 at 19 % have no field and are listed as skipped; the 23 %
         // line beside them must still be reported in full.
         Line(*d, QStringLiteral("Taksówka"), "km", 10, "10", "0.04");
         Line(*d, QStringLiteral("Buch"), "szt.", 1, "200", "0.19");
         Line(*d, QStringLiteral("Towar"), "szt.", 1, "1000", "0.23");
         return d;
       },
       {"K_19=1000", "K_20=230+"},
       {"0.04=100", "0.19=200"}},
      // In euro: the amount as the document states it.
      {"a correction (550) of a 4 % line in euro, 1 to 3",
       [](JpkV7 &t) {
         auto d = t.V7Doc(501, "FA/4");
         d->SetWaluta(QStringLiteral("EUR"));
         d->SetKurs(C("4.321"));
         Line(*d, QStringLiteral("Taksówka"), "km", 1, "100", "0.04");
         // 300.00 - 100.00 is 200.00 in euro. Converted it would read 864.2, so the expected
         // 0.04=200 shows that skipped amounts stay unconverted.
         return Correction(550, *d, Quantity(3));
       },
       {},
       {"0.04=200"}},
      // One rate in euro, its goods and its services each converted as
      // before rates were converted one by one: 1.00 at 4.3333 is 4.33 each
      // (not the goods as 2.00 x 4.3333 = 8.67 less the services' 4.33).
      {"EU invoice (31) in euro of 1.00 of goods and 1.00 of services at 0",
       [](JpkV7 &t) {
         auto d = t.V7Doc(31, "FV/UE/EUR/1");
         Buyer(*d, "Kunde GmbH", "DE123456789", "DE");
         d->SetWaluta(QStringLiteral("EUR"));
         d->SetKurs(C("4.3333"));
         Line(*d, QStringLiteral("Maszyna"), "szt.", 1, "1", "0");
         Line(*d, QStringLiteral("Montaż"), "godz.", 1, "1", "0", true);
         return d;
       },
       {"K_11=4.33", "K_12=4.33", "K_21=4.33"},
       {}},
      // 22 % put right to 23 %: the same net, 1 % of 1 000.00 more tax.
      {"a correction (550) of the rate alone, 22 % to 23 %",
       [](JpkV7 &t) {
         auto d = t.V7Doc(501, "FA/5");
         Line(*d, QStringLiteral("Towar"), "szt.", 1, "1000", "0.22");
         // The tax is 230.00 - 220.00. K_19 is listed at 0 because its tax changed, whereas the
         // goods-for-services case above drops a field whose change is nil.
         return Correction(550, *d,
                           [](TDokSprzedazy &k) { k.Towary().Items(0)->SetStawkaVat(C("0.23")); });
       },
       {"K_19=0", "K_20=10+"},
       {}},
  };
  std::vector<std::unique_ptr<TDokSprzedazy>> docs;
  std::vector<TDokSprzedazy *> raw;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    docs.push_back(c.Make(*this));
    raw.push_back(docs.back().get());
    const TJPKVATFields f = JPKVATDokFields(*docs.back());
    EXPECT_EQ(FieldsOf(f), c.Fields);
    EXPECT_EQ(SkippedOf(f), c.Skipped);
  }
  // Documents with skipped lines or no fields at all must still give a file the schema accepts.
  ExpectValid(Bytes(File(raw, C("0"), TDokExportFileType::ftJPKV7M, 3)),
              "Schemat_JPK_V7M(3)_v1-0E.xsd");
}

// The register fields of a document in euro hold the złoty amounts its
// FA(3) file states, worked by hand: an invoice's field of two rates the sum
// of each rate converted on its own; a correction at a new exchange rate
// after at its rate less before at the invoice's.
TEST_F(JpkV7, ZlotyFieldsAgreeWithTheFa3File)
{
  // Two rates of one field in EUR at 4.4336, each converted on its own.
  auto twoRates = [this](const char *a, const char *rateA, const char *b, const char *rateB) {
    auto d = V7Doc(501, "FA/8");
    d->SetDataWyst(QDate::currentDate()); // its FA(3) file is sent today
    d->SetWaluta(QStringLiteral("EUR"));
    d->SetKurs(C("4.4336"));
    Line(*d, QStringLiteral("Książka"), "szt.", 1, a, rateA);
    Line(*d, QStringLiteral("Regał"), "szt.", 1, b, rateB);
    return d;
  };
  // Does more than give the reason: it also moves the exchange rate to 4.5. On its own it changes
  // the invoice below by 9 000.00 - 8 642.00 = 358.00 net and 2 070.00 - 1 987.66 = 82.34 tax. The
  // cast confines it to corrections.
  auto reason = [](TDokSprzedazy &k) {
    dynamic_cast<TDokKSeFKorekta &>(k).SetPrzyczynaKorekty(QStringLiteral("Kurs z tabeli"));
    k.SetKurs(C("4.5"));
  };
  // 2 x 1 000.00 EUR at 23 % at 4.3210: 8 642.00 net, 460.00 VAT, 1 987.66.
  auto invoice = [this] {
    auto d = V7Doc(501, "FA/7");
    d->SetWaluta(QStringLiteral("EUR"));
    d->SetKurs(C("4.321"));
    Line(*d, QStringLiteral("Regał"), "szt.", 2, "1000", "0.23");
    return d;
  };
  // A settlement in EUR at 4.3210 of 1 000.00 at each of 23 %, 8 % and 5 %
  // (3 360.00 gross) after an advance of 1 000.00: the advance took 366.07,
  // 321.43 and 312.50 at the rates (VAT 68.45, 23.81, 14.88; net 297.62
  // each), at 4.3210 VAT 295.77, 102.88, 64.30, net 1 286.02 each.
  auto settlement = [this] {
    auto zal = V7Doc(651, "FZ/7");
    zal->SetWaluta(QStringLiteral("EUR"));
    zal->SetKurs(C("4.321"));
    // The 23 % line has to come first, because the settlement's correction raises Items(0) and
    // expects its change in K_19 and K_20.
    for (const char *rate : {"0.23", "0.08", "0.05"})
      Line(*zal, QStringLiteral("Regał"), "szt.", 1, "1000", rate);
    dynamic_cast<TDokKSeFBase &>(*zal).SetWielkoscZaliczki(C("1000"));
    auto roz = V7Doc(701, "FR/7");
    roz->Assign(*zal);
    roz->SetNumer(QStringLiteral("FR/7"));
    return roz;
  };
  // The documents are built while the table is initialised and owned by its rows, so the pointers
  // collected in raw hold for as long as the table exists.
  const struct
  {
    const char *Name;
    std::unique_ptr<TDokSprzedazy> Dok;
    QStringList Fields, Fa3;
  } cases[] = {
      // 3 405.43 at 7 % (VAT 238.38) and 194 493.62 at 8 % (15 559.49): net
      // 15 098.31 + 862 306.91, VAT 1 056.88 + 68 984.55 (not 15 797.87 x
      // 4.4336 = 70 041.44).
      {"7 % and 8 % (501)",
       twoRates("3405.43", "0.07", "194493.62", "0.08"),
       {"K_17=877405.22", "K_18=70041.43+"},
       {"P_14_2W=70041.43"}},
      // 1 000.00 at 22 % (VAT 220.00) and 500.00 at 23 % (115.00): VAT
      // 975.39 + 509.86 (not 335.00 x 4.4336 = 1 485.26).
      {"22 % and 23 % (501)",
       twoRates("1000", "0.22", "500", "0.23"),
       {"K_19=6650.4", "K_20=1485.25+"},
       {"P_14_1W=1485.25"}},
      // Down to 1 at 4.5000: 4 500.00 net, 230.00 VAT, 1 035.00.
      {"quantity and rate (550)",
       Correction(550, *invoice(),
                  [&](TDokSprzedazy &k) {
                    reason(k);
                    // Before is converted at 4.3210 and after at 4.5000: 4 500.00 - 8 642.00 is -4
                    // 142.00 net and 1 035.00 - 1 987.66 is -952.66 tax.
                    k.Towary().Items(0)->SetIlosc(1);
                  }),
       {"K_19=-4142", "K_20=-952.66+"},
       {"P_14_1W=-952.66"}},
      // 9 000.00 net, 460.00 VAT at 4.5000: 2 070.00.
      {"the rate alone (550)",
       Correction(550, *invoice(), reason),
       {"K_19=358", "K_20=82.34+"},
       {"P_14_1W=82.34"}},
      // The 23 % line raised to 2 at 4.5000; the advance deducted as
      // before. 23 %: VAT 2 070.00 - 308.03 less 993.83 - 295.77, net
      // 9 000.00 - 1 339.29 less 4 321.00 - 1 286.02; 8 %: VAT 360.00 -
      // 107.15 less 345.68 - 102.88, net 4 500.00 - 1 339.29 less the same
      // 3 034.98; 5 %: VAT 225.00 - 66.96 less 216.05 - 64.30.
      {"a three-rate settlement (552)",
       Correction(552, *settlement(),
                  [&](TDokSprzedazy &k) {
                    reason(k);
                    // Only the 23 % quantity changes, yet the other two rates move as well, by the
                    // exchange rate alone: for 8 % the net is 3 160.71 - 3 034.98 = 125.73 and the
                    // tax 252.85 - 242.80 = 10.05.
                    k.Towary().Items(0)->SetIlosc(2);
                  }),
       {"K_15=125.73", "K_16=6.29+", "K_17=125.73", "K_18=10.05+", "K_19=4625.73", "K_20=1063.91+"},
       {"P_14_1W=1063.91", "P_14_2W=10.05", "P_14_3W=6.29"}},
  };
  std::vector<TDokSprzedazy *> raw;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    raw.push_back(c.Dok.get());
    EXPECT_EQ(FieldsOf(JPKVATDokFields(*c.Dok)), c.Fields);
    QByteArray fa3;
    QBuffer b(&fa3);
    b.open(QIODevice::WriteOnly);
    TKsefExporter x;
    x.ExportToKsef(&b, *c.Dok);
    // Checked before the file is read back. QXmlStreamReader also reports its end on a parse
    // error, so the loop below would stop early on a broken file and merely return a shorter list.
    EXPECT_EQ(TKsefExporter::SchemaErrors(fa3), QStringList());
    // Gathers the P_14_ fields ending in W, the tax in złoty, in file order. They must match the
    // register's tax fields: P_14_1W with K_20, P_14_2W with K_18 and P_14_3W with K_16.
    QStringList w;
    QXmlStreamReader r(fa3);
    while (!r.atEnd())
      if (r.readNext() == QXmlStreamReader::StartElement && r.name().startsWith(u"P_14_") &&
          r.name().endsWith(u'W'))
        w << r.name().toString() + u'=' + r.readElementText();
    EXPECT_EQ(w, c.Fa3) << fa3.toStdString();
  }
  for (const V7Schema &schema : {kSchemas[4], kSchemas[5]})
    ExpectValid(Bytes(File(raw, C("0"), schema.Type, schema.Variant)), schema.File);
}

// The control sum is that of the tax fields written, each converted on its
// own: 10.05 and 1.05 EUR at 4.3210 are 43.43 and 4.54 (47.97), while the
// 11.10 of the whole document converts to 47.96.
TEST_F(JpkV7, TaxFieldsAddUpToTheControlSum)
{
  auto d = V7Doc(30, "FV/EUR/2");
  d->SetWaluta(QStringLiteral("EUR"));
  d->SetKurs(C("4.321"));
  // 23 % of 43.70 is 10.051 and 8 % of 13.10 is 1.048, so each tax is first rounded to 10.05 and
  // 1.05 in euro and then once more when converted.
  Line(*d, QStringLiteral("Towar"), "szt.", 1, "43.70", "0.23");
  Line(*d, QStringLiteral("Książka"), "szt.", 1, "13.10", "0.08");
  // The record is made directly, without File, because the tax sum is read from the context
  // afterwards and File keeps its context to itself.
  TDokExportContext ctx = V7Ctx(TDokExportFileType::ftJPKV7M, 3);
  const QString r = MakeJPKVATDokRecord(*d, TDokExportFileType::ftJPKV7M, 3, 1, ctx);
  EXPECT_TRUE(r.contains(QStringLiteral("<tns:K_18>4.54</tns:K_18>"))) << r.toStdString();
  EXPECT_TRUE(r.contains(QStringLiteral("<tns:K_20>43.43</tns:K_20>"))) << r.toStdString();
  EXPECT_EQ(ctx.V7TaxSum, C("47.97"));
  // Shows that the two ways of rounding really differ for this document; if they agreed, the check
  // above would prove nothing.
  EXPECT_EQ(RoundMoneyMul(d->KwotaVat(StawkaWszystkie), d->Kurs()), C("47.96"));
}

// An order of 3 x 1 000.00 with an advance of 1 000.00: the family's field
// holds the order once over the advance and its settlement, in złoty at the
// documents' rate (4.3210: 12 963.00).
TEST_F(JpkV7, AdvanceAndSettlementReportTheOrderOnce)
{
  const struct
  {
    int Advance;
    const char *Rate, *Nip, *Country, *Field;
  } families[] = {{652, "-0.2", "DE123456789", "DE", "K_21"},
                  {653, "-0.3", "", "US", "K_22"},
                  {655, "-3", "7010002137", "PL", "SprzedazVAT_Marza"}};
  for (const auto &f : families)
    for (const auto &[waluta, kurs, whole] :
         {std::tuple{"PLN", "1", "3000.00"}, {"EUR", "4.321", "12963.00"}}) {
      SCOPED_TRACE(std::to_string(f.Advance) + " " + waluta);
      // Built by hand instead of through Settlement, since both documents are needed for the file.
      auto zal = Order(f.Advance, f.Rate, f.Nip, f.Country);
      zal->SetWaluta(QString::fromLatin1(waluta));
      zal->SetKurs(C(kurs));
      auto roz = V7Doc(f.Advance + 50, "FR/9");
      // Must follow SetWaluta and SetKurs: the settlement is given no currency or rate of its own
      // and gets them from the advance.
      roz->Assign(*zal);
      QStringList records;
      File({zal.get(), roz.get()}, C("0"), TDokExportFileType::ftJPKV7M, 3, &records);
      const QRegularExpression field(QStringLiteral("<tns:%1>(-?[0-9.]+)</").arg(f.Field));
      Currency sum;
      // A record without the field adds nothing. In złoty 652 gives 0 + 3 000.00 and 653 gives 1
      // 000.00 + 2 000.00; in euro 653 gives 4 321.00 + 8 642.00 = 12 963.00.
      for (const QString &r : records)
        if (const QRegularExpressionMatch m = field.match(r); m.hasMatch())
          sum += Currency::Parse(m.captured(1));
      EXPECT_EQ(sum, C(whole)) << records.join(QString()).toStdString();
    }
}

// Every net amount of a record lands in one K field: the fields add up to
// the record's net in złoty (each field converted on its own, so within half
// a grosz each; a KSeF correction in another currency to the grosz of what it
// states per rate). An intra-EU advance reports nothing and its settlement the
// whole order; a margin kind also reports its margin sale.
TEST_F(JpkV7, KFieldsOfEveryKindAddUpToItsNet)
{
  // K_12 is left out because it repeats the services already in K_11, and the tax fields, such as
  // K_16, K_18, K_20 and K_32, because they are not net. Adding one of them here would count an
  // amount twice or mix tax into the sum.
  const char *const netFields[] = {"K_10", "K_11", "K_13", "K_15", "K_17",
                                   "K_19", "K_21", "K_22", "K_31"};
  std::vector<TMonthDoc> month = RandomMonth(20261216, 8);
  std::vector<TDokSprzedazy *> taken;
  // Runs parallel to taken, so entry i of both, and later record i, is the same document. Both
  // point into month, which must stay unchanged while they are in use.
  std::vector<const TMonthDoc *> meta;
  for (const TMonthDoc &m : month)
    if (m.Family != 504) {
      taken.push_back(m.Dok.get());
      meta.push_back(&m);
    }
  for (const V7Schema &schema : {kSchemas[4], kSchemas[5]}) {
    QStringList records;
    const QString s = File(taken, C("0"), schema.Type, schema.Variant, &records);
    ExpectValid(Bytes(s), schema.File);
    // An ASSERT, since the loop below indexes records by document and would run past the end if
    // one were missing.
    ASSERT_EQ(records.size(), qsizetype(taken.size()));
    for (size_t i = 0; i < taken.size(); ++i) {
      const TDokSprzedazy &d = *taken[i];
      const TMonthDoc &m = *meta[i];
      SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4")
                       .arg(d.DokTyp())
                       .arg(m.Family)
                       .arg(d.Waluta(), d.Nabywca().CountryCode())
                       .toStdString());
      const QString &r = records[int(i)];
      // An absent field gives nullopt, which is not the same as one written as 0.00: only written
      // fields are counted and widen the tolerance.
      auto value = [&r](const char *tag) {
        const QString t = QString::fromLatin1(tag);
        const QRegularExpressionMatch x =
            QRegularExpression(QStringLiteral("<tns:%1>(-?[0-9.]+)</tns:%1>").arg(t)).match(r);
        return x.hasMatch() ? std::optional<Currency>(Currency::Parse(x.captured(1)))
                            : std::nullopt;
      };
      Currency sum;
      int fields = 0;
      for (const char *f : netFields)
        if (auto v = value(f)) {
          sum += *v;
          ++fields;
        }
      Currency net = d.ObrotNetto(StawkaWszystkie, false);
      if (m.Family == 502 && m.Advance)
        net = Currency();
      // The document's own net has the advance deducted, but this record reports the whole supply,
      // so the net is taken from the lines: 3 000.00 for an order with 1 000.00 paid. For a
      // correction the lines before are subtracted likewise.
      if (m.Family == 502 && m.Settlement) {
        const bool b = d.OdCenBrutto(), j = d.PodatekJakoSuma();
        net = d.Towary().ObrotNetto(StawkaWszystkie, b, j, false);
        if (auto *k = dynamic_cast<const TDokKSeFKorekta *>(&d))
          net -= k->TowaryBylo().ObrotNetto(StawkaWszystkie, b, j, false);
      }
      Currency inZloty = RoundMoneyMul(net, d.Kurs());
      // A KSeF correction in another currency states its złoty per rate,
      // after at its exchange rate less before at the invoice's.
      if (auto *k = dynamic_cast<const TDokKSeFKorekta *>(&d); k && d.Waluta() != u"PLN") {
        // Rates are collected from the lines after and before, each once. One that the correction
        // removed, as 22 % when it is put right to 23 %, exists only among the earlier lines and
        // would otherwise be lost from the sum.
        std::vector<Currency> rates;
        for (const TTowary *l : {&d.Towary(), &k->TowaryBylo()})
          for (int j = 0; j < l->Count(); ++j)
            if (std::find(rates.begin(), rates.end(), l->Items(j)->StawkaVat()) == rates.end())
              rates.push_back(l->Items(j)->StawkaVat());
        const bool b = d.OdCenBrutto(), j = d.PodatekJakoSuma();
        // Replaces the converted total computed above. A correction of an intra-EU advance meets
        // neither branch below and stays at zero.
        inZloty = Currency();
        for (Currency r : rates)
          if (m.Family == 502 && m.Settlement)
            inZloty += d.Towary().ObrotNettoPLN(r, b, j, false) -
                       k->TowaryBylo().ObrotNettoPLN(r, b, j, false);
          else if (!(m.Family == 502 && m.Advance))
            inZloty += d.ObrotNettoPLN(r, false);
      }
      const Currency off = sum > inZloty ? sum - inZloty : inZloty - sum;
      // 50 stands for half a grosz per field written, so a record with three fields may be off by
      // 1.5 grosz. A record with none still gets the allowance of one.
      EXPECT_LE(off, Currency::FromParts(0, 50 * std::max(fields, 1)))
          << sum.ToString().toStdString() << " " << inZloty.ToString().toStdString() << "\n"
          << r.toStdString();
      if (m.Family == 502 && m.Advance) {
        // Checked apart from the sum, which a field written as 0.00 would not disturb.
        EXPECT_EQ(fields, 0) << r.toStdString();
      }
      const std::optional<Currency> marza = value("SprzedazVAT_Marza");
      // For margin kinds a missing field counts as zero, so it passes only where the expected
      // amount is zero too. In the other kinds the field must be absent, even as 0.00.
      if (m.Family == 505 || m.Family == 32)
        EXPECT_EQ(marza.value_or(Currency()), inZloty) << r.toStdString();
      else
        EXPECT_FALSE(marza) << r.toStdString();
    }
  }
}

TEST_F(JpkV7, MarkersByVariant)
{
  auto d = V7Doc(30, "FV/M/1");
  d->SetSprzedazWysylkowa(true);
  d->SetUslugiElektronicz(true);
  d->SetPowiazaniaNabSprz(true);
  d->SetMechPodzielPlatn(true);
  Line(*d, QStringLiteral("Towar"), "szt.", 1, "100", "0.23");
  // All four flags are set, and the variants write them differently: variant 1 as SW, EE, TP and
  // MPP, the later two as WSTO_EE and TP. Each text runs on to K_19, so an extra marker before the
  // amounts breaks the match.
  const std::pair<int, const char *> expected[] = {
      {1, "<tns:SW>1</tns:SW>\r\n    <tns:EE>1</tns:EE>\r\n    <tns:TP>1</tns:TP>\r\n"
          "    <tns:MPP>1</tns:MPP>\r\n    <tns:K_19>"},
      {2, "<tns:DataSprzedazy>2026-03-09</tns:DataSprzedazy>\r\n    <tns:WSTO_EE>1</tns:WSTO_EE>"
          "\r\n    <tns:TP>1</tns:TP>\r\n    <tns:K_19>"},
      {3, "<tns:OFF>1</tns:OFF>\r\n    <tns:WSTO_EE>1</tns:WSTO_EE>\r\n    <tns:TP>1</tns:TP>\r\n"
          "    <tns:K_19>"}};
  for (const auto &[variant, text] : expected) {
    const QString s = File({d.get()}, C("23"), TDokExportFileType::ftJPKV7M, variant);
    EXPECT_TRUE(s.contains(QString::fromUtf8(text))) << variant << "\n" << s.toStdString();
    // Picks the V7M rows 0, 2 and 4 of kSchemas for variants 1, 2 and 3.
    ExpectValid(Bytes(s), kSchemas[(variant - 1) * 2].File);
  }
}

TEST_F(JpkV7, ControlRecordsAndNameEscaping)
{
  auto d = V7Doc(30, "FV/&/1");
  // The quotes, ampersand and angle brackets must be escaped, and the line break together with its
  // two characters becomes a single blank in the expected name.
  Buyer(*d, "Firma \"ABC\"\r\n& <Syn>", "7010002137", "PL");
  Line(*d, QStringLiteral("Towar"), "szt.", 1, "100", "0.23");
  QStringList records;
  // The sum deliberately differs from the record's 23.00 of tax, which shows that the total is the
  // number passed in. It is written as 1234.5, without padding to two decimals.
  const QString s = File({d.get()}, C("1234.5"), TDokExportFileType::ftJPKV7M, 3, &records);
  ExpectValid(Bytes(s), "Schemat_JPK_V7M(3)_v1-0E.xsd");
  EXPECT_TRUE(records[0].contains(QStringLiteral(
      "<tns:NazwaKontrahenta>Firma &quot;ABC&quot; &amp; &lt;Syn&gt;</tns:NazwaKontrahenta>")));
  EXPECT_TRUE(records[0].contains(QStringLiteral("<tns:DowodSprzedazy>FV/&amp;/1<")));
  EXPECT_TRUE(
      s.contains(QStringLiteral("  <tns:SprzedazCtrl>\r\n"
                                "    <tns:LiczbaWierszySprzedazy>1</tns:LiczbaWierszySprzedazy>\r\n"
                                "    <tns:PodatekNalezny>1234.5</tns:PodatekNalezny>\r\n"
                                "  </tns:SprzedazCtrl>\r\n")));
}

} // namespace
