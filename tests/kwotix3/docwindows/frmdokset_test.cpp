// The header dialog over real document windows of the main window, with the
// program's SQLite database, its dictionaries and the NBP and VIES stand-ins.
#include "core/formatsettings.h"
#include "core/numbertext.h"
#include "core/settings.h"
#include "core/settingsmanager.h"
#include "core/vatcheck.h"
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/doktypes.h"
#include "documents/ksefdocenv.h"
#include "documents/langtexts.h"
#include "docwindows/dokloader.h"
#include "docwindows/dokstore.h"
#include "docwindows/dokxmltext.h"
#include "docwindows/ui/frmdoknumer.h"
#include "docwindows/ui/frmdokset.h"
#include "docwindows/ui/frmdokumenty2.h"
#include "docwindows/ui/vrreportdokform.h"
#include "kwotix3/shell/shelltest.h"
#include "masterdata/formyplatn.h"
#include "masterdata/nbpratesclient.h"
#include "masterdata/ui/frmbanki.h"
#include "masterdata/ui/frmkontrahenci.h"
#include "masterdata/ui/frmkurs.h"
#include "masterdata/ui/frmnumery.h"
#include "masterdata/ui/frmuwagi.h"
#include "masterdata/ui/masterdatawindows.h"
#include "platform/dbdataset.h"
#include "printing/vrreport.h"
#include "support/commitwalk.h"
#include "support/datefield.h"
#include "support/onmodal.h"
#include "support/queuedsteps.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"
#include "support/standin.h"
#include "support/testenv.h"
#include "support/typekeys.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Base fixture: a real main window with its registered windows, and the header dialog
// RegisterDokSet makes for it. A test creates document windows with New, sets values straight on
// the document, loads them into the dialog with OpenDialog, then edits through the widgets and
// compares the document with them. Prepared counts preview rebuilds per window, and Boxes holds
// the messages shown.
class DokSetTest : public kwtest::HomeTest
{
protected:
  void SetUp() override
  {
    // The message hook is set before anything else, so that what the main window says during
    // start-up lands in MainMessages instead of a real box. The windows and the dialog are
    // registered before the start-up is awaited. C() and App() read objects of that start-up, so
    // the tests use them only after this method has returned.
    Main = std::make_unique<TfrmMain>();
    Main->MessageBoxHook = [this](const QString &t, QMessageBox::Icon) { MainMessages << t; };
    RegisterMasterDataWindows(*Main);
    RegisterDokWindows();
    Dlg = RegisterDokSet(*Main);
    kwtest::ShowAndWaitForStartup(*Main);
    Main->resize(1200, 900);
  }
  void TearDown() override
  {
    // Checked first: a step queued with OnModal whose window never opened is still in the queue,
    // and the test must fail for it. The documents are then marked unmodified, so that the main
    // window closes with no changed document left in it. Dlg and the windows go with Main, so
    // nothing may use them after the reset.
    ModalSteps.ExpectNoneLeft();
    for (TCustomFrmDok *d : Main->DocumentWindows())
      if (d->Dok())
        d->Dok()->SetModified(false);
    Main->close();
    Main.reset();
  }
  // Both helpers reach through Main to its start-up, so they are valid only between SetUp and the
  // reset in TearDown. Rows written through C() are not seen by the datasets App() holds until the
  // test calls Refresh on the dataset concerned.
  TDbConnection &C() { return Main->Startup().Module().MainADConnection; }
  TAppDataModule &App() { return Main->Startup().AppData(); }

  // A new document window of the main window; its timer is stopped so every
  // preparation counted comes from the dialog.
  TVrReportDokForm *New(int typ, int grup = -1)
  {
    auto *w = qobject_cast<TVrReportDokForm *>(Main->CreateFrmDok(typ, grup));
    EXPECT_NE(w, nullptr);
    // With the window's own timer stopped, a rebuild left for later does not happen during the
    // test. OnBeginDoc runs when the report starts being prepared, so each run adds one to this
    // window's entry. The map creates a missing entry as 0, which is why a test may clear Prepared
    // and read Prepared[w] straight away.
    w->tmrDok->stop();
    w->vrReport1->OnBeginDoc = [this, w] { ++Prepared[w]; };
    return w;
  }
  void Activate(TVrReportDokForm *w)
  {
    // The document form sits inside a QMdiSubWindow, so its parent widget is what the MDI area has
    // to be given. The tests read Dlg->Dok directly after this call, without running the event
    // loop, and so rely on the dialog following the activation at once.
    Main->findChild<QMdiArea *>()->setActiveSubWindow(
        qobject_cast<QMdiSubWindow *>(w->parentWidget()));
  }
  void OpenDialog(TVrReportDokForm *w)
  {
    // The window is activated first because the dialog loads the document of the active window,
    // not of the window whose action was triggered. Calling it again reopens a closed dialog or
    // reloads an open one, which is how tests bring in values they have set on the document
    // directly.
    Activate(w);
    w->actOgolne->trigger();
  }
  kwtest::QueuedSteps ModalSteps;
  // Runs work on the next modal window of a class, then closes it.
  template <class W> void OnModal(std::function<void(W *)> work)
  {
    // The step has to be queued before the action that opens the window is triggered, because a
    // modal window keeps that call from returning until it is closed. Work queued and never
    // reached is reported by ExpectNoneLeft in TearDown.
    kwtest::OnModal<W>(ModalSteps, std::move(work));
  }

  std::unique_ptr<TfrmMain> Main;
  // Not owned here: the dialog's parent is the main window, which destroys it. The pointer is the
  // same for the whole test, closed or shown, so a test can close the dialog and go on reading its
  // widgets.
  TfrmDokSet *Dlg = nullptr;
  // Collects the message dialogs in the order they were shown. It is not emptied between the steps
  // of a test, so a test that counts messages clears Shown just before the step it looks at.
  kwtest::ScriptedMessages Boxes;
  QStringList MainMessages;
  // Rebuilds of the preview by document window, counted from the last clear. Opening the dialog
  // may rebuild as well, so a test clears the map after OpenDialog and before the edit it
  // measures.
  std::map<TVrReportDokForm *, int> Prepared;
};

TEST_F(DokSetTest, FollowsTheActiveWindowAndClosesWithTheLast)
{
  // The two documents differ in their place of issue, so the text in the field tells which one the
  // dialog has loaded, next to the check of the Dok pointer.
  TVrReportDokForm *a = New(501);
  TVrReportDokForm *b = New(501);
  a->Sales()->SetMiejsceWyst("Kraków");
  b->Sales()->SetMiejsceWyst("Gdańsk");
  OpenDialog(a);
  ASSERT_TRUE(Dlg->isVisible());
  EXPECT_EQ(Dlg->windowTitle(), "Dane dokumentu");
  EXPECT_EQ(Dlg->pgcMain->currentWidget(), Dlg->tshOgolne);
  EXPECT_EQ(Dlg->focusWidget(), Dlg->cmbNumer);
  EXPECT_EQ(Dlg->Dok, a->Sales());
  EXPECT_EQ(Dlg->edtMiejsceWyst->text(), "Kraków");
  EXPECT_EQ(Dlg->parentWidget(), Main.get());

  // Cleared because opening the dialog may have rebuilt the preview of the first window. The sum
  // below is then made up of the two switches alone.
  Prepared.clear();
  Activate(b);
  EXPECT_EQ(Dlg->Dok, b->Sales());
  EXPECT_EQ(Dlg->edtMiejsceWyst->text(), "Gdańsk");
  Activate(a);
  EXPECT_EQ(Dlg->Dok, a->Sales());
  EXPECT_EQ(Prepared[a] + Prepared[b], 0) << "a switch rebuilds neither preview";

  // Coming back to the dialog reloads it and rebuilds once.
  QEvent act(QEvent::WindowActivate);
  // sendEvent delivers the activation synchronously, so the count can be read on the next line.
  // Only the followed window is rebuilt: a has 1 while b stays at 0, which shows that the reload
  // does not touch the window in the background.
  QApplication::sendEvent(Dlg, &act);
  EXPECT_EQ(Prepared[a], 1);
  EXPECT_EQ(Prepared[b], 0);

  // The position stays for the next showing.
  Dlg->move(140, 120);
  // The position is read back instead of comparing with the numbers given to move, as the platform
  // may place the window differently. The move to 0,0 after closing matters too: without it the
  // window could keep its old place by itself, and the restored bounds would prove nothing.
  const QPoint at = Dlg->pos();
  Dlg->close();
  TVariableList &forms = SettingsManager()->RegForms();
  ASSERT_TRUE(forms.Exists("TfrmDokSetBounds"));
  Dlg->move(0, 0);
  OpenDialog(a);
  EXPECT_EQ(Dlg->pos(), at);

  // Without a document window to follow it closes.
  a->Sales()->SetModified(false);
  qobject_cast<QMdiSubWindow *>(a->parentWidget())->close();
  // Lets the events queued by the closing subwindow run before the next window is activated. The
  // dialog has to stay open here, since one document window is still left to follow.
  QCoreApplication::processEvents();
  Activate(b);
  EXPECT_TRUE(Dlg->isVisible());
  b->Sales()->SetModified(false);
  qobject_cast<QMdiSubWindow *>(b->parentWidget())->close();
  QCoreApplication::processEvents();
  EXPECT_FALSE(Dlg->isVisible()) << "the last document window closed";
  // Shown by hand with no document window, the dialog must close itself again as soon as it loads.
  // Dok has to be null afterwards, otherwise it would still point to a document whose window is
  // gone.
  Dlg->show();
  Dlg->RefreshData();
  EXPECT_FALSE(Dlg->isVisible()) << "loaded with no document window active";
  EXPECT_EQ(Dlg->Dok, nullptr);
}

// Giving the document a KSeF number is what makes it read-only; the assertion on ReadOnly confirms
// that before the dialog is asked. A reload then closes the dialog instead of showing fields that
// could still be edited.
TEST_F(DokSetTest, AReadOnlyDocumentClosesIt)
{
  TVrReportDokForm *a = New(501);
  OpenDialog(a);
  ASSERT_TRUE(Dlg->isVisible());
  dynamic_cast<TDokKSeFBase *>(a->Sales())->SetNumerKSeF("5260250274-20260301-ABCDEF-01");
  ASSERT_TRUE(a->Sales()->ReadOnly());
  Dlg->RefreshData();
  EXPECT_FALSE(Dlg->isVisible());
}

// Which edits rebuild the preview at once and which leave it to the
// window's tick.
TEST_F(DokSetTest, EachEditRebuildsAtOnceOrLeavesItToTheTimer)
{
  TVrReportDokForm *w = New(501);
  OpenDialog(w);
  TDokSprzedazy *s = w->Sales();
  // Rebuilds is the exact count expected directly after the edit. With 0 the preview is left as it
  // is, and the document must instead carry the refresh flag which the window's timer picks up
  // later.
  struct TCase
  {
    const char *What;
    std::function<void()> Edit;
    int Rebuilds;
  };
  // The rows run in this order on one document and build on each other, and the values checked
  // after the loop are what all of them leave behind. Clearing the buyer has to come last: it
  // empties the name "Alfa" typed a few rows earlier, so the final check expects an empty name.
  const TCase cases[] = {
      {"place of issue", [&] { Dlg->edtMiejsceWyst->setText("Opole"); }, 0},
      {"issue date", [&] { Dlg->dtpDataWyst->setDate(QDate(2026, 2, 3)); }, 1},
      {"sale date", [&] { Dlg->dtpDataSprz->setDate(QDate(2026, 2, 2)); }, 1},
      {"continuous sale", [&] { Dlg->cbxSprzedazCiagla->click(); }, 0},
      {"order number", [&] { Dlg->edtNumerZamow->setText("Z/7"); }, 1},
      {"buyer name", [&] { Dlg->mmoKontrName->setPlainText("Alfa"); }, 1},
      {"buyer NIP", [&] { Dlg->edtKontrNIP->setText("12"); }, 1},
      {"issued by", [&] { Dlg->edtWystawil->setText("Jan"); }, 0},
      {"remarks", [&] { Dlg->mmoUwagi->setPlainText("Dziękujemy"); }, 0},
      {"clearing the buyer", [&] { Dlg->btnClear->click(); }, 1},
  };
  for (const TCase &c : cases) {
    // NeedRefresh resets the flag as it reads it, so this call throws away what the previous row
    // left. Without it a row expecting 0 rebuilds could pass on the flag of an earlier edit.
    s->NeedRefresh(); // read and reset
    Prepared.clear();
    c.Edit();
    EXPECT_EQ(Prepared[w], c.Rebuilds) << c.What;
    if (c.Rebuilds == 0) {
      EXPECT_TRUE(s->NeedRefresh()) << c.What << ": left to the timer";
    }
  }
  EXPECT_EQ(s->MiejsceWyst(), "Opole");
  EXPECT_EQ(s->DataWyst(), QDate(2026, 2, 3));
  EXPECT_TRUE(s->SprzedazCiagla());
  EXPECT_EQ(s->NumerZamow(), "Z/7");
  EXPECT_EQ(s->Wystawil(), "Jan");
  EXPECT_EQ(s->Uwagi(), "Dziękujemy");
  EXPECT_EQ(s->Nabywca().Name(), "");

  // The counter comes back after an exception, and the preview is rebuilt once.
  Prepared.clear();
  // Each of these edits rebuilds once when made alone, as the table above shows; inside Batch the
  // two together give one rebuild. The exception must still reach the caller, and
  // PreventReMakeReport must be back at 0, because a counter left above 0 would hold back the
  // rebuilds of later edits.
  EXPECT_THROW(Dlg->Batch([&] {
    Dlg->edtNumerZamow->setText("Z/8");
    Dlg->dtpDataSprz->setDate(QDate(2026, 2, 1));
    throw std::runtime_error("przerwane");
  }),
               std::runtime_error);
  EXPECT_EQ(Dlg->PreventReMakeReport, 0);
  EXPECT_EQ(Prepared[w], 1);
}

// Text pasted with what XML 1.0 cannot hold (NUL and other control
// characters, U+FFFE, U+FFFF, half a surrogate pair) into the buyer's name,
// the remarks and a line is taken without it: the body stored is one the
// strict store of the XML editor takes back as it stands. A body an older
// version stored with such characters still loads, and is written without
// them.
TEST_F(DokSetTest, PastedCharactersXmlCannotHoldNeverReachTheBody)
{
  TVrReportDokForm *w = New(501);
  OpenDialog(w);
  TDokSprzedazy *s = w->Sales();
  // Traced: "Al", NUL, "fa", three control characters, U+FFFE, " S", U+FFFF and "A" leave "Alfa
  // SA". The tab is kept, being allowed in XML. It also keeps the two surrogate halves apart,
  // since D800 directly followed by DC00 would form a valid pair. The last character is a proper
  // pair and has to survive.
  const QString pasted = QString("Al") + QChar(0) + "fa" + QChar(0x1) + QChar(0xb) + QChar(0x1f) +
                         QChar(0xfffe) + " S" + QChar(0xffff) + "A" + QChar(0xd800) + "\t" +
                         QChar(0xdc00) + QString::fromUcs4(U"\U0001F600");
  const QString kept = QString("Alfa SA\t") + QString::fromUcs4(U"\U0001F600");
  QApplication::clipboard()->setText(pasted);
  // The field is filled by a real paste from the clipboard, so the text goes in through the
  // widget's own paste handling and not through a setter called by the test.
  Dlg->mmoKontrName->clear();
  Dlg->mmoKontrName->paste();
  Dlg->mmoUwagi->clear();
  Dlg->mmoUwagi->paste();
  s->Towary().NewTowar("S1", pasted, "", "", "szt.", "", "", -1, 1, Currency::FromInt(10), false,
                       false, 0, Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(), {},
                       false);
  // The second line starts with a plain name and gets the pasted text through SetNazwa below. The
  // first gets it in NewTowar, so both ways of naming a line are covered. FromParts counts
  // ten-thousandths in its second argument: 0 and 2300 make 0.23.
  s->Towary().NewTowar("S2", "Usługa", "", "", "szt.", "", "", -1, 1, Currency::FromInt(10), false,
                       false, 0, Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(), {},
                       false);
  s->Towary().Items(1)->SetNazwa(1, pasted);
  EXPECT_EQ(s->Nabywca().Name(), kept);
  EXPECT_EQ(s->Uwagi(), kept);
  EXPECT_EQ(s->Towary().Items(0)->GetNazwa(1), kept);
  EXPECT_EQ(s->Towary().Items(1)->GetNazwa(1), kept);

  s->SetFormaPl(1, "Przelew");
  TDokStore store(C(), &App());
  store.AddDok(w->DokLoader());
  const int id = s->ID();
  // The body is read back from the database and not taken from the document in memory. Searching
  // for the kept text between ">" and "<" requires it to be the whole content of an element, with
  // nothing added on either side.
  const QString body = store.OpenDokXml(id);
  EXPECT_TRUE(body.contains(">" + kept + "<")) << body.toStdString();
  EXPECT_EQ(DokXmlTextError(body), "");
  EXPECT_NO_THROW(store.StoreDokXml(id, body, body));

  // As an older version stored it: raw, in the remarks.
  QString older = body;
  older.replace(">" + kept + "</Uwagi>",
                QString(">Stare") + QChar(0x1) + QChar(0xfffe) + QChar(0xffff) + "</Uwagi>");
  // Two guards for the steps that follow: the replacement really found the remarks element, and
  // the result is indeed text the check rejects. If either failed, loading the altered body would
  // prove nothing.
  ASSERT_NE(older, body);
  ASSERT_NE(DokXmlTextError(older), "");
  // Written straight into the table, past the store that would clean or refuse it. The blob holds
  // the compressed body, so the altered text is compressed in the same way before it replaces the
  // old one.
  C().ExecSQL("update dokblob set fileblob = :b where dok_id = :d",
              {{"b", TDokLoader::ZlibCompress(older.toUtf8())}, {"d", id}});
  TDokument *loaded = store.OpenDokToMemory(id);
  ASSERT_NE(loaded, nullptr);
  auto *again = dynamic_cast<TDokSprzedazy *>(loaded);
  ASSERT_NE(again, nullptr);
  // Only the first five characters are compared, so the test does not fix what the document in
  // memory holds after "Stare". What matters is the body written from it, which must contain
  // exactly ">Stare</Uwagi>".
  EXPECT_EQ(again->Uwagi().left(5), "Stare");
  EXPECT_EQ(again->Nabywca().Name(), kept);
  const QString rewritten = QString::fromUtf8(TDokLoader::ShortProlog()) + again->SaveToString();
  EXPECT_TRUE(rewritten.contains(">Stare</Uwagi>")) << rewritten.toStdString();
  EXPECT_EQ(DokXmlTextError(rewritten), "");
}

