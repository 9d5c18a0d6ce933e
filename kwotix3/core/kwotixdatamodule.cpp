/*
 * Reads a folder of dBase tables against a schema fixed in the code and serves cell values with
 * predictable types. The module's constructor declares the tables; OpenDataBase opens them in that
 * order, and each Open maps declared columns to the file's fields and lists the records that are
 * not deleted. Value goes through both maps, row to physical record and column to field, before it
 * converts what the file holds. After a failed opening no table stays open. One shared module
 * instance carries this state between callers.
 */
#include "core/kwotixdatamodule.h"

#include "core/appschema.h"
#include "core/exception.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace {

using K = TKwFieldKind;

// The older program created "numer.dbf" with this counter when it had none.
constexpr quint32 KNumerAutoIncStart = 17;

// Tells whether a dBase field type can hold a declared kind. Whole numbers may come from integer,
// auto-increment or plain numeric fields, and Value converts them; 'O', a binary double, is taken
// only for Float.
bool Stores(TKwFieldKind kind, char type)
{
  switch (kind) {
  case K::Text:
    return type == 'C';
  case K::Integer:
  case K::AutoInc:
    return type == 'I' || type == '+' || type == 'N' || type == 'F';
  case K::Float:
    return type == 'I' || type == '+' || type == 'N' || type == 'F' || type == 'O';
  case K::Logical:
    return type == 'L';
  case K::Date:
    return type == 'D';
  case K::Blob:
    return type == 'B' || type == 'M';
  }
  return false;
}

QString KindName(TKwFieldKind kind)
{
  switch (kind) {
  case K::Text:
    return QStringLiteral("tekst");
  case K::Integer:
  case K::AutoInc:
    return QStringLiteral("liczba całkowita");
  case K::Float:
    return QStringLiteral("liczba");
  case K::Logical:
    return QStringLiteral("wartość logiczna");
  case K::Date:
    return QStringLiteral("data");
  case K::Blob:
    return QStringLiteral("blob");
  }
  return {};
}

// Windows kept no letter case in file names: "KONTRAHENT.DBF" is the table
// too. The exact name wins.
QString FindFile(const QString &folder, const QString &name)
{
  const QDir dir(folder);
  if (QFileInfo(dir.filePath(name)).isFile())
    return dir.filePath(name);
  // The scan runs only when the exact name is absent; an empty result means that the folder has no
  // such table.
  const QStringList all = dir.entryList(QDir::Files | QDir::Hidden);
  for (const QString &f : all)
    if (f.compare(name, Qt::CaseInsensitive) == 0)
      return dir.filePath(f);
  return {};
}

} // namespace

TKwotixTable::TKwotixTable(const QString &FileName, std::vector<TColumn> Columns, bool Lenient)
    : FFileName(FileName), FColumns(std::move(Columns)), FLenient(Lenient)
{
}

// Drops all that was read from the folder but keeps the name and the declared columns, so the same
// object can be opened again. FIds must go too, as Value prefers it to the file for an ID.
void TKwotixTable::Close()
{
  FActive = false;
  FPath.clear();
  FDbf.reset();
  FFieldOf.clear();
  FRows.clear();
  FIds.clear();
  FAutoIncNext = 0;
}

