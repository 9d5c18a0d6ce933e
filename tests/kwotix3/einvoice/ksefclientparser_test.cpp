// The reader of govlink's result file, against the landed golden files and
// result records in the writer's form for every command the desktop sends.
#include "core/datetimeconv.h"
#include "einvoice/ksefclientparser.h"
#include "einvoice/ksefutils.h"
#include "support/testenv.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// One Parser lives through a whole test, and GoogleTest builds a fresh fixture for the next.
// Several tests lean on this: they parse repeatedly, or set a field by hand first, to see what a
// new reading clears and what it leaves alone.
class ResultReader : public kwtest::HomeTest
{
protected:
  kwtest::TempDir Dir;
  TKsefClientParser Parser;

  // Writes into the test's own folder and returns the path. With the default name each call
  // overwrites the previous result, as happens with a file that is reused from run to run.
  QString Write(const std::string &json, const char *name = "output.json")
  {
    kwtest::WriteFile(Dir.path() / name, json);
    return QString::fromStdString((Dir.path() / name).string());
  }
  void Parse(const std::string &json) { Parser.ParseResponse(Write(json)); }
  // Builds a result record from its four parts, which are pasted in unescaped. The data argument
  // has to be a complete JSON value, "null" included, and an error text with quotes would need its
  // backslashes already in place.
  static std::string Result(const char *command, const char *status, const std::string &data,
                            const char *error = "")
  {
    return std::string("{\n  \"status\": \"") + status + "\",\n  \"error\": \"" + error +
           "\",\n  \"command\": \"" + command + "\",\n  \"Data\": " + data + "\n}";
  }
  // The path of a stored result file; it is parsed where it lies and not copied to Dir.
  static QString Golden(const char *name)
  {
    return QString::fromStdString((kwtest::DataDir() / "govlink" / name).string());
  }
  // Turns a text into the number the parser should hold, using the parser's own format settings.
  // Comparisons through it rest on ParseKsefDateTime; the login test builds some expected values
  // from QDateTime instead, which checks the conversion independently.
  double Date(const char *text) const { return ParseKsefDateTime(text, Parser.KsefFS()); }
};

// The files are read one after another with the same parser, so each group of checks also shows
// that the previous command, status and error were replaced.
TEST_F(ResultReader, GoldenFilesOfTheWriter)
{
  Parser.ParseResponse(Golden("output-init.json"));
  EXPECT_TRUE(Parser.Response.Success);
  EXPECT_EQ(Parser.Response.Command, "init");
  EXPECT_EQ(Parser.Response.Status, "ok");
  EXPECT_EQ(Parser.Response.Error, "");

  Parser.ParseResponse(Golden("output-publickeys.json"));
  EXPECT_TRUE(Parser.Response.Success);
  EXPECT_EQ(Parser.Response.Command, "publickeys");

  Parser.ParseResponse(Golden("output-publickeys-error.json"));
  EXPECT_FALSE(Parser.Response.Success);
  EXPECT_EQ(Parser.Response.Status, "error");
  // The service's JSON answer is embedded in the error string. Its escaped quotes must come back
  // as plain ones, with the inner text left unparsed.
  EXPECT_EQ(Parser.Response.Error,
            "Cannot download public keys: retrieving public keys failed with status code 400 and "
            "response {\"exception\":{\"exceptionDetailList\":[{\"exceptionCode\":21000,"
            "\"exceptionDescription\":\"stand-in failure\"}]}}");

  // Escapes of the writer: \u0026 \u003c \u003e \u2028, line feed and tab.
  Parser.Certificates = {TKsefCertListItem{.certificateSerialNumber = "kept"}};
  Parser.ParseResponse(Golden("output-value-kinds.json"));
  EXPECT_FALSE(Parser.Response.Success);
  EXPECT_EQ(Parser.Response.Command, "getcertlist");
  EXPECT_EQ(Parser.Response.Error,
            QString::fromUtf8("error sending file: \"a&b<c>.xml\", XML validation failed: "
                              "line\n2\ttab"));
  ASSERT_EQ(Parser.Certificates.size(), 1) << "an error run reads no Data";
  EXPECT_EQ(Parser.Certificates[0].certificateSerialNumber, "kept");
}