// Loading writes nothing back but what it must: the scheme's number for the
// issue date and the amount paid in full. An empty translated payment form
// stays empty: its field shows the dictionary's translation.
// A due date far from the issue date stays as stored.
TEST_F(DokSetTest, LoadingLeavesTheDocumentButForItsLastingEffects)
{
  // The old translation of payment form 2 is deleted first, so that the row inserted next is the
  // only one the dialog can show for that form. The dataset is refreshed because it was read
  // before these statements ran.
  C().ExecSQL("delete from formatplatnl where forma_id = 2");
  C().ExecSQL("insert into formatplatnl (forma_id, jezyk, tekst) values (2, 'EN', 'by transfer')");
  App().adtFormaPlatnL.Refresh();
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  s->SetJezyk(3); // English
  s->SetDataWyst(QDate(2026, 3, 10));
  s->SetFormaPl(1, "przelew");
  s->SetFormaPl(2, "");
  s->SetTerminPlatnosci(QDate(2026, 12, 1)); // 266 days on
  // An amount of 5 marked as paid in full contradicts a document with no lines, whose amount due
  // is 0. Loading the dialog settles this in favour of the amount due, which is one of the lasting
  // effects checked below.
  s->SetZaplacono(Currency::FromInt(5));
  s->SetZaplaconoCalosc(true);
  s->SetNumer("stary numer");
  s->SetUwagiSp("uwagi sprzedawcy");
  s->SetStalaUwaga("stała");
  s->Nabywca().SetName("Beta sp. z o.o.");
  s->Nabywca().SetNIP("5260250274");
  s->SetMiejsceWyst("Kraków");
  QString before;
  // The whole body is written out before the dialog opens. Comparing complete bodies later means
  // that a field the test does not name would still show up if loading changed it.
  s->WriteData(before);

  OpenDialog(w);
  QString after;
  s->WriteData(after);
  EXPECT_EQ(s->FormaPl(2), "") << "shown, not written";
  EXPECT_EQ(Dlg->edtFormaPlatnosci2->text(), "by transfer");
  EXPECT_EQ(s->StoredZaplacono(), Currency()) << "the amount due of a document without lines";
  EXPECT_EQ(s->TerminPlatnosci(), QDate(2026, 12, 1));
  EXPECT_TRUE(s->Numer().startsWith("F")) << s->Numer().toStdString();
  EXPECT_NE(s->Numer(), "stary numer");
  // The rest of the body is the same once those are put back.
  s->SetFormaPl(2, "");
  // The payment form, the paid amount and the number are set back to what they were before the
  // dialog opened. The body written next must then equal the first one, so a further change made
  // by loading would fail the comparison.
  s->SetZaplacono(Currency::FromInt(5));
  s->SetNumer("stary numer");
  QString restored;
  s->WriteData(restored);
  EXPECT_EQ(restored, before);
  EXPECT_TRUE(Dlg->cbxTermin->isChecked());
  EXPECT_EQ(Dlg->dtpTermin->date(), QDate(2026, 12, 1));
  // From 10 March to 1 December 2026 there are 266 days: 21 left in March, 244 in April to
  // November, and 1. The field must take that many, otherwise it would cut the count and move the
  // due date when written back.
  EXPECT_EQ(Dlg->edtTermin->value(), 266) << "the day count the document holds";
}

// One row a kind: which tabs and controls are there.
TEST_F(DokSetTest, ControlStatesByKind)
{
  // Switched on so that a second print language can take effect: the row with Jezyk 1 expects the
  // translated payment form to be editable, which the rows with Jezyk 0 do not.
  Main->Startup().Settings().DbMain()->SetBoolean("ItfAllowForeignLanguage", true);
  struct TCase
  {
    int Typ;
    int Grup;
    const char *Waluta;
    int Jezyk;
    bool Rate, Nabywca, HandNumber, SaleDate, Payment, Translation, Umowa, NipEnabled, Toggle;
  };
  // Each row differs from the first in what its kind, group, currency or language changes. The two
  // rows for 501 without a group show that a foreign currency enables the rate and a second
  // language the translation. Group 3 on the same kind hides the buyer's tab and blocks hand
  // numbering, so the group counts as well as the kind.
  const TCase cases[] = {
      {501, -1, "PLN", 0, false, true, true, true, true, false, false, true, true},
      {501, -1, "EUR", 1, true, true, true, true, true, true, false, true, true},
      {504, -1, "PLN", 0, false, true, true, true, true, false, false, true, false},
      {550, -1, "PLN", 0, false, true, true, true, true, false, false, false, false},
      {651, -1, "PLN", 0, false, true, true, true, true, false, false, true, true},
      {701, -1, "PLN", 0, false, true, true, true, true, false, false, true, true},
      {50, -1, "PLN", 0, false, true, true, false, false, false, true, true, true},
      {2, -1, "PLN", 0, false, true, true, true, false, false, true, true, true},
      {501, 3, "PLN", 0, false, false, false, true, true, false, false, true, true},
  };
  for (const TCase &c : cases) {
    const std::string at = std::to_string(c.Typ) + " " + c.Waluta;
    TVrReportDokForm *w = New(c.Typ, c.Grup);
    ASSERT_NE(w, nullptr) << at;
    // Currency and language are set before the dialog opens, because the control states are worked
    // out when the document is loaded.
    w->Sales()->SetWaluta(c.Waluta);
    w->Sales()->SetJezyk(c.Jezyk);
    OpenDialog(w);
    ASSERT_TRUE(Dlg->isVisible()) << at;
    EXPECT_EQ(Dlg->edtKurs->isEnabled(), c.Rate) << at;
    EXPECT_EQ(Dlg->btnPobierzKurs->isEnabled(), c.Rate) << at;
    EXPECT_EQ(Dlg->pgcMain->isTabVisible(Dlg->pgcMain->indexOf(Dlg->tshNabywca)), c.Nabywca) << at;
    // Kind 550 shows the buyer's tab but does not let a contractor be taken from the table, hence
    // the exception beside the column for the tab.
    EXPECT_EQ(Dlg->actPobierzKontr->isEnabled(), c.Nabywca && c.Typ != 550) << at;
    EXPECT_EQ(Dlg->actPoprawNumer->isEnabled(), c.HandNumber) << at;
    EXPECT_EQ(Dlg->dtpDataSprz->isEnabled(), c.SaleDate) << at;
    EXPECT_EQ(Dlg->cbxSprzedazCiagla->isEnabled(), c.SaleDate) << at;
    EXPECT_EQ(Dlg->cmbFormaPlatnosci1->isEnabled(), c.Payment) << at;
    EXPECT_EQ(Dlg->cmbBank->isEnabled(), c.Payment) << at;
    EXPECT_EQ(Dlg->cbxZaplaconoA->isEnabled(), c.Payment) << at;
    // A paid-in-full amount follows the amount due.
    EXPECT_EQ(Dlg->edtZaplaconoA->isEnabled(), c.Payment && !w->Sales()->ZaplaconoCalosc()) << at;
    EXPECT_EQ(Dlg->edtFormaPlatnosci2->isEnabled(), c.Translation) << at;
    EXPECT_EQ(Dlg->pgcMain->isTabVisible(Dlg->pgcMain->indexOf(Dlg->tshUmowa)), c.Umowa) << at;
    EXPECT_EQ(Dlg->edtKontrNIP->isEnabled(), c.NipEnabled) << at;
    EXPECT_EQ(Dlg->btnNabOdb->isEnabled(), c.Toggle) << at;
    EXPECT_EQ(Dlg->mmoKontrName->isEnabled(), true) << at;
    // Each row ends with its window closed and the pending events run. The dialog closes with the
    // last document window, so the visibility assertion of the next row also shows that it opens
    // again for another kind.
    w->Sales()->SetModified(false);
    qobject_cast<QMdiSubWindow *>(w->parentWidget())->close();
    QCoreApplication::processEvents();
  }
}

// The rate from the national bank's stand-in by the date "&Pobierz" is set to.
TEST_F(DokSetTest, RateFetchedByTheChosenDate)
{
  // The rate is shown with the program's separator: a dot here.
  const TFormatSettings format = FormatSettings();
  // The guard puts the format back however the test ends, also when an assertion leaves it early.
  // The format is shared by the whole process, so a separator left behind would change the amounts
  // other tests read and write.
  const auto restore = qScopeGuard([&format] { FormatSettings() = format; });
  FormatSettings().DecimalSeparator = u'.';
  kwtest::StandIn nbp{"nbp.py", {.Tls = true}};
  const TNbpSettings saved = NbpSettings();
  NbpSettings().BaseUrl = QString::fromStdString(nbp.BaseUrl());
  NbpSettings().CaFile = QString::fromStdString(nbp.CaFile());
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  s->SetWaluta("EUR");
  // The two dates are chosen to give different tables: the sale date, 17 December, leads to the
  // table of the 16th, and the issue date, 23 December, to that of the 22nd. The number shown
  // therefore tells which date was used.
  s->SetDataWyst(QDate(2025, 12, 23));
  s->SetDataSprz(QDate(2025, 12, 17));
  OpenDialog(w);
  TVariableList &forms = SettingsManager()->RegForms();
  EXPECT_TRUE(Dlg->edtKurs->isEnabled());
  EXPECT_EQ(Dlg->btnPobierzKurs->toolTip(), "Pobiera kurs w/g daty wystawienia dokumentu");
  // The table of the working day before the date (tests/data/nbp).
  Prepared.clear();
  Dlg->actPobierzWgDatySprz->trigger();
  EXPECT_EQ(Prepared[w], 1);
  // Choosing a date from the menu fetches the rate and also stores the choice, 1 for the sale date
  // and 0 for the issue date. The tooltip and the plain "&Pobierz" action follow the stored value.
  EXPECT_EQ(forms.GetInteger("DefPobierzWgDaty"), 1);
  EXPECT_EQ(Dlg->btnPobierzKurs->toolTip(), "Pobiera kurs w/g daty sprzedaży dokumentu");
  EXPECT_EQ(Dlg->edtKurs->text(), "4.2239");
  EXPECT_EQ(Dlg->edtTabelaWaluty->text(), "243/A/NBP/2025 (2025-12-16)");
  // "&Pobierz" itself follows the setting.
  s->SetKurs(Currency());
  // The rate was set to zero just before, so 4.2239 can only come from this fetch. With the
  // setting at 1 it is again the table for the sale date.
  Dlg->actPobierzKurs->trigger();
  EXPECT_EQ(s->Kurs(), Currency::FromParts(4, 2239));
  Dlg->actPobierzWgDatyWyst->trigger();
  EXPECT_EQ(forms.GetInteger("DefPobierzWgDaty"), 0);
  EXPECT_EQ(Dlg->edtTabelaWaluty->text(), "247/A/NBP/2025 (2025-12-22)");
  EXPECT_EQ(s->Kurs(), Currency::FromParts(4, 2115));
  // "&Edytuj..." stores what the rate dialog gives and rebuilds once.
  Prepared.clear();
  OnModal<TfrmKurs>([](TfrmKurs *k) {
    EXPECT_EQ(k->edtKurs->text(), "4.2115");
    k->edtKurs->setText("4.3000");
    k->edtNumerTabeli->setText("250/A/NBP/2025");
    k->btnOk->click();
  });
  // Opens the rate dialog and returns when the queued step has pressed OK. Both the rate and the
  // table number change, and still one rebuild is expected, not one for each value.
  Dlg->actEdytujKurs->trigger();
  EXPECT_EQ(s->Kurs(), Currency::FromParts(4, 3000));
  EXPECT_EQ(Dlg->edtKurs->text(), "4.3000");
  // The check stops at the opening bracket, so the date that follows the typed table number is
  // left open.
  EXPECT_TRUE(Dlg->edtTabelaWaluty->text().startsWith("250/A/NBP/2025 ("));
  EXPECT_EQ(Prepared[w], 1);
  Dlg->btnWarunki->click();
  ASSERT_FALSE(Boxes.Shown.empty());
  EXPECT_EQ(Boxes.Shown.back().Msg, "W przygotowaniu.");
  NbpSettings() = saved;
}

TEST_F(DokSetTest, ContinuousSaleShowsTheEndDate)
{
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  // The document starts with an end date before the sale date, which does no harm while the sale
  // is not continuous. Ticking the box must not bring that date up: the end becomes 2 April, the
  // day after the sale date of 1 April.
  s->SetDataSprz(QDate(2026, 4, 1));
  s->SetDataSprzKonc(QDate(2026, 3, 1)); // kept while the sale is not continuous
  OpenDialog(w);
  // isHidden tells whether the control itself was hidden, whichever tab is in front. isVisible
  // would also be false for a control on a tab that is not shown, so it could not be used for this
  // question on the other tabs.
  EXPECT_TRUE(Dlg->dtpDataSprzKonc->isHidden());
  Dlg->cbxSprzedazCiagla->click();
  EXPECT_FALSE(Dlg->dtpDataSprzKonc->isHidden());
  EXPECT_FALSE(Dlg->lblOd->isHidden());
  EXPECT_EQ(Dlg->dtpDataSprzKonc->date(), QDate(2026, 4, 2)) << "the day after the sale date";
  Dlg->dtpDataSprzKonc->setDate(QDate(2026, 4, 30));
  EXPECT_EQ(s->DataSprzKonc(), QDate(2026, 4, 30));
  Dlg->cbxSprzedazCiagla->click();
  EXPECT_TRUE(Dlg->dtpDataSprzKonc->isHidden());
  EXPECT_EQ(s->DataSprzKonc(), QDate(2026, 4, 1)) << "reads as the sale date";
}

// One rule keeps the period whichever date is typed: a continuous sale
// ends after it starts, and both fields show the document's dates.
TEST_F(DokSetTest, ASalePeriodNeverEndsBeforeItStarts)
{
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  // The start date on which the first correction rests: an end typed as 10 January lies before 20
  // January, so the rule moves it to the 21st, one day after the start.
  s->SetDataSprz(QDate(2027, 1, 20));
  OpenDialog(w);
  Dlg->cbxSprzedazCiagla->click();
  // Messages from opening the dialog are dropped, because the checks below count the messages from
  // here on: one after the end date is moved, two after the start is moved, and still two at the
  // end.
  Boxes.Shown.clear();
  kwtest::TypeDate(Dlg->dtpDataSprzKonc, "2027-01-10");
  EXPECT_EQ(s->DataSprzKonc(), QDate(2027, 1, 21));
  EXPECT_EQ(Dlg->dtpDataSprzKonc->date(), QDate(2027, 1, 21)) << "the field shows the document's";
  // The move is said where the date was typed.
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg,
            "Pole \"Data sprzedaży do\": koniec okresu sprzedaży (2027-01-10) nie przypada po "
            "dacie sprzedaży 2027-01-20, więc ustawiono go na 2027-01-21.");
  kwtest::TypeDate(Dlg->dtpDataSprzKonc, "2027-01-31");
  EXPECT_EQ(s->DataSprzKonc(), QDate(2027, 1, 31));
  // The start now passes the end: 15 February is later than 31 January, so the end is carried to
  // 16 February. The message names the end date's field although the start was typed, as the end
  // is the value that changed.
  kwtest::TypeDate(Dlg->dtpDataSprz, "2027-02-15");
  EXPECT_EQ(s->DataSprz(), QDate(2027, 2, 15));
  EXPECT_EQ(s->DataSprzKonc(), QDate(2027, 2, 16)) << "a later start takes the end along";
  EXPECT_EQ(Dlg->dtpDataSprzKonc->date(), QDate(2027, 2, 16));
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Boxes.Shown[1].Msg,
            "Pole \"Data sprzedaży do\": koniec okresu sprzedaży (2027-01-31) nie przypada po "
            "dacie sprzedaży 2027-02-15, więc ustawiono go na 2027-02-16.");
  kwtest::TypeDate(Dlg->dtpDataSprz, "2027-02-01");
  EXPECT_EQ(Boxes.Shown.size(), 2u) << "an end left as it was needs no word";
  EXPECT_EQ(s->DataSprzKonc(), QDate(2027, 2, 16)) << "an earlier start leaves the end";
  EXPECT_EQ(Dlg->dtpDataSprz->date(), QDate(2027, 2, 1));
  EXPECT_FALSE(s->SalePeriodEndsBeforeStart());
}

// Every date of the dialog takes a date typed over it as typed: a whole date
// over the selected one, a year over the selected year; what is no date is
// refused naming the field and the document keeps its date.
TEST_F(DokSetTest, DatesTypedOverTheShownOnesReachTheDocumentAsTyped)
{
  // One row for each date field: how to reach the widget, how to read the same date from the
  // document, and the caption a refusal has to name. The caption is compared as it stands in the
  // table, so a renamed label has to be changed here too.
  const struct
  {
    const char *Name;
    std::function<TDateEdit *()> Field;
    std::function<QDate(const TDokSprzedazy &)> Value;
    QString Caption;
  } fields[] = {
      {"issue date", [&] { return Dlg->dtpDataWyst; },
       [](const TDokSprzedazy &s) { return s.DataWyst(); }, "Data wystawienia"},
      {"sale date", [&] { return Dlg->dtpDataSprz; },
       [](const TDokSprzedazy &s) { return s.DataSprz(); }, "Data sprzedaży"},
      {"end of the sale", [&] { return Dlg->dtpDataSprzKonc; },
       [](const TDokSprzedazy &s) { return s.DataSprzKonc(); }, "Data sprzedaży do"},
      {"due date", [&] { return Dlg->dtpTermin; },
       [](const TDokSprzedazy &s) { return s.TerminPlatnosci(); }, "Termin płatności"},
  };
  for (const auto &f : fields) {
    SCOPED_TRACE(f.Name);
    TVrReportDokForm *w = New(501);
    TDokSprzedazy *s = w->Sales();
    // The sale is made continuous and a due date is set, so that the end date and the due date are
    // in use when their rows come. A start on the 1st with the end on the 3rd is a valid period,
    // so loading has no reason to correct it.
    s->SetDataWyst(QDate(2026, 12, 1));
    s->SetDataSprz(QDate(2026, 12, 1));
    s->SetSprzedazCiagla(true);
    s->SetDataSprzKonc(QDate(2026, 12, 3));
    s->SetTerminPlatnosci(QDate(2026, 12, 3));
    OpenDialog(w);
    // The value is read through a callback after each typing, so the check sees what reached the
    // document at that moment and not a copy taken beforehand.
    kwtest::CheckTypedDates(f.Field(), f.Caption, [&] { return f.Value(*s); });
    w->close();
  }
}

} // namespace

