#pragma once

// The REST client of the KSeF 2.0 API in one include: HTTP pieces, the
// libcurl doer, the wire records and the 23 operations.

#include "internal/ksef2api/client_curl.h"
#include "internal/ksef2api/client_http.h"
#include "internal/ksef2api/errors.h"
#include "internal/ksef2api/jsonenc.h"
#include "internal/ksef2api/operations.h"
#include "internal/ksef2api/records.h"
