#pragma once

#include "internal/ksef2api/errors.h"
#include "internal/ksef2api/invoiceservice.h"

#include <string>
#include <string_view>

namespace govlink {

struct RunState;

// No error when data is a well-formed XML document valid against the FA(3)
// schema in schemaFile; every validation message is printed as
// "Xml validation error: <libxml2's text>".
ksef2api::Status checkInvoiceXML(const std::string &schemaFile, std::string_view data);

using ksef2api::kMaxInvoiceBytes;
using ksef2api::kMaxInvoiceWithAttachmentBytes;

ksef2api::Status verifyCommand(RunState &state);
ksef2api::Status sendCommand(RunState &state);
ksef2api::Status GetSessionsCommand(RunState &state);
ksef2api::Status GetSessionStatusCommand(RunState &state);
ksef2api::Status getSessionInvoicesCommand(RunState &state);
ksef2api::Status getInvoiceStatusCommand(RunState &state);
ksef2api::Status getInvoiceUpoCommand(RunState &state);
ksef2api::Status getInvoiceCommand(RunState &state);
ksef2api::Status getInvoicesMetadataCommand(RunState &state);

} // namespace govlink
