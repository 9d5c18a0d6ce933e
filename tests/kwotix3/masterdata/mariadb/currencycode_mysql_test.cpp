// The one rule of currency codes on the MariaDB server of the test run.
#include "kwotix3/core/appdbmysqlfixture.h"
#include "kwotix3/masterdata/currencycode_cases.h"

namespace {

class CurrencyCodeMySql : public apptest::AppDbMySqlTest
{
};

TEST_F(CurrencyCodeMySql, ACodeIsThreeLettersOfTheTable)
{
  Module->OpenDatabase(C(), "test");
  currencycode::CheckTheOneRule(C());
}

} // namespace
