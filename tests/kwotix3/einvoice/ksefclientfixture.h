/*
 * Runs TKsefClient in controlled surroundings: a database opened through the base fixture,
 * scripted message boxes, a captured log and a PATH that begins with a temporary folder. A test
 * first puts a govlink into that folder, either with StartKsef, which also starts the service
 * behind it, or with Fake, whose shell script records its arguments. Only after that can client
 * commands run, and PemLogin needs the started service. Outcomes are read back from the parser,
 * the log, the boxes and the dokument table; VerifyWalk joins these steps into one long scenario.
 */
#pragma once

// The KSeF console's tasks on a real database, against the real govlink and
// the KSeF stand-in (or a fake govlink where only the arguments matter).

#include "core/exception.h"
#include "core/pathtool.h"
#include "einvoice/ksefclient.h"
#include "einvoice/ksefutils.h"
#include "kwotix3/core/appdbfixture.h"
#include "kwotix3/core/appdbmysqlfixture.h"
#include "support/scriptedmessages.h"
#include "support/standin.h"

#include <QUuid>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <sys/stat.h>

namespace ksefclienttest {

namespace fs = std::filesystem;
// The bare digits go into govlink's config and login; SetUp stores the same number with a PL
// prefix as the seller's.
inline constexpr const char *kNip = "1234567890";

inline QString Q(const fs::path &p)
{
  return QString::fromStdString(p.string());
}

// Base supplies the home folder, the data module and the settings, so the same tasks can run on
// different database fixtures. The using lines are needed because names from a dependent base are
// not found unqualified.
template <class Base> class KsefClientTestT : public Base
{
protected:
  using Base::Home;
  using Base::Module;
  using Base::Settings;
  // First on PATH during a test; it holds the govlink that the client starts.
  kwtest::TempDir Bin;
  // Read when the fixture is constructed, before SetUp changes the variable, so TearDown can put
  // the old value back.
  QByteArray SavedPath = qgetenv("PATH");
  // Empty until StartKsefUninitialised; Scenario dereferences it and so must come later.
  std::optional<kwtest::StandIn> Ksef;
  std::optional<kwtest::ScriptedMessages> Boxes;
  TKsefClient K;
  // Grows over the whole test. Clear it before a step whose commands are to be counted on their
  // own.
  QStringList Log;

  void SetUp() override
  {
    Base::SetUp();
    // A skipped base leaves nothing to open here. TearDown still runs then, and resetting the
    // empty Boxes does no harm.
    if (this->IsSkipped())
      return;
    OpenDatabase();
    KsefClientPathTool().RefreshPaths();
    PathTool().RefreshPaths();
    // Prepended, not replaced: a govlink in Bin wins over an installed one, while the fake script
    // still finds mkdir, cp and cat.
    qputenv("PATH", QByteArray(Bin.path().c_str()) + ":" + SavedPath);
    Boxes.emplace();
    // Waits that go through this hook end at once, so polling does not slow the tests.
    K.Hooks.Sleep = [](int) {};
    K.Hooks.AppendLog = [this](const QStringList &l) { Log << l; };
    Db().SetString("SprzedNIP", "PL1234567890");
    Db().SetString("KsefEnvironment", "TEST");
  }
  void TearDown() override
  {
    Boxes.reset();
    // The environment belongs to the whole process; left as it was, the next fixture would save a
    // PATH that names a deleted folder.
    qputenv("PATH", SavedPath);
    Base::TearDown();
  }
  // A fixture for another engine can override this; SetUp calls it before the paths, the boxes and
  // the settings are prepared.
  virtual void OpenDatabase() { Module->ADManagerOnStartup(); }

  TVariableList &Db() { return *Settings->DbMain(); }
  TVariableList &Reg() { return Settings->RegMain(); }
  TDbConnection &C() { return Module->MainADConnection; }
  // The script in Fake builds the same tail under XDG_DATA_HOME, so the two must change together.
  fs::path DataFolder() const { return Home.data() / "Tervane" / "govlink"; }
  fs::path CertPem() const { return DataFolder() / "certs" / "cert.pem"; }
  fs::path KeyPem() const { return DataFolder() / "certs" / "key.pem"; }
  fs::path Downloads() const { return PathTool().Downloads().toStdString(); }

  // The commands run so far, as the log shows them.
  QStringList Commands() const
  {
    QStringList c;
    // The prefix is 10 characters long, so "> govlink makecert" gives "makecert"; other log lines
    // are passed over.
    for (const QString &l : Log)
      if (l.startsWith("> govlink "))
        c << l.mid(10);
    return c;
  }
  QStringList BoxTexts() const
  {
    QStringList t;
    for (const TMessageDlgRequest &r : Boxes->Shown)
      t << r.Msg;
    return t;
  }

  // The real govlink with the stand-in behind it, initialised.
  void StartKsef(const std::string &scenario = "{}")
  {
    StartKsefUninitialised(scenario);
    K.TaskInit();
    // A fatal assertion leaves only this helper: the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(K.Parser().Response.Success) << Log.join("\n").toStdString();
  }
  void StartKsefUninitialised(const std::string &scenario = "{}")
  {
    // Use either this or Fake in a test, and only once: both claim the same path, and
    // create_symlink throws if the name is taken.
    fs::create_symlink(kwtest::ProgramPath("govlink"), Bin.path() / "govlink");
    Ksef.emplace("ksef.py", kwtest::StandIn::Options{.Tls = true});
    Scenario(scenario);
    fs::create_directories(DataFolder());
    kwtest::WriteFile(DataFolder() / "config.env",
                      "ENV=test\nKSEFURLTEST=" + Ksef->BaseUrl() +
                          "/v2/\nXSDURL=" + Ksef->BaseUrl() +
                          "/wzor/2025/06/25/13775/schemat.xsd\nCAFILE=" + Ksef->CaFile() +
                          "\nAUTHPOLLINTERVAL=0.02\nLOCKWAIT=2\nIDENTIFIER=" + kNip + "\n");
  }
  void Scenario(const std::string &json)
  {
    kwtest::WriteFile(Ksef->StateDir() / "scenario.json", json);
  }
  // Access for the seller's NIP without the console's login (the PEM pair
  // that "makecert" writes).
  void PemLogin()
  {
    // A second login in the same test reuses the pair made by the first.
    if (!fs::exists(CertPem()))
      K.RunClientCommand({"makecert"});
    K.RunClientCommand({"login", "-i", kNip, "-e", Q(CertPem()), "-k", Q(KeyPem())});
    ASSERT_EQ(K.Parser().Response.Status, "ok") << Log.join("\n").toStdString();
  }

  // A fake govlink: records its arguments and the variable KW_FAKE_SEEN, and
  // writes results/<command>.json as its result when that exists (and
  // results/<command>.json.err to its error output).
  fs::path FakeResults() const { return Bin.path() / "results"; }
  // One line per run, each argument in brackets: "send" with a file /a.xml gives "[send][/a.xml]
  // env=", followed by the value of KWOTIX3_KSEF_PIN.
  fs::path FakeCalls() const { return Bin.path() / "calls.txt"; }
  void Fake()
  {
    fs::create_directories(FakeResults());
    // The first argument picks the result file. Without one, output.json from an earlier run stays
    // in place, and the script still exits with 0. Paths are in single quotes so that blanks in
    // them do not split.
    kwtest::WriteFile(Bin.path() / "govlink",
                      "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >> '" +
                          FakeCalls().string() +
                          "'\nprintf ' env=%s\\n' \"$KWOTIX3_KSEF_PIN\" >> '" +
                          FakeCalls().string() + "'\nd=\"$XDG_DATA_HOME/Tervane/govlink\"\n" +
                          "mkdir -p \"$d\"\nf='" + FakeResults().string() +
                          "'/\"$1\".json\n[ -f \"$f\" ] && cp \"$f\" \"$d/output.json\"\n" +
                          "[ -f \"$f.err\" ] && cat \"$f.err\" >&2\nexit 0\n");
    ::chmod((Bin.path() / "govlink").c_str(), 0755);
  }
  // The texts are pasted in as they are: data must be a complete JSON value, and quotes inside
  // error must come already escaped. Call Fake first, as it creates the folder.
  void FakeResult(const std::string &command, const std::string &status,
                  const std::string &data = "{}", const std::string &error = "")
  {
    kwtest::WriteFile(FakeResults() / (command + ".json"),
                      "{\"status\": \"" + status + "\", \"error\": \"" + error +
                          "\", \"command\": \"" + command + "\", \"Data\": " + data + "}");
  }
  std::vector<std::string> FakeCallLines() const
  {
    std::vector<std::string> out;
    // No call so far means no file, which gives an empty list.
    std::istringstream in(fs::exists(FakeCalls()) ? kwtest::ReadFile(FakeCalls()) : "");
    for (std::string l; std::getline(in, l);)
      out.push_back(l);
    return out;
  }

  // ---- the verification of waiting documents, the same on every engine.
  struct TSent
  {
    QString Ses, Inv;
  };
  // The fixture invoice under another number, sent.
  TSent SendNumbered(const std::string &numer)
  {
    std::string xml = kwtest::ReadFile(kwtest::DataDir() / "govlink" / "fa3" / "minimal.xml");
    const std::string from = "<P_2>FV/1/2026</P_2>";
    // The fixture file must hold the tag exactly as in from; otherwise find returns npos and
    // replace throws std::out_of_range.
    xml.replace(xml.find(from), from.size(), "<P_2>" + numer + "</P_2>");
    std::string name = numer;
    // Slashes would read as folders: FV/7/2026 is written to fa-FV_7_2026.xml.
    std::replace(name.begin(), name.end(), '/', '_');
    const fs::path f = Home.home() / ("fa-" + name + ".xml");
    kwtest::WriteFile(f, xml);
    K.RunClientCommand({"send", Q(f)});
    // An ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(K.Parser().Response.Status, "ok") << Log.join("\n").toStdString();
    return {K.Parser().Response.SessionReferenceNumber, K.Parser().Response.InvoiceReferenceNumber};
  }
  // Adds a document without a KSeF number. The references are variants so that a caller can leave
  // one out. The highest dok_id is taken as the new row's, which holds while ids grow and nothing
  // else inserts.
  int Row(const QString &numer, const QDate &datawyst, const QVariant &inv, const QVariant &ses)
  {
    C().ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, guid, datawyst, ksef_invref, "
                "ksef_sesref) values (501, :n, 202701, :g, :d, :i, :s)",
                {{"n", numer},
                 {"g", QUuid::createUuid().toString()},
                 {"d", datawyst},
                 {"i", inv},
                 {"s", ses}});
    return C().ExecSQLScalar("select max(dok_id) from dokument").toInt();
  }
  QString KsefNr(int id)
  {
    return C()
        .ExecSQLScalar("select ksef_nr from dokument where dok_id = :i", {{"i", id}})
        .toString();
  }
  // Date and 1005 match the clock that VerifyWalk pins; n is padded to four digits, so 1 gives
  // dok_nrksef_20270115_10050001.txt.
  QString LogFile(int n)
  {
    return PathTool().LocalAppData() +
           QString("logs/dok_nrksef_20270115_1005%1.txt").arg(n, 4, 10, QChar('0'));
  }

