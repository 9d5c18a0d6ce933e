// A settlement deducting two advances, each at the VAT its invoice stated:
// the FA(3) files and the JPK_V7 register of the three documents, checked by
// the official schemas, tax the order as it was sold.
#include "documents/dokksefbase.h"
#include "documents/vatratenames.h"
#include "docwindows/dokloader.h"
#include "einvoice/jpkfa.h"
#include "einvoice/jpkvat.h"
#include "einvoice/ksefexporter.h"
#include "kwotix3/einvoice/jpkfixture.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

using namespace jpkfix;

class SettlementVat : public JpkTest
{
protected:
  std::unique_ptr<TDokKSeFBase> Today(int typ, const char *numer)
  {
    auto d = Doc<TDokKSeFBase>(typ, numer);
    d->SetDataWyst(QDate::currentDate());
    d->SetDataSprz(QDate::currentDate());
    return d;
  }
  // The FA(3) file of a document, checked by the schema.
  QByteArray Fa3(TDokKSeFBase &d)
  {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    TKsefExporter x;
    x.ExportToKsef(&b, d);
    EXPECT_EQ(TKsefExporter::SchemaErrors(out), QStringList()) << out.toStdString();
    return out;
  }
  static QString Text(const QByteArray &xml, const char *name)
  {
    QXmlStreamReader r(xml);
    while (!r.atEnd())
      if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String(name))
        return r.readElementText();
    return QStringLiteral("<none>");
  }
  // The FA(3) build's refusal of a document, empty when it builds.
  static QString Refusal(TDokKSeFBase &d)
  {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    try {
      TKsefExporter().ExportToKsef(&b, d);
    } catch (const std::exception &e) {
      return QString::fromUtf8(e.what());
    }
    return {};
  }
  static Currency Field(const QByteArray &xml, const char *name)
  {
    QXmlStreamReader r(xml);
    while (!r.atEnd())
      if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String(name))
        return C(r.readElementText().toLatin1().constData());
    return Currency();
  }
  // A register of the documents, as the export driver writes it.
  static QString V7(const std::vector<TDokSprzedazy *> &docs, QStringList &records)
  {
    TDokExportContext ctx = Ctx(TDokExportFileType::ftJPKV7M, 3);
    ctx.FromDate = QDate::currentDate().addDays(1 - QDate::currentDate().day());
    ctx.ToDate = ctx.FromDate.addMonths(1).addDays(-1);
    ctx.CreatedAt = QDateTime(QDate::currentDate(), QTime(9, 0, 0));
    QString s = MakeJPKHeader(ctx);
    s += QStringLiteral("\r\n") + JPKLine(ctx, QStringLiteral("<tns:Ewidencja>"));
    JPKIndent(ctx);
    int row = 0;
    Currency vat;
    for (TDokSprzedazy *d : docs) {
      records << MakeJPKVATDokRecord(*d, TDokExportFileType::ftJPKV7M, 3, ++row, ctx);
      s += records.back();
      vat += d->KwotaVat(StawkaWszystkie);
    }
    s += MakeJPKVATSprzTotal(row, vat, ctx);
    s += MakeJPKVATZakTotal(ctx);
    JPKOutdent(ctx);
    s += JPKLine(ctx, QStringLiteral("</tns:Ewidencja>"));
    s += MakeJPKFooter(ctx);
    return s;
  }
  // "Ten sam typ" (or another kind) of a document, as the window makes it;
  // the seller is the settings' (none here), so it is given again.
  TDokKSeFBase *Similar(const TDokument &Src, int32_t Typ = 0)
  {
    Loaders.push_back(std::make_unique<TDokLoader>());
    Loaders.back()->OpenSimilarTo(Src, Typ);
    auto *d = dynamic_cast<TDokKSeFBase *>(Loaders.back()->Dok());
    EXPECT_NE(d, nullptr);
    d->Sprzedawca().SetName(QStringLiteral("Sprzedawca Sp. z o.o."));
    d->Sprzedawca().SetNIP(QStringLiteral("5260250274"));
    d->Sprzedawca().SetCountryCode(QStringLiteral("PL"));
    d->Sprzedawca().SetAddress(QStringLiteral("ul. Prosta 1, 00-001 Warszawa"));
    return d;
  }
  std::vector<std::unique_ptr<TDokLoader>> Loaders;
  static Currency K(const QString &record, const char *name)
  {
    const QRegularExpression re(QStringLiteral("<tns:%1>([-0-9.]+)</tns:%1>").arg(name));
    const auto m = re.match(record);
    return m.hasMatch() ? C(m.captured(1).toLatin1().constData()) : Currency();
  }
};

