#pragma once

// Sites known to break a field rule: the walk over the windows and the scan
// of the window sources expect exactly these to fail, and fail themselves
// for a row that no longer does, so that a mended site leaves the table.

#include <QString>

#include <vector>

namespace kwtest {

struct TExpectedFieldFault
{
  const char *Rule;  // "bounds", "date/time", "own format", "list", "date text"
  const char *Where; // a source file (kwotix3/...), or "Window field" for the walk
};

inline const std::vector<TExpectedFieldFault> KExpectedFieldFaults = {
    // Fewer decimals than its column: a new payment settles a document whose
    // amounts due and left (dokument.dozaplaty, pozdozapl) keep grosze, and
    // the dialog never shows a stored payment.
    {"bounds", "TfrmPaymentProp edtKwota"},
};

inline const TExpectedFieldFault *ExpectedFieldFault(const QString &Rule, const QString &Where)
{
  for (const TExpectedFieldFault &e : KExpectedFieldFaults)
    if (Rule == QLatin1String(e.Rule) && Where == QString::fromUtf8(e.Where))
      return &e;
  return nullptr;
}

} // namespace kwtest
