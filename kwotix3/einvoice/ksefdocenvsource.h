#pragma once

#include "documents/ksefdocenv.h"

// The e-invoice documents' source with the verification addresses that the
// registry settings can replace, so a document's QR link follows them.
class TKsefConfiguredDocEnv : public TKsefDocEnv
{
public:
  QString QrBaseUrl(const QString &Env) const override;
};
