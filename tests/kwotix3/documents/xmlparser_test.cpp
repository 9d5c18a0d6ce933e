/*
 * Drives the pull parser over short texts and compares the parts it reports. A caller loads a
 * text, calls Scan until it returns false and after each call reads type, name, content and
 * attributes from the parser's current fields. The cases cover how markup is cut into parts, what
 * is decoded, what malformed input is let through and what raises an error, and how to go back by
 * position. Positions are byte offsets in the UTF-8 buffer, while snippets are measured in
 * characters.
 */
#include "documents/xmlparser.h"

#include <gtest/gtest.h>

namespace {

using PT = TXmlPartType;

struct Part
{
  PT Type;
  QString Name;
  QString Content;
};

std::vector<Part> Parts(const QByteArray &xml, bool normalize = false)
{
  TXmlParser p;
  p.Normalize = normalize;
  p.LoadFromBuffer(xml);
  std::vector<Part> out;
  // The current fields are overwritten by the next Scan, so they are copied after each one.
  // Attributes are not collected; tests that need them read CurAttr themselves.
  while (p.Scan())
    out.push_back({p.CurPartType, p.CurName, p.CurContent});
  return out;
}

void ExpectParts(const QByteArray &xml, const std::vector<Part> &expected, bool normalize = false)
{
  const auto got = Parts(xml, normalize);
  // Protects the indexing below. A failed ASSERT leaves only this function, so a test with several
  // calls goes on to the next one.
  ASSERT_EQ(got.size(), expected.size()) << xml.toStdString();
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].Type, expected[i].Type) << "part " << i << " of " << xml.toStdString();
    EXPECT_EQ(got[i].Name, expected[i].Name) << "part " << i << " of " << xml.toStdString();
    EXPECT_EQ(got[i].Content, expected[i].Content) << "part " << i << " of " << xml.toStdString();
  }
}

TEST(XmlParser, PartsOfAWellFormedText)
{
  // The ">" inside the quoted entity value must not end the DOCTYPE, whose content keeps the space
  // after the keyword. CDATA is passed on undecoded, so "&amp;" stays as written. A processing
  // instruction is split into its name and the text after the space.
  ExpectParts("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<!DOCTYPE d [<!ENTITY x \"a>b\">]>"
              "<d a=\"1\"><!-- note --><e/>t<![CDATA[<raw> &amp;]]></d><?pi some data?>",
              {{PT::ptXmlProlog, "xml", ""},
               {PT::ptContent, "", "\r\n"},
               {PT::ptDtdc, "DOCTYPE", " d [<!ENTITY x \"a>b\">]"},
               {PT::ptStartTag, "d", ""},
               {PT::ptComment, "", " note "},
               {PT::ptEmptyTag, "e", ""},
               {PT::ptContent, "", "t"},
               {PT::ptCData, "", "<raw> &amp;"},
               {PT::ptEndTag, "d", ""},
               {PT::ptPI, "pi", "some data"}});
}

TEST(XmlParser, DocumentTypeWithInternalSubset)
{
  // Each inner line holds a trap for the search for the closing "]>": the apostrophe in the
  // comment must not open a quoted text, "->" and the tag in it must not end anything, and the
  // "]>" in the ATTLIST value is quoted.
  ExpectParts("<!DOCTYPE Kwotix2Dokument [\r\n"
              "<!-- the seller's data -> see <Sprzedawca> -->\r\n"
              "<!ELEMENT Numer (#PCDATA)>\r\n"
              "<!ATTLIST Numer prefix CDATA \"]>\">\r\n"
              "]>\r\n<Kwotix2Dokument/>",
              {{PT::ptDtdc, "DOCTYPE",
                " Kwotix2Dokument [\r\n<!-- the seller's data -> see <Sprzedawca> -->\r\n"
                "<!ELEMENT Numer (#PCDATA)>\r\n<!ATTLIST Numer prefix CDATA \"]>\">\r\n]"},
               {PT::ptContent, "", "\r\n"},
               {PT::ptEmptyTag, "Kwotix2Dokument", ""}});
}

