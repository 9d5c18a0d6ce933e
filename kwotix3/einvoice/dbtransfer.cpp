/*
 * Moves the data of an older DBF database into the current one, which must hold no contractors,
 * contractor groups or goods yet. Transfer checks that, opens the older tables and has
 * RunImportTransaction run TransferAttempt, which copies table after table and ends with two
 * passes over the documents. An attempt may be run again, so its state has to be rebuilt from the
 * start. ShiftKontrId, set before the first attempt, ties contractors, group links and document
 * buyers together, and FStoredInPass1 carries results from the first document pass to the second.
 * Problems go to LogLines, which is also written to a file.
 */
#include "einvoice/dbtransfer.h"

#include "core/appdatamodule.h"
#include "core/appschema.h"
#include "core/columnbounds.h"
#include "core/columntext.h"
#include "core/datetimeconv.h"
#include "core/helpers.h"
#include "core/kwotixdatamodule.h"
#include "core/regsettings.h"
#include "core/storedkeys.h"
#include "core/userfile.h"
#include "documents/doksprzedazy.h"
#include "einvoice/importeddok.h"
#include "platform/dbconnection.h"
#include "platform/dbquery.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QMultiHash>

namespace {

const QString KTransfer = QStringLiteral("Transfer danych");
const QString KDone = QStringLiteral("Tabela zaimportowana.");
// An older entry that the database already has is left out, and said so.
QString KAlreadyThere(const QString &Entry)
{
  return QStringLiteral("Pozycja ") + Entry + QStringLiteral(" już jest w bazie. Pomijam.");
}

// A value of the older table; a blank one becomes Fallback (the target
// column takes no NULL) or NULL when Fallback is null.
QVariant Val(const TKwotixTable &t, int r, const char *c, const QVariant &Fallback = {})
{
  const QVariant v = t.Value(r, QLatin1String(c));
  return v.isNull() ? Fallback : v;
}

// A text of the older table as the columns beside a document's body hold
// it.
QString Txt(const TKwotixTable &t, int r, const char *c)
{
  return ColumnText(t.Text(r, QLatin1String(c)));
}

// The rows of a table by the id in Column (a goods item's names and prices,
// a unit's translations), in file order: one pass instead of one a record.
QMultiHash<double, int> RowsById(const TKwotixTable &t, const QString &Column)
{
  // Filled from the last row to the first because QMultiHash::values returns the latest insertion
  // first. Rows 2, 5 and 9 of one id go in as 9, 5, 2 and come out as 2, 5, 9. A row with a NULL
  // id is left out, so it cannot attach itself to a record whose id is 0.
  QMultiHash<double, int> rows;
  for (int i = t.RecordCount() - 1; i >= 0; --i)
    if (const QVariant v = t.Value(i, Column); !v.isNull())
      rows.insert(v.toDouble(), i);
  return rows;
}

// An older record's number its column cannot hold, named with the record,
// alike on both engines (the server would refuse it in its own words, SQLite
// keep it). Then: what became of it.
QString OutOfBoundsLine(const QString &Record, const QString &Error, const QString &Then)
{
  return QStringLiteral("Pozycja ") + Record + QStringLiteral(": ") + Error + u' ' + Then;
}

const QString KLeftEmpty = QStringLiteral("Pole pozostawiono puste.");
const QString KLeftOut = QStringLiteral("Pominięto ją.");

} // namespace

// Costs a record one field instead of the whole row: a value the column cannot hold is logged and
// comes back as an invalid QVariant, which is bound as NULL. It therefore suits columns that
// accept NULL; where a NULL is no use, LeftOutOfBounds drops the row.
QVariant TDbTransfer::Fitting(const QString &Table, const char *Column, const QVariant &Value,
                              const QString &Source, const QString &Record)
{
  const QString e = ColumnBoundsError(Table, QLatin1String(Column), Value);
  if (e.isEmpty())
    return Value;
  AddLogLine(Source, OutOfBoundsLine(Record, e, KLeftEmpty));
  return QVariant();
}

// Stops at the first value that does not fit, so a record with two bad values gets one log line.
// On true the line already says the record was left out, and the caller has to skip it.
bool TDbTransfer::LeftOutOfBounds(const QString &Table,
                                  std::initializer_list<std::pair<const char *, QVariant>> Values,
                                  const QString &Source, const QString &Record)
{
  for (const auto &[column, value] : Values)
    if (const QString e = ColumnBoundsError(Table, QLatin1String(column), value); !e.isEmpty()) {
      AddLogLine(Source, OutOfBoundsLine(Record, e, KLeftOut));
      return true;
    }
  return false;
}

TDbTransfer::TDbTransfer(TAppDataModule &App, TKwotixDataModule &Older) : FApp(App), FOlder(Older)
{
}

TDbConnection &TDbTransfer::Connection()
{
  return FApp.Connection();
}

// LogLines is the full record that WriteLogFile saves, while OnLogLine passes on the new line
// alone. A listener therefore holds its own copy, which Transfer has to correct through OnLogReset
// when an attempt is repeated.
void TDbTransfer::AddLogLine(const QString &Source, const QString &Text)
{
  const QString line =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
      QStringLiteral(": ") + Source + QStringLiteral(": ") + Text;
  LogLines << line;
  if (OnLogLine)
    OnLogLine(line);
}

