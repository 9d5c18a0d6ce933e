#pragma once

// Reading and writing of the wire records. A record lists its keys once:
//
//   template <class V> void Fields(V &v)
//   {
//     v.Name("TokenInfo");
//     v.Req("token", Token);        // required: always written
//     v.Opt("details", Details);    // optional: written only when present
//   }
//
// and the same list drives writing (FieldEncoder) and reading
// (FieldDecoder). Required lists and byte sequences are std::optional: an
// absent one is written as null, as the service's own records are.
// Reading ignores unknown keys and leaves a missing or null optional field
// absent. A required field must be there (unless the context allows it to
// be missing): missing, or null where its kind has no absent form (only
// required lists and byte sequences do), it fails the whole value, as do a wrong kind, an integer
// out of range, bad Base64 or a bad time.

#include "internal/ksef2api/jsonenc.h"

#include <nlohmann/json.hpp>

#include <concepts>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace ksef2api {

class FieldEncoder;
class FieldDecoder;

template <class T>
concept WireRecord = requires(T &t, FieldEncoder &e, FieldDecoder &d)
{
  t.Fields(e);
  t.Fields(d);
};

template <WireRecord T> void EncodeValue(JsonWriter &w, const T &v);
template <class T> void EncodeValue(JsonWriter &w, const std::vector<T> &v);
template <class T> void EncodeValue(JsonWriter &w, const std::map<std::string, T> &v);
template <class T> void EncodeValue(JsonWriter &w, const std::optional<T> &v);

class FieldEncoder
{
public:
  explicit FieldEncoder(JsonWriter &w) : W(w) {}
  void Name(const char *) {}
  template <class T> void Req(const char *key, const T &v)
  {
    W.Key(key);
    EncodeValue(W, v);
  }
  template <class T> void Req(const char *key, const std::optional<T> &v)
  {
    W.Key(key);
    if (v)
      EncodeValue(W, *v);
    else
      W.Null();
  }
  template <class T> void Opt(const char *key, const std::optional<T> &v)
  {
    if (v) {
      W.Key(key);
      EncodeValue(W, *v);
    }
  }

private:
  JsonWriter &W;
};

template <WireRecord T> void EncodeValue(JsonWriter &w, const T &v)
{
  FieldEncoder e(w);
  w.BeginObject();
  // Fields() only reads through the encoder.
  const_cast<T &>(v).Fields(e);
  w.EndObject();
}

template <class T> void EncodeValue(JsonWriter &w, const std::vector<T> &v)
{
  w.BeginArray();
  for (const auto &e : v)
    EncodeValue(w, e);
  w.EndArray();
}

template <class T> void EncodeValue(JsonWriter &w, const std::map<std::string, T> &v)
{
  w.BeginObject();
  for (const auto &[k, e] : v) {
    w.Key(k);
    EncodeValue(w, e);
  }
  w.EndObject();
}

template <class T> void EncodeValue(JsonWriter &w, const std::optional<T> &v)
{
  if (v)
    EncodeValue(w, *v);
  else
    w.Null();
}

// Compact JSON of any encodable value (a record, a list of records, ...).
template <class T> Result<std::string> Marshal(const T &v)
{
  JsonWriter w;
  EncodeValue(w, v);
  return w.Finish();
}

template <class T>
Result<std::string> MarshalIndent(const T &v, std::string prefix, std::string indent)
{
  JsonWriter w(std::move(prefix), std::move(indent));
  EncodeValue(w, v);
  return w.Finish();
}

// ---- reading ---------------------------------------------------------------

// Where in the document a value is read, for messages like the service
// client's own: "json: cannot unmarshal number into Go struct field
// TokenInfo.token of type string".
struct DecodeContext
{
  std::string Record;
  std::string Path;
  std::optional<Error> Err;
  // Required keys may be absent (records the program stored itself).
  bool AllowMissing = false;

  bool Failed() const { return Err.has_value(); }
  void TypeError(const nlohmann::json &j, const char *type);
  // A required key that is absent (or null where null is not allowed).
  void Missing(const char *key);
  void Fail(Error e)
  {
    if (!Err)
      Err = std::move(e);
  }
};

