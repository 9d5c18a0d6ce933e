#include "documents/dokksefproforma.h"

void TDokKSeFFakturaRozKrajowa::Assign(const TDokument &Source)
{
  TDokKSeFFamilyKind::Assign(Source);
  const auto *zal = dynamic_cast<const TDokKSeFBase *>(&Source);
  if (!zal || !zal->IsKsefZaliczka() || !IsKsefRozliczeniowa() || zal->Waluta() != FWaluta)
    return;
  AddFakturaZaliczkowa(*zal);
}
