/*
 * Runs the SQLite connection, query and script classes against real database files in temporary
 * directories. Values go in through bound parameters and come back through scalar calls or an open
 * query, so both directions of the type mapping are checked together. The fixture's tests each
 * start with an open connection to a new, empty file; the tests of opening and backup build their
 * own files. Lock tests hold the file from a second connection or from a bare sqlite3 handle.
 * Several tests rely on statement order, since later counts include rows left by earlier steps.
 */
#include "platform/dbconnection.h"
#include "platform/dblockretry.h"
#include "platform/dbquery.h"
#include "platform/dbscript.h"
#include "platform/sqlitecollation.h"
#include "support/testenv.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Builds the definition from which the tests open a file. CreateUTF16 lets a missing file be made,
// BusyTimeout limits the wait in the lock tests, and the name matters where an error message is
// expected to contain it.
TDbConnDef SqliteDef(const std::filesystem::path &file, const QString &name = "test")
{
  TDbConnDef def;
  def.Name = name;
  def.SetParam("DriverID", "LocSQLiteDriver");
  def.SetParam("Database", QString::fromStdString(file.string()));
  def.SetParam("OpenMode", "CreateUTF16");
  def.SetParam("BusyTimeout", "200");
  return def;
}

// The member order matters: File is built from Dir, and Conn, declared last, is destroyed before
// the directory that holds its file. GoogleTest makes a new fixture object for each test, so no
// table carries over.
class SqliteLayer : public ::testing::Test
{
protected:
  kwtest::TempDir Dir;
  std::filesystem::path File = Dir.path() / "t.sqlite";
  TDbConnection Conn{"MainADConnection"};
  void SetUp() override
  {
    Conn.SetConnDef(SqliteDef(File));
    Conn.Open();
  }
};

TEST_F(SqliteLayer, NewFileIsUtf16AndValuesRoundTripThroughBoundParameters)
{
  EXPECT_EQ(Conn.ExecSQLScalar("PRAGMA encoding").toString(), "UTF-16le");
  Conn.ExecSQL("create table t (id INTEGER PRIMARY KEY, s VARCHAR, n INTEGER, d DOUBLE, "
               "b BLOB, ok BOOL, dt DATETIME, day DATE)");
  // The explicit length keeps the leading zero byte from ending the data: eight bytes are written
  // out and the ninth is the literal's own terminating zero. A binding that stopped at a zero
  // would lose bytes.
  const QByteArray blob("\x00\x01\xff'\";--", 9);
  // Both kinds of quote, a statement separator and a comment mark would break out of SQL text if
  // the value were pasted in. The emoji takes two UTF-16 units, so the round trip covers surrogate
  // pairs too.
  const QString hostile = QStringLiteral("O'Brien\"; DROP TABLE t; -- ąę😀");
  const QDateTime when(QDate(2026, 3, 1), QTime(13, 45, 7));
  TDbQuery ins(&Conn);
  ins.SetSQL("insert into t (s, n, d, b, ok, dt, day) values (:s, :n, :d, :b, :ok, :dt, :day)");
  ins.Bind("s", hostile).Bind("n", qint64(-9000000000LL)).Bind("d", 2.5).Bind("b", blob);
  ins.Bind("ok", true).Bind("dt", when).Bind("day", QDate(2026, 12, 31));
  // Execute gives the number of rows changed, and the first row of an empty table with an INTEGER
  // PRIMARY KEY gets id 1.
  EXPECT_EQ(ins.Execute(), 1);
  EXPECT_EQ(ins.LastInsertId(), 1);
  // Three parameters are bound anew and the other four are left as they were for the second run of
  // the same prepared query.
  ins.Bind("s", QVariant()).Bind("b", QByteArray()).Bind("ok", false);
  ins.Execute();

  TDbQuery q(&Conn);
  q.SetSQL("select * from t where id = :id");
  q.Bind("id", 1).Open();
  ASSERT_FALSE(q.Eof());
  // The column was created as a small s, so this lookup also shows that the case of a field name
  // does not matter.
  EXPECT_EQ(q.Field("S").toString(), hostile);
  EXPECT_EQ(q.Field("n").toLongLong(), -9000000000LL);
  EXPECT_DOUBLE_EQ(q.Field("d").toDouble(), 2.5);
  EXPECT_EQ(q.Field("b").toByteArray(), blob);
  // SQLite has no boolean storage and keeps 1 here; the Bool type of the result has to come from
  // the column's declared type.
  EXPECT_EQ(q.Field("ok").typeId(), QMetaType::Bool);
  EXPECT_TRUE(q.Field("ok").toBool());
  EXPECT_EQ(q.Field("dt").toDateTime(), when);
  EXPECT_EQ(q.Field("day").toDate(), QDate(2026, 12, 31));
  q.Next();
  EXPECT_TRUE(q.Eof());
  // Binding a new id and opening again runs the statement afresh, although the query had already
  // reached its end on row 1.
  q.Bind("id", 2).Open();
  EXPECT_TRUE(q.Field("s").isNull());
  EXPECT_FALSE(q.Field("ok").toBool());
  EXPECT_THROW(q.Field("nosuch"), EDatabaseError);
  EXPECT_EQ(Conn.ExecSQLScalar("select count(*) from t").toInt(), 2);
}

