/*
 * Tests the TfrmMakeOut dialog, which sends invoices to KSeF, against an opened database and a
 * scripted service. The fixture starts the application, points the global KSeF hooks at its own
 * fakes, puts an invoice in a form with Issued() and opens the dialog over it with Dialog(). A
 * triggered action then runs through the exporter, TFakeTasks and the replaced Wait hook. The
 * tests compare the controls, the document in memory, its database row, the exported file and the
 * message boxes. Service answers and replies to questions are queued before trigger(), because the
 * whole exchange takes place inside that call.
 */
#include "core/anydacmodule.h"
#include "core/pathtool.h"
#include "documents/dokksefbase.h"
#include "documents/doktypes.h"
#include "documents/ksefdocenv.h"
#include "documents/langtexts.h"
#include "docwindows/dokloader.h"
#include "docwindows/dokstore.h"
#include "docwindows/ksefdoctasks.h"
#include "docwindows/ui/frmmakeout.h"
#include "docwindows/ui/vrreportdokform.h"
#include "kwotix3/einvoice/testksefdocenv.h"
#include "platform/dbconnection.h"
#include "shell/appstartup.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace {

const QString KSes = "20260305-SO-1111111111-2222222222-33";
const QString KInv = "20260305-EE-1111111111-2222222222-33";
const QString KNr = "1234563218-20260305-0123456789AB-CD";

// The console's tasks as a script: what the service answers, in turn.
struct TFakeTasks : IKsefDocTasks
{
  // Accept decides the outcome of TaskSend, which then overwrites Status. Error is left to the
  // test to fill, and the dialog gets it through LastError().
  bool Accept = true;
  QString Status = "ok", Error;
  std::deque<TKsefInvoiceState> Answers;
  QStringList Files;
  int Queries = 0;
  // The path is recorded before the outcome is decided, so an empty Files proves that sending was
  // never reached, while a refused send still leaves its path there. Both reference numbers are
  // set on acceptance only.
  bool TaskSend(TDokKSeFBase &d, const QString &f) override
  {
    Files << f;
    Status = Accept ? "ok" : "error";
    if (Accept) {
      d.SetInvoiceRefNum(KInv);
      d.SetSessionRefNum(KSes);
    }
    return Accept;
  }
  // Each call takes one answer from the front of the queue. An exhausted queue gives a default
  // state instead of failing, and the call is counted in Queries all the same.
  TKsefInvoiceState TaskInvStatus(const QString &, const QString &) override
  {
    ++Queries;
    if (Answers.empty())
      return {};
    TKsefInvoiceState s = Answers.front();
    Answers.pop_front();
    return s;
  }
  bool TaskVerify(const QString &) override { return true; }
  bool LoggedIn = true;
  int Logins = 0;
  // Counts each request for access, so a test can tell a login that failed from one that was never
  // asked for.
  bool TaskEnsureLogin() override
  {
    ++Logins;
    return LoggedIn;
  }
  QString LastStatus() const override { return Status; }
  QString LastError() const override { return Error; }
};

// An answered state with a status code but no KSeF number. The flags say only that the service
// replied about the invoice, so the same helper also serves for a rejection such as 450.
TKsefInvoiceState Waiting(int code)
{
  TKsefInvoiceState s;
  s.Ok = s.Answered = s.HasInvoice = true;
  s.StatusCode = code;
  s.StatusDescription = "Trwa przetwarzanie";
  return s;
}

// The final answer: Waiting(200) completed with the number, hash and date. The date is a day count
// whose fraction is the time of day, so .5 is noon.
TKsefInvoiceState Numbered()
{
  TKsefInvoiceState s = Waiting(200);
  s.StatusDescription = "Sukces";
  s.KsefNumber = KNr;
  s.InvoiceHashURLB64 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123456";
  s.InvoicingDate = 46086.5; // 2026-03-05 12:00
  return s;
}

