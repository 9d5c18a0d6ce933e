#pragma once

// The sites of other engineers' files that the field rules find on this
// branch, each with its owner: the walk over the windows and the scan of the
// window sources expect exactly these to fail, and fail themselves for a
// row that no longer does, so that a mended site leaves the table. Census
// rows are the sites the field-rules issue lists; the others were found by
// the rules themselves. Empty once every owner's mend is merged.

#include <QString>

#include <vector>

namespace kwtest {

struct TExpectedFieldFault
{
  const char *Rule;  // "bounds", "date/time", "own format", "list", "date text"
  const char *Where; // a source file (kwotix3/...), or "Window field" for the walk
  const char *Owner;
  bool Census;
};

inline const std::vector<TExpectedFieldFault> KExpectedFieldFaults = {
    // Fewer decimals than what they edit, each with a reason of its own
    // that the decimals rule no longer lets stand: the lead's to decide.
    {"bounds", "TfrmSettings PageMargin1", "lead: whole millimetres shown", false},
    {"bounds", "TfrmSettings PageMargin3", "lead: whole millimetres shown", false},
    {"bounds", "TfrmPaymentProp edtKwota", "lead: a payment settles in grosze", false},
};

inline const TExpectedFieldFault *ExpectedFieldFault(const QString &Rule, const QString &Where)
{
  for (const TExpectedFieldFault &e : KExpectedFieldFaults)
    if (Rule == QLatin1String(e.Rule) && Where == QString::fromUtf8(e.Where))
      return &e;
  return nullptr;
}

} // namespace kwtest
