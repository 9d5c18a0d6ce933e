// The first libxml2 error of a parse, not the last and not a warning.
#include "common/firstxmlerror.h"

#include <libxml/parser.h>

#include <gtest/gtest.h>

#include <string>

namespace {

struct Parsed
{
  bool Seen;
  int Line;
  std::string Text;
};

void Read(const std::string &xml)
{
  xmlDocPtr doc =
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "t.xml", nullptr, XML_PARSE_NONET);
  if (doc)
    xmlFreeDoc(doc);
}

Parsed Parse(const std::string &xml)
{
  kwxml::FirstXmlError first;
  Read(xml);
  return {first.Seen(), first.Line(), first.Text()};
}

// Messages as xmllint prints them for the same texts.
TEST(FirstXmlError, TheFirstErrorAfterAnyWarning)
{
  auto twoFaults = Parse("<a>\n&amp &\n<b></c>\n</a>");
  EXPECT_TRUE(twoFaults.Seen);
  EXPECT_EQ(twoFaults.Line, 2);
  EXPECT_EQ(twoFaults.Text, "EntityRef: expecting ';'");

  // A relative namespace name is only a warning: the tag fault is the first error.
  auto warnedFirst = Parse("<a xmlns=\"rel\"><b></a>");
  EXPECT_TRUE(warnedFirst.Seen);
  EXPECT_EQ(warnedFirst.Text, "Opening and ending tag mismatch: b line 1 and a");

  // An error that is no fatal one counts as well.
  auto namespaceFirst = Parse("<p:a>\n<b></p:a>");
  EXPECT_EQ(namespaceFirst.Line, 1);
  EXPECT_EQ(namespaceFirst.Text, "Namespace prefix p on a is not defined");

  auto onlyWarned = Parse("<a xmlns=\"rel\"/>");
  EXPECT_FALSE(onlyWarned.Seen) << onlyWarned.Text;
  EXPECT_TRUE(Parse("<a/>").Text.empty());
}

// A check inside another (a schema check within a document's load): when
// the inner one ends, the outer one hears the next error again, and nothing
// reaches standard error.
TEST(FirstXmlError, TheCallersHandlerIsGivenBack)
{
  testing::internal::CaptureStderr();
  std::string outerText, innerText;
  bool outerSeen = false;
  {
    kwxml::FirstXmlError outer;
    {
      kwxml::FirstXmlError inner;
      Read("<a><b></a>");
      innerText = inner.Text();
      EXPECT_FALSE(outer.Seen()) << outer.Text();
    }
    Read("<a>&amp &</a>");
    outerSeen = outer.Seen();
    outerText = outer.Text();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(innerText, "Opening and ending tag mismatch: b line 1 and a");
  EXPECT_TRUE(outerSeen);
  EXPECT_EQ(outerText, "EntityRef: expecting ';'");
}

} // namespace
