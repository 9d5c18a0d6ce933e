/*
 * Pins down the JSON form of the API records in both directions. Marshal is compared with exact
 * text, which fixes key order, escaping, Base64, time format and the difference between absent,
 * null and empty. Unmarshal is given malformed, incomplete and unusual replies, and its error
 * messages are compared where callers would see the name of the field. Several tests join both
 * directions by decoding a text and writing it back. The tests share no state, so each can be read
 * and run alone.
 */
#include "internal/ksef2api/records.h"

#include <gtest/gtest.h>

namespace {

using namespace ksef2api;

// Parentheses, not braces, pick the constructor for n copies of b; braces would make a list of the
// two values.
Bytes Repeat(std::uint8_t b, std::size_t n)
{
  return Bytes(n, b);
}

TEST(Records, RequestsAsTheServiceLayerFillsThem)
{
  SendInvoiceRequest send;
  send.EncryptedInvoiceContent = Bytes{1, 2, 3, 4};
  // 32 bytes give 44 Base64 characters with one "=". The bits of 0xAA repeat as 101010, which is
  // "q"; the last two bytes leave 1010 padded with 00, which is "o". In the same way 0x55 gives
  // "V" and a final "U".
  send.EncryptedInvoiceHash = Repeat(0xAA, 32);
  send.EncryptedInvoiceSize = 4;
  send.InvoiceHash = Repeat(0x55, 32);
  send.InvoiceSize = 3;
  auto text = Marshal(send);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            R"({"encryptedInvoiceContent":"AQIDBA==",)"
            R"("encryptedInvoiceHash":"qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqo=",)"
            R"("encryptedInvoiceSize":4,)"
            R"("invoiceHash":"VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVU=","invoiceSize":3})");

  InvoiceQueryFilters filters;
  filters.DateRange.DateType = InvoiceQueryDateTypeInvoicing;
  filters.DateRange.From = Time::FromCivil(2025, 10, 1);
  // The last two arguments are nanoseconds and the offset in seconds. 999000000 is written as
  // ".999" without trailing zeros, and 3600 as "+01:00"; an offset of zero, as in From, becomes
  // "Z".
  filters.DateRange.To = Time::FromCivil(2025, 10, 31, 23, 59, 59, 999000000, 3600);
  filters.SubjectType = InvoiceQuerySubjectTypeSubject1;
  EXPECT_EQ(*Marshal(filters),
            R"({"dateRange":{"dateType":"Invoicing","from":"2025-10-01T00:00:00Z",)"
            R"("to":"2025-10-31T23:59:59.999+01:00"},"subjectType":"Subject1"})");

  // Required lists absent are null; a record with nothing set is {}.
  EXPECT_EQ(*Marshal(RetrieveCertificatesRequest{}), R"({"certificateSerialNumbers":null})");
  // An empty list that is set differs from one that is not: this gives [], the line above gives
  // null.
  EXPECT_EQ(*Marshal(RetrieveCertificatesRequest{std::vector<std::string>{}}),
            R"({"certificateSerialNumbers":[]})");
  // Here the fields are optional, so unset ones are left out altogether instead of being written
  // as null.
  EXPECT_EQ(*Marshal(QueryCertificatesRequest{}), "{}");

  // Optional fields are written when present, even when zero or empty.
  OpenOnlineSessionRequest open;
  // A single byte 0xff encodes as "/w==", which shows the standard alphabet with padding.
  open.Encryption.EncryptedSymmetricKey = Bytes{0xff};
  // Set but without bytes, so the key is written with an empty string.
  open.Encryption.InitializationVector = Bytes{};
  open.FormCode = {"1-0E", "FA (3)", "FA"};
  EXPECT_EQ(*Marshal(open),
            R"j({"encryption":{"encryptedSymmetricKey":"/w==",)j"
            R"j("initializationVector":""},)j"
            R"j("formCode":{"schemaVersion":"1-0E","systemCode":"FA (3)","value":"FA"}})j");
  EnrollCertificateRequest enroll{"Mój <cert>", KsefCertificateTypeAuthentication, Bytes{0}, {}};
  EXPECT_EQ(*Marshal(enroll), R"({"certificateName":"Mój \u003ccert\u003e",)"
                              R"("certificateType":"Authentication","csr":"AA=="})");
  QueryCertificatesRequest q;
  // An empty name that is set must still reach the service, unlike the unset one in the "{}" case
  // above.
  q.Name = "";
  EXPECT_EQ(*Marshal(q), R"({"name":""})");

