/*
 * Turns argv into a command name and a filled CommandOptions. The kCommands table pairs each
 * command with a function that declares its options; the CommandTable constructor walks it once,
 * making a CLI11 subcommand per row and binding its options by reference to fields of Options.
 * Parse then lets CLI11 write those fields, notes which command was given and, for the three
 * commands that take a secret, resolves it from the plain option, an environment variable or a
 * descriptor. Outcome::Run is returned after all of that has succeeded, and Command() and Options
 * are meant to be read then.
 */
#include "commandline.h"

#include "keysource.h"

#include <CLI/CLI.hpp>

#include <ostream>

namespace govlink {

namespace {

using Policy = CLI::MultiOptionPolicy;

// Binds a text option to v, which CLI11 writes during parsing, so v must outlive the parser. With
// Policy::Throw a repeated option, such as -i 1 -i 2, is a parse error instead of one value
// silently winning. The option is returned so that callers can chain required() or each().
CLI::Option *Str(CLI::App *c, const std::string &names, std::string &v, const std::string &help)
{
  return c->add_option(names, v, help)->multi_option_policy(Policy::Throw);
}

// IsMember compares exactly, so with "test", "demo" and "prod" allowed the value Test is refused.
// The check runs on given values only: a default already in v, even an empty one, stays when the
// option is left out.
CLI::Option *Sel(CLI::App *c, const std::string &names, std::string &v,
                 std::vector<std::string> allowed, const std::string &help)
{
  return Str(c, names, v, help)->check(CLI::IsMember(std::move(allowed)));
}

// A bare flag sets v to true; when it is absent v keeps its default. Giving it twice is an error,
// as in Str.
CLI::Option *Flag(CLI::App *c, const std::string &names, bool &v, const std::string &help)
{
  return c->add_flag(names, v, help)->multi_option_policy(Policy::Throw);
}

CLI::Option *Positional(CLI::App *c, const std::string &name, std::string &v,
                        const std::string &help)
{
  return c->add_option(name, v, help)->required()->multi_option_policy(Policy::Throw);
}

struct Declaration
{
  const char *Name;
  const char *Help;
  void (*Declare)(CLI::App *, CommandOptions &);
};

// Used in the rows of commands without options, since the constructor calls Declare without
// testing it for null.
void NoOptions(CLI::App *, CommandOptions &)
{
}

// A secret may also come from an environment variable or an inherited file
// descriptor, so that it never has to stand on a command line other users
// can read; the plain option stays.
void SecretSources(CLI::App *c, const std::string &name, std::string &env, int &fd)
{
  Str(c, "--" + name + "-env", env,
      "Name of an environment variable holding the " + name + " (instead of -p)");
  // Only 0 and above pass the check, so the -1 the field starts with keeps meaning that no
  // descriptor was named.
  c->add_option("--" + name + "-fd", fd,
                "Open file descriptor to read the " + name + " from (instead of -p)")
      ->multi_option_policy(Policy::Throw)
      ->check(CLI::NonNegativeNumber);
}

// Takes a command's secret from where it was named into value (and marks it
// given); returns an error text for a bad or missing source, else "".
std::string TakeSecret(CLI::App *sub, const std::string &plain, std::string &value, bool *given,
                       const std::string &env, int fd, bool required)
{
  govlink::SecretSource source;
  // count() tells a plain option with an empty value from an absent one, which value alone cannot
  // show, being "" in both cases.
  if (sub->get_option(plain)->count() > 0)
    source.Direct = value;
  source.EnvName = env;
  if (fd >= 0)
    source.Fd = fd;
  auto secret = govlink::ResolveSecret(source, plain);
  if (!secret)
    return secret.error().Message();
  // The result has two layers: the outer one holds an error, the inner one is empty when there is
  // no secret. That is an error only where the secret is required, with a text such as
  // "-p,--password is required"; otherwise value and given stay as they were.
  if (!*secret)
    return required ? "-p," + plain + " is required" : "";
  value = **secret;
  if (given)
    *given = true;
  return "";
}

void DeclareLogin(CLI::App *c, CommandOptions &o)
{
  LoginOptions &l = o.Login;
  Str(c, "-i,--identifier", l.Identifier, "Organization identifier (NIP)")->required();
  Str(c, "-s,--signedRequestFile", l.SignedRequestFile,
      "Path to signed AuthTokenRequest XML file, if not provided it will be created and signed "
      "automatically");
  Str(c, "-c,--pkcs12cert", l.Pkcs12CertPath, "Path to PKCS#12 certificate file for XAdES signing");
  Str(c, "-e,--pemcert", l.PemCert, "Path to PEM certificate file for XAdES signing");
  Str(c, "-k,--pemkey", l.PemKey, "Path to PEM private key file for XAdES signing");
  Str(c, "-w,--win-thumb", l.WindowsThumb,
      "Thumbprint of certificate in Windows Certificate Store for XAdES signing");
  // The each() hook marks the PIN as given when -p is parsed, so an empty PIN differs from none.
  // TakeSecret sets the same mark when the PIN comes from --pin-env or --pin-fd. The lambda keeps
  // a reference to l, which lives in the Options of the CommandTable.
  Str(c, "-p,--pin", l.Pin,
      "PIN for accessing private key in PKCS#12 or PKCS#11 module (HSM, smart card, etc.)")
      ->each([&l](const std::string &) { l.PinGiven = true; });
  SecretSources(c, "pin", l.PinEnv, l.PinFd);
}

void DeclareInit(CLI::App *c, CommandOptions &o)
{
  Sel(c, "-e,--environment", o.Init.Environment, {"test", "demo", "prod"},
      "KSeF environment (test, demo, prod)");
}

void DeclareVerify(CLI::App *c, CommandOptions &o)
{
  Positional(c, "file", o.Verify.File, "XML invoice file to verify");
}

void DeclareSend(CLI::App *c, CommandOptions &o)
{
  Positional(c, "path", o.Send.Path, "XML invoice file or directory");
}

void DeclareSessionStatus(CLI::App *c, CommandOptions &o)
{
  Str(c, "-r,--refnumber", o.SessionStatus.RefNumber, "KSeF session reference number")->required();
}

void DeclareSessionInvoices(CLI::App *c, CommandOptions &o)
{
  Str(c, "-r,--refnumber", o.SessionInvoices.RefNumber, "KSeF session reference number")
      ->required();
  Flag(c, "-f,--failed", o.SessionInvoices.Failed, "Get only failed invoices in the session");
}

// Shared by invoicestatus and invoiceUPO. Each passes its own InvoiceRefOptions, so the two
// subcommands do not write to the same fields.
void DeclareInvoiceRef(CLI::App *c, InvoiceRefOptions &r)
{
  Str(c, "-s,--ses_refnumber", r.SesRefNumber, "KSeF session reference number")->required();
  Str(c, "-i,--inv_refnumber", r.InvRefNumber, "KSeF invoice reference number")->required();
}

void DeclareInvoiceStatus(CLI::App *c, CommandOptions &o)
{
  DeclareInvoiceRef(c, o.InvoiceStatus);
}

void DeclareInvoiceUpo(CLI::App *c, CommandOptions &o)
{
  DeclareInvoiceRef(c, o.InvoiceUpo);
}

void DeclareGetInvoice(CLI::App *c, CommandOptions &o)
{
  Str(c, "-k,--ksefnumber", o.GetInvoice.KsefNumber, "KSeF invoice number")->required();
  Str(c, "-o,--output", o.GetInvoice.Output, "Output XML file path (optional)");
}

// The defaults are those of InvoicesMetadataOptions: Subject1, Desc, offset 0 and size 10. Dates,
// offset and size are kept as text, so the parser does not check their format.
void DeclareInvoicesMetadata(CLI::App *c, CommandOptions &o)
{
  InvoicesMetadataOptions &m = o.InvoicesMetadata;
  Sel(c, "-t,--subjecttype", m.SubjectType,
      {"Subject1", "Subject2", "Subject3", "SubjectAuthorized"},
      "Metadata query context (Subject1, Subject2, Subject3, SubjectAuthorized)");
  Sel(c, "-s,--sortorder", m.SortOrder, {"Asc", "Desc"}, "Sort order (Asc or Desc)");
  Str(c, "-f,--from", m.From,
      "Invoicing date range start (YYYY-MM-DD, YYYY-MM-DD HH:MM[:SS] or YYYY-MM-DDTHH:MM[:SS] in "
      "Polish time, or RFC3339)");
  Str(c, "-u,--to", m.To,
      "Invoicing date range end, a date alone including its whole day (YYYY-MM-DD, YYYY-MM-DD "
      "HH:MM[:SS] or YYYY-MM-DDTHH:MM[:SS] in Polish time, or RFC3339)");
  Str(c, "-o,--pageoffset", m.PageOffset, "Page offset (0 = first page)");
  Str(c, "-z,--pagesize", m.PageSize, "Page size");
}

void DeclareCertEnrollmentRequest(CLI::App *c, CommandOptions &o)
{
  CertEnrollmentRequestOptions &r = o.CertEnrollmentRequest;
  Str(c, "-n,--name", r.Name, "Certificate name")->required();
  Sel(c, "-t,--type", r.Type, {"Authentication", "Offline"}, "Certificate type")->required();
  // Required, but it may also come from --password-env or --password-fd.
  Str(c, "-p,--password", r.Password, "Password for the certificate");
  // Marking -p itself as required() would make CLI11 refuse a run that names only one of these two
  // sources; TakeSecret makes the check after parsing instead.
  SecretSources(c, "password", r.PasswordEnv, r.PasswordFd);
  Str(c, "-v,--validfrom", r.ValidFrom, "Certificate validity start date (optional)");
}

void DeclareGetCertList(CLI::App *c, CommandOptions &o)
{
  Sel(c, "-s,--status", o.GetCertList.Status, {"Active", "Blocked", "Expired", "Revoked"},
      "Filter certificates by status (default: Active)");
}

void DeclareGetCerts(CLI::App *c, CommandOptions &o)
{
  Str(c, "-s,--serials", o.GetCerts.Serials, "Comma separated certificate serial numbers");
}

void DeclareLoadCert(CLI::App *c, CommandOptions &o)
{
  Str(c, "-f,--file", o.LoadCert.File, "Path to certificate file (PEM or DER)")->required();
}

// No option is required, because there are two ways to name the certificate: --pkcs12, or
// --pemcert with --pemkey. installCertificateCommand picks the form and reports when neither is
// complete.
void DeclareInstallCert(CLI::App *c, CommandOptions &o)
{
  InstallCertOptions &i = o.InstallCert;
  Str(c, "-c,--pkcs12", i.Pkcs12, "Path to PKCS#12 (.p12/.pfx) file to install");
  Str(c, "-e,--pemcert", i.PemCert,
      "Path to PEM certificate file (when installing separate cert+key)");
  Str(c, "-k,--pemkey", i.PemKey,
      "Path to PEM private key file (when installing separate cert+key)");
  Str(c, "-p,--pin", i.Pin, "Password for PKCS#12 or PEM decryption (if needed)");
  SecretSources(c, "pin", i.PinEnv, i.PinFd);
  Flag(c, "-u,--userprotected", i.UserProtected,
       "Mark imported private key as user-protected (show Windows UI to protect key)");
}

void DeclareUninstallCert(CLI::App *c, CommandOptions &o)
{
  Str(c, "-t,--thumbprint", o.UninstallCert.Thumbprint,
      "SHA-1 thumbprint (hex) of the certificate to remove")
      ->required();
}

void DeclareDownloadFile(CLI::App *c, CommandOptions &o)
{
  DownloadFileOptions &d = o.DownloadFile;
  Str(c, "-u,--url", d.Url, "HTTP(S) URL to download")->required();
  Str(c, "-o,--output", d.Output,
      "Optional destination file path; if omitted a temp file is created");
  Str(c, "-p,--progressfile", d.ProgressFile,
      "Optional path for machine-readable progress file (plain text)");
}

void DeclareMakePdf(CLI::App *c, CommandOptions &o)
{
  Positional(c, "jsonfile", o.MakePdf.JsonFile, "Path to JSON file describing PDF content");
}

void DeclareMakeInvoicePdf(CLI::App *c, CommandOptions &o)
{
  MakeInvoicePdfOptions &m = o.MakeInvoicePdf;
  Positional(c, "xmlfile", m.XmlFile, "Path to invoice XML file (FA(3) schema)");
  Str(c, "-o,--output", m.Output, "Output PDF file path (optional, default: input.pdf)");
  Flag(c, "-l,--legacy", m.Legacy, "Force use of legacy Brell generator instead of TypeScript");
  Flag(c, "-n,--no-fallback", m.NoFallback,
       "Fail instead of falling back to legacy generator if TS unavailable");
}

void DeclareMakeQrCode(CLI::App *c, CommandOptions &o)
{
  Str(c, "-t,--text", o.MakeQrCode.Text, "Text or URL to encode in QR code")->required();
  Str(c, "-o,--output", o.MakeQrCode.Output, "Output PNG file for QR code (default: qrcode.png)");
}

// The order of the rows is the order of CommandNames(). Each name must also be a key in the
// handler map of commands.cpp, spelled with the same case, as in invoiceUPO; otherwise the command
// would parse but FindHandler would return null. The names login, installcert and
// certenrollmentrequest are compared again in Parse, so renaming one of them means changing it
// there too.
const Declaration kCommands[] = {
    {"makecert", "Generate self-signed certificate for testing purposes", NoOptions},
    {"login",
     "login into KSeF using organization identifier and provided certificate or signed request "
     "file",
     DeclareLogin},
    {"logout", "logout from KSeF by close interactive session", NoOptions},
    {"init",
     "initialize encryption key for client data and save it in keyring, also download public "
     "keys from KSeF",
     DeclareInit},
    {"publickeys", "download public keys from KSeF", NoOptions},
    {"verify", "verify invoice XML file against KSeF XSD schema", DeclareVerify},
    {"send", "send invoice into KSeF", DeclareSend},
    {"closesession", "close KSeF online session", NoOptions},
    {"getsessions", "get list of KSeF sessions", NoOptions},
    {"sessionstatus", "get status of KSeF session", DeclareSessionStatus},
    {"sessioninvoices", "get list of invoices in KSeF session", DeclareSessionInvoices},
    {"invoicestatus", "get status of invoice in KSeF session", DeclareInvoiceStatus},
    {"invoiceUPO", "get UPO file of invoice in KSeF session", DeclareInvoiceUpo},
    {"getinvoice", "download invoice XML by KSeF number", DeclareGetInvoice},
    {"invoicesmetadata", "query invoices metadata (without custom filters)",
     DeclareInvoicesMetadata},
    {"certlimits", "get certificate limits for the authenticated subject", NoOptions},
    {"certenrollmentdata", "get certificate enrollment data for the authenticated subject",
     NoOptions},
    {"certenrollmentrequest", "send certificate enrollment request", DeclareCertEnrollmentRequest},
    {"getcertlist", "get list of certificates for the authenticated subject", DeclareGetCertList},
    {"getcerts", "retrieve certificates by serial numbers (comma separated)", DeclareGetCerts},
    {"loadcert", "load certificate file and print its metadata", DeclareLoadCert},
    {"installcert",
     "install a certificate with its private key (PKCS#12 file, or PEM certificate and PEM key) "
     "into the environment's certificate store of the current user",
     DeclareInstallCert},
    {"uninstallcert",
     "remove a certificate, chosen by its thumbprint, from the environment's certificate store of "
     "the current user",
     DeclareUninstallCert},
    {"downloadfile",
     "Download a file via HTTP(S), save it to a temporary path and return the file path",
     DeclareDownloadFile},
    {"listwincerts",
     "list the metadata of the certificates in the environment's certificate store of the current "
     "user",
     NoOptions},
    {"makepdf", "Generate PDF from JSON description", DeclareMakePdf},
    {"makeinvoicepdf", "Generate PDF from KSeF invoice XML (uses TypeScript generator)",
     DeclareMakeInvoicePdf},
    {"makeqrcode", "Generate QR code image from text or URL", DeclareMakeQrCode},
};

} // namespace

const std::vector<std::string> &CommandNames()
{
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const Declaration &d : kCommands)
      n.emplace_back(d.Name);
    return n;
  }();
  return names;
}

