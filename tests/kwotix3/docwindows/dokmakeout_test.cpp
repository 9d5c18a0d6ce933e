/*
 * Puts prepared documents through the issuing step, TDokMakeOut, over a test database and checks
 * which message box comes, what is stored and what state is left. The fixture's loader holds one
 * document at a time: New() or StaleSettlement() loads it, a test changes it, and a fresh
 * TDokMakeOut works on that same loader. Answers must be pushed to the scripted boxes before
 * Execute(), and the texts shown are read back afterwards. Refusals are proved by comparing
 * Snapshot() before and after, successes by row counts, remembered settings and the Saved and
 * Closed counters. The rest covers the payment-order result file: its name, its exact bytes and
 * its JSON escaping.
 */
#include "core/formatsettings.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "documents/dokksefbase.h"
#include "documents/doknotaksiegowa.h"
#include "documents/doktypes.h"
#include "documents/ksefdocenv.h"
#include "documents/langtexts.h"
#include "docwindows/dokloader.h"
#include "docwindows/dokmakeout.h"
#include "docwindows/dokstore.h"
#include "docwindows/paymentorderfile.h"
#include "docwindows/ui/vrreportdokform.h"
#include "kwotix3/core/appdbfixture.h"
#include "kwotix3/einvoice/testksefdocenv.h"
#include "support/scriptedmessages.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QScopeGuard>

using namespace apptest;

namespace {

// E-invoice kinds without a KSeF environment: issuing checks them without
// preparing them for sending.
struct TNoKsefEnv : TKsefDocEnv
{
  bool KsefEnable() const override { return false; }
  QString KsefEnvironment() const override { return {}; }
  std::optional<QDateTime> KsefProdStartDate() const override { return std::nullopt; }
  std::optional<int> DefProceduraMarzy() const override { return 1; }
  bool SprzedVAT() const override { return true; }
};

// The rate is a fraction, not a percentage: the second argument counts ten-thousandths, so 0 and
// 2300 give 0.23, just as FromParts(1003, 6600) is 1003.66.
const Currency K23 = Currency::FromParts(0, 2300);

// Joins the test database, program settings, a KSeF environment and scripted boxes around one
// loader. The environment and the settings are handed to global setters as raw pointers into this
// object, so SetUp installs them and TearDown must clear them before the members are destroyed.
class MakeOutTest : public AppDbTest
{
protected:
  // The base SetUp goes first because the module, App and Settings used below come with it. A
  // failed connection check is fatal, and googletest then skips the test body, so no test runs
  // against a closed database.
  void SetUp() override
  {
    AppDbTest::SetUp();
    Module->ADManagerOnStartup();
    ASSERT_TRUE(C().Connected());
    SetLangTexts(0);
    SetKsefDocEnv(&Env);
    // Starts the program settings from defaults, so the ReverseCharge and ProceduraMarzy values
    // that Snapshot() records do not depend on the machine. The fixture keeps ownership; the
    // global setter gets a plain pointer.
    Settings0 = std::make_unique<TSettings>(TSettings::DefaultsOnly);
    SetProgramSettings(Settings0.get());
    // Makes the loader build the concrete class of each type. The dynamic_casts to TDokSprzedazy,
    // TDokKSeFBase and TDokNotaKsiegowa throughout these tests depend on it; a loader created by a
    // test needs the same factory.
    Loader.DokFactory = [](int32_t typ) { return CreateDokOfClass(*DokTypeClass(typ)); };
    // The remembered place and issuer differ on purpose from the "Kraków" and "Anna" that New()
    // puts in the document, so an issuing that overwrites them shows in Snapshot() and in the
    // direct checks.
    Db().SetString("DokMiejsceWyst", "Gdańsk");
    Db().SetString("SprzedWystawil", "Jan");
  }
  // Clears the global pointers while Settings0 and the environments still exist. It also drops the
  // Ksef environment that some tests install in place of Env, so nothing leaks into the next test.
  void TearDown() override
  {
    SetProgramSettings(nullptr);
    SetKsefDocEnv(nullptr);
    AppDbTest::TearDown();
  }
  TDbConnection &C() { return Module->MainADConnection; }
  TVariableList &Db() { return *Settings->DbMain(); }

  // The seller and the buyer, in Poland.
  static void Parties(TDokSprzedazy &d)
  {
    d.Sprzedawca().SetName("Firma Sp. z o.o.");
    d.Sprzedawca().SetAddress("ul. Długa 1, Kraków");
    d.Sprzedawca().SetCountryCode("PL");
    d.Sprzedawca().SetNIP("1234563218");
    d.Nabywca().SetName("Nabywca S.A.");
    d.Nabywca().SetAddress("ul. Krótka 2, Poznań");
    d.Nabywca().SetCountryCode("PL");
    d.Nabywca().SetNIP("5260250274");
  }
  // A complete document of a type: seller and buyer in Poland, one line of
  // 100.00 net at 23 %, paid by transfer.
  TDokSprzedazy *New(int32_t typ, Currency rate = K23)
  {
    auto d = CreateDokOfClass(*DokTypeClass(typ));
    d->Clear();
    // The empty body takes the path of a stored blob, prolog plus XML compressed, so the document
    // ends up owned by the loader, where TDokMakeOut looks for it. The returned pointer lives
    // until the loader's next open: a second New() frees the document of the first.
    Loader.OpenFromStream(
        TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + d->SaveToString().toUtf8()));
    auto *s = dynamic_cast<TDokSprzedazy *>(Loader.Dok());
    s->SetNumer("FV 1/2026");
    // A manual number is used as typed, so most tests need no numbering scheme in the database.
    // Tests of proposed numbers switch this off and set a scheme id.
    s->SetManualNum(true);
    s->SetDataWyst(QDate(2026, 3, 5));
    s->SetDataSprz(QDate(2026, 3, 5));
    s->SetMiejsceWyst("Kraków");
    s->SetWystawil("Anna");
    Parties(*s);
    s->SetFormaPl(1, "przelew");
    // An accounting note keeps its lines in Pozycje() and not in Towary(), so the one line of
    // 100.00 has to be added in a different way for it.
    if (auto *nk = dynamic_cast<TDokNotaKsiegowa *>(s))
      nk->Pozycje().NewPoz("Kara umowna", "", -1, Currency::FromInt(100), {});
    else
      s->Towary().NewTowar("S1", "Usługa", "", "", "szt.", "", "", -1, 1, Currency::FromInt(100),
                           false, true, 0, rate, {}, -1, {}, "", "", QDate(), {}, false);
    s->SetModified(true);
    return s;
  }
  // Every call gives a new object over the shared loader, like a separate press of "Gotowe".
  // Whatever must survive between two presses therefore has to be in the document or the database.
  // OpenSellerSettings stays unset here; the test of the seller's settings adds it itself.
  TDokMakeOut MakeOut()
  {
    TDokMakeOut m(Loader, C(), App.get());
    m.Caption = "Okno";
    m.Db = &Db();
    m.ShowSavedDialog = [this] { ++Saved; };
    m.CloseWindow = [this] { ++Closed; };
    return m;
  }
  // What a refused document must leave as it was.
  QString Snapshot()
  {
    // Four row counts, the two remembered texts and two program settings joined into one string,
    // so a single comparison shows any change among them. The document's own state is not part of
    // it, which is why tests also check Wystawiony() separately.
    QStringList s;
    for (const char *q : {"select count(*) from dokument", "select count(*) from dokblob",
                          "select count(*) from payment", "select count(*) from kontrahent"})
      s << C().ExecSQLScalar(q).toString();
    s << Db().GetString("DokMiejsceWyst") << Db().GetString("SprzedWystawil")
      << QString::number(Settings0->ReverseCharge) << QString::number(Settings0->ProceduraMarzy);
    return s.join(" | ");
  }
  // Returns an empty text when no box was shown, so it can be used in failure messages without a
  // check first.
  QString LastBox() const { return Boxes.Shown.empty() ? QString() : Boxes.Shown.back().Msg; }

