/*
 * Opens, rereads and deletes from the dictionary datasets. NeedDataset is the base: it connects
 * and opens a dataset and reports failure, while DictConnection turns that failure into an
 * exception for code about to write.
 */
#include "masterdata/dictdatasets.h"

#include "core/appdatamodule.h"
#include "core/dbsettingsmanager.h"
#include "core/exception.h"
#include "platform/dbdataset.h"
#include "platform/dbengine.h"
#include "platform/dblockretry.h"
#include "platform/tablemark.h"

bool NeedDataset(TDbDataset &ds)
{
  if (!ds.Connection || !ds.Connection->Connected()) {
    TAppDataModule *m = AppDataModule();
    if (!m || !m->Connected())
      return false;
    // Closed before the connection is exchanged, so no rows read through the old one stay open.
    ds.Close();
    ds.Connection = &m->Connection();
  }
  if (!ds.Active()) {
    // The master is opened first, and its own masters before it by recursion; if that fails, the
    // detail stays closed.
    if (TDbDataset *master = ds.Master(); master && !master->Active())
      if (!NeedDataset(*master))
        return false;
    ds.Open();
  }
  return true;
}

bool NeedCurrentDataset(TDbDataset &ds)
{
  if (!NeedDataset(ds))
    return false;
  if (TDbDataset *master = ds.Master())
    ReadIfChanged(*master);
  ReadIfChanged(ds);
  return true;
}

void ReadDictionary(TDbDataset &ds, bool ReadInTransaction)
{
  // Noted before DictConnection opens the dataset: one opened just now has fresh rows and needs no
  // second read.
  const bool open = ds.Active() && ds.Connection && ds.Connection->Connected();
  DictConnection(ds);
  if (open && !ReadInTransaction)
    ds.Refresh();
}

QVariant DbUnchangedMark(TDbConnection &c)
{
  const QString mark = c.Engine()->WriteMark();
  return mark.isEmpty() ? QVariant() : QVariant(mark);
}

bool DatasetCurrent(const TDbDataset &ds, const TDbConnection &c, const QVariant &Mark)
{
  return !Mark.isNull() && ds.Connection == &c && ds.State() == TDbDataset::dsBrowse &&
         ds.AllFetched() && ds.CurrentAtMark == Mark;
}

TDbConnection &DictConnection(TDbDataset &ds)
{
  if (!NeedDataset(ds))
    throw Exception(QStringLiteral("Brak połączenia z bazą danych."));
  return *ds.Connection;
}

void DeleteWithTranslations(TDbDataset &Main, TDbDataset &Translations, const QString &Table,
                            const QString &TranslTable, const QString &KeyField, qint64 Id)
{
  TDbConnection &c = DictConnection(Main);
  const TDbParams p = {{QStringLiteral("i"), Id}};
  // Tables and key are the dictionaries' own names, never user text.
  RunRetryingTransaction(c, [&] {
    // Translations go first, so no translation row is ever left pointing to a deleted entry.
    c.ExecSQL(QStringLiteral("delete from %1 where %2 = :i").arg(TranslTable, KeyField), p);
    c.ExecSQL(QStringLiteral("delete from %1 where %2 = :i").arg(Table, KeyField), p);
  });
  // The position is capped to the shorter list: deleting the last of 5 rows, at 4, moves to min(4,
  // 3) = 3.
  const int at = Main.RecNo();
  Main.Refresh();
  Main.MoveTo(qMin(at, Main.RecordCount() - 1));
  if (Translations.Active())
    Translations.Refresh();
}

bool DbMainFlag(const QString &Name)
{
  TDbSettingsManager *m = DbSettingsManager();
  TDBSettings *db = m ? m->DbMain() : nullptr;
  return db && db->FindBoolean(Name).value_or(false);
}
