// "verify", "send" and the session and invoice queries of the real program
// against the KSeF stand-in, which unwraps the session key, decrypts each
// invoice and checks its hashes, sizes and schema.
#include "govlink/ksefservice.h"
#include "govlink/testpki.h"
#include "internal/ksef2api/encfile.h"
#include "internal/ksef2api/localstore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace {

namespace fs = std::filesystem;
using gltest::Contains;
using gltest::kNip;

// Fixture("") ends in a slash, because joining a path with an empty name adds the separator.
// Normalized relies on that when it swaps the folder for "<FIXTURES>/".
fs::path Fixture(const std::string &name)
{
  return kwtest::DataDir() / "govlink" / "fa3" / name;
}

class Invoices : public gltest::KsefServiceTest
{
protected:
  void LoggedIn(const std::string &scenario = "{}")
  {
    Start(scenario);
    auto r = PemLogin();
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
  }

  fs::path SessionFile() const { return Tokens() / (std::string(".session_data_") + kNip); }

  // The result file with what changes from run to run replaced by names.
  std::string Normalized() const
  {
    // A missing result file counts as empty text, so it shows up as a difference from the golden
    // file instead of an exception.
    std::string text = ResultFile().value_or("");
    auto replace = [&text](const std::string &from, const std::string &to) {
      // The search resumes at the replacement itself, not behind it. A replacement that contained
      // the searched text would therefore loop forever; the names in angle brackets do not contain
      // the folder paths.
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), to);
    };
    // The folders are replaced before the patterns run. Otherwise a pattern could first rewrite
    // digits inside a path, and the literal search would no longer find it.
    replace(DataFolder().string(), "<DATA>");
    replace(Fixture("").string(), "<FIXTURES>/");
    // The time pattern takes an optional fraction and either Z or an offset, so
    // "2026-02-03T12:00:00Z" and "2026-02-02T23:50:00+01:00" both become <TIME>. A time with a
    // space instead of the T and no zone becomes <LOCAL>, which keeps the two notations
    // distinguishable in the golden files.
    const std::pair<const char *, const char *> rules[] = {
        {R"(\d{8}-[A-Z]{2}-[0-9A-F]{10}-[0-9A-F]{10}-[0-9A-F]{2})", "<REF>"},
        {R"(\d{10}-\d{8}-[0-9A-F]{12}-[0-9A-F]{2})", "<KSEF>"},
        {R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2}))", "<TIME>"},
        {R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})", "<LOCAL>"},
    };
    for (const auto &[rx, name] : rules)
      text = std::regex_replace(text, std::regex(rx), name);
    return text;
  }

  // Compares the result file with tests/data/govlink/invoices/<name>.json
  // (KW_UPDATE_GOLDEN=1 writes it instead, for review).
  void ExpectGolden(const std::string &name)
  {
    fs::path golden = kwtest::DataDir() / "govlink" / "invoices" / (name + ".json");
    // It is enough that the variable is set: any value, even "0", selects writing. In that mode
    // nothing is compared, so the test cannot fail here.
    if (std::getenv("KW_UPDATE_GOLDEN")) {
      kwtest::WriteFile(golden, Normalized());
      return;
    }
    ASSERT_TRUE(fs::exists(golden)) << golden;
    EXPECT_EQ(Normalized(), kwtest::ReadFile(golden)) << name;
  }

  // Describes the latest run. A reference that is needed after the next Gl call has to be copied
  // into a variable first, as the tests do with the session number.
  nlohmann::json Data() { return Result()["Data"]; }

  // The service's id of the key in the certificate the stand-in served as
  // entry n: SHA-256 of its DER SubjectPublicKeyInfo, Base64 (openssl's tools).
  std::string KeyIdOf(int n) const
  {
    const fs::path cert = Ksef->StateDir() / "keys" / (std::to_string(n) + ".pem");
    // After the script, sh takes "sh" as $0 and the path as $1. Passing the path as an argument
    // instead of pasting it into the script keeps a path with spaces in one piece.
    auto r = kwtest::RunProcess({"sh", "-c",
                                 "openssl x509 -in \"$1\" -pubkey -noout | openssl pkey -pubin "
                                 "-outform DER | openssl dgst -sha256 -binary | base64",
                                 "sh", cert.string()});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    std::string id = r.Output;
    // base64 ends its output with a line break, which would make the comparison with the id in the
    // request fail.
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r'))
      id.pop_back();
    // A SHA-256 digest has 32 bytes, and Base64 writes 4 characters for each started group of 3
    // bytes: 11 groups, 44 characters.
    EXPECT_EQ(id.size(), 44u) << id;
    return id;
  }

  // The session openings the stand-in received, as sent.
  std::vector<nlohmann::json> Openings()
  {
    std::vector<nlohmann::json> out;
    // Requests matches the start of the path, so the list also holds the calls below a session,
    // such as ".../online/<reference>/invoices". The exact comparison leaves the openings alone.
    // The body is journaled as text and needs a parse of its own.
    for (const nlohmann::json &j : Requests("POST", "/v2/sessions/online"))
      if (j["path"] == "/v2/sessions/online")
        out.push_back(nlohmann::json::parse(j["body"].get<std::string>()));
    return out;
  }

  // Sends the fixture invoice; the references the service gave.
  void SendOne(std::string &session, std::string &invoice)
  {
    // The references go out through parameters because ASSERT_EQ needs a void function. Callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE, so that a failed send ends the test too and no
    // empty reference is used further on.
    auto r = Gl({"send", Fixture("minimal.xml").string()});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    session = Data()["SessionReferenceNumber"];
    invoice = Data()["InvoiceReferenceNumber"];
  }
};

