/*
 * Runs the database layer against a live MariaDB server and checks what comes back: value types
 * through prepared and plain-text queries, decimals, transactions, scripts and refused
 * connections. The fixture logs in to the server's own "mysql" database, creates a database with a
 * random name there, and then opens the connection under test on it. Definitions are built from
 * the host, port and account of the environment; the tests of refused connections alter one before
 * opening it. With no server configured, SetUp skips the test before any connection is made.
 */
#include "platform/dbconnection.h"
#include "platform/dbquery.h"
#include "platform/dbscript.h"
#include "support/mariadbenv.h"

#include <QDateTime>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// The port travels as text like the other parameters, which lets a test put in a value that is no
// number. Callers dereference the optional Env, so this may run only after SetUp has found it set.
TDbConnDef ServerDef(const kwtest::MariaDbEnv &env, const QString &database)
{
  TDbConnDef def;
  def.Name = "srv";
  def.SetParam("DriverID", "SrvMariaDbDriver");
  def.SetParam("Server", QString::fromStdString(env.Host));
  def.SetParam("Port", QString::number(env.Port));
  def.SetParam("User_Name", QString::fromStdString(env.User));
  def.SetParam("Password", QString::fromStdString(env.Password));
  def.SetParam("Database", database);
  return def;
}

// A database of its own for each test, dropped afterwards.
class MySqlLayer : public ::testing::Test
{
protected:
  std::optional<kwtest::MariaDbEnv> Env = kwtest::ConfiguredMariaDb();
  // Twelve hex digits of a random UUID keep runs that share a server apart. Id128 has no braces or
  // hyphens, so the name is "kwt_" and 12 digits.
  QString DbName = "kwt_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
  TDbConnection Admin{"admin"};
  TDbConnection Conn{"MainADConnection"};
  void SetUp() override
  {
    // The skip leaves SetUp and the test body is not run, but TearDown still is.
    if (!Env)
      GTEST_SKIP() << "KW_TEST_MYSQL_HOST not set (scripts/test sets it)";
    Admin.SetConnDef(ServerDef(*Env, "mysql"));
    Admin.Open();
    // The database has to exist before Conn names it in its definition. utf8mb4 is needed for
    // characters of four UTF-8 bytes, such as the emoji used below.
    Admin.ExecSQL("CREATE DATABASE `" + DbName + "` CHARACTER SET utf8mb4");
    Conn.SetConnDef(ServerDef(*Env, DbName));
    Conn.Open();
  }
  void TearDown() override
  {
    // Admin is not connected after a skip or a failed open. IF EXISTS covers a CREATE DATABASE
    // that failed.
    if (Admin.Connected())
      Admin.ExecSQL("DROP DATABASE IF EXISTS `" + DbName + "`");
  }
};

