#pragma once

#include "internal/ksef2api/errors.h"

#include <string>
#include <string_view>

namespace govlink {

struct RunState;

// No error when data is a well-formed XML document valid against the FA(3)
// schema in schemaFile; every validation message is printed as
// "Xml validation error: <libxml2's text>".
ksef2api::Status checkInvoiceXML(const std::string &schemaFile, std::string_view data);

// The largest invoice the service takes: 1 000 000 bytes, 3 000 000 with
// attachments.
inline constexpr std::size_t kMaxInvoiceBytes = 1000000;
inline constexpr std::size_t kMaxInvoiceWithAttachmentBytes = 3000000;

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