  // A time that cannot be written fails the whole record.
  EnrollCertificateRequest late = enroll;
  // RFC 3339 has four digits for the year, so year 10000 has no valid form. Marshal then gives no
  // text at all instead of a request without the field.
  late.ValidFrom = Time::FromCivil(10000, 1, 1);
  EXPECT_FALSE(Marshal(late));
}

TEST(Records, ExceptionReplyWrittenBackKeepsOnlyWhatItHeld)
{
  // The unknown key "extra" is accepted on reading but has no field to live in, so it is gone when
  // written back. The two known keys come out in the record's own order, whatever their order in
  // the input, and the time keeps its half second and offset.
  auto r = Unmarshal<ExceptionResponse>(
      R"({"exception":{"timestamp":"2025-10-01T10:00:00.5+02:00","serviceCode":"X-1","extra":[1,2]}})");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(*Marshal(*r),
            R"({"exception":{"serviceCode":"X-1","timestamp":"2025-10-01T10:00:00.5+02:00"}})");
  // A missing reply is written back as null.
  EXPECT_EQ(*Marshal(std::optional<ExceptionResponse>{}), "null");
}

// Each case breaks one rule, and its name says which. The record is valid JSON with a wrong kind
// or range in most cases, so a lenient conversion would go unnoticed without this table. The 512
// levels read successfully after the loop are the outer object, the security object and 510 nested
// lists.
TEST(Records, DecodingIsStrictAboutKindsAndRanges)
{
  struct Case
  {
    const char *Name;
    Result<bool> Outcome;
  };
  // Results of different record types cannot share one table, so each is reduced to Result<bool>,
  // keeping its error and dropping the decoded value.
  auto ok = [](auto r) -> Result<bool> {
    if (!r)
      return std::unexpected(r.error());
    return true;
  };
  // All decodes run while this array is built, before the loop. 2147483648 is one above the int32
  // maximum, and 1e2 is refused although it equals 100. The value -1e400 fails even under a key no
  // field uses, so numbers are checked before unknown keys are dropped.
  Case failing[] = {
      {"429 code with a fraction",
       ok(Unmarshal<TooManyRequestsResponse>(
           R"({"status":{"code":429.5,"description":"x","details":[]}})"))},
      {"bad Base64 in a list element",
       ok(Unmarshal<std::vector<PublicKeyCertificate>>(
           R"([{"certificate":"AAAA"},{"certificate":"not base64!"}])"))},
      {"issue date as a full time", ok(Unmarshal<QueryInvoicesMetadataResponse>(
                                        R"({"invoices":[{"issueDate":"2025-10-01T00:00:00Z"}]})"))},
      {"int32 overflow", ok(Unmarshal<StatusInfo>(R"({"code":2147483648})"))},
      {"integer written in exponent form", ok(Unmarshal<StatusInfo>(R"({"code":1e2})"))},
      {"text for a boolean", ok(Unmarshal<CertificateLimitsResponse>(R"({"canRequest":"true"})"))},
      {"number for text", ok(Unmarshal<TokenInfo>(R"({"token":12})"))},
      {"time without offset",
       ok(Unmarshal<TokenInfo>(R"({"token":"t","validUntil":"2025-10-01T10:00:00"})"))},
      {"object where a list is declared",
       ok(Unmarshal<SessionInvoicesResponse>(R"({"invoices":{}})"))},
      {"list where a record is expected", ok(Unmarshal<TokenInfo>("[]"))},
      {"truncated JSON", ok(Unmarshal<TokenInfo>(R"({"token":"t")"))},
      {"empty body", ok(Unmarshal<TokenInfo>(""))},
      {"text after the value", ok(Unmarshal<TokenInfo>(R"({} {})"))},
      {"number beyond a double in a known field",
       ok(Unmarshal<StatusInfo>(R"({"code":1e400,"description":"x"})"))},
      {"number beyond a double under an unknown key",
       ok(Unmarshal<std::vector<PublicKeyCertificate>>(R"([{"certificate":"AAAA","x":-1e400}])"))},
      {"kept-as-is value nested too deep",
       ok(Unmarshal<ForbiddenProblemDetails>(R"({"security":{"a":)" + std::string(100000, '[') +
                                             std::string(100000, ']') + "}}"))},
  };
  for (const auto &c : failing)
    EXPECT_FALSE(c.Outcome) << c.Name;
  // 512 levels in all are still read.
  EXPECT_TRUE(Unmarshal<ForbiddenProblemDetails>(
      R"({"detail":"d","reasonCode":"r","status":403,"timestamp":"2025-10-01T10:00:00Z",)"
      R"("title":"t","security":{"a":)" +
      std::string(510, '[') + std::string(510, ']') + "}}"));

  // The code is text where an int32 is declared. The message names the innermost record,
  // StatusInfo, followed by the path of keys from the top, status.code, and the kind of JSON value
  // found.
  auto e = Unmarshal<AuthenticationOperationStatusResponse>(
      R"({"authenticationMethod":"Token","authenticationMethodInfo":{"category":"Token",)"
      R"("code":"t","displayName":"T"},"startDate":"2025-10-01T10:00:00Z","status":{"code":"200"}})");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().Message(), "json: cannot unmarshal string into Go struct field "
                                 "StatusInfo.status.code of type int32");
}

