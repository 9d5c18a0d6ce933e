#pragma once

#include <QString>

// The older generation's main database connection, as its connection
// definitions file names it; held in memory only.
struct TKW2AnyDacConnData
{
  QString DriverID;
  QString UserName;
  QString Password;
  QString Server;
  int Port = 0;
  QString Database;
  QString ExpandedDatabase;
  QString ImportedDBPath;

  void Clear() { *this = TKW2AnyDacConnData(); }
};

// The program's one record, filled by TAppDataModule::CheckKW2AnyDacConn.
TKW2AnyDacConnData &KW2AnyDacConnData();

// The older generation's registry key and its definitions file.
QString KW2MainRegistryKey();
QString KW2ConnDefFile();