  // The settlement of an advance of 500.00 on 1 x 1 000.00 net at 23 %
  // (730.00 left), as an earlier version stored it after the order went
  // from 2 pieces to 1 without the amount left following: 2 460.00 - 500.00
  // = 1 960.00 stands in its body. Sent when Sent is given.
  TDokKSeFBase *StaleSettlement(const QString &Sent = {})
  {
    // Builds the figures in steps. The advance is made outside the loader: 1 x 1 000.00 at 23 % is
    // 1 230.00 gross, of which 500.00 is paid. The settlement then takes it over through Assign
    // and is left with 1 230.00 - 500.00 = 730.00.
    auto a = CreateDokOfClass(*DokTypeClass(651));
    a->Clear();
    auto *zal = dynamic_cast<TDokKSeFBase *>(a.get());
    zal->SetNumer("FZ 1/2026");
    zal->Towary().NewTowar("S1", "Usługa", "", "", "szt.", "", "", -1, 1, Currency::FromInt(1000),
                           false, true, 0, K23, {}, -1, {}, "", "", QDate(), {}, false);
    zal->SetWielkoscZaliczki(Currency::FromInt(500));
    TDokSprzedazy *s = New(701);
    // Removes the 100.00 line that New() adds; with it the order would no longer be worth 1 230.00
    // and the amount left would not be 730.00.
    s->Towary().Delete(0);
    s->Assign(*zal);
    // The advance was given no parties or payment form and has a number of its own, so these are
    // written after Assign and hold whatever it copied.
    Parties(*s);
    s->SetNumer("FR 1/2026");
    s->SetManualNum(true);
    s->SetFormaPl(1, "przelew");
    auto *roz = dynamic_cast<TDokKSeFBase *>(s);
    // Set before the body is saved, so that the reopened document carries the KSeF number from the
    // start and is read as a sent one. An empty value leaves it unsent.
    roz->SetNumerKSeF(Sent);
    // The model works out the right amount by itself. The outdated figure can therefore be planted
    // only in the saved text, not through the setters.
    EXPECT_EQ(roz->WielkoscZaliczki(), Currency::FromInt(730));
    QString body = s->SaveToString();
    // Matches the element whatever amount it holds. The check that it is there matters: a replace
    // that finds nothing changes nothing and reports nothing, and the tests would then run on a
    // correct document.
    const QRegularExpression left("<WielkoscZaliczki>[^<]*</WielkoscZaliczki>");
    EXPECT_TRUE(body.contains(left));
    body.replace(left, "<WielkoscZaliczki>1960.00</WielkoscZaliczki>");
    // Reopening replaces the loader's document, so s and roz are dangling from here on and the
    // result has to be fetched from the loader again.
    Loader.OpenFromStream(TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + body.toUtf8()));
    return dynamic_cast<TDokKSeFBase *>(Loader.Dok());
  }

  // The environment installed by SetUp, with KSeF off. Tests that need an invoice prepared for
  // sending install Ksef instead; both are members, so either outlives the global pointer to it.
  TNoKsefEnv Env;
  kwtest::TTestKsefDocEnv Ksef;
  std::unique_ptr<TSettings> Settings0;
  TDokLoader Loader;
  // Answers are queued with Push() and taken in order by the boxes that ask; Shown keeps growing
  // until a test clears it, so a test that counts boxes in a later step has to clear it first.
  kwtest::ScriptedMessages Boxes;
  // Count the calls of the two window callbacks over the whole test, not for one Execute(), hence
  // expectations such as Saved being 3 after the third press.
  int Saved = 0, Closed = 0;
};

// The last question before storing. Seeing it means that the earlier checks passed, so the tests
// use it as the sign of an accepted document even when the answer is No.
const QString KAsk = "Czy dokument jest już na pewno przygotowany i chcesz go teraz wystawić?";
const QString KEu = "Kod kraju nabywcy spoza Unii Europejskiej lub taki sam jak kod kraju "
                    "sprzedawcy. Dokument nie może być wystawiony.";

const QString KExRule = "Faktura eksportowa (stawka 0% EX) dotyczy tylko nabywcy spoza Unii "
                        "Europejskiej.";
const QString KExPL = "Nabywca \"Nabywca S.A.\" jest z Polski (kod kraju PL). " + KExRule +
                      " Sprzedaż w kraju dokumentuje faktura krajowa.";

