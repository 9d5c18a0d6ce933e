// Corrections, settlements and similar documents made from a document window
// of the real main window over the program's SQLite database.
#include "core/appdatamodule.h"
#include "core/dbsettingsmanager.h"
#include "core/exception.h"
#include "core/pathtool.h"
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/doktypes.h"
#include "documents/ksefdocenv.h"
#include "docwindows/dokderive.h"
#include "docwindows/doklistfilter.h"
#include "docwindows/dokloader.h"
#include "docwindows/dokstore.h"
#include "docwindows/ksefdoctasks.h"
#include "docwindows/ui/vrreportdokform.h"
#include "kwotix3/shell/shelltest.h"
#include "platform/dbquery.h"
#include "shell/ui/shellopen.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// KSeF switched on in the test environment: every new e-invoice goes there.
class TKsefOn : public TKsefDocEnv
{
public:
  bool KsefEnable() const override { return On; }
  QString KsefEnvironment() const override { return QStringLiteral("TEST"); }
  // Asked again at each call, so a test can switch KSeF off halfway through.
  bool On = true;
};

// Runs each test in a real main window. A source document is opened from its serialized text, an
// action of its window is run, and the result is looked up as the newest document window. Message
// boxes go to Boxes, where tests check either the exact text or that nothing was shown.
class DokDeriveTest : public kwtest::HomeTest
{
protected:
  void SetUp() override
  {
    // Installed before the main window exists, so that the window and its documents find KSeF
    // switched on from the start.
    SetKsefDocEnv(&Env);
    Main = std::make_unique<TfrmMain>();
    RegisterDokWindows();
    kwtest::ShowAndWaitForStartup(*Main);
    Main->resize(1200, 900);
    // Set for each test, as some tests switch it off and do not all put it back.
    Db().SetBoolean("SprzedVAT", true);
    // What the first start asks is not this test's.
    Boxes.Shown.clear();
  }
  void TearDown() override
  {
    // Documents built or changed by a test still count as modified. Clearing the flag leaves the
    // main window no unsaved work to ask about when it closes.
    for (TCustomFrmDok *d : Main->DocumentWindows())
      if (d->Dok())
        d->Dok()->SetModified(false);
    Main->close();
    // The window is destroyed before the KSeF environment is taken away, so nothing in it is left
    // without one.
    Main.reset();
    SetKsefDocEnv(nullptr);
  }
  TVariableList &Db() { return *DbSettingsManager()->DbMain(); }

  // An issued document of a type in a window, as the documents table opens
  // it: its stored text read back, with two lines.
  TVrReportDokForm *Issued(int typ, const QString &numer, const QString &ksefNr = {})
  {
    // This object serves only to produce the stored text. The window gets a document of its own,
    // read back from the compressed bytes, so values that do not survive serialization are missing
    // in the tests too.
    auto d = CreateDokOfClass(*DokTypeClass(typ));
    d->Clear();
    auto *s = dynamic_cast<TDokSprzedazy *>(d.get());
    s->SetNumer(numer);
    s->Nabywca().SetName("Nabywca Sp. z o.o.");
    s->Nabywca().SetNIP("5260250274");
    // Later tests count on these two lines: 2 × 100 at 23 % gives 246.00 gross and 50 at 8 % gives
    // 54.00, together 300.00. Changing a price, quantity or rate here changes their expected
    // amounts.
    s->Towary().NewTowar("A", "Usługa A", "", "", "szt.", "", "", -1, 2, Currency::Parse(u"100"),
                         false, false, 0, Currency::Parse(u"0.23"), Currency(), 0, Currency(), "",
                         "", QDate(), Currency(), false);
    s->Towary().NewTowar("B", "Towar B", "", "", "szt.", "", "", -1, 1, Currency::Parse(u"50"),
                         false, false, 0, Currency::Parse(u"0.08"), Currency(), 0, Currency(), "",
                         "", QDate(), Currency(), false);
    // Kinds that are not e-invoices ignore ksefNr, so a test can pass one number for a mixed list
    // of kinds.
    if (auto *k = dynamic_cast<TDokKSeFBase *>(d.get()); k && !ksefNr.isEmpty())
      k->SetNumerKSeF(ksefNr);
    QByteArray blob =
        TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + d->SaveToString().toUtf8());
    QBuffer buf(&blob);
    buf.open(QIODevice::ReadOnly);
    auto *w = qobject_cast<TVrReportDokForm *>(Main->CreateFrmDok(buf));
    // The ASSERT macros return without a value, so they cannot be used in a function that returns
    // a pointer.
    EXPECT_NE(w, nullptr);
    // Having an ID is what makes the document count as issued; no database row is written here.
    // Type 501 gets 541, for example. A test that really stores the document must first set the ID
    // back to -1.
    w->Dok()->SetIDHard(40 + typ);
    w->Dok()->SetModified(false);
    // The actions' enabled state depends on the ID and the document's state, so it is refreshed
    // after both are set.
    w->UpdateActions();
    return w;
  }
  // A document in a window as the documents table opens it.
  TVrReportDokForm *Opened(TDokument &d)
  {
    // Unlike Issued, this gives the document no ID and takes one of any kind, which suits a
    // correction that a test has put together in memory.
    QByteArray blob =
        TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + d.SaveToString().toUtf8());
    QBuffer buf(&blob);
    buf.open(QIODevice::ReadOnly);
    auto *w = qobject_cast<TVrReportDokForm *>(Main->CreateFrmDok(buf));
    EXPECT_NE(w, nullptr);
    w->Dok()->SetModified(false);
    w->UpdateActions();
    return w;
  }
  TVrReportDokForm *Newest() const
  {
    // Relies on the main window listing a new document window last. When an action made no window
    // this returns an older one, often the source itself, which is why tests compare the result
    // with the source or count the windows.
    const auto all = Main->DocumentWindows();
    return all.isEmpty() ? nullptr : qobject_cast<TVrReportDokForm *>(all.last());
  }

  // Declared before Main, so it outlives the window even if TearDown is not reached.
  TKsefOn Env;
  std::unique_ptr<TfrmMain> Main;
  kwtest::ScriptedMessages Boxes;
};

