/*
 * Asks the EU's VIES service over SOAP whether a VAT number is valid, and holds small text tests
 * on country prefixes, country lists and bank codes. A check takes one path: Envelope builds the
 * request, Http sends it, ReadResponse turns the answer into a hash of element texts, and the
 * client copies that hash into the response struct. Each step throws Exception on failure, so a
 * struct that is returned came from a well-formed answer with HTTP status 200. GetVatCheckService
 * chooses the endpoint and gives the client its own copy of the settings.
 */
#include "core/vatcheck.h"

#include "core/exception.h"
#include "core/helpers.h"
#include "core/settingsmanager.h"
#include "platform/httpclient.h"

#include <QHash>
#include <QUrl>
#include <QXmlStreamReader>

#include <utility>
#include <vector>

namespace {

const QString TypesNs = QStringLiteral("urn:ec.europa.eu:taxud:vies:services:checkVat:types");
const QString SoapNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString WsdlNs = QStringLiteral("http://schemas.xmlsoap.org/wsdl/");
const QString WsdlSoapNs = QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap/");
constexpr size_t MaxReply = 4 * 1024 * 1024;

struct HttpReply
{
  long Status = 0;
  QByteArray Body;
};

// One blocking request; POST when a body is given. Only http and https, no
// redirects, TLS verified.
HttpReply Http(const QString &url, const TViesSettings &t, const QByteArray *post)
{
  const QUrl u(url);
  if (!u.isValid() || (u.scheme() != QLatin1String("https") && u.scheme() != QLatin1String("http")))
    throw Exception(QStringLiteral("Nieprawidłowy adres usługi VIES: %1").arg(url));
  THttpRequest request;
  request.Url = url;
  request.TimeoutMs = t.TimeoutMs;
  request.CaFile = t.CaFile;
  request.MaxReply = MaxReply;
  // A null post leaves body and headers unset, which is how the WSDL is fetched. SOAP 1.1 over
  // HTTP expects text/xml and a SOAPAction header, here an empty quoted one.
  if (post) {
    request.Post = true;
    request.PostBody = *post;
    request.Headers = {"Content-Type: text/xml; charset=utf-8", "SOAPAction: \"\""};
  }
  const THttpReply reply = HttpPerform(request);
  // Only a missing answer throws here. An HTTP error status is passed on, because a SOAP fault
  // comes with status 500 and its explanation is in the body.
  if (!reply.Answered)
    throw Exception(
        QStringLiteral("Brak połączenia z usługą VIES: %1. Adres: %2").arg(reply.ErrorText(), url));
  return {reply.Status, reply.Body};
}

using Fields = std::vector<std::pair<QString, QString>>;

// Operation and field names go into the tags unescaped, so they must be plain XML names; the
// values are escaped. Elements keep the order of the vector.
QByteArray Envelope(const QString &operation, const Fields &fields)
{
  QString x = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                             "<soap:Envelope xmlns:soap=\"%1\" xmlns:tns1=\"%2\"><soap:Body>")
                  .arg(SoapNs, TypesNs);
  x += QStringLiteral("<tns1:%1>").arg(operation);
  for (const auto &[name, value] : fields)
    x += QStringLiteral("<tns1:%1>%2</tns1:%1>").arg(name, EscapeXmlQuoted(value));
  x += QStringLiteral("</tns1:%1></soap:Body></soap:Envelope>").arg(operation);
  return x.toUtf8();
}

