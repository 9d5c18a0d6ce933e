#include "documents/dokksefproforma.h"

void TDokKSeFFakturaRozKrajowa::Assign(const TDokument &Source)
{
  TDokKSeFFamilyKind::Assign(Source);
  const auto *zal = dynamic_cast<const TDokKSeFBase *>(&Source);
  if (!zal || !zal->IsKsefZaliczka() || !IsKsefRozliczeniowa() || zal->Waluta() != FWaluta)
    return;
  auto *z = new TDaneFaZaliczkowej;
  z->NrFaZaliczkowej = zal->Numer();
  z->NrKSeFFaZaliczkowej = zal->NumerKSeF();
  z->NrKSeFZN = zal->NumerKSeF().isEmpty();
  z->KwotaZaliczki = zal->ObrotBrutto(StawkaWszystkie);
  z->ID = zal->ID();
  FFakturyZaliczkowe.Add(z);
  // What is left to pay: the order's gross total less the advances.
  SetWielkoscZaliczki(FTowary->ObrotBrutto(StawkaWszystkie, FOdCenBrutto, FPodatekJakoSuma, false) -
                      FFakturyZaliczkowe.SumaZaliczek());
}
