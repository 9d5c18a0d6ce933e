// Start-up of the real program: the data folder, "config.env" and the checks
// made before a command runs.
#include "govlink/govlinktest.h"
#include "govlink/testpki.h"
#include "support/standin.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using gltest::Contains;

// The fixture adds nothing of its own and gives these tests the suite name Startup; the helpers
// they call, such as Run, WriteConfig and ResultFile, come from GovlinkTest. The tests judge the
// program by its exit code, its output and the files it leaves.
class Startup : public gltest::GovlinkTest
{
};

// The first run has no "config.env" and must leave a default one behind; the second lacks even the
// data folder and must make it for the owner alone. getsessions needs an identifier, so the run
// gets as far as saving the defaults and then stops.
TEST_F(Startup, FirstRunWritesDefaultConfigAndStopsWithoutIdentifier)
{
  // Without an old result in place, the check below that none exists would pass even if the
  // program never removed one.
  PlantOldResult();
  auto r = Run({"getsessions"});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "WARNING: Can't load")) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "Default configuration saved to " + ConfigFile().string()))
      << r.Output;
  EXPECT_TRUE(Contains(r.Output, "Organization identifier (NIP) is required. Please login first."))
      << r.Output;
  // The whole text is compared, so the order of the keys, the empty IDENTIFIER and the last line
  // end are fixed too.
  EXPECT_EQ(kwtest::ReadFile(ConfigFile()), "ENV=demo\nIDENTIFIER=\nPRINTSESSIONTOKEN=false\n");
  EXPECT_FALSE(ResultFile().has_value()) << "the old result file must be gone";
  // It may hold the PIN: neither it nor the folder is open to other users.
  EXPECT_EQ(fs::status(ConfigFile()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // With the parent gone as well, the second run has to make the whole path, and the rights
  // checked next are those the program gives to new folders.
  fs::remove_all(DataFolder().parent_path());
  Run({"getsessions"});
  // The mask keeps the nine rwx bits, so a set-group-ID bit taken over from a parent folder does
  // not matter; owner_all is 0700.
  EXPECT_EQ(fs::status(DataFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(DataFolder() / "keys").permissions() & fs::perms::all, fs::perms::owner_all);
}

// A second workstation, where nobody has logged in: a fresh data folder and
// no NIP. What does not act as the firm runs (the desktop program makes its
// QR codes, checks its files and downloads its updates this way); what
// does still stops for want of the NIP.
TEST_F(Startup, CommandsThatDoNotActAsTheFirmRunWithoutAnIdentifier)
{
  // Output files go here and not under DataFolder(), because the loop removes that folder between
  // cases while the checks after it still read q.png and setup.exe.
  kwtest::TempDir work;
  kwtest::StandIn host("filehost.py");
  const fs::path invoice = kwtest::DataDir() / "govlink" / "fa3" / "minimal.xml";
  const std::string link = "https://qr-test.ksef.mf.gov.pl/invoice/1111111111/01-02-2026/"
                           "UtQp9Gpc51y-u3xApZjIjgkpZ01js-J8KflSPW8WzIE";
  const fs::path png = work.path() / "q.png";
  // The certificate window's own commands: a certificate file, the store.
  const auto cert = gltest::SelfSigned(work.path(), "mine", gltest::Alg::Ec);
  const fs::path p12 = gltest::Pkcs12(work.path(), "mine", cert, "tajne");
  // uninstallcert names the certificate by this value, so openssl works it out from the same PEM
  // file that went into the .p12.
  const std::string thumb = gltest::Sha1Thumbprint(cert.Cert);
  // The rows run in order and the last one depends on it: uninstallcert has Fresh false, so it
  // finds the certificate that installcert has just stored. A row put between the two with Fresh
  // left true would remove the data folder, and the store with it.
  const struct
  {
    // Args[0] is the command and also names the case in the failure trace.
    std::vector<std::string> Args;
    std::string Said;
    bool Fresh = true; // on a data folder made anew
    // Shell text for RunWithOwnKeyring; only the installcert row sets it, to have a data key in
    // the keyring without running "init".
    std::string Setup = "";
  } cases[] = {
      {{"makeqrcode", "-t", link, "-o", png.string()}, "QR code generated and stored to file"},
      {{"verify", invoice.string()}, "checking against the FA(3) schema shipped with the program"},
      {{"downloadfile", "-u", host.BaseUrl() + "/name/setup.exe", "-o",
        (work.path() / "setup.exe").string()},
       "DOWNLOAD_DONE"},
      {{"makeinvoicepdf", invoice.string(), "-o", (work.path() / "f.pdf").string()},
       "PDF generated"},
      {{"loadcert", "-f", cert.Cert.string()}, "Loaded certificate: " + cert.Cert.string()},
      {{"listwincerts"}, "Listed 0 certificates from Windows Certificate Store."},
      // The store keeps the key under the local data key that "init" makes.
      {{"installcert", "-c", p12.string(), "-p", "tajne"},
       "Certificate successfully installed into Windows Certificate Store.",
       true,
       "printf %s AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA= | secret-tool store --label=key "
       "service tervane-govlink user encryption-key"},
      {{"uninstallcert", "-t", thumb},
       "Certificate with thumbprint " + thumb + " successfully removed",
       false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Args[0]);
    // Done before the run, so that a fresh case cannot lean on what an earlier one left in the
    // folder.
    if (c.Fresh)
      fs::remove_all(DataFolder());
    auto r = RunWithOwnKeyring(c.Args, 60, c.Setup);
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_TRUE(Contains(r.Output, c.Said)) << r.Output;
    EXPECT_FALSE(Contains(r.Output, "Organization identifier")) << r.Output;
    auto result = ResultFile();
    // ASSERT and not EXPECT, because the next line reads the value: a missing result file has to
    // end the test here.
    ASSERT_TRUE(result.has_value()) << r.Output;
    EXPECT_TRUE(Contains(*result, "\"status\": \"ok\"")) << *result;
    EXPECT_EQ(kwtest::ReadFile(ConfigFile()), "ENV=demo\nIDENTIFIER=\nPRINTSESSIONTOKEN=false\n");
  }
  // zbarimg reads the picture back, which shows that the code holds this very link and not merely
  // that a file was written. It puts a line end after what it decodes, hence the added "\n".
  EXPECT_EQ(kwtest::RunProcess({"zbarimg", "--nodbus", "-q", "--raw", png.string()}).Output,
            link + "\n");
  EXPECT_TRUE(Contains(kwtest::ReadFile(work.path() / "setup.exe"), "named file"));

  // The schema check is a real one: a fault is still found without "init".
  std::string bad = kwtest::ReadFile(invoice);
  // The 14 characters replaced are the 11 of "<KodWaluty>" and the 3 of "PLN". The result is still
  // well-formed XML, so it takes the schema to object. If the sample no longer held this text,
  // find would give npos and replace would throw, so an unchanged invoice cannot slip through.
  bad.replace(bad.find("<KodWaluty>PLN"), 14, "<KodWaluty>ZZZ");
  kwtest::WriteFile(work.path() / "bad.xml", bad);
  auto r = Run({"verify", (work.path() / "bad.xml").string()});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "Xml validation error: ")) << r.Output;

  // The local commands have run on this data folder by now, yet that must not count as a login.
  r = Run({"getsessions"});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "Organization identifier (NIP) is required. Please login first."))
      << r.Output;
}

