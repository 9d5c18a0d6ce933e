/*
 * Builds the query behind a store's goods grid and opens a dataset on it. StockGridSql supplies
 * the selection and StockGridOrder the sorting, and OpenStockGrid joins the two texts, so the
 * first must end where an ORDER BY can follow. The ids are put into the text as integers and the
 * sort text is only compared, which leaves the statement without parameters.
 */
#include "masterdata/stockgrid.h"

#include "platform/dbconnection.h"
#include "platform/dbdataset.h"

#include <QStringList>

QString StockGridSql(qint64 StoreId, const TStockFilter &Filter, qint64 GroupId, bool MySql)
{
  // A goods item without a limit counts as limited at 0, so it is not left
  // out of every stock state.
  const QString limit = QStringLiteral("COALESCE(towar.`limit`, 0)");
  // The states are joined with OR. With a limit of 5, a stock of 6 is normal, 5 is low and 0 is
  // missing.
  QStringList states;
  if (Filter.Normal)
    states << QStringLiteral("spg._quantity > ") + limit;
  if (Filter.Low)
    states << QStringLiteral("(spg._quantity <= ") + limit +
                  QStringLiteral(" AND spg._quantity > 0)");
  if (Filter.Missing)
    states << QStringLiteral("spg._quantity <= 0");
  // Being one more OR branch, this adds hidden goods whatever their stock; it does not keep them
  // out when it is off.
  if (Filter.Hidden)
    states << QStringLiteral("towar.ukryty <> 0");
  QStringList where;
  if (!states.isEmpty())
    where << QLatin1Char('(') + states.join(QStringLiteral(" OR ")) + QLatin1Char(')');
  if (GroupId > 0)
    where << QStringLiteral(
                 "spg.prod_id IN (SELECT towar_id FROM towar_towgrupa WHERE towgr_id = ") +
                 QString::number(GroupId) + QLatin1Char(')');
  else if (GroupId < 0)
    where << QStringLiteral("spg.prod_id NOT IN (SELECT towar_id FROM towar_towgrupa)");
  // Batches are summed per goods item before the join, so each item gives one row. The left join
  // keeps batches whose goods row is gone.
  return QStringLiteral("SELECT towar.*, spg._quantity, spg._items FROM (SELECT prod_id, "
                        "COUNT(*) AS _items, CAST(SUM(quantity) AS %1) AS _quantity FROM "
                        "storeprod WHERE stor_id = %2 GROUP BY prod_id) AS spg LEFT JOIN towar "
                        "ON spg.prod_id = towar.towar_id")
             .arg(MySql ? QStringLiteral("DOUBLE") : QStringLiteral("REAL"))
             .arg(StoreId) +
         (where.isEmpty() ? QString()
                          : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
}

// Each order ends with prod_id, so rows with equal values keep a fixed order. It comes from the
// batches and is there even when the join finds no goods row.
QString StockGridOrder(const QString &Sort)
{
  // The columns' own collations compare without letter case (Polish letters
  // included, which LOWER leaves as they are and a plain comparison misplaces).
  if (Sort == QLatin1String("symbol:N;towar_id"))
    return QStringLiteral(" ORDER BY towar.symbol, spg.prod_id");
  if (Sort == QLatin1String("nazwa:N;towar_id"))
    return QStringLiteral(" ORDER BY towar.nazwa, spg.prod_id");
  if (Sort == QLatin1String("ilosc;towar_id"))
    return QStringLiteral(" ORDER BY spg._items, spg.prod_id");
  if (Sort == QLatin1String("data;towar_id"))
    return QStringLiteral(" ORDER BY towar.data, spg.prod_id");
  return QStringLiteral(" ORDER BY spg.prod_id");
}

void OpenStockGrid(TDbDataset &Grid, TDbConnection &Conn, qint64 StoreId,
                   const TStockFilter &Filter, qint64 GroupId, const QString &Sort)
{
  Grid.Close();
  Grid.Connection = &Conn;
  Grid.SQL = StockGridSql(StoreId, Filter, GroupId, Conn.DriverBaseId() == QLatin1String("MySQL")) +
             StockGridOrder(Sort);
  Grid.Params.clear();
  // The rows come from a join, so the dataset is told which table and key its edits belong to.
  Grid.UpdateTable = QStringLiteral("towar");
  Grid.KeyFields = {QStringLiteral("towar_id")};
  // A grid opened again with another filter already has these fields, so they are added once.
  if (!Grid.HasField(QStringLiteral("CStanMag"))) {
    Grid.AddCalcField(QStringLiteral("CStanMag"), [](const TDbDataset &d) {
      const QVariant v = d.Field(QStringLiteral("_quantity"));
      return v.isNull() ? QVariant(0.0) : QVariant(v.toDouble());
    });
    Grid.AddCalcField(QStringLiteral("CLiczbaPartii"), [](const TDbDataset &d) {
      const QVariant v = d.Field(QStringLiteral("_items"));
      return v.isNull() ? QVariant(0) : QVariant(v.toInt());
    });
    Grid.DisplayLabels.insert(QStringLiteral("CStanMag"), QStringLiteral("Stan magazynowy"));
    Grid.DisplayLabels.insert(QStringLiteral("CLiczbaPartii"), QStringLiteral("Liczba partii"));
    Grid.HiddenFields.insert(QStringLiteral("_quantity"));
    Grid.HiddenFields.insert(QStringLiteral("_items"));
  }
  Grid.Open();
}
