// The KSeF console's login and tasks: the real govlink against the KSeF
// stand-in for the flows, a fake govlink where only what is run matters.
#include "core/datetimeconv.h"
#include "core/exception.h"
#include "documents/dokksefbase.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "einvoice/ksefexporter.h"
#include "kwotix3/einvoice/ksefclientfixture.h"
#include "kwotix3/einvoice/testksefdocenv.h"
#include "support/privatekeyring.h"
#include "support/xmlsecsign.h"

#include <QTemporaryDir>

using namespace ksefclienttest;

namespace {

// A login answer with both expiry times, for tests that must get past the login check.
const char *kLoginOk = R"({"Environment": "test", "AccessTokenValidUntil": "2026-12-15T10:15:00Z",
  "RefreshTokenValidUntil": "2026-12-22T10:00:00Z"})";

class KsefLogin : public KsefClientTest
{
protected:
  // Plays the user who signs the request with a tool of their own. It uses the key and certificate
  // files of the fixture, so the tests run "makecert" before they get here.
  void SignOutside(const QString &request, const fs::path &out)
  {
    kwtest::SignWithXmlsec1(request.toStdString(), KeyPem(), CertPem(), out);
  }
};

TEST_F(KsefLogin, SignedFileLoginThenStillValidThenLogoutAndACancelledForm)
{
  KW_IN_PRIVATE_KEYRING();
  StartKsef();
  K.RunClientCommand({"makecert"});
  // The setting chooses the way of logging in: 0 is a signed file, 1 a certificate from the store
  // and 2 a KSeF token, which is refused at the end of this test.
  Reg().SetInteger("KsefAuthType", 0);
  fs::create_directories(Downloads());
  // Takes the request's usual name in Downloads, so the program has to pick "AuthRequest(0).xml"
  // and leave this file as it is.
  kwtest::WriteFile(Downloads() / "AuthRequest.xml", "the user's own file");
  const fs::path userSigned = Home.home() / "podpisany.xml";
  QString seenXml;
  double seenChallenge = 0;
  // Takes the place of the form. It gets the moved request and the challenge's time, gives back
  // the signed file's path through the last argument, and returns true to go on with the login.
  K.Hooks.SignedFileLogin = [&](const QString &xml, double challenge, QString &signedFile) {
    seenXml = xml;
    seenChallenge = challenge;
    SignOutside(xml, userSigned);
    signedFile = Q(userSigned);
    return true;
  };
  // The list of commands is compared whole below, so "makecert" must not be in it.
  Log.clear();
  K.DoLogin(false);
  EXPECT_EQ(seenXml, Q(Downloads() / "AuthRequest(0).xml"));
  // Times are counted in days, so 2.0 / 1440 is two minutes. A time left in UTC would miss by the
  // whole offset wherever local time differs from it.
  EXPECT_NEAR(seenChallenge, kwdt::Now(), 2.0 / 1440) << "the challenge's local time";
  ASSERT_TRUE(K.LoggedIn()) << Log.join("\n").toStdString();
  EXPECT_EQ(K.KsefNIP(), kNip);
  ASSERT_EQ(Boxes->Shown.size(), 1u);
  EXPECT_EQ(Boxes->Shown[0].Msg,
            "Uwierzytelnianie zakończone. Przyznano dostęp do konta (NIP: 1234567890).");
  EXPECT_EQ(Boxes->Shown[0].Caption, "Uwierzytelnianie");
  // The first run asks for access and yields the request to sign; the second hands in the signed
  // file. The form comes between the two.
  EXPECT_EQ(Commands(),
            (QStringList{"login -i 1234567890", "login -i 1234567890 -s " + Q(userSigned)}));
  EXPECT_FALSE(fs::exists(Downloads() / "AuthRequest(0).xml")) << "the moved request is removed";
  EXPECT_TRUE(fs::exists(userSigned)) << "the file the user signed stays";
  EXPECT_EQ(kwtest::ReadFile(Downloads() / "AuthRequest.xml"), "the user's own file");
  // The request was moved out of the data folder and not copied, so nothing may remain there.
  EXPECT_FALSE(fs::exists(DataFolder() / "AuthRequest.xml"));

  K.DoLogin(false);
  EXPECT_EQ(BoxTexts().last(),
            "Uwierzytelnianie niewymagane. Program posiada dostęp do konta (NIP: 1234567890).");
  K.DoLogin(true);
  EXPECT_EQ(Boxes->Shown.size(), 2u) << "an automatic login is silent when access is valid";

  const QStringList status = K.StatusLines();
  // The count is checked first because the lines are then read by index: eight fixed ones, the
  // expiry line that changes with the clock, and three about the last session.
  ASSERT_EQ(status.size(), 12) << status.join("|").toStdString();
  EXPECT_EQ(status.mid(0, 8),
            (QStringList{"Środowisko KSeF: Testowe", "",
                         "Początek wysyłki faktur do KSeF: nie określono daty", "", "Zalogowany",
                         "", "NIP uwierzytelniony:  1234567890", ""}));
  EXPECT_TRUE(status[8].startsWith("Uwierzytelniony do: 20")) << status[8].toStdString();
  EXPECT_EQ(status.mid(9), (QStringList{"", "Ostatnia sesja:", "<brak>"}));

  K.TaskLogout();
  EXPECT_FALSE(K.LoggedIn());
  EXPECT_EQ(K.KsefNIP(), "");
  // The open session is closed before the logout.
  EXPECT_EQ(Commands().mid(Commands().size() - 2), (QStringList{"closesession", "logout"}));

  // A cancelled form: nothing more is run and the moved request goes.
  kwtest::WriteFile(Downloads() / "AuthRequest(0).xml", "another file of the user's");
  // Returning false is the user's cancel. The request must exist while the form is open and be
  // gone afterwards, and no second login may run.
  K.Hooks.SignedFileLogin = [&](const QString &xml, double, QString &) {
    seenXml = xml;
    EXPECT_TRUE(QFileInfo::exists(xml));
    return false;
  };
  Log.clear();
  K.DoLogin(false);
  EXPECT_EQ(seenXml, Q(Downloads() / "AuthRequest(1).xml"));
  EXPECT_FALSE(fs::exists(Downloads() / "AuthRequest(1).xml"));
  EXPECT_EQ(Commands(), QStringList{"login -i 1234567890"});
  EXPECT_FALSE(K.LoggedIn());

  Reg().SetInteger("KsefAuthType", 2);
  K.DoLogin(false);
  EXPECT_EQ(BoxTexts().last(), "Uwierzytelnianie tokenem KSeF nieobsługiwane.");
  EXPECT_EQ(Boxes->Shown.back().Caption, "");
}

