// Settlements of advances raised and lowered by their corrections, stored
// through TDokStore::AddDok in a SQLite database: they open again with the
// same amounts and FA(3), the month's JPK files are written, and the advances
// they deduct are no longer offered.
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "docwindows/dokderive.h"
#include "einvoice/ksefexporter.h"
#include "kwotix3/einvoice/dokexportfixture.h"
#include "kwotix3/einvoice/testksefdocenv.h"

#include <QBuffer>
#include <QRegularExpression>

namespace {

using namespace dokexporttest;

Currency M(const char *t)
{
  return Currency::Parse(QString::fromLatin1(t));
}

class SettledAdvancesTest : public DokExportFixture<AppDbTest>
{
protected:
  void OpenDb() override { Module->ADManagerOnStartup(); }
  void SetUp() override
  {
    DokExportFixture<AppDbTest>::SetUp();
    SetKsefDocEnv(&Env);
    // FA(3) wants the invoices issued today.
    Export->Today = [] { return QDate::currentDate(); };
  }
  void TearDown() override
  {
    SetKsefDocEnv(nullptr);
    DokExportFixture<AppDbTest>::TearDown();
  }

  // Stores a document made in memory as issuing does; its stored id.
  int StoreDok(TDokument &d)
  {
    TDokLoader l;
    l.DokFactory = [](int32_t typ) { return CreateDokOfClass(*DokTypeClass(typ)); };
    l.OpenFromStream(
        TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + d.SaveToString().toUtf8()));
    auto *s = dynamic_cast<TDokSprzedazy *>(l.Dok());
    s->NewGUID();
    s->SetManualNum(true);
    s->SetFormaPl(1, "Przelew");
    Store->AddDok(l);
    return s->ID();
  }
  // A stored document, as the document windows open it, in a store of its own.
  std::unique_ptr<TDokStore> Reopen(int id)
  {
    auto store = std::make_unique<TDokStore>(C(), App.get());
    store->DokLoader.DokFactory = Store->DokLoader.DokFactory;
    store->OpenDokToMemory(id);
    return store;
  }
  // The document's FA(3), checked by the schema; the time it was made left out.
  static QByteArray Fa3(TDokument &d)
  {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    try {
      TKsefExporter().ExportToKsef(&b, d);
    } catch (const Exception &e) {
      ADD_FAILURE() << e.Message().toStdString();
    }
    EXPECT_EQ(TKsefExporter::SchemaErrors(out), QStringList()) << out.toStdString();
    return QString::fromUtf8(out)
        .replace(QRegularExpression("<DataWytworzeniaFa>[^<]*</DataWytworzeniaFa>"), "")
        .toUtf8();
  }

  kwtest::TTestKsefDocEnv Env;
};

