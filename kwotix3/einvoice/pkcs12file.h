#pragma once
// What the certificate window needs to know of a PKCS#12 file before it hands
// the file to govlink: govlink's reader of certificate files takes PEM and DER
// certificates only, so a .p12/.pfx is looked into here.
#include <QString>

#include <functional>

enum class TPkcs12Read {
  NotPkcs12,
  // Another password may open it: the MAC refused this one, or (a file
  // without a MAC) neither it nor an empty one decrypts the file.
  WrongPassword,
  Undecryptable,
  // Read, but unusable or refused; Message says why.
  Refused,
  // Stop asked to end before the file was read.
  Cancelled,
  Ok
};

struct TPkcs12Serial
{
  TPkcs12Read Read = TPkcs12Read::NotPkcs12;
  // The leaf certificate's serial number, decimal (as govlink reports serials).
  QString Serial;
  // For the user when not Ok.
  QString Message;
};

// Reads a PKCS#12 file under the password (the rules of the shared reader:
// an empty password also tries the "no password" encoding; a file without a
// MAC also opens with the empty one). Stop, when given, is asked before each
// key derivation; true ends the read (Cancelled).
TPkcs12Serial ReadPkcs12Serial(const QString &path, const QString &password,
                               const std::function<bool()> &Stop = {});