// Three login results in a row: finished, waiting for a signed request, and failed. Every reading
// starts from a clean Response, so values of one login must not show up in the next.
TEST_F(ResultReader, LoginOkAndWaiting)
{
  Parse(Result("login", "ok",
               R"({"AccessTokenValidUntil": "2025-10-08 12:34:56", "Environment": "test",
                   "RefreshTokenValidUntil": "2025-10-15 08:00:00"})"));
  EXPECT_TRUE(Parser.Response.Success);
  // The text carries no zone, and QDateTime built from a date and a time is local too, so 12:34:56
  // has to stay 12:34:56.
  EXPECT_EQ(Parser.Response.AccessTokenValidUntil,
            kwdt::FromQDateTime(QDateTime(QDate(2025, 10, 8), QTime(12, 34, 56))))
      << "a local token time is not converted";
  EXPECT_EQ(Parser.Response.RefreshTokenValidUntil,
            kwdt::FromQDateTime(QDateTime(QDate(2025, 10, 15), QTime(8, 0, 0))));
  EXPECT_TRUE(Parser.Response.Challenge.isEmpty());

  // This answer brings a challenge and a request file in place of the token times.
  Parse(Result("login", "waiting",
               R"({"AuthRequestFile": "/home/u/a\u0026b/AuthRequest.xml",
                   "Challenge": "20251008-CR-1", "ChallengeTime": "2025-10-08 12:00:01",
                   "Environment": "test"})"));
  EXPECT_TRUE(Parser.Response.Success) << "waiting counts as success";
  EXPECT_EQ(Parser.Response.AuthRequestFile, "/home/u/a&b/AuthRequest.xml");
  EXPECT_EQ(Parser.Response.Challenge, "20251008-CR-1");
  EXPECT_EQ(Parser.Response.ChallengeTime, Date("2025-10-08 12:00:01"));
  // The first login had set this time, so 0 shows that it was reset and not carried over.
  EXPECT_EQ(Parser.Response.AccessTokenValidUntil, 0);

  // A failed login after the challenge: Data is not read.
  Parse(Result("login", "error", R"({"Challenge": "x", "ChallengeTime": "2025-10-08 12:00:01"})",
               "authentication failed"));
  EXPECT_FALSE(Parser.Response.Success);
  EXPECT_EQ(Parser.Response.Error, "authentication failed");
  // Empty for two reasons that both have to hold: the challenge of the waiting login was cleared,
  // and the "x" in this failed one was not taken.
  EXPECT_TRUE(Parser.Response.Challenge.isEmpty());
}

// Three commands report a file under different keys, InvoiceFile, FilePath and file_path, and the
// parser brings them together in DownloadResponse.FilePath. Callers therefore need not know which
// command produced the file.
TEST_F(ResultReader, SendDownloadsAndPdf)
{
  Parse(Result("send", "ok",
               R"({"Environment": "demo", "InvoiceRefNumber": "INV-1",
                   "InvoiceReferenceNumber": "INV-1", "SessionReferenceNumber": "SES-1"})"));
  EXPECT_TRUE(Parser.Response.Success);
  EXPECT_EQ(Parser.Response.InvoiceReferenceNumber, "INV-1");
  EXPECT_EQ(Parser.Response.SessionReferenceNumber, "SES-1");

  Parse(Result("send", "", R"({"Environment": "demo"})"));
  EXPECT_TRUE(Parser.Response.Success) << "an empty status is not a failure";
  // The number from the send before is gone, and its absence from Data is no failure when the
  // status is empty.
  EXPECT_TRUE(Parser.Response.InvoiceReferenceNumber.isEmpty());

  Parse(Result("getinvoice", "ok",
               R"({"ContentType": "application/xml", "Environment": "demo",
                   "InvoiceFile": "/tmp/x.xml", "KsefNumber": "K", "SizeBytes": 2048})"));
  EXPECT_EQ(Parser.Response.DownloadResponse.FilePath, "/tmp/x.xml");
  EXPECT_EQ(Parser.Response.DownloadResponse.ContentType, "application/xml");
  EXPECT_EQ(Parser.Response.DownloadResponse.SizeBytes, 2048);

  Parse(Result("downloadfile", "ok",
               R"({"DownloadURL": "https://h/f", "DownloadedBytes": 10, "Environment": "demo",
                   "FilePath": "/tmp/update/f.deb", "TotalBytes": -1})"));
  EXPECT_TRUE(Parser.Response.Success);
  EXPECT_EQ(Parser.Response.DownloadResponse.FilePath, "/tmp/update/f.deb");
  // The size comes from TotalBytes, not from DownloadedBytes, which is 10 here. The -1 is passed
  // on unchanged, so code that uses SizeBytes must be ready for a negative value.
  EXPECT_EQ(Parser.Response.DownloadResponse.SizeBytes, -1);

  Parse(Result("makeinvoicepdf", "ok",
               R"({"Environment": "demo", "file_path": "/tmp/f.pdf", "used_exe": false,
                   "used_generator": "legacy_brell"})"));
  EXPECT_EQ(Parser.Response.DownloadResponse.FilePath, "/tmp/f.pdf");
}

