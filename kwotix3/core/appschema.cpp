/*
 * Holds the fixed data of the application's schema and the routines that put it to use.
 * SeedAppTable picks a constant array by table name and runs one parameterised insert for each of
 * its rows, while InsertVatRate adds a single rate through the same VAT statement after looking
 * for it. LoadScriptSections turns a script file into named sections, and two accessors hand out
 * the table order and the columns added on MySQL. Nothing here opens a transaction or keeps state
 * that changes, so the caller decides what is committed together.
 */
#include "core/appschema.h"

#include "core/exception.h"
#include "platform/dbquery.h"

#include <QFile>

namespace {

// Shared by SeedAppTable and InsertVatRate, which both bind p1 to p4; a change of the parameters
// has to reach both.
const QString KVatInsert = QStringLiteral(
    "INSERT INTO `vat` (`stawka`, `skrot`, `opis`, `enabled`) VALUES (:p1, :p2, :p3, :p4)");

// Stawka is a fraction, so 0.23 stands for 23%. The negative values are not rates but keys for the
// cases without one, such as -1 for "zwolniony"; arithmetic on the column must set them apart
// first. Rows with false are stored but not enabled.
const TVatSeed KVatSeed[] = {
    {0.22, "22%", "22%", false},
    {0.07, "7%", "7%", false},
    {0.03, "3%", "3%", false},
    {0, "0%", "0%", true},
    {-1, "ZW", "zwolniony", true},
    {-2, "NP", "nie podlega opodatkowaniu", true},
    {-3, "  ", "bez rozliczania VAT", true},
    {0.23, "23%", "23%", true},
    {0.08, "8%", "8%", true},
    {0.05, "5%", "5%", true},
};

struct TWalutaSeed
{
  const char *Kod, *Nazwa, *Symbol;
  int Format, NegFormat;
  const char *Thousand, *Decimal;
};
const TWalutaSeed KWalutaSeed[] = {
    {"USD", "Dolar amerykański", "$", 0, 0, "'", "."},
    {"CHF", "Frank szwajcarski", "fr.", 2, 2, " ", "."},
    {"PLN", "Złoty polski", "zł", 3, 8, " ", ","},
    {"SEK", "Korona szwedzka", "kr", 3, 8, ".", ","},
    {"BYR", "Rubel białoruski", "Br", 3, 8, " ", ","},
    {"EUR", "Euro", "€", 3, 8, ".", ","},
    {"GBP", "Funt brytyjski", "£", 0, 1, ",", "."},
    {"CZK", "Korona czeska", "Kč", 3, 8, " ", ","},
    {"JPY", "Jen", "¥", 0, 1, ",", "."},
    {"UAH", "Hrywna", "₴", 1, 5, " ", ","},
    {"RUB", "Rubel rosyjski", "₽", 3, 8, " ", ","},
};

// Serves tables with and without a language column. A null Jezyk marks the second kind and makes
// InsertTexts bind two parameters instead of three.
struct TTextSeed
{
  int Id;
  const char *Jezyk;
  const char *Tekst;
};
// The ids are fixed here rather than left to the database, because the translations in KJmlSeed
// refer to them.
const TTextSeed KJmSeed[] = {
    {1, nullptr, "sztuka"},      {2, nullptr, "kg"},   {3, nullptr, "metr kwadr."},
    {4, nullptr, "metr sześc."}, {5, nullptr, "tona"},
};
// Each Id must exist in KJmSeed. Not every unit has every language: id 2 has only RU and FR, so a
// reader of the table has to cope with a missing translation.
const TTextSeed KJmlSeed[] = {
    {1, "DE", "Stück"},        {1, "EN", "piece"},        {1, "RU", "штука"},
    {1, "FR", "pièce"},        {2, "RU", "килограмм"},    {2, "FR", "kg"},
    {3, "DE", "Quadratmeter"}, {3, "EN", "square meter"}, {3, "RU", "квадратный метр"},
    {3, "FR", "mètre carré"},  {4, "DE", "Kubikmeter"},   {4, "EN", "cubic meter"},
    {4, "RU", "кубометр"},     {4, "FR", "mètre cube"},   {5, "DE", "Tonne"},
    {5, "EN", "ton"},          {5, "RU", "тонна"},        {5, "FR", "tonne"},
};
const TTextSeed KFormaSeed[] = {{1, nullptr, "gotówka"}, {2, nullptr, "przelew"}};
// The ids are those of KFormaSeed, so the two arrays must be changed together.
const TTextSeed KFormaLSeed[] = {
    {1, "DE", "Bargeld"},     {1, "EN", "cash"},     {1, "FR", "espèces"},
    {2, "DE", "Überweisung"}, {2, "EN", "transfer"}, {2, "FR", "virement"},
};

struct TPermSeed
{
  int Id;
  const char *Title, *Description;
};
const TPermSeed KPermSeed[] = {
    {1000, "Tworzenie kontrahentów", "Pozwala dopisywać nowych kontrahentów"},
    {1001, "Przeglądanie dowolnych kontrahentów",
     "Pozwala przeglądać dane wszystkich kontrahentów"},
    {1002, "Edycja dowolnych kontrahentów", "Pozwala zmieniać dane wszystkich kontrahentów"},
    {1003, "Przeglądanie własnych kontrahentów", "Pozwala przeglądać dane własnych kontrahentów"},
    {1004, "Edycja własnych kontrahentów", "Pozwala zmieniać dane własnych kontrahentów"},
    {1010, "Tworzenie zamówień", "Pozwala dodawać nowe zamówienia"},
    {1011, "Przeglądanie dowolnych zamówień", "Pozwala przeglądać wszystkie zamówienia"},
    {1012, "Edycja dowolnych zamówień", "Pozwala zmieniać dane wszystkich zamówień"},
    {1013, "Przeglądanie własnych zamówień", "Pozwala przeglądać wszystkie zamówienia"},
    {1014, "Edycja własnych zamówień", "Pozwala zmieniać dane własnych zamówień"},
};

// The seed texts hold Polish, Cyrillic and currency signs as UTF-8 bytes; a Latin-1 conversion
// would garble them.
QString U(const char *s)
{
  return QString::fromUtf8(s);
}

// N is deduced from the array, so a row added to a seed table is written with no count to keep up.
// One query object serves all the rows, with its parameters bound again for each.
template <size_t N>
void InsertTexts(TDbConnection &c, const QString &sql, const TTextSeed (&rows)[N])
{
  TDbQuery q(&c);
  q.SetSQL(sql);
  for (const TTextSeed &r : rows) {
    q.Bind(QStringLiteral("p1"), r.Id);
    // p2 changes its meaning: the language in a three-column statement, the text in a two-column
    // one. All rows of one array must be of the same kind, as they share the statement.
    if (r.Jezyk) {
      q.Bind(QStringLiteral("p2"), U(r.Jezyk));
      q.Bind(QStringLiteral("p3"), U(r.Tekst));
    } else {
      q.Bind(QStringLiteral("p2"), U(r.Tekst));
    }
    q.Execute();
  }
}

} // namespace

