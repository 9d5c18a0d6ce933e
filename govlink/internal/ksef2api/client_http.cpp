/*
 * Implements the text handling beneath the REST client: header lookup, URL splitting and
 * resolving, the state of a call context, and escaping. Url::Parse splits a text into parts that
 * stay escaped, ResolveReference combines a base with a relative URL, and String joins the parts
 * again for sending. Values from callers must pass through EscapePathSegment or QueryEscape before
 * they become part of a URL, since Url itself escapes nothing. QueryBuilder holds back a
 * formatting error until Join is called.
 */
#include "internal/ksef2api/client_http.h"

#include <algorithm>
#include <cctype>

namespace ksef2api {

namespace {

bool EqualFold(std::string_view a, std::string_view b)
{
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

constexpr char kHexUpper[] = "0123456789ABCDEF";

// Tests plain ASCII ranges, unlike std::isalnum, so the locale cannot let a non-ASCII byte through
// the escaping functions unescaped.
bool IsAlnum(unsigned char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

void PutEscaped(std::string &out, unsigned char c)
{
  out += '%';
  out += kHexUpper[c >> 4];
  out += kHexUpper[c & 15];
}

bool IsHex(char c)
{
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

} // namespace

// ---- Header ------------------------------------------------------------------

std::string Header::Get(std::string_view name) const
{
  for (const auto &[k, v] : FFields)
    if (EqualFold(k, name))
      return v;
  return {};
}

std::vector<std::string> Header::Values(std::string_view name) const
{
  std::vector<std::string> out;
  for (const auto &[k, v] : FFields)
    if (EqualFold(k, name))
      out.push_back(v);
  return out;
}

bool Header::Has(std::string_view name) const
{
  return std::any_of(FFields.begin(), FFields.end(),
                     [&](const auto &f) { return EqualFold(f.first, name); });
}

// The name is moved only after Del has read it. A replaced field goes to the end of the order
// instead of keeping its old place.
void Header::Set(std::string name, std::string value)
{
  Del(name);
  FFields.emplace_back(std::move(name), std::move(value));
}

void Header::Add(std::string name, std::string value)
{
  FFields.emplace_back(std::move(name), std::move(value));
}

void Header::Del(std::string_view name)
{
  std::erase_if(FFields, [&](const auto &f) { return EqualFold(f.first, name); });
}

// ---- Url ---------------------------------------------------------------------

Result<Url> Url::Parse(std::string_view text)
{
  auto bad = [&](std::string_view why) {
    return Fail(Errorf("parse {}: {}", QuoteJson(text), why));
  };
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f)
      return bad("net/url: invalid control character in URL");
  // Every "%" needs two hex digits after it, so "%2F" passes while "%2" and "%zz" are refused. The
  // check runs over the whole text before it is split.
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '%' && (i + 2 >= text.size() + 0 || !IsHex(text[i + 1]) || !IsHex(text[i + 2])))
      return bad(Errorf("invalid URL escape {}", QuoteJson(text.substr(i, 3))).Message());

  Url u;
  std::string_view rest = text;
  // The fragment is cut off first because it may itself hold "?", ":" or "/", which would mislead
  // the searches below.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    u.Fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  // Scheme: a letter, then letters, digits, "+", "-", "." up to ":".
  std::size_t colon = rest.find(':');
  // A colon counts as the end of a scheme only before the first "/" or "?". "/items?t=10:30"
  // therefore has no scheme and parses as a relative reference.
  std::size_t stop = rest.find_first_of("/?");
  if (colon != std::string_view::npos && (stop == std::string_view::npos || colon < stop)) {
    std::string_view scheme = rest.substr(0, colon);
    if (scheme.empty())
      return bad("missing protocol scheme");
    if (!std::isalpha(static_cast<unsigned char>(scheme[0])) ||
        !std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
          return IsAlnum(c) || c == '+' || c == '-' || c == '.';
        }))
      return bad("first path segment in URL cannot contain colon");
    u.Scheme.resize(scheme.size());
    std::transform(scheme.begin(), scheme.end(), u.Scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    rest = rest.substr(colon + 1);
  }
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    u.RawQuery = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (rest.starts_with("//")) {
    rest = rest.substr(2);
    std::size_t slash = rest.find('/');
    std::string_view auth = rest.substr(0, slash);
    for (unsigned char c : auth)
      if (c == ' ')
        return bad("invalid character \" \" in host name");
    std::string_view hostport =
        auth.substr(auth.rfind('@') == std::string_view::npos ? 0 : auth.rfind('@') + 1);
    // The colons inside a bracketed IPv6 address are not port separators: in "[::1]" a "]" follows
    // the last colon, so there is no port, while "[::1]:443" gives "443". An empty port, as in
    // "host:", is accepted.
    std::size_t portColon = hostport.rfind(':');
    if (portColon != std::string_view::npos &&
        hostport.find(']', portColon) == std::string_view::npos) {
      std::string_view port = hostport.substr(portColon + 1);
      if (!std::all_of(port.begin(), port.end(),
                       [](unsigned char c) { return c >= '0' && c <= '9'; }))
        return bad(
            Errorf("invalid port {} after host", QuoteJson(hostport.substr(portColon))).Message());
    }
    u.Authority = std::string(auth);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  u.Path = std::string(rest);
  return u;
}

namespace {

// RFC 3986 section 5.2.4.
std::string RemoveDotSegments(std::string_view in)
{
  // Moves one segment at a time from in to out; a ".." drops the last segment already moved. For
  // "/a/b/../c", out grows to "/a/b", shrinks to "/a" and ends as "/a/c". Surplus ".." at the root
  // has nothing left to drop, so "/../x" gives "/x".
  std::string out;
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./")) {
      in.remove_prefix(2);
    } else if (in.starts_with("/./")) {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../") || in == "/..") {
      in = in.size() == 3 ? std::string_view("/") : in.substr(3);
      auto last = out.rfind('/');
      out.erase(last == std::string::npos ? 0 : last);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      std::size_t next = in.find('/', in[0] == '/' ? 1 : 0);
      out.append(in.substr(0, next));
      in = next == std::string_view::npos ? std::string_view() : in.substr(next);
    }
  }
  return out;
}

} // namespace

