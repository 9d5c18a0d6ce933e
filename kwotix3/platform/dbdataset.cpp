/*
 * Keeps the rows of a query in memory as a scrollable, editable set and shows them to Qt views.
 * FRows holds the rows read, FView the indexes of those that pass the master link and the filter,
 * and FCursor a position in FView. Rows come from one query, read at once or in blocks through
 * FPending, or by keys in blocks around an anchor row through ReadKeyBlock. Edits gather in
 * FBuffer until Post writes them. Rebuild then makes the view anew, resets the models and lets the
 * detail sets follow.
 */
#include "platform/dbdataset.h"

#include "platform/dbquery.h"
#include "platform/sqlquote.h"

#include <algorithm>

namespace {

// NULL equals only NULL. A text against another type is compared as numbers when both parse, so
// "10" equals 10; two texts are compared as texts, so "010" and "10" differ. Other values that
// convert to double are compared as such, so integers of different width match.
bool SameValue(const QVariant &a, const QVariant &b, bool caseInsensitive)
{
  if (a.isNull() || b.isNull())
    return a.isNull() && b.isNull();
  if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString) {
    if (a.typeId() != QMetaType::QString || b.typeId() != QMetaType::QString) {
      bool okA = false, okB = false;
      const double x = a.toDouble(&okA), y = b.toDouble(&okB);
      if (okA && okB)
        return x == y;
    }
    return a.toString().compare(b.toString(),
                                caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
  }
  if (a.canConvert<double>() && b.canConvert<double>())
    return a.toDouble() == b.toDouble();
  return a == b;
}

} // namespace

TDbDataset::TDbDataset(const QString &name) : Name(name)
{
}

// Links to master, details and models are plain pointers on both sides, so each is cut here,
// whichever object goes first.
TDbDataset::~TDbDataset()
{
  if (FMaster)
    FMaster->FDetails.removeAll(this);
  for (TDbDataset *d : FDetails)
    d->FMaster = nullptr;
  for (TDbDatasetModel *m : FModels)
    m->FDataset = nullptr;
}

TDbConnection &TDbDataset::Conn() const
{
  if (!Connection || !Connection->Connected())
    throw EDatabaseError(QStringLiteral("Zbiór danych %1 nie ma otwartego połączenia z bazą "
                                        "danych.")
                             .arg(Name));
  return *Connection;
}

QString TDbDataset::Target() const
{
  return UpdateTable.isEmpty() ? TableName : UpdateTable;
}

void TDbDataset::SetMaster(TDbDataset *master, const QString &masterField,
                           const QString &detailField)
{
  // Blocks read later are added to the view without any test, so all rows must be in before a
  // master link can hide some. The same goes for switching the filter on.
  FetchAll();
  if (FMaster)
    FMaster->FDetails.removeAll(this);
  FMaster = master;
  FMasterField = masterField;
  FDetailField = detailField;
  if (master)
    master->FDetails.append(this);
  if (Active())
    Rebuild();
}

void TDbDataset::SetFiltered(bool on)
{
  if (on)
    FetchAll();
  FFiltered = on;
  if (Active())
    Rebuild();
}

void TDbDataset::AddCalcField(const QString &name, TCalc calc)
{
  FCalc.append({name, std::move(calc)});
}