TEST_F(SqliteLayer, EveryKindOfBoundValueAndFieldNameKeepsItsMeaning)
{
  // The column v has no declared type, so SQLite applies no conversion to it and typeof() reports
  // exactly the kind that was bound.
  Conn.ExecSQL("create table k (id INTEGER PRIMARY KEY, v)");
  TDbQuery ins(&Conn);
  ins.SetSQL("insert into k (id, v) values (:id, :v)");
  const QString text = QStringLiteral("zażółć");
  struct Case
  {
    QVariant Value;
    const char *Stored; // typeof() and the value as text, or "null"
  } cases[] = {
      {QVariant(int(-7)), "integer -7"},
      {QVariant(uint(4000000000u)), "integer 4000000000"},
      {QVariant(qint64(-9000000000LL)), "integer -9000000000"},
      {QVariant(quint64(42)), "integer 42"},
      {QVariant(short(-3)), "integer -3"},
      {QVariant(true), "integer 1"},
      {QVariant(2.5), "real 2.5"},
      {QVariant(1.5f), "real 1.5"},
      {QVariant(text), "text zażółć"},
      {QVariant(QString()), "text "},
      {QVariant(QByteArray("\0a", 2)), "blob 0061"},
      {QVariant(), "null"},
      {QVariant(QMetaType::fromType<std::nullptr_t>()), "null"},
      {QVariant::fromValue(nullptr), "null"},
      {QVariant(QDate(2026, 1, 2)), "text 2026-01-02"},
  };
  int id = 0;
  for (const Case &c : cases) {
    ++id;
    const QString name = QString("V").toLower(); // not the literal's own storage
    // The parity of id picks the overload: of the fifteen cases, the eight odd ones pass the
    // case's own value and the seven even ones a temporary. The even ones also spell the parameter
    // ID in capitals.
    if (id % 2)
      ins.Bind("id", id).Bind(name, c.Value); // by reference
    else
      ins.Bind("ID", QVariant(id)).Bind("v", QVariant(c.Value)); // moved in
    ins.Execute();
    // NULL has to be tested first, because joining anything to NULL with || gives NULL. Blobs are
    // shown in hex, so the bytes 00 and 61 read 'blob 0061', and a null QString reads 'text ' with
    // nothing after the space: it is stored as empty text, not as NULL.
    const QString got =
        Conn.ExecSQLScalar("select case when v is null then 'null' else typeof(v) || ' ' || "
                           "case typeof(v) when 'blob' then hex(v) else v end end from k where "
                           "id = :id",
                           {{"id", id}})
            .toString();
    EXPECT_EQ(got, QString::fromUtf8(c.Stored)) << c.Stored;
  }

  // The plain kinds are bound in place; a slot that changes kind or was NULL
  // takes the new value whole.
  auto stored = [&](int rowId) {
    return Conn
        .ExecSQLScalar("select case when v is null then 'null' else typeof(v) || ' ' || case "
                       "typeof(v) when 'blob' then hex(v) else v end end from k where id = :id",
                       {{"id", rowId}})
        .toString();
  };
  // Carries on with the id left by the loop, so the first call writes row 16 and no key repeats.
  // All calls share the one query, so each value meets the slot as the call before left it.
  auto put = [&](auto value) {
    ins.Bind("id", ++id).Bind("v", value);
    ins.Execute();
    return stored(id);
  };
  // The order of these calls is the test: text after text and integer after integer reuse a slot
  // of the same kind, while the later ones change its kind, pass through NULL and return to text.
  EXPECT_EQ(put(QString("a")), "text a");
  EXPECT_EQ(put(QString("b")), "text b");
  EXPECT_EQ(put(5), "integer 5");
  EXPECT_EQ(put(6), "integer 6");
  // 1 shifted left by 40 is 1099511627776, too large for 32 bits, and it follows an int in the
  // same slot.
  EXPECT_EQ(put(qint64(1) << 40), "integer 1099511627776");
  EXPECT_EQ(put(0.25), "real 0.25");
  EXPECT_EQ(put(false), "integer 0");
  EXPECT_EQ(put(QByteArray("\x01", 1)), "blob 01");
  EXPECT_EQ(put(QVariant()), "null");
  EXPECT_EQ(put(QString("c")), "text c");
  const QString kept = "d";
  EXPECT_EQ(put(kept), "text d");
  // QString copies share their data, so a slot that took the next text by writing over shared
  // characters would show up in the caller's string.
  EXPECT_EQ(kept, "d");

  // Field names: as spelled, in another case, and the first of two that
  // differ only in case.
  TDbQuery q(&Conn);
  // Two columns differ only in case. Asking for nr gives column 0 although column 1 is spelled
  // exactly so, and Field then reads the id 1 instead of the value -7.
  q.SetSQL("select id as Nr, v as nr, v from k where id = 1");
  q.Open();
  EXPECT_EQ(q.FieldIndex("Nr"), 0);
  EXPECT_EQ(q.FieldIndex("nr"), 0);
  EXPECT_EQ(q.FieldIndex("NR"), 0);
  EXPECT_EQ(q.FieldIndex("V"), 2);
  EXPECT_EQ(q.FieldIndex("w"), -1);
  EXPECT_EQ(q.Field("nr").toInt(), 1);
}

