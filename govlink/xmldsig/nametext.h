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

// A distinguished name as RFC 2253 writes it: the certificate's last
// attribute first, those of one multi-valued RDN joined by "+", RDNs by ",";
// the types of NameText by their short names with values escaped, every
// other one as its dotted OID, "=#" and the hex of its DER value.
std::string RFC2253NameText(const DistinguishedName &name);
std::string RFC2253NameText(const X509_NAME *name);

} // namespace xmldsig
