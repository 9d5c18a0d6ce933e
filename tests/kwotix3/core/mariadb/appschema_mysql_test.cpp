/*
 * Checks how opening a MariaDB database through the application module creates, upgrades and
 * repairs its schema. A typical test puts the database into an older, damaged or half-changed
 * state, closes it, opens it again and then reads information_schema and the rows. Version steps
 * run according to the stored version number, while the repairs of columns, indexes and links
 * happen at an opening of a current database too and must leave that number alone. The tests share
 * the fixture's connection, its log and its backup counter, so the log is cleared just before an
 * opening whose lines are counted. Tests of concurrent programs give each one a connection of its
 * own.
 */
#include "core/appdataupdater.h"
#include "core/columnbounds.h"
#include "kwotix3/core/appdbmysqlfixture.h"
#include "kwotix3/core/guidindexcases.h"
#include "support/atonce.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>
#include <vector>

using namespace apptest;

namespace {

class AppSchemaMySql : public AppDbMySqlTest
{
protected:
  // information_schema covers every database on the server, so the query is limited to DATABASE(),
  // the one this connection uses. The answer is the bare type name, such as "varchar", without a
  // length.
  QString DataType(const QString &table, const QString &column)
  {
    return C()
        .ExecSQLScalar("select DATA_TYPE from information_schema.COLUMNS where "
                       "TABLE_SCHEMA=DATABASE() and TABLE_NAME=:t and COLUMN_NAME=:c",
                       {{"t", table}, {"c", column}})
        .toString();
  }
};

TEST_F(AppSchemaMySql, NewDatabaseHasEveryTableInTheCurrentLayoutWithItsSeedRows)
{
  Module->OpenDatabase(C(), "test");
  EXPECT_EQ(Version(), KAppDbVersion);
  ExpectCurrentLayout(C(), 1);
  ExpectSeedRows(C());
  EXPECT_EQ(Backups, 0); // nothing to keep in a new database
  // VACUUM belongs to SQLite, so it must not be sent when the database is on the server.
  EXPECT_TRUE(Log.filter("VACUUM").isEmpty());
  EXPECT_EQ(C().ExecSQLScalar("select TABLE_COLLATION from information_schema.TABLES where "
                              "TABLE_SCHEMA=DATABASE() and TABLE_NAME='kontrahent'")
                .toString(),
            "utf8mb4_unicode_ci");
  // STATISTICS has one row for each column of an index, so a count of 0 says that dok_typ is not
  // part of dok_numer.
  EXPECT_EQ(C().ExecSQLScalar("select count(*) from information_schema.STATISTICS where "
                              "TABLE_SCHEMA=DATABASE() and TABLE_NAME='dokument' and "
                              "INDEX_NAME='dok_numer' and COLUMN_NAME='dok_typ'")
                .toInt(),
            0);
  // The currency is the only NULL given, and the column has to refuse it.
  EXPECT_THROW(C().ExecSQL("insert into payment (paymenttype_id, user_id, doc_id, added, amount, "
                           "currency) values (1, 1, 1, '2026-01-01', 1, NULL)"),
               EDatabaseError);
}

// A body of 200 KiB is more than three times what a BLOB column can hold (65,535 bytes), so this
// passes only if both body columns are of a larger type.
TEST_F(AppSchemaMySql, DocumentOf200KiBIsStoredAndReadBackWhole)
{
  Module->OpenDatabase(C(), "test");
  QByteArray xml;
  // A fixed seed gives the same document on each run.
  QRandomGenerator rng(14);
  while (xml.size() < 600 * 1024)
    xml += QByteArray::number(rng.generate64(), 36) + "<Wiersz/>";
  QByteArray body = qCompress(xml, 1);
  // Noise does not compress: make sure the stored form is past 200 KiB.
  while (body.size() < 200 * 1024) {
    // fillRange counts 32-bit words, not bytes, so 4096 bytes are 1024 words. Base64 keeps the
    // addition plain text; compression can win back only the base64 overhead, so each round adds
    // about 4 KiB to the stored form.
    QByteArray noise(4096, Qt::Uninitialized);
    rng.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    xml += noise.toBase64();
    body = qCompress(xml, 1);
  }
  C().ExecSQL("insert into dokblob (dok_id, fileblob, ksefblob) values (1, :b, :k)",
              {{"b", body}, {"k", body}});
  EXPECT_EQ(C().ExecSQLScalar("select fileblob from dokblob where dok_id=1").toByteArray(), body);
  // The length is taken on the server, which tells a body cut while being stored from one cut
  // while being read.
  EXPECT_EQ(C().ExecSQLScalar("select length(ksefblob) from dokblob where dok_id=1").toInt(),
            body.size());
  EXPECT_EQ(qUncompress(C().ExecSQLScalar("select ksefblob from dokblob").toByteArray()), xml);
}

TEST_F(AppSchemaMySql, NarrowColumnsOfAnOlderLayoutAreWidenedKeepingTheVersion)
{
  Module->OpenDatabase(C(), "test");
  C().ExecSQL("alter table dokblob modify fileblob BLOB, modify ksefblob MEDIUMBLOB");
  // A CHAR column loses trailing spaces when it is read, so a separator that is a single space
  // comes out of it empty.
  C().ExecSQL("alter table waluta modify thousandsep CHAR(1) NOT NULL");
  C().ExecSQL("alter table ksef_invoices modify invoice_number VARCHAR(100) NOT NULL");
  C().ExecSQL("insert into dokblob (dok_id, fileblob) values (7, x'0102')");
  // A payment as wide as the older column held: a document's whole amount
  // due of 100 mln and more is then stored as one payment too.
  C().ExecSQL("alter table payment modify amount NUMERIC(12,4) NOT NULL");
  // -99999999.9999 is the lowest value NUMERIC(12,4) can hold, with eight digits before the point.
  // It must come through the change of type to the last digit.
  C().ExecSQL("insert into payment (paymenttype_id, user_id, doc_id, added, amount, currency) "
              "values (1, 1, 7, '2026-03-05', -99999999.9999, 'PLN'), "
              "(1, 1, 7, '2026-03-05', 12.3456, 'EUR')");
  // Makes sure the narrowing took effect; without it the checks after the opening would pass with
  // nothing widened.
  ASSERT_EQ(DataType("dokblob", "fileblob"), "blob");
  // Two openings follow: the first widens the columns, the second meets them already wide and must
  // leave both layout and values as they are.
  Module->CloseDatabase(C());
  Module->OpenDatabase(C(), "test");
  Module->CloseDatabase(C());
  Module->OpenDatabase(C(), "test");
  // Precision, scale and nullability are joined into one string: 14 digits, 4 of them after the
  // point, NOT NULL gives "14,4NO". A MODIFY that does not repeat NOT NULL would make the column
  // nullable, hence the last part.
  EXPECT_EQ(C().ExecSQLScalar("select concat(NUMERIC_PRECISION, ',', NUMERIC_SCALE, IS_NULLABLE) "
                              "from information_schema.COLUMNS where TABLE_SCHEMA=DATABASE() and "
                              "TABLE_NAME='payment' and COLUMN_NAME='amount'")
                .toString(),
            "14,4NO");
  EXPECT_EQ(
      C().ExecSQLScalar("select group_concat(amount order by paym_id) from payment").toString(),
      "-99999999.9999,12.3456");
  // Ten digits before the point fill NUMERIC(14,4) completely and would not fit in NUMERIC(12,4),
  // which has room for eight.
  C().ExecSQL("insert into payment (paymenttype_id, user_id, doc_id, added, amount, currency) "
              "values (1, 1, 7, '2026-03-05', 9999999999.99, 'PLN')");
  EXPECT_EQ(DataType("dokblob", "fileblob"), "longblob");
  EXPECT_EQ(DataType("dokblob", "ksefblob"), "longblob");
  EXPECT_EQ(C().ExecSQLScalar("select fileblob from dokblob where dok_id=7").toByteArray(),
            QByteArray("\x01\x02"));
  EXPECT_EQ(DataType("waluta", "thousandsep"), "varchar");
  EXPECT_EQ(C().ExecSQLScalar("select concat(CHARACTER_MAXIMUM_LENGTH, IS_NULLABLE) from "
                              "information_schema.COLUMNS where TABLE_SCHEMA=DATABASE() and "
                              "TABLE_NAME='ksef_invoices' and COLUMN_NAME='invoice_number'")
                .toString(),
            "256NO");
  // The space must be there again after the time spent as CHAR(1), while the dot of EUR shows that
  // other separators are not overwritten.
  EXPECT_EQ(C().ExecSQLScalar("select thousandsep from waluta where oznaczenie='CZK'").toString(),
            " ");
  EXPECT_EQ(C().ExecSQLScalar("select thousandsep from waluta where oznaczenie='EUR'").toString(),
            ".");
  // Widening is no version step: the number stays and no backup is made for it.
  EXPECT_EQ(Version(), KAppDbVersion);
  EXPECT_EQ(Backups, 0);
}

// A database made by the older creation script keeps the stock and its
// warning level in 4-byte FLOAT columns: they become DOUBLE, each value as
// it was typed rather than the float's binary value widened
// (12345.677734375), the rest of the row as it was.
TEST_F(AppSchemaMySql, StockColumnsOfTheOlderScriptBecomeDoubleKeepingTheValuesTyped)
{
  BuildAtVersion("test", 0);
  // The goods table as the older script made it.
  C().ExecSQL("alter table towar modify ilosc FLOAT, modify `limit` FLOAT");
  ASSERT_EQ(DataType("towar", "ilosc"), "float");
  // The rows cover values a float only approximates (12345.678, 0.1), values it holds exactly
  // (1048576.25, 20000.0625), NULL in either column, a negative stock, and sizes near both ends of
  // the range.
  C().ExecSQL("insert into towar (towar_id, symbol, nazwa, ilosc, `limit`) values (1, 'A', 'a', "
              "12345.678, 1.123456789), (2, 'B', 'b', 0.1, NULL), (3, 'C', 'c', 100000, 99999.2), "
              "(4, 'D', 'd', NULL, 2.5), (5, 'E', 'e', -0.013, 3.4e38), (6, 'F', 'f', "
              "1048576.25, 150000.125), (7, 'G', 'g', 20000.0625, 1e-7)");
  Module->CloseDatabase(C());
  Module->OpenDatabase(C(), "test");
  EXPECT_EQ(Version(), KAppDbVersion);
  ExpectCurrentLayout(C(), 1);
  // The column comment is returned beside the type because it serves as the marker of an
  // unfinished conversion. "double|", with nothing after the bar, therefore means that the type
  // has changed and the values are done.
  const auto column = [&](const char *c) {
    return C()
        .ExecSQLScalar("select concat(DATA_TYPE, '|', COLUMN_COMMENT) from "
                       "information_schema.COLUMNS where TABLE_SCHEMA=DATABASE() and "
                       "TABLE_NAME='towar' and COLUMN_NAME=:c",
                       {{"c", QString(c)}})
        .toString();
  };
  EXPECT_EQ(column("ilosc"), "double|");
  EXPECT_EQ(column("limit"), "double|");
  const auto row = [&](int id) {
    TDbQuery q(&C());
    q.SetSQL("select ilosc, `limit`, symbol from towar where towar_id = :i");
    q.Bind("i", id);
    q.Open();
    return std::tuple{q.Field(0), q.Field(1), q.Field(2).toString()};
  };
  // What the older program showed had six digits (12345.7, 1.12346); the
  // float held the typed value to its seventh.
  const struct
  {
    int Id;
    // An empty QVariant stands for NULL. Digits the float could not hold stay lost: 1.123456789
    // went in, and 1.1234568 is the short decimal that names the same float.
    QVariant Ilosc, Limit;
    const char *Symbol;
  } rows[] = {{1, 12345.678, 1.1234568, "A"},    {2, 0.1, QVariant(), "B"},
              {3, 100000.0, 99999.2, "C"},       {4, QVariant(), 2.5, "D"},
              {5, -0.013, double(3.4e38f), "E"}, // a whole number the float held
              {6, 1048576.25, 150000.125, "F"},  // held exactly: kept
              {7, 20000.0625, 1e-7, "G"}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.Id);
    const auto [ilosc, limit, symbol] = row(r.Id);
    EXPECT_EQ(ilosc.isNull(), r.Ilosc.isNull());
    EXPECT_EQ(limit.isNull(), r.Limit.isNull());
    if (!r.Ilosc.isNull()) {
      // Compared exactly, not within a tolerance: 12345.677734375 is so close to 12345.678 that a
      // loose comparison would accept the unconverted value.
      EXPECT_EQ(ilosc.toDouble(), r.Ilosc.toDouble());
    }
    if (!r.Limit.isNull()) {
      EXPECT_EQ(limit.toDouble(), r.Limit.toDouble());
    }
    EXPECT_EQ(symbol, r.Symbol);
  }