TEST_F(KsefLogin, CertificateFromTheStoreAutomaticAndChosen)
{
  KW_IN_PRIVATE_KEYRING();
  StartKsef();
  K.RunClientCommand({"makecert"});
  // Puts the certificate and its key into the store, so that the listing after it has an entry
  // whose thumbprint the rest of the test can use.
  K.TaskImportCert(Q(CertPem()), Q(KeyPem()), "", false);
  K.TaskListWinCerts();
  ASSERT_EQ(K.Parser().WinCertificates.size(), 1) << Log.join("\n").toStdString();
  const QString tp = K.Parser().WinCertificates[0].thumbprint;
  ASSERT_TRUE(TKsefClient::IsThumbprint(tp)) << tp.toStdString();

  Reg().SetInteger("KsefAuthType", 1);
  // With this setting and a stored thumbprint, an automatic login goes straight to the certificate
  // and opens no choice.
  Reg().SetBoolean("KsefAutoCertAuth", true);
  Reg().SetString("KsefLastCertTP", tp);
  int choices = 0;
  // Counts how often the choice is shown and answers with the thumbprint through its argument, as
  // a user picking the certificate would.
  K.Hooks.ChooseCertificate = [&](QString &t) {
    ++choices;
    t = tp;
    return true;
  };
  K.TaskLogin(true);
  EXPECT_TRUE(K.LoggedIn()) << Log.join("\n").toStdString();
  EXPECT_EQ(choices, 0);
  EXPECT_TRUE(Boxes->Shown.empty());
  EXPECT_TRUE(Commands().contains("login -i 1234567890 -w " + tp));
  K.TaskLogout();

  // Without a stored thumbprint the choice is shown, and what was chosen is kept.
  Reg().SetString("KsefLastCertTP", "");
  K.TaskLogin(true);
  EXPECT_EQ(choices, 1);
  EXPECT_TRUE(K.LoggedIn());
  // The chosen thumbprint is written back to the settings, so the next automatic login can do
  // without the question.
  EXPECT_EQ(Reg().GetString("KsefLastCertTP"), tp);
  EXPECT_TRUE(Boxes->Shown.empty());
  K.TaskLogout();

  // A failed automatic login still says so, and why.
  Reg().SetString("KsefLastCertTP", QString(40, 'A'));
  // Forty letters "A" have the form of a thumbprint, so the value gets as far as govlink, which
  // finds no such certificate.
  K.TaskLogin(true);
  EXPECT_FALSE(K.LoggedIn());
  // The whole list of boxes is compared, which also shows that the two successful logins before
  // were silent.
  EXPECT_EQ(BoxTexts(),
            QStringList{"Uwierzytelnianie nieudane. Błąd:\nfinding certificate: failed to find "
                        "certificate: certificate with thumbprint " +
                        QString(40, 'A') + " not found"});
  EXPECT_EQ(choices, 1);
  for (const auto &e : fs::directory_iterator(Downloads()))
    ADD_FAILURE() << "left in Downloads: " << e.path();

  // The certificate file read back, then removed from the store.
  K.TaskLoadCert(Q(CertPem()));
  ASSERT_TRUE(K.Parser().Response.Success) << K.Parser().Response.Error.toStdString();
  // The parser keeps the certificate read from a file apart from the listed ones, so the earlier
  // listing is still there to compare with.
  EXPECT_EQ(K.Parser().FileCertificate.certificateSerialNumber,
            K.Parser().WinCertificates[0].certificateSerialNumber);
  K.TaskRemoveCert(tp);
  EXPECT_TRUE(K.Parser().Response.Success) << K.Parser().Response.Error.toStdString();
  K.TaskListWinCerts();
  EXPECT_TRUE(K.Parser().WinCertificates.isEmpty());
}

