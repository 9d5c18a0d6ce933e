// Values beyond their columns on the MariaDB server of the test run: refused
// in Polish before the server answers with its own text.
#include "kwotix3/core/appdbmysqlfixture.h"
#include "kwotix3/masterdata/columnbounds_cases.h"

namespace {

class ColumnBoundsMySql : public apptest::AppDbMySqlTest
{
protected:
  void SetUp() override
  {
    AppDbMySqlTest::SetUp();
    if (IsSkipped())
      return;
    Module->OpenDatabase(C(), "test");
  }
};

TEST_F(ColumnBoundsMySql, DatasetsRefuseWhatTheColumnCannotHold)
{
  boundstest::ExpectColumnBoundsKept(C());
}

TEST_F(ColumnBoundsMySql, WarehouseDocumentRefusesLinesTheColumnsCannotHold)
{
  boundstest::ExpectWarehouseLinesKept(C());
}

TEST_F(ColumnBoundsMySql, WarehouseDocumentRefusesTextsTheColumnsCannotHold)
{
  boundstest::ExpectWarehouseTextsKept(C());
}

TEST_F(ColumnBoundsMySql, GoodsReceiptRefusesAStockTheColumnCannotHold)
{
  boundstest::ExpectStockBookingsKept(C());
}

} // namespace