// Each source kind's correction: the source becomes the corrected document
// with its lines as they were, and stays itself untouched.
TEST_F(DokDeriveTest, CorrectionOfEachKindHoldsTheSourceAsCorrected)
{
  const struct
  {
    // The target follows the family: an advance (651) or its correction gives 551, a settlement
    // (701) gives 552, and the other kinds listed, older ones included, give 550.
    int Source, Target;
  } cases[] = {{501, 550}, {30, 550},  {22, 550},  {235, 550}, {505, 550},
               {550, 550}, {651, 551}, {551, 551}, {701, 552}};
  for (const auto &c : cases) {
    TVrReportDokForm *src = Issued(c.Source, "S 1/2026", "5260250274-20260301-0102030405-AB");
    auto *paid = dynamic_cast<TDokSprzedazy *>(src->Dok());
    // Paid in full, so that a payment carried over to the correction would show. The modified flag
    // is then cleared, so that the check at the end of the loop sees only what the action did.
    paid->SetZaplaconoCalosc(true);
    paid->SetModified(false);
    // The whole serialized text is kept, so a change to any stored field of the source is noticed
    // and not just to the fields named here.
    const QString before = src->Dok()->SaveToString();
    ASSERT_TRUE(src->actKorekta->isEnabled()) << c.Source;
    const int windows = int(Main->DocumentWindows().size());
    src->actKorekta->trigger();
    ASSERT_EQ(int(Main->DocumentWindows().size()), windows + 1) << c.Source;
    TVrReportDokForm *k = Newest();
    ASSERT_NE(k, src);
    EXPECT_EQ(k->Dok()->DokTyp(), c.Target) << c.Source;
    auto *kor = dynamic_cast<TDokKSeFKorekta *>(k->Dok());
    ASSERT_NE(kor, nullptr) << c.Source;
    // A correction of a correction names the invoice first corrected.
    const bool ofCorrection = IsKorektaType(c.Source) || IsKsefKorektaType(c.Source);
    EXPECT_EQ(kor->DotyczyNr(), ofCorrection ? "" : "S 1/2026") << c.Source;
    // Both source lines must be in the list of the state before the correction.
    EXPECT_EQ(kor->TowaryBylo().Count(), 2) << c.Source;
    // The invoice's payment is not the correction's.
    EXPECT_FALSE(kor->ZaplaconoCalosc()) << c.Source;
    EXPECT_EQ(kor->Zaplacono(), Currency()) << c.Source;
    // A new correction is neither modified nor issued: closing it at once loses nothing the user
    // typed, and it has no ID yet.
    EXPECT_FALSE(k->Dok()->Modified()) << c.Source;
    EXPECT_FALSE(k->Dok()->Wystawiony()) << c.Source;
    EXPECT_EQ(src->Dok()->SaveToString(), before) << c.Source;
    EXPECT_FALSE(src->Dok()->Modified()) << c.Source;
  }
  EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(DokDeriveTest, KindsWithoutACorrectionSayItAndMakeNoWindow)
{
  // 552 is a correction of a settlement and 20 a bill. Both end in the same message, though only
  // the bill's action is enabled.
  for (int typ : {552, 20}) {
    TVrReportDokForm *src = Issued(typ, "R 1/2026", "K-1");
    // A bill offers it, so that running it tells why not.
    EXPECT_EQ(src->actKorekta->isEnabled(), typ == 20) << typ;
    const int windows = int(Main->DocumentWindows().size());
    Boxes.Shown.clear();
    // Called directly, because triggering a disabled QAction does nothing and the case of 552
    // would pass without running any code.
    src->actKorektaExecute();
    EXPECT_EQ(int(Main->DocumentWindows().size()), windows) << typ;
    ASSERT_EQ(Boxes.Shown.size(), 1u) << typ;
    EXPECT_EQ(Boxes.Shown[0].Msg, "W tej wersji nieobsługiwane.");
    EXPECT_EQ(Boxes.Shown[0].DlgType, TMsgDlgType::mtInformation);
  }
}

// Enabled for the issued documents of the kinds a correction or settlement
// is made of; an e-invoice sent to KSeF once it has its number.
TEST_F(DokDeriveTest, CorrectionAndSettlementEnabledByKindAndState)
{
  // Each row gives a kind, whether it has an ID, its KSeF number and the two answers expected.
  // Advances and their corrections (651, 551) can be both corrected and settled, while the older
  // kinds at the end need no number to be corrected.
  const struct
  {
    int Typ;
    bool Issued;
    const char *KsefNr;
    bool Korekta, Rozliczenie;
  } cases[] = {
      {501, false, "", false, false},  // not issued
      {501, true, "", false, false},   // issued, waiting for its KSeF number
      {501, true, "K-1", true, false}, // numbered in KSeF
      {651, true, "K-1", true, true},   {551, true, "K-1", true, true},
      {701, true, "K-1", true, false}, // settlements are corrected too
      {552, true, "K-1", false, false}, {601, true, "", false, false}, // pro forma
      {10, true, "", false, false},                                    // receipt
      {30, true, "", true, false},      {35, true, "", true, false},
      {235, true, "", true, false},     {20, true, "", true, false},
  };
  for (const auto &c : cases) {
    // The rules take a bare document, so no window is needed here.
    auto d = CreateDokOfClass(*DokTypeClass(c.Typ));
    d->Clear();
    if (auto *k = dynamic_cast<TDokKSeFBase *>(d.get()))
      k->SetNumerKSeF(QString::fromLatin1(c.KsefNr));
    // Without an ID the document is a new one, as in the first row.
    if (c.Issued)
      d->SetIDHard(5);
    EXPECT_EQ(dokderive::KorektaEnabled(d.get()), c.Korekta) << c.Typ << " " << c.KsefNr;
    EXPECT_EQ(dokderive::RozliczenieEnabled(d.get()), c.Rozliczenie) << c.Typ << " " << c.KsefNr;
  }
  // With KSeF off nothing waits for a number.
  Env.On = false;
  // An issued advance without a KSeF number. With KSeF on, a missing number would hold it back as
  // it does the 501 in the second row of the table.
  auto d = CreateDokOfClass(*DokTypeClass(651));
  d->Clear();
  d->SetIDHard(5);
  EXPECT_TRUE(dokderive::KorektaEnabled(d.get()));
  EXPECT_TRUE(dokderive::RozliczenieEnabled(d.get()));
}

TEST_F(DokDeriveTest, SettlementOfAnAdvanceAndOfItsCorrection)
{
  TVrReportDokForm *zal = Issued(651, "FZ 1/2026", "5260250274-20260301-0102030405-AB");
  // On an advance this field is the amount of the advance, but on the settlement made from it the
  // same field is what remains to be paid. Both meanings are checked below.
  dynamic_cast<TDokKSeFBase *>(zal->Dok())->SetWielkoscZaliczki(Currency::Parse(u"123.45"));
  ASSERT_TRUE(zal->actRozliczenie->isEnabled());
  zal->actRozliczenie->trigger();
  TVrReportDokForm *roz = Newest();
  ASSERT_NE(roz, zal);
  EXPECT_EQ(roz->Dok()->DokTyp(), 701);
  auto *r = dynamic_cast<TDokKSeFBase *>(roz->Dok());
  ASSERT_EQ(r->FakturyZaliczkowe().Count(), 1);
  // The settlement identifies the advance by its number and carries its amount, as this list is
  // what the deduction is worked out from.
  EXPECT_EQ(r->FakturyZaliczkowe().GetItem(0).NrFaZaliczkowej, "FZ 1/2026");
  EXPECT_EQ(r->FakturyZaliczkowe().GetItem(0).KwotaZaliczki, Currency::Parse(u"123.45"));
  // The order 2 × 100 at 23 % and 50 at 8 % is 246.00 + 54.00 gross, less the advance.
  EXPECT_EQ(r->WielkoscZaliczki(), Currency::Parse(u"176.55"));
  EXPECT_FALSE(roz->Dok()->Modified());

  // Every advance kind, and a correction of one, settles in its family's kind.
  auto kor = CreateDokOfClass(*DokTypeClass(551));
  kor->Clear();
  auto *k = dynamic_cast<TDokKSeFKorekta *>(kor.get());
  // The settlement's type is the advance's plus 50, so 653 gives 703. A correction is always 551
  // whatever it corrects, so its answer has to come from the type of the corrected document.
  for (int32_t zalTyp = 651; zalTyp <= 656; ++zalTyp) {
    auto adv = CreateDokOfClass(*DokTypeClass(zalTyp));
    EXPECT_EQ(dokderive::RozliczenieTyp(*adv), zalTyp + 50);
    k->SetDotyczyDokTyp(zalTyp);
    EXPECT_EQ(dokderive::RozliczenieTyp(*kor), zalTyp + 50);
  }
  // 0 means there is nothing to settle: this correction is of an ordinary invoice, not of an
  // advance.
  k->SetDotyczyDokTyp(501);
  EXPECT_EQ(dokderive::RozliczenieTyp(*kor), 0);

  // An export advance makes an export settlement window.
  TVrReportDokForm *eks = Issued(653, "FZE 1/2026", "5260250274-20260301-0102030405-AB");
  Boxes.Shown.clear();
  eks->actRozliczenie->trigger();
  EXPECT_TRUE(Boxes.Shown.empty());
  TVrReportDokForm *made = Newest();
  ASSERT_NE(made, eks);
  EXPECT_EQ(made->Dok()->DokTyp(), 703);
  EXPECT_EQ(dynamic_cast<TDokKSeFBase *>(made->Dok())->FakturyZaliczkowe().Count(), 1);
}

// What the buyer paid for the advance is what the settlement deducts: the
// settlement starts paid or unpaid as a new document under the setting.
TEST_F(DokDeriveTest, SettlementStartsPaidAsANewDocument)
{
  // Two families are tried, since 653 gives a settlement of another type (703) and its amounts
  // must come out the same.
  const struct
  {
    int Zal;
    const char *Left;                       // the order less the advance of 100.00
  } kinds[] = {{651, "200"}, {653, "200"}}; // 246 + 54 gross, at the rates the advance had
  // Setting, kind and the advance's own payment are combined in full, eight runs in all. The
  // expected values depend on the setting alone, which shows that the advance's payment does not
  // leak into the settlement.
  for (bool setting : {false, true})
    for (const auto &k : kinds)
      for (bool advanceInFull : {true, false}) {
        SCOPED_TRACE(testing::Message() << k.Zal << " setting " << setting << " advance paid "
                                        << (advanceInFull ? "in full" : "100.00"));
        // Written before the action runs, because the settlement takes its payment state from the
        // setting when it is made.
        Db().SetBoolean("DokZaplaconoCalosc", setting);
        TVrReportDokForm *zal = Issued(k.Zal, "FZ 5/2026", "5260250274-20260301-0102030405-AB");
        auto *z = dynamic_cast<TDokKSeFBase *>(zal->Dok());
        z->SetWielkoscZaliczki(Currency::Parse(u"100"));
        if (advanceInFull)
          z->SetZaplaconoCalosc(true);
        else
          z->SetZaplacono(Currency::Parse(u"100"));
        z->SetModified(false);
        zal->actRozliczenie->trigger();
        TVrReportDokForm *made = Newest();
        ASSERT_NE(made, zal);
        auto *r = dynamic_cast<TDokKSeFBase *>(made->Dok());
        ASSERT_EQ(r->DokTyp(), k.Zal + 50);
        // 300.00 gross less the advance of 100.00 leaves 200.00.
        EXPECT_EQ(r->WielkoscZaliczki(), Currency::Parse(QString::fromLatin1(k.Left)));
        EXPECT_EQ(r->ZaplaconoCalosc(), setting);
        // With the setting on, the 200.00 counts as paid and nothing is left; with it off, nothing
        // is paid and 200.00 is left. The advance's 100.00 must appear in neither figure.
        EXPECT_EQ(r->Zaplacono(),
                  setting ? Currency::Parse(QString::fromLatin1(k.Left)) : Currency());
        EXPECT_EQ(r->PozostaloDoZapl(),
                  setting ? Currency() : Currency::Parse(QString::fromLatin1(k.Left)));
        EXPECT_TRUE(z->ZaplaconoCalosc() == advanceInFull) << "the advance keeps its payment";
      }
  Db().SetBoolean("DokZaplaconoCalosc", false);
}

// "Ten sam typ" of a settlement settles no advance again: the whole order is
// left to pay. Of a settlement's correction it is a further correction of the
// same settlement, from the state the first one left, a refund below 0 too.
TEST_F(DokDeriveTest, SimilarOfASettlementTakesNoAdvanceOver)
{
  TVrReportDokForm *zal = Issued(651, "FZ 6/2026", "5260250274-20260301-0102030405-AB");
  dynamic_cast<TDokKSeFBase *>(zal->Dok())->SetWielkoscZaliczki(Currency::Parse(u"100"));
  zal->actRozliczenie->trigger();
  TVrReportDokForm *roz = Newest();
  auto *r = dynamic_cast<TDokKSeFBase *>(roz->Dok());
  ASSERT_EQ(r->FakturyZaliczkowe().Count(), 1);
  // The starting point: 300.00 less 100.00. The copy made below must go back to the full 300.00.
  ASSERT_EQ(r->WielkoscZaliczki(), Currency::Parse(u"200"));
  roz->UpdateActions();
  ASSERT_TRUE(roz->actSimilar->isEnabled());
  roz->actSimilar->trigger();
  TVrReportDokForm *copy = Newest();
  ASSERT_NE(copy, roz);
  auto *c = dynamic_cast<TDokKSeFBase *>(copy->Dok());
  ASSERT_EQ(c->DokTyp(), 701);
  // The list of advances must be empty as well as the amount restored, or the same advance would
  // be deducted by two settlements.
  EXPECT_EQ(c->FakturyZaliczkowe().Count(), 0);
  EXPECT_EQ(c->WielkoscZaliczki(), Currency::Parse(u"300"));
  EXPECT_EQ(c->ObrotBrutto(StawkaWszystkie), Currency::Parse(u"300"));
  EXPECT_EQ(r->FakturyZaliczkowe().Count(), 1) << "the source keeps its advance";

  // Fully prepaid (300.00), the 8 % item returned: 54.00 to give back.
  auto z = CreateDokOfClass(*DokTypeClass(651));
  // Built in memory because this chain needs an advance equal to the whole order and a correction
  // changed before it is opened in a window.
  z->Clear();
  auto *zk = dynamic_cast<TDokKSeFBase *>(z.get());
  zk->Towary().NewTowar("A", "Usługa A", "", "", "szt.", "", "", -1, 2, Currency::Parse(u"100"),
                        false, false, 0, Currency::Parse(u"0.23"), Currency(), 0, Currency(), "",
                        "", QDate(), Currency(), false);
  zk->Towary().NewTowar("B", "Towar B", "", "", "szt.", "", "", -1, 1, Currency::Parse(u"50"),
                        false, false, 0, Currency::Parse(u"0.08"), Currency(), 0, Currency(), "",
                        "", QDate(), Currency(), false);
  zk->SetNumer("FZ 7/2026");
  zk->SetWielkoscZaliczki(Currency::Parse(u"300"));
  auto settled = CreateDokOfClass(*DokTypeClass(701));
  settled->Clear();
  // Assign converts according to the type of the target: the 701 takes the advance over as one to
  // deduct, and the 552 below takes the settlement as the state to correct.
  settled->Assign(*z);
  auto kor = CreateDokOfClass(*DokTypeClass(552));
  kor->Clear();
  kor->Assign(*settled);
  auto *k = dynamic_cast<TDokKSeFKorekta *>(kor.get());
  // Setting the second line's quantity to 0 removes 50 net at 8 %, that is 54.00 gross. The order
  // was fully prepaid, so nothing was left to pay before and the remainder becomes -54.00.
  k->Towary()[1]->SetIlosc(0);
  ASSERT_EQ(k->WielkoscZaliczki(), Currency::Parse(u"-54"));
  ASSERT_EQ(k->ObrotBrutto(StawkaWszystkie), Currency::Parse(u"-54"));
  TVrReportDokForm *korW = Opened(*kor);
  ASSERT_TRUE(korW->actSimilar->isEnabled());
  korW->actSimilar->trigger();
  auto *again = dynamic_cast<TDokKSeFKorekta *>(Newest()->Dok());
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again, korW->Dok());
  EXPECT_EQ(again->DokTyp(), 552);
  EXPECT_EQ(again->FakturyZaliczkowe().Count(), 1);
  // The further correction starts with the refund already in its "before" amount. Before and after
  // are both -54.00, so it does not ask for the 54.00 a second time.
  EXPECT_EQ(again->WielkoscZaliczkiBylo(), Currency::Parse(u"-54"));
  EXPECT_EQ(again->WielkoscZaliczki(), Currency::Parse(u"-54"));
  // A correction's turnover is the difference between its two states. It is checked for each rate
  // and for the total, as opposite errors in two rates could cancel out in the total.
  for (const Currency rate : {Currency::Parse(u"0.23"), Currency::Parse(u"0.08"), StawkaWszystkie})
    EXPECT_EQ(again->ObrotBrutto(rate), Currency()) << "nothing corrected yet";
  EXPECT_TRUE(Boxes.Shown.empty());
}

