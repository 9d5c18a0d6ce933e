#pragma once

#include "internal/ksef2api/errors.h"
#include "internal/ksef2api/jsonenc.h"

#include <string>

namespace govlink {

// A date from the command line: RFC 3339 (offset kept), or YYYY-MM-DD,
// YYYY-MM-DD hh:mm, YYYY-MM-DD hh:mm:ss (or with "T" for the blank) read as
// UTC (a date alone is midnight UTC).
ksef2api::Result<ksef2api::Time> parseDateString(const std::string &s);

// A date of the invoice query in the same forms, read as the service reads
// them: a text without an offset is Polish time (CET or CEST), and a date
// alone given as the end of the range stands for the whole of that day
// (23:59:59.999), so "-f D -u D" is the day D.
ksef2api::Result<ksef2api::Time> parseQueryDate(const std::string &s, bool rangeEnd);

// A text in double quotes with backslash escapes, as messages quote values.
std::string Quote(const std::string &s);

} // namespace govlink