QString DbErrorText(const std::exception &e)
{
  if (auto *d = dynamic_cast<const EDatabaseError *>(&e))
    return d->Message();
  if (auto *x = dynamic_cast<const Exception *>(&e))
    return x->Message();
  return QString::fromUtf8(e.what());
}

// Tables whose ids others use come first, for instance jm before jml and formaplatn before
// formatplatnl. A new table belongs after those it refers to.
const QStringList &AppTableNames()
{
  static const QStringList names = {
      "bank",     "uwaga",          "vat",          "waluta",        "jm",
      "jml",      "formaplatn",     "formatplatnl", "numer",         "towar",
      "tow_cena", "tow_nazwa",      "kontrahent",   "grupa",         "kontr_gr",
      "dokument", "dokblob",        "paymenttype",  "payment",       "dokmag",
      "towgrupa", "towar_towgrupa", "storage",      "storedocnum",   "storeprod",
      "storedoc", "stordoc_item",   "kontr_adr",    "ksef_invoices", "dokzal"};
  return names;
}

void LoadScriptSections(TDbScript &script, const QString &fileName)
{
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly))
    throw EDatabaseError(
        QStringLiteral("Nie można odczytać skryptu \"%1\": %2").arg(fileName, f.errorString()));
  // Cleared only once the file is open, so a failed opening leaves the collection as it was.
  script.Sections.clear();
  TDbScriptSection *current = nullptr;
  const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
  for (QString line : lines) {
    // Lines are split at the line feed alone, so a file with Windows line ends would otherwise
    // keep a carriage return on every line.
    if (line.endsWith(QLatin1Char('\r')))
      line.chop(1);
    const QString t = line.trimmed();
    // Tested before the comment check below, since a header also begins with "--" and would be
    // skipped as a comment.
    if (t.startsWith(QLatin1String("-- [")) && t.endsWith(QLatin1Char(']'))) {
      // Cuts the four characters "-- [" and the closing bracket: "-- [MAIN]" has 9, so mid(4, 4)
      // gives "MAIN".
      current = &script.AddSection(t.mid(4, t.size() - 5).trimmed());
      continue;
    }
    // Drops whatever stands before the first header, statements included, so a file without
    // headers ends up with an empty MAIN only. A comment after code on the same line is kept.
    if (t.startsWith(QLatin1String("--")) || !current)
      continue;
    current->Lines.append(line);
  }
  // Removes blank lines at the end of a section only; those between statements stay.
  for (TDbScriptSection &s : script.Sections)
    while (!s.Lines.isEmpty() && s.Lines.last().trimmed().isEmpty())
      s.Lines.removeLast();
  // Only the first section is looked at. A MAIN further down does not count, and an empty one is
  // still put in front of it.
  if (script.Sections.isEmpty() ||
      script.Sections.first().Name.compare(QLatin1String("MAIN"), Qt::CaseInsensitive) != 0)
    script.Sections.prepend({QStringLiteral("MAIN"), {}});
}