class MakeOutDialogTest : public kwtest::HomeTest
{
protected:
  // The database has to be open before a form or a store is made. The hooks set here are global
  // and refer to members of this fixture, which is why the destructor must take them back.
  MakeOutDialogTest()
  {
    S = std::make_unique<TAppStartup>();
    EXPECT_TRUE(S->OpenDatabase());
    SetLangTexts(0);
    SetKsefDocEnv(&Env);
    SetKsefDocTasks(&Tasks);
    // The body holds nothing but the document number, so a test can foretell the exported bytes
    // exactly.
    KsefDocExporter() = [](QIODevice &s, TDokument &d) {
      s.write("<Faktura>" + d.Numer().toUtf8() + "</Faktura>");
    };
    TVrReportDokForm::DbSettings() = [this]() -> TVariableList * { return &Db(); };
    PathTool().RefreshPaths();
  }
  // The form goes first, while the settings and the fakes it may still use exist. The hooks are
  // then cleared before the members they point to are destroyed, so that nothing of this fixture
  // leaks into the next test.
  ~MakeOutDialogTest() override
  {
    W.reset();
    KsefDocExporter() = {};
    SetKsefDocTasks(nullptr);
    SetKsefDocEnv(nullptr);
    TVrReportDokForm::DbSettings() = [] { return nullptr; };
  }
  TVariableList &Db() { return *S->Settings().DbMain(); }
  TDbConnection &C() { return S->Module().MainADConnection; }

  // An e-invoice of today in a window, issued (stored) unless told otherwise.
  TDokKSeFBase *Issued(int typ = 501, bool store = true)
  {
    W.reset(TVrReportDokForm::CreateNew(typ, -1));
    auto *d = dynamic_cast<TDokKSeFBase *>(W->Dok());
    // The number is set by hand to keep it predictable: Counter is raised first, so the first
    // document of a test is FV 1/2026.
    d->SetManualNum(true);
    d->SetNumer(QString("FV %1/2026").arg(++Counter));
    d->SetDataWyst(QDate::currentDate());
    d->SetDataSprz(QDate::currentDate());
    d->Sprzedawca().SetName("Firma Sp. z o.o.");
    d->Sprzedawca().SetAddress("ul. Długa 1, Kraków");
    d->Sprzedawca().SetCountryCode("PL");
    d->Sprzedawca().SetNIP("1234563218");
    d->Nabywca().SetName("Nabywca S.A.");
    d->Nabywca().SetAddress("ul. Krótka 2, Poznań");
    d->Nabywca().SetCountryCode("PL");
    d->Nabywca().SetNIP("5260250274");
    // One line of 100.00 net at 23 % (FromParts(0, 2300) is 0.2300), which makes 123.00 gross.
    d->SetFormaPl(1, "przelew");
    d->Towary().NewTowar("S1", "Usługa", "", "", "szt.", "", "", -1, 1, Currency::FromInt(100),
                         false, true, 0, Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(),
                         {}, false);
    W->show();
    if (store) {
      // The GUID is given before AddDok writes the document, and the settlement test below keeps
      // the same order.
      d->NewGUID();
      TDokStore(C(), &S->AppData()).AddDok(W->DokLoader());
    }
    return d;
  }
  // Replaces the dialog's pause with a recorder, so no test really sleeps. Each pause notes its
  // length and the status text shown at that moment, then runs DuringWait if a test has set it.
  // The raw pointer in the lambda is good because the hook belongs to the very dialog it points
  // to.
  std::unique_ptr<TfrmMakeOut> Dialog()
  {
    auto dlg = std::make_unique<TfrmMakeOut>(W.get());
    dlg->Wait = [this, d = dlg.get()](int ms) {
      Waits << ms;
      Memos << d->mmoKsefDokStatus->toPlainText();
      if (DuringWait)
        DuringWait(*d);
    };
    dlg->show();
    return dlg;
  }
  // Reads one column of the current document's row as text, which shows what was stored and not
  // what the object holds. The column name is pasted into the SQL because a name cannot be a bound
  // parameter; the id is bound.
  QString Row(const char *col)
  {
    return C()
        .ExecSQLScalar(QString("select %1 from dokument where dok_id = :i").arg(col),
                       {{"i", W->Dok()->ID()}})
        .toString();
  }
  bool TasksEnabled(TfrmMakeOut &d) { return d.pgcMain->isTabEnabled(1); }

  // Declared first and therefore destroyed last: the form, the messages and the fakes below are
  // gone before the application and its database connection.
  std::unique_ptr<TAppStartup> S;
  kwtest::TTestKsefDocEnv Env;
  TFakeTasks Tasks;
  kwtest::ScriptedMessages Boxes;
  std::unique_ptr<TVrReportDokForm> W;
  QList<int> Waits;
  QStringList Memos;
  std::function<void(TfrmMakeOut &)> DuringWait;
  int Counter = 0;
};

