/*
 * Checks KSeF sales documents through their public calls: validation and preparation, the QR link,
 * rate conversion, advances with their settlements and corrections, and the stored body text. A
 * typical test builds a document with Valid or NewKsef, turns it into another kind with Assign,
 * saves it, edits single elements of the text and loads that into a new document. The documents
 * read their surroundings from one environment object, which the fixture registers before a test
 * and withdraws after it, so a test can change its fields half way through. Amounts are worked out
 * by hand and compared to the grosz, and error texts are compared with their Polish wording.
 */
#include "documents/dokksefkorekta.h"
#include "documents/dokksefproforma.h"
#include "documents/dokproste.h"
#include "documents/ksefdocenv.h"
#include "documents/ksefqrlink.h"
#include "salesfixture.h"
#include "support/localzone.h"

#include <QRegularExpression>

#include <functional>

namespace {

using namespace salesfixture;

// Plain public fields stand behind each answer, so a test can change one while documents exist and
// the next call sees the new value, as SendingStateAndLink does with QrBase. The defaults are a
// VAT payer in the TEST environment, with no production start and no default margin procedure.
struct TFakeKsefEnv : TKsefDocEnv
{
  bool Enable = true;
  QString Env = "TEST";
  std::optional<QDateTime> ProdStart;
  std::optional<int> DefProcedura;
  bool VatPayer = true;
  bool KsefEnable() const override { return Enable; }
  QString KsefEnvironment() const override { return Env; }
  std::optional<QDateTime> KsefProdStartDate() const override { return ProdStart; }
  std::optional<int> DefProceduraMarzy() const override { return DefProcedura; }
  bool SprzedVAT() const override { return VatPayer; }
  QString QrBase;
  QString QrBaseUrl(const QString &env) const override
  {
    // With QrBase empty the base class maps the environment name to its address, so the tests see
    // the real mapping; a non-empty QrBase replaces it whatever the environment is.
    return QrBase.isEmpty() ? TKsefDocEnv::QrBaseUrl(env) : QrBase;
  }
};

class KSeF : public SalesTest
{
protected:
  void SetUp() override
  {
    SalesTest::SetUp();
    // The registered pointer refers to a member of this fixture, so it must be withdrawn before
    // the fixture is destroyed; TearDown does that before the base class cleans up.
    SetKsefDocEnv(&Env);
  }
  void TearDown() override
  {
    SetKsefDocEnv(nullptr);
    SalesTest::TearDown();
  }
  // Ownership moves from the pointer New returns to the one handed back, through the cast. T has
  // to be a class the document of this kind really has: otherwise the cast gives null and the
  // caller's first use of the result crashes.
  template <class T = TDokKSeFBase> std::unique_ptr<T> NewKsef(int32_t typ)
  {
    auto d = New(typ);
    return std::unique_ptr<T>(dynamic_cast<T *>(d.release()));
  }
  // A settlement FR/1/2026 of the advance FZ/1/2026 of Advance on 1 000.00
  // net at 23 % and at 8 %.
  std::unique_ptr<TDokKSeFBase> SettlementOfTwoRates(const char *Advance)
  {
    // The advance needs its number, lines and size before Assign below, because the settlement
    // takes them over at that moment. It is destroyed on return, so the settlement can rely only
    // on what it copied.
    auto a = NewKsef(651);
    a->SetNumer("FZ/1/2026");
    Line(*a, "1000", 1, "0.23");
    Line(*a, "1000", 1, "0.08");
    a->SetWielkoscZaliczki(C(Advance));
    auto roz = NewKsef(701);
    roz->Assign(*a);
    // Load errors and log lines name the settlement by this number, and the callers compare them
    // word for word.
    roz->SetNumer("FR/1/2026");
    return roz;
  }
  // The advance's amounts at 23 % in a body, written as Net and Vat in the
  // decimal separator in force.
  static QString Share23(const QString &Body, const char *Net, const char *Vat)
  {
    // The dots of the pattern are not escaped, so each matches any character: 0.2300 finds 0,2300
    // as well, and the same holds for the dots in Net and Vat. With no match the result is empty,
    // which callers must rule out before they pass it to replace, since an empty search text
    // matches at every position.
    return QRegularExpression(QString(R"(<FZ_Stawka>0.2300</FZ_Stawka>\s*<FZ_Netto>%1</FZ_Netto>)"
                                      R"(\s*<FZ_Vat>%2</FZ_Vat>)")
                                  .arg(Net, Vat))
        .match(Body)
        .captured();
  }
  // An advance's amounts at a rate as a body may state them.
  static QString ShareText(const char *Rate, const char *Net, const char *Vat)
  {
    // Covers the same three elements that Share23 captures and no enclosing tag, so one text can
    // take the place of the other in a body.
    return QString("<FZ_Stawka>%1</FZ_Stawka>\r\n      <FZ_Netto>%2</FZ_Netto>\r\n      "
                   "<FZ_Vat>%3</FZ_Vat>")
        .arg(Rate, Net, Vat);
  }
  // An invoice that passes every check.
  std::unique_ptr<TDokKSeFBase> Valid(int32_t typ = 501)
  {
    // Holds as it stands for a domestic invoice such as 501. Other families need more from the
    // caller: 502, for example, also wants a prefixed seller number, a foreign EU buyer and a rate
    // without VAT.
    auto d = NewKsef(typ);
    // Validation accepts today's date only, so a fixed date here would fail the first rule.
    d->SetDataWyst(QDate::currentDate());
    d->Sprzedawca().SetName("Sprzedawca");
    d->Sprzedawca().SetNIP("5260250274");
    d->Sprzedawca().SetCountryCode("PL");
    d->Nabywca().SetName("Nabywca");
    d->Nabywca().SetNIP("7010002137");
    d->Nabywca().SetCountryCode("PL");
    // One line of 100.00 net at 23 % makes 123.00 gross, the figure the advance limits in the
    // tests are measured against.
    Line(*d, "100", 1, "0.23");
    return d;
  }
  // Turns the outcome into one comparable text: the message of the EDocumentError, or "ok". With
  // fill the KSeF data is filled before the check; without it the document is validated as it
  // stands, which a test needs when it has damaged that data itself. An exception of another type
  // is not caught and fails the test.
  static QString PrepareError(TDokKSeFBase &d, bool fill = true)
  {
    try {
      if (fill)
        d.PrepareForKSeF();
      else
        d.ValidateForKSeF();
    } catch (const EDocumentError &e) {
      return e.Message();
    }
    return "ok";
  }
  // GoogleTest builds a new fixture for each test, so changes to these fields do not reach the
  // next one.
  TFakeKsefEnv Env;
};

// Each row damages one thing in an otherwise valid invoice and names the message expected. The
// number in a rule's name is its place in the order of checks.
TEST_F(KSeF, ValidationGivesTheFirstFailingRule)
{
  // Shared ending of the four bank account messages.
  const QString tail = " Sprawdź ustawienia kont bankowych (Tabele -> Konta bankowe) i załaduj "
                       "ponownie do dokumentu.";
  struct Row
  {
    const char *rule;
    std::function<void(TDokKSeFBase &)> spoil;
    QString message;
    // False for the rows that reset a party: they run the validation alone, so that filling does
    // not work on the emptied party first.
    bool fill = true;
  } rows[] = {
      {"valid", [](TDokKSeFBase &) {}, "ok"},
      {"2 date",
       [](TDokKSeFBase &d) {
         // Three rules are broken at once here, the date, the seller's NIP and the lines. The date
         // message must win, which shows that the checks stop at the first failure and start with
         // the date.
         d.SetDataWyst(QDate::currentDate().addDays(-1));
         d.Sprzedawca().SetNIP("");
         d.Towary().Delete(0);
       },
       "Data wystawienia musi być dzisiejsza. Nie można przesłać faktury w sesji online.\r\n"
       "Proszę poprawić datę wystawienia (Dane dokumentu -> Ogólne) oraz ewentualnie kurs "
       "waluty."},
      {"2 date in the future",
       [](TDokKSeFBase &d) { d.SetDataWyst(QDate::currentDate().addDays(1)); },
       "Data wystawienia musi być dzisiejsza. Nie można przesłać faktury w sesji online.\r\n"
       "Proszę poprawić datę wystawienia (Dane dokumentu -> Ogólne) oraz ewentualnie kurs "
       "waluty."},
      {"3 seller data", [](TDokKSeFBase &d) { d.Sprzedawca().Reset(); }, "Brak danych sprzedawcy.",
       false},
      {"4 seller NIP", [](TDokKSeFBase &d) { d.Sprzedawca().SetNIP("  "); },
       "Sprzedawca musi mieć NIP."},
      {"5 buyer data", [](TDokKSeFBase &d) { d.Nabywca().Reset(); }, "Brak danych nabywcy.", false},
      {"6 recipient data", [](TDokKSeFBase &d) { d.Odbiorca().Reset(); }, "Brak danych odbiorcy.",
       false},
      {"7 recipient role", [](TDokKSeFBase &d) { d.Odbiorca().SetName("Odbiorca"); },
       "Nie określono roli odbiorcy (roli podmiotu 3)."},
      {"8 no lines", [](TDokKSeFBase &d) { d.Towary().Delete(0); },
       "Faktura musi zawierać przynajmniej jedną pozycję."},
      {"9 long name", [](TDokKSeFBase &d) { d.Towary()[0]->SetNazwa(1, QString(513, u'x')); },
       "Nazwa towaru lub usługi nr 1 jest zbyt długa. Dopuszczalne 512 znaków. Aktualnie: 513"},
      {"10 account", [](TDokKSeFBase &d) { d.SetKontoBankowe(QString(35, u'1')); },
       "Numer rachunku bankowego 1 jest za długi." + tail},
      {"11 account 2", [](TDokKSeFBase &d) { d.SetKontoBankoweB(QString(35, u'1')); },
       "Numer rachunku bankowego 2 jest za długi." + tail},
      {"12 SWIFT", [](TDokKSeFBase &d) { d.SetKontoSWIFT("12"); },
       "Kod SWIFT konta bankowego 1 jest niepoprawny." + tail},
      {"13 SWIFT 2", [](TDokKSeFBase &d) { d.SetKontoSWIFTB("??"); },
       "Kod SWIFT konta bankowego 2 jest niepoprawny." + tail},
      {"14 advance", [](TDokKSeFBase &d) { d.SetWielkoscZaliczki(C("123.01")); },
       "Wielkość zaliczki (123,01 PLN) przewyższa wartość zamówienia (123,00 PLN)."},
      {"domestic NIP", [](TDokKSeFBase &d) { d.Sprzedawca().SetNIP("DE123456789"); },
       "Sprzedawca musi mieć krajowy NIP"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.rule);
    // A new invoice for each row keeps one row's damage out of the next.
    auto d = Valid();
    r.spoil(*d);
    EXPECT_EQ(PrepareError(*d, r.fill), r.message);
  }
  // The limits themselves pass.
  auto d = Valid();
  // These changes pile up on one invoice, each exactly at its limit: 512 characters of name, 34 of
  // account number, and an advance of 123.00 against 123.00 gross. One more character, or 0.01
  // more, is what the rows above refuse.
  d->Towary()[0]->SetNazwa(1, QString(512, u'x'));
  d->SetKontoBankowe(QString(34, u'1'));
  d->SetKontoSWIFT("WBKPPLPP");
  d->SetWielkoscZaliczki(C("123"));
  EXPECT_EQ(PrepareError(*d), "ok");
  d->Sprzedawca().SetNIP("PL5260250274");
  EXPECT_EQ(PrepareError(*d), "ok") << "a PL prefix is a domestic NIP";
  // Even with the prefix the number is still classed as a NIP and not as a foreign identifier.
  EXPECT_EQ(d->Sprzedawca().KSeF()->TypID, tidNIP);
}

// Said with where the seller's number is entered.
QString SellerVatUe(const char *kind)
{
  return QString("Faktura ") + kind +
         " wymaga numeru VAT UE sprzedawcy, czyli NIP-u z prefiksem kraju (np. PL5260250274). "
         "Wpisz go w ustawieniach: Plik -> Ustawienia -> Sprzedawca -> Dane podstawowe, pole "
         "\"Numer VAT / NIP\".";
}

// An invoice dated on a day whose local midnight the zone skips is judged by
// its day like any other: in production it is a KSeF invoice.
TEST_F(KSeF, ADayWithoutItsMidnightIsStillAfterTheProductionStart)
{
  // Must exist before startOfDay below is called, because that call works in the local zone, and
  // must last while the documents compare their dates.
  const kwtest::TLocalZone zone("America/Santiago");
  Env.Env = "PROD";
  Env.ProdStart = QDate(2026, 9, 1).startOfDay();
  auto d = Valid();
  // The clocks there jump from the end of 5 September straight to 01:00 on the 6th, so 00:00 of
  // this day does not exist. A comparison through a local midnight could misjudge it, although the
  // day is five days past the start.
  d->SetDataWyst(QDate(2026, 9, 6));
  EXPECT_TRUE(d->IsFakturaKsef());
  // One day before the start, so the production rule still excludes it.
  d->SetDataWyst(QDate(2026, 8, 31));
  EXPECT_FALSE(d->IsFakturaKsef());
}

TEST_F(KSeF, IntraEuAndOssChecks)
{
  // Turns the domestic invoice into a valid intra-EU one, with prefixed numbers on both sides, a
  // German buyer and the rate -0.2, and only then applies the damage, so that the message comes
  // from the damage alone.
  const auto wdt = [&](auto spoil) {
    auto d = Valid(502);
    d->Sprzedawca().SetNIP("PL5260250274");
    d->Nabywca().SetNIP("DE123456789");
    d->Nabywca().SetCountryCode("DE");
    d->Towary()[0]->SetStawkaVat(C("-0.2"));
    spoil(*d);
    return PrepareError(*d);
  };
  EXPECT_EQ(wdt([](TDokKSeFBase &) {}), "ok");
  EXPECT_EQ(wdt([](TDokKSeFBase &d) { d.Sprzedawca().SetNIP("5260250274"); }), SellerVatUe("WDT"));
  {
    // Of the kind the windows offer the settings for.
    auto d = Valid(502);
    // The buyer is still Polish and the line still at 23 %, both wrong for this kind. The seller's
    // number is checked before them, and its error has a type of its own, which PrepareError would
    // hide by returning only the text.
    d->Sprzedawca().SetNIP("5260250274");
    EXPECT_THROW(d->PrepareForKSeF(), ESellerSettingsError);
  }
  EXPECT_EQ(wdt([](TDokKSeFBase &d) { d.Nabywca().SetNIP("123456789"); }),
            "Faktura WDT wymaga VAT UE nabywcy z prefiksem kraju (np. DE123456789)");
  // GR is the country code of Greece, but its VAT numbers begin with EL, so GR is refused here as
  // a VAT prefix and yet accepted as a buyer's country by the OSS check below.
  EXPECT_EQ(wdt([](TDokKSeFBase &d) { d.Nabywca().SetNIP("GR123456789"); }),
            "Faktura WDT wymaga podania VAT UE nabywcy z prefiksem kraju członkowskiego (np. DE)");
  EXPECT_EQ(wdt([](TDokKSeFBase &d) { d.Nabywca().SetNIP("PL7010002137"); }),
            "Faktura WDT wymaga podania VAT UE nabywcy z prefiksem kraju członkowskiego innego niż "
            "kraj sprzedawcy");
  EXPECT_EQ(wdt([](TDokKSeFBase &d) { d.Towary()[0]->SetStawkaVat(C("0.23")); }),
            "Faktura WDT nie powinna naliczać podatku VAT");
  {
    auto d = Valid(502);
    d->Sprzedawca().SetNIP("PL5260250274");
    d->Nabywca().SetNIP("DE123456789");
    // Filled once by hand, because the next steps empty single fields of the filled data.
    // PrepareForKSeF would fill them again, so PrepareError is called without filling.
    d->FillKSeFData();
    d->Nabywca().KSeF()->NrVatUE.clear();
    EXPECT_EQ(PrepareError(*d, false), "Faktura WDT wymaga podania VAT UE nabywcy");
    // With a number present again, the missing prefix becomes the first failure: the number is
    // checked before its country prefix.
    d->Nabywca().KSeF()->NrVatUE = "1";
    d->Nabywca().KSeF()->KodUE.clear();
    EXPECT_EQ(PrepareError(*d, false),
              "Faktura WDT wymaga podania VAT UE nabywcy z prefiksem kraju (np. DE123456789)");
  }

  // Only the seller's number and the buyer's country vary; the buyer keeps the Polish number and
  // the line its 23 %, neither of which this check objects to.
  const auto oss = [&](const char *sellerNip, const char *buyerCC) {
    auto d = Valid(504);
    d->Sprzedawca().SetNIP(sellerNip);
    d->Nabywca().SetCountryCode(buyerCC);
    return PrepareError(*d);
  };
  EXPECT_EQ(oss("PL5260250274", "DE"), "ok");
  EXPECT_EQ(oss("PL5260250274", "GR"), "ok") << "Greece counts as a member state here";
  EXPECT_EQ(oss("5260250274", "DE"), SellerVatUe("OSS"));
  // Both cases have a correct seller number, so the buyer's country decides: outside the EU and
  // the seller's own country are refused with different texts.
  EXPECT_EQ(oss("PL5260250274", "US"),
            "Faktura OSS wymaga podania kraju nabywcy z terenu Unii Europejskiej (np. DE)");
  EXPECT_EQ(oss("PL5260250274", "PL"),
            "Faktura OSS wymaga podania kraju nabywcy innego niż kraj sprzedawcy");

  // Every kind of the export family sells outside the EU only.
  const QString rule =
      "Faktura eksportowa (stawka 0% EX) dotyczy tylko nabywcy spoza Unii Europejskiej.";
  // The text for a Polish buyer points to the domestic invoice, the one for another EU country to
  // the intra-EU invoice. Both name the buyer and the country code.
  const QString pl = "Nabywca \"Nabywca\" jest z Polski (kod kraju PL). " + rule +
                     " Sprzedaż w kraju dokumentuje faktura krajowa.";
  const auto eu = [&](const char *cc) {
    return QString("Nabywca \"Nabywca\" jest z kraju Unii Europejskiej (kod kraju %1). ").arg(cc) +
           rule + " Dostawę do innego kraju UE dokumentuje faktura WDT.";
  };
  const struct
  {
    int32_t Typ;
    const char *Country;
    QString Message;
  } exports[] = {{503, "NO", "ok"}, {503, "PL", pl},   {503, "DE", eu("DE")}, {503, "GR", eu("GR")},
                 {603, "PL", pl},   {653, "US", "ok"}, {653, "PL", pl},       {703, "FR", eu("FR")},
                 {703, "CH", "ok"}, {501, "PL", "ok"}};
  for (const auto &e : exports) {
    SCOPED_TRACE(e.Typ);
    auto d = Valid(e.Typ);
    d->Nabywca().SetCountryCode(e.Country);
    // An export line needs the export rate -0.3; the 501 invoice keeps 23 %.
    d->Towary()[0]->SetStawkaVat(C(e.Typ == 501 ? "0.23" : "-0.3"));
    EXPECT_EQ(PrepareError(*d), e.Message) << e.Country;
  }
}

TEST_F(KSeF, PreparationGivesTheSameRecordEachTime)
{
  auto d = Valid();
  // The settings decide two results below: SprzedVATMP gives P_16_MetKas, and SprzedStatus 2 gives
  // the seller's status sipRestrukturyzacja.
  d->Stngs().SetBoolean("SprzedVATMP", true);
  d->Stngs().SetInteger("SprzedStatus", 2);
  d->SetMechPodzielPlatn(true);
  d->SetRodzajPodstZwoln(rpzKrajowe);
  d->SetPodstawaZwoln("art. 43 ust. 1");
  // The basis is stated by an invoice holding an exempt amount only.
  d->PrepareForKSeF();
  // At 23 % there is nothing exempt, so P_19N is set and the basis text stays out of the record,
  // although the document holds one.
  EXPECT_FALSE(d->DaneKSeF()->Adnotacje.Zwolnienie.P_19);
  EXPECT_TRUE(d->DaneKSeF()->Adnotacje.Zwolnienie.P_19N);
  EXPECT_EQ(d->DaneKSeF()->Adnotacje.Zwolnienie.P_19A, "");
  // The rate -1 is the exempt one; from here on the basis applies.
  d->Towary()[0]->SetStawkaVat(C("-1"));
  d->PrepareForKSeF();
  // The reference is read again after later preparations, so the test relies on PrepareForKSeF
  // updating the same record and not putting a new one in its place.
  const TAdnotacjeKSeF &a = d->DaneKSeF()->Adnotacje;
  EXPECT_EQ(d->DaneKSeF()->RodzajFaktury, rfVAT);
  EXPECT_TRUE(a.P_16_MetKas);
  EXPECT_TRUE(a.P_18A_MPP);
  EXPECT_TRUE(a.Zwolnienie.P_19);
  EXPECT_FALSE(a.Zwolnienie.P_19N);
  EXPECT_EQ(a.Zwolnienie.P_19A, "art. 43 ust. 1");
  EXPECT_EQ(d->Sprzedawca().KSeF()->StatusInfo, sipRestrukturyzacja);
  // Nothing has changed since the last call, so the basis must appear once and not be appended a
  // second time.
  d->PrepareForKSeF();
  EXPECT_EQ(a.Zwolnienie.P_19A, "art. 43 ust. 1");

  // A basis of another kind replaces the earlier one: FA(3) gets one.
  d->SetRodzajPodstZwoln(rpzInne);
  // P_19A belongs to a domestic basis and P_19C to another one. Moving the text means emptying the
  // old field too, or the record would state two bases.
  d->PrepareForKSeF();
  EXPECT_EQ(a.Zwolnienie.P_19A, "");
  EXPECT_EQ(a.Zwolnienie.P_19C, "art. 43 ust. 1");
  // The line is still exempt and the text is still set, but without a kind of basis no exemption
  // is stated and P_19N returns.
  d->SetRodzajPodstZwoln(rpzBrak);
  d->PrepareForKSeF();
  EXPECT_FALSE(a.Zwolnienie.P_19);
  EXPECT_TRUE(a.Zwolnienie.P_19N);
  EXPECT_EQ(a.Zwolnienie.P_19C, "");

  auto pf = Valid(601);
  // Filling alone is enough to read the record's kind: a pro forma counts as an ordinary invoice
  // there, an advance as rfZAL.
  pf->FillKSeFData();
  EXPECT_EQ(pf->Rodzaj(), 2);
  EXPECT_EQ(pf->DaneKSeF()->RodzajFaktury, rfVAT);
  auto zal = Valid(651);
  zal->FillKSeFData();
  EXPECT_EQ(zal->DaneKSeF()->RodzajFaktury, rfZAL);
  auto m = NewKsef<TDokKSeFFakturaMarza>(505);
  m->SetProceduraMarzy(2);
  // This document has no parties and no lines and would not pass validation, so it is only filled.
  m->FillKSeFData();
  EXPECT_EQ(m->DaneKSeF()->Adnotacje.PMarzy, 2);
}

TEST_F(KSeF, SendingStateAndLink)
{
  auto d = Valid();
  EXPECT_EQ(d->KSeFEnv(), "TEST");
  EXPECT_TRUE(d->IsFakturaKsef());
  EXPECT_FALSE(d->ReadOnly());
  // Either number makes a document read-only: the reference number of a sending here, the KSeF
  // number further down. The text "Poza KSeF" in place of a reference is the exception.
  d->SetInvoiceRefNum("20260203-EE-1");
  EXPECT_TRUE(d->ReadOnly()) << "sent: read-only";
  d->SetInvoiceRefNum("Poza KSeF");
  EXPECT_FALSE(d->ReadOnly()) << "kept outside KSeF stays editable";
  EXPECT_FALSE(d->IsFakturaKsef());
  // Emptied first, so that the read-only state below can come only from the KSeF number.
  d->SetInvoiceRefNum("");
  d->SetNumerKSeF("5260250274-20260203-ABCDEF-12");
  EXPECT_TRUE(d->ReadOnly());

  // No link without a hash and an invoicing date, and both are still missing.
  EXPECT_EQ(d->InvoiceLink(), "");
  // Issued on 31 January, taken by KSeF on 2 February: the link names the
  // issue date (P_1), as the service verifies it.
  d->SetDataWyst(QDate(2026, 1, 31));
  // The document is read-only by now, yet the setters still take effect, as the date and hash in
  // the link show. ReadOnly reports a state and does not block them.
  d->SetInvoiceHash("UtQp9Gpc51y-u3xApZjIjgkpZ01js-J8KflSPW8WzIE");
  EXPECT_EQ(d->InvoiceLink(), "") << "no invoicing date yet";
  // Its presence is required, but its value does not show: the link says 31-01-2026 and not
  // 02-02-2026.
  d->SetInvoicingDate(QDateTime(QDate(2026, 2, 2), QTime(10, 15)));
  EXPECT_EQ(d->InvoiceLink(), "https://qr-test.ksef.mf.gov.pl/invoice/5260250274/31-01-2026/"
                              "UtQp9Gpc51y-u3xApZjIjgkpZ01js-J8KflSPW8WzIE");
  // A hash stored in standard Base64 (as the reference editor takes it)
  // goes into the link in Base64URL without padding; the body keeps it.
  d->SetInvoiceHash("UtQp9Gpc51y+u3xApZjIjgkpZ01js+J8KflSPW8WzIE=");
  EXPECT_EQ(d->InvoiceLink(), "https://qr-test.ksef.mf.gov.pl/invoice/5260250274/31-01-2026/"
                              "UtQp9Gpc51y-u3xApZjIjgkpZ01js-J8KflSPW8WzIE");
  EXPECT_TRUE(d->SaveToString().contains(
      "<InvoiceHash>UtQp9Gpc51y+u3xApZjIjgkpZ01js+J8KflSPW8WzIE=</InvoiceHash>"));
  d->SetDataWyst(QDate(2026, 2, 3));
  // Texts in the fixture's language are the key followed by -PL, so the label shows which key was
  // looked up.
  EXPECT_EQ(d->GetValue("KsefQRCode1Label"), "NumerKSeF-PL: 5260250274-20260203-ABCDEF-12");

  Env.QrBase = "https://127.0.0.1:8443/qr/";
  // The base ends in a slash and the path is appended as it is, so a base without one would run
  // into "invoice".
  EXPECT_TRUE(d->InvoiceLink().startsWith("https://127.0.0.1:8443/qr/invoice/5260250274/"))
      << "the address comes from the environment source";
  Env.QrBase.clear();

  Env.Enable = false;
  // With KSeF switched off the environment name is empty, and so is the address in front of the
  // link. Only the path remains.
  auto off = Valid();
  EXPECT_EQ(off->KSeFEnv(), "");
  EXPECT_FALSE(off->IsFakturaKsef());
  off->SetDataWyst(QDate(2026, 2, 1));
  off->SetInvoiceHash("H");
  off->SetInvoicingDate(QDateTime(QDate(2026, 2, 3), QTime(0, 0)));
  EXPECT_EQ(off->InvoiceLink(), "invoice/5260250274/01-02-2026/H");

  Env.Enable = true;
  Env.Env = "PROD";
  // The start day itself counts: 1 February is a KSeF invoice, 31 January is not.
  Env.ProdStart = QDateTime(QDate(2026, 2, 1), QTime(0, 0));
  auto prod = Valid();
  prod->SetDataWyst(QDate(2026, 1, 31));
  EXPECT_FALSE(prod->IsFakturaKsef());
  prod->SetDataWyst(QDate(2026, 2, 1));
  EXPECT_TRUE(prod->IsFakturaKsef());
  EXPECT_FALSE(Valid(601)->IsFakturaKsef()) << "a pro forma is never sent";

  Env.Env = "LOCAL";
  auto bad = Valid();
  try {
    // Hash and date come first, because without them the link is empty and the unknown environment
    // name might never be looked up.
    bad->SetInvoiceHash("H");
    bad->SetInvoicingDate(QDateTime(QDate(2026, 2, 3), QTime(0, 0)));
    bad->InvoiceLink();
    FAIL() << "no error";
  } catch (const EDocumentError &e) {
    EXPECT_EQ(e.Message(), "Nieprawidłowy wyróżnik środowiska KSeF: LOCAL");
  }
}

// The service's own example: NIP 1111111111, issued 01-02-2026, hash
// UtQp9Gpc51y-u3xApZjIjgkpZ01js-J8KflSPW8WzIE, and that hash in every form
// it may be stored in; a missing part gives no link.
TEST(KsefInvoiceLink, TheServicesExampleWhateverFormTheHashIsIn)
{
  const QString want = "https://qr-test.ksef.mf.gov.pl/invoice/1111111111/01-02-2026/"
                       "UtQp9Gpc51y-u3xApZjIjgkpZ01js-J8KflSPW8WzIE";
  // Base64URL without padding, standard Base64 with it, Base64URL with it, and standard without
  // padding between stray white space: the four must give one link.
  for (const char *hash : {"UtQp9Gpc51y-u3xApZjIjgkpZ01js-J8KflSPW8WzIE",
                           "UtQp9Gpc51y+u3xApZjIjgkpZ01js+J8KflSPW8WzIE=",
                           "UtQp9Gpc51y-u3xApZjIjgkpZ01js-J8KflSPW8WzIE=",
                           " UtQp9Gpc51y+u3xApZjIjgkpZ01js+J8KflSPW8WzIE\n"})
    EXPECT_EQ(KsefInvoiceLink("https://qr-test.ksef.mf.gov.pl/", "1111111111", QDate(2026, 2, 1),
                              QString::fromLatin1(hash)),
              want)
        << hash;
  // Every "/" and "+" of a standard hash, none left.
  EXPECT_EQ(KsefHashBase64Url("//++/+=="), "__--_-");
  EXPECT_EQ(KsefInvoiceLink("https://qr.ksef.mf.gov.pl/", "", QDate(2026, 2, 1), "H"), "");
  EXPECT_EQ(KsefInvoiceLink("https://qr.ksef.mf.gov.pl/", "1111111111", QDate(), "H"), "");
  // A hash of padding alone is empty once converted, so it counts as missing like the empty number
  // and the invalid date above.
  EXPECT_EQ(KsefInvoiceLink("https://qr.ksef.mf.gov.pl/", "1111111111", QDate(2026, 2, 1), "="),
            "");
}

TEST_F(KSeF, ConversionOfRatesAndKinds)
{
  // One source invoice with a 23 % line and an intra-EU line at -0.2 is taken over by each kind in
  // turn.
  auto inv = NewSales(30);
  Line(*inv, "10", 1, "0.23");
  Line(*inv, "10", 1, "-0.2");
  const struct
  {
    int32_t typ;
    const char *first, *second;
  } rows[] = {{501, "0.23", "-0.1"}, {504, "0.23", "0"},   {502, "-0.2", "-0.2"},
              {503, "-0.3", "-0.3"}, {505, "-3", "-3"},    {506, "0.23", "-0.2"},
              {651, "0.23", "-0.1"}, {602, "-0.2", "-0.2"}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.typ);
    auto d = NewKsef(r.typ);
    d->Assign(*inv);
    EXPECT_EQ(d->Towary()[0]->StawkaVat(), C(r.first));
    EXPECT_EQ(d->Towary()[1]->StawkaVat(), C(r.second));
  }
  // Set before the source document is made. A seller who does not charge VAT gives the KSeF
  // invoice a domestic exemption basis when it takes the document over.
  Env.VatPayer = false;
  auto novat = NewSales(22);
  auto k = NewKsef(501);
  k->Assign(*novat);
  EXPECT_EQ(k->RodzajPodstZwoln(), rpzKrajowe);

