/*
 * Derives the limits of database columns from the MySQL create script and tests values and texts
 * against them before they are written. The script and the columns of the upgrade steps are parsed
 * once, on first use, into maps keyed by lower-case "table.column", which the lookups here share.
 * The two error functions return an empty string for a value that fits and a Polish message
 * otherwise; their Check counterparts throw that message. Stock changes take the same route: the
 * current stock is read, the change added, and the sum tested against towar.ilosc. That read
 * belongs in the transaction that later writes the stock.
 */
#include "core/columnbounds.h"

#include "core/appschema.h"
#include "core/exception.h"
#include "platform/dbconnection.h"
#include "platform/dbquery.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <cfloat>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

using TRanges = QHash<QString, TColumnRange>;

// One parse fills the three maps under the same Key. A column may be in Types and in neither of
// the others, so a miss in Ranges or Lengths means there is no limit to test, not an error.
struct TSchemaColumns
{
  TRanges Ranges;
  QHash<QString, QString> Types; // the declared type's first word, upper case
  QHash<QString, int> Lengths;   // characters of a CHAR(n) or VARCHAR(n)
};

// Asked for every value a store writes: one allocation when the names are
// given in lower case already.
QString Key(const QString &Table, const QString &Column)
{
  // Lower-casing the whole key makes lookups ignore case: "Towar" and "Ilosc" give "towar.ilosc".
  QString k;
  k.reserve(Table.size() + Column.size() + 1);
  k += Table;
  k += QLatin1Char('.');
  k += Column;
  return std::move(k).toLower();
}

// Works line by line, so a column is found only when its name and type open a line of their own.
// If the script cannot be opened, the function returns before the upgrade steps are added and the
// maps stay empty.
TSchemaColumns ReadSchemaColumns()
{
  TSchemaColumns s;
  TRanges &r = s.Ranges;
  QFile f(kwschema::CreateMysql);
  if (!f.open(QIODevice::ReadOnly))
    return s;
  static const QRegularExpression table(
      QStringLiteral(R"(^\s*CREATE\s+TABLE\s+(?:IF\s+NOT\s+EXISTS\s+)?`?(\w+)`?)"),
      QRegularExpression::CaseInsensitiveOption);
  // Captures: 1 name, 2 type, 3 precision, 4 scale, 5 UNSIGNED. The type must follow the name
  // directly and end at a word boundary, so BIGINT or SMALLINT does not match and gets no range.
  static const QRegularExpression column(
      QStringLiteral(
          R"(^\s*`?(\w+)`?\s+(DECIMAL|NUMERIC|FLOAT|DOUBLE|INTEGER|INT)\b\s*(?:\(\s*(\d+)\s*,\s*(\d+)\s*\))?\s*(UNSIGNED)?)"),
      QRegularExpression::CaseInsensitiveOption);
  // Capture 3 is filled only by a single number in parentheses: VARCHAR(30) gives 30, while
  // DECIMAL(10,2) leaves it empty.
  static const QRegularExpression anyColumn(
      QStringLiteral(R"(^\s*`?(\w+)`?\s+([A-Za-z]+)(?:\s*\(\s*(\d+)\s*\))?)"));
  // The create script's tables, then the columns the upgrade steps add.
  QList<QPair<QString, QString>> lines;
  // The table whose CREATE line came last. Lines before the first such line have no owner and are
  // dropped.
  QString current;
  for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
    if (const auto m = table.match(line); m.hasMatch())
      current = m.captured(1);
    else if (!current.isEmpty())
      lines.append({current, line});
  }
  // Each added column is put in the shape of a script line, so the same patterns read it. These
  // come last because insert replaces an earlier entry: a step's definition wins over the script's
  // for the same column.
  for (const TStepColumn &c : MySqlStepColumns())
    lines.append(
        {QLatin1String(c.Table),
         QStringLiteral("  %1 %2").arg(QLatin1String(c.Column), QLatin1String(c.Definition))});
  for (const auto &[owner, line] : lines) {
    if (const auto a = anyColumn.match(line); a.hasMatch()) {
      const QString type = a.captured(2).toUpper();
      s.Types.insert(Key(owner, a.captured(1)), type);
      if ((type == QLatin1String("CHAR") || type == QLatin1String("VARCHAR")) &&
          !a.captured(3).isEmpty())
        s.Lengths.insert(Key(owner, a.captured(1)), a.captured(3).toInt());
    }
    const auto m = column.match(line);
    if (!m.hasMatch())
      continue;
    const QString type = m.captured(2).toUpper();
    const bool unsignedCol = !m.captured(5).isEmpty();
    TColumnRange c;
    if (type == QLatin1String("DECIMAL") || type == QLatin1String("NUMERIC")) {
      // Without both precision and scale no limit can be worked out, so the column gets no range
      // and its values are not tested.
      if (m.captured(3).isEmpty())
        continue;
      // This s is the scale and hides the outer result s until the branch ends.
      const int p = m.captured(3).toInt(), s = m.captured(4).toInt();
      c.Scale = s;
      // DECIMAL(6,4) gives 10^2 - 10^-4 = 99.9999, the largest value with two digits before the
      // point and four after it.
      c.Max = std::pow(10.0, p - s) - std::pow(10.0, -s);
      c.Min = unsignedCol ? 0 : -c.Max;
    } else if (type == QLatin1String("FLOAT") || type == QLatin1String("DOUBLE")) {
      // Scale keeps its default -1 here and in the integer branch below; ColumnBoundsError then
      // skips the rounding and Shown prints no decimals.
      c.Max = type == QLatin1String("FLOAT") ? FLT_MAX : DBL_MAX;
      c.Min = unsignedCol ? 0 : -c.Max;
    } else {
      c.Max = unsignedCol ? 4294967295.0 : 2147483647.0;
      c.Min = unsignedCol ? 0 : -2147483648.0;
    }
    r.insert(Key(owner, m.captured(1)), c);
  }
  return s;
}