// A named parameter without a value is an error instead of a silent NULL, and text after the first
// statement is refused instead of being run or ignored.
TEST_F(SqliteLayer, MissingParameterAndSecondStatementAreRefused)
{
  Conn.ExecSQL("create table t (a)");
  EXPECT_THROW(Conn.ExecSQL("insert into t values (:a)"), EDatabaseError);
  EXPECT_THROW(Conn.ExecSQL("insert into t values (1); drop table t"), EDatabaseError);
  // The table is still listed, so the drop behind the semicolon was not run.
  EXPECT_EQ(Conn.GetTableNames(), QStringList{"t"});
}

// Compares strings directly first, then through a column that names the collation, where the
// unique index, the sort and the equality test all have to follow it.
TEST_F(SqliteLayer, CollationIgnoresCaseAndSymbolsAndSortsPolish)
{
  EXPECT_EQ(CompareUTF16NoCase(u"BgColor", u"bgcolor"), 0);
  EXPECT_EQ(CompareUTF16NoCase(u"a-b", u"AB"), 0);
  // With the next check this places ą between a and b, where the Polish alphabet has it; by code
  // unit it would come after z.
  EXPECT_LT(CompareUTF16NoCase(u"a", u"ą"), 0);
  EXPECT_LT(CompareUTF16NoCase(u"ą", u"b"), 0);
  Conn.ExecSQL("create table s (name VARCHAR(100) NOT NULL COLLATE UTF16NoCase)");
  Conn.ExecSQL("create unique index s_u on s (name)");
  Conn.ExecSQL("insert into s values (:n)", {{"n", "Zeta"}});
  Conn.ExecSQL("insert into s values (:n)", {{"n", "łoś"}});
  Conn.ExecSQL("insert into s values (:n)", {{"n", "lis"}});
  // Zeta is already stored and zeta compares equal to it, so the unique index rejects the row.
  EXPECT_THROW(Conn.ExecSQL("insert into s values (:n)", {{"n", "zeta"}}), EDatabaseError);
  TDbQuery q(&Conn);
  q.SetSQL("select name from s order by name");
  QStringList order;
  for (q.Open(); !q.Eof(); q.Next())
    order << q.Field(0).toString();
  // Plain code order would give Zeta, lis, łoś, since capitals come before small letters and ł
  // after all of ASCII.
  EXPECT_EQ(order, (QStringList{"lis", "łoś", "Zeta"}));
  // The comparison takes the collation of the column on its left, so a bound ZETA finds the stored
  // Zeta.
  EXPECT_EQ(Conn.ExecSQLScalar("select count(*) from s where name = :n", {{"n", "ZETA"}}).toInt(),
            1);
}

