#pragma once

#include "internal/ksef2api/errors.h"

namespace govlink {

struct RunState;

// "login": the access check, else a new login with a signed challenge (or
// the request stored for signing by hand, status "waiting").
ksef2api::Status loginCommand(RunState &state);
// "logout": ends the authentication session at the service and deletes the
// stored tokens.
ksef2api::Status logoutCommand(RunState &state);
// "closesession": closes the stored online session.
ksef2api::Status closeSessionCommand(RunState &state);

} // namespace govlink
