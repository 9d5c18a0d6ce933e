/*
 * Keeps contractor groups through the connection handed to the constructor. Membership is nothing
 * more than rows in kontr_gr, so adding, removing and deleting a group never touch the
 * contractors' own table.
 */
#include "masterdata/grupy.h"

#include "core/columntext.h"
#include "platform/dbconnection.h"
#include "platform/dblockretry.h"

QString TGrupy::CheckNazwa(const QString &Nazwa)
{
  return ColumnTextIsBlank(QStringLiteral("grupa"), QStringLiteral("nazwa"), Nazwa)
             ? QStringLiteral("Należy wpisać dowolną treść w polu \"Nazwa\".")
             : QString();
}

bool TGrupy::AddMember(qint64 GrupId, qint64 KontrId) const
{
  const TDbParams p = {{QStringLiteral("g"), GrupId}, {QStringLiteral("k"), KontrId}};
  // An existing pair is found by counting first, so a repeated call returns false and inserts no
  // duplicate row.
  if (FConn
          .ExecSQLScalar(
              QStringLiteral("select count(*) from kontr_gr where grup_id = :g and kontr_id = :k"),
              p)
          .toInt() > 0)
    return false;
  FConn.ExecSQL(QStringLiteral("insert into kontr_gr (grup_id, kontr_id) values (:g, :k)"), p);
  return true;
}

void TGrupy::RemoveMember(qint64 GrupId, qint64 KontrId) const
{
  FConn.ExecSQL(QStringLiteral("delete from kontr_gr where grup_id = :g and kontr_id = :k"),
                {{QStringLiteral("g"), GrupId}, {QStringLiteral("k"), KontrId}});
}

void TGrupy::DeleteGrupa(qint64 GrupId) const
{
  const TDbParams p = {{QStringLiteral("g"), GrupId}};
  RunRetryingTransaction(FConn, [&] {
    // Member rows go before the group, so no kontr_gr row is left naming a group that is gone.
    FConn.ExecSQL(QStringLiteral("delete from kontr_gr where grup_id = :g"), p);
    FConn.ExecSQL(QStringLiteral("delete from grupa where grupa_id = :g"), p);
  });
}
