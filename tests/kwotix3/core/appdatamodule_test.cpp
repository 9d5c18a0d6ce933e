/*
 * Runs the application's data module against a database opened afresh for each fixture test, and
 * checks its dictionaries, goods, buyers, documents and numbering schemes. The tests call App and
 * then read the outcome back, often with plain SQL on the same connection, so that what was stored
 * is checked and not just what the datasets show. Failures are provoked by dropping a table, after
 * which the tests look at the error, the transaction or the rows left. The price and overdue rules
 * are static functions and are tested without a database.
 */
#include "appdbfixture.h"

#include "core/exception.h"
#include "core/usermessage.h"

using namespace apptest;

namespace {

// AppDbTest builds the modules but opens nothing; this class adds the open main connection and
// collects the error messages.
class AppDataModuleTest : public AppDbTest
{
protected:
  QStringList Errors;
  void SetUp() override
  {
    // The base must run first, since it creates Module. The hook is set before the startup, so a
    // message raised while the database opens lands in Errors.
    AppDbTest::SetUp();
    SetErrorMessageHook([this](const QString &t) { Errors << t; });
    Module->ADManagerOnStartup();
    // A fatal failure in SetUp keeps the test body from running on a closed connection.
    ASSERT_TRUE(C().Connected());
  }
  void TearDown() override
  {
    // The hook captures this fixture; left in place, a later message would write into a destroyed
    // object.
    SetErrorMessageHook(nullptr);
    AppDbTest::TearDown();
  }
  TDbConnection &C() { return Module->MainADConnection; }
  Currency M(const char *s) { return Currency::Parse(QString::fromLatin1(s)); }
};

TEST_F(AppDataModuleTest, StaticDatasetsOpenOnTheConnectionWithTheirMasters)
{
  // Without an open connection the call logs its start and opens nothing, yet it still binds the
  // tables to the main connection.
  Module->CloseDatabase(C());
  Log.clear();
  App->OpenStaticDatasets();
  EXPECT_EQ(Log, QStringList{"DataModule: OpenStaticDatasets started."});
  for (TDbDataset *d : App->StaticTables()) {
    EXPECT_FALSE(d->Active()) << d->Name.toStdString();
    EXPECT_EQ(d->Connection, &C());
  }
  Module->OpenDatabase(C(), Module->ConnDefs.Items()[0].Name);
  // Drops what opening the database logged, so that the next comparison sees the lines of
  // OpenStaticDatasets alone.
  Log.clear();
  App->OpenStaticDatasets();
  EXPECT_EQ(Log, (QStringList{"DataModule: OpenStaticDatasets started.",
                              "DataModule: OpenStaticDatasets: adtKontrahent",
                              "DataModule: OpenStaticDatasets finished."}));
  for (TDbDataset *d : App->StaticTables())
    EXPECT_TRUE(d->Active()) << d->Name.toStdString();
  EXPECT_EQ(App->adtVat.RecordCount(), 16);
  EXPECT_EQ(App->adtVat.Field("stawka").toDouble(), -4); // ordered by rate
  // Moving the master row is enough to change the detail rows: adtJML goes from 2 to 4 records
  // below with no call made on it.
  ASSERT_TRUE(App->adtJM.Locate("jm_id", 2));
  EXPECT_EQ(App->adtJML.RecordCount(), 2); // kg: RU and FR only
  App->adtJM.Locate("tekst", "TONA", true);
  EXPECT_EQ(App->adtJML.RecordCount(), 4);
  EXPECT_EQ(App->adtJML.Field("jezyk").toString(), "DE");
  App->adtFormaPlatn.Locate("forma_id", 2);
  EXPECT_EQ(App->adtFormaPlatnL.FieldAt(0, "tekst").toString(), "Überweisung");

  // A grid sees a table only while its data source is enabled.
  TDbDatasetModel model(&App->adtVat);
  // The table is open with 16 rows, but its data source is still disabled, so the model shows
  // none.
  EXPECT_EQ(model.rowCount(), 0);
  App->adtVat.DataSourceEnabled = true;
  model.Reset();
  EXPECT_EQ(model.rowCount(), 16);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Stawka");
  // Row 0 is the rate -4, first in the order by rate, and column 1 is its short name.
  EXPECT_EQ(model.data(model.index(0, 1)).toString(), "OO");

  // A table that cannot be opened closes them all.
  C().ExecSQL("drop table uwaga");
  EXPECT_THROW(App->OpenStaticDatasets(), EDatabaseError);
  EXPECT_TRUE(Log.contains("DataModule: OpenStaticDatasets failed."));
  // Tables that were opened before the failing one must be closed again too, so that no half-open
  // set is left.
  for (TDbDataset *d : App->StaticTables())
    EXPECT_FALSE(d->Active()) << d->Name.toStdString();
}

TEST_F(AppDataModuleTest, GoodsOfALineAreAddedOnceWithTheirPriceAndName)
{
  App->OpenStaticDatasets();
  TAppTowar known;
  // An id above 0 counts as already linked: nothing is inserted, although the goods table is
  // empty.
  known.TowID = 5;
  App->AddTowar(known, "PLN", 0);
  EXPECT_EQ(known.TowID, 5);
  EXPECT_EQ(Count(C(), "towar"), 0);

  TAppTowar t;
  t.Symbol = "S1";
  t.Nazwa1 = "Śruba M6";
  t.JM1 = "szt.";
  t.IsService = false;
  t.GTU = 6;
  t.Cena = M("12.3456");
  t.StawkaVat = M("0.23");
  // The new id is written back into t, which the price row and the copy below rely on.
  App->AddTowar(t, "PLN", 2);
  ASSERT_GT(t.TowID, 0);
  EXPECT_EQ(Count(C(), "towar"), 1);
  EXPECT_EQ(Count(C(), "tow_nazwa"), 0); // no second name
  EXPECT_EQ(C().ExecSQLScalar("select gtu from towar").toInt(), 6);
  // All four decimals of the price are kept.
  EXPECT_EQ(App->ToCurrency(C().ExecSQLScalar("select cena from tow_cena")), M("12.3456"));
  EXPECT_EQ(C().ExecSQLScalar("select towar_id from tow_cena").toLongLong(), t.TowID);

  TAppTowar de = t;
  // With the id back at -1 the copy is added as new goods; the language 2 stores its second name
  // under DE.
  de.TowID = -1;
  de.Nazwa2 = "Schraube M6";
  App->AddTowar(de, "EUR", 2);
  EXPECT_EQ(C().ExecSQLScalar("select jezyk || ':' || nazwa from tow_nazwa").toString(),
            "DE:Schraube M6");
  App->OpenTowarDatasetAndFilter("", de.TowID, -1);
  // Language 1 reads the name stored under DE through language 2; 4 has no name here and gives an
  // empty text.
  EXPECT_EQ(App->GetTowNazwaTranslation(1), "Schraube M6");
  EXPECT_EQ(App->GetTowNazwaTranslation(4), "");
  EXPECT_EQ(App->adtTowCena.RecordCount(), 1);
  // 12.3456 * 1.23 = 15.185088, rounded to 15.19.
  EXPECT_EQ(App->adtTowCena.Field("CBRUTTO").toString(), "15.19");
  EXPECT_EQ(App->adtTowCena.Field("VAT").toString(), "23%");
  EXPECT_TRUE(Errors.isEmpty());

  // A failure is reported, rolled back, and leaves the line unlinked.
  C().ExecSQL("drop table tow_cena");
  TAppTowar bad = t;
  bad.TowID = -1;
  App->AddTowar(bad, "PLN", 0);
  EXPECT_EQ(bad.TowID, -1);
  // The goods row is written together with its price: the count stays at the two added earlier, so
  // the failed one left no row behind.
  EXPECT_EQ(Count(C(), "towar"), 2);
  // Fatal, because Errors[0] below needs an entry.
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors[0].startsWith("Nie udało się dodać towaru „Śruba M6” do tabeli towarów. \r\n"))
      << Errors[0].toStdString();
}

