// The version-check answer picked out of its token stream, and the request.
#include "shell/autoupdater.h"
#include "shell/versioncheck.h"
#include "shell/webcommdata.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Feeds answers into one Data and gathers what was reported as ignored. Data survives between
// calls to Feed, which shows what a later answer leaves untouched. The callback captures this, so
// an instance must not be copied or moved.
struct Parsed
{
  TWebCommData Data;
  QStringList Ignored;
  Parsed()
  {
    Data.OnIgnored = [this](const QString &t) { Ignored << t; };
  }
  bool Feed(const QString &json) { return ParseWebCommAnswer(Data, json); }
};

TEST(WebCommData, FieldsComeOnlyFromTheirPlacesAndKinds)
{
  Parsed p;
  // Names match in any letter case, the text is trimmed and the checksum is put into lower case.
  // The builds 999, 998 and 997 sit at wrong depths, the last one inside a list, so only 121 may
  // be taken. The unknown member "other" is skipped without a report.
  ASSERT_TRUE(p.Feed(R"({"Kwotix3": {"VERSION": {"Major": 3, "minor": 2, "build": 121,
      "text": " 3.2.121 ", "url": "https://x.example/nowa", "fileurl": "https://x.example/k",
      "changelog": "Poprawki\nKSeF", "sha256": "ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789",
      "other": 7},
      "build": 999},
    "build": 998,
    "MariaDB": {"install_url": "https://m.example/i.msi", "x": {"install_url": "https://no"}},
    "list": [{"kwotix3": {"version": {"build": 997}}}]})"));
  EXPECT_TRUE(p.Data.Parsed);
  EXPECT_EQ(p.Data.Kwotix3VerMajor, 3);
  EXPECT_EQ(p.Data.Kwotix3VerMinor, 2);
  EXPECT_EQ(p.Data.Kwotix3VerBuild, 121) << "a build one level higher or deeper is ignored";
  EXPECT_EQ(p.Data.Kwotix3VerText, "3.2.121");
  EXPECT_EQ(p.Data.Kwotix3UpgradeUrl, "https://x.example/nowa");
  EXPECT_EQ(p.Data.Kwotix3FileUrl, "https://x.example/k");
  EXPECT_EQ(p.Data.Kwotix3ChangeLog, "Poprawki\nKSeF");
  EXPECT_EQ(p.Data.Kwotix3FileSha256,
            "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789");
  EXPECT_EQ(p.Data.MariaDBInstallUrl, "https://m.example/i.msi");
  // Every object and list entered has been left again, so the next answer starts from the top
  // level.
  EXPECT_TRUE(p.Data.path.isEmpty());
  EXPECT_TRUE(p.Ignored.isEmpty()) << p.Ignored.join("\n").toStdString();

  // A second answer: a string build changes nothing, missing fields stay.
  ASSERT_TRUE(p.Feed(R"({"kwotix3": {"version": {"build": "122", "text": "3.2.122"}}})"));
  EXPECT_EQ(p.Data.Kwotix3VerBuild, 121);
  EXPECT_EQ(p.Data.Kwotix3VerText, "3.2.122");
  EXPECT_EQ(p.Data.Kwotix3ChangeLog, "Poprawki\nKSeF");

  // A failed parse clears the Parsed flag but keeps the values of the last good answer.
  EXPECT_FALSE(p.Feed("<html>nie JSON</html>"));
  EXPECT_FALSE(p.Data.Parsed);
  EXPECT_EQ(p.Data.Kwotix3VerBuild, 121);
}