class KsefTasks : public KsefClientTest
{
protected:
  kwtest::TTestKsefDocEnv Env;
  QTemporaryDir Dir;
  void SetUp() override
  {
    KsefClientTest::SetUp();
    // The document code gets a bare pointer to a member of this fixture. TearDown takes it back
    // before Env is destroyed, or later code would use a dead object.
    SetKsefDocEnv(&Env);
  }
  void TearDown() override
  {
    SetKsefDocEnv(nullptr);
    KsefClientTest::TearDown();
  }
  // An invoice of the seller's NIP written by the exporter.
  std::unique_ptr<TDokKSeFBase> Invoice(QString &file)
  {
    auto d = CreateDokOfClass(*DokTypeClass(501));
    d->Clear();
    // Ownership passes from the general document pointer to one of the KSeF type. Class 501 has to
    // be such a type, as the result is used at once without a check.
    auto k = std::unique_ptr<TDokKSeFBase>(dynamic_cast<TDokKSeFBase *>(d.release()));
    k->SetNumer("FV/7/2026");
    k->SetDataWyst(QDate::currentDate());
    k->SetDataSprz(QDate::currentDate());
    k->Sprzedawca().SetName("Sprzedawca Sp. z o.o.");
    // The seller's NIP is the one the tests log in with, and the KSeF number given later begins
    // with it.
    k->Sprzedawca().SetNIP(kNip);
    k->Sprzedawca().SetCountryCode("PL");
    k->Sprzedawca().SetAddress("ul. Prosta 1\r\n00-001  Warszawa");
    k->Nabywca().SetName("Nabywca S.A.");
    k->Nabywca().SetNIP("5260250274");
    k->Nabywca().SetCountryCode("PL");
    k->Nabywca().SetAddress("ul. Długa 1\r\n00-001  Warszawa");
    k->Towary().NewTowar("S1", "Usługa", "", "", "godz.", "", "", -1, 2, Currency::FromInt(100),
                         false, true, 0, Currency::FromParts(0, 2300), Currency(), 0, Currency(),
                         "", "", QDate(), Currency(), false);
    k->SetFormaPl(1, "Przelew");
    file = Dir.filePath("fa.xml");
    TKsefExporter x;
    // A failed export is reported here but does not stop the calling test.
    EXPECT_TRUE(x.ExportToKsef(file, *k));
    return k;
  }
};

