/*
 * Keeps a typed value list in a database table, one row per item. Loading walks the table through
 * the list's own query and fills the items. Saving takes the items that carry a change mark and,
 * in one transaction that can be rerun, updates the row found by name or inserts a new one.
 * LoadSettingsAgain shares the loading loop but passes over items with unsaved changes.
 */
#include "core/dbsettings.h"

#include "core/dbmaincurrent.h"
#include "core/exception.h"
#include "platform/dblockretry.h"
#include "platform/sqlquote.h"

namespace {
const QString KName = QStringLiteral("name");
}

TDBSettings::TDBSettings(TDbQuery *AQuery, const QString &ATableName)
    : FQuery(AQuery), FTableName(ATableName)
{
}

TDBSettings::~TDBSettings()
{
  // Called here because the object is still a TDBSettings at this point: virtual calls made from
  // the base destructor would no longer reach the overrides of this class.
  SaveOnDestroy();
}

TDbConnection &TDBSettings::Connection()
{
  if (!FQuery || !FQuery->Connection())
    throw EDatabaseError(QStringLiteral("TDBSettings: Nie powiązano tabeli."));
  return *FQuery->Connection();
}

void TDBSettings::OpenSettingsTable()
{
  FQuery->SetSQL(QStringLiteral("select * from ") + DbQuoteIdentifier(FTableName));
  FQuery->Open();
}

int TDBSettings::FindSettingId(const QString &Name)
{
  // A query of its own, so the lookup does not disturb a result open in FQuery.
  TDbQuery q(&Connection());
  // The name is bound, not spliced: names carry text such as dialog names.
  q.SetSQL(QStringLiteral("select sett_id from %1 where %2=:Nazwa")
               .arg(DbQuoteIdentifier(FTableName), DbQuoteIdentifier(KName)));
  q.Bind(QStringLiteral("Nazwa"), Name);
  q.Open();
  // Callers test for an id above 0, so -1 leads Save to an insert and DeleteValue to nothing.
  return q.Eof() ? -1 : q.Field(0).toInt();
}

void TDBSettings::InsertSetting(const QString &Name, int Type, const QByteArray &Value)
{
  Connection().ExecSQL(QStringLiteral("insert into %1 (%2, type, value) values (:Nazwa, :Typ, "
                                      ":Wartosc)")
                           .arg(DbQuoteIdentifier(FTableName), DbQuoteIdentifier(KName)),
                       {{QStringLiteral("Nazwa"), Name},
                        {QStringLiteral("Typ"), Type},
                        {QStringLiteral("Wartosc"), Value}});
}

void TDBSettings::UpdateSetting(int SettId, int Type, const QByteArray &Value)
{
  Connection().ExecSQL(QStringLiteral("update %1 set type=:Typ, value=:Wartosc where sett_id=:ID")
                           .arg(DbQuoteIdentifier(FTableName)),
                       {{QStringLiteral("Typ"), Type},
                        {QStringLiteral("Wartosc"), Value},
                        {QStringLiteral("ID"), SettId}});
}

void TDBSettings::DeleteSettingById(int SettId)
{
  Connection().ExecSQL(
      QStringLiteral("delete from %1 where sett_id=:ID").arg(DbQuoteIdentifier(FTableName)),
      {{QStringLiteral("ID"), SettId}});
}

