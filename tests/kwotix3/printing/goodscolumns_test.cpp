// The goods-table column set: which columns a document gets, their titles
// and their edges before and after scaling to the 180 mm table.
#include "kwotix3/documents/salesfixture.h"
#include "printing/goodscolumns.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using salesfixture::C;

// One document set-up with the columns expected from it. Kinds and Rights are parallel lists: the
// test reads both by the same index but checks only the length of Kinds, so a new case must give
// them equal lengths and at least one entry.
struct ColumnCase
{
  const char *Name;
  int Typ;
  std::vector<const char *> Settings; // per-document switches turned on
  // This and Gross go to PrepareGoodsColumns in the same order; the remaining inputs are set on
  // the document itself.
  bool ShowVat;
  bool Gross;
  const char *BuyerRabat;
  int TypRabatu;
  const char *Pkwiu; // the code of the second line
  // In print order. Kind 14 is followed by 15 and 16, which lie under it, so 14 and 16 end at the
  // same edge.
  std::vector<int> Kinds;
  // The last entry is the full table width and the divisor of the scaling, so it must not be zero.
  // The list need not rise: in GrossVatInvoice it runs 168, 148, 168, because 15 ends inside the
  // group 14.
  std::vector<double> Rights; // before scaling, worked by hand
};

class GoodsColumnsTest : public salesfixture::SalesTest,
                         public ::testing::WithParamInterface<ColumnCase>
{
};

TEST_P(GoodsColumnsTest, KindsAndEdges)
{
  const ColumnCase &c = GetParam();
  auto d = NewSales(c.Typ);
  // The switches, the discount and the goods lines must all be in place before the columns are
  // prepared, since the chosen set depends on them.
  for (const char *s : c.Settings)
    d->Stngs().SetBoolean(s, true);
  d->Nabywca().SetRabat(C(c.BuyerRabat));
  d->SetTypRabatu(c.TypRabatu);
  Line(*d, "10", 1, "23");
  // The code sits on the second line and the first gets none here, so PkwiuBackWithOneCode shows
  // that a single code further down brings the column back.
  Line(*d, "20", 2, "8")->SetPKWIU(c.Pkwiu);

  PrepareGoodsColumns(*d, c.ShowVat, c.Gross);
  // GoodsColumns() takes no document: it hands out the set that the last preparing call left
  // behind, so that call has to come first.
  const TGoodsColumns &gc = GoodsColumns();
  // Stops the test on a wrong count, because the loop below indexes the expected lists by the
  // actual number of columns.
  ASSERT_EQ(gc.Count, int(c.Kinds.size()));
  // For GrossVatInvoice this is 180 / 168 = 1.0714, which moves the first edge from 8 to 8.571 and
  // the inner edge of 15 from 148 to 158.571.
  const double factor = 180.0 / c.Rights.back();
  for (int i = 0; i < gc.Count; ++i) {
    EXPECT_EQ(gc[i].Kind, c.Kinds[size_t(i)]) << i;
    EXPECT_NEAR(gc[i].Right, c.Rights[size_t(i)] * factor, 1e-9) << i;
  }
  // Compared exactly, unlike the edges above: the table has to end at 180 itself and not at a
  // product that is one rounding step away.
  EXPECT_EQ(gc[gc.Count - 1].Right, 180.0);
}