// The order matters: ProcessMessages lets the user's cancel arrive, and Terminated is tested right
// after it, so a cancel takes effect before the current record is written. The exception is meant
// to end the whole transfer, so callers must not run Step inside a handler that swallows errors of
// single records.
void TDbTransfer::Step(int Position, int Count, const QString &Status)
{
  if (OnProgress)
    OnProgress(Position, Count);
  if (ProcessMessages)
    ProcessMessages();
  if (Terminated)
    throw Exception(QStringLiteral("Zadanie anulowane przez użytkownika."));
  if (OnStatus)
    OnStatus(Status);
}

// These are the three tables whose older ids are inserted unchanged or merely shifted, so rows
// already there could hold the same ids. Currencies, VAT rates, units, payment forms and numbering
// may exist beforehand, as their copy methods deal with entries they find. With contractors and
// goods present, the message lists "kontrahenci, towary".
QString TDbTransfer::NotEmptyError()
{
  QStringList found;
  for (const auto &[table, what] :
       {std::pair{"kontrahent", "kontrahenci"}, std::pair{"grupa", "grupy kontrahentów"},
        std::pair{"towar", "towary"}})
    if (Connection()
            .ExecSQLScalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)))
            .toLongLong() > 0)
      found << QString::fromUtf8(what);
  if (found.isEmpty())
    return QString();
  return QStringLiteral("Transfer danych jest możliwy tylko do pustej bazy danych, a w bieżącej "
                        "bazie są już %1. Utwórz nową pustą bazę danych i wykonaj transfer w niej. "
                        "Nic nie zostało przeniesione.")
      .arg(found.join(QStringLiteral(", ")));
}

// Standard exceptions from the copying end up as a log line and a false result. Whether it
// succeeded or not, the steps after the first try block still run: the session mode is restored,
// the older database closed and the log written.
bool TDbTransfer::Transfer(const QString &Folder)
{
  LogLines.clear();
  Terminated = false;
  AddLogLine(KTransfer, QStringLiteral("Rozpoczęto."));
  AddLogLine(KTransfer,
             QStringLiteral("Informacje o nieudanych operacjach zostaną podane poniżej. "));
  bool ok = false;
  bool mysql = false;
  QVariant sqlMode;
  try {
    TDbConnection &c = Connection();
    if (const QString e = NotEmptyError(); !e.isEmpty())
      throw Exception(e);
    // The mode is read before an attempt can change it. Each attempt builds its own mode from this
    // saved value, and the same value is put back at the end. If the read fails, sqlMode stays
    // invalid and the restoring step is skipped, as nothing was changed.
    mysql = c.DriverBaseId() == QLatin1String("MySQL");
    if (mysql)
      sqlMode = c.ExecSQLScalar(QStringLiteral("SELECT @@SESSION.sql_mode"));
    FOlder.OpenDataBase(Folder);
    const TKwotixTable &k = FOlder.Table(QStringLiteral("kontrahent.dbf"));
    // When the first older contractor has the id 0, every contractor id moves up by one: 0 becomes
    // 1 and 7 becomes 8. Otherwise the shift is 0. Whatever refers to a contractor must add the
    // same shift, as CopyKontrGrupa and InsertDocument do, or it would point at the neighbouring
    // contractor.
    ShiftKontrId = k.RecordCount() > 0 && k.Value(0, QStringLiteral("ID")) == QVariant(0) ? 1 : 0;
    // The two opening lines are in the log by now, so a restart cuts it back to them. The notice
    // about a restart is added after this mark, so a further restart removes it too and the latest
    // attempt number is the one that remains.
    const qsizetype logMark = LogLines.size();
    RunImportTransaction(
        c, [&] { TransferAttempt(mysql, sqlMode); },
        [&](int Attempt, const QString &Text) {
          // What the broken attempt logged is put back; the rerun logs anew.
          LogLines.resize(logMark);
          // A listener fed by OnLogLine still shows the lines of the broken attempt. It gets the
          // shortened list before the notice below is added; the other way round, the notice would
          // reach it first and then be shown twice or lost.
          if (OnLogReset)
            OnLogReset(LogLines);
          AddLogLine(KTransfer, QStringLiteral("Baza danych była zajęta przez innego użytkownika; "
                                               "transfer rozpoczęto od nowa (próba %1).")
                                    .arg(Attempt));
          if (OnRetry)
            OnRetry(Attempt, Text);
        });
    if (OnProgress)
      OnProgress(1, 1);
    if (OnStatus)
      OnStatus(QStringLiteral("Transferowanie danych zakończone."));
    ok = true;
  } catch (const std::exception &e) {
    if (OnStatus)
      OnStatus(QStringLiteral("Transferowanie danych nie zostało wykonane."));
    AddLogLine(KTransfer, QStringLiteral("Błąd: ") + DbErrorText(e));
  }
  // The time of the import is recorded after a successful copy. This has its own try because the
  // data is already in the database: settings that cannot be saved are logged, and the result
  // stays true.
  if (ok && RegMain) {
    try {
      RegMain->SetDateTime(QStringLiteral("ImportedKW2DbfBase"), kwdt::Now());
      RegMain->Save();
    } catch (const std::exception &e) {
      AddLogLine(KTransfer, QStringLiteral("Błąd: ") + DbErrorText(e));
    }
  }
  // The connection outlives the transfer, so NO_AUTO_VALUE_ON_ZERO must not stay in its session.
  // This is done after failures as well, since an attempt may have set the mode before it broke
  // off.
  if (mysql && sqlMode.isValid()) {
    try {
      Connection().ExecSQL(QStringLiteral("SET SESSION sql_mode = :m"),
                           {{QStringLiteral("m"), sqlMode.toString()}});
    } catch (const std::exception &) {
      // a lost connection takes its session with it
    }
  }
  // Logged before WriteLogFile, as lines added later would not get into the file.
  AddLogLine(KTransfer, QStringLiteral("Zakończono."));
  FOlder.CloseDataBase();
  WriteLogFile();
  return ok;
}