// Each document stops at its check with the check's warning, or reaches the
// question (answered No); neither stores anything nor changes a setting.
TEST_F(MakeOutTest, ChecksStopInOrderAndChangeNothing)
{
  // These kinds of rate are negative values that act as markers, unlike K23, which is a real
  // fraction. A 502 invoice passes with wdt0 and is refused with K23 for charging VAT.
  const Currency wdt0 = Currency::FromRaw(-2000), ex0 = Currency::FromRaw(-3000),
                 oo = Currency::FromRaw(-40000), np2 = Currency::FromRaw(-22000),
                 zw = Currency::FromRaw(-10000);
  struct TCase
  {
    const char *Name;
    int Typ;
    Currency Rate;
    // Applied to a document that would otherwise pass, so the box that comes can be put down to
    // this one change.
    std::function<void(TDokSprzedazy &)> Change;
    QString Expected; // the warning; empty: the question comes
  };
  const std::vector<TCase> cases = {
      {"complete", 501, K23, [](TDokSprzedazy &) {}, ""},
      {"no seller address", 501, K23, [](TDokSprzedazy &d) { d.Sprzedawca().SetAddress("  "); },
       "Nie podano danych sprzedawcy: nazwy, adresu lub kraju. Proszę uzupełnić ustawienia "
       "(wybierz Plik → Ustawienia)."},
      {"no buyer name", 501, K23, [](TDokSprzedazy &d) { d.Nabywca().SetName(" "); },
       "Nie podano danych kontrahenta. Dokument nie może być wystawiony."},
      // Texts that print blank are no data either.
      {"seller's name of ideographic spaces", 501, K23,
       [](TDokSprzedazy &d) { d.Sprzedawca().SetName(QString(2, QChar(0x3000))); },
       "Nie podano danych sprzedawcy: nazwy, adresu lub kraju. Proszę uzupełnić ustawienia "
       "(wybierz Plik → Ustawienia)."},
      {"buyer's address of zero-width characters", 501, K23,
       [](TDokSprzedazy &d) { d.Nabywca().SetAddress(QString(QChar(0x200B)) + QChar(0xFEFF)); },
       "Nie podano danych kontrahenta. Dokument nie może być wystawiony."},
      {"payment form of a word joiner", 501, K23,
       [](TDokSprzedazy &d) { d.SetFormaPl(1, QString(QChar(0x2060))); },
       "Nie podano formy płatności. Dokument nie może być wystawiony."},
      {"ZW with a basis that prints blank", 501, zw,
       [](TDokSprzedazy &d) {
         // The kind of exemption is set as well, so the text that prints blank is the one thing
         // left to refuse. Without the kind, the case would be stopped for another reason and
         // prove nothing about blanks.
         d.SetPodstawaZwoln(QString(QChar(0x3000)));
         d.SetRodzajPodstZwoln(rpzKrajowe);
       },
       "Dokument zawiera pozycje towarowe ze stawką \"ZW\" lecz brakuje informacji o podstawie "
       "zwolnienia. Dokument nie może być wystawiony."},
      {"receipt without buyer but country", 10, K23,
       [](TDokSprzedazy &d) {
         // A receipt, type 10, may lack the buyer's name and address, for which an invoice is
         // refused. The country is still required, as the next case shows by clearing it.
         d.Nabywca().SetName("");
         d.Nabywca().SetAddress("");
       },
       ""},
      {"receipt without country", 10, K23,
       [](TDokSprzedazy &d) {
         d.Nabywca().SetName("");
         d.Nabywca().SetCountryCode("");
       },
       "Nie podano kraju kontrahenta. Dokument nie może być wystawiony."},
      {"OSS to the seller's country", 504, K23,
       [](TDokSprzedazy &d) { d.Nabywca().SetCountryCode("PL"); }, KEu},
      {"OSS outside the EU", 504, K23, [](TDokSprzedazy &d) { d.Nabywca().SetCountryCode("US"); },
       KEu},
      {"OSS to Greece", 504, K23, [](TDokSprzedazy &d) { d.Nabywca().SetCountryCode("GR"); }, ""},
      {"WDT GR with EL", 502, wdt0,
       [](TDokSprzedazy &d) {
         // Greece has the country code GR but the VAT prefix EL, so comparing the two letters
         // directly would refuse a correct buyer.
         d.Nabywca().SetCountryCode("GR");
         d.Nabywca().SetNIP("EL123456789");
       },
       ""},
      {"WDT GB with XI", 502, wdt0,
       [](TDokSprzedazy &d) {
         // Northern Ireland trades under the VAT prefix XI while its country code is GB. The same
         // country with a GB number counts as outside the EU and is refused in the next case.
         d.Nabywca().SetCountryCode("GB");
         d.Nabywca().SetNIP("XI123456789");
       },
       ""},
      {"WDT GB with GB", 502, wdt0,
       [](TDokSprzedazy &d) {
         d.Nabywca().SetCountryCode("GB");
         d.Nabywca().SetNIP("GB123456789");
       },
       KEu},
      {"WDT with VAT", 502, K23,
       [](TDokSprzedazy &d) {
         d.Nabywca().SetCountryCode("DE");
         d.Nabywca().SetNIP("DE123456789");
       },
       "Faktura UE (WDT) nie powinna naliczać podatku VAT."},
      {"WDT NIP of another country", 502, wdt0,
       [](TDokSprzedazy &d) {
         // The buyer is in an EU country and the rate is right, so the one conflict is between DE
         // as the country and FR as the prefix of the number.
         d.Nabywca().SetCountryCode("DE");
         d.Nabywca().SetNIP("FR123456789");
       },
       "Kod kraju nabywcy nie odpowiada krajowi numeru VAT. Dokument nie może być wystawiony."},
      // An export goes outside the EU: what FA(3) would refuse at sending.
      {"export to Norway", 503, ex0, [](TDokSprzedazy &d) { d.Nabywca().SetCountryCode("NO"); },
       ""},
      {"export to a Polish buyer", 503, ex0, [](TDokSprzedazy &) {}, KExPL},
      {"export pro forma to a Polish buyer", 603, ex0, [](TDokSprzedazy &) {}, KExPL},
      {"export advance to a Polish buyer", 653, ex0, [](TDokSprzedazy &) {}, KExPL},
      {"export settlement to Greece", 703, ex0,
       [](TDokSprzedazy &d) { d.Nabywca().SetCountryCode("GR"); },
       "Nabywca \"Nabywca S.A.\" jest z kraju Unii Europejskiej (kod kraju GR). " + KExRule +
           " Dostawę do innego kraju UE dokumentuje faktura WDT."},
      {"no lines", 501, K23, [](TDokSprzedazy &d) { d.Towary().Clear(); },
       "Dokument nie zawiera żadnych pozycji i nie może być wystawiony."},
      {"note without positions", 50, K23,
       [](TDokSprzedazy &d) { dynamic_cast<TDokNotaKsiegowa &>(d).Pozycje().Clear(); },
       "Dokument nie zawiera żadnych pozycji i nie może być wystawiony."},
      {"no payment form", 501, K23, [](TDokSprzedazy &d) { d.SetFormaPl(1, " "); },
       "Nie podano formy płatności. Dokument nie może być wystawiony."},
      {"note needs no payment form", 50, K23, [](TDokSprzedazy &d) { d.SetFormaPl(1, ""); }, ""},
      {"internal invoice needs no payment form", 34, K23,
       [](TDokSprzedazy &d) { d.SetFormaPl(1, ""); }, ""},
      {"SWIFT of 9 characters", 501, K23, [](TDokSprzedazy &d) { d.SetKontoSWIFT("BREXPLPWX"); },
       "Kod SWIFT konta bankowego (1) nie jest poprawny. Dokument nie może być wystawiony."},
      {"second SWIFT bad", 501, K23,
       [](TDokSprzedazy &d) {
         // The first code has a valid length of 8, so the check goes on to the second account; the
         // message must then name account 2.
         d.SetKontoSWIFT("BREXPLPW");
         d.SetKontoSWIFTB("12345678");
       },
       "Kod SWIFT konta bankowego (2) nie jest poprawny. Dokument nie może być wystawiony."},
      {"reverse charge without OO or NP", 501, K23,
       [](TDokSprzedazy &d) { d.SetReverseCharge(true); },
       "Dokument ma włączoną informację \"Odwrotne obciążenie\", lecz nie zawiera żadnej pozycji "
       "towarowej ze stawką \"OO\" lub \"NP\". Dokument nie może być wystawiony."},
      {"reverse charge with NP II", 501, np2, [](TDokSprzedazy &d) { d.SetReverseCharge(true); },
       ""},
      {"OO without reverse charge", 501, oo, [](TDokSprzedazy &) {},
       "Dokument zawiera pozycje towarowe ze stawką \"OO\" lecz nie ma włączonej informacji "
       "\"Odwrotne obciążenie\". Dokument nie może być wystawiony."},
      {"ZW without basis", 501, zw,
       [](TDokSprzedazy &d) { d.SetPodstawaZwoln("art. 43 ust. 1 pkt 37"); },
       "Dokument zawiera pozycje towarowe ze stawką \"ZW\" lecz brakuje informacji o podstawie "
       "zwolnienia. Dokument nie może być wystawiony."},
      {"ZW with basis", 501, zw,
       [](TDokSprzedazy &d) {
         // Both parts are needed: the case above sets this same text without the kind of exemption
         // and is refused.
         d.SetPodstawaZwoln("art. 43 ust. 1 pkt 37");
         d.SetRodzajPodstZwoln(rpzKrajowe);
       },
       ""},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TDokSprzedazy *d = New(c.Typ, c.Rate);
    // Types 502 and 504 need a buyer in another EU country, while New() gives a Polish one. This
    // is set before Change, so that a case may replace the country or the number with its own.
    if (c.Typ == 504 || c.Typ == 502)
      d->Nabywca().SetCountryCode("DE"), d->Nabywca().SetNIP("DE123456789");
    c.Change(*d);
    if (c.Rate == oo) {
      // The model sets the flag at every change; a stored body can lack it.
      QString body = d->SaveToString();
      // BoolToText writes both values, so the search text has the same form as the document's own
      // output. The assertion after the reopen makes sure that the flag is really off; d is no
      // longer valid by then.
      body.replace("<ReverseCharge>" + BoolToText(true), "<ReverseCharge>" + BoolToText(false));
      Loader.OpenFromStream(TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + body.toUtf8()));
      ASSERT_FALSE(dynamic_cast<TDokSprzedazy *>(Loader.Dok())->ReverseCharge());
    }
    // Taken after the document is ready and before Execute(), so that whatever differs later was
    // done by issuing.
    const QString before = Snapshot();
    Boxes.Shown.clear();
    // Every answer queued in this loop is No, so whichever box takes it, no case can end in a
    // stored document.
    Boxes.Push(mrNo);
    MakeOut().Execute();
    ASSERT_FALSE(Boxes.Shown.empty());
    if (c.Expected.isEmpty()) {
      EXPECT_EQ(LastBox(), KAsk);
    } else {
      EXPECT_EQ(LastBox(), c.Expected);
      EXPECT_EQ(Boxes.Shown.back().DlgType, TMsgDlgType::mtWarning);
      EXPECT_EQ(Boxes.Shown.back().Caption, "Okno");
    }
    // One box proves that the checks stop at the first failure and that no question follows a
    // warning.
    EXPECT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(Loader.Dok()->Wystawiony());
    EXPECT_EQ(Saved, 0);
  }
}