TEST_F(AppDataModuleTest, TranslationsOfGoodsAreWrittenOnceALanguage)
{
  App->OpenStaticDatasets();
  C().ExecSQL("insert into towar (towar_id, nazwa) values (3, 'Młotek')");
  // Goods that do not exist raise an error. For existing goods a second text in the same language
  // replaces the first, and an empty text writes no row, which leaves one row after three calls.
  EXPECT_THROW(App->AddTowarTransl(99, "EN", "Hammer"), Exception);
  App->AddTowarTransl(3, "EN", "Hammer");
  App->AddTowarTransl(3, "EN", "Sledge");
  App->AddTowarTransl(3, "DE", "");
  EXPECT_EQ(Count(C(), "tow_nazwa"), 1);
  EXPECT_EQ(C().ExecSQLScalar("select nazwa from tow_nazwa").toString(), "Sledge");
  EXPECT_FALSE(App->qTowar.Active());
  EXPECT_EQ(App->GetJMTranslation("SZTUKA", 2), "Stück");
  // A unit without a text in the language and a unit not in the table both give an empty text and
  // no error.
  EXPECT_EQ(App->GetJMTranslation("kg", 4), "");
  EXPECT_EQ(App->GetJMTranslation("łokieć", 4), "");
  // The old entry shows that the list is replaced and not appended to; 11 is the number of seeded
  // currencies.
  QStringList wal{"stale"};
  App->GetAllWal(wal);
  EXPECT_EQ(wal.size(), 11);
  EXPECT_EQ(wal.first(), "BYR (Rubel białoruski)");
  EXPECT_EQ(wal.last(), "USD (Dolar amerykański)");
}