  auto m = NewKsef<TDokKSeFFakturaMarza>(505);
  EXPECT_EQ(m->ProceduraMarzy(), 1);
  // Without a default from the environment the procedure is 1. The new value is checked on a
  // document made after this line, because the default is taken when the document is built.
  Env.DefProcedura = 3;
  EXPECT_EQ(NewKsef<TDokKSeFFakturaMarza>(505)->ProceduraMarzy(), 3);
  EXPECT_EQ(NewKsef<TDokKSeFFakturaMarza>(605)->ProceduraMarzy(), 0)
      << "the pro forma does not run the margin invoice's constructor";
  EXPECT_TRUE(NewKsef(506)->ReverseCharge());
  EXPECT_TRUE(NewKsef(656)->ReverseCharge()) << "an advance follows its invoice kind";
  EXPECT_TRUE(NewKsef(606)->ReverseCharge());
  // The title comes from the document's kind and the subtitle from its family. The margin pro
  // forma has a title of its own, while the intra-EU invoice shares the plain one.
  EXPECT_EQ(New(605)->GetValue("Tytul"), "FakturaPFMar-PL");
  EXPECT_EQ(New(605)->GetValue("Podtytul"), "PmBiuraPodr-PL");
  EXPECT_EQ(New(651)->GetValue("Tytul"), "FakturaZal-PL");
  EXPECT_EQ(New(701)->GetValue("Tytul"), "FakturaRoz-PL");
  EXPECT_EQ(New(502)->GetValue("Tytul"), "Faktura-PL");
}

