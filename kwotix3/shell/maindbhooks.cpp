/*
 * Connects the database module's callbacks to the main window's side of the program. Opening the
 * main connection leads through index rebuilding, login and static datasets to the KSeF question,
 * and closing it logs out and shuts the datasets. Progress reports of all kinds are gathered in
 * one view structure that is passed on to the window. MySQL dumps are packed into a zip after a
 * backup and unpacked before a restore, while SQLite backups are used as plain files.
 */
#include "shell/maindbhooks.h"

#include "core/appdatamodule.h"
#include "core/appschema.h"
#include "core/dbsettingsmanager.h"
#include "core/exception.h"
#include "core/pathtool.h"
#include "core/user.h"
#include "core/userfile.h"
#include "platform/dberror.h"
#include "shell/applog.h"
#include "shell/ksefenvironment.h"
#include "shell/messagedlg.h"
#include "shell/picturefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <zip.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>

namespace {

// The text of a libzip error code of zip_open.
QString ZipOpenError(int err)
{
  // A failed zip_open leaves no archive to ask, so the text comes from a temporary error object.
  // It is copied into the QString before zip_error_fini releases it.
  zip_error_t ze;
  zip_error_init_with_code(&ze, err);
  const QString why = QString::fromUtf8(zip_error_strerror(&ze));
  zip_error_fini(&ze);
  return why;
}

} // namespace

TMainDbHooks::TMainDbHooks(TAnyDacModule &Module, TAppDataModule &AppData,
                           TDbSettingsManager &Settings, TKsefEnvironment &Ksef)
    : FModule(Module), FAppData(AppData), FSettings(Settings), FKsef(Ksef)
{
}

// The lambdas hold a bare pointer to this object, so Detach has to run before it is destroyed if
// the module lives on.
void TMainDbHooks::Attach()
{
  FModule.ConnectionNotify = [this](TDbConnection &c, TConnectionStatus s) {
    ConnectionNotify(c, s);
  };
  FModule.PrepareDefConnDefNotify = [this](bool &p) { PrepareDefConnDef(p); };
  FModule.OnConsolePut = [this](const QString &m, TDbConsoleKind k) { ConsolePut(m, k); };
  FModule.ShowMessageCallback = [this](const QString &m, TMsgDlgType t) { ShowDbMessage(m, t); };
  FModule.OnProgress = [this](void *s, TProgressKind k, TProgressPhase p, const QString &n) {
    DbProgress(s, k, p, n);
  };
  FModule.OnBackupMade = [this](const QString &d, QString &f) { BackupMade(d, f); };
  FModule.BeforeBackupRestore = [this](const QString &d, QString &f) { BeforeRestore(d, f); };
  FModule.AfterBackupRestore = [this](const QString &d, QString &f) { AfterRestore(d, f); };
}

// Mirrors Attach: a callback set there has to be cleared here as well, or the module would keep
// calling into this object.
void TMainDbHooks::Detach()
{
  FModule.ConnectionNotify = nullptr;
  FModule.PrepareDefConnDefNotify = nullptr;
  FModule.OnConsolePut = nullptr;
  FModule.ShowMessageCallback = nullptr;
  FModule.OnProgress = nullptr;
  FModule.OnBackupMade = nullptr;
  FModule.BeforeBackupRestore = nullptr;
  FModule.AfterBackupRestore = nullptr;
}

void TMainDbHooks::Update()
{
  if (UpdateMainView)
    UpdateMainView();
}