TEST_F(AppDataModuleTest, GoodsFilterFindsExactlyTheTextTyped)
{
  // Names chosen so that a wildcard or a quote taken literally gives another result: as a LIKE
  // pattern, 10% would also find "Śruba 100", and _ would find every name.
  for (const char *n : {"Śruba 10% rabatu", "Śruba 100", "Klucz O'Brien", "Mutter_x", "Mutterax"})
    C().ExecSQL("insert into towar (nazwa) values (:n)", {{"n", QString::fromUtf8(n)}});
  C().ExecSQL("insert into towar (nazwa, pkwiu) values ('Inne', '25.94.11')");
  auto found = [this](const QString &text) {
    App->OpenTowarDatasetAndFilter(text, -1, -1);
    QStringList names;
    for (int i = 0; i < App->qTowar.RecordCount(); ++i)
      names << App->qTowar.FieldAt(i, "nazwa").toString();
    return names.join('|');
  };
  EXPECT_EQ(found("10%"), "Śruba 10% rabatu");
  EXPECT_EQ(found("o'b"), "Klucz O'Brien");
  EXPECT_EQ(found("_"), "Mutter_x");
  // Case is ignored for Ś too, which SQLite's built-in LIKE does for ASCII letters alone.
  EXPECT_EQ(found("śRUBA"), "Śruba 10% rabatu|Śruba 100");
  // The filter looks into pkwiu as well: 25.94.11 contains 94.1.
  EXPECT_EQ(found("94.1"), "Inne");
  // Six rows joined by | give five separators.
  EXPECT_EQ(found("").count('|'), 5);
  EXPECT_TRUE(App->qTowar.DataSourceEnabled);
  EXPECT_TRUE(App->qTowar.HasField("_quantity"));
}

TEST_F(AppDataModuleTest, BuyersAreAddedOrUpdatedByTheirId)
{
  App->OpenStaticDatasets();
  TAppKontrahent k;
  k.ID = 42; // gone from the table
  k.Name = "Firma 'Ala' sp. j.";
  k.Address = "ul. Krótka 2";
  k.CountryCode = "PL";
  k.NIP = "5260250274";
  k.Rabat = M("2.5");
  // The id 42 is not in the table, so the buyer is inserted under a new id. The symbol is filled
  // from the name, quotes included.
  const qint64 id = App->AddKontrahent(k);
  EXPECT_GT(id, 0);
  EXPECT_NE(id, 42);
  EXPECT_EQ(
      C().ExecSQLScalar("select symbol from kontrahent where kontr_id=:i", {{"i", id}}).toString(),
      "Firma 'Ala' sp. j.");
  EXPECT_EQ(C().ExecSQLScalar("select data from kontrahent").toDate(), QDate::currentDate());
  k.Address = "ul. Nowa 1";
  k.Name = "Firma Ala";
  EXPECT_EQ(App->AddKontrahent(k), id);
  // The second call updates the same row: the address changes, while the symbol keeps the first
  // name.
  EXPECT_EQ(C().ExecSQLScalar("select adres || '/' || symbol from kontrahent").toString(),
            "ul. Nowa 1/Firma 'Ala' sp. j.");
  TAppKontrahent empty;
  empty.Name = "Bez adresu";
  // A buyer without an address is refused with -1 and no row is written.
  EXPECT_EQ(App->AddKontrahent(empty), -1);
  EXPECT_EQ(Count(C(), "kontrahent"), 1);
  App->SetKontrahentEmail(id, "biuro@example.pl");
  EXPECT_EQ(App->GetKontrahentEmail(id), "biuro@example.pl");
  EXPECT_EQ(App->GetKontrahentEmail(0), "");
  EXPECT_EQ(App->GetKontrahentEmail(999), "");
}

