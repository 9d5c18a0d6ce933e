/*
 * Rereads the main settings list when the mark of its table differs from the one remembered at the
 * last read. One static record holds the list's address, that mark and a change counter; the
 * settings manager fills in the first two after building a list, and CurrentDbMain compares
 * against them at each call.
 */
#include "core/dbmaincurrent.h"

#include "core/dbsettingsmanager.h"
#include "platform/tablemark.h"

namespace {

// The DbMain list last read and its table's mark then.
struct TDbMainRead
{
  const TDBSettings *List = nullptr;
  QString Mark;
  quint64 Version = 0;
};

TDbMainRead &Read()
{
  static TDbMainRead r;
  return r;
}

} // namespace

QString DbSettingsMark(TDbQuery &Query, const QString &Table)
{
  TDbConnection *c = Query.Connection();
  if (!c || !c->Connected() || c->InTransaction())
    return {};
  return DbTableMark(*c, Table);
}

void NoteDbMainRead(const TDBSettings &List, const QString &Mark)
{
  Read().List = &List;
  Read().Mark = Mark;
}

quint64 DbMainVersion()
{
  return Read().Version;
}

TDBSettings *CurrentDbMain()
{
  TDbSettingsManager *m = DbSettingsManager();
  TDBSettings *db = m ? m->DbMain() : nullptr;
  if (!db || !db->Query())
    return db;
  TDbMainRead &r = Read();
  // Another address means another list object, so the old mark is dropped and the next non-empty
  // mark forces a reread.
  if (r.List != db) {
    r.List = db;
    r.Mark.clear();
  }
  try {
    const QString mark = DbSettingsMark(*db->Query(), db->TableName());
    if (mark.isEmpty() || mark == r.Mark)
      return db;
    const bool changed = LoadSettingsAgain(*db);
    // This mark was taken before the rows were read, so a write landing in between still shows as
    // a difference next time. When the reread throws, the old mark stays and the next call tries
    // again.
    r.Mark = mark;
    if (changed) {
      ++r.Version;
      if (m->OnDbSettingsLoaded)
        m->OnDbSettingsLoaded(*m, *db);
    }
  } catch (const std::exception &e) {
    // The values held serve; the next statement on a lost connection says why.
    qWarning("Reading the database settings again failed: %s", e.what());
  }
  return db;
}
