#pragma once

#include <expected>
#include <optional>
#include <string>

// The user's Secret Service (libsecret) as a store of text secrets, each named
// by a service and a user attribute. Both programs keep their keys here.
namespace kwsecret {

// The stored secret, nothing when none is stored, or an error text when the
// Secret Service cannot be reached.
std::expected<std::optional<std::string>, std::string> Lookup(const std::string &service,
                                                              const std::string &user);

// Stores (or replaces) the secret in the default collection.
std::expected<void, std::string> Store(const std::string &service, const std::string &user,
                                       const std::string &label, const std::string &secret);

// Removes the secret; removing one that does not exist is no error.
std::expected<void, std::string> Remove(const std::string &service, const std::string &user);

} // namespace kwsecret
