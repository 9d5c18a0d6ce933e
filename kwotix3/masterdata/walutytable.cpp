/*
 * Keeps the rows of the currency table in memory, answers currency format lookups from them and
 * guards every edit. An edit is cleaned and checked, written to the database, and then the whole
 * list is read again by Refresh, which tells the listeners. One shared table is made on demand for
 * a connection and published through WalutyTable(). The lookup is installed by Open and withdrawn
 * by Close, so it must not outlive the object it points to.
 */
#include "masterdata/walutytable.h"

#include "core/appdatamodule.h"
#include "core/columnbounds.h"
#include "core/columntext.h"
#include "core/exception.h"
#include "core/formatsettings.h"
#include "core/helpers.h"
#include "core/storedkeys.h"
#include "masterdata/currencycode.h"
#include "platform/dbconnection.h"
#include "platform/dbquery.h"
#include "platform/tablemark.h"
#include "shell/applog.h"

#include <tuple>

TWalutaRow TWalutaRow::FromFormatSettings()
{
  const TFormatSettings &fs = FormatSettings();
  TWalutaRow r;
  r.Format = fs.CurrencyFormat;
  r.NegFormat = fs.NegCurrFormat;
  r.ThousandSep = QString(fs.ThousandSeparator);
  r.DecimalSep = QString(fs.DecimalSeparator);
  return r;
}

namespace {

// The published table is only borrowed here: nothing is freed through this pointer. The object
// made by OpenSharedWalutyTable is held by Shared() below.
TWalutyTable *&Global()
{
  static TWalutyTable *table = nullptr;
  return table;
}

// The row as its columns keep it: the code read trimmed, the separators
// (a blank is one) and the rest with only what XML cannot hold dropped.
TWalutaRow Cleaned(const TWalutaRow &row)
{
  TWalutaRow r = row;
  for (auto [text, column] : {std::pair{&r.Oznaczenie, "oznaczenie"},
                              {&r.Nazwa, "nazwa"},
                              {&r.Symbol, "symbol"},
                              {&r.ThousandSep, "thousandsep"},
                              {&r.DecimalSep, "decimalsep"}})
    *text = ColumnText(QStringLiteral("waluta"), QLatin1String(column), *text);
  return r;
}

// The names must match the placeholders of the INSERT and UPDATE statements. Update adds one more,
// "old", for its WHERE clause.
TDbParams Params(const TWalutaRow &r)
{
  return {
      {QStringLiteral("oznaczenie"), r.Oznaczenie}, {QStringLiteral("nazwa"), r.Nazwa},
      {QStringLiteral("symbol"), r.Symbol},         {QStringLiteral("format"), r.Format},
      {QStringLiteral("negformat"), r.NegFormat},   {QStringLiteral("thousandsep"), r.ThousandSep},
      {QStringLiteral("decimalsep"), r.DecimalSep}};
}

} // namespace

TWalutyTable *WalutyTable()
{
  return Global();
}

void SetWalutyTable(TWalutyTable *table)
{
  Global() = table;
}

namespace {

// Lives for the run once made (never freed at exit, after the lookup it serves).
TWalutyTable *&Shared()
{
  static TWalutyTable *table = nullptr;
  return table;
}

} // namespace

TWalutyTable &OpenSharedWalutyTable(TDbConnection &Connection)
{
  TWalutyTable *&table = Shared();
  // A table serves one connection for its whole life, so another connection needs a new object.
  // Deleting the old one also withdraws its lookup and clears the published pointer.
  if (table && table->Connection() != &Connection) {
    delete table;
    table = nullptr;
  }
  if (!table)
    table = new TWalutyTable(&Connection);
  // If the rows cannot be read this throws before the table is published; the object stays in
  // Shared() and the next call tries it again.
  table->Open(); // reads the rows again and serves ChangeLocales
  SetWalutyTable(table);
  // The złoty row is the format in force between documents, from the start
  // on: not the machine's own locale until a document is first shown.
  ChangeLocales(QString());
  return *table;
}

void CloseSharedWalutyTable()
{
  // The object is kept, closed and empty, so opening again on the same connection reuses it
  // together with its callbacks.
  if (TWalutyTable *table = Shared())
    table->Close();
}

void AttachSharedWalutyTable(TAppDataModule &AppData)
{
  // The exception ends here: an unreadable currency table must not stop whoever opened the static
  // datasets.
  AppData.OnStaticDatasetsOpened = [](TDbConnection &c) {
    try {
      OpenSharedWalutyTable(c);
    } catch (const std::exception &e) {
      LogInfo(QStringLiteral("Waluty"),
              QString::fromUtf8("Nie można odczytać tabeli walut: ") + QString::fromUtf8(e.what()));
    }
  };
  AppData.OnStaticDatasetsClosed = [] { CloseSharedWalutyTable(); };
}

