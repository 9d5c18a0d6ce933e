#include "masterdata/przyjtow.h"

#include "core/exception.h"
#include "platform/dbconnection.h"
#include "platform/dbquery.h"

void BookPrzyjTow(TDbConnection &Conn, const QList<TPrzyjTowRow> &Rows)
{
  Conn.StartTransaction();
  try {
    TDbQuery q(&Conn);
    // A goods item without stock so far counts as 0.
    q.SetSQL(
        QStringLiteral("UPDATE towar SET ilosc = COALESCE(ilosc, 0) + :q WHERE towar_id = :id"));
    for (const TPrzyjTowRow &r : Rows) {
      // MariaDB counts only changed rows, so adding 0 would look like a miss.
      if (Conn.ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM towar WHERE towar_id = ") +
                             QString::number(r.TowarId))
              .toInt() < 1)
        throw Exception(QStringLiteral("W tabeli towarów nie ma towaru o ID %1. Przyjęcie towaru "
                                       "nie zostało wprowadzone.")
                            .arg(r.TowarId));
      q.Bind(QStringLiteral("q"), r.Ilosc).Bind(QStringLiteral("id"), r.TowarId);
      q.Execute();
    }
    Conn.Commit();
  } catch (...) {
    Conn.Rollback();
    throw;
  }
}
