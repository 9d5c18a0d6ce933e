/*
 * Turns parsed JSON into the basic C++ types that record fields are made of, and parses JSON text
 * in the first place. ParseJson checks nesting before it builds a value; the templates in the
 * header then walk that value and call the DecodeValue overloads here for its leaves. They share a
 * DecodeContext, which keeps the first error and the current position. A decoder that refuses its
 * input records an error there and leaves its output untouched, so callers must look at the
 * context afterwards.
 */
#include "internal/ksef2api/records_json.h"

#include <cmath>

namespace ksef2api {

namespace {

// Numbers carry their text, so a refused 1.5 is reported as "number 1.5"; the other kinds give
// only their name.
std::string KindOf(const nlohmann::json &j)
{
  switch (j.type()) {
  case nlohmann::json::value_t::string:
    return "string";
  case nlohmann::json::value_t::boolean:
    return "bool";
  case nlohmann::json::value_t::number_integer:
  case nlohmann::json::value_t::number_unsigned:
  case nlohmann::json::value_t::number_float:
    return "number " + j.dump();
  case nlohmann::json::value_t::array:
    return "array";
  case nlohmann::json::value_t::object:
    return "object";
  default:
    return "null";
  }
}

} // namespace

void DecodeContext::TypeError(const nlohmann::json &j, const char *type)
{
  // An empty Path means the value was not reached through a record field, so there is no field to
  // name. Otherwise Path holds the dotted keys from the outermost record, while Record is the name
  // set last.
  if (Path.empty())
    Fail(Errorf("json: cannot unmarshal {} into Go value of type {}", KindOf(j), type));
  else
    Fail(Errorf("json: cannot unmarshal {} into Go struct field {}.{} of type {}", KindOf(j),
                Record, Path, type));
}

void DecodeContext::Missing(const char *key)
{
  // The missing key has not been added to Path yet, so it is appended here: Path "a.b" and key "c"
  // give "a.b.c".
  Fail(Errorf("json: required field {}.{} is missing", Record,
              Path.empty() ? std::string(key) : Path + "." + key));
}

void DecodeValue(const nlohmann::json &j, std::string &out, DecodeContext &c)
{
  if (!j.is_string())
    return c.TypeError(j, "string");
  out = j.get_ref<const std::string &>();
}

void DecodeValue(const nlohmann::json &j, bool &out, DecodeContext &c)
{
  if (!j.is_boolean())
    return c.TypeError(j, "bool");
  out = j.get<bool>();
}

namespace {

template <class T>
void DecodeInt(const nlohmann::json &j, T &out, DecodeContext &c, const char *type)
{
  // Integers only: 1.5 and 1e2 are numbers of the wrong kind for an int.
  if (j.is_number_unsigned()) {
    // Unsigned values must be handled first, because is_number_integer() is true for them too, and
    // reading 18446744073709551615 as int64 would turn it into -1.
    auto v = j.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
      return c.TypeError(j, type);
    out = static_cast<T>(v);
    return;
  }
  if (j.is_number_integer()) {
    auto v = j.get<std::int64_t>();
    // Both limits are tested before the cast narrows the value: for int32, -2147483648 passes and
    // -2147483649 is refused.
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
      return c.TypeError(j, type);
    out = static_cast<T>(v);
    return;
  }
  c.TypeError(j, type);
}

} // namespace

void DecodeValue(const nlohmann::json &j, std::int32_t &out, DecodeContext &c)
{
  DecodeInt(j, out, c, "int32");
}

void DecodeValue(const nlohmann::json &j, std::int64_t &out, DecodeContext &c)
{
  DecodeInt(j, out, c, "int64");
}

void DecodeValue(const nlohmann::json &j, double &out, DecodeContext &c)
{
  // Integers are accepted as well, so 5 decodes to 5.0.
  if (!j.is_number())
    return c.TypeError(j, "float64");
  double v = j.get<double>();
  if (!std::isfinite(v))
    return c.TypeError(j, "float64");
  out = v;
}

void DecodeValue(const nlohmann::json &j, Bytes &out, DecodeContext &c)
{
  if (!j.is_string())
    return c.TypeError(j, "[]uint8");
  auto b = Base64Decode(j.get_ref<const std::string &>());
  // A decoding error is passed on as it is, without the record and field that TypeError would add;
  // times and dates do the same.
  if (!b)
    return c.Fail(b.error());
  out = std::move(*b);
}

void DecodeValue(const nlohmann::json &j, Time &out, DecodeContext &c)
{
  if (!j.is_string())
    return c.Fail(Error("Time.UnmarshalJSON: input is not a JSON string"));
  auto t = ParseRFC3339(j.get_ref<const std::string &>());
  if (!t)
    return c.Fail(t.error());
  out = *t;
}

void DecodeValue(const nlohmann::json &j, Date &out, DecodeContext &c)
{
  if (!j.is_string())
    return c.TypeError(j, "Date");
  auto d = ParseDate(j.get_ref<const std::string &>());
  if (!d)
    return c.Fail(d.error());
  out = *d;
}

void DecodeValue(const nlohmann::json &j, nlohmann::json &out, DecodeContext &)
{
  out = j;
}

namespace {

// Values nested deeper than this are refused before parsing: copying and
// writing back a parsed value recurse once per level.
constexpr int MaxJsonDepth = 512;

// Counts open brackets without recursion, so the check itself cannot exhaust the stack. Mismatched
// brackets are left for the parser to refuse.
bool NestsTooDeep(std::string_view text)
{
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (inString) {
      // Skipping the character after a backslash keeps an escaped quote from ending the string, so
      // brackets later in that string are still not counted.
      if (ch == '\\')
        ++i;
      else if (ch == '"')
        inString = false;
    } else if (ch == '"') {
      inString = true;
    } else if (ch == '[' || ch == '{') {
      // The 512th open level passes and the 513th is refused.
      if (++depth > MaxJsonDepth)
        return true;
    } else if (ch == ']' || ch == '}') {
      --depth;
    }
  }
  return false;
}

} // namespace

Result<nlohmann::json> ParseJson(std::string_view text)
{
  if (NestsTooDeep(text))
    return Fail(Errorf("invalid JSON: nested deeper than {} levels", MaxJsonDepth));
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error &e) {
    // Blank input is told apart only after parsing has failed, to give it its own message.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
      return Fail("unexpected end of JSON input");
    return Fail(Errorf("invalid JSON: {}", e.what()));
  } catch (const nlohmann::json::exception &e) {
    // A number beyond the range of a double, among others.
    return Fail(Errorf("invalid JSON: {}", e.what()));
  }
}

} // namespace ksef2api