// Widths are the differences between edges: 0 takes 8, 1 takes 25, 2 takes 55, 3 takes 35, 4 takes
// 20, and 5 and 6 take 15 each. The group 14 is 40 wide, with 20 for 15, in GrossVatInvoice and
// the two DiscountPrices cases, and 29 wide, with 9 for 15, in the other cases that have it. Name
// becomes the test's suffix, so it must be unique and hold letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoodsColumnsTest,
    ::testing::Values(
        // The worked example: 15 ends at 148 under the group 14 (128..168).
        ColumnCase{"GrossVatInvoice",
                   30,
                   {"DokDontShowEmptyPKWIU"},
                   true,
                   true,
                   "0",
                   0,
                   "",
                   {0, 2, 5, 6, 9, 10, 14, 15, 16},
                   {8, 63, 78, 93, 108, 128, 168, 148, 168}},
        // The goods-issue note stops after the quantity; no WZ even when asked.
        ColumnCase{"IssueNote",
                   199,
                   {"DokShowWZ"},
                   true,
                   true,
                   "0",
                   0,
                   "PK.1",
                   {0, 2, 4, 5, 6},
                   {8, 63, 83, 98, 113}},
        ColumnCase{"IssueNoteSymbolNoPkwiu",
                   199,
                   {"DokShowSymbol", "DokDontShowEmptyPKWIU"},
                   true,
                   false,
                   "0",
                   0,
                   "",
                   {0, 1, 2, 5, 6},
                   {8, 33, 88, 103, 118}},
        // Without VAT: unit price, discount, discounted price and value only.
        ColumnCase{"NoVatDiscountPrices",
                   20,
                   {"DokDontShowEmptyPKWIU"},
                   false,
                   false,
                   "5",
                   1,
                   "",
                   {0, 2, 5, 6, 11, 13, 19, 12},
                   {8, 63, 78, 93, 108, 119, 134, 154}},
        ColumnCase{"NoVatDiscountOnly",
                   20,
                   {"DokDontShowEmptyPKWIU"},
                   false,
                   true,
                   "5",
                   0,
                   "",
                   {0, 2, 5, 6, 11, 13, 12},
                   {8, 63, 78, 93, 108, 119, 139}},
        // Net and gross values: the rate column narrows, the gross value ends it.
        ColumnCase{"NettoBruttoNet",
                   30,
                   {"DokShowNettoBrutto", "DokDontShowEmptyPKWIU"},
                   true,
                   false,
                   "0",
                   0,
                   "",
                   {0, 2, 5, 6, 7, 8, 14, 15, 16, 10},
                   {8, 63, 78, 93, 108, 128, 157, 137, 157, 177}},
        ColumnCase{"NettoBruttoGross",
                   30,
                   {"DokShowNettoBrutto", "DokDontShowEmptyPKWIU"},
                   true,
                   true,
                   "0",
                   0,
                   "",
                   {0, 2, 5, 6, 9, 10, 14, 15, 16, 8},
                   {8, 63, 78, 93, 108, 128, 157, 137, 157, 177}},
        ColumnCase{"DiscountPricesNet",
                   30,
                   {"DokDontShowEmptyPKWIU"},
                   true,
                   false,
                   "5",
                   1,
                   "",
                   {0, 2, 5, 6, 7, 13, 17, 8, 14, 15, 16},
                   {8, 63, 78, 93, 108, 119, 134, 154, 194, 174, 194}},
        ColumnCase{"DiscountPricesGross",
                   30,
                   {"DokDontShowEmptyPKWIU"},
                   true,
                   true,
                   "5",
                   1,
                   "",
                   {0, 2, 5, 6, 9, 13, 18, 10, 14, 15, 16},
                   {8, 63, 78, 93, 108, 119, 134, 154, 194, 174, 194}},
        // PKWiU: hidden only when no line has a code and the switch is on.
        ColumnCase{"PkwiuShownWithoutSwitch",
                   30,
                   {},
                   true,
                   false,
                   "0",
                   0,
                   "",
                   {0, 2, 4, 5, 6, 7, 8, 14, 15, 16},
                   {8, 63, 83, 98, 113, 128, 148, 177, 157, 177}},
        ColumnCase{"PkwiuBackWithOneCode",
                   30,
                   {"DokDontShowEmptyPKWIU"},
                   true,
                   false,
                   "0",
                   0,
                   "10.11",
                   {0, 2, 4, 5, 6, 7, 8, 14, 15, 16},
                   {8, 63, 83, 98, 113, 128, 148, 177, 157, 177}},
        ColumnCase{"SymbolAndWz",
                   30,
                   {"DokShowSymbol", "DokShowWZ", "DokDontShowEmptyPKWIU"},
                   true,
                   false,
                   "0",
                   0,
                   "",
                   {0, 1, 2, 3, 5, 6, 7, 8, 14, 15, 16},
                   {8, 33, 88, 123, 138, 153, 168, 188, 217, 197, 217}}),
    [](const auto &info) { return std::string(info.param.Name); });

using GoodsColumnSet = salesfixture::SalesTest;

TEST_F(GoodsColumnSet, TitlesFollowThePrintTexts)
{
  auto d = NewSales(30);
  d->Stngs().SetBoolean("DokDontShowEmptyPKWIU", true);
  Line(*d, "10", 1, "23");
  PrepareGoodsColumns(*d, true, true);
  QStringList titles;
  for (int i = 0; i < GoodsColumns().Count; ++i)
    titles << GoodsColumns()[i].Title;
  // The set is that of GrossVatInvoice, so the titles belong to the kinds 0, 2, 5, 6, 9, 10, 14,
  // 15 and 16 in that order.
  EXPECT_EQ(titles, QStringList({"Lp-PL", "Nazwa-PL", "JM-PL", "Ilosc-PL", "CenaB-PL",
                                 "WartoscB-PL", "PodatekVat-PL", "StawkaVat-PL", "KwotaVat-PL"}));

  // A narrow rate column is headed "%"; the titles follow the language in force.
  d->Stngs().SetBoolean("DokShowNettoBrutto", true);
  SetLangTexts(2);
  // Prepared again because the titles are stored with the columns. The order is now that of
  // NettoBruttoNet, which puts the net price at index 4, the rate at 7 and the added gross value
  // at 9.
  PrepareGoodsColumns(*d, true, false);
  EXPECT_EQ(GoodsColumns()[4].Title, "CenaN-DE");
  EXPECT_EQ(GoodsColumns()[7].Title, "%");
  EXPECT_EQ(GoodsColumns()[9].Title, "WartoscB-DE");
}

TEST_F(GoodsColumnSet, NoteColumnsAreScaledTo180)
{
  // Needs no document: the note table has a fixed set of three columns.
  PrepareNoteColumns();
  const TGoodsColumns &gc = GoodsColumns();
  ASSERT_EQ(gc.Count, 3);
  EXPECT_EQ(gc[0].Kind, 50);
  EXPECT_EQ(gc[1].Kind, 52);
  EXPECT_EQ(gc[2].Kind, 51);
  // The widths are 30, 55 and 30, together 115. The first edge becomes 30 * 180 / 115 = 46.96 and
  // the second 85 * 180 / 115 = 133.04.
  EXPECT_NEAR(gc[0].Right, 30 * 180.0 / 115, 1e-9);
  EXPECT_NEAR(gc[1].Right, 85 * 180.0 / 115, 1e-9);
  EXPECT_EQ(gc[2].Right, 180.0);
  EXPECT_EQ(gc[1].Title, "Tresc-PL");
}

} // namespace