void TDbDataset::Open()
{
  if (Active())
    return;
  if (ByKeys()) {
    OpenAt(oaFirst);
    return;
  }
  // From here one query supplies the rows, and no key anchors are used.
  CurrentAtMark.clear();
  TDbConnection &c = Conn();
  QString sql = SQL;
  if (!TableName.isEmpty() && SQL.isEmpty()) {
    // Without SQL the whole table is read. IndexFieldNames is split at semicolons, so "A; B"
    // becomes an ORDER BY of the quoted names A and B.
    sql = QStringLiteral("SELECT * FROM ") + DbQuoteIdentifier(TableName);
    if (!IndexFieldNames.isEmpty()) {
      QStringList order;
      for (const QString &f : IndexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        order << DbQuoteIdentifier(f.trimmed());
      sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    }
  }
  auto q = std::make_unique<TDbQuery>(&c, Name);
  q->SetSQL(sql);
  for (const auto &[name, value] : Params)
    q->Bind(name, value);
  q->Open();
  // TakeFields appends, so the old names must be cleared first.
  FFields.clear();
  FIndex.clear();
  TakeFields(*q);
  FRows.clear();
  FPending.reset();
  // Reading in blocks is allowed only where each row read is also seen, because FetchMore applies
  // neither master nor filter. Otherwise -1 reads everything now.
  const bool lazy = FetchOnDemand && !FMaster && !(FFiltered && Filter) && !SQL.isEmpty();
  ReadRows(*q, lazy ? std::max(1, FetchBlock) : -1);
  // A query with rows left is kept open for FetchMore; a finished one is closed at once.
  if (!q->Eof())
    FPending = std::move(q);
  else
    q->Close();
  FState = dsBrowse;
  Rebuild();
}

void TDbDataset::ReadRows(TDbQuery &q, int count)
{
  const int n = int(FFields.size());
  // Next runs after each row taken, so when count stops the loop the query already stands on the
  // following row. Eof then tells whether more rows exist, which Open, FetchMore and ReadKeyBlock
  // rely on. A negative count reads to the end.
  for (int read = 0; !q.Eof() && (count < 0 || read < count); q.Next(), ++read) {
    QVector<QVariant> row(n);
    for (int i = 0; i < n; ++i)
      row[i] = q.Field(i);
    FRows.append(std::move(row));
  }
}

// The result is kept until KeysetTable or KeysetOrder changes, so the table's columns are not
// asked for with every block. A column not known to be NOT NULL counts as nullable, which costs a
// longer condition but loses no rows.
QList<TDbDataset::TKeyColumn> TDbDataset::KeyColumns()
{
  const QString key = KeysetTable + u'|' + KeysetOrder.join(u',');
  if (key == FKeyColumnsFor)
    return FKeyColumns;
  QSet<QString> notNull;
  if (!KeysetTable.isEmpty())
    for (const TDbColumnInfo &c : Conn().GetColumns(KeysetTable))
      if (c.NotNull)
        notNull.insert(c.Name.toLower());
  FKeyColumns.clear();
  for (const QString &entry : KeysetOrder) {
    // An entry is a name with an optional direction: "Name desc" gives Name with Desc true, and
    // "Name" alone is ascending.
    const QStringList words = entry.simplified().split(u' ');
    TKeyColumn c;
    c.Name = words.value(0);
    c.Desc = words.value(1).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
    c.Nullable = !notNull.contains(c.Name.toLower());
    FKeyColumns << c;
  }
  // The key is never NULL, declared so or not (an SQLite INTEGER PRIMARY KEY).
  if (!FKeyColumns.isEmpty())
    FKeyColumns.last().Nullable = false;
  FKeyColumnsFor = key;
  return FKeyColumns;
}

namespace {

// The condition of the rows after Anchor in an order read upwards (Up) or
// downwards column by column: "a > :x OR (a = :x AND b > :y) ...", where a
// NULL, lowest in both engines' order, is matched by IS NULL. It leads with
// the same as one range over the leading columns, which an index of the
// order serves directly on either engine (ties of the first column
// included). Empty when no row can follow.
struct TKeyTerm
{
  QString Name;
  // Down is the direction in which the block is read, not the one declared: a DESC column read
  // backwards goes up.
  bool Down, Nullable;
  QVariant Value;
};

// For a = 5 and b = 7, both read upwards and exclusive, RowValueOnly gives "(a,b) > (5,7)".
// Without it the result is "((a,b) >= (5,7) AND ((a > 5) OR (a = 5 AND b > 7)))", with each number
// as a bound parameter. The values are appended to Params in the order they are used.
QString AfterCondition(const QList<TKeyTerm> &Terms, bool Inclusive, bool RowValueOnly,
                       TDbParams &Params)
{
  const QString kFalse = QStringLiteral("0=1");
  auto bind = [&Params](const QVariant &v) {
    // The number is the size of Params, which grows with each call, so a value used twice gets two
    // names and none repeats.
    const QString name = QStringLiteral("kw_key%1").arg(Params.size());
    Params.append({name, v});
    return u':' + name;
  };
  // No NULL and one direction: the range alone says it (SQLite reads the
  // index by it; MariaDB's range optimiser wants the terms below).
  if (RowValueOnly && Terms.size() > 1 &&
      std::all_of(Terms.cbegin(), Terms.cend(), [&Terms](const TKeyTerm &t) {
        // A comparison with NULL is not true in SQL, so a NULL anchor value rules this form out.
        // So does a nullable column read downwards, whose NULL rows come last and would be lost.
        // Upwards the NULL rows lie before any value and are already passed.
        return !t.Value.isNull() && t.Down == Terms[0].Down && !(t.Down && t.Nullable);
      })) {
    QStringList names, values;
    for (const TKeyTerm &t : Terms) {
      names << t.Name;
      values << bind(t.Value);
    }
    const QString op = Terms[0].Down ? (Inclusive ? QStringLiteral("<=") : QStringLiteral("<"))
                                     : (Inclusive ? QStringLiteral(">=") : QStringLiteral(">"));
    return u'(' + names.join(u',') + QStringLiteral(") ") + op + QStringLiteral(" (") +
           values.join(u',') + u')';
  }
  // The rows past (or at) one column's value in its reading direction.
  auto past = [&](const TKeyTerm &t, bool orEqual) -> QString {
    // Upwards, NULL comes first: every row is at or after it, told by an empty text, and those
    // strictly after it are the non-NULL ones.
    if (!t.Down) {
      if (t.Value.isNull())
        return orEqual ? QString() : t.Name + QStringLiteral(" IS NOT NULL");
      return t.Name + (orEqual ? QStringLiteral(" >= ") : QStringLiteral(" > ")) + bind(t.Value);
    }
    // Downwards, NULL comes last: nothing lies past it, and only other NULLs are level with it.
    // For a real value the NULL rows still follow, hence the added IS NULL.
    if (t.Value.isNull())
      return orEqual ? t.Name + QStringLiteral(" IS NULL") : kFalse;
    const QString cmp =
        t.Name + (orEqual ? QStringLiteral(" <= ") : QStringLiteral(" < ")) + bind(t.Value);
    return t.Nullable ? u'(' + cmp + QStringLiteral(" OR ") + t.Name + QStringLiteral(" IS NULL)")
                      : cmp;
  };
  auto equal = [&](const TKeyTerm &t) {
    return t.Value.isNull() ? t.Name + QStringLiteral(" IS NULL")
                            : t.Name + QStringLiteral(" = ") + bind(t.Value);
  };
  // Leading NULLs read downwards: nothing lies past them, so every row
  // after holds them too (said once, an index serves it).
  qsizetype common = 0;
  // The last column is left out of the count, so there is still one to build a term from.
  while (common < Terms.size() - 1 && Terms[common].Down && Terms[common].Value.isNull())
    ++common;
  QStringList same;
  for (qsizetype j = 0; j < common; ++j)
    same << equal(Terms[j]);
  QStringList terms;
  for (qsizetype i = common; i < Terms.size(); ++i) {
    QStringList parts;
    for (qsizetype j = common; j < i; ++j)
      parts << equal(Terms[j]);
    // Inclusive matters only for the last column. Equality in an earlier one is covered by the
    // next term: (a > 5) OR (a = 5 AND b >= 7).
    const QString last = past(Terms[i], Inclusive && i == Terms.size() - 1);
    if (last == kFalse)
      continue;
    if (!last.isEmpty())
      parts << last;
    // No condition at all means every row qualifies, as with a single column read upwards from
    // NULL inclusively.
    if (parts.isEmpty()) {
      terms = QStringList{QStringLiteral("1=1")};
      break;
    }
    terms << u'(' + parts.join(QStringLiteral(" AND ")) + u')';
  }
  if (terms.isEmpty())
    return QString();
  if (common > 0)
    return u'(' + same.join(QStringLiteral(" AND ")) + QStringLiteral(" AND (") +
           terms.join(QStringLiteral(" OR ")) + QStringLiteral("))");
  // The range: the leading columns of one direction whose values are not
  // NULL (downwards, only those that hold no NULL).
  qsizetype n = 0;
  // The range only repeats what the terms already imply, so it may stop early without changing the
  // result: with a = 5 upwards and b = 7 downwards, n is 1 and the range is a >= 5.
  while (n < Terms.size() && !Terms[n].Value.isNull() && Terms[n].Down == Terms[0].Down &&
         !(Terms[n].Down && Terms[n].Nullable))
    ++n;
  QString range;
  if (n == 1) {
    range = past(Terms[0], true) + QStringLiteral(" AND ");
  } else if (n > 1) {
    QStringList names, values;
    for (qsizetype i = 0; i < n; ++i) {
      names << Terms[i].Name;
      values << bind(Terms[i].Value);
    }
    range = u'(' + names.join(u',') +
            (Terms[0].Down ? QStringLiteral(") <= (") : QStringLiteral(") >= (")) +
            values.join(u',') + QStringLiteral(") AND ");
  }
  return u'(' + range + u'(' + terms.join(QStringLiteral(" OR ")) + QStringLiteral("))");
}

} // namespace

// Reads up to Limit rows on one side of Anchor, or from an end of the order when Anchor is null.
// With Forward false every direction is reversed, so the rows come nearest first and the caller
// must turn them round. A Condition replaces the one made from the anchor, and Extra holds its
// values. FRows is used for reading but left as it was.
QList<QVector<QVariant>> TDbDataset::ReadKeyBlock(const QVector<QVariant> *Anchor, bool Forward,
                                                  bool Inclusive, int Limit, bool &More,
                                                  const QString &Condition, const TDbParams &Extra)
{
  More = false;
  const QList<TKeyColumn> columns = KeyColumns();
  QString sql = SQL;
  TDbParams params = Params;
  params.append(Extra);
  QStringList order;
  QList<TKeyTerm> terms;
  for (const TKeyColumn &c : columns) {
    // Equal flags mean downwards: a DESC column read forwards, or an ascending one read backwards.
    const bool down = c.Desc == Forward;
    order << c.Name + (down ? QStringLiteral(" DESC") : QString());
    // The anchor's values are found by column name, so FFields must already describe the anchor
    // row.
    const int at = Anchor ? Column(c.Name) : -1;
    terms.append({c.Name, down, c.Nullable, at >= 0 ? Anchor->value(at) : QVariant()});
  }
  if (Anchor || !Condition.isEmpty()) {
    const QString after =
        !Condition.isEmpty()
            ? Condition
            : AfterCondition(terms, Inclusive, Conn().Dialect() == TSqlDialect::SQLite, params);
    if (after.isEmpty())
      return {};
    // First among the conditions: SQLite takes the index range of the first
    // of two on one column, and the anchor's is the narrower.
    const qsizetype where = sql.indexOf(QLatin1String(" WHERE "), 0, Qt::CaseInsensitive);
    // " WHERE " is 7 characters long, so the condition lands right behind it. In the other branch
    // it is appended with AND, so the SQL must end where a further condition can follow, without
    // an ORDER BY of its own.
    if (where >= 0)
      sql.insert(where + 7, after + QStringLiteral(" AND "));
    else
      sql += QStringLiteral(" AND ") + after;
  }
  // One row more than wanted is asked for; it is not kept and only shows that More is true. A
  // Limit of 100 sends LIMIT 101.
  sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", ")) +
         QStringLiteral(" LIMIT %1").arg(Limit + 1);
  TDbQuery q(&Conn(), Name);
  q.SetSQL(sql);
  for (const auto &[name, value] : params)
    q.Bind(name, value);
  q.Open();
  if (FFields.isEmpty())
    TakeFields(q);
  // ReadRows appends to FRows, so the new block is cut off its end again and the caller decides
  // where it goes.
  const qsizetype held = FRows.size();
  ReadRows(q, Limit);
  More = !q.Eof();
  q.Close();
  QList<QVector<QVariant>> rows = FRows.mid(held);
  FRows.resize(held);
  return rows;
}