TEST_F(AppDataModuleTest, GoodsGroupLinkIsMadeOnceAndAFailureIsReported)
{
  C().ExecSQL("insert into towar (towar_id, symbol, nazwa) values (7, 'T7', 'Farba')");
  App->LinkTowarToGroup(7, 3);
  App->LinkTowarToGroup(7, 3);
  EXPECT_EQ(Count(C(), "towar_towgrupa"), 1);
  // Never a link to goods that do not exist (the id 0 of a row not read).
  for (qint64 missing : {0, 8}) {
    // Caught by hand, because the message must carry the id that was asked for.
    try {
      App->LinkTowarToGroup(missing, 3);
      ADD_FAILURE() << missing;
    } catch (const Exception &e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Nie udało się przypisać towaru do grupy towarowej. W "
                                            "tabeli towarów nie ma towaru o ID %1.")
                                 .arg(missing));
    }
  }
  EXPECT_EQ(Count(C(), "towar_towgrupa"), 1);
  EXPECT_FALSE(C().InTransaction());
  C().ExecSQL("drop table towar_towgrupa");
  EXPECT_THROW(App->LinkTowarToGroup(7, 3), Exception);
  // A failure inside the write must end its transaction, or later statements would join it.
  EXPECT_FALSE(C().InTransaction());
}

TEST_F(AppDataModuleTest, DocumentsAreFoundByNumberAndShowTheirComputedFields)
{
  App->OpenStaticDatasets();
  C().ExecSQL("insert into kontrahent (kontr_id, symbol, nazwa, adres, nip) values (4, 'K', "
              "'Kupiec', 'A', '123')");
  C().ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, termin, kontr_id, jezyk, "
              "pozdozapl, guid) values (501, 'F1/26', 202601, '2026-01-10', 4, 3, 10, '{a}')");
  C().ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, termin, jezyk, pozdozapl, "
              "guid) values (501, 'F2/26', 202601, '2020-01-10', 9, 0, '{b}')");
  // The buyer was inserted by plain SQL after adtKontrahent was opened, so the table is read again
  // before the buyer's name is looked up.
  App->adtKontrahent.Refresh();
  EXPECT_TRUE(App->DokumentExists({{"numer", "F1/26", "="}}));
  // The quote inside the value is compared as text and does not change the condition.
  EXPECT_FALSE(App->DokumentExists({{"numer", "F1/26' or '1'='1", "="}}));
  EXPECT_TRUE(App->DokumentExists({{"guid", "{b}", "="}}));
  // DokumentExists leaves qDokument on the document it found, so these fields belong to {b}; its
  // language 9 has no name.
  EXPECT_EQ(App->qDokument.Field("C_jezyk_s").toString(), "");
  EXPECT_TRUE(App->qDokument.Field("C_poterminie").isNull()); // fully paid
  ASSERT_TRUE(App->DokumentExists({{"numer", "F1/26", "="}}));
  EXPECT_EQ(App->qDokument.Field("C_dok_typ_s").toString(), "Faktura VAT");
  EXPECT_EQ(App->qDokument.Field("C_jezyk_s").toString(), "Polski - Angielski");
  EXPECT_EQ(App->qDokument.Field("L_kontr_nazwa").toString(), "Kupiec");
  EXPECT_GT(App->qDokument.Field("C_poterminie").toLongLong(), 300);
}

