// FA(3) export of e-invoices, checked against the official schema offline.
#include "core/formatsettings.h"
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "documents/vatratenames.h"
#include "einvoice/ksefexporter.h"
#include "kwotix3/documents/threeentries.h"
#include "kwotix3/einvoice/testksefdocenv.h"

#include <QBuffer>
#include <QLocale>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Amounts and rates enter as text, so a literal such as "0.005" reaches Currency without passing
// through a double. DomesticInvoiceIsValidFa3 calls this with a decimal point while the user's
// separator is a comma, so the parse must not depend on that setting.
Currency C(const char *t)
{
  return Currency::Parse(QString::fromLatin1(t));
}

// Fixture that builds documents with Doc, Advance and Correct, exports them through X and reads
// the file back with Children, Leaves and Text. The readers work on the finished bytes, so a test
// compares what was written and not the exporter's state. gtest makes a new fixture for each test,
// so X carries results from one export to the next only within a test.
class Fa3Export : public ::testing::Test
{
protected:
  // The environment is registered by address and belongs to the fixture. TearDown has to take it
  // back, or the registered pointer would outlive Env.
  void SetUp() override { SetKsefDocEnv(&Env); }
  void TearDown() override { SetKsefDocEnv(nullptr); }

  // A document of the given type number, valid in its header and parties but without lines.
  // Callers add lines themselves, because prices, rates and currency differ by test.
  std::unique_ptr<TDokKSeFBase> Doc(int typ)
  {
    auto d = CreateDokOfClass(*DokTypeClass(typ));
    d->Clear();
    // Precondition: typ names a class derived from TDokKSeFBase, as the result of the cast is used
    // at once. Ownership passes from the general pointer to the typed one in this step.
    auto k = std::unique_ptr<TDokKSeFBase>(dynamic_cast<TDokKSeFBase *>(d.release()));
    k->SetNumer("FV/1/2026");
    k->SetDataWyst(QDate::currentDate());
    k->SetDataSprz(QDate::currentDate());
    k->Sprzedawca().SetName("Sprzedawca Sp. z o.o.");
    k->Sprzedawca().SetNIP("5260250274");
    k->Sprzedawca().SetCountryCode("PL");
    // The two blanks before the city matter: DomesticInvoiceIsValidFa3 expects the second address
    // line to read "00-001 Warszawa" with one.
    k->Sprzedawca().SetAddress("ul. Prosta 1\r\n00-001  Warszawa");
    k->Nabywca().SetName("Nabywca S.A.");
    // Written with prefix, blank and dashes; PartyIdentification expects the same number in the
    // file as the bare 7010002137.
    k->Nabywca().SetNIP("PL 701-000-21-37");
    k->Nabywca().SetCountryCode("PL");
    k->Nabywca().SetAddress("ul. Długa 1\r\n00-001  Warszawa\r\nPolska");
    return k;
  }
  // Adds a line and returns it for further changes. A positive stawka is a fraction, 0.23 for 23
  // %; negative values are codes for special treatments, for example -1 for exempt, -0.2 for
  // intra-EU supply, -0.3 for export and -3 for margin.
  static TTowar *Line(TDokKSeFBase &d, const char *cena, double ilosc, const char *stawka)
  {
    // Whether cena is net or gross is read from the document at this moment, so tests with gross
    // prices call SetOdCenBrutto(true) before their first line.
    return d.Towary().NewTowar("S1", "Usługa", "", "", "godz.", "", "", -1, ilosc, C(cena),
                               d.OdCenBrutto(), true, 0, C(stawka), Currency(), 0, Currency(), "",
                               "", QDate(), Currency(), false);
  }
  // A buyer in another country.
  static void Abroad(TDokKSeFBase &d, const char *cc, const char *nip)
  {
    // All four buyer fields filled by Doc are replaced, so no Polish value remains among them. An
    // empty nip makes a buyer without a tax number, as the OSS documents use.
    d.Nabywca().SetName("Kunde GmbH");
    d.Nabywca().SetNIP(nip);
    d.Nabywca().SetCountryCode(cc);
    d.Nabywca().SetAddress("Hauptstr. 1\r\n10115 Berlin");
  }
  // Sets both the currency and its rate in złoty. Amounts in the file stay in EUR, and 4.321 shows
  // up in the P_14_xW fields: a VAT of 46.00 gives 198.77 there.
  static void Eur(TDokKSeFBase &d)
  {
    d.SetWaluta("EUR");
    d.SetKurs(C("4.321"));
  }
  // An advance of the given kind taking amount of an order.
  std::unique_ptr<TDokKSeFBase> Advance(int typ, const char *stawka, const char *amount)
  {
    // The order is 3 x 1 000.00, that is 3 690.00 gross at 0.23. The advance is a gross sum taken
    // out of it: 1 000.00 is stated as 813.01 net and 186.99 VAT. The number set here is what
    // settlements later have to name in NrFaZaliczkowej.
    auto d = Doc(typ);
    d->SetNumer("FZ/1/2026");
    Line(*d, "1000", 3, stawka);
    d->SetWielkoscZaliczki(C(amount));
    return d;
  }
  // The file of a document, checked by the schema.
  QByteArray Build(TDokKSeFBase &d)
  {
    // An exception becomes a recorded failure and does not end the test; whatever bytes were
    // written are still checked and returned, so the caller's own comparisons run too.
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    try {
      X.ExportToKsef(&b, d);
    } catch (const Exception &e) {
      ADD_FAILURE() << e.Message().toStdString();
    }
    // Not fatal either: the schema's messages are printed with the whole file, and the field
    // comparisons that follow still show which amount or element is wrong.
    EXPECT_EQ(TKsefExporter::SchemaErrors(out), QStringList()) << out.toStdString();
    return out;
  }
  // An advance of 500.00 in EUR, gross, on lines at 23 and 8 %.
  std::unique_ptr<TDokKSeFBase> EurAdvance()
  {
    // The lines are gross, 1 230.00 and 108.00, so the order is 1 338.00 and the 500.00 has to be
    // divided between two rates in proportion to them.
    auto d = Doc(651);
    d->SetOdCenBrutto(true);
    Eur(*d);
    Line(*d, "1230", 1, "0.23");
    Line(*d, "108", 1, "0.08");
    d->SetWielkoscZaliczki(C("500"));
    return d;
  }
  // The correction of src that a user starts: today, with a reason.
  std::unique_ptr<TDokKSeFKorekta> Correct(int typ, const TDokKSeFBase &src)
  {
    // src has to be complete before the call, because Assign takes over its state as it is then.
    // Tests change the lines afterwards, and the exporter states the difference from src.
    auto d = CreateDokOfClass(*DokTypeClass(typ));
    d->Clear();
    auto k = std::unique_ptr<TDokKSeFKorekta>(dynamic_cast<TDokKSeFKorekta *>(d.release()));
    k->Assign(src);
    // Number, date and reason come after Assign, so whatever Assign leaves in these three fields
    // does not reach the file.
    k->SetNumer("FK/1/2026");
    k->SetDataWyst(QDate::currentDate());
    k->SetPrzyczynaKorekty("Zwrot towaru");
    return k;
  }
  // Names of all elements in document order, with nesting flattened. The loop also ends on
  // malformed XML, since atEnd() turns true on an error; the list is then just shorter.
  static QStringList Elements(const QByteArray &xml)
  {
    QStringList out;
    QXmlStreamReader r(xml);
    while (!r.atEnd())
      if (r.readNext() == QXmlStreamReader::StartElement)
        out << r.name().toString();
    return out;
  }
  // The names of the children of the n-th element called parent.
  static QStringList Children(const QByteArray &xml, const QString &parent, int n = 0)
  {
    // inside holds the depth of the matched parent, or -1 until it is found, so only elements
    // exactly one level deeper are collected and grandchildren are passed over. Without a match
    // the list stays empty.
    QStringList out;
    QXmlStreamReader r(xml);
    int depth = 0, inside = -1;
    while (!r.atEnd()) {
      const auto t = r.readNext();
      if (t == QXmlStreamReader::StartElement) {
        ++depth;
        // The name is tested before n is touched, so n falls only at elements called parent. With
        // n = 1 the first match compares 1 with 0 and leaves n at 0; the second match sets inside.
        if (inside < 0 && r.name() == parent && n-- == 0)
          inside = depth;
        else if (inside >= 0 && depth == inside + 1)
          out << r.name().toString();
      } else if (t == QXmlStreamReader::EndElement) {
        // depth still counts the element being closed when it is compared, so the scan stops at
        // the parent's own end tag and a later sibling of the same name adds nothing.
        if (depth-- == inside)
          break;
      }
    }
    return out;
  }
  // name=text of every leaf below the n-th element called parent.
  static QStringList Leaves(const QByteArray &xml, const QString &parent, int n = 0)
  {
    // Works like Children, but lists an element at any depth as long as nothing is nested in it.
    // An empty leaf appears as "name=", and a parent without children is listed itself.
    QStringList out;
    QXmlStreamReader r(xml);
    int depth = 0, inside = -1;
    QString name, text;
    while (!r.atEnd()) {
      const auto t = r.readNext();
      if (t == QXmlStreamReader::StartElement) {
        ++depth;
        if (inside < 0 && r.name() == parent && n-- == 0)
          inside = depth;
        // A nested start tag overwrites the name of its container and the end tag clears it. When
        // the container closes, name is empty and it is not listed: for <a><b>1</b></a> the result
        // is just "b=1".
        name = r.name().toString();
        text.clear();
      } else if (t == QXmlStreamReader::Characters) {
        // The reader may deliver one element's text in several pieces, so they are joined.
        // Indentation before a leaf is dropped, as the text is cleared at each start tag.
        text += r.text();
      } else if (t == QXmlStreamReader::EndElement) {
        if (inside >= 0 && !name.isEmpty())
          out << name + u'=' + text;
        name.clear();
        // Compared after the output above, so a parent that is itself a leaf is still listed
        // before the scan ends.
        if (depth-- == inside)
          break;
      }
    }
    return out;
  }
  static QString Text(const QByteArray &xml, const QString &name)
  {
    QXmlStreamReader r(xml);
    while (!r.atEnd())
      if (r.readNext() == QXmlStreamReader::StartElement && r.name() == name)
        return r.readElementText(QXmlStreamReader::IncludeChildElements);
    return "<none>";
  }
  // Env stands before X, so it is constructed first and destroyed last.
  kwtest::TTestKsefDocEnv Env;
  // Reused for every export of a test; Xml() gives the bytes of the latest one, so it has to be
  // read before the next export.
  TKsefExporter X;
};

