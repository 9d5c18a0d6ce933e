#include "shell/appstartup.h"

#include "core/pathtool.h"

#include <exception>

const QString TAppStartup::RegKey = QStringLiteral("Software\\Tervane\\kwotix3");

TAppStartup::TAppStartup()
{
  FSettings = std::make_unique<TDbSettingsManager>(RegKey);
  SetSettingsManager(FSettings.get());
  FSettings->InitAndLoad();

  TPathTool &paths = PathTool();
  paths.SetVendorName(QStringLiteral("Tervane"));
  paths.SetAppName(QStringLiteral("Kwotix 3"));
  // The environment may have changed since the tool was first used.
  paths.RefreshPaths();

  FModule = std::make_unique<TAnyDacModule>(FSettings.get(), DataFolder());
  SetAnyDacModule(FModule.get());
  FModule->DefaultDBFolderName = QStringLiteral("data");
  FModule->DefaultDBFileName = QStringLiteral("kwotix3.sqlite");
  FModule->ShowMessageCallback = [this](const QString &text, TMsgDlgType type) {
    Report(text, type);
  };
}

TAppStartup::~TAppStartup()
{
  CloseDatabase();
  SetAnyDacModule(nullptr);
  FModule.reset();
  try {
    FSettings->SaveAll();
  } catch (const std::exception &e) {
    Report(QString::fromUtf8(e.what()), TMsgDlgType::mtError);
  }
  if (SettingsManager() == FSettings.get())
    SetSettingsManager(nullptr);
}

QString TAppStartup::DataFolder() const
{
  return PathTool().LocalAppData();
}

bool TAppStartup::OpenDatabase()
{
  try {
    FModule->ADManagerOnStartup();
  } catch (const std::exception &e) {
    Report(QStringLiteral("Nie udało się otworzyć bazy danych.\r\n") + QString::fromUtf8(e.what()),
           TMsgDlgType::mtError);
  }
  return FModule->MainADConnection.Connected();
}

void TAppStartup::CloseDatabase()
{
  if (!FModule)
    return;
  try {
    FModule->CloseDatabase(FModule->MainADConnection);
  } catch (const std::exception &e) {
    Report(QString::fromUtf8(e.what()), TMsgDlgType::mtError);
  }
}

void TAppStartup::Report(const QString &text, TMsgDlgType type)
{
  if (OnShowMessage)
    OnShowMessage(text, type);
}
