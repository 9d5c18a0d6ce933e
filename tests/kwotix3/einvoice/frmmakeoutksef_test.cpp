// The document-saved dialog sending an issued invoice through the real
// govlink to the KSeF stand-in.
#include "documents/dokksefbase.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/dokloader.h"
#include "docwindows/dokstore.h"
#include "docwindows/ui/frmmakeout.h"
#include "docwindows/ui/vrreportdokform.h"
#include "einvoice/ksefexporter.h"
#include "kwotix3/einvoice/ksefclientfixture.h"
#include "kwotix3/einvoice/testksefdocenv.h"
#include "support/privatekeyring.h"
#include "support/screenshot.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>

namespace {

using namespace ksefclienttest;

// Sends issued invoices to a KSeF service started for each test and compares what the user, the
// database and the service end up with. Issued puts a stored invoice into a window, Send runs the
// dialog over it and gathers the memo at each wait, and AfterSent and Row read the outcome from
// the message boxes and the dokument table. A test starts the service and logs in before it calls
// Issued and then Send.
class MakeOutKsef : public KsefClientTest
{
protected:
  // The windows' settings as they stood, put back for the tests after.
  std::function<TVariableList *()> FKeptDbSettings = TVrReportDokForm::DbSettings();
  void SetUp() override
  {
    KsefClientTest::SetUp();
    // A skip in the base returns only from the base's SetUp, so it has to be asked about here
    // before Module and App are used.
    if (IsSkipped())
      return;
    SetLangTexts(0);
    SetKsefDocEnv(&Env);
    SetAnyDacModule(Module.get());
    SetAppDataModule(App.get());
    SetKsefDocTasks(&K);
    KsefDocExporter() = [](QIODevice &s, TDokument &d) { TKsefExporter().ExportToKsef(&s, d); };
    // The function holds this fixture, so TearDown has to put the earlier one back before the
    // fixture is gone.
    TVrReportDokForm::DbSettings() = [this]() -> TVariableList * { return &Db(); };
  }
  void TearDown() override
  {
    // The window goes first, while the modules and hooks it was working with are still set.
    // TearDown runs after a skip too; FKeptDbSettings was read before SetUp, so putting it back is
    // right then as well.
    W.reset();
    TVrReportDokForm::DbSettings() = FKeptDbSettings;
    KsefDocExporter() = {};
    SetKsefDocTasks(nullptr);
    SetAppDataModule(nullptr);
    SetAnyDacModule(nullptr);
    SetKsefDocEnv(nullptr);
    KsefClientTest::TearDown();
  }
  // An invoice of today for the seller's NIP in a window, issued.
  TDokKSeFBase *Issued()
  {
    // Destroys the window of an earlier call, so a document pointer from that call must not be
    // used afterwards.
    W.reset(TVrReportDokForm::CreateNew(501, -1));
    auto *k = dynamic_cast<TDokKSeFBase *>(W->Dok());
    k->SetManualNum(true);
    k->SetNumer("FV/7/2026");
    k->SetDataWyst(QDate::currentDate());
    k->SetDataSprz(QDate::currentDate());
    k->Sprzedawca().SetName("Sprzedawca Sp. z o.o.");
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
    k->NewGUID();
    // Row looks the document up by its ID, so the invoice needs its row in the database before it
    // is sent.
    TDokStore(C(), App.get()).AddDok(W->DokLoader());
    W->show();
    return k;
  }
  // Sends from the dialog; each wait sees the memo.
  std::unique_ptr<TfrmMakeOut> Send()
  {
    auto dlg = std::make_unique<TfrmMakeOut>(W.get());
    // Set before the action is triggered, or the first wait would be missed. The lambda takes the
    // raw pointer because the local unique_ptr is moved out on return while the dialog stays where
    // it is.
    dlg->Wait = [this, d = dlg.get()](int ms) {
      EXPECT_EQ(ms, 1000);
      Memos << d->mmoKsefDokStatus->toPlainText();
    };
    dlg->show();
    EXPECT_TRUE(dlg->KsefPageShown());
    // The action's handler runs inside this call, so Memos and the message boxes can be compared
    // as soon as Send returns.
    dlg->actSendToKSeF->trigger();
    return dlg;
  }
  QString Row(const char *col)
  {
    // A column name cannot be bound as a parameter, so it is put into the SQL text; pass only
    // literal names here.
    return C()
        .ExecSQLScalar(QString("select %1 from dokument where dok_id = :i").arg(col),
                       {{"i", W->Dok()->ID()}})
        .toString();
  }
  // The dialog's own boxes after the console's "sent" box.
  QStringList AfterSent()
  {
    QStringList t = BoxTexts();
    const qsizetype at = t.indexOf("Dokument został wysłany. Oczekiwanie na numer KSeF.");
    // Without the "sent" box the index is -1: this check fails but the method goes on, and mid(0)
    // returns the whole list.
    EXPECT_GE(at, 0) << t.join("\n").toStdString();
    return t.mid(at + 1);
  }
  kwtest::TTestKsefDocEnv Env;
  std::unique_ptr<TVrReportDokForm> W;
  QStringList Memos;
};

TEST_F(MakeOutKsef, NumberAtTheThirdQuestion)
{
  KW_IN_PRIVATE_KEYRING();
  StartKsef(R"({"invoiceProcessingPolls": 2})");
  PemLogin();
  TDokKSeFBase *d = Issued();
  auto dlg = Send();
  // Two answers say the invoice is still being processed and the third brings the number; with one
  // wait for each question that makes 3 memos.
  EXPECT_EQ(Memos.size(), 3) << Log.join("\n").toStdString();
  for (const QString &m : Memos)
    EXPECT_TRUE(m.endsWith("\nOczekiwanie na numer KSeF")) << m.toStdString();
  // Stops the test without a proper number, since the comparisons of the row with the document
  // below would also hold for two empty texts.
  ASSERT_TRUE(TKsefClient::IsKsefNumber(d->NumerKSeF())) << BoxTexts().join("\n").toStdString();
  EXPECT_EQ(AfterSent(),
            QStringList{"Dokument potwierdzony. Nadano numer KSeF: " + d->NumerKSeF()});
  EXPECT_EQ(Row("ksef_nr"), d->NumerKSeF());
  EXPECT_EQ(Row("ksef_invref"), d->InvoiceRefNum());
  EXPECT_EQ(Row("ksef_sesref"), d->SessionRefNum());
  EXPECT_TRUE(dlg->actPrint->isEnabled());
  kwtest::SaveScreenshot(dlg.get(), "frmmakeout-confirmed");

  // What the service received is the stored blob and the export file, byte for byte.
  const QDir received(Q(Ksef->StateDir() / "received"));
  const QStringList files = received.entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1);
  QFile r(received.filePath(files[0]));
  ASSERT_TRUE(r.open(QIODevice::ReadOnly));
  const QByteArray sent = r.readAll();
  // The blob is kept compressed, so it is inflated before it is compared with the received bytes.
  EXPECT_EQ(
      TDokLoader::ZlibInflate(
          C().ExecSQLScalar("select ksefblob from dokblob where dok_id = :i", {{"i", d->ID()}})
              .toByteArray()),
      sent);
  QFile x(PathTool().LocalAppData() + "export/inv_0000.xml");
  ASSERT_TRUE(x.open(QIODevice::ReadOnly));
  EXPECT_EQ(x.readAll(), sent);
}

