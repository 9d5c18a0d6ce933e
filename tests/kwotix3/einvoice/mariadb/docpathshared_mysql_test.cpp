// Another program on the same MariaDB database changes what this program
// reads once and keeps: its windows issue with the other's values.

#include "kwotix3/einvoice/docpathshared.h"
#include "kwotix3/einvoice/mariadb/docpathonserver.h"

namespace docpath {
namespace {

using DocPathSharedMySql = OnServer<SharedDataPath<DocPathTest>>;

TEST_F(DocPathSharedMySql, AnotherProgramsPricesBuyersSettingsRatesAndTranslationsAreIssued)
{
  ExpectOtherProgramsValuesIssued();
}

} // namespace
} // namespace docpath