  // An opening cut short once the type had changed: the next one finishes
  // the values, and keeps a value written as a double meanwhile.
  C().ExecSQL("alter table towar modify ilosc DOUBLE COMMENT 'kwotix3: values of FLOAT'");
  // Casting through float and back gives what the bare type change leaves behind, the float's
  // binary value widened to 12345.677734375.
  C().ExecSQL("update towar set ilosc = cast(cast(12345.678 as float) as double) where "
              "towar_id = 1");
  // This has more digits than a float can carry, so it cannot be a widened float; the conversion
  // has to recognise that and leave it alone.
  C().ExecSQL("update towar set ilosc = 1.123456789 where towar_id = 2");
  // Confirms that the half-done state is really in place before the opening that is to finish it.
  ASSERT_EQ(std::get<0>(row(1)).toDouble(), 12345.677734375);
  Module->CloseDatabase(C());
  Module->OpenDatabase(C(), "test");
  // The marker is gone, so a later opening will not convert the column again.
  EXPECT_EQ(column("ilosc"), "double|");
  EXPECT_EQ(std::get<0>(row(1)).toDouble(), 12345.678);
  EXPECT_EQ(std::get<0>(row(2)).toDouble(), 1.123456789);
  // The limit column carried no marker this time and keeps the value from the first conversion.
  EXPECT_EQ(std::get<1>(row(1)).toDouble(), 1.1234568);
}

