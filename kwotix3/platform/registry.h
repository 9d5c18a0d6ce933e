#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// The per-user store of typed values by key path that stands in for the
// current user's registry: one JSON file, $XDG_CONFIG_HOME/Tervane/registry.json.
// Key paths ("Software\Tervane\kwotix3\Main") and value names compare without
// regard to case and keep the spelling they were created with; keys and values
// keep their insertion order. Writes are collected in memory and put on disk
// atomically by Flush() (also when a TRegistry accessor closes its key or is
// destroyed). A file that another process wrote meanwhile is read again before
// our changes are applied over it, so neither side's values are lost.
// A file that cannot be parsed is reported, moved aside to "registry.json.bad"
// (numbered when that exists) and the store starts empty; a file of which only
// some keys or values do not read is moved aside the same way, and the rest
// is kept and written back. A file that cannot be read at all (another
// user's, say) is reported and left alone: nothing is written over it while
// it stays as it was.

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class ERegistryException : public std::runtime_error
{
public:
  explicit ERegistryException(const QString &message)
      : std::runtime_error(message.toStdString()), FMessage(message)
  {
  }
  const QString &Message() const { return FMessage; }

private:
  QString FMessage;
};

struct TRegValue
{
  QString Name;
  TRegDataType Type = TRegDataType::rdUnknown;
  QString Text;       // rdString, rdExpandString
  uint32_t Dword = 0; // rdInteger
  QByteArray Bytes;   // rdBinary
};

class TRegistryStore
{
public:
  // How the file's bytes are read: the bytes, or nothing with the reason.
  using TFileReader = std::function<std::optional<QByteArray>(const QString &path, QString &error)>;

  // A reader is given by tests that need a read to fail whoever runs them.
  explicit TRegistryStore(const QString &filePath, TFileReader reader = {});
  ~TRegistryStore(); // flushes
  TRegistryStore(const TRegistryStore &) = delete;
  TRegistryStore &operator=(const TRegistryStore &) = delete;

  // The store of the current user's file; follows a change of XDG_CONFIG_HOME.
  static TRegistryStore &Default();
  static QString DefaultFilePath();
  // What the user should be told about files moved aside since the last
  // call: one Polish sentence each, naming the file kept aside.
  static QStringList TakeNotices();

  const QString &FilePath() const { return FPath; }

  bool KeyExists(const QString &key);
  // Creates the key and its missing parents.
  void CreateKey(const QString &key);
  // Removes the key, its values and its subkeys; false when it did not exist.
  bool DeleteKey(const QString &key);
  QStringList ValueNames(const QString &key);
  QStringList SubKeyNames(const QString &key);
  std::optional<TRegValue> ReadValue(const QString &key, const QString &name);
  // Creates the key when missing; replaces a value of the same name in place.
  void WriteValue(const QString &key, const TRegValue &value);
  bool DeleteValue(const QString &key, const QString &name);

  // Writes pending changes to disk; false (and a log line) on failure, with
  // the changes kept for the next attempt.
  bool Flush();
  bool HasPendingChanges() const { return !FJournal.empty(); }
  // Whether the file on disk could not be read when it was last looked at.
  bool ReadFailed() const { return FReadFailed; }

private:
  struct Key
  {
    QString Path; // spelling as created, parts joined with "\"
    std::vector<TRegValue> Values;
  };
  struct Op
  {
    enum Kind { Create, DropKey, Write, DropValue } Kind;
    QString KeyPath;
    TRegValue Value;
  };
  struct Stamp
  {
    bool Exists = false;
    qint64 Size = 0;
    qint64 MTimeNs = 0;
    quint64 Inode = 0;
    bool operator==(const Stamp &) const = default;
  };

  static QString Normalize(const QString &key);
  static QString Fold(const QString &normalized);
  Stamp ReadStamp() const;
  void SyncFromDisk();
  void LoadFile();
  void MoveAside(bool partly);
  bool Apply(const Op &op);
  int FindKey(const QString &key) const;
  void Reindex();

  QString FPath;
  TFileReader FReader;
  bool FReadFailed = false;
  std::vector<Key> FKeys;
  QHash<QString, int> FIndex; // folded path -> position in FKeys
  std::vector<Op> FJournal;
  Stamp FStamp;
};

// An accessor like the platform's registry class: opens one key of the
// current user's store at a time. Key paths are always full paths below the
// user's root; a leading backslash is allowed.
class TRegistry
{
public:
  explicit TRegistry(TRegistryStore *store = nullptr);
  ~TRegistry(); // flushes
  TRegistry(const TRegistry &) = delete;
  TRegistry &operator=(const TRegistry &) = delete;

  TRegistryStore &Store() const { return *FStore; }
  const QString &CurrentPath() const { return FCurrent; }
  bool HasOpenKey() const { return !FCurrent.isEmpty(); }

  bool OpenKey(const QString &key, bool CanCreate);
  bool OpenKeyReadOnly(const QString &key);
  void CloseKey(); // flushes
  bool KeyExists(const QString &key) const { return FStore->KeyExists(key); }
  bool DeleteKey(const QString &key) const { return FStore->DeleteKey(key); }

  QStringList GetValueNames() const;
  QStringList GetKeyNames() const;
  bool ValueExists(const QString &name) const;
  TRegDataType GetDataType(const QString &name) const; // rdUnknown when missing
  int GetDataSize(const QString &name) const;          // -1 when missing

  // Reading a value of another type, or a missing one, raises
  // ERegistryException; ReadString of a missing value gives an empty text.
  QString ReadString(const QString &name) const;
  int32_t ReadInteger(const QString &name) const;
  bool ReadBool(const QString &name) const;
  QByteArray ReadBinaryData(const QString &name) const;
  double ReadFloat(const QString &name) const; // binary of 8 bytes
  double ReadDateTime(const QString &name) const { return ReadFloat(name); }

  // Writing needs an open key opened for writing.
  void WriteString(const QString &name, const QString &value);
  void WriteExpandString(const QString &name, const QString &value);
  void WriteInteger(const QString &name, int32_t value);
  void WriteBool(const QString &name, bool value) { WriteInteger(name, value ? 1 : 0); }
  void WriteBinaryData(const QString &name, const QByteArray &value);
  void WriteFloat(const QString &name, double value);
  void WriteDateTime(const QString &name, double value) { WriteFloat(name, value); }
  bool DeleteValue(const QString &name);

  bool Flush() { return FStore->Flush(); }

private:
  TRegValue Need(const QString &name, TRegDataType type, bool orExpand = false) const;
  void Put(TRegValue v);

  TRegistryStore *FStore;
  QString FCurrent;
  bool FReadOnly = false;
};
