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

Parsed Parse(const std::string &xml)
{
  kwxml::FirstXmlError first;
  xmlDocPtr doc =
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "t.xml", nullptr, XML_PARSE_NONET);
  if (doc)
    xmlFreeDoc(doc);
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

} // namespace
