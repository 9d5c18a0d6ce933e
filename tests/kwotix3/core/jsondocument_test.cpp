/*
 * Feeds JSON texts to the parser and checks the tree, the tokens and the change events that come
 * out. SetJsonText parses a text into a tree; FireTokenEvents walks that tree and hands each token
 * to OnToken, and BuildTokenList stores the tokens in a list. Token numbers are written with the
 * decimal separator from the global FormatSettings, which is why most tests share a fixture that
 * restores it. The limits on syntax, depth and size are tested through ParseJsonValue.
 */
#include "core/formatsettings.h"
#include "core/jsondocument.h"

#include <gtest/gtest.h>

namespace {

using K = TJSONTokenKind;

// The defaulted comparison covers kind and content, so whole token lists can be compared in one
// check.
struct Token
{
  K Kind;
  QString Content;
  bool operator==(const Token &) const = default;
};

// The handler has to be set before FireTokenEvents, which calls it during the walk.
std::vector<Token> Tokens(const QString &json)
{
  TJSONParser p;
  p.SetJsonText(json);
  std::vector<Token> out;
  p.OnToken = [&](K k, const QString &c) { out.push_back({k, c}); };
  p.FireTokenEvents();
  return out;
}

class JsonTest : public ::testing::Test
{
protected:
  // FormatSettings() returns a reference to shared settings, so a separator set by one test would
  // otherwise carry over into the next.
  void SetUp() override { Saved = FormatSettings(); }
  void TearDown() override { FormatSettings() = Saved; }
  TFormatSettings Saved;
};

TEST_F(JsonTest, TokenWalkKeepsPairOrder)
{
  // With a comma set, 4.1235 in the JSON must arrive as "4,1235": the text is read with a point,
  // but token content follows the settings.
  FormatSettings().DecimalSeparator = u',';
  // The names z, a, m, n are out of alphabetical order, so a tree that sorted its pairs would
  // fail.
  auto t = Tokens(R"({"z": [1, "x"], "a" : null, "m": {"k": true, "j": false}, "n": 4.1235})");
  std::vector<Token> expected = {
      {K::jsObjectStart, ""},    {K::jsPairStart, "\"z\""}, {K::jsArrayStart, ""},
      {K::jsNumber, "1"},        {K::jsString, "x"},        {K::jsArrayEnd, ""},
      {K::jsPairEnd, ""},        {K::jsPairStart, "\"a\""}, {K::jsNull, "null"},
      {K::jsPairEnd, ""},        {K::jsPairStart, "\"m\""}, {K::jsObjectStart, ""},
      {K::jsPairStart, "\"k\""}, {K::jsTrue, "true"},       {K::jsPairEnd, ""},
      {K::jsPairStart, "\"j\""}, {K::jsFalse, "false"},     {K::jsPairEnd, ""},
      {K::jsObjectEnd, ""},      {K::jsPairEnd, ""},        {K::jsPairStart, "\"n\""},
      {K::jsNumber, "4,1235"},   {K::jsPairEnd, ""},        {K::jsObjectEnd, ""},
  };
  EXPECT_EQ(t, expected);
  EXPECT_EQ(Tokens("{}"), (std::vector<Token>{{K::jsObjectStart, ""}, {K::jsObjectEnd, ""}}));
  EXPECT_EQ(Tokens("[]"), (std::vector<Token>{{K::jsArrayStart, ""}, {K::jsArrayEnd, ""}}));
}

TEST_F(JsonTest, NumbersStringsAndNames)
{
  FormatSettings().DecimalSeparator = u'.';
  struct Case
  {
    // Content is the number written anew, not the source text: 1e2 becomes 100, and
    // 123456789.123456789 is cut to 15 significant digits, 123456789.123457.
    const char *json, *content;
  } numbers[] = {{"3", "3"},       {"1e2", "100"}, {"-0.5", "-0.5"},
                 {"1E-7", "1E-7"}, {"0.1", "0.1"}, {"123456789.123456789", "123456789.123457"}};
  for (const Case &c : numbers)
    EXPECT_EQ(Tokens(c.json), (std::vector<Token>{{K::jsNumber, c.content}})) << c.json;

  // Escapes decoded; blanks inside strings kept, also after an escaped quote.
  auto s = Tokens(uR"(["a \" b  c", "\u0141\u00f3d\u017a \\ \/ \n", "Łódź", "\ud83d\ude00"])"_qs);
  // Array start, four strings and array end. ASSERT stops the test here, as the lines below index
  // into the list.
  ASSERT_EQ(s.size(), 6u);
  EXPECT_EQ(s[1].Content, "a \" b  c");
  EXPECT_EQ(s[2].Content, QString::fromUtf8("Łódź \\ / \n"));
  EXPECT_EQ(s[3].Content, QString::fromUtf8("Łódź"));
  EXPECT_EQ(s[4].Content, QString::fromUtf8("😀"));

