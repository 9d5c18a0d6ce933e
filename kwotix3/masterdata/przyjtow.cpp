#include "masterdata/przyjtow.h"

#include "core/columnbounds.h"
#include "core/exception.h"
#include "platform/dbconnection.h"
#include "platform/dblockretry.h"
#include "platform/dbquery.h"

#include <algorithm>

void BookPrzyjTow(TDbConnection &Conn, const QList<TPrzyjTowRow> &Rows)
{
  // By goods id, the order in which every transaction that moves stock
  // locks goods rows; a missing id is still the first one in the list.
  QList<TPrzyjTowRow> byId = Rows;
  std::stable_sort(byId.begin(), byId.end(), [](const TPrzyjTowRow &a, const TPrzyjTowRow &b) {
    return a.TowarId < b.TowarId;
  });
  RunRetryingTransaction(Conn, [&] {
    for (const TPrzyjTowRow &r : Rows)
      // MariaDB counts only changed rows, so adding 0 would look like a miss.
      if (Conn.ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM towar WHERE towar_id = :id"),
                             {{QStringLiteral("id"), r.TowarId}})
              .toInt() < 1)
        throw Exception(QStringLiteral("W tabeli towarów nie ma towaru o ID %1. Przyjęcie "
                                       "towaru nie zostało wprowadzone.")
                            .arg(r.TowarId));
    TDbQuery q(&Conn);
    // A goods item without stock so far counts as 0. The DOUBLE column's sum
    // is kept at the four decimals a quantity is typed with, so 0.2 + 0.1 is
    // stored as 0.3 (StockSumSql).
    q.SetSQL(QStringLiteral("UPDATE towar SET ilosc = %1 WHERE towar_id = :id")
                 .arg(StockSumSql(QStringLiteral("COALESCE(ilosc, 0) + :q"))));
    for (const TPrzyjTowRow &r : byId) {
      CheckStockChange(Conn, r.TowarId, r.Ilosc, true);
      q.Bind(QStringLiteral("q"), r.Ilosc).Bind(QStringLiteral("id"), r.TowarId);
      q.Execute();
    }
  });
}