// Every connection of the module reports here. The driver check and the menu updates of csOpening
// and csClosed apply to each of them, the work at csOpened and csClosing to the main one only.
void TMainDbHooks::ConnectionNotify(TDbConnection &c, TConnectionStatus Status)
{
  const bool isMain = &c == &FModule.MainADConnection;
  switch (Status) {
  case csOpening: {
    const QString base = FModule.ActiveDriverBaseId(&c);
    if (base != QLatin1String("MySQL") && base != QLatin1String("SQLite") &&
        base != QLatin1String("IB"))
      throw EDatabaseError(QStringLiteral("Nieprawidłowy typ połączenia."));
    // The data module's one create script holds the sections of both engines.
    Update();
    break;
  }
  case csOpened: {
    if (!isMain)
      break;
    TDBSettings *db = FSettings.DbMain();
    // An absent entry marks a new database. It becomes true here and false at csClosing, so the
    // first session alone sees true and is offered the older imports.
    if (db && !db->Exists(QStringLiteral("NewDbFirstRun"))) {
      db->SetBoolean(QStringLiteral("NewDbFirstRun"), true);
      db->Save();
    }
    // Pictures older versions kept in "img", where the start-up cleanup ran.
    try {
      if (db && MovePicturesNamedBy(*db, {QStringLiteral("SprzedLogoFileName"),
                                          QStringLiteral("SprzedBGFileName")}))
        db->Save();
    } catch (const std::exception &e) {
      // Moving pictures is a side job: a failure is logged and the opening goes on.
      LogInfo(QStringLiteral("frmMain"), DbErrorText(e));
    }
    if (c.DriverBaseId() == QLatin1String("SQLite")) {
      // Long on a large file: the progress window stays painted meanwhile.
      const QString stage = QStringLiteral("reindex");
      DbProgress(&FModule, pkDbCheck, ppPreparing, stage);
      try {
        // The second function is called while the statement runs and does nothing but report
        // progress, which repaints the window.
        c.RunPumped([&c] { c.ExecSQL(QStringLiteral("REINDEX")); },
                    [&] { DbProgress(&FModule, pkDbCheck, ppProgress, stage); });
      } catch (...) {
        // Without this the progress window would stay on screen after a failed rebuild, as hiding
        // it is tied to ppUnpreparing.
        DbProgress(&FModule, pkDbCheck, ppUnpreparing, stage);
        throw;
      }
      DbProgress(&FModule, pkDbCheck, ppUnpreparing, stage);
    }
    // LoginUser swallows its errors, so IsLogged is the only sign of success. The datasets are
    // opened for a logged-in user only, but the KSeF question below comes either way.
    LoginUser();
    if (CurrentUser().IsLogged()) {
      FAppData.OpenStaticDatasets();
      bool first = false;
      try {
        // A flag that can't be read counts as "not the first run", so no import is offered on a
        // doubtful state.
        first = db && db->GetBoolean(QStringLiteral("NewDbFirstRun"));
      } catch (const std::exception &) {
      }
      if (first && PrepareOlderImports)
        PrepareOlderImports();
    }
    FKsef.ChooseKsefEnvironment();
    Update();
    if (MainConnectionOpened)
      MainConnectionOpened();
    break;
  }
  case csClosing:
    if (!isMain)
      break;
    CurrentUser().Logout();
    // A connection opened only for an update leaves the flag as it is, so the next ordinary
    // session still counts as the first.
    if (!FModule.OpenForUpdateOnly())
      if (TDBSettings *db = FSettings.DbMain()) {
        db->SetBoolean(QStringLiteral("NewDbFirstRun"), false);
        try {
          db->Save();
        } catch (const std::exception &e) {
          // Logged rather than raised, so the datasets below are closed even when the settings
          // can't be stored.
          LogInfo(QStringLiteral("frmMain"), DbErrorText(e));
        }
      }
    FAppData.CloseStaticDatasets();
    Update();
    break;
  case csClosed:
    Update();
    break;
  }
}

// Tries three ways in turn: the automatic login, user 1 with an empty password, and user 1 with a
// password typed by the user.
void TMainDbHooks::LoginUser()
{
  TUser &u = CurrentUser();
  // Errors of the login are not shown: nobody is logged in and the menus
  // that need a user stay disabled.
  try {
    u.AutoLogin();
    if (u.IsLogged())
      return;
    try {
      // A refusal here is expected when user 1 has a password; the inner catch lets the method go
      // on to ask for it.
      u.Login(1, QString());
      return;
    } catch (const std::exception &) {
    }
    const QVariant pass = FModule.MainADConnection.ExecSQLScalar(
        QStringLiteral("select pass from `user` where user_id=1"));
    // With no stored password there is nothing to ask for, since the empty one has just been
    // refused.
    if (!pass.isValid() || pass.isNull() || pass.toString().isEmpty() || !AskPassword)
      return;
    QString given;
    if (!AskPassword(given))
      return;
    u.Login(1, given);
  } catch (const std::exception &e) {
    // Clears whatever a failed attempt left behind, so IsLogged gives a definite no afterwards.
    u.Logout();
    LogInfo(QStringLiteral("frmMain"), DbErrorText(e));
  }
}