namespace {

// Every tab on a filled document, for a person to look at.
TEST_F(DokSetTest, ScreenshotsOfEveryTab)
{
  C().ExecSQL("insert into bank (nazwa, bank, konto, swift) values ('Główne', 'Bank Polski', "
              "'12 1020 1026 0000 0402 0000 0001', 'BPKOPLPW')");
  // The account was inserted behind the dataset's back, so it is read again before the dialog
  // fills its list. Otherwise index 1, chosen below, would not be there: entry 0 of the list
  // stands for no account.
  App().adtBank.Refresh();
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  s->SetWaluta("EUR");
  s->SetDwieWaluty(true);
  s->SetMiejsceWyst("Kraków");
  s->SetKurs(Currency::FromParts(4, 2239));
  s->SetTabelaWalut("243/A/NBP/2025");
  s->SetDataWaluty(QDate(2025, 12, 16));
  s->Nabywca().SetName("Beta sp. z o.o.");
  s->Nabywca().SetAddress("ul. Krótka 2\n00-001 Warszawa");
  s->Nabywca().SetNIP("5260250274");
  s->SetFormaPl(1, "przelew");
  s->SetTerminPlatnosci(s->DataWyst().addDays(14));
  s->SetUwagi("Dziękujemy za zakupy.");
  OpenDialog(w);
  Dlg->cmbBank->setCurrentIndex(1);
  // The name of each picture is built from the tab's object name. The check only asks that a
  // picture was made; its content is not compared with anything.
  for (QWidget *tab : {Dlg->tshOgolne, Dlg->tshNabywca, Dlg->tshPlatnosc, Dlg->tshUwagi}) {
    Dlg->pgcMain->setCurrentWidget(tab);
    EXPECT_FALSE(
        kwtest::SaveScreenshot(Dlg, "doksetdialog-" + tab->objectName().toStdString()).isNull());
  }
  // A second document of kind 2 is needed for the contract tab, which is hidden on kind 501.
  // Opening the dialog for it switches the one dialog over to the new window.
  TVrReportDokForm *z = New(2);
  z->Sales()->SetNaglUmowy("Umowa dostawy");
  z->Sales()->SetTekstUmowy("Strony ustalają, co następuje.");
  OpenDialog(z);
  Dlg->pgcMain->setCurrentWidget(Dlg->tshUmowa);
  EXPECT_FALSE(kwtest::SaveScreenshot(Dlg, "doksetdialog-tshUmowa").isNull());
}

} // namespace

namespace {

// Adds contractors to the table and takes them from it. The tests work with the id Seed returns,
// since Pobierz looks the contractor up by that id.
class DokSetKontrTest : public DokSetTest
{
protected:
  int Seed(const QString &nazwa, const QVariant &termin)
  {
    // The symbol is the first five characters of the name, so "Firma EL" and "Firma XI" both get
    // "Firma" and the symbol cannot be used to tell them apart. A null term is stored as NULL,
    // which stands for a contractor without one. Country and discount are fixed at DE and 2.5.
    C().ExecSQL("insert into kontrahent (symbol, nazwa, adres, nip, kraj, rabat, termin) values "
                "(:s, :n, 'ul. Polna 3\n30-001 Kraków', '5260250274', 'DE', 2.5, :t)",
                {{"s", nazwa.left(5)}, {"n", nazwa}, {"t", termin}});
    // The refresh makes the new row known to the program's dataset. The id is read as the highest
    // in the table, which is the row just inserted as long as ids grow and nothing else writes in
    // between.
    App().adtKontrahent.Refresh();
    return C().ExecSQLScalar("select max(kontr_id) from kontrahent").toInt();
  }
  // "&Pobierz..." choosing the contractor with that id.
  void Pobierz(int id)
  {
    // The step is queued before the action is triggered below. The assertion inside it leaves only
    // the step, so when the contractor is missing the test goes on and fails at its later checks
    // as well.
    OnModal<TfrmKontrahenci>([id](TfrmKontrahenci *k) {
      ASSERT_TRUE(k->Dataset()->Locate("kontr_id", id));
      k->actSelect->trigger();
    });
    Dlg->actPobierzKontr->trigger();
  }
};

TEST_F(DokSetKontrTest, TakenFromTheTableThenClearedAndTyped)
{
  const int id = Seed("Gamma AG", 14);
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  // The issue date is fixed because the due date is counted from it: 4 May 2026 plus the
  // contractor's 14 days gives 18 May, checked further down.
  s->SetDataWyst(QDate(2026, 5, 4));
  OpenDialog(w);
  EXPECT_EQ(Dlg->lblKontrID->text(), "ID: (nowy)");
  EXPECT_TRUE(Dlg->edtKontrNIP->isEnabled());
  Prepared.clear();
  Pobierz(id);
  // Name, address, NIP, country, discount and term are all written by one take. One rebuild shows
  // that they are handled together and not each followed by a rebuild of its own.
  EXPECT_EQ(Prepared[w], 1) << "one rebuild for the whole take";
  EXPECT_EQ(Dlg->pgcMain->currentWidget(), Dlg->tshNabywca);
  // A reference and not a copy: the checks after clearing and after the second take read the same
  // buyer object of the document, so they see its current values.
  const TKontrahent &n = s->Nabywca();
  EXPECT_EQ(n.ID(), id);
  EXPECT_EQ(n.Name(), "Gamma AG");
  EXPECT_EQ(n.Address(), "ul. Polna 3\n30-001 Kraków");
  EXPECT_EQ(n.NIP(), "5260250274");
  EXPECT_EQ(n.CountryCode(), "DE");
  EXPECT_EQ(Dlg->cmbKontrKraj->currentText(), "DE  Niemcy");
  EXPECT_EQ(n.Rabat(), Currency::FromParts(2, 5000));
  EXPECT_EQ(n.Termin(), 14);
  EXPECT_TRUE(Dlg->cbxTermin->isChecked());
  EXPECT_EQ(s->TerminPlatnosci(), QDate(2026, 5, 18));
  EXPECT_EQ(Dlg->lblKontrID->text(), QString("ID: %1").arg(id));
  EXPECT_FALSE(Dlg->edtKontrNIP->isEnabled()) << "a contractor of the table";

  // Clearing removes the link to the table along with the values: the id goes back to -1, the
  // label shows a new contractor, and the NIP field can be typed in again, having been locked for
  // a contractor of the table.
  Dlg->btnClear->click();
  EXPECT_EQ(Dlg->lblKontrID->text(), "ID: (nowy)");
  EXPECT_TRUE(Dlg->edtKontrNIP->isEnabled());
  EXPECT_EQ(n.ID(), -1);
  EXPECT_EQ(n.Name(), "");
  EXPECT_EQ(n.NIP(), "");
  EXPECT_EQ(n.CountryCode(), "");
  EXPECT_EQ(n.Rabat(), Currency());
  EXPECT_EQ(n.Termin(), 0);
  Dlg->edtKontrNIP->setText("PL123");
  EXPECT_EQ(n.NIP(), "PL123");
  // Text that is no number leaves the discount at zero and stays in the field as typed, so the
  // user can see and correct it.
  Dlg->edtKontrRabat->setText("pięć");
  EXPECT_EQ(n.Rabat(), Currency()) << "not a number";
  EXPECT_EQ(Dlg->edtKontrRabat->text(), "pięć");

  // A contractor without a term leaves the buyer without one.
  const int other = Seed("Delta", QVariant());
  Pobierz(other);
  EXPECT_EQ(n.Termin(), 0);
  EXPECT_EQ(n.Name(), "Delta");
}

// A country the ISO list lacks (EL and XI, as EU VAT numbers and e-invoices
// write them) is shown and kept on every path the buyer's country takes:
// taken from the table, loaded, clicked, and for the recipient too.
TEST_F(DokSetKontrTest, ACountryTheListLacksIsShownAndKept)
{
  // Taken before any contractor is loaded, as the length of the plain country list. The checks
  // below compare with it to see whether an extra item was added or taken away again.
  const int countries = Dlg->cmbKontrKraj->count();
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  OpenDialog(w);
  for (const char *code : {"EL", "XI"}) {
    SCOPED_TRACE(code);
    const int id = Seed(QString("Firma %1").arg(code), 0);
    // Seed writes DE for every contractor, so the country is changed afterwards and the dataset
    // read once more. Without the second refresh the take would still bring DE.
    C().ExecSQL("update kontrahent set kraj = :k where kontr_id = :i", {{"k", code}, {"i", id}});
    App().adtKontrahent.Refresh();
    Pobierz(id);
    EXPECT_EQ(s->Nabywca().CountryCode(), code);
    EXPECT_EQ(Dlg->cmbKontrKraj->currentText(), code);
    // The count is one above the plain list for EL and again for XI. The second code therefore
    // replaces the first one's item; kept items do not pile up as contractors change.
    EXPECT_EQ(Dlg->cmbKontrKraj->count(), countries + 1) << "one item for the kept code";
    if (QString(code) == "EL")
      kwtest::SaveScreenshot(Dlg, "dokset-nabywca-country-EL");
    Dlg->RefreshData();
    EXPECT_EQ(Dlg->cmbKontrKraj->currentText(), code);
    // Emitting activated stands for the user picking the entry already shown. Changing the current
    // index from code does not send this signal, so the handler that writes to the document would
    // otherwise not run.
    Dlg->cmbKontrKraj->activated(Dlg->cmbKontrKraj->currentIndex());
    EXPECT_EQ(s->Nabywca().CountryCode(), code) << "a click writes back what it shows";
  }
  // A country of the list takes the kept item away again.
  Pobierz(Seed("Gamma AG", 0));
  EXPECT_EQ(s->Nabywca().CountryCode(), "DE");
  EXPECT_EQ(Dlg->cmbKontrKraj->currentText(), "DE  Niemcy");
  EXPECT_EQ(Dlg->cmbKontrKraj->count(), countries);

  s->Odbiorca().SetName("Oddział Ateny");
  s->Odbiorca().SetCountryCode("EL");
  Dlg->btnNabOdb->click();
  // The toggle shows the recipient through the same country box, so the extra item has to be made
  // for that party's code too. Clearing then empties the party shown and removes the item,
  // bringing the list back to its plain length.
  EXPECT_EQ(Dlg->cmbKontrKraj->currentText(), "EL");
  Dlg->cmbKontrKraj->activated(Dlg->cmbKontrKraj->currentIndex());
  EXPECT_EQ(s->Odbiorca().CountryCode(), "EL");
  Dlg->btnClear->click();
  EXPECT_EQ(s->Odbiorca().CountryCode(), "");
  EXPECT_EQ(Dlg->cmbKontrKraj->currentIndex(), -1);
  EXPECT_EQ(Dlg->cmbKontrKraj->count(), countries);
}

TEST_F(DokSetKontrTest, FlagsRolesAndTheRecipient)
{
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  OpenDialog(w);
  // The two flags exclude each other: ticking the second one clears the first both in the document
  // and in its box. The box is checked separately, since a document set right with a box left
  // ticked would mislead the user.
  Dlg->cbxGrupaVAT->click();
  EXPECT_TRUE(s->Nabywca().IsGV());
  Dlg->cbxJST->click();
  EXPECT_TRUE(s->Nabywca().IsJST());
  EXPECT_FALSE(s->Nabywca().IsGV()) << "one or the other";
  EXPECT_FALSE(Dlg->cbxGrupaVAT->isChecked());

  // The recipient: its own name, a role the list does not hold shows none.
  s->Odbiorca().SetName("Oddział Północ");
  s->Odbiorca().SetRola(rp3Faktor);
  Dlg->btnNabOdb->click();
  EXPECT_EQ(Dlg->CurrentKontrKind(), kkOdbiorca);
  EXPECT_EQ(Dlg->btnNabOdb->text(), "Odbiorca");
  EXPECT_EQ(Dlg->mmoKontrName->toPlainText(), "Oddział Północ");
  EXPECT_EQ(Dlg->cmbRola->currentIndex(), -1);
  EXPECT_FALSE(Dlg->cbxJST->isEnabled());
  EXPECT_TRUE(Dlg->cmbRola->isEnabled());
  // The index is set and activated is emitted, as a user's pick would do both. Entry 2 of the list
  // is the role rp3JSTOdbiorca. Before this the box showed no entry at all, because the
  // recipient's role was one the list does not offer.
  Dlg->cmbRola->setCurrentIndex(2);
  Dlg->cmbRola->activated(2);
  EXPECT_EQ(s->Odbiorca().Rola(), rp3JSTOdbiorca);
  // With the toggle on, the same name field writes to the recipient. The check on the buyer's
  // empty name is what shows that the edit did not reach both parties.
  Dlg->mmoKontrName->setPlainText("Oddział Południe");
  EXPECT_EQ(s->Odbiorca().Name(), "Oddział Południe");
  EXPECT_EQ(s->Nabywca().Name(), "");
  Dlg->edtKontrRabat->setText("7");
  EXPECT_EQ(s->Odbiorca().Rabat(), Currency()) << "the recipient has no discount";
  // Toggling back loads the buyer again, and the flag set earlier must still be there. The time
  // spent on the recipient must not have written that party's state into the buyer.
  Dlg->btnNabOdb->click();
  EXPECT_EQ(Dlg->btnNabOdb->text(), "Nabywca");
  EXPECT_TRUE(Dlg->cbxJST->isChecked());

  // Outside the domestic kind the boxes write nothing.
  TVrReportDokForm *wdt = New(502);
  OpenDialog(wdt);
  Dlg->cbxJST->click();
  EXPECT_FALSE(wdt->Sales()->Nabywca().IsJST());
}

// The NIP check against the VIES stand-in, one row a result.
TEST_F(DokSetKontrTest, NipCheckedInVies)
{
  kwtest::StandIn vies{"vies.py", {.Tls = true}};
  const TViesSettings saved = ViesSettings();
  ViesSettings().Endpoint = QString::fromStdString(vies.BaseUrl()) + "/services/checkVatService";
  ViesSettings().CaFile = QString::fromStdString(vies.CaFile());
  ViesSettings().TimeoutMs = 10000;
  TVrReportDokForm *w = New(501);
  OpenDialog(w);
  const QString neutral = "Kliknij ikonę / przycisk aby zweryfikować poprawność numeru.";
  EXPECT_EQ(Dlg->actNipCheck->toolTip(), neutral);
  // State is 0 before a check, 1 for a number accepted and 2 for one refused. State 1 covers two
  // outcomes, confirmed by VIES or merely correct as a Polish NIP, so the hint is compared as well
  // to tell them apart.
  struct TCase
  {
    const char *Country, *Nip;
    int State;
    const char *Hint;
  };
  // 1234563218: weights 6 5 7 2 3 4 5 6 7 give 118, 118 mod 11 = 8.
  const TCase cases[] = {
      {"PL", "5260250274", 1, "Numer poprawny / zweryfikowany w bazie VIES."},
      {"PL", "1234563218", 1, "Numer zgodny z polskim NIP ale niezweryfikowany w bazie VIES"},
      {"PL", "1234563219", 2, "Numer nieprawidłowy / niezweryfikowany w bazie VIES."},
      {"DE", "1234563218", 2, "Numer nieprawidłowy / niezweryfikowany w bazie VIES."},
      {"US", "1234563218", 2, "Kod kraju niepoprawny."},
  };
  // The labels of the country box as a list, from which IndexOfCountryCode finds the entry for a
  // code. The box is not changed by the rows, so one reading serves them all.
  const QStringList lines = [&] {
    QStringList l;
    for (int i = 0; i < Dlg->cmbKontrKraj->count(); ++i)
      l << Dlg->cmbKontrKraj->itemText(i);
    return l;
  }();
  for (const TCase &c : cases) {
    Dlg->cmbKontrKraj->setCurrentIndex(IndexOfCountryCode(c.Country, lines));
    // Clearing the field has to put the state back to 0, as the previous row left it at 1 or 2.
    // The last digit decides the two Polish rows that VIES does not confirm: 8 fits the check sum
    // and gives 1, while 9 does not and gives 2. The same correct number under DE gives 2, since
    // the Polish rule does not apply there.
    Dlg->edtKontrNIP->clear();
    EXPECT_EQ(Dlg->NipState(), 0) << c.Nip << ": a change resets it";
    Dlg->edtKontrNIP->setText(c.Nip);
    Dlg->actNipCheck->trigger();
    EXPECT_EQ(Dlg->NipState(), c.State) << c.Country << " " << c.Nip;
    EXPECT_EQ(Dlg->actNipCheck->toolTip(), c.Hint) << c.Country << " " << c.Nip;
  }
  // A failing service is told and the image stays.
  Dlg->cmbKontrKraj->setCurrentIndex(IndexOfCountryCode("PL", lines));
  Dlg->edtKontrNIP->setText("5260250274");
  Dlg->actNipCheck->trigger();
  ASSERT_EQ(Dlg->NipState(), 1);
  // Stopped only after a successful check, so the state is 1 when the service fails. One message
  // is expected, and the earlier result stays, because a failed connection says nothing about the
  // number.
  vies.Stop();
  Boxes.Shown.clear();
  Dlg->actNipCheck->trigger();
  EXPECT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Dlg->NipState(), 1);
  ViesSettings() = saved;
}