// A draft opened from its file is issued by the rules its editors keep: a
// line showing no name or unit, and a sale period ending before it starts
// (an older body), are refused naming the field; nothing is stored.
TEST_F(MakeOutTest, ADraftFromItsFileKeepsTheLineAndPeriodRules)
{
  // Returns the text of the first element of that name, or an empty string when there is none.
  const auto element = [](const QString &body, const char *name) {
    const QRegularExpression re(QString("<%1>([^<]*)</%1>").arg(name));
    return re.match(body).captured(1);
  };
  const QString blankName = "Pozycja %1: pole \"%2\" nie może być puste. Dokument nie może być "
                            "wystawiony.";
  struct TCase
  {
    const char *Name;
    int Typ;
    std::function<QString(TDokSprzedazy &)> Body; // the body of the file opened
    QString Expected;
  };
  // Adds a second line and spoils that one, so the message has to name position 2. Index 1 in the
  // list is position 2 in the text; a message that always named the first line would fail here.
  const auto lineName = [](const QString &name) {
    return [name](TDokSprzedazy &d) {
      d.Towary().NewTowar("S2", "Druga", "", "", "szt.", "", "", -1, 1, Currency::FromInt(5), false,
                          true, 0, K23, {}, -1, {}, "", "", QDate(), {}, false);
      d.Towary()[1]->SetNazwa(1, name);
      return d.SaveToString();
    };
  };
  const std::vector<TCase> cases = {
      {"name of blanks", 501, lineName("   "), blankName.arg(2).arg("Nazwa")},
      {"name of no-break spaces", 501, lineName(QString(3, QChar(0x00A0))),
       blankName.arg(2).arg("Nazwa")},
      {"name of a zero width space", 501, lineName(QString(QChar(0x200B))),
       blankName.arg(2).arg("Nazwa")},
      {"empty name", 501, lineName(""), blankName.arg(2).arg("Nazwa")},
      {"unit of a word joiner", 501,
       [](TDokSprzedazy &d) {
         d.Towary()[0]->SetJM(1, QString(QChar(0x2060)));
         return d.SaveToString();
       },
       blankName.arg(1).arg("Jednostka Miary")},
      {"note's text of blanks", 50,
       [](TDokSprzedazy &d) {
         dynamic_cast<TDokNotaKsiegowa &>(d).Pozycje()[0]->SetTresc(QString(QChar(0x3000)));
         return d.SaveToString();
       },
       blankName.arg(1).arg("Treść")},
      {"period ending before it starts", 501,
       [&](TDokSprzedazy &d) {
         // Finds out how the document writes 10 January without assuming a date format: the date
         // is set as the start of the sale and read back from the saved body. It is then put in as
         // the end of a period starting on 20 January, which gives the refused range.
         d.SetDataSprz(QDate(2027, 1, 10));
         const QString tenth = element(d.SaveToString(), "DataSprz");
         d.SetDataSprz(QDate(2027, 1, 20));
         d.SetSprzedazCiagla(true);
         QString body = d.SaveToString();
         body.replace("<DataSprzKonc>" + element(body, "DataSprzKonc") + "</DataSprzKonc>",
                      "<DataSprzKonc>" + tenth + "</DataSprzKonc>");
         return body;
       },
       "Data sprzedaży \"Do\" (2027-01-10) jest wcześniejsza niż data sprzedaży \"Od\" "
       "(2027-01-20). Dokument nie może być wystawiony."},
      {"period of one day and more", 501,
       [](TDokSprzedazy &d) {
         d.SetDataSprz(QDate(2027, 1, 20));
         d.SetSprzedazCiagla(true);
         return d.SaveToString();
       },
       ""},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    const QString body = c.Body(*New(c.Typ));
    // The altered body is opened again before issuing, so the rules are tested on what the loader
    // read and not on what the setters allow.
    Loader.OpenFromStream(TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + body.toUtf8()));
    const QString before = Snapshot();
    Boxes.Shown.clear();
    Boxes.Push(mrNo);
    MakeOut().Execute();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(LastBox(), c.Expected.isEmpty() ? KAsk : c.Expected);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(Loader.Dok()->Wystawiony());
  }
}

// Issuing remembers the place of issue and the issuer for the next
// document; an empty or blank one keeps what was remembered.
TEST_F(MakeOutTest, AnEmptyPlaceOrIssuerKeepsTheRememberedOnes)
{
  // The rows build on one another, since each issuing changes what is remembered: the last one
  // expects "Kraków" because the third stored it. Their order must be kept.
  const struct
  {
    const char *Place, *Issuer, *KeptPlace, *KeptIssuer;
  } rows[] = {
      {"", "", "Gdańsk", "Jan"},
      {"  ", "\u200b", "Gdańsk", "Jan"},
      {"Kraków", "", "Kraków", "Jan"},
      {"", "Anna", "Kraków", "Anna"},
  };
  Db().SetBoolean("ItfAutoCloseMadeDok", false);
  int n = 0;
  for (const auto &r : rows) {
    SCOPED_TRACE(r.Place);
    TDokSprzedazy *d = New(501);
    // A fresh number for each row, because a second document numbered like a stored one is refused
    // before anything is remembered.
    d->SetNumer(QString("FV %1/2026").arg(++n));
    d->SetMiejsceWyst(QString::fromUtf8(r.Place));
    d->SetWystawil(QString::fromUtf8(r.Issuer));
    Boxes.Push(mrYes);
    MakeOut().Execute();
    ASSERT_TRUE(d->Wystawiony()) << LastBox().toStdString();
    EXPECT_EQ(Db().GetString("DokMiejsceWyst"), QString::fromUtf8(r.KeptPlace));
    EXPECT_EQ(Db().GetString("SprzedWystawil"), QString::fromUtf8(r.KeptIssuer));
  }
}