TEST_F(KSeF, AdvanceAndSettlement)
{
  auto zal = NewKsef(651);
  zal->SetNumer("FZ/1/2026");
  zal->SetIDHard(42);
  Line(*zal, "1000", 3, "0.23");
  zal->SetWielkoscZaliczki(C("1000"));
  // An advance invoice turns over what was received, not what was ordered: 1 000.00 of the 3
  // 690.00 gross. Its VAT is 1 000.00 x 23 / 123 = 186.99.
  EXPECT_EQ(zal->ObrotBrutto(StawkaWszystkie), C("1000"));
  EXPECT_EQ(zal->KwotaVat(C("0.23")), C("186.99"));
  // Called with true, this total has no answer for an advance and is refused, not returned as a
  // wrong figure.
  EXPECT_THROW(zal->ObrotNetto(StawkaWszystkie, true), EDocumentError);

  auto roz = NewKsef(701);
  roz->Assign(*zal);
  // Assign both copies the lines and enters the advance in the list, by number, amount and ID.
  ASSERT_EQ(roz->FakturyZaliczkowe().Count(), 1);
  const TDaneFaZaliczkowej &ref = roz->FakturyZaliczkowe()[0];
  EXPECT_EQ(ref.NrFaZaliczkowej, "FZ/1/2026");
  EXPECT_EQ(ref.KwotaZaliczki, C("1000"));
  EXPECT_TRUE(ref.NrKSeFZN) << "the advance is not in KSeF yet";
  EXPECT_EQ(ref.ID, 42);
  // In a settlement WielkoscZaliczki is what is left to pay and not what was received: 3 690.00 -
  // 1 000.00 = 2 690.00.
  EXPECT_EQ(roz->WielkoscZaliczki(), C("2690"));
  EXPECT_EQ(roz->ObrotBrutto(StawkaWszystkie), C("2690"));
  EXPECT_EQ(roz->DokTyp(), 701);

  // Body round trip with the advance list.
  const QString body = roz->SaveToString();
  EXPECT_TRUE(body.contains("<FakturaZaliczkowa>"));
  auto back = NewKsef(701);
  Load(*back, body);
  EXPECT_EQ(back->SaveToString(), body);
  EXPECT_EQ(back->FakturyZaliczkowe().Count(), 1);
  // The Zal_ values describe the list's current entry, so the list has to be positioned first.
  back->FakturyZaliczkowe().First();
  EXPECT_EQ(back->GetValue("Zal_Numer"), "FZ/1/2026");
  EXPECT_EQ(back->GetValue("Zal_LP"), "1");

  // An advance below zero is a damaged body, named by its document, in
  // every settlement kind; the amount left to settle may be below zero (a
  // 552 return states one).
  roz->SetNumer("FR/1/2026");
  QString negative = roz->SaveToString();
  // Puts a minus straight after the opening tag, which makes 1 000 into -1 000. It is the first
  // entry, so the advances before it add up to 0, as the message says.
  negative.replace("<FZ_KwotaZaliczki>", "<FZ_KwotaZaliczki>-");
  for (int kind : {701, 703, 705, 706}) {
    SCOPED_TRACE(kind);
    QString text = negative;
    // Changing the kind in the body's own attribute makes it a body of each settlement kind
    // without building a source for every one.
    text.replace("typ=\"701\"", QString("typ=\"%1\"").arg(kind));
    auto d = NewKsef(kind);
    try {
      Load(*d, text);
      ADD_FAILURE() << "loaded";
    } catch (const EDocumentError &e) {
      EXPECT_TRUE(e.Message().contains(QString("Dokument %1 FR/1/2026: zaliczka FZ/1/2026 ma "
                                               "ujemną kwotę -1000, a zaliczki przed nią "
                                               "wynoszą razem tylko 0.")
                                           .arg(DokTypeName(kind))))
          << e.Message().toStdString();
    }
  }
  QString leftBelowZero = body;
  leftBelowZero.replace("<WielkoscZaliczki>", "<WielkoscZaliczki>-");
  // Guards the replacement: had the element not been found, an unchanged body would load and prove
  // nothing.
  ASSERT_NE(leftBelowZero, body);
  auto returned = NewKsef(701);
  EXPECT_NO_THROW(Load(*returned, leftBelowZero));

  auto plain = NewKsef(501);
  Line(*plain, "10", 1, "0.23");
  auto roz2 = NewKsef(701);
  roz2->Assign(*plain);
  EXPECT_EQ(roz2->FakturyZaliczkowe().Count(), 0) << "a plain invoice is no advance";

  auto big = NewKsef(701);
  big->Assign(*zal);
  big->Assign(*zal);
  big->Assign(*zal);
  // Each Assign adds the advance once more, so 4 000.00 is set against 3 690.00. The 310.00 too
  // much is cut off at 0 and not shown as a negative amount.
  big->Assign(*zal);
  EXPECT_EQ(big->WielkoscZaliczki(), Currency()) << "advances above the order leave 0";
}

