/*
 * Keeps text secrets in the desktop's Secret Service through libsecret's blocking calls. Lookup,
 * Store and Remove pass the same schema and the same two attributes, so a secret is found again
 * only by the service and user it was stored under. Failures come back as text made by TakeError.
 */
#include "common/secretstore.h"

#include <libsecret/secret.h>

namespace kwsecret {

namespace {

const SecretSchema *Schema()
{
  // Static, because the pointer handed out must outlive the call. The entry with a null name ends
  // the attribute list.
  static const SecretSchema schema = {
      "org.tervane.Secret",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Takes ownership of the error: its message is copied before it is freed. Null is accepted, since
// Store can fail without one.
std::string TakeError(GError *error)
{
  std::string text = error && error->message ? error->message : "unknown error";
  if (error)
    g_error_free(error);
  return "secret service: " + text;
}

} // namespace

std::expected<std::optional<std::string>, std::string> Lookup(const std::string &service,
                                                              const std::string &user)
{
  GError *error = nullptr;
  gchar *value = secret_password_lookup_sync(Schema(), nullptr, &error, "service",
                                             service.c_str(), "user", user.c_str(), nullptr);
  if (error)
    return std::unexpected(TakeError(error));
  // No value and no error means nothing is stored, which is a success.
  if (!value)
    return std::optional<std::string>{};
  std::string result(value);
  secret_password_free(value);
  return std::optional<std::string>(std::move(result));
}

std::expected<void, std::string> Store(const std::string &service, const std::string &user,
                                       const std::string &label, const std::string &secret)
{
  GError *error = nullptr;
  gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                           secret.c_str(), nullptr, &error, "service",
                                           service.c_str(), "user", user.c_str(), nullptr);
  if (error || !ok)
    return std::unexpected(TakeError(error));
  return {};
}

std::expected<void, std::string> Remove(const std::string &service, const std::string &user)
{
  GError *error = nullptr;
  // The result is ignored because it is also false when nothing matched; only the error tells a
  // failure.
  secret_password_clear_sync(Schema(), nullptr, &error, "service", service.c_str(), "user",
                             user.c_str(), nullptr);
  if (error)
    return std::unexpected(TakeError(error));
  return {};
}

} // namespace kwsecret
