// The invoice metadata download on the test run's MariaDB server.
#include "kwotix3/einvoice/ksefmetadatafixture.h"

using namespace ksefclienttest;

namespace {

class KsefMetadataMySql : public KsefMetadataTestT<apptest::AppDbMySqlTest>
{
protected:
  void OpenDatabase() override { Module->OpenDatabase(C(), DefName); }
};

TEST_F(KsefMetadataMySql, PagesLandOnceWithThePeriodAndTheFailuresTold)
{
  MetadataWalk();
}

} // namespace
