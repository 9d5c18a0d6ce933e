// "Wyślij dokument" driven offscreen against the SMTP stand-in
// (tests/standins/smtp.py, aiosmtpd with its own test CA). What the server
// received is compared with "message.eml" byte for byte and read back with
// Python's email package, an independent MIME reader.
#include "core/appdatamodule.h"
#include "core/pathtool.h"
#include "core/settings.h"
#include "core/variablelist.h"
#include "printing/mailmessage.h"
#include "printing/ui/frmsendmail.h"
#include "printlayoutfixture.h"
#include "sendmailfixture.h"
#include "shell/appstartup.h"
#include "shell/ui/customfrmdok.h"
#include "shell/ui/frmprogress.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"
#include "support/standin.h"
#include "support/testenv.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace {

using namespace printtest;
using namespace sendmailtest;

// Used where a QString goes into a gtest message, which takes a UTF-8 std::string.
std::string Str(const QString &s)
{
  return s.toStdString();
}

// Joins a started program with its database, a document window holding invoice 501 and the send
// dialog. A test changes settings through Db(), points the dialog at a test server with UseServer
// and calls Send. The outcome is then read from the returned error text, from Sent, from the
// message boxes in Boxes, from the saved message.eml and from the files left in the temporary
// folder.
class SendMailTest : public PrintLayoutTest
{
public:
  void SetUp() override
  {
    PrintLayoutTest::SetUp();
    // TMPDIR is redirected and the paths read again before the program starts, so that
    // Attachments() sees this test's files and no others. Whether the variable was set is kept
    // apart from its value, because qgetenv gives an empty array for an unset variable as well as
    // for an empty one.
    FHadTmp = qEnvironmentVariableIsSet("TMPDIR");
    FOldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(Tmp.path().string()));
    PathTool().RefreshPaths();
    S = std::make_unique<TAppStartup>();
    ASSERT_TRUE(S->OpenDatabase());
    // The program keeps a pointer to this fixture's member, so TearDown has to take it back before
    // the member is destroyed.
    SetProgramSettings(&Settings);
    Db().SetString("MailFromName", "Pracownia Łąka");
    Db().SetString("MailFromAddr", "biuro@lipowa.example");
    Db().SetString("MailSMTPHost", "127.0.0.1");
    // False does not mean an unencrypted session: with it the STARTTLS test still finds "tls":
    // true in the server's journal. True asks for TLS from the first byte.
    Db().SetBoolean("MailSMTPUseTLS", false);
    Db().SetString("MailSMTPUser", "");
    auto d = Invoice(501);
    d->SetNumer("FV 7/2026");
    d->SetID(7);
    // The tab and the doubled spaces must not reach the form, which is expected to show "Hurtownia
    // Dębowa S.A.".
    d->Nabywca().SetName("Hurtownia\t Dębowa  S.A.");
    d->Nabywca().SetEmail("zakupy@debowa.example");
    // With this option on the document has no original/copy mark, so a PLN invoice prints in mode
    // 3 and the choice of marks in the dialog is disabled.
    d->Stngs().SetBoolean("DokOrigCopyOff2013", true);
    Win = std::make_unique<TMailFrmDok>(std::move(d));
    Dlg = std::make_unique<TfrmSendMail>();
    Dlg->DbSettings = [this] { return &Db(); };
  }
  void TearDown() override
  {
    // The dialog goes before the startup object, because its DbSettings function reaches the
    // database settings through S.
    Dlg.reset();
    SetProgramSettings(nullptr);
    S.reset();
    if (FHadTmp)
      qputenv("TMPDIR", FOldTmp);
    else
      qunsetenv("TMPDIR");
    // Has to follow the restoring of TMPDIR; read earlier, the paths would still lead to this
    // test's folder.
    PathTool().RefreshPaths();
    PrintLayoutTest::TearDown();
  }
  TVariableList &Db() { return *S->Settings().DbMain(); }
  // The cast is not checked at run time: it relies on the window still holding the invoice that
  // SetUp moved into it.
  TDokSprzedazy &Doc() { return *static_cast<TDokSprzedazy *>(Win->Dok()); }
  // Call it after the server has started, since the port is known only then. It also hands the
  // dialog the server's own CA, without which the certificate is refused. Leaving tls false
  // selects STARTTLS, true selects implicit TLS.
  void UseServer(kwtest::StandIn &server, bool tls = false)
  {
    Db().SetInteger("MailSMTPPort", server.Port());
    Db().SetBoolean("MailSMTPUseTLS", tls);
    Dlg->CaFile = QString::fromStdString(server.CaFile());
  }
  void Login(const QString &user, const QString &password)
  {
    Db().SetString("MailSMTPUser", user);
    Db().SetString("MailSMTPPass", password);
  }
  // Runs the exchange; Edit changes the form before "&Wyślij" is pressed.
  // The error text when it raised, else empty.
  QString Send(const std::function<void(TfrmSendMail &)> &Edit = {})
  {
    return RunSendMail(*Dlg, *Win, Sent, Edit);
  }
  // Printed files still lying in the temporary folder. The tests expect none after a delivery, a
  // refusal or a cancel, which is how they check that the attachment is removed on each of these
  // ways out.
  QStringList Attachments() const
  {
    return QDir(PathTool().Temp()).entryList({"*.pdf", "*.html"}, QDir::Files);
  }
  // A file that cannot be opened gives an empty array, so a comparison with what the server
  // received then fails instead of passing unnoticed.
  QByteArray SavedEml() const
  {
    QFile f(PathTool().LocalAppData() + "message.eml");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Looks for a part of the text in the boxes gathered so far. A test that sends several times and
  // asks about one sending has to clear Boxes.Shown in between, or a box from an earlier round
  // answers.
  bool Told(const QString &text) const
  {
    for (const auto &b : Boxes.Shown)
      if (b.Msg.contains(text))
        return true;
    return false;
  }
  // The message as Python's email package reads it: headers decoded, the
  // attachment's name and bytes (hex), the text.
  std::string Parsed(const std::filesystem::path &file)
  {
    // Each value is printed on one line, with the line breaks of the body turned into "|", so a
    // test can search for "name=value" and the line end. A header that is absent prints as an
    // empty value: "Bcc=" followed by a line end means there is no hidden recipient.
    const char *script =
        "import sys, email, email.policy\n"
        "m = email.message_from_binary_file(open(sys.argv[1],'rb'), policy=email.policy.default)\n"
        "for h in ('From','To','Cc','Bcc','Subject','X-Mailer','Disposition-Notification-To'):\n"
        "  print(h + '=' + str(m.get(h, '')))\n"
        "for p in m.iter_parts():\n"
        "  if p.get_content_disposition() == 'attachment':\n"
        "    print('file=' + p.get_filename())\n"
        "    print('type=' + p.get_content_type())\n"
        "    print('bytes=' + p.get_payload(decode=True).hex())\n"
        "  else:\n"
        "    print('text=' + p.get_content().replace('\\n', '|'))\n"
        "    print('cte=' + p['Content-Transfer-Encoding'])\n";
    const auto r = kwtest::RunProcess({"/usr/bin/python3", "-c", script, file.string()});
    // A fatal ASSERT cannot stand here, because it returns without a value and this function
    // returns a string. The output is returned even after a failure, and the caller's own checks
    // then fail too.
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return r.Output;
  }

  // Members are built in this order and destroyed in reverse, so the scoped home is in force for
  // as long as the program objects below exist.
  kwtest::ScopedHome Home;
  kwtest::TempDir Tmp;
  QByteArray FOldTmp;
  bool FHadTmp = false;
  std::unique_ptr<TAppStartup> S;
  TSettings Settings{TSettings::DefaultsOnly};
  kwtest::ScriptedMessages Boxes;
  std::unique_ptr<TMailFrmDok> Win;
  std::unique_ptr<TfrmSendMail> Dlg;
  bool Sent = false;
};