// Which actions a state enables: sendable (KSeF on), reference, "Poza KSeF",
// number, and the box ticked.
TEST_F(MakeOutDialogTest, ActionsFollowTheDocumentsState)
{
  struct TCase
  {
    const char *Name;
    std::function<void(TDokKSeFBase &)> Set;
    bool Tick;
    bool Send, DoNot, Status, Tasks;
  };
  const std::vector<TCase> cases = {
      {"not sent", [](TDokKSeFBase &) {}, false, true, false, false, false},
      {"not sent, box ticked", [](TDokKSeFBase &) {}, true, false, true, false, false},
      {"sent", [](TDokKSeFBase &d) { d.SetInvoiceRefNum(KInv); }, false, false, false, true, false},
      {"sent and numbered",
       [](TDokKSeFBase &d) {
         d.SetInvoiceRefNum(KInv);
         d.SetNumerKSeF(KNr);
       },
       false, false, false, true, true},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // The state is set after Issued() has stored the row, so the expectations rest on the document
    // in memory.
    c.Set(*Issued());
    auto dlg = Dialog();
    EXPECT_TRUE(dlg->KsefPageShown());
    if (c.Tick)
      dlg->cbxDoNotSendToKsef->setChecked(true);
    // The action and its button are checked separately, as a button not tied to its action could
    // stay enabled on its own.
    EXPECT_EQ(dlg->actSendToKSeF->isEnabled(), c.Send);
    EXPECT_EQ(dlg->btnSendToKSeF->isEnabled(), c.Send);
    EXPECT_EQ(dlg->actDoNotSendToKSeF->isEnabled(), c.DoNot);
    EXPECT_EQ(dlg->actKSeFDokStatus->isEnabled(), c.Status);
    EXPECT_EQ(dlg->actPrint->isEnabled(), c.Tasks);
    EXPECT_EQ(dlg->actExportPDF->isEnabled(), c.Tasks);
    // Export to HTML stays off in all four states, even for a numbered invoice.
    EXPECT_FALSE(dlg->actExportHTML->isEnabled());
  }
  // Marked outside KSeF: not sent to KSeF, so no KSeF page; the tasks free.
  Issued()->SetInvoiceRefNum("Poza KSeF");
  auto dlg = Dialog();
  EXPECT_FALSE(dlg->KsefPageShown());
  // Called directly although the KSeF page is hidden: its controls must still describe the blocked
  // state, with the box ticked and locked.
  dlg->RefreshKsefStatus();
  EXPECT_FALSE(dlg->actSendToKSeF->isEnabled());
  EXPECT_FALSE(dlg->actKSeFDokStatus->isEnabled());
  EXPECT_TRUE(dlg->actPrint->isEnabled());
  EXPECT_TRUE(TasksEnabled(*dlg));
  EXPECT_EQ(dlg->mmoKsefDokStatus->toPlainText(), "Nie wysłany\nWysyłka zablokowana");
  EXPECT_TRUE(dlg->cbxDoNotSendToKsef->isChecked());
  EXPECT_FALSE(dlg->cbxDoNotSendToKsef->isEnabled());

  // KSeF off: no KSeF page, every task button on.
  struct : kwtest::TTestKsefDocEnv
  {
    // Only this answer differs; everything else comes from the same test environment as in the
    // other cases.
    bool KsefEnable() const override { return false; }
  } off;
  SetKsefDocEnv(&off);
  Issued();
  auto plain = Dialog();
  EXPECT_FALSE(plain->KsefPageShown());
  EXPECT_TRUE(TasksEnabled(*plain));
  EXPECT_TRUE(plain->actPrint->isEnabled() && plain->actEmail->isEnabled() &&
              plain->actExportPDF->isEnabled());
}