TEST_F(Fa3Export, DomesticInvoiceIsValidFa3)
{
  // A user whose numbers read 1 234,50.
  const TFormatSettings saved = FormatSettings();
  // Qt's default locale and the program's own settings are both switched, because number
  // formatting could follow either. A comma or a grouping blank would then show up in the amounts
  // below.
  QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
  FormatSettings().DecimalSeparator = u',';
  FormatSettings().ThousandSeparator = u' ';
  auto d = Doc(501);
  Line(*d, "1000", 2, "0.23");
  Line(*d, "10", 1.5, "0.08");
  // The trailing blank has to be ignored when the name is matched, as the file must still carry
  // the code 6 in FormaPlatnosci.
  d->SetFormaPl(1, "Przelew ");
  d->Stngs().SetInteger("SprzedStatus", 2);
  QTemporaryDir dir;
  const QString file = dir.filePath("fa.xml");
  ASSERT_TRUE(X.ExportToKsef(file, *d));
  const QByteArray xml = X.Xml();
  EXPECT_EQ(TKsefExporter::SchemaErrors(xml), QStringList()) << xml.toStdString();
  const QStringList e = Elements(xml);
  const qsizetype p13 = e.indexOf("P_13_1");
  // indexOf gives -1 for a missing element; stopping here keeps mid() below from comparing a slice
  // that starts somewhere else.
  ASSERT_GE(p13, 0);
  // Each rate is a pair of net and VAT, and P_15 follows directly. The slice also shows that a PLN
  // invoice has no P_14_xW field between them.
  EXPECT_EQ(e.mid(p13, 5), (QStringList{"P_13_1", "P_14_1", "P_13_2", "P_14_2", "P_15"}));
  EXPECT_EQ(Text(xml, "P_15"), "2476.20");
  // A price above a thousand: a grouping blank or a decimal comma taken from the user's settings
  // would be visible here.
  EXPECT_EQ(Text(xml, "P_9A"), "1000.00");
  EXPECT_EQ(Text(xml, "P_8B"), "2");
  EXPECT_EQ(Text(xml, "NIP"), "5260250274");
  EXPECT_EQ(Text(xml, "AdresL2"), "00-001 Warszawa");
  EXPECT_EQ(Text(xml, "FormaPlatnosci"), "6");
  // The status follows the address in the seller's element.
  EXPECT_EQ(Children(xml, "Podmiot1"),
            (QStringList{"DaneIdentyfikacyjne", "Adres", "StatusInfoPodatnika"}));
  EXPECT_EQ(Text(xml, "StatusInfoPodatnika"), "2");
  // Both settings are global to the process, so they are put back for the tests that run after
  // this one.
  QLocale::setDefault(QLocale::c());
  FormatSettings() = saved;
}

