// Numbering operations of the application data module.

#include "core/appdatamodule.h"
#include "core/exception.h"
#include "platform/dbengine.h"
#include "platform/dbquery.h"

namespace {

// ReadScheme reads these columns by position, 0 to 12, so the order here and the indexes there
// must change together. A column put in anywhere but at the end would shift every later field into
// the wrong member without an error.
const QString KSchemeColumns = QStringLiteral(
    "num_id, `symbol`, opis, dok_typ, prefix, numer, size, sufix, reset_month, reset_year, "
    "last_month, last_year, last_month_num");

// Keeps a NULL column apart from a stored 0: toInt() alone would give 0 for both.
std::optional<int> OptInt(const QVariant &v)
{
  if (v.isNull() || !v.isValid())
    return std::nullopt;
  return v.toInt();
}

// Reads the row the query stands on and does not move it. The caller must have opened the query
// and checked Eof first, as both callers here do.
TNumerScheme ReadScheme(const TDbQuery &q)
{
  TNumerScheme s;
  s.NumId = q.Field(0).toLongLong();
  s.Symbol = q.Field(1).toString();
  s.Opis = q.Field(2).toString();
  s.DokTyp = q.Field(3).toInt();
  s.Prefix = q.Field(4).toString();
  s.Numer = q.Field(5).toInt();
  s.Size = q.Field(6).toInt();
  s.Sufix = q.Field(7).toString();
  s.ResetMonth = q.Field(8).toInt() != 0;
  s.ResetYear = q.Field(9).toInt() != 0;
  s.LastMonth = OptInt(q.Field(10));
  s.LastYear = OptInt(q.Field(11));
  s.LastMonthNum = OptInt(q.Field(12));
  return s;
}

// The way back from OptInt: an unset value becomes an invalid QVariant instead of a made-up 0.
QVariant Opt(const std::optional<int> &v)
{
  return v ? QVariant(*v) : QVariant();
}

} // namespace

// Throws because a reference cannot stand for "none". It only asks for a manager, not for an open
// connection; Connected() tests both.
TDbConnection &TAppDataModule::Connection() const
{
  if (!FManager)
    throw EDatabaseError(QStringLiteral("Moduł danych nie ma połączenia z bazą danych."));
  return FManager->MainADConnection;
}

bool TAppDataModule::Connected() const
{
  return FManager && FManager->MainADConnection.Connected();
}

// A negative DokTyp loads every scheme, while 0 is a real filter for schemes of type 0. The num_id
// order decides which scheme GetTempNumer finds first for a type.
QList<TNumerScheme> TAppDataModule::LoadNumeracje(TDbConnection &c, int DokTyp)
{
  QList<TNumerScheme> r;
  TDbQuery q(&c);
  if (DokTyp >= 0) {
    q.SetSQL(QStringLiteral("SELECT %1 FROM numer WHERE dok_typ = :t ORDER BY num_id")
                 .arg(KSchemeColumns));
    q.Bind(QStringLiteral("t"), DokTyp);
  } else {
    q.SetSQL(QStringLiteral("SELECT %1 FROM numer ORDER BY num_id").arg(KSchemeColumns));
  }
  for (q.Open(); !q.Eof(); q.Next())
    r.append(ReadScheme(q));
  return r;
}

// Previews a number without moving the counter; the only thing it may write is a default scheme.
// NumerId goes in as the wanted scheme and comes out as the one used, which differs when the
// wanted one is gone or belongs to another type.
QString TAppDataModule::GetTempNumer(int DokTyp, const QDateTime &d, qint64 &NumerId, int &Num,
                                     int &Size, QString &Prefix, QString &Sufix)
{
  TDbConnection &c = Connection();
  std::optional<TNumerScheme> chosen;
  const QList<TNumerScheme> all = LoadNumeracje(c);
  for (const TNumerScheme &s : all)
    if (s.NumId == NumerId && (s.DokTyp == 0 || s.DokTyp == DokTyp))
      chosen = s;
  // A scheme of type 0 fits any document, but above it is taken only when asked for by id. This
  // fallback wants the exact type and stops at the lowest num_id.
  if (!chosen)
    for (const TNumerScheme &s : all)
      if (s.DokTyp == DokTyp) {
        chosen = s;
        break;
      }
  if (!chosen) {
    const QString name = DokTypeNameOf ? DokTypeNameOf(DokTyp) : QString();
    // Leaves with an empty text before any output parameter or CurrentNumer is touched, so the
    // caller must test the result before using them.
    if (DokTyp == 0 || name.isEmpty())
      return QString();
    TNumerScheme s;
    s.DokTyp = DokTyp;
    s.Prefix = DokTypePrefixOf ? DokTypePrefixOf(DokTyp) : QString();
    s.Numer = 1;
    s.Size = 4;
    s.Sufix = QStringLiteral("/%m/%r");
    s.ResetMonth = s.ResetYear = true;
    s.LastMonth = s.LastYear = s.LastMonthNum = 1;
    s.Symbol = DefaultSchemeSymbol(DokTyp);
    s.Opis = QStringLiteral("Automatycznie utworzona numeracja");
    TDbQuery ins(&c);
    ins.SetSQL(QStringLiteral(
        "INSERT INTO numer (`symbol`, opis, dok_typ, prefix, numer, size, sufix, reset_month, "
        "reset_year, last_month, last_year, last_month_num) VALUES (:s, :o, :t, :p, :n, :z, :x, "
        ":rm, :ry, :lm, :ly, :ln)"));
    // The values bound here repeat those set in s above. This call goes on with s and later ones
    // read the row, so a default changed in one place only would give two different previews.
    ins.Bind(QStringLiteral("s"), s.Symbol).Bind(QStringLiteral("o"), s.Opis);
    ins.Bind(QStringLiteral("t"), s.DokTyp).Bind(QStringLiteral("p"), s.Prefix);
    ins.Bind(QStringLiteral("n"), s.Numer).Bind(QStringLiteral("z"), s.Size);
    ins.Bind(QStringLiteral("x"), s.Sufix).Bind(QStringLiteral("rm"), true);
    ins.Bind(QStringLiteral("ry"), true).Bind(QStringLiteral("lm"), 1);
    ins.Bind(QStringLiteral("ly"), 1).Bind(QStringLiteral("ln"), 1);
    ins.Execute();
    s.NumId = ins.LastInsertId();
    chosen = s;
  }
  CurrentNumer = *chosen;
  NumerId = CurrentNumer.NumId;
  Num = CurrentNumer.CalcNumer(d);
  Size = CurrentNumer.Size;
  Prefix = CurrentNumer.Prefix;
  Sufix = CurrentNumer.Sufix;
  return CurrentNumer.FormatNumer(d);
}