// "Link do faktury w KSeF:" stands over a link, never over nothing.
TEST_F(MakeOutDialogTest, TheLinkCaptionShowsOnlyWithALink)
{
  struct TCase
  {
    const char *Name;
    bool KsefOn;
    std::function<void(TDokKSeFBase &)> Set;
    bool Shown;
  };
  const std::vector<TCase> cases = {
      {"KSeF off", false, [](TDokKSeFBase &) {}, false},
      {"not sent", true, [](TDokKSeFBase &) {}, false},
      {"sent and numbered", true,
       [](TDokKSeFBase &d) {
         d.SetInvoiceRefNum(KInv);
         d.SetNumerKSeF(KNr);
         d.SetInvoiceHash("aGFzaA");
         d.SetInvoicingDate(QDateTime(QDate::currentDate(), QTime(10, 0)));
       },
       true},
  };
  struct : kwtest::TTestKsefDocEnv
  {
    bool KsefEnable() const override { return false; }
  } off;
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // Chosen before Issued(), so that the form and the dialog are both built under the same
    // environment.
    SetKsefDocEnv(c.KsefOn ? static_cast<kwtest::TTestKsefDocEnv *>(&Env) : &off);
    TDokKSeFBase *d = Issued();
    c.Set(*d);
    auto dlg = Dialog();
    // isVisibleTo asks whether the label would show if the tasks page did, so the result does not
    // depend on which tab is current.
    EXPECT_EQ(dlg->lblInvoiceLinkCaption->isVisibleTo(dlg->tshTasks), c.Shown);
    EXPECT_EQ(dlg->lblInvoiceLink->isVisibleTo(dlg->tshTasks), c.Shown);
    if (c.Shown) {
      // Compared with the document's own InvoiceLink(), so this checks what the label carries and
      // not how a link is composed.
      EXPECT_EQ(dlg->lblInvoiceLink->property("link").toString(), d->InvoiceLink());
      // The page must be current for the picture to show the link.
      dlg->pgcMain->setCurrentWidget(dlg->tshTasks);
      kwtest::SaveScreenshot(dlg.get(), "makeout-invoice-link");
    }
  }
}

// Three settings decide whether the box starts ticked: a buyer without a NIP, a buyer outside the
// EU and a buyer outside the country. The tick in turn decides which of the two actions is
// enabled. In the Greek case the country code GR and the number prefix EL differ, and the buyer
// must still count as inside the EU.
TEST_F(MakeOutDialogTest, OutsideKsefDefaults)
{
  struct TCase
  {
    const char *Setting, *Country, *Nip;
    bool Ticked;
  };
  const TCase cases[] = {
      {"KsefDoNotSendNoId", "PL", "", true},
      {"KsefDoNotSendNoId", "PL", "5260250274", false},
      {"KsefDoNotSendOutUE", "US", "123", true},
      {"KsefDoNotSendOutUE", "DE", "DE123456789", false},
      {"KsefDoNotSendOutUE", "PL", "5260250274", false},
      {"KsefDoNotSendOutUE", "GR", "EL123456789", false},
      {"KsefDoNotSendOutCountry", "DE", "DE123456789", true},
      {"KsefDoNotSendOutCountry", "PL", "5260250274", false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::string(c.Setting) + " " + c.Country);
    // Exactly one setting is on in each round. The others are switched off explicitly because the
    // settings live on from one round to the next.
    for (const char *s : {"KsefDoNotSendNoId", "KsefDoNotSendOutUE", "KsefDoNotSendOutCountry"})
      Db().SetBoolean(s, QString(s) == c.Setting);
    // Left unstored, since the buyer is changed only afterwards; the defaults are worked out from
    // the document in memory when the dialog opens.
    TDokKSeFBase *d = Issued(501, false);
    d->Nabywca().SetCountryCode(c.Country);
    d->Nabywca().SetNIP(c.Nip);
    auto dlg = Dialog();
    EXPECT_EQ(dlg->cbxDoNotSendToKsef->isChecked(), c.Ticked);
    EXPECT_EQ(dlg->actSendToKSeF->isEnabled(), !c.Ticked);
    EXPECT_EQ(dlg->actDoNotSendToKSeF->isEnabled(), c.Ticked);
  }
}