// A damaged "config.env" is never overwritten. What acts as the firm, and
// "init", which writes the file, stops; the rest runs on the lines that did
// read, with one warning naming the file and the line.
TEST_F(Startup, MalformedConfigIsReportedAndLeftAlone)
{
  const std::string text = "ENV=prod\nIDENTIFIER=1234567890\nthis line has no equals sign\n";
  kwtest::TempDir work;
  const fs::path invoice = kwtest::DataDir() / "govlink" / "fa3" / "minimal.xml";
  const fs::path png = work.path() / "q.png";
  const fs::path page = work.path() / "page.json";
  // makepdf gets no -o below, so its output name is this path with ".pdf" added.
  kwtest::WriteFile(page, "{\"elements\": []}");
  const struct
  {
    std::vector<std::string> Args;
    std::string Said; // empty: the run stops
  } cases[] = {
      {{"init"}, ""},
      {{"getsessions"}, ""},
      {{"makeqrcode", "-t", "https://example.org/x", "-o", png.string()},
       "QR code generated and stored to file"},
      {{"verify", invoice.string()}, "checking against the FA(3) schema shipped with the program"},
      {{"makepdf", page.string()}, "PDF generated: " + page.string() + ".pdf"},
      {{"listwincerts"}, "Listed 0 certificates from Windows Certificate Store."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Args[0]);
    // Written anew for each case, so every command meets the same damaged text whatever the one
    // before it did.
    WriteConfig(text);
    auto r = RunWithOwnKeyring(c.Args);
    // Counting catches a warning printed twice, which a plain search would let pass; the next
    // check fixes its full wording.
    EXPECT_EQ(gltest::Count(r.Output, "WARNING: Can't load"), 1u) << r.Output;
    EXPECT_TRUE(Contains(r.Output, "WARNING: Can't load " + ConfigFile().string() +
                                       ": line 3 is not of the form KEY=value\n"))
        << r.Output;
    EXPECT_FALSE(Contains(r.Output, "Default configuration saved")) << r.Output;
    EXPECT_EQ(kwtest::ReadFile(ConfigFile()), text);
    auto result = ResultFile();
    ASSERT_TRUE(result.has_value());
    // An empty Said marks a command that must stop. Both kinds leave a result file, and its status
    // tells them apart.
    if (c.Said.empty()) {
      EXPECT_EQ(r.ExitCode, 1) << r.Output;
      EXPECT_TRUE(Contains(*result, "\"status\": \"error\"")) << *result;
      EXPECT_TRUE(Contains(*result, "reading configuration failed: ")) << *result;
    } else {
      EXPECT_EQ(r.ExitCode, 0) << r.Output;
      EXPECT_TRUE(Contains(r.Output, c.Said)) << r.Output;
      EXPECT_TRUE(Contains(r.Output, "KSeF environment: prod")) << "the lines that read count\n"
                                                                << r.Output;
      EXPECT_TRUE(Contains(*result, "\"status\": \"ok\"")) << *result;
    }
  }
}