// An inner start, commit or rollback acts on its own level. The inner rollback removes 2 and
// leaves the outer level open, so 1 and 3 are what the outermost commit makes permanent.
TEST_F(SqliteLayer, TransactionsNestAsSavepointsAndRaiseTheirEvents)
{
  QStringList events;
  Conn.BeforeStartTransaction = [&](TDbConnection &) { events << "start"; };
  Conn.AfterCommit = [&](TDbConnection &) { events << "commit"; };
  Conn.AfterRollback = [&](TDbConnection &) { events << "rollback"; };
  Conn.ExecSQL("create table t (a INTEGER)");
  Conn.StartTransaction();
  Conn.ExecSQL("insert into t values (1)");
  Conn.StartTransaction();
  Conn.ExecSQL("insert into t values (2)");
  Conn.Rollback(); // only the inner insert
  EXPECT_EQ(Conn.TransactionLevel(), 1);
  Conn.StartTransaction();
  Conn.ExecSQL("insert into t values (3)");
  Conn.Commit();
  Conn.Commit();
  EXPECT_EQ(Conn.ExecSQLScalar("select group_concat(a) from t").toString(), "1,3");
  Conn.StartTransaction();
  Conn.ExecSQL("insert into t values (4)");
  Conn.Rollback();
  EXPECT_EQ(Conn.ExecSQLScalar("select count(*) from t").toInt(), 2);
  // Four transactions were started, but the two nested ones raise nothing: the list holds one
  // start and one end for each of the two outermost ones.
  EXPECT_EQ(events, (QStringList{"start", "commit", "start", "rollback"}));
}

// Work waiting for a commit runs once the outermost transaction has
// committed, in the order given; a level rolled back drops what was given
// inside it, and outside a transaction the work runs at once.
TEST_F(SqliteLayer, WorkWaitingForTheCommitRunsOnlyOnceItStands)
{
  QStringList ran;
  // Makes a callback that adds its label to ran, so the list shows both which work ran and in what
  // order.
  const auto note = [&ran](const char *What) { return [&ran, What] { ran << What; }; };
  Conn.WhenCommitted(note("outside"));
  EXPECT_EQ(ran, QStringList{"outside"});
  ran.clear();
  // The second pass repeats the first on the same connection, so work left over from an earlier
  // commit would show up as an extra entry.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    Conn.StartTransaction();
    Conn.WhenCommitted(note("outer"));
    Conn.StartTransaction();
    Conn.WhenCommitted(note("rolled back"));
    Conn.Rollback();
    Conn.StartTransaction();
    // Committing an inner level hands its work to the level around it, where it still waits for
    // the outermost commit.
    Conn.WhenCommitted(note("released"));
    Conn.Commit();
    EXPECT_TRUE(ran.isEmpty()) << "nothing before the outermost commit";
    Conn.Commit();
    EXPECT_EQ(ran, (QStringList{"outer", "released"}));
    ran.clear();
  }
  Conn.StartTransaction();
  Conn.WhenCommitted(note("undone"));
  Conn.Rollback();
  // An empty transaction follows the rollback, because dropped work that had merely stayed in the
  // waiting list would run at this commit.
  Conn.StartTransaction();
  Conn.Commit();
  EXPECT_TRUE(ran.isEmpty()) << "a rollback drops the work for good";
}