// Adds bank accounts and picks payment forms the way a user does. The tests change the rows of the
// payment dictionary with SQL and refresh the dataset before the dialog opens.
class DokSetPlatnTest : public DokSetTest
{
protected:
  int Bank(const QString &nazwa, const QString &konto)
  {
    // Bank name, SWIFT and description are the same for every account; only the name and the
    // number differ, so the tests tell accounts apart by these. The id is the highest in the
    // table, which is the row just inserted.
    C().ExecSQL("insert into bank (nazwa, bank, konto, swift, opis) values (:n, 'Bank A', :k, "
                "'BPKOPLPW', 'PLN')",
                {{"n", nazwa}, {"k", konto}});
    App().adtBank.Refresh();
    return C().ExecSQLScalar("select max(bank_id) from bank").toInt();
  }
  void ChooseForm(const QString &text)
  {
    // The form is looked up by its text, so the helper does not depend on the order of the
    // dictionary. Setting the index alone would only change what is shown; the activated signal is
    // what makes the dialog apply the form's term, account and paid mark.
    const int i = Dlg->cmbFormaPlatnosci1->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    Dlg->cmbFormaPlatnosci1->setCurrentIndex(i);
    Dlg->cmbFormaPlatnosci1->activated(i);
  }
};

TEST_F(DokSetPlatnTest, PaymentFormDefaultsAndTheTerm)
{
  const int bank = Bank("Główne", "11 1111 1111");
  C().ExecSQL(
      "update formaplatn set termin = 14, bank_id = :b, zapl_cal = 0 where tekst = 'przelew'",
      {{"b", bank}});
  App().adtFormaPlatn.Refresh();
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  s->SetDataWyst(QDate(2026, 6, 1));
  // Set to true on purpose: the form has zapl_cal 0, so choosing it must switch the mark off.
  // Starting from false the later check would pass without the form having done anything.
  s->SetZaplaconoCalosc(true);
  OpenDialog(w);
  EXPECT_EQ(Dlg->cmbBank->itemText(0), "< brak >");
  ChooseForm("przelew");
  EXPECT_EQ(s->FormaPl(1), "przelew");
  EXPECT_TRUE(Dlg->cbxTermin->isChecked());
  EXPECT_EQ(Dlg->edtTermin->value(), 14);
  // The term of 14 days is counted from the issue date: 1 June plus 14 gives 15 June. The id of
  // the account comes from the form, and its number and SWIFT from the bank dictionary.
  EXPECT_EQ(s->TerminPlatnosci(), QDate(2026, 6, 15));
  EXPECT_EQ(s->KontoBankoweId(), bank);
  EXPECT_EQ(s->KontoBankowe(), "11 1111 1111");
  EXPECT_EQ(s->KontoSWIFT(), "BPKOPLPW");
  EXPECT_FALSE(s->ZaplaconoCalosc());
  EXPECT_EQ(Dlg->edtZaplaconoA->text(), "0");

  // Day count and due date follow each other; unticked there is no due date.
  Dlg->dtpTermin->setDate(QDate(2026, 6, 11));
  // Typing a due date works the count out backwards, 11 June less 1 June being 10 days. Setting
  // the count to 21 afterwards moves the date to 22 June, so the two fields are tested in both
  // directions.
  EXPECT_EQ(Dlg->edtTermin->value(), 10);
  EXPECT_EQ(s->TerminPlatnosci(), QDate(2026, 6, 11));
  Dlg->edtTermin->setValue(21);
  EXPECT_EQ(s->TerminPlatnosci(), QDate(2026, 6, 22));
  Dlg->cbxTermin->click();
  EXPECT_FALSE(s->TerminPlatnosci().isValid());
  EXPECT_TRUE(Dlg->dtpTermin->isHidden());

  // A paid amount is read when the field is left; what is no amount is
  // refused and the document keeps what it held.
  kwtest::TypeAndLeave(Dlg->edtZaplaconoA, "12,5");
  EXPECT_EQ(s->StoredZaplacono(), Currency::FromParts(12, 5000));
  Boxes.Shown.clear();
  kwtest::TypeAndLeave(Dlg->edtZaplaconoA, "12,3,4");
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg, QString::fromUtf8("Wpisz liczbę w polu \"Zapłacono\"."));
  EXPECT_EQ(s->StoredZaplacono(), Currency::FromParts(12, 5000));

  // The buyer's own term wins over the form's.
  s->Nabywca().SetTermin(30);
  // The buyer's 30 days from 1 June give 1 July. The form chosen next has 14 days and would give
  // 15 June, so the unchanged date shows which term was used.
  s->SetTerminPlatnosci(QDate(2026, 7, 1));
  Dlg->RefreshData();
  ChooseForm("przelew");
  EXPECT_EQ(s->TerminPlatnosci(), QDate(2026, 7, 1));
  EXPECT_EQ(Dlg->edtTermin->value(), 30);
}

// A form typed with blanks, in another letter case or pasted with what draws
// nothing, and a form an older program stored with blanks, are the same
// dictionary form: its term and account are applied.
TEST_F(DokSetPlatnTest, AFormTypedOrStoredWithBlanksIsTheDictionarysForm)
{
  const int bank = Bank("Główne", "11 1111 1111");
  // The dictionary's own text gets blanks on both sides and a capital letter, so neither text
  // typed below equals it character by character. A match has to come from a comparison that
  // ignores these differences.
  C().ExecSQL("update formaplatn set tekst = ' Przelew ', termin = 14, bank_id = :b, zapl_cal = 0 "
              "where tekst = 'przelew'",
              {{"b", bank}});
  App().adtFormaPlatn.Refresh();
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  s->SetDataWyst(QDate(2026, 6, 1));
  OpenDialog(w);
  for (const QString &typed :
       {QStringLiteral("przelew"), QStringLiteral("PRZELEW ") + QChar(0x200B)}) {
    SCOPED_TRACE(typed.toStdString());
    // The account and the due date are emptied before each round and the dialog reloaded.
    // Otherwise the second text could pass on what the first one had already put into the
    // document.
    s->SetKontoBankoweId(-1);
    s->SetTerminPlatnosci(QDate());
    Dlg->RefreshData();
    Dlg->cmbFormaPlatnosci1->setEditText(typed);
    // The text was typed and not picked, so the index sent with the signal does not describe it.
    // The document keeps the text exactly as typed, blanks and invisible character included, while
    // the term and account of the matching form are applied.
    Dlg->cmbFormaPlatnosci1->activated(0);
    EXPECT_EQ(s->FormaPl(1), typed);
    EXPECT_EQ(s->TerminPlatnosci(), QDate(2026, 6, 15));
    EXPECT_EQ(s->KontoBankoweId(), bank);
  }
}

// A payment form's or a buyer's term is taken whole, shown as the days the
// document holds, and written back whole; a form's bank the dictionary lost
// leaves the document's account as it is.
TEST_F(DokSetPlatnTest, LongTermsAreTakenWholeAndALostBankChangesNoAccount)
{
  const int bank = Bank("Główne", "11 1111 1111");
  // A term of 250 days together with a bank id that has no row in the dictionary. Both are written
  // past the program, which is how a form can point to an account that has since been deleted.
  C().ExecSQL("update formaplatn set termin = 250, bank_id = 9999, zapl_cal = 0 where tekst = "
              "'przelew'");
  App().adtFormaPlatn.Refresh();
  // Two contractors for the two ends of the rule: 365 days still gives a date the document can
  // hold, while 3000000 days does not.
  C().ExecSQL("insert into kontrahent (symbol, nazwa, adres, nip, kraj, termin) values ('ROK', "
              "'Roczny', 'ul. Polna 3', '5260250274', 'PL', 365), ('WIEK', 'Wieczny', 'ul. "
              "Polna 4', '5260250274', 'PL', 3000000)");
  App().adtKontrahent.Refresh();
  const auto pobierz = [this](const char *nazwa) {
    OnModal<TfrmKontrahenci>([nazwa](TfrmKontrahenci *k) {
      ASSERT_TRUE(k->Dataset()->Locate("nazwa", QString::fromUtf8(nazwa)));
      k->actSelect->trigger();
    });
    Dlg->actPobierzKontr->trigger();
  };
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  s->SetDataWyst(QDate(2026, 6, 1));
  s->SetKontoBankoweId(bank);
  OpenDialog(w);
  ASSERT_EQ(s->KontoBankowe(), "11 1111 1111");
  ChooseForm("przelew");
  // 1 June 2026 plus 250 days is 6 February 2027: 213 days to the end of the year, 31 in January
  // and 6 more. A count cut short anywhere on the way would give an earlier date.
  EXPECT_EQ(s->TerminPlatnosci(), QDate(2027, 2, 6));
  EXPECT_EQ(Dlg->edtTermin->value(), 250);
  EXPECT_EQ(Dlg->dtpTermin->date(), QDate(2027, 2, 6));
  EXPECT_EQ(s->KontoBankoweId(), bank) << "the form's bank is no longer in the dictionary";
  EXPECT_EQ(s->KontoBankowe(), "11 1111 1111");
  EXPECT_EQ(s->KontoSWIFT(), "BPKOPLPW");
  EXPECT_EQ(Dlg->cmbBank->currentText(), "Główne");

  // Another issue date: the due date stays, the days show the distance.
  kwtest::TypeDate(Dlg->dtpDataWyst, "2026-06-11");
  EXPECT_EQ(s->TerminPlatnosci(), QDate(2027, 2, 6));
  // Moving the issue date ten days on, from 1 to 11 June, leaves ten days fewer to the same due
  // date, 240 instead of 250.
  EXPECT_EQ(Dlg->edtTermin->value(), 240);

  pobierz("Roczny");
  EXPECT_EQ(s->Nabywca().Termin(), 365);
  // The buyer's term is counted from the new issue date: 11 June 2026 plus 365 days is 11 June
  // 2027.
  EXPECT_EQ(s->TerminPlatnosci(), QDate(2027, 6, 11));
  EXPECT_EQ(Dlg->edtTermin->value(), 365);

  // A term past the last date a document holds is told, and changes nothing.
  Boxes.Shown.clear();
  pobierz("Wieczny");
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_TRUE(Boxes.Shown[0].Msg.startsWith("Pole \"Termin płatności\": termin 3000000 dni"))
      << Boxes.Shown[0].Msg.toStdString();
  EXPECT_EQ(s->TerminPlatnosci(), QDate(2027, 6, 11));
  EXPECT_EQ(Dlg->edtTermin->value(), 365);

  // Issuing leaves the stored form and its whole term as they are.
  s->Nabywca().SetTermin(0);
  // The buyer's term was set to 0 just before, so the form's term counts again: 11 June 2026 plus
  // 250 days is 16 February 2027.
  ChooseForm("przelew");
  EXPECT_EQ(s->TerminPlatnosci(), QDate(2027, 2, 16));
  ProgramSettings()->AutoAddOther = true;
  // Adding the document's payment form to the dictionary must leave the existing row alone, though
  // the setting allows new entries. The term is read back from the table, since that is what later
  // documents would use.
  TFormyPlatn().AddPlatnosc(*s);
  EXPECT_EQ(C().ExecSQLScalar("select termin from formaplatn where tekst = 'przelew'").toInt(),
            250);
}

// The paid amounts and the buyer's discount take every key as typed and are
// read when the field is left, by the reader of the fields read at OK: what
// does not read is refused naming the field and the document keeps what it
// held; a minus sign U+2212 is a minus.
TEST_F(DokSetPlatnTest, PaidAmountsAndTheDiscountAreReadWhenLeft)
{
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  // Two currencies bring up the second amount field, and neither amount marked as paid in full
  // keeps both fields open for typing. The assertions after the opening check this before the long
  // table starts.
  s->SetWaluta("EUR");
  s->SetDwieWaluty(true);
  s->SetZaplaconoCalosc(false);
  s->SetZaplaconoCaloscB(false);
  OpenDialog(w);
  ASSERT_FALSE(Dlg->edtZaplaconoB->isHidden());
  ASSERT_TRUE(Dlg->edtZaplaconoA->isEnabled());
  ASSERT_TRUE(Dlg->edtZaplaconoB->isEnabled());
  const QString nbsp(QChar(0x00A0)), minus(QChar(0x2212));
  // Caption is the name a refusal has to give, with the currency where the document has two.
  // Decimals is how many places the field takes: 2 for the amounts and 4 for the discount.
  const struct
  {
    QLineEdit *Field;
    QString Caption;
    int Decimals;
    std::function<Currency()> Stored;
  } fields[] = {
      {Dlg->edtZaplaconoA, "Zapłacono [EUR]", 2, [s] { return s->StoredZaplacono(); }},
      {Dlg->edtZaplaconoB, "Zapłacono [PLN]", 2, [s] { return s->StoredZaplaconoB(); }},
      {Dlg->edtKontrRabat, "Rabat [%]", 4, [s] { return s->Nabywca().Rabat(); }},
  };
  const auto notANumber = [](const QString &c) {
    return QString::fromUtf8("Wpisz liczbę w polu \"%1\".").arg(c);
  };
  const auto tooMany = [](const QString &c, int d) {
    return QString::fromUtf8("W polu \"%1\" można wpisać najwyżej %2 miejsca po przecinku.")
        .arg(c)
        .arg(d);
  };
  // Stored is the amount expected in the document, and a null pointer means the text is refused.
  // The last member picks which of the two refusals is expected: too many decimals, or no number
  // at all. An empty field is not refused but read as 0.
  const struct
  {
    QString Typed;
    const char *Stored; // null: refused
    bool TooManyDecimals = false;
  } cases[] = {
      {"1 234,50", "1234.50"},
      {"1" + nbsp + "234,5", "1234.50"},
      {"-3.5", "-3.50"},
      {minus + "5", "-5"},
      {"", "0"},
      {"1e3", nullptr},
      {"2,5e1", nullptr},
      {"1.234,56", nullptr},
      {"12,3,4", nullptr},
      {",", nullptr},
      {"0,005", nullptr, true},
      {"12,34567", nullptr, true},
  };
  for (const auto &f : fields) {
    for (const auto &k : cases) {
      SCOPED_TRACE(f.Caption.toStdString() + " " + k.Typed.toStdString());
      // Every case starts from a stored 7, a value none of the rows produces. A refused text must
      // leave exactly this 7, and an accepted one must replace it.
      kwtest::TypeAndLeave(f.Field, "7");
      ASSERT_EQ(f.Stored(), Currency::FromInt(7));
      Boxes.Shown.clear();
      f.Field->selectAll();
      kwtest::PressKey(f.Field, Qt::Key_Backspace);
      // The keys are sent one by one with the focus still in the field, so two things can be
      // checked before leaving: no key was swallowed or changed, and nothing has reached the
      // document yet.
      kwtest::TypeKeys(f.Field, k.Typed);
      EXPECT_EQ(f.Field->text(), k.Typed) << "every key as typed";
      EXPECT_EQ(f.Stored(), Currency::FromInt(7)) << "nothing read while typing";
      kwtest::LeaveField(f.Field);
      // Four decimals are a discount's; "0,005" and "12,34567" hold more
      // than an amount's two.
      const bool refused = !k.Stored && !(f.Decimals == 4 && k.Typed == "0,005");
      // "0,005" has three places, so an amount refuses it, while the discount takes it as 0.0050,
      // which is FromParts(0, 50). "12,34567" has five places and is refused by all three fields.
      if (refused) {
        EXPECT_EQ(Boxes.Shown.size(), 1u);
        if (!Boxes.Shown.empty()) {
          EXPECT_EQ(Boxes.Shown[0].Msg,
                    k.TooManyDecimals ? tooMany(f.Caption, f.Decimals) : notANumber(f.Caption));
        }
        EXPECT_EQ(f.Stored(), Currency::FromInt(7)) << "kept";
        EXPECT_EQ(f.Field->text(), k.Typed) << "left as typed to be mended";
      } else {
        EXPECT_TRUE(Boxes.Shown.empty());
        EXPECT_EQ(f.Stored(), k.Stored ? Currency::Parse(QString::fromLatin1(k.Stored))
                                       : Currency::FromParts(0, 50));
      }
    }
  }
  Dlg->pgcMain->setCurrentWidget(Dlg->tshPlatnosc);
  kwtest::SaveScreenshot(Dlg, "dokset-platnosc-numbers");
  s->SetModified(false);
}

TEST_F(DokSetPlatnTest, TwoCurrenciesAndTheAccounts)
{
  Bank("Główne", "11 1111 1111");
  // The second account is used for the pick, so its choice cannot be confused with a default that
  // takes the first entry.
  const int second = Bank("Walutowe", "22 2222 2222");
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  s->SetWaluta("EUR");
  s->SetDwieWaluty(true);
  OpenDialog(w);
  EXPECT_EQ(Dlg->lblZaplaconoA->text(), "Zapłacono [EUR]");
  EXPECT_FALSE(Dlg->edtZaplaconoB->isHidden());
  EXPECT_EQ(Dlg->lblZaplaconoB->text(), "Zapłacono [PLN]");
  // Changed on the document and not through the dialog, so a reload is needed before the label
  // loses its currency and the second amount disappears.
  s->SetDwieWaluty(false);
  Dlg->RefreshData();
  EXPECT_EQ(Dlg->lblZaplaconoA->text(), "Zapłacono");
  EXPECT_TRUE(Dlg->edtZaplaconoB->isHidden());

  // Picked in the accounts window: one rebuild.
  Prepared.clear();
  OnModal<TfrmBanki>([second](TfrmBanki *b) {
    ASSERT_TRUE(b->Dataset()->Locate("bank_id", second));
    b->actSelect->trigger();
  });
  Dlg->actWybierzKontoA->trigger();
  EXPECT_EQ(Prepared[w], 1);
  EXPECT_EQ(s->KontoBankoweId(), second);
  EXPECT_EQ(s->KontoBankowe(), "22 2222 2222");
  EXPECT_EQ(Dlg->cmbBank->currentText(), "Walutowe");
  // Entry 0 stands for no account. Picking it sets the id to -1 and empties the number stored in
  // the document too, so the printed document shows none.
  Dlg->cmbBank->setCurrentIndex(0);
  Dlg->cmbBank->activated(0);
  EXPECT_EQ(s->KontoBankoweId(), -1);
  EXPECT_EQ(s->KontoBankowe(), "");

  // Issued, the account is the one stored in the document.
  s->SetKontoBankowe("99 9999 9999");
  s->SetKontoNazwaBanku("Bank dawny");
  // An id with no row in the dictionary, next to account data written straight into the document.
  // Giving the document an id of its own on the next line makes it count as issued.
  s->SetKontoBankoweId(77);
  s->SetID(12);
  Dlg->RefreshData();
  EXPECT_EQ(Dlg->cmbBank->currentText(), "Konto 1 zapisane w dokumencie");
  // On an issued document the loading sets -2, the id that stands for the account stored in the
  // document. The number and bank name must stay as they were, and the dictionary must not be
  // asked for them.
  EXPECT_EQ(s->KontoBankoweId(), -2);
  EXPECT_EQ(s->KontoBankowe(), "99 9999 9999");
  EXPECT_EQ(s->KontoNazwaBanku(), "Bank dawny");
  EXPECT_EQ(Dlg->cmbBankB->currentIndex(), -1) << "no second account stored";
}

