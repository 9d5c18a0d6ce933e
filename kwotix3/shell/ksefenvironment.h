#pragma once

#include <QDate>
#include <QString>

#include <functional>

class TDBSettings;
class TRegSettings;

// Which KSeF environment a database works with and from which issue date
// its invoices are KSeF invoices: asked when not settled, and the move from
// pre-production to production offered. The KSeF console and the database
// tools lie above the shell; the main window hands them in.
class TKsefEnvironment
{
public:
  // The database's and the registry's settings lists (none: nothing is done).
  std::function<TDBSettings *()> DbMain;
  std::function<TRegSettings *()> RegMain;
  std::function<QDate()> Today = [] { return QDate::currentDate(); };

  // The console client's "init" with the environment in lower case, and the
  // automatic login with the console hidden.
  std::function<void(const QString &Env)> TaskInit;
  std::function<void()> TaskLogin;
  // Drops every table of the main database and opens it again (fresh,
  // without an environment); then the import of the older generation.
  std::function<void()> DropAllTablesFromMain;
  // Backs up the main database and gives the backup's file; raises when it
  // cannot be made.
  std::function<QString()> MakeBackup;
  std::function<void()> ImportOlderGeneration;
  std::function<void()> ProcessMessages;
  // The database's KSeF switch or environment was stored: what the main
  // window shows of them follows.
  std::function<void()> SettingsChanged;

  // While set, ChooseKsefEnvironment does nothing (the database manager is
  // in the middle of opening, dropping or importing).
  bool DoNotCheckKsefEnvironment = false;

  void ChooseKsefEnvironment();
  // Raises what the database tools raise; the caller shows it.
  void SwitchToKsefProduction();

  static const QString KTitleEnv;  // "Wybór środowiska KSeF"
  static const QString KTitleDate; // "Data startu KSeF"
  static const QString KTitleSwitch;

private:
  void Pump();
  // The database's settings as they are now; none once it is closed.
  TDBSettings *Db() const;
};