// An advance of 100.00 on an order of 300.00 gross, raised to 120.00 and then
// to 150.00 by two stored corrections: the settlement of either deducts the
// 150.00 paid, naming the advance and each correction; once stored, neither
// is settled again.
TEST_F(DokDeriveTest, SettlementOfACorrectedAdvanceDeductsWhatWasPaid)
{
  TAppDataModule *app = AppDataModule();
  ASSERT_TRUE(app && app->Connected());
  // This test needs real rows, because finding the corrections of an advance and the settlements
  // already made depends on the database and not on the open windows.
  TDokStore store(app->Connection(), app);
  // Gives the window's document a fixed number and stores it as a new one. The ID is set back to
  // -1 because Issued has already given one (691 for a 651), and after AddDok the document carries
  // the ID of its row, which the checks below look for.
  const auto stored = [&](TVrReportDokForm *w, const char *numer) {
    w->Sales()->SetNumer(numer);
    w->Sales()->SetManualNum(true);
    w->Sales()->SetFormaPl(1, "przelew");
    w->Dok()->SetIDHard(-1);
    store.AddDok(w->DokLoader());
    w->Dok()->SetModified(false);
    w->UpdateActions();
  };
  const auto money = [](const char *t) { return Currency::Parse(QString::fromLatin1(t)); };
  TVrReportDokForm *zal = Issued(651, "FZ 8/2026", "5260250274-20260301-0102030405-AB");
  dynamic_cast<TDokKSeFBase *>(zal->Dok())->SetWielkoscZaliczki(money("100"));
  stored(zal, "FZ 8/2026");
  zal->actKorektaExecute();
  TVrReportDokForm *k1 = Newest();
  ASSERT_EQ(k1->Dok()->DokTyp(), 551);
  // The field takes the new total of the advance, not the increase.
  dynamic_cast<TDokKSeFBase *>(k1->Dok())->SetWielkoscZaliczki(money("120"));
  stored(k1, "FZK 1/2026");
  k1->actKorektaExecute();
  TVrReportDokForm *k2 = Newest();
  ASSERT_EQ(k2->Dok()->DokTyp(), 551);
  // The second correction must start from the 120.00 of the first, not from the 100.00 of the
  // advance, or its own share would come out as 50.00 instead of 30.00.
  ASSERT_EQ(dynamic_cast<TDokKSeFKorekta *>(k2->Dok())->WielkoscZaliczkiBylo(), money("120"));
  dynamic_cast<TDokKSeFBase *>(k2->Dok())->SetWielkoscZaliczki(money("150"));
  stored(k2, "FZK 2/2026");
  // Another advance of the same buyer with its own correction: none of it
  // belongs to the settlement of the first.
  TVrReportDokForm *other = Issued(651, "FZ 9/2026", "5260250274-20260301-0102030405-CD");
  dynamic_cast<TDokKSeFBase *>(other->Dok())->SetWielkoscZaliczki(money("40"));
  stored(other, "FZ 9/2026");
  other->actKorektaExecute();
  TVrReportDokForm *otherKor = Newest();
  ASSERT_EQ(otherKor->Dok()->DokTyp(), 551);
  dynamic_cast<TDokKSeFBase *>(otherKor->Dok())->SetWielkoscZaliczki(money("70"));
  stored(otherKor, "FZK 3/2026");
  // What the advances chooser of a settlement for the buyer lists.
  const auto offered = [&] {
    // Runs the chooser's own filter and SQL again at each call, so the result follows what has
    // been stored in the meantime. The exceptions are the advances already settled for this buyer.
    TDokListFilter f;
    f.Kind = TDokListFilter::kAdvances;
    f.Buyer = TDokListFilter::bBuyer;
    // Read when the lambda is called, after the advance has been stored with its buyer.
    f.KontrID = zal->Sales()->Nabywca().ID();
    f.ExceptIds = dokderive::SettledZaliczkaIds(app->Connection(), f.KontrID);
    TDbQuery q(&app->Connection());
    q.SetSQL(f.SQL());
    for (const auto &[n, v] : f.Params())
      q.Bind(n, v);
    QList<int> ids;
    for (q.Open(); !q.Eof(); q.Next())
      ids << int(q.Field(QStringLiteral("dok_id")).toInt());
    return ids;
  };
  // Checked before any settlement is stored, so that their absence at the end can be put down to
  // the settlement.
  for (TVrReportDokForm *w : {zal, k1, k2})
    EXPECT_TRUE(offered().contains(w->Dok()->ID())) << w->Dok()->Numer().toStdString();

  // Starting from the advance or from either correction must give the same settlement, so each
  // source is tried while none has been stored yet.
  for (TVrReportDokForm *src : {zal, k1, k2}) {
    SCOPED_TRACE(src->Dok()->Numer().toStdString());
    src->actRozliczenieExecute();
    TVrReportDokForm *made = Newest();
    ASSERT_NE(made, src);
    auto *r = dynamic_cast<TDokKSeFBase *>(made->Dok());
    ASSERT_EQ(r->DokTyp(), 701);
    const TDaneFaZaliczkowychList &list = r->FakturyZaliczkowe();
    // The list holds the original amount and then what each correction added: 100.00, 120.00 -
    // 100.00 = 20.00 and 150.00 - 120.00 = 30.00. The buyer's other advance and its correction
    // would make it five.
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetItem(0).NrFaZaliczkowej, "FZ 8/2026");
    EXPECT_EQ(list.GetItem(0).NrKSeFFaZaliczkowej, "5260250274-20260301-0102030405-AB");
    EXPECT_EQ(list.GetItem(0).KwotaZaliczki, money("100"));
    EXPECT_EQ(list.GetItem(1).NrFaZaliczkowej, "FZK 1/2026");
    EXPECT_EQ(list.GetItem(1).KwotaZaliczki, money("20"));
    EXPECT_EQ(list.GetItem(2).NrFaZaliczkowej, "FZK 2/2026");
    EXPECT_EQ(list.GetItem(2).KwotaZaliczki, money("30"));
    // What remains to be paid: 300.00 less the 150.00 paid. That it equals the sum deducted is a
    // coincidence of the numbers chosen.
    EXPECT_EQ(r->WielkoscZaliczki(), money("150"));
    EXPECT_FALSE(r->Modified());
    // Only the last settlement is stored. Storing an earlier one would settle the advance and the
    // next source in the loop would be refused.
    if (src == k2) {
      made->ReMakeReport();
      EXPECT_FALSE(
          kwtest::SaveScreenshot(Main.get(), "dokderive-settlement-corrected-advance").isNull());
      stored(made, "FR 1/2026");
    }
  }
  EXPECT_TRUE(Boxes.Shown.empty());
  // Once stored, the advances chooser of another settlement offers none of them.
  for (TVrReportDokForm *w : {zal, k1, k2})
    EXPECT_FALSE(offered().contains(w->Dok()->ID())) << w->Dok()->Numer().toStdString();
  // The same buyer's other advance and its correction must stay on offer, so the exclusion goes by
  // the documents settled and not by the buyer.
  for (TVrReportDokForm *w : {other, otherKor})
    EXPECT_TRUE(offered().contains(w->Dok()->ID())) << w->Dok()->Numer().toStdString();
  // The stored settlement was made from the second correction, yet the advance and the first
  // correction are refused too, with the settlement's number in the message and no new window.
  for (TVrReportDokForm *src : {zal, k1}) {
    const int windows = int(Main->DocumentWindows().size());
    Boxes.Shown.clear();
    src->actRozliczenieExecute();
    EXPECT_EQ(int(Main->DocumentWindows().size()), windows);
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Msg, "Ta zaliczka jest już rozliczona fakturą FR 1/2026.");
    EXPECT_EQ(Boxes.Shown[0].DlgType, TMsgDlgType::mtInformation);
  }
}

