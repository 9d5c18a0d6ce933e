/*
 * Pins the text that frames a JPK file, from header to footer, and the checks such a file goes
 * through before it counts as valid. Tests of the header start from one seller and period in
 * FaContext, change their own copy and compare what MakeJPKHeader returns; number, text, element
 * and indent helpers are tried on plain contexts. Header and footer joined make a complete V7
 * file, which goes with a byte-order mark to xmllint, to JPKSchemaCheck and, in pieces, to
 * TJPKSchemaStream, and the three have to agree. The last tests cover how a schema fault is placed
 * and worded. No state passes from one test to another.
 */
#include "einvoice/jpkframe.h"
#include "einvoice/jpkschema.h"

#include "core/exception.h"

#include "support/jpkschema.h"
#include "support/testenv.h"

#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The seller's values are picked to need work from the header: characters to escape, a line break,
// a prefixed tax number, an office code shorter than its field. Street, flat and LineBreakRepl
// stay unset, and tests rely on that, so setting one here changes what they check.
TDokExportContext FaContext()
{
  TDokExportContext ctx;
  ctx.FileType = TDokExportFileType::ftJPKFA;
  ctx.Variant = 4;
  ctx.FromDate = QDate(2024, 1, 1);
  ctx.ToDate = QDate(2024, 1, 31);
  ctx.CreatedAt = QDateTime(QDate(2024, 2, 3), QTime(10, 5, 7));
  ctx.Seller.SprzedNazwa = QStringLiteral("Firma \"ABC\" & S-ka\r\nsp. z o.o.");
  // The country prefix is expected to go: the headers below carry 5260250274 alone.
  ctx.Seller.SprzedNIP = QStringLiteral("PL5260250274");
  // Comes out padded to four digits, as 0271.
  ctx.Seller.SprzedUrzadSkarbowy = 271;
  ctx.Seller.SprzedKodKraju = QStringLiteral("PL");
  ctx.Seller.SprzedWojewodztwo = QStringLiteral("mazowieckie");
  ctx.Seller.SprzedPowiat = QStringLiteral("Warszawa");
  // An empty Gmina still gets its element, with nothing inside, whereas an unset street or flat
  // gets no element.
  ctx.Seller.SprzedGmina = QString();
  ctx.Seller.SprzedNrDomu = QStringLiteral("5");
  ctx.Seller.SprzedMiejscowosc = QStringLiteral("Warszawa");
  ctx.Seller.SprzedKodPocztowy = QStringLiteral("00-001");
  return ctx;
}