// While a settlement holds advances, what is left is its lines' gross less
// the advances, whatever the lines do: an order of 3 x 1 000.00 at 23 % with
// 1 000.00 paid (VAT 186.99 of it, net 813.01).
TEST_F(KSeF, SettlementLeftFollowsItsLines)
{
  auto zal = NewKsef(651);
  zal->SetNumer("FZ/1/2026");
  Line(*zal, "1000", 3, "0.23");
  zal->SetWielkoscZaliczki(C("1000"));
  auto roz = NewKsef(701);
  roz->Assign(*zal);
  ASSERT_EQ(roz->WielkoscZaliczki(), C("2690"));
  const struct
  {
    const char *step;
    std::function<void(TDokKSeFBase &)> edit;
    const char *left, *net23, *vat23, *net8, *vat8;
  } steps[] = {
      // 4 920.00 - 1 000.00; 4 000.00 - 813.01 and 920.00 - 186.99.
      {"raised to 4", [](TDokKSeFBase &d) { d.Towary()[0]->SetIlosc(4); }, "3920", "3186.99",
       "733.01", "0", "0"},
      {"lowered to 2", [](TDokKSeFBase &d) { d.Towary()[0]->SetIlosc(2); }, "1460", "1186.99",
       "273.01", "0", "0"},
      // 100.00 at 8 % added, nothing paid at that rate.
      {"a line added", [](TDokKSeFBase &d) { Line(d, "100", 1, "0.08"); }, "1568", "1186.99",
       "273.01", "100", "8"},
      // Only the 108.00 at 8 % is left: the advance is above the lines.
      {"the first line removed", [](TDokKSeFBase &d) { d.Towary().Delete(0); }, "0", "0", "0", "0",
       "0"},
  };
  for (const auto &st : steps) {
    SCOPED_TRACE(st.step);
    st.edit(*roz);
    EXPECT_EQ(roz->WielkoscZaliczki(), C(st.left));
    // The amount left and the settlement's turnover are read through different calls and must
    // agree after each edit.
    EXPECT_EQ(roz->ObrotBrutto(StawkaWszystkie), C(st.left));
    EXPECT_EQ(roz->ObrotNetto(C("0.23"), false), C(st.net23));
    EXPECT_EQ(roz->KwotaVat(C("0.23")), C(st.vat23));
    EXPECT_EQ(roz->ObrotNetto(C("0.08"), false), C(st.net8));
    EXPECT_EQ(roz->KwotaVat(C("0.08")), C(st.vat8));
  }
  // Such a settlement is not issued: it would tax more than was sold.
  const QString over =
      QString::fromUtf8("Suma zaliczek (1 000,00 PLN) przewyższa wartość zamówienia (108,00 PLN).");
  try {
    // The amount left has been cut to 0 and so no longer shows the excess. This check compares the
    // sum of the advances with the lines themselves.
    roz->ValidateSumaZaliczek();
    ADD_FAILURE() << "accepted";
  } catch (const EDocumentError &e) {
    EXPECT_EQ(e.Message(), over);
  }
  // A settlement sent to KSeF keeps what it stated, whatever its body holds.
  auto five = NewKsef(701);
  five->Assign(*zal);
  // Five pieces are 6 150.00 gross, less 1 000.00 paid.
  five->Towary()[0]->SetIlosc(5);
  ASSERT_EQ(five->WielkoscZaliczki(), C("5150"));
  QString sent = five->SaveToString();
  // Makes the stored amount differ from what the lines give, so that a recalculation would show as
  // 5 150.00 in place of 4 000.00.
  sent.replace("<WielkoscZaliczki>5150", "<WielkoscZaliczki>4000");
  ASSERT_NE(sent, five->SaveToString());
  auto stored = NewKsef(701);
  Load(*stored, sent);
  stored->SetNumerKSeF("5260250274-20260301-0102030405-AB");
  // An edit that concerns no amount; after it the stated 4 000.00 must still stand, because the
  // document has a KSeF number.
  stored->SetUwagi("Po wysłaniu");
  EXPECT_EQ(stored->WielkoscZaliczki(), C("4000"));

  auto valid = Valid(701);
  // Adds the advance to the list without taking over its lines, unlike Assign, so the settlement
  // keeps its own 123.00 line.
  valid->AddFakturaZaliczkowa(*zal);
  EXPECT_EQ(
      PrepareError(*valid),
      QString::fromUtf8("Suma zaliczek (1 000,00 PLN) przewyższa wartość zamówienia (123,00 PLN)."))
      << "the check before sending";
  valid->Towary()[0]->SetIlosc(10);
  EXPECT_EQ(PrepareError(*valid), "ok") << "1 230.00 of lines for 1 000.00 paid";
  EXPECT_EQ(valid->WielkoscZaliczki(), C("230"));
}

