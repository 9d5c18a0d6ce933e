// The one rule of currency codes on SQLite.
#include "kwotix3/core/appdbfixture.h"
#include "kwotix3/masterdata/currencycode_cases.h"

namespace {

class CurrencyCodeSqlite : public apptest::AppDbTest
{
protected:
  void SetUp() override
  {
    AppDbTest::SetUp();
    Module->ADManagerOnStartup();
  }
};

TEST_F(CurrencyCodeSqlite, ACodeIsThreeLettersOfTheTable)
{
  currencycode::CheckTheOneRule(Module->MainADConnection);
}

} // namespace