TEST_F(KsefTasks, SendStatusSessionsDownloadsAndChecks)
{
  KW_IN_PRIVATE_KEYRING();
  // An exported invoice is far longer than ten bytes, so the service turns down the first send.
  StartKsef(R"({"maxInvoiceBytes": 10})");
  PemLogin();
  QString file;
  auto d = Invoice(file);
  // References set by hand before the refused send show afterwards that it has not touched them.
  d->SetInvoiceRefNum("20260101-EE-0000000000-0000000000-00");
  d->SetSessionRefNum("20260101-SO-0000000000-0000000000-00");
  // A send the service refuses: the error box, and the old references stay.
  EXPECT_FALSE(K.TaskSend(*d, file));
  ASSERT_FALSE(Boxes->Shown.empty());
  EXPECT_TRUE(BoxTexts().last().startsWith("Wysyłka dokumentu zakończona niepowodzeniem. Błąd:\n"))
      << BoxTexts().last().toStdString();
  EXPECT_EQ(Boxes->Shown.back().DlgType, TMsgDlgType::mtError);
  EXPECT_EQ(d->InvoiceRefNum(), "20260101-EE-0000000000-0000000000-00");
  EXPECT_EQ(d->SessionRefNum(), "20260101-SO-0000000000-0000000000-00");

  // Lifts the size limit while the login stays in force, so the same file can be sent again.
  Scenario("{}");
  ASSERT_TRUE(K.TaskSend(*d, file)) << Log.join("\n").toStdString();
  EXPECT_EQ(BoxTexts().last(), "Dokument został wysłany. Oczekiwanie na numer KSeF.");
  EXPECT_EQ(Boxes->Shown.back().Caption, "Konsola KSeF");
  EXPECT_TRUE(TKsefClient::IsReferenceNumber(d->InvoiceRefNum()))
      << d->InvoiceRefNum().toStdString();
  EXPECT_TRUE(TKsefClient::IsReferenceNumber(d->SessionRefNum()))
      << d->SessionRefNum().toStdString();
  EXPECT_EQ(Commands().last(), "send '" + file + "'");

  // Asks with the two references that the send stored in the document; a failed send would leave
  // nothing valid to ask with.
  const TKsefInvoiceState st = K.TaskInvStatus(d->SessionRefNum(), d->InvoiceRefNum());
  ASSERT_TRUE(st.Ok) << st.Error.toStdString();
  EXPECT_TRUE(TKsefClient::IsKsefNumber(st.KsefNumber)) << st.KsefNumber.toStdString();
  EXPECT_TRUE(st.KsefNumber.startsWith("1234567890-")) << st.KsefNumber.toStdString();
  // A 32-byte hash has 256 bits, and at six bits a character that makes 43 characters without
  // padding. The URL form of Base64 uses neither "+" nor "/".
  EXPECT_EQ(st.InvoiceHashURLB64.size(), 43) << st.InvoiceHashURLB64.toStdString();
  EXPECT_FALSE(st.InvoiceHashURLB64.contains('+') || st.InvoiceHashURLB64.contains('/'));
  EXPECT_NEAR(st.InvoicingDate, kwdt::Now(), 2.0 / 1440);
  EXPECT_EQ(Commands().last(),
            "invoicestatus -s " + d->SessionRefNum() + " -i " + d->InvoiceRefNum());

  // Lists the sessions together with their invoices. Ours is looked up by its reference number, so
  // the test does not depend on the order or number of sessions.
  const QList<TKsefSessionNode> nodes = K.RefreshSessions();
  const auto ours = std::find_if(nodes.begin(), nodes.end(), [&](const TKsefSessionNode &n) {
    return n.Session.referenceNumber == d->SessionRefNum();
  });
  ASSERT_NE(ours, nodes.end()) << nodes.size();
  ASSERT_EQ(ours->Invoices.size(), 1);
  EXPECT_EQ(ours->Invoices[0].invoiceNumber, "FV/7/2026");
  // The status lines now name the first session of the parser's list, where the login test has
  // "<brak>".
  EXPECT_TRUE(K.StatusLines().contains(" - numer referencyjny: " +
                                       K.Parser().Sessions.first().referenceNumber));

  // The invoice, then its cached copy without a run.
  K.TaskGetInvoice(st.KsefNumber);
  const QString cache = PathTool().LocalAppData() + "invoices/" + st.KsefNumber + ".xml";
  ASSERT_TRUE(K.Parser().Response.Success) << K.Parser().Response.Error.toStdString();
  EXPECT_EQ(K.Parser().Response.DownloadResponse.FilePath, cache);
  EXPECT_TRUE(QFileInfo::exists(cache));
  Log.clear();
  K.TaskGetInvoice(st.KsefNumber);
  // The log was emptied just before, so an empty log now means that no command was run. The
  // response must still be filled in with the path, as callers read the file from there.
  EXPECT_TRUE(Log.isEmpty());
  EXPECT_TRUE(K.Parser().Response.Success);
  EXPECT_EQ(K.Parser().Response.DownloadResponse.FilePath, cache);

  K.TaskMakeInvoicePDF(cache);
  ASSERT_TRUE(K.Parser().Response.Success) << K.Parser().Response.Error.toStdString();
  EXPECT_TRUE(QFileInfo::exists(K.Parser().Response.DownloadResponse.FilePath));

  EXPECT_TRUE(K.TaskVerify(file));
  EXPECT_EQ(BoxTexts().last(), "Plik faktury jest zgodny ze schematem KSeF Fa(3).");
  const QString bad = Dir.filePath("bad.xml");
  // Renames the opening tag and leaves its closing tag alone, which breaks the document. The
  // exporter has to write "<P_2>" for this: if the text were not found, replace would throw.
  kwtest::WriteFile(bad.toStdString(),
                    kwtest::ReadFile(file.toStdString())
                        .replace(kwtest::ReadFile(file.toStdString()).find("<P_2>"), 5, "<P_2X>"));
  EXPECT_FALSE(K.TaskVerify(bad));
  EXPECT_EQ(BoxTexts().last(), "Plik faktury nie jest zgodny ze schematem KSeF Fa(3).");

  EXPECT_TRUE(K.RefreshCertificates()) << K.Parser().Response.Error.toStdString();
}

