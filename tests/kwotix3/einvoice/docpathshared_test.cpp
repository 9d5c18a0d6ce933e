// Another connection on the same SQLite file changes what this program
// reads once and keeps: its windows issue with the other's values.

#include "docpathshared.h"

namespace docpath {
namespace {

using DocPathShared = SharedDataPath<DocPathTest>;

TEST_F(DocPathShared, AnotherProgramsPricesBuyersSettingsRatesAndTranslationsAreIssued)
{
  ExpectOtherProgramsValuesIssued();
}

} // namespace
} // namespace docpath
