#pragma once

#include "internal/ksef2api/errors.h"

namespace govlink {

struct RunState;

// The KSeF certificate commands: limits, enrolment data and request, the
// list, the download by serial number, and the report of a certificate file.
ksef2api::Status getCertificatesLimitsCommand(RunState &state);
ksef2api::Status getCertEnrollmentDataCommand(RunState &state);
ksef2api::Status sendCertEnrollmentRequestCommand(RunState &state);
ksef2api::Status getCertListCommand(RunState &state);
ksef2api::Status retrieveCertificatesCommand(RunState &state);
ksef2api::Status loadCertificateFromFileCommand(RunState &state);

} // namespace govlink
