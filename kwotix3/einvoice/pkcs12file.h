#pragma once
// What the certificate window needs to know of a PKCS#12 file before it hands
// the file to govlink: govlink's reader of certificate files takes PEM and DER
// certificates only, so a .p12/.pfx is looked into here.
#include <QString>

enum class TPkcs12Read { NotPkcs12, WrongPassword, Ok };

// Reads the leaf certificate's serial number (decimal, as govlink reports
// serials) from a PKCS#12 file under the password; an empty password also
// tries the "no password" encoding.
TPkcs12Read ReadPkcs12Serial(const QString &path, const QString &password, QString &serial);
