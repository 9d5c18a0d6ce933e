// Document numbers compared by one rule on SQLite.
#include "appdbfixture.h"
#include "storednumbers_cases.h"

using namespace apptest;

namespace {

class StoredNumbersSqlite : public AppDbTest
{
protected:
  void SetUp() override
  {
    AppDbTest::SetUp();
    Module->ADManagerOnStartup();
  }
};

TEST_F(StoredNumbersSqlite, TheSameNumberOnlyAsTheSameText)
{
  storednumbers::CheckTheOneRule(Module->MainADConnection);
}

} // namespace
