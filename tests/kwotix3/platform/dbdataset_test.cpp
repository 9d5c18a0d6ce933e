/*
 * Drives TDbDataset over a small SQLite database: a master table of groups, a detail table of
 * members that follows it, and a query read in blocks. Edits go through the dataset's own calls
 * and are checked by SQL on the same connection. The last test counts the rows a model announces,
 * to show when more of the query is read.
 */
#include "platform/dbdataset.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

namespace {

class DbDatasetTest : public ::testing::Test
{
protected:
  kwtest::TempDir Dir;
  TDbConnection Conn{"c"};
  // Declared after Conn and therefore destroyed before it, since both datasets keep a pointer to
  // the connection.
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
    // Group 1 gets two members and group 2 one, so the detail's count tells which master row is
    // current.
    Conn.ExecSQL("insert into m values (1, 'x'), (1, 'y'), (2, 'z')");
    Groups.Connection = Members.Connection = &Conn;
    Groups.TableName = "g";
    Groups.IndexFieldNames = "name";
    Groups.KeyFields = {"id"};
    Members.TableName = "m";
    Members.IndexFieldNames = "gid;who";
    Members.KeyFields = {"gid", "who"};
    Members.SetMaster(&Groups, "id", "gid");
    // The field has no column in g; its value is counted by a query for the row it is asked about.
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
  // No Edit is called this time: setting a field on a row starts the edit by itself.
  Groups.SetField("name", "Delta");
  Groups.Post();
  EXPECT_EQ(Conn.ExecSQLScalar("select name from g where id=2").toString(), "Delta");
  // The rows are ordered by name, yet the renamed one is still current after Post.
  EXPECT_EQ(Groups.Field("id").toInt(), 2);

  Members.Locate("who", "z");
  Members.Delete();
  EXPECT_EQ(Conn.ExecSQLScalar("select group_concat(who) from m where gid=2").toString(), "w");
  EXPECT_EQ(Members.RecordCount(), 1);

  Groups.Append();
  Groups.SetField("name", "Nowa");
  Groups.Post();
  EXPECT_EQ(Groups.Field("id").toInt(), 3);
  // The new group has no members, so the detail is empty.
  EXPECT_EQ(Members.RecordCount(), 0);

  // Of Beta, Delta and Nowa, one name passes.
  Groups.Filter = [](const TDbDataset &d) { return d.Field("name").toString().startsWith("N"); };
  Groups.SetFiltered(true);
  EXPECT_EQ(Groups.RecordCount(), 1);
  EXPECT_THROW(Groups.Field("nope"), EDatabaseError);
}

} // namespace

// A query read a block at a time: the grid sees the rows as they come, and
// whatever needs a row further on reads up to it.
TEST_F(DbDatasetTest, RowsReadOnDemandComeInBlocks)
{
  // Adds n00 to n24, padded to two digits so that order by name is also order by number.
  Conn.StartTransaction();
  for (int i = 0; i < 25; ++i)
    Conn.ExecSQL("insert into g (name) values (:n)",
                 {{"n", QString("n%1").arg(i, 2, 10, QChar('0'))}});
  Conn.Commit();
  TDbDataset q{"q"};
  q.Connection = &Conn;
  q.SQL = "select id, name from g where name like :p order by name";
  q.Params = {{"p", "n%"}};
  q.KeyFields = {"id"};
  q.FetchOnDemand = true;
  q.FetchBlock = 10;
  q.DataSourceEnabled = true;
  TDbDatasetModel model(&q);
  int inserted = 0;
  QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                   [&](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
  q.Open();
  EXPECT_EQ(q.RecordCount(), 10);
  EXPECT_FALSE(q.AllFetched());
  EXPECT_TRUE(model.canFetchMore({}));
  model.fetchMore({});
  EXPECT_EQ(model.rowCount(), 20);
  // The first block came with Open and is not counted as inserted; these ten are from fetchMore.
  EXPECT_EQ(inserted, 10);
  // Locate reads on until it finds the row; Next past the end reads too.
  EXPECT_TRUE(q.Locate("name", "n23"));
  // RecNo counts from zero, so n23 is row 23.
  EXPECT_EQ(q.RecNo(), 23);
  q.Next();
  EXPECT_EQ(q.Field("name").toString(), "n24");
  q.Next();
  EXPECT_TRUE(q.Eof());
  EXPECT_TRUE(q.AllFetched());
  // The ten from before and the last five of the 25 rows.
  EXPECT_EQ(inserted, 15);
  EXPECT_FALSE(q.Locate("name", "zz"));
  // Opened again it starts with a block; Refresh keeps a row far down.
  q.Close();
  q.Open();
  EXPECT_EQ(q.RecordCount(), 10);
  // Row 17 is past the first block of ten, so moving there has to read on.
  q.MoveTo(17);
  EXPECT_EQ(q.Field("name").toString(), "n17");
  q.Refresh();
  EXPECT_EQ(q.Field("name").toString(), "n17");
  // Without the switch every row is read at once.
  q.Close();
  q.FetchOnDemand = false;
  q.Open();
  EXPECT_EQ(q.RecordCount(), 25);
  EXPECT_TRUE(q.AllFetched());
}