// The text children of the response element, by local name. A SOAP fault or
// anything else than the expected response throws.
QHash<QString, QString> ReadResponse(const HttpReply &reply, const QString &responseElement)
{
  QXmlStreamReader xml(reply.Body);
  QHash<QString, QString> out;
  bool inResponse = false, found = false;
  QString faultString;
  bool fault = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement())
      continue;
    const QStringView name = xml.name();
    if (xml.namespaceUri() == SoapNs && name == QLatin1String("Fault")) {
      fault = true;
    } else if (fault && name == QLatin1String("faultstring")) {
      faultString = xml.readElementText(QXmlStreamReader::IncludeChildElements);
    } else if (!inResponse && xml.namespaceUri() == TypesNs && name == responseElement) {
      inResponse = found = true;
    } else if (inResponse && xml.namespaceUri() == TypesNs) {
      // Copied before readElementText moves the reader on, since name is only a view of the
      // current token. That call also consumes the end tag and folds nested elements into the
      // text.
      QString n = name.toString();
      bool nil = xml.attributes().value(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"),
                                        QStringLiteral("nil")) == QLatin1String("true");
      QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
      // A nil element is left out like an absent one, so Opt gives nullopt for both; a present but
      // empty element stays as an empty text.
      if (!nil)
        out.insert(n, text);
    }
  }
  // The order of the tests chooses the message: the fault first, as it says more than the status
  // it comes with, then the status, as an error page is often no XML, and bad XML last.
  if (fault)
    throw Exception(QStringLiteral("Usługa VIES zgłosiła błąd: %1")
                        .arg(faultString.isEmpty() ? QStringLiteral("(bez opisu)") : faultString));
  if (reply.Status != 200)
    throw Exception(QStringLiteral("Usługa VIES odpowiedziała kodem HTTP %1").arg(reply.Status));
  if (xml.hasError() || !found)
    throw Exception(QStringLiteral("Nieprawidłowa odpowiedź usługi VIES"));
  return out;
}

// Keeps an absent field apart from an empty one; h.value() would give an empty text for both.
std::optional<QString> Opt(const QHash<QString, QString> &h, const QString &key)
{
  auto it = h.find(key);
  return it == h.end() ? std::nullopt : std::optional<QString>(*it);
}

std::optional<matchCode> Match(const QHash<QString, QString> &h, const QString &key)
{
  auto v = Opt(h, key);
  if (!v)
    return std::nullopt;
  // toInt gives 0 for text that is no number, so junk fails the range test just as "0" or "4"
  // does.
  int n = v->trimmed().toInt();
  if (n < 1 || n > 3)
    return std::nullopt;
  return matchCode(n);
}

// The two xsd:boolean spellings of true; other text, also the empty one of a missing element, is
// false.
bool XmlBool(const QString &s)
{
  QString t = s.trimmed();
  return t == QLatin1String("true") || t == QLatin1String("1");
}

