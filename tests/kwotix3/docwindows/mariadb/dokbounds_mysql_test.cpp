// An issued document's values beyond their columns on the MariaDB server of
// the test run: refused in Polish before the server answers with its own text.
#include "documents/langtexts.h"
#include "kwotix3/core/appdbmysqlfixture.h"
#include "kwotix3/docwindows/dokbounds_cases.h"

using namespace apptest;

namespace {

class DokBoundsMySql : public AppDbMySqlTest
{
protected:
  void SetUp() override
  {
    AppDbMySqlTest::SetUp();
    if (IsSkipped())
      return;
    Module->OpenDatabase(C(), DefName);
    SetLangTexts(0);
  }
};

TEST_F(DokBoundsMySql, IssuingRefusesWhatTheColumnsCannotHold)
{
  dokbounds::ExpectIssuedDocumentBoundsKept(C(), App.get());
}

TEST_F(DokBoundsMySql, StoringAgainRefusesANumberTheColumnCannotHold)
{
  dokbounds::ExpectStoredAgainNumberKept(C(), App.get());
}

TEST_F(DokBoundsMySql, FractionalSalesMoveTheStockAsTheDocuments)
{
  dokbounds::ExpectFractionalSalesMoveTheStockAsTheDocuments(C(), App.get());
}

} // namespace