// FActive is set last, so a table that raises half way never counts as open; OpenDataBase then
// closes it to clear what was already filled.
void TKwotixTable::Open(const QString &Folder)
{
  Close();
  const bool numer = FFileName == QLatin1String("numer.dbf");
  FFieldOf.assign(FColumns.size(), -1);
  FPath = FindFile(Folder, FFileName);
  if (FPath.isEmpty()) {
    // The older program created a missing table empty.
    if (numer)
      FAutoIncNext = KNumerAutoIncStart;
    // Open without a file: FDbf stays null and FRows empty, so RecordCount is 0 and Value refuses
    // any row before it would touch FDbf.
    FActive = true;
    return;
  }
  auto dbf = std::make_unique<TDbf>();
  dbf->Open(FPath);
  for (size_t c = 0; c < FColumns.size(); ++c) {
    const TColumn &col = FColumns[c];
    const int f = dbf->FieldIndex(QLatin1String(col.Name));
    if (f < 0) {
      // Only a lenient table may lack a declared column; its entry stays -1, and Value answers for
      // it with an empty text or null.
      if (!FLenient)
        throw Exception(QStringLiteral("tabela nie ma pola %1").arg(QLatin1String(col.Name)));
      continue;
    }
    const TDbf::TField &fld = dbf->Fields()[size_t(f)];
    if (!Stores(col.Kind, fld.Type))
      throw Exception(
          QStringLiteral("pole %1 ma typ %2 zamiast: %3")
              .arg(QLatin1String(col.Name), QString(QLatin1Char(fld.Type)), KindName(col.Kind)));
    FFieldOf[c] = f;
    if (col.Kind == K::AutoInc)
      FAutoIncNext = fld.AutoIncNext;
  }
  // FRows turns row numbers into physical records: with record 1 of 0, 1, 2 deleted it holds 0 and
  // 2, and row 1 reads record 2.
  for (int r = 0; r < dbf->RecordCount(); ++r)
    if (!dbf->IsDeleted(r))
      FRows.push_back(r);
  FDbf = std::move(dbf);
  if (numer) {
    // Zero here means that the file gave no counter, whether the ID field is absent or holds none.
    if (FAutoIncNext == 0)
      FAutoIncNext = KNumerAutoIncStart;
    // Rows without an ID are numbered 0, 1, 2, … in file order.
    const int id = ColumnIndex(QStringLiteral("ID"));
    // Moves on only at rows without an ID: blank, 5, blank become 0, 5, 1.
    int next = 0;
    FIds.resize(FRows.size());
    for (size_t r = 0; r < FRows.size(); ++r) {
      QVariant v =
          FFieldOf[size_t(id)] >= 0 ? FDbf->Value(FRows[r], FFieldOf[size_t(id)]) : QVariant();
      FIds[r] = v.isNull() ? QVariant(next++) : QVariant(int(std::lround(v.toDouble())));
    }
  }
  FActive = true;
}

// Gives the place among the declared columns, not in the file; FFieldOf makes that step. Letter
// case is ignored.
int TKwotixTable::ColumnIndex(const QString &Column) const
{
  for (size_t c = 0; c < FColumns.size(); ++c)
    if (Column.compare(QLatin1String(FColumns[c].Name), Qt::CaseInsensitive) == 0)
      return int(c);
  throw Exception(QStringLiteral("Tabela %1 nie ma kolumny %2.").arg(FFileName, Column));
}

QVariant TKwotixTable::Value(int Row, const QString &Column) const
{
  // The column is looked up first, so an undeclared name raises even on a closed table.
  const int c = ColumnIndex(Column);
  if (!FActive)
    throw Exception(QStringLiteral("Tabela %1 nie jest otwarta.").arg(FFileName));
  if (Row < 0 || Row >= RecordCount())
    throw Exception(QStringLiteral("Tabela %1 nie ma wiersza nr %2.").arg(FFileName).arg(Row + 1));
  // FIds is filled only for numer.dbf, whose IDs as numbered on opening replace the stored ones.
  if (!FIds.empty() && FColumns[size_t(c)].Kind == K::AutoInc)
    return FIds[size_t(Row)];
  const int f = FFieldOf[size_t(c)];
  const TKwFieldKind kind = FColumns[size_t(c)].Kind;
  if (f < 0)
    return kind == K::Text ? QVariant(QString()) : QVariant();
  const QVariant v = FDbf->Value(FRows[size_t(Row)], f);
  if (v.isNull())
    return kind == K::Text ? QVariant(QString()) : v;
  switch (kind) {
  case K::Integer:
  case K::AutoInc: {
    // A number past int's range reads as it stands, never wrapped: its
    // column's bounds refuse it by its own value.
    const double d = std::round(v.toDouble());
    // Both bounds fit a double exactly, so nothing is lost in comparing: 2147483647 returns as an
    // int, 2147483648 as a double.
    if (d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max())
      return int(d);
    return d;
  }
  case K::Float:
    return v.toDouble();
  default:
    return v;
  }
}