// The inner Status object, shared by the single result and by both entries of the session list. It
// leaves out invoicingDate, so that the tests can see what an absent optional date becomes.
const char *kInvoiceStatus = R"({
    "acquisitionDate": "2025-10-08T10:00:00.5Z",
    "invoiceHash": "aGFzaA==",
    "invoiceNumber": "FV/1/2025",
    "ksefNumber": "5265877635-20251008-0100001AF629-AF",
    "ordinalNumber": 1,
    "permanentStorageDate": "2025-10-08T10:00:05Z",
    "referenceNumber": "INV-1",
    "status": {"code": 200, "description": "Sukces", "details": ["a", "b"]},
    "upoDownloadUrl": "https://h/upo"
  })";

// An invoice is described on two levels: the outer record has the hashes, the link and the
// session, and the object under "Status" has the service's answer, with a further "status" for the
// code. Both levels end up in one flat TKsefInvoiceInfo.
TEST_F(ResultReader, InvoiceStatusAndSessionInvoices)
{
  Parse(Result("invoicestatus", "ok",
               std::string(R"({"Environment": "test", "InvoiceHashB64": "aGFzaA==",
                   "InvoiceHashURLB64": "aGFzaA", "InvoiceLink": "",
                   "SessionReferenceNumber": "SES-1", "Status": )") +
                   kInvoiceStatus + "}"));
  ASSERT_TRUE(Parser.Response.Success) << Parser.Response.Error.toStdString();
  // Checked with ASSERT because the next line takes a reference to the first item. That reference
  // serves only until the next Parse, which fills the list anew.
  ASSERT_EQ(Parser.Invoices.size(), 1);
  const TKsefInvoiceInfo &i = Parser.Invoices[0];
  EXPECT_EQ(i.invoiceNumber, "FV/1/2025");
  EXPECT_EQ(i.ksefNumber, "5265877635-20251008-0100001AF629-AF");
  EXPECT_EQ(i.ordinalNumber, 1);
  EXPECT_EQ(i.statusCode, 200);
  EXPECT_EQ(i.statusDescription, "Sukces");
  // Written without blanks: ["a", "b"] in the file becomes ["a","b"].
  EXPECT_EQ(i.statusDetails, "[\"a\",\"b\"]") << "a list as its JSON text";
  // 0 is what a date field holds when the service gave none, so code that shows it has to treat 0
  // as "no date".
  EXPECT_EQ(i.invoicingDate, 0) << "missing optional date";
  EXPECT_EQ(i.permanentStorageDate, Date("2025-10-08T10:00:05Z"));
  EXPECT_EQ(i.acquisitionDate, Date("2025-10-08T10:00:00.5Z"));
  EXPECT_EQ(i.invoiceHashURLB64, "aGFzaA");
  EXPECT_EQ(i.upoDownloadUrl, "https://h/upo");

  // A required key missing inside the status: a failed reading, Status kept,
  // one empty item.
  Parse(Result("invoicestatus", "ok",
               R"({"InvoiceHashB64": "", "InvoiceHashURLB64": "", "InvoiceLink": "",
                   "Status": {"invoiceHash": "h", "ordinalNumber": 1, "referenceNumber": "r",
                              "status": {"code": 100, "description": "d"}}})"));
  // Success does not follow from the status alone: the writer said "ok", but the data could not be
  // read, so the run counts as failed. Code that looks only at Status would miss this.
  EXPECT_FALSE(Parser.Response.Success);
  EXPECT_EQ(Parser.Response.Status, "ok");
  EXPECT_TRUE(Parser.Response.Error.startsWith(QString::fromUtf8("Błąd parsowania odpowiedzi: ")))
      << Parser.Response.Error.toStdString();
  // The message names the missing key, which is the quickest hint when the writer's format
  // changes.
  EXPECT_TRUE(Parser.Response.Error.contains("invoiceNumber"));
  ASSERT_EQ(Parser.Invoices.size(), 1);
  // The file does give "h" as the hash. The item stays empty all the same, and it is not a
  // leftover either, since the invoice read before had a hash.
  EXPECT_TRUE(Parser.Invoices[0].invoiceHash.isEmpty());

  Parse(Result("sessioninvoices", "ok",
               std::string(R"({"SessionInvoices": [
                   {"InvoiceHashB64": "1", "InvoiceHashURLB64": "1", "InvoiceLink": "",
                    "SessionReferenceNumber": "S", "Status": )") +
                   kInvoiceStatus +
                   R"(},
                   {"InvoiceHashB64": "2", "InvoiceHashURLB64": "2", "InvoiceLink": "",
                    "SessionReferenceNumber": "S", "Status": )" +
                   kInvoiceStatus + R"(}], "SessionReferenceNumber": "S"})"));
  ASSERT_TRUE(Parser.Response.Success) << Parser.Response.Error.toStdString();
  ASSERT_EQ(Parser.Invoices.size(), 2);
  // Both entries share the same inner status, so only the outer hash tells them apart; "2" shows
  // that the order of the list is kept.
  EXPECT_EQ(Parser.Invoices[1].invoiceHashB64, "2");
}

TEST_F(ResultReader, SessionsAndTheirFailures)
{
  // A valid session, used alone and again in front of a broken one. Its times have an offset and
  // its details are null, two forms that the checks below look at.
  const std::string session = R"({"dateCreated": "2025-10-08T10:00:00+02:00",
      "dateUpdated": "2025-10-08T10:05:00+02:00", "failedInvoiceCount": 0,
      "referenceNumber": "SES-1", "status": {"code": 200, "description": "OK", "details": null},
      "successfulInvoiceCount": 3, "totalInvoiceCount": 3,
      "validUntil": "2025-10-09T10:00:00+02:00"})";
  Parse(Result("getsessions", "ok", "{\"Sessions\": [" + session + "]}"));
  ASSERT_TRUE(Parser.Response.Success) << Parser.Response.Error.toStdString();
  ASSERT_EQ(Parser.Sessions.size(), 1);
  EXPECT_EQ(Parser.Sessions[0].referenceNumber, "SES-1");
  EXPECT_EQ(Parser.Sessions[0].successfulInvoiceCount, 3);
  // A null gives an empty text, not the word "null".
  EXPECT_EQ(Parser.Sessions[0].statusDetails, "");
  // 10:00 at +02:00 is 08:00 UTC, so both texts name the same moment. The tolerance allows for
  // rounding in the floating-point values.
  EXPECT_NEAR(Parser.Sessions[0].validUntil, Date("2025-10-09T08:00:00Z"), 1e-9);

  // Other commands keep the list.
  Parse(Result("publickeys", "ok", "{\"Environment\": \"test\"}"));
  // Each list belongs to the commands that fill it. Reading the result of another command in
  // between must not empty what is on display.
  EXPECT_EQ(Parser.Sessions.size(), 1);

  // The writer's null for a list the service did not send: no sessions.
  Parse(Result("getsessions", "ok", R"({"Environment": "test", "Sessions": null})"));
  // Compare the "no list" case below: a null counts as an empty list, while a missing key is a
  // failure.
  EXPECT_TRUE(Parser.Response.Success) << Parser.Response.Error.toStdString();
  EXPECT_TRUE(Parser.Sessions.isEmpty());

  // Results with status "ok" whose Data cannot be used; Key is the word that the error has to
  // contain. The order matters: "count as text" leaves two sessions, and "no Data" after it must
  // not touch them, as the checks behind the loop expect.
  struct Case
  {
    const char *Name;
    std::string Data;
    const char *Key;
  } cases[] = {
      {"no list", R"({"Environment": "test"})", "Sessions"},
      {"list of another kind", R"({"Sessions": {}})", "Sessions"},
      {"count as text",
       "{\"Sessions\": [" + session + ", " +
           R"({"dateCreated": "", "dateUpdated": "", "failedInvoiceCount": "1",
                                "referenceNumber": "x", "status": {}, "successfulInvoiceCount": 0,
                                "totalInvoiceCount": 0, "validUntil": ""}]})",
       "failedInvoiceCount"},
      {"no Data", "null", "Data"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    Parse(Result("getsessions", "ok", c.Data));
    EXPECT_FALSE(Parser.Response.Success);
    EXPECT_EQ(Parser.Response.Status, "ok");
    // For "count as text" this also shows that "1" is not converted to a number, and that the
    // empty dates before it were accepted.
    EXPECT_TRUE(Parser.Response.Error.contains(c.Key)) << Parser.Response.Error.toStdString();
  }
  // The item that failed and those after it stay empty; those before are read.
  ASSERT_EQ(Parser.Sessions.size(), 2);
  // The good session stood first in the list, so it was complete before the second one failed.
  EXPECT_EQ(Parser.Sessions[0].referenceNumber, "SES-1");
  EXPECT_TRUE(Parser.Sessions[1].referenceNumber.isEmpty());
}

