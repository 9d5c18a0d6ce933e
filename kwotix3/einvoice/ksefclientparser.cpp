/*
 * Turns a JSON result file into typed records. ParseResponse reads and checks the file, takes the
 * command and status from its root and passes them to ParseData, which picks the branch for that
 * pair and fills either the response or one of the parser's own records. Small readers fetch
 * values by key and raise on a bad one, so a fault deep in a nested record ends in the one catch
 * of ParseResponse. The response is built aside and assigned whole at the end, while the lists are
 * written directly and may be left partly filled by a failed parse.
 */
#include "einvoice/ksefclientparser.h"

#include "core/exception.h"
#include "einvoice/ksefutils.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

// A failure while reading; its text follows "Błąd parsowania odpowiedzi: ".
class EKsefParse : public Exception
{
public:
  using Exception::Exception;
};

// Marked noreturn because callers such as Required go on to use the value right after the check.
[[noreturn]] void Missing(const QString &key)
{
  throw EKsefParse(QString::fromUtf8("brak wymaganego klucza \"%1\"").arg(key));
}

// Both texts go through one arg call, so a "%2" inside a key is not taken for the second
// placeholder.
[[noreturn]] void WrongKind(const QString &key, const char *kind)
{
  throw EKsefParse(
      QString::fromUtf8("wartość klucza \"%1\" nie jest %2").arg(key, QString::fromUtf8(kind)));
}

// Tells a missing key from a null one: a key present with null passes here, and the caller decides
// what null means.
QJsonValue Required(const QJsonObject &o, const QString &key)
{
  const auto it = o.constFind(key);
  if (it == o.constEnd())
    Missing(key);
  return it.value();
}

// The text form of any value: a string unchanged, other values as their
// compact JSON text, null as the empty text.
QString TextOf(const QJsonValue &v)
{
  switch (v.type()) {
  case QJsonValue::String:
    return v.toString();
  case QJsonValue::Null:
  case QJsonValue::Undefined:
    return {};
  case QJsonValue::Bool:
    return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  case QJsonValue::Double: {
    const double d = v.toDouble();
    // JSON numbers are doubles, exact for whole values below 2^53 (9007199254740992). Those are
    // printed as integers, so 200 gives "200"; the bound also keeps the cast to qint64 in range.
    if (std::trunc(d) == d && std::fabs(d) < 9.007199254740992e15)
      return QString::number(static_cast<qint64>(d));
    // 17 significant digits keep the double exactly, at the cost of its short form: 0.1 becomes
    // "0.10000000000000001".
    return QString::number(d, 'g', 17);
  }
  case QJsonValue::Array:
    return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
  case QJsonValue::Object:
    return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
  }
  return {};
}

// The key must be there, but its value may be of another kind: null gives the empty text and the
// number 5 gives "5", neither of them a failure.
QString Text(const QJsonObject &o, const QString &key)
{
  return TextOf(Required(o, key));
}

// For a missing key value() returns Undefined, which TextOf turns into the empty text just like
// null.
QString OptText(const QJsonObject &o, const QString &key)
{
  return TextOf(o.value(key));
}

// Accepts a JSON number with a whole value in the int32 range: 3.0 passes, while 2.5, 2147483648
// and the string "3" raise. The range is tested before the cast, because casting a double that
// does not fit is undefined behaviour.
int32_t IntOf(const QJsonValue &v, const QString &key)
{
  if (!v.isDouble())
    WrongKind(key, "liczbą całkowitą");
  const double d = v.toDouble();
  if (std::trunc(d) != d || d < std::numeric_limits<int32_t>::min() ||
      d > std::numeric_limits<int32_t>::max())
    WrongKind(key, "liczbą całkowitą");
  return static_cast<int32_t>(d);
}

// Stricter than Text: null raises here, as it is not a number.
int32_t Int(const QJsonObject &o, const QString &key)
{
  return IntOf(Required(o, key), key);
}

// No conversion from text: an amount sent as the string "12.50" raises.
double Number(const QJsonObject &o, const QString &key)
{
  const QJsonValue v = Required(o, key);
  if (!v.isDouble())
    WrongKind(key, "liczbą");
  return v.toDouble();
}

// Only JSON true and false pass; 0, 1 and "true" raise.
bool Bool(const QJsonObject &o, const QString &key)
{
  const QJsonValue v = Required(o, key);
  if (!v.isBool())
    WrongKind(key, "wartością logiczną");
  return v.toBool();
}