// The local static is initialised once, even when several threads arrive together, and the map is
// only read afterwards. References into it stay valid until the program ends; a change to the
// script is not noticed while it runs.
const TSchemaColumns &SchemaColumns()
{
  static const TSchemaColumns s = ReadSchemaColumns();
  return s;
}

const TRanges &Ranges()
{
  return SchemaColumns().Ranges;
}

// A number in the form the windows show: blanks between thousands, a comma.
QString Shown(double v, int Scale)
{
  // The limit of a FLOAT or DOUBLE column: 3,4028235 · 10^38.
  if (Scale < 0 && std::fabs(v) >= 1e15) {
    // Only the exponent is taken from the magnitude. The mantissa is divided out of v itself, so a
    // negative limit keeps its minus sign.
    const int e = int(std::floor(std::log10(std::fabs(v))));
    return QString::number(v / std::pow(10.0, e), 'f', 7)
               .replace(QLatin1Char('.'), QLatin1Char(',')) +
           QStringLiteral(" · 10^%1").arg(e);
  }
  // The sign is left off until the end, as grouping counts characters: "-123" would otherwise
  // become "- 123".
  QString t = QString::number(std::fabs(v), 'f', Scale < 0 ? 0 : Scale);
  const qsizetype dot = t.indexOf(QLatin1Char('.'));
  qsizetype end = dot < 0 ? t.size() : dot;
  if (dot >= 0)
    t[dot] = QLatin1Char(',');
  // Going from right to left keeps the remaining positions valid while blanks are inserted:
  // 2147483647 is split at 7, 4 and 1 into "2 147 483 647".
  for (qsizetype i = end - 3; i > 0; i -= 3)
    t.insert(i, QLatin1Char(' '));
  return v < 0 ? QLatin1Char('-') + t : t;
}

} // namespace

