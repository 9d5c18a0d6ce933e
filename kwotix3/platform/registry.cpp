/*
 * Keeps a table of typed values by key path in memory and mirrors it to one JSON file. Store
 * operations first compare the file's stamp with the last one seen; when it differs, the table is
 * loaded again and the journal of unwritten operations is replayed over it. A change that takes
 * effect is applied to the table and then appended to the journal, which Flush empties once the
 * whole table has replaced the file under a lock. TRegistry sits on top with one open key at a
 * time, converts between C++ types and stored values, and flushes when it closes or is destroyed.
 */
#include "platform/registry.h"

#include "common/atomicfile.h"
#include "platform/keepaside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

const char *const FormatName = "kwotix3-registry";

// These names go into the file and LoadFile compares against the same literals, so both must
// change together. A type name LoadFile does not know makes it drop the value.
QString TypeName(TRegDataType t)
{
  switch (t) {
  case TRegDataType::rdString:
    return QStringLiteral("sz");
  case TRegDataType::rdExpandString:
    return QStringLiteral("expand_sz");
  case TRegDataType::rdInteger:
    return QStringLiteral("dword");
  case TRegDataType::rdBinary:
    return QStringLiteral("binary");
  default:
    return QString();
  }
}

// Holds the lock file beside the registry file while one writer reads the
// file again and replaces it, so two writers never replace each other's values.
class TFileLock
{
public:
  explicit TFileLock(const QString &path)
      : FFd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
  {
    // Waits until the other holder lets go; a signal that interrupts the wait (EINTR) only starts
    // it again.
    if (FFd >= 0)
      while (::flock(FFd, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~TFileLock()
  {
    if (FFd >= 0)
      ::close(FFd); // frees the lock
  }
  TFileLock(const TFileLock &) = delete;
  TFileLock &operator=(const TFileLock &) = delete;
  bool Held() const { return FFd >= 0; }

private:
  // Negative when the lock file could not be opened; the destructor then has nothing to close and
  // Held() is false.
  int FFd;
};

} // namespace

// ---------------------------------------------------------------- TRegistryStore

TRegistryStore::TRegistryStore(const QString &filePath, TFileReader reader)
    : FPath(filePath), FReader(std::move(reader))
{
  // The default reader must be in place before LoadFile() below calls it.
  if (!FReader)
    FReader = [](const QString &path, QString &error) -> std::optional<QByteArray> {
      QFile f(path);
      if (!f.open(QIODevice::ReadOnly)) {
        error = f.errorString();
        return std::nullopt;
      }
      QByteArray data = f.readAll();
      // readAll() cannot report a failure in its result, so the error state is asked separately.
      // Otherwise a read cut short would reach the parser, and an intact file would be treated as
      // damaged and moved aside.
      if (f.error() != QFileDevice::NoError) {
        error = f.errorString();
        return std::nullopt;
      }
      return data;
    };
  LoadFile();
}

// A failed flush here is only logged; changes still in the journal go with the store.
TRegistryStore::~TRegistryStore()
{
  Flush();
}

QString TRegistryStore::DefaultFilePath()
{
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  // An unset, empty or relative XDG_CONFIG_HOME falls back to ~/.config, so the path does not
  // depend on the working directory.
  if (base.isEmpty() || !QDir::isAbsolutePath(base))
    base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/Tervane/registry.json");
}

TRegistryStore &TRegistryStore::Default()
{
  // One store for each path, kept until the program ends. Returned references stay valid when a
  // changed XDG_CONFIG_HOME adds another, since each store is held by pointer.
  static std::map<QString, std::unique_ptr<TRegistryStore>> stores;
  const QString path = DefaultFilePath();
  auto it = stores.find(path);
  if (it == stores.end())
    it = stores.emplace(path, std::make_unique<TRegistryStore>(path)).first;
  return *it->second;
}

// Drops empty parts, so leading, trailing and doubled backslashes do not matter: "\A\\B\" becomes
// "A\B". A key of nothing but backslashes becomes empty, which callers treat as no key.
QString TRegistryStore::Normalize(const QString &key)
{
  return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

QString TRegistryStore::Fold(const QString &normalized)
{
  return normalized.toCaseFolded();
}

// A missing file gives the default stamp, so two looks at a missing file compare equal. The inode
// tells a replaced file from the old one even when size and time agree.
TRegistryStore::Stamp TRegistryStore::ReadStamp() const
{
  Stamp s;
  struct stat st;
  if (::stat(QFile::encodeName(FPath).constData(), &st) == 0) {
    s.Exists = true;
    s.Size = st.st_size;
    // Whole nanoseconds, so two writes within one second can still differ: 2 s and 5 ns give
    // 2000000005.
    s.MTimeNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.Inode = st.st_ino;
  }
  return s;
}

// Needed whenever positions in FKeys shift, after a load or an erase. Apply adds the entry itself
// when it appends a key, because earlier positions then stay the same.
void TRegistryStore::Reindex()
{
  FIndex.clear();
  for (int i = 0; i < static_cast<int>(FKeys.size()); ++i)
    FIndex.insert(Fold(FKeys[i].Path), i);
}

// Gives the position in FKeys, or -1. The position holds only until FKeys is next loaded or erased
// from.
int TRegistryStore::FindKey(const QString &key) const
{
  auto it = FIndex.find(Fold(Normalize(key)));
  return it == FIndex.end() ? -1 : it.value();
}

namespace {
// Shared by all stores in the process, so one TakeNotices() call collects the messages of each.
QStringList &Notices()
{
  static QStringList notices;
  return notices;
}
} // namespace

QStringList TRegistryStore::TakeNotices()
{
  return std::exchange(Notices(), {});
}

// An empty result from KeepAside means the file was not moved; that is only logged, because the
// notice to the user has to name the copy. LoadFile must take a new stamp afterwards, since the
// file has normally left its place.
void TRegistryStore::MoveAside(bool partly)
{
  const QString bad = KeepAside(FPath);
  if (bad.isEmpty()) {
    qWarning("Registry file %s could not be read nor moved aside", qPrintable(FPath));
    return;
  }
  qWarning("Registry file %s could not be read%s; kept as %s", qPrintable(FPath),
           partly ? " in full" : "", qPrintable(bad));
  Notices().append(
      partly ? QStringLiteral("Części ustawień z pliku \"%1\" nie dało się odczytać; pominięto je, "
                              "a pozostałe zachowano. Oryginalny plik zachowano jako \"%2\".")
                   .arg(FPath, bad)
             : QStringLiteral("Plik ustawień \"%1\" jest uszkodzony i nie dało się go odczytać; "
                              "obowiązują ustawienia domyślne. Oryginalny plik zachowano jako "
                              "\"%2\".")
                   .arg(FPath, bad));
}

void TRegistryStore::LoadFile()
{
  FKeys.clear();
  FReadFailed = false;
  // Taken before the read, not after: if another process replaces the file in between, the stamp
  // kept is the older one, and the next SyncFromDisk sees a difference and loads again.
  FStamp = ReadStamp();
  if (!FStamp.Exists) {
    Reindex();
    return;
  }
  QString readError;
  const std::optional<QByteArray> read = FReader(FPath, readError);
  FReadFailed = !read;
  if (!read) {
    // Unreadable (permissions): report, keep it where it is, use defaults.
    qWarning("Registry file %s cannot be opened: %s", qPrintable(FPath), qPrintable(readError));
    Reindex();
    return;
  }
  const QByteArray &data = *read;
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
  QString problem;  // the file as a whole is unusable
  QStringList lost; // entries dropped from a file that is otherwise good
  // Filled apart from FKeys, which stays empty unless the file as a whole turns out usable.
  std::vector<Key> keys;
  if (doc.isNull() || !doc.isObject())
    problem =
        err.error != QJsonParseError::NoError ? err.errorString() : QStringLiteral("no object");
  else if (doc.object().value(QLatin1String("format")).toString() != QLatin1String(FormatName) ||
           !doc.object().value(QLatin1String("keys")).isArray())
    problem = QStringLiteral("unknown layout");
  else {
    // Only membership counts in this map and in names below; the stored 0 is not used. Of two keys
    // whose paths differ only in case, the first is kept and the second counts as lost.
    QHash<QString, int> seen;
    for (const QJsonValue &kv : doc.object().value(QLatin1String("keys")).toArray()) {
      const QJsonObject ko = kv.toObject();
      const QString path = Normalize(ko.value(QLatin1String("path")).toString());
      if (path.isEmpty() || !ko.value(QLatin1String("values")).isArray() ||
          seen.contains(Fold(path))) {
        lost.append(QStringLiteral("bad key entry %1").arg(path));
        continue;
      }
      seen.insert(Fold(path), 0);
      Key k{path, {}};
      QHash<QString, int> names;
      for (const QJsonValue &vv : ko.value(QLatin1String("values")).toArray()) {
        const QJsonObject vo = vv.toObject();
        TRegValue v;
        v.Name = vo.value(QLatin1String("name")).toString();
        const QString type = vo.value(QLatin1String("type")).toString();
        const QJsonValue d = vo.value(QLatin1String("data"));
        // A missing or non-text name is refused, but an empty text is a valid name. A second value
        // of the same name, case aside, is dropped and the first stays.
        bool ok =
            vo.value(QLatin1String("name")).isString() && !names.contains(v.Name.toCaseFolded());
        if (type == QLatin1String("sz") || type == QLatin1String("expand_sz")) {
          v.Type =
              type == QLatin1String("sz") ? TRegDataType::rdString : TRegDataType::rdExpandString;
          ok = ok && d.isString();
          v.Text = d.toString();
        } else if (type == QLatin1String("dword")) {
          const double n = d.toDouble(-1);
          // Takes whole numbers from 0 to 4294967295. Data that is not a number becomes -1 and
          // fails the range, and 1.5 fails the comparison with its truncated 1.
          ok = ok && d.isDouble() && n >= 0 && n <= 4294967295.0 && n == static_cast<qint64>(n);
          v.Type = TRegDataType::rdInteger;
          v.Dword = static_cast<uint32_t>(static_cast<qint64>(n));
        } else if (type == QLatin1String("binary")) {
          v.Type = TRegDataType::rdBinary;
          // Decoding stops at the first bad character instead of skipping it, so a damaged text is
          // reported as lost and does not yield shortened bytes.
          auto r = QByteArray::fromBase64Encoding(d.toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
          ok = ok && d.isString() && r.decodingStatus == QByteArray::Base64DecodingStatus::Ok;
          v.Bytes = r.decoded;
        } else
          ok = false;
        if (!ok) {
          lost.append(QStringLiteral("bad value %1 in key %2").arg(v.Name, path));
          continue;
        }
        names.insert(v.Name.toCaseFolded(), 0);
        k.Values.push_back(std::move(v));
      }
      keys.push_back(std::move(k));
    }
  }
  if (!problem.isEmpty()) {
    qWarning("Registry file %s is damaged (%s)", qPrintable(FPath), qPrintable(problem));
    MoveAside(false);
    // The stamp now describes what is left at the path. With the old one, the next SyncFromDisk
    // would take our own move for a change by someone else.
    FStamp = ReadStamp();
    Reindex();
    return;
  }
  FKeys = std::move(keys);
  Reindex();
  if (lost.isEmpty())
    return;
  // The original goes aside whole; what could be read is written back in
  // its place on the next flush, ahead of any change not yet written.
  qWarning("Registry file %s is damaged (%s)", qPrintable(FPath), qPrintable(lost.join(", ")));
  MoveAside(true);
  FStamp = ReadStamp();
  // Turns the surviving entries into journal operations, so they are pending like any other
  // change: Flush does not return early, and a reload caused by another writer does not lose them.
  std::vector<Op> salvage;
  for (const Key &k : FKeys) {
    salvage.push_back({Op::Create, k.Path, {}});
    for (const TRegValue &v : k.Values)
      salvage.push_back({Op::Write, k.Path, v});
  }
  // Placed at the front so that changes already pending are replayed later and win over the values
  // salvaged from the file.
  FJournal.insert(FJournal.begin(), salvage.begin(), salvage.end());
}

// Loading discards the table, including changes not yet flushed, so the journal is replayed in its
// original order. Results of Apply are ignored: dropping something the other writer already
// removed changes nothing.
void TRegistryStore::SyncFromDisk()
{
  if (ReadStamp() == FStamp)
    return;
  LoadFile();
  for (const Op &op : FJournal)
    Apply(op);
}

// Changes only the table; callers append to the journal themselves, because SyncFromDisk also
// replays through here. Create and Write return true, the two drops only when something was
// removed. The path must not normalize to empty for Create and Write, which their callers check.
bool TRegistryStore::Apply(const Op &op)
{
  const QString path = Normalize(op.KeyPath);
  switch (op.Kind) {
  case Op::Create:
  case Op::Write: {
    const QStringList parts = path.split(QLatin1Char('\\'));
    QString prefix;
    int index = -1;
    // Walks the path from the top and adds each missing level: "A\B\C" looks up "A", "A\B" and
    // "A\B\C" in turn. After the loop, index is the position of the full path.
    for (const QString &p : parts) {
      prefix = prefix.isEmpty() ? p : prefix + QLatin1Char('\\') + p;
      index = FindKey(prefix);
      if (index < 0) {
        FKeys.push_back({prefix, {}});
        index = static_cast<int>(FKeys.size()) - 1;
        FIndex.insert(Fold(prefix), index);
      }
    }
    if (op.Kind == Op::Write && index >= 0) {
      auto &vals = FKeys[index].Values;
      for (TRegValue &v : vals)
        if (v.Name.compare(op.Value.Name, Qt::CaseInsensitive) == 0) {
          // Writing "WIDTH" over an existing "Width" replaces type and data, but the name stays
          // "Width" and the value keeps its place in the list.
          const QString spelling = v.Name;
          v = op.Value;
          v.Name = spelling;
          return true;
        }
      vals.push_back(op.Value);
    }
    return true;
  }
  case Op::DropKey: {
    const QString folded = Fold(path);
    const auto before = FKeys.size();
    std::erase_if(FKeys, [&](const Key &k) {
      const QString f = Fold(k.Path);
      // The added backslash limits the match to real subkeys: dropping "A\B" takes "A\B\C" along
      // but leaves "A\BC".
      return f == folded || f.startsWith(folded + QLatin1Char('\\'));
    });
    const bool removed = FKeys.size() != before;
    Reindex();
    return removed;
  }
  case Op::DropValue: {
    const int index = FindKey(path);
    if (index < 0)
      return false;
    auto &vals = FKeys[index].Values;
    const auto before = vals.size();
    std::erase_if(vals, [&](const TRegValue &v) {
      return v.Name.compare(op.Value.Name, Qt::CaseInsensitive) == 0;
    });
    return vals.size() != before;
  }
  }
  return false;
}

bool TRegistryStore::KeyExists(const QString &key)
{
  SyncFromDisk();
  return !Normalize(key).isEmpty() && FindKey(key) >= 0;
}

void TRegistryStore::CreateKey(const QString &key)
{
  if (Normalize(key).isEmpty())
    return;
  SyncFromDisk();
  // An existing key adds nothing to the journal, so opening keys that are already there causes no
  // write to disk.
  if (FindKey(key) >= 0)
    return;
  Op op{Op::Create, key, {}};
  Apply(op);
  FJournal.push_back(std::move(op));
}

// A drop that removed nothing is not journaled. Otherwise a later replay could delete a key that
// another process created in the meantime.
bool TRegistryStore::DeleteKey(const QString &key)
{
  if (Normalize(key).isEmpty())
    return false;
  SyncFromDisk();
  Op op{Op::DropKey, key, {}};
  const bool removed = Apply(op);
  if (removed)
    FJournal.push_back(std::move(op));
  return removed;
}

// A missing key and a key without values both give an empty list; KeyExists tells them apart.
QStringList TRegistryStore::ValueNames(const QString &key)
{
  SyncFromDisk();
  QStringList names;
  const int index = FindKey(key);
  if (index >= 0)
    for (const TRegValue &v : FKeys[index].Values)
      names << v.Name;
  return names;
}

QStringList TRegistryStore::SubKeyNames(const QString &key)
{
  SyncFromDisk();
  const QString base = Fold(Normalize(key));
  QStringList names;
  for (const Key &k : FKeys) {
    const QString f = Fold(k.Path);
    // Stored paths never begin with a backslash, so an empty key matches nothing and top-level
    // keys are not listed this way.
    if (!f.startsWith(base + QLatin1Char('\\')))
      continue;
    const QString rest = k.Path.mid(base.size() + 1);
    // Keeps direct children only: below "A", the path "A\B" gives "B", while "A\B\C" leaves "B\C"
    // and is passed over.
    if (!rest.contains(QLatin1Char('\\')))
      names << rest;
  }
  return names;
}

std::optional<TRegValue> TRegistryStore::ReadValue(const QString &key, const QString &name)
{
  SyncFromDisk();
  const int index = FindKey(key);
  if (index < 0)
    return std::nullopt;
  for (const TRegValue &v : FKeys[index].Values)
    if (v.Name.compare(name, Qt::CaseInsensitive) == 0)
      return v;
  return std::nullopt;
}

// Journaled even when the value equals the stored one, so each call leads to a write at the next
// flush.
void TRegistryStore::WriteValue(const QString &key, const TRegValue &value)
{
  if (Normalize(key).isEmpty())
    throw ERegistryException(QStringLiteral("Nie można zapisać wartości poza kluczem"));
  SyncFromDisk();
  Op op{Op::Write, key, value};
  Apply(op);
  FJournal.push_back(std::move(op));
}

bool TRegistryStore::DeleteValue(const QString &key, const QString &name)
{
  SyncFromDisk();
  Op op{Op::DropValue, key, {}};
  op.Value.Name = name;
  const bool removed = Apply(op);
  if (removed)
    FJournal.push_back(std::move(op));
  return removed;
}

// Nothing pending means nothing to do, so calling this often is cheap. Every failure returns
// before the journal is cleared.
bool TRegistryStore::Flush()
{
  if (FJournal.empty())
    return true;
  const QFileInfo fi(FPath);
  if (!QDir().mkpath(fi.absolutePath())) {
    qWarning("Registry folder %s cannot be created", qPrintable(fi.absolutePath()));
    return false;
  }
  // Held until the function returns, so it covers the second look at the file, the replacement and
  // the new stamp.
  const TFileLock lock(FPath + QStringLiteral(".lock"));
  if (!lock.Held()) {
    qWarning("Registry file %s cannot be locked: %s", qPrintable(FPath), strerror(errno));
    return false;
  }
  // Must come after the lock is taken: values another process wrote before we got it are loaded
  // here and end up in the table written below.
  SyncFromDisk();
  if (FReadFailed) {
    // Writing now would replace values we could not read with our few.
    qWarning("Registry file %s could not be read; it is not written over", qPrintable(FPath));
    return false;
  }
  QJsonArray keys;
  for (const Key &k : FKeys) {
    QJsonArray values;
    for (const TRegValue &v : k.Values) {
      QJsonObject o;
      o.insert(QLatin1String("name"), v.Name);
      o.insert(QLatin1String("type"), TypeName(v.Type));
      switch (v.Type) {
      case TRegDataType::rdInteger:
        // The 64-bit cast keeps large values positive: 3000000000 as a 32-bit int would turn
        // negative, and LoadFile refuses negative numbers.
        o.insert(QLatin1String("data"), static_cast<qint64>(v.Dword));
        break;
      case TRegDataType::rdBinary:
        o.insert(QLatin1String("data"), QString::fromLatin1(v.Bytes.toBase64()));
        break;
      default:
        o.insert(QLatin1String("data"), v.Text);
        break;
      }
      values.append(o);
    }
    QJsonObject ko;
    ko.insert(QLatin1String("path"), k.Path);
    ko.insert(QLatin1String("values"), values);
    keys.append(ko);
  }
  QJsonObject root;
  root.insert(QLatin1String("format"), QLatin1String(FormatName));
  root.insert(QLatin1String("version"), 1);
  root.insert(QLatin1String("keys"), keys);

  // Owner only from the start: the file may hold values a user keeps private.
  const QByteArray json = QJsonDocument(root).toJson(QJsonDocument::Indented);
  if (auto w = kwfile::WriteAtomically(QFile::encodeName(FPath).toStdString(),
                                       std::string_view(json.constData(), json.size()),
                                       kwfile::KeepReplacedMode{0600});
      !w) {
    qWarning("Registry file %s cannot be written: %s", qPrintable(FPath), w.error().Text().c_str());
    return false;
  }
  // The result is not checked: the values are already on disk, so a refused mode change does not
  // make the flush fail.
  QFile::setPermissions(FPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // Makes our own write the known state; otherwise the next operation would load the file again
  // for nothing.
  FStamp = ReadStamp();
  FJournal.clear();
  return true;
}

// ---------------------------------------------------------------- TRegistry

TRegistry::TRegistry(TRegistryStore *store) : FStore(store ? store : &TRegistryStore::Default())
{
}

// Uses the store, so a store passed to the constructor must outlive the accessor.
TRegistry::~TRegistry()
{
  FStore->Flush();
}

// The previous key is closed and flushed first, so after a failed open no key is open. CanCreate
// does not help for a path without parts, which returns false.
bool TRegistry::OpenKey(const QString &key, bool CanCreate)
{
  CloseKey();
  if (!FStore->KeyExists(key)) {
    if (!CanCreate || key.split(QLatin1Char('\\'), Qt::SkipEmptyParts).isEmpty())
      return false;
    FStore->CreateKey(key);
  }
  FCurrent = key;
  FReadOnly = false;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const QString &key)
{
  CloseKey();
  if (!FStore->KeyExists(key))
    return false;
  FCurrent = key;
  FReadOnly = true;
  return true;
}

// Pending changes are flushed only if a key was open; a DeleteKey made without one waits for
// Flush() or the destructor. The key closes even when the flush fails.
void TRegistry::CloseKey()
{
  if (!FCurrent.isEmpty())
    FStore->Flush();
  FCurrent.clear();
}

QStringList TRegistry::GetValueNames() const
{
  return FCurrent.isEmpty() ? QStringList() : FStore->ValueNames(FCurrent);
}

QStringList TRegistry::GetKeyNames() const
{
  return FCurrent.isEmpty() ? QStringList() : FStore->SubKeyNames(FCurrent);
}

bool TRegistry::ValueExists(const QString &name) const
{
  return !FCurrent.isEmpty() && FStore->ReadValue(FCurrent, name).has_value();
}

TRegDataType TRegistry::GetDataType(const QString &name) const
{
  if (FCurrent.isEmpty())
    return TRegDataType::rdUnknown;
  const auto v = FStore->ReadValue(FCurrent, name);
  return v ? v->Type : TRegDataType::rdUnknown;
}

int TRegistry::GetDataSize(const QString &name) const
{
  if (FCurrent.isEmpty())
    return -1;
  const auto v = FStore->ReadValue(FCurrent, name);
  if (!v)
    return -1;
  switch (v->Type) {
  case TRegDataType::rdInteger:
    return 4;
  case TRegDataType::rdBinary:
    return static_cast<int>(v->Bytes.size());
  default:
    // Counts bytes of UTF-16 text with its closing null: "abc" gives (3 + 1) * 2 = 8, and an empty
    // text gives 2.
    return static_cast<int>((v->Text.size() + 1) * 2);
  }
}

// Common path of the typed readers. With no key open, each value counts as missing. orExpand also
// accepts rdExpandString where rdString is asked for; otherwise the type must match exactly, and
// nothing is converted.
TRegValue TRegistry::Need(const QString &name, TRegDataType type, bool orExpand) const
{
  const auto v = FCurrent.isEmpty() ? std::nullopt : FStore->ReadValue(FCurrent, name);
  if (!v)
    throw ERegistryException(QStringLiteral("Brak wartości \"%1\" w rejestrze").arg(name));
  if (v->Type != type && !(orExpand && v->Type == TRegDataType::rdExpandString))
    throw ERegistryException(QStringLiteral("Nieprawidłowy typ danych dla \"%1\"").arg(name));
  return *v;
}

// An expandable text comes back as stored, with its variables not replaced. A value of a non-text
// type still raises the exception.
QString TRegistry::ReadString(const QString &name) const
{
  if (!ValueExists(name))
    return QString();
  return Need(name, TRegDataType::rdString, true).Text;
}

// The stored 32 bits are read as signed, so 4294967295 comes back as -1, matching what
// WriteInteger stores for it.
int32_t TRegistry::ReadInteger(const QString &name) const
{
  return static_cast<int32_t>(Need(name, TRegDataType::rdInteger).Dword);
}

bool TRegistry::ReadBool(const QString &name) const
{
  return ReadInteger(name) != 0;
}

QByteArray TRegistry::ReadBinaryData(const QString &name) const
{
  return Need(name, TRegDataType::rdBinary).Bytes;
}

double TRegistry::ReadFloat(const QString &name) const
{
  const QByteArray b = ReadBinaryData(name);
  if (b.size() != 8)
    throw ERegistryException(QStringLiteral("Nieprawidłowy typ danych dla \"%1\"").arg(name));
  // The stored byte order is fixed as little-endian, so the file reads the same on any processor.
  // The bits are then copied, not converted, into the double.
  const uint64_t bits = qFromLittleEndian<uint64_t>(b.constData());
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Common path of the writers: without a key open for writing it throws before the store is
// touched. On success the value is only in memory and the journal until the next flush.
void TRegistry::Put(TRegValue v)
{
  if (FCurrent.isEmpty() || FReadOnly)
    throw ERegistryException(
        QStringLiteral("Nie można zapisać wartości \"%1\": klucz nie jest otwarty do zapisu")
            .arg(v.Name));
  FStore->WriteValue(FCurrent, v);
}

void TRegistry::WriteString(const QString &name, const QString &value)
{
  TRegValue v;
  v.Name = name;
  v.Type = TRegDataType::rdString;
  v.Text = value;
  Put(std::move(v));
}

void TRegistry::WriteExpandString(const QString &name, const QString &value)
{
  TRegValue v;
  v.Name = name;
  v.Type = TRegDataType::rdExpandString;
  v.Text = value;
  Put(std::move(v));
}

void TRegistry::WriteInteger(const QString &name, int32_t value)
{
  TRegValue v;
  v.Name = name;
  v.Type = TRegDataType::rdInteger;
  v.Dword = static_cast<uint32_t>(value);
  Put(std::move(v));
}

void TRegistry::WriteBinaryData(const QString &name, const QByteArray &value)
{
  TRegValue v;
  v.Name = name;
  v.Type = TRegDataType::rdBinary;
  v.Bytes = value;
  Put(std::move(v));
}

// Stores the eight bytes of the double, lowest first, so ReadFloat returns exactly the same value:
// 1.0 becomes 00 00 00 00 00 00 F0 3F.
void TRegistry::WriteFloat(const QString &name, double value)
{
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  QByteArray b(8, Qt::Uninitialized);
  qToLittleEndian(bits, b.data());
  WriteBinaryData(name, b);
}

// Unlike the writers, this returns false and does not throw when no key is open or it is
// read-only; a missing value gives false as well.
bool TRegistry::DeleteValue(const QString &name)
{
  if (FCurrent.isEmpty() || FReadOnly)
    return false;
  return FStore->DeleteValue(FCurrent, name);
}