TEST_F(DokDeriveTest, SettlementOfAnotherKindSaysNotSupported)
{
  TVrReportDokForm *kor = Issued(551, "FZK 1/2026", "K-1");
  // A 551 whose corrected document is an ordinary invoice has no settlement type (RozliczenieTyp
  // gives 0), so the action ends in a message.
  dynamic_cast<TDokKSeFKorekta *>(kor->Dok())->SetDotyczyDokTyp(501);
  const int windows = int(Main->DocumentWindows().size());
  kor->actRozliczenieExecute();
  EXPECT_EQ(int(Main->DocumentWindows().size()), windows);
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg, "Nieobsługiwane.");
}

// A legacy VAT text is left behind in the source, not carried into the
// correction, and the source is not touched.
TEST_F(DokDeriveTest, LegacyVatMarkerStaysOnlyInTheSource)
{
  // Settlement and correction both copy the source's texts, so both are tried, with the marker in
  // each of the two VAT text fields.
  for (bool settle : {false, true}) {
    TVrReportDokForm *src = Issued(651, "FZ 2/2026", "K-1");
    src->Sales()->SetVatInfo("#old#Uwaga dawna");
    src->Sales()->SetVatInfo2("#old#Old note");
    // Cleared after the texts are set, so that a modified flag at the end can come only from the
    // action.
    src->Dok()->SetModified(false);
    (settle ? src->actRozliczenie : src->actKorekta)->trigger();
    TVrReportDokForm *made = Newest();
    ASSERT_NE(made, src);
    EXPECT_EQ(made->Sales()->VatInfo(), "") << settle;
    EXPECT_EQ(made->Sales()->VatInfo2(), "") << settle;
    EXPECT_EQ(src->Sales()->VatInfo(), "#old#Uwaga dawna") << settle;
    EXPECT_EQ(src->Sales()->VatInfo2(), "#old#Old note") << settle;
    EXPECT_FALSE(src->Dok()->Modified()) << settle;
  }
  // An ordinary VAT text goes along with the correction.
  TVrReportDokForm *src = Issued(501, "FV 3/2026", "K-1");
  src->Sales()->SetVatInfo("Uwaga VAT");
  src->actKorekta->trigger();
  EXPECT_EQ(Newest()->Sales()->VatInfo(), "Uwaga VAT");
}

