/*
 * Formats a time point as UTC text and makes time-based identifiers from the system clock. The
 * identifier state is static and shared by all threads under one mutex: random parts are drawn on
 * the first call, and the last timestamp is kept so that the next one is larger.
 */
#include "xmldsig/timestamp.h"

#include <openssl/rand.h>

#include <fmt/format.h>

#include <cstdint>
#include <ctime>
#include <mutex>

namespace xmldsig {

std::chrono::system_clock::time_point currentTime()
{
  return std::chrono::system_clock::now();
}

std::string FormatSigningTime(std::chrono::system_clock::time_point t)
{
  std::time_t secs =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
  // gmtime_r fills the fields in UTC, which makes the fixed +00:00 suffix true. Years count from
  // 1900 and months from 0, so 125 and 2 print as 2025-03.
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}+00:00", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string NewUUIDv1()
{
  static std::mutex lock;
  static uint64_t last = 0;
  static uint16_t clockSeq = 0;
  static uint8_t node[6];
  static bool seeded = false;

  std::lock_guard guard(lock);
  if (!seeded) {
    uint8_t seed[8];
    if (RAND_bytes(seed, sizeof seed) != 1) {
      // Fall back to the time; uniqueness within the process still holds.
      uint64_t t =
          static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
      for (int i = 0; i < 8; ++i)
        seed[i] = static_cast<uint8_t>(t >> (8 * i));
    }
    clockSeq = static_cast<uint16_t>((seed[0] << 8 | seed[1]) & 0x3FFF);
    for (int i = 0; i < 6; ++i)
      node[i] = seed[2 + i];
    node[0] |= 0x01;
    seeded = true;
  }
  // 100-ns intervals since 1582-10-15.
  auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  uint64_t ts = static_cast<uint64_t>(since.count() / 100) + 0x01B21DD213814000ULL;
  // Covers calls within one tick and a clock set back: with last at 1000, a reading of 998 becomes
  // 1001.
  if (ts <= last)
    ts = last + 1;
  last = ts;

  uint32_t timeLow = static_cast<uint32_t>(ts & 0xFFFFFFFF);
  uint16_t timeMid = static_cast<uint16_t>((ts >> 32) & 0xFFFF);
  // The top four bits hold version 1, leaving 12 bits of time; the next line puts the variant bits
  // 10 above the sequence, so a clockSeq of 0x3FFF prints as bfff.
  uint16_t timeHi = static_cast<uint16_t>(((ts >> 48) & 0x0FFF) | 0x1000);
  uint8_t seqHi = static_cast<uint8_t>(((clockSeq >> 8) & 0x3F) | 0x80);
  uint8_t seqLow = static_cast<uint8_t>(clockSeq & 0xFF);
  return fmt::format("{:08x}-{:04x}-{:04x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}",
                     timeLow, timeMid, timeHi, seqHi, seqLow, node[0], node[1], node[2], node[3],
                     node[4], node[5]);
}

} // namespace xmldsig
