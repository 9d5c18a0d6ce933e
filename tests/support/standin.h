#pragma once

#include "support/testenv.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace kwtest {

// Starts one stand-in server of tests/standins/ (Debian's python3, so the
// distribution's python3-cryptography and aiosmtpd are found), waits for its
// READY line and stops it with the object.
class StandIn
{
public:
  struct Options
  {
    bool Tls = false;
    double LifetimeSeconds = 300;
    std::vector<std::string> ExtraArgs;
  };

  StandIn(const std::string &script, const Options &options);
  explicit StandIn(const std::string &script) : StandIn(script, Options{}) {}
  ~StandIn();
  StandIn(const StandIn &) = delete;
  StandIn &operator=(const StandIn &) = delete;

  int Port() const { return FPort; }
  const std::string &CaFile() const { return FCaFile; }   // empty without TLS
  std::string BaseUrl() const;                            // http(s)://127.0.0.1:<port>
  const std::filesystem::path &StateDir() const { return FState.path(); }
  std::filesystem::path JournalPath() const { return FState.path() / "journal.jsonl"; }
  std::vector<std::string> Journal() const;              // one JSON object a line
  bool Running();
  void Stop();

private:
  TempDir FState;
  bool FTls = false;
  pid_t FPid = -1;
  int FPort = 0;
  std::string FCaFile;
};

} // namespace kwtest
