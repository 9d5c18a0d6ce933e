#pragma once

#include "internal/ksef2api/errors.h"

#include <string>

namespace govlink {

struct RunState;

// Commands that need no KSeF service: QR codes and PDFs ("downloadfile" is
// in download.h).
ksef2api::Status makeQRCodeCommand(RunState &state);
ksef2api::Status makePdfCommand(RunState &state);
ksef2api::Status makeInvoicePdfCommand(RunState &state);

// The PDF path of "makeinvoicepdf": -o, or the input with ".pdf" for its
// extension.
std::string InvoicePdfPath(const std::string &xmlFile, const std::string &output);

} // namespace govlink