// Every e-invoice kind, in net and gross prices, in PLN and EUR, as the
// official schema sees it.
TEST_F(Fa3Export, EveryKindIsValidFa3)
{
  using Make = std::function<std::unique_ptr<TDokKSeFBase>()>;
  // Used for the 502, 504, 652 and 654 documents and for the correction of a 502, whose seller's
  // number carries the country prefix that Doc leaves out.
  const auto wdtSeller = [](TDokKSeFBase &d) { d.Sprzedawca().SetNIP("PL5260250274"); };
  // Each row holds a function and not a finished document, so its document is built inside the
  // loop, under the trace that names the row.
  const struct
  {
    const char *name;
    Make make;
  } rows[] = {
      {"501 net, full of optional data",
       [&] {
         auto d = Doc(501);
         d->SetMiejsceWyst("Warszawa");
         d->SetSprzedazCiagla(true);
         d->SetDataSprzKonc(QDate::currentDate().addDays(30));
         // Five rates in one invoice, so five different groups of rate fields have to come out in
         // the schema's order together with the optional elements set below.
         Line(*d, "100", 2, "0.23")->SetWZ("WZ/1");
         TTowar *t = Line(*d, "10", 1.5, "0.08");
         t->SetRabat(C("10"));
         t->SetGTU(7);
         Line(*d, "7", 1, "0.05");
         Line(*d, "3", 1, "-0.1");
         // A rate of -1 makes the line exempt, and an exempt line needs both the kind and the text
         // of its legal basis, set next. RefusalsLeaveTheTargetUntouched shows the export failing
         // without the text.
         Line(*d, "2", 1, "-1");
         d->SetRodzajPodstZwoln(rpzKrajowe);
         d->SetPodstawaZwoln("art. 43 ust. 1 pkt 37");
         d->Odbiorca().SetName("Odbiorca Sp. z o.o.");
         // Ten digits, a dash and five more: the form PartyIdentification expects as IDWew for a
         // recipient, not as NIP.
         d->Odbiorca().SetNIP("1234567890-12345");
         d->Odbiorca().SetCountryCode("PL");
         d->Odbiorca().SetRola(rp3Odbiorca);
         // Less than the total, so this row covers a partial payment; the gross row below covers
         // the full one.
         d->SetZaplacono(C("50"));
         d->SetTerminPlatnosci(QDate::currentDate().addDays(14));
         d->SetFormaPl(1, "PayPal");
         d->SetKontoBankowe("PL61109010140000071219812874");
         d->SetKontoSWIFT("WBKPPLPP");
         d->SetKontoNazwaBanku("Bank");
         d->SetNumerZamow("ZAM/7");
         d->SetWystawil("Jan Kowalski");
         // A line break and the characters &, < and > in one text: unescaped, they would make the
         // file malformed and the schema check would fail.
         d->SetUwagi("Dziękujemy.\r\nDruga linia & <znaki>");
         d->SetMechPodzielPlatn(true);
         d->SetPowiazaniaNabSprz(true);
         return d;
       }},
      {"501 gross, paid",
       [&] {
         auto d = Doc(501);
         // Set before the lines, because Line hands the price mode of the document to each new
         // line.
         d->SetOdCenBrutto(true);
         Line(*d, "123", 2, "0.23");
         Line(*d, "10.80", 1, "0.08");
         d->SetZaplaconoCalosc(true);
         d->SetFormaPl(1, "gotówka");
         return d;
       }},
      {"501 EUR, two rates",
       [&] {
         auto d = Doc(501);
         Eur(*d);
         Line(*d, "100", 2, "0.23");
         Line(*d, "10", 1.5, "0.08");
         return d;
       }},
      // Rates that share a field, written once each.
      {"501 at 23, 22, 8 and 7 %",
       [&] {
         // 0.23 and 0.22 both go to P_13_1 and P_14_1, 0.08 and 0.07 both to P_13_2 and P_14_2, so
         // four rates have to end up in two pairs of fields.
         auto d = Doc(501);
         Line(*d, "100", 1, "0.23");
         Line(*d, "100", 1, "0.22");
         Line(*d, "100", 1, "0.08");
         Line(*d, "100", 1, "0.07");
         return d;
       }},
      {"502 intra-EU supply, EUR",
       [&] {
         auto d = Doc(502);
         wdtSeller(*d);
         // The intra-EU kinds need the buyer's number with its country prefix; without "DE" the
         // document's own check refuses the export.
         Abroad(*d, "DE", "DE123456789");
         Eur(*d);
         Line(*d, "100", 2, "-0.2");
         return d;
       }},
      {"503 export to Norway",
       [&] {
         auto d = Doc(503);
         Abroad(*d, "NO", "NO-987");
         Line(*d, "100", 2, "-0.3");
         return d;
       }},
      {"504 OSS, EUR, consumer",
       [&] {
         auto d = Doc(504);
         wdtSeller(*d);
         Abroad(*d, "DE", "");
         Eur(*d);
         // On this kind the rates belong to the buyer's country, so 19 % is accepted here although
         // no domestic field takes it. SettlementOfEachFamily shows such a rate going to P_13_5.
         Line(*d, "100", 2, "0.19");
         Line(*d, "10", 1, "0.07");
         return d;
       }},
      {"505 margin, gross",
       [&] {
         auto d = Doc(505);
         d->SetOdCenBrutto(true);
         Line(*d, "1000", 1, "-3");
         return d;
       }},
      {"506 EU services",
       [&] {
         auto d = Doc(506);
         Abroad(*d, "DE", "DE123456789");
         Line(*d, "100", 2, "-2.2");
         return d;
       }},
      {"550 changed lines",
       [&] {
         auto src = Doc(501);
         Line(*src, "100", 2, "0.23");
         // The corrected invoice has a KSeF number only in this row. Where it has none, the golden
         // test expects the mark NrKSeFN=1 in the reference to it.
         src->SetNumerKSeF("5260250274-20260202-0A1B2C-3D4E5F-7A");
         auto k = Correct(550, *src);
         k->Towary()[0]->SetIlosc(1);
         k->SetTypKorekty(tkDataKorekty);
         return std::unique_ptr<TDokKSeFBase>(std::move(k));
       }},
      {"550 unchanged",
       [&] {
         // Nothing is changed after Correct, so the difference is zero and the file has no lines
         // or rate fields; it still has to satisfy the schema.
         auto src = Doc(501);
         Line(*src, "100", 2, "0.23");
         return std::unique_ptr<TDokKSeFBase>(Correct(550, *src));
       }},
      {"550 EUR, buyer and seller changed",
       [&] {
         auto src = Doc(501);
         Eur(*src);
         Line(*src, "100", 2, "0.23");
         auto k = Correct(550, *src);
         k->Nabywca().SetName("Nabywca po zmianie S.A.");
         k->Sprzedawca().SetName("Sprzedawca po zmianie Sp. z o.o.");
         // The correction gets a rate of its own, different from the 4.321 of the invoice it
         // corrects.
         k->SetKurs(C("4.4"));
         return std::unique_ptr<TDokKSeFBase>(std::move(k));
       }},
      {"550 of an export invoice at 0 %",
       [&] {
         auto src = Doc(503);
         Abroad(*src, "NO", "NO-987");
         Line(*src, "100", 2, "-0.3");
         auto k = Correct(550, *src);
         k->Towary()[0]->SetCena(C("90"));
         return std::unique_ptr<TDokKSeFBase>(std::move(k));
       }},
      {"550 of a margin invoice, gross",
       [&] {
         auto src = Doc(505);
         src->SetOdCenBrutto(true);
         Line(*src, "1000", 1, "-3");
         auto k = Correct(550, *src);
         k->Towary()[0]->SetCena(C("900"));
         return std::unique_ptr<TDokKSeFBase>(std::move(k));
       }},
      // Reverse charge (P_13_10) and margin (P_13_11) in the schema's order.
      {"550 with reverse charge and margin lines",
       [&] {
         auto src = Doc(501);
         Line(*src, "100", 1, "-4");
         Line(*src, "100", 1, "-3");
         auto k = Correct(550, *src);
         k->Towary()[0]->SetIlosc(2);
         k->Towary()[1]->SetIlosc(2);
         return std::unique_ptr<TDokKSeFBase>(std::move(k));
       }},
      {"550 of an intra-EU invoice",
       [&] {
         auto src = Doc(502);
         wdtSeller(*src);
         Abroad(*src, "DE", "DE123456789");
         Line(*src, "100", 2, "-0.2");
         auto k = Correct(550, *src);
         k->Towary()[0]->SetIlosc(1);
         return std::unique_ptr<TDokKSeFBase>(std::move(k));
       }},
      {"551 advance raised",
       [&] {
         auto src = Advance(651, "0.23", "1000");
         auto k = Correct(551, *src);
         // An advance correction states a difference, here 1 500.00 less 1 000.00, so it needs the
         // amount before as well as the amount after.
         k->SetWielkoscZaliczkiBylo(C("1000"));
         k->SetWielkoscZaliczki(C("1500"));
         return std::unique_ptr<TDokKSeFBase>(std::move(k));
       }},
      {"552 settlement corrected",
       [&] {
         auto zal = Advance(651, "0.23", "1000");
         auto roz = Doc(701);
         // The settlement takes its order and the deducted advance from the 651, and the
         // correction then takes both from the settlement: three documents in a chain.
         roz->Assign(*zal);
         auto k = Correct(552, *roz);
         k->Towary()[0]->SetIlosc(4);
         return std::unique_ptr<TDokKSeFBase>(std::move(k));
       }},
      {"651 advance", [&] { return Advance(651, "0.23", "1000"); }},
      {"651 advance, EUR, gross", [&] { return EurAdvance(); }},
      {"652 intra-EU advance",
       [&] {
         auto d = Advance(652, "-0.2", "1000");
         wdtSeller(*d);
         Abroad(*d, "DE", "DE123456789");
         return d;
       }},
      {"653 export advance",
       [&] {
         auto d = Advance(653, "-0.3", "1000");
         Abroad(*d, "NO", "NO-987");
         return d;
       }},
      {"654 OSS advance",
       [&] {
         auto d = Advance(654, "0.19", "1000");
         wdtSeller(*d);
         Abroad(*d, "AT", "");
         return d;
       }},
      {"655 margin advance",
       [&] {
         // Built without Advance, which adds its line before a caller could switch the document to
         // gross prices.
         auto d = Doc(655);
         d->SetOdCenBrutto(true);
         Line(*d, "3000", 1, "-3");
         d->SetWielkoscZaliczki(C("1000"));
         return d;
       }},
      {"656 EU services advance",
       [&] {
         auto d = Advance(656, "-2.2", "1000");
         Abroad(*d, "DE", "DE123456789");
         return d;
       }},
      {"701 settlement",
       [&] {
         auto zal = Advance(651, "0.23", "1000");
         auto d = Doc(701);
         d->Assign(*zal);
         d->SetNumer("FR/1/2026");
         d->SetDataWyst(QDate::currentDate());
         return d;
       }},
  };
  QTemporaryDir dir;
  for (const auto &r : rows) {
    SCOPED_TRACE(r.name);
    auto d = r.make();
    // All rows write to the same path, so an export also has to replace the file that the row
    // before left there.
    const QString file = dir.filePath("fa.xml");
    try {
      ASSERT_TRUE(X.ExportToKsef(file, *d));
    } catch (const Exception &e) {
      // An exception ends only its own row, while a false result in the ASSERT above ends the
      // whole test.
      ADD_FAILURE() << e.Message().toStdString();
      continue;
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray xml = f.readAll();
    // The bytes kept by the exporter and those on disk have to be the same, since other tests
    // check X.Xml() in place of the file.
    EXPECT_EQ(xml, X.Xml());
    EXPECT_EQ(TKsefExporter::SchemaErrors(xml), QStringList()) << xml.toStdString();
    // With FA3_DUMP set in the environment, whatever its value, the files are also printed to
    // stderr for reading by eye.
    if (qEnvironmentVariableIsSet("FA3_DUMP"))
      std::fprintf(stderr, "=== %s\n%s\n", r.name, xml.constData());
  }
}

TEST_F(Fa3Export, GoldenSequencesOfTheEdgeCases)
{
  // Each document is exported twice, first without a device, and the second file is the one
  // compared. A first run that left amounts or lines behind in the document or in X would show up
  // in the sequences below.
  const auto build = [&](TDokKSeFBase &d) {
    X.ExportToKsef(static_cast<QIODevice *>(nullptr), d);
    return Build(d);
  };
  // The schema fixes the order of the elements in Fa, so the tests compare whole lists: this
  // start, then the rate fields and P_15, then the tail.
  const QStringList frame{"KodWaluty", "P_1", "P_2", "P_6"};
  const QStringList tail{"Adnotacje", "RodzajFaktury"};
  {
    SCOPED_TRACE("two rates in EUR");
    auto d = Doc(501);
    Eur(*d);
    Line(*d, "100", 2, "0.23");
    Line(*d, "10", 1.5, "0.08");
    const QByteArray xml = build(*d);
    // In a foreign currency each VAT amount is followed by its value in złoty, so a rate takes
    // three fields where a PLN invoice has two.
    EXPECT_EQ(Children(xml, "Fa"),
              (frame +
               QStringList{"P_13_1", "P_14_1", "P_14_1W", "P_13_2", "P_14_2", "P_14_2W", "P_15"} +
               tail + QStringList{"FaWiersz", "FaWiersz", "Platnosc"}));
    EXPECT_EQ(Text(xml, "P_14_1W"), "198.77"); // 46.00 × 4.3210
    EXPECT_EQ(
        Leaves(xml, "FaWiersz", 1),
        (QStringList{"NrWierszaFa=2", "P_7=Usługa", "Indeks=S1", "P_8A=godz.", "P_8B=1.5",
                     "P_9A=10.00", "P_11=15.00", "P_11Vat=1.20", "P_12=8", "KursWaluty=4.3210"}));
  }
  {
    SCOPED_TRACE("rates that share a field are summed");
    auto d = Doc(501);
    Line(*d, "100", 1, "0.23");
    Line(*d, "0.07", 1, "0.23");
    Line(*d, "100", 1, "0.22");
    Line(*d, "0.07", 1, "0.22");
    Line(*d, "100", 1, "0.08");
    Line(*d, "100", 1, "0.07");
    const QByteArray xml = build(*d);
    EXPECT_EQ(Text(xml, "P_13_1"), "200.14");
    // VAT is rounded for each rate before the two are added: 100.07 at 23 % is 23.0161, so 23.02,
    // and at 22 % 22.0154, so 22.02, together 45.04. Rounding only the sum, 45.0315, would give
    // 45.03.
    EXPECT_EQ(Text(xml, "P_14_1"), "45.04");
    EXPECT_EQ(Text(xml, "P_13_2"), "200.00");
    EXPECT_EQ(Text(xml, "P_14_2"), "15.00");
  }
  {
    SCOPED_TRACE("a correction's lines before and after");
    auto src = Doc(501);
    Line(*src, "100", 2, "0.23");
    auto k = Correct(550, *src);
    // One changed line and one added line: the first must appear twice, before and after, the
    // second once, which makes the three FaWiersz elements below.
    k->Towary()[0]->SetIlosc(1);
    Line(*k, "10", 1, "0.08");
    const QByteArray xml = build(*k);
    EXPECT_EQ(Children(xml, "Fa"),
              (frame + QStringList{"P_13_1", "P_14_1", "P_13_2", "P_14_2", "P_15"} + tail +
               QStringList{"PrzyczynaKorekty", "DaneFaKorygowanej", "FaWiersz", "FaWiersz",
                           "FaWiersz", "Platnosc"}));
    EXPECT_EQ(Text(xml, "P_13_1"), "-100.00");
    EXPECT_EQ(Text(xml, "P_14_1"), "-23.00");
    // P_15 is the sum of the changes: -100.00 - 23.00 at 23 %, plus 10.00 + 0.80 for the new line
    // at 8 %.
    EXPECT_EQ(Text(xml, "P_15"), "-112.20");
    EXPECT_EQ(
        Leaves(xml, "FaWiersz", 0),
        (QStringList{"NrWierszaFa=1", "P_7=Usługa", "Indeks=S1", "P_8A=godz.", "P_8B=2",
                     "P_9A=100.00", "P_11=200.00", "P_11Vat=46.00", "P_12=23", "StanPrzed=1"}));
    // The state after the change keeps line number 1 of the state before it; the two are told
    // apart only by StanPrzed=1 on the first.
    EXPECT_EQ(Leaves(xml, "FaWiersz", 1),
              (QStringList{"NrWierszaFa=1", "P_7=Usługa", "Indeks=S1", "P_8A=godz.", "P_8B=1",
                           "P_9A=100.00", "P_11=100.00", "P_11Vat=23.00", "P_12=23"}));
    // The added line has no state before, so it has a single element and the next number.
    EXPECT_EQ(Leaves(xml, "FaWiersz", 2).first(), "NrWierszaFa=2");
    EXPECT_FALSE(Leaves(xml, "FaWiersz", 2).contains("StanPrzed=1"));
  }
  // The invoice's payment stays with the invoice; the correction's own is
  // written.
  for (const char *paid : {"full", "1000"}) {
    SCOPED_TRACE(std::string("a correction of an invoice paid ") + paid);
    auto src = Doc(501);
    Line(*src, "1000", 2, "0.23");
    // paid is a plain character pointer; comparing it with a std::string compares the text, where
    // == on two pointers would compare addresses.
    if (paid == std::string("full"))
      src->SetZaplaconoCalosc(true);
    else
      src->SetZaplacono(C(paid));
    auto k = Correct(550, *src);
    k->Towary()[0]->SetIlosc(1);
    EXPECT_EQ(Children(build(*k), "Platnosc"), QStringList{"TerminPlatnosci"});
    // The same correction is exported again with only this changed, so the two payment elements
    // below can come from nothing else.
    k->SetZaplaconoCalosc(true);
    EXPECT_EQ(Children(build(*k), "Platnosc"),
              (QStringList{"Zaplacono", "DataZaplaty", "TerminPlatnosci"}));
  }
  // What was paid for the advance is what the settlement deducts: its own
  // payment section starts empty, and states its own payment.
  for (int zalTyp : {651, 653}) {
    SCOPED_TRACE(std::string("a settlement of an advance paid in full, ") + std::to_string(zalTyp));
    auto zal = Advance(zalTyp, zalTyp == 651 ? "0.23" : "-0.3", "1000");
    if (zalTyp == 653)
      Abroad(*zal, "NO", "NO-987");
    zal->SetZaplaconoCalosc(true);
    // The settlement types lie 50 above their advances: 651 is settled by 701 and 653 by 703.
    auto roz = Doc(zalTyp + 50);
    roz->Assign(*zal);
    roz->SetNumer("FR/1/2026");
    const QStringList unpaid = Children(build(*roz), "Platnosc");
    EXPECT_FALSE(unpaid.contains("Zaplacono")) << unpaid.join(' ').toStdString();
    // Neither the full nor the partial payment mark may come over from the advance.
    EXPECT_FALSE(unpaid.contains("ZnacznikZaplatyCzesciowej"));
    roz->SetZaplaconoCalosc(true);
    // Only the first two elements are compared; the rest of the payment section is left open here.
    EXPECT_EQ(Children(build(*roz), "Platnosc").mid(0, 2),
              (QStringList{"Zaplacono", "DataZaplaty"}));
  }
  {
    SCOPED_TRACE("an advance without lines");
    auto d = Advance(651, "0.23", "1000");
    const QByteArray xml = build(*d);
    EXPECT_EQ(Children(xml, "Fa"), (frame + QStringList{"P_13_1", "P_14_1", "P_15"} + tail +
                                    QStringList{"Platnosc", "Zamowienie"}));
    // The order is described in elements of its own, with Z in their names, and its value is
    // gross: 3 000.00 + 690.00. The fields in Fa state only the advance.
    EXPECT_EQ(Leaves(xml, "Zamowienie"),
              (QStringList{"WartoscZamowienia=3690.00", "NrWierszaZam=1", "P_7Z=Usługa",
                           "IndeksZ=S1", "P_8AZ=godz.", "P_8BZ=3", "P_9AZ=1000.00",
                           "P_11NettoZ=3000.00", "P_11VatZ=690.00", "P_12Z=23"}));
    // VAT is taken out of the gross advance first, 1 000 x 23 / 123 = 186.99, and the net is the
    // rest, so the two add up to exactly 1 000.00.
    EXPECT_EQ(Text(xml, "P_13_1"), "813.01");
    EXPECT_EQ(Text(xml, "P_14_1"), "186.99");
    EXPECT_EQ(Text(xml, "P_15"), "1000.00");
  }
  {
    SCOPED_TRACE("an unchanged correction");
    auto src = Doc(501);
    Eur(*src);
    Line(*src, "100", 2, "0.23");
    auto k = Correct(550, *src);
    // A reason of blanks counts as none: PrzyczynaKorekty is missing from the list below, where an
    // empty element would otherwise stand.
    k->SetPrzyczynaKorekty("  ");
    const QByteArray xml = build(*k);
    EXPECT_EQ(Children(xml, "Fa"),
              (frame + QStringList{"P_15"} + tail + QStringList{"DaneFaKorygowanej", "Platnosc"}));
    // P_15 is written even when it is zero, while rate fields without a change are left out.
    EXPECT_EQ(Text(xml, "P_15"), "0.00");
    EXPECT_EQ(Text(xml, "RodzajFaktury"), "KOR");
    EXPECT_EQ(Leaves(xml, "DaneFaKorygowanej"),
              (QStringList{"DataWystFaKorygowanej=" + QDate::currentDate().toString(Qt::ISODate),
                           "NrFaKorygowanej=FV/1/2026", "NrKSeFN=1"}));
  }
}

// Amounts of the advance family and its corrections, worked by hand, and the
// annotations that follow the corrected or advanced invoice; each file is
// checked by the schema too.
TEST_F(Fa3Export, AdvancesAndTheirCorrectionsCarryTheirAmounts)
{
  // One export per document, without the extra run to a null device that the golden test makes.
  const auto build = [&](TDokKSeFBase &d) { return Build(d); };
  // An order of 3 000.00 net (3 690.00 gross) with an advance of 1 000.00,
  // settled by a settlement invoice of 2 690.00.
  const auto settlement = [&](const char *advance = "1000") {
    auto zal = Advance(651, "0.23", advance);
    auto roz = Doc(701);
    roz->Assign(*zal);
    roz->SetNumer("FR/1/2026");
    return roz;
  };
  {
    SCOPED_TRACE("552 that renames the buyer");
    // The settlement is a temporary that is gone after this statement, so the correction has to
    // hold its own copy of everything it compares with.
    auto k = Correct(552, *settlement());
    k->Nabywca().SetName("Nabywca Nowy S.A.");
    const QByteArray xml = build(*k);
    EXPECT_EQ(Text(xml, "P_15"), "0.00");
    // Renaming a party moves no amount, so no rate field is written; the deducted advance and the
    // two sums are still stated.
    EXPECT_EQ(Text(xml, "P_13_1"), "<none>");
    EXPECT_EQ(Leaves(xml, "FakturaZaliczkowa"),
              (QStringList{"NrKSeFZN=1", "NrFaZaliczkowej=FZ/1/2026"}));
    EXPECT_EQ(Leaves(xml, "DodatkowyOpis", 0),
              (QStringList{"Klucz=Suma zaliczek ogółem", "Wartosc=1000.00"}));
    EXPECT_EQ(Leaves(xml, "DodatkowyOpis", 1),
              (QStringList{"Klucz=Kwota do rozliczenia", "Wartosc=2690.00"}));
  }
  {
    SCOPED_TRACE("552 that raises the quantity from 3 to 4");
    auto k = Correct(552, *settlement());
    k->Towary()[0]->SetIlosc(4);
    const QByteArray xml = build(*k);
    // Left to pay 4 920.00 - 1 000.00 = 3 920.00 after, 2 690.00 before; VAT
    // 3 920 x 23 / 123 = 733.01 after, 2 690 x 23 / 123 = 503.01 before.
    EXPECT_EQ(Text(xml, "P_13_1"), "1000.00");
    // The net sides follow from the same split: 3 920.00 - 733.01 = 3 186.99 after and 2 690.00 -
    // 503.01 = 2 186.99 before, which gives the 1 000.00 above.
    EXPECT_EQ(Text(xml, "P_14_1"), "230.00");
    EXPECT_EQ(Text(xml, "P_15"), "1230.00");
    EXPECT_EQ(Leaves(xml, "DodatkowyOpis", 1),
              (QStringList{"Klucz=Kwota do rozliczenia", "Wartosc=3920.00"}));
  }
  // Returns and raises after prepayment on an order of 1 000.00 net at each
  // of 23 % (1 230.00 gross), 8 % (1 080.00) and 5 % (1 050.00), once or
  // three times: each rate states the change of its lines, whatever the
  // advance took there; the amount left may go below 0.
  const struct
  {
    const char *name;
    // One line of 1 000.00 net is made for each rate, in this order.
    std::vector<const char *> rates;
    // Quantity of every line in the order, so 3 at 23 % means 3 690.00 gross.
    double ordered;
    const char *advance;
    // Quantities after the correction, index by index with rates. A full return is a quantity of
    // 0; the line itself stays.
    std::vector<double> kept;
    const char *waluta;
    // net and VAT at 23, 8 and 5 % ("<none>" when not written), P_15, left
    QStringList amounts;
  } rows[] = {
      {"one rate, fully prepaid, one of three returned",
       {"0.23"},
       3,
       "3690",
       {2},
       "PLN",
       {"-1000.00", "-230.00", "<none>", "<none>", "<none>", "<none>", "-1230.00", "-1230.00"}},
      {"one rate, partly prepaid, one of three returned",
       {"0.23"},
       3,
       "3000",
       {2},
       "PLN",
       {"-1000.00", "-230.00", "<none>", "<none>", "<none>", "<none>", "-1230.00", "-540.00"}},
      {"one rate, partly prepaid, everything returned",
       {"0.23"},
       3,
       "3000",
       {0},
       "PLN",
       {"-3000.00", "-690.00", "<none>", "<none>", "<none>", "<none>", "-3690.00", "-3000.00"}},
      {"one rate, partly prepaid, raised from 3 to 4",
       {"0.23"},
       3,
       "1000",
       {4},
       "PLN",
       {"1000.00", "230.00", "<none>", "<none>", "<none>", "<none>", "1230.00", "3920.00"}},
      // 2 310.00 ordered.
      {"two rates, fully prepaid, the 8 % item returned",
       {"0.23", "0.08"},
       1,
       "2310",
       {1, 0},
       "PLN",
       {"<none>", "<none>", "-1000.00", "-80.00", "<none>", "<none>", "-1080.00", "-1080.00"}},
      {"two rates, 1 000.00 prepaid, the 8 % item returned",
       {"0.23", "0.08"},
       1,
       "1000",
       {1, 0},
       "PLN",
       {"<none>", "<none>", "-1000.00", "-80.00", "<none>", "<none>", "-1080.00", "230.00"}},
      {"two rates, 1 000.00 prepaid, the 23 % item raised to 2",
       {"0.23", "0.08"},
       1,
       "1000",
       {2, 1},
       "PLN",
       {"1000.00", "230.00", "<none>", "<none>", "<none>", "<none>", "1230.00", "2540.00"}},
      // 80.00 x 4.3210 = 345.68 in złoty.
      {"two rates in EUR, 1 000.00 prepaid, the 8 % item returned",
       {"0.23", "0.08"},
       1,
       "1000",
       {1, 0},
       "EUR",
       {"<none>", "<none>", "-1000.00", "-80.00", "<none>", "<none>", "-1080.00", "230.00",
        "-345.68"}},
      // 3 360.00 ordered.
      {"three rates, fully prepaid, 5 % returned and 23 % raised to 2",
       {"0.23", "0.08", "0.05"},
       1,
       "3360",
       {2, 1, 0},
       "PLN",
       {"1000.00", "230.00", "<none>", "<none>", "-1000.00", "-50.00", "180.00", "180.00"}},
      {"three rates, 1 500.00 prepaid, the 8 % item returned",
       {"0.23", "0.08", "0.05"},
       1,
       "1500",
       {1, 0, 1},
       "PLN",
       {"<none>", "<none>", "-1000.00", "-80.00", "<none>", "<none>", "-1080.00", "780.00"}},
      {"three rates, 1 500.00 prepaid, everything returned",
       {"0.23", "0.08", "0.05"},
       1,
       "1500",
       {0, 0, 0},
       "PLN",
       {"-1000.00", "-230.00", "-1000.00", "-80.00", "-1000.00", "-50.00", "-3360.00", "-1500.00"}},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.name);
    auto zal = Doc(651);
    zal->SetNumer("FZ/1/2026");
    if (r.waluta != std::string("PLN"))
      Eur(*zal);
    for (const char *rate : r.rates)
      Line(*zal, "1000", r.ordered, rate);
    zal->SetWielkoscZaliczki(C(r.advance));
    auto roz = Doc(701);
    roz->Assign(*zal);
    roz->SetNumer("FR/1/2026");
    auto k = Correct(552, *roz);
    // Relies on the lines keeping their order through both Assign calls, so that kept[i] reaches
    // the line made for rates[i]. In the first row 3 becomes 2: 2 460.00 less 3 690.00 prepaid
    // leaves -1 230.00.
    for (size_t i = 0; i < r.kept.size(); ++i)
      k->Towary()[int(i)]->SetIlosc(r.kept[i]);
    const QByteArray xml = build(*k);
    QStringList got;
    for (const char *f : {"P_13_1", "P_14_1", "P_13_2", "P_14_2", "P_13_3", "P_14_3", "P_15"})
      got << Text(xml, f);
    // The second DodatkowyOpis holds the key and then the amount left to pay. value(1) yields an
    // empty string if it is missing, so a missing element ends in a failed comparison and not in a
    // read past the list.
    got << Leaves(xml, "DodatkowyOpis", 1).value(1).mid(QStringLiteral("Wartosc=").size());
    if (r.waluta != std::string("PLN")) {
      // Only the 8 % line changes in the EUR row, so the złoty field at 23 % must be absent. The
      // one at 8 % becomes the ninth entry, which the PLN rows do not have.
      EXPECT_EQ(Text(xml, "P_14_1W"), "<none>");
      got << Text(xml, "P_14_2W");
    }
    EXPECT_EQ(got, r.amounts);
  }
  {
    // Of 2 310.00 the settlement took 1 000.00 of advances as 532.47 at 23 %
    // and 467.53 at 8 %, as that advance stated them. A further 310.00
    // advance, paid on a 23 % order, is deducted at the 23 % it stated: net
    // 252.03 and VAT 57.97; nothing changes at 8 %.
    SCOPED_TRACE("552 that deducts a further advance, lines unchanged");
    auto zal = Doc(651);
    zal->SetNumer("FZ/1/2026");
    Line(*zal, "1000", 1, "0.23");
    Line(*zal, "1000", 1, "0.08");
    zal->SetWielkoscZaliczki(C("1000"));
    auto roz = Doc(701);
    roz->Assign(*zal);
    roz->SetNumer("FR/1/2026");
    auto k = Correct(552, *roz);
    auto zal2 = Advance(651, "0.23", "310");
    // Advance numbers its document FZ/1/2026, which the first advance already has. A different
    // number lets the second FakturaZaliczkowa below be told from the first.
    zal2->SetNumer("FZ/2/2026");
    k->AddFakturaZaliczkowa(*zal2);
    const QByteArray xml = build(*k);
    EXPECT_EQ(Text(xml, "P_13_1"), "-252.03");
    EXPECT_EQ(Text(xml, "P_14_1"), "-57.97");
    EXPECT_EQ(Text(xml, "P_13_2"), "<none>");
    EXPECT_EQ(Text(xml, "P_15"), "-310.00");
    // 2 310.00 ordered less 1 000.00 and 310.00 of advances leaves 1 000.00.
    EXPECT_EQ(Leaves(xml, "DodatkowyOpis", 1),
              (QStringList{"Klucz=Kwota do rozliczenia", "Wartosc=1000.00"}));
    EXPECT_EQ(Leaves(xml, "FakturaZaliczkowa", 1),
              (QStringList{"NrKSeFZN=1", "NrFaZaliczkowej=FZ/2/2026"}));
  }
  {
    // The settlement of 1 000.00 at 23 % and 1 000.00 at 8 % deducted
    // 100.00 at 23 %, -40.00 at 23 % and 40.00 at 8 %; its correction
    // deducts 200.00 more, paid at 23 % (162.60 + 37.40): nothing moves to
    // 8 %.
    SCOPED_TRACE("552 that deducts a further advance after three entries");
    auto roz = Doc(701);
    roz->SetNumer("FR/1/2026");
    // The settlement gets its lines directly and not from an advance, so its deductions are only
    // those entered by the call below.
    Line(*roz, "1000", 1, "0.23");
    Line(*roz, "1000", 1, "0.08");
    threeentries::Deduct(*roz);
    auto k = Correct(552, *roz);
    auto zal = Advance(651, "0.23", "200");
    zal->SetNumer("FZ/3/2026");
    k->AddFakturaZaliczkowa(*zal);
    const QByteArray xml = build(*k);
    EXPECT_EQ(Text(xml, "P_13_1"), "-162.60");
    EXPECT_EQ(Text(xml, "P_14_1"), "-37.40");
    EXPECT_EQ(Text(xml, "P_13_2"), "<none>");
    EXPECT_EQ(Text(xml, "P_14_2"), "<none>");
    EXPECT_EQ(Text(xml, "P_15"), "-200.00");
  }
  {
    SCOPED_TRACE("551 that changes neither lines nor advance");
    auto k = Correct(551, *Advance(651, "0.23", "1000"));
    // Only the amount before is set; the advance itself stays at the 1 000.00 of the corrected
    // document. Before and after are equal, and even the order is left out of the file.
    k->SetWielkoscZaliczkiBylo(C("1000"));
    const QByteArray xml = build(*k);
    EXPECT_FALSE(Children(xml, "Fa").contains("Zamowienie"));
    EXPECT_EQ(Text(xml, "P_15"), "0.00");
  }
  {
    SCOPED_TRACE("advance in EUR at two rates");
    auto d = EurAdvance();
    const QByteArray xml = build(*d);
    // 500 x 1230 / 1338 = 459.64, VAT 85.95 (x 4.321 = 371.38995); 500 x 108
    // / 1338 = 40.36, VAT 2.99 (x 4.321 = 12.91979): 500.00 together.
    EXPECT_EQ(Leaves(xml, "Fa").mid(4, 8),
              (QStringList{"P_13_1=373.69", "P_14_1=85.95", "P_14_1W=371.39", "P_13_2=37.37",
                           "P_14_2=2.99", "P_14_2W=12.92", "P_15=500.00", "KursWalutyZ=4.3210"}));
  }
  {
    SCOPED_TRACE("EU services advance");
    auto d = Advance(656, "-2.2", "1000");
    Abroad(*d, "DE", "DE123456789");
    EXPECT_EQ(Text(build(*d), "P_18"), "1");
  }
  {
    SCOPED_TRACE("correction of a margin invoice");
    auto src = Doc(505);
    src->SetOdCenBrutto(true);
    // The cast to a reference throws if type 505 is of another class, so the test cannot go on
    // without its margin procedure. Procedure 2 is the one written as P_PMarzy_3_2.
    dynamic_cast<TDokKSeFFakturaMarza &>(*src).SetProceduraMarzy(2);
    Line(*src, "1000", 1, "-3");
    auto k = Correct(550, *src);
    k->Towary()[0]->SetCena(C("900"));
    const QByteArray xml = build(*k);
    // 900.00 less 1 000.00. The margin goes to P_13_11 as a single amount, without a VAT field
    // beside it.
    EXPECT_EQ(Text(xml, "P_13_11"), "-100.00");
    // The correction is never given a procedure here, so the mark has to come from the corrected
    // invoice.
    EXPECT_EQ(Leaves(xml, "PMarzy"), (QStringList{"P_PMarzy=1", "P_PMarzy_3_2=1"}));
  }
}

