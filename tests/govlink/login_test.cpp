// "login", "logout" and "closesession" of the real program against the KSeF
// stand-in, which checks signatures with xmlsec1 and takes each kind of
// token only where it belongs.
#include "govlink/ksefservice.h"
#include "govlink/testpki.h"
#include "support/pkcs12files.h"
#include "support/xmlsecsign.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using gltest::Contains;
using gltest::kNip;

// Adds signing by an outside program to the service fixture, so that a request can be signed
// without the program's own signing code.
class Login : public gltest::KsefServiceTest
{
protected:
  // The request signed by another program with the test certificate.
  fs::path SignOutside(const fs::path &request)
  {
    // Signing needs the key and certificate files, so they are made first. The signed copy goes to
    // a separate file, and the request itself stays unsigned.
    auto m = Gl({"makecert"});
    EXPECT_EQ(m.ExitCode, 0) << m.Output;
    const fs::path out = Home.home() / "signed-outside.xml";
    kwtest::SignWithXmlsec1(request, KeyPem(), CertPem(), out);
    return out;
  }
};

TEST_F(Login, WithoutKeysItWaitsAndTheSignedFileCompletesIt)
{
  KW_IN_PRIVATE_KEYRING();
  // Without an IDENTIFIER in the configuration, the value checked further down can only have come
  // from the -i option.
  Start("{}", "", false);
  auto r = Gl({"login", "-i", kNip});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  nlohmann::json out = Result();
  // No signing key is given, so the run ends successfully with "waiting": the request is written
  // and the user is expected to sign it elsewhere.
  EXPECT_EQ(out["status"], "waiting") << out.dump(2);
  const fs::path request = DataFolder() / "AuthRequest.xml";
  EXPECT_EQ(out["Data"]["AuthRequestFile"], request.string());
  ASSERT_TRUE(out["Data"]["Challenge"].is_string());
  EXPECT_TRUE(out["Data"]["ChallengeTime"].is_string());
  // Masking with perms::all drops the special bits, so the comparison is with exactly 0600:
  // readable and writable by the owner alone.
  EXPECT_EQ(fs::status(request).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // The challenge in the file must be the one reported in the result, since the service accepts an
  // answer to a challenge it has given.
  const std::string xml = kwtest::ReadFile(request);
  EXPECT_TRUE(
      Contains(xml, "<Challenge>" + out["Data"]["Challenge"].get<std::string>() + "</Challenge>"))
      << xml;
  EXPECT_TRUE(Contains(xml, "<Nip>1234567890</Nip>")) << xml;
  EXPECT_TRUE(Contains(kwtest::ReadFile(ConfigFile()), "IDENTIFIER=1234567890\n"));
  EXPECT_FALSE(fs::exists(AccessFile()));

  fs::path signedFile = SignOutside(request);
  // The second run finishes the first one's login from the signed file. It needs no key options
  // and must not ask for a new challenge, as that would not match the one already signed.
  r = Gl({"login", "-i", kNip, "-s", signedFile.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  out = Result();
  EXPECT_EQ(out["status"], "ok") << out.dump(2);
  EXPECT_FALSE(out["Data"].contains("Challenge")) << "no challenge asked for with -s";
  EXPECT_TRUE(out["Data"]["AccessTokenValidUntil"].is_string());
  EXPECT_TRUE(out["Data"]["RefreshTokenValidUntil"].is_string());
  EXPECT_TRUE(Contains(r.Output, "Login completed successfully")) << r.Output;
  EXPECT_EQ(fs::status(AccessFile()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::exists(RefreshFile()));

  // Tokens valid for long enough: no new challenge, no refresh.
  r = Gl({"login", "-i", kNip});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "Access still granted.")) << r.Output;
  // The count covers the whole test, so the single challenge is the one from the first run.
  EXPECT_EQ(Requests("POST", "/v2/auth/challenge").size(), 1u);
  EXPECT_TRUE(Requests("POST", "/v2/auth/token/refresh").empty());
}

// A bundle without a MAC made with an empty password opens whatever PIN is
// typed (nothing in it checks one); a hostile iteration count is refused
// before any key is derived.
TEST_F(Login, Pkcs12WithoutMacOpensAndAHostileCountIsRefused)
{
  KW_IN_PRIVATE_KEYRING();
  Start();
  gltest::TestKey key = gltest::SelfSigned(Home.home(), "owner", gltest::Alg::Rsa,
                                           "/C=PL/CN=Jan Testowy/serialNumber=TINPL-1234567890");
  // The limit applies to the sum over the file, 20000000 + 2 * 2048 = 20004096, not to one
  // derivation. The PIN set below is the right one, so the refusal is due to the cost and not to
  // the password.
  const fs::path costly = kwtest::Pkcs12Files::Costly(
      gltest::Pkcs12(Home.home(), "costly", key, "tajne"), -1, Home.home() / "costly-mac.p12");
  Env = {"GL_TEST_PIN=tajne"};
  auto r = Gl({"login", "-i", kNip, "-c", costly.string(), "--pin-env", "GL_TEST_PIN"});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  // MAC 20 000 000, certificate part and key 2048 each.
  EXPECT_TRUE(Contains(r.Output, "pkcs12: the file is too costly to read: its key derivations sum "
                                 "to 20004096 rounds, above the limit of 10000000"))
      << r.Output;

  // scrypt asking for minutes of work: neither the login nor the store
  // derives a thing from it.
  const fs::path scrypt =
      kwtest::Pkcs12Files::Scrypt(gltest::Pkcs12(Home.home(), "plain", key, "tajne"), "tajne",
                                  Home.home() / "scrypt.p12", 16384, 8, 10000);
  // The memory is 128*r*(N+2) + 128*r*p, here 16779264 + 10240000 = 27019264 bytes, which is under
  // the bound. N and r are within theirs too, so p=10000 against 16 is what makes the file too
  // costly.
  const std::string overCost = "pkcs12: the file is too costly to read: scrypt N=16384 r=8 "
                               "p=10000 (27019264 bytes of memory) is above the bounds of "
                               "N=1048576 r=32 p=16 and 33554432 bytes of memory";
  // N=2^17 is not below 2^(16*1): a damaged file, not a wrong password.
  const fs::path invalid = kwtest::Pkcs12Files::WithoutMac(
      kwtest::Pkcs12Files::Scrypt(gltest::Pkcs12(Home.home(), "plain17", key, "tajne"), "tajne",
                                  Home.home() / "scrypt17.p12", 1 << 17, 1, 1),
      Home.home() / "scrypt17-nomac.p12");
  // These parameters are within the cost bounds: N is 131072 of at most 1048576. They fail another
  // rule, since with r=1 N must stay below 2^16 = 65536, and the message has to say that the file
  // is damaged.
  const std::string damaged = "pkcs12: the file is damaged: scrypt N=131072 r=1 p=1 are "
                              "parameters no implementation accepts (N must be a power of 2 "
                              "above 1 and below 2^(16*r), and r*p below 2^30)";
  // Four runs, both files with both commands, because login and installcert each open the bundle
  // and must give the same reason.
  for (const auto &[file, error] : {std::pair{scrypt, overCost}, std::pair{invalid, damaged}})
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"login", "-i", kNip, "-c", file.string(), "--pin-env",
                                   "GL_TEST_PIN"},
          std::vector<std::string>{"installcert", "-c", file.string(), "--pin-env",
                                   "GL_TEST_PIN"}}) {
      SCOPED_TRACE(args[0] + " " + file.filename().string());
      r = Gl(args);
      EXPECT_EQ(r.ExitCode, 1) << r.Output;
      // The reason must be in the result file as well, where a calling program reads it, not just
      // on the terminal.
      EXPECT_TRUE(Contains(Result()["error"].get<std::string>(), error)) << Result().dump(2);
    }

  const fs::path noMac = Home.home() / "nomac.p12";
  // Made with openssl directly, with an empty password and no MAC. Without a MAC there is nothing
  // to compare a password with before the contents are opened.
  gltest::Openssl({"pkcs12", "-export", "-inkey", key.Key.string(), "-in", key.Cert.string(),
                   "-out", noMac.string(), "-passout", "pass:", "-nomac"});
  // A PIN that has nothing to do with the file, whose password is empty; the login must succeed
  // all the same.
  Env = {"GL_TEST_PIN=cokolwiek"};
  r = Gl({"login", "-i", kNip, "-c", noMac.string(), "--pin-env", "GL_TEST_PIN"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(Result()["status"], "ok");
}

TEST_F(Login, Pkcs12LoginWaitsForTheVerdictAndLogoutRevokes)
{
  KW_IN_PRIVATE_KEYRING();
  // Three answers of "in progress" come before the verdict, which sets the counts below.
  // PRINTSESSIONTOKEN makes the program print tokens, so that their masking can be seen.
  Start(R"({"authPollsInProgress": 3})", "PRINTSESSIONTOKEN=true\n");
  gltest::TestKey key = gltest::SelfSigned(Home.home(), "owner", gltest::Alg::Rsa,
                                           "/C=PL/CN=Jan Testowy/serialNumber=TINPL-1234567890");
  // The password contains a space, so it must pass from the environment to the PKCS#12 reader
  // whole.
  fs::path p12 = gltest::Pkcs12(Home.home(), "owner", key, "tajne haslo");
  Env = {"GL_TEST_PIN=tajne haslo"};
  auto r = Gl({"login", "-i", kNip, "-c", p12.string(), "--pin-env", "GL_TEST_PIN"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(Result()["status"], "ok");
  EXPECT_TRUE(Contains(r.Output, "Using signing strategy: PKCS12")) << r.Output;
  // One message for each unfinished answer. The carriage return at its end lets the next message
  // overwrite it on a terminal.
  EXPECT_EQ(gltest::Count(r.Output, "Authorization in progress, waiting...\r"), 3u) << r.Output;
  EXPECT_TRUE(fs::exists(DataFolder() / "AuthRequest.signed.xml"));

  // The status and the redeem carry the authentication token, nothing else.
  auto polls = Requests("GET", "/v2/auth/2");
  // Three polls in progress and one with the verdict. The prefix ends in the first digit of the
  // reference number, which leaves out paths such as /v2/auth/challenge and /v2/auth/token.
  ASSERT_EQ(polls.size(), 4u);
  auto redeem = Requests("POST", "/v2/auth/token/redeem");
  ASSERT_EQ(redeem.size(), 1u);
  const std::string authBearer = polls[0]["headers"]["Authorization"];
  // The redeem must use the same token as the polls, because the access token does not exist until
  // the redeem has answered.
  EXPECT_EQ(redeem[0]["headers"]["Authorization"], authBearer);

  r = Gl({"logout"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(Result()["status"], "ok");
  EXPECT_TRUE(Contains(r.Output, "Session closed successfully.")) << r.Output;
  // Revoking goes with the access token instead, which the inequality below confirms.
  auto revoke = Requests("DELETE", "/v2/auth/sessions/current");
  ASSERT_EQ(revoke.size(), 1u);
  const std::string accessBearer = revoke[0]["headers"]["Authorization"];
  EXPECT_NE(accessBearer, authBearer);
  // Drops "Bearer ", seven characters, to leave the token itself. The journal gives the test the
  // real value to compare with the masked output.
  const std::string accessToken = accessBearer.substr(7);
  // Tokens are shown masked only: the last four characters.
  EXPECT_TRUE(Contains(r.Output, "Access token: " + std::string(accessToken.size() - 4, '*') +
                                     accessToken.substr(accessToken.size() - 4) + "\n"))
      << r.Output;
  // The masked line could be right while another line shows the token in full, so the whole output
  // is searched.
  EXPECT_FALSE(Contains(r.Output, accessToken));
  EXPECT_FALSE(fs::exists(AccessFile()));
  EXPECT_FALSE(fs::exists(RefreshFile()));

  // Nothing left to revoke: said so, nothing sent.
  r = Gl({"logout"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "Access check failed: there is no access token, please login "
                                 "first\n"))
      << r.Output;
  EXPECT_TRUE(Contains(r.Output, "Nothing was revoked")) << r.Output;
  EXPECT_FALSE(Contains(r.Output, "Session closed successfully.")) << r.Output;
  // Still one, the request from the first logout: the second run sent nothing.
  EXPECT_EQ(Requests("DELETE", "/v2/auth/sessions/current").size(), 1u);
}

TEST_F(Login, AccessTokenNearItsEndIsRefreshedAndARefusedRefreshKeepsTheFiles)
{
  KW_IN_PRIVATE_KEYRING();
  // 30 seconds is less than the sixty-second margin, so each access token counts as expired as
  // soon as it is issued and the next command has to refresh it.
  Start(R"({"accessTokenSeconds": 30})");
  auto r = PemLogin();
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  // Kept to show that the refresh really stored another token and did not just report success.
  const std::string before = kwtest::ReadFile(AccessFile());

  r = Gl({"login", "-i", kNip});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "Access token expired, refreshing.\nAccess token refreshed.\n"))
      << r.Output;
  EXPECT_TRUE(Contains(r.Output, "Access still granted.")) << r.Output;
  auto refresh = Requests("POST", "/v2/auth/token/refresh");
  ASSERT_EQ(refresh.size(), 1u);
  // The file must change, otherwise the next run would go on with the old token.
  EXPECT_NE(kwtest::ReadFile(AccessFile()), before);
  const std::string refreshed = kwtest::ReadFile(AccessFile());
  const std::string refreshBefore = kwtest::ReadFile(RefreshFile());

  // The refreshed token also lasts 30 seconds, so closesession needs another refresh, and this
  // time the service refuses it with 401.
  Scenario(R"({"accessTokenSeconds": 30, "refreshStatus": 401})");
  r = Gl({"closesession"});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  nlohmann::json out = Result();
  EXPECT_EQ(out["status"], "error");
  // A prefix is compared because the service's answer follows in quotes and its text is not the
  // subject here.
  EXPECT_TRUE(
      out["error"].get<std::string>().starts_with("refreshing session failed with status 401: \""))
      << out["error"];
  EXPECT_EQ(kwtest::ReadFile(AccessFile()), refreshed) << "a refused refresh deletes nothing";
  // The refresh token must stay as well, so that a later run can try again with it.
  EXPECT_EQ(kwtest::ReadFile(RefreshFile()), refreshBefore);
}

// After one successful login the stored tokens are recorded, and each way a new login can fail
// must leave both files as they were. The cases go through the login in its different stages: the
// signed file, the submission, the verdict and the redeem.
TEST_F(Login, RefusalsEndInErrorWithTheServiceAnswerAndKeepTheStoredTokens)
{
  KW_IN_PRIVATE_KEYRING();
  // Stored tokens that no longer give access (both end within the margin),
  // so every run below logs in afresh.
  Start(R"({"accessTokenSeconds": 20, "refreshTokenSeconds": 20})", "AUTHPOLLTIMEOUT=0.3\n");
  // This login stores the tokens to be kept, and it also makes the certificate files that the
  // commands below name.
  ASSERT_EQ(PemLogin().ExitCode, 0);
  const std::string access = kwtest::ReadFile(AccessFile());
  const std::string refresh = kwtest::ReadFile(RefreshFile());

  fs::path empty = Home.home() / "empty.xml";
  kwtest::WriteFile(empty, "");
  fs::path tampered = Home.home() / "tampered.xml";
  {
    Scenario("{}");
    // With no key given this run succeeds by writing a request with a fresh challenge, which
    // SignOutside then signs.
    ASSERT_EQ(Gl({"login", "-i", kNip}).ExitCode, 0);
    std::string signedXml = kwtest::ReadFile(SignOutside(DataFolder() / "AuthRequest.xml"));
    size_t at = signedXml.find("<Nip>");
    // "<Nip>" has five characters, so at + 5 is the first digit and 1234567890 becomes 9234567890.
    // The document stays well formed, but it no longer matches its signature.
    signedXml.replace(at + 5, 1, "9");
    kwtest::WriteFile(tampered, signedXml);
  }
  // The login that would succeed under an empty scenario; in the cases that use it, the service's
  // behaviour is what causes the failure.
  const std::vector<std::string> pem = {
      "login", "-i", kNip, "-e", CertPem().string(), "-k", KeyPem().string()};
  struct Case
  {
    const char *Name;
    const char *Scenario;
    std::vector<std::string> Args;
    // A part of the expected error, chosen long enough to tell at which stage the login failed.
    // The status codes in it must be the service's own.
    std::string Error;
  };
  // A maximum age of -1 makes any challenge too old. A submission answered with 200 is refused
  // because the API answers 202 here, and with no body the response is reported as null. 100000
  // unfinished polls at 0.02 seconds would take over half an hour, so the 0.3 second limit ends
  // that case.
  const Case cases[] = {
      {"challenge too old", R"({"challengeMaxAgeSeconds": -1})", pem,
       "authentication failed with status code: 400 and response "
       "{\"exception\":{\"exceptionDetailList\":[{\"exceptionCode\":21111,"},
      {"signature rejected",
       "{}",
       {"login", "-i", kNip, "-s", tampered.string()},
       "\"exceptionCode\":21115,\"exceptionDescription\":\"Nieprawidłowy certyfikat.\""},
      {"accepted with 200 instead of 202", R"({"authSubmitStatus": 200})", pem,
       "authentication failed with status code: 200 and response null"},
      {"verdict refuses", R"({"authFinalCode": 450})", pem,
       "authorization failed with status: 450 and response: {\"authenticationMethod\""},
      {"verdict never comes", R"({"authPollsInProgress": 100000})", pem,
       "authorization not completed within 0.3 seconds (last answer: 100 "},
      {"token reply cut short", R"({"cutShort": ["redeem"]})", pem,
       "retrieving session tokens failed: "},
      {"empty signed file",
       "{}",
       {"login", "-i", kNip, "-s", empty.string()},
       "the signed request file " + empty.string() + " is empty"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case replaces the scenario of the one before, so no setting leaks into the next. The
    // poll count after the loop covers the whole test: about 0.3 / 0.02 = 15 for the case without
    // a verdict and a few for the other logins, so 40 leaves room while still catching a loop that
    // does not pause.
    Scenario(c.Scenario);
    auto r = Gl(c.Args);
    EXPECT_EQ(r.ExitCode, 1) << r.Output;
    nlohmann::json out = Result();
    EXPECT_EQ(out["status"], "error");
    EXPECT_TRUE(Contains(out["error"].get<std::string>(), c.Error)) << out["error"];
    // The success line must not appear before a late failure such as the shortened token reply.
    EXPECT_FALSE(Contains(r.Output, "Login completed successfully")) << r.Output;
    // Checked after every case, so the first one that touches the files is named by the trace.
    EXPECT_EQ(kwtest::ReadFile(AccessFile()), access);
    EXPECT_EQ(kwtest::ReadFile(RefreshFile()), refresh);
  }
  // The endless wait paused between its questions (0.02 s within 0.3 s).
  EXPECT_LT(Requests("GET", "/v2/auth/2").size(), 40u);
}

// Goes through three states in turn: no token, a token but no session, and an open session with a
// token the service refuses. The first two must not reach the service at all.
TEST_F(Login, CloseSessionNeedsAccessAndReportsTheServiceRefusal)
{
  KW_IN_PRIVATE_KEYRING();
  Start();
  auto r = Gl({"closesession"});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_EQ(Result()["error"], "there is no access token, please login first");
  // The check for a token comes before any request to the sessions path.
  EXPECT_TRUE(Requests("POST", "/v2/sessions").empty());

  ASSERT_EQ(PemLogin().ExitCode, 0);
  const std::string access = kwtest::ReadFile(AccessFile());
  // No session stored: nothing to name, so the service is not asked.
  r = Gl({"closesession"});
  // Having nothing to close is a success, unlike the missing token above, and the output says so.
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(Result()["status"], "ok");
  EXPECT_TRUE(Contains(r.Output, "There is no open online session: nothing was closed."))
      << r.Output;
  EXPECT_TRUE(Requests("POST", "/v2/sessions").empty());

  // Sending an invoice opens and stores an online session, which the next closesession needs in
  // order to have something to close.
  r = Gl({"send", (kwtest::DataDir() / "govlink" / "fa3" / "minimal.xml").string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  // A token the service refuses: its problem record is the reason given.
  Scenario(R"({"rejectAccess": true})");
  r = Gl({"closesession"});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_TRUE(Contains(Result()["error"], "closing online session failed with status code 401 and "
                                          "response {\"detail\":\"the access token was refused\""))
      << Result()["error"];
  // A token refused by the service is not deleted; the stored file is the same as after the login.
  EXPECT_EQ(kwtest::ReadFile(AccessFile()), access);
}

// Two real runs at once: the one that holds the folder keeps the other out
// (a shared lock would let both in).
TEST_F(Login, ARunInProgressKeepsASecondOneOut)
{
  kwtest::StandIn host("filehost.py");
  // The second run waits 0.2 seconds for the folder while the first can hang for 3 seconds, so the
  // wait runs out first. The stall timeout also ends the first run, without which join would not
  // return.
  WriteConfig("ENV=test\nIDENTIFIER=1234567890\nLOCKWAIT=0.2\nDOWNLOADSTALLTIMEOUT=3\n");
  // Run blocks until its program has ended, so the first run needs a thread of its own for the two
  // to overlap.
  std::thread first([&] {
    Run({"downloadfile", "-u", host.BaseUrl() + "/stall/100000", "-o",
         (Home.home() / "stalled.bin").string()});
  });
  // The first run holds the folder once its request has arrived.
  for (int i = 0; i < 500 && host.Journal().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The wait above gives up after 500 * 10 ms = 5 seconds; an empty journal then means that the
  // first run never started its download.
  ASSERT_FALSE(host.Journal().empty());
  // Making a QR code needs no service, and its output file is a plain sign of whether the command
  // did any work.
  auto r = Run({"makeqrcode", "-t", "x", "-o", (Home.home() / "qr.png").string()});
  first.join();
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "Error: another govlink run is still using the data folder"))
      << r.Output;
  EXPECT_FALSE(fs::exists(Home.home() / "qr.png"));
}

TEST_F(Login, SecondRunWaitsForTheDataFolderThenGivesUpTouchingNothing)
{
  WriteConfig("ENV=test\nIDENTIFIER=1234567890\nLOCKWAIT=0.2\n");
  // A result left by an earlier run, with known text, to see whether the waiting run overwrites
  // it.
  PlantOldResult();
  // The test holds the lock itself, without a second program. The lock file may not exist yet,
  // hence O_CREAT.
  int fd = ::open((DataFolder() / ".govlink.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // An exclusive lock belongs to this open file, so the program's own open of the same path
  // conflicts with it for as long as the descriptor stays open.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  auto r = Run({"makeqrcode", "-t", "x", "-o", (Home.home() / "qr.png").string()});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "Error: another govlink run is still using the data folder " +
                                     DataFolder().string()))
      << r.Output;
  // The result belongs to the run that holds the folder, so giving up is reported on the output
  // and not in the file.
  EXPECT_EQ(ResultFile().value_or(""), "{\"status\": \"ok\"}") << "the other run's result stays";

  ::close(fd);
  // Closing the descriptor released the lock, so the same command now gets the folder. The checks
  // look at the lock message and the replaced result, not at whether the QR code itself was made.
  r = Run({"makeqrcode", "-t", "x", "-o", (Home.home() / "qr.png").string()});
  EXPECT_FALSE(Contains(r.Output, "another govlink run")) << r.Output;
  EXPECT_NE(ResultFile().value_or(""), "{\"status\": \"ok\"}") << "the free run replaced it";
}

} // namespace