// Without a connection the list keeps its old content, as the clearing comes after the check.
void TAppDataModule::GetNumeracje(QList<QPair<QString, qint64>> &Strings, int DokTyp,
                                  const QDateTime &d)
{
  if (!Connected())
    return;
  const QList<TNumerScheme> all = LoadNumeracje(Connection());
  Strings.clear();
  for (const TNumerScheme &s : all)
    if (s.DokTyp == DokTyp || s.DokTyp == 0)
      Strings.append(
          {s.Symbol + QStringLiteral(" [") + s.FormatNumer(d) + QLatin1Char(']'), s.NumId});
  // Id 0 marks the hand-written number. TakeDocumentNumber looks up only ids above 0, so given
  // this one it would take a number from the type's own scheme.
  Strings.append({QStringLiteral("Użytkownika (odręcznie)"), 0});
}

// Reads the counter, formats the number, advances and writes back, all in the caller's
// transaction. A rollback therefore gives the number back together with the document that was to
// carry it. Unlike GetTempNumer it creates no scheme and throws when none fits.
TAppDataModule::TNumberTaken TAppDataModule::TakeDocumentNumber(TDbConnection &c, qint64 NumId,
                                                                int DokTyp,
                                                                const QDateTime &IssueDate)
{
  if (!c.InTransaction())
    throw EDatabaseError(QStringLiteral("Numer dokumentu pobiera się tylko w transakcji."));
  const bool mysql = c.DriverBaseId() == QLatin1String("MySQL");
  // The row stays locked until the transaction ends, so a second program waits here instead of
  // reading the same counter and issuing the same number.
  const QString lock = mysql ? QStringLiteral(" FOR UPDATE") : QString();
  auto find = [&](const QString &where, const TDbParams &params) -> std::optional<TNumerScheme> {
    // SQLite's write lock taken before reading the counter, unless the
    // transaction already wrote.
    if (!mysql && !c.Engine()->HoldsWriteLock())
      c.ExecSQL(QStringLiteral("UPDATE numer SET num_id = num_id WHERE ") + where, params);
    TDbQuery q(&c);
    q.SetSQL(QStringLiteral("SELECT %1 FROM numer WHERE %2 ORDER BY num_id%3")
                 .arg(KSchemeColumns, where, lock));
    for (const auto &[name, value] : params)
      q.Bind(name, value);
    q.Open();
    if (q.Eof())
      return std::nullopt;
    return ReadScheme(q);
  };
  std::optional<TNumerScheme> s;
  // An id that is found is used whatever its type; DokTyp counts only when the id is not above 0
  // or matches no row.
  if (NumId > 0)
    s = find(QStringLiteral("num_id = :i"), {{QStringLiteral("i"), NumId}});
  if (!s)
    s = find(QStringLiteral("dok_typ = :t"), {{QStringLiteral("t"), DokTyp}});
  if (!s)
    throw Exception(QStringLiteral("Nie można wygenerować numeru dokumentu! Brak pasującej "
                                   "numeracji dla tego dokumentu."));
  const QDateTime d = IssueDate.isValid() ? IssueDate : QDateTime::currentDateTime();
  TNumberTaken r;
  // The text must be built before Advance, which moves the counter fields stored below; the other
  // way round it would show the state after this number.
  r.Numer = s->FormatNumer(d);
  r.NumNum = s->Advance(d);
  if (r.NumNum < 0)
    throw Exception(
        QStringLiteral("Nie podano poprawnego numeru. Dokument nie może być wystawiony."));
  // Year and month in one integer: 15 March 2024 gives 2024 * 100 + 3 = 202403, so later months
  // compare greater.
  r.NumRokMies = d.date().year() * 100 + d.date().month();
  r.NumId = s->NumId;
  // Writes only the counter's state; prefix, suffix, size and the reset flags stay as the user set
  // them.
  c.ExecSQL(QStringLiteral("UPDATE numer SET numer = :n, last_month = :lm, last_year = :ly, "
                           "last_month_num = :ln WHERE num_id = :i"),
            {{QStringLiteral("n"), s->Numer},
             {QStringLiteral("lm"), Opt(s->LastMonth)},
             {QStringLiteral("ly"), Opt(s->LastYear)},
             {QStringLiteral("ln"), Opt(s->LastMonthNum)},
             {QStringLiteral("i"), s->NumId}});
  return r;
}