// ---- what is run, with a fake govlink.

TEST_F(KsefClientTest, WithoutAccessTheTasksRunNothingButTheCheck)
{
  Fake();
  // The check fails for want of tokens, so each of the three tasks must stop right after it and
  // show its own box.
  FakeResult("login", "error", R"({"Environment": "test"})", "no tokens");
  auto d = CreateDokOfClass(*DokTypeClass(501));
  auto *k = dynamic_cast<TDokKSeFBase *>(d.get());
  ASSERT_NE(k, nullptr);
  EXPECT_FALSE(K.TaskSend(*k, "/tmp/fa.xml"));
  K.TaskInvStatus("20260101-SO-0000000000-0000000000-00", "20260101-EE-0000000000-0000000000-00");
  K.TaskGetInvoice("1234567890-20260101-ABCDEF-ABCDEF-AB");
  EXPECT_EQ(BoxTexts(),
            (QStringList{
                "Niezalogowany. Kliknij \"Zaloguj\", wykonaj logowanie, a następnie ponów wysyłkę.",
                "Niezalogowany. Kliknij \"Zaloguj\", wykonaj logowanie, a następnie ponów "
                "sprawdzenie.",
                "Kliknij \"Zaloguj\", wykonaj logowanie, a następnie ponów sprawdzenie."}));
  // Three equal lines, one login check for each task, and no send, status or download. A line
  // shows the arguments in brackets and, after "env=", the password passed through the
  // environment.
  EXPECT_EQ(FakeCallLines(), std::vector<std::string>(3, "[login][-i][1234567890] env="));
}

// The box of a failed "init" is shown once for the same failure in the same
// environment: again after a success in between, and for another environment.
TEST_F(KsefClientTest, AFailedInitIsToldOnceUntilItSucceedsOrTheEnvironmentChanges)
{
  Fake();
  const auto fails = [this] {
    FakeResult("init", "error", "{}", "FATAL: secret service: no keyring");
    // The failure is set up in two places, the result and the error text beside it. The success
    // below removes the second again, so that no old error text remains next to a good result.
    kwtest::WriteFile(FakeResults() / "init.json.err", "FATAL: secret service: no keyring\n");
  };
  const auto succeeds = [this] {
    FakeResult("init", "ok");
    fs::remove(FakeResults() / "init.json.err");
  };
  // The steps build on one another: whether a box is due depends on what the console remembers
  // from the step before, so their order matters.
  const struct
  {
    const char *What, *Env;
    std::function<void()> Result;
    int Boxes; // shown by this init
  } steps[] = {
      {"fails in test", "TEST", fails, 1},
      {"fails again", "TEST", fails, 0},
      {"succeeds", "TEST", succeeds, 0},
      {"fails after the success", "TEST", fails, 1},
      {"the same failure in prod", "PROD", fails, 1},
      {"and again", "PROD", fails, 0},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.What);
    s.Result();
    // Emptied for each step, so the count covers a single init.
    Boxes->Shown.clear();
    K.TaskInit(s.Env);
    ASSERT_EQ(int(Boxes->Shown.size()), s.Boxes) << BoxTexts().join("|").toStdString();
    if (s.Boxes) {
      EXPECT_TRUE(BoxTexts()[0].contains("nie ma dostępu do pęku kluczy systemu"))
          << BoxTexts()[0].toStdString();
    }
  }
}