// Programs opening together after an opening was killed between the type
// change and the conversion: one converts, the others wait for it and find
// the job done; every one opens.
TEST_F(AppSchemaMySql, ProgramsOpeningTogetherAfterAKilledWideningAllOpen)
{
  Module->OpenDatabase(C(), "test");
  // Each round sets up the half-done state afresh, so the race is run four times, twice with two
  // programs and twice with four.
  for (const int programs : {2, 4, 2, 4}) {
    SCOPED_TRACE(programs);
    // The ids 1 to 1000 are used again in each round, so the rows of the round before have to go
    // first.
    C().ExecSQL("delete from towar");
    // Back to FLOAT before the rows go in, so that the server rounds each value to a float as it
    // is stored.
    C().ExecSQL("alter table towar modify ilosc FLOAT, modify `limit` FLOAT");
    // Stocks of 0,1 to 100,0 by 0,1: the typed values lie on both sides of
    // their floats, among the others' in the stock's index.
    for (int i = 1; i <= 1000; ++i)
      C().ExecSQL("insert into towar (towar_id, symbol, nazwa, ilosc, `limit`) values (:i, 'S', "
                  "'n', :i * 0.1, 12345.678)",
                  {{"i", i}});
    // Killed right after the type change.
    C().ExecSQL("alter table towar modify ilosc DOUBLE COMMENT 'kwotix3: values of FLOAT', "
                "modify `limit` DOUBLE COMMENT 'kwotix3: values of FLOAT'");
    // Each program runs in its own thread with its own named connection, and its failure comes
    // back as a string, empty if there was none.
    const std::vector<QString> errors = kwtest::RunAtOnce(programs, [&](int p) {
      TDbConnection b(QString("program%1").arg(p));
      b.SetConnDef(Def(DbName, QString("program%1").arg(p)));
      b.Open();
      // Called directly, so the programs compete over the widening itself and not over the other
      // work of an opening.
      TAppDataUpdater::WidenColumns(b);
    });
    for (const QString &e : errors)
      EXPECT_TRUE(e.isEmpty()) << e.toStdString();
    // An exact comparison: a row still holding the float's value, such as 0.10000000149 for 0.1,
    // drops out of the count.
    EXPECT_EQ(C().ExecSQLScalar("select count(*) from towar where ilosc = towar_id * 0.1 and "
                                "`limit` = 12345.678")
                  .toInt(),
              1000);
    // Both columns have to be DOUBLE with an empty comment, which means the marker was taken off
    // as well.
    EXPECT_EQ(C().ExecSQLScalar("select count(*) from information_schema.COLUMNS where "
                                "TABLE_SCHEMA=DATABASE() and TABLE_NAME='towar' and "
                                "DATA_TYPE='double' and COLUMN_COMMENT=''")
                  .toInt(),
              2);
  }
}

