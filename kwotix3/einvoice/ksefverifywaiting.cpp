// The console's "Zweryfikuj oczekujące dokumenty": KSeF numbers of sent
// documents that still wait for one.
#include "core/datetimeconv.h"
#include "core/exception.h"
#include "core/pathtool.h"
#include "core/userfile.h"
#include "documents/doktypes.h"
#include "docwindows/dokstore.h"
#include "einvoice/ksefclient.h"
#include "platform/dbconnection.h"
#include "platform/dblockretry.h"
#include "platform/dbquery.h"
#include "shell/messagedlg.h"

namespace {

// A copy of the fields needed, so that the query can be closed before the loop talks to govlink
// and writes to the same table.
struct TWaitingRow
{
  int DokId = 0;
  int DokTyp = 0;
  QString Numer, InvRef, SesRef, KsefNr;
};

QList<TWaitingRow> ReadWaiting(TDbConnection &c, const QDate &from, const QDate &to)
{
  TDbQuery q(&c);
  // Both ends of the period are included. The test for null lets an empty ksef_invref through, and
  // ksef_sesref is not tested at all; VerifyWaiting drops such rows.
  q.SetSQL(QStringLiteral("select * from dokument where (ksef_nr is null or ksef_nr = '') and "
                          "ksef_invref is not null and datawyst >= :od and datawyst <= :do "
                          "order by datawyst"));
  q.Bind(QStringLiteral("od"), from);
  q.Bind(QStringLiteral("do"), to);
  q.Open();
  QList<TWaitingRow> rows;
  for (; !q.Eof(); q.Next())
    rows.append({q.Field(QStringLiteral("dok_id")).toInt(),
                 q.Field(QStringLiteral("dok_typ")).toInt(),
                 q.Field(QStringLiteral("numer")).toString(),
                 q.Field(QStringLiteral("ksef_invref")).toString(),
                 q.Field(QStringLiteral("ksef_sesref")).toString(),
                 q.Field(QStringLiteral("ksef_nr")).toString()});
  q.Close();
  return rows;
}

// Writes the number, hash and date of one invoice in a transaction of its own, so each stored row
// stands even if a later one fails. The notice of change is outside the lambda and goes out after
// the transaction.
void Store(TDbConnection &c, const TWaitingRow &row, const TKsefInvoiceInfo &inv)
{
  RunRetryingTransaction(c, [&] {
    c.ExecSQL(QStringLiteral("update dokument set ksef_nr = :nr, ksef_invhash = :h, ksef_invdate = "
                             ":d where dok_id = :id"),
              {{QStringLiteral("nr"), inv.ksefNumber},
               {QStringLiteral("h"), inv.invoiceHashURLB64},
               {QStringLiteral("d"), kwdt::ToQDate(inv.invoicingDate)},
               {QStringLiteral("id"), row.DokId}});
  });
  TDokChanges::Notify();
}

} // namespace