QDate XmlDate(const QString &s)
{
  // xsd:date may carry a zone ("2024-03-15+01:00").
  return QDate::fromString(s.trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
}

// Keeps its own endpoint and settings and no state between calls, so later changes of
// ViesSettings() do not reach an existing client.
class TViesSoapClient : public checkVatPortType
{
public:
  TViesSoapClient(QString endpoint, TViesSettings transport)
      : FEndpoint(std::move(endpoint)), FTransport(std::move(transport))
  {
  }

  checkVatResponse CheckVat(const checkVat &request) override
  {
    const QByteArray body =
        Envelope(QStringLiteral("checkVat"),
                 {{"countryCode", request.countryCode}, {"vatNumber", request.vatNumber}});
    // A missing element reads as empty text, so without "valid" the number counts as not valid.
    // Only name and address keep absence visible.
    auto h = ReadResponse(Http(FEndpoint, FTransport, &body), QStringLiteral("checkVatResponse"));
    checkVatResponse r;
    r.countryCode = h.value("countryCode");
    r.vatNumber = h.value("vatNumber");
    r.requestDate = XmlDate(h.value("requestDate"));
    r.valid = XmlBool(h.value("valid"));
    r.name = Opt(h, "name");
    r.address = Opt(h, "address");
    return r;
  }

  checkVatApproxResponse CheckVatApprox(const checkVatApprox &q) override
  {
    // Country and number are sent in any case; an optional field gets an element when it is set,
    // even to an empty text. The add calls fix the element order.
    Fields f = {{"countryCode", q.countryCode}, {"vatNumber", q.vatNumber}};
    auto add = [&f](const char *name, const std::optional<QString> &v) {
      if (v)
        f.emplace_back(QString::fromLatin1(name), *v);
    };
    add("traderName", q.traderName);
    add("traderCompanyType", q.traderCompanyType);
    add("traderStreet", q.traderStreet);
    add("traderPostcode", q.traderPostcode);
    add("traderCity", q.traderCity);
    add("requesterCountryCode", q.requesterCountryCode);
    add("requesterVatNumber", q.requesterVatNumber);
    const QByteArray body = Envelope(QStringLiteral("checkVatApprox"), f);
    auto h =
        ReadResponse(Http(FEndpoint, FTransport, &body), QStringLiteral("checkVatApproxResponse"));
    checkVatApproxResponse r;
    r.countryCode = h.value("countryCode");
    r.vatNumber = h.value("vatNumber");
    r.requestDate = XmlDate(h.value("requestDate"));
    r.valid = XmlBool(h.value("valid"));
    r.traderName = Opt(h, "traderName");
    r.traderCompanyType = Opt(h, "traderCompanyType");
    r.traderAddress = Opt(h, "traderAddress");
    r.traderStreet = Opt(h, "traderStreet");
    r.traderPostcode = Opt(h, "traderPostcode");
    r.traderCity = Opt(h, "traderCity");
    r.traderNameMatch = Match(h, "traderNameMatch");
    r.traderCompanyTypeMatch = Match(h, "traderCompanyTypeMatch");
    r.traderStreetMatch = Match(h, "traderStreetMatch");
    r.traderPostcodeMatch = Match(h, "traderPostcodeMatch");
    r.traderCityMatch = Match(h, "traderCityMatch");
    r.requestIdentifier = h.value("requestIdentifier");
    return r;
  }

private:
  QString FEndpoint;
  TViesSettings FTransport;
};

// The address of service checkVatService, port checkVatPort, in a WSDL.
QString EndpointFromWsdl(const QByteArray &wsdl)
{
  // The flags track the path: an address counts only inside the named port of the named service,
  // and only in the SOAP 1.1 binding's namespace. Malformed XML ends the loop through atEnd and
  // gives an empty text.
  QXmlStreamReader xml(wsdl);
  bool inService = false, inPort = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isEndElement() && xml.namespaceUri() == WsdlNs) {
      if (xml.name() == QLatin1String("service"))
        inService = false;
      else if (xml.name() == QLatin1String("port"))
        inPort = false;
    }
    if (!xml.isStartElement())
      continue;
    auto attr = [&](const char *n) { return xml.attributes().value(QLatin1String(n)); };
    if (xml.namespaceUri() == WsdlNs && xml.name() == QLatin1String("service"))
      inService = attr("name") == QLatin1String("checkVatService");
    else if (inService && xml.namespaceUri() == WsdlNs && xml.name() == QLatin1String("port"))
      inPort = attr("name") == QLatin1String("checkVatPort");
    else if (inPort && xml.namespaceUri() == WsdlSoapNs && xml.name() == QLatin1String("address"))
      return attr("location").toString();
  }
  return QString();
}

} // namespace

// Built with the defaults at the first call, then shared by the whole process with no lock.
TViesSettings &ViesSettings()
{
  static TViesSettings settings;
  return settings;
}

QString ViesServiceAddress()
{
  return HttpsAddressSetting(QStringLiteral("ViesServiceUrl"), ViesSettings().Endpoint);
}

std::unique_ptr<checkVatPortType> GetVatCheckService(bool useWsdl, const QString &address,
                                                     const TViesSettings *transport)
{
  const TViesSettings t = transport ? *transport : ViesSettings();
  // A given address wins, then the Endpoint of a given transport, which bypasses the registry
  // setting; ViesServiceAddress() decides only without both. Nothing is sent yet.
  if (!useWsdl)
    return std::make_unique<TViesSoapClient>(!address.isEmpty() ? address
                                             : transport        ? t.Endpoint
                                                                : ViesServiceAddress(),
                                             t);
  // This branch makes a blocking request before any client exists, so it can throw. The registry
  // setting plays no part: the WSDL names the endpoint.
  const QString wsdlUrl = address.isEmpty() ? t.WsdlAddress : address;
  HttpReply r = Http(wsdlUrl, t, nullptr);
  if (r.Status != 200)
    throw Exception(QStringLiteral("Usługa VIES odpowiedziała kodem HTTP %1").arg(r.Status));
  QString endpoint = EndpointFromWsdl(r.Body);
  if (endpoint.isEmpty())
    throw Exception(QStringLiteral("Opis usługi VIES nie podaje jej adresu"));
  return std::make_unique<TViesSoapClient>(endpoint, t);
}