TEST(XmlParser, ToleratesWhatStoredBodiesHold)
{
  // An end tag that names another element, a lone "<" and an unknown
  // entity are passed through rather than refused.
  ExpectParts("<ByloWaluta kurs=\"4,25\">EUR</Waluta>", {{PT::ptStartTag, "ByloWaluta", ""},
                                                         {PT::ptContent, "", "EUR"},
                                                         {PT::ptEndTag, "Waluta", ""}});
  // A "<" followed by a space is text. Code 0 and the surrogate D800 are not characters XML
  // allows, so those references stay as written, while the valid "&lt;" after them is still
  // decoded.
  ExpectParts("<a>1 < 2 &unknown; &#0; &#xD800; &lt;</a>",
              {{PT::ptStartTag, "a", ""},
               {PT::ptContent, "", "1 < 2 &unknown; &#0; &#xD800; <"},
               {PT::ptEndTag, "a", ""}});
  // An end tag may have an empty name, and a "<" as the very last character is text; "<a" at the
  // end is an error, as a later test shows.
  ExpectParts("</>text<", {{PT::ptEndTag, "", ""}, {PT::ptContent, "", "text<"}});
}

TEST(XmlParser, EntitiesAndUtf8AreDecoded)
{
  // Takes in the five named entities, a decimal and two hexadecimal references, and raw UTF-8
  // text. U+1F600 lies beyond 16 bits and so fills two QChars.
  ExpectParts("<n>&amp;&lt;&gt;&quot;&apos;&#65;&#x141;&#x1F600; Zażółć</n>",
              {{PT::ptStartTag, "n", ""},
               {PT::ptContent, "", QString::fromUtf8("&<>\"'AŁ\xF0\x9F\x98\x80 Zażółć")},
               {PT::ptEndTag, "n", ""}});
}

TEST(XmlParser, AnEntityEndsWithinTwelveCharacters)
{
  // A text of many "&" without a near ";" is read in one pass, not once
  // more from each "&" (this text would then take minutes).
  const QByteArray amps(4 << 20, '&');
  ExpectParts("<a x=\"" + amps + "&#x000000041;&#x0000000041;\">" + amps + "&lt;;</a>",
              {{PT::ptStartTag, "a", ""},
               {PT::ptContent, "", QString::fromLatin1(amps) + "<;"},
               {PT::ptEndTag, "a", ""}});
  TXmlParser p;
  p.LoadFromBuffer("<a x=\"" + amps + "&#x000000041;&#x0000000041;\"/>");
  ASSERT_TRUE(p.Scan());
  // ExpectParts does not look at attribute values, hence this second parse. After its "&" the
  // first reference takes 12 characters up to and including ";" and becomes "A"; one more zero
  // makes 13, and the second stays as text.
  EXPECT_EQ(p.CurAttr.Value("x"), QString::fromLatin1(amps) + "A&#x0000000041;");
}

