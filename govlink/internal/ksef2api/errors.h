#pragma once

// The error value that every govlink function returns through std::expected.
// An error carries its whole message text; wrapping puts a short context in
// front ("sending invoice: <inner text>") and keeps the inner error as the
// cause, so a caller can still ask whether a given kind of failure is in the
// chain (Is) while main prints Message() once.

#include <fmt/format.h>

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace ksef2api {

class Error
{
public:
  Error() = default;
  explicit Error(std::string message, std::string code = {})
      : FMessage(std::move(message)), FCode(std::move(code))
  {
  }

  // The whole text, context prefixes included.
  const std::string &Message() const noexcept { return FMessage; }
  // A tag set where the error was made ("" when none), for Is().
  const std::string &Code() const noexcept { return FCode; }
  // The wrapped error, or nullptr for an error made from scratch.
  const Error *Cause() const noexcept { return FCause.get(); }

  // True when this error or any of its causes carries the tag.
  bool Is(std::string_view code) const
  {
    for (const Error *e = this; e; e = e->Cause())
      if (!e->FCode.empty() && e->FCode == code)
        return true;
    return false;
  }

  // "<context><sep><this message>", keeping this error as the cause.
  Error Wrap(std::string_view context, std::string_view separator = ": ") const
  {
    Error outer(fmt::format("{}{}{}", context, separator, FMessage));
    outer.FCause = std::make_shared<const Error>(*this);
    return outer;
  }

  // Same message, with this error kept as the cause of a tagged one.
  Error WithCode(std::string code) const
  {
    Error outer(FMessage, std::move(code));
    outer.FCause = std::make_shared<const Error>(*this);
    return outer;
  }

private:
  std::string FMessage;
  std::string FCode;
  std::shared_ptr<const Error> FCause;
};

template <class T> using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

// A new error from a format string: Errorf("bad status {}", code).
template <class... Args> Error Errorf(fmt::format_string<Args...> format, Args &&...args)
{
  return Error(fmt::format(format, std::forward<Args>(args)...));
}

// Wraps cause under a formatted context: Wrapf(e, "sending {}", name).
template <class... Args>
Error Wrapf(const Error &cause, fmt::format_string<Args...> format, Args &&...args)
{
  return cause.Wrap(fmt::format(format, std::forward<Args>(args)...));
}

// Shorthand for `return Fail(err);` in functions returning Result<T>.
inline std::unexpected<Error> Fail(Error error)
{
  return std::unexpected<Error>(std::move(error));
}
inline std::unexpected<Error> Fail(std::string message)
{
  return std::unexpected<Error>(Error(std::move(message)));
}

} // namespace ksef2api

template <> struct fmt::formatter<ksef2api::Error> : fmt::formatter<std::string_view>
{
  auto format(const ksef2api::Error &e, format_context &ctx) const
  {
    return fmt::formatter<std::string_view>::format(e.Message(), ctx);
  }
};