TEST_F(DokDeriveTest, SimilarKindsMakeTheirTypes)
{
  TVrReportDokForm *src = Issued(502, "WDT 1/2026", "K-1");
  QStringList items;
  // The visible menu as the user sees it, with "-" for a separator. The ampersands mark the
  // keyboard mnemonics and are part of the expected texts.
  for (QAction *a : src->mnuSimilar->actions())
    if (a->isVisible())
      items << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(items, (QStringList{"Ten sam typ", "-", "&Faktura", "Faktura &WDT",
                                "Faktura &eksportowa", "Faktura &marża", "Faktura &OSS",
                                "&Pro forma", "&Kosztorys", "&Nota księgowa", "W&Z"}));
  // Runs an action of the source window by its object name and returns the type of the document
  // made, or 0 when no window appeared. It captures src by reference, so after src is assigned
  // again below it works on the new source.
  auto made = [&](const char *action) {
    const int windows = int(Main->DocumentWindows().size());
    auto *a = src->findChild<QAction *>(QLatin1String(action));
    EXPECT_NE(a, nullptr) << action;
    // Refreshed before each run, as triggering an action left disabled from an earlier state would
    // do nothing and return 0.
    src->UpdateActions();
    a->trigger();
    if (int(Main->DocumentWindows().size()) == windows)
      return 0;
    return Newest()->Dok()->DokTyp();
  };
  // The source is a 502, so "same type" gives 502 again and the pro forma is 602, the one of its
  // own family and not the general 601.
  const struct
  {
    const char *Action;
    int Typ;
  } cases[] = {{"actSimilar", 502},        {"actSimFaktura", 501},
               {"actSimFakturaWDT", 502},  {"actSimFakturaEksport", 503},
               {"actSimFakturaOSS", 504},  {"actSimFakturaMarza", 505},
               {"actSimProforma", 602},    {"actSimKosztorys", 1},
               {"actSimNotaKsiegowa", 50}, {"actSimTymWZ", 199}};
  for (const auto &c : cases)
    EXPECT_EQ(made(c.Action), c.Typ) << c.Action;
  EXPECT_TRUE(Boxes.Shown.empty());
  EXPECT_EQ(src->Dok()->DokTyp(), 502);

  // Without VAT: a cost estimate without VAT, and no OSS invoice even when run.
  Db().SetBoolean("SprzedVAT", false);
  src->UpdateActions();
  // The same action gives type 3 here, where it gave 1 with VAT switched on.
  EXPECT_EQ(made("actSimKosztorys"), 3);
  auto *oss = src->findChild<QAction *>("actSimFakturaOSS");
  EXPECT_FALSE(oss->isEnabled());
  const int windows = int(Main->DocumentWindows().size());
  // Called past the disabled action, to show that the refusal lies in the code that makes the
  // document too.
  src->SimilarExecute(504);
  EXPECT_EQ(int(Main->DocumentWindows().size()), windows);

  // The pro forma of an advance, a settlement or a pro forma is its family's
  // own, and the family's rate stays on the lines.
  Db().SetBoolean("SprzedVAT", true);
  // The last digit names the family and is kept: 651 gives 601, 703 gives 603, and 603 gives
  // itself. Each row's rate must arrive unchanged, negative values included.
  const struct
  {
    int Source, ProForma;
    const char *Rate;
  } pf[] = {{651, 601, "0.23"}, {652, 602, "-0.2"}, {653, 603, "-0.3"},
            {703, 603, "-0.3"}, {654, 604, "0.19"}, {705, 605, "-3"},
            {656, 606, "-2.2"}, {706, 606, "-2.2"}, {603, 603, "-0.3"}};
  for (const auto &c : pf) {
    src = Issued(c.Source, "Z 1/2026", "K-1");
    const Currency rate = Currency::Parse(QString::fromLatin1(c.Rate));
    for (int i = 0; i < src->Sales()->Towary().Count(); ++i)
      src->Sales()->Towary()[i]->SetStawkaVat(rate);
    src->Dok()->SetModified(false);
    ASSERT_EQ(made("actSimProforma"), c.ProForma) << c.Source;
    EXPECT_EQ(Newest()->Sales()->Towary()[0]->StawkaVat(), rate) << c.Source;
    if (c.Source == 703)
      kwtest::SaveScreenshot(Main.get(), "similar-proforma-of-703");
  }
}

