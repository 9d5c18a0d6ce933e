/*
 * Checks how a secret gets from outside into the login settings. Text is put into an environment
 * variable or a pipe, read back by the two reader functions directly, and then read again through
 * a command line parsed in process. The last test starts where parsing ends: it fills the options
 * by hand and inspects the signing strategy built from them and the configuration. The tests share
 * the process environment, and a successful read removes the variable, so it has to be set again
 * before a later step can read it.
 */
#include "app.h"
#include "commandline.h"
#include "keysource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace {

// A pipe whose read end holds text.
int PipeWith(const std::string &text)
{
  // The text is written before anything reads, so it must fit into the pipe's buffer or the write
  // would block. Closing the write end lets the reader see end of file after the text instead of
  // waiting for more.
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  EXPECT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fds[1]);
  return fds[0];
}

TEST(SecretSources, EnvironmentAndDescriptor)
{
  ::setenv("GL_TEST_PIN", "tajny PIN", 1);
  auto env = govlink::ReadSecretFromEnv("GL_TEST_PIN");
  ASSERT_TRUE(env);
  EXPECT_EQ(*env, "tajny PIN");
  EXPECT_EQ(std::getenv("GL_TEST_PIN"), nullptr) << "the variable is not passed on";
  // The first read consumed the variable. A missing variable is a failure, not an empty secret.
  EXPECT_FALSE(govlink::ReadSecretFromEnv("GL_TEST_PIN"));

  // One line ending is cut and no more: "ab\n\n" keeps its first newline, "\r\n" goes as a unit,
  // and the inner space of "12 34" stays. An empty pipe gives an empty secret, not an error.
  for (auto [text, expected] :
       {std::pair{"1234\n", "1234"}, {"12 34\r\n", "12 34"}, {"ab\n\n", "ab\n"}, {"", ""}}) {
    auto fd = govlink::ReadSecretFromFd(PipeWith(text));
    ASSERT_TRUE(fd);
    EXPECT_EQ(*fd, expected);
  }
  // Relies on the test process having no open descriptor 987.
  EXPECT_FALSE(govlink::ReadSecretFromFd(987));
}

// Parses a command line in process, as the program does.
struct Parsed
{
  govlink::CommandTable::Outcome Outcome;
  govlink::CommandOptions Options;
  std::string Output;
};

Parsed Parse(std::vector<std::string> args)
{
  args.insert(args.begin(), "govlink");
  std::vector<const char *> argv;
  // The pointers borrow from the strings in args, so args must not change between this loop and
  // the call to Parse.
  for (const auto &a : args)
    argv.push_back(a.c_str());
  govlink::CommandTable table;
  std::ostringstream out;
  auto outcome = table.Parse(static_cast<int>(argv.size()), argv.data(), out);
  return {outcome, table.Options, out.str()};
}