  // A pair name arrives quoted, unescaped, and UnQuote gives the bare name.
  auto p = Tokens(R"({"a\"b": 1})");
  ASSERT_EQ(p.size(), 5u);
  // The outer quotes are added but the inner one isn't escaped, so UnQuote must take off just the
  // first and last character.
  EXPECT_EQ(p[1].Content, "\"a\"b\"");
  EXPECT_EQ(TJSONDocument::UnQuote(p[1].Content), "a\"b");
  EXPECT_EQ(TJSONDocument::UnQuote("x"), "");
  EXPECT_EQ(TJSONDocument::UnQuote(""), "");
}

TEST_F(JsonTest, StrictParsingOfTheWholeText)
{
  for (const char *good : {" {\"a\" : [ 1 , 2 ] }\r\n", "\t[true,false,null]\n", "\"x\"", "0", "-0",
                           "[[[]]]", "{\"a\":1,\"a\":2}"})
    EXPECT_TRUE(ParseJsonValue(QString::fromUtf8(good))) << good;
  // Less obvious entries: 1e999 is beyond the range of a double, a raw tab may not stand inside a
  // string, and the last one starts with a no-break space, which JSON doesn't count as white
  // space.
  for (const char *bad : {"",           " ",
                          "[1 2]",      "tr ue",
                          "[1]x",       "[1] [2]",
                          "{\"a\":1,}", "[1,]",
                          "01",         "1.",
                          ".5",         "+1",
                          "1e",         "--1",
                          "0x10",       "NaN",
                          "Infinity",   "1e999",
                          "'a'",        "{a:1}",
                          "{\"a\" 1}",  "\"tab\there\"",
                          "\"\\x\"",    "\"\\u12G4\"",
                          "\"open",     "[",
                          "{",          "nul",
                          "truex",      "[1,2",
                          "{\"a\":}",   "\xc2\xa0[1]"})
    EXPECT_FALSE(ParseJsonValue(QString::fromUtf8(bad))) << bad;
  // Non-UTF-8 bytes become replacement characters; inside a string they are text.
  EXPECT_TRUE(ParseJsonValue(QString::fromUtf8("\"\xff\xfe\"")));
  // Outside a string the replacement character is no valid JSON, so the same kind of byte makes
  // the text fail.
  EXPECT_FALSE(ParseJsonValue(QString::fromUtf8("\xff[1]")));
}

TEST_F(JsonTest, HostileSizesAndDepth)
{
  // Deep nesting is refused instead of exhausting the stack.
  QString deep = QString(100000, u'[') + QString(100000, u']');
  EXPECT_FALSE(ParseJsonValue(deep));
  // 500 levels must still parse, so the depth limit lies somewhere between this and 100000.
  QString ok = QString(500, u'[') + QString(500, u']');
  EXPECT_TRUE(ParseJsonValue(ok));
  QString unbalanced = QString(100000, u'{');
  EXPECT_FALSE(ParseJsonValue(unbalanced));

  // A large flat array parses and walks completely.
  QString big = "[";
  for (int i = 0; i < 200000; ++i)
    big += (i ? "," : "") + QString::number(i);
  big += "]";
  TJSONParser p;
  p.SetJsonText(big);
  ASSERT_TRUE(p.IsActive());
  p.BuildTokenList();
  // 200000 numbers plus the array start and end. The start is item 0, so number n sits at item n +
  // 1 and item 200000 holds 199999.
  EXPECT_EQ(p.TokenList().Count(), 200002);
  EXPECT_EQ(p.TokenList().GetItemContent(200000), "199999");
  QString longString = "\"" + QString(1 << 20, u'x') + "\"";
  EXPECT_TRUE(ParseJsonValue(longString));
}