TWalutyTable::TWalutyTable(TDbConnection *connection) : FConnection(connection)
{
}

TWalutyTable::~TWalutyTable()
{
  // Close must come first, because the installed lookup captures this object. It also calls
  // OnChange if the table was open, so that callback must still be valid now.
  Close();
  if (Global() == this)
    Global() = nullptr;
}

// An empty mark means that no comparison is possible now (no connection, or a transaction is
// running), and ReadIfChanged then leaves the rows alone.
QString TWalutyTable::Mark() const
{
  if (!FConnection || !FConnection->Connected() || FConnection->InTransaction())
    return {};
  return DbTableMark(*FConnection, QStringLiteral("waluta"));
}

void TWalutyTable::ReadIfChanged()
{
  if (!FActive)
    return;
  const QString mark = Mark();
  if (mark.isEmpty() || mark == FMark)
    return;
  // The new mark is stored only after the rows were read; if Refresh throws, the old mark stays
  // and the next call tries again.
  Refresh();
  FMark = mark;
}

void TWalutyTable::Open()
{
  // Before the rows: a write between the two moves it again.
  const QString mark = Mark();
  // A failed read throws here, before the table is marked active or the lookup is installed.
  Refresh();
  FMark = mark;
  FActive = true;
  // Answering a lookup is not passive: Locate makes the found row current and may call
  // OnCurrentChange.
  SetCurrencyRowLookup([this](const QString &code) -> std::optional<TCurrencyFormatRow> {
    const int i = Locate(code);
    if (i < 0)
      return std::nullopt;
    const TWalutaRow &r = FRows.at(i);
    return TCurrencyFormatRow{r.Oznaczenie, r.Symbol,      r.Format,
                              r.NegFormat,  r.ThousandSep, r.DecimalSep};
  });
}

void TWalutyTable::Close()
{
  if (!FActive)
    return;
  // Cleared before the callbacks, so a second Close, even one made from OnChange, returns at once.
  FActive = false;
  FMark.clear();
  SetCurrencyRowLookup({});
  FRows.clear();
  FCurrent = -1;
  if (OnChange)
    OnChange();
}

void TWalutyTable::Refresh()
{
  TDbQuery q(FConnection);
  q.SetSQL(QStringLiteral("SELECT oznaczenie, nazwa, `symbol`, format, negformat, thousandsep, "
                          "decimalsep FROM waluta ORDER BY oznaczenie"));
  q.Open();
  // Rows are gathered in a local list, so a query that fails midway leaves the old rows in place.
  QList<TWalutaRow> rows;
  for (; !q.Eof(); q.Next())
    rows.append({q.AsString(0).trimmed(), q.AsString(1), q.AsString(2), int(q.AsInteger(3)),
                 int(q.AsInteger(4)), q.AsString(5), q.AsString(6)});
  q.Close();
  // The current row is remembered by code, since its position may shift. With EUR, PLN and PLN
  // current (1), a new CHF row makes the order CHF, EUR, PLN and the current index 2. When the
  // code is gone, the first row becomes current. Only OnChange is called, not OnCurrentChange.
  const QString current =
      FCurrent >= 0 && FCurrent < FRows.size() ? FRows[FCurrent].Oznaczenie : QString();
  FRows = rows;
  FCurrent = FRows.isEmpty() ? -1 : 0;
  for (int i = 0; i < FRows.size(); ++i)
    if (FRows[i].Oznaczenie == current)
      FCurrent = i;
  if (OnChange)
    OnChange();
}

void TWalutyTable::SetCurrent(int index)
{
  // An index out of range or already current is ignored without a callback, which also keeps a
  // listener that sets the same row again from looping.
  if (index < 0 || index >= FRows.size() || index == FCurrent)
    return;
  FCurrent = index;
  if (OnCurrentChange)
    OnCurrentChange(FCurrent);
}

int TWalutyTable::Locate(const QString &code)
{
  // The code is compared untrimmed: "usd" finds USD, " USD" does not.
  for (int i = 0; i < FRows.size(); ++i)
    if (FRows[i].Oznaczenie.compare(code, Qt::CaseInsensitive) == 0) {
      SetCurrent(i);
      return i;
    }
  return -1;
}

bool TWalutyTable::IsPln(const QString &code)
{
  return code.trimmed().compare(QLatin1String("PLN"), Qt::CaseInsensitive) == 0;
}

