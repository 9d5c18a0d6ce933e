/*
 * Fixes the exact text that JsonWriter and the formatting helpers produce for numbers, strings,
 * times, dates and Base64, and what the matching parsers accept. The writer's calls append to one
 * document and return no error themselves; a value that cannot be written is reported by Finish.
 * Single formats are tested first and whole documents, compact and indented, after them.
 */
#include "internal/ksef2api/jsonenc.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

using namespace ksef2api;

TEST(JsonEnc, FloatsInTheShortestRoundTripForm)
{
  // Plain digits are used from 1e-6 up to just below 1e21, and an exponent outside that range.
  // Exponents have no leading zero, so 1e-7 is not written as 1e-07. The list includes the largest
  // double and the smallest positive one, 5e-324.
  struct Case
  {
    double In;
    const char *Out;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {0.1, "0.1"},
      {1234.56, "1234.56"},
      {0.1 + 0.2, "0.30000000000000004"},
      {100, "100"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {123456789e20, "1.23456789e+28"},
      {0.000001, "0.000001"},
      {0.0000001, "1e-7"},
      {-1.5e-7, "-1.5e-7"},
      {1e-100, "1e-100"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {12345678901234567890.0, "12345678901234567000"},
      {0.00001234, "0.00001234"},
      {-987.0625, "-987.0625"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(FormatJsonFloat(c.In), c.Out);
    // Reading the text back must give the same double. Since -0.0 equals 0.0, the sign of zero is
    // checked only by the text above.
    EXPECT_EQ(std::strtod(FormatJsonFloat(c.In).c_str(), nullptr), c.In);
  }
  JsonWriter w;
  w.Float(std::nan(""));
  auto r = w.Finish();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "json: unsupported value: NaN");
}

TEST(JsonEnc, TextEscapesAsTheServiceExpects)
{
  EXPECT_EQ(QuoteJson("a<b>&c"), R"("a\u003cb\u003e\u0026c")");
  EXPECT_EQ(QuoteJson("q\"\\/"), R"("q\"\\/")");
  EXPECT_EQ(QuoteJson("\b\f\n\r\t\x01\x1f\x7f"), R"("\u0008\u000c\n\r\t\u0001\u001f)"
                                                 "\x7f\"");
  EXPECT_EQ(QuoteJson("za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"),
            "\"za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\"");
  // These two separators are legal in JSON text, but older JavaScript treats them as line ends, so
  // they are escaped.
  EXPECT_EQ(QuoteJson("\xE2\x80\xA8x\xE2\x80\xA9"), R"("\u2028x\u2029")");
  // Invalid UTF-8 (a lone continuation byte, a truncated sequence, an
  // encoded surrogate) becomes U+FFFD, one per bad byte.
  EXPECT_EQ(QuoteJson("a\x80z"), R"("a\ufffdz")");
  EXPECT_EQ(QuoteJson("a\xC5"), R"("a\ufffd")");
  EXPECT_EQ(QuoteJson("\xED\xA0\x80"), R"("\ufffd\ufffd\ufffd")");
  EXPECT_EQ(QuoteJson("\xF0\x9F\x98\x80"), "\"\xF0\x9F\x98\x80\"");
}

TEST(JsonEnc, TimesKeepTheirOffsetAndTrimTheFraction)
{
  // Trailing zeros of the fraction go, and an all-zero fraction loses its dot too. Digits after
  // the ninth are dropped, and an offset of zero is written as Z.
  struct Case
  {
    const char *In;
    const char *Out;
  } cases[] = {
      {"2025-10-01T12:00:00Z", "2025-10-01T12:00:00Z"},
      {"2025-10-01T12:00:00.120000Z", "2025-10-01T12:00:00.12Z"},
      {"2025-10-01T12:00:00.000Z", "2025-10-01T12:00:00Z"},
      {"2025-10-01T12:00:00.123456789+02:00", "2025-10-01T12:00:00.123456789+02:00"},
      {"2025-10-01T12:00:00.1234567891Z", "2025-10-01T12:00:00.123456789Z"},
      {"2024-02-29T23:59:59-09:30", "2024-02-29T23:59:59-09:30"},
      {"2025-01-01T00:30:00+00:00", "2025-01-01T00:30:00Z"},
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
  };
  for (const auto &c : cases) {
    auto t = ParseRFC3339(c.In);
    ASSERT_TRUE(t) << c.In << ": " << t.error().Message();
    auto s = FormatRFC3339(*t);
    ASSERT_TRUE(s) << c.In;
    EXPECT_EQ(*s, c.Out);
  }
  auto t = ParseRFC3339("2025-10-01T12:00:00.5+02:00");
  ASSERT_TRUE(t);
  // Unix counts from the UTC instant, here 10:00:00, while the offset is kept apart as 2 * 3600 =
  // 7200. Equal compares the instants, so the same moment written with Z matches.
  EXPECT_EQ(t->Unix, 1759312800);
  EXPECT_EQ(t->Nanos, 500000000);
  EXPECT_EQ(t->Offset, 7200);
  EXPECT_TRUE(t->Equal(*ParseRFC3339("2025-10-01T10:00:00.5Z")));

  for (const char *bad :
       {"2025-10-01", "2025-10-01 12:00:00Z", "2025-10-01T12:00:00", "2025-10-01t12:00:00z",
        "2025-02-30T12:00:00Z", "2025-10-01T24:00:00Z", "2025-10-01T12:00:00.Z",
        "2025-10-01T12:00:00+0200", "2025-10-01T12:00:00+24:00", "2025-10-01T12:00:00Zjunk",
        "+2025-10-01T12:00:00Z"})
    EXPECT_FALSE(ParseRFC3339(bad)) << bad;

  // The zero value reads as year 1; years beyond 9999 cannot be written.
  EXPECT_EQ(*FormatRFC3339(Time{}), "0001-01-01T00:00:00Z");
  // Years 0 to 9999 fit the four digits of the format; 10000 and -1 lie just outside.
  EXPECT_FALSE(FormatRFC3339(Time::FromCivil(10000, 1, 1)));
  EXPECT_FALSE(FormatRFC3339(Time::FromCivil(-1, 12, 31)));
  EXPECT_EQ(*FormatRFC3339(Time::FromCivil(1999, 12, 31, 23, 59, 59, 0, -3600)),
            "1999-12-31T23:59:59-01:00");
}

TEST(JsonEnc, DatesAreYearMonthDayOnly)
{
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(*ParseDate("2025-02-28"), (Date{2025, 2, 28}));
  EXPECT_EQ(*FormatDate(Date{812, 3, 4}), "0812-03-04");
  EXPECT_EQ(*FormatDate(Date{}), "0001-01-01");
  for (const char *bad : {"2025-02-29", "2025-2-28", "2025-02-28T00:00:00Z", "20250228", ""})
    EXPECT_FALSE(ParseDate(bad)) << bad;
}

TEST(JsonEnc, Base64IsStandardAndPadded)
{
  EXPECT_EQ(Base64Encode(std::string_view("")), "");
  EXPECT_EQ(Base64Encode(std::string_view("f")), "Zg==");
  EXPECT_EQ(Base64Encode(std::string_view("fo")), "Zm8=");
  EXPECT_EQ(Base64Encode(std::string_view("foo")), "Zm9v");
  // These 24 bits split into 62, 63, 62, 63, the two values whose characters differ between the
  // standard and the URL alphabet.
  const Bytes high = {0xfb, 0xff, 0xbf};
  EXPECT_EQ(Base64Encode(high), "+/+/");
  EXPECT_EQ(*Base64Decode("+/+/"), high);
  EXPECT_EQ(*Base64Decode("Zm9v\r\nYmE="), (Bytes{'f', 'o', 'o', 'b', 'a'}));
  // Refused are missing or surplus padding, data after the padding, characters outside the
  // alphabet and the URL variant. Line breaks, as above, are skipped.
  for (const char *bad : {"Zg", "Zg=", "Z===", "Zg=a", "Zm9v!A==", "-_-_", "Zg==Zg=="})
    EXPECT_FALSE(Base64Decode(bad)) << bad;
}

TEST(JsonEnc, CompactAndIndentedDocuments)
{
  // One sequence of calls serves both layouts, so the documents may differ only in white space.
  // Key "b" comes before "a" to show that the writer keeps the order of the calls.
  auto write = [](JsonWriter &w) {
    w.BeginObject();
    w.Key("status");
    w.String("ok");
    w.Key("empty");
    w.BeginObject();
    w.EndObject();
    w.Key("list");
    w.BeginArray();
    w.Int(-3);
    w.Bool(false);
    w.Null();
    w.EndArray();
    w.Key("none");
    w.BeginArray();
    w.EndArray();
    w.Key("Data");
    w.BeginObject();
    w.Key("b");
    w.Base64(Bytes{1, 2, 3});
    w.Key("a");
    w.Time(Time::FromCivil(2025, 1, 2, 3, 4, 5, 600000000, 3600));
    w.Key("d");
    w.Date(Date{2025, 12, 31});
    w.EndObject();
    w.EndObject();
  };
  JsonWriter compact;
  write(compact);
  EXPECT_EQ(*compact.Finish(),
            R"({"status":"ok","empty":{},"list":[-3,false,null],"none":[],)"
            R"("Data":{"b":"AQID","a":"2025-01-02T03:04:05.6+01:00","d":"2025-12-31"}})");

  // The arguments are the line prefix and the indent per level. Empty objects and arrays stay on
  // one line.
  JsonWriter pretty("", "  ");
  write(pretty);
  EXPECT_EQ(*pretty.Finish(), R"({
  "status": "ok",
  "empty": {},
  "list": [
    -3,
    false,
    null
  ],
  "none": [],
  "Data": {
    "b": "AQID",
    "a": "2025-01-02T03:04:05.6+01:00",
    "d": "2025-12-31"
  }
})");

  // The prefix starts every line but the first, which is left to the caller.
  JsonWriter prefixed(">", "\t");
  prefixed.BeginArray();
  prefixed.String("x");
  prefixed.EndArray();
  EXPECT_EQ(*prefixed.Finish(), "[\n>\t\"x\"\n>]");
}

TEST(JsonEnc, AnyValueIsWrittenWithSortedKeysAndFloatNumbers)
{
  auto v = nlohmann::json::parse(
      R"({"z":1,"a":{"y":[1e3,2.50,true,null],"b":"<"},"A":12345678901234567890})");
  JsonWriter w;
  w.Any(v);
  // Keys sort by byte value, so "A" comes before "a". Numbers pass through double, which turns
  // 12345678901234567890 into 12345678901234567000 and 1e3 into 1000.
  EXPECT_EQ(*w.Finish(),
            R"({"A":12345678901234567000,"a":{"b":"\u003c","y":[1000,2.5,true,null]},"z":1})");
}

TEST(JsonEnc, UnwritableValuesFailTheDocument)
{
  JsonWriter w;
  w.BeginObject();
  w.Key("t");
  // The writer remembers this failure, and the calls after it may go on as usual until Finish
  // reports it.
  w.Time(Time::FromCivil(10000, 1, 1));
  w.EndObject();
  auto r = w.Finish();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Message().find("year outside of range [0,9999]"), std::string::npos);

  JsonWriter open;
  // A document with an array still open is incomplete, so Finish fails here too.
  open.BeginArray();
  EXPECT_FALSE(open.Finish());
}

} // namespace
