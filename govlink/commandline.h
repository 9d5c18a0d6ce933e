#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace govlink {

// Option values of each command; a command that was not given keeps its
// defaults. To add an option: a field here and one line in its Declare
// function in commandline.cpp.
struct LoginOptions
{
  std::string Identifier;        // -i
  std::string SignedRequestFile; // -s
  std::string Pkcs12CertPath;    // -c
  std::string PemCert;           // -e
  std::string PemKey;            // -k
  std::string WindowsThumb;      // -w
  std::string Pin;               // -p; see PinGiven
  bool PinGiven = false;         // -p was on the command line
  std::string PinEnv;            // --pin-env: variable holding the PIN instead of -p
  int PinFd = -1;                // --pin-fd: descriptor to read the PIN from instead of -p
};
struct InitOptions
{
  std::string Environment; // -e, "" when not given
};
struct VerifyOptions
{
  std::string File;
};
struct SendOptions
{
  std::string Path;
};
struct SessionStatusOptions
{
  std::string RefNumber;
};
struct SessionInvoicesOptions
{
  std::string RefNumber;
  bool Failed = false;
};
struct InvoiceRefOptions // invoicestatus, invoiceUPO
{
  std::string SesRefNumber;
  std::string InvRefNumber;
};
struct GetInvoiceOptions
{
  std::string KsefNumber;
  std::string Output;
};
struct InvoicesMetadataOptions
{
  std::string SubjectType = "Subject1";
  std::string SortOrder = "Desc";
  std::string From;
  std::string To;
  std::string PageOffset = "0";
  std::string PageSize = "10";
};
struct CertEnrollmentRequestOptions
{
  std::string Name;
  std::string Type;
  std::string Password;
  std::string ValidFrom;
  std::string PasswordEnv; // --password-env, instead of -p
  int PasswordFd = -1;     // --password-fd, instead of -p
};
struct GetCertListOptions
{
  std::string Status = "Active";
};
struct GetCertsOptions
{
  std::string Serials;
};
struct LoadCertOptions
{
  std::string File;
};
struct InstallCertOptions
{
  std::string Pkcs12;
  std::string PemCert;
  std::string PemKey;
  std::string Pin; // "" when not given
  bool UserProtected = false;
  std::string PinEnv; // --pin-env, instead of -p
  int PinFd = -1;     // --pin-fd, instead of -p
};
struct UninstallCertOptions
{
  std::string Thumbprint;
};
struct DownloadFileOptions
{
  std::string Url;
  std::string Output;
  std::string ProgressFile;
};
struct MakePdfOptions
{
  std::string JsonFile;
};
struct MakeInvoicePdfOptions
{
  std::string XmlFile;
  std::string Output;
  bool Legacy = false;
  bool NoFallback = false;
};
struct MakeQrCodeOptions
{
  std::string Text;
  std::string Output;
};

struct CommandOptions
{
  LoginOptions Login;
  InitOptions Init;
  VerifyOptions Verify;
  SendOptions Send;
  SessionStatusOptions SessionStatus;
  SessionInvoicesOptions SessionInvoices;
  InvoiceRefOptions InvoiceStatus;
  InvoiceRefOptions InvoiceUpo;
  GetInvoiceOptions GetInvoice;
  InvoicesMetadataOptions InvoicesMetadata;
  CertEnrollmentRequestOptions CertEnrollmentRequest;
  GetCertListOptions GetCertList;
  GetCertsOptions GetCerts;
  LoadCertOptions LoadCert;
  InstallCertOptions InstallCert;
  UninstallCertOptions UninstallCert;
  DownloadFileOptions DownloadFile;
  MakePdfOptions MakePdf;
  MakeInvoicePdfOptions MakeInvoicePdf;
  MakeQrCodeOptions MakeQrCode;
};

// The names of the 28 commands in the order of the help listing.
const std::vector<std::string> &CommandNames();

// The parser "govlink" with its commands; one command per run.
class CommandTable
{
public:
  CommandTable();
  ~CommandTable();
  CommandTable(const CommandTable &) = delete;
  CommandTable &operator=(const CommandTable &) = delete;

  enum class Outcome { Run, Help, Error };
  // Parses argv; help and errors are printed to `out` (usage text with the
  // error). After Outcome::Run, Command() names the one command given.
  Outcome Parse(int argc, const char *const *argv, std::ostream &out);

  const std::string &Command() const { return FCommand; }
  CommandOptions Options;
  CLI::App &App() { return *FApp; }

private:
  std::unique_ptr<CLI::App> FApp;
  std::string FCommand;
};

} // namespace govlink