// Another program holding the file's write lock past the busy time-out is
// told in Polish, the engine's text kept for the console, and a whole
// transaction runs again once it has let go.
TEST_F(SqliteLayer, AFileKeptLockedByAnotherProgramIsToldInPolishAndRunAgain)
{
  Conn.ExecSQL("create table t (a INTEGER)");
  TDbConnection other("other");
  other.SetConnDef(SqliteDef(File));
  other.Open();
  // The other connection takes the write lock before Conn tries to write. It returns false if the
  // lock can't be had, and the rest of the test would then mean nothing.
  ASSERT_TRUE(other.StartWriteTransaction(0));
  other.ExecSQL("insert into t values (1)");
  try {
    Conn.ExecSQL("insert into t values (2)");
    ADD_FAILURE() << "written past another program's lock";
  } catch (const EDatabaseError &e) {
    // The exception carries two texts: the Polish message for the user, also given by what(), and
    // the engine's own wording in ServerText.
    EXPECT_EQ(e.Message(), LockConflictMessage(true));
    EXPECT_STREQ(e.what(), LockConflictMessage(true).toStdString().c_str());
    EXPECT_EQ(e.ServerText(), "database is locked");
    EXPECT_TRUE(Conn.IsLockConflict(e));
  }
  int heard = 0;
  // The last argument is called when an attempt meets the lock. Here it commits the other
  // connection's transaction, which frees the file, so the second attempt succeeds and heard stays
  // at 1. The final rows are 1 from the other connection and 3 from the retried work; the 2
  // refused earlier is absent.
  RunRetryingTransaction(
      Conn, [&] { Conn.ExecSQL("insert into t values (3)"); }, {},
      [&](int, const QString &why) {
        EXPECT_EQ(why, "database is locked");
        ++heard;
        other.Commit();
      });
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(Conn.ExecSQLScalar("select group_concat(a) from t").toString(), "1,3");
}

TEST_F(SqliteLayer, MetadataForeignKeysAndConnectEvents)
{
  Conn.ExecSQL("create table p (id INTEGER PRIMARY KEY)");
  Conn.ExecSQL("create table c (id INTEGER, p_id INTEGER REFERENCES p(id), v TEXT NOT NULL)");
  const auto cols = Conn.GetColumns("c");
  ASSERT_EQ(cols.size(), 3);
  EXPECT_EQ(cols[2].Name, "v");
  EXPECT_EQ(cols[2].TypeName, "TEXT");
  EXPECT_TRUE(cols[2].NotNull);
  // The table p is empty, so parent 99 does not exist. The refusal shows that foreign keys are
  // enforced unless the definition says otherwise.
  EXPECT_THROW(Conn.ExecSQL("insert into c values (1, 99, 'x')"), EDatabaseError);

  QStringList events;
  Conn.BeforeDisconnect = [&](TDbConnection &) { events << "before-disconnect"; };
  Conn.AfterDisconnect = [&](TDbConnection &) { events << "after-disconnect"; };
  Conn.BeforeConnect = [&](TDbConnection &) { events << "before-connect"; };
  Conn.AfterConnect = [&](TDbConnection &c) {
    events << "after-connect:" + c.ExecSQLScalar("PRAGMA foreign_keys").toString();
  };
  // The hooks have to be in place by now, since this call itself raises the two disconnect events
  // that the list is expected to begin with.
  Conn.SetParam("ForeignKeys", "Off"); // closes the open connection
  EXPECT_FALSE(Conn.Connected());
  Conn.Open();
  Conn.ExecSQL("insert into c values (1, 99, 'x')");
  EXPECT_EQ(events, (QStringList{"before-disconnect", "after-disconnect", "before-connect",
                                 "after-connect:0"}));
  // The row without a parent, accepted while enforcement was off, does not count as damage in this
  // check.
  EXPECT_EQ(Conn.CheckIntegrity(), QStringList{"ok"});
}

// Closing the connection makes its open query inactive but leaves the query object usable: it
// refuses to open while the connection is closed and works again after a reopen, without its SQL
// being set a second time.
TEST_F(SqliteLayer, QueriesSurviveTheirConnectionClosing)
{
  Conn.ExecSQL("create table t (a)");
  TDbQuery q(&Conn);
  q.SetSQL("select a from t");
  q.Open();
  Conn.Close();
  EXPECT_FALSE(q.Active());
  EXPECT_THROW(q.Open(), EDatabaseError);
  Conn.Open();
  q.Open();
  EXPECT_TRUE(q.Eof());
}