// Asks govlink for the status of each waiting document and sorts the answers: a failed query is
// shown at once, a document still without a number is listed, and one with a number is stored and
// listed with it. The summary, the log file and the return to page 0 are in finish, which runs on
// success and on an exception alike.
void TKsefClient::VerifyWaiting(TDbConnection &Connection)
{
  Page(1);
  if (Hooks.SetBusy)
    Hooks.SetBusy(true);
  QStringList lines;
  int verified = 0;
  // One reading of the clock serves the period and the log's name, so the two agree even around
  // midnight.
  const QDateTime now = Now();
  const QDate today = now.date();

  // Captures by reference, so it reports whatever lines and verified hold when it is called, even
  // after a run cut short.
  auto finish = [&] {
    if (lines.isEmpty()) {
      MessageDlgs().bsMessageDlg(QStringLiteral("Nie znaleziono dokumentów do zweryfikowania."),
                                 TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, KCaption);
    } else {
      const QString list = lines.join(QLatin1Char('\n'));
      // With at least one success the list mixes both kinds: entries with a KSeF number and
      // entries with the document's name alone.
      if (verified > 0)
        MessageDlgs().bsMessageDlg(
            QStringLiteral("Zostały zweryfikowane %1 spośród %2 dokumentów. Uzyskano Numery KSeF "
                           "dla niektórych dokumentów zgodnie z listą:\n\n")
                    .arg(verified)
                    .arg(lines.size()) +
                list,
            TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, KCaption);
      else
        MessageDlgs().bsMessageDlg(
            QStringLiteral("Podjęto próbę zweryfikowania %1dokumentów. Poniżej lista dokumentów, "
                           "które nie otrzymały numerów KSeF. Spróbuj ponowić za chwilę.\n\n")
                    .arg(lines.size()) +
                list,
            TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK}, KCaption);
      const QString file = PathTool().MakeFileName(
          PathTool().LocalAppData() + QStringLiteral("logs"),
          QStringLiteral("dok_nrksef_") + now.toString(QStringLiteral("yyyyMMdd_HHmm")),
          QStringLiteral(".txt"), true);
      try {
        SaveUserFile(file, (list + QLatin1Char('\n')).toUtf8());
      } catch (const Exception &) {
        // The list was shown; a log that cannot be kept does not stop the run.
      }
    }
    Page(0);
    if (Hooks.SetBusy)
      Hooks.SetBusy(false);
  };

  try {
    const QList<TWaitingRow> rows = ReadWaiting(Connection, VerifyPeriodStart(today), today);
    // The rows come sorted by ascending issue date, so walking backwards asks about the newest
    // documents first.
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
      const TWaitingRow &row = rows[i];
      if (row.InvRef.isEmpty() || row.SesRef.isEmpty() || !row.KsefNr.isEmpty())
        continue;
      // Only reference numbers of the service's form go to govlink.
      if (!IsReferenceNumber(row.SesRef) || !IsReferenceNumber(row.InvRef))
        Refuse(QStringLiteral("invoicestatus"),
               QStringLiteral("Nieprawidłowy numer referencyjny w bazie danych: \"%1\", \"%2\".")
                   .arg(row.SesRef, row.InvRef));
      else
        RunClientCommand({QStringLiteral("invoicestatus"), QStringLiteral("-s"), row.SesRef,
                          QStringLiteral("-i"), row.InvRef});
      // Looked at after either branch above, so a refused reference number and a failed command
      // are reported in the same way.
      const TKsefResponse &r = Parser().Response;
      if (r.Status != QLatin1String("ok")) {
        MessageDlgs().bsMessageDlg(
            QStringLiteral("Nie udało się pobrać z KSeF informacji o dokumencie %1 (ID: %2). "
                           "Wystąpił błąd. ")
                    .arg(row.Numer, QString::number(row.DokId)) +
                r.Error,
            TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, KCaption);
        // A failed query adds nothing to lines, so the document is not in the summary's total
        // either.
        continue;
      }
      // An "ok" answer without invoices becomes an empty record, which the next test treats as a
      // document still waiting.
      const TKsefInvoiceInfo inv =
          Parser().Invoices.isEmpty() ? TKsefInvoiceInfo{} : Parser().Invoices.first();
      if (inv.ksefNumber.isEmpty()) {
        lines << DokTypeName(row.DokTyp) + QLatin1Char(' ') + row.Numer;
        continue;
      }
      // Checked before Store, so a number that belongs to another document is never written. It
      // ends the whole run, but rows stored earlier keep their numbers.
      if (inv.invoiceNumber != row.Numer)
        throw Exception(QStringLiteral("Numer dokumentu jest niezgodny. Taka sytuacja nie powinna "
                                       "mieć miejsca. \n") +
                        inv.invoiceNumber + QStringLiteral(" <> ") + row.Numer);
      Store(Connection, row, inv);
      // Counted after Store returns, so a write that raises is not reported as verified.
      ++verified;
      lines << DokTypeName(row.DokTyp) + QLatin1Char(' ') + row.Numer + QStringLiteral(". ") +
                   kwdt::DateTimeText(inv.acquisitionDate) + QStringLiteral(". NrKsef: ") +
                   inv.ksefNumber;
    }
  } catch (...) {
    // The user gets the summary of what was done before the exception goes on to the caller.
    finish();
    throw;
  }
  finish();
}