// A 701 of 1 000.00 at 23 % (1 230.00) deducting an advance of 100.00; its
// correction adds an advance paid on an order at a rate no line carries: on
// 1 000.00 at 8 %, 108.00 states 100.00 + 8.00 (108 x 8 / 108); on 1 000.00
// at 0 KR, 100.00 states 100.00 and no VAT. The correction deducts it there
// and states nothing at 23 %: the rate fields sum to P_15.
TEST_F(Fa3Export, SettlementCorrectionStatesTheRateOfAnAddedAdvance)
{
  // Both rows start from the same settlement and differ only in the rate and amount of the advance
  // that the correction adds.
  const struct
  {
    const char *Rate, *Advance;
    QStringList Fields; // the rate fields and P_15, in the file's order
    // For the first row 1 230.00 - 100.00 - 108.00 = 1 022.00, for the second 1 230.00 - 100.00 -
    // 100.00 = 1 030.00.
    const char *Left;   // 1 230.00 less both advances
  } rows[] = {
      {"0.08", "108", {"P_13_2=-100.00", "P_14_2=-8.00", "P_15=-108.00"}, "1022.00"},
      {"-0.1", "100", {"P_13_6_1=-100.00", "P_15=-100.00"}, "1030.00"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.Rate);
    auto zal = Doc(651);
    zal->SetNumer("FZ/1/2026");
    Line(*zal, "1000", 1, "0.23");
    zal->SetWielkoscZaliczki(C("100"));
    auto roz = Doc(701);
    roz->Assign(*zal);
    roz->SetNumer("FR/1/2026");
    auto k = Correct(552, *roz);
    auto added = Doc(651);
    added->SetNumer("FZ/2/2026");
    // Built without Advance, which orders three pieces; the worked amounts are for an order of
    // one. The rate is on this order only and on no line of k.
    Line(*added, "1000", 1, r.Rate);
    added->SetWielkoscZaliczki(C(r.Advance));
    k->AddFakturaZaliczkowa(*added);
    const QByteArray xml = Build(*k);
    QStringList got;
    // Picks the amounts by name and keeps the file's order. The equals sign after P_15 keeps out
    // longer names that begin the same way, and a stray field at 23 % would make the list too
    // long.
    for (const QString &l : Leaves(xml, "Fa"))
      if (l.startsWith("P_13_") || l.startsWith("P_14_") || l.startsWith("P_15="))
        got << l;
    EXPECT_EQ(got, r.Fields);
    EXPECT_EQ(Leaves(xml, "DodatkowyOpis", 1),
              (QStringList{"Klucz=Kwota do rozliczenia", QString("Wartosc=") + r.Left}));
  }
}

