// The documents export's selection on the test run's MariaDB server.
#include "kwotix3/core/appdbmysqlfixture.h"
#include "kwotix3/einvoice/dokexportfixture.h"

namespace {

using namespace dokexporttest;

class DokExportMySql : public DokExportFixture<AppDbMySqlTest>
{
protected:
  void OpenDb() override { Module->OpenDatabase(C(), "test"); }
};

TEST_F(DokExportMySql, Selection)
{
  ExpectSelection();
}

TEST_F(DokExportMySql, ASellerCountryInLowerCaseOrWithBlanksIsTheCodeAndNoCodeIsNamed)
{
  ExpectSellerCountryForms();
}

} // namespace