// Expects a row already passed through Cleaned. The format ranges 0 to 3 and 0 to 15 match the 4
// and 16 patterns listed in CurrencyFormatSamples.
void TWalutyTable::CheckRow(const TWalutaRow &row, const TWalutaRow *stored) const
{
  if (row.Oznaczenie.trimmed().isEmpty() || row.Oznaczenie.size() > 3)
    throw Exception(QString::fromUtf8("Oznaczenie waluty musi mieć od 1 do 3 znaków."));
  if (row.Format < 0 || row.Format > 3 || row.NegFormat < 0 || row.NegFormat > 15)
    throw Exception(QString::fromUtf8("Nieprawidłowy format kwot waluty."));
  // Counted as the column counts them: characters, not UTF-16 units.
  if (row.ThousandSep.toUcs4().size() > 1 || row.DecimalSep.toUcs4().size() > 1)
    throw Exception(QString::fromUtf8("Separator może mieć najwyżej jeden znak."));
  // A name or symbol left as stored skips the length check, so an old row with a text too long can
  // still have its other fields changed.
  for (auto [text, old, column] :
       {std::tuple{&row.Nazwa, stored ? &stored->Nazwa : nullptr, "nazwa"},
        {&row.Symbol, stored ? &stored->Symbol : nullptr, "symbol"}})
    if (!old || *text != *old)
      CheckColumnLength(QStringLiteral("waluta"), QLatin1String(column), *text);
}

// A code another row holds is named in Polish, not in the engine's words.
void TWalutyTable::Write(const QString &sql, const TDbParams &params, const QString &code) const
{
  try {
    FConnection->ExecSQL(sql, params);
  } catch (const EDatabaseError &e) {
    // Other database errors go on unchanged; only a duplicate key gets the friendlier message.
    if (!IsDuplicateKeyError(e))
      throw;
    throw Exception(
        DuplicateRowMessage(QStringLiteral("waluta"), {{QStringLiteral("oznaczenie"), code}}));
  }
}

// A code the table holds as the same (compared as its key on MariaDB
// compares, on both engines) is refused, naming the stored one. OldCode: the
// row being changed, left out; a code kept exactly makes no new entry.
void TWalutyTable::CheckCodeFree(const QString &code, const QString &oldCode) const
{
  // A null oldCode marks an insert, where no row is left out of the search. Update passes the real
  // old code.
  if (!oldCode.isNull() && code == oldCode)
    return;
  if (const std::optional<QString> stored = StoredDictionaryEntry(
          *FConnection, QStringLiteral("waluta"), QStringLiteral("oznaczenie"), code,
          oldCode.isNull() ? QString() : QStringLiteral("oznaczenie"), oldCode))
    throw Exception(
        DuplicateRowMessage(QStringLiteral("waluta"), {{QStringLiteral("oznaczenie"), *stored}}));
}

void TWalutyTable::Insert(const TWalutaRow &typed)
{
  const TWalutaRow row = Cleaned(typed);
  CheckRow(row);
  // Another workstation may still add the code between this check and the INSERT; Write then turns
  // the key error into the same kind of message.
  CheckCodeFree(row.Oznaczenie, QString());
  Write(QStringLiteral("INSERT INTO waluta (oznaczenie, nazwa, `symbol`, format, negformat, "
                       "thousandsep, decimalsep) VALUES (:oznaczenie, :nazwa, :symbol, :format, "
                       ":negformat, :thousandsep, :decimalsep)"),
        Params(row), row.Oznaczenie);
  // Forgetting the current row makes Refresh settle on row 0, and the loop then moves to the new
  // row. OnCurrentChange is therefore called only when the new row is not the first.
  FCurrent = -1;
  Refresh();
  for (int i = 0; i < FRows.size(); ++i)
    if (FRows[i].Oznaczenie == row.Oznaczenie)
      SetCurrent(i);
}

void TWalutyTable::Update(const QString &oldCode, const TWalutaRow &typed)
{
  const TWalutaRow row = Cleaned(typed);
  // Points into FRows, so it must not be used after Refresh replaces the list. It stays null when
  // no row has exactly the old code, and then all texts are checked.
  const TWalutaRow *stored = nullptr;
  for (const TWalutaRow &r : FRows)
    if (r.Oznaczenie == oldCode)
      stored = &r;
  CheckRow(row, stored);
  // A change of letter case alone, such as "pln" to "PLN", is let through.
  if (IsPln(oldCode) && !IsPln(row.Oznaczenie))
    throw Exception(QString::fromUtf8("Nie można zmienić oznaczenia waluty PLN: według niej "
                                      "zapisywane są kwoty w złotych."));
  // Documents are matched to a currency ignoring case, so a change of case alone cannot orphan
  // them and needs no check.
  if (oldCode.compare(row.Oznaczenie, Qt::CaseInsensitive) != 0)
    CheckNotUsed(oldCode, QString::fromUtf8("zmienić oznaczenia"));
  CheckCodeFree(row.Oznaczenie, oldCode);
  TDbParams p = Params(row);
  // The row is found by its old code, because :oznaczenie already carries the new one.
  p.append({QStringLiteral("old"), oldCode});
  Write(QStringLiteral("UPDATE waluta SET oznaczenie = :oznaczenie, nazwa = :nazwa, `symbol` = "
                       ":symbol, format = :format, negformat = :negformat, thousandsep = "
                       ":thousandsep, decimalsep = :decimalsep WHERE oznaczenie = :old"),
        p, row.Oznaczenie);
  Refresh();
}