TEST_F(MakeOutKsef, NeverConfirmedAndRejected)
{
  KW_IN_PRIVATE_KEYRING();
  StartKsef(R"({"invoiceProcessingPolls": 50})");
  PemLogin();
  TDokKSeFBase *d = Issued();
  auto dlg = Send();
  // The service would go on processing for 50 questions, but the dialog gives up after 4 waits
  // and, as the next check shows, without a further box.
  EXPECT_EQ(Memos.size(), 4);
  for (const QString &m : Memos)
    EXPECT_TRUE(m.endsWith("\nOczekiwanie na numer KSeF")) << m.toStdString();
  EXPECT_EQ(AfterSent(), QStringList{});
  EXPECT_TRUE(dlg->mmoKsefDokStatus->toPlainText().startsWith("Wysłany i niepotwierdzony.\n"))
      << dlg->mmoKsefDokStatus->toPlainText().toStdString();
  EXPECT_TRUE(d->NumerKSeF().isEmpty());
  EXPECT_FALSE(dlg->actPrint->isEnabled());
  // The invoice's reference is in the row even though no number came.
  EXPECT_EQ(Row("ksef_invref"), d->InvoiceRefNum());
  kwtest::SaveScreenshot(dlg.get(), "frmmakeout-waiting");

  // Another invoice the service rejects.
  Scenario(R"({"rejectInvoices": "Brak elementu P_2"})");
  // AfterSent starts from the first "sent" box it finds, so the boxes of the first send have to
  // go. Memos is emptied for the same reason: it would hold 4 + 1 = 5 texts.
  Boxes->Shown.clear();
  Memos.clear();
  Issued();
  auto bad = Send();
  // A rejection ends the asking at once, after a single wait.
  EXPECT_EQ(Memos.size(), 1);
  EXPECT_EQ(AfterSent(), QStringList{"Negatywne potwierdzenie wysyłki. Kod błędu: 450"});
  EXPECT_TRUE(bad->mmoKsefDokStatus->toPlainText().startsWith(
      "Wysłany ale nie uzyskał potwierdzenia (zawiera błąd).\nStatus: 450 Błąd weryfikacji "
      "semantyki dokumentu faktury\nSzczegóły: [\"Brak elementu P_2\"]"))
      << bad->mmoKsefDokStatus->toPlainText().toStdString();
}

} // namespace