TEST_F(MySqlLayer, ValuesRoundTripThroughBoundParametersAndText)
{
  Conn.ExecSQL("create table t (id INTEGER UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, "
               "s VARCHAR(100), n BIGINT, d DOUBLE, m NUMERIC(12,2), b BLOB, ok TINYINT(1), "
               "dt DATETIME, day DATE, txt TEXT) default character set utf8mb4");
  // 7 and 256 share no factor, so i * 7 runs through all 256 byte values, zero, quote and
  // backslash included, before it repeats.
  QByteArray blob(5000, '\0');
  for (int i = 0; i < blob.size(); ++i)
    blob[i] = char(i * 7);
  // Quote, backslash and comment marks would change the statement if the value were pasted in
  // unescaped.
  const QString hostile = QStringLiteral("O'Brien\\\"; DROP TABLE t; -- ąę😀");
  const QString longText(3000, QChar(u'ż'));
  const QDateTime when(QDate(2026, 3, 1), QTime(13, 45, 7));
  TDbQuery ins(&Conn);
  ins.SetSQL("insert into t (s, n, d, m, b, ok, dt, day, txt) "
             "values (:s, :n, :d, :m, :b, :ok, :dt, :day, :txt)");
  // -9000000000 does not fit 32 bits, so a narrowed integer would show. The NUMERIC value is bound
  // as text and still has to read back as a number.
  ins.Bind("s", hostile).Bind("n", qint64(-9000000000LL)).Bind("d", 2.5).Bind("m", "1234.56");
  ins.Bind("b", blob).Bind("ok", true).Bind("dt", when).Bind("day", QDate(2026, 12, 31));
  ins.Bind("txt", longText);
  EXPECT_EQ(ins.Execute(), 1);
  EXPECT_EQ(ins.LastInsertId(), 1);
  // An invalid QVariant stores NULL in s and txt, while b gets an empty array. The fresh table
  // gives this row id 2, which the last query relies on.
  ins.Bind("s", QVariant()).Bind("b", QByteArray("")).Bind("ok", false).Bind("txt", QVariant());
  ins.Execute();

  // The same row read once through a prepared statement and once as text.
  for (const char *sql : {"select * from t where id = :id", "select * from t where id = 1"}) {
    TDbQuery q(&Conn);
    q.SetSQL(sql);
    // The second statement has no :id, so this binding has nothing to fill there and must do no
    // harm.
    q.Bind("id", 1);
    q.Open();
    ASSERT_FALSE(q.Eof()) << sql;
    EXPECT_EQ(q.Field("s").toString(), hostile) << sql;
    EXPECT_EQ(q.Field("n").toLongLong(), -9000000000LL) << sql;
    EXPECT_DOUBLE_EQ(q.Field("d").toDouble(), 2.5) << sql;
    EXPECT_EQ(q.Field("m").typeId(), QMetaType::Double) << sql << ": a number, as on SQLite";
    EXPECT_EQ(q.Field("m").toDouble(), 1234.56) << sql;
    EXPECT_EQ(q.Field("b").toByteArray(), blob) << sql;
    // TINYINT(1) has to come back as a bool, not as a small integer.
    EXPECT_EQ(q.Field("ok").typeId(), QMetaType::Bool) << sql;
    EXPECT_TRUE(q.Field("ok").toBool()) << sql;
    EXPECT_EQ(q.Field("dt").toDateTime(), when) << sql;
    EXPECT_EQ(q.Field("day").toDate(), QDate(2026, 12, 31)) << sql;
    EXPECT_EQ(q.Field("txt").toString(), longText) << sql;
    q.Next();
    EXPECT_TRUE(q.Eof()) << sql;
  }
  TDbQuery q(&Conn);
  q.SetSQL("select s, b, txt from t where id = :id");
  q.Bind("id", 2).Open();
  EXPECT_TRUE(q.Field("s").isNull());
  EXPECT_TRUE(q.Field("txt").isNull());
  EXPECT_EQ(q.Field("b").toByteArray(), QByteArray());
  // Only the first row can match, as s is NULL in the second. The value has to survive binding in
  // a condition too.
  EXPECT_EQ(Conn.ExecSQLScalar("select count(*) from t where s = :s", {{"s", hostile}}).toInt(), 1);
}

// DECIMAL reads as a number wherever a double gives its every digit back,
// and keeps a longer value whole: as a 64-bit integer or as its exact text.
TEST_F(MySqlLayer, DecimalsReadAsNumbersWithoutLosingADigit)
{
  Conn.ExecSQL("create table w (id INTEGER NOT NULL PRIMARY KEY, m DECIMAL(30,4))");
  // 99999999999.9999 has 15 significant digits, which a double holds. 99999999999999.9999 has 18
  // and stays text. -9000000000000000001 has no fraction and fits 64 bits, so it is an integer;
  // 99999999999999999999 does not fit and stays text, with the four zeros of the column's scale.
  const struct
  {
    const char *Stored;
    QMetaType::Type Type;
    QVariant Read;
  } cases[] = {
      {"12.5", QMetaType::Double, 12.5},
      {"-0.0001", QMetaType::Double, -0.0001},
      {"0", QMetaType::Double, 0.0},
      {"99999999999.9999", QMetaType::Double, 99999999999.9999}, // 15 digits
      {"99999999999999.9999", QMetaType::QString, "99999999999999.9999"},
      {"1234567890123456.7891", QMetaType::QString, "1234567890123456.7891"},
      {"-9000000000000000001", QMetaType::LongLong, qint64(-9000000000000000001LL)},
      {"99999999999999999999", QMetaType::QString, "99999999999999999999.0000"},
  };
  int id = 0;
  for (const auto &c : cases)
    Conn.ExecSQL(QString("insert into w values (%1, %2)").arg(++id).arg(c.Stored));
  for (const char *sql : {"select m from w where id = :id", "select m from w where id = %1"}) {
    id = 0;
    for (const auto &c : cases) {
      TDbQuery q(&Conn);
      // The first statement has no %1 and stays prepared; the second gets the id as a literal. The
      // increment sits in the argument, so it runs on both passes, and it must come before Bind
      // uses id.
      q.SetSQL(QString(sql).replace("%1", QString::number(++id)));
      q.Bind("id", id);
      q.Open();
      // The type is checked on its own because numeric QVariants of different types can compare
      // equal.
      EXPECT_EQ(q.Field(0).typeId(), c.Type) << sql << " " << c.Stored;
      EXPECT_EQ(q.Field(0), c.Read) << sql << " " << c.Stored;
    }
  }
}

