/*
 * Looks up the older program's main database connection: a name from the registry, then the
 * definition of that name in its ini file. Each step that fails or finds nothing returns false
 * before the record is touched, so Data changes only on success. The overload without arguments
 * fills the shared record.
 */
#include "core/kw2anydacconndata.h"

#include "core/appdatamodule.h"
#include "core/pathtool.h"
#include "platform/dbconndef.h"
#include "platform/registry.h"

#include <QFileInfo>

TKW2AnyDacConnData &KW2AnyDacConnData()
{
  static TKW2AnyDacConnData data;
  return data;
}

QString KW2MainRegistryKey()
{
  return QStringLiteral("Software\\Tervane\\kwotix2\\Main");
}

QString KW2ConnDefFile()
{
  return TPathTool::PrepareLocalAppDataPath(QStringLiteral("Tervane"), QStringLiteral("Kwotix 2")) +
         QStringLiteral("ADConnDef.ini");
}

bool TAppDataModule::CheckKW2AnyDacConn()
{
  return CheckKW2AnyDacConn(KW2AnyDacConnData());
}

bool TAppDataModule::CheckKW2AnyDacConn(TKW2AnyDacConnData &Data)
{
  QString name;
  try {
    TRegistry reg;
    if (reg.OpenKeyReadOnly(KW2MainRegistryKey()) && reg.ValueExists(QStringLiteral("DbConnDef")))
      name = reg.ReadString(QStringLiteral("DbConnDef"));
  } catch (const std::exception &) {
    // A registry error counts as a missing name and ends in false below.
    name.clear();
  }
  if (name.isEmpty())
    return false;
  QString file;
  try {
    file = KW2ConnDefFile();
  } catch (const std::exception &) {
    return false;
  }
  if (!QFileInfo(file).isFile())
    return false;
  // The older program's file: read, never moved aside or rewritten.
  TDbConnDefs defs;
  try {
    defs.Load(file, false);
  } catch (const std::exception &) {
    return false;
  }
  const TDbConnDef *def = defs.Find(name);
  if (!def)
    return false;
  // From here on nothing returns false. ImportedDBPath is not assigned and keeps what the record
  // held before.
  Data.DriverID = def->DriverID();
  Data.UserName = def->UserName();
  // A password that cannot be read back here counts as none.
  Data.Password = def->PasswordError.isEmpty() ? def->Password() : QString();
  Data.Server = def->Server();
  Data.Port = def->Port();
  Data.Database = def->Database();
  Data.ExpandedDatabase = def->ExpandedDatabase();
  return true;
}