void TMainDbHooks::PrepareDefConnDef(bool &Prepare)
{
  Prepare = true;
}

void TMainDbHooks::ConsolePut(const QString &AMessage, TDbConsoleKind)
{
  LogInfo(QStringLiteral("AnyDacModule"), AMessage);
}

void TMainDbHooks::ShowDbMessage(const QString &aMessage, TMsgDlgType DlgType)
{
  MessageDlgs().bsMessageDlg(aMessage, DlgType, {TMsgDlgBtn::mbOK});
}

void TMainDbHooks::DbProgress(void *ASender, TProgressKind aKind, TProgressPhase APhase,
                              const QString &AStageName)
{
  // The view is a member and keeps its values between calls, so a phase sets only what changes:
  // ppStarting replaces the label and leaves caption, range and position from ppPreparing.
  TDbProgressView &p = FProgress;
  if (aKind == pkDbCheck) {
    // No counts to show: the bar says the program is busy.
    p.Caption = QStringLiteral("Otwieranie bazy danych");
    p.Label = AStageName == QLatin1String("reindex")
                  ? QStringLiteral("Trwa odbudowa indeksów bazy danych.")
                  : QStringLiteral("Trwa sprawdzanie spójności bazy danych.");
    p.Maximum = 0;
    p.Position = 0;
    p.Visible = APhase != ppUnpreparing;
    if (ShowProgress)
      ShowProgress(p);
    // Only the progress window is served while a statement runs: nothing
    // may use the connection meanwhile.
    if (APhase != ppUnpreparing && PaintMessages)
      PaintMessages();
    return;
  }
  const bool move = aKind == pkDataMove;
  switch (APhase) {
  case ppPreparing:
    p.Label = move ? QStringLiteral("Trwa przygotowanie replikacji.")
                   : QStringLiteral("Trwa przygotowanie do importu danych.");
    p.Caption = move ? QStringLiteral("Replikacja bazy danych") : QStringLiteral("Import danych");
    p.Maximum = 1;
    p.Position = 0;
    p.Visible = true;
    break;
  case ppStarting:
    p.Label = move ? QStringLiteral("Rozpoczynanie replikacji.")
                   : QStringLiteral("Rozpoczynanie importu danych.");
    break;
  case ppStageBegin:
    p.Label = (move ? QStringLiteral("Replikacja tabeli: ") : QStringLiteral("Import skryptu: ")) +
              AStageName;
    p.Position = 0;
    break;
  case ppProgress:
    // A data move's rows as the replication counts them; without counts the
    // bar shows it is busy.
    if (move && ASender && ASender != &FModule) {
      // The sender arrives as an untyped pointer, so this cast rests on a rule: a data move's
      // sender is either null, the module itself or a TDataMoveProgress. Another type passed here
      // would be read as garbage.
      const auto *m = static_cast<const TDataMoveProgress *>(ASender);
      // The bar's range is an int: a table past it is counted in steps.
      const qint64 step = m->RecordCount / std::numeric_limits<int>::max() + 1;
      p.Maximum = int(m->RecordCount / step);
      // The row number is capped at the record count, so the position can't run past the range
      // when more rows arrive than were counted.
      p.Position = int(std::min(m->RecNo, m->RecordCount) / step);
    } else {
      p.Maximum = 0;
      p.Position = 0;
    }
    break;
  case ppStageEnd:
    p.Label = (move ? QStringLiteral("Replikacja tabeli zakończona: ")
                    : QStringLiteral("Import skryptu zakończony: ")) +
              AStageName;
    p.Position = p.Maximum;
    break;
  case ppFinishing:
    p.Label = move ? QStringLiteral("Kończenie replikacji.")
                   : QStringLiteral("Kończenie importu danych.");
    break;
  case ppUnpreparing:
    p.Label = move ? QStringLiteral("Replikacja zakończona.")
                   : QStringLiteral("Import danych zakończony.");
    p.Visible = false;
    break;
  }
  if (ShowProgress)
    ShowProgress(p);
  if (ProcessMessages)
    ProcessMessages();
}