// An account deleted from the dictionary after it was chosen: the document
// still prints it, so the lists show it as the stored one, and the loading
// writes it back as it was (its id too).
TEST_F(DokSetPlatnTest, AnAccountTheDictionaryLostIsShownAsStored)
{
  const int first = Bank("Główne", "11 1111 1111");
  const int second = Bank("Walutowe", "22 2222 2222");
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  OpenDialog(w);
  // Both accounts are chosen through the accounts window, so their number, bank and SWIFT are
  // copied into the document by the program itself. These copies are what has to survive the
  // deletion below.
  OnModal<TfrmBanki>([first](TfrmBanki *b) {
    ASSERT_TRUE(b->Dataset()->Locate("bank_id", first));
    b->actSelect->trigger();
  });
  Dlg->actWybierzKontoA->trigger();
  OnModal<TfrmBanki>([second](TfrmBanki *b) {
    ASSERT_TRUE(b->Dataset()->Locate("bank_id", second));
    b->actSelect->trigger();
  });
  Dlg->actWybierzKontoB->trigger();
  ASSERT_EQ(s->KontoBankowe(), "11 1111 1111");
  ASSERT_EQ(s->KontoBankoweB(), "22 2222 2222");
  // The whole dictionary is emptied and read again, so neither account can be found by its id. The
  // document has not been issued, and its ids therefore stay the ones chosen, unlike the -2 an
  // issued document gets.
  C().ExecSQL("delete from bank");
  App().adtBank.Refresh();
  Dlg->RefreshData();
  EXPECT_EQ(Dlg->cmbBank->currentText(), "Konto 1 zapisane w dokumencie");
  EXPECT_EQ(Dlg->cmbBankB->currentText(), "Konto 2 zapisane w dokumencie");
  EXPECT_EQ(s->KontoBankoweId(), first);
  EXPECT_EQ(s->KontoBankowe(), "11 1111 1111");
  EXPECT_EQ(s->KontoNazwaBanku(), "Bank A");
  EXPECT_EQ(s->KontoSWIFT(), "BPKOPLPW");
  EXPECT_EQ(s->KontoBankoweBId(), second);
  EXPECT_EQ(s->KontoBankoweB(), "22 2222 2222");
  Dlg->pgcMain->setCurrentWidget(Dlg->tshPlatnosc);
  kwtest::SaveScreenshot(Dlg, "dokset-platnosc-lost-account");
  {
    kwtest::TempDir dir;
    const QString pdf = QString::fromStdString((dir.path() / "p.pdf").string());
    {
      // The painter and the writer live in a block of their own, so that both are destroyed and
      // the PDF is complete on disk before pdftotext opens it.
      QPdfWriter writer(pdf);
      writer.setResolution(300);
      QPainter p(&writer);
      w->PrintOnCanvas(&p, 0, 300);
    }
    const QString page = QString::fromStdString(
        kwtest::RunProcess({"pdftotext", "-layout", pdf.toStdString(), "-"}).Output);
    EXPECT_TRUE(page.contains("11 1111 1111")) << page.toStdString();
  }

  // Chosen again, the stored account stays; "< brak >" still empties it.
  Dlg->cmbBank->activated(Dlg->cmbBank->currentIndex());
  // Picking the entry already shown must not empty the account, although its row is gone from the
  // dictionary. After "< brak >" is picked and the dialog reloaded, the list of the first account
  // holds one entry only, while the second account is still kept.
  EXPECT_EQ(s->KontoBankowe(), "11 1111 1111");
  Dlg->cmbBank->setCurrentIndex(0);
  Dlg->cmbBank->activated(0);
  EXPECT_EQ(s->KontoBankoweId(), -1);
  EXPECT_EQ(s->KontoBankowe(), "");
  Dlg->RefreshData();
  EXPECT_EQ(Dlg->cmbBank->currentText(), "< brak >");
  EXPECT_EQ(Dlg->cmbBank->count(), 1);
  EXPECT_EQ(Dlg->cmbBankB->currentText(), "Konto 2 zapisane w dokumencie");
}

TEST_F(DokSetPlatnTest, RemarksGroupsAndTexts)
{
  // The two remarks differ in typ: 1 is offered for the remarks of the document and 3 for the text
  // of the contract. The steps below check which kind each window was opened with.
  C().ExecSQL("insert into uwaga (symbol, tekst, typ) values ('T', 'Płatne w terminie', 1)");
  C().ExecSQL("insert into uwaga (symbol, tekst, typ) values ('UMOWA-A', 'Strony ustalają', 3)");
  App().adtUwaga.Refresh();
  TVrReportDokForm *w = New(2);
  TDokSprzedazy *s = w->Sales();
  s->SetUwagi("Pierwsza");
  OpenDialog(w);
  EXPECT_TRUE(Dlg->gbxUwagi->Opened()) << "the final remarks without a setting";
  // Opening one group closes the others, so the three checks belong together. The name of the open
  // group is stored in the settings at once, and the closing and reopening below show that it is
  // read from there.
  Dlg->gbxUwagiStale->Header->click();
  EXPECT_TRUE(Dlg->gbxUwagiStale->Opened());
  EXPECT_FALSE(Dlg->gbxUwagi->Opened());
  EXPECT_FALSE(Dlg->gbxUwagiSp->Opened());
  EXPECT_EQ(SettingsManager()->RegForms().GetString("DefaultUwagiGbx"), "gbxUwagiStale");
  Dlg->close();
  OpenDialog(w);
  EXPECT_TRUE(Dlg->gbxUwagiStale->Opened());
  EXPECT_FALSE(Dlg->gbxUwagi->Opened());

  OnModal<TfrmUwagi>([](TfrmUwagi *u) {
    EXPECT_EQ(u->Typ, 1);
    ASSERT_TRUE(u->Dataset()->Locate("symbol", "T"));
    u->actSelect->trigger();
  });
  Dlg->gbxUwagi->Add->click();
  // The chosen remark is added on a new line after the existing text and does not replace it.
  EXPECT_EQ(s->Uwagi(), "Pierwsza\nPłatne w terminie");

  OnModal<TfrmUwagi>([](TfrmUwagi *u) {
    EXPECT_EQ(u->Typ, 3);
    ASSERT_TRUE(u->Dataset()->Locate("symbol", "UMOWA-A"));
    u->actSelect->trigger();
  });
  Dlg->actAddUmowa->trigger();
  // One remark fills two fields of the contract: its symbol becomes the heading and its text the
  // body.
  EXPECT_EQ(s->NaglUmowy(), "UMOWA-A");
  EXPECT_EQ(s->TekstUmowy(), "Strony ustalają");
}

} // namespace

namespace {

// Works with the list of numbering schemes. The entries show the symbol and the number the scheme
// would give, so the tests pick them by the start of the text and compare the number in brackets.
class DokSetNumerTest : public DokSetTest
{
protected:
  // A scheme of its own for invoices: "FV/" + three digits + "/month/year".
  qint64 Scheme()
  {
    // Counter 7 written with 3 digits gives 007, and the suffix takes month and year from the
    // issue date, so a document of 10 March 2026 gets FV/007/03/2026. The id returned is the
    // highest in the table, the row just inserted.
    C().ExecSQL(
        "insert into numer (symbol, opis, dok_typ, prefix, numer, size, sufix, "
        "reset_month, reset_year) values ('FV', 'faktury', 501, 'FV/', 7, 3, '/%m/%R', 0, 0)");
    return C().ExecSQLScalar("select max(num_id) from numer").toLongLong();
  }
  void Choose(const QString &prefix)
  {
    // The first entry starting with the text is taken, then activated is emitted as for a user's
    // pick. The rest of an entry depends on the date and the number, so it is not needed here. A
    // missing entry is reported, and the test goes on.
    for (int i = 0; i < Dlg->cmbNumer->count(); ++i)
      if (Dlg->cmbNumer->itemText(i).startsWith(prefix)) {
        Dlg->cmbNumer->setCurrentIndex(i);
        Dlg->cmbNumer->activated(i);
        return;
      }
    ADD_FAILURE() << "no item " << prefix.toStdString();
  }
  QStringList Items() const
  {
    QStringList l;
    for (int i = 0; i < Dlg->cmbNumer->count(); ++i)
      l << Dlg->cmbNumer->itemText(i);
    return l;
  }
};

// A draft whose numbering the list does not offer keeps its number: the box
// shows it as held, opening and reopening renumber nothing, and choosing a
// scheme of the list still numbers it anew.
TEST_F(DokSetNumerTest, ADraftsNumberingTheListLacksIsKept)
{
  Scheme();
  // A second scheme, whose counter 3 with 2 digits gives K/03, the number set on the document
  // below. It is deleted before the dialog opens, so the document points to a scheme the list
  // cannot offer.
  C().ExecSQL("insert into numer (symbol, opis, dok_typ, prefix, numer, size, sufix, reset_month, "
              "reset_year) values ('KOR', 'korekty', 501, 'K/', 3, 2, '', 0, 0)");
  const qint64 other = C().ExecSQLScalar("select max(num_id) from numer").toLongLong();
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  s->SetDataWyst(QDate(2026, 3, 10));
  s->SetManualNum(false);
  s->SetNumerId(int32_t(other));
  s->SetNumer("K/03");
  C().ExecSQL("delete from numer where num_id = :i", {{"i", other}});
  // Two rounds, because the first opening could leave the number alone and still store something
  // that changes it on the next one. Number, scheme id and the mark for manual numbering are
  // checked each time.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    OpenDialog(w);
    EXPECT_EQ(Dlg->cmbNumer->currentText(), "Zapamiętany [K/03]")
        << Items().join(" | ").toStdString();
    EXPECT_EQ(s->Numer(), "K/03");
    EXPECT_EQ(s->NumerId(), other);
    EXPECT_FALSE(s->ManualNum());
    Dlg->cmbNumer->activated(Dlg->cmbNumer->currentIndex());
    EXPECT_EQ(s->Numer(), "K/03") << "the kept item chosen again changes nothing";
    Dlg->close();
  }
  OpenDialog(w);
  Choose("FV [");
  EXPECT_EQ(s->Numer(), "FV/007/03/2026");
  EXPECT_FALSE(s->ManualNum());
}

// The hand-numbering dialog shows the document's counter and size as they
// are, past its entry range too, and OK after another edit keeps them.
TEST_F(DokSetNumerTest, TheHandNumberDialogKeepsACounterAndSizePastItsRange)
{
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  s->SetDataWyst(QDate(2026, 3, 10));
  OpenDialog(w);
  const struct
  {
    int Num, Size, MaxSize;
  } rows[] = {{5, 12, 12}, {2000000000, 3, 10}, {7, 10, 10}};
  // The rows go past the usual limits one at a time: 12 digits against 10, then a counter of
  // 2000000000 against 1000000000, then a size exactly on the limit. The largest size allowed
  // grows to 12 only for the document that already has it and is 10 for the others.
  for (const auto &r : rows) {
    SCOPED_TRACE(r.Size);
    s->SetNum_num(r.Num);
    s->SetNum_size(r.Size);
    s->SetNum_prefix("K/");
    s->SetNum_sufix("");
    OnModal<TfrmDokNumer>([&r](TfrmDokNumer *d) {
      EXPECT_EQ(d->edtNumer->value(), r.Num);
      EXPECT_EQ(d->edtFieldSize->value(), r.Size);
      EXPECT_EQ(d->edtFieldSize->maximum(), r.MaxSize);
      // Another part is edited before OK, so the dialog has something to write back. The counter
      // and size must then return unchanged and not cut to the limits of their fields.
      d->edtPrefix->setText("L/");
      d->accept();
    });
    Dlg->actPoprawNumer->trigger();
    EXPECT_EQ(s->Num_num(), r.Num);
    EXPECT_EQ(s->Num_size(), r.Size);
    EXPECT_EQ(s->Num_prefix(), "L/");
    EXPECT_TRUE(s->ManualNum());
  }
}

// A number its parts no longer give (a field wider than ten digits from an
// older file, a month since changed) stays as held through an untouched OK;
// an edited part gives the formatted number.
TEST_F(DokSetNumerTest, AnUntouchedHandNumberKeepsTheNumberHeld)
{
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  s->SetDataWyst(QDate(2026, 3, 10));
  OpenDialog(w);
  // The same number is opened twice, first left untouched and then edited. The document is set up
  // anew in each round, since the first OK marks it as numbered by hand and drops its scheme.
  for (const bool edit : {false, true}) {
    SCOPED_TRACE(edit);
    s->SetNumer("K/000000000005");
    s->SetNum_num(5);
    s->SetNum_size(12);
    s->SetNum_prefix("K/");
    s->SetNum_sufix("");
    s->SetManualNum(false);
    OnModal<TfrmDokNumer>([edit](TfrmDokNumer *d) {
      EXPECT_EQ(d->lblNumer->text(), "K/000000000005");
      if (edit) {
        // The formatted number has at most ten digits, so 6 with a size of 12 is shown as
        // 0000000006. The number held, with twelve digits, could not be made from its parts any
        // more, which is why an untouched dialog must not rebuild it.
        d->edtNumer->setValue(6);
        EXPECT_EQ(d->lblNumer->text(), "K/0000000006");
      }
      d->accept();
    });
    Dlg->actPoprawNumer->trigger();
    EXPECT_EQ(s->Numer(), edit ? "K/0000000006" : "K/000000000005");
    // The size remains 12 in both rounds, even where the number written has ten digits. The number
    // is then one set by hand, with -1 in place of a scheme.
    EXPECT_EQ(s->Num_size(), 12);
    EXPECT_TRUE(s->ManualNum());
    EXPECT_EQ(s->NumerId(), -1);
  }
}

TEST_F(DokSetNumerTest, SchemesByDateAndTheHandSetNumbers)
{
  const qint64 fv = Scheme();
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  s->SetDataWyst(QDate(2026, 3, 10));
  OpenDialog(w);
  EXPECT_TRUE(Items().contains("FV [FV/007/03/2026]")) << Items().join(" | ").toStdString();
  EXPECT_EQ(Items().last(), "Użytkownika (odręcznie)");
  Choose("FV [");
  EXPECT_EQ(s->Numer(), "FV/007/03/2026");
  // Picking a scheme copies its parts into the document along with the number: the id, counter 7
  // and size 3. The dialog for hand numbering starts from these copies.
  EXPECT_EQ(s->NumerId(), fv);
  EXPECT_EQ(s->Num_num(), 7);
  EXPECT_EQ(s->Num_size(), 3);
  EXPECT_FALSE(s->ManualNum());

  // Another month proposes that month's number.
  Dlg->dtpDataWyst->setDate(QDate(2026, 4, 2));
  // The new issue date changes the month in the suffix, from 03 to 04. The entry in the list and
  // the document's number must both follow without the scheme being picked again.
  EXPECT_EQ(Dlg->cmbNumer->currentText(), "FV [FV/007/04/2026]");
  EXPECT_EQ(s->Numer(), "FV/007/04/2026");

  // By hand from the scheme's parts; the label follows every field.
  Prepared.clear();
  OnModal<TfrmDokNumer>([](TfrmDokNumer *d) {
    EXPECT_EQ(d->windowTitle(), "Ustaw odręcznie numer dokumentu");
    EXPECT_EQ(d->edtPrefix->text(), "FV/");
    EXPECT_EQ(d->edtNumer->value(), 7);
    EXPECT_EQ(d->edtFieldSize->value(), 3);
    EXPECT_EQ(d->edtSufix->text(), "/%m/%R");
    EXPECT_EQ(d->lblNumer->text(), "FV/007/04/2026");
    EXPECT_EQ(d->edtNumer->minimum(), 1);
    EXPECT_EQ(d->edtNumer->maximum(), 1000000000);
    EXPECT_EQ(d->edtFieldSize->minimum(), 1);
    EXPECT_EQ(d->edtFieldSize->maximum(), 10);
    // The label is checked after single changes: 12 with 3 digits gives 012, and with 5 digits and
    // the new prefix K/00012. The suffix still takes April 2026 from the document's issue date.
    d->edtNumer->setValue(12);
    EXPECT_EQ(d->lblNumer->text(), "FV/012/04/2026");
    d->edtFieldSize->setValue(5);
    d->edtPrefix->setText("K/");
    EXPECT_EQ(d->lblNumer->text(), "K/00012/04/2026");
    d->accept();
  });
  // Picking the last entry opens the dialog queued above. After OK the entry itself shows the new
  // number in brackets, and the document is marked as numbered by hand, with no scheme.
  Choose("Użytkownika");
  EXPECT_EQ(s->Numer(), "K/00012/04/2026");
  EXPECT_TRUE(s->ManualNum());
  EXPECT_EQ(s->NumerId(), -1);
  EXPECT_EQ(Dlg->cmbNumer->currentText(), "Użytkownika [K/00012/04/2026]");
  EXPECT_EQ(Prepared[w], 1) << "the preview shows the new number";

  // A free-text number (no counter) is asked for in one line.
  s->SetNum_num(0);
  OnModal<QInputDialog>([](QInputDialog *d) {
    EXPECT_EQ(d->labelText(), "Podaj odręczny numer dokumentu");
    EXPECT_EQ(d->textValue(), "K/00012/04/2026");
    d->setTextValue("RĘCZNY 5");
    d->accept();
  });
  // A counter of 0 leads to the one-line question instead of the dialog with parts. The text is
  // taken as it is, and the counter stays 0, so the next change would ask in the same way.
  Dlg->actPoprawNumer->trigger();
  EXPECT_EQ(s->Numer(), "RĘCZNY 5");
  EXPECT_TRUE(s->ManualNum());
  EXPECT_EQ(s->NumerId(), -1);
  EXPECT_EQ(s->Num_num(), 0);

  // The scheme again: an automatic number.
  Choose("FV [");
  EXPECT_EQ(s->Numer(), "FV/007/04/2026");
  EXPECT_FALSE(s->ManualNum());
  EXPECT_EQ(s->NumerId(), fv);

  // The main window's numbering table, while the dialog is open, refills its list.
  OnModal<TfrmNumery>([this](TfrmNumery *) {
    C().ExecSQL("insert into numer (symbol, opis, dok_typ, prefix, numer, size, sufix, "
                "reset_month, reset_year) values ('FX', 'eksport', 501, 'FX/', 1, 2, '', 0, 0)");
  });
  // Opened through the main window's own action and not the dialog's button. The scheme is
  // inserted while the table is open, so it can appear in the list only if the dialog refills it
  // after the table closes. Counter 1 with 2 digits gives FX/01.
  Main->Action("actTableNumeracja")->trigger();
  EXPECT_TRUE(Items().contains("FX [FX/01]")) << Items().join(" | ").toStdString();
  EXPECT_EQ(s->Numer(), "FV/007/04/2026") << "the chosen scheme's number again";

  // A scheme that is gone: the draft keeps its number, shown as held.
  s->SetNumerId(9999);
  // The id 9999 belongs to no scheme. The number and even this id must be kept on reload, so that
  // a draft is not renumbered by being looked at.
  Dlg->RefreshData();
  EXPECT_EQ(Dlg->cmbNumer->currentText(), "Zapamiętany [FV/007/04/2026]");
  EXPECT_EQ(s->Numer(), "FV/007/04/2026");
  EXPECT_EQ(s->NumerId(), 9999);

  // Issued, the number is the stored one only.
  Choose("FV [");
  // An id of its own makes the document issued. The list then has a single entry with the stored
  // number, so no scheme can be picked, and its first word tells whether the number was set by
  // hand.
  s->SetID(3);
  Dlg->RefreshData();
  EXPECT_EQ(Items(), QStringList{"Zapamiętany [FV/007/04/2026]"});
  s->SetManualNum(true);
  Dlg->RefreshData();
  EXPECT_EQ(Items(), QStringList{"Użytkownika [FV/007/04/2026]"});
}

