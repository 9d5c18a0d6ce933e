// The warehouse windows on a database of the run's MariaDB server: a
// reprint reads as the printout after saving, and another program's issuer
// is reprinted.

#include "kwotix3/einvoice/warehousepath.h"

#include "kwotix3/einvoice/mariadb/docpathonserver.h"

namespace docpath {
namespace {

using WarehousePathMySql = OnServer<WarehousePath>;

TEST_F(WarehousePathMySql, ReprintFromTheHistoryReadsAsThePrintoutAfterSaving)
{
  ExpectReprintIsTheSavedPrintout();
}

TEST_F(WarehousePathMySql, AnotherProgramsIssuerIsReprinted)
{
  ExpectTheOtherProgramsIssuerIsReprinted();
}

} // namespace
} // namespace docpath
