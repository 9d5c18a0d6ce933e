// Dictionary entries and GUIDs compared on SQLite as MariaDB's columns
// compare them.
#include "appdbfixture.h"
#include "core/appdataupdater.h"
#include "core/storedkeys.h"
#include "storedkeys_cases.h"
#include "support/queryplan.h"

using namespace apptest;

namespace {

// Two entries count as the same when their keys are equal, so each pair is checked by comparing
// keys, both for pairs that must match and for pairs that must not.
TEST(DictionaryKey, EntriesAreTheSameAsMariaDbTakesThem)
{
  for (const auto &c : storedkeys::KSameEntries)
    EXPECT_EQ(DictionaryKey(QString::fromUtf8(c.A)) == DictionaryKey(QString::fromUtf8(c.B)),
              c.Same)
        << c.A << " / " << c.B;
}

class StoredKeysSqlite : public AppDbTest
{
protected:
  // The base set-up has to run first, since Module is used right after it; the start-up call then
  // readies the database the tests query.
  void SetUp() override
  {
    AppDbTest::SetUp();
    Module->ADManagerOnStartup();
  }
  TDbConnection &C() { return Module->MainADConnection; }
};

TEST_F(StoredKeysSqlite, TheStoredEntryIsFoundAsItIsStored)
{
  C().ExecSQL("insert into storage (symbol, name, added_by) values ('M1', 'Magazyn Główny', 1)");
  const qint64 id = C().ExecSQLScalar("select stor_id from storage").toLongLong();
  // Gives "-" when no entry is found. The key column is named only when a row is to be left out,
  // as when an entry being edited must not clash with itself.
  const auto stored = [&](const char *text, const QVariant &except = {}) {
    return StoredDictionaryEntry(C(), "storage", "name", QString::fromUtf8(text),
                                 except.isValid() ? QString("stor_id") : QString(), except)
        .value_or("-");
  };
  EXPECT_EQ(stored("MAGAZYN GŁÓWNY"), "Magazyn Główny");
  EXPECT_EQ(stored("magazyn glowny"), "-");     // ł is no l
  EXPECT_EQ(stored("MAGAZYN GŁÓWNY", id), "-"); // the store itself
  // Leaving out some other row does not hide this one.
  EXPECT_EQ(stored("MAGAZYN GŁÓWNY", id + 1), "Magazyn Główny");
  // No currency is inserted here; USD is already in the table after start-up.
  EXPECT_EQ(StoredDictionaryEntry(C(), "waluta", "oznaczenie", "ÚSD").value_or("-"), "USD");

  C().ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, guid) values (30, 'FV 1', "
              "202601, '{0000000A-ABCD-EF00-0000-00000000000F}')");
  EXPECT_EQ(StoredDokNumberByGuid(C(), "{0000000a-abcd-ef00-0000-00000000000f}").value_or("-"),
            "FV 1");
  // Differs from the stored GUID in its last digit, not just in letter case.
  EXPECT_FALSE(StoredDokNumberByGuid(C(), "{0000000a-abcd-ef00-0000-00000000000e}"));
}

// Storing a document looks its GUID up in any letter case: an index serves
// it, in a new database (unique) and in an older one whose rows hold one
// GUID in two letter cases (not unique); the update step may run again.
TEST_F(StoredKeysSqlite, TheGuidLookupIsServedByAnIndex)
{
  QStringList run;
  // Records each statement the connection runs, so that the plan can be asked for the very SQL the
  // lookup used.
  C().OnTrace = [&run](TDbConnection &, const QString &sql) { run << sql; };
  const auto lookup = [&](const QString &guid) {
    run.clear();
    const QString found = StoredDokNumberByGuid(C(), guid).value_or("-");
    // Counted before the plan is queried, because those queries use the same connection. The
    // lookup's statement stays first in the list whatever is recorded after it.
    EXPECT_EQ(run.size(), 1);
    EXPECT_EQ(kwtest::TableScans(C(), run.value(0)), QStringList())
        << kwtest::QueryPlan(C(), run.value(0)).join("; ").toStdString();
    EXPECT_TRUE(kwtest::QueryPlan(C(), run.value(0)).join(' ').contains("dok_guid_nocase"));
    return found;
  };
  // Gives "1" for a unique index, "0" for one that is not, and an empty string when the index does
  // not exist.
  const auto unique = [&] {
    return C()
        .ExecSQLScalar("select \"unique\" from pragma_index_list('dokument') where name = "
                       "'dok_guid_nocase'")
        .toString();
  };
  const QString upper = "{0000000A-ABCD-EF00-0000-00000000000F}";
  const QString lower = upper.toLower();
  C().ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, guid) values (30, 'FV 1', "
              "202601, :g)",
              {{"g", upper}});
  EXPECT_EQ(unique(), "1");
  EXPECT_EQ(lookup(lower), "FV 1");
  EXPECT_EQ(lookup(upper), "FV 1");
  EXPECT_EQ(lookup("{0000000a-abcd-ef00-0000-00000000000e}"), "-");

  // An older database: the index missing, a GUID stored in both cases.
  C().OnTrace = nullptr;
  // The index has to go before the second insert: being unique regardless of letter case, it would
  // refuse the same GUID in lower case.
  C().ExecSQL("drop index dok_guid_nocase");
  C().ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, guid) values (30, 'FV 2', "
              "202601, :g)",
              {{"g", lower}});
  QStringList log;
  // The log must hold one line after two passes, so the second pass finds the index in place and
  // reports nothing.
  for (int pass = 0; pass < 2; ++pass)
    TAppDataUpdater::AddUniqueIndexes(C(), true, [&log](const QString &t) { log << t; });
  EXPECT_EQ(log, QStringList{"Index dok_guid_nocase on dokument (guid) added, not unique: 1 "
                             "GUIDs stored in two letter cases."});
  EXPECT_EQ(unique(), "0");
  C().OnTrace = [&run](TDbConnection &, const QString &sql) { run << sql; };
  // Two documents now match, FV 1 and FV 2, and either may be returned, so only finding one is
  // checked.
  EXPECT_NE(lookup(lower), "-");
  EXPECT_NE(lookup("{0000000A-abcd-EF00-0000-00000000000f}"), "-");
  // The handler refers to the local run, so it is taken off before run goes out of scope.
  C().OnTrace = nullptr;
}

} // namespace