// Each family's settlement: 3 x 1 000.00 ordered, an advance of 1 000.00,
// the rest at the family's rate; its correction raising the quantity to 4
// adds 1 000.00 at that rate; a correction of the advance settles too.
TEST_F(Fa3Export, SettlementOfEachFamily)
{
  const auto wdtSeller = [](TDokKSeFBase &d) { d.Sprzedawca().SetNIP("PL5260250274"); };
  const struct
  {
    int Zal;
    const char *Rate;
    // Applied to the advance alone, so the settlement and the corrections made from it depend on
    // Assign for these parties.
    std::function<void(TDokKSeFBase &)> Parties;
    QStringList Amounts;  // the rate fields and P_15 of the settlement
    const char *KorField; // where the correction's 1 000.00 goes
    // Leaves of the margin annotation: P_PMarzyN=1 where the margin scheme does not apply,
    // otherwise the mark and its procedure.
    QStringList Marza;
  } rows[] = {
      {652,
       "-0.2",
       [&](TDokKSeFBase &d) {
         wdtSeller(d);
         Abroad(d, "DE", "DE123456789");
       },
       {"P_13_6_2=2000.00", "P_15=2000.00"},
       "P_13_6_2",
       {"P_PMarzyN=1"}},
      {653,
       "-0.3",
       [&](TDokKSeFBase &d) { Abroad(d, "US", "US-123"); },
       {"P_13_6_3=2000.00", "P_15=2000.00"},
       "P_13_6_3",
       {"P_PMarzyN=1"}},
      // 3 570.00 gross at 19 %, less 1 000.00: 2 570.00 = 2 159.66 net + 410.34 VAT.
      {654,
       "0.19",
       [&](TDokKSeFBase &d) {
         wdtSeller(d);
         Abroad(d, "AT", "");
       },
       {"P_13_5=2159.66", "P_14_5=410.34", "P_15=2570.00"},
       "P_13_5",
       {"P_PMarzyN=1"}},
      {655,
       "-3",
       [](TDokKSeFBase &) {},
       {"P_13_11=2000.00", "P_15=2000.00"},
       "P_13_11",
       {"P_PMarzy=1", "P_PMarzy_3_2=1"}},
      {656,
       "-2.2",
       [&](TDokKSeFBase &d) { Abroad(d, "DE", "DE123456789"); },
       {"P_13_9=2000.00", "P_15=2000.00"},
       "P_13_9",
       {"P_PMarzyN=1"}},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.Zal);
    auto zal = Advance(r.Zal, r.Rate, "1000");
    r.Parties(*zal);
    // The cast gives null for every kind but the margin one, so only 655 gets a procedure; the
    // other families run through the same code without it.
    if (auto *m = dynamic_cast<TDokKSeFFakturaMarza *>(zal.get()))
      m->SetProceduraMarzy(2);
    auto roz = Doc(r.Zal + 50);
    roz->Assign(*zal);
    roz->SetNumer("FR/1/2026");
    const QByteArray xml = Build(*roz);
    EXPECT_EQ(Text(xml, "RodzajFaktury"), "ROZ");
    QStringList amounts;
    for (const QString &l : Leaves(xml, "Fa"))
      if (l.startsWith("P_13") || l.startsWith("P_14") || l.startsWith("P_15="))
        amounts << l;
    EXPECT_EQ(amounts, r.Amounts);
    EXPECT_EQ(Leaves(xml, "FakturaZaliczkowa"),
              (QStringList{"NrKSeFZN=1", "NrFaZaliczkowej=FZ/1/2026"}));
    EXPECT_EQ(Leaves(xml, "PMarzy"), r.Marza);
    // P_18 has to be 1 for the EU services family and 2 for the others, taken over from the kind
    // of the settled advance.
    EXPECT_EQ(Text(xml, "P_18"), r.Zal == 656 ? "1" : "2");

    auto kor = Correct(552, *roz);
    kor->Towary()[0]->SetIlosc(4);
    const QByteArray korXml = Build(*kor);
    EXPECT_EQ(Text(korXml, "RodzajFaktury"), "KOR_ROZ");
    // The advance is the same on both sides and cancels out. At 19 %: 4 760.00 - 1 000.00 = 3
    // 760.00 with 600.34 VAT leaves 3 159.66 net, less the 2 159.66 settled before, which is 1
    // 000.00.
    EXPECT_EQ(Text(korXml, r.KorField), "1000.00");
    EXPECT_EQ(Leaves(korXml, "PMarzy"), r.Zal == 655 ? r.Marza : QStringList{"P_PMarzyN=1"});

    auto zalKor = Correct(551, *zal);
    zalKor->SetWielkoscZaliczkiBylo(C("1000"));
    zalKor->SetWielkoscZaliczki(C("1500"));
    auto roz2 = Doc(r.Zal + 50);
    // The settlement starts from the correction and never sees the advance directly, so the number
    // of the advance has to be reached through the correction.
    roz2->Assign(*zalKor);
    roz2->SetNumer("FR/2/2026");
    const QByteArray roz2Xml = Build(*roz2);
    EXPECT_EQ(Text(roz2Xml, "RodzajFaktury"), "ROZ");
    // The advance and its correction, each by its number.
    EXPECT_EQ(Leaves(roz2Xml, "FakturaZaliczkowa", 0),
              (QStringList{"NrKSeFZN=1", "NrFaZaliczkowej=FZ/1/2026"}));
    // FK/1/2026 is the number that Correct gives to every correction.
    EXPECT_EQ(Leaves(roz2Xml, "FakturaZaliczkowa", 1),
              (QStringList{"NrKSeFZN=1", "NrFaZaliczkowej=FK/1/2026"}));
    // The total is the amount after the correction, 1 500.00, and not the 2 500.00 that adding
    // both documents' amounts would give.
    EXPECT_EQ(Leaves(roz2Xml, "DodatkowyOpis", 0),
              (QStringList{"Klucz=Suma zaliczek ogółem", "Wartosc=1500.00"}));
  }
}