  void VerifyWalk()
  {
    StartKsef();
    PemLogin();
    // Pinned before the first walk, since log names and the span of dates searched are expected to
    // follow it.
    K.Now = [] { return QDateTime(QDate(2027, 1, 15), QTime(10, 5, 7)); };
    K.VerifyWaiting(C());
    EXPECT_EQ(BoxTexts(), QStringList{"Nie znaleziono dokumentów do zweryfikowania."});
    EXPECT_FALSE(QFileInfo::exists(LogFile(0)));

    const TSent s1 = SendNumbered("FV/1/2026"), s2 = SendNumbered("FV/2/2026");
    const int r1 = Row("FV/1/2026", QDate(2027, 1, 10), s1.Inv, s1.Ses);
    const int r2 = Row("FV/2/2026", QDate(2026, 12, 1), s2.Inv, s2.Ses);
    // Carries valid references, so only its date can keep it out: 1 December is still taken, 30
    // November is not.
    const int before = Row("FV/3/2026", QDate(2026, 11, 30), s1.Inv, s1.Ses);
    const int noSession = Row("FV/4/2026", QDate(2027, 1, 12), s1.Inv, "");
    Row("FV/5/2026", QDate(2027, 1, 11), QVariant(), s1.Ses);
    Boxes->Shown.clear();
    // The sends above are logged too and would otherwise show up in Commands.
    Log.clear();
    K.VerifyWaiting(C());
    EXPECT_EQ(Commands(), (QStringList{"invoicestatus -s " + s1.Ses + " -i " + s1.Inv,
                                       "invoicestatus -s " + s2.Ses + " -i " + s2.Inv}))
        << "newest first; nothing for a row without its session";
    const QString n1 = KsefNr(r1), n2 = KsefNr(r2);
    EXPECT_TRUE(TKsefClient::IsKsefNumber(n1)) << n1.toStdString();
    EXPECT_TRUE(TKsefClient::IsKsefNumber(n2)) << n2.toStdString();
    EXPECT_EQ(KsefNr(before), "");
    EXPECT_EQ(KsefNr(noSession), "");
    // 32 bytes in Base64 without padding take 43 characters: 256 bits at 6 each, rounded up.
    EXPECT_EQ(C().ExecSQLScalar("select ksef_invhash from dokument where dok_id = :i", {{"i", r1}})
                  .toString()
                  .size(),
              43);
    // Today's real date, not the pinned one: K.Now does not reach this value.
    EXPECT_EQ(C().ExecSQLScalar("select ksef_invdate from dokument where dok_id = :i", {{"i", r1}})
                  .toDate(),
              QDate::currentDate());
    ASSERT_EQ(Boxes->Shown.size(), 1u);
    const QString msg = Boxes->Shown[0].Msg;
    EXPECT_EQ(Boxes->Shown[0].DlgType, TMsgDlgType::mtInformation);
    EXPECT_EQ(Boxes->Shown[0].Caption, "Konsola KSeF");
    const QString head = "Zostały zweryfikowane 2 spośród 2 dokumentów. Uzyskano Numery KSeF dla "
                         "niektórych dokumentów zgodnie z listą:\n\n";
    ASSERT_TRUE(msg.startsWith(head)) << msg.toStdString();
    const QStringList lines = msg.mid(head.size()).split('\n');
    ASSERT_EQ(lines.size(), 2) << msg.toStdString();
    EXPECT_TRUE(lines[0].startsWith("Faktura FV/1/2026. 20")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(". NrKsef: " + n1)) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("Faktura FV/2/2026. ")) << lines[1].toStdString();
    // The log holds the same lines as the box, with a line feed after the last.
    EXPECT_EQ(kwtest::ReadFile(LogFile(0).toStdString()), (lines.join('\n') + '\n').toStdString());

