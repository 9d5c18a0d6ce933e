#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class TDbConnection;

// One goods group of the tree (`towgrupa`); Parent 0 is the top level.
struct TTowGrupa
{
  qint64 Id = 0;
  qint64 Parent = 0;
  QString Nazwa;
};

// The goods groups as a tree and the goods operations of the catalogue that
// need no window. Every change runs in its own transaction.
class TTowGrupy
{
public:
  explicit TTowGrupy(TDbConnection &Connection) : FConn(Connection) {}

  // All groups in the order the database returns them.
  QList<TTowGrupa> Groups() const;
  // The groups under a parent as the tree lists them (the reverse of the
  // database's order).
  static QList<TTowGrupa> Children(const QList<TTowGrupa> &All, qint64 Parent);
  // Whether Id lies below Ancestor (at any depth).
  static bool IsBelow(const QList<TTowGrupa> &All, qint64 Id, qint64 Ancestor);

  // A new group "Nowa grupa" under a parent (0 or a group); its id.
  qint64 AddGroup(qint64 Parent) const;
  void RenameGroup(qint64 Id, const QString &Nazwa) const;
  // Makes a group the child of another (0: top level). Refused (false,
  // nothing changed) for the group itself, a target below it and ids that
  // are no groups, so no cycle of parents arises.
  bool MoveGroup(qint64 Id, qint64 NewParent) const;
  // Deletes a group with its goods links; its subgroups go to its parent,
  // or with WithSubgroups the whole branch goes. No goods are deleted.
  void DeleteGroup(qint64 Id, bool WithSubgroups) const;
  bool HasSubgroups(qint64 Id) const;

  // The statement of the goods list for a group: 0 all, -1 goods without a
  // group, else the goods linked to exactly that group; hidden goods never.
  static QString GoodsSql(qint64 GroupId);
  // The same ordered by one of the catalogue's sort orders (its index field
  // names, "symbol:N;towar_id" ...); any other text orders by id, so a stored
  // setting never reaches the statement.
  static QString GoodsSql(qint64 GroupId, const QString &IndexFields);
  // The sort combo's items: caption and index field names.
  static const QList<QPair<QString, QString>> &SortOrders();
  // The entry of SortOrders a stored sort text names; "towar_id" for any other.
  static QString SortOrderOf(const QString &Stored);
  // Stock filters: 1 "Braki magazynowe", 2 "Niskie stany", 0 none.
  static bool PassesStockFilter(int Filter, const QVariant &Ilosc, const QVariant &Limit);

  // Deletes goods with their names, prices and group links in one
  // transaction; goods with stock batches are hidden instead when AskHide
  // (given "id symbol") agrees, else left. Any error rolls everything back.
  void DeleteGoods(const QList<qint64> &Ids,
                   const std::function<bool(const QString &)> &AskHide) const;
  // Removes the goods from a group in one transaction.
  void RemoveFromGroup(qint64 GroupId, const QList<qint64> &Ids) const;

private:
  // Every group, read under the lock that moves and deletions take (on the
  // server every group's row, the group's own among them).
  QList<TTowGrupa> LockedGroups(qint64 Id) const;
  void DeleteBranch(const QList<TTowGrupa> &All, qint64 Id) const;
  void InTransaction(const std::function<void()> &Work) const;
  TDbConnection &FConn;
};
