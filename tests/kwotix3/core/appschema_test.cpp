#include "appdbfixture.h"
#include "core/currency.h"
#include "guidindexcases.h"
#include "platform/dbdataset.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

using namespace apptest;

namespace {

TDbConnDef SqliteDef(const QString &name, const QString &file)
{
  TDbConnDef d;
  d.Name = name;
  d.SetParam("DriverID", "LocSQLiteDriver");
  d.SetParam("Database", file);
  d.SetParam("OpenMode", "CreateUTF16");
  return d;
}

class AppSchemaSqlite : public AppDbTest
{
protected:
  QString File = DataFolder + "/data/test.sqlite";
  void SetUp() override
  {
    AppDbTest::SetUp();
    QDir().mkpath(DataFolder + "/data");
    Module->ConnDefs.Add(SqliteDef("test", File));
  }
  void Reopen()
  {
    Module->CloseDatabase(Module->MainADConnection);
    Module->OpenDatabase(Module->MainADConnection, "test");
  }
  int BackupFiles()
  {
    return int(QDir(DataFolder + "/data/kopie_zap").entryList(QDir::Files).size());
  }
};

TEST_F(AppSchemaSqlite, FirstStartMakesEveryTableInTheCurrentLayoutWithItsSeedRows)
{
  Module->MakeBackupDetails = nullptr; // the manager's own copy, were one made
  Module->ADManagerOnStartup();
  TDbConnection &c = Module->MainADConnection;
  ASSERT_TRUE(c.Connected());
  EXPECT_EQ(c.ConnDef().Database(), DataFolder + "/data/kwotix3.sqlite");
  EXPECT_EQ(Version(), KAppDbVersion);
  const QStringList tables = c.GetTableNames();
  for (const QString &t : AppTableNames())
    EXPECT_TRUE(tables.contains(t)) << t.toStdString();
  EXPECT_FALSE(tables.contains("kwotix_temp_table"));
  ExpectCurrentLayout(c, 0);
  ExpectSeedRows(c);
  // The column that refuses NULL only on the server.
  EXPECT_NO_THROW(c.ExecSQL("insert into payment (paymenttype_id, user_id, doc_id, added, "
                            "amount, currency) values (1, 1, 1, '2026-01-01', 1, NULL)"));
  // A new database has nothing to back up; it is vacuumed once.
  EXPECT_EQ(QDir(DataFolder + "/data/kopie_zap").exists(), false);
  EXPECT_EQ(Log.filter("VACUUM finished.").size(), 1);
  EXPECT_EQ(Log.filter(QString("AppDataUpdater: Update %1 done.").arg(KAppDbVersion)).size(), 1);
  // The second pass and a later opening find nothing to do.
  Log.clear();
  Module->CloseDatabase(c);
  Module->ConnDefs.Add(SqliteDef("default", DataFolder + "/data/kwotix3.sqlite"));
  Module->OpenDatabase(c, "default");
  EXPECT_TRUE(Log.isEmpty()) << Log.join('\n').toStdString();
  EXPECT_EQ(Count(c, "vat"), 16);
}

TEST_F(AppSchemaSqlite, MissingTablesAreCreatedWithTheirSeedRowsAndOthersKept)
{
  TDbConnection &c = Module->MainADConnection;
  Module->OpenDatabase(c, "test");
  c.ExecSQL("insert into uwaga (tekst, typ) values ('Zapłacono gotówką', 1)");
  c.ExecSQL("delete from jm where jm_id = 5");
  c.ExecSQL("drop table vat");
  c.ExecSQL("drop table ksef_invoices");
  Reopen();
  EXPECT_EQ(Count(c, "vat"), 10); // the create seed only: the version is current
  EXPECT_EQ(Count(c, "uwaga"), 1);
  EXPECT_EQ(Count(c, "jm"), 4);
  EXPECT_EQ(Describe(ActualColumns(c, "ksef_invoices")), Describe(ExpectedLayout(0).last().second));
  EXPECT_EQ(BackupFiles(), 0);
}

TEST_F(AppSchemaSqlite, Version0DatabaseIsUpgradedWithItsRowsAfterABackup)
{
  BuildAtVersion("test", 0);
  TDbConnection &c = Module->MainADConnection;
  QByteArray body =
      qCompress(QByteArray("<KwotixDokument typ=\"501\">\0\x01\xff</KwotixDokument>", 45));
  InsertVersion0Rows(c, body);
  Module->CloseDatabase(c);
  Log.clear();
  Module->OpenDatabase(c, "test");
  EXPECT_EQ(Version(), KAppDbVersion);
  EXPECT_EQ(Backups, 1);
  ExpectCurrentLayout(c, 0);
  ExpectVersion0RowsKept(c, body);
  // The indexes stand as the create script and the steps leave them, with
  // the GUIDs' case-blind one.
  EXPECT_EQ(c.ExecSQLScalar("select count(*) from sqlite_master where type='index' and "
                            "tbl_name='dokument' and name like 'dok_%'")
                .toInt(),
            9);
  EXPECT_EQ(c.ExecSQLScalar("select count(*) from sqlite_master where name='numer_symbol'").toInt(),
            1);
  EXPECT_EQ(Log.filter(QRegularExpression("^AppDataUpdater: Update \\d+ done\\.$")).size(),
            KAppDbVersion);
  EXPECT_EQ(Log.filter("Update_8: foreign_keys=").size(), 4);
  EXPECT_EQ(c.ExecSQLScalar("PRAGMA integrity_check").toString(), "ok");
}

TEST_F(AppSchemaSqlite, Version9DatabaseRunsTheLastStepsOnlyAndMovesTheBodies)
{
  BuildAtVersion("test", 9);
  TDbConnection &c = Module->MainADConnection;
  c.ExecSQL("insert into dokument (user_id, dok_typ, numer, num_rok_mies, datawyst, fileblob, "
            "guid) values (3, 501, 'F1', 202601, '2026-01-10', x'00ff10', '{g1}')");
  c.ExecSQL("insert into dokument (user_id, dok_typ, numer, num_rok_mies, datawyst, fileblob, "
            "guid) values (3, 501, 'F2', 202601, '2026-01-11', NULL, '{g2}')");
  Module->CloseDatabase(c);
  Log.clear();
  Module->OpenDatabase(c, "test");
  EXPECT_EQ(Version(), KAppDbVersion);
  EXPECT_EQ(Log.filter("Begin update").join(","),
            "AppDataUpdater: Begin update 10.,AppDataUpdater: Begin update 11.,AppDataUpdater: "
            "Begin update 12.,AppDataUpdater: Begin update 13.,AppDataUpdater: Begin update "
            "14.,AppDataUpdater: Begin update 15.");
  EXPECT_EQ(c.ExecSQLScalar("select fileblob from dokblob b join dokument d on "
                            "d.dok_id=b.dok_id where d.guid='{g1}'")
                .toByteArray(),
            QByteArray("\x00\xff\x10", 3));
  EXPECT_EQ(Count(c, "dokblob"), 2);
  EXPECT_EQ(c.ExecSQLScalar("select user_id from dokument where guid='{g2}'").toInt(), 3);
  ExpectCurrentLayout(c, 0);
}

TEST_F(AppSchemaSqlite, KsefDateWrittenUnderVersion10SurvivesTheLaterSteps)
{
  BuildAtVersion("test", 10);
  TDbConnection &c = Module->MainADConnection;
  c.ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, guid, ksef_nr, ksef_invdate) "
            "values (501, 'F1', 202601, '{g}', '5260250274-20260110-0123456789AB-01', "
            "'2026-01-10')");
  Module->CloseDatabase(c);
  Module->OpenDatabase(c, "test");
  EXPECT_EQ(c.ExecSQLScalar("select ksef_invdate from dokument").toDate(), QDate(2026, 1, 10));
  EXPECT_EQ(c.ExecSQLScalar("select ksef_nr from dokument").toString(),
            "5260250274-20260110-0123456789AB-01");
  EXPECT_TRUE(c.ExecSQLScalar("select status_code from dokument").isNull());
}

