#include "documents/dokksefproforma.h"

#include "documents/dokksefkorekta.h"

namespace {

// The advance a settlement takes over from Source: one of its family and
// currency, else none.
const TDokKSeFBase *SettledZaliczka(const TDokKSeFBase &Roz, const TDokument &Source)
{
  const auto *zal = dynamic_cast<const TDokKSeFBase *>(&Source);
  if (!zal || !zal->IsKsefZaliczka() || !Roz.IsKsefRozliczeniowa() ||
      zal->Waluta() != Roz.Waluta() || !Roz.SameFamilyAs(*zal))
    return nullptr;
  return zal;
}

} // namespace

void TakeOverZaliczka(TDokKSeFBase &Roz, const TDokument &Source)
{
  if (const TDokKSeFBase *zal = SettledZaliczka(Roz, Source))
    Roz.AddFakturaZaliczkowa(*zal);
}

void KeepZaliczkaRates(TDokKSeFBase &Roz, const TDokument &Source)
{
  const TDokKSeFBase *zal = SettledZaliczka(Roz, Source);
  if (!zal)
    return;
  const TTowary &from = zal->Towary();
  TTowary &to = Roz.Towary();
  if (from.Count() != to.Count())
    return;
  for (int i = 0; i < to.Count(); ++i)
    to.Items(i)->SetStawkaVat(from.Items(i)->StawkaVat());
  Roz.SetRodzajPodstZwoln(zal->RodzajPodstZwoln());
  Roz.SetPodstawaZwoln(zal->PodstawaZwoln());
}

Currency PozostaloZPozycji(const TDokKSeFBase &Roz)
{
  const Currency left =
      Roz.Towary().ObrotBrutto(StawkaWszystkie, Roz.OdCenBrutto(), Roz.PodatekJakoSuma(), false) -
      Roz.FakturyZaliczkowe().SumaZaliczek();
  // A settlement's correction may go below 0 (returns bring the order under
  // the advances); a settlement leaves nothing then.
  return left < Currency() && !Roz.IsKsefKorekta() ? Currency() : left;
}

std::optional<TPozostaloRozbiezne> PozostaloRozbiezne(const TDokKSeFBase &Roz)
{
  // One sent keeps what it stated.
  if (!Roz.IsKsefRozliczeniowa() || Roz.IsKsefKorekta() || Roz.FakturyZaliczkowe().Count() == 0 ||
      Roz.ReadOnly())
    return std::nullopt;
  const TPozostaloRozbiezne r{Roz.WielkoscZaliczki(), PozostaloZPozycji(Roz)};
  if (r.Zapisane == r.Wyliczone)
    return std::nullopt;
  return r;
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
