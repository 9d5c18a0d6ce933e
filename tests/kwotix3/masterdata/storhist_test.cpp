// The warehouse history's queries and a saved document rebuilt for printing,
// on a real SQLite database with documents saved by the store.
#include "dictfixture.h"
#include "documents/doktowarowy.h"
#include "kwotix3/core/appdbfixture.h"
#include "masterdata/stordok.h"
#include "masterdata/storhist.h"
#include "olderstoredoc_cases.h"
#include "platform/dbquery.h"

#include <gtest/gtest.h>

namespace {

// Fills one database with three documents saved through TStorDokStore, whose ids the tests load
// and filter by. The save order matters: Pz puts in two batches of goods 5 before Wz draws on
// them.
class StorHist : public dicttest::DictTest
{
protected:
  qint64 Pz = 0, Wz = 0, Bo = 0;
  void SetUp() override
  {
    DictTest::SetUp();
    Conn().ExecSQL("update `user` set firstname = 'Jan', lastname = 'Nowak' where user_id = 1");
    Conn().ExecSQL("insert into storage (stor_id, symbol, name, added_by) values (1, 'MAG', "
                   "'Magazyn główny', 1), (2, 'HUR', 'Hurtownia', 1)");
    Conn().ExecSQL("insert into towar (towar_id, symbol, nazwa) values (5, 'T5', 'Śruba'), "
                   "(6, 'T6', 'Pręt')");
    // The contractor's name and address here differ from the ones Dok() puts on the document, so
    // the tests can tell which of the two was read.
    Conn().ExecSQL("insert into kontrahent (kontr_id, symbol, nazwa, adres) values (7, 'HURT', "
                   "'Hurt', 'Ulica 1')");
    TStorDokStore store(Conn(), 1);
    auto bo = Dok(6, QDate(2026, 2, 1));
    Line(*bo, 6, 1);
    Bo = store.SaveStorDok(*bo);
    auto pz = Dok(1, QDate(2026, 2, 10));
    pz->SetUwagi("Dostawa częściowa");
    pz->SetDokumentPotw("FV 12/2026");
    pz->SetWystawil("Anna Wiśniewska");
    // Two equal lines of goods 5 make two batches of 5. The 7 issued by Wz below then take 5 from
    // one and 2 from the other.
    Line(*pz, 5, 5);
    Line(*pz, 5, 5);
    Pz = store.SaveStorDok(*pz);
    auto wz = Dok(2, QDate(2026, 2, 11));
    Line(*wz, 5, 7);
    Wz = store.SaveStorDok(*wz);
  }
  // Builds an unsaved document for store 1. Types 1 and 2 get a contractor; type 6 stays without
  // one, which the tests use for the empty case. No issuer is set here, so Wz and Bo are saved
  // with none.
  std::unique_ptr<TDokMagazynowy> Dok(int typ, QDate day)
  {
    auto d = std::make_unique<TDokMagazynowy>();
    d->SetMagDokTyp(typ);
    d->SetDataWyst(day);
    d->SetDataCzynnosci(day);
    d->Magazyn().SetID(1);
    if (typ <= 2) {
      d->Kontrahent().SetID(7);
      d->Kontrahent().SetName("Hurtownia Dębowa S.A.");
      d->Kontrahent().SetAddress("ul. Dębowa 9");
      d->Kontrahent().SetCountryCode("PL");
      d->Kontrahent().SetNIP("7740001454");
    }
    return d;
  }
  void Line(TDokMagazynowy &d, int tow, double qty)
  {
    auto *t = new TTowarMag;
    t->SetTowID(tow);
    t->SetSymbol(tow == 5 ? "T5" : "T6");
    t->SetNazwa(1, tow == 5 ? "Śruba" : "Pręt");
    t->SetJM(1, "szt.");
    t->SetIlosc(qty);
    t->SetCena(Currency::Parse(u"12.30"));
    t->SetIsCenaBrutto(true);
    t->SetStawkaVat(Currency::Parse(u"0.23"));
    d.Towary().Add(t);
  }
  // Gives one column of the query's rows in row order, joined by spaces. An empty or NULL field
  // still adds its separator, so a last row without a value shows as a trailing space.
  QString Docs(const QString &sql, const char *field = "numer")
  {
    TDbQuery q(&Conn());
    q.SetSQL(sql);
    QStringList out;
    for (q.Open(); !q.Eof(); q.Next())
      out << q.Field(QLatin1String(field)).toString();
    return out.join(' ');
  }
};

TEST_F(StorHist, DocumentsNewestFirstNarrowedByTypeGoodsBatchAndContractor)
{
  EXPECT_EQ(Docs(StorHistDocSql(1, shAll, 0, {})),
            "WZ/0001/MAG/02/2026 PZ/0001/MAG/02/2026 BO/0001/MAG/02/2026");
  EXPECT_EQ(Docs(StorHistDocSql(1, shAll, 0, {}), "lastname"), "Nowak Nowak Nowak");
  EXPECT_EQ(Docs(StorHistDocSql(1, shAll, 0, {}), "kontr_symbol"), "HURT HURT ");
  EXPECT_EQ(Docs(StorHistDocSql(1, shAll, 0, {}), "nazwa"),
            "Hurtownia Dębowa S.A. Hurtownia Dębowa S.A. ");
  EXPECT_EQ(Docs(StorHistDocSql(1, shAll, 0, {6})), "BO/0001/MAG/02/2026");
  EXPECT_EQ(Docs(StorHistDocSql(1, shAll, 0, {1, 2})), "WZ/0001/MAG/02/2026 PZ/0001/MAG/02/2026");
  EXPECT_EQ(Docs(StorHistDocSql(1, shTowar, 5, {})), "WZ/0001/MAG/02/2026 PZ/0001/MAG/02/2026");
  // The highest storeprod_id of goods 5 is the batch added last, the one Wz took only 2 from.
  const qint64 second = Conn()
                            .ExecSQLScalar("select max(storeprod_id) from storeprod where "
                                           "prod_id = 5")
                            .toLongLong();
  EXPECT_EQ(Docs(StorHistDocSql(1, shStorProd, second, {})),
            "WZ/0001/MAG/02/2026 PZ/0001/MAG/02/2026");
  EXPECT_EQ(Docs(StorHistDocSql(1, shKontr, 7, {})), "WZ/0001/MAG/02/2026 PZ/0001/MAG/02/2026");
  EXPECT_EQ(Docs(StorHistDocSql(2, shAll, 0, {})), "");
  // The WZ took the goods from two batches: two negative rows of it.
  EXPECT_EQ(Docs(StorHistItemSql(Wz, shTowar, 5), "quantity"), "-5 -2");
  EXPECT_EQ(Docs(StorHistItemSql(Wz, shStorProd, second), "quantity"), "-2");
  EXPECT_EQ(Docs(StorHistItemSql(Pz, shTowar, 6), "quantity"), "");
}

TEST(StorHistPrice, NetPriceOfAnItemRow)
{
  struct Case
  {
    const char16_t *Price;
    bool Brutto;
    const char16_t *Rate;
    qint64 Want; // raw
  };
  // Raw values have four decimals, so 1000000 is 100.00. The rate 1.5 is held to 0.99, and 123 /
  // 1.99 = 61.809... is rounded to 61.81, raw 618100. The net price 50 comes back undivided.
  const Case cases[] = {
      {u"123", true, u"0.23", 1000000}, // 123 / 1.23
      {u"123", true, u"1.5", 618100},   // 123 / 1.99 = 61.809...
      {u"123", true, u"-3", 1230000},   // a rate code counts as 0
      {u"50", false, u"0.23", 500000},
  };
  for (const Case &c : cases)
    EXPECT_EQ(StorHistCenaNetto(Currency::Parse(c.Price), c.Brutto, Currency::Parse(c.Rate)).Raw(),
              c.Want);
}

TEST_F(StorHist, SavedDocumentIsRebuiltWithItsStoreRemarksIssuerAndItemRows)
{
  // An unknown id gives a null pointer, not an empty document.
  EXPECT_EQ(LoadStorDok(Conn(), 999), nullptr);
  auto pz = LoadStorDok(Conn(), Pz);
  ASSERT_NE(pz, nullptr);
  EXPECT_EQ(pz->MagDokTyp(), 1);
  EXPECT_EQ(pz->Numer(), "PZ/0001/MAG/02/2026");
  EXPECT_EQ(pz->Num_num(), 1);
  EXPECT_EQ(pz->DataWyst(), QDate(2026, 2, 10));
  EXPECT_EQ(pz->DokumentPotw(), "FV 12/2026");
  EXPECT_EQ(pz->Uwagi(), "Dostawa częściowa");
  EXPECT_EQ(pz->Wystawil(), "Anna Wiśniewska");
  // Dok() set only the store's id, so the name and symbol must come from the storage row.
  EXPECT_EQ(pz->Magazyn().Name(), "Magazyn główny");
  EXPECT_EQ(pz->Magazyn().Symbol(), "MAG");
  EXPECT_EQ(pz->Kontrahent().ID(), 7);
  EXPECT_EQ(pz->Kontrahent().Name(), "Hurtownia Dębowa S.A.");
  EXPECT_EQ(pz->Kontrahent().CountryCode(), "PL");
  EXPECT_EQ(pz->Kontrahent().NIP(), "7740001454");
  auto wz = LoadStorDok(Conn(), Wz);
  // A line split over batches comes back as one row per batch with the stored negative quantities:
  // the 7 issued read as -5 and -2. The count is asserted first because the rows are indexed next.
  ASSERT_EQ(wz->Towary().Count(), 2);
  EXPECT_DOUBLE_EQ(wz->Towary()[0]->Ilosc(), -5);
  EXPECT_DOUBLE_EQ(wz->Towary()[1]->Ilosc(), -2);
  EXPECT_EQ(wz->Towary()[1]->TowID(), 5);
  EXPECT_EQ(wz->Towary()[1]->GetJM(1), "szt.");
  EXPECT_TRUE(wz->Towary()[1]->IsCenaBrutto());
  EXPECT_EQ(wz->Towary()[1]->Cena().Raw(), 123000);
  auto bo = LoadStorDok(Conn(), Bo);
  EXPECT_EQ(bo->Kontrahent().ID() > 0, false);
}

// The issuer as each stored form gives it: the name saved, none when it was
// saved empty, the adding user for a row saved before it was kept (NULL).
TEST_F(StorHist, IssuerIsTheOneSavedAndTheAdderOnlyForARowThatKeptNone)
{
  // A document saved without an issuer keeps an empty text, as Wz shows, so NULL has to be written
  // directly. The adder is user 1, named Jan Nowak in SetUp.
  Conn().ExecSQL(QString("update storedoc set wystawil = NULL where stordoc_id = %1").arg(Bo));
  const std::pair<qint64, const char *> cases[] = {
      {Pz, "Anna Wiśniewska"}, {Wz, ""}, {Bo, "Jan Nowak"}};
  for (const auto &[id, want] : cases)
    for (int pass = 0; pass < 2; ++pass)
      EXPECT_EQ(LoadStorDok(Conn(), id)->Wystawil(), QString(want)) << id;
}

// Registers a connection definition named "test" over a SQLite file; the test builds and reopens
// the database under that name.
class OlderStoreDocSqlite : public apptest::AppDbTest
{
protected:
  QString File = DataFolder + "/data/test.sqlite";
  void SetUp() override
  {
    AppDbTest::SetUp();
    QDir().mkpath(DataFolder + "/data");
    TDbConnDef d;
    d.Name = "test";
    d.SetParam("DriverID", "LocSQLiteDriver");
    d.SetParam("Database", File);
    d.SetParam("OpenMode", "CreateUTF16");
    Module->ConnDefs.Add(d);
  }
};

TEST_F(OlderStoreDocSqlite, OlderDocumentsReprintWithTheirAdder)
{
  // The last layout that kept no issuer.
  BuildAtVersion("test", 14);
  TDbConnection &c = Module->MainADConnection;
  // The callback is the upgrade step: reopening the database brings its layout from version 14 to
  // KAppDbVersion.
  storhistcases::ExpectOlderDocumentsReprintWithTheirAdder(c, [&] {
    Module->CloseDatabase(c);
    Module->OpenDatabase(c, "test");
    EXPECT_EQ(Version(), KAppDbVersion);
  });
  EXPECT_EQ(c.ExecSQLScalar("PRAGMA foreign_key_check").toString(), "");
}

} // namespace
