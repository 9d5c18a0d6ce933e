// The KSeF invoice browser over more rows than a screen holds, on the test
// run's MariaDB server.
#include "kwotix3/core/appdbmysqlfixture.h"
#include "kwotix3/einvoice/ksefinvoiceslist.h"

namespace {

class KsefInvoicesListMySql : public ksefinvoiceslist::KsefInvoicesListT<apptest::AppDbMySqlTest>
{
protected:
  void OpenDatabase() override { Module->OpenDatabase(C(), DefName); }
};

TEST_F(KsefInvoicesListMySql, EachOrderReadBothWaysAndAroundARowIsTheWholeOrder)
{
  EachOrderReadBothWaysAndAroundARowIsTheWholeOrder();
}

TEST_F(KsefInvoicesListMySql, OpensOnTheRememberedRowAndKeepsTheSelectionWhileScrolling)
{
  OpensOnTheRememberedRowAndKeepsTheSelectionWhileScrolling();
}

TEST_F(KsefInvoicesListMySql, AnOlderDatabaseGetsTheIndexesOfTheOrders)
{
  AnOlderDatabaseGetsTheIndexesOfTheOrders();
}

} // namespace