// Certificates come from three commands and go to three places: getcertlist fills Certificates,
// listwincerts fills WinCertificates, and loadcert fills the single FileCertificate. Their keys
// differ as well, so each has its own set of required fields.
TEST_F(ResultReader, CertificateListsAndFile)
{
  const char *cert = R"({"CertificateSerialNumber": "01AB", "CommonName": "Jan",
      "Name": "moj", "RequestDate": "2025-02-01T10:00:00Z", "Status": "Active",
      "SubjectIdentifier": {"Type": "Nip", "Value": "1234567890"}, "Type": "Authentication",
      "ValidFrom": "2025-02-01T10:00:00Z", "ValidTo": "2027-02-01T10:00:00+01:00"})";
  Parse(Result("getcertlist", "ok",
               std::string("{\"Certificates\": [") + cert +
                   R"(], "Environment": "test", "HasMore": false, "TotalShown": 1})"));
  ASSERT_TRUE(Parser.Response.Success) << Parser.Response.Error.toStdString();
  ASSERT_EQ(Parser.Certificates.size(), 1);
  const TKsefCertListItem &c = Parser.Certificates[0];
  EXPECT_EQ(c.certType, "Authentication");
  EXPECT_EQ(c.subjectIdentifierValue, "1234567890");
  EXPECT_EQ(c.lastUseDate, 0) << "LastUseDate is optional";
  // 10:00 at +01:00 is 09:00 UTC.
  EXPECT_NEAR(c.validTo, Date("2027-02-01T09:00:00Z"), 1e-9);

  // Most values here are empty texts, and that is accepted. Only the absent ValidTo makes the
  // reading fail: a required key has to be present, but it may be empty.
  Parse(Result("getcertlist", "ok",
               R"({"Certificates": [{"CertificateSerialNumber": "1", "CommonName": "", "Name": "",
                   "RequestDate": "", "Status": "", "SubjectIdentifier": {"Type": "", "Value": ""},
                   "Type": "", "ValidFrom": ""}]})"));
  EXPECT_FALSE(Parser.Response.Success);
  EXPECT_TRUE(Parser.Response.Error.contains("ValidTo"));

  Parse(Result("listwincerts", "ok",
               R"({"Certificates": [{"CertificateSerialNumber": "5", "CommonName": "Jan",
                   "Issuer": "CN=Jan", "Name": "Jan", "SubjectIdentifier": {"Type": "CN",
                   "Value": "Jan"}, "Thumbprint": "AB12", "ValidFrom": "2025-02-01T10:00:00Z",
                   "ValidTo": "2026-02-01T10:00:00Z"}], "TotalShown": 1})"));
  ASSERT_TRUE(Parser.Response.Success) << Parser.Response.Error.toStdString();
  // These records have no Status, Type or RequestDate, which getcertlist entries carry, and they
  // are read without an error.
  ASSERT_EQ(Parser.WinCertificates.size(), 1);
  EXPECT_EQ(Parser.WinCertificates[0].thumbprint, "AB12");
  EXPECT_EQ(Parser.WinCertificates[0].subjectIdentifierType, "CN");

  // Planted by hand to see whether loadcert, whose answer has no status, resets it. It does not:
  // the fields are set one by one on the existing record.
  Parser.FileCertificate.status = "kept";
  Parse(Result("loadcert", "ok",
               R"({"CertificateName": "cert", "CertificatePath": "/x.crt",
                   "CertificateSerialNumber": "77", "CertificateType": "Offline",
                   "Issuer": "CN=I", "Subject": "CN=S", "ValidFrom": "2025-02-01T10:00:00Z",
                   "ValidTo": "2026-02-01T10:00:00Z"})"));
  ASSERT_TRUE(Parser.Response.Success) << Parser.Response.Error.toStdString();
  EXPECT_EQ(Parser.FileCertificate.name, "cert");
  // Taken from Subject, since this command sends no CommonName; in the same way name comes from
  // CertificateName and certType from CertificateType.
  EXPECT_EQ(Parser.FileCertificate.commonName, "CN=S");
  EXPECT_EQ(Parser.FileCertificate.certType, "Offline");
  EXPECT_EQ(Parser.FileCertificate.status, "kept");
}