// The number comes at the third question; the two "ok" answers before it
// (still processed, no number) do not end the waiting.
TEST_F(MakeOutDialogTest, SendingWaitsForTheNumber)
{
  TDokKSeFBase *d = Issued();
  Tasks.Answers = {Waiting(100), Waiting(150), Numbered()};
  // Neither window closes while the answers are awaited.
  DuringWait = [this](TfrmMakeOut &dlg) {
    // reject() returns nothing, so its failure to close the dialog shows only in the isVisible()
    // check after sending. close() returns false when the window refuses.
    dlg.reject();
    EXPECT_FALSE(dlg.close());
    EXPECT_FALSE(W->close());
  };
  auto dlg = Dialog();
  dlg->actSendToKSeF->trigger();
  // Three answers and three pauses: the dialog waits a second before each question, the first
  // included, and stops as soon as the number arrives.
  EXPECT_EQ(Waits, (QList<int>{1000, 1000, 1000}));
  for (const QString &m : Memos)
    EXPECT_TRUE(m.endsWith("\nOczekiwanie na numer KSeF")) << m.toStdString();
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_TRUE(W->isVisible());
  // The number must reach both the object and its row; the two references were set by TaskSend and
  // have to be stored as well.
  EXPECT_EQ(d->NumerKSeF(), KNr);
  EXPECT_EQ(Row("ksef_nr"), KNr);
  EXPECT_EQ(Row("ksef_invref"), KInv);
  EXPECT_EQ(Row("ksef_sesref"), KSes);
  ASSERT_FALSE(Boxes.Shown.empty());
  EXPECT_EQ(Boxes.Shown.back().Msg, "Dokument potwierdzony. Nadano numer KSeF: " + KNr);
  EXPECT_TRUE(TasksEnabled(*dlg));
  EXPECT_TRUE(dlg->actPrint->isEnabled());
  // The details line is empty because Numbered() gives none, hence the two line breaks after it.
  // Only the beginning is compared, so the text after the date is left open.
  EXPECT_TRUE(dlg->mmoKsefDokStatus->toPlainText().startsWith(
      "Wysłany i potwierdzony.\nStatus: 200 Sukces\nSzczegóły: \n\nNumer KSeF dokumentu: " + KNr +
      "\nSkrót (hash) dokumentu: abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123456\nData fakturowania: "
      "2026-03-05"))
      << dlg->mmoKsefDokStatus->toPlainText().toStdString();

  // The file of the export folder and the stored blob hold the same XML.
  ASSERT_EQ(Tasks.Files.size(), 1);
  EXPECT_EQ(QFileInfo(Tasks.Files[0]).dir().absolutePath() + "/",
            PathTool().LocalAppData() + "export/");
  EXPECT_EQ(QFileInfo(Tasks.Files[0]).fileName(), "inv_0000.xml");
  QFile f(Tasks.Files[0]);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray xml = f.readAll();
  EXPECT_EQ(xml, "<Faktura>" + d->Numer().toUtf8() + "</Faktura>");
  // The blob is kept compressed, so it is inflated before it is compared with the file byte for
  // byte.
  EXPECT_EQ(TDokLoader::ZlibInflate(C().ExecSQLScalar("select ksefblob from dokblob where dok_id "
                                                      "= :i",
                                                      {{"i", d->ID()}})
                                        .toByteArray()),
            xml);
}

// The dialog stops asking after four unfinished answers and shows no message. The invoice then
// counts as sent but unconfirmed: the tasks stay locked and the status action remains, so the user
// can ask again later.
TEST_F(MakeOutDialogTest, NeverConfirmedAndRejected)
{
  Issued();
  Tasks.Answers = {Waiting(100), Waiting(100), Waiting(150), Waiting(150)};
  auto dlg = Dialog();
  dlg->actSendToKSeF->trigger();
  EXPECT_EQ(Waits.size(), 4);
  // The streamed front() is evaluated only if the check fails, that is, when there is a message to
  // show.
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().Msg.toStdString();
  EXPECT_TRUE(dlg->mmoKsefDokStatus->toPlainText().startsWith("Wysłany i niepotwierdzony.\n"));
  EXPECT_FALSE(TasksEnabled(*dlg));
  EXPECT_TRUE(dlg->actKSeFDokStatus->isEnabled());

  // Asked again later: the service has rejected it meanwhile.
  TKsefInvoiceState bad = Waiting(450);
  bad.StatusDescription = "Błąd weryfikacji semantyki dokumentu faktury";
  Tasks.Answers = {bad};
  dlg->actKSeFDokStatus->trigger();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg, "Negatywne potwierdzenie wysyłki. Kod błędu: 450");
  EXPECT_TRUE(dlg->mmoKsefDokStatus->toPlainText().startsWith(
      "Wysłany ale nie uzyskał potwierdzenia (zawiera błąd).\nStatus: 450 Błąd weryfikacji"));
  EXPECT_EQ(Row("status_code"), "450");
}