// Every column of the current layout has its bound known to the program:
// the type and the length the server reports are the helpers' own, the
// columns the upgrade steps add included.
TEST_F(AppSchemaMySql, EveryColumnsTypeAndLengthAreKnownToTheProgram)
{
  // Starting from version 0 makes the upgrade steps add their columns here, instead of the layout
  // being created complete.
  BuildAtVersion("test", 0);
  Module->CloseDatabase(C());
  Module->OpenDatabase(C(), "test");
  TDbQuery q(&C());
  q.SetSQL("select TABLE_NAME, COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH from "
           "information_schema.COLUMNS where TABLE_SCHEMA=DATABASE() order by TABLE_NAME, "
           "ORDINAL_POSITION");
  // The declared type's first word against the server's name for it.
  const QHash<QString, QString> same = {{"INTEGER", "int"},
                                        {"INT", "int"},
                                        {"BOOL", "tinyint"},
                                        {"BOOLEAN", "tinyint"},
                                        {"NUMERIC", "decimal"}};
  // Counted so that a loop which skipped everything cannot pass; see the lower limit after it.
  int columns = 0;
  for (q.Open(); !q.Eof(); q.Next()) {
    const QString table = q.AsString(0), column = q.AsString(1), type = q.AsString(2);
    // The server may keep table names in lower case, depending on its settings, so case is
    // ignored. Tables the program does not list are passed over.
    if (!AppTableNames().contains(table, Qt::CaseInsensitive))
      continue;
    ++columns;
    SCOPED_TRACE((table + "." + column).toStdString());
    const QString known = ColumnTypeName(table, column);
    // A type missing from the map is compared under its own name in lower case, so VARCHAR must be
    // "varchar", while NUMERIC is looked up and becomes "decimal".
    EXPECT_EQ(same.value(known, known.toLower()), type);
    // Only these two types have a declared length. For TEXT types the server also reports a
    // number, but it is the limit of the type.
    if (type == "char" || type == "varchar") {
      EXPECT_EQ(ColumnLength(table, column), q.Field(3).toInt());
    }
  }
  EXPECT_GT(columns, 200);
}

