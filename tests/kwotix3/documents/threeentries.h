#pragma once

// A settlement whose lines are 1 000.00 at 23 % and 1 000.00 at 8 %
// (2 310.00 gross) and that deducted three advance entries: 100.00 at 23 %
// (81.30 + 18.70), -40.00 at 23 % (-32.52 - 7.48) and 40.00 at 8 % (37.04 +
// 2.96), leaving 2 210.00. The lines are added by the caller.
#include "documents/dokksefbase.h"

namespace threeentries {

inline void Deduct(TDokKSeFBase &Roz)
{
  const auto c = [](const char *t) { return Currency::Parse(QString::fromLatin1(t)); };
  const auto entry = [&](const char *numer, const char *kwota, TUdzialZaliczki u) {
    auto *z = new TDaneFaZaliczkowej;
    z->NrFaZaliczkowej = QString::fromLatin1(numer);
    z->NrKSeFZN = true;
    z->KwotaZaliczki = c(kwota);
    z->Udzialy = {u};
    Roz.FakturyZaliczkowe().Add(z);
  };
  entry("FZ/1/2026", "100", {c("0.23"), c("81.30"), c("18.70")});
  entry("FZK/1/2026", "-40", {c("0.23"), c("-32.52"), c("-7.48")});
  entry("FZ/2/2026", "40", {c("0.08"), c("37.04"), c("2.96")});
  Roz.SetWielkoscZaliczki(c("2210"));
}

} // namespace threeentries
