// The command line of the real program: parse errors and help end the run
// before any work and leave no result file.
#include "govlink/govlinktest.h"

#include <gtest/gtest.h>

namespace {

using gltest::Contains;

struct ParseCase
{
  const char *Name;
  std::vector<std::string> Args;
  int ExitCode;
  const char *Expect; // a part of the output
};

class CommandLine : public gltest::GovlinkTest
{
};

TEST_F(CommandLine, ParseErrorsAndHelpLeaveNoResultFile)
{
  const ParseCase cases[] = {
      {"no command", {}, 1, "Usage: govlink"},
      {"unknown command", {"frobnicate"}, 1, "Usage: govlink"},
      {"command names are case-sensitive", {"invoiceupo", "-s", "a", "-i", "b"}, 1, "Usage"},
      {"two commands", {"getsessions", "certlimits"}, 1, "certlimits"},
      {"login without -i", {"login"}, 1, "--identifier is required"},
      {"missing positional", {"verify"}, 1, "file is required"},
      {"left-over argument", {"send", "a.xml", "b.xml"}, 1, "b.xml"},
      {"selector is case-sensitive", {"invoicesmetadata", "-s", "asc"}, 1, "Asc"},
      {"init environment in upper case", {"init", "-e", "PROD"}, 1, "PROD"},
      {"required selector", {"certenrollmentrequest", "-n", "x", "-p", "y"}, 1, "--type"},
      {"option without its value", {"installcert", "-p"}, 1, "--pin"},
      {"option given twice", {"getinvoice", "-k", "A", "-k", "B"}, 1, "ksefnumber"},
      {"flag given twice", {"sessioninvoices", "-r", "R", "-f", "-f"}, 1, "failed"},
      {"letter of another command", {"getsessions", "-r", "R"}, 1, "-r"},
      {"unknown long option", {"makeqrcode", "-t", "x", "--colour=red"}, 1, "colour"},
      {"help of a command", {"send", "-h"}, 0, "XML invoice file or directory"},
      {"long help of a command", {"invoicesmetadata", "--help"}, 0, "--pagesize"},
      {"help of the program", {"--help"}, 0, "KSeF2.0 Command line interface"},
  };
  for (const ParseCase &c : cases) {
    SCOPED_TRACE(c.Name);
    PlantOldResult();
    auto r = Run(c.Args);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Output;
    EXPECT_TRUE(Contains(r.Output, c.Expect)) << r.Output;
    EXPECT_FALSE(Contains(r.Output, "Starting KSeF 2.0 client")) << r.Output;
    EXPECT_FALSE(ResultFile().has_value()) << "a result file was left";
  }
}

TEST_F(CommandLine, HelpListsAllCommandsInDeclarationOrder)
{
  auto r = Run({"-h"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  const char *order[] = {"makecert",
                         "login",
                         "logout",
                         "init",
                         "publickeys",
                         "verify",
                         "send",
                         "closesession",
                         "getsessions",
                         "sessionstatus",
                         "sessioninvoices",
                         "invoicestatus",
                         "invoiceUPO",
                         "getinvoice",
                         "invoicesmetadata",
                         "certlimits",
                         "certenrollmentdata",
                         "certenrollmentrequest",
                         "getcertlist",
                         "getcerts",
                         "loadcert",
                         "installcert",
                         "uninstallcert",
                         "downloadfile",
                         "listwincerts",
                         "makepdf",
                         "makeinvoicepdf",
                         "makeqrcode"};
  size_t at = r.Output.find("Subcommands:");
  ASSERT_NE(at, std::string::npos) << r.Output;
  for (const char *name : order) {
    size_t next = r.Output.find(std::string("\n  ") + name + " ", at);
    ASSERT_NE(next, std::string::npos) << name << " missing or out of order\n" << r.Output;
    at = next + 1;
  }
}

// Well-formed lines reach the dispatch: with no NIP stored a command of the
// firm stops there, which shows the parser accepted them.
TEST_F(CommandLine, AcceptedFormsReachTheIdentifierCheck)
{
  const std::vector<std::vector<std::string>> lines = {
      {"getinvoice", "--ksefnumber=A", "-o", "x.xml"},
      {"invoicesmetadata", "-t", "SubjectAuthorized", "-s", "Asc", "-o", "2", "-z", "50"},
      {"certenrollmentrequest", "-n", "n", "-t", "Offline", "-p", "pw", "-v", "2025-01-01"},
      {"invoiceUPO", "-s", "S", "-i", "I"},
  };
  for (const auto &args : lines) {
    SCOPED_TRACE(args[0]);
    auto r = Run(args);
    EXPECT_EQ(r.ExitCode, 1) << r.Output;
    EXPECT_TRUE(
        Contains(r.Output, "Organization identifier (NIP) is required. Please login first."))
        << r.Output;
    EXPECT_FALSE(ResultFile().has_value());
  }
  // Those that do not act as the firm need no NIP: they reach their handler,
  // which writes the result (here a failure, for want of real files).
  const std::vector<std::vector<std::string>> local = {
      {"makeinvoicepdf", "in.xml", "-l", "--no-fallback"},
      {"installcert", "-c", "a.p12", "-u"},
      {"downloadfile", "-u", "https://127.0.0.1:1/x", "-p", "progress.txt"},
  };
  for (const auto &args : local) {
    SCOPED_TRACE(args[0]);
    auto r = Run(args);
    EXPECT_FALSE(Contains(r.Output, "Organization identifier")) << r.Output;
    auto result = ResultFile();
    ASSERT_TRUE(result.has_value()) << r.Output;
    EXPECT_TRUE(Contains(*result, "\"command\": \"" + args[0] + "\"")) << *result;
  }
}

} // namespace
