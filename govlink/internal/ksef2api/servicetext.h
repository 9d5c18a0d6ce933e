#pragma once

// What the service layer prints and how it words a refused call.

#include "internal/ksef2api/jsonenc.h"
#include "internal/ksef2api/operations.h"
#include "internal/ksef2api/records_json.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace ksef2api {

// Progress text on standard output, flushed at once so it keeps its place
// among the lines of the front end. Print adds nothing; Println a line end.
void Print(std::string_view text);
void Println(std::string_view text);

// A point in time in the machine's local time, "YYYY-MM-DD hh:mm:ss".
std::string FormatLocalTime(const Time &t);

// A token as it may be shown: its last four characters, every other one as
// "*" (four or fewer: asterisks only).
std::string MaskToken(std::string_view token);

// A token counts as expired when it ends within this margin.
inline constexpr std::int64_t TokenSafetyMarginSeconds = 60;
bool TokenExpired(const TokenInfo &token, const Time &now);

namespace detail {
template <class T> std::string CompactOr(const std::optional<T> &record, bool &found)
{
  if (found || !record)
    return {};
  auto text = Marshal(*record);
  if (!text)
    return {};
  found = true;
  return *text;
}
} // namespace detail

// The service's own account of a refused call as compact JSON: its exception
// record, else the problem record it sent (401, 403, 429 carry the code and
// reason there), else the title and detail of any problem record in the body
// (a 500 has no declared record), else null.
template <class R> std::string ExceptionText(const R &r)
{
  bool found = false;
  std::string text = detail::CompactOr(r.JSON400, found);
  if (!found)
    text = detail::CompactOr(r.ApplicationproblemJSON400, found);
  if constexpr (std::is_base_of_v<AuthProblems, R>) {
    if (!found)
      text = detail::CompactOr(r.ApplicationproblemJSON401, found);
    if (!found)
      text = detail::CompactOr(r.ApplicationproblemJSON403, found);
  }
  if (!found)
    text = detail::CompactOr(r.JSON429, found);
  if (!found)
    text = detail::CompactOr(r.ApplicationproblemJSON429, found);
  if (!found)
    if (auto said = ProblemText(r.Body))
      return *said;
  return found ? text : "null";
}

// Whether the service's exception record of a refused call lists one of
// these exception codes.
template <class R> bool HasExceptionCode(const R &r, std::initializer_list<std::int32_t> codes)
{
  if (!r.JSON400 || !r.JSON400->Exception || !r.JSON400->Exception->ExceptionDetailList)
    return false;
  for (const auto &d : *r.JSON400->Exception->ExceptionDetailList)
    if (d.ExceptionCode && std::find(codes.begin(), codes.end(), *d.ExceptionCode) != codes.end())
      return true;
  return false;
}

} // namespace ksef2api