TEST_F(AppSchemaMySql, Version0DatabaseIsUpgradedWithItsRowsAfterABackup)
{
  BuildAtVersion("test", 0);
  // At version 0 the body is still a column of dokument itself; the upgrade moves it to dokblob.
  ASSERT_EQ(DataType("dokument", "fileblob"), "longblob");
  QByteArray body(70000, 'x'); // past what a BLOB column holds
  // With a zero byte in front, a body treated as a C string anywhere on its way would arrive
  // empty.
  body[0] = '\0';
  InsertVersion0Rows(C(), body);
  Module->CloseDatabase(C());
  Log.clear();
  Module->OpenDatabase(C(), "test");
  EXPECT_EQ(Version(), KAppDbVersion);
  EXPECT_EQ(Backups, 1);
  ExpectCurrentLayout(C(), 1);
  ExpectVersion0RowsKept(C(), body);
  // The pattern is anchored at both ends, so exactly one completion line per step counts: from
  // version 0 that is KAppDbVersion lines.
  EXPECT_EQ(Log.filter(QRegularExpression("^AppDataUpdater: Update \\d+ done\\.$")).size(),
            KAppDbVersion);
  EXPECT_TRUE(Log.filter("VACUUM").isEmpty());
}

TEST_F(AppSchemaMySql, Version9DatabaseRunsTheLastStepsOnly)
{
  BuildAtVersion("test", 9);
  C().ExecSQL("insert into dokument (user_id, dok_typ, numer, num_rok_mies, datawyst, fileblob, "
              "guid) values (3, 501, 'F1', 202601, '2026-01-10', x'00ff10', '{g1}')");
  Module->CloseDatabase(C());
  Log.clear();
  Module->OpenDatabase(C(), "test");
  // Steps 10 up to KAppDbVersion make KAppDbVersion - 9 lines; a step run again from the first
  // nine would raise the count.
  EXPECT_EQ(Log.filter("Begin update").size(), KAppDbVersion - 9);
  EXPECT_TRUE(Log.contains("AppDataUpdater: Begin update 10."));
  // The length is given because the data begins with a zero byte, at which a plain C string would
  // end.
  EXPECT_EQ(C().ExecSQLScalar("select fileblob from dokblob").toByteArray(),
            QByteArray("\x00\xff\x10", 3));
  EXPECT_EQ(C().ExecSQLScalar("select user_id from dokument").toInt(), 3);
  ExpectCurrentLayout(C(), 1);
}