TEST_F(MakeOutTest, WdtBuyerNipTakesTheCountryPrefix)
{
  TDokSprzedazy *d = New(502, Currency::FromRaw(-2000));
  d->Nabywca().SetCountryCode("DE");
  d->Nabywca().SetNIP("123456789");
  // Check() is called alone, without the question or the storing. It corrects the document itself:
  // country DE and number 123456789 become DE123456789.
  EXPECT_TRUE(MakeOut().Check()) << LastBox().toStdString();
  EXPECT_EQ(d->Nabywca().NIP(), "DE123456789");
}

TEST_F(MakeOutTest, NumberChecks)
{
  // A scheme whose last number lies months after the document's date.
  C().ExecSQL("insert into numer (symbol, dok_typ, prefix, numer, size, sufix, reset_month, "
              "reset_year, last_month, last_year, last_month_num) values ('F', 501, 'F', 5, 3, "
              "'/%m/%r', 1, 1, 6, 2026, 4)");
  const int num = C().ExecSQLScalar("select max(num_id) from numer").toInt();
  TDokSprzedazy *d = New(501);
  // With manual numbering off, the "FV 1/2026" set by New() does not count and the scheme has to
  // supply the number. Its last number belongs to June 2026 and the document is dated March 2026,
  // so it has none to give.
  d->SetManualNum(false);
  d->SetNumerId(num);
  const QString before = Snapshot();
  MakeOut().Execute();
  EXPECT_EQ(LastBox(), "Nie podano poprawnego numeru. Dokument nie może być wystawiony.");
  EXPECT_EQ(Snapshot(), before);

  // A stored document of the same number, whatever the scheme would give.
  C().ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, guid) values (501, 'FV "
              "1/2026', 202603, '{x}')");
  // Back to a manual number. The inserted row has the same type, number and month (202603 for 5
  // March 2026) as the document New() makes.
  New(501);
  MakeOut().Execute();
  EXPECT_EQ(LastBox(), "Dokument o takim samym numerze był już wystawiony. Dokument nie może być "
                       "wystawiony.");
  // The one rule of numbers, as MariaDB's collation would not judge it; a
  // number typed by hand is stored trimmed (a no-break space too).
  const struct
  {
    // Blanks at the end are cut before comparing, so the first and third are the stored number.
    // Letter case counts, and the letter O is not a zero, so the other two are free and reach the
    // question.
    const char *Numer;
    bool Taken;
  } rows[] = {
      {"FV 1/2026  ", true}, {"fv 1/2026", false}, {"FV 1/2026\u00a0", true}, {"FV 1/2O26", false}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.Numer);
    New(501)->SetNumer(QString::fromUtf8(r.Numer));
    Boxes.Push(mrNo);
    MakeOut().Execute();
    EXPECT_EQ(LastBox(), r.Taken
                             ? "Dokument o takim samym numerze był już wystawiony. Dokument nie "
                               "może być wystawiony."
                             : KAsk);
  }
  // A number of characters that show nothing is none.
  for (const char *blank : {"\u200b\ufeff", "\u2060\u00ad", "\u180e", "\u200d "}) {
    New(501)->SetNumer(QString::fromUtf8(blank));
    MakeOut().Execute();
    EXPECT_EQ(LastBox(), "Nie podano poprawnego numeru. Dokument nie może być wystawiony.");
  }
}

// Two windows hold the same proposed number; the one issued second is
// refused by name before its question and shows the next number, which the
// next "Gotowe" issues.
TEST_F(MakeOutTest, AProposedNumberTakenMeanwhileIsRefusedAndTheNextShown)
{
  const QDateTime when(QDate(2026, 3, 5), QTime(0, 0));
  // Makes a document as a newly opened window shows it: no manual number, no scheme chosen (-1),
  // and a number proposed for the document's date.
  auto proposed = [&] {
    TDokSprzedazy *d = New(501);
    d->SetManualNum(false);
    d->SetNumerId(-1);
    ProposeTempNumer(*App, *d, -1, when);
    return d;
  };
  TDokSprzedazy *first = proposed();
  const QString numer = first->Numer();
  ASSERT_FALSE(numer.isEmpty());
  Db().SetBoolean("ItfAutoCloseMadeDok", false);
  Boxes.Push(mrYes);
  MakeOut().Execute();
  ASSERT_TRUE(first->Wystawiony()) << LastBox().toStdString();
  EXPECT_EQ(first->Numer(), numer);
  const int numerId = first->NumerId(); // New() below frees the first document

  TDokSprzedazy *second = New(501);
  second->SetManualNum(false);
  // The scheme id left by the first issuing and the old number put the second document in the
  // position of a window opened before that issuing.
  second->SetNumerId(numerId);
  second->SetNumer(numer); // what its window showed since it was opened
  Boxes.Shown.clear();
  // No answer is queued, since the refusal has to come before any question. The document stays
  // open with the next number already in it, which the second press then stores.
  MakeOut().Execute();
  EXPECT_FALSE(second->Wystawiony());
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  const QString next = second->Numer();
  EXPECT_NE(next, numer);
  EXPECT_TRUE(LastBox().startsWith("Dokument o takim samym numerze był już wystawiony."));
  EXPECT_TRUE(LastBox().contains(numer)) << LastBox().toStdString();
  EXPECT_TRUE(LastBox().contains(next)) << LastBox().toStdString();
  EXPECT_EQ(Count(C(), "dokument"), 1);
  Boxes.Shown.clear();
  Boxes.Push(mrYes);
  MakeOut().Execute();
  ASSERT_TRUE(second->Wystawiony()) << LastBox().toStdString();
  EXPECT_EQ(Boxes.Shown.front().Msg, KAsk);
  EXPECT_EQ(second->Numer(), next);
  EXPECT_EQ(Count(C(), "dokument"), 2);
}

TEST_F(MakeOutTest, PrepareErrorOfAKsefInvoiceIsAWarning)
{
  // Replaces Env, with KSeF off, by an environment in which a 501 invoice is prepared for sending;
  // the assertion below confirms that the invoice counts as a KSeF one.
  SetKsefDocEnv(&Ksef);
  TDokSprzedazy *d = New(501);
  d->Nabywca().SetNIP("123");
  ASSERT_TRUE(dynamic_cast<TDokKSeFBase *>(d)->IsFakturaKsef());
  const QString before = Snapshot();
  MakeOut().Execute();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].DlgType, TMsgDlgType::mtWarning);
  // Pins the kind of the box and not its wording: an error from preparing must come as a warning
  // and must keep the final question from being asked.
  EXPECT_NE(LastBox(), KAsk);
  EXPECT_EQ(Snapshot(), before);
}