// Looks for the rate by its value alone, so a row the user renamed or disabled counts as present
// and is left unchanged. A repeated upgrade step therefore adds nothing.
void InsertVatRate(TDbConnection &c, const TVatSeed &r)
{
  const QVariant there =
      c.ExecSQLScalar(QStringLiteral("SELECT COUNT(*) FROM `vat` WHERE `stawka` = :p1"),
                      {{QStringLiteral("p1"), r.Stawka}});
  if (there.toInt() > 0)
    return;
  c.ExecSQL(KVatInsert, {{QStringLiteral("p1"), r.Stawka},
                         {QStringLiteral("p2"), U(r.Skrot)},
                         {QStringLiteral("p3"), U(r.Opis)},
                         {QStringLiteral("p4"), r.Enabled}});
}

// A column is identified by table and name together, as opis appears under both numer and bank.
// The rows are not grouped by table, so a search must go through the whole list.
const QList<TStepColumn> &MySqlStepColumns()
{
  static const QList<TStepColumn> columns = {
      {"numer", "symbol", "VARCHAR(40) NULL"},
      {"numer", "opis", "TEXT NULL"},
      {"formaplatn", "bank_id", "INTEGER"},
      {"formaplatn", "termin", "INTEGER"},
      {"formaplatn", "zapl_cal", "BOOL"},
      {"dokument", "waluta_b", "CHAR(3) NULL"},
      {"dokument", "dozaplaty_b", "NUMERIC(12,2) NULL"},
      {"dokument", "pozdozapl_b", "NUMERIC(12,2) NULL"},
      {"dokument", "data_dost_dok", "DATE NULL"},
      {"dokument", "user_id", "INTEGER NULL"},
      {"kontrahent", "kod", "VARCHAR(10) NULL"},
      {"kontrahent", "miejscowosc", "VARCHAR(50) NULL"},
      {"kontrahent", "kraj", "CHAR(2) NULL"},
      {"towar", "usluga", "BOOL NOT NULL DEFAULT 0"},
      {"towar", "ukryty", "BOOL NOT NULL DEFAULT 0"},
      {"towar", "gtu", "INTEGER DEFAULT 0"},
      {"dokument", "ksef_nr", "VARCHAR(35)"},
      {"dokument", "ksef_invref", "VARCHAR(36)"},
      {"dokument", "ksef_sesref", "VARCHAR(36)"},
      {"dokument", "ksef_invhash", "VARCHAR(45)"},
      {"dokument", "ksef_invdate", "DATE"},
      {"bank", "swift", "VARCHAR(20)"},
      {"bank", "opis", "VARCHAR(100)"},
      {"dokument", "status_code", "INTEGER"},
      {"dokument", "status_descr", "VARCHAR(100)"},
      {"storedoc", "wystawil", "VARCHAR(100)"},
  };
  return columns;
}

