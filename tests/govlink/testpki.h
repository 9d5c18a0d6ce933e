#pragma once

// Keys and certificates made at test time with the openssl tool, and the
// signature check by the xmlsec1 tool; neither shares code with govlink.

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace gltest {

namespace fs = std::filesystem;

inline std::string Run(const std::vector<std::string> &argv)
{
  kwtest::ProcessResult r = kwtest::RunProcess(argv, 120);
  std::string cmd;
  for (const auto &a : argv)
    cmd += a + " ";
  EXPECT_EQ(r.ExitCode, 0) << cmd << "\n" << r.Output;
  return r.Output;
}

inline void Openssl(std::vector<std::string> args)
{
  args.insert(args.begin(), "openssl");
  Run(args);
}

// One key with its certificate, as PEM files in a folder.
struct TestKey
{
  fs::path Key;  // PKCS#8 PEM, unencrypted
  fs::path Cert; // PEM
};

enum class Alg { Rsa, Ec, Ed25519 };

inline fs::path WriteText(const fs::path &p, const std::string &text)
{
  kwtest::WriteFile(p, text);
  return p;
}

// RSA keys take long to make: when the test run names a folder for them
// (KW_TEST_KEY_DIR, set by scripts/test) each name is made once per run.
inline void NewRsaKey(const fs::path &key, const std::string &name)
{
  const char *folder = std::getenv("KW_TEST_KEY_DIR");
  if (!folder || !*folder) {
    Openssl(
        {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", key.string()});
    return;
  }
  const fs::path kept = fs::path(folder) / ("openssl-rsa-" + name + ".key.pem");
  if (!fs::exists(kept)) {
    fs::create_directories(kept.parent_path());
    // Made aside and renamed, so a parallel test never reads half a key.
    const fs::path part = kept.string() + "." + std::to_string(::getpid());
    Openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
             part.string()});
    fs::rename(part, kept);
  }
  fs::copy_file(kept, key, fs::copy_options::overwrite_existing);
}

inline fs::path NewKey(const fs::path &dir, const std::string &name, Alg alg)
{
  fs::path key = dir / (name + ".key.pem");
  if (alg == Alg::Rsa)
    NewRsaKey(key, name);
  else if (alg == Alg::Ec)
    Openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
             key.string()});
  else
    Openssl({"genpkey", "-algorithm", "ED25519", "-out", key.string()});
  return key;
}

// A self-signed CA certificate (also usable as a signing certificate).
inline TestKey SelfSigned(const fs::path &dir, const std::string &name, Alg alg,
                          const std::string &subject = "")
{
  TestKey k{NewKey(dir, name, alg), dir / (name + ".cert.pem")};
  Openssl({"req", "-x509", "-new", "-key", k.Key.string(), "-out", k.Cert.string(), "-days", "30",
           "-subj", subject.empty() ? "/C=PL/O=Test/CN=" + name : subject, "-sha256"});
  return k;
}

// A certificate for a new key, issued by ca.
inline TestKey Issued(const fs::path &dir, const std::string &name, Alg alg, const TestKey &ca,
                      bool isCa)
{
  TestKey k{NewKey(dir, name, alg), dir / (name + ".cert.pem")};
  fs::path csr = dir / (name + ".csr");
  Openssl({"req", "-new", "-key", k.Key.string(), "-out", csr.string(), "-subj",
           "/C=PL/O=Test/CN=" + name});
  fs::path ext = WriteText(dir / (name + ".ext"),
                           isCa ? "basicConstraints=critical,CA:TRUE\nkeyUsage=keyCertSign\n"
                                : "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n");
  Openssl({"x509", "-req", "-in", csr.string(), "-CA", ca.Cert.string(), "-CAkey", ca.Key.string(),
           "-CAcreateserial", "-out", k.Cert.string(), "-days", "30", "-sha256", "-extfile",
           ext.string()});
  return k;
}

// PKCS#12 of a key and certificate with further certificates, modern
// encryption (or the old RC2/3DES profile with legacy).
inline fs::path Pkcs12(const fs::path &dir, const std::string &name, const TestKey &k,
                       const std::string &password, const std::vector<fs::path> &chain = {},
                       bool legacy = false)
{
  fs::path out = dir / (name + ".p12");
  std::vector<std::string> args = {"pkcs12",   "-export",         "-inkey", k.Key.string(),
                                   "-in",      k.Cert.string(),   "-out",   out.string(),
                                   "-passout", "pass:" + password};
  if (!chain.empty()) {
    std::string all;
    for (const auto &c : chain)
      all += kwtest::ReadFile(c);
    args.push_back("-certfile");
    args.push_back(WriteText(dir / (name + ".chain.pem"), all).string());
  }
  if (legacy)
    args.push_back("-legacy");
  Openssl(args);
  return out;
}

// SHA-1 of a PEM certificate as openssl prints it, colons removed: the
// store's thumbprint.
inline std::string Sha1Thumbprint(const fs::path &cert)
{
  std::string out =
      Run({"openssl", "x509", "-in", cert.string(), "-noout", "-fingerprint", "-sha1"});
  std::string hex;
  for (char c : out.substr(out.find('=') + 1))
    if (std::isxdigit(static_cast<unsigned char>(c)))
      hex.push_back(c);
  return hex;
}

// xmlsec1's verdict on a signed file: the signing certificate must chain to
// trusted; signed properties are found by their Id.
inline kwtest::ProcessResult XmlsecVerify(const fs::path &signedFile, const fs::path &trusted)
{
  return kwtest::RunProcess({"xmlsec1", "--verify", "--trusted-pem", trusted.string(),
                             "--id-attr:Id", "http://uri.etsi.org/01903/v1.3.2#:SignedProperties",
                             signedFile.string()},
                            60);
}

inline void ExpectVerifies(const std::string &signedXml, const fs::path &dir,
                           const fs::path &trusted)
{
  static int n = 0;
  fs::path file = WriteText(dir / ("signed" + std::to_string(++n) + ".xml"), signedXml);
  kwtest::ProcessResult r = XmlsecVerify(file, trusted);
  EXPECT_EQ(r.ExitCode, 0) << r.Output << "\n" << signedXml;
  EXPECT_NE(r.Output.find("OK"), std::string::npos) << r.Output;
}

// The text between <tag ...> and </tag> at the first occurrence, or "".
inline std::string Between(const std::string &xml, const std::string &tag, size_t from = 0)
{
  size_t open = xml.find("<" + tag, from);
  if (open == std::string::npos)
    return "";
  size_t start = xml.find('>', open) + 1;
  size_t end = xml.find("</" + tag + ">", start);
  return end == std::string::npos ? "" : xml.substr(start, end - start);
}

inline size_t Count(const std::string &s, const std::string &what)
{
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + what.size()))
    ++n;
  return n;
}

} // namespace gltest
