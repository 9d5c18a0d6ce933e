// The table tools on the test run's MariaDB server: the same files as on
// SQLite, and the VAT correction.
#include "kwotix3/core/appdbmysqlfixture.h"
#include "kwotix3/shell/maintoolsseed.h"
#include "shell/maintools.h"

namespace {

// Fills a MariaDB database with known rows, calls the table tools directly on its connection and
// compares what they return or leave stored. The exports are compared as whole texts with files in
// the data folder, so a change to the seeded rows needs the same change there.
class MainToolsMySql : public apptest::AppDbMySqlTest
{
protected:
  void SetUp() override
  {
    AppDbMySqlTest::SetUp();
    if (IsSkipped())
      return;
    Module->OpenDatabase(C(), DefName);
  }
  std::string Golden(const char *name)
  {
    return kwtest::ReadFile(kwtest::DataDir() / "maintools" / name);
  }
};

TEST_F(MainToolsMySql, ExportsGiveTheHandWrittenFiles)
{
  kwtest::SeedKontrahenci(C());
  kwtest::SeedTowary(C());
  EXPECT_EQ(KontrahenciCsv(C(), u',').toStdString(), Golden("kontrahenci.csv"));
  EXPECT_EQ(TowaryCsv(C(), u',').toStdString(), Golden("towary.csv"));
}

TEST_F(MainToolsMySql, VatCorrectionChangesTheOldRatesOnly)
{
  C().ExecSQL("insert into towar (towar_id, symbol, nazwa) values (1, 'A', 'A')");
  // One price for each rate: 0.22 becomes 0.23, 0.07 becomes 0.08 and 0.03 becomes 0.05, which
  // makes the three changes counted below. The 0.08, 0.23 and -1 rows must stay.
  for (const char *rate : {"0.22", "0.07", "0.03", "0.08", "0.23", "-1"})
    C().ExecSQL("insert into tow_cena (towar_id, cena, jestbrutto, waluta, stawkavat) values "
                "(1, 10, 0, 'PLN', :r)",
                {{"r", QString::fromLatin1(rate)}});
  EXPECT_EQ(KorektaVAT(C()), 3);
  QStringList rates;
  TDbQuery q(&C());
  q.SetSQL("select stawkavat from tow_cena order by cena_id");
  for (q.Open(); !q.Eof(); q.Next())
    rates << QString::number(q.Field(0).toDouble());
  EXPECT_EQ(rates, QStringList({"0.23", "0.08", "0.05", "0.08", "0.23", "-1"}));
}

} // namespace
