#pragma once

#include "core/formatsettings.h"
#include "einvoice/ksefclienttypes.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// Reads govlink's result file "output.json" into typed records. Response
// describes the last run whatever its outcome; each list keeps the result of
// the last successful run of its own command. Keys are matched exactly.
class TKsefClientParser
{
public:
  TKsefClientParser();

  // The result file in govlink's data folder.
  void ReadResponse();
  // One result file into Response and the record of its command. Never
  // raises: every failure ends in Response.Success false with a message.
  void ParseResponse(const QString &AFileName);

  // The readers of the nested records; they raise on a missing required key
  // or a value of the wrong kind.
  void ParseInvoiceStatus(const QJsonObject &S, TKsefInvoiceInfo &Info) const;
  void ParseInvoicesMetadata(const QJsonObject &D);
  void ParseInvoiceMetadata(const QJsonObject &I, TInvoiceMetadata &Info) const;

  const TFormatSettings &KsefFS() const { return FKsefFS; }

  QList<TKsefSessionInfo> Sessions;
  QList<TKsefInvoiceInfo> Invoices;
  TInvoicesMetadataInfo InvoicesMetadataInfo;
  QList<TKsefCertListItem> Certificates;
  TKsefCertListItem FileCertificate;
  QList<TWinCertItem> WinCertificates;
  TKsefResponse Response;

private:
  void ParseData(const QJsonObject &root, TKsefResponse &r);

  // Dates that are not ISO 8601 are read year-month-day with "-" and ":".
  TFormatSettings FKsefFS;
};