// For objects the result cannot do without: null raises here, where OptObject would accept it.
QJsonObject Object(const QJsonObject &o, const QString &key)
{
  const QJsonValue v = Required(o, key);
  if (!v.isObject())
    WrongKind(key, "obiektem");
  return v.toObject();
}

// Missing or null: nothing to read.
bool OptObject(const QJsonObject &o, const QString &key, QJsonObject &out)
{
  const QJsonValue v = o.value(key);
  // out is left untouched in this case, so a caller that reuses one variable must look at the
  // result before reading from it.
  if (v.isUndefined() || v.isNull())
    return false;
  if (!v.isObject())
    WrongKind(key, "obiektem");
  out = v.toObject();
  return true;
}

// govlink writes a list the service did not send as null: no items.
QJsonArray Array(const QJsonObject &o, const QString &key)
{
  // Null is accepted but the key itself must be present; a missing key still raises.
  const QJsonValue v = Required(o, key);
  if (v.isNull())
    return {};
  if (!v.isArray())
    WrongKind(key, "tablicą");
  return v.toArray();
}

// The index in the message counts from zero, so a bad third session is reported as "Sessions[2]".
QJsonObject ItemObject(const QJsonArray &a, qsizetype i, const QString &key)
{
  if (!a.at(i).isObject())
    WrongKind(QStringLiteral("%1[%2]").arg(key).arg(i), "obiektem");
  return a.at(i).toObject();
}

// Fills a list the way the result is documented: emptied, sized, then item by
// item, so items after a failure stay empty.
template <typename T, typename Read>
void FillList(QList<T> &list, const QJsonArray &a, const QString &key, Read read)
{
  list.clear();
  list.resize(a.size());
  for (qsizetype i = 0; i < a.size(); ++i) {
    // Read into a fresh local first, so a record that fails halfway never reaches the list. With
    // three items and a bad second one, the list has three entries of which the first is filled.
    T item{};
    read(ItemObject(a, i, key), item);
    list[i] = item;
  }
}

} // namespace

// Starts from a copy of the general format settings and overrides the separators and patterns, so
// that reading the result does not depend on how the program shows dates and numbers to the user.
TKsefClientParser::TKsefClientParser() : FKsefFS(FormatSettings())
{
  FKsefFS.DecimalSeparator = u'.';
  FKsefFS.ThousandSeparator = QChar();
  FKsefFS.CurrencyString.clear();
  FKsefFS.CurrencyFormat = 0;
  FKsefFS.DateSeparator = u'-';
  FKsefFS.ShortDateFormat = QStringLiteral("yyyy-MM-dd");
  FKsefFS.LongTimeFormat = QStringLiteral("HH:mm:ss");
}

void TKsefClientParser::ReadResponse()
{
  // The runner deletes this same path before it starts govlink. Both places must build the name
  // alike, or a result of an earlier run could be read as the new one.
  ParseResponse(KsefClientPathTool().LocalAppData() + QStringLiteral("output.json"));
}

void TKsefClientParser::ParseResponse(const QString &AFileName)
{
  // Built aside and assigned on each way out, so Response never mixes fields of two runs.
  TKsefResponse r;
  if (AFileName.isEmpty()) {
    r.Error = QString::fromUtf8("Nie podano nazwy pliku JSON.");
    Response = r;
    return;
  }
  if (!QFileInfo(AFileName).isFile()) {
    r.Error = QString::fromUtf8("Plik JSON nie istnieje: ") + AFileName;
    Response = r;
    return;
  }
  // Assumed good from here on; only an exception or the status "error" takes it back. A login with
  // the status "waiting" therefore counts as a success, and callers must look at Status to tell it
  // from "ok".
  r.Success = true;
  try {
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly))
      throw EKsefParse(QString::fromUtf8("nie można odczytać pliku: ") + f.errorString());
    const QByteArray bytes = f.readAll();
    // An empty or cut-off file is a run that did not finish its result.
    if (bytes.trimmed().isEmpty())
      throw EKsefParse(QString::fromUtf8("plik wyniku jest pusty"));
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError)
      throw EKsefParse(QString::fromUtf8("niepoprawny JSON (pozycja %1): %2")
                           .arg(err.offset)
                           .arg(err.errorString()));
    if (!doc.isObject())
      throw EKsefParse(QString::fromUtf8("wynik nie jest obiektem JSON"));
    const QJsonObject root = doc.object();
    // Optional, and read before the required keys. If a later step raises, the catch below
    // replaces this text with the parse failure.
    if (root.contains(QStringLiteral("error")))
      r.Error = TextOf(root.value(QStringLiteral("error")));
    r.Command = Text(root, QStringLiteral("command"));
    r.Status = Text(root, QStringLiteral("status"));
    // Needs Command and Status already set in r, since it chooses its branch by them.
    ParseData(root, r);
    // No branch of ParseData handles this status, so an error result needs no "Data" object to be
    // read properly.
    if (r.Status == QLatin1String("error"))
      r.Success = false;
  } catch (const Exception &e) {
    // Fields read before the failure stay in r, so Command may still be known although Success is
    // false.
    r.Success = false;
    r.Error = QString::fromUtf8("Błąd parsowania odpowiedzi: ") + e.Message();
  }
  Response = r;
}

