#include "documents/dokksefproforma.h"

#include "documents/dokksefkorekta.h"

void TakeOverZaliczka(TDokKSeFBase &Roz, const TDokument &Source)
{
  const auto *zal = dynamic_cast<const TDokKSeFBase *>(&Source);
  if (!zal || !zal->IsKsefZaliczka() || !Roz.IsKsefRozliczeniowa() ||
      zal->Waluta() != Roz.Waluta() || !Roz.SameFamilyAs(*zal))
    return;
  Roz.AddFakturaZaliczkowa(*zal);
}

int32_t ProceduraMarzyOf(const TDokument &Source)
{
  if (const auto *m = dynamic_cast<const TDokKSeFFakturaMarza *>(&Source))
    return m->ProceduraMarzy();
  if (const auto *k = dynamic_cast<const TDokKSeFKorekta *>(&Source);
      k && IsKsefMarzaType(k->DotyczyDokTyp()))
    return k->ProceduraMarzy();
  return -1;
}
