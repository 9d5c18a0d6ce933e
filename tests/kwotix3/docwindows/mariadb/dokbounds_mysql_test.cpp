// An issued document's values beyond their columns on the MariaDB server of
// the test run: refused in Polish before the server answers with its own text.
#include "kwotix3/docwindows/dokbounds_cases.h"
#include "support/openedmysql.h"

using namespace apptest;

namespace {

class DokBoundsMySql : public OpenedMySqlTest
{
};

TEST_F(DokBoundsMySql, IssuingRefusesWhatTheColumnsCannotHold)
{
  dokbounds::ExpectIssuedDocumentBoundsKept(C(), App.get());
}

TEST_F(DokBoundsMySql, WhatAStoreDidIsToldOnceItsTransactionCommitted)
{
  dokbounds::ExpectStoreNoticesShownOnceCommitted(C(), App.get());
}

TEST_F(DokBoundsMySql, AQuantityOfMoreDecimalsIsStoredAsItsAmountsWereComputed)
{
  dokbounds::ExpectQuantityStoredAsItsAmountsWereComputed(C(), App.get());
}

TEST_F(DokBoundsMySql, StoringAgainRefusesANumberTheColumnCannotHold)
{
  dokbounds::ExpectStoredAgainNumberKept(C(), App.get());
}

TEST_F(DokBoundsMySql, FractionalSalesMoveTheStockAsTheDocuments)
{
  dokbounds::ExpectFractionalSalesMoveTheStockAsTheDocuments(C(), App.get());
}

} // namespace