// How each kind of party is identified, checked by the schema as well.
TEST_F(Fa3Export, PartyIdentification)
{
  const struct
  {
    // Country code and tax number as a user might enter them, with blanks, dashes, prefix or
    // suffix.
    const char *cc, *nip;
    // Expected leaves in order. An EU number is split into prefix and digits, with Greece entered
    // as GR but written as EL; Norway is outside the EU, so its number stays whole beside a
    // country code; without a number BrakID=1 is written.
    QStringList buyer;
  } rows[] = {
      {"PL", "", {"BrakID=1", "Nazwa=Nabywca S.A."}},
      {"PL", "PL 701-000-21-37", {"NIP=7010002137", "Nazwa=Nabywca S.A."}},
      // An internal identifier is the recipient's; the buyer has only its NIP.
      {"PL", "7010002137-00001", {"NIP=7010002137", "Nazwa=Nabywca S.A."}},
      {"DE", "DE 123 456 789", {"KodUE=DE", "NrVatUE=123456789", "Nazwa=Nabywca S.A."}},
      {"GR", "123456789", {"KodUE=EL", "NrVatUE=123456789", "Nazwa=Nabywca S.A."}},
      {"NO", "NO-987", {"KodKraju=NO", "NrID=NO-987", "Nazwa=Nabywca S.A."}},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(std::string(r.cc) + " " + r.nip);
    auto d = Doc(501);
    // Only the country and number are replaced, so the name from Doc appears in every expected
    // list.
    d->Nabywca().SetCountryCode(r.cc);
    d->Nabywca().SetNIP(r.nip);
    Line(*d, "100", 1, "0.23");
    d->Odbiorca().SetName("Oddział");
    // The same kind of number that the third row gives to the buyer; here it has to stay whole as
    // IDWew.
    d->Odbiorca().SetNIP("7010002137-00001");
    d->Odbiorca().SetCountryCode("PL");
    d->Odbiorca().SetRola(rp3Odbiorca);
    QByteArray xml;
    QBuffer b(&xml);
    b.open(QIODevice::WriteOnly);
    X.ExportToKsef(&b, *d);
    EXPECT_EQ(TKsefExporter::SchemaErrors(xml), QStringList()) << xml.toStdString();
    // The identification elements come in the order seller, buyer, recipient, so index 1 is the
    // buyer and 2 the recipient.
    EXPECT_EQ(Leaves(xml, "DaneIdentyfikacyjne", 1), r.buyer);
    EXPECT_EQ(Leaves(xml, "DaneIdentyfikacyjne", 2),
              (QStringList{"IDWew=7010002137-00001", "Nazwa=Oddział"}));
    // A recipient without an address gets none.
    EXPECT_EQ(Children(xml, "Podmiot3"), (QStringList{"DaneIdentyfikacyjne", "Rola"}));
  }
}