// No value stands both for a column the schema does not declare and for one whose type gives no
// limits here, such as a DATE; callers cannot tell the two apart.
std::optional<TColumnRange> ColumnRange(const QString &Table, const QString &Column)
{
  const auto it = Ranges().constFind(Key(Table, Column));
  if (it == Ranges().constEnd())
    return std::nullopt;
  return *it;
}

// The word is the one written in the script, with synonyms not merged: INT and INTEGER stay
// different, so callers must compare with each spelling.
QString ColumnTypeName(const QString &Table, const QString &Column)
{
  return SchemaColumns().Types.value(Key(Table, Column));
}

QString ColumnCaption(const QString &Table, const QString &Column)
{
  // Keys must be written in lower case, because Key lower-cases what is looked up; an entry with a
  // capital letter would not be found.
  static const QHash<QString, QString> captions = {
      {QStringLiteral("kontrahent.rabat"), QStringLiteral("Rabat [%]")},
      {QStringLiteral("kontrahent.termin"), QStringLiteral("Termin płatn.")},
      {QStringLiteral("towar.ilosc"), QStringLiteral("Ilość (stan)")},
      {QStringLiteral("towar.limit"), QStringLiteral("Limit (minimalna ilość)")},
      {QStringLiteral("tow_cena.cena"), QStringLiteral("Cena")},
      {QStringLiteral("tow_cena.stawkavat"), QStringLiteral("Stawka VAT")},
      {QStringLiteral("vat.stawka"), QStringLiteral("Stawka")},
      {QStringLiteral("paymenttype.price"), QStringLiteral("Cena")},
      {QStringLiteral("payment.amount"), QStringLiteral("Kwota")},
      {QStringLiteral("storeprod.quantity"), QStringLiteral("Ilość")},
      {QStringLiteral("stordoc_item.quantity"), QStringLiteral("Ilość")},
      {QStringLiteral("stordoc_item.price"), QStringLiteral("Cena")},
      {QStringLiteral("stordoc_item.vatrate"), QStringLiteral("Stawka VAT")},
      {QStringLiteral("dokument.dozaplaty"), QStringLiteral("Do zapłaty")},
      {QStringLiteral("dokument.pozdozapl"), QStringLiteral("Pozostało do zapłaty")},
      {QStringLiteral("ksef_invoices.gross_amount"), QStringLiteral("Kwota brutto")},
      {QStringLiteral("ksef_invoices.net_amount"), QStringLiteral("Kwota netto")},
      {QStringLiteral("ksef_invoices.vat_amount"), QStringLiteral("Kwota VAT")},
      {QStringLiteral("dokument.numer"), QStringLiteral("Numer dokumentu")},
      {QStringLiteral("dokument.guid"), QStringLiteral("GUID")},
      {QStringLiteral("dokument.waluta"), QStringLiteral("Waluta")},
      {QStringLiteral("payment.currency"), QStringLiteral("Waluta")},
      {QStringLiteral("storedoc.related_doc"), QStringLiteral("Dokument potwierdzający")},
      {QStringLiteral("storedoc.wystawil"), QStringLiteral("Wystawił")},
      {QStringLiteral("storeprod.place"), QStringLiteral("Położenie")},
      {QStringLiteral("storeprod.package"), QStringLiteral("Opakowanie")},
      {QStringLiteral("storeprod.serialnum"), QStringLiteral("Numer seryjny")},
      {QStringLiteral("stordoc_item.symbol"), QStringLiteral("Symbol")},
      {QStringLiteral("stordoc_item.unit"), QStringLiteral("J.m.")},
      {QStringLiteral("kontrahent.symbol"), QStringLiteral("Symbol")},
      {QStringLiteral("kontrahent.nip"), QStringLiteral("Identyfikator podatkowy (NIP)")},
      {QStringLiteral("kontrahent.nazwa"), QStringLiteral("Nazwa firmy lub imię i nazwisko")},
      {QStringLiteral("kontrahent.adres"), QStringLiteral("Adres (siedziba)")},
      {QStringLiteral("kontrahent.kraj"), QStringLiteral("Kraj")},
      {QStringLiteral("kontrahent.telefon"), QStringLiteral("Telefon")},
      {QStringLiteral("kontrahent.osoba"), QStringLiteral("Osoba kontaktowa")},
      {QStringLiteral("kontrahent.konto"), QStringLiteral("Nr rachunku bankowego")},
      {QStringLiteral("kontrahent.stronawww"), QStringLiteral("Strona WWW")},
      {QStringLiteral("kontrahent.fax"), QStringLiteral("Fax")},
      {QStringLiteral("kontrahent.email"), QStringLiteral("E-mail")},
      {QStringLiteral("towar.symbol"), QStringLiteral("Symbol")},
      {QStringLiteral("towar.jm"), QStringLiteral("Jednostka miary")},
      {QStringLiteral("towar.pkwiu"), QStringLiteral("PKWIU")},
      {QStringLiteral("tow_cena.opis"), QStringLiteral("Opis lub uwagi do tej ceny")},
      {QStringLiteral("bank.nazwa"), QStringLiteral("Nazwa konta")},
      {QStringLiteral("bank.konto"), QStringLiteral("Numer rachunku")},
      {QStringLiteral("bank.bank"), QStringLiteral("Nazwa banku")},
      {QStringLiteral("bank.swift"), QStringLiteral("Kod SWIFT")},
      {QStringLiteral("bank.opis"), QStringLiteral("Opis konta")},
      {QStringLiteral("vat.skrot"), QStringLiteral("Skrótowy opis stawki")},
      {QStringLiteral("vat.opis"), QStringLiteral("Pełny opis stawki")},
      {QStringLiteral("uwaga.symbol"), QStringLiteral("Symbol")},
      {QStringLiteral("waluta.nazwa"), QStringLiteral("Nazwa")},
      {QStringLiteral("waluta.symbol"), QStringLiteral("Symbol waluty (przy kwotach)")},
      {QStringLiteral("numer.symbol"), QStringLiteral("Symbol")},
      {QStringLiteral("numer.prefix"), QStringLiteral("Przedrostek")},
      {QStringLiteral("numer.sufix"), QStringLiteral("Przyrostek")},
      {QStringLiteral("grupa.nazwa"), QStringLiteral("Nazwa")},
      {QStringLiteral("storage.symbol"), QStringLiteral("Symbol")},
      {QStringLiteral("storage.name"), QStringLiteral("Nazwa")},
      {QStringLiteral("kontr_adr.nazwa"), QStringLiteral("Nazwa kontrahenta")},
      {QStringLiteral("kontr_adr.adres"), QStringLiteral("Adres kontrahenta")},
      {QStringLiteral("kontr_adr.kraj"), QStringLiteral("Kraj")},
      {QStringLiteral("kontr_adr.nip"), QStringLiteral("NIP")},
  };
  return captions.value(Key(Table, Column), Column);
}

