#pragma once

#include <QString>
#include <QStringList>

// The folders the program keeps its files in, on the freedesktop layout:
// local application data is $XDG_DATA_HOME (~/.local/share), roaming data
// $XDG_CONFIG_HOME (~/.config), program data the first of $XDG_DATA_DIRS,
// each followed by the vendor and application subfolders; the temporary
// folder is followed by the application name only. Every folder ends in "/".
class TPathTool
{
public:
  // Vendor empty, application name from the running application.
  TPathTool();

  const QString &VendorName() const { return FVendorName; }
  const QString &AppName() const { return FAppName; }
  // A different name recomputes every folder.
  void SetVendorName(const QString &name);
  void SetAppName(const QString &name);
  void RefreshPaths();

  const QString &AppPath() const { return FAppPath; }
  const QString &ProgramData() const { return FProgramDataPath; }
  const QString &LocalAppData() const { return FLocalAppDataPath; }
  const QString &RoamingAppData() const { return FRoamingAppDataPath; }
  const QString &Profile() const { return FProfilePath; }
  const QString &Desktop() const { return FDesktopPath; }
  // The user's documents folder (the XDG one), or the home folder while
  // that does not exist: a folder offered to the user must be there.
  QString Documents() const;
  const QString &Downloads() const { return FDownloadsPath; }
  const QString &Temp() const { return FTempPath; }

  // The user's local application-data folder for another application;
  // creates nothing. Raises on an empty application name.
  static QString PrepareLocalAppDataPath(const QString &AVendor, const QString &AAppName);

  // Path + Prefix + Extension, with AddIndex the first free name with a
  // four-digit counter before the extension. Creates Path when missing.
  // Empty Prefix and Extension become "file" and ".tmp".
  QString MakeFileName(const QString &Path, const QString &Prefix, const QString &Extension,
                       bool AddIndex) const;
  QString MakeTempFileName(const QString &Prefix, const QString &Extension) const;
  // The name itself when free, else "name(n).ext" with the first free n; a
  // bare name goes to Temp.
  QString MakeNextFileName(const QString &aFileName) const;
  // Replaces / \ | by "-" and " * + , : ; < = > ? [ ] by "_", then collapses
  // runs of "_".
  static QString ConvertToFileName(const QString &text);
  // Deletes the files (not folders) directly in AFolder last written more
  // than ADays days before now, only those matching NameFilters (wildcards)
  // when any are given; returns how many were deleted.
  static int DeleteOldFiles(const QString &AFolder, int ADays, const QStringList &NameFilters = {});

private:
  QString FVendorName;
  QString FAppName;
  QString FAppPath;
  QString FProgramDataPath;
  QString FLocalAppDataPath;
  QString FRoamingAppDataPath;
  QString FProfilePath;
  QString FDesktopPath;
  QString FDocumentsPath;
  QString FDownloadsPath;
  QString FTempPath;
};

// The program's own instance, made at first use.
TPathTool &PathTool();