// An intra-EU invoice of a seller without its EU number says where the
// number is entered and offers to open the settings when the window can.
TEST_F(MakeOutTest, ASellerWithoutItsEuNumberIsOfferedTheSettings)
{
  SetKsefDocEnv(&Ksef);
  // Without a way to open the settings the box has a single button and no question, so the answer
  // column matters only where canOpen is true.
  struct Case
  {
    bool canOpen;
    TModalResult answer;
    int opened;
  } cases[] = {{false, mrNone, 0}, {true, mrNo, 0}, {true, mrYes, 1}};
  for (const Case &c : cases) {
    TDokSprzedazy *d = New(502, Currency::FromRaw(-2000));
    d->Nabywca().SetCountryCode("DE");
    d->Nabywca().SetNIP("DE123456789");
    d->SetDataWyst(QDate::currentDate()); // sent the day it is issued
    d->SetDataSprz(QDate::currentDate());
    const QString before = Snapshot();
    Boxes.Shown.clear();
    // Queued only when the box will ask. An answer that no box took could be used up by the next
    // row and spoil its result.
    if (c.canOpen)
      Boxes.Push(c.answer);
    int opened = 0;
    TDokMakeOut m = MakeOut();
    if (c.canOpen)
      m.OpenSellerSettings = [&] { ++opened; };
    m.Execute();
    ASSERT_EQ(Boxes.Shown.size(), 1u) << c.canOpen;
    const TMessageDlgRequest &b = Boxes.Shown[0];
    EXPECT_TRUE(b.Msg.startsWith("Faktura WDT wymaga numeru VAT UE sprzedawcy, czyli NIP-u z "
                                 "prefiksem kraju (np. PL5260250274). Wpisz go w ustawieniach: "
                                 "Plik -> Ustawienia -> Sprzedawca -> Dane podstawowe, pole "
                                 "\"Numer VAT / NIP\"."))
        << b.Msg.toStdString();
    EXPECT_EQ(b.Msg.endsWith("Czy otworzyć teraz ustawienia sprzedawcy?"), c.canOpen);
    EXPECT_EQ(b.Buttons.size(), c.canOpen ? 2u : 1u);
    EXPECT_EQ(b.DlgType, TMsgDlgType::mtWarning);
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(d->Wystawiony());
  }
}

TEST_F(MakeOutTest, IssuingStoresOnceAndGotoweAgainOnlyShowsTheDialog)
{
  kwtest::TempDir dir;
  const QString kw3 = QString::fromStdString((dir.path() / "invoice_123_456.kw3").string());
  TDokSprzedazy *d = New(501);
  // The name follows the pattern of a payment order, so issuing must also write
  // invoice_123_456.json beside it. The document's name is its title afterwards, so the order's
  // path has to be used before it is replaced.
  d->ChangeFileName(kw3);
  const QString guid = d->GUID();
  Db().SetBoolean("ItfAutoCloseMadeDok", false);
  Boxes.Push(mrYes);
  MakeOut().Execute();
  ASSERT_TRUE(d->Wystawiony()) << LastBox().toStdString();
  // Issuing gives the document a new GUID, and the stored row must carry that one and not the
  // draft's.
  EXPECT_NE(d->GUID(), guid);
  EXPECT_EQ(
      C().ExecSQLScalar("select guid from dokument where dok_id = :i", {{"i", d->ID()}}).toString(),
      d->GUID());
  EXPECT_EQ(Count(C(), "dokblob"), 1);
  EXPECT_EQ(Count(C(), "payment"), 1);
  EXPECT_EQ(Db().GetString("DokMiejsceWyst"), "Kraków");
  EXPECT_EQ(Db().GetString("SprzedWystawil"), "Anna");
  EXPECT_TRUE(QFileInfo::exists(dir.path().c_str() + QString("/invoice_123_456.json")));
  EXPECT_EQ(d->FileName(), d->DokTitleCaption());
  EXPECT_FALSE(d->Modified());
  EXPECT_EQ(Saved, 1);
  EXPECT_EQ(Closed, 0);

  // An issued document without changes needs no answer: no box comes and nothing is stored again,
  // but the saved dialog is shown once more.
  Boxes.Shown.clear();
  MakeOut().Execute();
  EXPECT_TRUE(Boxes.Shown.empty());
  EXPECT_EQ(Saved, 2);
  EXPECT_EQ(Count(C(), "dokument"), 1);

  // Changed after issuing: the question of storing again, then the window closes.
  d->SetUwagi("Nowa uwaga");
  d->SetModified(true);
  Boxes.Push(mrYes);
  MakeOut().Execute();
  EXPECT_EQ(LastBox(), "Ten dokument był już wystawiony. Czy mimo to chcesz zapisać dokument pod "
                       "tą samą pozycją z uwzględnieniem wszystkich zmian?");
  EXPECT_EQ(Saved, 3);
  // The window closes after a repeated store although ItfAutoCloseMadeDok is off; after the first
  // issuing it had stayed open. The counts below show that the document and its payment were
  // updated in place and not added again.
  EXPECT_EQ(Closed, 1);
  EXPECT_EQ(Count(C(), "dokument"), 1);
  EXPECT_EQ(Count(C(), "payment"), 1);
}

// A window made from a stored body that nothing marked as stored (the older
// generation's import window opens its records so): its document counts as
// what the window showed, and another user's change since is told.
TEST_F(MakeOutTest, AWindowFromAnUnmarkedBodyIsToldOfAnotherUsersChange)
{
  TDokSprzedazy *d = New(501);
  Db().SetBoolean("ItfAutoCloseMadeDok", false);
  Boxes.Push(mrYes);
  MakeOut().Execute();
  ASSERT_TRUE(d->Wystawiony()) << LastBox().toStdString();
  const int id = d->ID();
  QByteArray blob = C().ExecSQLScalar("select fileblob from dokblob where dok_id = :i", {{"i", id}})
                        .toByteArray();
  // The buffer reads straight from blob, which must therefore stay alive while the window is being
  // made from it.
  QBuffer buf(&blob);
  buf.open(QIODevice::ReadOnly);
  std::unique_ptr<TVrReportDokForm> w(TVrReportDokForm::CreateFromStream(buf));
  ASSERT_NE(w, nullptr);
  {
    // A second store with its own loader plays the other user: it changes and saves the same
    // record after the window took its copy.
    TDokStore other(C(), App.get());
    auto *o = dynamic_cast<TDokSprzedazy *>(other.OpenDokToMemory(id));
    ASSERT_NE(o, nullptr);
    o->SetUwagi("Zmiana drugiego użytkownika");
    other.UpdateDok(other.DokLoader);
  }
  w->Sales()->SetUwagi("Moja uwaga");
  w->Dok()->SetModified(true);
  const int saved = Saved;
  Boxes.Shown.clear();
  // The first answer agrees to store again, the second declines once the box tells of the
  // difference. The stored text must then still be the other user's.
  Boxes.Push(mrYes);
  Boxes.Push(mrNo);
  // Built by hand because the document lives in the window's loader, while MakeOut() would work on
  // the fixture's.
  TDokMakeOut m(w->DokLoader(), C(), App.get());
  m.Caption = "Okno";
  m.Db = &Db();
  m.ShowSavedDialog = [this] { ++Saved; };
  m.Execute();
  ASSERT_EQ(Boxes.Shown.size(), 2u) << LastBox().toStdString();
  EXPECT_TRUE(Boxes.Shown[1].Msg.startsWith(
      QString("Dokument %1 (ID: %2) zapisany w bazie danych różni się od dokumentu pokazanego w "
              "oknie.\r\n\r\n")
          .arg(d->DokCaption())
          .arg(id)))
      << Boxes.Shown[1].Msg.toStdString();
  EXPECT_EQ(Saved, saved);
  TDokStore s(C(), App.get());
  auto *stored = dynamic_cast<TDokSprzedazy *>(s.OpenDokToMemory(id));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->Uwagi(), "Zmiana drugiego użytkownika");
}