// The server commits each ALTER on its own: a step cut short after some of
// them must not stop every later opening.
TEST_F(AppSchemaMySql, StepCutShortAfterItsFirstChangesIsCompletedByTheNextOpening)
{
  BuildAtVersion("test", 9);
  C().ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, fileblob, guid) values (501, "
              "'F1', 202601, x'abcd', '{g1}')");
  Module->CloseDatabase(C());
  // The hook sees the text of the update statements and throws at the one that adds ksef_sesref,
  // so the step stops in the middle as if the connection had dropped.
  App->OnUpdateStatement = [](const QString &sql) {
    if (sql.contains("ADD `ksef_sesref`"))
      throw EDatabaseError("connection lost");
  };
  try {
    Module->OpenDatabase(C(), "test");
    FAIL() << "the opening went through";
  } catch (const EDatabaseError &e) {
    // The message must name the step and still carry the original cause.
    EXPECT_TRUE(e.Message().contains("Nie udało się wykonać aktualizacji nr 10: connection lost"))
        << e.Message().toStdString();
  }
  {
    // A plain connection is used to look, since opening through the module would complete the step
    // and hide the state in between.
    TDbConnection raw("raw");
    raw.SetConnDef(Def(DbName, "raw"));
    raw.Open();
    // Half of step 10 is in: the body moved, fileblob gone, two columns added.
    EXPECT_EQ(raw.ExecSQLScalar("select count(*) from dokblob").toInt(), 1);
    // Of the four names only ksef_nr and ksef_invref are present: fileblob has already been
    // dropped and ksef_sesref was never added.
    EXPECT_EQ(raw.ExecSQLScalar("select count(*) from information_schema.COLUMNS where "
                                "TABLE_SCHEMA=DATABASE() and TABLE_NAME='dokument' and "
                                "COLUMN_NAME in ('fileblob', 'ksef_nr', 'ksef_invref', "
                                "'ksef_sesref')")
                  .toInt(),
              2);
  }
  // The hook has to go first, or the next opening would fail at the same statement.
  App->OnUpdateStatement = nullptr;
  Module->OpenDatabase(C(), "test");
  EXPECT_EQ(Version(), KAppDbVersion);
  ExpectCurrentLayout(C(), 1);
  // The body had been moved before the failure. Running the step again must neither lose it nor
  // fail because dokument no longer has the column.
  EXPECT_EQ(C().ExecSQLScalar("select fileblob from dokblob").toByteArray(),
            QByteArray("\xab\xcd"));
}