TEST_F(AppSchemaSqlite, FailingStepRollsBackItselfAndTheNextOpeningGoesOn)
{
  BuildAtVersion("test", 0);
  TDbConnection &c = Module->MainADConnection;
  InsertVersion0Rows(c, "body");
  Module->CloseDatabase(c);
  App->OnUpdateStatement = [](const QString &sql) {
    if (sql.startsWith("INSERT INTO kontrahent"))
      throw EDatabaseError("disk on fire");
  };
  try {
    Module->OpenDatabase(c, "test");
    FAIL() << "the opening went through";
  } catch (const EDatabaseError &e) {
    EXPECT_TRUE(e.Message().contains(QString("Nie udało się zmodyfikować struktur bazy danych "
                                             "do wersji: %1. Treść błędu:\r\nNie udało się "
                                             "wykonać aktualizacji nr 6: disk on fire")
                                         .arg(KAppDbVersion)))
        << e.Message().toStdString();
    // No name of the program's own routines before the Polish text.
    EXPECT_FALSE(e.Message().contains("Callback")) << e.Message().toStdString();
  }
  EXPECT_FALSE(c.Connected());
  EXPECT_TRUE(Log.contains("AppDataUpdater: Update 6 failed. disk on fire"));
  {
    TDbConnection raw("raw");
    raw.SetConnDef(SqliteDef("raw", File));
    raw.Open();
    // Steps 1 to 5 stay; step 6 left the contractors as they were.
    EXPECT_EQ(raw.ExecSQLScalar("select count(*) from vat where stawka = -4").toInt(), 1);
    EXPECT_FALSE(raw.GetTableNames().contains("kwotix_temp_table"));
    EXPECT_EQ(raw.GetColumns("kontrahent").size(), 15);
    EXPECT_EQ(raw.ExecSQLScalar("select count(*) from kontrahent").toInt(), 1);
  }
  App->OnUpdateStatement = nullptr;
  Log.clear();
  Module->OpenDatabase(c, "test");
  EXPECT_EQ(Version(), KAppDbVersion);
  EXPECT_TRUE(Log.contains("AppDataUpdater: Begin update 6."));
  EXPECT_FALSE(Log.contains("AppDataUpdater: Begin update 5."));
  ExpectVersion0RowsKept(c, "body");
}