void TMainDbHooks::BackupMade(const QString &DriverBaseId, QString &FileName)
{
  // A SQLite backup is a copy of the database file and stays as it is.
  if (DriverBaseId == QLatin1String("SQLite"))
    return;
  const QFileInfo dump(FileName);
  // The archive's name is settled first and the dump follows it: if the archive becomes
  // kopia2.zip, kopia.sql is renamed to kopia2.sql before packing.
  const QString zip = PathTool().MakeNextFileName(
      QDir(dump.absolutePath()).filePath(dump.completeBaseName() + QStringLiteral(".zip")));
  const QFileInfo zi(zip);
  // The dump takes the archive's base name, so both share it.
  const QString renamed =
      QDir(zi.absolutePath()).filePath(zi.completeBaseName() + QLatin1Char('.') + dump.suffix());
  if (renamed != dump.absoluteFilePath()) {
    // QFile::rename refuses to replace an existing file, so a leftover of that name has to go
    // first.
    QFile::remove(renamed);
    if (!QFile::rename(dump.absoluteFilePath(), renamed))
      throw Exception(QStringLiteral("Nie można zmienić nazwy pliku %1 na %2.")
                          .arg(dump.absoluteFilePath(), renamed));
  }
  CompressFileToZip(renamed, zip);
  // Reached only when packing succeeded; if it throws, the dump stays as the backup.
  QFile::remove(renamed);
  FileName = zip;
}

void TMainDbHooks::BeforeRestore(const QString &DriverBaseId, QString &FileName)
{
  if (DriverBaseId == QLatin1String("SQLite")) {
    // An import of the older database brings its own path and asks nothing. Otherwise the user
    // picks a file, and an empty name means none was chosen.
    FileName = TryToImportKW2AnyDac ? ImportedDBPath
               : SelectDbBackup     ? SelectDbBackup(DriverBaseId, FileName)
                                    : QString();
    if (!FileName.isEmpty())
      FAppData.CloseStaticDatasets();
  } else if (DriverBaseId == QLatin1String("MySQL")) {
    FileName = SelectDbBackup ? SelectDbBackup(DriverBaseId, FileName) : QString();
    if (FileName.isEmpty())
      return;
    QString target = FileName;
    const QFileInfo fi(FileName);
    if (fi.suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0) {
      // Beside the archive, never over a dump kept there for another purpose
      // (the file is removed after the restore).
      target = PathTool().MakeNextFileName(
          QDir(fi.absolutePath()).filePath(fi.completeBaseName() + QStringLiteral(".sql")));
      ExtractFileFromZip(FileName, target);
    }
    FileName = target;
    // Closed only once a file is chosen and unpacked, so a cancelled choice or a broken archive
    // leaves the datasets open.
    FAppData.CloseStaticDatasets();
  }
}

void TMainDbHooks::AfterRestore(const QString &DriverBaseId, QString &FileName)
{
  // Follows the same rule as opening the connection: static datasets are open only while somebody
  // is logged in.
  if (CurrentUser().IsLogged())
    FAppData.OpenStaticDatasets();
  if (DriverBaseId == QLatin1String("MySQL") && !FileName.isEmpty())
    QFile::remove(FileName);
}

