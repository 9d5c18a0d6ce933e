/*
 * Builds the KSeF verification link of an invoice, first turning its hash into URL-safe Base64.
 */
#include "documents/ksefqrlink.h"

QString KsefHashBase64Url(const QString &Hash)
{
  QString out = Hash.trimmed();
  out.replace(u'+', u'-').replace(u'/', u'_');
  while (out.endsWith(u'='))
    out.chop(1);
  return out;
}

QString KsefInvoiceLink(const QString &BaseUrl, const QString &Nip, const QDate &IssueDate,
                        const QString &Hash)
{
  const QString hash = KsefHashBase64Url(Hash);
  // Tests the converted hash, so one made only of spaces or padding gives no link either.
  if (Nip.isEmpty() || !IssueDate.isValid() || hash.isEmpty())
    return QString();
  return BaseUrl + QStringLiteral("invoice/") + Nip + u'/' +
         IssueDate.toString(QStringLiteral("dd-MM-yyyy")) + u'/' + hash;
}
