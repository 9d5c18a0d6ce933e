// What the dictionary dialogs write, on a real SQLite database.
#include "kwotix3/masterdata/dictfixture.h"
#include "kwotix3/masterdata/dictwrites_cases.h"

namespace {

using DictWrites = dicttest::DictTest;

// Each test passes the fixture's connection, and where the dialog works on shared datasets the
// data module too, to one case function that drives the dialog and holds the expectations; the
// bodies here only choose what that function runs on.
TEST_F(DictWrites, ContractorTextsAreCheckedAsTheyAreStored)
{
  dictwrites::ExpectContractorTextsAsStored(Conn(), *App);
}

TEST_F(DictWrites, ACurrencyTheTableHoldsIsNamedAndTheDialogStaysOpen)
{
  dictwrites::ExpectCurrencyDuplicatesNamed(Conn());
}

TEST_F(DictWrites, ARateTheTableHoldsIsNamedAndTheDialogStaysOpen)
{
  dictwrites::ExpectRateDuplicateNamed(Conn());
}

TEST_F(DictWrites, ATranslationTheGoodsHoldsIsNamedAndTheDialogStaysOpen)
{
  dictwrites::ExpectGoodsNameDuplicateNamed(Conn(), *App);
}

TEST_F(DictWrites, GoodsQuantitiesComeBackAsTyped)
{
  dictwrites::ExpectGoodsQuantitiesShownBack(Conn());
}

} // namespace
