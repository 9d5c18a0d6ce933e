#pragma once

// JSON as govlink writes it: the same bytes the service and the desktop
// program have always received. nlohmann-json parses, but it writes keys,
// escapes and numbers differently, so output goes through JsonWriter:
//  - object keys in the order they are written (maps: sorted by bytes),
//  - "<", ">", "&", U+2028 and U+2029 escaped, invalid UTF-8 as \ufffd,
//  - floats in the shortest form that reads back, exponent form only
//    below 1e-6 and from 1e21 up,
//  - byte sequences as standard padded Base64,
//  - points in time as RFC 3339 with the offset kept ("Z" when zero) and
//    the fraction's trailing zeros dropped; dates as YYYY-MM-DD.
// Compact by default; with an indent, one element a line as the result
// file is written.

#include "internal/ksef2api/errors.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ksef2api {

using Bytes = std::vector<std::uint8_t>;

std::string Base64Encode(std::span<const std::uint8_t> data);
std::string Base64Encode(std::string_view data);
// Standard alphabet with padding; line breaks are skipped, anything else
// outside the alphabet fails.
Result<Bytes> Base64Decode(std::string_view text);

// A point in time with the offset it was given in. The zero value is
// 0001-01-01T00:00:00Z, what a missing required time reads as.
struct Time
{
  static constexpr std::int64_t ZeroUnix = -62135596800; // 0001-01-01T00:00:00Z

  std::int64_t Unix = ZeroUnix; // seconds since 1970-01-01T00:00:00Z
  std::int32_t Nanos = 0;       // 0 .. 999 999 999
  std::int32_t Offset = 0;      // seconds east of UTC

  static Time Now(); // UTC
  static Time FromUnix(std::int64_t seconds, std::int32_t nanos = 0, std::int32_t offset = 0);
  // A civil time in the given offset; fields out of range are normalised.
  static Time FromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                        std::int32_t nanos = 0, std::int32_t offset = 0);

  bool IsZero() const { return Unix == ZeroUnix && Nanos == 0; }
  Time UTC() const { return In(0); }
  Time In(std::int32_t offset) const { return FromUnix(Unix, Nanos, offset); }
  Time AddSeconds(std::int64_t seconds) const { return FromUnix(Unix + seconds, Nanos, Offset); }

  // The instant only, offsets ignored.
  bool Equal(const Time &o) const { return Unix == o.Unix && Nanos == o.Nanos; }
  bool Before(const Time &o) const { return Unix < o.Unix || (Unix == o.Unix && Nanos < o.Nanos); }
  bool After(const Time &o) const { return o.Before(*this); }
  // Same instant and same offset.
  friend bool operator==(const Time &, const Time &) = default;

  struct Civil
  {
    int Year, Month, Day, Hour, Minute, Second;
  };
  Civil Local() const; // the fields as shown in the time's own offset
};

// RFC 3339 with up to nine fraction digits, trailing zeros dropped.
// Fails for years outside 0..9999 or an offset beyond ±23:59 or with seconds.
Result<std::string> FormatRFC3339(const Time &t);
// Strict RFC 3339: "YYYY-MM-DDThh:mm:ss[.f+](Z|±hh:mm)", the offset kept.
Result<Time> ParseRFC3339(std::string_view text);

// A calendar day, written and read as YYYY-MM-DD. Zero value 0001-01-01.
struct Date
{
  int Year = 1;
  int Month = 1;
  int Day = 1;
  friend bool operator==(const Date &, const Date &) = default;
};
Result<std::string> FormatDate(const Date &d);
Result<Date> ParseDate(std::string_view text);

// Writes one JSON value. Errors (a NaN, a time that cannot be written) are
// kept and reported by Finish(); later calls are ignored after the first.
class JsonWriter
{
public:
  JsonWriter() = default;
  // Indented like Go's MarshalIndent: each element on its own line that
  // begins with prefix and one indent per level.
  JsonWriter(std::string prefix, std::string indent)
      : FPrefix(std::move(prefix)), FIndent(std::move(indent)), FPretty(true)
  {
  }

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key); // inside an object, before each value

  void Null();
  void Bool(bool v);
  void Int(std::int64_t v);
  void Uint(std::uint64_t v);
  void Float(double v);
  void String(std::string_view v);
  void Base64(std::span<const std::uint8_t> v);
  void Time(const ksef2api::Time &v);
  void Date(const ksef2api::Date &v);
  // Any parsed JSON value, written as Go writes a decoded interface{}:
  // object keys sorted, every number as a float64.
  void Any(const nlohmann::json &v);

  void Fail(Error e);
  bool Failed() const { return FError.has_value(); }
  // The text written, or the first error.
  Result<std::string> Finish();

private:
  void BeforeValue();
  void Open(char c);
  void Close(char c);

  std::string FOut;
  std::string FPrefix, FIndent;
  bool FPretty = false;
  struct Level
  {
    bool Object;
    int Count;
  };
  std::vector<Level> FStack;
  bool FAfterKey = false;
  std::optional<Error> FError;
};

// A JSON string literal with Go's escaping, quotes included.
std::string QuoteJson(std::string_view text);
// Go's float64 text: shortest round trip, 'e' form below 1e-6 and from 1e21.
std::string FormatJsonFloat(double v);

// Encoding of the value kinds the wire records use. Records themselves
// provide `template <class V> void Fields(V &)` and are handled by
// records_json.h; these cover the leaves.
inline void EncodeValue(JsonWriter &w, const std::string &v)
{
  w.String(v);
}
inline void EncodeValue(JsonWriter &w, bool v)
{
  w.Bool(v);
}
inline void EncodeValue(JsonWriter &w, std::int32_t v)
{
  w.Int(v);
}
inline void EncodeValue(JsonWriter &w, std::int64_t v)
{
  w.Int(v);
}
inline void EncodeValue(JsonWriter &w, double v)
{
  w.Float(v);
}
inline void EncodeValue(JsonWriter &w, const Bytes &v)
{
  w.Base64(v);
}
inline void EncodeValue(JsonWriter &w, const ksef2api::Time &v)
{
  w.Time(v);
}
inline void EncodeValue(JsonWriter &w, const ksef2api::Date &v)
{
  w.Date(v);
}
void EncodeValue(JsonWriter &w, const nlohmann::json &v);

} // namespace ksef2api