// Gives the lower-case hex that Python's bytes.hex() prints, so attachment contents can be
// compared as text. The length ends at the first zero byte, which suits text-like samples only.
std::string Hex(const char *s)
{
  return QByteArray(s).toHex().toStdString();
}

TEST_F(SendMailTest, StartTlsLoginDeliversExactlyTheSavedMessage)
{
  kwtest::StandIn server("smtp.py",
                         {.Tls = true, .ExtraArgs = {"--user", "jan", "--password", "tajne żółw"}});
  UseServer(server);
  // The outer spaces of the stored password have to be dropped, while the inner space and the
  // Polish letters have to arrive unchanged: the server takes "tajne żółw" and nothing else.
  Login("jan", "  tajne żółw ");
  Db().SetBoolean("DefaultDisposNotification", true);
  EXPECT_EQ(Send([](TfrmSendMail &d) {
              d.edtSubject->setText("Faktura FV 7/2026 – Dębowa");
              d.edtToName->setText("Zofia Żak, \"Dębowa\"");
            }),
            "");
  EXPECT_TRUE(Sent);
  EXPECT_TRUE(Told("Dokument został wysłany."));
  const auto journal = server.Journal();
  ASSERT_EQ(journal.size(), 2u) << "the login and the message";
  EXPECT_NE(journal[0].find("\"auth\": \"jan\", \"ok\": true"), std::string::npos) << journal[0];
  EXPECT_NE(journal[1].find("\"rcpt_tos\": [\"zakupy@debowa.example\"]"), std::string::npos);
  // The message entry carries the state of its session, so this shows that the mail itself, and
  // not just the login, went over TLS.
  EXPECT_NE(journal[1].find("\"login\": \"jan\", \"tls\": true"), std::string::npos) << journal[1];

  const std::filesystem::path got = server.StateDir() / "messages" / "1.eml";
  const QByteArray eml = SavedEml();
  // Compared as bytes, so a changed line end or a header added on one side would fail here.
  EXPECT_EQ(eml.toStdString(), kwtest::ReadFile(got)) << "what was kept is what was sent";
  EXPECT_FALSE(eml.contains("tajne")) << "never the password";
  EXPECT_TRUE(eml.contains("\r\nX-Mailer: Kwotix2\r\n"));
  EXPECT_TRUE(eml.contains("\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n"));

  const std::string p = Parsed(got);
  EXPECT_NE(p.find("From=Pracownia Łąka <biuro@lipowa.example>\n"), std::string::npos) << p;
  // The comma and the quotes have to stay inside one display name; taken as a separator, the comma
  // would make two recipients. Python prints such a name in quotes with the inner quotes escaped.
  EXPECT_NE(p.find("To=\"Zofia Żak, \\\"Dębowa\\\"\" <zakupy@debowa.example>\n"), std::string::npos)
      << p;
  EXPECT_NE(p.find("Subject=Faktura FV 7/2026 – Dębowa\n"), std::string::npos);
  EXPECT_NE(p.find("Disposition-Notification-To=Pracownia Łąka <biuro@lipowa.example>\n"),
            std::string::npos);
  EXPECT_NE(p.find("text=W załączeniu przesyłam dokument:|Faktura FV 7/2026\n"), std::string::npos)
      << p;
  // The Polish body travels as plain UTF-8 bytes, without base64 or quoted-printable.
  EXPECT_NE(p.find("cte=8bit"), std::string::npos);
  // A slash cannot stand in a file name: "Faktura FV 7/2026" becomes "Faktura_FV_7-2026.pdf", with
  // a hyphen for the slash and underscores for the spaces.
  EXPECT_NE(p.find("file=Faktura_FV_7-2026.pdf\ntype=application/pdf\nbytes=" + Hex(KPdf)),
            std::string::npos)
      << p;
  EXPECT_TRUE(Attachments().isEmpty()) << Str(Attachments().join(","));
}

