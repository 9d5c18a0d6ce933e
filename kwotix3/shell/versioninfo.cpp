/*
 * Supplies the program's version, as text and as numbers, from the compiled-in KW_FILE_VERSION.
 * Both the version information record and the parsed numbers start from that one text, so they
 * agree. The numbers are parsed once, on first use, and shared afterwards.
 */
#include "shell/versioninfo.h"

#include "core/exception.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#ifndef KW_FILE_VERSION
#define KW_FILE_VERSION "0.0.0.0"
#endif

QString ProgramFileVersion()
{
  return QStringLiteral(KW_FILE_VERSION);
}

void TEPInfoExe::Execute()
{
  // Only the running program has values to give.
  const QString self = QCoreApplication::applicationFilePath();
  // Canonical paths let a link to the program match it; a file that does not exist gives an empty
  // path and so never matches.
  if (ExeName.isEmpty() || self.isEmpty() ||
      QFileInfo(ExeName).canonicalFilePath() != QFileInfo(self).canonicalFilePath())
    return;
  CompanyName = QStringLiteral("Tervane");
  FileDescription = QStringLiteral("Kwotix 3");
  FileVersion = ProgramFileVersion();
  InternalName = QStringLiteral("kwotix3");
  LegalCopyright = QStringLiteral("Tervane");
  LegalTradeMarks.clear();
  OriginalFilename = QStringLiteral("kwotix3");
  ProductName = QStringLiteral("Kwotix 3");
  ProductVersion = ProgramFileVersion();
  Comments.clear();
}

TVersionNumbers TVersionNumbers::FromFileVersion(const QString &FileVersion)
{
  // The text followed by "." is cut at each "."; four numbers are needed.
  const QStringList parts = (FileVersion + QLatin1Char('.')).split(QLatin1Char('.'));
  int32_t n[4] = {};
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    // The added "." leaves an empty last part, so "3.0.0" yields "" as its fourth and raises the
    // error.
    n[i] = i < parts.size() ? parts[i].trimmed().toInt(&ok) : 0;
    if (!ok)
      throw EConvertError(
          QStringLiteral("Nieprawidłowy numer wersji programu: \"%1\".").arg(FileVersion));
  }
  TVersionNumbers v;
  v.VersionMajor = n[0];
  v.VersionMinor = n[1];
  v.VersionBuild = n[3];
  v.VersionString = QStringLiteral("%1.%2.%3")
                        .arg(v.VersionMajor)
                        .arg(v.VersionMinor, 2, 10, QLatin1Char('0'))
                        .arg(v.VersionBuild);
  v.ShortVersionInfo = v.VersionMajor * 1000 + v.VersionMinor;
  return v;
}

const TVersionNumbers &ProgramVersion()
{
  static const TVersionNumbers v = TVersionNumbers::FromFileVersion(ProgramFileVersion());
  return v;
}
