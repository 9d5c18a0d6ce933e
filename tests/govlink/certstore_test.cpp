// The file certificate store of an environment: "installcert",
// "listwincerts", "uninstallcert" and the login that signs with "-w".
#include "certstore.h"
#include "govlink/ksefservice.h"
#include "govlink/testpki.h"
#include "xmldsig/nametext.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <set>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using gltest::Contains;
using gltest::kNip;

// "AB CD ef ..." with blanks between pairs, lower case.
std::string Loosely(const std::string &thumb)
{
  std::string s = " ";
  for (std::size_t i = 0; i < thumb.size(); i += 2)
    s += static_cast<char>(std::tolower(thumb[i])) +
         std::string(1, static_cast<char>(std::tolower(thumb[i + 1]))) + " ";
  return s;
}

int ModeOf(const fs::path &p)
{
  struct stat st
  {
  };
  ::stat(p.c_str(), &st);
  return static_cast<int>(st.st_mode & 0777);
}

class CertStore : public gltest::KsefServiceTest
{
protected:
  fs::path Store() const { return DataFolder() / "certstore" / "TEST"; }
};

TEST_F(CertStore, Pkcs12WithChainInstallsOnceListsAndSignsTheLogin)
{
  KW_IN_PRIVATE_KEYRING();
  Start();
  fs::path dir = Home.home();
  auto ca = gltest::SelfSigned(dir, "ca", gltest::Alg::Ec, "/C=PL/O=Test, Inc/CN=Test CA");
  auto leaf = gltest::Issued(dir, "leaf", gltest::Alg::Rsa, ca, false);
  fs::path p12 = gltest::Pkcs12(dir, "leaf", leaf, "tajne", {ca.Cert});
  Env = {"GL_TEST_PIN=tajne"};
  for (int i = 0; i < 2; ++i) {
    auto r = Gl({"installcert", "-c", p12.string(), "--pin-env", "GL_TEST_PIN"});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_TRUE(Contains(r.Output, "Certificate successfully installed into Windows Certificate "
                                   "Store."));
  }
  std::string leafThumb = gltest::Sha1Thumbprint(leaf.Cert),
              caThumb = gltest::Sha1Thumbprint(ca.Cert);
  std::set<std::string> files;
  for (const auto &e : fs::directory_iterator(Store()))
    files.insert(e.path().filename().string());
  EXPECT_EQ(files,
            (std::set<std::string>{leafThumb + ".pem", leafThumb + ".key", caThumb + ".pem"}));
  EXPECT_EQ(ModeOf(Store()), 0700);
  EXPECT_EQ(ModeOf(Store() / (leafThumb + ".key")), 0600);
  EXPECT_FALSE(Contains(kwtest::ReadFile(Store() / (leafThumb + ".key")), "PRIVATE KEY"))
      << "the key is stored encrypted";

  auto r = Gl({"listwincerts"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "Listed 2 certificates from Windows Certificate Store."));
  nlohmann::json data = Result()["Data"];
  EXPECT_EQ(data["TotalShown"], 2);
  ASSERT_EQ(data["Certificates"].size(), 2u);
  nlohmann::json entry;
  for (const auto &c : data["Certificates"])
    if (c["Thumbprint"] == leafThumb)
      entry = c;
  ASSERT_FALSE(entry.is_null()) << data.dump(2);
  EXPECT_EQ(entry["Name"], "leaf");
  EXPECT_EQ(entry["CommonName"], "leaf");
  EXPECT_EQ(entry["Issuer"], "CN=Test CA,O=Test\\, Inc,C=PL");
  EXPECT_EQ(entry["SubjectIdentifier"], (nlohmann::json{{"Type", "CN"}, {"Value", "leaf"}}));
  EXPECT_FALSE(entry["CertificateSerialNumber"].get<std::string>().empty());
  EXPECT_TRUE(entry["ValidFrom"].get<std::string>().ends_with("Z")) << entry.dump();
  EXPECT_TRUE(entry["ValidTo"].get<std::string>() > entry["ValidFrom"].get<std::string>());
  std::vector<std::string> keys;
  for (auto it = entry.begin(); it != entry.end(); ++it)
    keys.push_back(it.key());
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"CertificateSerialNumber", "CommonName", "Issuer", "Name",
                                      "SubjectIdentifier", "Thumbprint", "ValidFrom", "ValidTo"}));

  // The login signs through the store with the thumbprint in any spelling;
  // a PKCS#12 path beside it is not read.
  r = Gl({"login", "-i", kNip, "-w", Loosely(leafThumb), "-c", "/nonexistent.p12"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_TRUE(Contains(r.Output,
                       "Found certificate subject: CN=leaf,O=Test,C=PL, thumbprint: " + leafThumb))
      << r.Output;
  EXPECT_TRUE(Contains(r.Output, "Using signing strategy: WindowsCertStore")) << r.Output;
  EXPECT_EQ(Result()["status"], "ok");

  // Removal takes the key with it.
  r = Gl({"uninstallcert", "-t", Loosely(leafThumb)});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_TRUE(Contains(
      r.Output, "Certificate with thumbprint " +
                    [&] {
                      std::string u = Loosely(leafThumb);
                      for (char &c : u)
                        c = static_cast<char>(std::toupper(c));
                      return u;
                    }() +
                    " successfully removed from Windows Certificate Store."))
      << r.Output;
  EXPECT_FALSE(fs::exists(Store() / (leafThumb + ".pem")));
  EXPECT_FALSE(fs::exists(Store() / (leafThumb + ".key")));
  EXPECT_TRUE(fs::exists(Store() / (caThumb + ".pem")));
}

TEST_F(CertStore, EcdsaPemPairSignsTheLoginAndPlainSigningIsRefused)
{
  KW_IN_PRIVATE_KEYRING();
  Start();
  auto k = gltest::SelfSigned(Home.home(), "ec", gltest::Alg::Ec);
  auto r = Gl({"installcert", "-e", k.Cert.string(), "-k", k.Key.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::string thumb = gltest::Sha1Thumbprint(k.Cert);
  r = Gl({"login", "-i", kNip, "-w", thumb});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "Using signing strategy: WindowsCertStore")) << r.Output;
  ASSERT_EQ(Gl({"logout"}).ExitCode, 0);

  // A value that does not read as a truth value keeps the default, XAdES,
  // and says so.
  const std::string stored = kwtest::ReadFile(ConfigFile());
  const auto line = std::to_string(std::count(stored.begin(), stored.end(), '\n') + 1);
  for (const std::string value : {"yes", "", "maybe"}) {
    SCOPED_TRACE(value);
    WriteConfig(stored + "USEXADES=" + value + "\n");
    r = Gl({"login", "-i", kNip, "-w", thumb});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_TRUE(Contains(r.Output, "WARNING: ignoring USEXADES=" + value + " (" +
                                       ConfigFile().string() + " line " + line +
                                       "): true or false expected; using true\n"))
        << r.Output;
    EXPECT_TRUE(Contains(r.Output, "Using signing strategy: WindowsCertStore")) << r.Output;
    ASSERT_EQ(Gl({"logout"}).ExitCode, 0);
  }

  WriteConfig(stored + "USEXADES=false\n");
  r = Gl({"login", "-i", kNip, "-w", thumb});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "Found certificate subject: CN=ec,O=Test,C=PL")) << r.Output;
  EXPECT_EQ(Result()["error"], "only XAdES signing is supported for Windows Certificate Store");
}