// A of 1 000.00 on an order of 1 000.00 net at 23 % and 1 000.00 net at 8 %
// (2 310.00 gross) states 532.47 at 23 % (net 432.90, VAT 99.57) and 467.53
// at 8 % (432.90, 34.63); B of 310.00 on a 23 % order states 252.03 + 57.97.
// The settlement of the order states at 23 % 1 000.00 - 432.90 - 252.03 =
// 315.07 net and 230.00 - 99.57 - 57.97 = 72.46 VAT, at 8 % 567.10 and 45.37:
// the three together 1 000.00 / 230.00 and 1 000.00 / 80.00.
TEST_F(SettlementVat, ThreeDocumentsTaxTheOrderAsSold)
{
  auto a = Today(651, "FZ/1");
  Line(*a, QStringLiteral("Regał"), "szt.", 1, "1000", "0.23");
  Line(*a, QStringLiteral("Książka"), "szt.", 1, "1000", "0.08");
  a->SetWielkoscZaliczki(C("1000"));
  auto b = Today(651, "FZ/2");
  Line(*b, QStringLiteral("Stół"), "szt.", 1, "1000", "0.23");
  b->SetWielkoscZaliczki(C("310"));
  auto roz = Today(701, "FR/1");
  roz->Assign(*a);
  roz->AddFakturaZaliczkowa(*b);

  const QByteArray fa = Fa3(*a), fb = Fa3(*b), fr = Fa3(*roz);
  EXPECT_EQ(Field(fr, "P_13_1"), C("315.07"));
  EXPECT_EQ(Field(fr, "P_14_1"), C("72.46"));
  EXPECT_EQ(Field(fr, "P_13_2"), C("567.10"));
  EXPECT_EQ(Field(fr, "P_14_2"), C("45.37"));
  EXPECT_EQ(Field(fr, "P_15"), C("1000"));
  EXPECT_EQ(Field(fa, "P_13_1") + Field(fb, "P_13_1") + Field(fr, "P_13_1"), C("1000"));
  EXPECT_EQ(Field(fa, "P_14_1") + Field(fb, "P_14_1") + Field(fr, "P_14_1"), C("230"));
  EXPECT_EQ(Field(fa, "P_13_2") + Field(fb, "P_13_2") + Field(fr, "P_13_2"), C("1000"));
  EXPECT_EQ(Field(fa, "P_14_2") + Field(fb, "P_14_2") + Field(fr, "P_14_2"), C("80"));

  QStringList records;
  const QString v7 = V7({a.get(), b.get(), roz.get()}, records);
  ExpectValid(Bytes(v7), "Schemat_JPK_V7M(3)_v1-0E.xsd");
  ASSERT_EQ(records.size(), 3);
  EXPECT_EQ(K(records[2], "K_19"), C("315.07"));
  EXPECT_EQ(K(records[2], "K_20"), C("72.46"));
  EXPECT_EQ(K(records[2], "K_17"), C("567.10"));
  EXPECT_EQ(K(records[2], "K_18"), C("45.37"));
  Currency k19, k20, k17, k18;
  for (const QString &r : records) {
    k19 += K(r, "K_19");
    k20 += K(r, "K_20");
    k17 += K(r, "K_17");
    k18 += K(r, "K_18");
  }
  EXPECT_EQ(k19, C("1000"));
  EXPECT_EQ(k20, C("230"));
  EXPECT_EQ(k17, C("1000"));
  EXPECT_EQ(k18, C("80"));
}

