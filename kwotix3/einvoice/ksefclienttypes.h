/*
 * Plain value records without methods, whose defaults mean "nothing received": numbers 0, flags
 * false, texts and lists empty. They nest by value, so a TKsefResponse holds its
 * TKsefDownloadResponse and a TInvoicesMetadataInfo its invoices, and copying the outer record
 * copies what is inside. The aliases are all plain QString and add no type checking: a TNip can be
 * assigned to a TKsefNumber and the compiler will not object.
 */
#pragma once

#include <QList>
#include <QString>

#include <cstdint>

// The records that govlink's results are read into. Dates are days since
// 1899-12-30 in local time (einvoice/ksefutils.h), 0 when absent.

using TNip = QString;
using TKsefNumber = QString;
using TSha256HashBase64 = QString;
using TBuyerIdentifierType = QString;
using TThirdSubjectIdentifierType = QString;
using TInvoiceType = QString;
using TInvoicingMode = QString;

struct TKsefDownloadResponse
{
  QString FilePath;
  QString ContentType;
  // Signed 32 bits, so at most 2,147,483,647 bytes, while the progress of a run is counted in 64
  // bits.
  int32_t SizeBytes = 0;
};

// Success starts false, so a response that was never filled counts as a failure; TaskDownloadFile
// tests this flag and puts Error into its message.
struct TKsefResponse
{
  bool Success = false;
  QString Command;
  QString Status; // "ok", "error", "waiting" or empty
  QString Error;
  QString AuthRequestFile;
  QString Challenge;
  double ChallengeTime = 0;
  double AccessTokenValidUntil = 0;
  double RefreshTokenValidUntil = 0;
  QString InvoiceReferenceNumber;
  QString SessionReferenceNumber;
  TKsefDownloadResponse DownloadResponse;
};

struct TKsefSessionInfo
{
  QString referenceNumber;
  // As in the other date fields, the fraction is the time of day: 1.5 is noon on 1899-12-31.
  double created = 0;
  double updated = 0;
  double validUntil = 0;
  int32_t failedInvoiceCount = 0;
  int32_t successfulInvoiceCount = 0;
  int32_t totalInvoiceCount = 0;
  int32_t statusCode = 0;
  QString statusDescription;
  QString statusDetails;
};

struct TKsefInvoiceInfo
{
  double acquisitionDate = 0;
  QString invoiceFileName;
  QString invoiceHash;
  QString invoiceHashB64;
  QString invoiceHashURLB64;
  QString invoiceNumber;
  double invoicingDate = 0;
  QString invoicingMode;
  QString ksefNumber;
  int32_t ordinalNumber = 0;
  double permanentStorageDate = 0;
  QString referenceNumber;
  int32_t statusCode = 0;
  QString statusDescription;
  QString statusDetails;
  QString upoDownloadUrl;
  double upoDownloadUrlExpirationDate = 0;
  QString invoiceLink;
};

struct TInvoiceMetadata
{
  double AcquisitionDate = 0;
  QString AuthorizedSubjectName;
  TNip AuthorizedSubjectNip;
  int32_t AuthorizedSubjectRole = 0;
  TBuyerIdentifierType BuyerIdentifierType;
  QString BuyerIdentifierValue;
  QString BuyerName;
  QString Currency;
  QString FormCodeSchemaVersion;
  QString FormCodeSystemCode;
  QString FormCodeValue;
  // Binary floating point cannot hold an amount such as 0.10 exactly, so round before comparing
  // amounts.
  double GrossAmount = 0;
  bool HasAttachment = false;
  QString HashOfCorrectedInvoice;
  TSha256HashBase64 InvoiceHash;
  QString InvoiceNumber;
  TInvoiceType InvoiceType;
  double InvoicingDate = 0;
  TInvoicingMode InvoicingMode;
  bool IsSelfInvoicing = false;
  double IssueDate = 0;
  TKsefNumber KsefNumber;
  double NetAmount = 0;
  double PermanentStorageDate = 0;
  QString SellerName;
  TNip SellerNip;
  // These four lists are separate and nothing here ties their lengths together; check each one's
  // size before indexing it with another's position.
  QList<TThirdSubjectIdentifierType> ThirdSubjectIdentifierTypes;
  QList<QString> ThirdSubjectIdentifierValues;
  QList<QString> ThirdSubjectNames;
  QList<int32_t> ThirdSubjectRoles;
  double VatAmount = 0;
};

struct TInvoicesMetadataInfo
{
  bool HasMore = false;
  bool IsTruncated = false;
  QList<TInvoiceMetadata> Invoices;
  QString SubjectType; // set by the metadata task, not read from the file
};

struct TKsefCertListItem
{
  QString certificateSerialNumber;
  QString commonName;
  double lastUseDate = 0;
  QString name;
  double requestDate = 0;
  QString status;
  QString subjectIdentifierType;
  QString subjectIdentifierValue;
  QString certType;
  double validFrom = 0;
  double validTo = 0;
};

struct TWinCertItem
{
  QString certificateSerialNumber;
  QString commonName;
  QString issuer;
  QString name;
  QString subjectIdentifierType;
  QString subjectIdentifierValue;
  QString thumbprint;
  double validFrom = 0;
  double validTo = 0;
};
