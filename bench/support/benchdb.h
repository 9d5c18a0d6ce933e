#pragma once
// The program's SQLite database in a private home, opened the way the program
// opens it at start-up, for the benchmarks that work on stored rows.
#include "core/anydacmodule.h"
#include "core/appdatamodule.h"
#include "core/dbsettingsmanager.h"
#include "platform/dbconnection.h"
#include "support/stopwatch.h"

#include <QDir>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class TBenchDb
{
public:
  QTemporaryDir Tmp;
  std::unique_ptr<TDbSettingsManager> Settings;
  std::unique_ptr<TAnyDacModule> Module;
  std::unique_ptr<TAppDataModule> Data;

  // `parent` names the folder to make the home in (the system's temporary
  // folder when empty); `prepare` sees the data module before it attaches.
  explicit TBenchDb(const QString &name, const QString &parent = {},
                    const std::function<void(TAppDataModule &)> &prepare = {})
      : Tmp((parent.isEmpty() ? QDir::tempPath() : parent) + u'/' + name +
            QStringLiteral("-XXXXXX"))
  {
    if (!Tmp.isValid())
      Fail("no temporary folder");
    // Settings and the database file live in the private home.
    for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      qputenv(var, Tmp.filePath(QString::fromLatin1(var)).toUtf8());
    Settings = std::make_unique<TDbSettingsManager>(QStringLiteral("Software\\Tervane\\kwotix3"));
    SetSettingsManager(Settings.get());
    Settings->InitAndLoad();
    Module = std::make_unique<TAnyDacModule>(Settings.get(), Tmp.filePath(QStringLiteral("data")));
    Module->DefaultDBFolderName = QStringLiteral("data");
    Module->DefaultDBFileName = QStringLiteral("kwotix3.sqlite");
    Data = std::make_unique<TAppDataModule>(Settings.get());
    if (prepare)
      prepare(*Data);
    Data->Attach(*Module);
    Module->ADManagerOnStartup();
    if (!C().Connected() || !Settings->DbMain())
      Fail("the database did not open");
  }
  ~TBenchDb()
  {
    SetAppDataModule(nullptr);
    Data.reset();
    Module.reset();
  }
  TBenchDb(const TBenchDb &) = delete;
  TBenchDb &operator=(const TBenchDb &) = delete;

  TDbConnection &C() { return Module->MainADConnection; }
  QString FilePath(const QString &name) const { return Tmp.filePath(name); }
};