TEST_F(ResultReader, InvoicesMetadataPage)
{
  // The raw string needs a delimiter of its own: "FA (3)" contains a bracket followed by a quote,
  // which would end a plain raw string early.
  Parse(Result("invoicesmetadata", "ok",
               R"j({"Environment": "test", "HasMore": true, "Invoices": [{
          "acquisitionDate": "2025-10-08T10:00:00Z",
          "buyer": {"identifier": {"type": "Nip", "value": "1111111111"}, "name": "Kupiec"},
          "currency": "PLN",
          "formCode": {"schemaVersion": "1-0E", "systemCode": "FA (3)", "value": "FA"},
          "grossAmount": 123.45, "hasAttachment": false, "invoiceHash": "aA==",
          "invoiceNumber": "FV/1", "invoiceType": "Vat",
          "invoicingDate": "2025-10-08T10:00:00Z", "invoicingMode": "Online",
          "isSelfInvoicing": false, "issueDate": "2025-10-07", "ksefNumber": "K1",
          "netAmount": 100.37, "permanentStorageDate": "2025-10-08T10:00:01Z",
          "seller": {"name": "Sprzedawca", "nip": "2222222222"},
          "thirdSubjects": [{"identifier": {"type": "Nip", "value": "3"}, "name": "T", "role": 4}],
          "vatAmount": 23.08}], "IsTruncated": false})j"));
  ASSERT_TRUE(Parser.Response.Success) << Parser.Response.Error.toStdString();
  EXPECT_TRUE(Parser.InvoicesMetadataInfo.HasMore);
  ASSERT_EQ(Parser.InvoicesMetadataInfo.Invoices.size(), 1);
  const TInvoiceMetadata &m = Parser.InvoicesMetadataInfo.Invoices[0];
  // Nested objects are flattened, with the path in the field's name: buyer, identifier, value
  // becomes BuyerIdentifierValue.
  EXPECT_EQ(m.BuyerIdentifierValue, "1111111111");
  EXPECT_EQ(m.BuyerName, "Kupiec");
  EXPECT_EQ(m.FormCodeSystemCode, "FA (3)");
  EXPECT_DOUBLE_EQ(m.GrossAmount, 123.45);
  // A day without a time, so the expected value is made from a QDate.
  EXPECT_EQ(m.IssueDate, kwdt::FromQDate(QDate(2025, 10, 7)));
  EXPECT_EQ(m.SellerNip, "2222222222");
  EXPECT_TRUE(m.AuthorizedSubjectName.isEmpty()) << "a missing optional object is skipped";
  EXPECT_TRUE(m.HashOfCorrectedInvoice.isEmpty());
  // Third subjects are kept as parallel lists for role, identifier and name; the entries at one
  // index belong to the same subject.
  ASSERT_EQ(m.ThirdSubjectRoles.size(), 1);
  EXPECT_EQ(m.ThirdSubjectRoles[0], 4);
  EXPECT_EQ(m.ThirdSubjectIdentifierValues[0], "3");

  // Planted to show that this record is replaced as a whole on each reading, unlike
  // FileCertificate. A caller that wants SubjectType kept has to set it again after parsing.
  Parser.InvoicesMetadataInfo.SubjectType = "Subject1";
  Parse(Result("invoicesmetadata", "ok",
               R"({"HasMore": false, "Invoices": null, "IsTruncated": true})"));
  ASSERT_TRUE(Parser.Response.Success);
  // As with sessions, a null list is an empty page and not an error.
  EXPECT_TRUE(Parser.InvoicesMetadataInfo.Invoices.isEmpty());
  EXPECT_TRUE(Parser.InvoicesMetadataInfo.IsTruncated);
  EXPECT_TRUE(Parser.InvoicesMetadataInfo.SubjectType.isEmpty());

  // Inside a present optional object the keys the service always sends are required.
  Parse(Result("invoicesmetadata", "ok",
               R"({"HasMore": false, "IsTruncated": false, "Invoices": [{
          "acquisitionDate": "2025-10-08T10:00:00Z", "buyer": {"identifier": {"value": "1"},
          "name": "K"}}]})"));
  EXPECT_FALSE(Parser.Response.Success);
  // Many other keys are missing from this invoice too. The error names "type" because the buyer is
  // read before them, right after the acquisitionDate that the text does supply.
  EXPECT_TRUE(Parser.Response.Error.contains("\"type\"")) << Parser.Response.Error.toStdString();
}