// Each branch tests the command together with its status. A pair without a branch reads nothing
// and raises nothing, leaving the lists of earlier runs as they were.
void TKsefClientParser::ParseData(const QJsonObject &root, TKsefResponse &r)
{
  const QString &cmd = r.Command;
  const QString &status = r.Status;
  const bool ok = status == QLatin1String("ok");
  // A lambda rather than a value, so "Data" is demanded only once a branch has matched; fetching
  // it up front would fail results that carry none.
  auto data = [&root] { return Object(root, QStringLiteral("Data")); };
  // The key is required, though a null under it reaches ParseKsefDateTime as the empty text.
  auto date = [this](const QJsonObject &o, const QString &key) {
    return ParseKsefDateTime(Text(o, key), FKsefFS);
  };

  if (cmd == QLatin1String("login") && ok) {
    const QJsonObject d = data();
    r.AccessTokenValidUntil = date(d, QStringLiteral("AccessTokenValidUntil"));
    r.RefreshTokenValidUntil = date(d, QStringLiteral("RefreshTokenValidUntil"));
  } else if (cmd == QLatin1String("login") && status == QLatin1String("waiting")) {
    // The other outcome of a login: instead of token dates it carries the request file and the
    // challenge it belongs to.
    const QJsonObject d = data();
    r.AuthRequestFile = Text(d, QStringLiteral("AuthRequestFile"));
    r.Challenge = Text(d, QStringLiteral("Challenge"));
    r.ChallengeTime = date(d, QStringLiteral("ChallengeTime"));
  } else if (cmd == QLatin1String("send") && ok) {
    const QJsonObject d = data();
    r.InvoiceReferenceNumber = Text(d, QStringLiteral("InvoiceReferenceNumber"));
    r.SessionReferenceNumber = Text(d, QStringLiteral("SessionReferenceNumber"));
  } else if (cmd == QLatin1String("invoicestatus") && ok) {
    const QJsonObject d = data();
    // This list is shared with "sessioninvoices", so either command replaces what the other left.
    // It is sized before parsing: if the status cannot be read, one empty record remains.
    Invoices.clear();
    Invoices.resize(1);
    TKsefInvoiceInfo info;
    ParseInvoiceStatus(d, info);
    Invoices[0] = info;
  } else if (cmd == QLatin1String("getsessions") && ok) {
    const QString key = QStringLiteral("Sessions");
    // The array is fetched before FillList empties the list, so a missing "Data" or "Sessions" key
    // leaves the earlier sessions in place, while a bad item does not.
    FillList(Sessions, Array(data(), key), key, [&](const QJsonObject &o, TKsefSessionInfo &s) {
      s.referenceNumber = Text(o, QStringLiteral("referenceNumber"));
      s.created = date(o, QStringLiteral("dateCreated"));
      s.updated = date(o, QStringLiteral("dateUpdated"));
      s.validUntil = date(o, QStringLiteral("validUntil"));
      s.failedInvoiceCount = Int(o, QStringLiteral("failedInvoiceCount"));
      s.successfulInvoiceCount = Int(o, QStringLiteral("successfulInvoiceCount"));
      s.totalInvoiceCount = Int(o, QStringLiteral("totalInvoiceCount"));
      const QJsonObject st = Object(o, QStringLiteral("status"));
      s.statusCode = Int(st, QStringLiteral("code"));
      s.statusDescription = Text(st, QStringLiteral("description"));
      s.statusDetails = OptText(st, QStringLiteral("details"));
    });
  } else if (cmd == QLatin1String("sessioninvoices") && ok) {
    const QString key = QStringLiteral("SessionInvoices");
    FillList(Invoices, Array(data(), key), key,
             [&](const QJsonObject &o, TKsefInvoiceInfo &i) { ParseInvoiceStatus(o, i); });
  } else if (cmd == QLatin1String("getcertlist") && ok) {
    const QString key = QStringLiteral("Certificates");
    FillList(
        Certificates, Array(data(), key), key, [&](const QJsonObject &o, TKsefCertListItem &c) {
          c.certificateSerialNumber = Text(o, QStringLiteral("CertificateSerialNumber"));
          c.commonName = Text(o, QStringLiteral("CommonName"));
          c.name = Text(o, QStringLiteral("Name"));
          c.status = Text(o, QStringLiteral("Status"));
          c.certType = Text(o, QStringLiteral("Type"));
          // Read with OptText, unlike the other dates of the record, so a certificate without this
          // key does not fail the whole list.
          c.lastUseDate = ParseKsefDateTime(OptText(o, QStringLiteral("LastUseDate")), FKsefFS);
          c.requestDate = date(o, QStringLiteral("RequestDate"));
          c.validFrom = date(o, QStringLiteral("ValidFrom"));
          c.validTo = date(o, QStringLiteral("ValidTo"));
          const QJsonObject subject = Object(o, QStringLiteral("SubjectIdentifier"));
          c.subjectIdentifierType = Text(subject, QStringLiteral("Type"));
          c.subjectIdentifierValue = Text(subject, QStringLiteral("Value"));
        });
  } else if (cmd == QLatin1String("loadcert") && ok) {
    const QJsonObject d = data();
    // The keys differ from those of "getcertlist": "CertificateName" fills name and "Subject"
    // fills commonName.
    FileCertificate.certificateSerialNumber = Text(d, QStringLiteral("CertificateSerialNumber"));
    FileCertificate.name = Text(d, QStringLiteral("CertificateName"));
    FileCertificate.certType = Text(d, QStringLiteral("CertificateType"));
    FileCertificate.commonName = Text(d, QStringLiteral("Subject"));
    FileCertificate.validFrom = date(d, QStringLiteral("ValidFrom"));
    FileCertificate.validTo = date(d, QStringLiteral("ValidTo"));
  } else if (cmd == QLatin1String("listwincerts") && ok) {
    const QString key = QStringLiteral("Certificates");
    // Same "Certificates" key as "getcertlist", but a separate list with its own record type, so
    // the two results do not overwrite each other.
    FillList(WinCertificates, Array(data(), key), key, [&](const QJsonObject &o, TWinCertItem &c) {
      c.certificateSerialNumber = Text(o, QStringLiteral("CertificateSerialNumber"));
      c.commonName = Text(o, QStringLiteral("CommonName"));
      c.issuer = Text(o, QStringLiteral("Issuer"));
      c.name = Text(o, QStringLiteral("Name"));
      c.thumbprint = Text(o, QStringLiteral("Thumbprint"));
      const QJsonObject subject = Object(o, QStringLiteral("SubjectIdentifier"));
      c.subjectIdentifierType = Text(subject, QStringLiteral("Type"));
      c.subjectIdentifierValue = Text(subject, QStringLiteral("Value"));
      c.validFrom = date(o, QStringLiteral("ValidFrom"));
      c.validTo = date(o, QStringLiteral("ValidTo"));
    });
  } else if (cmd == QLatin1String("invoicesmetadata") && ok) {
    ParseInvoicesMetadata(data());
  } else if (cmd == QLatin1String("getinvoice") && ok) {
    const QJsonObject d = data();
    r.DownloadResponse.FilePath = Text(d, QStringLiteral("InvoiceFile"));
    r.DownloadResponse.ContentType = Text(d, QStringLiteral("ContentType"));
    r.DownloadResponse.SizeBytes = Int(d, QStringLiteral("SizeBytes"));
  } else if (cmd == QLatin1String("makeinvoicepdf") && ok) {
    // Keys are matched exactly, and this command writes "file_path" where "downloadfile" writes
    // "FilePath".
    r.DownloadResponse.FilePath = Text(data(), QStringLiteral("file_path"));
  } else if (cmd == QLatin1String("downloadfile") && ok) {
    const QJsonObject d = data();
    r.DownloadResponse.FilePath = Text(d, QStringLiteral("FilePath"));
    r.DownloadResponse.SizeBytes = Int(d, QStringLiteral("TotalBytes"));
  }
}

