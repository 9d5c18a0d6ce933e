#pragma once

// The self-signed test certificate and its key for trying the PEM login in
// the service's test environment.

#include "internal/ksef2api/errors.h"

#include <chrono>
#include <iosfwd>
#include <string>

namespace govlink {

struct RunState;

// The fictitious person named in the test certificate.
struct TestIdentity
{
  std::string Nip = "1111111111";
  std::string Initials = "JT";
  std::string GivenName = "Jan";
  std::string Surname = "Testowy";
};

// Writes an RSA-2048 self-signed certificate (PEM "CERTIFICATE") and its key
// (PEM "RSA PRIVATE KEY", unencrypted, mode 0600), valid from now for one
// calendar year. Prints the success line to out.
ksef2api::Status
generateSelfSignedCert(const std::string &certPath, const std::string &keyPath, std::ostream &out,
                       std::chrono::system_clock::time_point now = std::chrono::system_clock::now(),
                       const TestIdentity &identity = {});

// The same moment one calendar year later (29 February becomes 1 March).
std::chrono::system_clock::time_point AddOneYear(std::chrono::system_clock::time_point t);

// "makecert": the pair "certs/cert.pem" and "certs/key.pem" in the data folder.
ksef2api::Status makeCertCommand(RunState &state);

} // namespace govlink
