// A quantity of more decimals than an amount has, on SQLite: the row, the
// payments, the stored body, the printout, FA(3), JPK_FA and CSV say one
// amount.
#include "docpathquantity.h"

namespace docpath {
namespace {

class DocPathQuantityTest : public QuantitySteps<DocPathTest>,
                            public ::testing::WithParamInterface<TQuantityCase>
{
};

TEST_P(DocPathQuantityTest, EveryReaderSaysTheAmountComputedFromTheStoredQuantity)
{
  ExpectOneAmountEverywhere(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, DocPathQuantityTest, ::testing::ValuesIn(KQuantityCases),
                         [](const auto &i) { return std::string(i.param.Name); });

} // namespace
} // namespace docpath
