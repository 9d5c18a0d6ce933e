// Dictionary entries and GUIDs compared on SQLite as MariaDB's columns
// compare them.
#include "appdbfixture.h"
#include "core/storedkeys.h"
#include "storedkeys_cases.h"

using namespace apptest;

namespace {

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
  const auto stored = [&](const char *text, const QVariant &except = {}) {
    return StoredDictionaryEntry(C(), "storage", "name", QString::fromUtf8(text),
                                 except.isValid() ? QString("stor_id") : QString(), except)
        .value_or("-");
  };
  EXPECT_EQ(stored("MAGAZYN GŁÓWNY"), "Magazyn Główny");
  EXPECT_EQ(stored("magazyn glowny"), "-");     // ł is no l
  EXPECT_EQ(stored("MAGAZYN GŁÓWNY", id), "-"); // the store itself
  EXPECT_EQ(stored("MAGAZYN GŁÓWNY", id + 1), "Magazyn Główny");
  EXPECT_EQ(StoredDictionaryEntry(C(), "waluta", "oznaczenie", "ÚSD").value_or("-"), "USD");

  C().ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, guid) values (30, 'FV 1', "
              "202601, '{0000000A-ABCD-EF00-0000-00000000000F}')");
  EXPECT_EQ(StoredDokNumberByGuid(C(), "{0000000a-abcd-ef00-0000-00000000000f}").value_or("-"),
            "FV 1");
  EXPECT_FALSE(StoredDokNumberByGuid(C(), "{0000000a-abcd-ef00-0000-00000000000e}"));
}

} // namespace