// Statements are kept prepared for their next use: a later schema change and
// dropping the table must show through.
TEST_F(SqliteLayer, ReusedStatementsFollowSchemaChanges)
{
  Conn.ExecSQL("create table t (id INTEGER PRIMARY KEY, s VARCHAR)");
  Conn.ExecSQL("insert into t (s) values (:s)", {{"s", "pierwszy"}});
  // Builds a new query with the same text on each call, which gives the connection the chance to
  // reuse the statement it kept from the call before.
  auto row = [&] {
    TDbQuery q(&Conn);
    q.SetSQL("select * from t where id = 1");
    q.Open();
    QVariantList r;
    for (int i = 0; i < q.FieldCount(); ++i)
      r << q.Field(i);
    return r;
  };
  EXPECT_EQ(row().size(), 2);
  Conn.ExecSQL("alter table t add column day DATE");
  Conn.ExecSQL("update t set day = '2026-03-05'");
  // A star query reused with its old column list would still give two fields. The third comes back
  // as a QDate because the column is declared DATE, although the value was written as plain text.
  const QVariantList after = row();
  ASSERT_EQ(after.size(), 3);
  EXPECT_EQ(after[2].typeId(), QMetaType::QDate);
  EXPECT_EQ(after[2].toDate(), QDate(2026, 3, 5));

  // Kept statements hold no lock on the table.
  Conn.ExecSQL("drop table t");
  EXPECT_THROW(row(), EDatabaseError);
}

TEST_F(SqliteLayer, ScriptRunsSectionsConditionsAndMacrosAndStopsAtTheFirstError)
{
  TDbScript s;
  s.Connection = &Conn;
  s.Macros.insert("AUTOINC", "");
  QStringList console;
  s.OnConsolePut = [&](const QString &m, TDbConsoleKind k) {
    if (k == TDbConsoleKind::Error)
      console << "E:" + m;
  };
  // MAIN is where the run begins and an @ line runs the named section in its place. The separator
  // set here still applies in the first section.
  s.AddSection("MAIN", {"set cmdsep ;", "@first", "@second"});
  // The semicolon inside the quoted default must not end the command, which also spans two lines.
  // The MYSQL block has to vanish, or the table never would be created.
  s.AddSection("first", {"{if SQLITE}", "CREATE TABLE a (id INTEGER PRIMARY KEY &AUTOINC,",
                         "  t TEXT DEFAULT 'x;y');", "INSERT INTO a (t) VALUES ('1');", "{fi}",
                         "{if MYSQL}", "CREATE TABLE never (id INT);", "{fi}"});
  // The separator changes to a slash within this section, so the commands that follow end at that
  // sign.
  s.AddSection("second", {"-- a comment", "set cmdsep /", "INSERT INTO a (t) VALUES ('2')/",
                          "INSERT INTO a (t) VALUES ({fn NOW()})/"});
  ASSERT_TRUE(s.ValidateAll());
  ASSERT_TRUE(s.ExecuteAll());
  // One CREATE and three INSERTs make 4. Comments, separator settings, section references and the
  // block for the other engine are not counted.
  EXPECT_EQ(s.CommandCount(), 4);
  EXPECT_EQ(Conn.ExecSQLScalar("select count(*) from a").toInt(), 3);
  EXPECT_FALSE(Conn.GetTableNames().contains("never"));

  TDbScript bad;
  bad.Connection = &Conn;
  bad.OnConsolePut = s.OnConsolePut;
  bad.AddSection("MAIN", {"INSERT INTO a (t) VALUES ('3');", "INSERT INTO nosuch VALUES (1);",
                          "INSERT INTO a (t) VALUES ('4');"});
  // The run throws at the second command. The row written before it stays, which makes 3 + 1 = 4
  // rows, and the third command is not reached.
  EXPECT_THROW(bad.ExecuteAll(), EDatabaseError);
  EXPECT_EQ(bad.ErrorCount(), 1);
  EXPECT_EQ(Conn.ExecSQLScalar("select count(*) from a").toInt(), 4);
  // Without the stop, the same script reports its failure by returning false and goes on past it:
  // rows 3 and 4 are both added, giving 6. Each run put one error on the console, hence 2.
  bad.StopOnError = false;
  EXPECT_FALSE(bad.ExecuteAll());
  EXPECT_EQ(Conn.ExecSQLScalar("select count(*) from a").toInt(), 6);
  EXPECT_EQ(console.size(), 2);

  // MAIN and x call each other, which would not end if run. Validation finds this without
  // executing anything, as it does the reference to a section that does not exist.
  TDbScript loop;
  loop.Connection = &Conn;
  loop.AddSection("MAIN", {"@x"});
  loop.AddSection("x", {"@MAIN"});
  EXPECT_FALSE(loop.ValidateAll());
  loop.Sections[0].Lines = {"@missing"};
  EXPECT_FALSE(loop.ValidateAll());
}

