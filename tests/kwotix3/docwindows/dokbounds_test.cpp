// An issued document's values beyond their columns on a real SQLite database.
#include "core/anydacmodule.h"
#include "documents/langtexts.h"

#include "kwotix3/core/appdbfixture.h"
#include "kwotix3/docwindows/dokbounds_cases.h"

using namespace apptest;

namespace {

class DokBounds : public AppDbTest
{
protected:
  void SetUp() override
  {
    AppDbTest::SetUp();
    Module->ADManagerOnStartup();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no shared case runs against
    // a closed connection.
    ASSERT_TRUE(C().Connected());
    SetLangTexts(0);
  }
  // Reads through Module at each call, so it may be used only after the base SetUp has run. The
  // cases get this same connection and App, so their direct SQL sees what the store wrote.
  TDbConnection &C() { return Module->MainADConnection; }
};

TEST_F(DokBounds, IssuingRefusesWhatTheColumnsCannotHold)
{
  dokbounds::ExpectIssuedDocumentBoundsKept(C(), App.get());
}

TEST_F(DokBounds, WhatAStoreDidIsToldOnceItsTransactionCommitted)
{
  dokbounds::ExpectStoreNoticesShownOnceCommitted(C(), App.get());
}

TEST_F(DokBounds, AQuantityOfMoreDecimalsIsStoredAsItsAmountsWereComputed)
{
  dokbounds::ExpectQuantityStoredAsItsAmountsWereComputed(C(), App.get());
}

TEST_F(DokBounds, StoringAgainRefusesANumberTheColumnCannotHold)
{
  dokbounds::ExpectStoredAgainNumberKept(C(), App.get());
}

TEST_F(DokBounds, FractionalSalesMoveTheStockAsTheDocuments)
{
  dokbounds::ExpectFractionalSalesMoveTheStockAsTheDocuments(C(), App.get());
}

} // namespace
