/*
 * Checks the two ways xmldsig writes XML before hashing it, its own form and exclusive C14N. Most
 * expected texts are spelled out in full, because a single differing byte would give another
 * digest. One test holds the two forms against each other where they must agree, and the last goes
 * on to the Base64 SHA-256 digests built on them. The calls that parse XML give back a text or an
 * error, so their results are tested before they are read.
 */
#include "xmldsig/c14n.h"

#include <gtest/gtest.h>

#include <string>

using xmldsig::Namespaces;

namespace {

const std::string Ds(xmldsig::DsigNamespace);

struct CanonCase
{
  const char *Name;
  std::string Input;
  // Prefix to namespace URI: missing declarations are added on the root, and repeats below it are
  // dropped.
  Namespaces Map;
  std::string Expected;
};

TEST(Canonicalize, OwnFormCases)
{
  // Attributes of the root sort by URI, not by prefix: b stands for urn:a and a for urn:b, so b:y
  // comes before a:x, and c and z, having no namespace, come before both. A raw tab or line end in
  // an attribute becomes a space, while one given as &#9; or &#10; stays, written as &#x9; or
  // &#xA;. The literal with \xC5\xBB is split because the A after it would be read as another hex
  // digit.
  const CanonCase cases[] = {
      {"empty elements get end tags, text kept",
       R"(<r xmlns="u"><a/><b>t x</b><c></c></r>)",
       {},
       R"(<r xmlns="u"><a></a><b>t x</b><c></c></r>)"},
      {"default declaration sorts as an ordinary attribute",
       R"(<r xmlns="u" b="1"/>)",
       {},
       R"(<r b="1" xmlns="u"></r>)"},
      {"descendant repeating a map declaration is dropped",
       R"(<r xmlns:p="u"><p:a xmlns:p="u" k="v"><p:b xmlns:p="u"/></p:a></r>)",
       {{"p", "u"}},
       R"(<r xmlns:p="u"><p:a k="v"><p:b></p:b></p:a></r>)"},
      {"declaration with another URI is kept",
       R"(<r xmlns:p="u"><c xmlns:p="v"/></r>)",
       {{"p", "u"}},
       R"(<r xmlns:p="u"><c xmlns:p="v"></c></r>)"},
      {"declaration of a prefix not in the map is kept",
       R"(<r><c xmlns:q="w"/></r>)",
       {},
       R"(<r><c xmlns:q="w"></c></r>)"},
      {"map prefix missing on the root is added and sorted",
       R"(<r a="1" xmlns:z="urn:z"/>)",
       {{"m", "urn:m"}, {"z", "urn:z"}},
       R"(<r xmlns:m="urn:m" xmlns:z="urn:z" a="1"></r>)"},
      {"root attributes by namespace URI, then local name",
       R"(<r b:y="2" a:x="1" z="3" xmlns:b="urn:a" xmlns:a="urn:b" c="4"/>)",
       {},
       R"(<r xmlns:a="urn:b" xmlns:b="urn:a" c="4" z="3" b:y="2" a:x="1"></r>)"},
      {"attributes below the root keep their order",
       R"(<r><e z="1" a="2"/></r>)",
       {},
       R"(<r><e z="1" a="2"></e></r>)"},
      {"escapes in text and attributes",
       "<r a=\"&quot;&#9;&#10;&gt;'&amp;\">&amp;&lt;&gt;\"'&#13;</r>",
       {},
       "<r a=\"&quot;&#x9;&#xA;>'&amp;\">&amp;&lt;&gt;\"'&#xD;</r>"},
      {"CDATA and character references read as text",
       "<r><![CDATA[a<b&]]>&#x17B;&#65;</r>",
       {},
       "<r>a&lt;b&amp;\xC5\xBB"
       "A</r>"},
      {"declaration, comments and instructions are written back",
       "<?xml version=\"1.0\"?>\n<!--c--><r><!-- x --><?pi y?>t</r>\n",
       {},
       "<?xml version=\"1.0\"?>\n<!--c--><r><!-- x --><?pi y?>t</r>\n"},
      {"quotes, blanks around = and in end tags",
       "<r a = 'x\"y' ><e b='1'/></r >",
       {},
       "<r a=\"x&quot;y\"><e b=\"1\"></e></r>"},
      {"line ends are read as XML reads them",
       "<r a=\"x\ty\r\nz\">1\r\n2\r3</r>",
       {},
       "<r a=\"x y z\">1\n2\n3</r>"},
      {"whitespace between elements is kept", "<r>\n  <a> </a>\n</r>", {}, "<r>\n  <a> </a>\n</r>"},
  };
  for (const CanonCase &c : cases) {
    auto out = xmldsig::canonicalize(c.Input, c.Map);
    ASSERT_TRUE(out) << c.Name << ": " << out.error().Message();
    EXPECT_EQ(*out, c.Expected) << c.Name;
  }
}

// Where both forms apply (no prefixed declarations on the root, no comments,
// root attributes already in order) the own form is the exclusive one; a
// verifier computes the latter.
TEST(Canonicalize, MatchesExclusiveC14NOnRequestLikeDocuments)
{
  for (const char *doc : {"<r xmlns=\"urn:r\"><a k=\"x\ty\r\nz\">\r\n&#13;&amp;&quot;</a><b/></r>",
                          "<r xmlns=\"urn:r\">\n  <a><![CDATA[<x>]]></a>\n</r>"}) {
    auto own = xmldsig::canonicalize(doc, {});
    auto exc = xmldsig::canonicalizeExclusiveC14N(doc, {});
    ASSERT_TRUE(own && exc) << doc;
    EXPECT_EQ(*own, *exc) << doc;
  }
}

TEST(Canonicalize, RefusesBadInput)
{
  // An unclosed element, no input, no element, a repeated attribute and a document with its own
  // entity: each must give an error and not a partial text.
  for (const char *bad : {"<r><a></r>", "", "text only", "<r a='1' a='2'/>",
                          "<!DOCTYPE r [<!ENTITY e 'x'>]><r>&e;</r>"}) {
    auto out = xmldsig::canonicalize(bad, {});
    EXPECT_FALSE(out) << bad;
  }
}

TEST(ExclusiveC14N, DeclaresMapPrefixesOnlyWhereUsed)
{
  // Without the declaration: inserted on the first start tag, then kept
  // only on elements that use the prefix.
  auto out = xmldsig::canonicalizeExclusiveC14N("<a><ds:b x=\"1\"/><c/></a>", {{"ds", Ds}});
  ASSERT_TRUE(out) << out.error().Message();
  // The declaration lands on ds:b, the one element using the prefix, and stands before x; neither
  // a nor c gets it.
  EXPECT_EQ(*out, "<a><ds:b xmlns:ds=\"" + Ds + "\" x=\"1\"></ds:b><c></c></a>");

  // Already declared: no second declaration (which would not even parse).
  std::string declared = "<ds:SignedInfo xmlns:ds=\"" + Ds + "\"><ds:X/></ds:SignedInfo>";
  out = xmldsig::canonicalizeExclusiveC14N(declared, {{"ds", Ds}});
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(*out, "<ds:SignedInfo xmlns:ds=\"" + Ds + "\"><ds:X></ds:X></ds:SignedInfo>");
}

TEST(ExclusiveC14N, FailureIsWrapped)
{
  // The map supplies ds, so what is wrong here is the missing end tag.
  auto out = xmldsig::canonicalizeExclusiveC14N("<ds:a>", {{"ds", Ds}});
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().Message().starts_with("c14n canonicalize: ")) << out.error().Message();
}