// Each advance family with its settlement: an order of 1 000.00 net at the
// family's rate, an advance of 100.00, raised, lowered, or raised and then
// lowered by corrections; the settlement made from the last correction as
// Ctrl+R makes it with the database open.
TEST_F(SettledAdvancesTest, SettlementsOfCorrectedAdvancesOpenAgainAndExport)
{
  const QDate today = QDate::currentDate();
  const struct
  {
    int Zal;
    const char *Rate, *Gross;
    const char *BuyerNip, *BuyerCountry;
  } families[] = {
      {651, "0.23", "1230", "7010002137", "PL"}, {652, "-0.2", "1000", "DE123456789", "DE"},
      {653, "-0.3", "1000", "US-123", "US"},     {654, "0.19", "1190", "", "AT"},
      {655, "-3", "1000", "7010002137", "PL"},   {656, "-2.2", "1000", "DE123456789", "DE"},
  };
  const struct
  {
    const char *Name;
    std::vector<const char *> Advances; // after each correction
    std::vector<const char *> Entries;  // the settlement's list
    const char *Paid;
  } scenarios[] = {
      {"raised", {"120"}, {"100", "20"}, "120"},
      {"lowered", {"60"}, {"100", "-40"}, "60"},
      {"raised then lowered", {"130", "70"}, {"100", "30", "-60"}, "70"},
  };
  int n = 0;
  QList<int> settledIds;
  for (const auto &f : families) {
    for (const auto &s : scenarios) {
      SCOPED_TRACE(std::to_string(f.Zal) + " " + s.Name);
      ++n;
      auto zal = CreateDokOfClass(*DokTypeClass(f.Zal));
      zal->Clear();
      auto *z = dynamic_cast<TDokKSeFBase *>(zal.get());
      z->SetNumer(QString("FZ %1/2026").arg(n));
      z->SetDataWyst(today);
      z->SetDataSprz(today);
      z->Sprzedawca().SetName("Sprzedawca Sp. z o.o.");
      z->Sprzedawca().SetNIP("PL5260250274");
      z->Sprzedawca().SetCountryCode("PL");
      z->Sprzedawca().SetAddress("ul. Prosta 1, 00-001 Warszawa");
      z->Nabywca().SetName("Nabywca S.A.");
      z->Nabywca().SetNIP(QString::fromLatin1(f.BuyerNip));
      z->Nabywca().SetCountryCode(QString::fromLatin1(f.BuyerCountry));
      z->Nabywca().SetAddress("ul. Długa 1, 00-002 Warszawa");
      z->Towary().NewTowar("U1", "Usługa", "", "", "szt.", "", "", -1, 1, M("1000"), false, true, 0,
                           M(f.Rate), {}, -1, {}, "", "", QDate(), {}, false);
      z->SetWielkoscZaliczki(M("100"));
      QList<int> ids{StoreDok(*z)};
      // Each correction corrects the one stored before it.
      int k = 0;
      for (const char *amount : s.Advances) {
        const auto before = Reopen(ids.last());
        auto kor = CreateDokOfClass(*DokTypeClass(551));
        kor->Clear();
        auto *c = dynamic_cast<TDokKSeFKorekta *>(kor.get());
        c->Assign(*before->DokLoader.Dok());
        c->SetNumer(QString("FZK %1/%2/2026").arg(n).arg(++k));
        c->SetDataWyst(today);
        c->SetPrzyczynaKorekty("Zmiana zaliczki");
        c->SetWielkoscZaliczki(M(amount));
        ids << StoreDok(*c);
      }
      const auto lastStore = Reopen(ids.last());
      const TDokument &last = *lastStore->DokLoader.Dok();
      auto made = CreateDokOfClass(*DokTypeClass(f.Zal + 50));
      made->Clear();
      auto *r = dynamic_cast<TDokKSeFBase *>(made.get());
      r->Assign(last);
      dokderive::TakeOverStoredZaliczki(*r, last, C(), App.get());
      r->SetNumer(QString("FR %1/2026").arg(n));
      r->SetDataWyst(today);
      r->SetDataSprz(today);
      QStringList entries;
      for (int i = 0; i < r->FakturyZaliczkowe().Count(); ++i)
        entries << r->FakturyZaliczkowe()[i].KwotaZaliczki.ToString();
      ASSERT_EQ(entries, QStringList(s.Entries.begin(), s.Entries.end()));
      const Currency left = M(f.Gross) - M(s.Paid);
      EXPECT_EQ(r->WielkoscZaliczki(), left);
      EXPECT_EQ(r->ObrotBrutto(StawkaWszystkie), left);
      const QByteArray fa3 = Fa3(*r);
      const int id = StoreDok(*r);
      settledIds << ids;

      std::unique_ptr<TDokStore> again;
      try {
        again = Reopen(id);
      } catch (const std::exception &e) {
        ADD_FAILURE() << TDokument::ErrorText(e).toStdString();
        continue;
      }
      auto *b = dynamic_cast<TDokKSeFBase *>(again->DokLoader.Dok());
      ASSERT_TRUE(b);
      EXPECT_EQ(b->FakturyZaliczkowe().SumaZaliczek(), M(s.Paid));
      EXPECT_EQ(b->WielkoscZaliczki(), left);
      EXPECT_EQ(b->ObrotBrutto(StawkaWszystkie), left);
      EXPECT_EQ(b->KwotaVat(M(f.Rate)), r->KwotaVat(M(f.Rate)));
      EXPECT_EQ(b->ObrotNetto(M(f.Rate), false), r->ObrotNetto(M(f.Rate), false));
      EXPECT_EQ(Fa3(*b), fa3);
    }
  }
  // Nothing already deducted is offered to the next settlement.
  const QList<int> settled = dokderive::SettledZaliczkaIds(C(), -1);
  for (int id : settledIds)
    EXPECT_TRUE(settled.contains(id)) << id;
  EXPECT_EQ(settled.size(), settledIds.size());
  const auto lowered = Reopen(settledIds[3]);
  EXPECT_EQ(dokderive::SettledBy(*lowered->DokLoader.Dok(), C()), "FR 2/2026");

  // The month's registers read every one of them.
  Options(2);
  Export->ExportDocuments();
  const QByteArray v7 = Read("jpk.xml");
  EXPECT_EQ(kwtest::JpkSchemaErrors(v7.toStdString(), "Schemat_JPK_V7M(3)_v1-0E.xsd"),
            std::vector<std::string>());
  ASSERT_FALSE(Boxes.isEmpty());
  EXPECT_EQ(Boxes.last(),
            "Kwotix 3: Dane zostały zapisane w pliku: " + QDir(Out).filePath("jpk.xml"));
  Boxes.clear();
  QFile::remove(QDir(Out).filePath("jpk.xml"));
  Options(1);
  Export->ExportDocuments();
  const QByteArray fa = Read("jpk.xml");
  EXPECT_EQ(kwtest::JpkSchemaErrors(fa.toStdString(), "Schemat_JPK_FA(4)_v1-0.xsd"),
            std::vector<std::string>());
  ASSERT_FALSE(Boxes.isEmpty());
  EXPECT_EQ(Boxes.last(),
            "Kwotix 3: Dane zostały zapisane w pliku: " + QDir(Out).filePath("jpk.xml"));
}

} // namespace