// One page with a buyer and third subjects of every identifier kind; names
// and values the service leaves out or sends as null read as empty.
TEST_F(ResultReader, InvoicesMetadataOfEveryIdentifierKind)
{
  // The buyer's JSON and the three values expected from it. An absent name, an absent value and a
  // null are all expected as "", so a reader of the list cannot tell them apart.
  struct Case
  {
    const char *buyer, *type, *value, *name;
  } cases[] = {
      {R"({"identifier": {"type": "Nip", "value": "5265877635"}, "name": "Firma"})", "Nip",
       "5265877635", "Firma"},
      {R"({"identifier": {"type": "VatUe", "value": "DE123456789"}, "name": "GmbH"})", "VatUe",
       "DE123456789", "GmbH"},
      {R"({"identifier": {"type": "Other", "value": "US-77"}})", "Other", "US-77", ""},
      {R"({"identifier": {"type": "None"}, "name": "Export Inc."})", "None", "", "Export Inc."},
      {R"({"identifier": {"type": "None", "value": null}, "name": null})", "None", "", ""},
  };
  std::string invoices;
  // One invoice per case, joined with commas; apart from the buyer they are the same. The leading
  // std::string makes the additions join strings instead of adding pointers.
  for (const Case &c : cases)
    invoices += std::string(invoices.empty() ? "" : ", ") +
                R"({"acquisitionDate": "2025-10-08T10:00:00Z", "buyer": )" + c.buyer +
                R"j(, "currency": "USD",
          "formCode": {"schemaVersion": "1-0E", "systemCode": "FA (3)", "value": "FA"},
          "grossAmount": 10, "hasAttachment": true, "invoiceHash": "aA==",
          "invoiceNumber": "FV/1", "invoiceType": "Vat",
          "invoicingDate": "2025-10-08T10:00:00Z", "invoicingMode": "Offline",
          "isSelfInvoicing": false, "issueDate": "2025-10-07", "ksefNumber": "K",
          "netAmount": 10, "permanentStorageDate": "2025-10-08T10:00:01Z",
          "seller": {"nip": "2222222222"}, "hashOfCorrectedInvoice": null,
          "authorizedSubject": {"nip": "4444444444", "role": 3},
          "thirdSubjects": [{"identifier": {"type": "InternalId", "value": "4444444444-00001"},
                             "role": 1},
                            {"identifier": {"type": "None"}, "name": "Bez", "role": 2},
                            {"identifier": {"type": "VatUe", "value": null}, "name": null,
                             "role": 3}],
          "vatAmount": 0})j";
  Parse(Result("invoicesmetadata", "ok",
               R"({"HasMore": false, "IsTruncated": false, "Invoices": [)" + invoices + "]}"));
  ASSERT_TRUE(Parser.Response.Success) << Parser.Response.Error.toStdString();
  const QList<TInvoiceMetadata> &l = Parser.InvoicesMetadataInfo.Invoices;
  // Has to hold before the loop, which uses one index for both lists.
  ASSERT_EQ(l.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(l[i].BuyerIdentifierType, cases[i].type) << i;
    EXPECT_EQ(l[i].BuyerIdentifierValue, cases[i].value) << i;
    EXPECT_EQ(l[i].BuyerName, cases[i].name) << i;
  }
  // The parts outside the buyer are equal in every invoice, so checking the first is enough.
  const TInvoiceMetadata &m = l[0];
  EXPECT_TRUE(m.SellerName.isEmpty());
  EXPECT_EQ(m.SellerNip, "2222222222");
  EXPECT_TRUE(m.AuthorizedSubjectName.isEmpty());
  // The authorized subject has a role but no name, and the role is still read.
  EXPECT_EQ(m.AuthorizedSubjectRole, 3);
  EXPECT_EQ(m.ThirdSubjectIdentifierTypes, (QList<QString>{"InternalId", "None", "VatUe"}));
  // A subject without a value gets an empty entry and is not left out. Otherwise the lists would
  // differ in length, and the role at index 2 would no longer belong to the type at index 2.
  EXPECT_EQ(m.ThirdSubjectIdentifierValues, (QList<QString>{"4444444444-00001", "", ""}));
  EXPECT_EQ(m.ThirdSubjectNames, (QList<QString>{"", "Bez", ""}));
  EXPECT_EQ(m.ThirdSubjectRoles, (QList<int32_t>{1, 2, 3}));
}