// A damaged file whose ENV line did not read leaves the run's environment
// unknown: the commands that work in one environment's key folder or
// certificate store stop rather than use the demo one; the rest still run.
TEST_F(Startup, DamagedConfigWithoutItsEnvironmentStopsWhatWorksInOne)
{
  const std::string text = "ENV: prod\nIDENTIFIER=1234567890\n";
  kwtest::TempDir work;
  const fs::path png = work.path() / "q.png";
  // none.p12 is never made and the thumbprint is just 40 letters, so the configuration error
  // expected below has to be reported without either being found. makeqrcode is the counterpart:
  // with the same damaged file it must run to the end.
  const struct
  {
    std::vector<std::string> Args;
    bool Runs;
  } cases[] = {
      {{"listwincerts"}, false},
      {{"installcert", "-c", (work.path() / "none.p12").string(), "-p", "x"}, false},
      {{"uninstallcert", "-t", std::string(40, 'a')}, false},
      {{"publickeys"}, false},
      {{"makeqrcode", "-t", "https://example.org/x", "-o", png.string()}, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Args[0]);
    // Starting without the folder gives the checks for absent folders their meaning: a demo folder
    // found afterwards could only come from this run.
    fs::remove_all(DataFolder());
    WriteConfig(text);
    auto r = RunWithOwnKeyring(c.Args);
    EXPECT_EQ(kwtest::ReadFile(ConfigFile()), text);
    auto result = ResultFile();
    ASSERT_TRUE(result.has_value()) << r.Output;
    if (c.Runs) {
      EXPECT_EQ(r.ExitCode, 0) << r.Output;
      EXPECT_TRUE(Contains(*result, "\"status\": \"ok\"")) << *result;
    } else {
      EXPECT_EQ(r.ExitCode, 1) << r.Output;
      EXPECT_FALSE(Contains(r.Output, "KSeF environment: demo")) << r.Output;
      // The environment is spelled DEMO under certstore and demo under keys; either folder would
      // show that the command had fallen back to the default.
      EXPECT_FALSE(fs::exists(DataFolder() / "certstore" / "DEMO")) << r.Output;
      EXPECT_FALSE(fs::exists(DataFolder() / "keys" / "demo")) << r.Output;
      EXPECT_TRUE(Contains(*result, "reading configuration failed: " + ConfigFile().string() +
                                        ": line 1 is not of the form KEY=value"))
          << *result;
    }
  }
}