QString TKwotixTable::DecodeText(const QByteArray &Bytes) const
{
  if (!FDbf)
    throw Exception(QStringLiteral("Tabela %1 nie jest otwarta.").arg(FFileName));
  return FDbf->DecodeText(Bytes);
}

// Declares the schema; nothing is read from disk yet. Names and kinds must match the files,
// because Open raises on a missing column or an unsuitable type; only the tables added with true
// may lack columns.
TKwotixDataModule::TKwotixDataModule()
{
  auto add = [this](const char *name, std::vector<TKwotixTable::TColumn> cols,
                    bool lenient = false) {
    FTables.push_back(
        std::make_unique<TKwotixTable>(QLatin1String(name), std::move(cols), lenient));
  };
  // In the order of opening.
  add("bank.dbf", {{"NAZWA", K::Text, 40}, {"BANK", K::Text, 60}, {"KONTO", K::Text, 80}}, true);
  add("uwaga.dbf", {{"TEKST", K::Text, 250}, {"TYP", K::Integer, 0}});
  add("vat.dbf", {{"STAWKA", K::Float, 0}, {"SKROT", K::Text, 5}, {"OPIS", K::Text, 40}});
  add("waluta.dbf", {{"OZNACZENIE", K::Text, 3},
                     {"SYMBOL", K::Text, 30},
                     {"FORMAT", K::Integer, 0},
                     {"NEGFORMAT", K::Integer, 0},
                     {"THOUSANDSEP", K::Text, 1},
                     {"DECIMALSEP", K::Text, 1}});
  add("jml.dbf", {{"ID", K::Integer, 0}, {"JEZYK", K::Text, 2}, {"TEKST", K::Text, 30}});
  add("jm.dbf", {{"ID", K::AutoInc, 0}, {"JEZYK", K::Text, 2}, {"TEKST", K::Text, 30}});
  add("platnoscl.dbf", {{"ID", K::Integer, 0}, {"JEZYK", K::Text, 2}, {"TEKST", K::Text, 60}});
  add("platnosc.dbf", {{"ID", K::AutoInc, 0}, {"TEKST", K::Text, 60}});
  // Open looks up ID here by name for the numbering in memory, so that column must stay declared
  // even though the file may lack it.
  add("numer.dbf",
      {{"DOK_TYP", K::Integer, 0},
       {"PREFIX", K::Text, 30},
       {"NUMER", K::Integer, 0},
       {"SIZE", K::Integer, 0},
       {"SUFIX", K::Text, 30},
       {"RESET_MONTH", K::Logical, 0},
       {"RESET_YEAR", K::Logical, 0},
       {"LAST_MONTH", K::Integer, 0},
       {"LAST_YEAR", K::Integer, 0},
       {"ID", K::AutoInc, 0},
       {"LAST_MONTH_NUM", K::Integer, 0}},
      true);
  add("tow_cena.dbf", {{"ID", K::AutoInc, 0},
                       {"TOWID", K::Integer, 0},
                       {"CENA", K::Float, 0},
                       {"JESTBRUTTO", K::Logical, 0},
                       {"WALUTA", K::Text, 5},
                       {"STAWKAVAT", K::Float, 0},
                       {"OPIS", K::Text, 80}});
  add("tow_nazwa.dbf", {{"TOWID", K::Integer, 0}, {"JEZYK", K::Text, 2}, {"NAZWA", K::Text, 250}});
  add("towar.dbf", {{"ID", K::AutoInc, 0},
                    {"SYMBOL", K::Text, 20},
                    {"NAZWA", K::Text, 250},
                    {"PKWIU", K::Text, 15},
                    {"JM", K::Text, 30},
                    {"ILOSC", K::Float, 0},
                    {"LIMIT", K::Float, 0},
                    {"DATA", K::Date, 0}});
  add("kontrahent.dbf",
      {{"ID", K::AutoInc, 0},
       {"SYMBOL", K::Text, 20},
       {"NAZWA", K::Text, 100},
       {"ADRES", K::Text, 100},
       {"NIP", K::Text, 20},
       {"OSOBA", K::Text, 40},
       {"TELEFON", K::Text, 20},
       {"FAX", K::Text, 20},
       {"EMAIL", K::Text, 60},
       {"KONTO", K::Text, 36},
       {"STRONAWWW", K::Text, 60},
       {"RABAT", K::Float, 0},
       {"UWAGI", K::Text, 200},
       {"DATA", K::Date, 0},
       {"TERMIN", K::Integer, 0}},
      true);
  add("grupa.dbf",
      {{"ID", K::AutoInc, 0}, {"NAZWA", K::Text, 80}, {"UWAGI", K::Blob, 0}, {"DATA", K::Date, 0}});
  add("kontr_gr.dbf",
      {{"ID", K::AutoInc, 0}, {"GRUP_ID", K::Integer, 0}, {"KONTR_ID", K::Integer, 0}});
  add("dokument.dbf", {{"ID", K::AutoInc, 0},
                       {"TYP", K::Integer, 0},
                       {"NUMER", K::Text, 40},
                       {"DATASPRZ", K::Date, 0},
                       {"DATAWYST", K::Date, 0},
                       {"TERMIN", K::Date, 0},
                       {"NABID", K::Integer, 0},
                       {"WALUTA", K::Text, 3},
                       {"JEZYK", K::Integer, 0},
                       {"DOZAPLATY", K::Float, 0},
                       {"POZDOZAPL", K::Float, 0},
                       {"FILEBLOB", K::Blob, 0},
                       {"GUID", K::Text, 38}});
}

