/*
 * Keeps the tree of goods groups, stored as rows that name their parent, and builds or runs the
 * goods catalogue's statements around it. The tree walks work on a list of groups read beforehand,
 * so one snapshot serves both the check and the change. Moving or deleting a group opens a
 * transaction, reads that list under a lock, decides from it and only then writes. The goods list
 * statements are plain text made from a numeric id and a fixed table of sort orders.
 */
#include "masterdata/towgrupy.h"

#include "core/appdatamodule.h"
#include "core/columnbounds.h"
#include "core/columntext.h"
#include "platform/dbconnection.h"
#include "platform/dblockretry.h"
#include "platform/dbquery.h"

#include <QSet>

#include <algorithm>

void TTowGrupy::InTransaction(const std::function<void()> &Work) const
{
  // Callers pass lambdas that capture their locals by reference, so a result such as a new id or a
  // success flag is read after this call has returned.
  RunRetryingTransaction(FConn, Work);
}

QList<TTowGrupa> TTowGrupy::Groups() const
{
  QList<TTowGrupa> r;
  TDbQuery q(&FConn);
  q.SetSQL(QStringLiteral("select towgr_id, rootgr_id, nazwa from towgrupa"));
  for (q.Open(); !q.Eof(); q.Next())
    r.append({q.Field(0).toLongLong(), q.Field(1).toLongLong(), q.Field(2).toString()});
  return r;
}

QList<TTowGrupa> TTowGrupy::Children(const QList<TTowGrupa> &All, qint64 Parent)
{
  QList<TTowGrupa> r;
  // Prepending reverses the list: groups 1, 2, 3 under one parent come out as 3, 2, 1. A row
  // stored as its own parent is skipped, since listing it as its own child would make a recursive
  // tree build endless.
  for (const TTowGrupa &g : All)
    if (g.Parent == Parent && g.Id != Parent)
      r.prepend(g);
  return r;
}

bool TTowGrupy::IsBelow(const QList<TTowGrupa> &All, qint64 Id, qint64 Ancestor)
{
  // Walk up from Id; a cycle already stored ends the walk.
  QList<qint64> seen;
  // If 5 lies under 3 and 3 under 1, asking whether 5 is below 1 looks at 5 (parent 3), then at 3
  // (parent 1), and answers true. The parent is compared, not the group, so a group is not below
  // itself unless a stored cycle leads back to it.
  qint64 at = Id;
  // Id 0, the top level, never enters the loop and so lies below nothing.
  while (at > 0 && !seen.contains(at)) {
    seen.append(at);
    auto it = std::find_if(All.begin(), All.end(), [at](const TTowGrupa &g) { return g.Id == at; });
    // An id missing from the list breaks the chain, which counts as not below.
    if (it == All.end())
      return false;
    if (it->Parent == Ancestor)
      return true;
    at = it->Parent;
  }
  return false;
}

// Parent is stored as given, so the caller must pass 0 or the id of an existing group.
qint64 TTowGrupy::AddGroup(qint64 Parent) const
{
  qint64 id = 0;
  InTransaction([&] {
    TDbQuery q(&FConn);
    q.SetSQL(QStringLiteral("insert into towgrupa (rootgr_id, nazwa) values (:p, :n)"));
    q.Bind(QStringLiteral("p"), Parent);
    q.Bind(QStringLiteral("n"), QStringLiteral("Nowa grupa"));
    q.Execute();
    id = q.LastInsertId();
  });
  return id;
}

void TTowGrupy::RenameGroup(qint64 Id, const QString &Nazwa) const
{
  // The length check and the update both use the text ColumnText returns, not the argument. A name
  // the check refuses does not reach the update.
  const QString nazwa = ColumnText(QStringLiteral("towgrupa"), QStringLiteral("nazwa"), Nazwa);
  // SQLite would keep a name of any length.
  CheckColumnLength(QStringLiteral("towgrupa"), QStringLiteral("nazwa"), nazwa,
                    QStringLiteral("Nazwa grupy"));
  FConn.ExecSQL(QStringLiteral("update towgrupa set nazwa = :n where towgr_id = :i"),
                {{QStringLiteral("n"), nazwa}, {QStringLiteral("i"), Id}});
}

QList<TTowGrupa> TTowGrupy::LockedGroups(qint64 Id) const
{
  // Inside the caller's transaction: a second client that moves or deletes
  // groups waits here until this one ends, and then reads what it stored.
  if (FConn.DriverBaseId() != QLatin1String("MySQL")) {
    // SQLite's write lock, taken before anything is read.
    FConn.ExecSQL(QStringLiteral("update towgrupa set rootgr_id = rootgr_id where towgr_id = :i"),
                  {{QStringLiteral("i"), Id}});
    // The update sets the column to itself and so changes no data. It serves only to take the
    // lock, after which a plain select is enough.
    return Groups();
  }
  QList<TTowGrupa> r;
  TDbQuery q(&FConn);
  // Locks the rows it reads until the transaction ends. Reading them in id order makes two clients
  // ask for the locks in the same sequence, so one waits for the other instead of each holding
  // rows the other needs.
  q.SetSQL(QStringLiteral(
      "select towgr_id, rootgr_id, nazwa from towgrupa order by towgr_id for update"));
  for (q.Open(); !q.Eof(); q.Next())
    r.append({q.Field(0).toLongLong(), q.Field(1).toLongLong(), q.Field(2).toString()});
  return r;
}