// A contractor-group template only keeps the defaults; an issued document
// missing its seller may take it from the settings.
TEST_F(MakeOutTest, GroupTemplateAndSellerOfAnIssuedDocument)
{
  TDokSprzedazy *d = New(501);
  // A group id turns the document into a template: the user gets an information box, the place of
  // issue is remembered as "Kraków", and no document row is written.
  d->SetGrupID(3);
  MakeOut().Execute();
  EXPECT_EQ(LastBox(), "Aktualnie wyłączone");
  EXPECT_EQ(Boxes.Shown.back().DlgType, TMsgDlgType::mtInformation);
  EXPECT_EQ(Db().GetString("DokMiejsceWyst"), "Kraków");
  EXPECT_EQ(Count(C(), "dokument"), 0);

  d = New(501);
  Boxes.Push(mrYes);
  MakeOut().Execute();
  ASSERT_TRUE(d->Wystawiony());
  Db().SetString("SprzedAdres", "ul. Nowa 5, Kraków");
  // Only the address is emptied, while the name stays filled. Since the second answer is No, the
  // address found afterwards was filled in the open document before the question of storing again.
  d->Sprzedawca().SetAddress("");
  d->SetModified(true);
  Boxes.Shown.clear();
  Boxes.Push(mrYes); // take the settings' data
  Boxes.Push(mrNo);  // do not store again
  MakeOut().Execute();
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Boxes.Shown[0].Msg, "Nie określono danych sprzedawcy: nazwy, adresu lub kraju. Czy "
                                "pobrać brakujące dane z ustawień programu? ");
  EXPECT_EQ(d->Sprzedawca().Address(), "ul. Nowa 5, Kraków");
  EXPECT_EQ(d->Sprzedawca().Name(), "Firma Sp. z o.o.") << "only what was empty";
}

TEST_F(MakeOutTest, AutoCloseAndNoStoresNothing)
{
  Db().SetBoolean("ItfAutoCloseMadeDok", true);
  New(501);
  Boxes.Push(mrNo);
  MakeOut().Execute();
  EXPECT_EQ(Count(C(), "dokument"), 0);
  EXPECT_EQ(Db().GetString("DokMiejsceWyst"), "Gdańsk");
  // The same document is tried again after a No, which shows that refusing leaves it ready to be
  // issued. With automatic closing on, the window closes right after the first store.
  Boxes.Push(mrYes);
  MakeOut().Execute();
  EXPECT_EQ(Count(C(), "dokument"), 1);
  EXPECT_EQ(Saved, 1);
  EXPECT_EQ(Closed, 1);
}

// A sent e-invoice cannot be stored again; one not sent asks its own question.
TEST_F(MakeOutTest, IssuedKsefInvoiceIsStoredAgainOnlyBeforeSending)
{
  SetKsefDocEnv(&Ksef);
  auto *d = dynamic_cast<TDokKSeFBase *>(New(501));
  d->SetDataWyst(QDate::currentDate());
  d->SetDataSprz(QDate::currentDate());
  Boxes.Push(mrYes);
  MakeOut().Execute();
  ASSERT_TRUE(d->Wystawiony()) << LastBox().toStdString();
  d->SetUwagi("zmiana");
  d->SetModified(true);
  Boxes.Push(mrNo);
  MakeOut().Execute();
  EXPECT_EQ(LastBox(), "Ten dokument był już wystawiony ale nie został przesłany do KSeF. "
                       "Kliknięcie \"Tak\" umożliwi ponowną próbę wysłania dokumentu. "
                       "Kontynuować?");
  // A session reference marks the invoice as sent. From then on the box only informs, so no answer
  // is queued, and Saved keeps the 1 of the first issuing.
  d->SetSessionRefNum("20260305-SO-0000000000-0000000000-00");
  MakeOut().Execute();
  EXPECT_EQ(LastBox(), "Ten dokument był już wystawiony i przesłany do KSeF. Nie można zmieniać "
                       "treści tego dokumentu.");
  EXPECT_EQ(Saved, 1);
}

TEST_F(MakeOutTest, FailingStoreLeavesTheDocumentNotIssued)
{
  // The trigger breaks the store at the payment row. The empty dokument table afterwards shows
  // that the parts are stored together or not at all, and the document must not be left marked as
  // issued.
  C().ExecSQL("create trigger nopay before insert on payment begin select raise(abort, "
              "'brak miejsca'); end");
  TDokSprzedazy *d = New(501);
  Boxes.Push(mrYes);
  EXPECT_THROW(MakeOut().Execute(), std::exception);
  EXPECT_FALSE(d->Wystawiony());
  EXPECT_EQ(Count(C(), "dokument"), 0);
  EXPECT_EQ(Saved, 0);
  EXPECT_EQ(d->FileName(), "");
}

// The document is stored when its result file cannot be written: the user is
// warned and the saved dialog still comes.
TEST_F(MakeOutTest, UnwritableResultFileWarnsAndGoesOn)
{
  TDokSprzedazy *d = New(501);
  // The folder "gone" is not there, so writing the result file fails after the database part has
  // succeeded. The warning is thus the second box, after the question.
  d->ChangeFileName(QString::fromStdString((Home.home() / "gone" / "invoice_1_2.kw3").string()));
  Boxes.Push(mrYes);
  MakeOut().Execute();
  EXPECT_TRUE(d->Wystawiony());
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_TRUE(Boxes.Shown[1].Msg.startsWith("Dokument został zapisany, ale nie udało się zapisać "
                                            "pliku wyniku płatności"))
      << Boxes.Shown[1].Msg.toStdString();
  EXPECT_EQ(Saved, 1);
}

// ---- the payment-order result file.