// Compares the whole header, so a changed space, line ending or element order fails here even
// where the XML would mean the same.
TEST(JPKFrame, FaHeaderIsByteExact)
{
  TDokExportContext ctx = FaContext();
  // CR LF is replaced as one break: the name becomes "S-ka,sp. z o.o." with a single comma, not
  // two.
  ctx.LineBreakRepl = QStringLiteral(",");
  const QString expected = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<tns:JPK\r\n"
      "  xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\r\n"
      "  xmlns:tns=\"http://jpk.mf.gov.pl/wzor/2022/02/17/02171/\"\r\n"
      "  "
      "xmlns:etd=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2018/08/24/eD/DefinicjeTypy/"
      "\">\r\n"
      "\r\n"
      "<tns:Naglowek>\r\n"
      "  <tns:KodFormularza kodSystemowy=\"JPK_FA (4)\" "
      "wersjaSchemy=\"1-0\">JPK_FA</tns:KodFormularza>\r\n"
      "  <tns:WariantFormularza>4</tns:WariantFormularza>\r\n"
      "  <tns:CelZlozenia>1</tns:CelZlozenia>\r\n"
      "  <tns:DataWytworzeniaJPK>2024-02-03T10:05:07</tns:DataWytworzeniaJPK>\r\n"
      "  <tns:DataOd>2024-01-01</tns:DataOd>\r\n"
      "  <tns:DataDo>2024-01-31</tns:DataDo>\r\n"
      "  <tns:KodUrzedu>0271</tns:KodUrzedu>\r\n"
      "</tns:Naglowek>\r\n"
      "\r\n"
      "<tns:Podmiot1>\r\n"
      "  <tns:IdentyfikatorPodmiotu>\r\n"
      "    <tns:NIP>5260250274</tns:NIP>\r\n"
      "    <tns:PelnaNazwa>Firma &quot;ABC&quot; &amp; S-ka,sp. z o.o.</tns:PelnaNazwa>\r\n"
      "  </tns:IdentyfikatorPodmiotu>\r\n"
      "  <tns:AdresPodmiotu>\r\n"
      "    <etd:KodKraju>PL</etd:KodKraju>\r\n"
      "    <etd:Wojewodztwo>mazowieckie</etd:Wojewodztwo>\r\n"
      "    <etd:Powiat>Warszawa</etd:Powiat>\r\n"
      "    <etd:Gmina></etd:Gmina>\r\n"
      "    <etd:NrDomu>5</etd:NrDomu>\r\n"
      "    <etd:Miejscowosc>Warszawa</etd:Miejscowosc>\r\n"
      "    <etd:KodPocztowy>00-001</etd:KodPocztowy>\r\n"
      "  </tns:AdresPodmiotu>\r\n"
      "</tns:Podmiot1>\r\n");
  EXPECT_EQ(MakeJPKHeader(ctx).toStdString(), expected.toStdString());
  // The footer brings its own leading CR LF, so whatever is written before it need not add a blank
  // line.
  EXPECT_EQ(MakeJPKFooter(ctx), QStringLiteral("\r\n</tns:JPK>\r\n"));
}

TEST(JPKFrame, V7HeaderByVariant)
{
  struct Case
  {
    TDokExportFileType Type;
    int Variant;
    const char *Code;
    const char *Version;
    const char *Ns;
  };
  const Case cases[] = {
      {TDokExportFileType::ftJPKV7K, 1, "JPK_V7K (1)", "1-2E",
       "http://crd.gov.pl/wzor/2020/05/08/9394/"},
      {TDokExportFileType::ftJPKV7M, 2, "JPK_V7M (2)", "1-0E",
       "http://crd.gov.pl/wzor/2021/12/27/11148/"},
      {TDokExportFileType::ftJPKV7K, 3, "JPK_V7K (3)", "1-0E",
       "http://crd.gov.pl/wzor/2025/12/19/14089/"},
  };
  for (const Case &c : cases) {
    TDokExportContext ctx = FaContext();
    ctx.FileType = c.Type;
    ctx.Variant = c.Variant;
    // Only the end date moves, while FromDate stays in January 2024. The expected Rok 2026 and
    // Miesiac 3 therefore show that both come from ToDate, and that the month has no leading zero.
    ctx.ToDate = QDate(2026, 3, 31);
    ctx.SystemName = QStringLiteral("kwotix3");
    ctx.SystemVersion = QStringLiteral("3.1.0");
    const QString h = MakeJPKHeader(ctx);
    const QString ns = QString::fromLatin1(c.Ns);
    // One arg call fills both %1 places, since QString replaces every occurrence of the lowest
    // marker. The namespace stands twice, first as the name and then as the start of the schema's
    // location.
    EXPECT_TRUE(
        h.contains(QStringLiteral("  xsi:schemaLocation=\"%1 %1schemat.xsd\">\r\n").arg(ns)))
        << c.Code;
    // Code and version go in through a single two-string call, which fills %1 and %2 in one pass;
    // the variant then takes %3, the lowest marker left.
    EXPECT_TRUE(h.contains(
        QStringLiteral("  <tns:KodFormularza kodSystemowy=\"%1\" wersjaSchemy=\"%2\">"
                       "JPK_VAT</tns:KodFormularza>\r\n"
                       "  <tns:WariantFormularza>%3</tns:WariantFormularza>\r\n"
                       "  <tns:DataWytworzeniaJPK>2024-02-03T10:05:07</tns:DataWytworzeniaJPK>\r\n"
                       "  <tns:NazwaSystemu>kwotix3 wer. 3.1.0</tns:NazwaSystemu>\r\n"
                       "  <tns:CelZlozenia poz=\"P_7\">1</tns:CelZlozenia>\r\n"
                       "  <tns:KodUrzedu>0271</tns:KodUrzedu>\r\n"
                       "  <tns:Rok>2026</tns:Rok>\r\n"
                       "  <tns:Miesiac>3</tns:Miesiac>\r\n")
            .arg(QString::fromLatin1(c.Code), QString::fromLatin1(c.Version))
            .arg(c.Variant)))
        << c.Code << h.toStdString();
    // Line breaks kept as CR LF when no replacement is set; quotes escaped, not doubled.
    EXPECT_TRUE(h.contains(
        QStringLiteral("<tns:Podmiot1 rola=\"Podatnik\">\r\n  <tns:OsobaNiefizyczna>\r\n"
                       "    <tns:NIP>5260250274</tns:NIP>\r\n"
                       "    <tns:PelnaNazwa>Firma &quot;ABC&quot; &amp; S-ka\r\nsp. z o.o."
                       "</tns:PelnaNazwa>\r\n    <tns:Email>brak@brak.pl</tns:Email>\r\n")));
  }
}

