#pragma once

#include <QString>

#include <stdexcept>

// Protects short secrets (server and mail passwords) for the current user:
// AES-256-GCM under a random 32-byte key that lives in the user's Secret
// Service. The stored form is a text: "kwsb1:" followed by Base64 of nonce,
// cipher text and tag. Without a reachable keyring nothing is protected and
// nothing falls back to clear text: Protect raises.
class ESecretBoxError : public std::runtime_error
{
public:
  explicit ESecretBoxError(const QString &message)
      : std::runtime_error(message.toStdString()), FMessage(message)
  {
  }
  const QString &Message() const { return FMessage; }

private:
  QString FMessage;
};

class TSecretBox
{
public:
  // The stored form of a secret; an empty secret stays empty.
  static QString Protect(const QString &secret);
  // The secret of a stored form. A value without the prefix was written in
  // clear by an older program and is returned as it stands.
  static QString Unprotect(const QString &stored);
  static bool IsProtected(const QString &stored);
};
