/*
 * Runs the certificate commands: a handler checks its options if it has them, asks for the
 * certificate service where it needs one, and copies the answer into state.OutputJson as named
 * JSON values. Five of the six handlers go through Service, which confirms access before it hands
 * out the service; the report on a certificate file works without it. The status becomes "ok" only
 * after the call has succeeded, and an error is passed up unchanged.
 */
#include "certcommands.h"

#include "app.h"
#include "datestring.h"
#include "internal/ksef2api/certificateservice.h"
#include "internal/ksef2api/envservice.h"

#include <fmt/format.h>

#include <ctime>

namespace govlink {

using ksef2api::Fail;
using ksef2api::JsonWriter;
using ksef2api::Time;

namespace {

// RFC 3339 without fractional seconds, in the time's own zone.
std::string Whole(const Time &t)
{
  // The time is rebuilt with a zero fraction, so there is none to write; a time that cannot be
  // formatted becomes "" and does not fail the command.
  auto s = ksef2api::FormatRFC3339(Time::FromUnix(t.Unix, 0, t.Offset));
  return s ? *s : "";
}

// Gives the same instant in the zone of this machine, with the offset that held at that moment.
// With the zone set to Warsaw, 10:00:00Z in July has tm_gmtoff 7200 and prints as 12:00:00+02:00;
// in January it is 3600 and 11:00:00+01:00.
std::string Local(const Time &t)
{
  std::time_t secs = static_cast<std::time_t>(t.Unix);
  std::tm tm{};
  localtime_r(&secs, &tm);
  return Whole(Time::FromUnix(t.Unix, 0, static_cast<std::int32_t>(tm.tm_gmtoff)));
}

// The service is initialised only once access is confirmed, and before its pointer is fetched.
// state.k is used without a null test, so it must be set before a command comes here. The pointer
// is borrowed: no command here deletes it.
ksef2api::Result<ksef2api::CertificateService *> Service(RunState &state)
{
  if (auto r = state.k->CheckAccess(); !r)
    return Fail(r.error());
  state.k->InitCertificateService();
  return state.k->GetCertificateService();
}

void Str(JsonWriter &w, const char *key, const std::string &value)
{
  w.Key(key);
  w.String(value);
}

// The limit is captured by copy, so the writer still has its numbers if it runs after the caller's
// object is gone.
void Limit(TJsonOutput &out, const std::string &key, const ksef2api::CertificateLimit &l)
{
  out.SetValue(key, [l](JsonWriter &w) {
    w.BeginObject();
    w.Key("limit");
    w.Int(l.Limit);
    w.Key("remaining");
    w.Int(l.Remaining);
    w.EndObject();
  });
}

void CertificateEnrollmentResultToOutput(TJsonOutput &out,
                                         const ksef2api::CertificateEnrollmentResult &r)
{
  out.SetString("ReferenceNumber", r.ReferenceNumber);
  out.SetString("Timestamp", Whole(r.Timestamp));
  out.SetString("PrivateKeyPath", r.PrivateKeyPath);
  out.Status = "ok";
}

void CertificateListResultToOutput(TJsonOutput &out, const ksef2api::CertificateListResult &r)
{
  // Copied and then captured by value, so the writer does not depend on the caller's result
  // staying alive.
  auto list = r.Certificates;
  out.SetValue("Certificates", [list](JsonWriter &w) {
    w.BeginArray();
    for (const auto &c : list) {
      w.BeginObject();
      Str(w, "CertificateSerialNumber", c.CertificateSerialNumber);
      Str(w, "CommonName", c.CommonName);
      // Without a value the key is left out altogether, so a reader of the output must not expect
      // it in each entry.
      if (c.LastUseDate)
        Str(w, "LastUseDate", Whole(*c.LastUseDate));
      Str(w, "Name", c.Name);
      Str(w, "RequestDate", Whole(c.RequestDate));
      Str(w, "Status", c.Status);
      w.Key("SubjectIdentifier");
      w.BeginObject();
      Str(w, "Type", c.SubjectIdentifier.Type);
      Str(w, "Value", c.SubjectIdentifier.Value);
      w.EndObject();
      Str(w, "Type", c.Type);
      Str(w, "ValidFrom", Whole(c.ValidFrom));
      Str(w, "ValidTo", Whole(c.ValidTo));
      w.EndObject();
    }
    w.EndArray();
  });
  out.SetBool("HasMore", r.HasMore);
  out.SetInt("TotalShown", r.TotalShown);
  out.Status = "ok";
}

void WriteItem(JsonWriter &w, const ksef2api::RetrievedCertificateItem &c)
{
  w.BeginObject();
  Str(w, "CertificateName", c.CertificateName);
  Str(w, "CertificatePath", c.CertificatePath);
  Str(w, "CertificateSerialNumber", c.CertificateSerialNumber);
  Str(w, "CertificateType", c.CertificateType);
  Str(w, "Issuer", c.Issuer);
  Str(w, "Subject", c.Subject);
  Str(w, "ValidFrom", Whole(c.ValidFrom));
  Str(w, "ValidTo", Whole(c.ValidTo));
  w.EndObject();
}

} // namespace

ksef2api::Status getCertificatesLimitsCommand(RunState &state)
{
  auto svc = Service(state);
  if (!svc)
    return Fail(svc.error());
  auto info = (*svc)->GetCertificatesLimits();
  if (!info)
    return Fail(info.error());
  TJsonOutput &out = state.OutputJson;
  out.SetBool("CanRequest", info->CanRequest);
  Limit(out, "CertificateLimit", info->Certificate);
  out.SetInt("CertificateLimitUsed", info->CertificateLimitUsed);
  Limit(out, "EnrollmentLimit", info->Enrollment);
  out.SetInt("EnrollmentLimitUsed", info->EnrollmentLimitUsed);
  out.Status = "ok";
  return {};
}

ksef2api::Status getCertEnrollmentDataCommand(RunState &state)
{
  auto svc = Service(state);
  if (!svc)
    return Fail(svc.error());
  auto d = (*svc)->GetCertEnrollmentData();
  if (!d)
    return Fail(d.error());
  TJsonOutput &out = state.OutputJson;
  out.SetString("CommonName", d->CommonName);
  out.SetString("CountryName", d->CountryName);
  out.SetString("GivenName", d->GivenName);
  out.SetString("OrganizationIdentifier", d->OrganizationIdentifier);
  out.SetString("OrganizationName", d->OrganizationName);
  out.SetString("SerialNumber", d->SerialNumber);
  out.SetString("Surname", d->Surname);
  out.SetString("UniqueIdentifier", d->UniqueIdentifier);
  out.Status = "ok";
  return {};
}

ksef2api::Status sendCertEnrollmentRequestCommand(RunState &state)
{
  const CertEnrollmentRequestOptions &o = state.Options->CertEnrollmentRequest;
  // Stays unset when no date is given, which keeps "no date" apart from a real one. A date that
  // cannot be parsed ends the command before the access check.
  std::optional<Time> validFrom;
  if (!o.ValidFrom.empty()) {
    auto t = parseDateString(o.ValidFrom);
    if (!t)
      return Fail(t.error());
    validFrom = *t;
  }
  // Checked before the service is asked: the key would be written in clear.
  if (o.Password.empty())
    return Fail("a password is required to protect the new private key");
  auto svc = Service(state);
  if (!svc)
    return Fail(svc.error());
  auto r = (*svc)->SendCertEnrollmentRequest(o.Name, o.Type, o.Password, validFrom);
  if (!r)
    return Fail(r.error());
  PrintLine("Certificate enrollment request sent successfully.");
  CertificateEnrollmentResultToOutput(state.OutputJson, *r);
  return {};
}

ksef2api::Status getCertListCommand(RunState &state)
{
  ksef2api::CertificateListFilters filters;
  filters.Status = state.Options->GetCertList.Status;
  auto svc = Service(state);
  if (!svc)
    return Fail(svc.error());
  auto r = (*svc)->GetCertList(filters);
  if (!r)
    return Fail(r.error());
  CertificateListResultToOutput(state.OutputJson, *r);
  return {};
}

ksef2api::Status retrieveCertificatesCommand(RunState &state)
{
  const std::string &given = state.Options->GetCerts.Serials;
  if (given.empty())
    return Fail("no serial numbers provided");
  std::vector<std::string> serials;
  std::size_t from = 0;
  // The bound is <=, so a trailing comma still gives a last, empty piece; the loop ends at the
  // break once no comma is left. For "A1, ,B2," the pieces are "A1", " ", "B2" and "", and the
  // serials kept are A1 and B2.
  while (from <= given.size()) {
    std::size_t comma = given.find(',', from);
    std::string piece =
        given.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    // Both searches give npos for a blank piece, so testing a is enough. Duplicates are kept.
    std::size_t a = piece.find_first_not_of(" \t\r\n"), b = piece.find_last_not_of(" \t\r\n");
    if (a != std::string::npos)
      serials.push_back(piece.substr(a, b - a + 1));
    if (comma == std::string::npos)
      break;
    from = comma + 1;
  }
  // Input such as " , " passes the first test yet holds no serial number, so it is refused before
  // the service is asked.
  if (serials.empty())
    return Fail("no serial numbers provided");
  auto svc = Service(state);
  if (!svc)
    return Fail(svc.error());
  auto r = (*svc)->RetrieveCertificates(serials);
  if (!r)
    return Fail(r.error());
  TJsonOutput &out = state.OutputJson;
  auto items = r->Certificates;
  out.SetValue("RetrievedCertificates", [items](JsonWriter &w) {
    w.BeginArray();
    for (const auto &c : items)
      WriteItem(w, c);
    w.EndArray();
  });
  out.SetInt("RequestedCount", r->RequestedCount);
  out.SetInt("RetrievedCount", r->RetrievedCount);
  out.SetInt("SuccessfullySaved", r->SuccessfullySaved);
  out.Status = "ok";
  return {};
}

// Makes no access check, since the file is read by a free function. The JSON gets the times in
// their own zone while the printed lines show local time, so the two texts can differ for one
// instant.
ksef2api::Status loadCertificateFromFileCommand(RunState &state)
{
  const std::string &path = state.Options->LoadCert.File;
  auto c = ksef2api::LoadCertificateFromFile(path);
  if (!c)
    return Fail(c.error());
  TJsonOutput &out = state.OutputJson;
  out.SetString("CertificateName", c->CertificateName);
  out.SetString("CertificateSerialNumber", c->CertificateSerialNumber);
  out.SetString("CertificateType", c->CertificateType);
  out.SetString("CertificatePath", c->CertificatePath);
  out.SetString("Subject", c->Subject);
  out.SetString("Issuer", c->Issuer);
  out.SetString("ValidFrom", Whole(c->ValidFrom));
  out.SetString("ValidTo", Whole(c->ValidTo));
  out.Status = "ok";
  PrintLine("Loaded certificate: " + path);
  PrintLine("  Name: " + c->CertificateName);
  PrintLine("  Serial number: " + c->CertificateSerialNumber);
  PrintLine("  Subject: " + c->Subject);
  PrintLine("  Issuer: " + c->Issuer);
  PrintLine("  Valid from: " + Local(c->ValidFrom));
  PrintLine("  Valid to: " + Local(c->ValidTo));
  return {};
}

} // namespace govlink
