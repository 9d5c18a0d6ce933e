#pragma once

// The Polish decimal comma in force while it lives; the format before is
// put back after. Windows show stored numbers with the separator in force.
#include "core/formatsettings.h"

namespace kwtest {

struct DecimalComma
{
  TFormatSettings Saved = FormatSettings();
  DecimalComma() { FormatSettings().DecimalSeparator = u','; }
  ~DecimalComma() { FormatSettings() = Saved; }
  DecimalComma(const DecimalComma &) = delete;
  DecimalComma &operator=(const DecimalComma &) = delete;
};

} // namespace kwtest
