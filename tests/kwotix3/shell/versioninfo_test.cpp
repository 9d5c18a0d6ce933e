/*
 * Checks how a four-part file version becomes the program's version numbers and display text, and
 * that malformed versions raise a conversion error. The last test reads the running executable's
 * own version information and passes it through the same conversion, so the two paths must agree.
 */
#include "core/exception.h"
#include "shell/versioninfo.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

TEST(VersionNumbers, FileVersionGivesTheNumbersTheProgramUses)
{
  struct Case
  {
    const char *FileVersion;
    int Major, Minor, Build, Short;
    const char *String;
  };
  // The build is the fourth number and the third is dropped. The short form is major * 1000 +
  // minor, so 3.5 gives 3005, and the text pads the minor to two digits: "3.05.7".
  const Case cases[] = {
      {"3.10.0.109", 3, 10, 109, 3010, "3.10.109"},
      {"3.5.2.7", 3, 5, 7, 3005, "3.05.7"},
      {"3.0.0.1", 3, 0, 1, 3000, "3.00.1"},
      {"4.123.9.0", 4, 123, 0, 4123, "4.123.0"},
  };
  for (const Case &c : cases) {
    const TVersionNumbers v = TVersionNumbers::FromFileVersion(c.FileVersion);
    EXPECT_EQ(v.VersionMajor, c.Major) << c.FileVersion;
    EXPECT_EQ(v.VersionMinor, c.Minor) << c.FileVersion;
    EXPECT_EQ(v.VersionBuild, c.Build) << c.FileVersion;
    EXPECT_EQ(v.ShortVersionInfo, c.Short) << c.FileVersion;
    EXPECT_EQ(v.VersionString, c.String) << c.FileVersion;
  }
}

TEST(VersionNumbers, AFileVersionWithoutFourNumbersIsAConversionError)
{
  // "3..0.1" has four parts, but an empty one is no number.
  for (const char *bad : {"", "3.10.109", "3.10", "3.x.0.1", "3..0.1", "a.b.c.d"})
    EXPECT_THROW(TVersionNumbers::FromFileVersion(bad), EConvertError) << bad;
}

TEST(VersionNumbers, TheProgramsOwnVersionIsReadFromItsVersionInformation)
{
  TEPInfoExe info;
  EXPECT_EQ(info.LangId, "0415");
  info.ExeName = QCoreApplication::applicationFilePath();
  info.Execute();
  EXPECT_EQ(info.FileVersion, ProgramFileVersion());
  const TVersionNumbers v = TVersionNumbers::FromFileVersion(info.FileVersion);
  EXPECT_EQ(v.VersionString, ProgramVersion().VersionString);
  EXPECT_EQ(ProgramVersion().VersionMajor, 3);

  // Another file has no version information: nothing changes.
  TEPInfoExe other;
  other.ExeName = QStringLiteral("/bin/sh");
  // Set beforehand to show that Execute leaves fields alone when it finds nothing.
  other.FileVersion = QStringLiteral("kept");
  other.Execute();
  EXPECT_EQ(other.FileVersion, "kept");
  EXPECT_TRUE(other.ProductName.isEmpty());
}

} // namespace
