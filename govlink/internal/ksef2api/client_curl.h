#pragma once

// The request doer over libcurl. TLS peers are always verified; a test
// names its own CA file. Both limits stay below the desktop program's
// 60-second wait for a command, so a silent service cannot hold a run.

#include "internal/ksef2api/client_http.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace ksef2api {

struct HttpSettings
{
  std::chrono::milliseconds ConnectTimeout{10000};
  std::chrono::milliseconds Timeout{30000}; // whole request, reply included; 0: none
  std::string CaFile;                       // extra trust anchors; "" for the system's
  // A longer reply body ends the transfer with an error; 0: no limit. The
  // service's largest answers (invoices with attachments) stay below it.
  std::size_t MaxReplyBytes = 4 * 1024 * 1024;
};

std::shared_ptr<HttpRequestDoer> NewHttpsDoer(HttpSettings settings = {});

// The end of the whole run when its caller set one (the desktop program
// gives each command less time than it waits for it): every request, poll
// and wait of the run ends by then.
void SetRunDeadline(std::optional<std::chrono::steady_clock::time_point> deadline);
std::optional<std::chrono::steady_clock::time_point> RunDeadline();
// The time left to the run's end, at least 1 ms; nothing without an end.
std::optional<std::chrono::milliseconds> RunTimeLeft();
// The shorter of limit and the run's time left.
std::chrono::milliseconds WithinRun(std::chrono::milliseconds limit);

// The standard reason text of an HTTP status ("Not Found"); "" for codes
// not listed.
std::string StatusText(int code);

} // namespace ksef2api