// Covers the set case and the order street, house number, flat. The unset case is in
// FaHeaderIsByteExact, where Gmina is followed directly by NrDomu.
TEST(JPKFrame, StreetAndFlatOnlyWhenSet)
{
  TDokExportContext ctx = FaContext();
  ctx.Seller.SprzedUlica = QStringLiteral("Polna");
  ctx.Seller.SprzedNrLokalu = QStringLiteral("3");
  const QString h = MakeJPKHeader(ctx);
  EXPECT_TRUE(
      h.contains(QStringLiteral("<etd:Ulica>Polna</etd:Ulica>\r\n    <etd:NrDomu>5</etd:NrDomu>\r\n"
                                "    <etd:NrLokalu>3</etd:NrLokalu>")));
}

TEST(JPKFrame, NumberForms)
{
  TDokExportContext ctx;
  // The second part of FromParts counts ten-thousandths, so 1234 and 5000 make 1234.5.
  EXPECT_EQ(JPKMoney(ctx, Currency::FromParts(1234, 5000)), QStringLiteral("1234.50"));
  EXPECT_EQ(JPKMoney(ctx, -Currency::FromInt(12)), QStringLiteral("-12.00"));
  // 50 ten-thousandths are 0.005, half a grosz, and round up to 0.01 rather than down to zero.
  EXPECT_EQ(JPKMoney(ctx, Currency::FromParts(0, 50)), QStringLiteral("0.01"));
  // No thousands separator may appear, whatever the size of the amount.
  EXPECT_EQ(JPKMoney(ctx, Currency::FromInt(1234567)), QStringLiteral("1234567.00"));
  // General numbers keep at most six decimals and drop trailing zeros: 1.23456789 rounds to
  // 1.234568 and 0.0000001 vanishes to 0. The 0.00001 case guards against exponent notation such
  // as 1e-05.
  const std::pair<double, const char *> general[] = {
      {1234.5, "1234.5"},   {0.23, "0.23"},           {100, "100"},     {-3, "-3"},
      {0.00001, "0.00001"}, {1.23456789, "1.234568"}, {0.0000001, "0"}, {-0.1, "-0.1"}};
  for (const auto &[v, text] : general)
    EXPECT_EQ(JPKGeneral(ctx, v), QString::fromLatin1(text)) << v;
}