// A "PL" in front, in either case, spaces and dashes are dropped, and exactly ten digits must be
// left. Thus " pl 123 456 78 90 " is sent as 1234567890, while eleven digits are refused and not
// cut to ten.
TEST_F(KsefClientTest, TheNipGoesToGovlinkAsTenDigitsOnly)
{
  Fake();
  struct Case
  {
    const char *Setting;
    const char *Sent; // nullptr: nothing run, a warning
  } cases[] = {{"PL1234567890", "1234567890"},
               {"123-456-78-90", "1234567890"},
               {" pl 123 456 78 90 ", "1234567890"},
               {"", nullptr},
               {"PL12345", nullptr},
               {"12345678901", nullptr}};
  for (const Case &c : cases) {
    // The record of calls is deleted for each case, or the calls of earlier cases would be counted
    // again.
    fs::remove(FakeCalls());
    Boxes->Shown.clear();
    Db().SetString("SprzedNIP", c.Setting);
    K.CheckLogin();
    if (c.Sent) {
      EXPECT_EQ(FakeCallLines(),
                std::vector<std::string>{std::string("[login][-i][") + c.Sent + "] env="})
          << c.Setting;
      EXPECT_TRUE(Boxes->Shown.empty()) << c.Setting;
    } else {
      EXPECT_TRUE(FakeCallLines().empty()) << c.Setting;
      ASSERT_EQ(Boxes->Shown.size(), 1u) << c.Setting;
      EXPECT_EQ(Boxes->Shown[0].DlgType, TMsgDlgType::mtWarning);
      // Without a usable NIP this getter returns a text for display, so its result must not be
      // taken for a number without a look.
      EXPECT_EQ(K.KsefNIP(), "Brak NIP w Ustawieniach");
    }
    // No login result is set up here, so even a well-formed NIP ends without access.
    EXPECT_FALSE(K.LoggedIn());
  }
  Db().SetString("SprzedNIP", "");
  K.CheckLogin();
  EXPECT_EQ(BoxTexts().last(), "Brak NIP w Ustawieniach. Przejdź do ustawień (Plik -> Ustawienia) "
                               "i wpisz NIP Sprzedawcy.");
  EXPECT_EQ(Boxes->Shown.back().Caption, "Konsola KSeF");
}

TEST_F(KsefClientTest, ARequestThatCannotBeMovedStopsTheLogin)
{
  Fake();
  // The answer asks for a signature but names a request file that does not exist, so moving it to
  // Downloads must fail.
  FakeResult("login", "waiting",
             R"({"Environment": "test", "AuthRequestFile": "/nonexistent/AuthRequest.xml",
                 "Challenge": "c", "ChallengeTime": "2026-12-15T09:00:00Z"})");
  bool formShown = false;
  K.Hooks.SignedFileLogin = [&](const QString &, double, QString &) {
    formShown = true;
    return false;
  };
  K.DoLogin(false);
  EXPECT_FALSE(formShown);
  ASSERT_EQ(Boxes->Shown.size(), 1u);
  EXPECT_EQ(Boxes->Shown[0].Msg, "Nie udało się przenieść pliku żądania uwierzytelnienia z "
                                 "\"/nonexistent/AuthRequest.xml\" do \"" +
                                     PathTool().Downloads() +
                                     "AuthRequest.xml\". Logowanie przerwane.");
  // One call means that the login stopped at the request: there was no second run with a signed
  // file.
  EXPECT_EQ(FakeCallLines().size(), 1u);
  EXPECT_FALSE(K.LoggedIn());
}

TEST_F(KsefClientTest, LogoutAtTheEndWithoutAnEnvironmentEndsNormally)
{
  Fake();
  Db().SetString("KsefEnvironment", "");
  int shown = 0;
  // Building the status lines inside the hook, as a window refreshing itself would, shows that an
  // empty environment does not upset them.
  K.Hooks.ShowStatus = [&] {
    ++shown;
    K.StatusLines();
  };
  K.TaskLogout();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(FakeCallLines(), (std::vector<std::string>{"[closesession] env=", "[logout] env="}));
}