// n characters outside the BMP (two UTF-16 units each).
QString Clefs(int n)
{
  // One such character is a single code point but has length 2 in a QString: Clefs(513) has length
  // 1026, yet the message has to say 513.
  const char32_t clef = U'\U0001D11E';
  return QString::fromUcs4(&clef, 1).repeated(n);
}

TEST_F(Fa3Export, RefusalsLeaveTheTargetUntouched)
{
  // Prefix of errors found while writing the file. Rows without it expect a message from the
  // document's own checks.
  const QString wrap = "KsefExporter: Błąd podczas eksportu dokumentu: ";
  const auto tooLong = [](const char *what, int max, int now) {
    // Each arg() fills the lowest marker still left, so the name, the present length and the limit
    // go in that order, unlike the order of the parameters. %3 stands twice and is filled in both
    // places by one call.
    return QStringLiteral("Pole \"%1\" jest zbyt długie: ma %2 znaków, a dopuszczalne jest %3. "
                          "Skróć je do %3 znaków.")
        .arg(QString::fromUtf8(what))
        .arg(now)
        .arg(max);
  };
  const struct
  {
    const char *name;
    int typ;
    // Applied last, to a document that is otherwise ready, so the expected message is caused by
    // this one change.
    std::function<void(TDokKSeFBase &)> spoil;
    QString message;
    // Type of the invoice that a correction row starts from; rows with other types ignore it.
    int corrected = 501;
  } rows[] = {
      {"unlisted rate", 501, [](TDokKSeFBase &d) { Line(d, "1", 1, "0.12"); },
       wrap + "Nie znaleziono pasujących pól na dopisanie kwoty zależnej od stawki VAT (12%)"},
      {"plain 0 % on a domestic invoice", 501, [](TDokKSeFBase &d) { Line(d, "1", 1, "0"); },
       wrap + "Nie znaleziono pasujących pól na dopisanie kwoty zależnej od stawki VAT (0%)"},
      {"OSS rate above 100 %", 504,
       [](TDokKSeFBase &d) {
         // Seller and buyer are made right for this kind, so the rate is the only thing left to
         // refuse.
         d.Sprzedawca().SetNIP("PL5260250274");
         Abroad(d, "DE", "");
         Line(d, "1", 1, "1.5");
       },
       wrap + "Nie rozpoznano stawki VAT (1.5)"},
      {"seller address line", 501,
       [](TDokKSeFBase &d) { d.Sprzedawca().SetAddress(QString(513, u'a') + "\r\nWarszawa"); },
       wrap + "W adresie sprzedawcy jest zbyt dużo informacji."},
      {"buyer name", 501, [](TDokKSeFBase &d) { d.Nabywca().SetName(QString(513, u'ł')); },
       wrap + tooLong("Nazwa nabywcy", 512, 513)},
      {"name counted in characters", 501, [](TDokKSeFBase &d) { d.Nabywca().SetName(Clefs(513)); },
       wrap + tooLong("Nazwa nabywcy", 512, 513)},
      {"number", 501, [](TDokKSeFBase &d) { d.SetNumer(QString(257, u'7')); },
       wrap + tooLong("Numer dokumentu", 256, 257)},
      {"EU VAT number", 501, [](TDokKSeFBase &d) { Abroad(d, "DE", "DE1234567890123"); },
       wrap + tooLong("Numer VAT UE nabywcy", 12, 13)},
      {"line symbol", 501, [](TDokKSeFBase &d) { d.Towary()[0]->SetSymbol(QString(51, u's')); },
       wrap + tooLong("Indeks (symbol) pozycji 1", 50, 51)},
      {"correction reason", 550,
       [](TDokKSeFBase &d) {
         // Holds because this row has type 550, for which the loop creates the document with
         // Correct.
         static_cast<TDokKSeFKorekta &>(d).SetPrzyczynaKorekty(QString(257, u'p'));
       },
       wrap + tooLong("Przyczyna korekty", 256, 257)},
      // The intra-EU rate fields need the buyer's prefix, as the corrected
      // invoice did.
      {"correction of an intra-EU invoice", 550,
       [](TDokKSeFBase &d) { Abroad(d, "DE", "123456789"); },
       "Faktura WDT wymaga VAT UE nabywcy z prefiksem kraju (np. DE123456789)", 502},
      {"correction of an intra-EU advance", 551,
       [](TDokKSeFBase &d) {
         Abroad(d, "DE", "123456789");
         // The source advance is 50.00, so this leaves a change to be stated in the intra-EU
         // fields, which need the buyer's prefix.
         d.SetWielkoscZaliczki(C("100"));
       },
       "Faktura WDT wymaga VAT UE nabywcy z prefiksem kraju (np. DE123456789)", 652},
      {"remarks", 501, [](TDokKSeFBase &d) { d.SetUwagi(QString(3493, u'u')); },
       wrap + tooLong("Uwagi końcowe", 3492, 3493)},
      // The line editor keeps a stored code past the list; the schema has no
      // GTU_14.
      {"GTU code past the list", 501, [](TDokKSeFBase &d) { Line(d, "5", 1, "0.23")->SetGTU(14); },
       wrap + "Pozycja 2 ma kod GTU 14, a faktura w KSeF przyjmuje tylko kody GTU od 01 do 13. "
              "Wybierz kod GTU pozycji z listy albo \"Brak\"."},
      {"short bank account", 501, [](TDokKSeFBase &d) { d.SetKontoBankowe("123456789"); },
       wrap + "Numer rachunku bankowego 1 jest za krótki. Dopuszczalne od 10 do 34 znaków. "
              "Sprawdź ustawienia kont bankowych (Tabele -> Konta bankowe) i załaduj ponownie "
              "do dokumentu."},
      {"exemption without a basis", 501,
       [](TDokKSeFBase &d) {
         d.Towary()[0]->SetStawkaVat(C("-1"));
         // The kind of exemption is given but its text is not, which is enough to refuse.
         d.SetRodzajPodstZwoln(rpzKrajowe);
       },
       wrap + "Nie podano przepisu podstawy zwolnienia (pole P_19A/B/C)."},
      // A kind a body written elsewhere holds: none of the three fields.
      {"exemption of a kind past the list", 501,
       [](TDokKSeFBase &d) {
         d.Towary()[0]->SetStawkaVat(C("-1"));
         // Here the text is given and the kind is the trouble: 4 belongs to none of the three
         // fields, so the message is the same as without a text.
         d.SetRodzajPodstZwoln(TRodzajPodstZwoln(4));
         d.SetPodstawaZwoln("art. 43 ust. 1");
       },
       wrap + "Nie podano przepisu podstawy zwolnienia (pole P_19A/B/C)."},
      // Required texts of which nothing the schema takes is left.
      {"seller name of characters XML cannot carry", 501,
       [](TDokKSeFBase &d) { d.Sprzedawca().SetName("\x01 \x02"); },
       wrap + "Nie podano nazwy sprzedawcy."},
      {"seller address of blanks", 501, [](TDokKSeFBase &d) { d.Sprzedawca().SetAddress("  "); },
       wrap + "Nie podano adresu sprzedawcy."},
      {"number of blanks", 501, [](TDokKSeFBase &d) { d.SetNumer("\x0B  "); },
       wrap + "Nie podano numeru dokumentu."},
      {"buyer address without a country", 501,
       [](TDokKSeFBase &d) { d.Nabywca().SetCountryCode(""); },
       wrap + "Nie podano kodu kraju nabywcy."},
      // The document's own checks are not wrapped.
      {"no lines", 501, [](TDokKSeFBase &d) { d.Towary().Delete(0); },
       "Faktura musi zawierać przynajmniej jedną pozycję."},
  };
  QTemporaryDir dir;
  const QString file = dir.filePath("fa.xml");
  for (const auto &r : rows) {
    SCOPED_TRACE(r.name);
    // The target is written anew for each row, so a row that damaged it cannot hide or cause a
    // failure in the next.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    std::unique_ptr<TDokKSeFBase> d;
    if (IsKsefKorektaType(r.typ)) {
      auto src = Doc(r.corrected);
      // The line's rate has to suit the corrected kind: 0.23 on a domestic invoice, -0.2 on the
      // intra-EU ones.
      Line(*src, "100", 1, r.corrected == 501 ? "0.23" : "-0.2");
      if (IsKsefZaliczkaType(r.corrected))
        src->SetWielkoscZaliczki(C("50"));
      d = Correct(r.typ, *src);
      // An unchanged correction would write no rate fields, so the quantity goes from 1 to 2
      // before the row makes its own change.
      d->Towary()[0]->SetIlosc(2);
    } else {
      d = Doc(r.typ);
      // Other kinds start without lines, since the OSS row adds its own. For 501 this valid line
      // is number 1, so the GTU row's added line is reported as "Pozycja 2".
      if (r.typ == 501)
        Line(*d, "100", 1, "0.23");
    }
    r.spoil(*d);
    try {
      X.ExportToKsef(file, *d);
      ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
      EXPECT_EQ(e.Message(), r.message);
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old");
    // Hidden files are listed too, so a temporary file left beside the target by a refused export
    // would be found.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"fa.xml"});
  }

  // The limits themselves pass.
  auto d = Doc(501);
  Line(*d, "100", 1, "0.23");
  d->Sprzedawca().SetAddress(QString(512, u'a') + "\r\nWarszawa");
  // 512 characters of two units each have a length of 1024, so a limit counted in UTF-16 units
  // would refuse this name.
  d->Nabywca().SetName(Clefs(512));
  d->SetNumer(QString(256, u'7'));
  d->SetUwagi(QString(3492, u'u'));
  // Ten digits, the shortest account number that the message above allows.
  d->SetKontoBankowe("1234567890");
  d->Towary()[0]->SetGTU(13);
  ASSERT_TRUE(X.ExportToKsef(file, *d));
  EXPECT_EQ(TKsefExporter::SchemaErrors(X.Xml()), QStringList());
  EXPECT_EQ(Text(X.Xml(), "GTU"), "GTU_13");

  // A kind outside KSeF can be passed in, as the exporter takes the general document type; it has
  // to be refused at run time.
  auto old = CreateDokOfClass(*DokTypeClass(30));
  try {
    X.ExportToKsef(file, *old);
    ADD_FAILURE() << "no error";
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), "KsefExporter: Ten dokument nie jest zgodny z KSeF.");
  }
  // An empty path gives false and no exception, even with a document that was exported just
  // before.
  EXPECT_FALSE(X.ExportToKsef(QString(), *d));
}

