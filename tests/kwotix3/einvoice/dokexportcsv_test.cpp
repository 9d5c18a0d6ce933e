// CSV rows of documents built in memory, under the PLN format with a decimal
// comma.
#include "core/formatsettings.h"
#include "einvoice/dokexportcsv.h"
#include "einvoice/jpkfa.h"
#include "kwotix3/einvoice/jpkfixture.h"

namespace {

using namespace jpkfix;

// Base of the CSV tests: SetUp puts the number format the expected texts rely on into the
// program-wide FormatSettings, and TearDown restores it. Row, CsvCtx and Invoice supply the list
// row, the export context and the document that CsvDokSummary and CsvDokLines turn into text.
class DokCsv : public JpkTest
{
public:
  void SetUp() override
  {
    JpkTest::SetUp();
    // FormatSettings() hands out a reference to shared state, so the copy must be taken before the
    // first change; otherwise TearDown would put the test's own comma back and later tests would
    // inherit it.
    Saved = FormatSettings();
    TFormatSettings &fs = FormatSettings();
    fs.DecimalSeparator = u',';
    fs.ThousandSeparator = u' ';
    fs.CurrencyString = QStringLiteral("zł");
    fs.CurrencyFormat = 3;
    fs.NegCurrFormat = 8;
  }
  void TearDown() override
  {
    FormatSettings() = Saved;
    JpkTest::TearDown();
  }
  static TDokExportRow Row()
  {
    TDokExportRow r;
    r.DokId = 12;
    r.Guid = QStringLiteral("{G}");
    r.DokTyp = 30;
    r.DokTypName = QStringLiteral("Faktura VAT");
    r.Numer = QStringLiteral("FV/1/2024");
    r.JezykName = QStringLiteral("polski");
    r.DataWyst = QDate(2024, 1, 10);
    r.KontrId = 5;
    r.KontrNip = QStringLiteral("7010002137");
    r.KontrSymbol = QStringLiteral("NAB");
    r.KontrNazwa = QStringLiteral("Nabywca S.A.");
    r.Termin = QDate(2024, 1, 24);
    r.Waluta = QStringLiteral("PLN");
    // 123.4 is unlike the 300,00 total of Invoice(), so a row that shows 123,4 proves the amount
    // came from here and was not computed from the lines.
    r.DoZaplaty = C("123.4");
    r.PozDoZapl = C("0");
    return r;
  }
  static TDokExportContext CsvCtx(const char *sep, const char *repl)
  {
    TDokExportContext ctx;
    ctx.CellSeparator = QString::fromLatin1(sep);
    ctx.LineBreakRepl = QString::fromLatin1(repl);
    return ctx;
  }
  std::unique_ptr<TDokSprzedazy> Invoice()
  {
    auto d = Doc(30, "FV/1/2024");
    // 2 × 100 = 200 net, 46 VAT at 23 %, 246 gross; the next line is 50 net, 4 VAT at 8 %, 54
    // gross. Together: 250 net, 50 VAT, 300 gross.
    Line(*d, QStringLiteral("Usługa A"), "godz.", 2, "100", "0.23", true);
    Line(*d, QStringLiteral("Książka"), "szt.", 1, "50", "0.08");
    return d;
  }
  // The fields of a row (no quoted separators in the cases that use it).
  static QStringList Fields(const QString &row, const QString &sep)
  {
    QString r = row;
    EXPECT_TRUE(r.endsWith(QStringLiteral("\r\n")));
    r.chop(2);
    return r.split(sep);
  }

