// A quantity of more decimals than an amount has, on the run's MariaDB
// server: the row, the payments, the stored body, the printout, FA(3),
// JPK_FA and CSV say one amount.
#include "kwotix3/einvoice/docpathquantity.h"
#include "kwotix3/einvoice/mariadb/docpathonserver.h"

namespace docpath {
namespace {

class DocPathQuantityMySql : public OnServer<QuantitySteps<DocPathTest>>,
                             public ::testing::WithParamInterface<TQuantityCase>
{
};

TEST_P(DocPathQuantityMySql, EveryReaderSaysTheAmountComputedFromTheStoredQuantity)
{
  ExpectOneAmountEverywhere(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, DocPathQuantityMySql, ::testing::ValuesIn(KQuantityCases),
                         [](const auto &i) { return std::string(i.param.Name); });

} // namespace
} // namespace docpath