bool TTowGrupy::MoveGroup(qint64 Id, qint64 NewParent) const
{
  // Needs no database, so it is settled before a transaction starts. NewParent 0 passes, as it
  // means the top level.
  if (Id <= 0 || NewParent < 0 || Id == NewParent)
    return false;
  bool moved = false;
  InTransaction([&] {
    // Read and checked under the lock, so two clients cannot each store half of a cycle.
    const QList<TTowGrupa> all = LockedGroups(Id);
    auto exists = [&all](qint64 id) {
      return std::any_of(all.begin(), all.end(), [id](const TTowGrupa &g) { return g.Id == id; });
    };
    // A target inside the moved branch would close a cycle. With 2 under 1 and 3 under 2, moving 1
    // under 3 walks from 3 to 2, finds parent 1 and is refused. For NewParent 0 the walk ends at
    // once, so a move to the top level passes.
    if (!exists(Id) || (NewParent > 0 && !exists(NewParent)) || IsBelow(all, NewParent, Id))
      return;
    FConn.ExecSQL(QStringLiteral("update towgrupa set rootgr_id = :p where towgr_id = :i"),
                  {{QStringLiteral("p"), NewParent}, {QStringLiteral("i"), Id}});
    // Reached only after the update; the early return above leaves it false and the rows
    // unchanged.
    moved = true;
  });
  return moved;
}

bool TTowGrupy::HasSubgroups(qint64 Id) const
{
  // The second condition leaves out a group stored as its own parent, which would otherwise count
  // as its own subgroup.
  return FConn
             .ExecSQLScalar(QStringLiteral("select count(*) from towgrupa where rootgr_id = :i and "
                                           "towgr_id <> :i"),
                            {{QStringLiteral("i"), Id}})
             .toInt() > 0;
}

void TTowGrupy::DeleteBranch(const QList<TTowGrupa> &All, qint64 Id) const
{
  // The branch is gathered first; a group met a second time (a cycle of
  // parents stored by hand or by an older version) is not walked again.
  QList<qint64> branch{Id};
  QSet<qint64> seen{Id};
  // The list grows while it is walked, so the size is read anew on each turn and an index is used,
  // which stays valid when append reallocates. If 1 has children 2 and 3, and 2 has child 4, the
  // branch becomes 1, 2, 3, 4.
  for (qsizetype i = 0; i < branch.size(); ++i)
    for (const TTowGrupa &g : All)
      if (g.Parent == branch[i] && !seen.contains(g.Id)) {
        seen.insert(g.Id);
        branch.append(g.Id);
      }
  // For each group the goods links go before the group row, so no link is left naming a group
  // already deleted.
  for (qint64 g : branch) {
    const TDbParams p = {{QStringLiteral("i"), g}};
    FConn.ExecSQL(QStringLiteral("delete from towar_towgrupa where towgr_id = :i"), p);
    FConn.ExecSQL(QStringLiteral("delete from towgrupa where towgr_id = :i"), p);
  }
}

void TTowGrupy::DeleteGroup(qint64 Id, bool WithSubgroups) const
{
  InTransaction([&] {
    const QList<TTowGrupa> all = LockedGroups(Id);
    if (WithSubgroups) {
      DeleteBranch(all, Id);
      // Leaves only the lambda; the transaction around it still completes.
      return;
    }
    const TDbParams p = {{QStringLiteral("i"), Id}};
    // Stays 0 when the group is not in the list, so subgroups then go to the top level.
    qint64 parent = 0;
    for (const TTowGrupa &g : all)
      if (g.Id == Id)
        parent = g.Parent;
    // A parent below the group itself (a stored cycle) cannot take its subgroups.
    if (parent == Id || IsBelow(all, parent, Id))
      parent = 0;
    // Runs before the group row is deleted, or its subgroups would be left pointing at a missing
    // parent. With 2 under 1 and 3 under 2, deleting 2 puts 3 under 1. A row that is its own
    // parent is left out, as it is about to go.
    FConn.ExecSQL(QStringLiteral("update towgrupa set rootgr_id = :p where rootgr_id = :i and "
                                 "towgr_id <> :i"),
                  {{QStringLiteral("p"), parent}, {QStringLiteral("i"), Id}});
    FConn.ExecSQL(QStringLiteral("delete from towar_towgrupa where towgr_id = :i"), p);
    FConn.ExecSQL(QStringLiteral("delete from towgrupa where towgr_id = :i"), p);
  });
}