// One full attempt, which may run again after a lock conflict. An exception leaving it abandons
// the attempt, so the copy methods let errors through unless they cost no more than a single
// record.
void TDbTransfer::TransferAttempt(bool MySql, const QVariant &SqlMode)
{
  // The saved mode is extended, not replaced, so the server's other settings stay in force:
  // STRICT_TRANS_TABLES becomes STRICT_TRANS_TABLES,NO_AUTO_VALUE_ON_ZERO. Starting from the saved
  // value also keeps a repeated attempt from adding the word twice.
  TDbConnection &c = Connection();
  // The older ids are stored as they are; on MySQL an id of 0 would
  // otherwise take the next counter value.
  if (MySql && SqlMode.isValid())
    c.ExecSQL(QStringLiteral("SET SESSION sql_mode = CONCAT_WS(',', NULLIF(:m, ''), "
                             "'NO_AUTO_VALUE_ON_ZERO')"),
              {{QStringLiteral("m"), SqlMode.toString()}});
  // Contractors and groups go in before the links that join them. Documents come last, when the
  // contractors their buyers refer to are already stored under their shifted ids.
  CopyKontrahent();
  CopyGrupa();
  CopyKontrGrupa();
  CopyNumer();
  CopyBank();
  CopyWaluta();
  CopyVat();
  CopyUwaga();
  CopyWithTranslations(QStringLiteral("jm.dbf"), QStringLiteral("jml.dbf"),
                       QStringLiteral("Transferowanie jednostek miar. Pozycja: "),
                       QStringLiteral("jm"), QStringLiteral("jml"), QStringLiteral("jm_id"),
                       QStringLiteral("Jednostka miary"));
  AddLogLine(QStringLiteral("Jednostka miary"), KDone);
  CopyWithTranslations(QStringLiteral("platnosc.dbf"), QStringLiteral("platnoscl.dbf"),
                       QStringLiteral("Transferowanie form płatności. Pozycja: "),
                       QStringLiteral("formaplatn"), QStringLiteral("formatplatnl"),
                       QStringLiteral("forma_id"), QStringLiteral("Forma płatności"));
  AddLogLine(QStringLiteral("Forma płatności"), KDone);
  CopyTowar();
  // The first pass takes the records whose GUID and number agree with the document inside them, so
  // these keep their GUIDs. The second takes what is left, and there a document whose GUID is
  // already used by another one gets a new one.
  AddLogLine(QStringLiteral("Dokument"), QStringLiteral("Przebieg I."));
  CopyDokumenty(1);
  AddLogLine(QStringLiteral("Dokument"), QStringLiteral("Przebieg II."));
  CopyDokumenty(2);
  AddLogLine(QStringLiteral("Dokument"), KDone);
}