TEST_F(MySqlLayer, TransactionsSavepointsMetadataAndScripts)
{
  TDbScript s;
  s.Connection = &Conn;
  s.Macros.insert("AUTOINC", "AUTO_INCREMENT");
  s.AddSection("MAIN", {"set cmdsep ;", "@a"});
  // The SQLITE block has to be left out, &AUTOINC replaced from Macros, and the semicolon inside
  // 'x;y' must not end the statement.
  s.AddSection("a", {"{if SQLITE}", "CREATE TABLE never (id INTEGER);", "{fi}", "{if MYSQL}",
                     "CREATE TABLE a (id INTEGER NOT NULL &AUTOINC, t VARCHAR(20), "
                     "d DATETIME, PRIMARY KEY (id)) ENGINE=InnoDB;",
                     "{fi}", "INSERT INTO a (t, d) VALUES ('x;y', {fn NOW()});"});
  ASSERT_TRUE(s.ExecuteAll());
  EXPECT_EQ(Conn.GetTableNames(), QStringList{"a"});
  const auto cols = Conn.GetColumns("a");
  ASSERT_EQ(cols.size(), 3);
  EXPECT_EQ(cols[1].Name, "t");
  EXPECT_EQ(cols[1].TypeName, "VARCHAR");
  EXPECT_TRUE(cols[0].NotNull);
  EXPECT_EQ(Conn.CurrentCatalog(), DbName);
  EXPECT_TRUE(Conn.ExecSQLScalar("select d from a").toDateTime().isValid());

  // The inner Rollback may undo only row "2"; the outer transaction goes on and Commit keeps row
  // "1". The list therefore reads "x;y,1".
  Conn.StartTransaction();
  Conn.ExecSQL("insert into a (t) values (:t)", {{"t", "1"}});
  Conn.StartTransaction();
  Conn.ExecSQL("insert into a (t) values (:t)", {{"t", "2"}});
  Conn.Rollback();
  Conn.Commit();
  EXPECT_EQ(Conn.ExecSQLScalar("select group_concat(t order by id) from a").toString(), "x;y,1");
  Conn.Ping();
}

TEST_F(MySqlLayer, RefusedLoginNamesTheDefinition)
{
  TDbConnDef def = ServerDef(*Env, DbName);
  def.Name = "wrong password def";
  def.SetParam("Password", "not-the-password");
  TDbConnection c;
  c.SetConnDef(def);
  try {
    c.Open();
    FAIL() << "logged in with a wrong password";
  } catch (const EDatabaseError &e) {
    EXPECT_TRUE(e.Message().contains("wrong password def")) << e.Message().toStdString();
  }
  EXPECT_FALSE(c.Connected());
  // The password is still the wrong one, so the missing database name has to be noticed before a
  // login is refused.
  def.RemoveParam("Database");
  c.SetConnDef(def);
  try {
    c.Open();
    FAIL() << "opened a definition without a database";
  } catch (const EDatabaseError &e) {
    EXPECT_TRUE(e.Message().contains("nie podano nazwy bazy danych")) << e.Message().toStdString();
  }
}

// A port an older program or a hand-edited definitions file holds: one past
// 65535 would reach the server's port modulo 65536, another one's default.
TEST_F(MySqlLayer, AStoredPortNoPortIsRefusedBeforeConnecting)
{
  // With the server on 3306 the first value is 68842, which is 3306 modulo 65536. The others are
  // below the range, above it, spelled with a letter, and a fraction.
  for (const QString &port : {QString::number(Env->Port + 65536), QString("-1"), QString("70000"),
                              QString("33o6"), QString("3306.5")}) {
    SCOPED_TRACE(port.toStdString());
    TDbConnDef def = ServerDef(*Env, DbName);
    def.Name = "serwer biura";
    def.SetParam("Port", port);
    TDbConnection c;
    c.SetConnDef(def);
    try {
      c.Open();
      // ADD_FAILURE does not leave the test, so the remaining ports are still tried.
      ADD_FAILURE() << "connected";
    } catch (const EDatabaseError &e) {
      EXPECT_EQ(e.Message(), "Połączenie \"serwer biura\": port serwera \"" + port +
                                 "\" nie jest numerem portu: podaj liczbę całkowitą od 1 do "
                                 "65535 (0 albo puste pole: 3306).");
    }
    EXPECT_FALSE(c.Connected());
  }
  // The server's own port, written with blanks, connects.
  TDbConnDef def = ServerDef(*Env, DbName);
  def.SetParam("Port", " " + QString::number(Env->Port) + " ");
  TDbConnection c;
  c.SetConnDef(def);
  c.Open();
  EXPECT_TRUE(c.Connected());
}

} // namespace