// What XML forbids is left out, a pair of surrogates stays one character,
// the cut counts characters and comes before escaping.
TEST(JPKFrame, TextsTheSchemasTake)
{
  // One character outside the basic plane, held by QString as two UTF-16 units.
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
  // A Max of 0 means no cut. With a Max of 3, two emoji and "ab" keep both emoji and the "a",
  // which is three characters but five UTF-16 units. The control-character literals are split
  // because a hex escape would otherwise swallow the next letter: \x01 followed by B reads as
  // \x01B.
  const struct
  {
    QString In;
    int Max;
    QString Out;
  } cases[] = {
      {QStringLiteral("A\x01"
                      "B\x0B"
                      "C\x1F"
                      "D\tE"),
       0, QStringLiteral("ABCD\tE")},
      {QString(QChar(0)) + QStringLiteral("x"), 0, QStringLiteral("x")},
      {QStringLiteral("a") + QChar(0xFFFE) + QChar(0xFFFF) + QStringLiteral("b"), 0,
       QStringLiteral("ab")},
      {QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00), 0,
       QStringLiteral("ab")},
      {emoji + emoji + QStringLiteral("ab"), 3, emoji + emoji + QStringLiteral("a")},
      {QStringLiteral("&&&&"), 2, QStringLiteral("&&")},
  };
  for (const auto &c : cases)
    EXPECT_EQ(JPKText(c.In, c.Max), c.Out) << c.In.toStdString();
  TDokExportContext ctx;
  ctx.LineBreakRepl = QStringLiteral(",");
  // The order of steps shows in the result: the break becomes a comma and \x02 is dropped, leaving
  // "a,<b>&c", seven characters; the cut to six removes the "c"; escaping comes last. Escaping
  // before the cut would spend the six on "a,&lt;", and cutting before the replacement would lose
  // the "&".
  EXPECT_EQ(JPKFreeText(ctx, QStringLiteral("a\r\n\x02<b>&c"), 6),
            QStringLiteral("a,&lt;b&gt;&amp;"));
  EXPECT_TRUE(JPKTextBlank(QStringLiteral(" \t\r\n")));
  EXPECT_FALSE(JPKTextBlank(QStringLiteral(" .")));
  // Only a wholly blank text is refused; spaces around a value are kept as they are.
  EXPECT_EQ(JPKRequiredText("P_2A", QStringLiteral(" x "), 256), QStringLiteral(" x "));
  // Blank covers more than spaces: a null string, control characters that leave nothing once
  // removed, and the ideographic space, zero-width space and byte-order mark, which look empty to
  // a reader.
  for (const QString &blank : {QString(), QStringLiteral("   "), QStringLiteral("\x01\x02"),
                               QString(QChar(0x3000)) + QChar(0x200B) + QChar(0xFEFF)}) {
    try {
      JPKRequiredText("P_2A", blank, 256);
      // Reached only when the call did not throw. It does not end the test, so the remaining
      // blanks are still tried.
      ADD_FAILURE() << blank.toStdString();
    } catch (const Exception &e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Pole P_2A nie może być puste."));
    }
  }
  // The element writers clean their content themselves, so a caller may pass raw text.
  // JPKAppendElement below must give the same form, added to a string the caller holds.
  EXPECT_EQ(JPKElement(ctx, QStringLiteral("tns:P_2A"), QStringLiteral("F\x01V")),
            QStringLiteral("<tns:P_2A>FV</tns:P_2A>\r\n"));
  QString out;
  JPKAppendElement(out, ctx, QLatin1StringView("tns:P_2B"), QStringLiteral("F\x0BV"));
  EXPECT_EQ(out, QStringLiteral("<tns:P_2B>FV</tns:P_2B>\r\n"));
}