TEST(AppDataModuleRules, OverdueDaysAndPricesFollowTheRules)
{
  // Noon puts every difference on a half day, and ties go to the even number: 9.5 gives 10 but 8.5
  // gives 8. A result of 0 days is reported as null, like a paid or undated document.
  const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
  EXPECT_EQ(TAppDataModule::DaysOverdue("2026-03-01", "5.00", now).toLongLong(), 10); // 9.5
  EXPECT_EQ(TAppDataModule::DaysOverdue("2026-03-02", "5.00", now).toLongLong(), 8);  // 8.5
  EXPECT_TRUE(TAppDataModule::DaysOverdue("2026-03-10", "5.00", now).isNull());       // 0.5 -> 0
  EXPECT_TRUE(TAppDataModule::DaysOverdue("2026-03-01", "0", now).isNull());
  EXPECT_TRUE(TAppDataModule::DaysOverdue(QVariant(), "5", now).isNull());
  // A negative rate is a marker and adds no tax. A price converted with it is still rounded to two
  // places, 10.005 to 10.01, while a price already of the wanted kind comes back untouched.
  const Currency r23 = Currency::Parse(u"0.23"), zw = Currency::Parse(u"-1");
  EXPECT_EQ(TAppDataModule::CenaBrutto(Currency::Parse(u"100"), false, r23).ToString(), "123");
  EXPECT_EQ(TAppDataModule::CenaNetto(Currency::Parse(u"123"), true, r23).ToString(), "100");
  EXPECT_EQ(TAppDataModule::CenaNetto(Currency::Parse(u"10"), true, r23).ToString(), "8.13");
  EXPECT_EQ(TAppDataModule::CenaBrutto(Currency::Parse(u"10.005"), false, zw).ToString(), "10.01");
  EXPECT_EQ(TAppDataModule::CenaBrutto(Currency::Parse(u"10.005"), true, zw).ToString(), "10.005");
  EXPECT_EQ(TAppDataModule::CenaNetto(Currency::Parse(u"10.005"), true, zw).ToString(), "10.01");
  EXPECT_EQ(TAppDataModule::LangCode(2), "DE");
  EXPECT_EQ(TAppDataModule::LangCode(5), "FR");
  EXPECT_EQ(TAppDataModule::LangCode(7), "");
}

TEST_F(AppDataModuleTest, EmptySchemeSymbolsAreFilledOnTheDataset)
{
  C().ExecSQL("insert into numer (dok_typ, prefix, numer, size, reset_month, reset_year) values "
              "(11, 'R', 1, 4, 0, 0)");
  C().ExecSQL("insert into numer (symbol, dok_typ, prefix, numer, size, reset_month, reset_year) "
              "values ('Moja', 0, 'M', 1, 4, 0, 0)");
  App->OpenStaticDatasets();
  // Works on the current row of the dataset, hence the Next before the second call; a scheme that
  // has a symbol keeps it.
  App->AutoUpdateEmptySymbolInTableRowNumer(App->adtNumer);
  App->adtNumer.Next();
  App->AutoUpdateEmptySymbolInTableRowNumer(App->adtNumer);
  EXPECT_EQ(C().ExecSQLScalar("select symbol from numer where num_id=1").toString(),
            "Rachunek (bez VAT)");
  EXPECT_EQ(C().ExecSQLScalar("select symbol from numer where num_id=2").toString(), "Moja");
  // The new symbol must be in the open dataset as well as in the table read by SQL above.
  App->adtNumer.First();
  EXPECT_EQ(App->adtNumer.Field("symbol").toString(), "Rachunek (bez VAT)");
  // Prefix "R", counter 1 in a field of 4, no reset: the next number by hand.
  EXPECT_EQ(App->adtNumer.Field("C_przyklad").toString(), "R0001");
  EXPECT_EQ(App->adtNumer.Field("C_tymczasowy").toString(), "R0001");
  App->adtNumer.Next();
  EXPECT_EQ(App->adtNumer.Field("C_przyklad").toString(), "M0001");
}

} // namespace
