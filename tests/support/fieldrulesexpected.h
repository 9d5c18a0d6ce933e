#pragma once

// The sites of other engineers' files that the field rules find on this
// branch, each with its owner: the walk over the windows and the scan of the
// window sources expect exactly these to fail, and fail themselves for a
// row that no longer does, so that a mended site leaves the table. Census
// rows are the sites the field-rules issue lists; the others were found by
// the rules themselves. Empty once every owner's mend is merged.

#include <QString>

namespace kwtest {

struct TExpectedFieldFault
{
  const char *Rule;  // "bounds", "date/time", "own format", "list", "date text"
  const char *Where; // a source file (kwotix3/...), or "Window field" for the walk
  const char *Owner;
  bool Census;
};

inline constexpr TExpectedFieldFault KExpectedFieldFaults[] = {
    // The scan of the window sources.
    {"own format", "kwotix3/masterdata/ui/frmstoragedok.cpp", "MASTER", true},
    {"own format", "kwotix3/docwindows/ui/frmdoktowar.cpp", "DOCLINES", true},
    {"own format", "kwotix3/masterdata/ui/frmprzyjtow.cpp", "MASTER", true},
    {"own format", "kwotix3/masterdata/ui/frmtowprop.cpp", "MASTER", false},
    {"list", "kwotix3/docwindows/ui/frmdokset.cpp", "DOCHEAD", true},
    {"list", "kwotix3/docwindows/ui/frmdoksetplatn.cpp", "DOCHEAD", true},
    {"list", "kwotix3/docwindows/ui/frmnewdok.cpp", "DOCHEAD", true},
    {"list", "kwotix3/docwindows/ui/frmdoktowar.cpp", "DOCLINES", true},
    {"list", "kwotix3/masterdata/ui/frmtowprop.cpp", "MASTER", true},
    {"list", "kwotix3/masterdata/ui/storagecombo.cpp", "MASTER", true},
    {"list", "kwotix3/masterdata/ui/frmstoragedok.cpp", "MASTER", false},
    {"list", "kwotix3/masterdata/ui/frmtowary.cpp", "MASTER", false},
};

inline const TExpectedFieldFault *ExpectedFieldFault(const QString &Rule, const QString &Where)
{
  for (const TExpectedFieldFault &e : KExpectedFieldFaults)
    if (Rule == QLatin1String(e.Rule) && Where == QLatin1String(e.Where))
      return &e;
  return nullptr;
}

} // namespace kwtest