void TDbDataset::OpenKeyed(TOpenAt At, const QList<QVector<QVariant>> &Before,
                           const QList<QVector<QVariant>> &After, bool MoreBefore, bool MoreAfter,
                           int Current)
{
  FRows.clear();
  // Before holds the nearest row first, so it is walked backwards to restore the list's order.
  for (auto it = Before.crbegin(); it != Before.crend(); ++it)
    FRows.append(*it);
  FRows.append(After);
  FMoreBefore = MoreBefore;
  FMoreAfter = MoreAfter;
  FState = dsBrowse;
  Rebuild();
  if (!FView.isEmpty()) {
    // Rebuild put the cursor on the first row. It now moves to the wanted place, and the details
    // are rebuilt once more for that row.
    FCursor = Current >= 0 ? std::min(Current, int(FView.size()) - 1)
                           : (At == oaLast ? int(FView.size()) - 1 : 0);
    MasterMoved();
  }
}

void TDbDataset::ForgetRows()
{
  FPending.reset();
  FState = dsInactive;
  CurrentAtMark.clear();
  FFields.clear();
  FIndex.clear();
  FRows.clear();
}

void TDbDataset::TakeFields(const TDbQuery &q)
{
  for (int i = 0; i < q.FieldCount(); ++i) {
    FFields << q.FieldName(i);
    FIndex.insert(q.FieldName(i).toLower(), i);
  }
}