// Failures before any Data is reached: no file name, no file, and content that is not a result
// record. In each case the parser reports through Success and Error, and the test expects no
// exception to come out.
TEST_F(ResultReader, FilesThatDoNotHoldAResult)
{
  Parser.ParseResponse("");
  EXPECT_FALSE(Parser.Response.Success);
  EXPECT_EQ(Parser.Response.Error, "Nie podano nazwy pliku JSON.");

  const QString missing = QString::fromStdString((Dir.path() / "none.json").string());
  Parser.ParseResponse(missing);
  EXPECT_FALSE(Parser.Response.Success);
  // The path is part of the message, so that the user can see which file was expected.
  EXPECT_EQ(Parser.Response.Error, "Plik JSON nie istnieje: " + missing);
  EXPECT_TRUE(Parser.Response.Command.isEmpty());

  // Half of a real result serves as the "cut off" case, like a file whose writing was interrupted.
  const std::string full = kwtest::ReadFile(kwtest::DataDir() / "govlink" / "output-init.json");
  // The first three are not valid JSON, the fourth is valid but an array, and the last two are
  // objects that lack a required key. All are expected to give the same kind of parsing error.
  struct Case
  {
    const char *Name;
    std::string Content;
  } cases[] = {
      {"empty file", ""},
      {"white space only", " \n"},
      {"cut off", full.substr(0, full.size() / 2)},
      {"no object", "[1, 2]"},
      {"no status", R"({"command": "init", "error": "", "Data": {}})"},
      {"no command", R"({"status": "ok", "error": "", "Data": {}})"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    Parse(c.Content);
    EXPECT_FALSE(Parser.Response.Success);
    EXPECT_TRUE(Parser.Response.Error.startsWith(QString::fromUtf8("Błąd parsowania odpowiedzi: ")))
        << Parser.Response.Error.toStdString();
  }
  // What was read before a failure stays.
  Parse(R"({"status": "ok", "error": "", "Data": {}})");
  // Empty although the text says "ok": the command is read first, and its absence ends the reading
  // before the status is reached.
  EXPECT_EQ(Parser.Response.Status, "");
  Parse(R"({"command": "init", "error": "", "Data": {}})");
  // The other way round: the command had been stored when the missing status stopped the reading,
  // so a failed result can still tell which command it came from.
  EXPECT_EQ(Parser.Response.Command, "init");
}

} // namespace
