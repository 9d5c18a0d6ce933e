/*
 * Builds the program's shared services in order of dependence and takes them down again. The
 * constructor sets up the older settings object, the settings manager, formats, paths and language
 * texts, then the two data modules, and publishes the settings and modules through global setters.
 * OpenDatabase is a separate step after that. The destructor closes the database before it saves
 * the settings and frees the objects. Problems go through Report to the message callback.
 */
#include "shell/appstartup.h"

#include "core/formatsettings.h"
#include "core/pathtool.h"
#include "core/settings.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "platform/dblockretry.h"
#include "platform/registry.h"
#include "shell/applog.h"
#include "shell/appsettingsdefs.h"
#include "shell/protectedsettings.h"

#include <QCoreApplication>
#include <QDir>

#include <exception>
#include <utility>

const QString TAppStartup::RegKey = QStringLiteral("Software\\Tervane\\kwotix3");

TAppStartup::TAppStartup(TShowMessageEvent onShowMessage) : OnShowMessage(std::move(onShowMessage))
{
  // The older settings object seeds many database keys; start-up code that
  // made one first keeps it.
  if (!ProgramSettings()) {
    FProgramSettings = std::make_unique<TSettings>();
    // Has to come before InitAndLoad, because DefineDbSettings reads the object through
    // ProgramSettings().
    SetProgramSettings(FProgramSettings.get());
  }
  FSettings = std::make_unique<TDbSettingsManager>(RegKey);
  SetSettingsManager(FSettings.get());
  // The three callbacks are set before InitAndLoad; set later, they would miss the definition and
  // loading done there.
  FSettings->OnDefineRegSettings = DefineRegSettings;
  FSettings->OnDefineDbSettings = DefineDbSettings;
  FSettings->OnDbSettingsLoaded = [](TDbSettingsManager &m, TDBSettings &list) {
    if (m.IsMainList(list))
      ProtectLegacySecrets(list, ProgramSettings());
  };
  FSettings->InitAndLoad();
  // Asked after loading, so notices gathered up to then appear together in one message.
  if (const QStringList notices = TRegistryStore::TakeNotices(); !notices.isEmpty())
    Report(notices.join(QStringLiteral("\r\n\r\n")), TMsgDlgType::mtWarning);

  // Dates in the program's own form, whatever the user's locale.
  FormatSettings().DateSeparator = u'-';
  FormatSettings().ShortDateFormat = QStringLiteral("yyyy-MM-dd");

  // Names and paths are settled before DataFolder() is asked below; the language folder and the
  // database module both build on its answer.
  TPathTool &paths = PathTool();
  paths.SetVendorName(QStringLiteral("Tervane"));
  paths.SetAppName(QStringLiteral("Kwotix 3"));
  // The environment may have changed since the tool was first used.
  paths.RefreshPaths();
  // The print-language texts: the shipped files beside the program, the
  // user's own in the data folder.
  LoadLangFiles(AppFolder(), QDir(DataFolder()).filePath(QStringLiteral("lang")),
                [this](const QString &m) { Report(m, TMsgDlgType::mtWarning); });

  FModule = std::make_unique<TAnyDacModule>(FSettings.get(), DataFolder());
  SetAnyDacModule(FModule.get());
  FModule->DefaultDBFolderName = QStringLiteral("data");
  FModule->DefaultDBFileName = QStringLiteral("kwotix3.sqlite");
  // The callback holds this, so the object must stay in place as long as the module can call it.
  FModule->ShowMessageCallback = [this](const QString &text, TMsgDlgType type) {
    Report(text, type);
  };
  FAppData = std::make_unique<TAppDataModule>(FSettings.get());
  SetAppDataModule(FAppData.get());
  FAppData->DokTypeNameOf = [](int t) { return DokTypeName(t); };
  FAppData->DokTypePrefixOf = [](int t) { return DokTypePrefix(t); };
  FAppData->OnLogInfo = [](const QString &source, const QString &text) { LogInfo(source, text); };
  FAppData->Attach(*FModule);
  LockConflictRetryListener() = [](int Attempt, const QString &Why) {
    LogInfo(QStringLiteral("Baza danych"), LockConflictRetryText(Attempt, Why));
  };
}

TAppStartup::~TAppStartup()
{
  // The listener is global and would outlast this object, so it is emptied first.
  LockConflictRetryListener() = {};
  CloseDatabase();
  SetAppDataModule(nullptr);
  SetAnyDacModule(nullptr);
  FModule.reset();
  FAppData.reset();
  // An exception leaving a destructor would end the program, so a failed save becomes a message.
  try {
    FSettings->SaveAll();
  } catch (const std::exception &e) {
    Report(QString::fromUtf8(e.what()), TMsgDlgType::mtError);
  }
  // Cleared only while it still points to this manager; one installed by other code since then
  // stays.
  if (SettingsManager() == FSettings.get())
    SetSettingsManager(nullptr);
  FSettings.reset();
  // FProgramSettings is empty when the constructor found an object already installed; that one
  // stays registered and is not freed here.
  if (FProgramSettings && ProgramSettings() == FProgramSettings.get())
    SetProgramSettings(nullptr);
  FProgramSettings.reset();
}

QString TAppStartup::AppFolder()
{
  return QCoreApplication::applicationDirPath();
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
  // The connection itself is asked, so a start that fails without an exception also gives false.
  return FModule->MainADConnection.Connected();
}

void TAppStartup::CloseDatabase()
{
  // Without a module there is nothing to close, so the call does nothing.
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
  // Without a callback the message is dropped.
  if (OnShowMessage)
    OnShowMessage(text, type);
}