// The first read starts at an end of the order, so only the far side can have more rows. Rows read
// from the end arrive last first, which is the order OpenKeyed expects of Before.
void TDbDataset::OpenAt(TOpenAt At)
{
  ForgetRows();
  bool more = false;
  const auto rows = ReadKeyBlock(nullptr, At == oaFirst, false, std::max(1, FetchBlock), more);
  if (At == oaFirst)
    OpenKeyed(At, {}, rows, false, more, -1);
  else
    OpenKeyed(At, rows, {}, more, false, -1);
}

// Opens with half a block on each side of the row with Key and puts the cursor on it. Returns
// false after opening at Otherwise when the row is not listed, or when there is no key to look
// for; a set not read by keys is simply reopened.
bool TDbDataset::OpenAround(const QVariant &Key, TOpenAt Otherwise)
{
  if (!ByKeys() || KeysetOrder.isEmpty() || Key.isNull() || !Key.isValid()) {
    if (ByKeys()) {
      OpenAt(Otherwise);
    } else {
      Close();
      Open();
    }
    return false;
  }
  const QList<TKeyColumn> columns = KeyColumns();
  const QString key = columns.last().Name;
  QVector<QVariant> held;
  const QStringList heldFields = FFields;
  // The current row is copied here because ForgetRows is about to clear it. If it already has the
  // wanted key, the query that looks it up can be saved.
  if (Active() && FCursor >= 0 && FCursor < FView.size() && Column(key) >= 0 &&
      SameValue(FRows[FView[FCursor]].value(Column(key)), Key, false))
    held = FRows[FView[FCursor]];
  ForgetRows();
  const int block = std::max(1, FetchBlock);
  bool moreBefore = false, moreAfter = false;
  // The row held already (the same rows read again in another order or
  // filter): its values bound the rows from it on, and the first of them
  // says whether it is still listed.
  if (!held.isEmpty()) {
    // ReadKeyBlock needs the field names to find the anchor's values, so they are put back for the
    // held row.
    FFields = heldFields;
    for (int i = 0; i < FFields.size(); ++i)
      FIndex.insert(FFields[i].toLower(), i);
    // The one extra row is the anchor itself, as this read is inclusive. With a block of 100 that
    // is 51 rows from it on and 50 before it, the same 101 as on the path below.
    auto after = ReadKeyBlock(&held, true, true, block - block / 2 + 1, moreAfter);
    if (!after.isEmpty() && SameValue(after.first().value(Column(key)), Key, false)) {
      // The row as just read becomes the anchor for the rows before it, in place of the older
      // copy.
      const QVector<QVariant> anchor = after.first();
      const auto before = ReadKeyBlock(&anchor, false, false, std::max(1, block / 2), moreBefore);
      OpenKeyed(oaFirst, before, after, moreBefore, moreAfter, int(before.size()));
      return true;
    }
    // The held row is no longer first, so it is looked up by key. The fields are emptied again
    // because TakeFields appends.
    FFields.clear();
    FIndex.clear();
  }
  QVector<QVariant> anchor;
  {
    TDbQuery q(&Conn(), Name);
    // The lookup keeps the SQL's own conditions, so a row they exclude counts as not found even if
    // it exists.
    q.SetSQL(SQL + QStringLiteral(" AND ") + key + QStringLiteral(" = :kw_at"));
    for (const auto &[name, value] : Params)
      q.Bind(name, value);
    q.Bind(QStringLiteral("kw_at"), Key);
    q.Open();
    TakeFields(q);
    if (q.Eof()) {
      q.Close();
      OpenAt(Otherwise);
      return false;
    }
    ReadRows(q, 1);
    // Taken out of FRows, which is empty again before the two blocks are read.
    anchor = FRows.takeFirst();
  }
  const auto before = ReadKeyBlock(&anchor, false, false, std::max(1, block / 2), moreBefore);
  auto after = ReadKeyBlock(&anchor, true, false, std::max(1, block - block / 2), moreAfter);
  after.prepend(anchor);
  // The rows before the anchor come first, so their number is the anchor's index.
  OpenKeyed(oaFirst, before, after, moreBefore, moreAfter, int(before.size()));
  return true;
}