TEST_F(KsefClientTest, CertificateImportPasswordTravelsOnlyInTheEnvironment)
{
  Fake();
  try {
    // The missing path raises an exception before anything is run, which the empty list of calls
    // confirms.
    K.TaskImportCert("", "/tmp/k.pem", "x", false);
    ADD_FAILURE() << "no exception";
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), "Nie podano ścieżki certyfikatu.");
  }
  EXPECT_TRUE(FakeCallLines().empty());

  FakeResult("installcert", "ok", R"({"Environment": "test"})");
  K.TaskImportCert("/tmp/a b.p12", "", "tajne hasło", true);
  K.TaskImportCert("/tmp/c.pem", "/tmp/k.pem", "", false);
  // A single file goes in with "-c", a certificate with a separate key with "-e" and "-k", and the
  // last argument of the task adds "-u". For the password the command line names just the variable
  // that holds it, since arguments can be seen in a process list. An empty password names no
  // variable.
  EXPECT_EQ(FakeCallLines(),
            (std::vector<std::string>{
                "[installcert][-c][/tmp/a b.p12][--pin-env][KWOTIX3_KSEF_PIN][-u] env=tajne hasło",
                "[installcert][-e][/tmp/c.pem][-k][/tmp/k.pem] env="}));
  // The log must not show the password either, although it records the commands.
  EXPECT_FALSE(Log.join("\n").contains("tajne")) << Log.join("\n").toStdString();

  FakeResult("installcert", "error", R"({"Environment": "test"})", "bad pin");
  try {
    K.TaskImportCert("/tmp/a.p12", "", "", false);
    ADD_FAILURE() << "no exception";
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), "Import certyfikatu nie udany. Błąd: bad pin");
  }
}

TEST_F(KsefClientTest, RunsThatLeaveNoVerdictAndValuesThatAreNoNumbers)
{
  Fake();
  // The login succeeds, so the tasks get past the check and reach the missing result file.
  FakeResult("login", "ok", kLoginOk);
  // verify and send leave no result file.
  EXPECT_FALSE(K.TaskVerify("/tmp/fa.xml"));
  EXPECT_TRUE(BoxTexts().last().startsWith(
      "Nie udało się sprawdzić pliku faktury. Błąd:\nPlik JSON nie istnieje: "))
      << BoxTexts().last().toStdString();
  auto d = CreateDokOfClass(*DokTypeClass(501));
  auto *k = dynamic_cast<TDokKSeFBase *>(d.get());
  EXPECT_FALSE(K.TaskSend(*k, "/tmp/fa.xml"));
  EXPECT_TRUE(BoxTexts().last().startsWith("Wysyłka dokumentu zakończona niepowodzeniem. Błąd:\n"
                                           "Plik JSON nie istnieje: "))
      << BoxTexts().last().toStdString();
  // No result file means no references, so the document must not look as if it had been sent.
  EXPECT_TRUE(k->InvoiceRefNum().isEmpty());

  // A failed session list asks for no session's invoices.
  FakeResult("getsessions", "error", R"({"Environment": "test"})", "refused");
  fs::remove(FakeCalls());
  EXPECT_TRUE(K.RefreshSessions().isEmpty());
  // One call in all: with no list there is no session to ask further about.
  EXPECT_EQ(FakeCallLines(), (std::vector<std::string>{"[getsessions] env="}));

  // Values from outside that are not of the service's form are not run.
  fs::remove(FakeCalls());
  // Put into the command line as it stands, "x -i y" would bring in an option of its own. The
  // login check comes before the test of the form, so it still runs.
  const TKsefInvoiceState st = K.TaskInvStatus("x -i y", "20260101-EE-0000000000-0000000000-00");
  EXPECT_FALSE(st.Ok);
  // The number becomes a file name below "invoices", and this one would lead out of that folder.
  // It is refused before the folder is even made.
  K.TaskGetInvoice("../../etc/passwd");
  EXPECT_FALSE(K.Parser().Response.Success);
  K.TaskRemoveCert("ABC");
  EXPECT_FALSE(K.Parser().Response.Success);
  EXPECT_EQ(FakeCallLines(), (std::vector<std::string>{"[login][-i][1234567890] env="}))
      << "only the login check of the status question ran";
  EXPECT_FALSE(fs::exists(PathTool().LocalAppData().toStdString() + "invoices"));
}