QString ColumnBoundsError(const QString &Table, const QString &Column, const QVariant &Value,
                          const QString &Caption)
{
  if (Value.isNull())
    return QString();
  const auto range = ColumnRange(Table, Column);
  if (!range)
    return QString();
  bool ok = false;
  // Text is read with a decimal point whatever the locale, so "12,5" is no number here and passes
  // untested through the check below.
  const double v = Value.typeId() == QMetaType::QString ? Value.toString().trimmed().toDouble(&ok)
                                                        : Value.toDouble(&ok);
  if (!ok)
    return QString();
  // The server rounds to the column's decimals first: 99.99996 does not fit
  // DECIMAL(6,4) either.
  double stored = v;
  // With scale 4, 99.99996 becomes 999999.6, rounds to 1000000 and is stored as 100, which is
  // above 99.9999 and refused. Without this step the raw value would be compared, not the one the
  // column ends up with.
  if (range->Scale >= 0 && std::isfinite(v)) {
    const double f = std::pow(10.0, range->Scale);
    stored = std::round(v * f) / f;
  }
  // Both ends belong to the range. Texts such as "nan" and "inf" do convert to a double, and the
  // finiteness test sends them to the message.
  if (std::isfinite(stored) && stored >= range->Min && stored <= range->Max)
    return QString();
  // The three texts go in through one arg call, so a "%2" inside a caption stays as it is instead
  // of being replaced.
  return QStringLiteral("Liczba w polu \"%1\" jest poza zakresem, który można zapisać w bazie "
                        "danych: dozwolone są liczby od %2 do %3.")
      .arg(Caption.isEmpty() ? ColumnCaption(Table, Column) : Caption,
           Shown(range->Min, range->Scale), Shown(range->Max, range->Scale));
}