TEST_F(AppSchemaMySql, WarehouseNumbersGetUniqueIndexesUnlessTheyAlreadyHoldDuplicates)
{
  Module->OpenDatabase(C(), "test");
  // STATISTICS lists an index once per column, hence the distinct. The order of group_concat is
  // not fixed, so the names are sorted before they are compared.
  auto indexes = [&] {
    QStringList names = C().ExecSQLScalar("select group_concat(distinct INDEX_NAME) from "
                                          "information_schema.STATISTICS where "
                                          "TABLE_SCHEMA=DATABASE() and NON_UNIQUE=0 and INDEX_NAME "
                                          "in ('storedocnum_counter', 'storedoc_number')")
                            .toString()
                            .split(',');
    names.sort();
    return names.join(' ');
  };
  EXPECT_EQ(indexes(), "storedoc_number storedocnum_counter");
  C().ExecSQL("alter table storedocnum drop index storedocnum_counter");
  C().ExecSQL("alter table storedoc drop index storedoc_number");
  // The first two rows share the key (1, 1, 2026) and differ only in num, which makes one
  // duplicated value. The third has another document type and does not collide.
  C().ExecSQL("insert into storedocnum (stor_id, stordoc_type, rok_mies, num) values (1, 1, 2026, "
              "1), (1, 1, 2026, 4), (1, 2, 2026, 1)");
  Module->CloseDatabase(C());
  Log.clear();
  Module->OpenDatabase(C(), "test");
  EXPECT_TRUE(Log.contains("AppDataUpdater: Unique index storedocnum_counter on storedocnum "
                           "(stor_id, stordoc_type, rok_mies) left out: 1 duplicated values."))
      << Log.join('\n').toStdString();
  // One index that cannot be made must not keep the other from being added.
  EXPECT_TRUE(Log.contains("AppDataUpdater: Unique index storedoc_number on storedoc (stor_id, "
                           "stordoc_type, num_rok_mies, num_num) added."));
  EXPECT_EQ(indexes(), "storedoc_number");
  // Duplicates are reported, not resolved: all three rows are still there.
  EXPECT_EQ(C().ExecSQLScalar("select count(*) from storedocnum").toInt(), 3);
  EXPECT_EQ(Version(), KAppDbVersion);
  EXPECT_EQ(Backups, 0);
  // With the duplicate gone, the next opening adds the index that was left out.
  C().ExecSQL("delete from storedocnum where num = 4");
  Module->CloseDatabase(C());
  Module->OpenDatabase(C(), "test");
  EXPECT_EQ(indexes(), "storedoc_number storedocnum_counter");
  // num is not part of the key, so a new number for the same warehouse, type and period is
  // refused.
  EXPECT_THROW(C().ExecSQL("insert into storedocnum (stor_id, stordoc_type, rok_mies, num) values "
                           "(1, 1, 2026, 9)"),
               EDatabaseError);
}

// A version-13 database whose older rows hold one GUID on three documents
// opens: the GUIDs get an index that is not unique, the log names them and
// the user is told what to do; once they differ, the index is unique again.
TEST_F(AppSchemaMySql, DocumentsSharingAGuidKeepAnOlderDatabaseOpenable)
{
  BuildAtVersion("test", 13);
  TDbConnection &c = C();
  QStringList shown;
  // Messages meant for the user are collected in a list, so the test can look at what was said.
  Module->ShowMessageCallback = [&shown](const QString &m, TMsgDlgType) { shown << m; };
  // The case itself is in guidindex; this test supplies the means to reopen the database. The
  // version is passed as a function because it has to be read after that reopening, not now.
  guidindex::ExpectSharedGuidsKeepTheDatabaseOpenable(
      c, false,
      [&] {
        Module->CloseDatabase(c);
        Module->OpenDatabase(c, "test");
      },
      Log, shown, [this] { return Version(); });
}

// Four programs opening a database of 40 000 documents without its indexes
// at once: every one opens.
TEST_F(AppSchemaMySql, ProgramsRepairingMissingIndexesTogetherAllOpen)
{
  TDbConnection &c = C();
  Module->OpenDatabase(c, "test");
  guidindex::ExpectProgramsRepairingTogetherAllOpen(c, false, [this](int p) {
    // Each program gets a connection under its own name, already open, and ownership passes to the
    // caller.
    auto b = std::make_unique<TDbConnection>(QString("program%1").arg(p));
    b->SetConnDef(Def(DbName, QString("program%1").arg(p)));
    b->Open();
    return b;
  });
}