// Which kinds the submenu offers, by the seller's VAT status and for corrections.
TEST_F(DokDeriveTest, SimilarKindsEnabledByVatAndCorrections)
{
  // Object names of the actions expected to be disabled for a seller without VAT; the other
  // visible ones stay enabled for 501 and 1.
  const QStringList vatOnly = {"actSimFakturaWDT", "actSimFakturaEksport", "actSimFakturaMarza",
                               "actSimFakturaOSS", "actSimFakturaWewn"};
  for (bool vat : {true, false})
    for (int typ : {501, 550, 1}) {
      Db().SetBoolean("SprzedVAT", vat);
      // Type 1 is opened as a new document, without an ID, which gives the loop one source that is
      // not issued.
      TVrReportDokForm *w = typ == 1 ? qobject_cast<TVrReportDokForm *>(Main->CreateFrmDok(1, -1))
                                     : Issued(typ, "X 1/2026", "K-1");
      w->UpdateActions();
      for (QAction *a : w->SimActions) {
        if (!a->isVisible())
          continue;
        // A correction (550) offers none of these kinds whatever the VAT setting. For the other
        // two types only the kinds in vatOnly depend on it.
        const bool expected = typ != 550 && (vat || !vatOnly.contains(a->objectName()));
        EXPECT_EQ(a->isEnabled(), expected)
            << a->objectName().toStdString() << " " << typ << " " << vat;
      }
      // "Same type" follows other rules: it is open to a correction and closed to the document not
      // yet issued, whatever the VAT setting.
      EXPECT_EQ(w->actSimilar->isEnabled(), typ != 1) << typ;
      EXPECT_FALSE(w->findChild<QAction *>("actSimFakturaWewn")->isVisible());
      EXPECT_FALSE(w->findChild<QAction *>("actSimRachunek")->isVisible());
    }
}