void TWalutyTable::CheckNotUsed(const QString &code, const QString &what) const
{
  // Another row of the code (codes are looked up ignoring case) still serves.
  int rows = 0;
  // Each match adds 1: with both "usd" and "USD" in the table the count is 2, and one of them may
  // go.
  for (const TWalutaRow &r : FRows)
    rows += r.Oznaczenie.compare(code, Qt::CaseInsensitive) == 0;
  if (rows > 1)
    return;
  // Adds up the uses in both document tables: 2 in dokument and 3 in storedoc refuse the change
  // with 5 in the message.
  const qlonglong used =
      FConnection
          ->ExecSQLScalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM dokument WHERE "
                                         "UPPER(waluta) = UPPER(:c)) + (SELECT COUNT(*) FROM "
                                         "storedoc WHERE UPPER(currency) = UPPER(:c))"),
                          {{QStringLiteral("c"), code}})
          .toLongLong();
  if (used > 0)
    throw Exception(QString::fromUtf8("Nie można %1 waluty %2: jest używana w zapisanych "
                                      "dokumentach (%3), których kwoty są według niej "
                                      "drukowane.")
                        .arg(what, code, QString::number(used)));
}

void TWalutyTable::Delete(const QString &code)
{
  // Refused before any query, whether or not documents use the row.
  if (IsPln(code))
    throw Exception(QString::fromUtf8("Nie można usunąć waluty PLN: według niej zapisywane są "
                                      "kwoty w złotych."));
  CheckNotUsed(code, QString::fromUtf8("usunąć"));
  FConnection->ExecSQL(QStringLiteral("DELETE FROM waluta WHERE oznaczenie = :oznaczenie"),
                       {{QStringLiteral("oznaczenie"), code}});
  Refresh();
}

bool TWalutyTable::AddWal(const QString &NewWal, bool AutoAddOther, const TWalutaRow &Defaults)
{
  const QString code = NewWal.trimmed();
  // What is no currency code never joins the table ("US" of a pasted " USD").
  if (!IsCurrencyCodeForm(code) || !AutoAddOther)
    return false;
  // Only an exact match stops here. For "usd" beside a stored "USD", Insert decides through
  // CheckCodeFree, and its refusal also ends as false.
  for (const TWalutaRow &r : FRows)
    if (r.Oznaczenie == code)
      return false;
  TWalutaRow row = Defaults;
  row.Oznaczenie = code;
  row.Nazwa = code;
  row.Symbol = code;
  try {
    Insert(row);
    return true;
  } catch (const std::exception &) {
    return false; // a currency that cannot be added is not worth a message here
  }
}

void TWalutyTable::GetAllWal(QStringList &list) const
{
  list.clear();
  for (const TWalutaRow &r : FRows)
    list << r.Oznaczenie + QStringLiteral(" (") + r.Nazwa + QLatin1Char(')');
}

void CurrencyFormatSamples(const QString &CurrStr, QChar DecSep, QStringList &Positive,
                           QStringList &Negative)
{
  static const char *const pos[] = {"cn", "nc", "c n", "n c"};
  // In the patterns c stands for the symbol and n for the number; other characters are copied.
  // Entry 8, "-n c", with symbol "zł" and a decimal comma gives "-1,1 zł".
  static const char *const neg[] = {"(cn)", "-cn",  "c-n",   "cn-",  "(nc)", "-nc",
                                    "n-c",  "nc-",  "-n c",  "-c n", "n c-", "c n-",
                                    "c -n", "n- c", "(c n)", "(n c)"};
  const QString c = DecodeAmpHex(CurrStr);
  const QString n = QStringLiteral("1") + DecSep + QStringLiteral("1");
  auto fill = [&](QStringList &out, const char *const *patterns, int count) {
    out.clear();
    for (int i = 0; i < count; ++i) {
      QString s;
      for (const char *p = patterns[i]; *p; ++p)
        s += *p == 'c' ? c : *p == 'n' ? n : QString(QLatin1Char(*p));
      out << s;
    }
  };
  fill(Positive, pos, 4);
  fill(Negative, neg, 16);
}