// The settlement of A sells only the 23 % goods (1 230.00): A's 8 % part is
// deducted at 8 % though no line has that rate, -432.90 net and -34.63 VAT,
// and the register carries it, so A and its settlement hold nothing at 8 %
// and 1 000.00 / 230.00 at 23 %.
TEST_F(SettlementVat, AnAdvanceRateNoLineHasStaysInTheRegister)
{
  auto a = Today(651, "FZ/1");
  Line(*a, QStringLiteral("Regał"), "szt.", 1, "1000", "0.23");
  Line(*a, QStringLiteral("Książka"), "szt.", 1, "1000", "0.08");
  a->SetWielkoscZaliczki(C("1000"));
  auto roz = Today(701, "FR/1");
  roz->Assign(*a);
  roz->Towary().Delete(1);

  const QByteArray fr = Fa3(*roz);
  EXPECT_EQ(Field(fr, "P_13_1"), C("567.10"));
  EXPECT_EQ(Field(fr, "P_14_1"), C("130.43"));
  EXPECT_EQ(Field(fr, "P_13_2"), C("-432.90"));
  EXPECT_EQ(Field(fr, "P_14_2"), C("-34.63"));
  EXPECT_EQ(Field(fr, "P_15"), C("230"));

  QStringList records;
  const QString v7 = V7({a.get(), roz.get()}, records);
  ExpectValid(Bytes(v7), "Schemat_JPK_V7M(3)_v1-0E.xsd");
  ASSERT_EQ(records.size(), 2);
  EXPECT_EQ(K(records[1], "K_17"), C("-432.90"));
  EXPECT_EQ(K(records[1], "K_18"), C("-34.63"));
  EXPECT_EQ(K(records[0], "K_17") + K(records[1], "K_17"), Currency());
  EXPECT_EQ(K(records[0], "K_18") + K(records[1], "K_18"), Currency());
  EXPECT_EQ(K(records[0], "K_19") + K(records[1], "K_19"), C("1000"));
  EXPECT_EQ(K(records[0], "K_20") + K(records[1], "K_20"), C("230"));
}

// A domestic advance may sell an export at "0 EX" (-0.3). A of 500.00 on
// 1 000.00 at 0 EX and 1 000.00 net at 23 % (2 230.00 gross) to a US buyer
// states 500 x 1 000 / 2 230 = 224.22 at 0 EX and 275.78 at 23 % (224.21 +
// 51.57). Its settlement keeps the export at 0 EX, not the domestic 0 KR:
// 775.78 at 0 EX, 775.79 / 178.43 at 23 %, 1 730.00 left; the month holds
// the export whole in K_22 and nothing in K_13.
TEST_F(SettlementVat, AnExportLineOfADomesticAdvanceStaysAnExport)
{
  const Currency ex = C("-0.3");
  auto a = Today(651, "FZ/1");
  Buyer(*a, "Buyer Inc.", "", "US");
  Line(*a, QStringLiteral("Maszyna"), "szt.", 1, "1000", "-0.3");
  Line(*a, QStringLiteral("Montaż"), "szt.", 1, "1000", "0.23");
  a->SetWielkoscZaliczki(C("500"));
  auto roz = Today(701, "FR/1");
  roz->Assign(*a);

  EXPECT_EQ(roz->Towary().Items(0)->StawkaVat(), ex);
  EXPECT_EQ(roz->WielkoscZaliczki(), C("1730"));
  EXPECT_EQ(roz->ObrotNetto(ex, false), C("775.78"));
  EXPECT_EQ(roz->ObrotNetto(C("-0.1"), false), Currency());
  EXPECT_EQ(roz->ObrotNetto(C("0.23"), false), C("775.79"));
  EXPECT_EQ(roz->KwotaVat(C("0.23")), C("178.43"));

  const QByteArray fa = Fa3(*a), fr = Fa3(*roz);
  EXPECT_EQ(Field(fa, "P_13_6_3"), C("224.22"));
  EXPECT_EQ(Field(fr, "P_13_6_3"), C("775.78"));
  EXPECT_FALSE(fr.contains("P_13_6_1")) << fr.toStdString();
  EXPECT_EQ(Field(fr, "P_13_1"), C("775.79"));
  EXPECT_EQ(Field(fr, "P_14_1"), C("178.43"));
  EXPECT_EQ(Field(fr, "P_15"), C("1730"));

  QStringList records;
  const QString v7 = V7({a.get(), roz.get()}, records);
  ExpectValid(Bytes(v7), "Schemat_JPK_V7M(3)_v1-0E.xsd");
  ASSERT_EQ(records.size(), 2);
  EXPECT_EQ(K(records[1], "K_22"), C("775.78"));
  Currency k19, k20, k22;
  for (const QString &r : records) {
    EXPECT_FALSE(r.contains("K_13")) << r.toStdString();
    k19 += K(r, "K_19");
    k20 += K(r, "K_20");
    k22 += K(r, "K_22");
  }
  EXPECT_EQ(k22, C("1000"));
  EXPECT_EQ(k19, C("1000"));
  EXPECT_EQ(k20, C("230"));
}

