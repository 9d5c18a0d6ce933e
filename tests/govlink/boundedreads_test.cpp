// Every file a command reads whole stops at its bound, a pipe in time:
// a sparse file of 4 GB, a FIFO written to without end and a FIFO nobody
// writes to each end the run with an error naming the file, in bounded
// memory; the configuration file refuses a pipe at once.
#include "govlink/ksefservice.h"
#include "govlink/testpki.h"
#include "support/boundedinputs.h"
#include "support/privatekeyring.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using gltest::Contains;

struct Reader
{
  const char *Name;
  const char *Bound;
  // The command line with "@" where the file goes.
  std::vector<std::string> Args;
};

class BoundedReads : public gltest::KsefServiceTest, public ::testing::WithParamInterface<Reader>
{
};

// More than any bound lets through, far less than the whole of an input.
constexpr long kMostMemoryKb = 256 * 1024;

TEST_P(BoundedReads, EveryInputEndsWithAnErrorNamingTheFile)
{
  KW_IN_PRIVATE_KEYRING();
  Start();
  const fs::path dir = Home.home();
  auto pki = gltest::SelfSigned(dir, "seller", gltest::Alg::Ec);
  kwtest::BoundedInputs in(dir, ".in");
  for (const auto &input : in.List) {
    std::vector<std::string> args;
    for (const std::string &a : GetParam().Args)
      args.push_back(a == "@" ? input.Path.string() : a == "@cert" ? pki.Cert.string() : a);
    const auto r = Gl(args);
    ASSERT_NE(r.ExitCode, -2) << input.What << ": still running\n" << r.Output;
    const std::string why = input.Path == in.Unwritten
                                ? ": the pipe was not written to its end within 10 s"
                                : std::string(": larger than ") + GetParam().Bound;
    EXPECT_TRUE(Contains(r.Output, input.Path.string() + why)) << input.What << "\n" << r.Output;
    EXPECT_LT(r.MaxRssKb, kMostMemoryKb) << input.What;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, BoundedReads,
    ::testing::Values(Reader{"makepdf", "16 MB", {"makepdf", "@"}},
                      Reader{"makeinvoicepdf", "16 MB", {"makeinvoicepdf", "@"}},
                      Reader{"loadcert", "1 MB", {"loadcert", "-f", "@"}},
                      Reader{"installcert_c", "1 MB", {"installcert", "-c", "@"}},
                      Reader{"installcert_e", "1 MB", {"installcert", "-e", "@", "-k", "@"}},
                      Reader{"installcert_k", "1 MB", {"installcert", "-e", "@cert", "-k", "@"}},
                      Reader{"login_s", "1 MB", {"login", "-i", gltest::kNip, "-s", "@"}}),
    [](const auto &info) { return std::string(info.param.Name); });

// A picture the page description names is a file the caller names too.
TEST_F(BoundedReads, APictureOfAPageDescriptionStopsAtItsBound)
{
  const fs::path dir = Home.home();
  kwtest::BoundedInputs in(dir, ".png");
  for (const auto &input : in.List) {
    const fs::path json = dir / "page.json";
    kwtest::WriteFile(json, R"({"elements": [{"type":"image","path":")" + input.Path.string() +
                                R"(","x":10,"y":10,"width":20,"height":20}]})");
    const auto r = Run({"makepdf", json.string()});
    ASSERT_NE(r.ExitCode, -2) << input.What << ": still running\n" << r.Output;
    const std::string why = input.Path == in.Unwritten
                                ? ": the pipe was not written to its end within 10 s"
                                : ": larger than 40000000 bytes";
    EXPECT_TRUE(Contains(r.Output, input.Path.string() + why)) << input.What << "\n" << r.Output;
    EXPECT_LT(r.MaxRssKb, kMostMemoryKb) << input.What;
  }
}

// The program's own configuration is never a pipe, and never read past
// its bound: every command still runs, told why the file did not read.
TEST_F(BoundedReads, TheConfigurationRefusesAPipeAndAHugeFile)
{
  const fs::path dir = Home.home();
  kwtest::BoundedInputs in(dir, ".env");
  std::filesystem::create_directories(DataFolder());
  for (const auto &input : in.List) {
    fs::remove(ConfigFile());
    fs::create_symlink(input.Path, ConfigFile());
    const auto r = Run({"makeqrcode", "-t", "x", "-o", (dir / "q.png").string()});
    ASSERT_NE(r.ExitCode, -2) << input.What << ": still running\n" << r.Output;
    EXPECT_EQ(r.ExitCode, 0) << input.What << "\n" << r.Output;
    const std::string why = input.Path == in.Sparse ? ": larger than 1 MB" : ": not a regular file";
    EXPECT_TRUE(Contains(r.Output, "WARNING: Can't load ")) << input.What << "\n" << r.Output;
    EXPECT_TRUE(Contains(r.Output, ConfigFile().string() + why)) << input.What << "\n" << r.Output;
    EXPECT_LT(r.MaxRssKb, kMostMemoryKb) << input.What;
  }
}

} // namespace
