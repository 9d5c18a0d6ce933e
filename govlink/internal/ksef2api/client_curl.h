#pragma once

// The request doer over libcurl. TLS peers are always verified; a test
// names its own CA file. Both limits stay below the desktop program's
// 60-second wait for a command, so a silent service cannot hold a run.

#include "internal/ksef2api/client_http.h"

#include <chrono>
#include <memory>
#include <string>

namespace ksef2api {

struct HttpSettings
{
  std::chrono::milliseconds ConnectTimeout{10000};
  std::chrono::milliseconds Timeout{30000}; // whole request, reply included; 0: none
  std::string CaFile;                       // extra trust anchors; "" for the system's
};

std::shared_ptr<HttpRequestDoer> NewHttpsDoer(HttpSettings settings = {});

// The standard reason text of an HTTP status ("Not Found"); "" for codes
// not listed.
std::string StatusText(int code);

} // namespace ksef2api