// The more the reference states, the less comes from the base: with a scheme nothing, with an
// authority only the scheme, otherwise scheme and authority. A relative path replaces what follows
// the base's last slash, so "x" against "/v2/" gives "/v2/x" but against "/v2" gives "/x".
Url Url::ResolveReference(const Url &ref) const
{
  Url t;
  if (!ref.Scheme.empty()) {
    t = ref;
    t.Path = RemoveDotSegments(ref.Path);
    return t;
  }
  if (ref.Authority) {
    t = ref;
    t.Scheme = Scheme;
    t.Path = RemoveDotSegments(ref.Path);
    return t;
  }
  t.Scheme = Scheme;
  t.Authority = Authority;
  // A reference without a path points at the base document itself, so the base query is kept
  // unless the reference brings its own.
  if (ref.Path.empty()) {
    t.Path = Path;
    t.RawQuery = ref.RawQuery.empty() ? RawQuery : ref.RawQuery;
  } else {
    if (ref.Path.starts_with("/")) {
      t.Path = RemoveDotSegments(ref.Path);
    } else {
      std::string merged;
      if (Authority && Path.empty())
        merged = "/" + ref.Path;
      else
        merged = Path.substr(0, Path.rfind('/') == std::string::npos ? 0 : Path.rfind('/') + 1) +
                 ref.Path;
      t.Path = RemoveDotSegments(merged);
    }
    t.RawQuery = ref.RawQuery;
  }
  t.Fragment = ref.Fragment;
  return t;
}

std::string Url::Host() const
{
  if (!Authority)
    return {};
  std::string_view a = *Authority;
  if (auto at = a.rfind('@'); at != std::string_view::npos)
    a = a.substr(at + 1);
  // The brackets mark where an IPv6 address ends: "[::1]:8080" gives "::1". Cutting at the last
  // colon, as done below for other hosts, would split the address when no port follows.
  if (a.starts_with("[")) {
    auto close = a.find(']');
    return std::string(a.substr(1, close == std::string_view::npos ? a.npos : close - 1));
  }
  return std::string(a.substr(0, a.rfind(':')));
}

std::string Url::String() const
{
  std::string out;
  if (!Scheme.empty())
    out += Scheme + ":";
  if (Authority)
    out += "//" + *Authority;
  // Without this slash the path would run into the host name: host "h" and path "a" would become
  // "//ha".
  if (Authority && !Path.empty() && Path[0] != '/')
    out += '/';
  out += Path;
  if (!RawQuery.empty())
    out += "?" + RawQuery;
  if (!Fragment.empty())
    out += "#" + Fragment;
  return out;
}

// ---- Context -----------------------------------------------------------------

std::optional<Error> Context::Err() const
{
  // Cancellation is tested first, so it is the error reported when the deadline has passed as
  // well. A null Cancelled means the call cannot be cancelled, only timed out.
  if (Cancelled && Cancelled->load())
    return Error("context canceled");
  if (Deadline && std::chrono::steady_clock::now() >= *Deadline)
    return Error("context deadline exceeded");
  return std::nullopt;
}

// ---- Escaping ----------------------------------------------------------------

std::string EscapePathSegment(std::string_view value)
{
  // "." and ".." would be removed or step up a level when the path is
  // resolved; escaped, they stay one segment naming the value.
  bool onlyDots =
      !value.empty() && value.find_first_not_of('.') == std::string_view::npos && value.size() <= 2;
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    // A slash inside a value is escaped, so "a/b" becomes "a%2Fb" and stays one segment.
    if (!onlyDots && (IsAlnum(c) || std::string_view("-._~$&+:=@").find(static_cast<char>(c)) !=
                                        std::string_view::npos))
      out += static_cast<char>(c);
    else
      PutEscaped(out, c);
  }
  return out;
}

std::string QueryEscape(std::string_view value)
{
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    if (IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
      out += static_cast<char>(c);
    else if (c == ' ')
      out += '+';
    else
      PutEscaped(out, c);
  }
  return out;
}

// Add returns nothing, so this is where a caller learns that a value could not be formatted; the
// first such error wins. ownQuery is appended as it stands and must already be escaped.
Result<std::string> QueryBuilder::Join(std::string_view ownQuery) const
{
  if (FError)
    return std::unexpected(*FError);
  std::string out;
  for (const auto &f : FFragments) {
    if (!out.empty())
      out += '&';
    out += f;
  }
  if (!ownQuery.empty()) {
    if (!out.empty())
      out += '&';
    out += ownQuery;
  }
  return out;
}

} // namespace ksef2api
