// The currency table on the MariaDB server of the test run.
#include "core/settings.h"
#include "kwotix3/core/appdbmysqlfixture.h"
#include "masterdata/formyplatn.h"
#include "masterdata/jmiar.h"
#include "masterdata/kontrahenci.h"
#include "masterdata/stawki.h"
#include "masterdata/walutytable.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

// Exercises the currency table, the rate, unit and payment form dictionaries and contractor
// deletion on a real MariaDB schema, checking many results with plain SQL on the same connection.
// SetUp opens the main connection for every test. The currency test hands it to its table, while
// the other tests build dictionaries without one and register App as the data module first,
// clearing it again at the end. ChangeLocales writes into the shared FormatSettings(), so the
// fixture saves that state and TearDown puts it back.
class CurrenciesMySql : public AppDbMySqlTest
{
protected:
  TFormatSettings Saved = FormatSettings();

  void SetUp() override
  {
    AppDbMySqlTest::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be asked for here
    // before Module is used.
    if (IsSkipped())
      return;
    Module->OpenDatabase(Module->MainADConnection, "test");
  }
  void TearDown() override
  {
    FormatSettings() = Saved;
    AppDbMySqlTest::TearDown();
  }
};

TEST_F(CurrenciesMySql, BlankSeparatorsSymbolsAndThePlnRowOnTheServer)
{
  TWalutyTable t(&Module->MainADConnection);
  t.Open();
  // The schema brings 11 currencies; the later counts lean on this: one insert and one delete lead
  // back to 11, and a refused add leaves 11.
  ASSERT_EQ(t.Count(), 11);
  ChangeLocales("UAH");
  EXPECT_EQ(FormatSettings().CurrencyString, QString::fromUtf8("₴"));
  ChangeLocales("");
  EXPECT_EQ(FormatSettings().CurrencyString, QString::fromUtf8("zł"));
  EXPECT_EQ(FormatSettings().ThousandSeparator, u' ') << "the blank separator is kept";

  t.Insert({"NOK", QString::fromUtf8("Korona norweska ąę"), "kr", 3, 8, " ", ","});
  t.Refresh();
  // Lower-case "nok" has to find the row stored as NOK; the name is then read through Current(),
  // so the table must also stand on that row.
  ChangeLocales("nok");
  EXPECT_EQ(FormatSettings().ThousandSeparator, u' ');
  EXPECT_EQ(t.Rows().at(t.Current()).Nazwa, QString::fromUtf8("Korona norweska ąę"));

  EXPECT_THROW(t.Delete("PLN"), Exception);
  t.Delete("NOK");
  EXPECT_EQ(t.Count(), 11);
  // The server's key ignores case: "sek" meets SEK there, and the refusal is swallowed.
  EXPECT_FALSE(t.AddWal(" sek", true, {"", "", "", 3, 8, " ", ","}));
  EXPECT_EQ(t.Count(), 11);
  // Counted on the server, not in the table object, so the refused deletion is known to have left
  // the stored PLN row.
  EXPECT_EQ(Module->MainADConnection
                .ExecSQLScalar("select count(*) from waluta where "
                               "oznaczenie = 'PLN'")
                .toInt(),
            1);
}

