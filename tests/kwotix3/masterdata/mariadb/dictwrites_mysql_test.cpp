// What the dictionary dialogs write, on the MariaDB server of the test run:
// the same as on SQLite, never the server's own words.
#include "kwotix3/masterdata/dictwrites_cases.h"
#include "support/openedmysql.h"

namespace {

class DictWritesMySql : public apptest::OpenedMySqlTest
{
protected:
  bool DefaultSettings() const override { return true; }
  bool ProgramDataModule() const override { return true; }
};

TEST_F(DictWritesMySql, ContractorTextsAreCheckedAsTheyAreStored)
{
  dictwrites::ExpectContractorTextsAsStored(C(), *App);
}

TEST_F(DictWritesMySql, ACurrencyTheTableHoldsIsNamedAndTheDialogStaysOpen)
{
  dictwrites::ExpectCurrencyDuplicatesNamed(C());
}

TEST_F(DictWritesMySql, ARateTheTableHoldsIsNamedAndTheDialogStaysOpen)
{
  dictwrites::ExpectRateDuplicateNamed(C());
}

TEST_F(DictWritesMySql, ATranslationTheGoodsHoldsIsNamedAndTheDialogStaysOpen)
{
  dictwrites::ExpectGoodsNameDuplicateNamed(C(), *App);
}

TEST_F(DictWritesMySql, GoodsQuantitiesComeBackAsTyped)
{
  dictwrites::ExpectGoodsQuantitiesShownBack(C());
}

} // namespace