namespace {

// The rows of the list's table into its items (KeepChanged: but those this
// program changed and has not saved yet); whether a value read differs.
bool ReadSettingRows(TDBSettings &List, bool KeepChanged)
{
  TDbQuery *q = List.Query();
  if (!q)
    throw EDatabaseError(QStringLiteral("TDBSettings.Load: Nie powiązano tabeli."));
  bool differs = false;
  try {
    List.OpenSettingsTable();
    const int iName = q->FieldIndex(KName);
    const int iType = q->FieldIndex(QStringLiteral("type"));
    const int iValue = q->FieldIndex(QStringLiteral("value"));
    for (; !q->Eof(); q->Next()) {
      const QString name = q->Field(iName).toString();
      if (name.isEmpty())
        continue;
      // When the list demands known names, a row whose name it does not hold yet is skipped
      // instead of being added as a new item.
      if (List.ValueMustExists() && !List.Exists(name))
        continue;
      if (const TData *held = List.FindItem(name); KeepChanged && held && held->Changed())
        continue;
      TData &item = List.AddItemIfDoesntExists(name);
      // The item is changed in place through a reference, so its type and payload are copied first
      // for the comparison at the end of the loop.
      const TDataType typeBefore = item.DataType();
      const QByteArray before = item.Payload();
      try {
        // Only the low eight bits of the stored type count: 257 reads as 1.
        const int type = static_cast<uint8_t>(q->Field(iType).toInt());
        const QVariant v = q->Field(iValue);
        // A value that arrives as text counts as no payload, so the item is emptied rather than
        // built from the bytes of that text.
        const QByteArray bytes = v.typeId() == QMetaType::QString ? QByteArray() : v.toByteArray();
        if (v.isNull() || bytes.isEmpty())
          item.ClearSilently();
        else
          item.SetFromBytes(type, bytes);
        // The item now equals its row, so the next save has no reason to write it.
        item.SetChanged(false);
      } catch (const EListError &) {
        // A payload that does not fit its type: the item is emptied, its mark
        // stays as it was, so a declared key is written back on the next save.
        const bool marked = item.Changed();
        item.ClearSilently();
        item.SetChanged(marked);
      } catch (const std::exception &) {
        // Another standard exception also costs only this row: the item is emptied and the loop
        // goes on.
        item.ClearSilently();
      }
      // Compared after the handlers, so an item emptied by a bad row counts as a difference if it
      // held something before.
      differs = differs || item.DataType() != typeBefore || item.Payload() != before;
    }
  } catch (...) {
    // The query belongs to the list and serves every load, so it is closed on the failing path as
    // well.
    q->Close();
    throw;
  }
  q->Close();
  return differs;
}

} // namespace

void TDBSettings::Load()
{
  ReadSettingRows(*this, false);
}

bool LoadSettingsAgain(TDBSettings &List)
{
  return ReadSettingRows(List, true);
}

void TDBSettings::Save()
{
  // With nothing to save the method ends before Connection(), which raises when the list has no
  // query or no connection.
  if (!TakeSaveNeed())
    return;
  TDbConnection &c = Connection();
  // An attempt changes nothing in memory: the change marks are cleared only
  // once the whole list is committed, so a rerun writes the same rows again.
  InTransaction(c, QStringLiteral("Nie udało się zapisać ustawień w bazie danych."), [&] {
    for (int i = 0; i < Count(); ++i) {
      const TData &item = GetItem(i);
      if (!item.Changed())
        continue;
      // Looked up inside the transaction, so each rerun decides afresh between update and insert.
      const int id = FindSettingId(item.Name());
      if (id > 0)
        UpdateSetting(id, item.DataType(), item.Payload());
      else
        InsertSetting(item.Name(), item.DataType(), item.Payload());
    }
  });
  ClearChangeMarks();
}

void TDBSettings::DeleteValue(const QString &Name)
{
  TDbConnection &c = Connection();
  InTransaction(
      c, QStringLiteral("Nie udało się usunąć ustawienia \"%1\" z bazy danych.").arg(Name), [&] {
        // A name without a row is no error; the transaction then deletes nothing.
        const int id = FindSettingId(Name);
        if (id > 0)
          DeleteSettingById(id);
      });
}

void TDBSettings::InTransaction(TDbConnection &c, const QString &Failed,
                                const std::function<void()> &Work)
{
  try {
    // The database error is caught first so that its engine code and server text survive the new
    // wording. The general handler below has only what() to pass on.
    RunRetryingTransaction(c, Work, {}, OnRetry);
  } catch (const EDatabaseError &e) {
    throw EDatabaseError(Failed + QStringLiteral(" Treść błędu:\r\n") + e.Message(), e.EngineCode(),
                         e.ServerText());
  } catch (const std::exception &e) {
    throw EDatabaseError(Failed + QStringLiteral(" Treść błędu:\r\n") +
                         QString::fromUtf8(e.what()));
  }
}
