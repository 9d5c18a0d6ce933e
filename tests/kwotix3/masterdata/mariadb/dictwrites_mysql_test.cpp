// What the dictionary dialogs write, on the MariaDB server of the test run:
// the same as on SQLite, never the server's own words.
#include "core/settings.h"
#include "kwotix3/core/appdbmysqlfixture.h"
#include "kwotix3/masterdata/dictwrites_cases.h"

namespace {

class DictWritesMySql : public apptest::AppDbMySqlTest
{
protected:
  std::unique_ptr<TSettings> ProgSettings = std::make_unique<TSettings>(TSettings::DefaultsOnly);
  void SetUp() override
  {
    AppDbMySqlTest::SetUp();
    if (IsSkipped())
      return;
    Module->OpenDatabase(C(), DefName);
    SetAppDataModule(App.get());
    SetProgramSettings(ProgSettings.get());
  }
  void TearDown() override
  {
    SetProgramSettings(nullptr);
    SetAppDataModule(nullptr);
    AppDbMySqlTest::TearDown();
  }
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

TEST_F(DictWritesMySql, GoodsQuantitiesComeBackAsTyped)
{
  dictwrites::ExpectGoodsQuantitiesShownBack(C());
}

} // namespace