// Four runs in a row: the first send opens a session, the second continues it, closesession ends
// it, and the last send has to open another. The requests are compared between the first two
// sends.
TEST_F(Invoices, SendEncryptsForTheSessionAndTheServiceGetsTheInvoiceByteExact)
{
  KW_IN_PRIVATE_KEYRING();
  LoggedIn();
  const fs::path invoice = Fixture("minimal.xml");
  const std::string plain = kwtest::ReadFile(invoice);

  auto r = Gl({"send", invoice.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  ExpectGolden("output-send");
  const std::string session = Data()["SessionReferenceNumber"];
  const std::string first = Data()["InvoiceReferenceNumber"];
  EXPECT_EQ(kwtest::ReadFile(Ksef->StateDir() / "received" / (first + ".xml")), plain);
  // The mask keeps the nine permission bits for owner, group and others. Reading and writing for
  // the owner must be all that is set, since the file holds the session's key material.
  EXPECT_EQ(fs::status(SessionFile()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // This prefix matches both the opening and the invoice sent below it. The opening comes first,
  // because its reference is part of the invoice's path.
  auto opened = Requests("POST", "/v2/sessions/online");
  ASSERT_EQ(opened.size(), 2u) << "one opening, one invoice";
  auto open = nlohmann::json::parse(opened[0]["body"].get<std::string>());
  EXPECT_EQ(
      open["formCode"],
      nlohmann::json::parse(R"j({"schemaVersion":"1-0E","systemCode":"FA (3)","value":"FA"})j"));
  // An IV of 16 bytes takes 24 characters in Base64: 6 groups of 4.
  EXPECT_EQ(open["encryption"]["initializationVector"].get<std::string>().size(), 24u);
  // The id of the key that wrapped the session key: the symmetric-key entry (1) of the list.
  EXPECT_EQ(open["encryption"]["publicKeyId"], KeyIdOf(1));

  // The stored session goes on: same key and IV, so the same cipher text.
  r = Gl({"send", invoice.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "Continuing with the existing session.")) << r.Output;
  EXPECT_EQ(Data()["SessionReferenceNumber"], session);
  // The path contains the first session's reference, so a count of two also shows that the second
  // invoice did not go to another session.
  auto sent = Requests("POST", "/v2/sessions/online/" + session + "/invoices");
  ASSERT_EQ(sent.size(), 2u);
  auto a = nlohmann::json::parse(sent[0]["body"].get<std::string>());
  auto b = nlohmann::json::parse(sent[1]["body"].get<std::string>());
  EXPECT_EQ(a["invoiceHash"], b["invoiceHash"]);
  EXPECT_EQ(a["encryptedInvoiceContent"], b["encryptedInvoiceContent"]);
  EXPECT_EQ(a["invoiceSize"], plain.size());
  // The padding adds 1 to 16 bytes, a whole block when the size is already a multiple of 16. An
  // invoice of 100 bytes gives (6 + 1) * 16 = 112, and one of 96 bytes gives 112 as well.
  EXPECT_EQ(a["encryptedInvoiceSize"], (plain.size() / 16 + 1) * 16);
  // For an ordinary invoice the optional fields must be absent from the request, not present with
  // false or null.
  EXPECT_FALSE(a.contains("offlineMode"));
  EXPECT_FALSE(a.contains("hashOfCorrectedInvoice"));

  // Closed: the file holds the empty record and the next send opens anew.
  r = Gl({"closesession"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  r = Gl({"send", invoice.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_FALSE(Contains(r.Output, "Continuing with the existing session.")) << r.Output;
  EXPECT_NE(Data()["SessionReferenceNumber"], session);
}

// The steps depend on each other: the sent invoice gives the two references, the status query
// turns them into the KSeF number, and that number is looked for in the UPO and used to fetch the
// invoice back.
TEST_F(Invoices, QueriesCopyTheServiceRecordsIntoTheResultFile)
{
  KW_IN_PRIVATE_KEYRING();
  LoggedIn();
  std::string session, invoice;
  ASSERT_NO_FATAL_FAILURE(SendOne(session, invoice));
  kwtest::ProcessResult r;

  r = Gl({"invoicestatus", "-s", session, "-i", invoice});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  ExpectGolden("output-invoicestatus");
  // Copied now, because the next run replaces the result this comes from.
  const std::string ksef = Data()["Status"]["ksefNumber"];

  r = Gl({"invoiceUPO", "-s", session, "-i", invoice});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  ExpectGolden("output-invoiceUPO");
  const fs::path upo = Data()["InvoiceUPOFile"].get<std::string>();
  EXPECT_EQ(upo.parent_path(), DataFolder() / "tokens" / "upo_files");
  // The saved UPO is checked by an independent validator against the schema in the test data.
  // --nonet stops xmllint from fetching anything over the network.
  auto check =
      kwtest::RunProcess({"xmllint", "--noout", "--nonet", "--schema",
                          (kwtest::DataDir() / "govlink/upo/upo-v4-3.xsd").string(), upo.string()});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
  // The number is searched together with its opening tag, so finding it elsewhere in the document
  // would not do.
  EXPECT_TRUE(Contains(kwtest::ReadFile(upo), "<NumerKSeFDokumentu>" + ksef)) << ksef;

  // getsessions lists sessions and takes no reference; the other two need -r with the session.
  // Each command has its own golden file, named after it.
  for (const char *command : {"getsessions", "sessionstatus", "sessioninvoices"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args{command};
    if (std::string(command) != "getsessions")
      args.insert(args.end(), {"-r", session});
    r = Gl(args);
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    ExpectGolden(std::string("output-") + command);
  }
  r = Gl({"sessioninvoices", "-r", session, "-f"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "Number of failed invoices in session: 0\n")) << r.Output;
  // The loop above ran sessioninvoices without -f. Exactly one request to the failed list shows
  // that the flag, and nothing else, selects it.
  EXPECT_EQ(Requests("GET", "/v2/sessions/" + session + "/invoices/failed").size(), 1u);

  r = Gl({"getinvoice", "-k", ksef});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  ExpectGolden("output-getinvoice");
  EXPECT_EQ(kwtest::ReadFile(Data()["InvoiceFile"].get<std::string>()),
            kwtest::ReadFile(Fixture("minimal.xml")));

  // One metadata record as the service words it.
  Scenario(kwtest::ReadFile(kwtest::DataDir() / "govlink" / "invoices" / "metadata-scenario.json"));
  // Here -f is the start of the date range, while for sessioninvoices it asks for the failed
  // invoices.
  r = Gl({"invoicesmetadata", "-f", "2025-01-01", "-u", "2025-01-31 12:30", "-t", "Subject2", "-s",
          "Asc", "-o", "2", "-z", "25"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  ExpectGolden("output-invoicesmetadata");
  auto query = Requests("POST", "/v2/invoices/query/metadata");
  ASSERT_EQ(query.size(), 1u);
  // Dates without a zone are Polish time, in January one hour ahead of UTC: midnight on 1 January
  // becomes 23:00Z of the day before, and 12:30 becomes 11:30Z. The body is compared as text, so
  // the order of the fields counts too.
  EXPECT_EQ(query[0]["body"],
            R"({"dateRange":{"dateType":"Invoicing","from":"2024-12-31T23:00:00Z",)"
            R"("to":"2025-01-31T11:30:00Z"},"subjectType":"Subject2"})");
  // A query parameter can occur more than once, so the journal keeps a list of values for each
  // name. The request must hold exactly these three.
  EXPECT_EQ(query[0]["query"],
            nlohmann::json::parse(R"({"sortOrder":["Asc"],"pageOffset":["2"],"pageSize":["25"]})"));
}

// verify works on the local file, so Start is called without a login. The cases go from a valid
// invoice through schema faults and broken XML to a folder, each with its own wording of the
// error.
TEST_F(Invoices, VerifyPrintsEachSchemaMessageAndFailsOpenly)
{
  KW_IN_PRIVATE_KEYRING();
  Start();
  auto r = Gl({"verify", Fixture("minimal.xml").string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  ExpectGolden("output-verify");

  std::string twoFaults = kwtest::ReadFile(Fixture("minimal.xml"));
  // Opening and closing tag are renamed together so that the document stays well-formed and gets
  // as far as the schema check. If the fixture lost one of these texts, find would return npos and
  // replace would throw, so the change cannot go unnoticed.
  twoFaults.replace(twoFaults.find("<P_2>"), 5, "<P_2X>");
  twoFaults.replace(twoFaults.find("</P_2>"), 6, "</P_2X>");
  twoFaults.replace(twoFaults.find("<KodWaluty>PLN"), 14, "<KodWaluty>ZZZ");
  const fs::path bad = Home.home() / "two-faults.xml";
  kwtest::WriteFile(bad, twoFaults);
  const fs::path broken = Home.home() / "broken.xml";
  // <Fa> is never closed, so this file fails while parsing and never reaches the schema.
  kwtest::WriteFile(broken, "<Faktura><Fa></Faktura>");
  const fs::path folder = Home.home() / "folder";
  fs::create_directories(folder);

  r = Gl({"verify", bad.string()});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  // One message for the renamed element and one for the unknown currency. They are in the printed
  // output, while the result file gets only a summary.
  EXPECT_EQ(gltest::Count(r.Output, "Xml validation error: "), 2u) << r.Output;
  EXPECT_EQ(Result()["error"], "Error verifying file: \"" + bad.string() +
                                   "\", XML validation failed: schema validation failed");

  r = Gl({"verify", broken.string()});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_TRUE(Result()["error"].get<std::string>().starts_with("Error verifying file:"));
  EXPECT_TRUE(Contains(Result()["error"], "error parsing XML document:")) << Result()["error"];

  // Of several faults the first is named, as xmllint names it first.
  std::string twoBreaks = kwtest::ReadFile(Fixture("minimal.xml"));
  // Two well-formedness faults: a bare ampersand in the address, and further on an element closed
  // by the wrong tag.
  twoBreaks.replace(twoBreaks.find("ul. Prosta 1"), 12, "ul. Prosta & 1");
  twoBreaks.replace(twoBreaks.find("<P_17>2</P_17>"), 14, "<P_17>2</P_18>");
  const fs::path twice = Home.home() / "twice.xml";
  kwtest::WriteFile(twice, twoBreaks);
  // The expected wording is taken from the installed xmllint, since the text belongs to the XML
  // library. The string has to stay alive as long as the match, whose groups point into it.
  const std::string lint = kwtest::RunProcess({"xmllint", "--noout", twice.string()}).Output;
  std::smatch first;
  ASSERT_TRUE(std::regex_search(lint, first, std::regex(R"(:(\d+): parser error : ([^\n]*))")))
      << lint;
  ASSERT_EQ(first[1], "16") << lint;
  r = Gl({"verify", twice.string()});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_EQ(Result()["error"], "Error verifying file: \"" + twice.string() +
                                   "\", error parsing XML document: line " + first[1].str() + ": " +
                                   first[2].str());

  r = Gl({"verify", folder.string()});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_EQ(Result()["status"], "error");
  EXPECT_EQ(Result()["error"],
            "Error verifying file: \"" + folder.string() + "\", is a folder, not an invoice file");
}

// The login succeeds beforehand, so a session could be opened at any time. That none is requested
// shows that the checks on the file come first.
TEST_F(Invoices, InvoicesTheServiceWouldRefuseAreRefusedBeforeAnythingIsSent)
{
  KW_IN_PRIVATE_KEYRING();
  LoggedIn();
  const fs::path empty = Home.home() / "empty.xml";
  kwtest::WriteFile(empty, "");
  const fs::path notFa3 = Home.home() / "other.xml";
  // Well-formed XML with a foreign root element: it passes the parser and fails at the schema.
  kwtest::WriteFile(notFa3, "<?xml version=\"1.0\"?><Invoice xmlns=\"urn:x\"/>");
  const fs::path large = Home.home() / "large.xml";
  std::string big = kwtest::ReadFile(Fixture("minimal.xml"));
  // An XML comment does not affect the schema check, so the size is the only reason left to refuse
  // this file. The filler alone reaches the limit of 1000000 bytes, and the rest of the invoice
  // takes the file beyond it.
  big.insert(big.find("</Faktura>"), "<!--" + std::string(1000000, 'x') + "-->");
  kwtest::WriteFile(large, big);
  const fs::path folder = Home.home() / "invoices";
  fs::create_directories(folder);

  const struct
  {
    fs::path Path;
    std::string Error;
  } cases[] = {
      {empty, "error sending file: \"" + empty.string() + "\", the invoice file is empty"},
      {notFa3, "error sending file: \"" + notFa3.string() +
                   "\", XML validation failed: schema validation failed"},
      {large, "error sending file: \"" + large.string() + "\", the invoice has " +
                  std::to_string(big.size()) +
                  " bytes, more than the 1000000 bytes the service accepts"},
      {folder,
       "error sending file: \"" + folder.string() + "\", is a folder: give one invoice file"},
      {Home.home() / "missing.xml", "Error read file info, stat " +
                                        (Home.home() / "missing.xml").string() +
                                        ": No such file or directory"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Path.string());
    auto r = Gl({"send", c.Path.string()});
    EXPECT_EQ(r.ExitCode, 1) << r.Output;
    EXPECT_EQ(Result()["status"], "error");
    EXPECT_EQ(Result()["error"], c.Error);
  }
  // The prefix covers openings as well as everything sent within a session.
  EXPECT_TRUE(Requests("POST", "/v2/sessions").empty()) << "no session for a refused invoice";
  EXPECT_FALSE(fs::exists(SessionFile()));
}

// The stored session is refused, one replacement is opened, and that one is refused as well, which
// must end the run and not start a loop. The last part shows that the replacement was stored
// nevertheless.
TEST_F(Invoices, ASessionTheServiceEndedEarlyIsReplacedOnce)
{
  KW_IN_PRIVATE_KEYRING();
  LoggedIn();
  const fs::path invoice = Fixture("minimal.xml");
  auto r = Gl({"send", invoice.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  const std::string first = Data()["SessionReferenceNumber"];

  // The service ends the session it gave; the stored one is still "valid".
  Scenario(R"({"endSessions": true})");
  r = Gl({"send", invoice.string()});
  EXPECT_EQ(r.ExitCode, 1) << r.Output << "every session ends at once in this scenario";
  EXPECT_TRUE(Contains(r.Output, "The service no longer accepts invoices in the stored session"))
      << r.Output;
  EXPECT_TRUE(Contains(Result()["error"], "\"exceptionCode\":21180")) << Result()["error"];
  // The first count holds openings and calls within sessions, the second only the latter, so the
  // difference is the openings: one from the first send and one replacement.
  EXPECT_EQ(Requests("POST", "/v2/sessions/online").size() -
                Requests("POST", "/v2/sessions/online/").size(),
            2u)
      << "one new session, not more";

  Scenario("{}");
  // With the scenario back to normal, this run continues the session that the failed run opened.
  // No third one is needed.
  r = Gl({"send", invoice.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "Continuing with the existing session.")) << r.Output;
  EXPECT_NE(Data()["SessionReferenceNumber"], first) << "the stored session is the new one";
}

// A key withdrawn out of turn: the opening that names it is refused
// (21470), the keys are fetched once and the opening is repeated once.
TEST_F(Invoices, AWithdrawnKeyIsFetchedAgainOnceAndTheOpeningRepeatedOnce)
{
  KW_IN_PRIVATE_KEYRING();
  // One key serves both usages, so the list has a single entry per key: 0 is the key withdrawn
  // later, 1 its successor.
  const char *both = R"("usage": ["SymmetricKeyEncryption", "KsefTokenEncryption"])";
  LoggedIn(std::string(R"({"publicKeys": [{)") + both + R"(, "validDays": 400}]})");
  const std::string withdrawn = KeyIdOf(0);
  // The login has already used the key list, so the later checks count the downloads on top of
  // this number.
  const size_t lists = Requests("GET", "/v2/security/public-key-certificates").size();

  // The stored key still looks valid; the service has put a new one in its place.
  Scenario(std::string(R"({"publicKeys": [{)") + both + R"(, "validDays": 400, "withdrawn": true},
    {)" + both +
           R"(, "validDays": 401}]})");
  const fs::path invoice = Fixture("minimal.xml");
  auto r = Gl({"send", invoice.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "downloading public keys")) << r.Output;
  const std::string successor = KeyIdOf(1);
  auto opened = Openings();
  // The refused opening and its repetition, in that order: the first still names the stored key,
  // the second the one just downloaded.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0]["encryption"]["publicKeyId"], withdrawn);
  EXPECT_EQ(opened[1]["encryption"]["publicKeyId"], successor);
  EXPECT_EQ(Requests("GET", "/v2/security/public-key-certificates").size(), lists + 1);
  const fs::path keys = DataFolder() / "keys" / "test";
  // The successor must also replace the stored certificate. If it did not, the next send would
  // start with the withdrawn key again.
  EXPECT_EQ(kwtest::ReadFile(keys / "sym_pubkey.crt"),
            kwtest::ReadFile(Ksef->StateDir() / "keys" / "1.pem"));
  EXPECT_EQ(kwtest::ReadFile(Ksef->StateDir() / "received" /
                             (Data()["InvoiceReferenceNumber"].get<std::string>() + ".xml")),
            kwtest::ReadFile(invoice))
      << "sent in the session opened with the successor";

  // A list that still offers the withdrawn successor: fetched once, tried
  // once more, then the refusal is reported.
  ASSERT_EQ(Gl({"closesession"}).ExitCode, 0);
  Scenario(std::string(R"({"publicKeys": [{)") + both + R"(, "validDays": 400, "withdrawn": true},
    {)" + both +
           R"(, "validDays": 401, "withdrawn": true, "stillListed": true}]})");
  // The session was closed above, so this run has to open one. It starts with the stored
  // successor, is refused, downloads a list that offers the same key, and is refused again.
  r = Gl({"send", invoice.string()});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_TRUE(Contains(Result()["error"], "\"exceptionCode\":21470")) << Result()["error"];
  opened = Openings();
  // The two openings from the first part and two new ones. A third attempt in this run would make
  // five.
  ASSERT_EQ(opened.size(), 4u);
  EXPECT_EQ(opened[2]["encryption"]["publicKeyId"], successor);
  EXPECT_EQ(opened[3]["encryption"]["publicKeyId"], successor);
  EXPECT_EQ(Requests("GET", "/v2/security/public-key-certificates").size(), lists + 2);

  // The list itself refused after the refusal: both are reported, and
  // nothing is opened a second time.
  Scenario(std::string(R"({"publicKeysStatus": 500, "publicKeys": [{)") + both +
           R"(, "validDays": 400, "withdrawn": true},
    {)" + both +
           R"(, "validDays": 401, "withdrawn": true}]})");
  // No session came out of the failed run, so this one opens again without a closesession before
  // it.
  r = Gl({"send", invoice.string()});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  const std::string error = Result()["error"];
  EXPECT_TRUE(Contains(error, "\"exceptionCode\":21470")) << error;
  EXPECT_TRUE(Contains(error, "downloading public keys again failed")) << error;
  EXPECT_TRUE(Contains(error, "21000")) << error;
  // One opening more than before: without a fresh list there is no key to repeat it with.
  EXPECT_EQ(Openings().size(), 5u);
  EXPECT_EQ(Requests("GET", "/v2/security/public-key-certificates").size(), lists + 3);

  // A refusal whose list of details names the withdrawn key second.
  Scenario(R"({"replies": {"POST /v2/sessions/online": {"status": 400, "body": {"exception": {
    "exceptionDetailList": [
      {"exceptionCode": 21405, "exceptionDescription": "Błąd walidacji danych wejściowych."},
      {"exceptionCode": 21470, "exceptionDescription": "Przesłany identyfikator klucza jest nieznany lub wskazuje na wycofany klucz."}],
    "referenceNumber": "EXC-1", "serviceCode": "stand-in", "serviceCtx": "srvTEST",
    "serviceName": "KSeF stand-in", "timestamp": "2026-01-15T10:00:00.000000+00:00"}}}}})");
  r = Gl({"send", invoice.string()});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "downloading public keys")) << r.Output;
  // Five so far plus two: the code 21470 is recognised although it is not the first in the list.
  // The download works again here, but the scripted reply refuses the repetition too.
  EXPECT_EQ(Openings().size(), 7u) << "opened again once with the keys fetched";
  EXPECT_EQ(Requests("GET", "/v2/security/public-key-certificates").size(), lists + 4);
}

// The scripted refusal names the stored session in its path, so it hits that session alone and the
// replacement can take the invoice.
TEST_F(Invoices, ASessionAtItsInvoiceLimitIsReplaced)
{
  KW_IN_PRIVATE_KEYRING();
  LoggedIn();
  std::string first, sent;
  ASSERT_NO_FATAL_FAILURE(SendOne(first, sent));

  // The stored session is valid but takes no more invoices.
  Scenario(R"({"replies": {"POST /v2/sessions/online/)" + first + R"(/invoices": {"status": 400,
    "body": {"exception": {"exceptionDetailList": [{"exceptionCode": 21155,
      "exceptionDescription": "Przekroczono dozwoloną liczbę faktur w sesji."}]}}}}})");
  auto r = Gl({"send", Fixture("minimal.xml").string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "The service no longer accepts invoices in the stored session"))
      << r.Output;
  EXPECT_NE(Data()["SessionReferenceNumber"], first);
  // The trailing slash leaves out the openings. What remains is the invoice from SendOne, the
  // refused one and the one accepted in the new session, so no request to close the full session
  // was made either.
  EXPECT_EQ(Requests("POST", "/v2/sessions/online/").size(), 3u) << "refused once, then sent";
}

TEST_F(Invoices, RepliesThatCannotBeStoredAreErrors)
{
  KW_IN_PRIVATE_KEYRING();
  LoggedIn();
  std::string session, invoice;
  ASSERT_NO_FATAL_FAILURE(SendOne(session, invoice));
  kwtest::ProcessResult r;
  const fs::path upoFolder = DataFolder() / "tokens" / "upo_files";

  Scenario(R"({"statusCode": 999})");
  r = Gl({"invoicestatus", "-s", session, "-i", invoice});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_EQ(Result()["error"],
            "getting invoice status failed: unknown status code 999 (stand-in status)");

  Scenario(R"({"upoBody": "this is no XML"})");
  r = Gl({"invoiceUPO", "-s", session, "-i", invoice});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_TRUE(Result()["error"].get<std::string>().starts_with("getting invoice UPO failed: "))
      << Result()["error"];
  // The folder may be missing or empty, but a reply that is no XML must not leave a file in it.
  EXPECT_FALSE(fs::exists(upoFolder) && !fs::is_empty(upoFolder));

  // References naming another folder never reach the file system.
  Scenario("{}");
  // Taken just before the run, so that the comparison below shows that the program refused ".."
  // without asking the service.
  const size_t asked = Requests("GET", "/v2/sessions/").size();
  r = Gl({"invoiceUPO", "-s", "..", "-i", invoice});
  EXPECT_EQ(r.ExitCode, 1) << r.Output;
  EXPECT_TRUE(Contains(Result()["error"], "refusing the file name")) << Result()["error"];
  EXPECT_EQ(Requests("GET", "/v2/sessions/").size(), asked) << "refused before asking";

  Scenario(R"({"invoiceBody": "<Faktura/>"})");
  r = Gl({"getinvoice", "-k", "A/B:C*D"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  // A KSeF number given by the user is treated differently from a reference: it is not refused,
  // but '/', ':' and '*' each become '_' in the file name, which keeps the file inside the
  // invoices folder.
  EXPECT_EQ(Data()["InvoiceFile"], (DataFolder() / "invoices" / "A_B_C_D.xml").string());
  EXPECT_EQ(kwtest::ReadFile(DataFolder() / "invoices" / "A_B_C_D.xml"), "<Faktura/>");
}

// Replies that hold less than the service promises, or something else
// altogether: each run ends in an error, and nothing goes on from them.
TEST_F(Invoices, HostileRepliesEndInAnError)
{
  KW_IN_PRIVATE_KEYRING();
  LoggedIn();
  const std::string invoice = Fixture("minimal.xml").string();
  const std::string html = "<html><body>Service unavailable</body></html>";
  // The order of the cases matters. A session that opens is stored even if its invoice fails, and
  // would then be continued, so the cases about a bad opening stand before the one that opens
  // properly. The login case is last because it discards the tokens the others need.
  const struct
  {
    const char *Name;
    std::string Replies; // the scenario's "replies"
    std::vector<std::string> Args;
    std::string Error; // a part of the error
  } cases[] = {
      {"session opened with {}",
       R"({"POST /v2/sessions/online": {"status": 201, "body": {}}})",
       {"send", invoice},
       "required field OpenOnlineSessionResponse.referenceNumber is missing"},
      {"session reference empty",
       R"({"POST /v2/sessions/online": {"status": 201, "body": {"referenceNumber": "",)"
       R"( "validUntil": "2099-01-01T00:00:00Z"}}})",
       {"send", invoice},
       "a path value is empty"},
      {"problem record in a 500",
       R"({"POST /v2/sessions/online": {"status": 500, "contentType": "application/problem+json",)"
       R"( "body": {"title": "Internal Server Error", "status": 500, "detail": "database down"}}})",
       {"send", invoice},
       R"(status code 500 and response {"title":"Internal Server Error","status":500,)"
       R"("detail":"database down"})"},
      {"invoice accepted with {}",
       R"({"POST /v2/sessions/online/[^/]+/invoices": {"status": 202, "body": {}}})",
       {"send", invoice},
       "required field SendInvoiceResponse.referenceNumber is missing"},
      {"problem record in a 503 to a query",
       R"({"GET /v2/sessions": {"status": 503, "contentType": "application/problem+json",)"
       R"( "body": {"title": "Service Unavailable", "detail": "maintenance until 12:00"}}})",
       {"getsessions"},
       R"(status code 503 and response {"title":"Service Unavailable",)"
       R"("detail":"maintenance until 12:00"})"},
      {"invoice answered by an HTML page",
       R"({"GET /v2/invoices/ksef/.*": {"contentType": "text/html", "body": ")" + html + R"("}})",
       {"getinvoice", "-k", "K-1"},
       "holds no XML document"},
      {"invoice answered by JSON",
       R"({"GET /v2/invoices/ksef/.*": {"body": {"invoice": "K-1"}}})",
       {"getinvoice", "-k", "K-1"},
       "holds no XML document"},
      {"invoice whose XML breaks twice: the first fault is named",
       R"({"GET /v2/invoices/ksef/.*": {"contentType": "application/xml",)"
       R"( "body": "<Faktura>\n<a>&</a>\n<b></c>\n</Faktura>"}})",
       {"getinvoice", "-k", "K-1"},
       "XML syntax error on line 2: xmlParseEntityRef: no name"},
      {"invoice larger than any the service takes",
       R"({"GET /v2/invoices/ksef/.*": {"contentType": "application/xml", "size": 5000000}})",
       {"getinvoice", "-k", "K-1"},
       "the reply is larger than the 4194304 bytes accepted"},
      {"challenge of 5 MB",
       R"({"POST /v2/auth/challenge": {"size": 5000000}})",
       {"login", "-i", kNip, "-e", CertPem().string(), "-k", KeyPem().string()},
       "the reply is larger than the 4194304 bytes accepted"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Args[0] == "login") { // a login with tokens in hand asks no challenge
      fs::remove(AccessFile());
      fs::remove(RefreshFile());
    }
    // The login at the start has already sent a signature. An unchanged count shows that the
    // oversized challenge was not signed and sent back.
    const size_t signedBefore = Requests("POST", "/v2/auth/xades-signature").size();
    Scenario(R"({"replies": )" + c.Replies + "}");
    auto r = Gl(c.Args);
    EXPECT_EQ(r.ExitCode, 1) << r.Output;
    EXPECT_EQ(Result()["status"], "error");
    EXPECT_TRUE(Contains(Result()["error"], c.Error)) << Result()["error"];
    // A reply that is refused must not end up under the name a good invoice would get.
    EXPECT_FALSE(fs::exists(DataFolder() / "invoices" / "K-1.xml"));
    EXPECT_EQ(Requests("POST", "/v2/auth/xades-signature").size(), signedBefore);
    // An empty reference used in a path would give something like "/v2/sessions/online//invoices".
    // The journal is searched for a double slash after each case.
    for (const std::string &line : Ksef->Journal())
      EXPECT_FALSE(Contains(nlohmann::json::parse(line)["path"], "//")) << line;
  }
}

// A day typed at the console is a Polish day, as the service's dates are:
// "-f D -u D" lists the invoices taken on D, the first minutes after
// midnight (still the day before in UTC) and the last hour included.
TEST_F(Invoices, ADayGivenAsBothEndsListsThatPolishDay)
{
  KW_IN_PRIVATE_KEYRING();
  // The records are copies of one complete record and differ only in number and time, so the range
  // alone decides which of them are listed.
  auto record = [](const std::string &number, const std::string &taken) {
    nlohmann::json r = nlohmann::json::parse(kwtest::ReadFile(
        kwtest::DataDir() / "govlink" / "invoices" / "metadata-scenario.json"))["metadata"][0];
    r["invoiceNumber"] = number;
    r["invoicingDate"] = taken;
    return r;
  };
  nlohmann::json scenario = {
      {"metadataFilterByDate", true},
      {"metadata",
       {record("FV/1", "2026-02-02T23:50:00+01:00"), record("FV/2", "2026-02-03T00:10:00+01:00"),
        record("FV/3", "2026-02-03T12:00:00Z"), record("FV/4", "2026-02-03T23:59:30+01:00"),
        record("FV/5", "2026-02-04T00:00:00+01:00")}}};
  LoggedIn(scenario.dump());
  const struct
  {
    // Always an -f and a -u with their values, because the trace message below reads the elements
    // 1 and 3.
    std::vector<std::string> Args;
    // In the second case the end is 12:00 Polish time, 11:00Z, so FV/3 at 12:00Z is out. In the
    // last one the start is 00:00Z, 01:00 in Poland, which drops FV/2 from 00:10, while the end
    // takes in all of 4 February and with it FV/5.
    std::vector<std::string> Numbers;
  } cases[] = {
      {{"-f", "2026-02-03", "-u", "2026-02-03"}, {"FV/2", "FV/3", "FV/4"}},
      {{"-f", "2026-02-03 00:00", "-u", "2026-02-03 12:00"}, {"FV/2"}},
      {{"-f", "2026-02-03T00:00:00", "-u", "2026-02-03T12:00"}, {"FV/2"}},
      {{"-f", "2026-02-02", "-u", "2026-02-02"}, {"FV/1"}},
      {{"-f", "2026-02-03T00:00:00Z", "-u", "2026-02-04"}, {"FV/3", "FV/4", "FV/5"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Args[1] + " .. " + c.Args[3]);
    std::vector<std::string> args{"invoicesmetadata"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    auto r = Gl(args);
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    std::vector<std::string> got;
    // Kept in a variable because the loop runs over a part of it; a temporary could be gone before
    // the first pass.
    const nlohmann::json data = Data();
    for (const nlohmann::json &i : data["Invoices"])
      got.push_back(i["invoiceNumber"]);
    EXPECT_EQ(got, c.Numbers);
  }
  auto query = Requests("POST", "/v2/invoices/query/metadata");
  ASSERT_FALSE(query.empty());
  // The first case as sent: a bare end date reaches to the last millisecond of the day,
  // 22:59:59.999Z in winter. FV/4 at 22:59:30Z is thus included and FV/5 at 23:00Z is not. Without
  // -t the subject type is Subject1.
  EXPECT_EQ(query[0]["body"],
            R"({"dateRange":{"dateType":"Invoicing","from":"2026-02-02T23:00:00Z",)"
            R"("to":"2026-02-03T22:59:59.999Z"},"subjectType":"Subject1"})");
}

// There is no login at first, so arguments that pass the checks fail with "there is no access
// token". That message marks the accepted values, and it shows that the arguments are checked
// first.
TEST_F(Invoices, MetadataArgumentsAreCheckedBeforeAccess)
{
  KW_IN_PRIVATE_KEYRING();
  Start();
  const struct
  {
    // For the three months the later of the UTC and the Polish limit counts. From 15 August
    // 12:00Z, 14:00 in Poland, the limits are 12:00Z and, after the change to winter time, 13:00Z
    // on 15 November: 12:30Z passes and 13:00:01Z does not. The offset 2147483648 is one more than
    // a signed 32-bit number holds.
    std::vector<std::string> Args;
    // The start of the message; the date errors go on with details that are not compared.
    std::string Error;
  } cases[] = {
      {{"-f", "2025-01-31", "-u", "2025-01-01"},
       "invalid date range: from must be earlier than or equal to to"},
      {{"-o", "-1"}, "invalid page offset: -1"},
      {{"-o", "1x"}, "invalid page offset: 1x"},
      {{"-o", "2147483648"}, "invalid page offset: 2147483648"},
      {{"-z", "0"}, "invalid page size: 0"},
      {{"-z", "9"}, "invalid page size: 9 (the service takes 10 to 250 invoices a page)"},
      {{"-z", "251"}, "invalid page size: 251 (the service takes 10 to 250 invoices a page)"},
      {{"-f", "2025-01-01T00:00:00Z", "-u", "2025-04-01T00:00:01Z"},
       "invalid date range: the service takes at most three months"},
      // Three months in Polish time end an hour later than in UTC here.
      {{"-f", "2025-08-15T12:00:00Z", "-u", "2025-11-15T13:00:01Z"},
       "invalid date range: the service takes at most three months"},
      {{"-f", "2025-01-01"}, "invalid date range: the service takes at most three months"},
      // Within the limits: refused only for want of a login.
      {{"-z", "10"}, "there is no access token"},
      {{"-z", "250"}, "there is no access token"},
      {{"-f", "2025-01-01T00:00:00Z", "-u", "2025-04-01T00:00:00Z"}, "there is no access token"},
      {{"-f", "2025-11-30T10:00:00Z", "-u", "2026-02-28T10:00:00Z"}, "there is no access token"},
      {{"-f", "2025-08-15T12:00:00Z", "-u", "2025-11-15T12:30:00Z"}, "there is no access token"},
      {{"-f", "31.01.2025"}, "invalid from date: "},
      {{"-u", "2025-02-30"}, "invalid to date: "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Error);
    std::vector<std::string> args{"invoicesmetadata"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    auto r = Gl(args);
    EXPECT_EQ(r.ExitCode, 1) << r.Output;
    EXPECT_TRUE(Result()["error"].get<std::string>().starts_with(c.Error)) << Result()["error"];
  }
  // Equal ends are a range; without tokens it then fails in the access check.
  auto r = Gl({"invoicesmetadata", "-f", "2025-01-01", "-u", "2025-01-01"});
  EXPECT_EQ(Result()["error"], "there is no access token, please login first");

  ASSERT_EQ(PemLogin().ExitCode, 0);
  r = Gl({"invoicesmetadata", "-u", "2025-03-31T10:00:00+02:00"});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  auto query = Requests("POST", "/v2/invoices/query/metadata");
  // One request in all, so none of the refused runs above reached the service with a query.
  ASSERT_EQ(query.size(), 1u);
  // Without -f the range starts 30 days of 24 hours before the end: 10:00+02:00 is 08:00Z on 31
  // March, which leads to 08:00Z on 1 March. Counting in Polish time would give 09:00Z, as summer
  // time began in between.
  EXPECT_EQ(query[0]["body"],
            R"({"dateRange":{"dateType":"Invoicing","from":"2025-03-01T08:00:00Z",)"
            R"("to":"2025-03-31T08:00:00Z"},"subjectType":"Subject1"})");
}

} // namespace

namespace {

// Edits the stored session between the runs, using the program's own load and store functions, so
// that the next send finds a readable file with exactly one property changed.
TEST_F(Invoices, AStoredSessionIsContinuedOnlyWhileItIsValidAndUsable)
{
  KW_IN_PRIVATE_KEYRING();
  LoggedIn();
  std::string session, invoice;
  ASSERT_NO_FATAL_FAILURE(SendOne(session, invoice));
  auto stored = ksef2api::LoadEncrypted<ksef2api::SessionData>(SessionFile());
  ASSERT_TRUE(stored) << stored.Err->Message();
  ASSERT_EQ(stored.Record.ReferenceNumber, session);

  // An IV that makes no cipher: the session is closed at the service and replaced.
  ksef2api::SessionData broken = stored.Record;
  // AES takes an IV of 16 bytes, and this one has 15. Reference and end time stay as they were, so
  // the program still knows which session to close.
  broken.Iv = ksef2api::Bytes(15, 1);
  ASSERT_TRUE(ksef2api::StoreEncrypted(SessionFile(), broken));
  auto r = Gl({"send", Fixture("minimal.xml").string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_TRUE(Contains(r.Output, "initializing AES cipher from stored session data failed"))
      << r.Output;
  EXPECT_EQ(Requests("POST", "/v2/sessions/online/" + session + "/close").size(), 1u);
  const std::string second = Data()["SessionReferenceNumber"];
  EXPECT_NE(second, session);

  // A session whose end has passed is not closed first, only replaced.
  stored = ksef2api::LoadEncrypted<ksef2api::SessionData>(SessionFile());
  ASSERT_TRUE(stored);
  // One second in the past is enough to make the session count as ended, whatever the service
  // thinks of it.
  stored.Record.ValidUntil = ksef2api::Time::Now().AddSeconds(-1);
  ASSERT_TRUE(ksef2api::StoreEncrypted(SessionFile(), stored.Record));
  r = Gl({"send", Fixture("minimal.xml").string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_FALSE(Contains(r.Output, "There is already an open session")) << r.Output;
  // The counterpart to the broken IV above, where one close request was expected: for a session
  // past its end there must be none.
  EXPECT_TRUE(Requests("POST", "/v2/sessions/online/" + second + "/close").empty());
  EXPECT_NE(Data()["SessionReferenceNumber"], second);
}

} // namespace