TEST(PaymentOrderFile, NamesAndIds)
{
  // The name is split at underscores after "invoice", in any letter case. A part that is no number
  // gives 0: "12_X" becomes 12 and 0, and in "invoice__7_8" the empty first part gives 0, so 7 is
  // the second id. A single part gives 0 and 0. Other names give an empty result, meaning that no
  // file is due.
  struct
  {
    const char *In, *Out;
  } const cases[] = {
      {"/orders/invoice_123_456.kw3", "/orders/invoice_123_456.json"},
      {"/orders/Invoice_12_X.kw3", "/orders/invoice_12_0.json"},
      {"/orders/invoice_5.kw3", "/orders/invoice_0_0.json"},
      {"/orders/invoice__7_8.kw3", "/orders/invoice_0_7.json"},
      {"/orders/faktura_1_2.kw3", ""},
      {"Faktura VAT FV 1/2026", ""},
      {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TPaymentOrderFile::ResultFileName(c.In), c.Out) << c.In;
}

TEST_F(MakeOutTest, ResultFileHasItsNineLines)
{
  kwtest::TempDir dir;
  TDokSprzedazy *d = New(501);
  d->Towary().Clear();
  // 1003.66 net + 23 % = 1234.50 gross.
  d->Towary().NewTowar("S1", "Usługa", "", "", "szt.", "", "", -1, 1,
                       Currency::FromParts(1003, 6600), false, true, 0, K23, {}, -1, {}, "", "",
                       QDate(), {}, false);
  d->SetNumer("FV 7/2024");
  d->SetDataWyst(QDate(2024, 5, 2));
  d->ChangeFileName(QString::fromStdString((dir.path() / "invoice_123_456.kw3").string()));
  // The gross amount before rounding is 1003.66 x 1.23 = 1234.5018; the file has to state it with
  // two decimals and a point.
  ASSERT_EQ(d->DoZaplaty(), Currency::FromParts(1234, 5000));
  TPaymentOrderFile::Write(*d);
  const std::string text = kwtest::ReadFile(dir.path() / "invoice_123_456.json");
  // Compared byte for byte, with the UTF-8 byte order mark and CRLF line ends. Both ids are taken
  // from the file name, 123 and 456, and are written as numbers without quotes.
  EXPECT_EQ(text, "\xEF\xBB\xBF{\r\n"
                  "  \"paymentId\": 123,\r\n"
                  "  \"orderId\": 456,\r\n"
                  "  \"amount\": 1234.50,\r\n"
                  "  \"invoiceNumber\": \"FV 7/2024\",\r\n"
                  "  \"issueDate\": \"2024-05-02\",\r\n"
                  "  \"success\": true,\r\n"
                  "  \"message\": \"\"\r\n"
                  "}\r\n");

  // Never saved to a file: none written.
  d->ChangeFileName("");
  EXPECT_NO_THROW(TPaymentOrderFile::Write(*d));
}

TEST(PaymentOrderFile, TextsWithQuotesAndLineBreaksStayValidJson)
{
  // Covers what JSON needs escaped inside a string: quotes, a backslash, a line break, a tab and a
  // control character, along with Polish letters.
  const QString number = "FV \"7\"\\2024", message = "Błąd:\r\nlinia\t2\x01";
  const QByteArray text =
      TPaymentOrderFile::Content({1, 2}, "0.00", number, "2024-05-02", false, message);
  // Python's reader refuses raw control characters inside strings.
  kwtest::TempDir dir;
  const auto file = dir.path() / "r.json";
  kwtest::WriteFile(file, text.toStdString());
  // The content begins with a byte order mark, hence utf-8-sig. Python parses the file and prints
  // the values again in pure ASCII, so the comparison does not depend on the encoding of the
  // output.
  const kwtest::ProcessResult r = kwtest::RunProcess(
      {"python3", "-c",
       "import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8-sig')); "
       "sys.stdout.write(json.dumps([d['invoiceNumber'], d['message'], d['success']]))",
       file.string()});
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_EQ(r.Output, R"(["FV \"7\"\\2024", "B\u0142\u0105d:\r\nlinia\t2\u0001", false])");
  EXPECT_TRUE(text.contains("\"FV \\\"7\\\"\\\\2024\""));
}

// A settlement not yet sent states as left what its lines less its
// advances give: an older body's other figure is named beside it, and
// issuing goes on only with the recomputed one.
TEST_F(MakeOutTest, AStaleAmountLeftIsRecomputedOnlyWhenTheUserAgrees)
{
  const QString stale =
      "Faktura rozliczeniowa ma zapisaną kwotę pozostałą do zapłaty 1 960,00 PLN, a wartość "
      "jej pozycji pomniejszona o zaliczki wynosi 730,00 PLN.\r\n\r\nCzy przeliczyć dokument "
      "(pozostaje do zapłaty 730,00 PLN) i kontynuować?";
  // Amounts as a Polish desktop writes them.
  const TFormatSettings format = FormatSettings();
  // The format settings are global, so they are put back even when an assertion leaves the test
  // early. The guard refers to format, which is declared before it and so outlives it.
  const auto restore = qScopeGuard([&format] { FormatSettings() = format; });
  FormatSettings().DecimalSeparator = u',';
  FormatSettings().ThousandSeparator = u' ';
  TDokKSeFBase *d = StaleSettlement();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->WielkoscZaliczki(), Currency::FromInt(1960));
  const QString before = Snapshot();
  // With No, the stale 1 960.00 stays, the document is not marked as changed, and the final
  // question is not reached.
  Boxes.Push(mrNo);
  MakeOut().Execute();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg, stale);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(d->WielkoscZaliczki(), Currency::FromInt(1960));
  EXPECT_FALSE(d->Modified());

  // "Tak", then not issued after all: the recomputed amount is a change the
  // window must offer to save.
  Boxes.Shown.clear();
  Boxes.Push(mrYes);
  Boxes.Push(mrNo);
  MakeOut().Execute();
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Boxes.Shown[1].Msg, KAsk);
  EXPECT_FALSE(d->Wystawiony());
  EXPECT_EQ(d->WielkoscZaliczki(), Currency::FromInt(730));
  EXPECT_TRUE(d->Modified());

  // A new stale settlement is needed, as the previous one now holds 730.00 and would no longer
  // raise the question.
  d = StaleSettlement();
  Boxes.Shown.clear();
  Boxes.Push(mrYes);
  Boxes.Push(mrYes);
  MakeOut().Execute();
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Boxes.Shown[0].Msg, stale);
  EXPECT_EQ(Boxes.Shown[1].Msg, KAsk);
  ASSERT_TRUE(d->Wystawiony());
  EXPECT_EQ(d->ObrotBrutto(StawkaWszystkie), Currency::FromInt(730));
  // A separate loader reads the stored blob, so the check is on what went into the database and
  // not on the document still in memory.
  TDokLoader back;
  back.DokFactory = Loader.DokFactory;
  back.OpenFromStream(
      C().ExecSQLScalar("select fileblob from dokblob where dok_id = :i", {{"i", d->ID()}})
          .toByteArray());
  EXPECT_EQ(dynamic_cast<TDokKSeFBase *>(back.Dok())->WielkoscZaliczki(), Currency::FromInt(730));

  // Advances above its lines (1 x 300.00 net at 23 %: 369.00 against 500.00)
  // leave nothing to pay, as its body states: no question about the amount
  // left, only the refusal of advances above the order.
  TDokKSeFBase *over = StaleSettlement();
  // The line is now worth 300.00 x 1.23 = 369.00, below the advance of 500.00. The amount left is
  // set to zero and not to -131.00, which agrees with the recomputed figure, so that question is
  // skipped.
  over->Towary().Items(0)->SetCenaNetto(Currency::FromInt(300));
  over->SetWielkoscZaliczki(Currency());
  // "FR 1/2026" was stored above; with that number the document could be refused as a duplicate
  // and not for its advances.
  over->SetNumer("FR 2/2026");
  const QString issued = Snapshot();
  Boxes.Shown.clear();
  MakeOut().Execute();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg,
            "Suma zaliczek (500,00 PLN) przewyższa wartość zamówienia (369,00 PLN).");
  EXPECT_FALSE(over->Wystawiony());
  EXPECT_EQ(over->WielkoscZaliczki(), Currency());
  EXPECT_EQ(Snapshot(), issued);

  // One sent keeps what it stated: nothing to ask, nothing recomputed.
  TDokKSeFBase *sent = StaleSettlement("1234563218-20260305-0123456789AB-CD");
  ASSERT_TRUE(sent->ReadOnly());
  EXPECT_EQ(sent->WielkoscZaliczki(), Currency::FromInt(1960));
  // Called directly, since a sent invoice would be stopped by other messages in Execute(). It must
  // report the amount as current although 1 960.00 differs from the lines, and must leave the
  // document untouched.
  EXPECT_EQ(ConfirmLeftToPay(*sent, "Okno"), TLeftToPay::Current);
  EXPECT_EQ(sent->WielkoscZaliczki(), Currency::FromInt(1960));
}

} // namespace