TEST_F(CertStore, ThumbprintErrors)
{
  KW_IN_PRIVATE_KEYRING();
  Start();
  struct Case
  {
    std::vector<std::string> Args;
    std::string Error;
  } cases[] = {
      {{"uninstallcert", "-t", std::string(40, 'A')},
       "uninstalling certificate: certificate with thumbprint " + std::string(40, 'A') +
           " not found in store Certyfikaty KSeF TEST"},
      {{"uninstallcert", "-t", "ABC"},
       "uninstalling certificate: invalid thumbprint format (must be hex): odd length hex string"},
      {{"uninstallcert", "-t", "  "}, "provide --thumbprint of the certificate to uninstall"},
      {{"login", "-i", kNip, "-w", "zz"},
       "finding certificate: failed to find certificate: invalid thumbprint format (must be hex): "
       "invalid byte: U+005A 'Z'"},
      {{"login", "-i", kNip, "-w", "AB"},
       "finding certificate: failed to find certificate: certificate with thumbprint AB not "
       "found"},
      {{"installcert"}, "provide either --pkcs12 or both --pemcert and --pemkey"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Args.back());
    auto r = Gl(c.Args);
    EXPECT_EQ(r.ExitCode, 1) << r.Output;
    EXPECT_EQ(Result()["error"], c.Error);
  }
  auto r = Gl({"listwincerts"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(Result()["Data"]["Certificates"], nlohmann::json::array());
  EXPECT_EQ(Result()["Data"]["TotalShown"], 0);
}

// Without a credential store the key cannot be kept: the import ends at
// once with the store's reason and leaves no certificate without its key.
TEST_F(CertStore, AnImportThatCannotKeepTheKeyLeavesNothingListed)
{
  KW_WITHOUT_SECRET_SERVICE();
  WriteConfig(std::string("ENV=test\nIDENTIFIER=") + kNip + "\n");
  auto k = gltest::SelfSigned(Home.home(), "ec", gltest::Alg::Ec);
  fs::path p12 = gltest::Pkcs12(Home.home(), "ec", k, "tajne", {});
  Env = {"GL_TEST_PIN=tajne"};
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"installcert", "-e", k.Cert.string(), "-k", k.Key.string()},
        std::vector<std::string>{"installcert", "-c", p12.string(), "--pin-env", "GL_TEST_PIN"}}) {
    SCOPED_TRACE(args[1]);
    auto r = Gl(args);
    EXPECT_EQ(r.ExitCode, 1) << r.Output;
    EXPECT_TRUE(Contains(r.Output, "FATAL: secret service: ")) << r.Output;
    EXPECT_FALSE(ResultFile().has_value());
    auto l = Gl({"listwincerts"});
    ASSERT_EQ(l.ExitCode, 0) << l.Output;
    EXPECT_EQ(Result()["Data"]["Certificates"], nlohmann::json::array());
  }
}