// The ways to the server: implicit TLS, a plain session without a login,
// and a login the server cannot take over TLS (never sent).
TEST_F(SendMailTest, TlsModesAndLogins)
{
  {
    // Each block has its own server, which ends with the block, so the port and the CA have to be
    // set again by UseServer.
    kwtest::StandIn server("smtp.py", {.Tls = true, .ExtraArgs = {"--mode", "implicit"}});
    UseServer(server, true);
    EXPECT_EQ(Send(), "");
    const auto j = server.Journal();
    // Without a login the journal holds the message alone; with one, as in the test before, it has
    // two entries.
    ASSERT_EQ(j.size(), 1u);
    EXPECT_NE(j[0].find("\"login\": \"\", \"tls\": true"), std::string::npos) << j[0];
  }
  {
    kwtest::StandIn server("smtp.py", {.Tls = true});
    UseServer(server);
    EXPECT_EQ(Send(), "");
    const auto j = server.Journal();
    ASSERT_EQ(j.size(), 1u) << "no login asked for an empty user name";
    EXPECT_NE(j[0].find("\"login\": \"\""), std::string::npos) << j[0];
  }
  {
    kwtest::StandIn server(
        "smtp.py", {.ExtraArgs = {"--mode", "plain", "--user", "jan", "--password", "tajne"}});
    UseServer(server);
    Login("jan", "tajne");
    // The server in plain mode offers no encryption, so the sending stops before the login. The
    // text therefore comes from the program, which tells the user that the password stayed here.
    const QString e = Send();
    EXPECT_TRUE(e.contains("STARTTLS") && e.contains("Hasło nie zostało wysłane")) << Str(e);
    EXPECT_TRUE(server.Journal().empty()) << "no login, no message";
  }
  {
    // A server certificate nobody vouches for.
    kwtest::StandIn server("smtp.py", {.Tls = true});
    UseServer(server);
    // Has to come after UseServer, which sets the file. Without the CA the handshake ends before
    // the login still stored from the block above could be sent.
    Dlg->CaFile.clear();
    const QString e = Send();
    EXPECT_TRUE(e.contains("certyfikatu")) << Str(e);
    EXPECT_TRUE(server.Journal().empty());
  }
  EXPECT_TRUE(Attachments().isEmpty());
}

TEST_F(SendMailTest, ARefusedRecipientGivesTheServersText)
{
  kwtest::StandIn server("smtp.py",
                         {.Tls = true, .ExtraArgs = {"--refuse", "zakupy@debowa.example"}});
  UseServer(server);
  const QString e = Send();
  // The lead text is the program's; the code and the sentence after it are the server's reply,
  // with its Polish name for the mailbox kept.
  EXPECT_TRUE(e.startsWith("Błąd w czasie wysyłania wiadomości. Treść błędu:\r\n550 5.1.1 "
                           "Skrzynka <zakupy@debowa.example> nie istnieje"))
      << Str(e);
  EXPECT_FALSE(Told("Dokument został wysłany."));
  // The progress window is reached through FrmProgress() and not through the dialog, so that an
  // error also takes it off the screen is checked separately.
  EXPECT_FALSE(FrmProgress().isVisible());
  EXPECT_TRUE(Attachments().isEmpty());
}

