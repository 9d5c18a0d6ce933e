/*
 * Works out the program's folders on a Unix system, makes up file names and clears old files. The
 * constructor and both name setters run RefreshPaths, which rebuilds the stored paths together
 * from the application and vendor names; they end in a slash so that names can be appended
 * directly. MakeFileName and MakeNextFileName can create the target folder and look for a free
 * name, and they check the private temporary base first when the folder lies in it. PathTool hands
 * out one shared instance.
 */
#include "core/pathtool.h"

#include "core/exception.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An empty path stays empty; a slash added to it would name the root folder.
QString WithSlash(const QString &p)
{
  if (p.isEmpty() || p.endsWith(QLatin1Char('/')))
    return p;
  return p + QLatin1Char('/');
}

// An XDG base folder: the variable when it holds an absolute path, else the
// fallback below the home folder.
QString XdgHome(const char *var, const char *fallback)
{
  const QString v = qEnvironmentVariable(var);
  if (!v.isEmpty() && QDir::isAbsolutePath(v))
    return QDir::cleanPath(v);
  return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
}

// Takes the first absolute entry of the list; empty and relative ones are passed over, so
// ":/opt/share" gives /opt/share.
QString ProgramDataBase()
{
  for (const QString &d : qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':')))
    if (QDir::isAbsolutePath(d))
      return QDir::cleanPath(d);
  return QStringLiteral("/usr/local/share");
}

// The shared temporary folder is open to every local user: a fixed name in it
// could be made beforehand by someone else (and hold links to files of ours).
// Our temporary files therefore live below a folder of this user alone.
QString UserTempBase()
{
  // The closing slash matters to EnsurePrivateTempBase: user 100's base is then no prefix of user
  // 1000's.
  return WithSlash(QDir::tempPath()) + QStringLiteral("kwotix3-") + QString::number(getuid()) +
         QLatin1Char('/');
}

// Creates the user's temporary base closed to others, or checks the one that
// exists: it must be a real folder of this user that nobody else can enter.
void EnsurePrivateTempBase(const QString &dir)
{
  const QString base = UserTempBase();
  if (!dir.startsWith(base))
    return;
  // The slash is cut off because lstat would follow a link named with one at its end, and the
  // check must see the link itself.
  const QByteArray path = QFile::encodeName(base.chopped(1));
  struct stat st;
  // EEXIST is no failure here: the tests after it judge a folder made earlier in the same way as a
  // new one. The mask 0077 covers every right of group and others.
  if ((::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) ||
      ::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 0077) != 0)
    throw Exception(
        QString::fromUtf8("Folder plików tymczasowych %1 nie należy wyłącznie do bieżącego "
                          "użytkownika.")
            .arg(base));
}

} // namespace

// Qt's application name is read once; a later change reaches the paths only through SetAppName.
TPathTool::TPathTool() : FAppName(QCoreApplication::applicationName())
{
  RefreshPaths();
}

void TPathTool::SetVendorName(const QString &name)
{
  if (name == FVendorName)
    return;
  FVendorName = name;
  RefreshPaths();
}

void TPathTool::SetAppName(const QString &name)
{
  if (name == FAppName)
    return;
  FAppName = name;
  RefreshPaths();
}

void TPathTool::RefreshPaths()
{
  // FAppPath comes first because the fallbacks below are built on it, as FTempPath is for
  // FDownloadsPath.
  FAppPath = WithSlash(QCoreApplication::applicationDirPath());
  const QString app = FAppName.isEmpty() ? QStringLiteral("UnknownApplication") : FAppName;
  const QString sub = FVendorName.isEmpty()
                          ? app + QLatin1Char('/')
                          : FVendorName + QLatin1Char('/') + app + QLatin1Char('/');
  // The vendor folder is left out of the temporary path, unlike the data and configuration paths.
  FTempPath = UserTempBase() + app + QLatin1Char('/');
  FProgramDataPath = WithSlash(ProgramDataBase()) + sub;
  FLocalAppDataPath = WithSlash(XdgHome("XDG_DATA_HOME", ".local/share")) + sub;
  FRoamingAppDataPath = WithSlash(XdgHome("XDG_CONFIG_HOME", ".config")) + sub;
  FProfilePath = WithSlash(QDir::homePath());
  auto std = [this](QStandardPaths::StandardLocation loc, const char *fallback) {
    const QString p = QStandardPaths::writableLocation(loc);
    return p.isEmpty() ? FAppPath + QLatin1String(fallback) + QLatin1Char('/') : WithSlash(p);
  };
  FDesktopPath = std(QStandardPaths::DesktopLocation, "Desktop");
  FDocumentsPath = std(QStandardPaths::DocumentsLocation, "Documents");
  const QString dl = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  FDownloadsPath = dl.isEmpty() ? FTempPath + QStringLiteral("Downloads/") : WithSlash(dl);
}

