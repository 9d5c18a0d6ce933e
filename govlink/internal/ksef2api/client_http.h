#pragma once

// The HTTP pieces under the REST client: headers, URLs with reference
// resolution, requests and replies, the call context, the exchangeable
// request doer and the escaping rules of paths and queries.

#include "internal/ksef2api/errors.h"
#include "internal/ksef2api/jsonenc.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ksef2api {

// Header fields in arrival order; names compare without regard to case.
class Header
{
public:
  // The first value of the field, "" when there is none.
  std::string Get(std::string_view name) const;
  std::vector<std::string> Values(std::string_view name) const;
  bool Has(std::string_view name) const;
  // Replaces every earlier value of the field.
  void Set(std::string name, std::string value);
  void Add(std::string name, std::string value);
  void Del(std::string_view name);
  const std::vector<std::pair<std::string, std::string>> &Fields() const { return FFields; }

private:
  std::vector<std::pair<std::string, std::string>> FFields;
};

// A URL split as RFC 3986 does; Path and RawQuery hold escaped text.
struct Url
{
  std::string Scheme;
  std::optional<std::string> Authority; // userinfo@host:port; absent without "//"
  std::string Path;
  std::string RawQuery;
  std::string Fragment;

  static Result<Url> Parse(std::string_view text);
  // RFC 3986 section 5.2: this URL as the base, ref relative to it.
  Url ResolveReference(const Url &ref) const;
  std::string Host() const; // host without userinfo and port, brackets removed
  std::string String() const;
};

// Cancellation and a deadline for one call. The system passes Background().
struct Context
{
  std::optional<std::chrono::steady_clock::time_point> Deadline;
  std::shared_ptr<std::atomic<bool>> Cancelled;

  static Context Background() { return {}; }
  // The error of a context that has ended, or nothing.
  std::optional<Error> Err() const;
};

struct HttpRequest
{
  std::string Method;
  Url URL;
  ksef2api::Header Header;
  std::optional<std::string> Body; // absent: no body at all
  Context Ctx;
};

struct HttpResponse
{
  int StatusCode = 0;
  std::string Status; // "200 OK"
  ksef2api::Header Header;
  std::string Body;
};

// Sends one request and returns the reply, whatever its status; only a
// failure to reach the peer or to read the reply is an error.
class HttpRequestDoer
{
public:
  virtual ~HttpRequestDoer() = default;
  virtual Result<HttpResponse> Do(const HttpRequest &request) = 0;
};

// Changes a request before it is sent; an error stops the call unsent.
using RequestEditorFn = std::function<Status(const Context &, HttpRequest &)>;

// One path segment: everything but letters, digits and -._~$&+:=@ as %XX.
// A segment of only dots is escaped too, so it can never step up a level.
std::string EscapePathSegment(std::string_view value);
// A query component: letters, digits and -._~ kept, space as "+".
std::string QueryEscape(std::string_view value);

// Text of a query value by its kind.
inline Result<std::string> QueryText(const std::string &v)
{
  return v;
}
inline Result<std::string> QueryText(bool v)
{
  return std::string(v ? "true" : "false");
}
inline Result<std::string> QueryText(std::int32_t v)
{
  return std::to_string(v);
}
inline Result<std::string> QueryText(std::int64_t v)
{
  return std::to_string(v);
}
inline Result<std::string> QueryText(const Time &v)
{
  return FormatRFC3339(v);
}
inline Result<std::string> QueryText(const Date &v)
{
  return FormatDate(v);
}

// Query parameters styled "form", exploded, collected in the order added.
class QueryBuilder
{
public:
  template <class T> void Add(std::string_view name, const T &value)
  {
    auto text = QueryText(value);
    if (!text) {
      if (!FError)
        FError = Wrapf(text.error(), "error formatting '{}'", name);
      return;
    }
    FFragments.push_back(QueryEscape(name) + "=" + QueryEscape(*text));
  }
  template <class T> void Add(std::string_view name, const std::optional<T> &value)
  {
    if (value)
      Add(name, *value);
  }
  template <class T> void Add(std::string_view name, const std::vector<T> &values)
  {
    for (const auto &v : values)
      Add(name, v);
  }
  template <class T> void Add(std::string_view name, const std::optional<std::vector<T>> &values)
  {
    if (values)
      Add(name, *values);
  }
  // The fragments joined by "&", then the URL's own query.
  Result<std::string> Join(std::string_view ownQuery) const;

private:
  std::vector<std::string> FFragments;
  std::optional<Error> FError;
};

} // namespace ksef2api