// The dialog's own numbering button: the table is the dialog's modal window
// (coming back from it is no switch of documents), and a dialog that has no
// table to show only refills its list.
TEST_F(DokSetNumerTest, NumberingTableIsModalAndOptional)
{
  TVrReportDokForm *w = New(501);
  OpenDialog(w);
  Prepared.clear();
  Boxes.Shown.clear();
  // Starts at -1, so the check for 0 below fails if the step never ran. With 0 as the start a
  // window that did not open would look like one that caused no rebuild.
  int rebuiltMeanwhile = -1;
  OnModal<TfrmNumery>([&](TfrmNumery *) {
    QEvent act(QEvent::WindowActivate);
    // The same event makes an idle dialog reload and rebuild once, as the first test shows. Sent
    // while the numbering table is open it must do nothing.
    QApplication::sendEvent(Dlg, &act);
    rebuiltMeanwhile = Prepared[w];
  });
  Dlg->btnNumerTable->click();
  EXPECT_EQ(rebuiltMeanwhile, 0);

  // A dialog made on its own, without the registration that gives it its windows. It learns its
  // document through the ActiveDokForm callback. The list is emptied by hand so that the button's
  // refill can be seen, and no message may appear for the missing table.
  TfrmDokSet fresh;
  fresh.ActiveDokForm = [w] { return w; };
  fresh.show();
  fresh.RefreshData();
  fresh.cmbNumer->clear();
  fresh.btnNumerTable->click();
  EXPECT_GT(fresh.cmbNumer->count(), 0);
  for (const TMessageDlgRequest &r : Boxes.Shown)
    ADD_FAILURE() << r.Msg.toStdString();
}

// Never filled and without a database, the list holds the number as it is.
TEST_F(DokSetNumerTest, WithoutADatabaseTheNumberStandsAlone)
{
  TVrReportDokForm *w = New(501);
  w->Sales()->SetNumer("F/1");
  TfrmDokSet fresh;
  fresh.ActiveDokForm = [w] { return w; };
  // The connection is closed before the new dialog is shown, so it has no schemes from the
  // database and none remembered from an earlier filling. The number of the document must still be
  // shown and left unchanged.
  C().Close();
  fresh.show();
  fresh.RefreshData();
  ASSERT_EQ(fresh.cmbNumer->count(), 1);
  EXPECT_EQ(fresh.cmbNumer->itemText(0), "Użytkownika [F/1]");
  EXPECT_EQ(w->Sales()->Numer(), "F/1");
}

} // namespace

// ---- "VAT", "Korekta", "Zaliczka" ------------------------------------------

namespace {

// Helpers for the tabs about VAT, corrections and advances: the program's main settings, which
// hold defaults for new documents, a pick in a combo box, and a goods line of one piece.
class DokSetVatTest : public DokSetTest
{
protected:
  TVariableList &DbMain() { return *Main->Startup().Settings().DbMain(); }
  static void Choose(QComboBox *c, int i)
  {
    // Both steps are needed for a pick: the first changes the entry shown, the second tells the
    // dialog the user chose it. The signal is sent even when the index is the current one, which
    // the tests use to pick an entry again.
    c->setCurrentIndex(i);
    emit c->activated(i);
  }
  // Price and rate are given as text and read by Currency::Parse, so a rate of 23 % is written
  // "0.23". Negative values stand for special rates and are passed through in the same way.
  static void Line(TDokSprzedazy &s, const char *Cena, const char *Stawka)
  {
    s.Towary().NewTowar("T", "Towar", "", "", "szt.", "", "", -1, 1,
                        Currency::Parse(QString::fromLatin1(Cena)), false, false, 0,
                        Currency::Parse(QString::fromLatin1(Stawka)), Currency(), 0, Currency(), "",
                        "", QDate(), Currency(), false);
  }
};

TEST_F(DokSetVatTest, VatControlsWriteTheirPropertiesAndSettings)
{
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  // The fields of the exemption can be edited only when the document's settings have SprzedVAT on,
  // so it is set before the dialog loads.
  s->Stngs().SetBoolean("SprzedVAT", true);
  s->SetRodzajPodstZwoln(rpzInne);
  s->SetPodstawaZwoln("art. 43 ust. 1 pkt 37");
  OpenDialog(w);

  // Gross prices: the document, the next new document, and a rebuild.
  for (bool on : {true, false}) {
    // Makes sure the box is in the opposite state first, so that the measured click below leads to
    // the wanted value and is a real change. The rebuild count is cleared after this preparing
    // click.
    if (s->OdCenBrutto() == on)
      Dlg->cbxOdCenBrutto->click(); // the new document's default came first
    Prepared.clear();
    Dlg->cbxOdCenBrutto->click();
    EXPECT_EQ(s->OdCenBrutto(), on);
    EXPECT_EQ(DbMain().GetBoolean("NewDokOdCenBrutto"), on);
    EXPECT_EQ(Prepared[w], 1);
    // The stored default is checked by its effect too: a document made after the click must start
    // with the same value. The new window becomes the active one, so w is activated again once it
    // is closed.
    TVrReportDokForm *next = New(501);
    EXPECT_EQ(next->Sales()->OdCenBrutto(), on) << "the next new document";
    next->Sales()->SetModified(false);
    qobject_cast<QMdiSubWindow *>(next->parentWidget())->close();
    Activate(w);
    QCoreApplication::processEvents();
  }
  OpenDialog(w);
  const bool suma = s->PodatekJakoSuma();
  Dlg->cbxPodatekJakoSuma->click();
  EXPECT_EQ(s->PodatekJakoSuma(), !suma);
  EXPECT_EQ(DbMain().GetBoolean("NewDokPodatekJakoSuma"), !suma);

  // Exemption: a kind keeps the provision, "(bez zwolnienia)" empties it.
  Choose(Dlg->cmbPodstawaZwoln, 1);
  // Entry 1 changes the kind of exemption and leaves the provision typed for the former kind.
  // Entry 0 means no exemption, so the provision must be emptied in the document and in the field.
  EXPECT_EQ(s->RodzajPodstZwoln(), rpzKrajowe);
  EXPECT_EQ(s->PodstawaZwoln(), "art. 43 ust. 1 pkt 37");
  Choose(Dlg->cmbPodstawaZwoln, 0);
  EXPECT_EQ(s->RodzajPodstZwoln(), rpzBrak);
  EXPECT_EQ(s->PodstawaZwoln(), "");
  EXPECT_EQ(Dlg->edtPodstawaZwoln->text(), "");
  // "Dodaj..." takes a remark of kind 5.
  C().ExecSQL("insert into uwaga (symbol, tekst, typ) values ('ZW', 'art. 113 ust. 1', 5)");
  App().adtUwaga.Refresh();
  OnModal<TfrmUwagi>([](TfrmUwagi *u) {
    EXPECT_EQ(u->Typ, 5);
    ASSERT_TRUE(u->Dataset()->Locate("symbol", "ZW"));
    u->actSelect->trigger();
  });
  Dlg->btnPodstZwolnienia->click();
  EXPECT_EQ(s->PodstawaZwoln(), "art. 113 ust. 1");

  // Domestic: reverse charge, split payment and relations are written.
  for (QCheckBox *b : {Dlg->cbxReverseCharge, Dlg->cbxMechPodzielPlatn, Dlg->cbxPowiazaniaNabSprz})
    EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
  Dlg->cbxReverseCharge->click();
  Dlg->cbxMechPodzielPlatn->click();
  Dlg->cbxPowiazaniaNabSprz->click();
  EXPECT_TRUE(s->ReverseCharge());
  EXPECT_TRUE(s->MechPodzielPlatn());
  EXPECT_TRUE(s->PowiazaniaNabSprz());
  EXPECT_FALSE(Dlg->cbxSprzedazWysylkowa->isEnabled());
  // A line at the reverse-charge rate keeps the mark: the box goes back.
  Line(*s, "100", "-4");
  // This click tries to take the mark off. As the line needs it, the document keeps it and the box
  // has to be ticked again; a box left empty would show something the document does not hold.
  Dlg->cbxReverseCharge->click();
  EXPECT_TRUE(s->ReverseCharge());
  EXPECT_TRUE(Dlg->cbxReverseCharge->isChecked());
  Dlg->pgcMain->setCurrentWidget(Dlg->tshVAT);
  EXPECT_FALSE(kwtest::SaveScreenshot(Dlg, "doksetdialog-tshVAT").isNull());
  s->SetModified(false);
}

TEST_F(DokSetVatTest, KindsWithoutTheMarksShowThemClearedAndDisabled)
{
  // One row for a kind of document. Domestic covers split payment and relations between the
  // parties, which are enabled and shown together. Margin is the procedure box of the margin
  // invoice, and the last column the box for gross prices.
  const struct
  {
    int Typ;
    bool ReverseCharge, Domestic, Margin, GrossEnabled;
  } cases[] = {{502, true, false, false, true},  {504, false, false, false, true},
               {505, false, false, true, true},  {506, true, false, false, true},
               {550, true, false, false, false}, {601, true, true, false, true}};
  for (const auto &c : cases) {
    TVrReportDokForm *w = New(c.Typ);
    // Both marks are set on every document, also where the kind has none. A box shown empty on
    // such a kind therefore comes from the kind and not from a document without the mark.
    w->Sales()->SetMechPodzielPlatn(true);
    w->Sales()->SetPowiazaniaNabSprz(true);
    OpenDialog(w);
    EXPECT_EQ(Dlg->cbxReverseCharge->isEnabled(), c.ReverseCharge) << c.Typ;
    EXPECT_EQ(Dlg->cbxMechPodzielPlatn->isEnabled(), c.Domestic) << c.Typ;
    EXPECT_EQ(Dlg->cbxMechPodzielPlatn->isChecked(), c.Domestic) << c.Typ;
    EXPECT_EQ(Dlg->cbxPowiazaniaNabSprz->isChecked(), c.Domestic) << c.Typ;
    EXPECT_EQ(Dlg->cmbProceduraMarzy->isEnabled(), c.Margin) << c.Typ;
    EXPECT_EQ(Dlg->cbxOdCenBrutto->isEnabled(), c.GrossEnabled) << c.Typ;
    // This control depends on the document's setting and not on its kind, so the expected value is
    // read from the setting instead of the table.
    EXPECT_EQ(Dlg->cmbPodstawaZwoln->isEnabled(), w->Sales()->Stngs().GetBoolean("SprzedVAT"))
        << c.Typ;
    w->Sales()->SetModified(false);
  }
}

TEST_F(DokSetVatTest, VatRemarkOnAnEnglishDocumentAndTheMarginProcedure)
{
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  s->SetJezyk(3); // English with Polish
  OpenDialog(w);
  Prepared.clear();
  Dlg->cbxVatInfo->click();
  // The texts of the shipped print-language files.
  EXPECT_EQ(s->VatInfo(), "Wewnątrzwspólnotowa dostawa towarów");
  // The language with two versions needs the remark in both, so one click fills two properties.
  // They are written together, with one rebuild, and unticking must empty both.
  EXPECT_EQ(s->VatInfo2(), "Intra-Community supply of goods");
  EXPECT_EQ(Prepared[w], 1);
  Dlg->cbxVatInfo->click();
  EXPECT_EQ(s->VatInfo(), "");
  EXPECT_EQ(s->VatInfo2(), "");
  // The print texts are shared by the program and not held by the document, so they are set back
  // before the next documents are opened.
  SetLangTexts(0);

  TVrReportDokForm *m = New(505);
  OpenDialog(m);
  Choose(Dlg->cmbProceduraMarzy, 2);
  // The choice goes both into the document and into the default for later margin invoices. The
  // property exists only on the margin invoice's class, hence the cast.
  EXPECT_EQ(dynamic_cast<TDokKSeFFakturaMarza *>(m->Dok())->ProceduraMarzy(), 2);
  EXPECT_EQ(DbMain().GetInteger("DefProceduraMarzy"), 2);

  // Two currencies show the second amount paid.
  TVrReportDokForm *e = New(501);
  e->Sales()->SetWaluta("EUR");
  OpenDialog(e);
  EXPECT_TRUE(Dlg->cbxDwieWaluty->isEnabled());
  Dlg->cbxDwieWaluty->click();
  EXPECT_TRUE(e->Sales()->DwieWaluty());
  EXPECT_FALSE(Dlg->edtZaplaconoB->isHidden());
  for (TVrReportDokForm *x : {w, m, e})
    x->Sales()->SetModified(false);
}

// Opening the dialog leaves in the document and the settings what its
// handlers write, and nothing else.
TEST_F(DokSetVatTest, LoadingWritesTheSettingsAndRebuildsTheVatTexts)
{
  // The defaults start out different from what the documents below hold: false against true, and
  // procedure 1 against 3. Only then does their new value show that loading wrote it.
  DbMain().SetBoolean("NewDokOdCenBrutto", false);
  DbMain().SetBoolean("NewDokPodatekJakoSuma", false);
  DbMain().SetInteger("DefProceduraMarzy", 1);
  struct TCase
  {
    int Typ;
    QString VatInfo, VatInfoAfter;
    TRodzajPodstZwoln Rodzaj;
    QString Podstawa, PodstawaAfter;
  };
  // The first row has no exemption but still a provision, which loading empties, and a marker text
  // for the VAT remark, which becomes empty. The second has a real remark, replaced by the text of
  // the current language, and an exemption that keeps its provision. The third has nothing to
  // change in either.
  const TCase cases[] = {
      {501, "#old#", "", rpzBrak, "art. 43", ""},
      {501, "dawna uwaga", "Wewnątrzwspólnotowa dostawa towarów", rpzKrajowe, "art. 43", "art. 43"},
      {505, "", "", rpzInne, "", ""},
  };
  for (const TCase &c : cases) {
    TVrReportDokForm *w = New(c.Typ);
    TDokSprzedazy *s = w->Sales();
    s->SetOdCenBrutto(true);
    s->SetPodatekJakoSuma(true);
    s->SetVatInfo(c.VatInfo);
    s->SetRodzajPodstZwoln(c.Rodzaj);
    s->SetPodstawaZwoln(c.Podstawa);
    if (auto *m = dynamic_cast<TDokKSeFFakturaMarza *>(s))
      m->SetProceduraMarzy(3);
    QString before;
    s->WriteData(before);
    const QString numer = s->Numer();
    OpenDialog(w);
    EXPECT_TRUE(DbMain().GetBoolean("NewDokOdCenBrutto")) << c.Typ;
    EXPECT_TRUE(DbMain().GetBoolean("NewDokPodatekJakoSuma")) << c.Typ;
    EXPECT_EQ(s->VatInfo(), c.VatInfoAfter) << c.Typ;
    EXPECT_EQ(s->PodstawaZwoln(), c.PodstawaAfter) << c.Typ;
    EXPECT_EQ(s->RodzajPodstZwoln(), c.Rodzaj) << c.Typ;
    // Put back, the rest of the document is as it was (the number aside).
    s->SetVatInfo(c.VatInfo);
    s->SetPodstawaZwoln(c.Podstawa);
    s->SetNumer(numer);
    QString after;
    s->WriteData(after);
    // The remark, the provision and the number are put back before this comparison, so a
    // difference left in the bodies would be a further value written by loading.
    EXPECT_EQ(after, before) << c.Typ;
    s->SetModified(false);
  }
  EXPECT_EQ(DbMain().GetInteger("DefProceduraMarzy"), 3) << "the margin invoice's procedure";
}

TEST_F(DokSetVatTest, CorrectionTypeAndReason)
{
  TVrReportDokForm *w = New(550);
  auto *k = dynamic_cast<TDokKSeFKorekta *>(w->Dok());
  k->SetTypKorekty(tkInna);
  OpenDialog(w);
  EXPECT_TRUE(Dlg->pgcMain->isTabVisible(Dlg->pgcMain->indexOf(Dlg->tshKorekta)));
  EXPECT_FALSE(Dlg->pgcMain->isTabVisible(Dlg->pgcMain->indexOf(Dlg->tshZalRozl)));
  // The type tkInna is shown as entry 3, and entry 2 picked next is tkDataKorekty.
  EXPECT_EQ(Dlg->cmbTypKorekty->currentIndex(), 3);
  Choose(Dlg->cmbTypKorekty, 2);
  EXPECT_EQ(k->TypKorekty(), tkDataKorekty);
  Prepared.clear();
  Dlg->mmoPrzyczynaKorekty->setPlainText("Błędna cena");
  EXPECT_EQ(k->PrzyczynaKorekty(), "Błędna cena");
  EXPECT_EQ(Prepared[w], 1);
  Dlg->pgcMain->setCurrentWidget(Dlg->tshKorekta);
  EXPECT_FALSE(kwtest::SaveScreenshot(Dlg, "doksetdialog-tshKorekta").isNull());
  w->Sales()->SetModified(false);

  // Values the lists lack (a body written elsewhere) are shown as
  // themselves and kept, by the load and by a click on them, until another
  // entry is picked.
  TVrReportDokForm *odd = New(550);
  // The second correction gets numbers no entry of the lists stands for. They are set by casts, as
  // a body written elsewhere could hold them, and the dialog has to carry them without turning
  // them into a known value.
  auto *o = dynamic_cast<TDokKSeFKorekta *>(odd->Dok());
  o->SetTypKorekty(TTypKorekty(7));
  // Past what a byte holds, too.
  o->SetRodzajPodstZwoln(TRodzajPodstZwoln(261));
  OpenDialog(odd);
  EXPECT_EQ(Dlg->cmbTypKorekty->currentText(), "7 (wartość spoza listy)");
  Dlg->pgcMain->setCurrentWidget(Dlg->tshKorekta);
  EXPECT_FALSE(kwtest::SaveScreenshot(Dlg, "doksetdialog-tshKorekta-kept").isNull());
  // 261 is 256 plus 5, so kept in a single byte it would turn into 5. The full number in the label
  // and in the document shows it is not shortened anywhere.
  EXPECT_EQ(Dlg->cmbPodstawaZwoln->currentText(), "261 (wartość spoza listy)");
  EXPECT_EQ(int(o->TypKorekty()), 7);
  EXPECT_EQ(int(o->RodzajPodstZwoln()), 261);
  // The entry made for the unknown value is picked again, which runs the handler that writes to
  // the document. It must write the same number back; only picking an ordinary entry, as below,
  // replaces it.
  Choose(Dlg->cmbTypKorekty, Dlg->cmbTypKorekty->currentIndex());
  Choose(Dlg->cmbPodstawaZwoln, Dlg->cmbPodstawaZwoln->currentIndex());
  EXPECT_EQ(int(o->TypKorekty()), 7);
  EXPECT_EQ(int(o->RodzajPodstZwoln()), 261);
  Choose(Dlg->cmbTypKorekty, 1);
  EXPECT_EQ(o->TypKorekty(), TTypKorekty(1));
  Choose(Dlg->cmbPodstawaZwoln, 2);
  EXPECT_EQ(o->RodzajPodstZwoln(), TRodzajPodstZwoln(2));
  odd->Sales()->SetModified(false);
  // Other kinds have no such tab.
  OpenDialog(New(501));
  EXPECT_FALSE(Dlg->pgcMain->isTabVisible(Dlg->pgcMain->indexOf(Dlg->tshKorekta)));
  // Tabs hidden for a kind keep their place in the order, so the first two are found at 0 and 1 on
  // this invoice although it does not show the correction tab.
  EXPECT_EQ(Dlg->pgcMain->tabText(0), "Korekta");
  EXPECT_EQ(Dlg->pgcMain->tabText(1), "Zaliczka");
  EXPECT_EQ(Dlg->pgcMain->tabText(2), "Ogólne");
  EXPECT_EQ(Dlg->pgcMain->tabText(3), "VAT");
}

TEST_F(DokSetVatTest, AdvanceAmountIsEditedOnAnAdvanceInvoice)
{
  TVrReportDokForm *w = New(651);
  OpenDialog(w);
  EXPECT_TRUE(Dlg->pgcMain->isTabVisible(Dlg->pgcMain->indexOf(Dlg->tshZalRozl)));
  EXPECT_EQ(Dlg->lblWielkoscZaliczki->text(), "Kwota zaliczki");
  EXPECT_TRUE(Dlg->edtWielkoscZaliczki->isEnabled());
  // The list of advances and its button are off on an advance invoice, where the amount itself is
  // typed. On a settlement invoice it is the other way round: the list can be changed and the
  // amount is worked out.
  EXPECT_FALSE(Dlg->lbxZaliczki->isEnabled());
  EXPECT_FALSE(Dlg->actDodajDok->isEnabled());
  kwtest::TypeAndLeave(Dlg->edtWielkoscZaliczki, "1 500,25");
  auto *zal = dynamic_cast<TDokKSeFBase *>(w->Dok());
  EXPECT_EQ(zal->WielkoscZaliczki(), Currency::Parse(u"1500.25"));
  // Cleared, the advance is zero; text that is no amount is refused.
  kwtest::TypeAndLeave(Dlg->edtWielkoscZaliczki, "");
  EXPECT_EQ(zal->WielkoscZaliczki(), Currency());
  kwtest::TypeAndLeave(Dlg->edtWielkoscZaliczki, "200,00");
  // Cleared because only the refusal of "200,0,0" is to be counted. The 200 read just before has
  // to remain in the document.
  Boxes.Shown.clear();
  kwtest::TypeAndLeave(Dlg->edtWielkoscZaliczki, "200,0,0");
  EXPECT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(zal->WielkoscZaliczki(), Currency::FromInt(200));
  w->Sales()->SetModified(false);
}

// The advance of an advance invoice takes every key as typed and is read
// when the field is left: an advance is never below 0, so a minus (of either
// kind) is refused as is what is no amount, and the document keeps what it
// held (the field dropped the minus of "-12,5" and stored 12,5).
TEST_F(DokSetVatTest, TheAdvanceIsReadWhenLeftAndHoldsNoMinus)
{
  TVrReportDokForm *w = New(651);
  OpenDialog(w);
  auto *zal = dynamic_cast<TDokKSeFBase *>(w->Dok());
  ASSERT_NE(zal, nullptr);
  QLineEdit *e = Dlg->edtWielkoscZaliczki;
  const QString minus(QChar(0x2212));
  const QString negative = QString::fromUtf8("W polu \"Kwota zaliczki\" nie można wpisać liczby "
                                             "ujemnej.");
  const QString noNumber = QString::fromUtf8("Wpisz liczbę w polu \"Kwota zaliczki\".");
  const QString tooMany = QString::fromUtf8("W polu \"Kwota zaliczki\" można wpisać najwyżej 2 "
                                            "miejsca po przecinku.");
  // Two kinds of minus are tried, the one on the keyboard and U+2212. Both must lead to the
  // message about negative numbers and not to the one about text that is no number, so the reader
  // has to recognise both signs.
  const struct
  {
    QString Typed;
    const char *Stored; // null: refused with Box
    QString Box;
  } cases[] = {
      {"1 500,25", "1500.25", ""},   {"1,23", "1.23", ""},
      {"-12,5", nullptr, negative},  {minus + "12,5", nullptr, negative},
      {"1e3", nullptr, noNumber},    {"1.234,56", nullptr, noNumber},
      {"12,3,4", nullptr, noNumber}, {"0,005", nullptr, tooMany},
      {"12,505", nullptr, tooMany},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.Typed.toStdString());
    // A 7 is stored first in each round, so that a refused text can be told by the 7 still held.
    // The field keeps the text as typed in both cases.
    kwtest::TypeAndLeave(e, "7");
    ASSERT_EQ(zal->WielkoscZaliczki(), Currency::FromInt(7));
    Boxes.Shown.clear();
    kwtest::TypeAndLeave(e, k.Typed);
    EXPECT_EQ(e->text(), k.Typed);
    if (k.Stored) {
      EXPECT_TRUE(Boxes.Shown.empty());
      EXPECT_EQ(zal->WielkoscZaliczki(), Currency::Parse(QString::fromLatin1(k.Stored)));
    } else {
      ASSERT_EQ(Boxes.Shown.size(), 1u);
      EXPECT_EQ(Boxes.Shown[0].Msg, k.Box);
      EXPECT_EQ(zal->WielkoscZaliczki(), Currency::FromInt(7));
    }
  }
  w->Sales()->SetModified(false);
}