// S holds two levels that differ in case: "Status" is the invoice's record, and the "status"
// inside it holds the code and description. The Base64 hashes and the link sit beside "Status",
// not in it. Info is reset first, so nothing of an earlier invoice survives.
void TKsefClientParser::ParseInvoiceStatus(const QJsonObject &S, TKsefInvoiceInfo &Info) const
{
  Info = TKsefInvoiceInfo{};
  const QJsonObject St = Object(S, QStringLiteral("Status"));
  // Absent and null dates both go to ParseKsefDateTime as the empty text instead of raising.
  auto optDate = [this, &St](const char *key) {
    return ParseKsefDateTime(OptText(St, QLatin1String(key)), FKsefFS);
  };
  Info.acquisitionDate = optDate("acquisitionDate");
  Info.invoiceFileName = OptText(St, QStringLiteral("invoiceFileName"));
  Info.invoiceHash = Text(St, QStringLiteral("invoiceHash"));
  Info.invoiceNumber = Text(St, QStringLiteral("invoiceNumber"));
  Info.invoicingDate = optDate("invoicingDate");
  Info.invoicingMode = OptText(St, QStringLiteral("invoicingMode"));
  // Optional, so an invoice that has no KSeF number yet can still be read; the field is then
  // empty.
  Info.ksefNumber = OptText(St, QStringLiteral("ksefNumber"));
  Info.ordinalNumber = Int(St, QStringLiteral("ordinalNumber"));
  Info.permanentStorageDate = optDate("permanentStorageDate");
  Info.referenceNumber = Text(St, QStringLiteral("referenceNumber"));
  const QJsonObject status = Object(St, QStringLiteral("status"));
  Info.statusCode = Int(status, QStringLiteral("code"));
  Info.statusDescription = Text(status, QStringLiteral("description"));
  Info.statusDetails = OptText(status, QStringLiteral("details"));
  Info.upoDownloadUrl = OptText(St, QStringLiteral("upoDownloadUrl"));
  Info.upoDownloadUrlExpirationDate = optDate("upoDownloadUrlExpirationDate");
  Info.invoiceHashB64 = Text(S, QStringLiteral("InvoiceHashB64"));
  Info.invoiceHashURLB64 = Text(S, QStringLiteral("InvoiceHashURLB64"));
  Info.invoiceLink = Text(S, QStringLiteral("InvoiceLink"));
}

