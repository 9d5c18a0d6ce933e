#pragma once

#include "documents/ksefdocenv.h"

namespace kwtest {

// E-invoices of the test environment, KSeF on, without a production date.
struct TTestKsefDocEnv : TKsefDocEnv
{
  bool KsefEnable() const override { return true; }
  QString KsefEnvironment() const override { return "TEST"; }
  std::optional<QDateTime> KsefProdStartDate() const override { return std::nullopt; }
  std::optional<int> DefProceduraMarzy() const override { return 1; }
  bool SprzedVAT() const override { return true; }
};

} // namespace kwtest
