#pragma once

#include "xmldsig/certificates.h"

#include <string>

namespace xmldsig {

// A distinguished name as the certificate commands show it: SERIALNUMBER,
// CN, OU, O, POSTALCODE, STREET, L, ST, C in this order (several values of
// one kind joined by "+"), then every other attribute as its dotted OID,
// "=#" and the hex of its DER value, the last one of the name first; values
// escaped as RFC 4514 asks; parts joined by ",".
std::string NameText(const DistinguishedName &name);

// The same for the subject or issuer of a certificate.
std::string NameText(const X509_NAME *name);

} // namespace xmldsig