// The FA(3) file of the window's document: refused with a warning for other
// kinds and pro forma, written to a new temporary name for an e-invoice, then
// opened or checked.
class DokDeriveXmlTest : public DokDeriveTest
{
protected:
  void SetUp() override
  {
    DokDeriveTest::SetUp();
    // A temporary folder of the test's own, so the counter starts at 0.
    qputenv("TMPDIR", QByteArray(Tmp.path().c_str()));
    // The paths are read again after TMPDIR has changed; without this Temp() could still give the
    // earlier folder.
    PathTool().RefreshPaths();
    // Replaces the real export with a fixed text, so these tests look at the file's name, its
    // creation and what happens to it next, and not at the invoice's XML.
    KsefDocExporter() = [this](QIODevice &s, TDokument &d) {
      Exported << d.Numer();
      s.write("<Faktura/>");
    };
    SetKsefDocTasks(&Tasks);
    ShellOpenHook() = [this](const QUrl &u) {
      Opened << u.toLocalFile();
      return true;
    };
  }
  void TearDown() override
  {
    // The opener and the exporter capture this, and Tasks is a member, so all three are taken out
    // before the fixture goes.
    ShellOpenHook() = nullptr;
    SetKsefDocTasks(nullptr);
    KsefDocExporter() = nullptr;
    DokDeriveTest::TearDown();
    // qgetenv gives a null array for a variable that was not set, so such a variable is removed
    // again and not left behind as an empty one.
    if (SavedTmp.isNull())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", SavedTmp);
    PathTool().RefreshPaths();
  }
  kwtest::TempDir Tmp;
  // Read when the fixture is constructed, which is before SetUp changes the variable.
  QByteArray SavedTmp = qgetenv("TMPDIR");
  static QStringList TempFiles()
  {
    // Sorted by name, so the list follows the counter and can be compared with a fixed one.
    return QDir(PathTool().Temp()).entryList({"ksef_FA_*"}, QDir::Files, QDir::Name);
  }
  // Stands in for the KSeF tasks. Only TaskVerify matters here: it records the path it was given
  // and reports success, while the others give neutral answers.
  struct TTasks : IKsefDocTasks
  {
    bool TaskSend(TDokKSeFBase &, const QString &) override { return false; }
    bool TaskEnsureLogin() override { return true; }
    TKsefInvoiceState TaskInvStatus(const QString &, const QString &) override { return {}; }
    bool TaskVerify(const QString &F) override
    {
      Verified << F;
      return true;
    }
    QString LastStatus() const override { return {}; }
    QString LastError() const override { return {}; }
    QStringList Verified;
  } Tasks;
  QStringList Exported, Opened;
};

