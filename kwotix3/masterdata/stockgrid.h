#pragma once

#include <QString>

class TDbConnection;
class TDbDataset;

// The stock states a store's goods grid shows; several may be chosen.
struct TStockFilter
{
  bool Normal = true;   // stock above the limit
  bool Low = true;      // stock at most the limit and above 0
  bool Missing = false; // stock at most 0
  bool Hidden = false;  // goods marked hidden
};

// Every goods item with a batch in the store: the columns of towar with
// _quantity (its batches' sum) and _items (their number, empty ones
// included), under the chosen states (none chosen: all) and narrowed to a
// goods group (above 0), to goods in no group (below 0) or not at all (0).
QString StockGridSql(qint64 StoreId, const TStockFilter &Filter, qint64 GroupId, bool MySql);

// Opens the dataset on that query, with "Stan magazynowy" (CStanMag) and
// "Liczba partii" (CLiczbaPartii), 0 where the query gives none.
void OpenStockGrid(TDbDataset &Grid, TDbConnection &Conn, qint64 StoreId,
                   const TStockFilter &Filter, qint64 GroupId, const QString &Sort = QString());

// The order of the grid for a stored sort text: "towar_id", "symbol:N;towar_id",
// "nazwa:N;towar_id" (without letter case), "ilosc;towar_id" (by the number
// of batches) or "data;towar_id"; any other text orders by id, so a setting
// never reaches the statement.
QString StockGridOrder(const QString &Sort);