TEST_F(AppSchemaSqlite, WarehouseNumbersGetUniqueIndexesUnlessTheyAlreadyHoldDuplicates)
{
  TDbConnection &c = Module->MainADConnection;
  Module->OpenDatabase(c, "test");
  auto indexes = [&] {
    return c
        .ExecSQLScalar("select group_concat(name, ' ') from (select name from sqlite_master "
                       "where type = 'index' and name in ('storedocnum_counter', "
                       "'storedoc_number') order by name)")
        .toString();
  };
  EXPECT_EQ(indexes(), "storedoc_number storedocnum_counter");
  c.ExecSQL("insert into storage (symbol, name, added_by) values ('MAG', 'Główny', 1)");
  c.ExecSQL(
      "insert into storedocnum (stor_id, stordoc_type, rok_mies, num) values (1, 1, 2026, 1)");
  EXPECT_THROW(c.ExecSQL("insert into storedocnum (stor_id, stordoc_type, rok_mies, num) values "
                         "(1, 1, 2026, 5)"),
               EDatabaseError);
  // An older database: no indexes, and two counters of one store, type and year.
  c.ExecSQL("drop index storedocnum_counter");
  c.ExecSQL("drop index storedoc_number");
  c.ExecSQL(
      "insert into storedocnum (stor_id, stordoc_type, rok_mies, num) values (1, 1, 2026, 4)");
  c.ExecSQL(
      "insert into storedocnum (stor_id, stordoc_type, rok_mies, num) values (1, 2, 2026, 1)");
  c.ExecSQL("insert into storedoc (stor_id, numer, num_num, num_rok_mies, stordoc_type, "
            "datawyst, currency, added_by) values (1, 'PZ/0001/MAG/02/2026', 1, 2026, 1, "
            "'2026-02-10', 'PLN', 1)");
  Log.clear();
  Reopen();
  // Each pass of the opening says what it left out; the index is added once.
  EXPECT_TRUE(Log.contains("AppDataUpdater: Unique index storedocnum_counter on storedocnum "
                           "(stor_id, stordoc_type, rok_mies) left out: 1 duplicated values."))
      << Log.join('\n').toStdString();
  EXPECT_EQ(Log.filter("added.").size(), 1);
  EXPECT_TRUE(Log.contains("AppDataUpdater: Unique index storedoc_number on storedoc (stor_id, "
                           "stordoc_type, num_rok_mies, num_num) added."));
  EXPECT_EQ(indexes(), "storedoc_number");
  EXPECT_EQ(Count(c, "storedocnum"), 3);
  EXPECT_EQ(Version(), KAppDbVersion);
  EXPECT_EQ(Backups, 0);
  EXPECT_THROW(c.ExecSQL("insert into storedoc (stor_id, numer, num_num, num_rok_mies, "
                         "stordoc_type, datawyst, currency, added_by) values (1, 'PZ/0001/MAG/"
                         "03/2026', 1, 2026, 1, '2026-03-01', 'PLN', 1)"),
               EDatabaseError);
  // Once the duplicate is gone, the next opening adds the counter's index.
  c.ExecSQL("delete from storedocnum where num = 4");
  Log.clear();
  Reopen();
  EXPECT_EQ(Log, QStringList({"AppDataUpdater: Unique index storedocnum_counter on storedocnum "
                              "(stor_id, stordoc_type, rok_mies) added."}));
  EXPECT_EQ(indexes(), "storedoc_number storedocnum_counter");
}