// Tests the form only, not whether the letters are a country: "pl 12-34" gives "PL", "ABC" gives
// "AB", "1234" an empty text.
QString ExtractVatCountryPrefix(const QString &number)
{
  const QString s = StripToAlphanumeric(number).toUpper();
  if (s.size() >= 2 && s[0] >= u'A' && s[0] <= u'Z' && s[1] >= u'A' && s[1] <= u'Z')
    return s.left(2);
  return QString();
}

QString StripVatCountryPrefix(const QString &number)
{
  // Already letters and digits only: the prefix test needs no second pass.
  const QString s = StripToAlphanumeric(number).toUpper();
  // Must stay the same test as in ExtractVatCountryPrefix: CheckVatNumberVies needs prefix and
  // rest together to make up the whole reduced number.
  const bool prefix = s.size() >= 2 && s[0] >= u'A' && s[0] <= u'Z' && s[1] >= u'A' && s[1] <= u'Z';
  return prefix ? s.mid(2) : s;
}

// Case counts: "pl" is not found. The list holds VAT prefixes, hence "EL" for Greece and "XI" for
// Northern Ireland.
bool IsEuCountryCode(const QString &code, bool mapGreece)
{
  static const QStringList eu = {"AT", "BE", "BG", "HR", "CY", "CZ", "DK", "EE", "FI", "FR",
                                 "DE", "EL", "HU", "IE", "IT", "LV", "LT", "LU", "MT", "NL",
                                 "PL", "PT", "RO", "SK", "SI", "ES", "SE", "XI"};
  const QString c = (mapGreece && code == QLatin1String("GR")) ? QStringLiteral("EL") : code;
  return eu.contains(c);
}

int IndexOfCountryCode(const QString &code, const QStringList &lines)
{
  const QString key = code.left(2);
  if (key.isEmpty())
    return -1;
  for (int i = 0; i < lines.size(); ++i) {
    // blank > 0 skips lines without a blank or beginning with one, which have no code to compare.
    qsizetype blank = lines[i].indexOf(u' ');
    if (blank > 0 && lines[i].left(blank).compare(key, Qt::CaseInsensitive) == 0)
      return i;
  }
  return -1;
}

// Tests the form, not whether the code exists. Lower case fails: "AAAAPLPW" passes, "aaaaplpw"
// does not.
bool IsValidSwiftCode(const QString &text)
{
  if (text.size() != 8 && text.size() != 11)
    return false;
  for (int i = 0; i < text.size(); ++i) {
    QChar c = text[i];
    bool letter = c >= u'A' && c <= u'Z';
    bool digit = c >= u'0' && c <= u'9';
    if (i < 6 ? !letter : !(letter || digit))
      return false;
  }
  return true;
}

int CheckVatNumberVies(const QString &number, const QString &country)
{
  const QString n = TrimText(number);
  if (n.isEmpty())
    return -1;
  const QString c = country == QLatin1String("GR") ? QStringLiteral("EL") : country;
  QString prefix = ExtractVatCountryPrefix(n);
  const QString rest = StripVatCountryPrefix(n);
  if (prefix.isEmpty())
    prefix = c;
  // Decided before the service is built, so no request is spent: "DE123456789" with "PL" gives 2.
  // "1234567890" with "PL" took its prefix from the country and goes on.
  if (prefix != c || !IsEuCountryCode(prefix, false))
    return 2;
  auto service = GetVatCheckService(false);
  checkVatResponse r = service->CheckVat({prefix, rest});
  return r.valid ? 0 : 1;
}