// Each advance is deducted at the VAT its invoice stated: A of 1 000.00 on
// an order of 1 000.00 net at 23 % and 1 000.00 net at 8 % (2 310.00 gross)
// states 532.47 (VAT 99.57) and 467.53 (VAT 34.63); B of 310.00 on a 23 %
// order states VAT 57.97. The settlement of the order deducting both states
// 23 %: 1 000.00 - 432.90 - 252.03 = 315.07 net, 230.00 - 99.57 - 57.97 =
// 72.46 VAT; 8 %: 1 000.00 - 432.90 = 567.10 net, 80.00 - 34.63 = 45.37 VAT:
// the three documents together tax the order as it was sold.
TEST_F(KSeF, SettlementDeductsEachAdvanceAtTheVatItStated)
{
  auto a = NewKsef(651);
  a->SetNumer("FZ/1/2026");
  Line(*a, "1000", 1, "0.23");
  Line(*a, "1000", 1, "0.08");
  a->SetWielkoscZaliczki(C("1000"));
  auto b = NewKsef(651);
  b->SetNumer("FZ/2/2026");
  Line(*b, "1000", 1, "0.23");
  b->SetWielkoscZaliczki(C("310"));
  auto roz = NewKsef(701);
  roz->Assign(*a);
  roz->AddFakturaZaliczkowa(*b);
  // 2 310.00 - 1 000.00 - 310.00. Only the settlement's own lines count as the order; those of the
  // second advance are not added to it.
  ASSERT_EQ(roz->WielkoscZaliczki(), C("1000"));
  ASSERT_EQ(roz->FakturyZaliczkowe().Count(), 2);
  // The advance carries its amounts rate by rate. Both nets are 432.90 because the order has the
  // same net at both rates and only the VAT differs.
  const auto &ua = roz->FakturyZaliczkowe()[0].Udzialy;
  ASSERT_EQ(ua.size(), 2u);
  EXPECT_EQ(ua[0].Stawka, C("0.23"));
  EXPECT_EQ(ua[0].Netto, C("432.90"));
  EXPECT_EQ(ua[0].Vat, C("99.57"));
  EXPECT_EQ(ua[1].Stawka, C("0.08"));
  EXPECT_EQ(ua[1].Netto, C("432.90"));
  EXPECT_EQ(ua[1].Vat, C("34.63"));

  // The last two columns are the order itself. At 23 % the nets are 432.90 + 252.03 + 315.07 = 1
  // 000.00 and the VAT is 99.57 + 57.97 + 72.46 = 230.00, so no grosz is lost between the
  // documents.
  const struct
  {
    const char *rate, *net, *vat, *gross, *netAll, *vatAll;
  } rows[] = {{"0.23", "315.07", "72.46", "387.53", "1000", "230"},
              {"0.08", "567.10", "45.37", "612.47", "1000", "80"}};
  // Used on the settlement and again on the copy read back, which must give the same figures
  // without the source documents.
  const auto check = [&](TDokKSeFBase &d) {
    for (const auto &r : rows) {
      SCOPED_TRACE(r.rate);
      EXPECT_EQ(d.ObrotNetto(C(r.rate), false), C(r.net));
      EXPECT_EQ(d.KwotaVat(C(r.rate)), C(r.vat));
      EXPECT_EQ(d.ObrotBrutto(C(r.rate)), C(r.gross));
      EXPECT_EQ(a->ObrotNetto(C(r.rate), false) + b->ObrotNetto(C(r.rate), false) +
                    d.ObrotNetto(C(r.rate), false),
                C(r.netAll));
      EXPECT_EQ(a->KwotaVat(C(r.rate)) + b->KwotaVat(C(r.rate)) + d.KwotaVat(C(r.rate)),
                C(r.vatAll));
    }
    EXPECT_EQ(d.ObrotNetto(StawkaWszystkie, false), C("882.17"));
    EXPECT_EQ(d.KwotaVat(StawkaWszystkie), C("117.83"));
    EXPECT_EQ(d.ObrotBrutto(StawkaWszystkie), C("1000"));
  };
  check(*roz);

  // The stated amounts are kept in the body and read back.
  const QString body = roz->SaveToString();
  EXPECT_TRUE(body.contains("<FZ_Udzial>")) << body.toStdString();
  auto back = NewKsef(701);
  Load(*back, body);
  EXPECT_EQ(back->SaveToString(), body);
  check(*back);

  // A body stored before keeps the split by the order: the 1 000.00 left
  // as 532.47 at 23 % (VAT 99.57) and 467.53 at 8 % (VAT 34.63).
  QString old = body;
  // The lazy match ends at the first closing tag and the option lets it cross line breaks, so each
  // block goes by itself and the rest of the entry stays.
  old.remove(QRegularExpression(R"(\s*<FZ_Udzial>.*?</FZ_Udzial>)",
                                QRegularExpression::DotMatchesEverythingOption));
  ASSERT_FALSE(old.contains("FZ_Udzial"));
  auto older = NewKsef(701);
  Load(*older, old);
  EXPECT_EQ(older->KwotaVat(C("0.23")), C("99.57"));
  EXPECT_EQ(older->ObrotBrutto(C("0.23")), C("532.47"));
  EXPECT_EQ(older->KwotaVat(C("0.08")), C("34.63"));
  EXPECT_EQ(older->ObrotBrutto(StawkaWszystkie), C("1000"));

  // Amounts that do not add up to the advance are not the advance's: split
  // by the order as well.
  QString damaged = body;
  // Only the second advance has a VAT beginning with 57. It becomes 58.97, and 252.03 + 58.97 =
  // 311.00 no longer gives 310.00, so that entry loses its split while the first keeps its own.
  damaged.replace("<FZ_Vat>57", "<FZ_Vat>58");
  ASSERT_NE(damaged, body);
  auto d = NewKsef(701);
  Load(*d, damaged);
  EXPECT_FALSE(d->FakturyZaliczkowe()[1].MaUdzialy());
  EXPECT_TRUE(d->FakturyZaliczkowe()[0].MaUdzialy());

  // The settlement's lines moved to 8 % only: what was paid at 23 % is
  // taken back there, and the summary lists the rate.
  roz->Towary()[0]->SetStawkaVat(C("0.08"));
  // 2 160.00 of lines at 8 % less 467.53 of A; 842.47 paid at 23 % less.
  EXPECT_EQ(roz->ObrotBrutto(C("0.08")), C("1692.47"));
  // No line is left at 23 %, so the two advances stand there alone: -(532.47 + 310.00), with VAT
  // -(99.57 + 57.97). Together with 1 692.47 that makes 850.00.
  EXPECT_EQ(roz->ObrotBrutto(C("0.23")), C("-842.47"));
  EXPECT_EQ(roz->KwotaVat(C("0.23")), C("-157.54"));
  EXPECT_EQ(roz->ObrotBrutto(StawkaWszystkie), C("850"));
  std::vector<Currency> rates;
  // The rates come from the advances as well as from the lines, so 23 % is still listed; the total
  // over all rates comes last.
  for (roz->FirstStawka(); !roz->EndOfSummary(); roz->NextStawka())
    rates.push_back(roz->CurrentStawka());
  EXPECT_EQ(rates, (std::vector<Currency>{C("0.23"), C("0.08"), StawkaWszystkie}));
}

// The settlement of an advance lowered by its correction lists the
// correction below zero: it loads again as written. Only a list whose sum
// drops below zero at an entry is refused.
TEST_F(KSeF, SettlementOfALoweredAdvanceLoadsAgain)
{
  auto zal = NewKsef(651);
  zal->SetNumer("FZ/1/2026");
  zal->SetIDHard(42);
  Line(*zal, "1000", 1, "0.23");
  zal->SetWielkoscZaliczki(C("100"));
  auto kor = NewKsef<TDokKSeFKorekta>(551);
  kor->Assign(*zal);
  kor->SetNumer("FZK/1/2026");
  kor->SetIDHard(43);
  // A correction states the new total received and not the change: 60.00 in place of 100.00.
  kor->SetWielkoscZaliczki(C("60"));
  auto roz = NewKsef(701);
  // Taking over the correction enters two items, the advance with 100.00 and the correction with
  // the difference of -40.00.
  roz->Assign(*kor);
  roz->SetNumer("FR/1/2026");
  ASSERT_EQ(roz->FakturyZaliczkowe().Count(), 2);
  EXPECT_EQ(roz->FakturyZaliczkowe()[1].KwotaZaliczki, C("-40"));
  // 1 230.00 less the 60.00 paid.
  EXPECT_EQ(roz->WielkoscZaliczki(), C("1170"));
  const QString body = roz->SaveToString();
  auto back = NewKsef(701);
  Load(*back, body);
  EXPECT_EQ(back->SaveToString(), body);
  EXPECT_EQ(back->WielkoscZaliczki(), C("1170"));
  // 100.00 - 40.00 as read from the body, so the list and the amount left agree after loading.
  EXPECT_EQ(back->FakturyZaliczkowe().SumaZaliczek(), C("60"));

  // The correction before its advance, or lowering it below zero.
  const auto entry = [](const char *numer, const char *kwota) {
    return QString("  <FakturaZaliczkowa>\r\n    <FZ_Numer>%1</FZ_Numer>\r\n    "
                   "<FZ_NrKSeF></FZ_NrKSeF>\r\n    <FZ_NrKSeFZN>1</FZ_NrKSeFZN>\r\n    "
                   "<FZ_KwotaZaliczki>%2</FZ_KwotaZaliczki>\r\n    <FZ_ID>-1</FZ_ID>\r\n  "
                   "</FakturaZaliczkowa>\r\n")
        .arg(numer, kwota);
  };
  const qsizetype at = body.indexOf("  <FakturaZaliczkowa>");
  // The closing tag has 20 characters and its line end two more, so the cut takes the whole list
  // and leaves the next element on its own line.
  const qsizetype end = body.lastIndexOf("</FakturaZaliczkowa>") + 22;
  ASSERT_GT(at, 0);
  const auto withList = [&](const QString &list) {
    QString t = body;
    return t.replace(at, end - at, list);
  };
  const QString name = QString("Dokument %1 FR/1/2026: ").arg(DokTypeName(701));
  const struct
  {
    QString List;
    QString Error; // empty when it loads
  } rows[] = {
      {entry("FZ/1", "100") + entry("FZK/1", "-100"), {}},
      {entry("FZ/1", "100") + entry("FZK/1", "20") + entry("FZK/2", "-120"), {}},
      {entry("FZ/1", "100") + entry("FZ/2", "50") + entry("FZK/1", "-140"), {}},
      {entry("FZK/1", "-40") + entry("FZ/1", "100"),
       name + "zaliczka FZK/1 ma ujemną kwotę -40, a zaliczki przed nią wynoszą razem tylko 0."},
      {entry("FZ/1", "100") + entry("FZK/1", "-140"),
       name + "zaliczka FZK/1 ma ujemną kwotę -140, a zaliczki przed nią wynoszą razem tylko "
              "100."},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.List.toStdString());
    auto d = NewKsef(701);
    try {
      Load(*d, withList(r.List));
      // A row must end in the way it says: loading is wrong if an error was expected, and an error
      // is wrong if none was.
      EXPECT_TRUE(r.Error.isEmpty());
    } catch (const EDocumentError &e) {
      EXPECT_FALSE(r.Error.isEmpty()) << e.Message().toStdString();
      EXPECT_TRUE(e.Message().contains(r.Error)) << e.Message().toStdString();
    }
  }
}