// A domestic invoice may sell a line for export at 0 EX beside 1 000.00 net
// at 23 % (2 230.00 gross). Its copies keep the export: a 501 copied to a 501
// by Assign and by "Ten sam typ", "Ten sam typ" of an advance 651 of 500.00,
// a pro forma 601 made an advance 651 of 500.00 and that one settled by a
// 701. Each 501 states 1 000.00 at 0 EX, each advance 500 x 1 000 / 2 230 =
// 224.22, the settlement the other 775.78; the month holds them in K_22 and
// nothing in K_13. A 0 % WDT line still becomes the domestic 0 KR.
TEST_F(SettlementVat, CopiesOfDomesticDocumentsKeepTheirExportLines)
{
  const Currency ex = C("-0.3");
  const auto order = [&](int typ, const char *numer) {
    auto d = Today(typ, numer);
    Buyer(*d, "Buyer Inc.", "", "US");
    Line(*d, QStringLiteral("Maszyna"), "szt.", 1, "1000", "-0.3");
    Line(*d, QStringLiteral("Montaż"), "szt.", 1, "1000", "0.23");
    return d;
  };
  auto src = order(501, "FV/1");
  auto copy = Today(501, "FV/2");
  copy->Assign(*src);
  TDokKSeFBase *same = Similar(*src);
  auto advance = order(651, "FZ/1");
  advance->SetWielkoscZaliczki(C("500"));
  TDokKSeFBase *sameAdvance = Similar(*advance);
  sameAdvance->SetWielkoscZaliczki(C("500"));
  auto pf = order(601, "PF/1");
  auto zal = Today(651, "FZ/2");
  zal->Assign(*pf);
  zal->SetWielkoscZaliczki(C("500"));
  auto roz = Today(701, "FR/1");
  roz->Assign(*zal);

  const std::vector<TDokKSeFBase *> docs{copy.get(), same, sameAdvance, zal.get(), roz.get()};
  const char *atEx[] = {"1000", "1000", "224.22", "224.22", "775.78"};
  std::vector<TDokSprzedazy *> month;
  for (size_t i = 0; i < docs.size(); ++i) {
    TDokKSeFBase *d = docs[i];
    SCOPED_TRACE(d->DokTyp());
    month.push_back(d);
    ASSERT_EQ(d->Towary().Count(), 2);
    EXPECT_EQ(d->Towary().Items(0)->StawkaVat(), ex);
    EXPECT_EQ(d->Towary().Items(1)->StawkaVat(), C("0.23"));
    const QByteArray xml = Fa3(*d);
    EXPECT_EQ(Field(xml, "P_13_6_3"), C(atEx[i]));
    EXPECT_FALSE(xml.contains("P_13_6_1")) << xml.toStdString();
  }
  QStringList records;
  ExpectValid(Bytes(V7(month, records)), "Schemat_JPK_V7M(3)_v1-0E.xsd");
  ASSERT_EQ(records.size(), docs.size());
  for (qsizetype i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(K(records[int(i)], "K_22"), C(atEx[i]));
    EXPECT_FALSE(records[int(i)].contains("K_13")) << records[int(i)].toStdString();
  }

  auto wdt = Doc<TDokSprzedazy>(30, "F/1");
  Line(*wdt, QStringLiteral("Regał"), "szt.", 1, "1000", "-0.2");
  auto domestic = Today(501, "FV/3");
  domestic->Assign(*wdt);
  EXPECT_EQ(domestic->Towary().Items(0)->StawkaVat(), C("-0.1"));
}