    // A number that differs ends the walk; what was stored before stays.
    const TSent s7 = SendNumbered("FV/7/2026"), s6 = SendNumbered("FV/6/2026");
    const int r7 = Row("FV/7/2026", QDate(2027, 1, 14), s7.Inv, s7.Ses);
    // The row says FV/9 but its references belong to FV/6, which makes the mismatch. Dated 13
    // January, it comes after FV/7 and before FV/8.
    const int r9 = Row("FV/9/2026", QDate(2027, 1, 13), s6.Inv, s6.Ses);
    Row("FV/8/2026", QDate(2027, 1, 9), s7.Inv, s7.Ses);
    Boxes->Shown.clear();
    Log.clear();
    try {
      K.VerifyWaiting(C());
      ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
      EXPECT_EQ(e.Message(), "Numer dokumentu jest niezgodny. Taka sytuacja nie powinna mieć "
                             "miejsca. \nFV/6/2026 <> FV/9/2026");
    }
    // FV/7 and FV/9 were asked about; FV/8, next by date, was not.
    EXPECT_EQ(Commands().size(), 2) << Commands().join("|").toStdString();
    EXPECT_TRUE(TKsefClient::IsKsefNumber(KsefNr(r7)));
    EXPECT_EQ(KsefNr(r9), "");
    // The summary of what was done before the mismatch is shown even though the walk ends in an
    // exception.
    ASSERT_EQ(Boxes->Shown.size(), 1u);
    EXPECT_TRUE(Boxes->Shown[0].Msg.startsWith("Zostały zweryfikowane 1 spośród 1 dokumentów. "))
        << Boxes->Shown[0].Msg.toStdString();
    EXPECT_TRUE(QFileInfo::exists(LogFile(1)));