// The dictionaries read the server's DECIMAL rates and TINYINT flags and
// grow the same way as on SQLite.
TEST_F(CurrenciesMySql, DictionariesOnTheServer)
{
  SetAppDataModule(App.get());
  // Registered by pointer below, so this local object must be unregistered before the test ends.
  TSettings prog(TSettings::DefaultsOnly);
  prog.AutoAddOther = true;
  SetProgramSettings(&prog);
  TStawkaItems items;
  Stawki().PrepareStawkaItems(items, false, 0, 2026);
  ASSERT_EQ(items.size(), 11);
  EXPECT_EQ(items[0].Text, "23%");
  // The second part counts ten-thousandths, so this is -0.1000: entries that are no plain
  // percentage carry negative values, as -2.2 does for "NP II".
  EXPECT_EQ(items[3].Stawka, -Currency::FromParts(0, 1000));
  EXPECT_EQ(Stawki().GetSkrot(-2.2), "NP II");
  // A value without a short name gives an empty text, not an error.
  EXPECT_EQ(Stawki().GetSkrot(-3), "");

  TJMiar jm;
  jm.AddJM(QString::fromUtf8("Opak."), "pack", 4);
  // Differs from the first unit only in letter case, so it must meet the same row: no second unit,
  // and "pack" is not replaced by "package".
  jm.AddJM(QString::fromUtf8("opak."), "package", 4);
  TDbConnection &c = Module->MainADConnection;
  EXPECT_EQ(c.ExecSQLScalar("select count(*) from jm where tekst = 'opak.'").toInt(), 1);
  EXPECT_EQ(c.ExecSQLScalar("select jml.tekst from jml join jm on jml.jm_id = jm.jm_id where "
                            "jm.tekst = 'opak.' and jezyk = 'EN'")
                .toString(),
            "pack")
      << "a translation the unit has is kept";
  TFormyPlatn f;
  const int id = f.AddPlatnosc(QString::fromUtf8("Karta"), 1, 7, true, "card", 4);
  EXPECT_EQ(f.AddPlatnosc("KARTA ", -1, 0, false, "", 0), id);
  // A trailing zero-width space, like the capitals and the blank before it, does not make a new
  // form: the stored id comes back.
  EXPECT_EQ(f.AddPlatnosc(QStringLiteral("karta") + QChar(0x200B), -1, 0, false, "", 0), id);
  EXPECT_EQ(
      c.ExecSQLScalar("select bank_id from formaplatn where forma_id = :i", {{"i", id}}).toInt(), 1)
      << "a stored form keeps its bank";
  // The two repeated calls passed 0 days; the 7 of the first call stays.
  EXPECT_EQ(
      c.ExecSQLScalar("select termin from formaplatn where forma_id = :i", {{"i", id}}).toInt(), 7);
  f.DeletePlatnosc(id);
  // The form was added with the translation "card"; deleting the form must leave no row for it
  // here.
  EXPECT_EQ(
      c.ExecSQLScalar("select count(*) from formatplatnl where forma_id = :i", {{"i", id}}).toInt(),
      0);
  SetProgramSettings(nullptr);
  SetAppDataModule(nullptr);
}

// The server's schema declares no references to contractors: the deletion
// refuses a contractor named by a document or a warehouse document there too,
// and takes memberships.
TEST_F(CurrenciesMySql, ContractorDeletionOnTheServer)
{
  SetAppDataModule(App.get());
  TDbConnection &c = Module->MainADConnection;
  // Each contractor stands for one case: A is only in a group, B is named by a document, M by a
  // warehouse document.
  for (const char *s : {"A", "B", "M"})
    c.ExecSQL("insert into kontrahent (symbol, nazwa, adres) values (:s, :s, 'x')", {{"s", s}});
  const qint64 a =
      c.ExecSQLScalar("select kontr_id from kontrahent where symbol = 'A'").toLongLong();
  const qint64 b =
      c.ExecSQLScalar("select kontr_id from kontrahent where symbol = 'B'").toLongLong();
  c.ExecSQL("insert into grupa (nazwa, data) values ('G', '2026-01-01')");
  c.ExecSQL("insert into kontr_gr (grup_id, kontr_id) select max(grupa_id), :k from grupa",
            {{"k", a}});
  c.ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, kontr_id, guid) values (501, "
            "'F1', 202601, :k, '{1}')",
            {{"k", b}});
  // A warehouse document of M (the server has no foreign key there either).
  c.ExecSQL("insert into storedoc (stor_id, kontr_id, numer, num_num, num_rok_mies, stordoc_type, "
            "datawyst, currency, added_by) select 1, kontr_id, 'PZ 1', 1, 202601, 1, "
            "'2026-01-05', 'PLN', 1 from kontrahent where symbol = 'M'");
  TKontrahenci k;
  k.DeleteKontrahent(a);
  // A's membership did not block the deletion and went with it.
  EXPECT_EQ(c.ExecSQLScalar("select count(*) from kontr_gr").toInt(), 0);
  for (const char *used : {"B", "M"}) {
    const qint64 id =
        c.ExecSQLScalar("select kontr_id from kontrahent where symbol = :s", {{"s", QString(used)}})
            .toLongLong();
    EXPECT_THROW(k.DeleteKontrahent(id), Exception) << used;
    // The refusal must come with the row still stored, not after it was removed.
    EXPECT_EQ(
        c.ExecSQLScalar("select count(*) from kontrahent where symbol = :s", {{"s", QString(used)}})
            .toInt(),
        1)
        << used;
  }
  SetAppDataModule(nullptr);
}

} // namespace