// A 701 of 1 000.00 at 23 % (1 230.00) deducting A of 100.00 paid on it, and
// its correction S that changes nothing. A further advance of 108.00 paid on
// 1 000.00 at 8 % states 100.00 + 8.00. Added to "Ten sam typ" of S, it is
// deducted at 8 % as on a correction made from the settlement: -100.00 net
// and -8.00 VAT at 8 %, nothing at 23 %, 1 022.00 left. S having added one
// such advance itself (1 022.00 left), its copy deducts a second one so too
// (914.00 left): what S deducted is the state before the copy.
TEST_F(SettlementVat, CopyOfASettlementCorrectionDeductsAnAddedAdvanceAtItsRate)
{
  const auto advance = [&](const char *numer, const char *rate, const char *amount) {
    auto d = Today(651, numer);
    Line(*d, QStringLiteral("Regał"), "szt.", 1, "1000", rate);
    d->SetWielkoscZaliczki(C(amount));
    return d;
  };
  auto a = advance("FZ/1", "0.23", "100");
  auto b = advance("FZ/2", "0.08", "108");
  auto b2 = advance("FZ/3", "0.08", "108");
  auto roz = Today(701, "FR/1");
  roz->Assign(*a);
  const auto correction = [&](const TDokKSeFBase &of) {
    auto k = Today(552, "FK/1");
    k->Assign(of);
    k->SetNumer(QStringLiteral("FK/1"));
    dynamic_cast<TDokKSeFKorekta &>(*k).SetPrzyczynaKorekty(QStringLiteral("Zaliczka"));
    return k;
  };
  auto s = correction(*roz);
  auto s2 = correction(*roz);
  s2->AddFakturaZaliczkowa(*b);
  ASSERT_EQ(s2->WielkoscZaliczki(), C("1022"));
  const struct
  {
    TDokKSeFBase *Source;
    TDokKSeFBase *Added;
    const char *Left;
  } rows[] = {{s.get(), b.get(), "1022"}, {s2.get(), b2.get(), "914"}};
  std::vector<TDokSprzedazy *> month{roz.get()};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.Left);
    auto *k = dynamic_cast<TDokKSeFKorekta *>(Similar(*r.Source));
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(k->DokTyp(), 552);
    k->SetPrzyczynaKorekty(QStringLiteral("Zaliczka"));
    k->AddFakturaZaliczkowa(*r.Added);
    EXPECT_EQ(k->WielkoscZaliczki(), C(r.Left));
    EXPECT_EQ(k->ObrotNetto(C("0.08"), false), C("-100"));
    EXPECT_EQ(k->KwotaVat(C("0.08")), C("-8"));
    EXPECT_EQ(k->ObrotBrutto(C("0.23")), Currency());
    EXPECT_EQ(k->KwotaVat(StawkaWszystkie), C("-8"));
    const QByteArray xml = Fa3(*k);
    EXPECT_EQ(Field(xml, "P_13_2"), C("-100"));
    EXPECT_EQ(Field(xml, "P_14_2"), C("-8"));
    EXPECT_FALSE(xml.contains("P_13_1")) << xml.toStdString();
    EXPECT_EQ(Field(xml, "P_15"), C("-108"));
    month.push_back(k);
  }
  QStringList records;
  ExpectValid(Bytes(V7(month, records)), "Schemat_JPK_V7M(3)_v1-0E.xsd");
  ASSERT_EQ(records.size(), 3);
  for (int i : {1, 2}) {
    EXPECT_EQ(K(records[i], "K_17"), C("-100"));
    EXPECT_EQ(K(records[i], "K_18"), C("-8"));
    EXPECT_EQ(K(records[i], "K_19"), Currency());
  }
}