// A refused send must leave the invoice as if it had never been sent. No reference is kept, the
// status is not asked for, and the send action stays enabled for another try.
TEST_F(MakeOutDialogTest, RefusedSendKeepsNoReferences)
{
  TDokKSeFBase *d = Issued();
  Tasks.Accept = false;
  Tasks.Error = "Błąd walidacji danych wejściowych.";
  auto dlg = Dialog();
  dlg->actSendToKSeF->trigger();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg,
            "Próba wysłania faktury nieudana. Błąd: Błąd walidacji danych wejściowych.");
  EXPECT_TRUE(d->InvoiceRefNum().isEmpty());
  EXPECT_EQ(Tasks.Queries, 0);
  EXPECT_TRUE(dlg->actSendToKSeF->isEnabled());
}

// The missing row is noticed before the export file is written and before the service is called,
// so neither leaves a trace. The folder check also holds if the folder does not exist, because its
// listing is then empty.
TEST_F(MakeOutDialogTest, NoBlobRowStopsBeforeAnythingIsWritten)
{
  TDokKSeFBase *d = Issued();
  // Deleted after Issued() has stored the document, so the document's own row remains and only its
  // blob row is gone.
  C().ExecSQL("delete from dokblob");
  auto dlg = Dialog();
  dlg->actSendToKSeF->trigger();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg,
            "ExportKsefStream: Brak wiersza w tabeli dokblob. Nie można zapisać pliku.");
  EXPECT_TRUE(Tasks.Files.isEmpty());
  EXPECT_TRUE(QDir(PathTool().LocalAppData() + "export").entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(d->InvoiceRefNum().isEmpty());
}

// Confirming the question stores the text "Poza KSeF" where an invoice reference would stand. That
// mark alone frees the tasks and blocks sending, and TaskSend is not called.
TEST_F(MakeOutDialogTest, MarkedOutsideKsefUnlocksPrinting)
{
  Issued();
  auto dlg = Dialog();
  // The box is ticked first, since the action is enabled only with it.
  dlg->cbxDoNotSendToKsef->setChecked(true);
  Boxes.Push(mrYes);
  dlg->actDoNotSendToKSeF->trigger();
  EXPECT_EQ(Boxes.Shown.back().Msg, "Czy ta faktura powinna być poza Krajowym Systemem e-Faktur?");
  EXPECT_EQ(Row("ksef_invref"), "Poza KSeF");
  EXPECT_TRUE(TasksEnabled(*dlg));
  EXPECT_TRUE(dlg->actPrint->isEnabled());
  EXPECT_FALSE(dlg->actSendToKSeF->isEnabled());
  EXPECT_EQ(Tasks.Files.size(), 0);
}

TEST_F(MakeOutDialogTest, StatusWithoutReferencesIsAnError)
{
  TDokKSeFBase *d = Issued();
  // The invoice reference alone enables the status action, but the query needs the session
  // reference too, which is left empty here.
  d->SetInvoiceRefNum(KInv);
  auto dlg = Dialog();
  dlg->actKSeFDokStatus->trigger();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg, "Dokument nie zawiera numerów referencyjnych. Nie można wykonać "
                                "zapytania KSeF.");
  EXPECT_EQ(Tasks.Queries, 0);
}

// Without access the status refresh logs in over the dialog, as sending does,
// and asks nothing when the login fails.
TEST_F(MakeOutDialogTest, StatusRefreshLogsInFirst)
{
  TDokKSeFBase *d = Issued();
  d->SetInvoiceRefNum(KInv);
  d->SetSessionRefNum(KSes);
  auto dlg = Dialog();
  Tasks.LoggedIn = false;
  dlg->actKSeFDokStatus->trigger();
  EXPECT_EQ(Tasks.Logins, 1);
  EXPECT_EQ(Tasks.Queries, 0);
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg,
            "Brak dostępu do KSeF (niezalogowany). Status dokumentu nie został sprawdzony.");

  // Cleared so that the count and the first message below belong to the second refresh alone.
  Boxes.Shown.clear();
  Tasks.LoggedIn = true;
  Tasks.Answers = {Numbered()};
  dlg->actKSeFDokStatus->trigger();
  // Access is ensured at every refresh, the failed one included, which makes two logins for a
  // single query.
  EXPECT_EQ(Tasks.Logins, 2);
  EXPECT_EQ(Tasks.Queries, 1);
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg, QString("Potwierdzono wysyłkę dokumentu. Numer KSeF: ") + KNr);
}

