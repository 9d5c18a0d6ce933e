#pragma once

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kwtest {

// PKCS#12 bundles of one small EC certificate (serial 4660), made by the
// openssl tool in a folder of the test.
class Pkcs12Files
{
public:
  static constexpr const char *Serial = "4660";

  explicit Pkcs12Files(const std::filesystem::path &dir) : FDir(dir)
  {
    auto r = RunProcess({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                         "ec_paramgen_curve:P-256", "-nodes", "-keyout", (dir / "k.pem").string(),
                         "-out", (dir / "c.pem").string(), "-subj", "/CN=Test", "-days", "2",
                         "-set_serial", Serial});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
  }

  std::filesystem::path Pem() const { return FDir / "c.pem"; }

  // "openssl pkcs12 -export" with these options and the password.
  std::filesystem::path Make(const std::string &name, const std::string &password,
                             const std::vector<std::string> &options = {}) const
  {
    const std::filesystem::path out = FDir / (name + ".p12");
    std::vector<std::string> argv = {"openssl",
                                     "pkcs12",
                                     "-export",
                                     "-in",
                                     Pem().string(),
                                     "-inkey",
                                     (FDir / "k.pem").string(),
                                     "-out",
                                     out.string(),
                                     "-passout",
                                     "pass:" + password};
    argv.insert(argv.end(), options.begin(), options.end());
    auto r = RunProcess(argv);
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return out;
  }

  // A copy whose iteration count number `which` (0 the first, -1 the last)
  // of 2048 becomes 20 000 000: the salt before it gives up two bytes, so
  // no length around it changes.
  static std::filesystem::path Costly(const std::filesystem::path &from, int which,
                                      const std::filesystem::path &out)
  {
    std::string b = ReadFile(from);
    std::vector<size_t> at;
    const std::string count("\x02\x02\x08\x00", 4);
    for (size_t p = b.find(count); p != std::string::npos; p = b.find(count, p + 1))
      if (p >= 10 && b[p - 10] == '\x04' && b[p - 9] == '\x08')
        at.push_back(p - 10);
    EXPECT_FALSE(at.empty());
    if (at.empty())
      return from;
    const size_t p = which < 0 ? at[at.size() + size_t(which)] : at[size_t(which)];
    b.replace(p, 14,
              std::string("\x04\x06", 2) + b.substr(p + 2, 6) +
                  std::string("\x02\x04\x01\x31\x2D\x00", 6));
    WriteFile(out, b);
    return out;
  }

private:
  std::filesystem::path FDir;
};

} // namespace kwtest