QString TPathTool::Documents() const
{
  return QFileInfo(FDocumentsPath).isDir() ? FDocumentsPath : FProfilePath;
}

// Only puts the path together; no folder is created.
QString TPathTool::PrepareLocalAppDataPath(const QString &AVendor, const QString &AAppName)
{
  if (AAppName.isEmpty())
    throw Exception(QStringLiteral("Nie podano nazwy aplikacji"));
  const QString base = XdgHome("XDG_DATA_HOME", ".local/share");
  if (base.isEmpty())
    throw Exception(QString::fromUtf8("Pusty łańcuch."));
  QString p = WithSlash(base);
  if (!AVendor.isEmpty())
    p += AVendor + QLatin1Char('/');
  return p + AAppName + QLatin1Char('/');
}

QString TPathTool::MakeFileName(const QString &Path, const QString &Prefix,
                                const QString &Extension, bool AddIndex) const
{
  const QString dir = WithSlash(Path);
  // Must run before mkpath, which would otherwise create the base itself without the 0700 mode.
  EnsurePrivateTempBase(dir);
  if (!dir.isEmpty())
    QDir().mkpath(dir); // a folder that cannot be made is not reported here
  const QString ext = Extension.isEmpty() ? QStringLiteral(".tmp") : Extension;
  const QString prefix = Prefix.isEmpty() ? QStringLiteral("file") : Prefix;
  if (!AddIndex)
    return dir + prefix + ext;
  // Nothing is reserved: the same name comes back until the caller creates the file. Four digits
  // are a minimum, so 9999 is followed by 10000.
  for (int n = 0;; ++n) {
    const QString name =
        dir + prefix + QString::number(n).rightJustified(4, QLatin1Char('0')) + ext;
    if (!QFileInfo::exists(name))
      return name;
  }
}

QString TPathTool::MakeTempFileName(const QString &Prefix, const QString &Extension) const
{
  return MakeFileName(FTempPath, Prefix, Extension, true);
}

QString TPathTool::MakeNextFileName(const QString &aFileName) const
{
  if (!QFileInfo::exists(aFileName))
    return aFileName;
  const QFileInfo fi(aFileName);
  // A name without any slash gets its numbered copy in the temporary folder.
  const QString dir = aFileName.contains(QLatin1Char('/')) ? WithSlash(fi.path()) : FTempPath;
  EnsurePrivateTempBase(dir);
  QDir().mkpath(dir);
  // "a.tar.gz" gives "a.tar(0).gz"; a name ending in a dot keeps the dot, and one without a suffix
  // gets none.
  const QString base = fi.completeBaseName();
  const QString ext = fi.suffix().isEmpty() && !fi.fileName().endsWith(QLatin1Char('.'))
                          ? QString()
                          : QLatin1Char('.') + fi.suffix();
  for (int n = 0;; ++n) {
    const QString name = dir + base + QStringLiteral("(%1)").arg(n) + ext;
    if (!QFileInfo::exists(name))
      return name;
  }
}

QString TPathTool::ConvertToFileName(const QString &text)
{
  QString s;
  s.reserve(text.size());
  for (QChar c : text) {
    switch (c.unicode()) {
    case '/':
    case '\\':
    case '|':
      s += QLatin1Char('-');
      break;
    case '"':
    case '*':
    case '+':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case ']':
      s += QLatin1Char('_');
      break;
    default:
      s += c;
    }
  }
  QString out;
  out.reserve(s.size());
  for (QChar c : s)
    if (!(c == QLatin1Char('_') && out.endsWith(QLatin1Char('_'))))
      out += c;
  return out;
}

int TPathTool::DeleteOldFiles(const QString &AFolder, int ADays, const QStringList &NameFilters)
{
  if (ADays < 0)
    throw Exception(QString::fromUtf8("ADays nie może być ujemne."));
  const QDir dir(AFolder);
  // An empty name is refused because QDir would take it as the current folder.
  if (AFolder.isEmpty() || !dir.exists())
    throw Exception(QStringLiteral("Folder nie istnieje: %1").arg(AFolder));
  const QDateTime limit = QDateTime::currentDateTime().addDays(-ADays);
  // Both sides are compared in milliseconds; with ADays 0 the limit is now, so files changed
  // before this call go.
  const qint64 limitMs = limit.toMSecsSinceEpoch();
  int count = 0;
  const QStringList names = dir.entryList(NameFilters, QDir::AllEntries | QDir::Hidden |
                                                           QDir::System | QDir::NoDotAndDotDot);
  for (const QString &n : names) {
    const QString path = dir.filePath(n);
    struct stat st;
    // The entry itself: a link is judged and removed as a link, never followed.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
      continue;
    const qint64 mtimeMs =
        static_cast<qint64>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    if (mtimeMs < limitMs && QFile::remove(path))
      ++count;
  }
  return count;
}

TPathTool &PathTool()
{
  static TPathTool tool;
  return tool;
}
