// JPK_FA(4) records over documents built in memory, every file checked by the
// official schema.
#include "documents/dokkorekta.h"
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/dokproste.h"
#include "einvoice/jpkfa.h"
#include "kwotix3/einvoice/jpkfixture.h"

#include <QRegularExpression>

#include <functional>

namespace {

using namespace jpkfix;

const char *const kFaSchema = "Schemat_JPK_FA(4)_v1-0.xsd";

// Builds files from documents in memory, has them checked by the schema and takes records out of
// them for closer checks. The members are public because the case table's lambdas get the fixture
// as a parameter and call its helpers from outside the class.
class JpkFa : public JpkTest
{
public:
  // The file as the export driver writes it: header, invoices, their
  // control record, the lines of each, their control record, the end.
  QString File(const std::vector<TDokSprzedazy *> &docs, Currency gross, int *rows = nullptr,
               Currency *rowsSum = nullptr)
  {
    // One context goes through all the calls that make up a file, from the header to the end.
    TDokExportContext ctx = Ctx(TDokExportFileType::ftJPKFA, 4);
    QString s = MakeJPKHeader(ctx);
    for (TDokSprzedazy *d : docs)
      s += MakeJPKFADokRecord(*d, 4, ctx);
    // The gross total is the caller's; it is not worked out from the documents here.
    s += MakeJPKFADokTotal(int(docs.size()), gross, ctx);
    // Both run on through all documents by reference, so the control record of the lines can be
    // written only after the loop. The optional pointers hand the same values to the caller.
    int count = 0;
    Currency sum;
    for (TDokSprzedazy *d : docs)
      s += MakeJPKFADokRows(*d, 4, count, sum, ctx);
    s += MakeJPKFADokRowsTotal(count, sum, ctx);
    s += MakeJPKFooter(ctx);
    if (rows)
      *rows = count;
    if (rowsSum)
      *rowsSum = sum;
    return s;
  }
  QString ValidFile(TDokSprzedazy &d)
  {
    // The total covers all rates, so a file of one document states that document's own gross.
    const QString s = File({&d}, d.ObrotBrutto(StawkaWszystkie));
    ExpectValid(Bytes(s), kFaSchema);
    return s;
  }
  // An OSS kind in EUR to a Czech consumer: 1 000.00 at 7 % and 500.00 at
  // 10 %; an advance kind takes a third.
  std::unique_ptr<TDokSprzedazy> OssSale(int typ)
  {
    auto d = Doc<TDokKSeFBase>(typ, "FOSS/1");
    Buyer(*d, "Jan Novák", "", "CZ");
    d->SetWaluta(QStringLiteral("EUR"));
    d->SetKurs(C("4.321"));
    Line(*d, QStringLiteral("Kniha"), "szt.", 1, "1000", "0.07");
    Line(*d, QStringLiteral("Hra"), "szt.", 1, "500", "0.1");
    // VAT is 70.00 + 50.00, so the whole is 1 620.00 and 540.00 is a third of it. Kind 654 takes
    // this branch; 504 keeps the full amount.
    if (d->IsKsefZaliczka())
      d->SetWielkoscZaliczki(C("540"));
    return std::unique_ptr<TDokSprzedazy>(d.release());
  }
  std::unique_ptr<TDokSprzedazy> OssSettlement()
  {
    auto d = Doc(704, "FROSS/1");
    // The settlement takes over the advance invoice and is left with the rest: 1 620.00 less
    // 540.00 is 1 080.00.
    d->Assign(*OssSale(654));
    return d;
  }
  // True if a margin rate (-3) stands among the document's lines or, in a correction of either
  // class, among the lines before it. Both lists count, because a line moved from the margin rate
  // to another one still has a side without a group. Callers then skip ExpectGroupsMakeTheTotal().
  static bool MarginLines(const TDokSprzedazy &d)
  {
    const Currency marza = Currency::FromInt(-3);
    auto *k = dynamic_cast<const TDokKSeFKorekta *>(&d);
    auto *l = dynamic_cast<const TDokKorekta *>(&d);
    return d.Towary().StawkaExists(marza) || (k && k->TowaryBylo().StawkaExists(marza)) ||
           (l && l->TowaryBylo().StawkaExists(marza));
  }
  // The record's rate groups (P_13_*, P_14_* without the złoty ones) add up
  // to its total, P_15; margin sales have no group.
  static void ExpectGroupsMakeTheTotal(const QString &record)
  {
    // The character class holds digits and underscores, so P_14_1W does not match and the złoty
    // amounts stay out of the sum. For 434.78 at 23 % in EUR, 434.78 + 100.00 are added and 432.10
    // is not. The back-reference makes the closing tag the same as the opening one.
    static const QRegularExpression group(
        QStringLiteral("<tns:(P_1[34]_[0-9_]+)>(-?[0-9.]+)</tns:\\1>"));
    static const QRegularExpression total(QStringLiteral("<tns:P_15>(-?[0-9.]+)</tns:P_15>"));
    Currency sum;
    for (auto it = group.globalMatch(record); it.hasNext();)
      sum += Currency::Parse(it.next().captured(2));
    const QRegularExpressionMatch t = total.match(record);
    // Without P_15 there is nothing to compare. The ASSERT leaves this helper only; the calling
    // test goes on with its next record.
    ASSERT_TRUE(t.hasMatch()) << record.toStdString();
    EXPECT_EQ(sum, Currency::Parse(t.captured(1))) << record.toStdString();
  }
  // The tns:Faktura records of a file.
  static QStringList Invoices(const QString &file)
  {
    // A record runs from its opening tag up to, but without, its closing one. The bracket in the
    // searched tag keeps the line records, tns:FakturaWiersz, from being taken for invoices. Each
    // search starts one character past the last hit, or it would find the same one again.
    QStringList out;
    for (qsizetype from = file.indexOf(QStringLiteral("<tns:Faktura>")); from >= 0;
         from = file.indexOf(QStringLiteral("<tns:Faktura>"), from + 1))
      out << file.mid(from, file.indexOf(QStringLiteral("</tns:Faktura>"), from) - from);
    return out;
  }
};

TEST_F(JpkFa, TwoInvoicesAreByteExact)
{
  // Net 200.00 + 50.00 and VAT 46.00 + 4.00 make 300.00 for this invoice.
  auto a = Doc(30, "FV/1/2024");
  Line(*a, QStringLiteral("Usługa A"), "godz.", 2, "100", "0.23", true);
  Line(*a, QStringLiteral("Książka"), "szt.", 1, "50", "0.08");
  auto b = Doc(30, "FV/2/2024");
  b->SetDataWyst(QDate(2024, 1, 20));
  b->SetDataSprz(QDate(2024, 1, 20));
  // With gross prices the line is 3 x 12.30 = 36.90, VAT included.
  b->SetOdCenBrutto(true);
  // Quotes, the ampersand and, in the line below, angle brackets are here to be escaped; the
  // address has a line break inside.
  Buyer(*b, "Jan \"Kowal\" & Syn", "", "PL");
  b->Nabywca().SetAddress(QStringLiteral("ul. Krótka 2\n00-003 Warszawa"));
  Line(*b, QStringLiteral("Towar <X>"), "szt.", 3, "12.30", "0.23");

  int rows = 0;
  Currency sum;
  // 336.90 is 300.00 of the first invoice and 36.90 of the second.
  const std::string file = Bytes(File({a.get(), b.get()}, C("336.90"), &rows, &sum));
  // Compared byte for byte, so a change of spacing, line ends or the order of elements shows as
  // well as one of values.
  EXPECT_EQ(file, kwtest::ReadFile(kwtest::DataDir() / "jpkexport/fa4_two_invoices.xml"));
  EXPECT_EQ(rows, 3);
  // The P_11 column: the gross-price line has none.
  EXPECT_EQ(sum, C("250"));
  ExpectValid(file, kFaSchema);
}

// One document and what its file must and must not contain. Make runs inside the loop, so a
// document exists only while its own case is checked.
struct FaCase
{
  const char *Name;
  std::function<std::unique_ptr<TDokSprzedazy>(JpkFa &)> Make;
  // Plain substrings of the file. Those that span lines, with "\r\n" and two spaces, also fix
  // which element follows which.
  std::vector<const char *> Has;
  // Fragments are matched anywhere in the file, so a short one excludes a whole family: "P_13_"
  // rules out all the rate groups, "P_13_1" also P_13_10 and the like.
  std::vector<const char *> HasNot;
};

TEST_F(JpkFa, RecordsOfEachKindValidate)
{
  const std::vector<FaCase> cases = {
      {"EUR at 4.3210: VAT in złoty beside",
       [](JpkFa &t) {
         // 434.78 at 23 % is 99.9994, rounded to 100.00; the rounded VAT is what is converted:
         // 100.00 x 4.321 = 432.10.
         auto d = t.Doc(30, "FV/E/1");
         d->SetWaluta(QStringLiteral("EUR"));
         d->SetKurs(C("4.321"));
         Line(*d, QStringLiteral("Usługa"), "szt.", 1, "434.78", "0.23");
         return d;
       },
       {"<tns:KodWaluty>EUR</tns:KodWaluty>", "<tns:P_13_1>434.78</tns:P_13_1>",
        "<tns:P_14_1>100.00</tns:P_14_1>", "<tns:P_14_1W>432.10</tns:P_14_1W>"},
       {}},
      // Two rates of one field, each converted on its own: VAT 238.38 at 7 %
      // and 15 559.49 at 8 % at 4.4336 are 1 056.88 + 68 984.55 (their
      // 15 797.87 converted would be 70 041.44).
      {"EUR at 4.4336, 7 % and 8 %: VAT in złoty per rate",
       [](JpkFa &t) {
         auto d = t.Doc(30, "FV/E/2");
         d->SetWaluta(QStringLiteral("EUR"));
         d->SetKurs(C("4.4336"));
         Line(*d, QStringLiteral("Książka"), "szt.", 1, "3405.43", "0.07");
         Line(*d, QStringLiteral("Regał"), "szt.", 1, "194493.62", "0.08");
         return d;
       },
       {"<tns:P_13_2>197899.05</tns:P_13_2>\r\n  <tns:P_14_2>15797.87</tns:P_14_2>\r\n"
        "  <tns:P_14_2W>70041.43</tns:P_14_2W>"},
       {}},
      // A correction's VAT in złoty is after at its rate less before at the
      // invoice's, as its FA(3) file states: 2 x 1 000.00 at 4.3210 (VAT
      // 1 987.66) to 1 at 4.5000 (1 035.00), or the rate alone (2 070.00).
      {"EUR correction (550) to one at a new rate",
       [](JpkFa &t) {
         auto d = t.Doc(501, "FA/E/7");
         d->SetWaluta(QStringLiteral("EUR"));
         d->SetKurs(C("4.321"));
         Line(*d, QStringLiteral("Regał"), "szt.", 2, "1000", "0.23");
         // The change is made on the correction after it has taken over the invoice, so the
         // invoice keeps its two pieces and its rate of 4.321 as the state before.
         return Correction(550, *d, [](TDokSprzedazy &k) {
           k.SetKurs(C("4.5"));
           k.Towary().Items(0)->SetIlosc(1);
         });
       },
       {"<tns:P_13_1>-1000.00</tns:P_13_1>\r\n  <tns:P_14_1>-230.00</tns:P_14_1>\r\n"
        "  <tns:P_14_1W>-952.66</tns:P_14_1W>"},
       {}},
      {"EUR correction (550) of the rate alone",
       [](JpkFa &t) {
         auto d = t.Doc(501, "FA/E/8");
         d->SetWaluta(QStringLiteral("EUR"));
         d->SetKurs(C("4.321"));
         Line(*d, QStringLiteral("Regał"), "szt.", 2, "1000", "0.23");
         // Nothing changes in euro, so net and VAT are 0.00, while the VAT in złoty is 2 070.00 -
         // 1 987.66 = 82.34. The element has to be written although its group is zero.
         return Correction(550, *d, [](TDokSprzedazy &k) { k.SetKurs(C("4.5")); });
       },
       {"<tns:P_13_1>0.00</tns:P_13_1>\r\n  <tns:P_14_1>0.00</tns:P_14_1>\r\n"
        "  <tns:P_14_1W>82.34</tns:P_14_1W>"},
       {}},
      {"intra-EU supply, all 0 WDT",
       [](JpkFa &t) {
         auto d = t.Doc(31, "FV/UE/1");
         // The number is given with its prefix and written split: DE in P_5A, the digits in P_5B.
         Buyer(*d, "Kunde GmbH", "DE123456789", "DE");
         // -0.2 is the code of the intra-EU 0 %. Both lines go to P_13_6, 500.00 + 2 x 100.00, and
         // P_12 shows a plain 0.
         Line(*d, QStringLiteral("Maszyna"), "szt.", 1, "500", "-0.2");
         Line(*d, QStringLiteral("Montaż"), "szt.", 2, "100", "-0.2", true);
         return d;
       },
       {"<tns:P_5A>DE</tns:P_5A>", "<tns:P_5B>123456789</tns:P_5B>",
        "<tns:P_13_6>700.00</tns:P_13_6>", "<tns:P_15>700.00</tns:P_15>",
        "<tns:P_19>true</tns:P_19>", "<tns:P_19A>Art. 41 ust. 3 ustawy</tns:P_19A>",
        "<tns:P_12>0</tns:P_12>"},
       {"P_13_1", "P_14_6"}},
      {"Swiss buyer: no buyer code",
       [](JpkFa &t) {
         auto d = t.Doc(30, "FV/CH/1");
         // Switzerland is outside the EU, so neither the code nor the number of the buyer is
         // written.
         Buyer(*d, "Kunde AG", "CHE-123.456.789", "CH");
         Line(*d, QStringLiteral("Usługa"), "godz.", 1, "100", "0", true);
         return d;
       },
       {"<tns:P_13_6>100.00</tns:P_13_6>"},
       {"P_5A", "P_5B"}},
      {"Greek buyer as EL",
       [](JpkFa &t) {
         auto d = t.Doc(30, "FV/GR/1");
         // The country is stored as GR, but the EU VAT prefix of Greece is EL, and that is what
         // P_5A must hold.
         Buyer(*d, "Etaireia", "123456789", "GR");
         Line(*d, QStringLiteral("Usługa"), "godz.", 1, "100", "0.23", true);
         return d;
       },
       {"<tns:P_5A>EL</tns:P_5A>", "<tns:P_5B>123456789</tns:P_5B>"},
       {}},
      {"margin, travel agencies",
       [](JpkFa &t) {
         auto d = t.Doc<TDokFakturaMarza>(32, "FM/1");
         // The procedure picks the element: 0 sets P_106E_2 for travel agencies, while 2 and 3 in
         // the cases below set P_106E_3 and name the goods in P_106E_3A. The rate -3 gives no rate
         // group and no P_12, so the sale of 2 x 1 500.00 shows in P_15 alone.
         d->SetProceduraMarzy(0);
         Line(*d, QStringLiteral("Wycieczka"), "os.", 2, "1500", "-3", true);
         return std::unique_ptr<TDokSprzedazy>(d.release());
       },
       {"<tns:P_106E_2>true</tns:P_106E_2>", "<tns:P_106E_3>false</tns:P_106E_3>",
        "<tns:P_15>3000.00</tns:P_15>", "<tns:P_19>false</tns:P_19>"},
       {"P_106E_3A", "P_12", "P_13_"}},
      {"margin, works of art",
       [](JpkFa &t) {
         auto d = t.Doc<TDokFakturaMarza>(32, "FM/2");
         d->SetProceduraMarzy(2);
         Line(*d, QStringLiteral("Obraz"), "szt.", 1, "800", "-3");
         return std::unique_ptr<TDokSprzedazy>(d.release());
       },
       {"<tns:P_106E_2>false</tns:P_106E_2>", "<tns:P_106E_3>true</tns:P_106E_3>",
        "<tns:P_106E_3A>procedura marży - dzieła sztuki</tns:P_106E_3A>"},
       {}},
      {"margin e-invoice, collectibles",
       [](JpkFa &t) {
         // The e-invoice's margin class is another type than the one above, but the same procedure
         // numbers have to give the same texts.
         auto d = t.Doc<TDokKSeFFakturaMarza>(505, "FM/3");
         d->SetProceduraMarzy(3);
         Line(*d, QStringLiteral("Moneta"), "szt.", 1, "300", "-3");
         return std::unique_ptr<TDokSprzedazy>(d.release());
       },
       {"<tns:P_106E_3A>procedura marży - przedmioty kolekcjonerskie i antyki</tns:P_106E_3A>"},
       {}},
      // 3 x 1 000.00 exported, 1 000.00 paid in advance: 2 000.00 left at 0 %.
      {"export settlement names its advances",
       [](JpkFa &t) {
         auto zal = t.Doc<TDokKSeFBase>(653, "FZEX/1");
         Buyer(*zal, "Acme Inc.", "US-123", "US");
         Line(*zal, QStringLiteral("Regał"), "szt.", 3, "1000", "-0.3");
         zal->SetWielkoscZaliczki(C("1000"));
         // The second advance has no lines and no amount: it adds its number to the list and
         // leaves the 2 000.00 as they are.
         auto zal2 = t.Doc<TDokKSeFBase>(653, "FZEX/2");
         auto d = t.Doc<TDokKSeFBase>(703, "FREX/1");
         // Assign() takes over the lines and the first advance; the second is added after it,
         // which gives the order "FZEX/1, FZEX/2".
         d->Assign(*zal);
         d->AddFakturaZaliczkowa(*zal2);
         return std::unique_ptr<TDokSprzedazy>(d.release());
       },
       {"<tns:P_13_6>2000.00</tns:P_13_6>", "<tns:P_15>2000.00</tns:P_15>",
        "<tns:RodzajFaktury>VAT</tns:RodzajFaktury>\r\n"
        "  <tns:NrFaZaliczkowej>FZEX/1, FZEX/2</tns:NrFaZaliczkowej>"},
       {"P_13_1"}},
      // OSS: taxed in the consumer's state, all of it in the group of sales
      // outside the country; the lines' rates as not taxed at home.
      {"OSS sale in EUR to a Czech consumer at 10 % and 7 %",
       [](JpkFa &t) { return t.OssSale(504); },
       {"<tns:P_13_5>1500.00</tns:P_13_5>\r\n  <tns:P_14_5>120.00</tns:P_14_5>\r\n"
        "  <tns:P_15>1620.00</tns:P_15>",
        "<tns:P_12>np</tns:P_12>\r\n  <tns:P_12_XII>7</tns:P_12_XII>",
        "<tns:P_12>np</tns:P_12>\r\n  <tns:P_12_XII>10</tns:P_12_XII>"},
       {"P_13_1", "P_13_2", "P_14_2", "P_14_5W", "<tns:P_12>7<", "<tns:P_12>10<"}},
      {"its correction (550) raising the 7 % line by 1 000.00",
       [](JpkFa &t) { return Correction(550, *t.OssSale(504), Quantity(2)); },
       {"<tns:P_13_5>1000.00</tns:P_13_5>\r\n  <tns:P_14_5>70.00</tns:P_14_5>\r\n"
        "  <tns:P_15>1070.00</tns:P_15>",
        "<tns:P_8B>-1</tns:P_8B>\r\n  <tns:P_9A>1000</tns:P_9A>\r\n  <tns:P_11>-1000</tns:P_11>\r\n"
        "  <tns:P_12>np</tns:P_12>"},
       {"P_13_2", "P_14_2", "<tns:P_12>7<"}},
      // An advance of 540.00 of the 1 620.00: a third.
      {"OSS advance (654)",
       [](JpkFa &t) { return t.OssSale(654); },
       {"<tns:P_13_5>500.00</tns:P_13_5>\r\n  <tns:P_14_5>40.00</tns:P_14_5>\r\n"
        "  <tns:P_15>540.00</tns:P_15>"},
       {"P_13_2", "<tns:P_12>7<"}},
      {"its correction (551) to 1 080.00",
       [](JpkFa &t) { return Correction(551, *t.OssSale(654), AdvanceOf("1080")); },
       {"<tns:P_13_5>500.00</tns:P_13_5>\r\n  <tns:P_14_5>40.00</tns:P_14_5>\r\n"
        "  <tns:P_15>540.00</tns:P_15>"},
       {"P_13_2"}},
      {"OSS settlement (704), the rest",
       [](JpkFa &t) { return t.OssSettlement(); },
       {"<tns:P_13_5>1000.00</tns:P_13_5>\r\n  <tns:P_14_5>80.00</tns:P_14_5>\r\n"
        "  <tns:P_15>1080.00</tns:P_15>"},
       {"P_13_2", "<tns:P_12>7<"}},
      // The rest after the advance grows from 1 080.00 to 2 150.00.
      {"its correction (552) raising the 7 % line by 1 000.00",
       [](JpkFa &t) { return Correction(552, *t.OssSettlement(), Quantity(2)); },
       {"<tns:P_14_5>", "<tns:P_15>1070.00</tns:P_15>"},
       {"P_13_2", "<tns:P_12>7<"}},
      {"bill without VAT",
       [](JpkFa &t) {
         auto d = t.Doc(20, "R/1");
         // 1.5 x 80 = 120.00 at the exempt rate -1, which goes to P_13_7 and is written as "zw".
         // The quantity keeps its decimal point.
         Line(*d, QStringLiteral("Usługa"), "godz.", 1.5, "80", "-1", true);
         return d;
       },
       {"<tns:P_13_7>120.00</tns:P_13_7>", "<tns:P_19>true</tns:P_19>",
        "<tns:P_19A>Art. 113 ust. 1 i 9 ustawy</tns:P_19A>", "<tns:P_8B>1.5</tns:P_8B>",
        "<tns:P_12>zw</tns:P_12>"},
       {}},
      {"reverse charge and not subject to tax",
       [](JpkFa &t) {
         auto d = t.Doc(30, "FV/OO/1");
         d->SetReverseCharge(true);
         d->SetMechPodzielPlatn(true);
         // Code -4 is the reverse charge, in P_13_4 as 100 x 4 = 400.00 and "oo" on the line; -2
         // is outside the tax, in P_13_5 and "np". Both groups are written with a VAT of 0.00.
         Line(*d, QStringLiteral("Stal"), "kg", 100, "4", "-4");
         Line(*d, QStringLiteral("Doradztwo"), "godz.", 1, "50", "-2", true);
         return d;
       },
       {"<tns:P_13_4>400.00</tns:P_13_4>", "<tns:P_14_4>0.00</tns:P_14_4>",
        "<tns:P_13_5>50.00</tns:P_13_5>", "<tns:P_14_5>0.00</tns:P_14_5>",
        "<tns:P_18>true</tns:P_18>", "<tns:P_18A>true</tns:P_18A>", "<tns:P_12>oo</tns:P_12>",
        "<tns:P_12>np</tns:P_12>"},
       {}},
      {"e-invoice of the cash method, gross prices",
       [](JpkFa &t) {
         auto d = t.Doc(501, "FA/1");
         // The setting is changed on the document's own settings and comes out as P_16.
         d->Stngs().SetBoolean(QStringLiteral("SprzedVATMP"), true);
         // Gross prices put 2 x 61.50 = 123 into P_11A and leave P_11 out, so the control sum of
         // the lines is 0. The groups are still net: 123.00 / 1.23 = 100.00 and 10.80 / 1.08 =
         // 10.00.
         d->SetOdCenBrutto(true);
         Line(*d, QStringLiteral("Towar"), "szt.", 2, "61.50", "0.23");
         Line(*d, QStringLiteral("Usługa"), "godz.", 1, "10.80", "0.08", true);
         return d;
       },
       {"<tns:P_16>true</tns:P_16>", "<tns:P_9B>61.5</tns:P_9B>", "<tns:P_11A>123</tns:P_11A>",
        "<tns:P_13_1>100.00</tns:P_13_1>", "<tns:P_13_2>10.00</tns:P_13_2>",
        "<tns:WartoscWierszyFaktur>0</tns:WartoscWierszyFaktur>"},
       {"P_9A", "<tns:P_11>"}},
      {"22 % and 7 % in the groups of 23 % and 8 %",
       [](JpkFa &t) {
         auto d = t.Doc(30, "FV/22/1");
         // The old rates join the groups of the new ones, but each line is taxed at its own: 23.00
         // + 44.00 = 67.00 and 4.00 + 0.70 = 4.70. With 300.00 and 60.00 net this makes 431.70.
         Line(*d, QStringLiteral("A"), "szt.", 1, "100", "0.23");
         Line(*d, QStringLiteral("B"), "szt.", 1, "200", "0.22");
         Line(*d, QStringLiteral("C"), "szt.", 1, "50", "0.08");
         Line(*d, QStringLiteral("D"), "szt.", 1, "10", "0.07");
         return d;
       },
       {"<tns:P_13_1>300.00</tns:P_13_1>\r\n  <tns:P_14_1>67.00</tns:P_14_1>\r\n"
        "  <tns:P_13_2>60.00</tns:P_13_2>\r\n  <tns:P_14_2>4.70</tns:P_14_2>\r\n"
        "  <tns:P_15>431.70</tns:P_15>"},
       {}},
      {"22 % in EUR: the VAT in złoty too",
       [](JpkFa &t) {
         auto d = t.Doc(30, "FV/22/2");
         d->SetWaluta(QStringLiteral("EUR"));
         d->SetKurs(C("4"));
         Line(*d, QStringLiteral("A"), "szt.", 1, "100", "0.22");
         return d;
       },
       {"<tns:P_13_1>100.00</tns:P_13_1>\r\n  <tns:P_14_1>22.00</tns:P_14_1>\r\n"
        "  <tns:P_14_1W>88.00</tns:P_14_1W>"},
       {}},
      {"texts XML cannot carry, over-long and blank",
       [](JpkFa &t) {
         auto d = t.Doc(30, "FV/T/1");
         // The control characters, U+FFFE and the lone surrogate must vanish without a gap,
         // leaving "Nabywca S.A." before the row of x. The literal is split after \x01 because the
         // "b" that follows would be read as a further hex digit. The name is cut too, and without
         // dots: an x stands right before the closing tag.
         d->Nabywca().SetName(QStringLiteral("Na\x01"
                                             "by\x0Bwca") +
                              QChar(0xFFFE) + QChar(0xD800) + QStringLiteral(" S.A.") +
                              QString(300, u'x'));
         // A blank address leaves P_3B out altogether, as the blank line name below does with P_7.
         d->Nabywca().SetAddress(QStringLiteral("   "));
         Line(*d, QStringLiteral("   "), "szt.", 1, "10", "0.23");
         return d;
       },
       {"<tns:P_3A>Nabywca S.A.xxx", "x</tns:P_3A>\r\n  <tns:P_3C>"},
       {"P_3B", "P_7"}},
      {"long line name",
       [](JpkFa &t) {
         auto d = t.Doc(30, "FV/L/1");
         QString name;
         // Thirty words of nine characters, space included, make 270, too long for P_7. Unlike the
         // name of x alone in a later test, this one has spaces where it could be cut.
         for (int i = 0; i < 30; ++i)
           name += QStringLiteral("Wyraz%1 ").arg(i, 3, 10, QChar(u'0'));
         Line(*d, name.left(300), "szt.", 1, "10", "0.23");
         return d;
       },
       {"...</tns:P_7>"},
       {}},
  };
  for (const FaCase &c : cases) {
    SCOPED_TRACE(c.Name);
    auto d = c.Make(*this);
    const QString s = ValidFile(*d);
    // Margin sales have no rate group, so their groups could not add up to P_15.
    if (!MarginLines(*d))
      for (const QString &r : Invoices(s))
        ExpectGroupsMakeTheTotal(r);
    for (const char *h : c.Has)
      EXPECT_TRUE(s.contains(QString::fromUtf8(h))) << h << "\n" << s.toStdString();
    for (const char *h : c.HasNot)
      EXPECT_FALSE(s.contains(QString::fromUtf8(h))) << h;
  }
}

// A month of every kind, rate and currency, one file for each currency as
// the export writes them: valid, each record's groups making its total.
TEST_F(JpkFa, MonthOfEveryKindRateAndCurrency)
{
  // The month owns the documents; docs below holds plain pointers into it and is filled anew for
  // each currency.
  std::vector<TMonthDoc> month = RandomMonth(20261216, 4);
  for (const char *currency : {"PLN", "EUR", "USD"}) {
    SCOPED_TRACE(currency);
    std::vector<TDokSprzedazy *> docs;
    Currency gross;
    // Documents of kind 10 are left out, and the gross total is added up over the very documents
    // that go into the file.
    for (const TMonthDoc &m : month)
      if (m.Dok->Waluta() == QLatin1String(currency) && m.Dok->DokTyp() != 10) {
        docs.push_back(m.Dok.get());
        gross += m.Dok->ObrotBrutto(StawkaWszystkie);
      }
    const QString s = File(docs, gross);
    ExpectValid(Bytes(s), kFaSchema);
    const QStringList records = Invoices(s);
    // The loop below pairs records with documents by position, so their numbers have to agree
    // first.
    ASSERT_EQ(records.size(), qsizetype(docs.size()));
    for (size_t i = 0; i < docs.size(); ++i) {
      SCOPED_TRACE(docs[i]->DokTyp());
      if (!MarginLines(*docs[i]))
        ExpectGroupsMakeTheTotal(records[int(i)]);
    }
    // The month must therefore have a line outside the tax in each of the three currencies.
    EXPECT_TRUE(s.contains(QStringLiteral("<tns:P_12>np</tns:P_12>")));
  }
}

TEST_F(JpkFa, LongNameIsShortenedTo255)
{
  auto d = Doc(30, "FV/L/1");
  Line(*d, QString(300, u'x'), "szt.", 1, "10", "0.23");
  TDokExportContext ctx = Ctx(TDokExportFileType::ftJPKFA, 4);
  // Asks for the record of one line directly, without a file around it or a check by the schema.
  const QString row = MakeJPKFADokRow(*d->Towary().Items(0), false, *d, ctx);
  // 9 is the length of the opening tag, so the name starts right behind it.
  const qsizetype from = row.indexOf(QStringLiteral("<tns:P_7>")) + 9;
  const QString name = row.mid(from, row.indexOf(QStringLiteral("</tns:P_7>")) - from);
  // 251 characters and three dots, 254 in all, are left of the 300.
  EXPECT_EQ(name, QString(251, u'x') + QStringLiteral("..."));
}

// A bilingual invoice's unit is written in both languages only where the
// line has its unit 2: one without it gives its unit once, not unit 1 twice.
TEST_F(JpkFa, AUnitIsBilingualOnlyWithItsUnit2)
{
  auto d = Doc(30, "FV/J/1");
  d->SetJezyk(4);
  Line(*d, "Karton", "karton", 1, "10", "0.23");
  // Line() gives back the line it added, and this one alone gets a unit 2.
  Line(*d, "Skrzynia", "szt.", 1, "10", "0.23")->SetJM(2, "pcs");
  TDokExportContext ctx = Ctx(TDokExportFileType::ftJPKFA, 4);
  const auto unit = [&](int i) {
    const QString row = MakeJPKFADokRow(*d->Towary().Items(i), false, *d, ctx);
    const qsizetype from = row.indexOf(QStringLiteral("<tns:P_8A>")) + 10;
    return row.mid(from, row.indexOf(QStringLiteral("</tns:P_8A>")) - from);
  };
  EXPECT_EQ(unit(0), "karton");
  // The foreign unit comes first, the Polish one after it in brackets.
  EXPECT_EQ(unit(1), "pcs (szt.)");
}

TEST_F(JpkFa, LegacyCorrectionWritesBeforeAndAfterLines)
{
  auto src = Doc(30, "FV/1/2024");
  Line(*src, QStringLiteral("A"), "szt.", 2, "100", "0.23");
  Line(*src, QStringLiteral("B"), "szt.", 1, "50", "0.23");
  Line(*src, QStringLiteral("C"), "szt.", 4, "10", "0.23");
  auto kor = Doc<TDokFakturaKor>(230, "FK/1/2024");
  kor->Assign(*src);
  // Set once more after Assign(), which took over an invoice with a number of its own.
  kor->SetNumer(QStringLiteral("FK/1/2024"));
  kor->Towary().Items(1)->SetIlosc(3);

  int rows = 0;
  Currency sum;
  const QString s = File({kor.get()}, kor->ObrotBrutto(StawkaWszystkie), &rows, &sum);
  ExpectValid(Bytes(s), kFaSchema);
  // Three lines before and three after: A and C are written twice although only B changed.
  EXPECT_EQ(rows, 6);
  // 390.00 after less 290.00 before.
  EXPECT_EQ(sum, C("100"));
  EXPECT_EQ(s.count(QStringLiteral("<tns:FakturaWiersz>")), 6);
  // The state before is written with the quantity and the value negated and the price left
  // positive; the state after, checked next, has its plain values.
  EXPECT_TRUE(s.contains(QStringLiteral("<tns:P_8B>-2</tns:P_8B>\r\n  <tns:P_9A>100</tns:P_9A>"
                                        "\r\n  <tns:P_11>-200</tns:P_11>")));
  EXPECT_TRUE(s.contains(QStringLiteral("<tns:P_8B>3</tns:P_8B>\r\n  <tns:P_9A>50</tns:P_9A>"
                                        "\r\n  <tns:P_11>150</tns:P_11>")));
  EXPECT_TRUE(s.contains(QStringLiteral("<tns:P_13_1>100.00</tns:P_13_1>")));
  // No reason was set, and for this class of correction a standing text takes its place.
  EXPECT_TRUE(s.contains(QStringLiteral("<tns:RodzajFaktury>KOREKTA</tns:RodzajFaktury>\r\n"
                                        "  <tns:PrzyczynaKorekty>/nie określono lub podano w polu "
                                        "uwag/</tns:PrzyczynaKorekty>")));
  // The corrected invoice's number may stand alone or be followed by something in brackets; both
  // forms are accepted.
  EXPECT_TRUE(s.contains(QStringLiteral("FV/1/2024</tns:NrFaKorygowanej>")) ||
              s.contains(QStringLiteral("FV/1/2024 (")))
      << s.toStdString();
}

TEST_F(JpkFa, EInvoiceCorrectionReason)
{
  auto src = Doc<TDokKSeFBase>(501, "FA/1/2024");
  Line(*src, QStringLiteral("A"), "szt.", 2, "100", "0.23");
  auto kor = Doc<TDokKSeFKorekta>(550, "FK/1/2024");
  kor->Assign(*src);
  kor->SetNumer(QStringLiteral("FK/1/2024"));
  kor->SetDotyczyNr(QStringLiteral("FA/1/2024"));
  kor->Towary().Items(0)->SetIlosc(1);
  // Each pair is a reason and the stretch of the file it must give. In the second, NrFaKorygowanej
  // follows RodzajFaktury at once, which shows that no empty element was written.
  const std::pair<const char *, const char *> reasons[] = {
      {"Zwrot & rabat", "<tns:PrzyczynaKorekty>Zwrot &amp; rabat</tns:PrzyczynaKorekty>\r\n"
                        "  <tns:NrFaKorygowanej>FA/1/2024</tns:NrFaKorygowanej>"},
      // Refused empty by the schema: left out.
      {"", "<tns:RodzajFaktury>KOREKTA</tns:RodzajFaktury>\r\n"
           "  <tns:NrFaKorygowanej>FA/1/2024</tns:NrFaKorygowanej>"}};
  for (const auto &[reason, expected] : reasons) {
    // The same correction is used for both reasons; nothing else in it changes between the files.
    kor->SetPrzyczynaKorekty(QString::fromUtf8(reason));
    int rows = 0;
    Currency sum;
    const QString s = File({kor.get()}, kor->ObrotBrutto(StawkaWszystkie), &rows, &sum);
    ExpectValid(Bytes(s), kFaSchema);
    EXPECT_TRUE(s.contains(QString::fromUtf8(expected))) << s.toStdString();
    EXPECT_EQ(rows, 2);
    // 200.00 before, negated, and 100.00 after, from the two line records.
    EXPECT_EQ(sum, C("-100"));
  }
}

// The form requires at least one line record: documents without lines give a
// file the schema refuses (so the export writes none).
TEST_F(JpkFa, DocumentsWithoutLinesCannotValidate)
{
  auto d = Doc(30, "FV/0/2024");
  const QString s = File({d.get()}, Currency());
  EXPECT_FALSE(s.contains(QStringLiteral("<tns:FakturaWiersz>")));
  // Returns the errors instead of failing the test, as they are what is expected here.
  const std::vector<std::string> errors = kwtest::JpkSchemaErrors(Bytes(s), kFaSchema);
  ASSERT_FALSE(errors.empty());
  // The first error names the control record of the lines, since it turns up where the schema
  // still wants a line.
  EXPECT_NE(errors.front().find("FakturaWierszCtrl"), std::string::npos) << errors.front();
}

} // namespace