TEST(KsefClientRules, PeriodAndPatterns)
{
  // The period starts on the first day of the month before, across the turn of the year too: 15
  // January 2027 gives 1 December 2026. From 31 March it is 1 February, so the day of the month
  // plays no part.
  EXPECT_EQ(TKsefClient::VerifyPeriodStart(QDate(2027, 1, 15)), QDate(2026, 12, 1));
  EXPECT_EQ(TKsefClient::VerifyPeriodStart(QDate(2026, 3, 31)), QDate(2026, 2, 1));
  EXPECT_TRUE(TKsefClient::IsKsefNumber("5265877635-20250826-0100001AF629-AF"));
  EXPECT_FALSE(TKsefClient::IsKsefNumber("5265877635-20250826-0100001AF6-29-AF"));
  // The whole text has to match. An extension, a path in front or a trailing space is enough to
  // refuse it, which matters because these values go into file names and commands.
  EXPECT_FALSE(TKsefClient::IsKsefNumber("5265877635-20250826-0100001AF629-AF.xml"));
  EXPECT_FALSE(TKsefClient::IsKsefNumber("../5265877635-20250826-0100001AF629-AF"));
  EXPECT_TRUE(TKsefClient::IsReferenceNumber("20250625-EE-319D7EE000-B67F415CDC-2C"));
  EXPECT_FALSE(TKsefClient::IsReferenceNumber("20250625-EE-319D7EE000-B67F415CDC-2C "));
  // Forty characters are needed, and small letters are accepted as well as capitals.
  EXPECT_TRUE(TKsefClient::IsThumbprint(QString(40, 'a')));
  EXPECT_FALSE(TKsefClient::IsThumbprint(QString(39, 'A')));
}

} // namespace

namespace {

// A stored number may hold the message's own markers; it is shown as it
// stands and the id keeps its place.
TEST_F(KsefClientTest, AFailedCheckNamesTheStoredNumberAsItStands)
{
  KW_IN_PRIVATE_KEYRING();
  SetLangTexts(0);
  StartKsef();
  PemLogin();
  // A fixed clock keeps the four documents, dated 14 down to 11 January 2027, within the period
  // checked, which begins on 1 December 2026.
  K.Now = [] { return QDateTime(QDate(2027, 1, 15), QTime(10, 5, 7)); };
  // If the number were filled in first and the id after it, the "%2" in "FV %2/2026" would be
  // replaced by the id. The texts have to go in so that markers inside a value are not read again.
  const char *numbers[] = {"FV %2/2026", "%1", "100%/A", "%9 B"};
  QList<int> ids;
  // The references have the right form, but nothing was sent in this test, so the service does not
  // know them and the check of each document fails.
  for (int i = 0; i < 4; ++i)
    ids << Row(QString::fromUtf8(numbers[i]), QDate(2027, 1, 14 - i),
               "20270105-EE-0000000000-0000000000-00", "20270105-SO-0000000000-0000000000-00");
  Boxes->Shown.clear();
  K.VerifyWaiting(C());
  // At least four boxes are required before they are read by index; further ones after them are
  // allowed.
  ASSERT_GE(Boxes->Shown.size(), 4u) << BoxTexts().join("\n---\n").toStdString();
  for (int i = 0; i < 4; ++i) {
    // Box i must belong to row i and carry that row's id. The comparison stops before the cause of
    // the error, which may vary.
    const QString head = QStringLiteral("Nie udało się pobrać z KSeF informacji o dokumencie ") +
                         QString::fromUtf8(numbers[i]) + QStringLiteral(" (ID: ") +
                         QString::number(ids[i]) + QStringLiteral("). Wystąpił błąd. ");
    EXPECT_TRUE(Boxes->Shown[size_t(i)].Msg.startsWith(head))
        << Boxes->Shown[size_t(i)].Msg.toStdString();
    EXPECT_EQ(Boxes->Shown[size_t(i)].DlgType, TMsgDlgType::mtError);
  }
}

TEST_F(KsefClientTest, VerifyWaitingDocumentsOnSqlite)
{
  KW_IN_PRIVATE_KEYRING();
  // The language is set before the walk starts, as in the test above.
  SetLangTexts(0);
  VerifyWalk();
}

} // namespace