TEST_F(JsonTest, DocumentTextRootAndChangeEvents)
{
  TJSONParser d;
  int changes = 0;
  d.OnChange = [&] { ++changes; };

  d.SetJsonText("{\"a\": 1}");
  EXPECT_TRUE(d.IsActive());
  EXPECT_EQ(changes, 1);
  d.SetJsonText("{\"a\": 1}"); // same text: nothing parsed, no event
  EXPECT_EQ(changes, 1);
  d.SetJsonText("[1 2]"); // bad JSON: no tree, still an event
  EXPECT_FALSE(d.IsActive());
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(d.EstimatedByteSize(), 0);
  d.FireTokenEvents(); // no tree, no handler: nothing happens
  d.SetJsonText("[1]");
  EXPECT_EQ(changes, 3);
  d.SetJsonText(""); // clears without an event
  EXPECT_FALSE(d.IsActive());
  EXPECT_EQ(changes, 3);
  // Parsing the empty text by a direct call fails but does raise the event, unlike clearing
  // through SetJsonText.
  EXPECT_FALSE(d.ProcessJsonText());
  EXPECT_EQ(changes, 4);

  auto root = TJSONValue::MakeObject();
  root->AddPair("b", TJSONValue::MakeString("q\"\n"));
  root->AddPair("a", TJSONValue::MakeNumber(1.5));
  auto arr = TJSONValue::MakeArray();
  arr->Append(TJSONValue::MakeBool(true));
  arr->Append(TJSONValue::MakeNull());
  root->AddPair("c", std::move(arr));
  // The document takes over the tree and writes its text from it, without blanks and in the order
  // the pairs were added.
  d.SetRootValue(std::move(root));
  EXPECT_EQ(changes, 5);
  EXPECT_EQ(d.JsonText(), R"({"b":"q\"\n","a":1.5,"c":[true,null]})");
  EXPECT_EQ(d.EstimatedByteSize(), d.JsonText().size());
  d.SetRootValue(nullptr); // the text stays
  EXPECT_EQ(changes, 6);
  EXPECT_FALSE(d.IsActive());
  EXPECT_EQ(d.JsonText(), R"({"b":"q\"\n","a":1.5,"c":[true,null]})");
  // The written text reads back to the same tree.
  EXPECT_TRUE(d.ProcessJsonText());
  EXPECT_EQ(d.RootValue()->ToJSON(), d.JsonText());
  EXPECT_EQ(d.RootValue()->Find("a")->AsNumber(), 1.5);
}

TEST_F(JsonTest, TokenListAndHandlerErrors)
{
  TJSONParser p;
  p.SetJsonText("[1]");
  p.BuildTokenList();
  p.BuildTokenList(); // appends a second copy
  ASSERT_EQ(p.TokenList().Count(), 6);
  // Each copy has three tokens, so item 3 is the array start of the second.
  EXPECT_EQ(p.TokenList().GetItemKind(3), K::jsArrayStart);
  EXPECT_THROW(p.TokenList().GetItemKind(6), EListError);
  EXPECT_THROW(p.TokenList().GetItemContent(-1), EListError);
  p.TokenList().Clear();
  EXPECT_EQ(p.TokenList().Count(), 0);

  int seen = 0;
  // The handler throws on the second token, the number. The exception must reach the caller and
  // the array end must never be sent, hence two seen and not three.
  p.OnToken = [&](K, const QString &) {
    if (++seen == 2)
      throw Exception("stop");
  };
  EXPECT_THROW(p.FireTokenEvents(), Exception);
  EXPECT_EQ(seen, 2);

  EXPECT_TRUE(TJSONDocument::IsSimpleJsonValue(TJSONValue::MakeNull().get()));
  EXPECT_TRUE(TJSONDocument::IsSimpleJsonValue(TJSONValue::MakeNumber(1).get()));
  EXPECT_FALSE(TJSONDocument::IsSimpleJsonValue(TJSONValue::MakeArray().get()));
  EXPECT_FALSE(TJSONDocument::IsSimpleJsonValue(TJSONValue::MakeObject().get()));
}

TEST(JsonStrip, WhiteSpaceOutsideStringsOnly)
{
  // The no-break space and the line separator U+2028 are stripped as well, although the strict
  // parser refuses a no-break space.
  EXPECT_EQ(TJSONDocument::StripNonJson(QString::fromUtf8("{ \"a b\" :\t[1,\n 2]\u00a0\u2028}")),
            "{\"a b\":[1,2]}");
  EXPECT_EQ(TJSONDocument::StripNonJson(R"( "x \" y  " , "z" )"), R"("x \" y  ","z")");
  // The two backslashes are one escaped backslash, so the quote after them closes the string and
  // the blank that follows is outside it.
  EXPECT_EQ(TJSONDocument::StripNonJson(R"("a\\" b)"), R"("a\\"b)");
}

} // namespace
