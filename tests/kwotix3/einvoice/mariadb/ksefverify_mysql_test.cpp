// The verification of waiting documents on the test run's MariaDB server.
#include "documents/langtexts.h"
#include "kwotix3/einvoice/ksefclientfixture.h"
#include "support/privatekeyring.h"

using namespace ksefclienttest;

namespace {

class KsefVerifyMySql : public KsefClientTestT<apptest::AppDbMySqlTest>
{
protected:
  void OpenDatabase() override { Module->OpenDatabase(C(), DefName); }
};

TEST_F(KsefVerifyMySql, VerifyWaitingDocuments)
{
  KW_IN_PRIVATE_KEYRING();
  SetLangTexts(0);
  VerifyWalk();
}

} // namespace
