// Document numbers compared by one rule on MariaDB, whatever the column's
// collation takes as the same.
#include "kwotix3/core/appdbmysqlfixture.h"
#include "kwotix3/core/storednumbers_cases.h"

using namespace apptest;

namespace {

class StoredNumbersMySql : public AppDbMySqlTest
{
};

TEST_F(StoredNumbersMySql, TheSameNumberOnlyAsTheSameText)
{
  Module->OpenDatabase(C(), "test");
  storednumbers::CheckTheOneRule(C());
}

} // namespace