// Dates sit on both sides of each change: V7 goes from 1 to 2 with January 2022 and from 2 to 3
// with February 2026. For ftJPKFA even a 2020 date gives 4.
TEST(JPKFrame, VariantByPeriod)
{
  EXPECT_EQ(DokExportVariant(TDokExportFileType::ftCSV, QDate(2024, 1, 1)), 1);
  EXPECT_EQ(DokExportVariant(TDokExportFileType::ftJPKFA, QDate(2020, 1, 1)), 4);
  EXPECT_EQ(DokExportVariant(TDokExportFileType::ftJPKV7M, QDate(2021, 12, 31)), 1);
  EXPECT_EQ(DokExportVariant(TDokExportFileType::ftJPKV7M, QDate(2022, 1, 1)), 2);
  EXPECT_EQ(DokExportVariant(TDokExportFileType::ftJPKV7K, QDate(2026, 1, 31)), 2);
  EXPECT_EQ(DokExportVariant(TDokExportFileType::ftJPKV7K, QDate(2026, 2, 1)), 3);
}

TEST(JPKFrame, IndentNeverGoesNegative)
{
  TDokExportContext ctx;
  ctx.Indent = QStringLiteral(" ");
  // One space is less than a full step of two, so the outdent has to stop at empty instead of
  // cutting past the start.
  JPKOutdent(ctx);
  EXPECT_TRUE(ctx.Indent.isEmpty());
  // Nested writes a single line one step deeper and leaves the context's indent as it was, so no
  // outdent is due after it.
  EXPECT_EQ(JPKLineNested(ctx, QStringLiteral("<a/>")), QStringLiteral("  <a/>\r\n"));
  EXPECT_TRUE(ctx.Indent.isEmpty());
}

} // namespace

