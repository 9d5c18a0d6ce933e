#pragma once

#include "internal/ksef2api/errors.h"

namespace govlink {

struct RunState;

// "installcert", "uninstallcert", "listwincerts" on the environment's store.
ksef2api::Status installCertificateCommand(RunState &state);
ksef2api::Status uninstallCertificateCommand(RunState &state);
ksef2api::Status listWindowsCertificatesCommand(RunState &state);

} // namespace govlink
