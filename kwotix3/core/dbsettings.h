#pragma once

#include "core/variablelist.h"
#include "platform/dbquery.h"

#include <functional>

// A typed value list kept in a settings table of a database: one row per
// item (sett_id, name, type, value BLOB with the payload).
class TDBSettings : public TVariableList
{
public:
  TDBSettings(TDbQuery *AQuery, const QString &ATableName);
  ~TDBSettings() override;

  // Raises when the list has no query. Rows with a bad payload load as empty
  // items; a declared key keeps its change mark so the next save repairs it.
  void Load() override;
  // Writes the changed items in one transaction. A failure rolls back,
  // keeps every change mark (a later save retries) and raises.
  void Save() override;
  void DeleteValue(const QString &Name) override;

  virtual void OpenSettingsTable();
  // sett_id of the row of that name, or -1.
  virtual int FindSettingId(const QString &Name);
  virtual void InsertSetting(const QString &Name, int Type, const QByteArray &Value);
  virtual void UpdateSetting(int SettId, int Type, const QByteArray &Value);
  virtual void DeleteSettingById(int SettId);

  // Hears of each rerun after another user's locks broke a save off.
  std::function<void(int Attempt, const QString &)> OnRetry;

  TDbQuery *Query() const { return FQuery; }
  const QString &TableName() const { return FTableName; }

private:
  TDbConnection &Connection();
  // Work in one transaction, run again when another user's locks broke it
  // off; a failure is raised with Failed in front of the reason (the Polish
  // lock message once the reruns are spent).
  void InTransaction(TDbConnection &c, const QString &Failed, const std::function<void()> &Work);
  TDbQuery *FQuery;
  QString FTableName;
};