void CheckColumnBounds(const QString &Table, const QString &Column, const QVariant &Value,
                       const QString &Caption)
{
  const QString e = ColumnBoundsError(Table, Column, Value, Caption);
  if (!e.isEmpty())
    throw Exception(e);
}

// A CHAR or VARCHAR declared without (n) has no entry either, so it also yields 0, which
// ColumnLengthError takes as no limit.
int ColumnLength(const QString &Table, const QString &Column)
{
  return SchemaColumns().Lengths.value(Key(Table, Column));
}

QString Characters(qsizetype n)
{
  // Here tens is the number's last two digits, not its tens digit. It singles out 12 to 14: 22
  // gives "znaki", but 13 and 112 give "znaków", and so does 21, since "znak" is for 1 alone.
  const qsizetype tens = n % 100, ones = n % 10;
  const char *word = n == 1                                               ? "znak"
                     : ones >= 2 && ones <= 4 && (tens < 12 || tens > 14) ? "znaki"
                                                                          : "znaków";
  return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(word);
}

QString ColumnLengthError(const QString &Table, const QString &Column, const QString &Text,
                          const QString &Caption)
{
  const int max = ColumnLength(Table, Column);
  if (max <= 0)
    return QString();
  // The server counts characters, not UTF-16 units: a text of no more
  // units than that fits whatever it holds.
  if (Text.size() <= max)
    return QString();
  // The blanks at the end are taken off before counting, so the message gives the length without
  // them: in a column of 3, "ab   " passes and "abcd  " is reported as 4.
  QString kept = Text;
  while (kept.endsWith(QLatin1Char(' ')))
    kept.chop(1);
  // A surrogate pair is two units in QString but one character here, so ten emoji fit a column of
  // 10 although size() is 20.
  const qsizetype n = kept.toUcs4().size();
  if (n <= max)
    return QString();
  return QStringLiteral("Tekst w polu \"%1\" jest za długi, aby zapisać go w bazie danych: "
                        "może mieć najwyżej %2, a ma %3.")
      .arg(Caption.isEmpty() ? ColumnCaption(Table, Column) : Caption, Characters(max),
           Characters(n));
}

void CheckColumnLength(const QString &Table, const QString &Column, const QString &Text,
                       const QString &Caption)
{
  const QString e = ColumnLengthError(Table, Column, Text, Caption);
  if (!e.isEmpty())
    throw Exception(e);
}