// A server that turns the client away at its greeting or refuses the
// message once it has it (in ASCII, as SMTP replies are): the box is Polish
// and gives the server's reply; libcurl's own English stays out of it.
TEST_F(SendMailTest, AServersRefusalIsToldInPolishWithItsReply)
{
  // One kind of refusal: the switches that make the test server refuse, and the complete error
  // text expected. The text is compared as a whole, so even a word added after the server's reply
  // fails the case.
  struct TCase
  {
    const char *Name;
    std::vector<std::string> Args;
    QString Told;
  };
  // The two cases fail at different stages and so have different lead texts. A refused greeting is
  // reported as a failed connection and names the host; a refused message is reported as an error
  // of sending.
  const TCase cases[] = {
      {"greeting",
       {"--mode", "plain", "--refuse-greeting",
        "554 5.7.1 Adres klienta jest na liscie zablokowanych"},
       "Nie można połączyć się z serwerem poczty 127.0.0.1. Odpowiedź serwera: 554 5.7.1 "
       "Adres klienta jest na liscie zablokowanych"},
      {"message",
       {"--refuse-data", "554 5.6.0 Wiadomosc odrzucona: niedozwolony zalacznik"},
       "Błąd w czasie wysyłania wiadomości. Treść błędu:\r\n554 5.6.0 Wiadomosc odrzucona: "
       "niedozwolony zalacznik"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    kwtest::StandIn server("smtp.py", {.Tls = true, .ExtraArgs = c.Args});
    UseServer(server);
    const QString e = Send();
    EXPECT_EQ(e, c.Told);
    // Words found in libcurl's messages, such as "Weird server reply". The Polish "serwerem" is
    // spelt with a "w" and does not match "server".
    for (const char *english : {"Weird", "server", "response", "failed"})
      EXPECT_FALSE(e.contains(QLatin1String(english), Qt::CaseInsensitive)) << english;
    EXPECT_FALSE(Told("Dokument został wysłany."));
    EXPECT_TRUE(Attachments().isEmpty());
  }
}

TEST_F(SendMailTest, CancelStopsTheTransfer)
{
  // The server holds back its answer, so the transfer is still waiting when the button is pressed.
  kwtest::StandIn server("smtp.py", {.Tls = true, .ExtraArgs = {"--stall-mail", "8"}});
  UseServer(server);
  QTimer press;
  press.setInterval(50);
  // Send does not return before the exchange ends, so the click has to come from a timer served
  // while it waits. Every 50 ms it looks at the progress window and clicks only when the text says
  // that sending is under way; a click at an earlier stage would test something else.
  QObject::connect(&press, &QTimer::timeout, [&] {
    if (FrmProgress().isVisible() && FrmProgress().lblInfo->text() == "Trwa wysyłanie")
      FrmProgress().btnCancel->click();
  });
  press.start();
  QElapsedTimer t;
  t.start();
  const QString e = Send();
  EXPECT_TRUE(e.contains("przerwane")) << Str(e);
  EXPECT_LT(t.elapsed(), 5000) << "well before the server's answer";
  EXPECT_TRUE(server.Journal().empty());
  EXPECT_TRUE(Attachments().isEmpty());
}

// A port an older program or a hand-edited settings file stored: none of
// them reaches a connection (one past 65535 would be the server's port
// modulo 65536), and the setting is named; the port stored as text is used.
TEST_F(SendMailTest, AStoredPortNoPortStopsTheSendingNamingTheSetting)
{
  // A server really listens on the proper port, so an empty journal below means that the port was
  // refused and not merely that nobody answered.
  kwtest::StandIn server("smtp.py", {.Tls = true});
  UseServer(server);
  const QString told =
      "Ustawienie \"Numer portu serwera SMTP\" ma wartość \"%1\", a numer portu to liczba "
      "całkowita od 1 do 65535 (zwykle 587 lub 465). Popraw je w ustawieniach programu (zakładka "
      "Poczta). Wiadomość nie została wysłana.";
  // If the port were 40000, this would be 105536, which cut to 16 bits is 40000 again. A sending
  // that skipped the range check would thus reach the server and show in its journal.
  const QString past = QString::number(server.Port() + 65536);
  const struct
  {
    // Store writes the setting as a number or as text, since both forms can be found in stored
    // settings; Shown is the value as the message has to quote it.
    std::function<void()> Store;
    QString Shown;
  } cases[] = {
      {[&] { Db().SetInteger("MailSMTPPort", 0); }, "0"},
      {[&] { Db().SetInteger("MailSMTPPort", -1); }, "-1"},
      {[&] { Db().SetInteger("MailSMTPPort", server.Port() + 65536); }, past},
      {[&] { Db().SetString("MailSMTPPort", "70000"); }, "70000"},
      {[&] { Db().SetString("MailSMTPPort", "587 lub 465"); }, "587 lub 465"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(Str(c.Shown));
    // Boxes gather over the rounds, so they are cleared for Told to speak of this round alone.
    Boxes.Shown.clear();
    c.Store();
    EXPECT_EQ(Send(), told.arg(c.Shown));
    EXPECT_FALSE(Sent);
    EXPECT_FALSE(Told("Dokument został wysłany."));
    EXPECT_TRUE(server.Journal().empty());
    EXPECT_TRUE(Attachments().isEmpty());
  }
  // Text with spaces round it is still a valid port. This sending comes last, so the single
  // journal entry at the end also shows that the five refused ones left nothing on the server.
  Db().SetString("MailSMTPPort", " " + QString::number(server.Port()) + " ");
  EXPECT_EQ(Send(), "");
  EXPECT_TRUE(Sent);
  EXPECT_EQ(server.Journal().size(), 1u);
}

// Addresses that could carry header lines are refused in the window; a
// subject with a line break is encoded, not split into a header.
TEST_F(SendMailTest, HeaderInjectionIsRefusedOrEncoded)
{
  Db().SetInteger("MailSMTPPort", 9); // nothing is sent in these cases
  bool stayed = false;
  QString e = Send([&](TfrmSendMail &d) {
    d.edtTo->setText("ktos@debowa.example\r\nBcc: obcy@zly.example");
    d.btnOK->click();
    // After the refused address the window must still be open with the focus on that field. The
    // step then closes it itself, because the address would not pass OK.
    stayed = d.isVisible() && d.focusWidget() == d.edtTo;
    d.reject();
  });
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(Told("Niepoprawny adres e-mail"));
  EXPECT_FALSE(Sent);

  // Two at signs, no at sign, and an angle bracket that would close the address and open a second
  // one.
  for (const char *bad : {"a@b@c.example", "bez-malpy.example", "a@b.example>,<c@d.example"})
    EXPECT_FALSE(IsSendableAddress(bad)) << bad;
  // Spaces at the ends are tolerated, and a dot or a plus before the at sign is ordinary.
  EXPECT_TRUE(IsSendableAddress("  jan.kowalski+faktury@debowa.example "));

  // Built directly, past the window and its checks, because Build itself has to keep line breaks
  // in a name or a subject from starting a header.
  TMailMessage m;
  m.From = {"Nadawca\r\nBcc: x@y.example", "biuro@lipowa.example"};
  m.To << TMailAddress{"", "zakupy@debowa.example"};
  m.Subject = "Faktura\r\nBcc: obcy@zly.example";
  m.AttachmentName = "Faktura łąka.pdf";
  m.AttachmentType = "application/pdf";
  m.AttachmentData = KPdf;
  // The time, its zone (3600 seconds east of UTC) and the message id are passed in, so the headers
  // can be compared literally: 09:05:07 with +0100.
  const QByteArray bytes =
      m.Build(QDateTime(QDate(2026, 3, 10), QTime(9, 5, 7), QTimeZone(3600)), "<1@lipowa.example>");
  kwtest::WriteFile(Tmp.path() / "inj.eml", bytes.toStdString());
  const std::string p = Parsed(Tmp.path() / "inj.eml");
  // The reader finds no Bcc, although both the sender's name and the subject carry one after a
  // line break.
  EXPECT_NE(p.find("Bcc=\n"), std::string::npos) << p;
  EXPECT_NE(p.find("file=Faktura łąka.pdf\n"), std::string::npos) << p;
  EXPECT_TRUE(bytes.contains("\r\nDate: Tue, 10 Mar 2026 09:05:07 +0100\r\n"));
  EXPECT_TRUE(bytes.contains("\r\nMessage-ID: <1@lipowa.example>\r\n"));
  // In UTF-8 "ł" is C5 82 and "ą" is C4 85, so "łąka" turns into %C5%82%C4%85ka and the space into
  // %20.
  EXPECT_TRUE(bytes.contains("filename*0*=UTF-8''Faktura%20%C5%82%C4%85ka.pdf"));
  // An address, unlike a name or a subject, cannot be carried as an encoded word, so Build throws
  // instead of encoding it.
  m.To[0].Address = "zakupy@debowa.example\nBcc: x@y.example";
  EXPECT_THROW(m.Build(QDateTime::currentDateTime(), "<2@x>"), std::exception);
}

// A reader may decode each encoded word alone: none may end inside a letter.
TEST(MailSubject, EachEncodedWordIsWholeUtf8)
{
  const QString subject = "Faktura 7/2026: zażółć gęślą jaźń, łąka, źdźbło, Żółw i ćmy!";
  // The 60 characters take at least 60 bytes in UTF-8 and so at least 80 in Base64. RFC 2047
  // allows an encoded word 75 characters, so the subject has to be split, which is the case under
  // test.
  ASSERT_EQ(subject.size(), 60);
  const QByteArray header = EncodeHeaderWords(subject);
  const QRegularExpression word("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?=");
  QByteArray joined;
  int words = 0;
  for (auto it = word.globalMatch(QString::fromLatin1(header)); it.hasNext(); ++words) {
    const QByteArray bytes = QByteArray::fromBase64(it.next().captured(1).toLatin1());
    // A new stateless decoder for each word: one that kept its state would hold back half a letter
    // and complete it from the next word. If "ż" (C5 BC) were cut after C5, this one reports it.
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = strict(bytes);
    EXPECT_FALSE(strict.hasError() || text.contains(QChar::ReplacementCharacter))
        << bytes.toHex().toStdString();
    joined += bytes;
  }
  EXPECT_GE(words, 2);
  // The joined bytes give back the subject, so nothing is lost or doubled where one word ends and
  // the next begins.
  EXPECT_EQ(QString::fromUtf8(joined), subject);
}

TEST_F(SendMailTest, FormFillsFromTheDocumentAndRemembersOnOk)
{
  // The connection to port 9 is expected to fail, so this also shows that the choices are
  // remembered on OK even when the mail does not go.
  Db().SetInteger("MailSMTPPort", 9);
  Db().SetString("DefaultSendCCMailAddress", "ksiegowosc@lipowa.example");
  Db().SetString("DefaultSendAttachmentFormat", "HTML");
  QString to, name, subject, body, copy;
  // Both start as true, so the false expected later can come only from the form.
  bool copyEnabled = true, marksEnabled = true;
  QString err = Send([&](TfrmSendMail &d) {
    to = d.edtTo->text();
    name = d.edtToName->text();
    subject = d.edtSubject->text();
    body = d.mmoBody->toPlainText();
    copy = d.edtCopyTo->text();
    copyEnabled = d.edtCopyTo->isEnabled();
    marksEnabled = d.rdgOrigCopy->isEnabled();
    // Button 1 is HTML and button 0 is PDF: the stored "HTML" has to show as 1, and the choice of
    // 0 further down has to be stored as "PDF".
    EXPECT_EQ(d.FileFormats->checkedId(), 1);
    d.resize(560, 520);
    kwtest::SaveScreenshot(&d, "sendmail-form");
    d.edtTo->clear();
    // This press is refused for the empty address; the OK that really closes the window comes from
    // Send after this step.
    d.btnOK->click();
    EXPECT_TRUE(d.isVisible()) << "no address: the window stays";
    EXPECT_EQ(d.focusWidget(), d.edtTo);
    d.edtTo->setText("nowy@debowa.example");
    d.edtCopyTo->setText("ktos@inny.example"); // typed, but "Kopia do:" left cleared
    d.FileFormats->button(0)->setChecked(true);
  });
  EXPECT_EQ(to, "zakupy@debowa.example");
  EXPECT_EQ(name, "Hurtownia Dębowa S.A.");
  EXPECT_EQ(subject, "Faktura FV 7/2026");
  EXPECT_EQ(body, "W załączeniu przesyłam dokument:\nFaktura FV 7/2026");
  EXPECT_EQ(copy, "ksiegowosc@lipowa.example");
  EXPECT_FALSE(copyEnabled);
  EXPECT_FALSE(marksEnabled) << "no original/copy mark on this document";
  EXPECT_TRUE(Told("Nie podano adresu email odbiorcy."));
  EXPECT_FALSE(err.isEmpty()) << "port 9: the connection fails";
  EXPECT_EQ(Db().GetString("DefaultSendAttachmentFormat"), "PDF");
  // The address typed without its tick is not remembered either, so the stored default survives.
  EXPECT_EQ(Db().GetString("DefaultSendCCMailAddress"), "ksiegowosc@lipowa.example");
  EXPECT_TRUE(Dlg->Message().Cc.isEmpty()) << "a cleared copy is not sent";
  // A single print, in mode 3: the press refused for the missing address did not print the
  // document.
  EXPECT_EQ(Win->Modes, std::vector<int>{3});
  EXPECT_TRUE(Attachments().isEmpty());
}

// A sending left as shown keeps the remembered choices as stored: one never
// made stays unmade and a print mode past the list stays, however the form
// shows them; the choice then changed is remembered.
TEST_F(SendMailTest, AnUntouchedSendingKeepsTheRememberedChoices)
{
  Db().SetInteger("MailSMTPPort", 9);
  // Lies beyond the modes the form offers, so the form cannot show it as it is and could easily
  // write back another value.
  Db().SetInteger("DefaultSendPrintMode", 7);
  for (const char *n : {"DefaultSendAttachmentFormat", "DefaultDisposNotification",
                        "DefaultSendDisableCurrencyConvert"})
    Db().Delete(QLatin1String(n));
  // An absent key and an empty one both read as "(none)", which tells a choice never made from one
  // stored with its default value.
  auto stored = [this](const char *n) {
    const QString k = QLatin1String(n);
    return Db().Exists(k) && !Db().IsEmpty(k) ? Db().GetString(k) : QStringLiteral("(none)");
  };
  // The second round opens the form on what the first one left, so a default written back by the
  // first showing would be seen here as well.
  for (int round = 0; round < 2; ++round) {
    Send();
    EXPECT_EQ(stored("DefaultSendPrintMode"), "7") << round;
    EXPECT_EQ(stored("DefaultSendAttachmentFormat"), "(none)") << round;
    EXPECT_EQ(stored("DefaultDisposNotification"), "(none)") << round;
    EXPECT_EQ(stored("DefaultSendDisableCurrencyConvert"), "(none)") << round;
  }
  // Only the choice that was touched is written: the format becomes HTML while the print mode
  // stays 7.
  Send([](TfrmSendMail &d) { d.FileFormats->button(1)->setChecked(true); });
  EXPECT_EQ(stored("DefaultSendAttachmentFormat"), "HTML");
  EXPECT_EQ(stored("DefaultSendPrintMode"), "7");
}

// The contractor's stored address: asked to store or replace only for a
// buyer the database knows.
TEST_F(SendMailTest, ContractorAddressQuestions)
{
  Db().SetInteger("MailSMTPPort", 9);
  TAppDataModule &app = *AppDataModule();
  TAppKontrahent k{-1, "Hurtownia Dębowa S.A.", "ul. Dębowa 9", "PL", "7740001454", Currency()};
  const qint64 id = app.AddKontrahent(k);
  ASSERT_GT(id, 0);
  // A Buyer of -1 is one the database does not know. An empty Question means that nothing may be
  // asked, and After is the address expected in the contractor's data when the buyer is known.
  struct Case
  {
    qint64 Buyer;
    QString Stored, Typed, Question, After;
  };
  const Case cases[] = {
      {-1, "", "a@debowa.example", "", ""},
      {id, "", "a@debowa.example", "Czy zapamiętać wpisany adres e-mail odbiorcy",
       "a@debowa.example"},
      {id, "a@debowa.example", "a@debowa.example", "", "a@debowa.example"},
      {id, "a@debowa.example", "b@debowa.example",
       "Czy zaktualizować adres e-mail w danych kontrahenta? Poprzedni adres to: a@debowa.example",
       "b@debowa.example"},
  };
  for (const Case &c : cases) {
    app.SetKontrahentEmail(id, c.Stored);
    Doc().Nabywca().SetID(int(c.Buyer));
    Boxes.Shown.clear();
    // The answer is queued only where a question is due, so no unused answer is carried into the
    // next round.
    if (!c.Question.isEmpty())
      Boxes.Push(mrYes, true);
    // The sending itself fails on port 9, but the question comes before the connection, so its
    // result can be checked all the same.
    Send([&](TfrmSendMail &d) { d.edtTo->setText(c.Typed); });
    const bool asked = !Boxes.Shown.empty() && Boxes.Shown[0].Msg.startsWith("Czy");
    EXPECT_EQ(asked, !c.Question.isEmpty()) << Str(c.Typed);
    if (asked) {
      EXPECT_EQ(Boxes.Shown[0].Msg.left(c.Question.size()), c.Question);
    }
    // With an unknown buyer the contractor keeps his stored address, although the buyer's name is
    // the same as his apart from the spacing.
    EXPECT_EQ(app.GetKontrahentEmail(id), c.Buyer > 0 ? c.After : c.Stored);
  }
}

// An address longer than the contractor's column holds: told, not asked,
// not remembered, and the mail sent all the same.
TEST_F(SendMailTest, AddressesAreRememberedOnlyWhenTheyFit)
{
  kwtest::StandIn server("smtp.py", {.Tls = true});
  UseServer(server);
  ExpectAddressesRememberedByLength(*Dlg, *Win, Boxes, server);
}

// Remembering the typed address fails otherwise than by its length (here a
// trigger refuses every change of the contractor): the user is told, the
// contractor keeps his address, and the mail still goes.
TEST_F(SendMailTest, AFailedRememberingOfTheAddressIsToldAndTheMailStillGoes)
{
  kwtest::StandIn server("smtp.py", {.Tls = true});
  UseServer(server);
  TAppDataModule &app = *AppDataModule();
  TAppKontrahent k{-1, "Hurtownia Dębowa S.A.", "ul. Dębowa 9", "PL", "7740001454", Currency()};
  const qint64 id = app.AddKontrahent(k);
  ASSERT_GT(id, 0);
  // Has to be stored before the trigger exists, which would refuse this update as well.
  app.SetKontrahentEmail(id, "stary@debowa.example");
  Doc().Nabywca().SetID(int(id));
  // SQLite's raise(abort) makes the update fail with the given text, which has to appear in the
  // warning below.
  S->Module().MainADConnection.ExecSQL(
      "create trigger kontr_locked before update on kontrahent begin "
      "select raise(abort, 'kontrahent zablokowany'); end");
  // One answer is enough for the three boxes that follow, because only the first of them is a
  // question.
  Boxes.Push(mrYes, true); // remember it: yes
  EXPECT_EQ(Send([](TfrmSendMail &d) { d.edtTo->setText("nowy@debowa.example"); }), "");
  EXPECT_TRUE(Sent);
  // The order is question, warning, success, so the user learns of the failed update before the
  // mail is reported as sent.
  ASSERT_EQ(Boxes.Shown.size(), 3u);
  EXPECT_TRUE(Boxes.Shown[0].Msg.startsWith("Czy zaktualizować adres e-mail"));
  const QString told = Boxes.Shown[1].Msg;
  EXPECT_EQ(Boxes.Shown[1].DlgType, TMsgDlgType::mtWarning);
  EXPECT_TRUE(told.startsWith("Nie udało się zapamiętać adresu e-mail w danych kontrahenta:\r\n"))
      << told.toStdString();
  EXPECT_TRUE(told.contains("kontrahent zablokowany")) << told.toStdString();
  EXPECT_TRUE(told.endsWith("\r\nWiadomość zostanie wysłana.")) << told.toStdString();
  EXPECT_EQ(Boxes.Shown[2].Msg, "Dokument został wysłany.");
  EXPECT_EQ(app.GetKontrahentEmail(id), "stary@debowa.example");
  const auto journal = server.Journal();
  ASSERT_EQ(journal.size(), 1u) << "the message reached the server";
  EXPECT_NE(journal.back().find("nowy@debowa.example"), std::string::npos) << journal.back();
}

TEST_F(SendMailTest, PrintModesAndPreview)
{
  // PLN without a mark: 3; EUR with a rate and conversion: 4 only when ticked.
  Dlg->Dok = &Doc();
  EXPECT_EQ(Dlg->GetSendPrintMode(), 3);
  Doc().SetWaluta("EUR");
  Doc().SetKurs(C("4.3"));
  Doc().Stngs().SetBoolean("DokCurrEnableConvert", true);
  Dlg->cbxDisableCurrencyConvert->setChecked(true);
  EXPECT_EQ(Dlg->GetSendPrintMode(), 4);
  Dlg->cbxDisableCurrencyConvert->setChecked(false);
  EXPECT_EQ(Dlg->GetSendPrintMode(), 3);
  // With marks the chosen mark.
  Doc().Stngs().SetBoolean("DokOrigCopyOff2013", false);
  // Once the document has marks the mode is the number of the chosen button, here 1, in place of 3
  // or 4.
  Dlg->OrigCopy->button(1)->setChecked(true);
  EXPECT_EQ(Dlg->GetSendPrintMode(), 1);

  // A temporary folder whose name an address would misread.
  const QByteArray savedTmp = qgetenv("TMPDIR");
  kwtest::TempDir odd;
  // In an address "#" would begin a fragment and "%41" would be decoded to "A", so a path glued
  // into a URL without escaping would lead to another file.
  const std::filesystem::path tmp = odd.path() / "a #1 %41 b";
  std::filesystem::create_directories(tmp);
  qputenv("TMPDIR", QByteArray::fromStdString(tmp.string()));
  PathTool().RefreshPaths();
  QList<QUrl> opened;
  // Gathers the addresses in place of opening a viewer, so the test can look at them after the
  // window has closed.
  Dlg->OpenUrl = [&](const QUrl &url) { opened << url; };
  Send([&](TfrmSendMail &d) {
    d.btnPreview->click();
    d.FileFormats->button(1)->setChecked(true);
    d.btnPreview->click();
    d.reject();
  });
  // Put back before the first ASSERT, which on failure leaves the test at once and would skip
  // these lines.
  qputenv("TMPDIR", savedTmp);
  PathTool().RefreshPaths();
  ASSERT_EQ(opened.size(), 2);
  const QString pdf = opened[0].toLocalFile(), html = opened[1].toLocalFile();
  EXPECT_TRUE(QFileInfo(pdf).fileName().startsWith("temp")) << Str(pdf);
  EXPECT_TRUE(pdf.startsWith(QString::fromStdString(tmp.string()) + "/")) << Str(pdf);
  EXPECT_TRUE(opened[0].fragment().isEmpty()) << Str(opened[0].toString());
  // Read after the dialog was rejected, so a preview file has to outlast the window, unlike an
  // attachment.
  EXPECT_EQ(kwtest::ReadFile(pdf.toStdString()), KPdf);
  const std::string page = kwtest::ReadFile(html.toStdString());
  // Searching backwards from position 0 matches at the very beginning only. The page has to open
  // with the UTF-8 byte order mark and then the doctype.
  EXPECT_EQ(page.rfind("\xEF\xBB\xBF<!DOCTYPE HTML", 0), 0u) << page.substr(0, 40);
  EXPECT_NE(page.find("Dębowa"), std::string::npos);
}

} // namespace