// A 701 of 1 000.00 net at 23 % (1 230.00) deducting A of 123.00 paid on it
// (100.00 + 23.00) and B of 50.00 paid on an exempt service, whose basis it
// takes over: 900.00 / 207.00 at 23 %, -50.00 exempt (P_13_7) with P_19 and
// the basis, 1 057.00 to pay. "Ten sam typ" of it settles no advance: a
// 23 %-only invoice of 1 230.00 that states no exemption (P_19N), nor does a
// correction of it changing only the buyer's name, in FA(3) and in JPK_FA.
TEST_F(SettlementVat, AnExemptionIsStatedOnlyByADocumentHoldingAnExemptAmount)
{
  const QString basis = QStringLiteral("art. 43 ust. 1 pkt 37");
  auto a = Today(651, "FZ/1");
  Line(*a, QStringLiteral("Regał"), "szt.", 1, "1000", "0.23");
  a->SetWielkoscZaliczki(C("123"));
  auto b = Today(651, "FZ/2");
  Line(*b, QStringLiteral("Ubezpieczenie"), "szt.", 1, "100", "-1", true);
  b->SetRodzajPodstZwoln(rpzKrajowe);
  b->SetPodstawaZwoln(basis);
  b->SetWielkoscZaliczki(C("50"));
  auto roz = Today(701, "FR/1");
  roz->Assign(*a);
  roz->AddFakturaZaliczkowa(*b);
  const QByteArray fr = Fa3(*roz);
  EXPECT_EQ(Field(fr, "P_13_1"), C("900"));
  EXPECT_EQ(Field(fr, "P_14_1"), C("207"));
  EXPECT_EQ(Field(fr, "P_13_7"), C("-50"));
  EXPECT_EQ(Field(fr, "P_15"), C("1057"));
  EXPECT_EQ(Text(fr, "P_19"), "1");
  EXPECT_EQ(Text(fr, "P_19A"), basis);
  // The printout's subtitle states the basis exactly when the FA(3) does.
  EXPECT_TRUE(roz->GetValue("Podtytul").endsWith(": " + basis))
      << roz->GetValue("Podtytul").toStdString();

  TDokKSeFBase *same = Similar(*roz);
  ASSERT_EQ(same->DokTyp(), 701);
  EXPECT_EQ(same->FakturyZaliczkowe().Count(), 0);
  auto buyer = Today(552, "FK/1");
  buyer->Assign(*roz);
  dynamic_cast<TDokKSeFKorekta &>(*buyer).SetPrzyczynaKorekty(QStringLiteral("Nazwa nabywcy"));
  buyer->Nabywca().SetName(QStringLiteral("Nabywca Polska S.A."));
  const struct
  {
    TDokKSeFBase *Dok;
    const char *Gross;
  } rows[] = {{same, "1230"}, {buyer.get(), "0"}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.Dok->DokTyp());
    const QByteArray xml = Fa3(*r.Dok);
    EXPECT_EQ(Field(xml, "P_15"), C(r.Gross));
    EXPECT_FALSE(xml.contains("P_13_7")) << xml.toStdString();
    EXPECT_EQ(Text(xml, "P_19N"), "1") << xml.toStdString();
    EXPECT_EQ(Text(xml, "P_19"), "<none>");
    EXPECT_EQ(Text(xml, "P_19A"), "<none>");
    EXPECT_FALSE(r.Dok->GetValue("Podtytul").contains(basis))
        << r.Dok->GetValue("Podtytul").toStdString();
    TDokExportContext ctx = Ctx(TDokExportFileType::ftJPKFA, 4);
    const QString jpk = MakeJPKFADokRecord(*r.Dok, 4, ctx);
    EXPECT_TRUE(jpk.contains("<tns:P_19>false</tns:P_19>")) << jpk.toStdString();
    EXPECT_FALSE(jpk.contains("P_19A")) << jpk.toStdString();
  }
  TDokExportContext ctx = Ctx(TDokExportFileType::ftJPKFA, 4);
  const QString jpk = MakeJPKFADokRecord(*roz, 4, ctx);
  EXPECT_TRUE(jpk.contains("<tns:P_19A>" + basis + "</tns:P_19A>")) << jpk.toStdString();
}