QString TTowGrupy::GoodsSql(qint64 GroupId)
{
  // GroupId is a number written as digits, never text from the user.
  if (GroupId == 0)
    return QStringLiteral("select *, ilosc as _quantity from towar where ukryty = 0");
  // Any negative number selects the goods without a group, not just -1.
  if (GroupId < 0)
    return QStringLiteral("select *, ilosc as _quantity from towar where ukryty = 0 and not "
                          "exists (select 1 from towar_towgrupa tg where tg.towar_id = "
                          "towar.towar_id)");
  return QStringLiteral("select *, ilosc as _quantity from towar where ukryty = 0 and towar_id "
                        "in (select towar_id from towar_towgrupa where towgr_id = %1)")
      .arg(GroupId);
}

const QList<QPair<QString, QString>> &TTowGrupy::SortOrders()
{
  // The texts of the sort setting the stock browser shares; ":N" marks a
  // text column, which compares without letter case through its collation.
  static const QList<QPair<QString, QString>> orders = {
      {QStringLiteral("ID"), QStringLiteral("towar_id")},
      {QStringLiteral("Symbol"), QStringLiteral("symbol:N;towar_id")},
      {QStringLiteral("Nazwa"), QStringLiteral("nazwa:N;towar_id")},
      {QStringLiteral("Ilość"), QStringLiteral("ilosc;towar_id")},
      {QStringLiteral("Data"), QStringLiteral("data;towar_id")}};
  // Built once on first use and kept for the life of the program, so the reference stays valid.
  return orders;
}

QString TTowGrupy::SortOrderOf(const QString &Stored)
{
  // Settings stored before the texts carried ":N" read as the same order.
  const QString plain = QString(Stored).remove(QStringLiteral(":N"), Qt::CaseInsensitive);
  // Both sides are compared without ":N" and without regard to case, so a stored "NAZWA;towar_id"
  // finds "nazwa:N;towar_id". The table's own text is returned, never the stored one.
  for (const auto &o : SortOrders())
    if (QString(o.second).remove(QStringLiteral(":N")).compare(plain, Qt::CaseInsensitive) == 0)
      return o.second;
  return QStringLiteral("towar_id");
}

QString TTowGrupy::GoodsSql(qint64 GroupId, const QString &IndexFields)
{
  // The lookup comes first, so only column names from the table reach the statement:
  // "symbol:N;towar_id" ends as "order by symbol, towar_id". The id at the end gives goods with
  // equal values a fixed order.
  const QString order = SortOrderOf(IndexFields).remove(QStringLiteral(":N"));
  return GoodsSql(GroupId) + QStringLiteral(" order by ") +
         order.split(QLatin1Char(';')).join(QStringLiteral(", "));
}

bool TTowGrupy::PassesStockFilter(int Filter, const QVariant &Ilosc, const QVariant &Limit)
{
  if (Filter == 0)
    return true;
  const Currency stock = TAppDataModule::ToCurrency(Ilosc);
  const Currency limit = TAppDataModule::ToCurrency(Limit);
  // Goods with no known stock, a negative stock or no positive limit pass neither filter.
  if (Ilosc.isNull() || stock < Currency() || limit <= Currency())
    return false;
  // With a limit of 5, a stock of 5 passes both filters, 8 passes only the second (up to 10) and
  // 11 passes neither. Any filter number other than 0 and 1 acts as 2.
  return Filter == 1 ? stock <= limit : stock <= limit * 2;
}

void TTowGrupy::DeleteGoods(const QList<qint64> &Ids,
                            const std::function<bool(const QString &)> &AskHide) const
{
  InTransaction([&] {
    for (qint64 id : Ids) {
      const TDbParams p = {{QStringLiteral("i"), id}};
      // Goods with a batch in storeprod are not deleted, since the batch row refers to them by id.
      if (FConn
              .ExecSQLScalar(QStringLiteral("select count(*) from storeprod where prod_id = :i"), p)
              .toInt() > 0) {
        const QString what = QStringLiteral("%1 %2").arg(id).arg(
            FConn.ExecSQLScalar(QStringLiteral("select symbol from towar where towar_id = :i"), p)
                .toString());
        // An empty AskHide counts as a refusal, which leaves the goods as they are.
        if (AskHide && AskHide(what))
          FConn.ExecSQL(QStringLiteral("update towar set ukryty = 1 where towar_id = :i"), p);
        continue;
      }
      // The goods row comes last, after the rows that refer to it.
      for (const char *table : {"tow_nazwa", "tow_cena", "towar_towgrupa", "towar"})
        FConn.ExecSQL(
            QStringLiteral("delete from %1 where towar_id = :i").arg(QLatin1String(table)), p);
    }
  });
}

void TTowGrupy::RemoveFromGroup(qint64 GroupId, const QList<qint64> &Ids) const
{
  // Removes only the links; the goods and the group itself stay, and an id that is not in the
  // group matches no row.
  InTransaction([&] {
    for (qint64 id : Ids)
      FConn.ExecSQL(
          QStringLiteral("delete from towar_towgrupa where towgr_id = :g and towar_id = :i"),
          {{QStringLiteral("g"), GroupId}, {QStringLiteral("i"), id}});
  });
}