// The rewrite brings the file to one form: keys in upper case, no blanks around "=", no comments
// or empty lines. So "fooBar = kept value" becomes "FOOBAR=kept value", kept although the program
// does not know the key, and PRINTSESSIONTOKEN, missing before, is added as false.
TEST_F(Startup, InitEnvironmentRewritesConfigKeepingUnknownKeys)
{
  WriteConfig("env=demo\nfooBar = kept value\n# a comment\n\nidentifier=1234567890\n");
  auto r = RunWithOwnKeyring({"init", "-e", "prod"});
  EXPECT_TRUE(Contains(r.Output, "KSeF environment set to: prod")) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "KSeF environment: prod")) << r.Output;
  const std::string rewritten =
      "ENV=prod\nFOOBAR=kept value\nIDENTIFIER=1234567890\nPRINTSESSIONTOKEN=false\n";
  EXPECT_EQ(kwtest::ReadFile(ConfigFile()), rewritten);
  EXPECT_TRUE(fs::is_directory(DataFolder() / "keys" / "prod"));

  // The same value again changes nothing, and no -e keeps what is stored.
  kwtest::WriteFile(ConfigFile(), rewritten + "# untouched\n");
  // The rewrite above dropped a comment line, so "# untouched" surviving here proves that these
  // runs did not write the file at all; comparing the settings alone would miss a needless
  // rewrite.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"init", "-e", "prod"}, std::vector<std::string>{"init"}}) {
    auto again = RunWithOwnKeyring(args);
    EXPECT_FALSE(Contains(again.Output, "KSeF environment set to")) << again.Output;
    EXPECT_TRUE(Contains(again.Output, "KSeF environment: prod")) << again.Output;
    EXPECT_EQ(kwtest::ReadFile(ConfigFile()), rewritten + "# untouched\n");
  }
}