// What the service marks required must be there: a missing key is no empty
// value (an empty reference once went on into the next request's path).
TEST(Records, RequiredKeysMustBePresent)
{
  auto ok = [](auto r) -> Result<bool> {
    if (!r)
      return std::unexpected(r.error());
    return true;
  };
  // An absent key and a null both count as missing for required texts and records. A required list
  // is the exception: null is accepted, but the key must be there. With several keys missing, as
  // in "{}", the message names one, here referenceNumber before validUntil.
  const struct
  {
    const char *Name;
    Result<bool> Outcome;
    // Compared in full and not as a part, so the record name and path must match too. For list
    // elements the path holds the key of the list but no index.
    const char *Message; // "" when it decodes
  } cases[] = {
      {"session opened with {}", ok(Unmarshal<OpenOnlineSessionResponse>("{}")),
       "json: required field OpenOnlineSessionResponse.referenceNumber is missing"},
      {"session reference as null",
       ok(Unmarshal<OpenOnlineSessionResponse>(
           R"({"referenceNumber":null,"validUntil":"2025-10-01T10:00:00Z"})")),
       "json: required field OpenOnlineSessionResponse.referenceNumber is missing"},
      {"session without its end",
       ok(Unmarshal<OpenOnlineSessionResponse>(R"({"referenceNumber":"R"})")),
       "json: required field OpenOnlineSessionResponse.validUntil is missing"},
      {"invoice accepted with {}", ok(Unmarshal<SendInvoiceResponse>("{}")),
       "json: required field SendInvoiceResponse.referenceNumber is missing"},
      {"nested: status without its code",
       ok(Unmarshal<SessionStatusResponse>(
           R"({"dateCreated":"2025-10-01T10:00:00Z","dateUpdated":"2025-10-01T10:00:00Z",)"
           R"("status":{"description":"x"}})")),
       "json: required field StatusInfo.status.code is missing"},
      {"in a list element",
       ok(Unmarshal<SessionInvoicesResponse>(
           R"({"invoices":[{"invoiceHash":"AAAA","ordinalNumber":1}]})")),
       "json: required field SessionInvoiceStatusResponse.invoices.invoicingDate is missing"},
      {"limits without canRequest",
       ok(Unmarshal<CertificateLimitsResponse>(
           R"({"certificate":{"limit":2,"remaining":1},"enrollment":{"limit":1,"remaining":1}})")),
       "json: required field CertificateLimitsResponse.canRequest is missing"},
      {"a required record as null",
       ok(Unmarshal<CertificateLimitsResponse>(
           R"({"canRequest":true,"certificate":{"limit":2,"remaining":1},"enrollment":null})")),
       "json: required field CertificateLimitsResponse.enrollment is missing"},
      {"a required list may be null",
       ok(Unmarshal<RetrieveCertificatesResponse>(R"({"certificates":null})")), ""},
      {"a required list must be there", ok(Unmarshal<RetrieveCertificatesResponse>("{}")),
       "json: required field RetrieveCertificatesResponse.certificates is missing"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    if (*c.Message == '\0') {
      // The error is read in the streamed part, which the macro evaluates when the check fails; a
      // successful result has no error to ask for.
      EXPECT_TRUE(c.Outcome) << c.Outcome.error().Message();
      continue;
    }
    ASSERT_FALSE(c.Outcome);
    EXPECT_EQ(c.Outcome.error().Message(), c.Message);
  }
}

// Reading is tolerant where the table tests above are strict: unknown keys are passed over, and
// optional keys may be missing or null. Both lead to an unset field.
TEST(Records, MissingAndUnknownKeysOnReading)
{
  // The unknown key "new" holds an object, so skipping must cover whole values and not just simple
  // ones. "details" is null and "validUntil" is missing, to try both ways of being absent.
  auto item = Unmarshal<SessionsQueryResponse>(
      R"({"sessions":[{"dateCreated":"2025-10-01T10:00:00Z","dateUpdated":"2025-10-01T11:00:00+01:00",)"
      R"("failedInvoiceCount":1,"referenceNumber":"20251001-SO-1","status":{"code":200,)"
      R"("description":"ok","details":null},"successfulInvoiceCount":2,"totalInvoiceCount":3,"new":{}}]})");
  // The assertions come in this order because each later line dereferences what the one before has
  // shown to be there.
  ASSERT_TRUE(item) << item.error().Message();
  ASSERT_TRUE(item->Sessions);
  ASSERT_EQ(item->Sessions->size(), 1u);
  const auto &s = item->Sessions->front();
  EXPECT_FALSE(s.ValidUntil);
  EXPECT_FALSE(s.Status.Details);
  EXPECT_EQ(s.FailedInvoiceCount, 1);
  EXPECT_EQ(s.TotalInvoiceCount, 3);
  EXPECT_EQ(s.Status.Code, 200);
  EXPECT_EQ(s.ReferenceNumber, "20251001-SO-1");
  // The offset from the input survives; the time is not converted to UTC, where it would read
  // 10:00:00Z.
  EXPECT_EQ(*FormatRFC3339(s.DateUpdated), "2025-10-01T11:00:00+01:00");
  EXPECT_FALSE(item->ContinuationToken);

  // A false and a zero are real values, so they satisfy the required check; testing for the
  // default value instead of the key would refuse this reply.
  auto limits = Unmarshal<CertificateLimitsResponse>(
      R"({"canRequest":false,"certificate":{"limit":2,"remaining":1},)"
      R"("enrollment":{"limit":0,"remaining":0}})");
  ASSERT_TRUE(limits);
  EXPECT_FALSE(limits->CanRequest);
  EXPECT_EQ(limits->Certificate.Limit, 2);
  EXPECT_EQ(limits->Enrollment.Limit, 0);

  // Round trip of a full metadata record, maps and nested lists included.
  const char *meta =
      R"j({"acquisitionDate":"2025-10-02T08:00:00.123Z","buyer":{"identifier":{"type":"Nip",)j"
      R"j("value":"1111111111"}},"currency":"PLN","formCode":{"schemaVersion":"1-0E",)j"
      R"j("systemCode":"FA (3)","value":"FA"},"grossAmount":123.45,"hasAttachment":false,)j"
      R"("invoiceHash":"AQID","invoiceNumber":"FV/1/2025","invoiceType":"Vat",)"
      R"("invoicingDate":"2025-10-02T07:59:00Z","invoicingMode":"Online","isSelfInvoicing":false,)"
      R"("issueDate":"2025-10-01","ksefNumber":"1111111111-20251002-ABCDEF-12","netAmount":100.37,)"
      R"("permanentStorageDate":"2025-10-02T08:00:01Z","seller":{"name":"A \u0026 B","nip":"2222222222"},)"
      R"("thirdSubjects":[],"vatAmount":23.08})";
  auto m = Unmarshal<InvoiceMetadata>(meta);
  ASSERT_TRUE(m) << m.error().Message();
  EXPECT_EQ(*Marshal(*m), meta);

  // The map arrives as b, a and leaves as a, b, so its keys are sorted on writing. The null entry
  // is kept, since in a map it differs from a missing key.
  auto st = Unmarshal<InvoiceStatusInfo>(
      R"({"code":440,"description":"d","extensions":{"b":null,"a":"x"}})");
  ASSERT_TRUE(st);
  EXPECT_EQ(*Marshal(*st), R"({"code":440,"description":"d","extensions":{"a":"x","b":null}})");
  auto forbidden = Unmarshal<ForbiddenProblemDetails>(
      R"({"detail":"d","reasonCode":"ip-not-allowed","security":{"clientIp":"10.0.0.1","n":[1,null]},)"
      R"("status":403,"timestamp":"2025-10-01T10:00:00Z","title":"Forbidden"})");
  ASSERT_TRUE(forbidden);
  // The security value has no fixed shape and is kept as JSON. The null inside the nested list
  // must survive, and so must the number.
  EXPECT_EQ(*Marshal(forbidden->Security), R"({"clientIp":"10.0.0.1","n":[1,null]})");
}

} // namespace