CommandTable::CommandTable()
    : FApp(std::make_unique<CLI::App>("KSeF2.0 Command line interface", "govlink"))
{
  // Exactly one command per run: none at all is a parse error, and so are two.
  FApp->require_subcommand(1, 1);
  for (const Declaration &d : kCommands) {
    CLI::App *c = FApp->add_subcommand(d.Name, d.Help);
    // The options keep references into Options, a member of this object. The table cannot be
    // copied, so the fields stay at the addresses bound here.
    d.Declare(c, Options);
  }
}

// Defined here, where CLI::App is a complete type: the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
CommandTable::~CommandTable() = default;

CommandTable::Outcome CommandTable::Parse(int argc, const char *const *argv, std::ostream &out)
{
  // Cleared first so that Command() is empty after help or an error, even when the table is parsed
  // again. Options is not reset: fields that a second parse does not set keep their values.
  FCommand.clear();
  // In CLI11 both help requests are exceptions derived from ParseError, so they have to be caught
  // before it; otherwise --help would end as Outcome::Error.
  try {
    FApp->parse(argc, argv);
  } catch (const CLI::CallForHelp &) {
    out << FApp->help();
    return Outcome::Help;
  } catch (const CLI::CallForAllHelp &) {
    out << FApp->help("", CLI::AppFormatMode::All);
    return Outcome::Help;
  } catch (const CLI::ParseError &e) {
    out << FApp->help() << "\n" << e.what() << "\n";
    return Outcome::Error;
  }
  CLI::App *given = nullptr;
  for (CLI::App *sub : FApp->get_subcommands()) {
    FCommand = sub->get_name();
    given = sub;
  }
  if (FCommand.empty())
    return Outcome::Error;

  // Secrets are resolved after parsing has succeeded, so a help request or a malformed line does
  // not read a descriptor. Commands not named here have no secret source and leave failure empty.
  // login and installcert accept a missing PIN; certenrollmentrequest does not accept a missing
  // password.
  std::string failure;
  if (FCommand == "login")
    failure = TakeSecret(given, "--pin", Options.Login.Pin, &Options.Login.PinGiven,
                         Options.Login.PinEnv, Options.Login.PinFd, false);
  else if (FCommand == "installcert")
    failure = TakeSecret(given, "--pin", Options.InstallCert.Pin, nullptr,
                         Options.InstallCert.PinEnv, Options.InstallCert.PinFd, false);
  else if (FCommand == "certenrollmentrequest")
    failure = TakeSecret(given, "--password", Options.CertEnrollmentRequest.Password, nullptr,
                         Options.CertEnrollmentRequest.PasswordEnv,
                         Options.CertEnrollmentRequest.PasswordFd, true);
  // The usage shown is that of the given command, followed by the reason. FCommand is cleared
  // because the loop above has already set it.
  if (!failure.empty()) {
    out << given->help() << "\n" << failure << "\n";
    FCommand.clear();
    return Outcome::Error;
  }
  return Outcome::Run;
}

} // namespace govlink