  TFormatSettings Saved;
};

// The 26 fields that open both kinds of row. Row() sets neither the sale date nor the address, so
// they come from the document. The trailing separator lets the totals or the line's fields follow
// directly.
const char kDocPart[] = "12;{G};30;Faktura VAT;FV/1/2024;0;polski;2024-01-10;2024-01-09;;5;"
                        "7010002137;NAB;Nabywca S.A.;\"ul. Długa 1 00-002 Warszawa\";PL;-1;;;;;"
                        "2024-01-24;PLN;;123,4;0;";

TEST_F(DokCsv, HeadersOfBothLayouts)
{
  TDokExportContext ctx = CsvCtx(".", "");
  ctx.DokContent = true;
  // Never quoted, though the names hold the separator.
  EXPECT_EQ(CsvHeader(ctx),
            QStringLiteral("ID.GUID.Typ.DokTyp.Numer.Język.Język S.Data wyst..Data sprz..Nr zam.."
                           "ID Nab..NIP Nab..Symb. Nab..Nazwa Nab..Adres Nab..Kraj Nab..ID Odb.."
                           "NIP Odb..Nazwa Odb..Adres Odb..Kraj Odb..Termin pł..Waluta.Kurs."
                           "Do zapł..Pozostało.ID tow..Symbol.Nazwa.PKWIU.Stawka VAT.J.M.."
                           "Cena jedn..Ilość.Wartość netto.Wartość brutto.Kwota VAT\r\n"));
  ctx.CellSeparator = QStringLiteral(";");
  ctx.DokContent = false;
  const QString sums = CsvHeader(ctx);
  // 26 shared columns and 17 totals make 43; with DokContent on, 11 line columns replace the
  // totals, which gives 37.
  EXPECT_EQ(Fields(sums, QStringLiteral(";")).size(), 43);
  EXPECT_TRUE(sums.endsWith(QStringLiteral(
      ";Pozostało;Ob. brutto;Ob. netto;Kwota VAT;Ob. bez VAT;ZW netto.;NP netto;Odwr. obc.;"
      "0% netto;23% brutto;23% netto;23% VAT;8% brutto;8% netto;8% VAT;5% brutto;5% netto;"
      "5% VAT\r\n")));
  ctx.DokContent = true;
  EXPECT_EQ(Fields(CsvHeader(ctx), QStringLiteral(";")).size(), 37);
}

TEST_F(DokCsv, SummaryAndLineRows)
{
  auto d = Invoice();
  const TDokExportContext ctx = CsvCtx(";", " ");
  EXPECT_EQ(CsvDokSummary(d.get(), Row(), ctx),
            QString::fromUtf8(kDocPart) +
                QStringLiteral("300,00;250,00;50,00;0,00;0,00;0,00;0,00;0,00;246,00;200,00;"
                               "46,00;54,00;50,00;4,00;0,00;0,00;0,00\r\n"));
  // The document part is repeated for each of the two lines. Amounts get two decimals here, while
  // the quantity is written without padding, as 2.
  EXPECT_EQ(CsvDokLines(d.get(), Row(), ctx),
            QString::fromUtf8(kDocPart) +
                QStringLiteral("7;S;Usługa A;;0,23;godz.;100,00;2;200,00;246,00;46,00\r\n") +
                QString::fromUtf8(kDocPart) +
                QStringLiteral("7;S;Książka;;0,08;szt.;50,00;1;50,00;54,00;4,00\r\n"));
  EXPECT_EQ(Fields(CsvDokSummary(d.get(), Row(), CsvCtx("|", " ")), QStringLiteral("|")).size(),
            43);
}

TEST_F(DokCsv, CommaSeparatorQuotesEveryDecimal)
{
  auto d = Doc(30, "FV/2/2024");
  d->SetWaluta(QStringLiteral("EUR"));
  d->SetKurs(C("4.2345"));
  Line(*d, QStringLiteral("Towar"), "kg", 1.5, "1234.50", "0.23");
  TDokExportRow row = Row();
  row.Waluta = QStringLiteral("EUR");
  // A field is quoted when its text holds the separator, so the same 1,5 is quoted here and bare
  // in the semicolon row below. The 0 and the 7 have no comma and stay bare here too.
  const QString comma = CsvDokLines(d.get(), row, CsvCtx(",", " "));
  // 1.5 × 1234.50 = 1851.75; VAT 425.90; gross 2277.65.
  EXPECT_TRUE(comma.contains(QStringLiteral(",EUR,\"4,2345\",\"123,4\",0,7,S,Towar,,\"0,23\",kg,"
                                            "\"1 234,50\",\"1,5\",\"1 851,75\",\"2 277,65\","
                                            "\"425,90\"\r\n")))
      << comma.toStdString();
  const QString semi = CsvDokLines(d.get(), row, CsvCtx(";", " "));
  EXPECT_TRUE(semi.contains(QStringLiteral(";EUR;4,2345;123,4;0;7;S;Towar;;0,23;kg;1 234,50;1,5;"
                                           "1 851,75;2 277,65;425,90\r\n")))
      << semi.toStdString();
  // Only the address (its line break) is quoted.
  EXPECT_EQ(semi.count(u'"'), 2);
}

// A text with a line break is quoted even after LineBreakRepl has removed the break. An empty
// replacement keeps the breaks but writes them as CRLF, and LF followed by CR counts as one break,
// not two.
TEST_F(DokCsv, QuotingOfTexts)
{
  const struct
  {
    const char *Sep, *Repl, *Name, *Field;
  } cases[] = {
      {";", " ", "a\"b", "\"a\"\"b\""},
      {";", " ", "a;b", "\"a;b\""},
      {",", " ", "a;b", "a;b"},
      {";", " ", "l1\r\nl2", "\"l1 l2\""},
      {";", "", "l1\n\rl2", "\"l1\r\nl2\""},
      {";", "", "l1\rl2\nl3", "\"l1\r\nl2\r\nl3\""},
      {";", ", ", "l1\nl2", "\"l1, l2\""},
      {"\t", " ", "a;b", "a;b"},
  };
  for (const auto &c : cases) {
    auto d = Invoice();
    d->Odbiorca().SetName(QString::fromUtf8(c.Name));
    const QString sep = QString::fromLatin1(c.Sep);
    const QString row = CsvDokSummary(d.get(), Row(), CsvCtx(c.Sep, c.Repl));
    // The recipient's name is the 19th field; the 20th (its address) is empty.
    const QString needle = sep + QStringLiteral("-1") + sep + sep + QString::fromUtf8(c.Field) +
                           sep + sep + sep + QStringLiteral("2024-01-24");
    EXPECT_TRUE(row.contains(needle)) << c.Name << "\n" << row.toStdString();
  }
}

TEST_F(DokCsv, KindsWithoutVatAndExchangeRate)
{
  // A receipt without VAT: net is the gross, no VAT.
  auto p = Doc(11, "P/1");
  // 81.30 × 1.23 = 99.999, rounded to 100.00: the net column must repeat this gross and not show
  // 81,30.
  Line(*p, QStringLiteral("Towar"), "szt.", 1, "81.30", "0.23");
  const QStringList sp = Fields(CsvDokSummary(p.get(), Row(), CsvCtx(";", " ")), ";");
  // Asserted first because mid(26, 3) below skips the 26 document fields by position to reach
  // gross, net and VAT.
  ASSERT_EQ(sp.size(), 43);
  EXPECT_EQ(sp.mid(26, 3), QStringList({"100,00", "100,00", "0,00"}));
  // An e-invoice counts its VAT whatever its lines.
  auto e = Doc(501, "FA/1");
  Line(*e, QStringLiteral("Towar"), "szt.", 1, "100", "0.23");
  const QStringList se = Fields(CsvDokSummary(e.get(), Row(), CsvCtx(";", " ")), ";");
  EXPECT_EQ(se.mid(26, 3), QStringList({"123,00", "100,00", "23,00"}));
  EXPECT_FALSE(CsvDokTypeWithoutVat(501));
  EXPECT_TRUE(CsvDokTypeWithoutVat(233));
  // "Kurs": empty for PLN and for a foreign document without a rate.
  EXPECT_EQ(se[23], QString());
  // Row() still says PLN, so the rate column follows the currency and rate of the document.
  e->SetWaluta(QStringLiteral("EUR"));
  EXPECT_EQ(Fields(CsvDokSummary(e.get(), Row(), CsvCtx(";", " ")), ";")[23], QString());
  e->SetKurs(C("4.2"));
  EXPECT_EQ(Fields(CsvDokSummary(e.get(), Row(), CsvCtx(";", " ")), ";")[23], "4,20");
}

TEST_F(DokCsv, NoLinesGiveOnlyTheSummaryRow)
{
  auto d = Doc(30, "FV/0/2024");
  const TDokExportContext ctx = CsvCtx(";", " ");
  // No lines means an empty string, without even a line end, while the summary keeps its 43
  // fields. A null document gives an empty string from both functions.
  EXPECT_EQ(CsvDokLines(d.get(), Row(), ctx), QString());
  EXPECT_EQ(Fields(CsvDokSummary(d.get(), Row(), ctx), ";").size(), 43);
  EXPECT_EQ(CsvDokLines(nullptr, Row(), ctx), QString());
  EXPECT_EQ(CsvDokSummary(nullptr, Row(), ctx), QString());
}

TEST_F(DokCsv, JpkNumbersIgnoreTheLocale)
{
  auto d = Invoice();
  // Items counts from 0, so this is the second line: 1.5 × 50 = 75 net. The 23 % total stays 2 ×
  // 100 = 200.00. The fixture's decimal comma is in force, yet the XML must use a dot.
  d->Towary().Items(1)->SetIlosc(1.5);
  TDokExportContext ctx = Ctx(TDokExportFileType::ftJPKFA, 4);
  EXPECT_TRUE(MakeJPKFADokRecord(*d, 4, ctx).contains(QStringLiteral("<tns:P_13_1>200.00<")));
  int rows = 0;
  Currency sum;
  const QString r = MakeJPKFADokRows(*d, 4, rows, sum, ctx);
  EXPECT_TRUE(r.contains(QStringLiteral("<tns:P_8B>1.5</tns:P_8B>"))) << r.toStdString();
  EXPECT_TRUE(r.contains(QStringLiteral("<tns:P_11>75</tns:P_11>")));
}

} // namespace