// Values of the wrong kind are ignored and reported, never raised.
TEST(WebCommData, UnusableValuesAreReportedAndLeftAsTheyWere)
{
  // In turn: a fraction, a number too large for an int, one below -2147483648, two texts with
  // characters not allowed, and checksums of 3 and 65 digits where 64 are needed.
  const char *answers[] = {
      R"({"kwotix3": {"version": {"build": 12.5}}})",
      R"({"kwotix3": {"version": {"build": 1e20}}})",
      R"({"kwotix3": {"version": {"major": -3000000000}}})",
      R"({"kwotix3": {"version": {"text": "3.2 & del *"}}})",
      R"({"kwotix3": {"version": {"text": "../../bin/x"}}})",
      R"({"kwotix3": {"version": {"sha256": "abc"}}})",
      R"({"kwotix3": {"version": {"sha256": "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0"}}})",
  };
  for (const char *a : answers) {
    Parsed p;
    // Starting values other than the defaults, so that a field reset by mistake would show.
    p.Data.Kwotix3VerBuild = 120;
    p.Data.Kwotix3VerMajor = 3;
    p.Data.Kwotix3VerText = "3.2.120";
    ASSERT_TRUE(p.Feed(QString::fromUtf8(a))) << a;
    EXPECT_TRUE(p.Data.Parsed) << a;
    // One bad value gives exactly one report, and the answer as a whole is still accepted.
    EXPECT_EQ(p.Ignored.size(), 1) << a;
    EXPECT_EQ(p.Data.Kwotix3VerBuild, 120) << a;
    EXPECT_EQ(p.Data.Kwotix3VerMajor, 3) << a;
    EXPECT_EQ(p.Data.Kwotix3VerText, "3.2.120") << a;
    EXPECT_TRUE(p.Data.Kwotix3FileSha256.isEmpty()) << a;
  }
}

TEST(AutoUpdater, InstallerFileNameFromTheVersionText)
{
  // The text is trimmed first, and an empty result gives the "new" name. Dots become underscores
  // while hyphens and underscores stay. A slash, inner space, semicolon or non-ASCII letter gives
  // an empty name instead of being replaced.
  const std::pair<const char *, const char *> cases[] = {
      {"3.2.15", "kwotix_setup_3_2_15"},
      {"", "kwotix_setup_new"},
      {"   ", "kwotix_setup_new"},
      {" 3.3-beta_1 ", "kwotix_setup_3_3-beta_1"},
      {"3.2/../../x", ""},
      {"3 2", ""},
      {"3.2;rm", ""},
      {"wersja\xc5\x82", ""},
  };
  for (const auto &[version, name] : cases)
    EXPECT_EQ(TAutoUpdater::InstallerFileName(QString::fromUtf8(version)), name) << version;
  // The limit is 64 characters: this text still gives a name, and one more digit gives an empty
  // one.
  const QString longest(64, u'9');
  EXPECT_EQ(TAutoUpdater::InstallerFileName(longest), "kwotix_setup_" + longest);
  EXPECT_EQ(TAutoUpdater::InstallerFileName(longest + u'9'), "");
}

TEST(VersionCheck, TheRequestCarriesProgramVersionAndStartCount)
{
  // The address already has a query, which must be kept and added to. The numbers 3, 2 and 121 are
  // joined as "3.2.121".
  const QUrl u = VersionCheckRequestUrl("https://v.example/api?a=1", 3, 2, 121, 17);
  EXPECT_EQ(u.scheme(), "https");
  EXPECT_EQ(u.path(), "/api");
  const QUrlQuery q(u);
  EXPECT_EQ(q.queryItemValue("a"), "1");
  EXPECT_EQ(q.queryItemValue("sw"), "kw3");
  EXPECT_EQ(q.queryItemValue("ver"), "3.2.121");
  EXPECT_EQ(q.queryItemValue("run"), "17");
}

TEST(VersionCheck, OnlyAbsoluteHttpsAddressesCount)
{
  for (const char *good : {"https://a.example/x", "https://127.0.0.1:8443/f?x=1"})
    EXPECT_TRUE(TWebCommData::IsHttpsUrl(good)) << good;
  for (const char *bad : {"http://a.example/x", "file:///etc/passwd", "https:///x", "ftp://a/b",
                          "javascript:alert(1)", "", "a.example/x", "HTTPS//a"})
    EXPECT_FALSE(TWebCommData::IsHttpsUrl(bad)) << bad;
}

} // namespace
