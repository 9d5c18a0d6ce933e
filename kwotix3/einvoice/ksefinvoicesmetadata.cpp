/*
 * Downloads lists of KSeF invoice metadata page by page through the command client and stores them
 * in the ksef_invoices table. A refresh checks the login, then finds the newest stored invoicing
 * date for one subject type and walks from shortly before it up to the present in time windows.
 * Each page is checked against the column limits as a whole and then inserted in a transaction of
 * its own, so pages stored before a failure remain. The start of the next download is read back
 * from the stored rows, which is why the order of storing and the subject type written to each row
 * matter. Overlapping periods are expected, and the insert passes over rows already present.
 */
#include "einvoice/ksefinvoicesmetadata.h"

#include "core/columnbounds.h"
#include "core/datetimeconv.h"
#include "core/exception.h"
#include "einvoice/ksefclient.h"
#include "platform/dblockretry.h"
#include "platform/dbquery.h"
#include "shell/messagedlg.h"

#include <utility>

// Builds the JSON text by hand, one UTF-16 unit at a time: the items a"b and c give ["a\"b","c"].
// An empty list gives [], and an empty item stays as "" so that positions are kept.
QString KsefJsonArray(const QList<QString> &Items)
{
  QString r = QStringLiteral("[");
  for (qsizetype i = 0; i < Items.size(); ++i) {
    if (i > 0)
      r += QLatin1Char(',');
    r += QLatin1Char('"');
    for (const QChar c : Items[i]) {
      switch (c.unicode()) {
      case '"':
        r += QStringLiteral("\\\"");
        break;
      case '\\':
        r += QStringLiteral("\\\\");
        break;
      case '\b':
        r += QStringLiteral("\\b");
        break;
      case '\f':
        r += QStringLiteral("\\f");
        break;
      case '\n':
        r += QStringLiteral("\\n");
        break;
      case '\r':
        r += QStringLiteral("\\r");
        break;
      case '\t':
        r += QStringLiteral("\\t");
        break;
      default:
        if (c.unicode() < 0x20)
          r += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
          r += c;
      }
    }
    r += QLatin1Char('"');
  }
  return r + QLatin1Char(']');
}

