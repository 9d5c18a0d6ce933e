/*
 * Avoids reading a dataset again while its table's mark equals the one kept from the last read.
 * ReadIfChanged gets the mark through DbTableMark, compares it with CurrentAtMark and then
 * returns, refreshes or opens.
 */
#include "platform/tablemark.h"

#include "platform/dbconnection.h"
#include "platform/dbdataset.h"
#include "platform/dbengine.h"
#include "platform/dberror.h"

QString DbTableMark(TDbConnection &c, const QString &Table)
{
  try {
    return c.Engine()->TableMark(Table);
  } catch (const EDatabaseError &e) {
    c.HandleError(e);
    throw;
  }
}

void ReadIfChanged(TDbDataset &ds)
{
  if (!ds.Connection)
    throw EDatabaseError(
        QStringLiteral("Zbiór danych %1 nie ma otwartego połączenia z bazą danych.").arg(ds.Name));
  TDbConnection &c = *ds.Connection;
  if (c.InTransaction() || (ds.Active() && ds.State() != TDbDataset::dsBrowse)) {
    ds.Open();
    return;
  }
  const QString table = ds.UpdateTable.isEmpty() ? ds.TableName : ds.UpdateTable;
  const QString text = table.isEmpty() ? QString() : DbTableMark(c, table);
  const QVariant mark = text.isEmpty() ? QVariant() : QVariant(text);
  // An empty mark became a null variant above, so without a mark, or with rows still unfetched,
  // the data is read again.
  if (ds.Active() && !mark.isNull() && ds.CurrentAtMark == mark && ds.AllFetched())
    return;
  if (ds.Active())
    ds.Refresh();
  else
    ds.Open();
  // Read before the rows: a write between the two moves it again.
  ds.CurrentAtMark = mark;
}