// Advance amounts are numbers in the money range, in either decimal
// separator as every amount of a body; others are refused naming the
// document.
TEST_F(KSeF, AdvanceAmountsOutsideTheMoneyRangeAreRefused)
{
  auto zal = NewKsef(651);
  zal->SetNumer("FZ/1/2026");
  Line(*zal, "1000", 1, "0.23");
  zal->SetWielkoscZaliczki(C("100"));
  auto roz = NewKsef(701);
  roz->Assign(*zal);
  roz->SetNumer("FR/1/2026");
  // The correction of the settlement is used for the amounts before and after correction, and it
  // holds the advance list too.
  auto kor = NewKsef<TDokKSeFKorekta>(552);
  kor->Assign(*roz);
  kor->SetNumer("FRK/1/2026");
  const QString name = QString("Dokument %1 FR/1/2026: ").arg(DokTypeName(701));
  const QString korName = QString("Dokument %1 FRK/1/2026: ").arg(DokTypeName(552));
  const QString range = " poza dopuszczalnym zakresem (od -99 999 999 999 999,99 do "
                        "99 999 999 999 999,99).";
  // The first row is the upper limit itself and loads. With 0.0099 more, the next value of the
  // same length is refused: the bound applies to the four decimals, not to a rounded amount.
  const struct
  {
    TDokKSeFBase *Doc;
    const char *Element, *Value;
    QString Error; // empty: loads with Amount
    const char *Amount = "";
  } rows[] = {
      {roz.get(), "FZ_KwotaZaliczki", "99999999999999.99", {}, "99999999999999.99"},
      {roz.get(), "FZ_KwotaZaliczki", "1,5", {}, "1.5"},
      {roz.get(), "FZ_KwotaZaliczki", "+5", {}, "5"},
      {roz.get(), "FZ_KwotaZaliczki", " 5 ", {}, "5"},
      {roz.get(), "FZ_KwotaZaliczki", "99999999999999.9999",
       name + "zaliczka FZ/1/2026 ma kwotę 99999999999999.9999" + range},
      {roz.get(), "FZ_KwotaZaliczki", "1.0e14",
       name + "zaliczka FZ/1/2026 ma kwotę 100000000000000" + range},
      {roz.get(), "FZ_KwotaZaliczki", "", name + "błędna zaliczka FZ/1/2026."},
      {roz.get(), "FZ_KwotaZaliczki", "abc", name + "błędna zaliczka FZ/1/2026."},
      {kor.get(), "FZ_KwotaZaliczki", "-1.0e14",
       korName + "zaliczka FZ/1/2026 ma kwotę -100000000000000" + range},
      {kor.get(), "WielkoscZaliczki", "1.0e14",
       korName + "wielkość zaliczki ma kwotę 100000000000000" + range},
      {kor.get(), "ByloWielkoscZaliczki", "-1.0e14",
       korName + "wielkość zaliczki przed korektą ma kwotę -100000000000000" + range},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(std::string(r.Element) + " " + r.Value);
    QString text = r.Doc->SaveToString();
    const QString open = QString("<%1>").arg(r.Element), close = QString("</%1>").arg(r.Element);
    const qsizetype at = text.indexOf(open) + open.size();
    // An element that is not found gives -1 plus the tag's length, which is below that length, so
    // the test stops before it can overwrite the wrong place.
    ASSERT_GE(at, open.size());
    // Replaces what stands between the tags of the element's first occurrence, which is why the
    // messages name the first advance.
    text.replace(at, text.indexOf(close, at) - at, QString::fromUtf8(r.Value));
    auto d = NewKsef(r.Doc->DokTyp());
    try {
      Load(*d, text);
      EXPECT_TRUE(r.Error.isEmpty());
      if (r.Error.isEmpty()) {
        EXPECT_EQ(d->FakturyZaliczkowe()[0].KwotaZaliczki, C(r.Amount));
      }
    } catch (const EDocumentError &e) {
      EXPECT_FALSE(r.Error.isEmpty()) << e.Message().toStdString();
      EXPECT_TRUE(e.Message().contains(r.Error)) << e.Message().toStdString();
    }
  }
  // An amount element with no number at all.
  QString empty = roz->SaveToString();
  const qsizetype at = empty.indexOf("<FZ_KwotaZaliczki>");
  // The closing tag has 19 characters, so the whole element goes and an empty one takes its place.
  empty.replace(at, empty.indexOf("</FZ_KwotaZaliczki>") + 19 - at, "<FZ_KwotaZaliczki/>");
  auto d = NewKsef(701);
  EXPECT_THROW(Load(*d, empty), EDocumentError);
}

// An advance's stated amounts at each rate that do not read, or read outside
// their bounds, are not the advance's: it is split by the order, as an entry
// stored without them, and the log says so. A, 1 000.00 on 1 000.00 net at
// 23 % and at 8 %, stated 432.90 + 99.57 at 23 %; the settlement's 8 % line
// raised to 2 (3 390.00 gross): at 23 % it states 1 230.00 - 532.47 =
// 697.53 (VAT 230.00 - 99.57 = 130.43) with the stated split, 1 230.00 -
// 1 000 x 1 230 / 3 390 = 1 230.00 - 362.83 = 867.17 (VAT 162.15) without.
TEST_F(KSeF, AdvanceSplitOutsideItsBoundsFallsBackToTheOrder)
{
  QStringList log;
  // The log sink writes to the local list by reference, so it has to be taken off at the end of
  // the test, before the list is gone.
  SetDocLog([&log](const QString &t) { log << t; });
  auto roz = SettlementOfTwoRates("1000");
  // Raising the 8 % line makes the order's proportions differ from those of the advance. Otherwise
  // the stated split and the split by the order would give the same figures and the rows could not
  // tell them apart.
  roz->Towary()[1]->SetIlosc(2);
  ASSERT_EQ(roz->ObrotBrutto(C("0.23")), C("697.53"));
  const QString body = roz->SaveToString();
  const QString first = Share23(body, "432.9000", "99.5700");
  // An empty text here would make the replacement in the loop meaningless, so the test stops
  // instead.
  ASSERT_FALSE(first.isEmpty()) << body.toStdString();
  const auto share = ShareText;
  const QString name = QString("Dokument %1 FR/1/2026: kwoty zaliczki FZ/1/2026 przy stawkach VAT "
                               "pominięte (")
                           .arg(DokTypeName(701));
  // Net and VAT of nearly every row still add up to 532.47, for instance 432.88 + 99.59 or 632.47
  // - 100, so that the sum check passes and the check named by the row has to catch it. In the
  // last row the VAT fits within rounding neither the rate nor the advance, and the missing sum is
  // what gets reported: 433 plus tax would not be noticed otherwise.
  const struct
  {
    QString Share;
    const char *Why; // empty: the stated split holds
  } rows[] = {
      {share("0.23", "432.90", "99.57"), ""},
      {share("0,23", "432,90", "99,57"), ""},
      {share("5.0000", "432.90", "99.57"), "nieznana stawka VAT 5)"},
      {share("-0.23", "432.90", "99.57"), "nieznana stawka VAT -0.23)"},
      {share("-0.1", "432.90", "99.57"), "przy stawce -0.1 VAT 99.57 nie odpowiada kwocie netto"},
      {share("0", "432.90", "99.57"), "przy stawce 0 VAT 99.57 nie odpowiada kwocie netto"},
      // 1.00 x 23 % is 0.23: a VAT of 531.47 is no VAT of that net.
      {share("0.23", "1.00", "531.47"),
       "przy stawce 0.23 VAT 531.47 nie odpowiada kwocie netto 1)"},
      // 432.88 x 23 % = 99.5624: 99.59 is 2.76 grosze off, beyond the
      // rounding of the two figures (1.23 grosza).
      {share("0.23", "432.88", "99.59"),
       "przy stawce 0.23 VAT 99.59 nie odpowiada kwocie netto 432.88)"},
      // 442.47 x 23 % = 101.7681: a VAT of 90.00 is 11.77 below it.
      {share("0.23", "442.47", "90.00"),
       "przy stawce 0.23 VAT 90 nie odpowiada kwocie netto 442.47)"},
      {share("0.23", "100000000000532.47", "-100000000000000"),
       "kwota przy stawce 0.23 poza dopuszczalnym zakresem)"},
      {share("0.23", "632.47", "-100"), "przy stawce 0.23 VAT -100 nie odpowiada kwocie netto"},
      {share("0.23", "abc", "99.57"), "FZ_Netto \"abc\": "},
      {share("0.23", "1e30", "99.57"), "FZ_Netto \"1e30\": "},
      {share("0.23", "432.90", "100.57"),
       "kwoty przy stawkach nie dają razem kwoty zaliczki 1000)"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.Share.toStdString());
    log.clear();
    QString text = body;
    text.replace(first, r.Share);
    auto d = NewKsef(701);
    Load(*d, text);
    const bool stated = *r.Why == 0;
    // The fallback changes only how the advance is spread over the rates. The total left stays 3
    // 390.00 - 1 000.00 = 2 390.00 in both cases.
    EXPECT_EQ(d->ObrotBrutto(C("0.23")), C(stated ? "697.53" : "867.17"));
    EXPECT_EQ(d->KwotaVat(C("0.23")), C(stated ? "130.43" : "162.15"));
    EXPECT_EQ(d->ObrotBrutto(StawkaWszystkie), C("2390"));
    EXPECT_EQ(d->FakturyZaliczkowe()[0].Udzialy.empty(), !stated);
    if (stated) {
      EXPECT_EQ(log, QStringList());
    } else {
      // One line for each refused split, although the advance states amounts at two rates: the
      // whole split is dropped, not just the bad rate.
      ASSERT_EQ(log.size(), 1);
      EXPECT_TRUE(log[0].startsWith(name + r.Why)) << log[0].toStdString();
      EXPECT_TRUE(log[0].endsWith("); zaliczka jest potrącana w proporcji zamówienia."))
          << log[0].toStdString();
    }
  }
  SetDocLog({});
}