// A settlement stored by an earlier version with an amount left its lines
// no longer give (100.00 net at 23 % less an advance of 23.00 leaves
// 100.00; the body states 50.00) is sent only as recomputed, and stored
// so first: what KSeF gets is what the database holds.
TEST_F(MakeOutDialogTest, AStaleSettlementIsSentOnlyRecomputed)
{
  // The exported body is just the gross total, so the file itself tells which amount was sent.
  KsefDocExporter() = [](QIODevice &s, TDokument &d) {
    s.write(dynamic_cast<TDokKSeFBase &>(d).ObrotBrutto(StawkaWszystkie).ToString().toUtf8());
  };
  auto zal = CreateDokOfClass(*DokTypeClass(651));
  zal->Clear();
  auto *z = dynamic_cast<TDokKSeFBase *>(zal.get());
  z->SetNumer("FZ 1/2026");
  z->Towary().NewTowar("S1", "Usługa", "", "", "szt.", "", "", -1, 1, Currency::FromInt(100), false,
                       true, 0, Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(), {},
                       false);
  z->SetWielkoscZaliczki(Currency::FromInt(23));
  // Not stored yet, because the advance has to be added first: 123.00 gross less 23.00 leaves the
  // 100.00 asserted below.
  TDokKSeFBase *d = Issued(701, false);
  d->AddFakturaZaliczkowa(*z);
  ASSERT_EQ(d->WielkoscZaliczki(), Currency::FromInt(100));
  d->NewGUID();
  TDokStore store(C(), &S->AppData());
  store.AddDok(W->DokLoader());
  // Kept apart because the form, and d with it, is replaced before the id is last used.
  const int id = d->ID();
  QString xml = store.OpenDokXml(id);
  const QRegularExpression left("<WielkoscZaliczki>[^<]*</WielkoscZaliczki>");
  // Without this check a pattern that matched nothing would leave the body unchanged and the test
  // would prove nothing.
  ASSERT_TRUE(xml.contains(left));
  xml.replace(left, "<WielkoscZaliczki>50.00</WielkoscZaliczki>");
  store.WriteDokToBlob(&W->DokLoader(), xml);
  // Opened again from the documents table.
  QByteArray blob = C().ExecSQLScalar("select fileblob from dokblob where dok_id = :i", {{"i", id}})
                        .toByteArray();
  QBuffer buf(&blob);
  ASSERT_TRUE(buf.open(QIODevice::ReadOnly));
  W.reset(TVrReportDokForm::CreateFromStream(buf));
  // The stream gives the document's body; its table row is then applied on top.
  store.UpdateDokDataFromDokRow(*W->Dok(), store.ReadDokRow(id));
  W->show();
  d = dynamic_cast<TDokKSeFBase *>(W->Dok());
  // Loading must keep the stored 50.00 as it is; the correction is offered only at sending.
  ASSERT_EQ(d->WielkoscZaliczki(), Currency::FromInt(50));

  auto dlg = Dialog();
  // Refusing the recomputation cancels the send: no file goes out, the amount stays at 50.00 and
  // the action can be used again.
  Boxes.Push(mrNo);
  dlg->actSendToKSeF->trigger();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_TRUE(Boxes.Shown[0].Msg.startsWith("Faktura rozliczeniowa ma zapisaną kwotę pozostałą "
                                            "do zapłaty 50"))
      << Boxes.Shown[0].Msg.toStdString();
  EXPECT_TRUE(Tasks.Files.isEmpty());
  EXPECT_EQ(d->WielkoscZaliczki(), Currency::FromInt(50));
  EXPECT_TRUE(dlg->actSendToKSeF->isEnabled());

  Boxes.Shown.clear();
  Boxes.Push(mrYes);
  Tasks.Answers = {Numbered()};
  dlg->actSendToKSeF->trigger();
  ASSERT_EQ(Tasks.Files.size(), 1);
  QFile f(Tasks.Files[0]);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(Currency::Parse(QString::fromUtf8(f.readAll())), Currency::FromInt(100));
  // A separate loader reads the stored body afresh, so the 100.00 it finds comes from the database
  // and not from the open form.
  TDokLoader back;
  back.DokFactory = [](int32_t typ) { return CreateDokOfClass(*DokTypeClass(typ)); };
  blob = C().ExecSQLScalar("select fileblob from dokblob where dok_id = :i", {{"i", id}})
             .toByteArray();
  back.OpenFromStream(blob);
  EXPECT_EQ(dynamic_cast<TDokKSeFBase *>(back.Dok())->WielkoscZaliczki(), Currency::FromInt(100));
  EXPECT_EQ(d->NumerKSeF(), KNr);
}

} // namespace