TEST(XmlParser, Attributes)
{
  TXmlParser p;
  // Covers double quotes, single quotes, no quotes, an empty value, a name without a value, a
  // quoted ">" that must not end the tag, and a name outside ASCII.
  p.LoadFromBuffer("<Numer manual=\"1\" prefix='A&amp;B' bare=x7 empty=\"\" flag "
                   "quote=\"a>b\" zł=\"ó\"/>");
  ASSERT_TRUE(p.Scan());
  EXPECT_EQ(p.CurPartType, PT::ptEmptyTag);
  EXPECT_EQ(p.CurName, "Numer");
  const std::vector<std::pair<QString, QString>> expected = {
      {"manual", "1"},
      {"prefix", "A&B"},
      {"bare", "x7"},
      {"empty", ""},
      {"flag", ""},
      {"quote", "a>b"},
      {QString::fromUtf8("zł"), QString::fromUtf8("ó")}};
  // The list keeps the order of the text, and equal sizes are needed before the loop may index it.
  ASSERT_EQ(p.CurAttr.size(), qsizetype(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(p.CurAttr[i].Name, expected[i].first);
    EXPECT_EQ(p.CurAttr[i].Value, expected[i].second);
  }
  EXPECT_TRUE(p.CurAttr.Has("empty"));
  EXPECT_FALSE(p.CurAttr.Has("missing"));
  // Value gives an empty text for a missing attribute as well as for an empty one; only Has tells
  // them apart.
  EXPECT_EQ(p.CurAttr.Value("missing"), "");
  EXPECT_FALSE(p.Scan());
}

TEST(XmlParser, NormalizeSkipsBlankTextAndCollapsesWhitespace)
{
  // With Normalize on, the line breaks between the tags yield no part at all and "  two\r\n words
  // " becomes "two words". With it off, the same text gives seven parts with the whitespace
  // untouched.
  const QByteArray xml = "<a>\r\n  <b>  two\r\n words </b>\r\n</a>";
  ExpectParts(xml,
              {{PT::ptStartTag, "a", ""},
               {PT::ptStartTag, "b", ""},
               {PT::ptContent, "", "two words"},
               {PT::ptEndTag, "b", ""},
               {PT::ptEndTag, "a", ""}},
              true);
  ExpectParts(xml,
              {{PT::ptStartTag, "a", ""},
               {PT::ptContent, "", "\r\n  "},
               {PT::ptStartTag, "b", ""},
               {PT::ptContent, "", "  two\r\n words "},
               {PT::ptEndTag, "b", ""},
               {PT::ptContent, "", "\r\n"},
               {PT::ptEndTag, "a", ""}},
              false);
}

TEST(XmlParser, RewindByPositionRepeatsTheSameParts)
{
  TXmlParser p;
  p.Normalize = false;
  p.LoadFromText(QString::fromUtf8("<r><ą x=\"1\">ł</ą><b>2</b></r>"));
  ASSERT_TRUE(p.Scan()); // <r>
  // The position after a Scan is where the next part begins, so it equals CurStart of the
  // following part, as checked further down.
  const qsizetype afterRoot = p.Position();
  ASSERT_TRUE(p.Scan());
  const qsizetype elemStart = p.CurStart;
  EXPECT_EQ(p.CurName, QString::fromUtf8("ą"));
  std::vector<QString> first;
  while (p.Scan())
    first.push_back(p.CurName + p.CurContent);
  EXPECT_EQ(p.CurPartType, PT::ptNone);

  // Works after the end has been reached too: the jump alone makes the parser ready to scan again.
  // The letters of two bytes before the later parts would show an offset counted in characters.
  p.JumpTo(elemStart);
  ASSERT_TRUE(p.Scan());
  EXPECT_EQ(p.CurName, QString::fromUtf8("ą"));
  EXPECT_EQ(p.CurAttr.Value("x"), "1");
  std::vector<QString> second;
  while (p.Scan())
    second.push_back(p.CurName + p.CurContent);
  EXPECT_EQ(first, second);

  p.JumpTo(afterRoot);
  ASSERT_TRUE(p.Scan());
  EXPECT_EQ(p.CurStart, elemStart);
  // Offsets are clamped to the input.
  p.JumpTo(100000);
  // An offset past the end counts as the end, so there is nothing to read; a negative one counts
  // as the start and gives the root again.
  EXPECT_FALSE(p.Scan());
  p.JumpTo(-5);
  ASSERT_TRUE(p.Scan());
  EXPECT_EQ(p.CurName, "r");
}

TEST(XmlParser, TextEndingInsideMarkupIsAnError)
{
  const char *cases[] = {"<a>x</a",  "<a b=\"1",          "<a b",
                         "<a",       "<!-- open",         "<![CDATA[x",
                         "<?xml v=", "<!DOCTYPE d [<!x>", "<a>t</a><b c='"};
  for (const char *c : cases) {
    TXmlParser p;
    p.LoadFromBuffer(c);
    bool threw = false;
    try {
      // Complete parts before the break are still delivered: in "<a>x</a" the start tag and the
      // text come first, and only the unfinished end tag throws.
      while (p.Scan()) {
      }
    } catch (const EXmlParseError &e) {
      threw = true;
      EXPECT_EQ(e.Message(), QString::fromUtf8("Nieoczekiwany koniec tekstu XML."));
      // The failing part is where the snippet of a message starts.
      EXPECT_EQ(p.Buffer().at(p.CurStart), '<') << c;
    }
    EXPECT_TRUE(threw) << c;
  }
}

TEST(XmlParser, SnippetCountsCharactersNotBytes)
{
  TXmlParser p;
  p.LoadFromText(QString(150, QChar(0x0142))); // "ł", two bytes each in UTF-8
  EXPECT_EQ(p.Snippet(0, 100), QString(100, QChar(0x0142)));
  // The text has 300 bytes. From byte 290 only 10 are left, which make 5 characters, so the limit
  // of 100 is not reached.
  EXPECT_EQ(p.Snippet(290, 100), QString(5, QChar(0x0142)));
  // A start beyond the 300 bytes gives an empty text instead of an error.
  EXPECT_EQ(p.Snippet(500, 100), QString());
}

} // namespace