TEST(Digests, AreBase64Sha256)
{
  // The input is "<r/>" but the hash expected below is that of "<r></r>", which shows that the
  // text is canonicalized first.
  auto d1 = xmldsig::digestBytes("<r/>", {});
  auto d2 = xmldsig::digestExclusiveC14N("<x:r></x:r>", {{"x", "urn:x"}});
  ASSERT_TRUE(d1);
  ASSERT_TRUE(d2);
  // SHA-256 of "<r></r>".
  EXPECT_EQ(*d1, xmldsig::Base64Encode(xmldsig::makeHash("<r></r>")));
  EXPECT_EQ(*d2, xmldsig::Base64Encode(xmldsig::makeHash("<x:r xmlns:x=\"urn:x\"></x:r>")));
  for (const std::string &d : {*d1, *d2}) {
    // 32 bytes make ten groups of three and two bytes over, so 11 blocks of 4 characters, the last
    // ending in one "=".
    EXPECT_EQ(d.size(), 44u);
    EXPECT_EQ(d.back(), '=');
  }
  // The checks above use the same two helpers on their expected side, so a fixed, well-known
  // SHA-256 value is needed to pin the helpers themselves.
  EXPECT_EQ(xmldsig::Base64Encode(xmldsig::makeHash("abc")),
            "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
}

} // namespace