// A correction of a 23 % settlement given its own exemption basis, then an
// advance of 50.00 paid on an exempt service under another basis: it deducts
// -50.00 exempt and states its own basis, not the advance's.
TEST_F(SettlementVat, ACorrectionKeepsItsOwnExemptionBasis)
{
  const QString own = QStringLiteral("art. 43 ust. 1 pkt 37"),
                other = QStringLiteral("art. 43 ust. 1 pkt 29");
  auto a = Today(651, "FZ/1");
  Line(*a, QStringLiteral("Regał"), "szt.", 1, "1000", "0.23");
  a->SetWielkoscZaliczki(C("123"));
  auto b = Today(651, "FZ/2");
  Line(*b, QStringLiteral("Szkolenie"), "szt.", 1, "100", "-1", true);
  b->SetRodzajPodstZwoln(rpzKrajowe);
  b->SetPodstawaZwoln(other);
  b->SetWielkoscZaliczki(C("50"));
  auto roz = Today(701, "FR/1");
  roz->Assign(*a);
  auto k = Today(552, "FK/1");
  k->Assign(*roz);
  dynamic_cast<TDokKSeFKorekta &>(*k).SetPrzyczynaKorekty(QStringLiteral("Zaliczka"));
  k->SetRodzajPodstZwoln(rpzKrajowe);
  k->SetPodstawaZwoln(own);
  k->AddFakturaZaliczkowa(*b);
  const QByteArray xml = Fa3(*k);
  EXPECT_EQ(Field(xml, "P_13_7"), C("-50"));
  EXPECT_EQ(Field(xml, "P_15"), C("-50"));
  EXPECT_EQ(Text(xml, "P_19"), "1");
  EXPECT_EQ(Text(xml, "P_19A"), own);
}