void DecodeValue(const nlohmann::json &j, std::string &out, DecodeContext &c);
void DecodeValue(const nlohmann::json &j, bool &out, DecodeContext &c);
void DecodeValue(const nlohmann::json &j, std::int32_t &out, DecodeContext &c);
void DecodeValue(const nlohmann::json &j, std::int64_t &out, DecodeContext &c);
void DecodeValue(const nlohmann::json &j, double &out, DecodeContext &c);
void DecodeValue(const nlohmann::json &j, Bytes &out, DecodeContext &c);
void DecodeValue(const nlohmann::json &j, Time &out, DecodeContext &c);
void DecodeValue(const nlohmann::json &j, Date &out, DecodeContext &c);
void DecodeValue(const nlohmann::json &j, nlohmann::json &out, DecodeContext &c);
template <WireRecord T> void DecodeValue(const nlohmann::json &j, T &out, DecodeContext &c);
template <class T> void DecodeValue(const nlohmann::json &j, std::vector<T> &out, DecodeContext &c);
template <class T>
void DecodeValue(const nlohmann::json &j, std::map<std::string, T> &out, DecodeContext &c);
template <class T>
void DecodeValue(const nlohmann::json &j, std::optional<T> &out, DecodeContext &c);

class FieldDecoder
{
public:
  FieldDecoder(const nlohmann::json &j, DecodeContext &c) : J(j), C(c) {}
  void Name(const char *name) { C.Record = name; }
  template <class T> void Req(const char *key, T &out)
  {
    if (C.Failed())
      return;
    auto it = J.find(key);
    if (!C.AllowMissing && (it == J.end() || (it->is_null() && !IsOptional<T>::value)))
      return C.Missing(key);
    Read(key, out);
  }
  template <class T> void Opt(const char *key, std::optional<T> &out) { Read(key, out); }

private:
  template <class T> struct IsOptional : std::false_type
  {
  };
  template <class T> struct IsOptional<std::optional<T>> : std::true_type
  {
  };

  template <class T> void Read(const char *key, T &out)
  {
    if (C.Failed())
      return;
    auto it = J.find(key);
    if (it == J.end() || it->is_null())
      return;
    std::string saved = C.Path;
    std::string record = C.Record;
    C.Path = saved.empty() ? std::string(key) : saved + "." + key;
    DecodeValue(*it, out, C);
    C.Path = std::move(saved);
    C.Record = std::move(record);
  }

  const nlohmann::json &J;
  DecodeContext &C;
};

// Reads only a record's name, for messages.
struct RecordNameProbe
{
  std::string N;
  void Name(const char *n) { N = n; }
  template <class X> void Req(const char *, X &) {}
  template <class X> void Opt(const char *, X &) {}
};

template <WireRecord T> void DecodeValue(const nlohmann::json &j, T &out, DecodeContext &c)
{
  if (j.is_null())
    return;
  if (!j.is_object()) {
    T probe;
    RecordNameProbe name;
    probe.Fields(name);
    c.TypeError(j, name.N.c_str());
    return;
  }
  FieldDecoder d(j, c);
  out.Fields(d);
}

template <class T> void DecodeValue(const nlohmann::json &j, std::vector<T> &out, DecodeContext &c)
{
  if (!j.is_array()) {
    c.TypeError(j, "array");
    return;
  }
  out.clear();
  out.reserve(j.size());
  for (const auto &e : j) {
    out.emplace_back();
    if (!e.is_null())
      DecodeValue(e, out.back(), c);
    if (c.Failed())
      return;
  }
}

template <class T>
void DecodeValue(const nlohmann::json &j, std::map<std::string, T> &out, DecodeContext &c)
{
  if (!j.is_object()) {
    c.TypeError(j, "map");
    return;
  }
  out.clear();
  for (auto it = j.begin(); it != j.end(); ++it) {
    T v{};
    if (!it.value().is_null() || std::same_as<T, nlohmann::json>)
      DecodeValue(it.value(), v, c);
    if (c.Failed())
      return;
    out.emplace(it.key(), std::move(v));
  }
}

template <class T>
void DecodeValue(const nlohmann::json &j, std::optional<T> &out, DecodeContext &c)
{
  if (j.is_null()) {
    out.reset();
    return;
  }
  T v{};
  DecodeValue(j, v, c);
  if (!c.Failed())
    out = std::move(v);
}

// Parses text as JSON; a syntax error, trailing text or empty input fails.
Result<nlohmann::json> ParseJson(std::string_view text);

// Decodes a parsed value into a T; JSON null gives the zero value.
template <class T> Result<T> DecodeJson(const nlohmann::json &j)
{
  T out{};
  DecodeContext c;
  if (!j.is_null())
    DecodeValue(j, out, c);
  if (c.Err)
    return std::unexpected(*c.Err);
  return out;
}

template <class T> Result<T> Unmarshal(std::string_view text)
{
  auto j = ParseJson(text);
  if (!j)
    return std::unexpected(j.error());
  return DecodeJson<T>(*j);
}

} // namespace ksef2api
