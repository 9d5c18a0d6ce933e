#include "platform/dbdataset.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

namespace {

class DbDatasetTest : public ::testing::Test
{
protected:
  kwtest::TempDir Dir;
  TDbConnection Conn{"c"};
  TDbDataset Groups{"groups"}, Members{"members"};
  void SetUp() override
  {
    TDbConnDef def;
    def.Name = "test";
    def.SetParam("DriverID", "LocSQLiteDriver");
    def.SetParam("Database", QString::fromStdString((Dir.path() / "d.sqlite").string()));
    def.SetParam("OpenMode", "CreateUTF16");
    Conn.SetConnDef(def);
    Conn.Open();
    Conn.ExecSQL("create table g (id integer primary key autoincrement, name text not null)");
    Conn.ExecSQL("create table m (gid integer, who text, primary key (gid, who))");
    Conn.ExecSQL("insert into g (name) values ('Beta'), ('alfa')");
    Conn.ExecSQL("insert into m values (1, 'x'), (1, 'y'), (2, 'z')");
    Groups.Connection = Members.Connection = &Conn;
    Groups.TableName = "g";
    Groups.IndexFieldNames = "name";
    Groups.KeyFields = {"id"};
    Members.TableName = "m";
    Members.IndexFieldNames = "gid;who";
    Members.KeyFields = {"gid", "who"};
    Members.SetMaster(&Groups, "id", "gid");
    Groups.AddCalcField("size", [this](const TDbDataset &d) {
      return Conn.ExecSQLScalar("select count(*) from m where gid=:g", {{"g", d.Field("id")}});
    });
    Groups.Open();
    Members.Open();
  }
};

TEST_F(DbDatasetTest, DetailFollowsItsMasterAndEditsGoBackByKey)
{
  EXPECT_EQ(Groups.Field("name").toString(), "Beta"); // ordered by name, "B" before "a"
  EXPECT_EQ(Members.RecordCount(), 2);
  ASSERT_TRUE(Groups.Locate("name", "ALFA", true));
  EXPECT_EQ(Members.RecordCount(), 1);
  EXPECT_EQ(Members.Field("who").toString(), "z");
  EXPECT_EQ(Groups.Field("size").toInt(), 1);

  Members.Append(); // the detail's link comes from the master
  Members.SetField("who", "w");
  Members.Post();
  EXPECT_EQ(Conn.ExecSQLScalar("select count(*) from m where gid=2").toInt(), 2);
  EXPECT_EQ(Members.Field("who").toString(), "w");

  Groups.Edit();
  Groups.SetField("name", "Gamma");
  Groups.Cancel();
  EXPECT_EQ(Conn.ExecSQLScalar("select name from g where id=2").toString(), "alfa");
  Groups.SetField("name", "Delta");
  Groups.Post();
  EXPECT_EQ(Conn.ExecSQLScalar("select name from g where id=2").toString(), "Delta");
  EXPECT_EQ(Groups.Field("id").toInt(), 2);

  Members.Locate("who", "z");
  Members.Delete();
  EXPECT_EQ(Conn.ExecSQLScalar("select group_concat(who) from m where gid=2").toString(), "w");
  EXPECT_EQ(Members.RecordCount(), 1);

  Groups.Append();
  Groups.SetField("name", "Nowa");
  Groups.Post();
  EXPECT_EQ(Groups.Field("id").toInt(), 3);
  EXPECT_EQ(Members.RecordCount(), 0);

  Groups.Filter = [](const TDbDataset &d) { return d.Field("name").toString().startsWith("N"); };
  Groups.SetFiltered(true);
  EXPECT_EQ(Groups.RecordCount(), 1);
  EXPECT_THROW(Groups.Field("nope"), EDatabaseError);
}

} // namespace