// KSeF switched on for the documents made while it lives.
struct TKsefOnScope : TKsefDocEnv
{
  // Can be changed while the object lives, so a test can make one document with KSeF off and the
  // next with it on.
  bool On = true;
  bool KsefEnable() const override { return On; }
  QString KsefEnvironment() const override { return QStringLiteral("TEST"); }
  // The object registers itself as the document environment, and its destructor sets none at all
  // instead of a former one. Two such scopes must therefore not be nested: the end of the inner
  // one would leave the outer one without effect.
  TKsefOnScope() { SetKsefDocEnv(this); }
  ~TKsefOnScope() override { SetKsefDocEnv(nullptr); }
};

// An empty document of the class that belongs to the kind, cleared so that it starts from its
// defaults. The kind has to be one the table of classes knows, as the result of the lookup is used
// directly.
std::unique_ptr<TDokument> Blank(int Typ)
{
  auto d = CreateDokOfClass(*DokTypeClass(Typ));
  d->Clear();
  return d;
}

// Advances added to a settlement invoice through its checks.
class DokSetZalTest : public DokSetVatTest
{
protected:
  // An advance invoice of a buyer as the documents table gives it.
  std::unique_ptr<TDokKSeFBase> Zal(const QString &Numer, const char *Kwota, int Kontr = 7,
                                    const QString &Nip = "5260250274", int Typ = 651)
  {
    auto d = CreateDokOfClass(*DokTypeClass(Typ));
    d->Clear();
    // Ownership passes from the base pointer to one of the e-invoice class: the object is released
    // here and taken over by the unique_ptr returned below. The kinds used with this helper must
    // be e-invoices, since the result of the cast is used at once.
    auto *z = dynamic_cast<TDokKSeFBase *>(d.release());
    z->SetNumer(Numer);
    // The id is 100 plus the length of the number: "FZ 1/2026" has nine characters and gets 109,
    // "FZ 12/2026" gets 110. Numbers of the same length share an id, and such advances are still
    // accepted side by side below, so an equal id alone does not make a duplicate.
    z->SetIDHard(100 + int(Numer.size()));
    z->Nabywca().SetID(Kontr);
    z->Nabywca().SetNIP(Nip);
    z->SetWielkoscZaliczki(Currency::Parse(QString::fromLatin1(Kwota)));
    return std::unique_ptr<TDokKSeFBase>(z);
  }
  // Both point into a window the main window owns: the settlement invoice and its form. They are
  // set in SetUp and are no longer valid once the base TearDown has run.
  TDokKSeFBase *Roz = nullptr;
  TVrReportDokForm *W = nullptr;
  void SetUp() override
  {
    // The base fixture comes first, because New and the dialog need its main window. The
    // separators are set before the dialog opens, so the amounts it writes into its fields follow
    // them.
    DokSetVatTest::SetUp();
    // Amounts as a Polish desktop writes them, whatever ran before.
    SavedFormat = FormatSettings();
    FormatSettings().DecimalSeparator = u',';
    FormatSettings().ThousandSeparator = u' ';
    W = New(701);
    Roz = dynamic_cast<TDokKSeFBase *>(W->Dok());
    // The same buyer id and NIP as the defaults of Zal, so an advance made without further
    // arguments passes the buyer check. A test changes one of them to make it fail.
    Roz->Nabywca().SetID(7);
    Roz->Nabywca().SetNIP("5260250274");
    // 1000.00 at 23 %: 1230.00 gross.
    Line(*Roz, "1000", "0.23");
    OpenDialog(W);
  }
  void TearDown() override
  {
    // The document is used before the base TearDown, which destroys it with the main window. The
    // format is put back last, after the windows that write amounts are gone.
    Roz->SetModified(false);
    DokSetVatTest::TearDown();
    FormatSettings() = SavedFormat;
  }
  TFormatSettings SavedFormat;
};

TEST_F(DokSetZalTest, TwoAdvancesLeaveTheRestToSettle)
{
  EXPECT_EQ(Dlg->lblWielkoscZaliczki->text(), "Kwota do rozliczenia");
  EXPECT_FALSE(Dlg->edtWielkoscZaliczki->isEnabled());
  EXPECT_TRUE(Dlg->actDodajDok->isEnabled());
  auto a = Zal("FZ 1/2026", "200");
  auto b = Zal("FZ 12/2026", "300");
  Dlg->AddZaliczka(*a);
  Dlg->AddZaliczka(*b);
  // Adding an advance and showing it are separate steps, so both can be added first and the tab
  // refreshed once.
  Dlg->RefreshRozliczeniowaData();
  EXPECT_EQ(Roz->FakturyZaliczkowe().Count(), 2);
  // The gross 1230.00 less the advances of 200 and 300 leaves 730.00 to settle.
  EXPECT_EQ(Roz->WielkoscZaliczki(), Currency::Parse(u"730"));
  EXPECT_EQ(Dlg->edtLacznaKwotaZaliczek->text(), "500,00");
  EXPECT_EQ(Dlg->edtWielkoscZaliczki->text(), "730,00");
  ASSERT_EQ(Dlg->lbxZaliczki->count(), 2);
  EXPECT_EQ(Dlg->lbxZaliczki->item(0)->text(), "Numer faktury: FZ 1/2026\nKwota zaliczki: 200,00");
  EXPECT_EQ(Dlg->lbxZaliczki->item(1)->text(), "Numer faktury: FZ 12/2026\nKwota zaliczki: 300,00");
  const TDaneFaZaliczkowej &first = Roz->FakturyZaliczkowe().GetItem(0);
  EXPECT_EQ(first.ID, a->ID());
  // The entry in the list remembers that the advance has no KSeF number, as this one was made
  // without any.
  EXPECT_TRUE(first.NrKSeFZN) << "no KSeF number";

  // The same one again: refused, the list as it was.
  try {
    Dlg->AddZaliczka(*a);
    ADD_FAILURE() << "added twice";
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), "Dokument już istnieje na liście zaliczek.");
  }
  EXPECT_EQ(Roz->FakturyZaliczkowe().Count(), 2);
  EXPECT_EQ(Roz->WielkoscZaliczki(), Currency::Parse(u"730"));
  Dlg->pgcMain->setCurrentWidget(Dlg->tshZalRozl);
  EXPECT_FALSE(kwtest::SaveScreenshot(Dlg, "doksetdialog-tshZalRozl").isNull());
}