// A version-13 database whose older rows hold one GUID on three documents
// opens: the GUIDs get an index that is not unique, the log names them and
// the user is told what to do; once they differ, the index is unique again.
TEST_F(AppSchemaSqlite, DocumentsSharingAGuidKeepAnOlderDatabaseOpenable)
{
  BuildAtVersion("test", 13);
  TDbConnection &c = Module->MainADConnection;
  QStringList shown;
  Module->ShowMessageCallback = [&shown](const QString &m, TMsgDlgType) { shown << m; };
  guidindex::ExpectSharedGuidsKeepTheDatabaseOpenable(
      c, true,
      [&] {
        Module->CloseDatabase(c);
        Module->OpenDatabase(c, "test");
      },
      Log, shown, [this] { return Version(); });
}

// Four programs opening a database of 40 000 documents without its indexes
// at once: every one opens.
TEST_F(AppSchemaSqlite, ProgramsRepairingMissingIndexesTogetherAllOpen)
{
  TDbConnection &c = Module->MainADConnection;
  Module->OpenDatabase(c, "test");
  guidindex::ExpectProgramsRepairingTogetherAllOpen(c, true, [this](int p) {
    auto b = std::make_unique<TDbConnection>(QString("program%1").arg(p));
    b->SetConnDef(SqliteDef(QString("program%1").arg(p), File));
    b->Open();
    return b;
  });
}

// Links an older window stored for goods id 0, and for goods deleted since,
// are removed at the next opening; every other link stays; a second opening
// finds nothing to remove.
TEST_F(AppSchemaSqlite, GoodsGroupLinksToGoodsThatDoNotExistAreRemovedAtOpening)
{
  TDbConnection &c = Module->MainADConnection;
  Module->OpenDatabase(c, "test");
  c.ExecSQL("insert into towar (towar_id, symbol, nazwa) values (5, 'T5', 'Śruba'), "
            "(6, 'T6', 'Pręt')");
  c.ExecSQL("insert into towgrupa (towgr_id, rootgr_id, nazwa) values (1, 0, 'A'), (3, 0, 'B')");
  c.ExecSQL("insert into towar_towgrupa (towgr_id, towar_id) values (1, 0), (3, 0), (1, 5), "
            "(3, 6), (3, 77)");
  Log.clear();
  Reopen();
  EXPECT_TRUE(Log.contains("AppDataUpdater: 3 goods-group links to goods that do not exist "
                           "removed."))
      << Log.join('\n').toStdString();
  EXPECT_EQ(c.ExecSQLScalar("select group_concat(l, ' ') from (select towgr_id || '-' || towar_id "
                            "as l from towar_towgrupa order by towgr_id, towar_id)")
                .toString(),
            "1-5 3-6");
  EXPECT_EQ(Version(), KAppDbVersion);
  Log.clear();
  Reopen();
  EXPECT_TRUE(Log.filter("goods-group").isEmpty()) << Log.join('\n').toStdString();
  EXPECT_EQ(Count(c, "towar_towgrupa"), 2);
}

