#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// One connection definition: a name and its parameters in the order they
// were set ("DriverID", "Database", "Server", "Port", "User_Name",
// "Password", "OpenMode", ...). Keys are compared without regard to case.
// In memory the password is clear text; on disk it is kept by TSecretBox.
class TDbConnDef
{
public:
  QString Name;

  QString Param(const QString &key) const;
  bool HasParam(const QString &key) const;
  void SetParam(const QString &key, const QString &value);
  void RemoveParam(const QString &key);
  const QList<QPair<QString, QString>> &Params() const { return FParams; }

  QString DriverID() const { return Param(QStringLiteral("DriverID")); }
  QString Database() const { return Param(QStringLiteral("Database")); }
  QString Server() const { return Param(QStringLiteral("Server")); }
  int Port() const { return Param(QStringLiteral("Port")).toInt(); }
  QString UserName() const { return Param(QStringLiteral("User_Name")); }
  QString Password() const { return Param(QStringLiteral("Password")); }
  // The database with its "$(NAME)" placeholders replaced by the environment
  // variables of those names; an unknown name stays as written.
  QString ExpandedDatabase() const;

  // Set when the stored password could not be read back (no keyring, other
  // key); the stored form is kept so that saving does not lose it.
  QString PasswordError;

private:
  friend class TDbConnDefs;
  QList<QPair<QString, QString>> FParams;
  QString FStoredPassword;
};

// The definitions file ("ADConnDef.ini"): one section per definition named by
// the definition, one "key=value" line per parameter; a backslash, CR and LF
// in names and values are written as "\\", "\r" and "\n".
class TDbConnDefs
{
public:
  // Reads the file (UTF-8, or UTF-16 with a byte order mark); a missing file
  // gives no definitions. A file that cannot be opened raises. A file that
  // does not parse gives no definitions and is moved aside as
  // "<file>.bad" (numbered, never overwritten; raises when it cannot be
  // moved); KeptAside() and Notice() then say where and why. A file of
  // another program is left alone: KeepAside false raises instead.
  void Load(const QString &fileName, bool KeepAside = true);
  const QString &KeptAside() const { return FKeptAside; }
  const QString &Notice() const { return FNotice; } // for the user, in Polish
  // Writes the file atomically; raises when a password cannot be protected
  // (it is never written in clear) or the file cannot be written.
  void Save() const;
  const QString &FileName() const { return FFileName; }
  void SetFileName(const QString &fileName) { FFileName = fileName; }

  int Count() const { return FDefs.size(); }
  const QList<TDbConnDef> &Items() const { return FDefs; }
  QStringList Names() const;
  const TDbConnDef *Find(const QString &name) const;
  // Adds the definition or replaces the one of the same name.
  void Add(const TDbConnDef &def);
  // Puts the definition in place of the one at index (a renamed definition
  // keeps its position).
  void Replace(qsizetype index, const TDbConnDef &def);
  bool Remove(const QString &name);
  void Clear() { FDefs.clear(); }

private:
  QString FFileName;
  QList<TDbConnDef> FDefs;
  QString FKeptAside;
  QString FNotice;
};
