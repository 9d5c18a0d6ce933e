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
    {"own format", "kwotix3/docwindows/ui/frmdoktowar.cpp", "DOCLINES", true},
    {"list", "kwotix3/docwindows/ui/frmdokset.cpp", "DOCHEAD", true},
    {"list", "kwotix3/docwindows/ui/frmdoksetplatn.cpp", "DOCHEAD", true},
    {"list", "kwotix3/docwindows/ui/frmnewdok.cpp", "DOCHEAD", true},
    {"list", "kwotix3/docwindows/ui/frmdoktowar.cpp", "DOCLINES", true},
    {"list", "kwotix3/masterdata/ui/frmtowprop.cpp", "MASTER", true},
    {"list", "kwotix3/masterdata/ui/storagecombo.cpp", "MASTER", true},
    // The walk over the catalogued windows: fields that name nothing they
    // edit, so no range can be checked (the census's ranges narrower than
    // the value: kwotix3/shell/ui/frmsettings.cpp, docwindows/ui/frmdoknumer.cpp,
    // masterdata/ui/frmnumery.cpp, docwindows/ui/frmdoksetplatn.cpp,
    // docwindows/ui/frmdoktowar.cpp, masterdata/ui/frmprzyjtow.cpp,
    // masterdata/ui/frmpaymentprop.cpp).
    {"bounds", "TfrmSettings ElementsDist", "SHELL", true},
    {"bounds", "TfrmSettings PageMargin1", "SHELL", true},
    {"bounds", "TfrmSettings PageMargin3", "SHELL", true},
    {"bounds", "TfrmSettings FontSize", "SHELL", true},
    {"bounds", "TfrmSettings DbfRestrInterval", "SHELL", true},
    {"bounds", "TfrmSettings DokTerminPlatnosci", "SHELL", true},
    {"bounds", "TfrmSettings SprzedLogoWidth", "SHELL", true},
    {"bounds", "TfrmNumProp \"Pole numeru\"", "MASTER", true},
    {"bounds", "TfrmNumProp \"Numer bieżący\"", "MASTER", true},
    {"bounds", "TfrmDokNumer edtNumer", "DOCHEAD", true},
    {"bounds", "TfrmDokNumer edtFieldSize", "DOCHEAD", true},
    {"bounds", "TfrmDokSet edtTermin", "DOCHEAD", true},
    {"bounds", "TfrmDokTowar edtIlosc", "DOCLINES", true},
    {"bounds", "TfrmPrzyjTow \"Ilość (przyjmowane)\"", "MASTER", true},
    {"bounds", "TfrmPaymentProp edtKwota", "MASTER", true},
};

inline const TExpectedFieldFault *ExpectedFieldFault(const QString &Rule, const QString &Where)
{
  for (const TExpectedFieldFault &e : KExpectedFieldFaults)
    if (Rule == QLatin1String(e.Rule) && Where == QString::fromUtf8(e.Where))
      return &e;
  return nullptr;
}

} // namespace kwtest