// One connection object goes through three failures in turn, so it also has to accept a new
// definition after an open that threw.
TEST(SqliteOpen, ForeignLockedAndMissingFilesGiveErrorsNamingTheDefinition)
{
  kwtest::TempDir dir;
  const auto junk = dir.path() / "junk.sqlite";
  kwtest::WriteFile(junk, std::string(4096, 'x'));
  TDbConnection c("MainADConnection");
  c.SetConnDef(SqliteDef(junk, "junk def"));
  try {
    c.Open();
    FAIL() << "opened a file that is no database";
  } catch (const EDatabaseError &e) {
    EXPECT_TRUE(e.Message().contains("junk def")) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains("nie jest bazą danych SQLite")) << e.Message().toStdString();
  }
  EXPECT_FALSE(c.Connected());
  // The file is unchanged byte for byte, although the open mode allows a database to be created.
  EXPECT_EQ(kwtest::ReadFile(junk), std::string(4096, 'x'));

  const auto locked = dir.path() / "locked.sqlite";
  sqlite3 *holder = nullptr;
  ASSERT_EQ(sqlite3_open(locked.string().c_str(), &holder), SQLITE_OK);
  // The table is committed first, so the file is a real database. The exclusive transaction is
  // then left open, which in SQLite's default journal mode keeps readers out as well as writers.
  ASSERT_EQ(sqlite3_exec(holder, "create table t(a); begin exclusive; insert into t values (1);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  c.SetConnDef(SqliteDef(locked, "locked def"));
  try {
    c.Open();
    FAIL() << "opened a locked file";
  } catch (const EDatabaseError &e) {
    EXPECT_TRUE(e.Message().contains("locked def"));
    EXPECT_TRUE(e.Message().contains("zablokowany")) << e.Message().toStdString();
  }
  // Closing the handle rolls back its open transaction and lets go of the file before the
  // temporary directory is removed.
  sqlite3_close(holder);

  TDbConnDef missing = SqliteDef(dir.path() / "none.sqlite", "missing def");
  // ReadWrite, unlike the mode the other definitions use, must not create the file; the last check
  // makes sure that the failed open left nothing behind.
  missing.SetParam("OpenMode", "ReadWrite");
  c.SetConnDef(missing);
  EXPECT_THROW(c.Open(), EDatabaseError);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "none.sqlite"));
}

// The source stays open during the copy, and the result is read through a separate connection, so
// the row must really be in the target file.
TEST(SqliteOpen, OnlineBackupCopiesTheOpenDatabase)
{
  kwtest::TempDir dir;
  TDbConnection c;
  c.SetConnDef(SqliteDef(dir.path() / "a.sqlite"));
  c.Open();
  c.ExecSQL("create table t (a)");
  c.ExecSQL("insert into t values (:a)", {{"a", "kopia"}});
  const QString target = QString::fromStdString((dir.path() / "b.sqlite").string());
  c.BackupTo(target);
  TDbConnection b;
  b.SetConnDef(SqliteDef(target.toStdString()));
  b.Open();
  EXPECT_EQ(b.ExecSQLScalar("select a from t").toString(), "kopia");
}

TEST_F(SqliteLayer, ALongStatementLetsTheWindowBeServedAndLeavesNoHandlerBehind)
{
  int pumped = 0;
  QVariant n;
  // A fraction of a second of work on any machine this runs on.
  const QString slow = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < "
                       "1000000) SELECT count(*) FROM c";
  // The pump is called while the statement is still running. The query counts from 1 to 1000000,
  // so a result of exactly that number shows that the interruptions did not cut it short.
  Conn.RunPumped([&] { n = Conn.ExecSQLScalar(slow); }, [&] { ++pumped; }, 10);
  EXPECT_EQ(n.toLongLong(), 1000000);
  EXPECT_GE(pumped, 2);
  // A pump that raises does not break the statement.
  Conn.RunPumped([&] { n = Conn.ExecSQLScalar(slow); }, [] { throw std::runtime_error("x"); }, 1);
  EXPECT_EQ(n.toLongLong(), 1000000);
  // The same statement run outside RunPumped must add nothing to the count.
  const int before = pumped;
  Conn.ExecSQLScalar(slow);
  EXPECT_EQ(pumped, before);
}

} // namespace