namespace {

// A V7 file of the frame alone (no declaration, no register) is complete.
TEST(JPKFrame, V7FrameValidatesAgainstEachShippedSchema)
{
  struct Case
  {
    TDokExportFileType Type;
    int Variant;
    const char *Schema;
    QDate To;
  };
  // Each end date falls in the span its variant serves by the boundaries in VariantByPeriod, and
  // the V7K dates close a quarter.
  const Case cases[] = {
      {TDokExportFileType::ftJPKV7M, 1, "Schemat_JPK_V7M(1)_v1-2E.xsd", QDate(2021, 5, 31)},
      {TDokExportFileType::ftJPKV7K, 1, "Schemat_JPK_V7K(1)_v1-2E.xsd", QDate(2021, 6, 30)},
      {TDokExportFileType::ftJPKV7M, 2, "Schemat_JPK_V7M(2)_v1-0E.xsd", QDate(2023, 5, 31)},
      {TDokExportFileType::ftJPKV7K, 2, "Schemat_JPK_V7K(2)_v1-0E.xsd", QDate(2023, 6, 30)},
      {TDokExportFileType::ftJPKV7M, 3, "Schemat_JPK_V7M(3)_v1-0E.xsd", QDate(2026, 3, 31)},
      {TDokExportFileType::ftJPKV7K, 3, "Schemat_JPK_V7K(3)_v1-0E.xsd", QDate(2026, 6, 30)},
  };
  kwtest::TempDir tmp;
  for (const Case &c : cases) {
    TDokExportContext ctx = FaContext();
    ctx.FileType = c.Type;
    ctx.Variant = c.Variant;
    ctx.ToDate = c.To;
    // Created the day after the period ends, for example 2021-06-01 for May 2021.
    ctx.CreatedAt = QDateTime(c.To.addDays(1), QTime(8, 0, 0));
    ctx.SystemName = QStringLiteral("kwotix3");
    ctx.SystemVersion = QStringLiteral("3.1.0");
    const QString text = MakeJPKHeader(ctx) + MakeJPKFooter(ctx);
    // The same path serves each case; Truncate keeps the tail of a longer earlier file from
    // staying behind the new text.
    const std::filesystem::path file = tmp.path() / "v7.xml";
    QFile f(QString::fromStdString(file.string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("\xEF\xBB\xBF");
    f.write(text.toUtf8());
    // Closing flushes the buffered bytes, without which xmllint could read a shortened file.
    f.close();
    const std::string out = kwtest::JpkXmllint(file, c.Schema);
    // On failure xmllint says "fails to validate", which does not contain "validates", so the
    // search tells the two apart.
    EXPECT_NE(out.find("validates"), std::string::npos) << c.Schema << "\n" << out;
    // The program's own check, against the copy compiled in, agrees.
    EXPECT_EQ(JPKSchemaFileName(c.Type, c.Variant), c.Schema);
    const QByteArray bytes = "\xEF\xBB\xBF" + text.toUtf8();
    const auto fault = JPKSchemaCheck(c.Type, c.Variant, bytes);
    EXPECT_FALSE(fault) << c.Schema << " " << (fault ? fault->Raw.toStdString() : "");
    // Its year one past the schema's last: the header's own field.
    QByteArray late = bytes;
    // Should the pattern ever stop matching, the bytes stay valid and the ASSERT below fails, so a
    // missed replacement cannot pass unnoticed.
    late.replace(QStringLiteral("<tns:Rok>%1<").arg(c.To.year()).toUtf8(), "<tns:Rok>2091<");
    const auto lateFault = JPKSchemaCheck(c.Type, c.Variant, late);
    ASSERT_TRUE(lateFault) << c.Schema;
    EXPECT_EQ(lateFault->Record, "Naglowek");
    EXPECT_EQ(lateFault->Field, "Rok");
  }
}

// The check fed as the export writes, in pieces cut anywhere (inside a tag,
// inside a Polish letter), takes exactly what the whole-file check takes.
TEST(JPKFrame, TheCheckFedInPiecesAgreesWithTheWholeFile)
{
  TDokExportContext ctx = FaContext();
  ctx.FileType = TDokExportFileType::ftJPKV7M;
  ctx.Variant = 3;
  ctx.ToDate = QDate(2026, 3, 31);
  ctx.CreatedAt = QDateTime(QDate(2026, 4, 1), QTime(8, 0, 0));
  ctx.Seller.SprzedNazwa = QStringLiteral("Zażółć gęślą jaźń sp. z o.o.");
  ctx.SystemName = QStringLiteral("kwotix3");
  ctx.SystemVersion = QStringLiteral("3.1.0");
  const QByteArray good = "\xEF\xBB\xBF" + (MakeJPKHeader(ctx) + MakeJPKFooter(ctx)).toUtf8();
  // Makes sure the two-byte letters really are in the file; without them the one-byte pieces would
  // never split a character.
  ASSERT_TRUE(good.contains("Zażółć"));
  QByteArray late = good;
  late.replace("<tns:Rok>2026<", "<tns:Rok>2091<");
  QByteArray crossed = good;
  // Naglowek now closes under another name, so this file fails as XML, while the late year is
  // well-formed and fails only by the schema.
  crossed.replace("</tns:Naglowek>", "</tns:Podmiot1>");
  const struct
  {
    const char *What;
    QByteArray Bytes;
    bool Valid;
  } files[] = {
      {"valid", good, true},
      {"a year the schema refuses", late, false},
      {"tags crossed", crossed, false},
      {"cut short", good.left(good.size() / 2), false},
      {"nothing", QByteArray(), false},
  };
  for (const auto &f : files) {
    const bool whole = !JPKSchemaCheck(ctx.FileType, ctx.Variant, f.Bytes);
    EXPECT_EQ(whole, f.Valid) << f.What;
    // Pieces of 1 and 7 bytes split tags and letters, and size plus one hands over the whole file
    // in one Feed. For the empty file Feed is never called, and Valid must still answer no.
    for (qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(4096), f.Bytes.size() + 1}) {
      TJPKSchemaStream check(ctx.FileType, ctx.Variant);
      for (qsizetype at = 0; at < f.Bytes.size(); at += piece) {
        QByteArray bytes = f.Bytes.mid(at, piece);
        check.Feed(bytes);
        // Feed takes the buffer over and leaves it empty, so a caller that needs the bytes
        // afterwards has to keep its own copy.
        EXPECT_TRUE(bytes.isEmpty()) << f.What;
      }
      EXPECT_EQ(check.Valid(), whole) << f.What << ", pieces of " << piece;
      if (!whole && f.Bytes.size() > 0) {
        EXPECT_FALSE(check.FirstMessage().isEmpty()) << f.What << ", pieces of " << piece;
      }
    }
  }
  EXPECT_TRUE(!JPKSchemaCheck(ctx.FileType, ctx.Variant, good));
  // A check dropped before its end leaves nothing running behind it.
  {
    TJPKSchemaStream dropped(ctx.FileType, ctx.Variant);
    QByteArray bytes = good.left(100);
    // Valid is not called here, so the destructor alone has to end the check in the middle of the
    // header.
    dropped.Feed(bytes);
  }
}

// A file that is no XML: the log names where the parse first went wrong, not
// the last of the faults that follow from it.
TEST(JPKFrame, NoXmlIsPlacedAtItsFirstFault)
{
  // The bare ampersand on the third line is the first fault; the </Faktura> two lines further on,
  // closing Podmiot1, is a later one that must not be reported in its place.
  const QByteArray xml = "<?xml version=\"1.0\"?>\n<JPK>\n<Naglowek>A & B</Naglowek>\n"
                         "<Podmiot1>\n</Faktura>\n</JPK>\n";
  const auto fault = JPKSchemaCheck(TDokExportFileType::ftJPKFA, 4, xml);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->Text, QStringLiteral("plik nie jest poprawnym dokumentem XML"));
  EXPECT_TRUE(fault->Raw.startsWith(QStringLiteral("wiersz 3: "))) << fault->Raw.toStdString();
}

// libxml2's words as the export says them.
TEST(JPKFrame, SchemaMessagesInPolish)
{
  // Expected texts give field names without their namespaces and keep the refused value and the
  // limit. Messages come with and without a final line feed, and one of no known pattern falls
  // back to a general sentence instead of showing the English.
  const struct
  {
    const char *Message, *Text;
  } cases[] = {
      {"Element '{http://jpk.mf.gov.pl/wzor/2022/02/17/02171/}P_6': [facet 'maxInclusive'] The "
       "value '2030-01-02' is greater than the maximum value allowed ('2030-01-01').\n",
       "wartość „2030-01-02” jest większa niż najwyższa, jaką przyjmuje schemat („2030-01-01”)"},
      {"Element '{http://jpk.mf.gov.pl/wzor/2022/02/17/02171/}P_8B': [facet 'fractionDigits'] The "
       "value '1.1234567' has more fractional digits than are allowed ('6').",
       "wartość „1.1234567” ma więcej cyfr po przecinku, niż przyjmuje schemat (najwyżej 6)"},
      {"Element '{http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2018/08/24/eD/DefinicjeTypy/}"
       "KodPocztowy': [facet 'maxLength'] The value has a length of '9'; this exceeds the allowed "
       "maximum length of '8'.",
       "tekst ma 9 znaków, a schemat przyjmuje najwyżej 8"},
      {"Element '{http://jpk.mf.gov.pl/wzor/2022/02/17/02171/}Faktura': Missing child element(s). "
       "Expected is one of ( {http://jpk.mf.gov.pl/wzor/2022/02/17/02171/}P_6, "
       "{http://jpk.mf.gov.pl/wzor/2022/02/17/02171/}P_13_1 ).",
       "brakuje wymaganego pola (oczekiwane: P_6, P_13_1)"},
      {"Element 'x': No matching global declaration available for the validation root.",
       "schemat nie przyjmuje tej zawartości"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(JPKSchemaMessageText(QString::fromUtf8(c.Message)), QString::fromUtf8(c.Text));
}

} // namespace