void TKsefClientParser::ParseInvoicesMetadata(const QJsonObject &D)
{
  // Each page replaces the one before, so a caller walking through pages has to store this one
  // before it reads the next.
  InvoicesMetadataInfo = TInvoicesMetadataInfo{};
  InvoicesMetadataInfo.HasMore = Bool(D, QStringLiteral("HasMore"));
  InvoicesMetadataInfo.IsTruncated = Bool(D, QStringLiteral("IsTruncated"));
  const QString key = QStringLiteral("Invoices");
  // Not read through Array, because here a missing key means an empty page as much as null does.
  const QJsonValue v = D.value(key);
  if (v.isUndefined() || v.isNull())
    return;
  if (!v.isArray())
    WrongKind(key, "tablicą");
  FillList(InvoicesMetadataInfo.Invoices, v.toArray(), key,
           [this](const QJsonObject &o, TInvoiceMetadata &m) { ParseInvoiceMetadata(o, m); });
}

void TKsefClientParser::ParseInvoiceMetadata(const QJsonObject &I, TInvoiceMetadata &Info) const
{
  // Names, identifier values, the corrected invoice's hash, the authorized
  // subject and the third subjects may be absent or null at the service;
  // govlink leaves such keys out, so they read as empty.
  Info = TInvoiceMetadata{};
  // Unlike optDate in ParseInvoiceStatus, this raises when the key is missing.
  auto date = [this, &I](const char *key) {
    return ParseKsefDateTime(Text(I, QLatin1String(key)), FKsefFS);
  };
  // Reused for several nested objects in turn; it is valid only inside the block of the OptObject
  // call that filled it.
  QJsonObject o;
  Info.AcquisitionDate = date("acquisitionDate");
  if (OptObject(I, QStringLiteral("authorizedSubject"), o)) {
    Info.AuthorizedSubjectName = OptText(o, QStringLiteral("name"));
    Info.AuthorizedSubjectNip = Text(o, QStringLiteral("nip"));
    Info.AuthorizedSubjectRole = Int(o, QStringLiteral("role"));
  }
  // Has its own variable because its identifier is read into o while the buyer is still the
  // source.
  QJsonObject buyer;
  if (OptObject(I, QStringLiteral("buyer"), buyer)) {
    Info.BuyerName = OptText(buyer, QStringLiteral("name"));
    if (OptObject(buyer, QStringLiteral("identifier"), o)) {
      Info.BuyerIdentifierType = Text(o, QStringLiteral("type"));
      // A buyer of type "None" has no value at all.
      Info.BuyerIdentifierValue = OptText(o, QStringLiteral("value"));
    }
  }
  Info.Currency = Text(I, QStringLiteral("currency"));
  if (OptObject(I, QStringLiteral("formCode"), o)) {
    Info.FormCodeSchemaVersion = Text(o, QStringLiteral("schemaVersion"));
    Info.FormCodeSystemCode = Text(o, QStringLiteral("systemCode"));
    Info.FormCodeValue = Text(o, QStringLiteral("value"));
  }
  Info.GrossAmount = Number(I, QStringLiteral("grossAmount"));
  Info.HasAttachment = Bool(I, QStringLiteral("hasAttachment"));
  Info.HashOfCorrectedInvoice = OptText(I, QStringLiteral("hashOfCorrectedInvoice"));
  Info.InvoiceHash = Text(I, QStringLiteral("invoiceHash"));
  Info.InvoiceNumber = Text(I, QStringLiteral("invoiceNumber"));
  Info.InvoiceType = Text(I, QStringLiteral("invoiceType"));
  Info.InvoicingDate = date("invoicingDate");
  Info.InvoicingMode = Text(I, QStringLiteral("invoicingMode"));
  Info.IsSelfInvoicing = Bool(I, QStringLiteral("isSelfInvoicing"));
  Info.IssueDate = date("issueDate");
  Info.KsefNumber = Text(I, QStringLiteral("ksefNumber"));
  Info.NetAmount = Number(I, QStringLiteral("netAmount"));
  Info.PermanentStorageDate = date("permanentStorageDate");
  if (OptObject(I, QStringLiteral("seller"), o)) {
    Info.SellerName = OptText(o, QStringLiteral("name"));
    Info.SellerNip = Text(o, QStringLiteral("nip"));
  }
  Info.VatAmount = Number(I, QStringLiteral("vatAmount"));
  const QString key = QStringLiteral("thirdSubjects");
  const QJsonValue third = I.value(key);
  // Leaves the four lists empty. Since this returns from the method, fields read further down
  // would be skipped for invoices without third subjects; read new ones above.
  if (third.isUndefined() || third.isNull())
    return;
  if (!third.isArray())
    WrongKind(key, "tablicą");
  const QJsonArray a = third.toArray();
  const qsizetype n = a.size();
  // Four parallel lists: index k means the same subject in each, so they are sized together and
  // must stay equal in length.
  Info.ThirdSubjectNames.resize(n);
  Info.ThirdSubjectRoles.resize(n);
  Info.ThirdSubjectIdentifierTypes.resize(n);
  Info.ThirdSubjectIdentifierValues.resize(n);
  for (qsizetype k = 0; k < n; ++k) {
    const QJsonObject item = ItemObject(a, k, key);
    Info.ThirdSubjectNames[k] = OptText(item, QStringLiteral("name"));
    Info.ThirdSubjectRoles[k] = Int(item, QStringLiteral("role"));
    // Required here, while a buyer may come without an identifier; only the value inside it may be
    // absent.
    const QJsonObject id = Object(item, QStringLiteral("identifier"));
    Info.ThirdSubjectIdentifierTypes[k] = Text(id, QStringLiteral("type"));
    Info.ThirdSubjectIdentifierValues[k] = OptText(id, QStringLiteral("value"));
  }
}
