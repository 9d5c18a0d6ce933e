// Values beyond their columns on a real SQLite database made by the schema.
#include "columnbounds_cases.h"
#include "core/columnbounds.h"
#include "dictfixture.h"

#include <cfloat>

namespace {

using ColumnBounds = dicttest::DictTest;

// The ranges come from the schema's declarations, worked by hand:
// DECIMAL(6,4), DECIMAL(12,4), NUMERIC(12,2), FLOAT, INTEGER, UNSIGNED.
TEST_F(ColumnBounds, RangesAreTheSchemasDeclarations)
{
  // A DECIMAL(p,s) column holds p - s digits before the point and s after it, so DECIMAL(6,4) ends
  // at 99.9999 and NUMERIC(12,2) at ten nines and .99. A Scale of -1 marks a column declared
  // without decimal places, FLOAT as well as the integers.
  const struct
  {
    const char *Table, *Column;
    double Min, Max;
    int Scale;
  } cases[] = {
      {"kontrahent", "rabat", -99.9999, 99.9999, 4},
      {"tow_cena", "cena", -99999999.9999, 99999999.9999, 4},
      {"stordoc_item", "quantity", -99999999.9999, 99999999.9999, 4},
      {"paymenttype", "price", -9999999999.99, 9999999999.99, 2},
      {"towar", "ilosc", -DBL_MAX, DBL_MAX, -1},
      {"kontrahent", "termin", -2147483648.0, 2147483647.0, -1},
      {"ksef_invoices", "id", 0, 4294967295.0, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.Table) + "." + c.Column);
    const auto r = ColumnRange(c.Table, c.Column);
    // The range is dereferenced below, so a missing one has to end the test here; the rows after
    // it are then not checked.
    ASSERT_TRUE(r.has_value());
    EXPECT_DOUBLE_EQ(r->Min, c.Min);
    EXPECT_DOUBLE_EQ(r->Max, c.Max);
    EXPECT_EQ(r->Scale, c.Scale);
  }
  // A text column has no range, so any text passes in it, digits included, and a null passes even
  // in a column that has one.
  EXPECT_FALSE(ColumnRange("kontrahent", "nazwa").has_value());
  EXPECT_EQ(ColumnBoundsError("kontrahent", "nazwa", "Rabat 5000"), "");
  EXPECT_EQ(ColumnBoundsError("kontrahent", "rabat", QVariant()), "");
}

TEST_F(ColumnBounds, DatasetsRefuseWhatTheColumnCannotHold)
{
  boundstest::ExpectColumnBoundsKept(Conn());
}

TEST_F(ColumnBounds, WarehouseDocumentRefusesLinesTheColumnsCannotHold)
{
  boundstest::ExpectWarehouseLinesKept(Conn());
}

TEST_F(ColumnBounds, WarehouseDocumentRefusesTextsTheColumnsCannotHold)
{
  boundstest::ExpectWarehouseTextsKept(Conn());
}

TEST_F(ColumnBounds, GoodsReceiptRefusesAStockTheColumnCannotHold)
{
  boundstest::ExpectStockBookingsKept(Conn());
}

} // namespace
