#pragma once

// Signing time text and the time-based identifiers of a signature.

#include <chrono>
#include <functional>
#include <string>

namespace xmldsig {

using Clock = std::function<std::chrono::system_clock::time_point()>;

// The current time (the default clock of a signature).
std::chrono::system_clock::time_point currentTime();

// "2025-03-01T09:05:00+00:00": UTC, whole seconds, numeric offset.
std::string FormatSigningTime(std::chrono::system_clock::time_point t);

// A new RFC 4122 version-1 UUID, 36 lower-case characters with hyphens.
// The node is random (with the multicast bit set), so no hardware address
// leaves the machine; identifiers made in one process never repeat.
std::string NewUUIDv1();

} // namespace xmldsig