void TMainDbHooks::CompressFileToZip(const QString &SourceFile, const QString &ZipFile)
{
  // Only builds the exception; each caller throws it after its own cleanup.
  auto fail = [&](const QString &why) {
    return Exception(QStringLiteral("Wystąpił błąd podczas kompresowania pliku ") + SourceFile +
                     QStringLiteral(". Treść błędu:\r\n") + why);
  };
  // Written beside the archive and moved into place when complete.
  const QString tmp = ZipFile + QStringLiteral(".part");
  QFile::remove(tmp);
  int err = 0;
  zip_t *za = zip_open(QFile::encodeName(tmp).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za)
    throw fail(ZipOpenError(err));
  // libzip reads the source file as late as zip_close, so the file must stay in place until then.
  // 0 and -1 mean from the start to the end.
  zip_source_t *src = zip_source_file(za, QFile::encodeName(SourceFile).constData(), 0, -1);
  if (!src || zip_file_add(za, QFileInfo(SourceFile).fileName().toUtf8().constData(), src,
                           ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
    const QString why = QString::fromUtf8(zip_strerror(za));
    // The archive takes over the source only when zip_file_add succeeds; after a failure it still
    // has to be freed here.
    if (src)
      zip_source_free(src);
    zip_discard(za);
    QFile::remove(tmp);
    throw fail(why);
  }
  // The archive is really written here, so a full disk or an unreadable source shows up at this
  // point. A failed close leaves the handle open, hence the discard, after its error text has been
  // copied.
  if (zip_close(za) != 0) {
    const QString why = QString::fromUtf8(zip_strerror(za));
    zip_discard(za);
    QFile::remove(tmp);
    throw fail(why);
  }
  // The old archive is removed only when the new one is complete, and it has to be, as rename
  // doesn't overwrite.
  QFile::remove(ZipFile);
  if (!QFile::rename(tmp, ZipFile)) {
    QFile::remove(tmp);
    throw fail(QStringLiteral("Nie można zapisać pliku ") + ZipFile);
  }
}

void TMainDbHooks::ExtractFileFromZip(const QString &ZipFile, const QString &TargetFile)
{
  auto fail = [&](const QString &why) {
    return Exception(QStringLiteral("Wystąpił błąd podczas dekompresowania pliku ") + ZipFile +
                     QStringLiteral(". Treść błędu:\r\n") + why);
  };
  int err = 0;
  zip_t *za = zip_open(QFile::encodeName(ZipFile).constData(), ZIP_RDONLY, &err);
  if (!za)
    throw fail(ZipOpenError(err));
  struct Closer
  {
    zip_t *z;
    // Discarding is enough because the archive is only read, and it covers every throw below. The
    // entry opened from it is closed by hand on each path before this runs.
    ~Closer() { zip_discard(z); }
  } closer{za};
  // The archive may have been renamed, numbered by an import or an export,
  // or made elsewhere: its one SQL dump is what it holds, whatever its name.
  zip_int64_t idx = -1;
  QStringList dumps;
  const zip_int64_t entries = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const char *name = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
    const QString n = name ? QString::fromUtf8(name) : QString();
    // Folders and other files are passed over, as is an entry whose name can't be read, since it
    // becomes an empty text. "Kopia.SQL" is accepted.
    if (n.endsWith(u'/') || !n.endsWith(QLatin1String(".sql"), Qt::CaseInsensitive))
      continue;
    dumps << n;
    // Holds the last match, which is the right one only because the checks below insist on exactly
    // one dump.
    idx = i;
  }
  if (dumps.isEmpty())
    throw fail(QStringLiteral("Archiwum nie zawiera pliku SQL z kopią bazy danych."));
  if (dumps.size() > 1)
    throw fail(
        QStringLiteral("Archiwum zawiera więcej niż jeden plik SQL (%1), a kopia bazy danych "
                       "może być tylko jedna.")
            .arg(dumps.join(QStringLiteral(", "))));
  zip_file_t *zf = zip_fopen_index(za, zip_uint64_t(idx), 0);
  if (!zf)
    throw fail(QString::fromUtf8(zip_strerror(za)));
  TUserFileWriter out(TargetFile);
  try {
    out.Open();
  } catch (const Exception &e) {
    zip_fclose(zf);
    throw fail(e.Message());
  }
  char chunk[65536];
  for (;;) {
    // Gives the number of bytes read, 0 at the end and a negative value on failure. With full
    // reads, 150,000 bytes arrive as 65,536, 65,536 and 18,928, then 0.
    const zip_int64_t n = zip_fread(zf, chunk, sizeof chunk);
    if (n < 0) {
      // The error text belongs to the open entry, so it is copied before zip_fclose.
      const QString why = QString::fromUtf8(zip_file_strerror(zf));
      zip_fclose(zf);
      out.Discard();
      throw fail(why);
    }
    if (n == 0)
      break;
    try {
      out.Write(std::string_view(chunk, std::size_t(n)));
    } catch (const Exception &e) {
      zip_fclose(zf);
      throw fail(e.Message());
    }
  }
  zip_fclose(zf);
  try {
    // Comes only after the whole entry has been read without an error.
    out.Commit();
  } catch (const Exception &e) {
    throw fail(e.Message());
  }
}
