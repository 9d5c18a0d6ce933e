#pragma once

#include <QString>

#include <cstdint>

// The string values of a program's version information. Linux programs carry
// no version resource: the values of this program are compiled in, and any
// other file reads as having none.
class TEPInfoExe
{
public:
  QString LangId = QStringLiteral("0415");
  QString ExeName;

  QString CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright, LegalTradeMarks,
      OriginalFilename, ProductName, ProductVersion, Comments;

  // Reads the values of ExeName; a file without version information changes
  // nothing.
  void Execute();
};

// The version numbers the rest of the program uses, cut from a file version
// "major.minor.release.build" (the release is not used).
struct TVersionNumbers
{
  int32_t VersionMajor = 0;
  int32_t VersionMinor = 0;
  int32_t VersionBuild = 0;
  QString VersionString;        // "3.10.109": minor with at least two digits
  int32_t ShortVersionInfo = 0; // major * 1000 + minor

  // Raises EConvertError unless the text has four numeric parts.
  static TVersionNumbers FromFileVersion(const QString &FileVersion);
};

// This program's file version ("3.0.0.1") and its numbers, fixed at start.
QString ProgramFileVersion();
const TVersionNumbers &ProgramVersion();