// A settlement of a kind whose FA(3) has no field for a rate, and its
// correction, adding an advance kept outside KSeF that holds a line at that
// rate (50.00 paid): refused naming the advance and the rate, as that
// kind's invoice with such a line is; the settlement before it builds. A
// correction holding nothing at that rate, or whose lines carry it before or
// after the correction, builds.
TEST_F(SettlementVat, AnAdvanceAtARateTheSettlementsKindCannotStateIsRefused)
{
  // The rates' short texts as the VAT-rate dictionary holds them.
  struct TNames : TVatRateNames
  {
    QString GetSkrot(double Stawka) const override
    {
      return Stawka == -1 ? QStringLiteral("zw") : Stawka == -2.1 ? QStringLiteral("np I") : "?";
    }
  } names;
  SetVatRateNames(&names);
  const struct
  {
    int Advance;
    const char *Nip, *CC, *Rate, *Bad, *BadText;
  } cases[] = {
      {652, "DE123456789", "DE", "-0.2", "-1", "zw"},
      {654, "", "DE", "0.19", "-1", "zw"},
      {656, "DE123456789", "DE", "-2.2", "-2.1", "np I"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Advance);
    const auto advance = [&](const char *numer, const char *rate, const char *paid) {
      auto d = Today(c.Advance, numer);
      d->Sprzedawca().SetNIP(QStringLiteral("PL5260250274"));
      Buyer(*d, "Kunde GmbH", c.Nip, c.CC);
      Line(*d, QStringLiteral("Usługa"), "szt.", 1, "1000", rate, true);
      d->SetWielkoscZaliczki(C(paid));
      return d;
    };
    auto a = advance("FZ/1", c.Rate, "100");
    auto bad = advance("FZ/2", c.Bad, "50");
    auto roz = Today(c.Advance + 50, "FR/1");
    roz->Assign(*a);
    ASSERT_EQ(roz->Towary().Items(0)->StawkaVat(), C(c.Rate));
    auto k = Today(552, "FK/1");
    k->Assign(*roz);
    dynamic_cast<TDokKSeFKorekta &>(*k).SetPrzyczynaKorekty(QStringLiteral("Zaliczka"));
    Fa3(*roz);
    Fa3(*k);
    const QString refusal =
        QStringLiteral("Faktura zaliczkowa FZ/2 ma kwotę w stawce VAT \"%1\", której faktura "
                       "rozliczeniowa rodzaju \"%2\" nie może wykazać w KSeF. Rozliczyć można "
                       "tylko zaliczkę w stawkach tego rodzaju faktury.")
            .arg(QString::fromUtf8(c.BadText), DokTypeName(c.Advance + 50));
    for (TDokKSeFBase *d : {static_cast<TDokKSeFBase *>(roz.get()), k.get()}) {
      SCOPED_TRACE(d->DokTyp());
      d->AddFakturaZaliczkowa(*bad);
      EXPECT_TRUE(Refusal(*d).endsWith(refusal)) << Refusal(*d).toStdString();
    }

    // Accepted: a correction of that settlement (kept outside KSeF) changing
    // only the buyer's name deducts the advance as the settlement did, so it
    // holds nothing at its rate.
    auto name = Today(552, "FK/2");
    name->Assign(*roz);
    dynamic_cast<TDokKSeFKorekta &>(*name).SetPrzyczynaKorekty(QStringLiteral("Nazwa nabywcy"));
    name->Nabywca().SetName(QStringLiteral("Kunde Europa GmbH"));
    EXPECT_EQ(name->ObrotNetto(C(c.Bad), false), Currency());
    EXPECT_EQ(Refusal(*name), QString());
    Fa3(*name);

    // Accepted: the whole order paid in advance, 1 000.00 at the kind's rate
    // and a 100.00 fee at the other, settled (holding nothing), and corrected
    // to the kind's rate: the fee's line before the correction states the
    // rate, -100.00 there and +100.00 at the kind's. The OSS kinds cannot
    // write such a line at all.
    if (IsKsefOSSType(c.Advance))
      continue;
    // Accepted: a correction of it adding a 100.00 line at the advance's rate
    // (deducted there as before) states the line's 100.00 in the fields
    // corrections take.
    auto added = Today(552, "FK/4");
    added->Assign(*roz);
    dynamic_cast<TDokKSeFKorekta &>(*added).SetPrzyczynaKorekty(QStringLiteral("Opłata"));
    Line(*added, QStringLiteral("Opłata"), "szt.", 1, "100", c.Bad, true);
    EXPECT_EQ(added->ObrotNetto(C(c.Bad), false), C("100"));
    EXPECT_EQ(Refusal(*added), QString());
    Fa3(*added);
    auto whole = advance("FZ/3", c.Rate, "0");
    Line(*whole, QStringLiteral("Opłata"), "szt.", 1, "100", c.Bad, true);
    whole->SetWielkoscZaliczki(C("1100"));
    auto all = Today(c.Advance + 50, "FR/2");
    all->Assign(*whole);
    ASSERT_EQ(all->Towary().Count(), 2);
    EXPECT_EQ(Refusal(*all), QString());
    Fa3(*all);
    auto rate = Today(552, "FK/3");
    rate->Assign(*all);
    dynamic_cast<TDokKSeFKorekta &>(*rate).SetPrzyczynaKorekty(QStringLiteral("Stawka VAT"));
    rate->Towary().Items(1)->SetStawkaVat(C(c.Rate));
    EXPECT_EQ(rate->ObrotNetto(C(c.Bad), false), C("-100"));
    EXPECT_EQ(rate->ObrotNetto(C(c.Rate), false), C("100"));
    EXPECT_EQ(Refusal(*rate), QString());
    Fa3(*rate);
  }
  SetVatRateNames(nullptr);
}

} // namespace