// Links to goods id 0 and to goods deleted since go at the next opening.
TEST_F(AppSchemaMySql, GoodsGroupLinksToGoodsThatDoNotExistAreRemovedAtOpening)
{
  Module->OpenDatabase(C(), "test");
  C().ExecSQL("insert into towar (towar_id, symbol, nazwa) values (5, 'T5', 'Śruba'), "
              "(6, 'T6', 'Pręt')");
  C().ExecSQL("insert into towgrupa (towgr_id, rootgr_id, nazwa) values (1, 0, 'A'), "
              "(3, 0, 'B')");
  // Three of the five links point nowhere: two to goods 0 and one to goods 77, which has no row.
  // Links 1-5 and 3-6 are good and must stay.
  C().ExecSQL("insert into towar_towgrupa (towgr_id, towar_id) values (1, 0), (3, 0), (1, 5), "
              "(3, 6), (3, 77)");
  Module->CloseDatabase(C());
  Log.clear();
  Module->OpenDatabase(C(), "test");
  EXPECT_TRUE(Log.contains("AppDataUpdater: 3 goods-group links to goods that do not exist "
                           "removed."))
      << Log.join('\n').toStdString();
  EXPECT_EQ(C().ExecSQLScalar("select group_concat(concat(towgr_id, '-', towar_id) order by "
                              "towgr_id, towar_id separator ' ') from towar_towgrupa")
                .toString(),
            "1-5 3-6");
  EXPECT_EQ(Version(), KAppDbVersion);
  Module->CloseDatabase(C());
  Log.clear();
  // With nothing left to remove, a further opening writes no line about it.
  Module->OpenDatabase(C(), "test");
  EXPECT_TRUE(Log.filter("goods-group").isEmpty()) << Log.join('\n').toStdString();
}

TEST_F(AppSchemaMySql, DatabaseOfANewerProgramIsRefused)
{
  Module->OpenDatabase(C(), "test");
  // One above what the program knows is enough to count as newer.
  Settings->DbMain()->SetInteger("AppDbVersion", KAppDbVersion + 1);
  Settings->DbMain()->Save();
  // The missing table is the tell-tale: had the refused opening gone on to create or repair
  // tables, uwaga would be back.
  C().ExecSQL("drop table uwaga");
  Module->CloseDatabase(C());
  EXPECT_THROW(Module->OpenDatabase(C(), "test"), EDatabaseError);
  // A refusal also closes the connection, so nothing can go on working with the database.
  EXPECT_FALSE(C().Connected());
  TDbConnection raw("raw");
  raw.SetConnDef(Def(DbName, "raw"));
  raw.Open();
  EXPECT_FALSE(raw.GetTableNames().contains("uwaga"));
}

// Two clients issuing at once: the second waits for the first one's row
// lock and takes the next counter.
TEST_F(AppSchemaMySql, TwoConnectionsIssuingTogetherNeverShareACounter)
{
  Module->OpenDatabase(C(), "test");
  // The last month and year are those of the day used below, so the monthly and yearly resets do
  // not apply and counting goes on from 7.
  C().ExecSQL("insert into numer (symbol, dok_typ, prefix, numer, size, sufix, reset_month, "
              "reset_year, last_month, last_year) values ('F', 501, 'F', 7, 4, '/%m', 1, 1, 4, "
              "2026)");
  const QDateTime day(QDate(2026, 4, 20), QTime(12, 0));
  // The transaction stays open after the number is taken, and with it the lock on the counter row.
  C().StartTransaction();
  const auto first = App->TakeDocumentNumber(C(), 0, 501, day);
  // Atomic because this thread reads it while the other is running. The number and the error text
  // are plain and are read only after join.
  std::atomic<bool> done = false;
  TAppDataModule::TNumberTaken second;
  QString error;
  std::thread other([&] {
    try {
      TDbConnection b("other");
      b.SetConnDef(Def(DbName, "other"));
      b.Open();
      b.StartTransaction();
      second = App->TakeDocumentNumber(b, 0, 501, day);
      b.Commit();
    } catch (const std::exception &e) {
      // An exception that left the thread function would end the whole test program, so it is kept
      // as text and checked later.
      error = QString::fromUtf8(e.what());
    }
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // EXPECT, not ASSERT: returning here would destroy a thread that has not been joined, which
  // terminates the program.
  EXPECT_FALSE(done) << "the second client did not wait for the lock";
  // This has to come before join: the other thread waits for the lock this transaction holds, so
  // joining first would block.
  C().Commit();
  other.join();
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  // Prefix F, the counter 7 padded to four digits, then /%m filled in with April as 04.
  EXPECT_EQ(first.Numer, "F0007/04");
  EXPECT_EQ(second.Numer, "F0008/04");
  // The counter holds the next number to issue: 7 and 8 are taken, so it stands at 9.
  EXPECT_EQ(C().ExecSQLScalar("select numer from numer").toInt(), 9);
}

} // namespace