QString KsefJsonArray(const QList<int32_t> &Items)
{
  // Numbers need neither quotes nor escapes: 1 and 4 give [1,4], an empty list [].
  QStringList parts;
  for (int32_t v : Items)
    parts << QString::number(v);
  return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Keeps the instant but writes its UTC offset explicitly, as in 2025-03-01T10:15:30+01:00. Without
// the conversion Qt::ISODate would print a local time with no offset, leaving its meaning to the
// reader. Fractions of a second are cut, not rounded.
QString KsefCommandDateTime(const QDateTime &Time)
{
  QDateTime t = Time.toOffsetFromUtc(Time.offsetFromUtc());
  t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
  return t.toString(Qt::ISODate);
}

namespace {

// Each name serves both as the column and, after a colon, as its placeholder, so every entry needs
// a Bind of the same name in StoreKsefInvoicesMetadata. A column added here without one would
// leave its placeholder without a value.
const QString KColumns[] = {"acquisition_date",
                            "authorized_subject_name",
                            "authorized_subject_nip",
                            "authorized_subject_role",
                            "buyer_identifier_type",
                            "buyer_identifier_value",
                            "buyer_name",
                            "currency",
                            "form_code_schema_version",
                            "form_code_system_code",
                            "form_code_value",
                            "gross_amount",
                            "has_attachment",
                            "hash_of_corrected_invoice",
                            "invoice_hash",
                            "invoice_number",
                            "invoice_type",
                            "invoicing_date",
                            "invoicing_mode",
                            "is_self_invoicing",
                            "issue_date",
                            "ksef_number",
                            "net_amount",
                            "permanent_storage_date",
                            "seller_name",
                            "seller_nip",
                            "third_subject_identifier_types",
                            "third_subject_identifier_values",
                            "third_subject_names",
                            "third_subject_roles",
                            "vat_amount",
                            "subject_type"};

// A null that still carries the text type, unlike a default QVariant, which has no type at all.
QVariant NullText()
{
  return QVariant(QMetaType::fromType<QString>());
}

// Text of blanks alone counts as missing; any other text is kept as it came, outer blanks
// included.
QVariant TextOrNull(const QString &s)
{
  return s.trimmed().isEmpty() ? NullText() : QVariant(s);
}

// An empty list is stored as NULL, never as []. The element type picks the quoted or the numeric
// form of KsefJsonArray.
template <class T> QVariant ArrayOrNull(const QList<T> &l)
{
  return l.isEmpty() ? NullText() : QVariant(KsefJsonArray(l));
}

// Both engines need their own wording for skipping a duplicate. In MySQL the assignment of
// ksef_number to itself changes nothing, while INSERT IGNORE would also turn other errors into
// warnings.
QString InsertStatement(const QString &Driver)
{
  QStringList cols, params;
  for (const QString &c : KColumns) {
    cols << c;
    params << QLatin1Char(':') + c;
  }
  // An invoice stored before (the periods overlap) is passed over; nothing
  // else is: a value its column cannot hold fails rather than being cut.
  return QStringLiteral("INSERT INTO ksef_invoices (") + cols.join(QStringLiteral(", ")) +
         QStringLiteral(") VALUES (") + params.join(QStringLiteral(", ")) +
         (Driver == QLatin1String("MySQL")
              ? QStringLiteral(") ON DUPLICATE KEY UPDATE ksef_number = ksef_number")
              : QStringLiteral(") ON CONFLICT DO NOTHING"));
}

// The value of an aggregate may arrive as a date or as plain text, so both are accepted. The
// second attempt reads just the first 19 characters, which drops a fraction or offset: 2025-03-01
// 10:15:30.123456 becomes 10:15:30 of that day. Unreadable text gives an invalid date, which the
// caller must test for.
QDateTime StoredDateTime(const QVariant &v)
{
  if (v.typeId() == QMetaType::QDateTime)
    return v.toDateTime();
  const QString s = v.toString().trimmed();
  QDateTime d = QDateTime::fromString(s, Qt::ISODateWithMs);
  if (!d.isValid())
    d = QDateTime::fromString(s.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  return d;
}

} // namespace

void TKsefClient::StoreInvoicesMetadata(TDbQuery &Query, const TInvoicesMetadataInfo &Page)
{
  StoreKsefInvoicesMetadata(Query, Page);
}

void StoreKsefInvoicesMetadata(TDbQuery &Query, const TInvoicesMetadataInfo &Page)
{
  // An empty page ends here, before the connection is touched; any other page needs a query that
  // has one.
  if (Page.Invoices.isEmpty())
    return;
  TDbConnection &c = *Query.Connection();
  const QString sql = InsertStatement(c.DriverBaseId());
  // What the service sent must fit the columns, on either engine.
  const QString table = QStringLiteral("ksef_invoices");
  // The whole page is checked before the first insert, so one value that does not fit rejects the
  // page with a message naming its invoice.
  for (const TInvoiceMetadata &m : Page.Invoices) {
    QStringList errors;
    for (const auto &[column, value] :
         {std::pair{"gross_amount", m.GrossAmount}, std::pair{"net_amount", m.NetAmount},
          std::pair{"vat_amount", m.VatAmount}})
      errors << ColumnBoundsError(table, QLatin1String(column), value);
    // Pointers keep the list from copying every text; they stay valid because Page outlives the
    // loop.
    for (const auto &[column, text] :
         {std::pair{"authorized_subject_nip", &m.AuthorizedSubjectNip},
          std::pair{"buyer_identifier_type", &m.BuyerIdentifierType},
          std::pair{"buyer_identifier_value", &m.BuyerIdentifierValue},
          std::pair{"currency", &m.Currency},
          std::pair{"form_code_schema_version", &m.FormCodeSchemaVersion},
          std::pair{"form_code_system_code", &m.FormCodeSystemCode},
          std::pair{"form_code_value", &m.FormCodeValue},
          std::pair{"hash_of_corrected_invoice", &m.HashOfCorrectedInvoice},
          std::pair{"invoice_hash", &m.InvoiceHash}, std::pair{"invoice_number", &m.InvoiceNumber},
          std::pair{"invoice_type", &m.InvoiceType}, std::pair{"invoicing_mode", &m.InvoicingMode},
          std::pair{"ksef_number", &m.KsefNumber}, std::pair{"seller_nip", &m.SellerNip}})
      errors << ColumnLengthError(table, QLatin1String(column), *text);
    // Checks that found nothing leave empty entries, and these must go before the first entry can
    // be taken as the error.
    errors.removeAll(QString());
    if (!errors.isEmpty())
      throw Exception(QStringLiteral("Faktura %1 (numer KSeF %2): %3")
                          .arg(m.InvoiceNumber, m.KsefNumber, errors.first()));
  }
  // The body closes the query and sets the statement itself, so a repeated run starts from the
  // same state as the first.
  RunRetryingTransaction(c, [&] {
    Query.Close();
    Query.SetSQL(sql);
    for (const TInvoiceMetadata &m : Page.Invoices) {
      // A missing buyer identifier type is stored as the word None, not as NULL like the other
      // optional texts.
      const QString buyerType = m.BuyerIdentifierType.trimmed();
      Query.Bind(QStringLiteral("acquisition_date"), kwdt::ToQDateTime(m.AcquisitionDate))
          .Bind(QStringLiteral("authorized_subject_name"), TextOrNull(m.AuthorizedSubjectName))
          .Bind(QStringLiteral("authorized_subject_nip"), TextOrNull(m.AuthorizedSubjectNip))
          .Bind(QStringLiteral("authorized_subject_role"),
                m.AuthorizedSubjectRole == 0 ? QVariant(QMetaType::fromType<int>())
                                             : QVariant(m.AuthorizedSubjectRole))
          .Bind(QStringLiteral("buyer_identifier_type"),
                buyerType.isEmpty() ? QStringLiteral("None") : buyerType)
          .Bind(QStringLiteral("buyer_identifier_value"), TextOrNull(m.BuyerIdentifierValue))
          .Bind(QStringLiteral("buyer_name"), TextOrNull(m.BuyerName))
          .Bind(QStringLiteral("currency"), m.Currency)
          .Bind(QStringLiteral("form_code_schema_version"), m.FormCodeSchemaVersion)
          .Bind(QStringLiteral("form_code_system_code"), m.FormCodeSystemCode)
          .Bind(QStringLiteral("form_code_value"), m.FormCodeValue)
          .Bind(QStringLiteral("gross_amount"), m.GrossAmount)
          .Bind(QStringLiteral("has_attachment"), m.HasAttachment)
          .Bind(QStringLiteral("hash_of_corrected_invoice"), TextOrNull(m.HashOfCorrectedInvoice))
          .Bind(QStringLiteral("invoice_hash"), m.InvoiceHash)
          .Bind(QStringLiteral("invoice_number"), m.InvoiceNumber)
          .Bind(QStringLiteral("invoice_type"), m.InvoiceType)
          .Bind(QStringLiteral("invoicing_date"), kwdt::ToQDateTime(m.InvoicingDate))
          .Bind(QStringLiteral("invoicing_mode"), m.InvoicingMode)
          .Bind(QStringLiteral("is_self_invoicing"), m.IsSelfInvoicing)
          .Bind(QStringLiteral("issue_date"), kwdt::ToQDate(m.IssueDate))
          .Bind(QStringLiteral("ksef_number"), m.KsefNumber)
          .Bind(QStringLiteral("net_amount"), m.NetAmount)
          .Bind(QStringLiteral("permanent_storage_date"), kwdt::ToQDateTime(m.PermanentStorageDate))
          .Bind(QStringLiteral("seller_name"), TextOrNull(m.SellerName))
          .Bind(QStringLiteral("seller_nip"), m.SellerNip)
          .Bind(QStringLiteral("third_subject_identifier_types"),
                ArrayOrNull(m.ThirdSubjectIdentifierTypes))
          .Bind(QStringLiteral("third_subject_identifier_values"),
                ArrayOrNull(m.ThirdSubjectIdentifierValues))
          .Bind(QStringLiteral("third_subject_names"), ArrayOrNull(m.ThirdSubjectNames))
          .Bind(QStringLiteral("third_subject_roles"), ArrayOrNull(m.ThirdSubjectRoles))
          .Bind(QStringLiteral("vat_amount"), m.VatAmount)
          .Bind(QStringLiteral("subject_type"), Page.SubjectType);
      // One statement is executed per invoice with fresh values for every placeholder, so nothing
      // carries over from the previous row.
      Query.Execute();
    }
  });
}

// Brings one subject type up to date. No query means nothing is done; a query without a connection
// raises, and a closed connection is opened first.
void TKsefClient::TaskGetInvoicesMetadata(TDbQuery *Query, const QString &SubjectType)
{
  if (!Query)
    return;
  TDbConnection *c = Query->Connection();
  if (!c)
    throw Exception(QStringLiteral("TADQuery nie ma przypisanego połączenia (Connection=nil)."));
  if (!c->Connected())
    c->Open();
  Query->Close();
  // MAX yields a row even when nothing matches, with NULL in it, so an empty table shows up as a
  // null value rather than as Eof.
  Query->SetSQL(QStringLiteral("SELECT MAX(invoicing_date) AS last_dt FROM ksef_invoices WHERE "
                               "subject_type=:subject_type"));
  Query->Bind(QStringLiteral("subject_type"), SubjectType);
  Query->Open();
  const QVariant last = Query->Eof() ? QVariant() : Query->Field(QStringLiteral("last_dt"));
  // The same query object later performs the inserts, so its result and the subject_type parameter
  // are cleared first.
  Query->Close();
  Query->ClearParams();
  // Read once, so that the end of the walk stays fixed however long the download takes.
  const QDateTime now = Now();
  const QDateTime lastDt = last.isNull() ? QDateTime() : StoredDateTime(last);
  // One day is taken again to catch invoices that appeared late near the last date. With nothing
  // stored, the walk starts 88 days back; three calendar months have at least 89 days, so that
  // first download fits one window.
  const QDateTime from = lastDt.isValid() ? lastDt.addDays(-1) : now.addDays(-88);
  constexpr int KPageSize = 100;
  // The service takes at most three months from the start of a period, so
  // a longer gap since the last download is walked in such windows, oldest
  // first; each window ends where the next starts (its last instant twice,
  // which the unique KSeF number keeps single).
  for (QDateTime winFrom = from;;) {
    // Months are added in UTC because a clock change could stretch a local window. In Poland, 1
    // August 12:00 to 1 November 12:00 local time is an hour more than three months in UTC.
    const QDateTime winEnd = winFrom.toUTC().addMonths(3).toLocalTime();
    const QDateTime winTo = winEnd < now ? winEnd : now;
    const QString fromText = KsefCommandDateTime(winFrom), toText = KsefCommandDateTime(winTo);
    for (int page = 0;;) {
      RunClientCommand({QStringLiteral("invoicesmetadata"), QStringLiteral("-t"), SubjectType,
                        QStringLiteral("-s"), QStringLiteral("Asc"), QStringLiteral("-f"), fromText,
                        QStringLiteral("-u"), toText, QStringLiteral("-o"), QString::number(page),
                        QStringLiteral("-z"), QString::number(KPageSize)},
                       60000);
      const TKsefResponse &r = Parser().Response;
      if (!r.Success)
        throw Exception(QStringLiteral("Pobieranie invoicesmetadata nieudane: ") + r.Error);
      // A copy, since the subject type is set on it and the parser's own data belongs to the
      // latest command.
      TInvoicesMetadataInfo info = Parser().InvoicesMetadataInfo;
      // The rows must carry the subject type that was asked for, as the MAX query above finds them
      // by it.
      info.SubjectType = SubjectType;
      StoreInvoicesMetadata(*Query, info);
      ++page;
      // Pages are counted from 0 again in each window. The check follows the store, so what was
      // fetched before the stop stays in the table.
      if (page > MetadataPageLimit)
        throw Exception(
            QStringLiteral("Przerwano pobieranie invoicesmetadata: osiągnięto limit %1 stron.")
                .arg(MetadataPageLimit));
      // A truncated list ends the whole download: a later window stored
      // after it would move the next start past what was cut off.
      if (info.IsTruncated)
        return;
      if (!info.HasMore)
        break;
    }
    // winTo never exceeds now, so equality marks the last window. With a start on 9 January and
    // now on 20 June, the windows are 9 January to 9 April and 9 April to 20 June.
    if (winTo >= now)
      break;
    winFrom = winTo;
  }
}

// The outer edge of the download: a missing login or a std::exception ends in a message box, and
// the caller gets no result to test. Pages stored before an error remain, and the next refresh
// continues from them.
void TKsefClient::RefreshInvoicesMetadata(TDbConnection *Connection, const QString &SubjectType)
{
  auto box = [](const QString &msg) {
    MessageDlgs().bsMessageDlg(msg, TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, KCaption);
  };
  try {
    CheckLogin();
    if (!FLoggedIn) {
      box(QStringLiteral("Nie uwierzytelniono w KSeF. Dane są nieaktualne."));
      return;
    }
    TDbQuery q(Connection);
    TaskGetInvoicesMetadata(&q, SubjectType);
  } catch (const std::exception &e) {
    // The program's own Exception holds its message as a QString; for other exceptions the bytes
    // of what() are read as UTF-8.
    const auto *k = dynamic_cast<const Exception *>(&e);
    box(QStringLiteral("Nie udało się odświeżyć danych z KSeF. Dane są nieaktualne. Błąd "
                       "pobierania: ") +
        (k ? k->Message() : QString::fromUtf8(e.what())));
  }
}
