#pragma once

#include <QDate>
#include <QString>

// The verification link of an invoice sent to KSeF, which its QR code
// carries: the environment's address (ending in "/"), "invoice/", the
// seller's NIP, the issue date (field P_1) as DD-MM-YYYY and the invoice
// hash in Base64URL without padding. Empty without a NIP, a valid issue
// date or a hash. The buyer's scan is verified against these, so the date
// is never the day KSeF accepted the invoice.
QString KsefInvoiceLink(const QString &BaseUrl, const QString &Nip, const QDate &IssueDate,
                        const QString &Hash);

// A Base64 text in either alphabet, with or without padding (as the service
// gives it, or as typed in the reference editor), in Base64URL without
// padding.
QString KsefHashBase64Url(const QString &Hash);