TEST(SecretSources, CommandLineOptions)
{
  using O = govlink::CommandTable::Outcome;
  ::setenv("GL_TEST_PIN", "z-env", 1);
  auto login = Parse({"login", "-i", "1111111111", "-c", "a.p12", "--pin-env", "GL_TEST_PIN"});
  ASSERT_EQ(login.Outcome, O::Run) << login.Output;
  EXPECT_EQ(login.Options.Login.Pin, "z-env");
  EXPECT_TRUE(login.Options.Login.PinGiven);

  // The option takes the descriptor's number as decimal text. The newline after the PIN is dropped
  // on this path too.
  std::string fd = std::to_string(PipeWith("z-fd\n"));
  auto install = Parse({"installcert", "-c", "a.p12", "--pin-fd", fd});
  ASSERT_EQ(install.Outcome, O::Run) << install.Output;
  EXPECT_EQ(install.Options.InstallCert.Pin, "z-fd");

  fd = std::to_string(PipeWith("haslo"));
  auto enroll = Parse({"certenrollmentrequest", "-n", "n", "-t", "Offline", "--password-fd", fd});
  ASSERT_EQ(enroll.Outcome, O::Run) << enroll.Output;
  EXPECT_EQ(enroll.Options.CertEnrollmentRequest.Password, "haslo");

  // -p keeps working, and without any source the login's PIN stays unset.
  auto plain = Parse({"login", "-i", "1111111111", "-p", "1234"});
  ASSERT_EQ(plain.Outcome, O::Run);
  EXPECT_EQ(plain.Options.Login.Pin, "1234");
  auto none = Parse({"login", "-i", "1111111111"});
  ASSERT_EQ(none.Outcome, O::Run);
  EXPECT_FALSE(none.Options.Login.PinGiven);

  // Message is searched for as a part of the output, so a row may name just the option, as the one
  // with descriptor -3 does.
  struct Bad
  {
    std::vector<std::string> Args;
    const char *Message;
  } bad[] = {
      {{"login", "-i", "1", "-p", "1", "--pin-env", "GL_TEST_PIN"}, "give --pin only once"},
      {{"login", "-i", "1", "--pin-env", "GL_NO_SUCH_VARIABLE"},
       "environment variable GL_NO_SUCH_VARIABLE is not set"},
      {{"certenrollmentrequest", "-n", "n", "-t", "Offline"}, "--password is required"},
      {{"installcert", "--pin-fd", "-3"}, "pin-fd"},
  };
  for (const Bad &b : bad) {
    auto r = Parse(b.Args);
    EXPECT_EQ(r.Outcome, O::Error) << b.Message;
    EXPECT_NE(r.Output.find(b.Message), std::string::npos) << r.Output;
  }
}

TEST(LoginSigningStrategy, XadesModeAndPinFromSettings)
{
  struct Case
  {
    const char *Name;
    const char *UseXAdES; // nullptr: key absent
    bool PinGiven;
    bool ExpectXAdES;
    const char *ExpectPin;
  } cases[] = {
      {"key absent: XAdES, PIN setting", nullptr, false, true, govlink::kShippedDefaultPin},
      {"USEXADES=false: plain", "false", false, false, govlink::kShippedDefaultPin},
      {"USEXADES=true with -p", "true", true, true, "1234"},
      {"USEXADES=0: plain", "0", false, false, govlink::kShippedDefaultPin},
      {"USEXADES=F: plain", "F", false, false, govlink::kShippedDefaultPin},
      {"USEXADES=T", "T", false, true, govlink::kShippedDefaultPin},
      // What does not read keeps the default.
      {"USEXADES=yes", "yes", false, true, govlink::kShippedDefaultPin},
      {"USEXADES= (empty)", "", false, true, govlink::kShippedDefaultPin},
      {"USEXADES=maybe", "maybe", false, true, govlink::kShippedDefaultPin},
  };
  for (const Case &c : cases) {
    govlink::RunState state;
    govlink::CommandOptions options;
    options.Login.Pkcs12CertPath = "a.p12";
    options.Login.PemCert = "c.pem";
    options.Login.PemKey = "k.pem";
    options.Login.Pin = "1234";
    // Pin holds "1234" in each row, so a row expecting the default PIN shows that PinGiven
    // decides, not whether Pin is filled.
    options.Login.PinGiven = c.PinGiven;
    state.Options = &options;
    // A null pointer leaves the key out of the configuration, which is a different case from the
    // row that sets it to an empty string.
    if (c.UseXAdES)
      state.Config.Set(govlink::cfgkey::UseXAdES, c.UseXAdES);
    auto s = govlink::LoginSigningStrategy(state);
    ASSERT_TRUE(s) << c.Name;
    auto *p12 = dynamic_cast<govlink::PKCS12SigningStrategy *>(s->get());
    // The options name a PKCS#12 file and a PEM pair together, and the PKCS#12 file must win.
    ASSERT_NE(p12, nullptr) << c.Name;
    EXPECT_EQ(p12->UseXAdES, c.ExpectXAdES) << c.Name;
    EXPECT_EQ(p12->Pin, c.ExpectPin) << c.Name;
  }
  govlink::RunState empty;
  auto none = govlink::LoginSigningStrategy(empty);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), govlink::NoSigningStrategy);
}

} // namespace