    // Invoices without numbers yet, and one the service does not know.
    C().ExecSQL("delete from dokument");
    // Set before the sends, so that these invoices are still being processed when the walk asks
    // about them.
    Scenario(R"({"invoiceProcessingPolls": 5})");
    const TSent a = SendNumbered("FV/11/2026"), b = SendNumbered("FV/12/2026"),
                c = SendNumbered("FV/13/2026");
    Row("FV/11/2026", QDate(2027, 1, 2), a.Inv, a.Ses);
    Row("FV/12/2026", QDate(2027, 1, 3), b.Inv, b.Ses);
    Row("FV/13/2026", QDate(2027, 1, 4), c.Inv, c.Ses);
    // Has the latest date, so it is asked about first and its error box precedes the summary.
    // Unlike a mismatch, this failure does not end the walk.
    const int unknown = Row("FV/14/2026", QDate(2027, 1, 5), "20270105-EE-0000000000-0000000000-00",
                            "20270105-SO-0000000000-0000000000-00");
    Boxes->Shown.clear();
    K.VerifyWaiting(C());
    ASSERT_EQ(Boxes->Shown.size(), 2u) << BoxTexts().join("\n---\n").toStdString();
    EXPECT_TRUE(Boxes->Shown[0].Msg.startsWith(
        QString("Nie udało się pobrać z KSeF informacji o dokumencie FV/14/2026 (ID: %1). "
                "Wystąpił błąd. ")
            .arg(unknown)))
        << Boxes->Shown[0].Msg.toStdString();
    EXPECT_EQ(Boxes->Shown[0].DlgType, TMsgDlgType::mtError);
    // The count is 3, not 4: the document that failed is neither counted nor listed.
    EXPECT_EQ(Boxes->Shown[1].Msg,
              "Podjęto próbę zweryfikowania 3dokumentów. Poniżej lista dokumentów, które nie "
              "otrzymały numerów KSeF. Spróbuj ponowić za chwilę.\n\nFaktura FV/13/2026\nFaktura "
              "FV/12/2026\nFaktura FV/11/2026");
    EXPECT_EQ(Boxes->Shown[1].DlgType, TMsgDlgType::mtWarning);
    EXPECT_EQ(kwtest::ReadFile(LogFile(2).toStdString()),
              "Faktura FV/13/2026\nFaktura FV/12/2026\nFaktura FV/11/2026\n");
    EXPECT_EQ(C().ExecSQLScalar("select count(*) from dokument where ksef_nr is not null and "
                                "ksef_nr <> ''")
                  .toInt(),
              0);
  }
};

using KsefClientTest = KsefClientTestT<apptest::AppDbTest>;

} // namespace ksefclienttest