TEST_F(DokSetZalTest, EachCheckHasItsMessage)
{
  TKsefOnScope ksef;
  const QString unfinished = "Faktura zaliczkowa musi być wystawiona w KSeF lub oznaczona \"Poza "
                             "KSeF\". Proces wystawiania tej faktury nie jest dokończony.";
  // This advance is put on the list first, so that the first row below can offer another one with
  // the same KSeF number but a different document number. It passes the check for unfinished
  // invoices because it has a KSeF number.
  auto listed = Zal("FZ 1/2026", "100");
  listed->SetNumerKSeF("5260250274-20260301-0102030405-AB");
  Dlg->AddZaliczka(*listed);
  // Make builds the document when its row is reached, while KSeF is on. An empty Message means the
  // advance has to be added; any other text is compared with the whole message of the exception.
  struct TCase
  {
    const char *What;
    std::function<std::unique_ptr<TDokument>()> Make;
    QString Message; // empty: added
  };
  const TCase cases[] = {
      {"same KSeF number, another number",
       [&]() -> std::unique_ptr<TDokument> {
         auto z = Zal("FZ 9/2026", "10");
         z->SetNumerKSeF("5260250274-20260301-0102030405-AB");
         return z;
       },
       "Dokument już istnieje na liście zaliczek."},
      {"an ordinary invoice", [] { return Blank(501); }, "Dokument nie jest fakturą zaliczkową."},
      {"not an e-invoice", [] { return Blank(30); }, "Dokument nie jest fakturą zaliczkową."},
      {"another currency",
       [&]() -> std::unique_ptr<TDokument> {
         auto z = Zal("FZ 2/2026", "10");
         z->SetWaluta("EUR");
         return z;
       },
       "Faktura zaliczkowa musi mieć taką samą walutę."},
      {"another family", [&] { return Zal("FZ 11/2026", "10", 7, "5260250274", 653); },
       "Faktura zaliczkowa FZ 11/2026 jest rodzaju \"Faktura zaliczkowa eksportowa\", a ta "
       "faktura rozliczeniowa rodzaju \"Faktura rozliczeniowa\". Rozliczyć można tylko "
       "zaliczkę tego samego rodzaju, bo rozliczenie przejmuje jej stawki i procedurę VAT."},
      {"a correction of another family's advance",
       [&]() -> std::unique_ptr<TDokument> {
         auto z = Zal("FZK 2/2026", "10", 7, "5260250274", 551);
         dynamic_cast<TDokKSeFKorekta &>(*z).SetDotyczyDokTyp(652);
         return z;
       },
       "Faktura zaliczkowa FZK 2/2026 jest rodzaju \"Faktura zaliczkowa WDT\", a ta faktura "
       "rozliczeniowa rodzaju \"Faktura rozliczeniowa\". Rozliczyć można tylko zaliczkę tego "
       "samego rodzaju, bo rozliczenie przejmuje jej stawki i procedurę VAT."},
      {"another buyer id", [&] { return Zal("FZ 3/2026", "10", 8); },
       "Faktura zaliczkowa musi być wystawiona dla tego samego nabywcy."},
      {"another NIP", [&] { return Zal("FZ 4/2026", "10", 7, "1111111111"); },
       "Faktura zaliczkowa musi być wystawiona dla tego samego nabywcy."},
      {"sent, no answer yet",
       [&]() -> std::unique_ptr<TDokument> {
         auto z = Zal("FZ 5/2026", "10");
         z->SetInvoiceRefNum("20260301-EE-1");
         z->SetStatusCode(150);
         return z;
       },
       unfinished},
      {"never sent", [&] { return Zal("FZ 6/2026", "10"); }, unfinished},
      {"accepted by KSeF",
       [&]() -> std::unique_ptr<TDokument> {
         auto z = Zal("FZ 7/2026", "10");
         z->SetInvoiceRefNum("20260301-EE-2");
         z->SetStatusCode(200);
         return z;
       },
       ""},
      {"kept outside KSeF",
       [&]() -> std::unique_ptr<TDokument> {
         auto z = Zal("FZ 8/2026", "10");
         z->SetInvoiceRefNum(TDokKSeFBase::PozaKSeFMarker);
         return z;
       },
       ""},
      {"a corrected advance",
       [&]() -> std::unique_ptr<TDokument> {
         auto z = Zal("FZK 1/2026", "-5", 7, "5260250274", 551);
         z->SetNumerKSeF("5260250274-20260302-0102030405-CD");
         return z;
       },
       ""},
  };
  // The rows work on one growing list: a refused advance must leave the count as it was, and an
  // accepted one raises it by one for the rows after it. It starts at 1 for the advance listed
  // above.
  int count = Roz->FakturyZaliczkowe().Count();
  for (const TCase &c : cases) {
    auto d = c.Make();
    QString got;
    try {
      Dlg->AddZaliczka(*d);
    } catch (const Exception &e) {
      got = e.Message();
    }
    EXPECT_EQ(got, c.Message) << c.What;
    if (c.Message.isEmpty())
      ++count;
    EXPECT_EQ(Roz->FakturyZaliczkowe().Count(), count) << c.What;
  }
  // An advance issued while KSeF was off does not go there: accepted as well.
  ksef.On = false;
  auto before = Zal("FZ 10/2026", "10");
  // Switched on again before the advance is offered, so its acceptance rests on the state at the
  // time it was made and not on the state when it is added.
  ksef.On = true;
  EXPECT_NO_THROW(Dlg->AddZaliczka(*before));
}

} // namespace

namespace {

// "&Dodaj..." opens the documents table on the buyer's stored advances; the
// chosen ones are added, one open in a window is reported there.
TEST_F(DokSetZalTest, AddTakesTheBuyersAdvancesFromTheDocumentsTable)
{
  DbMain().SetBoolean("KsefEnable", false);
  RegisterDokumentyWindows(*Main);
  TSettings *ps = ProgramSettings();
  // Issuing a document may add its contractor, goods and payment form to the dictionaries. That is
  // switched off, so the store writes the documents and leaves the dictionaries as they are.
  ps->AutoAddKontrahent = ps->AutoAddTowar = ps->AutoAddOther = false;
  TDokStore store(C(), &App());
  // Builds and stores one document. A blank one is written out, compressed and opened again
  // through a loader, because the store takes a loader and not a bare document. Kind, number,
  // buyer and amount are what the table below is filtered and settled by.
  auto issue = [&](int Typ, const QString &Numer, int Kontr, const char *Kwota) {
    TDokLoader l;
    auto blank = CreateDokOfClass(*DokTypeClass(Typ));
    blank->Clear();
    l.OpenFromStream(
        TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + blank->SaveToString().toUtf8()));
    auto *d = dynamic_cast<TDokKSeFBase *>(l.Dok());
    // Each document gets an identifier of its own, as all of them start from a blank of the same
    // making. The manual mark goes with the number given by the test, so no scheme replaces it.
    d->NewGUID();
    d->SetManualNum(true);
    d->SetNumer(Numer);
    d->SetFormaPl(1, "Przelew");
    d->Nabywca().SetID(Kontr);
    d->Nabywca().SetNIP("5260250274");
    Line(*d, Kwota, "0.23");
    d->SetWielkoscZaliczki(Currency::Parse(QString::fromLatin1(Kwota)));
    store.AddDok(l);
  };
  issue(651, "FZ 1/2026", 7, "200");
  issue(651, "FZ 2/2026", 7, "300");
  issue(651, "FZ 3/2026", 8, "999"); // another buyer
  issue(501, "FV 1/2026", 7, "50");  // not an advance
  // Issuing opened no window, but the dialog works on the active one, so the settlement's window
  // is made active before the button is pressed.
  Activate(W);
  Boxes.Shown.clear();
  OnModal<TfrmDokumenty2>([](TfrmDokumenty2 *t) {
    QStringList numbers;
    for (int i = 0; i < t->qDokumenty.RecordCount(); ++i)
      numbers << t->qDokumenty.FieldAt(i, "numer").toString();
    // Sorted, since the test does not depend on the order of the table. Of the four documents only
    // two are listed: one of the others belongs to buyer 8 and the other is an ordinary invoice.
    numbers.sort();
    EXPECT_EQ(numbers, (QStringList{"FZ 1/2026", "FZ 2/2026"}));
    // Select without clearing adds each row to the selection, so both are chosen when the open
    // action runs.
    for (int i = 0; i < t->qDokumenty.RecordCount(); ++i)
      t->Grid->selectionModel()->select(t->Grid->model()->index(i, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    kwtest::SaveScreenshot(t, "doksetdialog-zaliczki-table");
    t->actOpen->trigger();
  });
  Dlg->btnDodajDok->click();
  EXPECT_EQ(Roz->FakturyZaliczkowe().Count(), 2);
  EXPECT_EQ(Dlg->lbxZaliczki->count(), 2);
  EXPECT_EQ(Dlg->edtLacznaKwotaZaliczek->text(), "500,00");
  // Again 1230.00 less 200 and 300. The amounts come from the stored documents this time, so they
  // have been through writing and loading.
  EXPECT_EQ(Roz->WielkoscZaliczki(), Currency::Parse(u"730"));
  EXPECT_TRUE(Boxes.Shown.empty());
}

// An export settlement's tab takes the buyer's export advance from the
// table and says why a domestic one cannot be settled there.
TEST_F(DokSetZalTest, AnExportSettlementTakesExportAdvancesOnly)
{
  DbMain().SetBoolean("KsefEnable", false);
  RegisterDokumentyWindows(*Main);
  TSettings *ps = ProgramSettings();
  ps->AutoAddKontrahent = ps->AutoAddTowar = ps->AutoAddOther = false;
  TDokStore store(C(), &App());
  auto issue = [&](int Typ, const QString &Numer, const char *Stawka) {
    TDokLoader l;
    auto blank = CreateDokOfClass(*DokTypeClass(Typ));
    blank->Clear();
    l.OpenFromStream(
        TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + blank->SaveToString().toUtf8()));
    auto *d = dynamic_cast<TDokKSeFBase *>(l.Dok());
    d->NewGUID();
    d->SetManualNum(true);
    d->SetNumer(Numer);
    d->SetFormaPl(1, "Przelew");
    d->Nabywca().SetID(7);
    d->Nabywca().SetNIP("5260250274");
    Line(*d, "1000", Stawka);
    d->SetWielkoscZaliczki(Currency::Parse(u"400"));
    store.AddDok(l);
  };
  issue(653, "FZE 1/2026", "-0.3");
  issue(651, "FZ 1/2026", "0.23");
  TVrReportDokForm *eks = New(703);
  auto *roz = dynamic_cast<TDokKSeFBase *>(eks->Dok());
  roz->Nabywca().SetID(7);
  roz->Nabywca().SetNIP("5260250274");
  // The settlement has one line of 1000 at the same special rate as the export advance. No tax is
  // added at it, which is why 600 is left below after the advance of 400.
  Line(*roz, "1000", "-0.3");
  OpenDialog(eks);
  EXPECT_EQ(Dlg->lblWielkoscZaliczki->text(), "Kwota do rozliczenia");
  EXPECT_TRUE(Dlg->actDodajDok->isEnabled());
  Boxes.Shown.clear();
  OnModal<TfrmDokumenty2>([](TfrmDokumenty2 *t) {
    // The table offers both advances of the buyer, the domestic one too. The kind is therefore
    // checked when an advance is added, not by the filter of the table.
    EXPECT_EQ(t->qDokumenty.RecordCount(), 2);
    for (int i = 0; i < t->qDokumenty.RecordCount(); ++i)
      t->Grid->selectionModel()->select(t->Grid->model()->index(i, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    t->actOpen->trigger();
  });
  Dlg->btnDodajDok->click();
  // Both rows were chosen, yet a refusal does not stop the others: the export advance is on the
  // list, and one message tells why the domestic one is not.
  ASSERT_EQ(roz->FakturyZaliczkowe().Count(), 1);
  EXPECT_EQ(roz->FakturyZaliczkowe().GetItem(0).NrFaZaliczkowej, "FZE 1/2026");
  EXPECT_EQ(roz->WielkoscZaliczki(), Currency::Parse(u"600"));
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_TRUE(Boxes.Shown[0].Msg.contains("Faktura zaliczkowa FZ 1/2026 jest rodzaju \"Faktura "
                                          "zaliczkowa\", a ta faktura rozliczeniowa rodzaju "
                                          "\"Faktura rozliczeniowa eksportowa\"."))
      << Boxes.Shown[0].Msg.toStdString();
  roz->SetModified(false);
}

// What is typed into a field and not yet left is read before a tool button
// of the dialog acts (they take no focus): the discount before the
// buyer/recipient toggle, a date before "&Pobierz" (its button and its menu)
// and before the hand-set number.
TEST_F(DokSetNumerTest, TypedValuesAreReadBeforeAToolButtonActs)
{
  kwtest::StandIn nbp{"nbp.py", {.Tls = true}};
  const TNbpSettings saved = NbpSettings();
  NbpSettings().BaseUrl = QString::fromStdString(nbp.BaseUrl());
  NbpSettings().CaFile = QString::fromStdString(nbp.CaFile());
  Scheme();
  TVrReportDokForm *w = New(501);
  TDokSprzedazy *s = w->Sales();
  s->SetWaluta("EUR");
  s->SetDataWyst(QDate(2025, 12, 23));
  s->SetDataSprz(QDate(2025, 12, 23));
  OpenDialog(w);
  // The test is about keyboard focus, so the dialog has to be the active window in earnest.
  // Without that the focus would not be in the field, and leaving it would mean nothing.
  QApplication::setActiveWindow(Dlg);
  ASSERT_TRUE(QTest::qWaitForWindowActive(Dlg));
  const auto type = [](QWidget *field, const QString &text) {
    // The rate's download shows a window of its own for a while.
    QApplication::setActiveWindow(field->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(field->window()));
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    if (auto *d = qobject_cast<QDateTimeEdit *>(field)) {
      // The last argument keeps the date field from being left after typing. The other branch
      // types into the line edit and stops as well, so in both cases the value is still unread
      // when the button is clicked.
      kwtest::TypeDate(d, text, QDateTimeEdit::NoSection, false);
    } else {
      static_cast<QLineEdit *>(field)->selectAll();
      kwtest::PressKey(field, Qt::Key_Backspace);
      kwtest::TypeKeys(field, text);
    }
  };

  // "Rabat [%]" and the toggle.
  Dlg->pgcMain->setCurrentWidget(Dlg->tshNabywca);
  type(Dlg->edtKontrRabat, "7,5");
  kwtest::LeaveField(Dlg->edtKontrRabat);
  // 7.5 is read by leaving the field in the usual way, which gives a known value. The 3 typed next
  // is not left, so a toggle acting too early would lose it and keep 7.5.
  ASSERT_EQ(s->Nabywca().Rabat(), Currency::FromParts(7, 5000));
  type(Dlg->edtKontrRabat, "3");
  QTest::mouseClick(Dlg->btnNabOdb, Qt::LeftButton);
  EXPECT_TRUE(Dlg->btnNabOdb->isChecked()) << "the recipient shown";
  EXPECT_EQ(s->Nabywca().Rabat(), Currency::FromInt(3));
  QTest::mouseClick(Dlg->btnNabOdb, Qt::LeftButton);
  // Back on the buyer, the field shows the 3 again, so the value went to the buyer and not to the
  // recipient shown in between.
  EXPECT_EQ(Dlg->edtKontrRabat->text(), "3");

  // The issue date and "&Pobierz" by the issue date (tests/data/nbp: the
  // table of the working day before).
  Dlg->pgcMain->setCurrentWidget(Dlg->tshOgolne);
  SettingsManager()->RegForms().SetInteger("DefPobierzWgDaty", 0);
  type(Dlg->dtpDataWyst, "2025-12-17");
  // Clicked near the left edge, on the button itself, as its right part may open the menu. With
  // the setting at 0 the rate goes by the issue date, so 17 December has to be read first to give
  // the table of the 16th.
  QTest::mouseClick(Dlg->btnPobierzKurs, Qt::LeftButton, {},
                    QPoint(4, Dlg->btnPobierzKurs->height() / 2));
  EXPECT_EQ(s->DataWyst(), QDate(2025, 12, 17));
  EXPECT_EQ(s->Kurs(), Currency::FromParts(4, 2239));
  EXPECT_EQ(Dlg->edtTabelaWaluty->text(), "243/A/NBP/2025 (2025-12-16)");

  // The sale date and the menu's "w/g daty sprzedaży".
  type(Dlg->dtpDataSprz, "2025-12-22");
  // Queued beforehand because showMenu does not return until the menu is closed. The step then
  // finds the open menu and clicks the entry in it with the mouse, as a user would.
  QTimer::singleShot(0, Dlg, [this] {
    auto *m = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(m, nullptr);
    QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(Dlg->actPobierzWgDatySprz).center());
  });
  Dlg->btnPobierzKurs->showMenu();
  EXPECT_EQ(s->DataSprz(), QDate(2025, 12, 22));
  // 22 December 2025 is a Monday, so the working day before it is Friday the 19th. The former sale
  // date, 23 December, would lead to the table of the 22nd and another rate.
  EXPECT_EQ(s->Kurs(), Currency::FromParts(4, 2094)) << "12-23 would take 4,2115";
  EXPECT_EQ(Dlg->edtTabelaWaluty->text(), "246/A/NBP/2025 (2025-12-19)");

  // The issue date and the hand-set number, which the scheme dates.
  Choose("FV [");
  ASSERT_EQ(s->Numer(), "FV/007/12/2025");
  type(Dlg->dtpDataWyst, "2026-01-05");
  // The date is checked inside the dialog, at the moment it has just opened: the month and year in
  // its label are already those of the typed date. It is then cancelled, so the number checked
  // afterwards comes from the scheme and the new date alone.
  OnModal<TfrmDokNumer>([s](TfrmDokNumer *d) {
    EXPECT_EQ(s->DataWyst(), QDate(2026, 1, 5));
    EXPECT_EQ(d->lblNumer->text(), "FV/007/01/2026");
    d->reject();
  });
  QTest::mouseClick(Dlg->btnNumerEdit, Qt::LeftButton);
  EXPECT_EQ(s->Numer(), "FV/007/01/2026");
  NbpSettings() = saved;
}

// Every field of every tab that reads typed text as a whole has read it
// before any control of the dialog that takes no focus, or any shortcut,
// acts: on an invoice in a foreign currency paid in part, and on an advance
// invoice (its amount).
TEST_F(DokSetTest, EveryTypedFieldIsReadBeforeAControlTakingNoFocusActs)
{
  for (int typ : {501, 651}) {
    SCOPED_TRACE(typ);
    TVrReportDokForm *w = New(typ);
    TDokSprzedazy *s = w->Sales();
    // These settings bring out as many fields as possible: two currencies for the second amount,
    // nothing paid in full so that the amounts can be typed, and a continuous sale for the end
    // date.
    s->SetWaluta("EUR");
    s->SetDwieWaluty(true);
    s->SetZaplaconoCalosc(false);
    s->SetZaplaconoCaloscB(false);
    s->SetSprzedazCiagla(true);
    OpenDialog(w);
    QApplication::setActiveWindow(Dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Dlg));
    QStringList faults;
    QSet<QString> walked;
    // Tabs hidden for the kind are skipped. The others are brought to the front one at a time,
    // because a field on a tab behind counts as not visible and would be left out.
    for (int i = 0; i < Dlg->pgcMain->count(); ++i) {
      if (!Dlg->pgcMain->isTabVisible(i))
        continue;
      Dlg->pgcMain->setCurrentIndex(i);
      for (QWidget *f : Dlg->pgcMain->widget(i)->findChildren<QWidget *>())
        if (IsCommitField(f) && f->isVisible() && f->isEnabled())
          walked << f->objectName();
      // The helper returns a text for each fault it finds. They are gathered over all the tabs, so
      // a failure shows the whole list and not just the first one.
      faults += kwtest::CommitFaults(Dlg, "TfrmDokSet/" + Dlg->pgcMain->tabText(i));
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    // The fields that must have been met on the way. Without this check the walk could find no
    // field at all, report no fault, and pass; more fields than these are allowed.
    QSet<QString> fields{"dtpDataWyst",   "dtpDataSprz",   "dtpDataSprzKonc", "dtpTermin",
                         "edtZaplaconoA", "edtZaplaconoB", "edtKontrRabat"};
    if (typ == 651)
      fields << "edtWielkoscZaliczki";
    EXPECT_TRUE(walked.contains(fields))
        << QStringList(walked.begin(), walked.end()).join(' ').toStdString();
    w->close();
  }
}

} // namespace
