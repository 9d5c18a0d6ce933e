#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Online check of EU VAT numbers with the VIES checkVat SOAP service, and the
// small country and bank-code tests beside it.

// Where and how the service is reached: these defaults, the endpoint replaced
// by the registry value "ViesServiceUrl" of list "Main" when that is an https
// address (ViesServiceAddress); tests point it at a stand-in. TLS is always
// verified; CaFile adds a trusted CA file (empty: the system's).
struct TViesSettings
{
  QString Endpoint =
      QStringLiteral("https://ec.europa.eu/taxation_customs/vies/services/checkVatService");
  QString WsdlAddress =
      QStringLiteral("https://ec.europa.eu/taxation_customs/vies/checkVatService.wsdl");
  int TimeoutMs = 30000;
  QString CaFile;
};
TViesSettings &ViesSettings();
// The endpoint the check asks: "ViesServiceUrl" when it is an https address,
// else ViesSettings().Endpoint.
QString ViesServiceAddress();

// Messages of the checkVat WSDL (types namespace
// "urn:ec.europa.eu:taxud:vies:services:checkVat:types").
struct checkVat
{
  QString countryCode;
  QString vatNumber;
};

struct checkVatResponse
{
  QString countryCode;
  QString vatNumber;
  QDate requestDate;
  bool valid = false;
  std::optional<QString> name;
  std::optional<QString> address;
};

// "1", "2", "3" of the WSDL's matchCode.
enum class matchCode { VALID = 1, INVALID = 2, NOT_PROCESSED = 3 };

struct checkVatApprox
{
  QString countryCode;
  QString vatNumber;
  std::optional<QString> traderName;
  std::optional<QString> traderCompanyType; // companyTypeCode
  std::optional<QString> traderStreet;
  std::optional<QString> traderPostcode;
  std::optional<QString> traderCity;
  std::optional<QString> requesterCountryCode;
  std::optional<QString> requesterVatNumber;
};

struct checkVatApproxResponse
{
  QString countryCode;
  QString vatNumber;
  QDate requestDate;
  bool valid = false;
  std::optional<QString> traderName;
  std::optional<QString> traderCompanyType;
  std::optional<QString> traderAddress;
  std::optional<QString> traderStreet;
  std::optional<QString> traderPostcode;
  std::optional<QString> traderCity;
  std::optional<matchCode> traderNameMatch;
  std::optional<matchCode> traderCompanyTypeMatch;
  std::optional<matchCode> traderStreetMatch;
  std::optional<matchCode> traderPostcodeMatch;
  std::optional<matchCode> traderCityMatch;
  QString requestIdentifier;
};

// The service interface. Calls block; network, HTTP and SOAP failures throw
// Exception with a Polish message.
class checkVatPortType
{
public:
  virtual ~checkVatPortType() = default;
  virtual checkVatResponse CheckVat(const checkVat &request) = 0;
  virtual checkVatApproxResponse CheckVatApprox(const checkVatApprox &request) = 0;
};

// The interface bound to SOAP over HTTP(S). With useWsdl the address is that
// of the WSDL and the endpoint of service "checkVatService", port
// "checkVatPort" is read from it; otherwise it is the endpoint itself. An
// empty address means the configured one (the transport's endpoint, or
// ViesServiceAddress without one). transport: the connection settings
// (nullptr: ViesSettings()).
std::unique_ptr<checkVatPortType> GetVatCheckService(bool useWsdl, const QString &address = {},
                                                     const TViesSettings *transport = nullptr);

// 0: the service says valid; 1: it says not valid; 2: the number cannot be
// checked (its prefix differs from the country or is no EU code; not sent);
// -1 for a number that is empty after trimming (not sent). Errors of the call
// propagate.
int CheckVatNumberVies(const QString &number, const QString &country);

// The number reduced to letters and digits, upper case: its two-letter
// prefix, or empty.
QString ExtractVatCountryPrefix(const QString &number);
// The reduced, upper-case number without a two-letter prefix.
QString StripVatCountryPrefix(const QString &number);
// EU member states and XI; with mapGreece "GR" counts as "EL".
bool IsEuCountryCode(const QString &code, bool mapGreece);
// Index of the line "PL  Polska" whose text before the first blank equals the
// code's first two characters (any case); -1 when none.
int IndexOfCountryCode(const QString &code, const QStringList &lines);
// 8 or 11 characters: six capital letters, then capital letters or digits.
bool IsValidSwiftCode(const QString &text);
