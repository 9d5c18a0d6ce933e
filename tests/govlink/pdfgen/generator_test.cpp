#include "pdfcheck.h"
#include "pdfgen/generator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class Generator : public ::testing::Test
{
protected:
  kwtest::TempDir Dir;
  fs::path Input;

  void SetUp() override
  {
    Input = Dir.path() / "inv.xml";
    fs::copy_file(kwtest::DataDir() / "govlink" / "pdfgen" / "invoice-prefixed.xml", Input);
  }

  // A stand-in for the outside generator: a shell script with this body.
  std::string Script(const std::string &body)
  {
    fs::path p = Dir.path() / "fake-generator";
    kwtest::WriteFile(p, "#!/bin/sh\n" + body + "\n");
    ::chmod(p.c_str(), 0755);
    return p.string();
  }

  pdfgen::PDFGeneratorConfig Config(const std::string &exe, int timeout = 5)
  {
    return {exe, timeout, true, true};
  }
};

TEST_F(Generator, SuccessfulGeneratorGetsAbsolutePathsAndFlags)
{
  fs::path args = Dir.path() / "args.txt";
  std::string exe = Script("printf '%s\\n' \"$@\" > '" + args.string() +
                           "'\nprintf '%%PDF-1.4 fake' > \"$3\"\necho rendered");
  fs::path old = fs::current_path();
  fs::current_path(Dir.path());
  auto [r, err] = pdfgen::GenerateInvoicePDFWithFallback("inv.xml", "out.pdf", Config(exe));
  fs::current_path(old);
  EXPECT_FALSE(err);
  EXPECT_EQ(r.Status, "ok");
  EXPECT_TRUE(r.UsedExe);
  EXPECT_EQ(r.Message, "PDF generated successfully");
  EXPECT_EQ(r.FilePath, (Dir.path() / "out.pdf").string());
  EXPECT_TRUE(r.Warnings.empty());
  EXPECT_EQ(kwtest::ReadFile(args),
            Input.string() + "\n-o\n" + (Dir.path() / "out.pdf").string() + "\n-q\n-w\n");
  EXPECT_EQ(kwtest::ReadFile(Dir.path() / "out.pdf"), "%PDF-1.4 fake");
}

TEST_F(Generator, FailuresFallBackToThePreviewWithTheReason)
{
  struct Case
  {
    const char *Body;
    const char *Warning;
  } cases[] = {
      {"echo '  boom  '; exit 1",
       "ksef-pdf-generator failed: exit status 1; output: boom \u2014 falling back to legacy Brell "
       "generator."},
      {"exit 0", "ksef-pdf-generator failed: stat "},
      {"kill -9 $$", "ksef-pdf-generator failed: signal: Killed; output: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Body);
    fs::path out = Dir.path() / "out.pdf";
    fs::remove(out);
    auto [r, err] = pdfgen::GenerateInvoicePDFWithFallback(Input.string(), out.string(),
                                                           Config(Script(c.Body)));
    EXPECT_FALSE(err);
    EXPECT_EQ(r.Status, "ok");
    EXPECT_FALSE(r.UsedExe);
    EXPECT_EQ(r.Message, "PDF generated with legacy Brell generator (exe unavailable)");
    EXPECT_EQ(r.FilePath, out.string());
    ASSERT_EQ(r.Warnings.size(), 1u);
    EXPECT_TRUE(r.Warnings[0].starts_with(c.Warning)) << r.Warnings[0];
    EXPECT_NE(pdfcheck::Text(out).find("Invoice XML Preview"), std::string::npos);
  }
}

TEST_F(Generator, HangingGeneratorIsKilledWithWhatItStarted)
{
  fs::path pidFile = Dir.path() / "child.pid";
  std::string exe = Script("sleep 60 & echo $! > '" + pidFile.string() + "'\nwait");
  auto start = std::chrono::steady_clock::now();
  pdfgen::PDFGeneratorResult r =
      pdfgen::GenerateInvoicePDFWithExe(Config(exe, 1), Input.string(), "");
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.Status, "error");
  EXPECT_EQ(r.Message, "Generator timed out after 1 seconds");
  EXPECT_EQ(r.Error, "process killed after timeout");
  EXPECT_GE(r.Duration, 1000);
  EXPECT_LT(took, std::chrono::seconds(5));
  pid_t child = std::stoi(kwtest::ReadFile(pidFile));
  // The group was killed: the grandchild is gone (or a zombie of init's).
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    std::string stat;
    try {
      stat = kwtest::ReadFile("/proc/" + std::to_string(child) + "/stat");
    } catch (...) {
    }
    gone = stat.empty() || stat.find(") Z") != std::string::npos;
    if (!gone)
      ::usleep(20000);
  }
  EXPECT_TRUE(gone) << "sleep " << child << " still runs";
  if (!gone)
    ::kill(child, SIGKILL);
}

TEST_F(Generator, NotFoundAndMissingInputAndBothFailing)
{
  auto notFound = pdfgen::GenerateInvoicePDFWithExe({"", 5, true, true}, Input.string(),
                                                    (Dir.path() / "o.pdf").string());
  if (!pdfgen::FindGeneratorExe()) { // none installed on this machine
    EXPECT_EQ(notFound.Message, "ksef-pdf-generator not found");
    EXPECT_EQ(notFound.Error, "ksef-pdf-generator not found next to application or in PATH");
  }

  std::string exe = Script("exit 0");
  auto noInput = pdfgen::GenerateInvoicePDFWithExe(Config(exe), "missing.xml", "");
  EXPECT_EQ(noInput.Message, "Input XML file not found");
  EXPECT_EQ(noInput.Error, "cannot access missing.xml");
  EXPECT_TRUE(noInput.UsedExe);

  auto [r, err] = pdfgen::GenerateInvoicePDFWithFallback("missing.xml", "missing.pdf", Config(exe));
  ASSERT_TRUE(err);
  EXPECT_EQ(r.Status, "error");
  EXPECT_EQ(r.Message, "Both generators failed");
  EXPECT_TRUE(r.Error.starts_with("failed to open invoice XML: ")) << r.Error;
  EXPECT_EQ(err->Message(), r.Error);

  pdfgen::PDFGeneratorConfig strict = Config(Script("exit 3"));
  strict.FallbackToLegacy = false;
  auto [s, serr] = pdfgen::GenerateInvoicePDFWithFallback(Input.string(), "", strict);
  ASSERT_TRUE(serr);
  EXPECT_EQ(serr->Message(), "exit status 3; output: ");
  EXPECT_TRUE(s.Warnings.empty());
}

} // namespace