// The rounding an advance's split at a real rate may carry is 1 grosz x (1
// + rate): at 23 %, 1.23 grosza either way of net x 23 %. A, 2.31 on
// 1 000.00 net at 23 % and at 8 %: 1.23 at 23 % (1.00 + 0.23) and 1.08 at
// 8 %. Stated 1.01 + 0.22 (1.01 x 23 % = 0.2323, 1.23 grosza above the VAT)
// or 0.99 + 0.24 (0.2277, 1.23 grosza below) the split holds; 1.02 + 0.21
// (0.2346, 2.46 grosza) is beyond it.
TEST_F(KSeF, AdvanceSplitWithinTheRoundingOfItsFiguresIsKept)
{
  QStringList log;
  SetDocLog([&log](const QString &t) { log << t; });
  const QString body = SettlementOfTwoRates("2.31")->SaveToString();
  const QString first = Share23(body, "1.0000", "0.2300");
  ASSERT_FALSE(first.isEmpty()) << body.toStdString();
  // The three pairs each add up to 1.23, so the sum check cannot tell them apart and only the
  // comparison of VAT with net x 23 % decides.
  const struct
  {
    const char *Net, *Vat;
    bool Kept;
  } rows[] = {
      {"1.01", "0.22", true},
      {"0.99", "0.24", true},
      {"1.02", "0.21", false},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(std::string(r.Net) + " / " + r.Vat);
    log.clear();
    QString text = body;
    text.replace(first, ShareText("0.23", r.Net, r.Vat));
    auto d = NewKsef(701);
    Load(*d, text);
    const auto &u = d->FakturyZaliczkowe()[0].Udzialy;
    if (r.Kept) {
      EXPECT_EQ(log, QStringList());
      // The 8 % share was not touched and must survive beside the edited one.
      ASSERT_EQ(u.size(), 2u);
      EXPECT_EQ(u[0].Netto, C(r.Net));
      EXPECT_EQ(u[0].Vat, C(r.Vat));
    } else {
      EXPECT_TRUE(u.empty());
      ASSERT_EQ(log.size(), 1);
      EXPECT_TRUE(log[0].contains(
          QString("(przy stawce 0.23 VAT %1 nie odpowiada kwocie netto %2)").arg(r.Vat, r.Net)))
          << log[0].toStdString();
    }
  }
  SetDocLog({});
}

// An advance received below 0 is refused naming the document, before and
// after its correction alike.
TEST_F(KSeF, NegativeAdvanceSizeIsRefused)
{
  auto zal = NewKsef(651);
  zal->SetNumer("FZ/1/2026");
  Line(*zal, "1000", 1, "0.23");
  zal->SetWielkoscZaliczki(C("100"));
  auto kz = NewKsef<TDokKSeFKorekta>(551);
  kz->Assign(*zal);
  kz->SetNumer("FZK/1/2026");
  // A correction carries two sizes, before and after, and both are advances received, so neither
  // may be negative.
  kz->SetWielkoscZaliczkiBylo(C("100"));
  kz->SetWielkoscZaliczki(C("60"));
  auto roz = NewKsef(701);
  roz->Assign(*zal);
  roz->SetNumer("FR/1/2026");
  auto kr = NewKsef<TDokKSeFKorekta>(552);
  kr->Assign(*roz);
  kr->SetNumer("FRK/1/2026");
  const auto named = [](int typ, const char *numer, const char *what) {
    return QString("Dokument %1 %2: %3 ma ujemną kwotę -5, a nie może być ujemna.")
        .arg(DokTypeName(typ), numer, what);
  };
  // The same element means different things by kind. For an advance and its correction it is money
  // received and cannot be below 0; for a settlement and its correction it is what is left. The
  // settlement works it out again from its lines and cuts it at 0, while its correction keeps the
  // stated -5.
  const struct
  {
    TDokKSeFBase *Doc;
    const char *Element;
    QString Error; // empty: loads with Loaded
    const char *Loaded = "";
  } rows[] = {
      {kz.get(), "WielkoscZaliczki", named(551, "FZK/1/2026", "wielkość zaliczki")},
      {kz.get(), "ByloWielkoscZaliczki",
       named(551, "FZK/1/2026", "wielkość zaliczki przed korektą")},
      {zal.get(), "WielkoscZaliczki", named(651, "FZ/1/2026", "wielkość zaliczki")},
      // What a settlement leaves is no advance: a body below 0 loads as 0.
      {roz.get(), "WielkoscZaliczki", {}, "0"},
      {kr.get(), "WielkoscZaliczki", {}, "-5"},
      {kr.get(), "ByloWielkoscZaliczki", {}, "-5"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(std::to_string(r.Doc->DokTyp()) + " " + r.Element);
    QString text = r.Doc->SaveToString();
    const QString open = QString("<%1>").arg(r.Element), close = QString("</%1>").arg(r.Element);
    const qsizetype at = text.indexOf(open) + open.size();
    ASSERT_GE(at, open.size());
    // The search text includes the opening bracket, so looking for WielkoscZaliczki does not stop
    // at ByloWielkoscZaliczki.
    text.replace(at, text.indexOf(close, at) - at, "-5");
    auto d = NewKsef<TDokKSeFBase>(r.Doc->DokTyp());
    try {
      Load(*d, text);
      EXPECT_TRUE(r.Error.isEmpty());
      // Null for kinds that are not corrections. It is used only for the amount before correction,
      // and the one row that loads with that element is a correction.
      auto *k = dynamic_cast<TDokKSeFKorekta *>(d.get());
      EXPECT_EQ(QString(r.Element) == "WielkoscZaliczki" ? d->WielkoscZaliczki()
                                                         : k->WielkoscZaliczkiBylo(),
                C(r.Loaded));
    } catch (const EDocumentError &e) {
      EXPECT_FALSE(r.Error.isEmpty()) << e.Message().toStdString();
      EXPECT_TRUE(e.Message().contains(r.Error)) << e.Message().toStdString();
    }
  }
}

// Each family settles in its own kind: 3 x 1 000.00 net ordered, an advance
// of 1 000.00 received, the rest at the family's rate.
TEST_F(KSeF, SettlementOfEachFamily)
{
  // The order is 3 000.00 net in each row. With VAT the amount left is 3 690.00 - 1 000.00 = 2
  // 690.00 at 23 % and 3 570.00 - 1 000.00 = 2 570.00 at 19 %; without VAT it is 2 000.00.
  const struct
  {
    int32_t Zal, Roz;
    const char *Rate, *Left, *Family; // Family: the first words of its own check, or ""
  } rows[] = {
      {651, 701, "0.23", "2690", ""},            // 3 690.00 gross
      {652, 702, "-0.2", "2000", "Faktura WDT"}, // 0 % WDT
      {653, 703, "-0.3", "2000", "Nabywca"},     // 0 % export, not to Poland
      {654, 704, "0.19", "2570", "Faktura OSS"}, // 19 % of the buyer's country
      {655, 705, "-3", "2000", ""},              // margin: no VAT shown
      {656, 706, "-2.2", "2000", ""},            // outside the territory
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.Roz);
    auto zal = Valid(r.Zal);
    // Removes the 23 % line that Valid adds, so that the family's own rate is the only one in the
    // document.
    zal->Towary().Delete(0);
    zal->SetNumer("FZ/1");
    zal->SetIDHard(7);
    Line(*zal, "1000", 3, r.Rate);
    zal->SetWielkoscZaliczki(C("1000"));
    // Set only for the margin family, and used further down as the sign that the procedure has to
    // be compared.
    auto *zalMarza = dynamic_cast<TDokKSeFFakturaMarza *>(zal.get());
    if (zalMarza)
      zalMarza->SetProceduraMarzy(2);

    auto roz = NewKsef(r.Roz);
    EXPECT_EQ(roz->DokTyp(), r.Roz) << "the factory builds the kind asked for";
    roz->Assign(*zal);
    EXPECT_EQ(roz->DokTyp(), r.Roz);
    EXPECT_EQ(roz->Rodzaj(), 5);
    EXPECT_EQ(roz->KsefFamily(), zal->KsefFamily());
    EXPECT_EQ(roz->GetValue("Tytul"), "FakturaRoz-PL");
    EXPECT_EQ(roz->GetValue("Podtytul"), zal->GetValue("Podtytul"));
    EXPECT_EQ(roz->Towary()[0]->StawkaVat(), C(r.Rate)) << "the family's rate stays";
    ASSERT_EQ(roz->FakturyZaliczkowe().Count(), 1);
    EXPECT_EQ(roz->FakturyZaliczkowe()[0].KwotaZaliczki, C("1000"));
    EXPECT_EQ(roz->WielkoscZaliczki(), C(r.Left));
    EXPECT_EQ(roz->ObrotBrutto(StawkaWszystkie), C(r.Left));
    EXPECT_EQ(roz->ObrotBrutto(C(r.Rate)), C(r.Left));
    EXPECT_EQ(roz->ReverseCharge(), r.Roz == 706);
    if (zalMarza) {
      EXPECT_EQ(dynamic_cast<TDokKSeFFakturaMarza &>(*roz).ProceduraMarzy(), 2)
          << "the margin procedure of the advance";
    }
    // The family's checks, with the family invoice's own message.
    if (*r.Family) {
      // The invoice of a family is numbered 200 below its settlement, such as 502 and 702. The
      // parties are still Polish and without prefixes, so three of the families must fail, and the
      // settlement has to fail with the same words as the invoice.
      auto inv = NewKsef(r.Roz - 200);
      inv->Assign(*zal);
      const QString own = PrepareError(*inv);
      EXPECT_TRUE(own.startsWith(r.Family)) << own.toStdString();
      EXPECT_EQ(PrepareError(*roz), own);
    } else {
      EXPECT_EQ(PrepareError(*roz), "ok");
    }

    // Stored and read back as its own kind.
    const QString body = roz->SaveToString();
    EXPECT_TRUE(body.contains(QString("<DokTyp numer=\"%1\">").arg(r.Roz)));
    auto back = NewKsef(r.Roz);
    Load(*back, body);
    EXPECT_EQ(back->DokTyp(), r.Roz);
    EXPECT_EQ(back->SaveToString(), body);

    // Its correction keeps the family and the advances.
    auto kor = NewKsef<TDokKSeFKorekta>(552);
    kor->Assign(*roz);
    EXPECT_EQ(kor->DotyczyDokTyp(), r.Roz);
    EXPECT_EQ(kor->KsefFamily(), roz->KsefFamily());
    EXPECT_EQ(kor->FakturyZaliczkowe().Count(), 1);
    EXPECT_EQ(kor->WielkoscZaliczki(), C(r.Left));
    // Right after Assign the state before and the state after are equal, so the difference is zero
    // while the amount left is the settlement's.
    EXPECT_EQ(kor->ObrotBrutto(StawkaWszystkie), Currency()) << "nothing corrected yet";

    // The correction of the advance settles in the same kind: the advance
    // and its correction, 1 200.00 paid.
    auto zalKor = NewKsef<TDokKSeFKorekta>(551);
    zalKor->Assign(*zal);
    zalKor->SetNumer("FZK/1");
    zalKor->SetWielkoscZaliczki(C("1200"));
    auto roz2 = NewKsef(r.Roz);
    roz2->Assign(*zalKor);
    ASSERT_EQ(roz2->FakturyZaliczkowe().Count(), 2);
    EXPECT_EQ(roz2->FakturyZaliczkowe()[0].NrFaZaliczkowej, "FZ/1");
    EXPECT_EQ(roz2->FakturyZaliczkowe()[0].KwotaZaliczki, C("1000"));
    EXPECT_EQ(roz2->FakturyZaliczkowe()[1].NrFaZaliczkowej, "FZK/1");
    EXPECT_EQ(roz2->FakturyZaliczkowe()[1].KwotaZaliczki, C("200"));
    // The list holds 1 000.00 and the difference of 200.00. At 23 % that leaves 3 690.00 - 1
    // 200.00 = 2 490.00.
    EXPECT_EQ(roz2->WielkoscZaliczki(), C(r.Left) - C("200"));
    // The advance added to it is already there: only the correction counts.
    roz2->ClearFakturyZaliczkowe();
    roz2->AddFakturaZaliczkowa(*zal);
    // A correction brings its advance along, as the Assign above showed. With that advance already
    // in the list it is not entered again, so two entries remain and not three.
    roz2->AddFakturaZaliczkowa(*zalKor);
    EXPECT_EQ(roz2->FakturyZaliczkowe().Count(), 2);
    EXPECT_EQ(roz2->WielkoscZaliczki(), C(r.Left) - C("200"));
    if (zalMarza) {
      EXPECT_EQ(dynamic_cast<TDokKSeFFakturaMarza &>(*roz2).ProceduraMarzy(), 2);
    }
  }

  // An advance of another family is not taken over, nor its rates: the
  // settlement's family converts its lines as any other document's.
  const struct
  {
    int32_t Zal, Roz;
    // Where the families differ, the rates go through the usual conversion: an intra-EU line
    // becomes -0.3 in an export settlement and -0.1 in a domestic one, while -2.2 has no
    // counterpart and stays.
    const char *Rate, *Converted;
  } others[] = {{652, 703, "-0.2", "-0.3"}, {656, 701, "-2.2", "-2.2"}, {652, 701, "-0.2", "-0.1"}};
  for (const auto &o : others) {
    SCOPED_TRACE(std::to_string(o.Zal) + " to " + std::to_string(o.Roz));
    auto zal = NewKsef(o.Zal);
    Line(*zal, "1000", 1, o.Rate);
    zal->SetWielkoscZaliczki(C("100"));
    auto roz = NewKsef(o.Roz);
    roz->Assign(*zal);
    EXPECT_EQ(roz->FakturyZaliczkowe().Count(), 0);
    EXPECT_EQ(roz->Towary()[0]->StawkaVat(), C(o.Converted));
  }
}

