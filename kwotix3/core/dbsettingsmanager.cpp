/*
 * Adds two database-backed lists to the settings manager, one for each connection. OpenDbSettings
 * points that side's query at a connection, and GetList then builds the list: defaults are
 * declared, rows are loaded over them, and the loaded event follows. Closing saves and frees the
 * list but keeps the query. A list holds a plain pointer to its query, so the query must outlive
 * it.
 */
#include "core/dbsettingsmanager.h"

#include "core/dbmaincurrent.h"

#include <exception>

TDbSettingsManager::TDbSettingsManager(const QString &DefaultRegKey, TRegistryStore *store)
    : TSettingsManager(DefaultRegKey, store)
{
}

TDbSettingsManager::~TDbSettingsManager()
{
  // The lists save through their queries, so they go first.
  FDbMain.reset();
  FDbSec.reset();
}

void TDbSettingsManager::DefineDefaults()
{
  TSettingsManager::DefineDefaults();
  DeclareDbManagerRegKeys(RegMain());
}

void TDbSettingsManager::SaveAll()
{
  // Every list is saved even when one fails; the first failure is raised.
  std::exception_ptr first;
  auto save = [&first](auto &&step) {
    try {
      step();
    } catch (...) {
      if (!first)
        first = std::current_exception();
    }
  };
  if (FDbMain)
    save([this] { FDbMain->Save(); });
  if (FDbSec)
    save([this] { FDbSec->Save(); });
  save([this] { TSettingsManager::SaveAll(); });
  if (first)
    std::rethrow_exception(first);
}

void TDbSettingsManager::DefineDbDefaults(TDBSettings &List)
{
  DeclareDbManagerDbKeys(List);
  if (OnDefineDbSettings)
    OnDefineDbSettings(*this, List);
}

TDBSettings *TDbSettingsManager::GetList(bool IsMain)
{
  auto &list = IsMain ? FDbMain : FDbSec;
  auto &query = IsMain ? FQueryMain : FQuerySec;
  // Builds on demand: after a close, the next getter call makes a new list as long as the query's
  // connection is still up.
  if (!list && query && query->Connection() && query->Connection()->Connected()) {
    // Before the rows: a write between the two moves it again.
    const QString mark = IsMain ? DbSettingsMark(*query, FTableName) : QString();
    auto fresh = std::make_unique<TDBSettings>(query.get(), FTableName);
    // Lets IsMainList recognise the list while its defaults are being declared, before FDbMain
    // holds it.
    FBuilding = fresh.get();
    FBuildingMain = IsMain;
    try {
      DefineDbDefaults(*fresh);
      fresh->Load();
    } catch (...) {
      FBuilding = nullptr;
      throw;
    }
    FBuilding = nullptr;
    // Stored only once loaded, so a throw above leaves this side empty and a later call starts
    // over.
    list = std::move(fresh);
    if (IsMain)
      NoteDbMainRead(*list, mark);
    // Raised after the list is stored: a handler that asks for DbMain or DbSec gets this list
    // instead of starting a second build.
    if (OnDbSettingsLoaded)
      OnDbSettingsLoaded(*this, *list);
  }
  return list.get();
}

bool TDbSettingsManager::IsMainList(const TDBSettings &List) const
{
  return &List == FDbMain.get() || (&List == FBuilding && FBuildingMain);
}

TDBSettings *TDbSettingsManager::GetDbMain()
{
  return GetList(true);
}
TDBSettings *TDbSettingsManager::GetDbSec()
{
  return GetList(false);
}

void TDbSettingsManager::OpenDbSettings(TDbConnection *ADConnection, bool IsMain)
{
  // The old list saves through this query, so it is closed before the query gets another
  // connection.
  CloseDbSettings(IsMain);
  auto &query = IsMain ? FQueryMain : FQuerySec;
  if (!query)
    query =
        std::make_unique<TDbQuery>(nullptr, IsMain ? QStringLiteral("DbSettingsManagerQueryMain")
                                                   : QStringLiteral("DbSettingsManagerQuerySec"));
  query->SetConnection(ADConnection);
  IsMain ? GetDbMain() : GetDbSec();
}

void TDbSettingsManager::CloseDbSettings(bool IsMain)
{
  auto &list = IsMain ? FDbMain : FDbSec;
  if (!list)
    return;
  try {
    list->Save();
  } catch (const std::exception &e) {
    qWarning("Saving database settings on close failed: %s", e.what());
  }
  list->ClearChangeMarks(); // saved or given up: nothing more on destruction
  list.reset();
}

void TDbSettingsManager::SetTableName(const QString &Name)
{
  if (Name == FTableName)
    return;
  // A list keeps the table name it was built with, so both must go before the new name can take
  // effect.
  CloseDbSettings(true);
  CloseDbSettings(false);
  FTableName = Name;
}

TDbSettingsManager *DbSettingsManager()
{
  return dynamic_cast<TDbSettingsManager *>(SettingsManager());
}