// The environment serves as a folder name, as in tokens/test, so a value such as "../../x" has to
// be refused before a folder is made from it. Identifiers are tried from both sources, the file
// and the -i of login.
TEST_F(Startup, OnlyKnownEnvironmentsAndTenDigitIdentifiersAreUsed)
{
  struct Case
  {
    const char *Name;
    std::string Config;
    std::vector<std::string> Args;
    // Looked for in the JSON result file, where quotes within a string are escaped, so the text
    // there reads \"PROD\" with its backslashes.
    const char *Error;
    // The value just as the file has it, even when it is refused: the result records PROD and not
    // the default demo.
    const char *Environment;
  };
  // PROD differs from prod in case alone, and "123456789O" has ten characters but ends in the
  // letter O, so a check of the length would not be enough.
  const Case cases[] = {
      {"environment in upper case",
       "ENV=PROD\nIDENTIFIER=1234567890\n",
       {"getsessions"},
       "invalid KSeF environment \\\"PROD\\\"",
       "PROD"},
      {"environment naming a path",
       "ENV=../../x\nIDENTIFIER=1234567890\n",
       {"getsessions"},
       "invalid KSeF environment \\\"../../x\\\"",
       "../../x"},
      {"stored identifier too short",
       "ENV=test\nIDENTIFIER=12345\n",
       {"getsessions"},
       "invalid organization identifier (NIP) \\\"12345\\\"",
       "test"},
      {"identifier naming a path",
       "ENV=test\n",
       {"login", "-i", "../../../x"},
       "invalid organization identifier (NIP) \\\"../../../x\\\"",
       "test"},
      {"identifier with a letter",
       "ENV=demo\n",
       {"login", "-i", "123456789O"},
       "10 digits expected",
       "demo"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(DataFolder());
    WriteConfig(c.Config);
    auto r = Run(c.Args);
    EXPECT_EQ(r.ExitCode, 1) << r.Output;
    auto result = ResultFile();
    ASSERT_TRUE(result.has_value()) << r.Output;
    EXPECT_TRUE(Contains(*result, "\"status\": \"error\"")) << *result;
    EXPECT_TRUE(Contains(*result, c.Error)) << *result;
    EXPECT_TRUE(Contains(*result, std::string("\"Environment\": \"") + c.Environment + "\""))
        << *result;
    EXPECT_EQ(kwtest::ReadFile(ConfigFile()), c.Config) << "the configuration must not change";
    EXPECT_FALSE(fs::exists(DataFolder() / "tokens")) << "no folder for a refused name";
    // A name such as "../../x", followed upwards from a folder below the home folder, could end up
    // here.
    EXPECT_FALSE(fs::exists(Home.home() / "x"));
  }
}

// A value that does not read is warned about, naming its line, and the
// default is used; the commands that keep nothing of an environment still
// run (a workstation prints its QR codes), and no control byte of the file
// reaches the screen or the result file.
TEST_F(Startup, ValuesThatDoNotReadAreWarnedAboutAndLocalCommandsRun)
{
  kwtest::TempDir work;
  const fs::path invoice = kwtest::DataDir() / "govlink" / "fa3" / "minimal.xml";
  const fs::path page = work.path() / "page.json";
  kwtest::WriteFile(page, "{\"elements\": []}");
  // Each of these three commands runs with each of the four configurations below, twelve runs in
  // all.
  const std::vector<std::string> commands[] = {
      {"makeqrcode", "-t", "https://example.org/x", "-o", (work.path() / "q.png").string()},
      {"verify", invoice.string()},
      {"makepdf", page.string()},
  };
  const std::string cfg = ConfigFile().string();
  const struct
  {
    const char *Name;
    std::string Config;
    std::vector<std::string> Warnings;
  } cases[] = {
      {"upper case",
       "ENV=PROD\nPRINTSESSIONTOKEN=maybe\n",
       {"WARNING: ignoring ENV=PROD (" + cfg +
            " line 1): test, demo or prod expected; using demo\n",
        "WARNING: ignoring PRINTSESSIONTOKEN=maybe (" + cfg +
            " line 2): true or false expected; using false\n"}},
      {"a path",
       "IDENTIFIER=1234567890\nENV=../../x\nPRINTSESSIONTOKEN=\n",
       {"WARNING: ignoring ENV=../../x (" + cfg +
            " line 2): test, demo or prod expected; using demo\n",
        "WARNING: ignoring PRINTSESSIONTOKEN= (" + cfg +
            " line 3): true or false expected; using false\n"}},
      {"a NUL",
       std::string("ENV=te\0st\nPRINTSESSIONTOKEN=true\x01\n", 34),
       {"WARNING: Can't load " + cfg + ": line 1 holds a control character\n"}},
      {"a DEL",
       "ENV=te\x7fst\nPRINTSESSIONTOKEN=true\n",
       {"WARNING: Can't load " + cfg + ": line 1 holds a control character\n"}},
  };
  for (const auto &c : cases) {
    for (const auto &args : commands) {
      SCOPED_TRACE(std::string(c.Name) + ": " + args[0]);
      fs::remove_all(DataFolder());
      WriteConfig(c.Config);
      auto r = Run(args);
      EXPECT_EQ(r.ExitCode, 0) << r.Output;
      for (const std::string &w : c.Warnings)
        EXPECT_EQ(gltest::Count(r.Output, w), 1u) << r.Output;
      EXPECT_TRUE(Contains(r.Output, "KSeF environment: demo\n")) << r.Output;
      // The length 3 is needed because the set begins with a NUL: without it the string would be
      // empty and the search would find nothing, whatever the output held.
      EXPECT_EQ(r.Output.find_first_of(std::string("\0\x01\x7f", 3)), std::string::npos)
          << r.Output;
      auto result = ResultFile();
      ASSERT_TRUE(result.has_value()) << r.Output;
      EXPECT_TRUE(Contains(*result, "\"status\": \"ok\"")) << *result;
      // The refused value is not recorded here, unlike in the getsessions runs of the test before:
      // a local command records the default it ran with.
      EXPECT_TRUE(Contains(*result, "\"Environment\": \"demo\"")) << *result;
      // JSON writes control characters as escapes, so a NUL that got through would show in this
      // form and not as a raw byte.
      EXPECT_FALSE(Contains(*result, "\\u0000")) << *result;
      EXPECT_EQ(kwtest::ReadFile(ConfigFile()), c.Config) << "the file is left as it is";
    }
  }
}

// The configuration is valid and no tokens are saved, so certlimits passes the start-up checks and
// fails in the command itself. Such a failure must still write a result file that names the
// command.
TEST_F(Startup, CommandFailureGoesThroughTheErrorPathAfterTheFoldersAreMade)
{
  WriteConfig("ENV=test\nIDENTIFIER=1234567890\n");
  auto r = Run({"certlimits"});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "Using identifier: 1234567890")) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "Error: there is no access token, please login first"))
      << r.Output;
  // Each message is a line of its own, the missing token files' too.
  std::vector<std::string> starts;
  // A line counts for a prefix if it starts with it and holds no further "Loading" or "Error";
  // searching from index 1 skips the line's own first word. Two messages run together on one line
  // would thus be left out, and the list would come up short.
  std::istringstream lines(r.Output);
  for (std::string line; std::getline(lines, line);)
    for (const char *s : {"Loading access token failed: ", "Loading refresh token failed: ",
                          "Error: there is no access token"})
      if (line.starts_with(s) && line.find("Loading", 1) == std::string::npos &&
          line.find("Error", 1) == std::string::npos)
        starts.push_back(s);
  // Comparing whole lists also fixes the order and that each message comes once.
  EXPECT_EQ(starts, (std::vector<std::string>{
                        "Loading access token failed: ", "Loading refresh token failed: ",
                        "Error: there is no access token"}))
      << r.Output;
  auto result = ResultFile();
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(Contains(*result, "\"command\": \"certlimits\"")) << *result;
  EXPECT_TRUE(fs::is_directory(DataFolder() / "tokens" / "test"));
  EXPECT_TRUE(fs::is_directory(DataFolder() / "certs" / "test"));
  EXPECT_TRUE(fs::is_directory(DataFolder() / "xsd"));
}