int TDbDataset::FetchBefore()
{
  if (!FMoreBefore || !Active() || FRows.isEmpty())
    return 0;
  bool more = false;
  const QVector<QVariant> anchor = FRows.first();
  const auto rows = ReadKeyBlock(&anchor, false, false, std::max(1, FetchBlock), more);
  FMoreBefore = more;
  const int n = int(rows.size());
  if (n == 0)
    return 0;
  // Qt requires beginInsertRows before the data changes and endInsertRows after.
  for (TDbDatasetModel *m : FModels)
    if (DataSourceEnabled)
      m->beginInsertRows(QModelIndex(), 0, n - 1);
  QList<QVector<QVariant>> held;
  held.reserve(FRows.size() + n);
  for (auto it = rows.crbegin(); it != rows.crend(); ++it)
    held.append(*it);
  held.append(FRows);
  FRows = std::move(held);
  // The view lists all rows in order, so adding the next numbers at its end is enough: with 3 rows
  // held and 2 new, 0 to 2 becomes 0 to 4, and the old rows now stand at 2 to 4.
  for (int i = 0; i < n; ++i)
    FView.append(int(FView.size()));
  // Moved by the number of new rows, so the cursor stays on the same row.
  FCursor = FCursor < 0 ? 0 : FCursor + n;
  for (TDbDatasetModel *m : FModels)
    if (DataSourceEnabled)
      m->endInsertRows();
  return n;
}

// By keys the end is read directly, without fetching all the rows in between.
void TDbDataset::Last()
{
  if (ByKeys() && FMoreAfter)
    OpenAt(oaLast);
  else
    MoveTo(RecordCount() - 1);
}

// Adds the next block, by keys from the last row held or from the pending query, and returns
// whether any row came. Loops such as FetchAll end on that false.
bool TDbDataset::FetchMore()
{
  const int first = int(FRows.size());
  if (ByKeys() && FMoreAfter && Active() && !FRows.isEmpty()) {
    bool more = false;
    const QVector<QVariant> anchor = FRows.last();
    FRows.append(ReadKeyBlock(&anchor, true, false, std::max(1, FetchBlock), more));
    FMoreAfter = more;
  } else {
    if (!FPending)
      return false;
    ReadRows(*FPending, std::max(1, FetchBlock));
    if (FPending->Eof()) {
      FPending->Close();
      FPending.reset();
    }
  }
  const int last = int(FRows.size()) - 1;
  if (last < first)
    return false;
  // Without master or filter every row read is seen, in its order.
  for (TDbDatasetModel *m : FModels)
    if (DataSourceEnabled)
      m->beginInsertRows(QModelIndex(), int(FView.size()), int(FView.size()) + last - first);
  // The models read rows through FView, so it grows only after they have been told. With 100 rows
  // seen and 50 new, they are told rows 100 to 149.
  for (int i = first; i <= last; ++i)
    FView.append(i);
  if (FCursor < 0 && !FView.isEmpty())
    FCursor = 0;
  for (TDbDatasetModel *m : FModels)
    if (DataSourceEnabled)
      m->endInsertRows();
  return true;
}

void TDbDataset::FetchAll()
{
  while (FetchMore()) {
  }
  while (FetchBefore() > 0) {
  }
}

void TDbDataset::FetchFor(int recNo)
{
  while (!AllFetched() && recNo >= FView.size() && FetchMore()) {
  }
}

void TDbDataset::Close()
{
  CurrentAtMark.clear();
  FPending.reset();
  // The flags are cleared so that a closed set does not try to fetch. The field names are kept.
  FMoreBefore = FMoreAfter = false;
  FState = dsInactive;
  FRows.clear();
  FView.clear();
  FCursor = -1;
  FBuffer.clear();
  Changed();
  // The set is already inactive here, so its details become empty.
  for (TDbDataset *d : FDetails)
    if (d->Active())
      d->Rebuild();
}

void TDbDataset::Refresh()
{
  if (!Active())
    return;
  // The key is taken before the rows are read again, so the cursor can return to the same row. It
  // is empty when there are no KeyFields or no current row, and the cursor then ends on the first
  // row.
  const QVariantList key = CurrentKey();
  if (ByKeys()) {
    const int at = Column(KeyColumns().last().Name);
    OpenAround(at >= 0 && FCursor >= 0 ? FRows[FView[FCursor]][at] : QVariant(), oaFirst);
    return;
  }
  // Open returns at once for an active set, so it is marked inactive first.
  FState = dsInactive;
  Open();
  if (!key.isEmpty()) {
    FetchAll(); // the row kept may lie past the first block
    Rebuild(key);
  }
}

QStringList TDbDataset::FieldNames() const
{
  QStringList r = FFields;
  for (const auto &c : FCalc)
    r << c.first;
  return r;
}