TEST_F(KSeF, BodyRoundTripOfEveryKind)
{
  for (int32_t typ : {501, 502, 503, 504, 505, 506, 601, 602, 603, 604, 605, 606,
                      651, 652, 653, 654, 655, 656, 701, 702, 703, 704, 705, 706}) {
    SCOPED_TRACE(typ);
    auto d = Valid(typ);
    d->SetNumerKSeF("NR-KSEF");
    d->SetInvoiceRefNum("REF");
    d->SetSessionRefNum("SES");
    d->SetStatusCode(200);
    d->SetStatusDescription("Sukces");
    d->SetInvoiceHash("HASH");
    // The body keeps the day only. The time of 10:15 is lost, and the date read back below is at
    // 00:00.
    d->SetInvoicingDate(QDateTime(QDate(2026, 2, 3), QTime(10, 15)));
    // Only an advance gets an amount received here; in a settlement the same field would be what
    // is left to pay.
    if (d->IsKsefZaliczka())
      d->SetWielkoscZaliczki(C("50"));
    if (auto *m = dynamic_cast<TDokKSeFFakturaMarza *>(d.get()))
      m->SetProceduraMarzy(3);
    const QString body = d->SaveToString();
    auto back = NewKsef(typ);
    Load(*back, body);
    // Saving the loaded document must give the identical text, which also covers the fields not
    // compared one by one.
    EXPECT_EQ(back->SaveToString(), body);
    EXPECT_EQ(back->InvoicingDate(), QDateTime(QDate(2026, 2, 3), QTime(0, 0)));
    EXPECT_EQ(back->StatusCode(), 200);
    // Follows from the stored KSeF and reference numbers; the loaded document was not marked in
    // any other way.
    EXPECT_TRUE(back->ReadOnly());
  }
}

// A body written elsewhere may hold kinds the lists lack (the element is an
// integer): it loads, keeps each as it is and writes it back unchanged.
TEST_F(KSeF, KindsPastTheirListsLoadAndAreKept)
{
  auto m = Valid(505);
  dynamic_cast<TDokKSeFFakturaMarza &>(*m).SetProceduraMarzy(2);
  auto k = NewKsef<TDokKSeFKorekta>(550);
  k->Assign(*m);
  k->SetTypKorekty(tkDataKorekty);
  k->SetRodzajPodstZwoln(rpzInne);
  k->SetPodstawaZwoln("art. 43 ust. 1");
  k->Odbiorca().SetName("Odbiorca");
  k->Odbiorca().SetRola(rp3Odbiorca);
  QString body = k->SaveToString();
  // Raises four stored numbers past the lists, for example the correction type from 2 to 7. The
  // count of exactly one makes sure that each replacement hits the element meant and no other.
  for (const auto &[from, to] :
       {std::pair{"<RodzajPodstZwoln>3<", "<RodzajPodstZwoln>4<"},
        std::pair{"<TypKorekty>2<", "<TypKorekty>7<"}, std::pair{">2</Rola>", ">12</Rola>"},
        std::pair{"<ProceduraMarzy>2<", "<ProceduraMarzy>9<"}}) {
    ASSERT_EQ(body.count(from), 1) << from;
    body.replace(from, to);
  }
  auto back = NewKsef<TDokKSeFKorekta>(550);
  Load(*back, body);
  // Compared as integers because no enumerator has these values. A loader that mapped an unknown
  // number to a default would lose it at the next save.
  EXPECT_EQ(int(back->RodzajPodstZwoln()), 4);
  EXPECT_EQ(back->PodstawaZwoln(), "art. 43 ust. 1");
  EXPECT_EQ(int(back->TypKorekty()), 7);
  EXPECT_EQ(int(back->Odbiorca().Rola()), 12);
  EXPECT_EQ(back->ProceduraMarzy(), 9);
  EXPECT_EQ(back->SaveToString(), body);
}

// A language file that leaves the title texts empty: every kind is printed
// under its kind name, the window caption too, and a correction names the
// kind it corrects the same way.
TEST_F(KSeF, EmptiedTitleTextsGiveTheKindName)
{
  // DataWyst is among the keys kept because the text about the corrected document, checked at the
  // end, prints it.
  QStringList kept;
  for (const char *k : {"DataWyst", "Kopia", "Oryginal"})
    kept << QString::fromLatin1(k) + "=" + k + "-PL";
  LangLists()[0].SetLines(kept); // no title key is left
  // The changed list takes effect only once the texts are set from it again; the check below makes
  // sure that the title is really empty.
  SetLangTexts(0);
  ASSERT_EQ(PrintTexts().Faktura, "");
  // Several kinds share a name, such as 1 and 3, or 22, 30 and 501, so the fallback gives a
  // readable name and does not identify the kind.
  const std::pair<int32_t, const char *> kinds[] = {
      {1, "Kosztorys"},
      {2, "Zamówienie"},
      {3, "Kosztorys"},
      {10, "Paragon"},
      {11, "Paragon"},
      {20, "Rachunek"},
      {22, "Faktura"},
      {30, "Faktura"},
      {32, "Faktura marża"},
      {34, "Faktura wewnętrzna"},
      {40, "Faktura pro forma"},
      {41, "Faktura pro forma"},
      {42, "Faktura marża pro forma"},
      {50, "Nota księgowa"},
      {60, "Umowa kupna-sprzedaży"},
      {199, "WZ"},
      {220, "Rachunek korygujący"},
      {230, "Faktura korygująca"},
      {232, "Faktura korygująca (marża)"},
      {233, "Faktura korygująca"},
      {501, "Faktura"},
      {502, "Faktura WDT"},
      {505, "Faktura marża"},
      {506, "Faktura ŚUPTK"},
      {550, "Faktura korygująca"},
      {551, "Faktura zaliczkowa korygująca"},
      {552, "Faktura rozliczeniowa korygująca"},
      {601, "Pro forma"},
      {605, "Pro forma marża"},
      {651, "Faktura zaliczkowa"},
      {701, "Faktura rozliczeniowa"},
  };
  for (const auto &[typ, name] : kinds) {
    auto d = New(typ);
    EXPECT_EQ(d->GetValue("Tytul"), QString::fromUtf8(name)) << typ;
    // Set after the title check, because the caption adds the number to the same name.
    d->SetIDHard(7);
    d->SetNumer("X/1");
    EXPECT_EQ(d->DokTitleCaption(), QString::fromUtf8(name) + " X/1") << typ;
  }
  auto kor = NewKsef<TDokKSeFKorekta>(550);
  // The reference to the corrected invoice is entered by hand, without a source document, so the
  // kind name can come only from the number 501.
  kor->SetDotyczyDokTyp(501);
  kor->SetDotyczyNr("F/7");
  kor->SetDotyczyData(QDate(2026, 3, 2));
  EXPECT_EQ(kor->GetValue("Dotyczy"), "Faktura F/7 (DataWyst-PL: 2026-03-02)");
}

} // namespace