// A plain file has the name of the tokens folder, so start-up fails before the command runs. The
// result then has an empty command for getsessions but "init" for init.
TEST_F(Startup, ServiceConstructionFailureRecordsNoCommandButInit)
{
  for (const auto &[command, recorded] :
       {std::pair<const char *, const char *>{"getsessions", ""}, {"init", "init"}}) {
    SCOPED_TRACE(command);
    fs::remove_all(DataFolder());
    WriteConfig("ENV=demo\nIDENTIFIER=1234567890\n");
    // A file where the tokens folder must be.
    kwtest::WriteFile(DataFolder() / "tokens", "not a folder");
    auto r = Run({command});
    EXPECT_EQ(r.ExitCode, 1) << r.Output;
    auto result = ResultFile();
    ASSERT_TRUE(result.has_value()) << r.Output;
    // The closing quote is part of the search, so the empty name matches an empty field and not
    // the start of a longer one.
    EXPECT_TRUE(Contains(*result, std::string("\"command\": \"") + recorded + "\"")) << *result;
    EXPECT_TRUE(Contains(*result, "creating directory for tokens failed: ")) << *result;
    // The braces and line breaks are matched as well, so Environment must be the sole entry of
    // Data.
    EXPECT_TRUE(Contains(*result, "\"Data\": {\n    \"Environment\": \"demo\"\n  }")) << *result;
  }
}

} // namespace

namespace {

// The failures in the tests above are written to a result file; this one must end with a FATAL
// line and no result at all.
TEST_F(Startup, FailingCredentialStoreEndsInitWithoutResultFile)
{
  WriteConfig("ENV=test\n");
  // The planted file makes the last check cover two things: the old result is removed and no new
  // one is written.
  PlantOldResult();
  // RunProcess is called directly because this run needs a variable of its own: a session bus
  // address whose socket does not exist, so the credential store cannot be reached.
  auto r = kwtest::RunProcess({kwtest::ProgramPath("govlink").string(), "init"}, 60,
                              {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "FATAL: ")) << r.Output;
  EXPECT_FALSE(Contains(r.Output, "Output saved")) << r.Output;
  EXPECT_FALSE(ResultFile().has_value());
}

} // namespace
