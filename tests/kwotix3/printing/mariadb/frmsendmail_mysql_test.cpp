// "Wyślij dokument" on the MariaDB server of the test run, whose columns
// refuse a text longer than they hold, with the SMTP stand-in as the server.
#include "core/pathtool.h"
#include "documents/doktypes.h"
#include "kwotix3/printing/sendmailfixture.h"
#include "support/openedmysql.h"

#include <QDir>

#include <memory>

namespace {

using namespace sendmailtest;

class SendMailMySql : public apptest::OpenedMySqlTest
{
protected:
  bool DefaultSettings() const override { return true; }
  bool ProgramDataModule() const override { return true; }
  void SetUp() override
  {
    OpenedMySqlTest::SetUp();
    if (IsSkipped())
      return;
    // The copy "message.eml" goes to the per-user data folder the program makes.
    PathTool().RefreshPaths();
    ASSERT_TRUE(QDir().mkpath(PathTool().LocalAppData()));
    TVariableList &db = *Settings->DbMain();
    db.SetString("MailFromName", "Pracownia Łąka");
    db.SetString("MailFromAddr", "biuro@lipowa.example");
    db.SetString("MailSMTPHost", "127.0.0.1");
    db.SetBoolean("MailSMTPUseTLS", false);
    db.SetString("MailSMTPUser", "");
    auto d = std::unique_ptr<TDokSprzedazy>(
        dynamic_cast<TDokSprzedazy *>(CreateDokOfClass(*DokTypeClass(501)).release()));
    ASSERT_NE(d, nullptr);
    d->Clear();
    d->SetNumer("FV 7/2026");
    d->Nabywca().SetName("Hurtownia Dębowa S.A.");
    Win = std::make_unique<TMailFrmDok>(std::move(d));
    Dlg = std::make_unique<TfrmSendMail>();
    Dlg->DbSettings = [this] { return Settings->DbMain(); };
  }
  void TearDown() override
  {
    Dlg.reset();
    Win.reset();
    OpenedMySqlTest::TearDown();
  }
  kwtest::ScriptedMessages Boxes;
  std::unique_ptr<TMailFrmDok> Win;
  std::unique_ptr<TfrmSendMail> Dlg;
};

// The server refused the 71st character of a remembered address with its
// own English text, and the mail was not sent.
TEST_F(SendMailMySql, AddressesAreRememberedOnlyWhenTheyFitAndTheMailGoes)
{
  kwtest::StandIn server("smtp.py", {.Tls = true});
  Settings->DbMain()->SetInteger("MailSMTPPort", server.Port());
  Dlg->CaFile = QString::fromStdString(server.CaFile());
  ExpectAddressesRememberedByLength(*Dlg, *Win, Boxes, server);
}

// The column counts characters, as the check before it does: 70 of them,
// Polish letters and a character beyond the 16-bit range among them, fit.
TEST_F(SendMailMySql, ARememberedAddressIsCountedInCharacters)
{
  TAppDataModule &app = *AppDataModule();
  TAppKontrahent k{-1, "Łąka sp. z o.o.", "ul. Polna 1", "PL", "7740001454", Currency()};
  const qint64 id = app.AddKontrahent(k);
  ASSERT_GT(id, 0);
  const QString head = QStringLiteral("zażółć.gęślą@") + QString::fromUtf8("\U0001F600");
  const QString tail = QStringLiteral(".łąka.pl");
  const QString fits = head + QString(70 - 13 - 1 - 8, QLatin1Char('x')) + tail;
  ASSERT_EQ(fits.toUcs4().size(), 70);
  ASSERT_NO_THROW(app.SetKontrahentEmail(id, fits));
  EXPECT_EQ(app.GetKontrahentEmail(id), fits);
  const QString over = head + QString(70 - 13 - 1 - 8 + 1, QLatin1Char('x')) + tail;
  try {
    app.SetKontrahentEmail(id, over);
    ADD_FAILURE() << "71 characters stored";
  } catch (const std::exception &e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(
        QString::fromUtf8("może mieć najwyżej 70 znaków, a ma 71 znaków")))
        << e.what();
  }
  EXPECT_EQ(app.GetKontrahentEmail(id), fits);
}

} // namespace