std::set<std::string> Names(const fs::path &dir)
{
  std::set<std::string> out;
  for (const auto &e : fs::directory_iterator(dir))
    out.insert(e.path().filename().string());
  return out;
}

// A certificate whose file cannot be written (a folder stands at its name):
// the import fails and leaves the store as it stood, the key that was there
// and worked included, and no key of its own where none stood.
TEST_F(CertStore, AFailedImportKeepsWhatStoodBefore)
{
  KW_IN_PRIVATE_KEYRING();
  Start();
  Env = {"GL_TEST_PIN=tajne"};
  auto install = [this](const gltest::TestKey &k, const std::string &name) {
    fs::path p12 = gltest::Pkcs12(Home.home(), name, k, "tajne", {});
    return Gl({"installcert", "-c", p12.string(), "--pin-env", "GL_TEST_PIN"});
  };
  auto k = gltest::SelfSigned(Home.home(), "ec", gltest::Alg::Ec);
  auto r = install(k, "ec");
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  const std::string thumb = gltest::Sha1Thumbprint(k.Cert);
  const fs::path key = Store() / (thumb + ".key"), cert = Store() / (thumb + ".pem");
  const std::string keyBefore = kwtest::ReadFile(key);
  fs::remove(cert);
  kwtest::WriteFile(cert / "inner", "x");
  auto other = gltest::SelfSigned(Home.home(), "other", gltest::Alg::Ec);
  const std::string otherThumb = gltest::Sha1Thumbprint(other.Cert);
  kwtest::WriteFile(Store() / (otherThumb + ".pem") / "inner", "x");
  const std::set<std::string> before = Names(Store());

  for (const auto &[what, name] : {std::pair{k, "ec"}, std::pair{other, "other"}}) {
    SCOPED_TRACE(name);
    r = install(what, name);
    EXPECT_EQ(r.ExitCode, 1) << r.Output;
    EXPECT_TRUE(Contains(Result()["error"].get<std::string>(),
                         "importing into Windows store: CertAddCertificateContextToStore "
                         "failed: rename "))
        << Result()["error"];
    EXPECT_EQ(Names(Store()), before);
    EXPECT_EQ(kwtest::ReadFile(key), keyBefore);
  }
  // With the folder gone the import goes through again.
  fs::remove_all(cert);
  r = install(k, "ec");
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
}