// A database made while the SQLite script gave payments twelve digits opens
// as it is and takes the amounts the server's fourteen hold, as a new one.
TEST_F(AppSchemaSqlite, PaymentsOfAnOlderDatabaseTakeTheWholeAmountDue)
{
  TDbConnection &c = Module->MainADConnection;
  Module->OpenDatabase(c, "test");
  c.ExecSQL("drop table payment");
  c.ExecSQL("create table payment (paym_id INTEGER PRIMARY KEY AUTOINCREMENT, paymenttype_id "
            "INTEGER NOT NULL, user_id INTEGER NOT NULL, doc_id INTEGER NOT NULL, order_id "
            "INTEGER NULL, kontr_id INTEGER NULL, added DATETIME NOT NULL, amount NUMERIC(12,4) "
            "NOT NULL, currency CHAR(3) NULL, confirmed DATETIME NULL, confirmed_by INTEGER "
            "NULL, comments WTEXT NULL COLLATE UTF16NoCase)");
  for (int pass = 0; pass < 2; ++pass) {
    Reopen();
    ASSERT_TRUE(c.Connected());
    c.ExecSQL("delete from payment");
    for (const char *amount : {"9999999999.9999", "-9999999999.9999", "10000000000"}) {
      SCOPED_TRACE(amount);
      TDbDataset ds;
      ds.Connection = &c;
      ds.TableName = "payment";
      ds.KeyFields = {"paym_id"};
      ds.Open();
      ds.Append();
      ds.SetField("paymenttype_id", 1);
      ds.SetField("user_id", 1);
      ds.SetField("doc_id", 7);
      ds.SetField("added", QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
      ds.SetField("currency", "PLN");
      ds.SetField("amount", QString(amount));
      if (QString(amount) == "10000000000") {
        QString refused;
        try {
          ds.Post();
        } catch (const std::exception &e) {
          refused = QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(refused.startsWith("Liczba w polu")) << refused.toStdString();
        EXPECT_TRUE(refused.endsWith("od -9 999 999 999,9999 do 9 999 999 999,9999."))
            << refused.toStdString();
        ds.Cancel();
        continue;
      }
      ds.Post();
      EXPECT_EQ(
          Currency::Parse(
              c.ExecSQLScalar(QString("select amount from payment where amount = %1").arg(amount))
                  .toString()),
          Currency::Parse(QString(amount)));
    }
    EXPECT_EQ(Count(c, "payment"), 2);
  }
}

TEST_F(AppSchemaSqlite, DatabaseOfANewerProgramIsRefusedAndLeftAsItIs)
{
  TDbConnection &c = Module->MainADConnection;
  Module->OpenDatabase(c, "test");
  Settings->DbMain()->SetInteger("AppDbVersion", KAppDbVersion + 1);
  Settings->DbMain()->Save();
  c.ExecSQL("drop table uwaga");
  const int vat = Count(c, "vat");
  Module->CloseDatabase(c);
  try {
    Module->OpenDatabase(c, "test");
    FAIL() << "a newer database was opened";
  } catch (const EDatabaseError &e) {
    EXPECT_TRUE(e.Message().contains("Aktualna baza danych została utworzona przez aplikację w "
                                     "nowszej wersji."))
        << e.Message().toStdString();
  }
  EXPECT_FALSE(c.Connected());
  TDbConnection raw("raw");
  raw.SetConnDef(SqliteDef("raw", File));
  raw.Open();
  EXPECT_FALSE(raw.GetTableNames().contains("uwaga"));
  EXPECT_EQ(raw.ExecSQLScalar("select count(*) from vat").toInt(), vat);
  EXPECT_EQ(BackupFiles(), 0);
  EXPECT_EQ(Backups, 0);
}

// Each script's DECIMAL/NUMERIC(p,s) columns, "table.column" to "p,s".
QMap<QString, QString> DecimalColumns(const QString &script)
{
  QFile f(script);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << script.toStdString();
  static const QRegularExpression table(
      R"(^\s*CREATE\s+TABLE\s+(?:IF\s+NOT\s+EXISTS\s+)?`?(\w+)`?)",
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression column(
      R"(^\s*`?(\w+)`?\s+(?:DECIMAL|NUMERIC)\s*\(\s*(\d+)\s*,\s*(\d+)\s*\))",
      QRegularExpression::CaseInsensitiveOption);
  QMap<QString, QString> r;
  QString current;
  for (const QString &line : QString::fromUtf8(f.readAll()).split('\n')) {
    if (const auto m = table.match(line); m.hasMatch())
      current = m.captured(1).toLower();
    else if (const auto c = column.match(line); c.hasMatch() && !current.isEmpty())
      r.insert(current + '.' + c.captured(1).toLower(), c.captured(2) + ',' + c.captured(3));
  }
  return r;
}

// A column declared with its digits on both engines declares the same ones
// (the server's are the bounds every value is checked against).
TEST(AppSchemaScripts, DecimalColumnsHaveTheSameDigitsOnBothEngines)
{
  const QMap<QString, QString> lite = DecimalColumns(kwschema::CreateSqlite),
                               my = DecimalColumns(kwschema::CreateMysql);
  ASSERT_TRUE(lite.contains("payment.amount"));
  for (auto it = lite.cbegin(); it != lite.cend(); ++it)
    if (my.contains(it.key())) {
      EXPECT_EQ(it.value(), my.value(it.key())) << it.key().toStdString();
    }
  EXPECT_EQ(lite.value("payment.amount"), "14,4");
}

TEST(AppSchemaScripts, EveryTableHasASectionOnBothEnginesInCreationOrder)
{
  TAppDataModule m;
  for (TDbScript *s : {&m.scrCreate, &m.scrCreateMysql, &m.scrCreateAll}) {
    QStringList names;
    for (const TDbScriptSection &sec : s->Sections)
      names << sec.Name;
    EXPECT_EQ(names, QStringList{"MAIN"} + AppTableNames()) << s->Name.toStdString();
  }
  QStringList upd;
  for (const TDbScriptSection &sec : m.scrUpdate.Sections)
    upd << sec.Name;
  EXPECT_EQ(upd, (QStringList{"MAIN", "U10_dokument", "U11_dokument", "U13_bank", "U14_dokument",
                              "U15_storedoc"}));
  EXPECT_THROW(m.CreateScriptFor("Oracle"), EDatabaseError);
  EXPECT_EQ(&m.CreateScriptFor("IB"), &m.scrCreate);
}

} // namespace

// A stock a 4-byte FLOAT held is taken over as the decimal it was typed as:
// the float's own value when it has at most four decimals, else the shortest
// decimal of at most four places that reads back as the same float, else the
// float's shortest form; a value that is no float, written as a double,
// stays as it is.
TEST(AppSchemaScripts, StockValuesOfAFloatColumnAreTakenOverAsTyped)
{
  const struct
  {
    double Stored, Kept;
  } cases[] = {
      // Held exactly with at most four decimals: kept, though a shorter
      // decimal (1048576.2, 150000.12, 20000.062) reads back as the same.
      {1048576.25, 1048576.25},
      {150000.125, 150000.125},
      {20000.0625, 20000.0625},   // four decimals: the last kept
      {262144.0625, 262144.0625}, // the same, 262144.06 reads back too
      {262144.03125, 262144.03},  // five decimals: the shortest that reads back
      {-2.5, -2.5},
      {0.03125, 0.03125},              // five, and no shorter one reads back
      {1.0000000116860974e-07, 1e-07}, // float(1e-7): none of four places does
      {339999995214436424907732413799364296704.0, 339999995214436424907732413799364296704.0},
      {12345.677734375, 12345.678},    // float(12345.678)
      {0.10000000149011612, 0.1},      // float(0.1)
      {1.1234568357467651, 1.1234568}, // float(1.123456789): a float keeps seven digits
      {99999.203125, 99999.2},         // float(99999.2)
      {100000, 100000},                // exact in both
      {-0.013000000268220901, -0.013}, // float(-0.013)
      {1.123456789, 1.123456789},      // a double written since
      {0.1, 0.1},                      // the same
      {12345.678, 12345.678},          // the same, and taken over already
      {1e300, 1e300},                  // past what a float holds
  };
  for (const auto &c : cases)
    EXPECT_EQ(TAppDataUpdater::StockValueAsTyped(c.Stored), c.Kept) << c.Stored;
}