TEST_F(DokDeriveXmlTest, OtherKindsAndProFormaAreRefusedWithoutAFile)
{
  const struct
  {
    int Typ;
    const char *Warning;
  } cases[] = {{10, "Dokument nie jest dokumentem KSeF."},
               {1, "Dokument nie jest dokumentem KSeF."},
               {601, "Dokument to pro forma."},
               {606, "Dokument to pro forma."}};
  for (const auto &c : cases) {
    auto *w = qobject_cast<TVrReportDokForm *>(Main->CreateFrmDok(c.Typ, -1));
    ASSERT_NE(w, nullptr);
    // Showing and checking the XML share this method, so the refusal is expected on both ways.
    for (bool validate : {false, true}) {
      Boxes.Shown.clear();
      w->KsefXmlExecute(validate);
      ASSERT_EQ(Boxes.Shown.size(), 1u) << c.Typ;
      EXPECT_EQ(Boxes.Shown[0].Msg, c.Warning) << c.Typ;
      EXPECT_EQ(Boxes.Shown[0].DlgType, TMsgDlgType::mtWarning) << c.Typ;
    }
  }
  // Checked after all the cases: no refusal may have created a file, reached the exporter or
  // passed anything on.
  EXPECT_TRUE(TempFiles().isEmpty());
  EXPECT_TRUE(Exported.isEmpty());
  EXPECT_TRUE(Opened.isEmpty());
  EXPECT_TRUE(Tasks.Verified.isEmpty());
}

TEST_F(DokDeriveXmlTest, AnInvoiceGoesToTheNextFreeNameThenToTheOpenerOrTheCheck)
{
  TVrReportDokForm *w = Issued(501, "FV 5/2026");
  w->Sales()->Nabywca().SetCountryCode("PL");
  w->Sales()->SetFormaPl(1, "przelew");
  // What PrepareForKSeF refuses is a warning, and nothing is written.
  w->actKsefShowXml->trigger();
  // The seller has no NIP yet, so the document is refused before a file name is taken. That is why
  // the first file below still gets 0000.
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg, "Sprzedawca musi mieć NIP.");
  EXPECT_EQ(Boxes.Shown[0].DlgType, TMsgDlgType::mtWarning);
  EXPECT_TRUE(TempFiles().isEmpty());
  EXPECT_TRUE(Opened.isEmpty());

  Boxes.Shown.clear();
  w->Sales()->Sprzedawca().SetNIP("6762461615");
  w->Sales()->Sprzedawca().SetCountryCode("PL");
  w->Sales()->Sprzedawca().SetName("Sprzedawca Sp. z o.o.");
  w->Sales()->Sprzedawca().SetAddress("ul. Leśna 12, Kraków");
  w->actKsefShowXml->trigger();
  // Each action writes a file of its own: showing takes 0000 and passes it to the opener, checking
  // takes 0001 and passes it to TaskVerify.
  w->actKsefValidateXML->trigger();
  // Reports the text of each unexpected message, which says more than a failed check that the list
  // is empty.
  for (const auto &b : Boxes.Shown)
    ADD_FAILURE() << b.Msg.toStdString();
  EXPECT_EQ(TempFiles(), (QStringList{"ksef_FA_0000.xml", "ksef_FA_0001.xml"}));
  EXPECT_EQ(Exported, (QStringList{"FV 5/2026", "FV 5/2026"}));
  EXPECT_EQ(Opened, QStringList{PathTool().Temp() + "ksef_FA_0000.xml"});
  EXPECT_EQ(Tasks.Verified, QStringList{PathTool().Temp() + "ksef_FA_0001.xml"});
  EXPECT_EQ(kwtest::ReadFile((PathTool().Temp() + "ksef_FA_0000.xml").toStdString()), "<Faktura/>");

  // A failing export leaves no file behind.
  KsefDocExporter() = [](QIODevice &s, TDokument &) {
    // Part of the text is written before the exception, so a file that was created and not removed
    // afterwards would be found.
    s.write("<Fak");
    throw Exception("Eksport przerwany.");
  };
  Boxes.Shown.clear();
  w->actKsefShowXml->trigger();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg, "Eksport przerwany.");
  // Still the two files from before, and the opener was not called a second time.
  EXPECT_EQ(TempFiles().size(), 2);
  EXPECT_EQ(Opened.size(), 1);
}

} // namespace