TEST_F(Fa3Export, NumberFormsIgnoreTheLocale)
{
  EXPECT_EQ(kwfa3::Amount(C("1234.5")), "1234.50");
  EXPECT_EQ(kwfa3::Amount(C("-12.3")), "-12.30");
  // A half is rounded up to the next hundredth, where cutting it off would give 0.00.
  EXPECT_EQ(kwfa3::Amount(C("0.005")), "0.01");
  // An amount that rounds to zero loses its sign, so "-0.00" never stands in the file.
  EXPECT_EQ(kwfa3::Amount(C("-0.004")), "0.00");
  EXPECT_EQ(kwfa3::UnitPrice(C("12.5")), "12.50");
  // A unit price has at least two decimals but keeps further ones that it needs; Amount would
  // round this one to 0.12.
  EXPECT_EQ(kwfa3::UnitPrice(C("0.1234")), "0.1234");
  // The exchange rate has four decimals here even when the last ones are zeros.
  EXPECT_EQ(kwfa3::Rate4(C("4.25")), "4.2500");
  EXPECT_EQ(kwfa3::Quantity(1.5), "1.5");
  EXPECT_EQ(kwfa3::Quantity(3), "3");
  // A small quantity is written out in full, since the usual short form of a double would be
  // 1e-06.
  EXPECT_EQ(kwfa3::Quantity(1e-6), "0.000001");
}

} // namespace