TKwotixDataModule::~TKwotixDataModule() = default;

void TKwotixDataModule::OpenDataBase(const QString &Path)
{
  // The path alone is not enough: it stays set after a failed opening or CloseDataBase, and only
  // Active tells that the tables are really there.
  if (Path == FDBPath && Active())
    return;
  FDBPath = Path;
  CloseDataBase();
  bool any = false;
  for (const auto &t : FTables)
    any = any || !FindFile(Path, t->FileName()).isEmpty();
  // Missing tables open as empty, so without this test a wrong folder would pass as a database
  // with no data.
  if (!any)
    throw Exception(QStringLiteral("W folderze \"%1\" nie ma tabel danych programu Kwotix 2 "
                                   "(na przykład \"kontrahent.dbf\" i \"dokument.dbf\").")
                        .arg(QDir::toNativeSeparators(Path)));
  for (const auto &t : FTables) {
    try {
      t->Open(Path);
    } catch (const std::exception &e) {
      CloseDataBase();
      throw Exception(QStringLiteral("Wystąpił błąd w czasie otwierania pliku: ") + t->FileName() +
                      QStringLiteral(" Treść błędu:\n\r") + DbErrorText(e));
    }
  }
}

void TKwotixDataModule::CloseDataBase()
{
  for (const auto &t : FTables)
    t->Close();
}

// A table without a file counts as open, so a folder with some tables missing is still active.
bool TKwotixDataModule::Active() const
{
  for (const auto &t : FTables)
    if (!t->Active())
      return false;
  return true;
}

// The reference outlives reopening, because tables are only closed and opened, never replaced; the
// rows behind it change with the folder.
const TKwotixTable &TKwotixDataModule::Table(const QString &FileName) const
{
  for (const auto &t : FTables)
    if (t->FileName().compare(FileName, Qt::CaseInsensitive) == 0)
      return *t;
  throw Exception(QStringLiteral("Nieznana tabela programu Kwotix 2: %1").arg(FileName));
}

QStringList TKwotixDataModule::TableNames() const
{
  QStringList r;
  for (const auto &t : FTables)
    r << t->FileName();
  return r;
}

// Built on the first call with its tables declared but closed; OpenDataBase must follow before
// values can be read.
TKwotixDataModule &KwotixDataModule()
{
  static TKwotixDataModule module;
  return module;
}