QString DuplicateRowMessage(const QString &Table, const QVariantHash &Row)
{
  const QString t = Table.toLower();
  // Names are looked up as given, so Row's keys must be in lower case. A column missing from Row
  // yields an empty text and leaves a gap in the message.
  auto text = [&](const char *column) { return Row.value(QLatin1String(column)).toString(); };
  if (t == QLatin1String("waluta"))
    return QStringLiteral("Waluta %1 jest już w słowniku.").arg(text("oznaczenie").trimmed());
  if (t == QLatin1String("vat"))
    return QStringLiteral("Stawka VAT %1 jest już w słowniku.")
        .arg(text("stawka").replace(QLatin1Char('.'), QLatin1Char(',')));
  if (t == QLatin1String("tow_nazwa"))
    return QStringLiteral("Nazwa towaru w języku %1 jest już w słowniku.").arg(text("jezyk"));
  if (t == QLatin1String("jml") || t == QLatin1String("formatplatnl"))
    return QStringLiteral("Tłumaczenie w języku %1 jest już w słowniku.").arg(text("jezyk"));
  if (t == QLatin1String("storage"))
    return QStringLiteral("Magazyn o nazwie \"%1\" już istnieje. Proszę podać inną nazwę.")
        .arg(text("name"));
  if (t == QLatin1String("kontr_gr"))
    return QStringLiteral("Kontrahent jest już w tej grupie.");
  return QStringLiteral("Taki wpis jest już zapisany w bazie danych.");
}

void CheckStockChange(TDbConnection &c, qint64 TowarId, double Delta, bool NullIsZero)
{
  CheckStockChanges(c, {{TowarId, Delta}}, NullIsZero);
}

// Expr is pasted in as SQL, so the values it uses belong in bound parameters.
QString StockSumSql(const QString &Expr)
{
  return QStringLiteral("ROUND(%1, 4)").arg(Expr);
}

void CheckStockChanges(TDbConnection &c, const QList<QPair<qint64, double>> &Deltas,
                       bool NullIsZero)
{
  // An empty list would build "in ()", which MariaDB rejects as a syntax error.
  if (Deltas.isEmpty())
    return;
  // A repeated id would keep only its last change, because insert replaces; hence the ids must be
  // distinct.
  QHash<qint64, double> delta;
  QString sql =
      QStringLiteral("select towar_id, ilosc, symbol, nazwa from towar where towar_id in (");
  TDbParams ids;
  ids.reserve(Deltas.size());
  for (const auto &[id, d] : Deltas) {
    delta.insert(id, d);
    // Each id gets its own parameter: two goods give "in (:i0, :i1)". The name has to be added to
    // the SQL before it is moved into ids, which leaves it unspecified.
    QString name = u'i' + QString::number(ids.size());
    if (!ids.isEmpty())
      sql += u", ";
    sql += u':';
    sql += name;
    ids.append({std::move(name), id});
  }
  // A fixed order helps two transactions that touch the same goods to lock them in the same
  // sequence, not crosswise.
  sql += QStringLiteral(") order by towar_id");
  // The lock lasts until the transaction ends, so no other change can slip in between this test
  // and the write. SQLite has no such clause.
  if (c.Dialect() == TSqlDialect::MySQL)
    sql += QStringLiteral(" for update");
  TDbQuery q(&c);
  q.SetSQL(sql);
  for (const auto &[name, id] : ids)
    q.Bind(name, id);
  // Ids without a row do not come back from the query and so are not tested. The first row out of
  // range, in id order, ends the loop with the exception.
  for (q.Open(); !q.Eof(); q.Next()) {
    if (q.Field(1).isNull() && !NullIsZero)
      continue;
    const qint64 id = q.AsInteger(0);
    const double after = q.AsFloat(1) + delta.value(id);
    // Only the range of the column is tested: whether a stock may fall below zero is not decided
    // here.
    const QString e = ColumnBoundsError(QStringLiteral("towar"), QStringLiteral("ilosc"), after);
    if (e.isEmpty())
      continue;
    // The symbol names the goods; nazwa stands in when it is empty.
    const QString name = q.AsString(2).isEmpty() ? q.AsString(3) : q.AsString(2);
    throw Exception(QStringLiteral("Towar \"%1\" (ID %2): %3").arg(name, QString::number(id), e));
  }
}