// The text uses CR LF line ends and UTF-8. A successful save returns from inside the try, so the
// lines after the handler are reached when saving failed; they bypass AddLogLine, and the message
// therefore carries no time or source.
void TDbTransfer::WriteLogFile()
{
  if (LogFileName.isEmpty())
    return;
  QString line;
  try {
    SaveUserFile(LogFileName,
                 (LogLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    return;
  } catch (const Exception &e) {
    line = e.Message();
  }
  // Not in the file, but the window still shows it.
  LogLines << line;
  if (OnLogLine)
    OnLogLine(line);
}

void TDbTransfer::CopyKontrahent()
{
  const TKwotixTable &t = FOlder.Table(QStringLiteral("kontrahent.dbf"));
  TDbQuery q(&Connection());
  q.SetSQL(QStringLiteral(
      "insert into kontrahent (kontr_id, `symbol`, nazwa, adres, nip, osoba, telefon, fax, email, "
      "`data`, rabat, termin, konto, stronawww, uwagi) values (:id, :s, :n, :a, :nip, :o, :t, :f, "
      ":e, :d, :r, :te, :k, :w, :u)"));
  const int n = t.RecordCount();
  if (OnProgress)
    OnProgress(0, n);
  for (int r = 0; r < n; ++r) {
    const QString symbol = Txt(t, r, "SYMBOL");
    Step(r + 1, n, QStringLiteral("Transferowanie kontrahentów. Pozycja: ") + symbol);
    // A missing ID counts as 0 before the shift. With a shift of 1, the older id 0 is stored as 1.
    q.Bind(QStringLiteral("id"), Val(t, r, "ID", 0).toInt() + ShiftKontrId);
    q.Bind(QStringLiteral("s"), Txt(t, r, "SYMBOL"));
    q.Bind(QStringLiteral("n"), Txt(t, r, "NAZWA"));
    q.Bind(QStringLiteral("a"), Txt(t, r, "ADRES"));
    q.Bind(QStringLiteral("nip"), Txt(t, r, "NIP"));
    q.Bind(QStringLiteral("o"), Txt(t, r, "OSOBA"));
    q.Bind(QStringLiteral("t"), Txt(t, r, "TELEFON"));
    q.Bind(QStringLiteral("f"), Txt(t, r, "FAX"));
    q.Bind(QStringLiteral("e"), Txt(t, r, "EMAIL"));
    q.Bind(QStringLiteral("d"), Val(t, r, "DATA"));
    const QString kontrahent = QStringLiteral("Kontrahent");
    // A discount or payment term outside its column's range is logged and stored as NULL, and the
    // contractor is still copied with the rest of its data.
    q.Bind(QStringLiteral("r"),
           Fitting(QStringLiteral("kontrahent"), "rabat", Val(t, r, "RABAT"), kontrahent, symbol));
    q.Bind(QStringLiteral("te"), Fitting(QStringLiteral("kontrahent"), "termin",
                                         Val(t, r, "TERMIN"), kontrahent, symbol));
    q.Bind(QStringLiteral("k"), Txt(t, r, "KONTO"));
    q.Bind(QStringLiteral("w"), Txt(t, r, "STRONAWWW"));
    q.Bind(QStringLiteral("u"), Txt(t, r, "UWAGI"));
    q.Execute();
  }
  AddLogLine(QStringLiteral("Kontrahent"), KDone);
}

void TDbTransfer::CopyGrupa()
{
  const TKwotixTable &t = FOlder.Table(QStringLiteral("grupa.dbf"));
  TDbQuery q(&Connection());
  q.SetSQL(QStringLiteral(
      "insert into grupa (grupa_id, nazwa, uwagi, `data`) values (:id, :n, :u, :d)"));
  const int n = t.RecordCount();
  if (OnProgress)
    OnProgress(0, n);
  for (int r = 0; r < n; ++r) {
    Step(r + 1, n,
         QStringLiteral("Transferowanie grup kontrahentów. Pozycja: ") + Txt(t, r, "NAZWA"));
    // The remark is fetched as raw bytes so that a NULL field can be told from an empty text: NULL
    // gives a null array and stays NULL, while an empty remark is stored as text. This is why
    // isNull is tested and not isEmpty.
    const QByteArray uwagi = t.Value(r, QStringLiteral("UWAGI")).toByteArray();
    // Group ids are kept without a shift, and CopyKontrGrupa relies on that when it copies GRUP_ID
    // as it stands.
    q.Bind(QStringLiteral("id"), Val(t, r, "ID", 0));
    q.Bind(QStringLiteral("n"), Txt(t, r, "NAZWA"));
    q.Bind(QStringLiteral("u"),
           uwagi.isNull() ? QVariant() : QVariant(ColumnText(t.DecodeText(uwagi))));
    // The table keeps a date for every group; one the older table lacks is
    // the day the group arrived.
    q.Bind(QStringLiteral("d"), Val(t, r, "DATA", QDate::currentDate()));
    q.Execute();
  }
  AddLogLine(QStringLiteral("Grupa kontrahentów"), KDone);
}

void TDbTransfer::CopyKontrGrupa()
{
  const TKwotixTable &t = FOlder.Table(QStringLiteral("kontr_gr.dbf"));
  TDbQuery q(&Connection());
  q.SetSQL(QStringLiteral("insert into kontr_gr (grup_id, kontr_id) values (:g, :k)"));
  const int n = t.RecordCount();
  if (OnProgress)
    OnProgress(0, n);
  for (int r = 0; r < n; ++r) {
    Step(r + 1, n,
         QStringLiteral("Transferowanie grup kontrahentów. Powiązanie: ") + QString::number(r + 1));
    q.Bind(QStringLiteral("g"), Val(t, r, "GRUP_ID", 0));
    // The shift must equal the one CopyKontrahent used. With a shift of 1, a link to contractor 4
    // is stored as a link to 5, the id that contractor now has.
    q.Bind(QStringLiteral("k"), Val(t, r, "KONTR_ID", 0).toInt() + ShiftKontrId);
    q.Execute();
  }
  AddLogLine(QStringLiteral("Powiązanie kontrahenta z grupą"), KDone);
}

void TDbTransfer::CopyNumer()
{
  const TKwotixTable &t = FOlder.Table(QStringLiteral("numer.dbf"));
  TDbConnection &c = Connection();
  const int n = t.RecordCount();
  if (OnProgress)
    OnProgress(0, n);
  for (int r = 0; r < n; ++r) {
    Step(r + 1, n,
         QStringLiteral("Transferowanie numeracji. ID: ") + Val(t, r, "ID", 0).toString());
    const int typ = Val(t, r, "DOK_TYP", 0).toInt();
    // A document type that already has a numbering row gets that row overwritten, the one with the
    // lowest num_id if there are several. With no such row min() yields NULL, which leads to the
    // insert below. Two older records of one positive type therefore end in one row holding the
    // later record's values. Types of 0 or less are not looked up and are inserted.
    const QVariant existing =
        typ > 0
            ? c.ExecSQLScalar(QStringLiteral("select min(num_id) from numer where dok_typ = :t"),
                              {{QStringLiteral("t"), typ}})
            : QVariant();
    // Both statements share these parameters, and the update adds the row's id. The last month,
    // year and number may stay NULL, while the other numbers and flags fall back to 0 or false.
    TDbParams p{{QStringLiteral("t"), typ},
                {QStringLiteral("n"), Val(t, r, "NUMER", 0)},
                {QStringLiteral("s"), Val(t, r, "SIZE", 0)},
                {QStringLiteral("rm"), Val(t, r, "RESET_MONTH", false)},
                {QStringLiteral("ry"), Val(t, r, "RESET_YEAR", false)},
                {QStringLiteral("lm"), Val(t, r, "LAST_MONTH")},
                {QStringLiteral("ly"), Val(t, r, "LAST_YEAR")},
                {QStringLiteral("lmn"), Val(t, r, "LAST_MONTH_NUM")},
                {QStringLiteral("p"), Txt(t, r, "PREFIX")},
                {QStringLiteral("sf"), Txt(t, r, "SUFIX")}};
    if (!existing.isNull()) {
      p.append({QStringLiteral("id"), existing});
      c.ExecSQL(
          QStringLiteral("update numer set dok_typ = :t, numer = :n, size = :s, reset_month "
                         "= :rm, reset_year = :ry, last_month = :lm, last_year = :ly, "
                         "last_month_num = :lmn, prefix = :p, sufix = :sf where num_id = :id"),
          p);
    } else {
      c.ExecSQL(QStringLiteral("insert into numer (dok_typ, numer, size, reset_month, reset_year, "
                               "last_month, last_year, last_month_num, prefix, sufix) values (:t, "
                               ":n, :s, :rm, :ry, :lm, :ly, :lmn, :p, :sf)"),
                p);
    }
  }
  FApp.AutoUpdateEmptySymbolsInTableNumer(c);
  AddLogLine(QStringLiteral("Numeracja"), KDone);
}

void TDbTransfer::CopyBank()
{
  const TKwotixTable &t = FOlder.Table(QStringLiteral("bank.dbf"));
  TDbQuery q(&Connection());
  // The insert names no id, so accounts are numbered by the new database and the older id is
  // dropped.
  q.SetSQL(QStringLiteral("insert into bank (nazwa, bank, konto) values (:n, :b, :k)"));
  const int n = t.RecordCount();
  if (OnProgress)
    OnProgress(0, n);
  for (int r = 0; r < n; ++r) {
    Step(r + 1, n, QStringLiteral("Transferowanie kont bankowych. Pozycja: ") + Txt(t, r, "NAZWA"));
    q.Bind(QStringLiteral("n"), Txt(t, r, "NAZWA"));
    q.Bind(QStringLiteral("b"), Txt(t, r, "BANK"));
    q.Bind(QStringLiteral("k"), Txt(t, r, "KONTO"));
    q.Execute();
  }
  AddLogLine(QStringLiteral("Konto"), KDone);
}

void TDbTransfer::CopyWaluta()
{
  const TKwotixTable &t = FOlder.Table(QStringLiteral("waluta.dbf"));
  TDbConnection &c = Connection();
  const int n = t.RecordCount();
  if (OnProgress)
    OnProgress(0, n);
  for (int r = 0; r < n; ++r) {
    const QString code = Txt(t, r, "OZNACZENIE");
    Step(r + 1, n, QStringLiteral("Transferowanie walut. Pozycja: ") + code);
    // Compared as the code's key on MariaDB compares, on both engines.
    if (StoredDictionaryEntry(c, QStringLiteral("waluta"), QStringLiteral("oznaczenie"), code)) {
      AddLogLine(QStringLiteral("Waluta"), KAlreadyThere(code));
      continue;
    }
    // The parameter :o appears twice, so the currency code also serves as the currency's name. An
    // entry skipped above keeps the formatting the database already has for it.
    c.ExecSQL(QStringLiteral("insert into waluta (oznaczenie, nazwa, `symbol`, format, negformat, "
                             "thousandsep, decimalsep) values (:o, :o, :s, :f, :nf, :ts, :ds)"),
              {{QStringLiteral("o"), code},
               {QStringLiteral("s"), Txt(t, r, "SYMBOL")},
               {QStringLiteral("f"), Val(t, r, "FORMAT", 0)},
               {QStringLiteral("nf"), Val(t, r, "NEGFORMAT", 0)},
               {QStringLiteral("ts"), Txt(t, r, "THOUSANDSEP")},
               {QStringLiteral("ds"), Txt(t, r, "DECIMALSEP")}});
  }
  AddLogLine(QStringLiteral("Waluta"), KDone);
}

void TDbTransfer::CopyVat()
{
  const TKwotixTable &t = FOlder.Table(QStringLiteral("vat.dbf"));
  TDbConnection &c = Connection();
  const int n = t.RecordCount();
  if (OnProgress)
    OnProgress(0, n);
  for (int r = 0; r < n; ++r) {
    Step(r + 1, n, QStringLiteral("Transferowanie stawek vat. Pozycja: ") + Txt(t, r, "SKROT"));
    // A blank rate is taken as 0 and then checked and compared like any other.
    const double stawka = Val(t, r, "STAWKA", 0.0).toDouble();
    if (LeftOutOfBounds(QStringLiteral("vat"), {{"stawka", stawka}}, QStringLiteral("Stawka VAT"),
                        Txt(t, r, "SKROT")))
      continue;
    // Stored as a float on one engine and a decimal on the other.
    if (c.ExecSQLScalar(QStringLiteral("select count(*) from vat where abs(stawka - :s) < 0.00005"),
                        {{QStringLiteral("s"), stawka}})
            .toInt() > 0) {
      // Reached when a stored rate differs by less than 0.00005: 0.23 matches 0.2300001 but not
      // 0.2301. Rates inserted earlier in this loop count too, so of two equal older rates the
      // first is kept.
      AddLogLine(QStringLiteral("Stawka VAT"), KAlreadyThere(Txt(t, r, "SKROT")));
      continue;
    }
    c.ExecSQL(
        QStringLiteral("insert into vat (stawka, skrot, opis, enabled) values (:s, :k, :o, :e)"),
        {{QStringLiteral("s"), stawka},
         {QStringLiteral("k"), Txt(t, r, "SKROT")},
         {QStringLiteral("o"), Txt(t, r, "OPIS")},
         {QStringLiteral("e"), true}});
  }
  AddLogLine(QStringLiteral("Stawka VAT"), KDone);
}

void TDbTransfer::CopyUwaga()
{
  const TKwotixTable &t = FOlder.Table(QStringLiteral("uwaga.dbf"));
  TDbQuery q(&Connection());
  q.SetSQL(QStringLiteral("insert into uwaga (typ, tekst, `symbol`) values (:t, :x, :s)"));
  const int n = t.RecordCount();
  if (OnProgress)
    OnProgress(0, n);
  for (int r = 0; r < n; ++r) {
    const QString tekst = Txt(t, r, "TEKST");
    // The symbol is made from at most the first 30 characters of the text. The dots are added to
    // shorter texts as well, so "Termin 14 dni" becomes "Termin 14 dni...".
    const QString symbol = ColumnText(LeftChars(tekst, 30)) + QStringLiteral("...");
    Step(r + 1, n, QStringLiteral("Transferowanie uwag. Pozycja: ") + symbol);
    q.Bind(QStringLiteral("t"), Val(t, r, "TYP", 0));
    q.Bind(QStringLiteral("x"), tekst);
    q.Bind(QStringLiteral("s"), symbol);
    q.Execute();
  }
  AddLogLine(QStringLiteral("Uwaga"), KDone);
}

// Copies a dictionary and its translations, giving entries new ids and moving the translations
// over to them. The done line is left to the caller. Entries are told apart by their text, and one
// the database already has is skipped together with its older translations.
void TDbTransfer::CopyWithTranslations(const QString &Older, const QString &OlderL,
                                       const QString &Status, const QString &Table,
                                       const QString &TableL, const QString &Key,
                                       const QString &LogSource)
{
  const TKwotixTable &t = FOlder.Table(Older);
  const TKwotixTable &tl = FOlder.Table(OlderL);
  TDbConnection &c = Connection();
  const int n = t.RecordCount();
  if (OnProgress)
    OnProgress(0, n);
  // Table and column names are the program's own.
  const QMultiHash<double, int> translations = RowsById(tl, QStringLiteral("ID"));
  const QString exists = QStringLiteral("select count(*) from %1 where tekst = :t").arg(Table);
  const QString insert = QStringLiteral("insert into %1 (tekst) values (:t)").arg(Table);
  const QString insertL =
      QStringLiteral("insert into %1 (%2, jezyk, tekst) values (:id, :j, :t)").arg(TableL, Key);
  for (int r = 0; r < n; ++r) {
    const QString tekst = Txt(t, r, "TEKST");
    Step(r + 1, n, Status + tekst);
    if (c.ExecSQLScalar(exists, {{QStringLiteral("t"), tekst}}).toInt() > 0) {
      AddLogLine(LogSource, KAlreadyThere(tekst));
      continue;
    }
    TDbQuery ins(&c);
    ins.SetSQL(insert);
    ins.Bind(QStringLiteral("t"), tekst);
    ins.Execute();
    // Translations are found by the older id and stored under the new one: if entry 3 is inserted
    // as 12, the rows with ID 3 go in with 12. The id must be read before another insert is made
    // on this connection.
    const qint64 newId = ins.LastInsertId();
    // Read without a fallback on purpose. A missing id replaced by 0 would pick up the
    // translations of the entry whose id really is 0.
    const QVariant oldId = t.Value(r, QStringLiteral("ID"));
    for (const int l : oldId.isNull() ? QList<int>() : translations.values(oldId.toDouble()))
      c.ExecSQL(insertL, {{QStringLiteral("id"), newId},
                          {QStringLiteral("j"), Txt(tl, l, "JEZYK")},
                          {QStringLiteral("t"), Txt(tl, l, "TEKST")}});
  }
}

void TDbTransfer::CopyTowar()
{
  const TKwotixTable &t = FOlder.Table(QStringLiteral("towar.dbf"));
  const TKwotixTable &tn = FOlder.Table(QStringLiteral("tow_nazwa.dbf"));
  const TKwotixTable &tc = FOlder.Table(QStringLiteral("tow_cena.dbf"));
  TDbConnection &c = Connection();
  const QString noName = QStringLiteral("<bez nazwy>");
  TDbQuery q(&c), qn(&c), qc(&c);
  q.SetSQL(QStringLiteral("insert into towar (towar_id, `data`, ilosc, `limit`, `symbol`, nazwa, "
                          "pkwiu, jm) values (:id, :d, :i, :l, :s, :n, :p, :jm)"));
  qn.SetSQL(QStringLiteral("insert into tow_nazwa (towar_id, jezyk, nazwa) values (:id, :j, :n)"));
  qc.SetSQL(QStringLiteral("insert into tow_cena (towar_id, jestbrutto, cena, waluta, stawkavat, "
                           "opis) values (:id, :b, :c, :w, :v, :o)"));
  const QMultiHash<double, int> names = RowsById(tn, QStringLiteral("TOWID")),
                                prices = RowsById(tc, QStringLiteral("TOWID"));
  const int n = t.RecordCount();
  if (OnProgress)
    OnProgress(0, n);
  for (int r = 0; r < n; ++r) {
    const QString symbol = Txt(t, r, "SYMBOL");
    Step(r + 1, n, QStringLiteral("Transferowanie towarów. Pozycja: ") + symbol);
    // Goods keep their older id, and the same value finds their names and prices and is stored
    // with them. An id of 0 is possible here and relies on the session mode set in
    // TransferAttempt.
    const QVariant id = Val(t, r, "ID", 0);
    const QString nazwa = Txt(t, r, "NAZWA");
    const QString towar = QStringLiteral("Towar");
    q.Bind(QStringLiteral("id"), id);
    q.Bind(QStringLiteral("d"), Val(t, r, "DATA"));
    q.Bind(QStringLiteral("i"),
           Fitting(QStringLiteral("towar"), "ilosc", Val(t, r, "ILOSC"), towar, symbol));
    q.Bind(QStringLiteral("l"),
           Fitting(QStringLiteral("towar"), "limit", Val(t, r, "LIMIT"), towar, symbol));
    q.Bind(QStringLiteral("s"), symbol);
    // An empty name is replaced by the placeholder, here and for the translated names below.
    q.Bind(QStringLiteral("n"), nazwa.isEmpty() ? noName : nazwa);
    q.Bind(QStringLiteral("p"), Txt(t, r, "PKWIU"));
    q.Bind(QStringLiteral("jm"), Txt(t, r, "JM"));
    q.Execute();
    for (const int i : names.values(id.toDouble())) {
      const QString nn = Txt(tn, i, "NAZWA");
      qn.Bind(QStringLiteral("id"), id);
      qn.Bind(QStringLiteral("j"), Txt(tn, i, "JEZYK"));
      qn.Bind(QStringLiteral("n"), nn.isEmpty() ? noName : nn);
      qn.Execute();
    }
    for (const int i : prices.values(id.toDouble())) {
      // Blank prices and rates become 0, so they pass the range check as numbers and the row is
      // kept with zeros.
      const QVariant cena = Val(tc, i, "CENA", 0.0), stawka = Val(tc, i, "STAWKAVAT", 0.0);
      // A price its columns cannot hold is left out (the goods keep the others).
      if (LeftOutOfBounds(QStringLiteral("tow_cena"), {{"cena", cena}, {"stawkavat", stawka}},
                          QStringLiteral("Cena towaru"), symbol))
        continue;
      qc.Bind(QStringLiteral("id"), id);
      qc.Bind(QStringLiteral("b"), Val(tc, i, "JESTBRUTTO", false));
      qc.Bind(QStringLiteral("c"), ColumnNumber(QStringLiteral("tow_cena"), QStringLiteral("cena"),
                                                Currency::FromDouble(cena.toDouble())));
      qc.Bind(QStringLiteral("w"), Txt(tc, i, "WALUTA"));
      qc.Bind(QStringLiteral("v"), stawka);
      qc.Bind(QStringLiteral("o"), Txt(tc, i, "OPIS"));
      qc.Execute();
    }
  }
  AddLogLine(QStringLiteral("Towar"), KDone);
}

// A record that cannot be stored is logged and the loop goes on. One refused in the first pass is
// tried again in the second under looser rules, so an error line from the first pass does not mean
// that the document is missing in the end.
void TDbTransfer::CopyDokumenty(int Pass)
{
  const TKwotixTable &t = FOlder.Table(QStringLiteral("dokument.dbf"));
  TDbConnection &c = Connection();
  const int n = t.RecordCount();
  if (OnProgress)
    OnProgress(0, n);
  // The second pass has nothing to do for a record the first one stored
  // (its document is found by its GUID with its number): it is not read again.
  if (Pass == 1)
    FStoredInPass1.assign(size_t(n), false);
  for (int r = 0; r < n; ++r) {
    const QString numer = Txt(t, r, "NUMER");
    // Stands outside the try below, so a cancel ends the transfer instead of being logged as one
    // bad document.
    Step(r + 1, n, QStringLiteral("Transferowanie dokumentów. Pozycja: ") + numer);
    if (Pass == 2 && FStoredInPass1[size_t(r)])
      continue;
    const QString prefix = Val(t, r, "ID", 0).toString() + QStringLiteral(": Dokument [") + numer +
                           QStringLiteral("]: ");
    try {
      // QBuffer works on this array without owning it, so blob must live until the document has
      // been read.
      QByteArray blob = t.Value(r, QStringLiteral("FILEBLOB")).toByteArray();
      QBuffer buf(&blob);
      buf.open(QIODevice::ReadOnly);
      DokLoader.OpenFromDbfStyleStream(buf);
      TDokument *dok = DokLoader.Dok();
      CleanImportedTexts(*dok);
      const QString guid = Txt(t, r, "GUID");
      // Whether the record names the document's GUID, before one is given.
      bool sameGuid = dok->GUID() == guid;
      // The throw goes to the handler at the end of this loop. The record's flag stays false,
      // which is what hands it to the second pass.
      if (Pass == 1 && !sameGuid)
        throw EDbTransferError(QStringLiteral("Nieprawidłowa pozycja. GUID niezgodny."));
      const bool guidGiven = FillImportGuid(*dok);
      // Yields an invalid QVariant when no stored document has the GUID, and the stored number
      // otherwise. Test it with isValid: a document stored with a blank number still holds its
      // GUID, but isNull could report it as absent.
      const auto storedNumer = [&c](const QString &g) {
        const std::optional<QString> n = StoredDokNumberByGuid(c, g);
        return n ? QVariant(*n) : QVariant();
      };
      // Looked up after FillImportGuid, so a GUID given just now is checked as well.
      const QVariant stored = storedNumer(dok->GUID());
      QString note;
      bool inserted = false;
      if (Pass == 1) {
        if (dok->Numer() != numer)
          throw EDbTransferError(QStringLiteral("Nieprawidłowa pozycja. Numer niezgodny."));
        if (stored.isValid())
          throw EDbTransferError(
              QStringLiteral("Dokument o takim GUID już jest w bazie. Pomijam."));
        // In the second pass a free GUID means a plain insert. A GUID held by a document with the
        // same number means that it is already there, and nothing is stored or logged. If "FV 5"
        // finds its GUID held by "FV 2", it gets a derived GUID, and is refused if that one is
        // taken too.
        inserted = true;
      } else if (stored.isValid()) {
        if (stored.toString() != dok->Numer()) {
          // Another document holds its GUID: it gets one derived from its
          // own data, the same in every transfer, and the log says so.
          const QString taken = dok->GUID();
          dok->SetGUID(DerivedImportGuid(*dok));
          if (storedNumer(dok->GUID()).isValid())
            throw EDbTransferError(
                QStringLiteral("Dokument o takim GUID już jest w bazie. Pomijam."));
          note = QStringLiteral(" GUID %1 ma już dokument %2. Nadano GUID: %3.")
                     .arg(taken, stored.toString(), dok->GUID());
          // The record's GUID no longer names this document, so InsertDocument will not take the
          // unpaid remainder from the record.
          sameGuid = false;
          inserted = true;
        }
      } else {
        inserted = true;
      }
      if (inserted) {
        // The flag is set after the insert has returned, so a document whose insert failed gets
        // another try in the second pass.
        InsertDocument(t, r, sameGuid);
        if (Pass == 1)
          FStoredInPass1[size_t(r)] = true;
        note = ImportedDokNote(*dok, guidGiven) + note;
        if (!note.isEmpty())
          AddLogLine(QStringLiteral("Dokument"), prefix + note.trimmed());
      }
    } catch (const std::exception &e) {
      // A lock conflict concerns the whole attempt, not this document. It is passed on so that
      // RunImportTransaction can start over; handled here, it would leave the document out for no
      // fault of its own.
      if (IsLockConflictError(c, e))
        throw;
      AddLogLine(QStringLiteral("AppDataModule"),
                 prefix + QStringLiteral(". Błąd: ") + DbErrorText(e));
    }
  }
}

void TDbTransfer::InsertDocument(const TKwotixTable &t, int r, bool SameGuid)
{
  // Buyer and remainder are filled in for sales documents. Other kinds are inserted with the row's
  // default values.
  auto *dok = dynamic_cast<TDokSprzedazy *>(DokLoader.Dok());
  TImportedDokRow row;
  if (dok) {
    // Buyers moved up with the contractors; a document without one has none.
    const int32_t buyer = dok->Nabywca().ID();
    if (buyer >= 0) {
      // The document's own buyer and the row beside it get the same shifted id, so the two agree.
      // With a shift of 1, buyer 0 becomes 1, while a negative id, which stands for no buyer, is
      // left alone.
      dok->Nabywca().SetID(buyer + ShiftKontrId);
      row.KontrId = buyer + ShiftKontrId;
    }
    if (SameGuid)
      row.PozDoZapl = TableRemainder(t.Value(r, QStringLiteral("POZDOZAPL")));
  }
  InsertImportedDok(Connection(), &FApp, DokLoader, row, true);
}
