/*
 * Checks a contractor's required fields and tax number, translates sort orders and deletes
 * contractors. The checks and sort functions are static and need no dataset; only deletion works
 * on the table, taking its connection from the dataset. Sorting goes both ways through two
 * parallel tables, so a stored column list or index name can be turned into a dialog item and back
 * into columns.
 */
#include "masterdata/kontrahenci.h"

#include "core/appdatamodule.h"
#include "core/columntext.h"
#include "core/exception.h"
#include "core/helpers.h"
#include "core/vatcheck.h"
#include "masterdata/dictdatasets.h"
#include "platform/dblockretry.h"

namespace {

// The position in this array is the sort item's number, and KSortIndexes must keep the same order
// and length.
const char *const KSortFields[] = {"kontr_id", "symbol", "nazwa", "kraj;adres",
                                   "nip",      "rabat",  "data"};
const char *const KSortIndexes[] = {"",          "kontr_symbol", "kontr_nazwa", "kontr_adres",
                                    "kontr_nip", "kontr_rabat",  "kontr_data"};

} // namespace

TKontrahenci::TKontrahenci(TDbDataset *Kontrahent) : FKontrahent(Kontrahent)
{
}

TDbDataset &TKontrahenci::Kontrahent() const
{
  if (FKontrahent)
    return *FKontrahent;
  if (!AppDataModule())
    throw Exception(QStringLiteral("Brak połączenia z bazą danych."));
  return AppDataModule()->adtKontrahent;
}

QString TKontrahenci::CheckRequired(const QString &Symbol, const QString &Nazwa,
                                    const QString &Adres)
{
  const std::tuple<const QString *, const char *, const char *> fields[] = {
      {&Symbol, "symbol", "Symbol"}, {&Nazwa, "nazwa", "Nazwa"}, {&Adres, "adres", "Adres"}};
  // Checked as the text is stored: one of controls only is stored empty.
  for (const auto &[text, column, name] : fields)
    if (ColumnTextIsBlank(QStringLiteral("kontrahent"), QLatin1String(column), *text))
      return QStringLiteral("Należy wpisać dowolną treść w polu \"%1\".").arg(QLatin1String(name));
  return QString();
}

QString TKontrahenci::ClearedNipHint()
{
  return QStringLiteral("Kliknij ikonę / przycisk aby zweryfikować poprawność numeru.");
}

TKontrahenci::TNipCheck
TKontrahenci::CheckNip(const QString &Nip, const QString &Country,
                       const std::function<int(const QString &, const QString &)> &Vies)
{
  if (Nip.trimmed().isEmpty())
    return {TNipState::Cleared, ClearedNipHint()};
  const int r = Vies ? Vies(Nip, Country) : CheckVatNumberVies(Nip, Country);
  switch (r) {
  case 0:
    return {TNipState::Valid, QStringLiteral("Numer poprawny / zweryfikowany w bazie VIES.")};
  case 1:
    // A number the service does not confirm still counts as Valid when it passes the Polish NIP
    // check; the hint tells the two cases apart.
    if (IsValidNIP(Nip))
      return {TNipState::Valid,
              QStringLiteral("Numer zgodny z polskim NIP ale niezweryfikowany w bazie VIES")};
    return {TNipState::Invalid,
            QStringLiteral("Numer nieprawidłowy / niezweryfikowany w bazie VIES.")};
  case 2:
    return {TNipState::Invalid, QStringLiteral("Kod kraju niepoprawny.")};
  default:
    // Any other result proves nothing about the number, so the state stays Cleared.
    return {TNipState::Cleared, ClearedNipHint()};
  }
}

QString TKontrahenci::SortFields(int Item)
{
  return Item >= 0 && Item < int(std::size(KSortFields)) ? QLatin1String(KSortFields[Item])
                                                         : QString();
}

int TKontrahenci::SortItem(const QString &IndexFieldNames)
{
  // Item 0 has no index name. Without the test for an empty entry, an empty order would match it
  // and be read as item 0.
  for (int i = 0; i < int(std::size(KSortFields)); ++i)
    if (IndexFieldNames.compare(QLatin1String(KSortFields[i]), Qt::CaseInsensitive) == 0 ||
        (*KSortIndexes[i] &&
         IndexFieldNames.compare(QLatin1String(KSortIndexes[i]), Qt::CaseInsensitive) == 0))
      return i;
  // The key after an order only breaks ties ("symbol;kontr_id", the table's
  // own order): the order shown is the one before it.
  const QString tie = QStringLiteral(";kontr_id");
  // With the tie-break cut off, "kraj;adres;kontr_id" is read as "kraj;adres" and gives item 3.
  // The size test keeps a bare ";kontr_id" from being reduced to nothing.
  if (IndexFieldNames.endsWith(tie, Qt::CaseInsensitive) && IndexFieldNames.size() > tie.size())
    return SortItem(IndexFieldNames.chopped(tie.size()));
  return -1;
}

QString TKontrahenci::SortOrderOf(const QString &Stored)
{
  const QString s = Stored.trimmed();
  // Compared before SortItem, which would reduce "symbol;kontr_id" to item 1 and so return plain
  // "symbol" without the tie-break.
  if (s.compare(DefaultSortOrder(), Qt::CaseInsensitive) == 0)
    return DefaultSortOrder();
  const int item = SortItem(s);
  return item >= 0 ? SortFields(item) : DefaultSortOrder();
}

void TKontrahenci::DeleteKontrahent(qint64 KontrId) const
{
  TDbDataset &k = Kontrahent();
  TDbConnection &c = DictConnection(k);
  const TDbParams p = {{QStringLiteral("i"), KontrId}};
  RunRetryingTransaction(c, [&] {
    // Both engines refuse alike, whether or not the schema declares the references.
    for (const char *table : {"dokument", "payment", "storedoc", "kontr_adr"})
      if (c.ExecSQLScalar(QStringLiteral("select count(*) from %1 where kontr_id = :i")
                              .arg(QLatin1String(table)),
                          p)
              .toInt() > 0)
        throw Exception(QStringLiteral("Nie można usunąć tego kontrahenta, gdyż jest powiązany z "
                                       "dokumentami lub zapisami w magazynie."));
    c.ExecSQL(QStringLiteral("delete from kontr_gr where kontr_id = :i"), p);
    c.ExecSQL(QStringLiteral("delete from kontrahent where kontr_id = :i"), p);
  });
  // The position is kept over the refresh so that the row after the deleted one becomes current.
  // Deleting the last of five rows (position 4) leaves four, and the minimum gives 3.
  const int at = k.RecNo();
  k.Refresh();
  k.MoveTo(qMin(at, k.RecordCount() - 1));
  if (AppDataModule() && AppDataModule()->adtKontrGrupa.Active())
    AppDataModule()->adtKontrGrupa.Refresh();
}
