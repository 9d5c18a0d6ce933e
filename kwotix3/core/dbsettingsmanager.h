#pragma once

#include "core/dbsettings.h"
#include "core/settingsmanager.h"

#include <functional>
#include <memory>

class TDbSettingsManager;
using TDefineDbSettingsEvent =
    std::function<void(TDbSettingsManager &SettingsManager, TDBSettings &ADBSettings)>;

// The settings manager with the database lists: DbMain on the main and DbSec
// on the auxiliary connection. Each exists only while its connection is open
// (null otherwise): the database manager opens it after connecting and
// closes it before disconnecting.
class TDbSettingsManager : public TSettingsManager
{
public:
  explicit TDbSettingsManager(const QString &DefaultRegKey, TRegistryStore *store = nullptr);
  ~TDbSettingsManager() override;

  TDBSettings *DbMain() { return GetDbMain(); }
  TDBSettings *DbSec() { return GetDbSec(); }
  virtual TDBSettings *GetDbMain();
  virtual TDBSettings *GetDbSec();

  void DefineDefaults() override;
  void SaveAll() override;
  // The manager's seven keys, then OnDefineDbSettings.
  virtual void DefineDbDefaults(TDBSettings &List);

  void OpenDbSettings(TDbConnection *ADConnection, bool IsMain);
  // Saves (ignoring a failure) and frees that side's list.
  void CloseDbSettings(bool IsMain);

  const QString &TableName() const { return FTableName; }
  // A new name closes both lists (saving them) first.
  void SetTableName(const QString &Name);

  TDefineDbSettingsEvent OnDefineDbSettings;
  // Raised once a list has been declared and loaded.
  TDefineDbSettingsEvent OnDbSettingsLoaded;
  // Whether a list is (or is being built as) DbMain.
  bool IsMainList(const TDBSettings &List) const;

private:
  TDBSettings *GetList(bool IsMain);
  std::unique_ptr<TDbQuery> FQueryMain;
  std::unique_ptr<TDbQuery> FQuerySec;
  std::unique_ptr<TDBSettings> FDbMain;
  std::unique_ptr<TDBSettings> FDbSec;
  QString FTableName = QStringLiteral("settings");
  const TDBSettings *FBuilding = nullptr;
  bool FBuildingMain = false;
};

// The program's one manager as the database-settings manager (null when the
// global manager is not one).
TDbSettingsManager *DbSettingsManager();