// Table names are compared without regard to case, and an unknown one falls through without an
// error. Apart from the permission rows, aSql is ignored. No branch checks for existing rows, so a
// second call on the same table would insert them again or fail on a key.
void SeedAppTable(TDbConnection &c, const QString &aSql, const QString &aTable)
{
  const QString t = aTable.toLower();
  if (t == QLatin1String("permission")) {
    if (aSql.isEmpty())
      return;
    TDbQuery q(&c);
    q.SetSQL(aSql);
    // The statement comes from the caller here, so it must name its parameters p1, p2 and p3 in
    // the order id, title, description.
    for (const TPermSeed &p : KPermSeed) {
      q.Bind(QStringLiteral("p1"), p.Id);
      q.Bind(QStringLiteral("p2"), U(p.Title));
      q.Bind(QStringLiteral("p3"), U(p.Description));
      q.Execute();
    }
  } else if (t == QLatin1String("vat")) {
    TDbQuery q(&c);
    q.SetSQL(KVatInsert);
    for (const TVatSeed &r : KVatSeed) {
      q.Bind(QStringLiteral("p1"), r.Stawka);
      q.Bind(QStringLiteral("p2"), U(r.Skrot));
      q.Bind(QStringLiteral("p3"), U(r.Opis));
      q.Bind(QStringLiteral("p4"), r.Enabled);
      q.Execute();
    }
  } else if (t == QLatin1String("waluta")) {
    TDbQuery q(&c);
    q.SetSQL(QStringLiteral("INSERT INTO `waluta` (`oznaczenie`, `symbol`, `format`, `negformat`, "
                            "`thousandsep`, `decimalsep`, `nazwa`) VALUES (:p1, :p2, :p3, :p4, "
                            ":p5, :p6, :p7)"));
    for (const TWalutaSeed &w : KWalutaSeed) {
      // The statement lists its columns in another order than TWalutaSeed its fields: the symbol
      // is p2 and the name comes last as p7. Binding by name keeps them matched.
      q.Bind(QStringLiteral("p1"), U(w.Kod));
      q.Bind(QStringLiteral("p2"), U(w.Symbol));
      q.Bind(QStringLiteral("p3"), w.Format);
      q.Bind(QStringLiteral("p4"), w.NegFormat);
      q.Bind(QStringLiteral("p5"), U(w.Thousand));
      q.Bind(QStringLiteral("p6"), U(w.Decimal));
      q.Bind(QStringLiteral("p7"), U(w.Nazwa));
      q.Execute();
    }
  } else if (t == QLatin1String("jm")) {
    InsertTexts(c, QStringLiteral("INSERT INTO `jm` (`jm_id`, `tekst`) VALUES (:p1, :p2)"),
                KJmSeed);
  } else if (t == QLatin1String("jml")) {
    InsertTexts(
        c, QStringLiteral("INSERT INTO `jml` (`jm_id`, `jezyk`, `tekst`) VALUES (:p1, :p2, :p3)"),
        KJmlSeed);
  } else if (t == QLatin1String("formaplatn")) {
    InsertTexts(c,
                QStringLiteral("INSERT INTO `formaplatn` (`forma_id`, `tekst`) VALUES (:p1, :p2)"),
                KFormaSeed);
  } else if (t == QLatin1String("formatplatnl")) {
    InsertTexts(c,
                QStringLiteral("INSERT INTO `formatplatnl` (`forma_id`, `jezyk`, `tekst`) "
                               "VALUES (:p1, :p2, :p3)"),
                KFormaLSeed);
  }
}
