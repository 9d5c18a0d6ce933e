// The server's own answer for the pairs SQLite's check is held to, and the
// stored entry found through it.
#include "core/storedkeys.h"
#include "kwotix3/core/appdbmysqlfixture.h"
#include "kwotix3/core/storedkeys_cases.h"
#include "support/queryplan.h"

using namespace apptest;

namespace {

class StoredKeysMySql : public AppDbMySqlTest
{
};

TEST_F(StoredKeysMySql, TheServerTakesTheSamePairsAsTheSameEntry)
{
  Module->OpenDatabase(C(), "test");
  // A column of the program's tables, as the server compares its values.
  C().ExecSQL("create temporary table pairs (a VARCHAR(40), b VARCHAR(40)) default character set "
              "utf8mb4 collate utf8mb4_unicode_ci");
  for (const auto &c : storedkeys::KSameEntries) {
    C().ExecSQL("delete from pairs");
    C().ExecSQL("insert into pairs values (:a, :b)",
                {{"a", QString::fromUtf8(c.A)}, {"b", QString::fromUtf8(c.B)}});
    EXPECT_EQ(C().ExecSQLScalar("select a = b from pairs").toInt() == 1, c.Same)
        << c.A << " / " << c.B;
  }
}

TEST_F(StoredKeysMySql, TheStoredEntryIsFoundAsItIsStored)
{
  Module->OpenDatabase(C(), "test");
  C().ExecSQL("insert into storage (symbol, name, added_by) values ('M1', 'Magazyn Główny', 1)");
  const qint64 id = C().ExecSQLScalar("select stor_id from storage").toLongLong();
  EXPECT_EQ(StoredDictionaryEntry(C(), "storage", "name", "MAGAZYN GŁÓWNY").value_or("-"),
            "Magazyn Główny");
  EXPECT_FALSE(StoredDictionaryEntry(C(), "storage", "name", "MAGAZYN GŁÓWNY", "stor_id", id));
  EXPECT_EQ(StoredDictionaryEntry(C(), "waluta", "oznaczenie", "ÚSD").value_or("-"), "USD");
  C().ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, guid) values (30, 'FV 1', "
              "202601, '{0000000A-ABCD-EF00-0000-00000000000F}')");
  QStringList run;
  C().OnTrace = [&run](TDbConnection &, const QString &sql) { run << sql; };
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(StoredDokNumberByGuid(C(), "{0000000a-abcd-ef00-0000-00000000000f}").value_or("-"),
              "FV 1");
    EXPECT_EQ(StoredDokNumberByGuid(C(), "{0000000A-ABCD-EF00-0000-00000000000F}").value_or("-"),
              "FV 1");
  }
  C().OnTrace = nullptr;
  // The server's unique key serves the lookup: its columns compare without case.
  ASSERT_FALSE(run.isEmpty());
  EXPECT_EQ(kwtest::QueryPlan(C(), run[0], {{"g", "{0000000a-abcd-ef00-0000-00000000000f}"}}),
            QStringList{"dokument const dok_guid"});
}

} // namespace