// The desktop's bound on a certificate bundle holds here as well, and a
// certificate that a bundle repeats is written once.
TEST_F(CertStore, LargeBundlesAreRefusedAndRepeatedCertificatesWrittenOnce)
{
  KW_IN_PRIVATE_KEYRING();
  Start();
  Env = {"GL_TEST_PIN=tajne"};
  fs::path dir = Home.home();
  auto ca = gltest::SelfSigned(dir, "ca", gltest::Alg::Ec, "/CN=Test CA");
  auto leaf = gltest::Issued(dir, "leaf", gltest::Alg::Ec, ca, false);
  fs::path p12 = gltest::Pkcs12(dir, "leaf", leaf, "tajne", std::vector<fs::path>(30, ca.Cert));

  fs::path big = dir / "big.p12";
  kwtest::WriteFile(big, kwtest::ReadFile(p12));
  fs::resize_file(big, (1 << 20) + 1);
  auto r = Gl({"installcert", "-c", big.string(), "--pin-env", "GL_TEST_PIN"});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  // Refused by the read itself, before anything of it is parsed.
  EXPECT_EQ(Result()["error"], "loading P12: read " + big.string() + ": larger than 1 MB");

  // Each file written is seen made in the store, as the temporary file it
  // is written to (each of its own name).
  fs::create_directories(Store());
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, Store().c_str(), IN_CREATE), 0);
  r = Gl({"installcert", "-c", p12.string(), "--pin-env", "GL_TEST_PIN"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  std::multiset<std::string> arrived;
  alignas(inotify_event) char buf[65536];
  for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;)
    for (char *p = buf; p < buf + n;) {
      const auto *e = reinterpret_cast<const inotify_event *>(p);
      const std::string name = e->len ? e->name : "";
      arrived.insert(name.substr(0, name.find(".tmp-")));
      p += sizeof(inotify_event) + e->len;
    }
  ::close(watch);
  const std::string leafThumb = gltest::Sha1Thumbprint(leaf.Cert),
                    caThumb = gltest::Sha1Thumbprint(ca.Cert);
  EXPECT_EQ(arrived,
            (std::multiset<std::string>{leafThumb + ".key", leafThumb + ".pem", caThumb + ".pem"}));
}

TEST(NameText, OrderEscapesAndOtherAttributes)
{
  auto attr = [](std::string oid, std::string value, std::string der = "") {
    return xmldsig::NameAttribute{std::move(oid), std::move(value), std::move(der)};
  };
  struct Case
  {
    xmldsig::DistinguishedName Name;
    std::string Text;
  } cases[] = {
      {{{attr("2.5.4.6", "PL")}, {attr("2.5.4.10", "Firma")}, {attr("2.5.4.3", "Jan")}},
       "CN=Jan,O=Firma,C=PL"},
      {{{attr("2.5.4.3", "A")}, {attr("2.5.4.5", "TINPL-1")}, {attr("2.5.4.3", "B")}},
       "SERIALNUMBER=TINPL-1,CN=A+CN=B"},
      {{{attr("2.5.4.3", "a,b+c\"d\\e<f>g;h")}}, "CN=a\\,b\\+c\\\"d\\\\e\\<f\\>g\\;h"},
      {{{attr("2.5.4.3", "#lead ")}}, "CN=\\#lead\\ "},
      {{{attr("2.5.4.42", "Jan", "\x0c\x03Jan")},
        {attr("2.5.4.3", "X")},
        {attr("2.5.4.4", "Kowalski", "\x0c\x02Ko")}},
       "CN=X,2.5.4.4=#0c024b6f,2.5.4.42=#0c034a616e"},
      {{}, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(xmldsig::NameText(c.Name), c.Text);
}

TEST(Thumbprint, Normalised)
{
  EXPECT_EQ(govlink::NormaliseThumbprint(" ab cd\tEF ").value(), "ABCDEF");
  EXPECT_EQ(govlink::NormaliseThumbprint("").error().Message(), "thumbprint cannot be empty");
  EXPECT_EQ(govlink::NormaliseThumbprint("abc").error().Message(),
            "invalid thumbprint format (must be hex): odd length hex string");
}

} // namespace