bool TDbDataset::HasField(const QString &name) const
{
  if (FIndex.contains(name.toLower()))
    return true;
  for (const auto &c : FCalc)
    if (c.first.compare(name, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

int TDbDataset::Column(const QString &name) const
{
  // Names come spelled as the index holds them as a rule: no lower-case copy.
  const auto it = FIndex.constFind(name);
  if (it != FIndex.cend())
    return it.value();
  return FIndex.value(name.toLower(), -1);
}

bool TDbDataset::RowMatches(int row) const
{
  if (FMaster && !FMasterField.isEmpty()) {
    if (!FMaster->Active() || FMaster->IsEmpty())
      return false;
    return RowMatches(row, Column(FDetailField), FMaster->Field(FMasterField));
  }
  return RowMatches(row, -1, QVariant());
}

bool TDbDataset::RowMatches(int row, int detailColumn, const QVariant &masterValue) const
{
  if (FMaster && !FMasterField.isEmpty()) {
    if (detailColumn < 0 || !SameValue(FRows[row][detailColumn], masterValue, false))
      return false;
  }
  if (FFiltered && Filter) {
    // While FProbe is set, Field reads this row instead of the current one, so the filter can call
    // it as usual.
    FProbe = row;
    const bool ok = Filter(*this);
    FProbe = -1;
    return ok;
  }
  return true;
}

QVariantList TDbDataset::CurrentKey() const
{
  QVariantList key;
  if (FCursor < 0 || FCursor >= FView.size())
    return key;
  for (const QString &k : KeyFields) {
    const int c = Column(k);
    key << (c >= 0 ? FRows[FView[FCursor]][c] : QVariant());
  }
  return key;
}

// Makes FView from the rows held, without reading the database. An inactive or empty master gives
// no rows. keepKey has one value for each of KeyFields, in their order; if no visible row has it,
// the cursor is on the first row, or -1 when there is none.
void TDbDataset::Rebuild(const QVariantList &keepKey)
{
  FView.clear();
  // The master's value and the detail column are the same for every row.
  const bool detail = FMaster && !FMasterField.isEmpty();
  if (!detail || (FMaster->Active() && !FMaster->IsEmpty())) {
    const int c = detail ? Column(FDetailField) : -1;
    const QVariant m = detail ? FMaster->Field(FMasterField) : QVariant();
    for (int i = 0; i < FRows.size(); ++i)
      if (RowMatches(i, c, m))
        FView.append(i);
  }
  FCursor = FView.isEmpty() ? -1 : 0;
  FEofFlag = false;
  if (!keepKey.isEmpty()) {
    for (int v = 0; v < FView.size(); ++v) {
      bool same = true;
      for (int k = 0; k < KeyFields.size() && same; ++k)
        same = SameValue(FRows[FView[v]][Column(KeyFields[k])], keepKey[k], false);
      if (same) {
        FCursor = v;
        break;
      }
    }
  }
  Changed();
  MasterMoved();
}

void TDbDataset::Changed()
{
  for (TDbDatasetModel *m : FModels)
    m->Reset();
}

void TDbDataset::MasterMoved()
{
  // Rebuilding a detail in turn rebuilds its own details, so master links must not form a circle.
  for (TDbDataset *d : FDetails)
    if (d->Active())
      d->Rebuild();
}

void TDbDataset::First()
{
  if (ByKeys() && FMoreBefore) {
    OpenAt(oaFirst);
    return;
  }
  FCursor = FView.isEmpty() ? -1 : 0;
  FEofFlag = false;
  MasterMoved();
}

void TDbDataset::Next()
{
  if (FCursor >= 0)
    FetchFor(FCursor + 1);
  if (FCursor >= 0 && FCursor + 1 < FView.size()) {
    ++FCursor;
    MasterMoved();
  } else {
    // The cursor stays on the last row. The flag is set by trying to go past it, not by arriving
    // there.
    FEofFlag = true;
  }
}

void TDbDataset::MoveTo(int recNo)
{
  // A row not read yet is fetched first. A number still out of range leaves the cursor where it
  // is.
  if (recNo >= 0)
    FetchFor(recNo);
  if (recNo < 0 || recNo >= FView.size())
    return;
  FCursor = recNo;
  FEofFlag = false;
  MasterMoved();
}

bool TDbDataset::Locate(const QString &field, const QVariant &value, bool caseInsensitive)
{
  // FetchMore is reached only when v has passed the rows seen, so blocks are read just as far as
  // the search needs. The cursor moves only when a match is found.
  for (int v = 0; v < FView.size() || (!AllFetched() && FetchMore()); ++v)
    if (SameValue(FieldAt(v, field), value, caseInsensitive)) {
      MoveTo(v);
      return true;
    }
  // By keys, the rows before the first read come last, nearest first.
  for (int n = FetchBefore(); n > 0; n = FetchBefore())
    for (int v = n - 1; v >= 0; --v)
      if (SameValue(FieldAt(v, field), value, caseInsensitive)) {
        MoveTo(v);
        return true;
      }
  return false;
}

QVariant TDbDataset::FieldAt(int recNo, const QString &name) const
{
  // The earlier probe is put back afterwards, so this can be called while a filter is being run
  // for another row.
  const int saved = FProbe;
  if (recNo >= 0 && recNo < FView.size())
    FProbe = FView[recNo];
  const QVariant v = Field(name);
  FProbe = saved;
  return v;
}

QVariant TDbDataset::Field(const QString &name) const
{
  const int c = Column(name);
  // A probed row is read as stored, so a view does not show the unposted values of the row being
  // edited.
  const bool editing = (FState == dsEdit || FState == dsInsert) && FProbe < 0;
  if (c >= 0) {
    if (editing)
      return FBuffer.value(c);
    const int row =
        FProbe >= 0 ? FProbe : (FCursor >= 0 && FCursor < FView.size() ? FView[FCursor] : -1);
    return row >= 0 ? FRows[row][c] : QVariant();
  }
  for (const auto &calc : FCalc)
    if (calc.first.compare(name, Qt::CaseInsensitive) == 0)
      return (!editing && FProbe < 0 && FCursor < 0) ? QVariant() : calc.second(*this);
  throw EDatabaseError(QStringLiteral("%1: brak pola \"%2\".").arg(Name, name));
}

void TDbDataset::Append()
{
  // Everything is read first, so no later block can be mixed up with the new row, which Post adds
  // at the end of FRows.
  FetchAll();
  if (!Active())
    throw EDatabaseError(QStringLiteral("%1: zbiór danych jest zamknięty.").arg(Name));
  if (ReadOnly || !AllowInsert)
    throw EDatabaseError(QStringLiteral("%1: nie można dopisywać wierszy.").arg(Name));
  FBuffer = QVector<QVariant>(FFields.size());
  FChangedCols.clear();
  FEditRow = -1;
  FState = dsInsert;
  // The link to the master is set through SetField, so it counts as changed and goes into the
  // INSERT. AfterInsert runs after it and can set further values.
  if (FMaster && FMaster->Active() && !FMaster->IsEmpty() && Column(FDetailField) >= 0)
    SetField(FDetailField, FMaster->Field(FMasterField));
  if (AfterInsert)
    AfterInsert(*this);
}

void TDbDataset::Edit()
{
  // With all rows in, no block can be put in front later and shift the row that FEditRow points
  // to.
  FetchAll();
  if (FState == dsEdit || FState == dsInsert)
    return;
  if (ReadOnly)
    throw EDatabaseError(QStringLiteral("%1: zbiór danych jest tylko do odczytu.").arg(Name));
  if (FCursor < 0)
    throw EDatabaseError(QStringLiteral("%1: brak bieżącego wiersza.").arg(Name));
  FEditRow = FView[FCursor];
  // Changes are made to this copy; the row itself stays as stored until Post has written it.
  FBuffer = FRows[FEditRow];
  FChangedCols.clear();
  FState = dsEdit;
}

void TDbDataset::SetField(const QString &name, const QVariant &value)
{
  // Setting a value starts an edit by itself, with the checks Edit makes.
  if (FState != dsEdit && FState != dsInsert)
    Edit();
  const int c = Column(name);
  if (c < 0)
    throw EDatabaseError(QStringLiteral("%1: brak pola \"%2\".").arg(Name, name));
  FBuffer[c] = value;
  // The column counts as changed even when the value is the same, and Post writes just these
  // columns.
  FChangedCols.insert(c);
}

// These hooks are shared by all datasets and may be left empty. The first two arguments are the
// target table and the field, and CheckValue, which returns nothing, can refuse a value only by
// raising.
std::function<void(const QString &, const QString &, const QVariant &)> TDbDataset::CheckValue;
std::function<QVariant(const QString &, const QString &, const QVariant &)> TDbDataset::CleanValue;
std::function<QString(const QString &, const QVariantHash &)> TDbDataset::DuplicateMessage;

namespace {

// Runs Write; a key another row holds is told by DuplicateMessage.
void WriteRow(const std::function<void()> &Write, const QString &Table, const QStringList &Fields,
              const QVector<QVariant> &Row)
{
  try {
    Write();
  } catch (const EDatabaseError &e) {
    // Without the hook, or for another kind of error, the original exception goes on unchanged. A
    // replaced one keeps the engine code and the server's text, and the hook gets the row with
    // lower-case field names.
    if (!TDbDataset::DuplicateMessage || !IsDuplicateKeyError(e))
      throw;
    QVariantHash row;
    for (qsizetype i = 0; i < Fields.size() && i < Row.size(); ++i)
      row.insert(Fields[i].toLower(), Row[i]);
    throw EDatabaseError(TDbDataset::DuplicateMessage(Table, row), e.EngineCode(), e.ServerText());
  }
}

} // namespace

// Cleans, checks, writes, and only then changes the rows in memory. If a step up to the write
// raises, state and buffer stay as they are, so the user can correct the values and post again.
void TDbDataset::Post()
{
  if (FState != dsEdit && FState != dsInsert)
    return;
  TDbConnection &c = Conn();
  // Cleaning comes first, so what is checked is what will be stored.
  if (CleanValue)
    for (int i : FChangedCols)
      FBuffer[i] = CleanValue(Target(), FFields[i], FBuffer[i]);
  // A value kept as stored is not checked again: a text an older version
  // stored longer than its column stays editable in its other fields.
  if (CheckValue)
    for (int i : FChangedCols)
      if (FState == dsInsert || FRows[FEditRow].value(i) != FBuffer[i])
        CheckValue(Target(), FFields[i], FBuffer[i]);
  const QString table = DbQuoteIdentifier(Target());
  TDbParams params;
  if (FState == dsInsert) {
    QStringList cols, marks;
    for (int i : FChangedCols) {
      cols << DbQuoteIdentifier(FFields[i]);
      marks << QStringLiteral(":v%1").arg(i);
      params.append({QStringLiteral("v%1").arg(i), FBuffer[i]});
    }
    TDbQuery q(&c);
    q.SetSQL(cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(table, cols.join(QStringLiteral(", ")),
                                       marks.join(QStringLiteral(", "))));
    for (const auto &[n, v] : params)
      q.Bind(n, v);
    WriteRow([&] { q.Execute(); }, Target(), FFields, FBuffer);
    // With a single key column left NULL, the database is taken to have assigned the key, and its
    // last insert id is put into the row.
    if (KeyFields.size() == 1) {
      const int k = Column(KeyFields.first());
      if (k >= 0 && FBuffer[k].isNull())
        FBuffer[k] = q.LastInsertId();
    }
    FRows.append(FBuffer);
  } else {
    if (!FChangedCols.isEmpty()) {
      QStringList sets, where;
      for (int i : FChangedCols) {
        sets << QStringLiteral("%1 = :v%2").arg(DbQuoteIdentifier(FFields[i])).arg(i);
        params.append({QStringLiteral("v%1").arg(i), FBuffer[i]});
      }
      for (int k = 0; k < KeyFields.size(); ++k) {
        where << QStringLiteral("%1 = :k%2").arg(DbQuoteIdentifier(KeyFields[k])).arg(k);
        // The key comes from the stored row, not the buffer, so the row is found even when the
        // edit changes its key.
        params.append({QStringLiteral("k%1").arg(k), FRows[FEditRow][Column(KeyFields[k])]});
      }
      // Without a WHERE the UPDATE would reach every row of the table, so a set without KeyFields
      // is refused.
      if (where.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: brak klucza wiersza.").arg(Name));
      WriteRow(
          [&] {
            c.ExecSQL(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                          .arg(table, sets.join(QStringLiteral(", ")),
                               where.join(QStringLiteral(" AND "))),
                      params);
          },
          Target(), FFields, FBuffer);
    }
    FRows[FEditRow] = FBuffer;
  }
  // The state is changed before Rebuild, because the details then read this set's fields and must
  // get the row, not the buffer.
  FState = dsBrowse;
  FChangedCols.clear();
  QVariantList key;
  // Read from the buffer before it is cleared. Rebuild uses it to put the cursor on the posted
  // row, if that row passes the filter.
  for (const QString &k : KeyFields)
    key << FBuffer.value(Column(k));
  FPostedKey = key;
  FBuffer.clear();
  Rebuild(key);
}

void TDbDataset::Cancel()
{
  // Neither Append nor Edit touched the rows or moved the cursor, so there is nothing else to
  // undo.
  if (FState == dsEdit || FState == dsInsert)
    FState = dsBrowse;
  FBuffer.clear();
  FChangedCols.clear();
}

void TDbDataset::Delete()
{
  FetchAll();
  if (ReadOnly || !AllowDelete)
    throw EDatabaseError(QStringLiteral("%1: nie można usuwać wierszy.").arg(Name));
  if (FCursor < 0)
    return;
  const int row = FView[FCursor];
  QStringList where;
  TDbParams params;
  for (int k = 0; k < KeyFields.size(); ++k) {
    where << QStringLiteral("%1 = :k%2").arg(DbQuoteIdentifier(KeyFields[k])).arg(k);
    params.append({QStringLiteral("k%1").arg(k), FRows[row][Column(KeyFields[k])]});
  }
  if (where.isEmpty())
    throw EDatabaseError(QStringLiteral("%1: brak klucza wiersza.").arg(Name));
  // The database comes first: if this raises, the row stays in memory.
  Conn().ExecSQL(QStringLiteral("DELETE FROM %1 WHERE %2")
                     .arg(DbQuoteIdentifier(Target()), where.join(QStringLiteral(" AND "))),
                 params);
  FRows.removeAt(row);
  const int keep = FCursor;
  // Removing a row shifts the indexes after it, so the view must be made again.
  Rebuild();
  // The cursor stays at its position, now the following row, or moves to the new last one: after
  // deleting row 4 of rows 0 to 4, it is min(4, 3) = 3.
  if (!FView.isEmpty())
    MoveTo(qMin(keep, int(FView.size()) - 1));
}

// ---------------------------------------------------------------- model

TDbDatasetModel::TDbDatasetModel(TDbDataset *dataset, QObject *parent)
    : QAbstractTableModel(parent), FDataset(dataset)
{
  // The dataset keeps a plain pointer to announce its changes. The destructor takes it back, and
  // the dataset clears FDataset if it goes first.
  if (FDataset)
    FDataset->FModels.append(this);
  Reset();
}

TDbDatasetModel::~TDbDatasetModel()
{
  if (FDataset)
    FDataset->FModels.removeAll(this);
}

void TDbDatasetModel::Reset()
{
  // The columns are worked out again as well, since reopening may bring other fields.
  beginResetModel();
  FColumns.clear();
  if (FDataset)
    for (const QString &f : FDataset->FieldNames())
      if (!FDataset->HiddenFields.contains(f))
        FColumns << f;
  endResetModel();
}

int TDbDatasetModel::rowCount(const QModelIndex &parent) const
{
  // A table has no child rows, so a valid parent gives 0. A disabled data source shows no rows,
  // though the dataset still holds them.
  return parent.isValid() || !FDataset || !FDataset->DataSourceEnabled ? 0
                                                                       : FDataset->RecordCount();
}

bool TDbDatasetModel::canFetchMore(const QModelIndex &parent) const
{
  return !parent.isValid() && FDataset && FDataset->DataSourceEnabled && !FDataset->AllFetched();
}

// Views call this as they near the last row. It only adds rows at the end; earlier ones come
// through FetchBefore.
void TDbDatasetModel::fetchMore(const QModelIndex &parent)
{
  if (canFetchMore(parent))
    FDataset->FetchMore();
}

int TDbDatasetModel::columnCount(const QModelIndex &parent) const
{
  return parent.isValid() ? 0 : int(FColumns.size());
}

QVariant TDbDatasetModel::data(const QModelIndex &index, int role) const
{
  if (!FDataset || !index.isValid())
    return QVariant();
  if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::CheckStateRole)
    return QVariant();
  // Read by row number, so painting does not move the dataset's cursor.
  const QVariant v = FDataset->FieldAt(index.row(), FColumns.value(index.column()));
  // Flags show as check boxes rather than as "true" and "false".
  if (v.typeId() == QMetaType::Bool) {
    if (role == Qt::CheckStateRole)
      return v.toBool() ? Qt::Checked : Qt::Unchecked;
    // The display role stays empty, so no text appears beside the check box, while editors still
    // get the value.
    return role == Qt::EditRole ? v : QVariant();
  }
  // An invalid check state keeps other columns without a check box.
  return role == Qt::CheckStateRole ? QVariant() : v;
}

QVariant TDbDatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !FDataset)
    return QAbstractTableModel::headerData(section, orientation, role);
  const QString f = FColumns.value(section);
  // A field without a label is shown under its own name.
  return FDataset->DisplayLabels.value(f, f);
}
