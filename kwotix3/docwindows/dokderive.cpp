#include "docwindows/dokderive.h"

#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/doktypes.h"
#include "docwindows/doklistrules.h"

namespace dokderive {

namespace {

bool In(int32_t t, int32_t from, int32_t to)
{
  return t >= from && t <= to;
}

// Issued, and when it goes to KSeF, numbered there.
bool IssuedAndNumbered(const TDokument &d)
{
  if (!d.Wystawiony())
    return false;
  const auto *k = dynamic_cast<const TDokKSeFBase *>(&d);
  return !k || !k->IsFakturaKsef() || !k->NumerKSeF().isEmpty();
}

} // namespace

int32_t KorektaTyp(int32_t t)
{
  if (t == 22 || In(t, 30, 32) || t == 35 || In(t, 230, 233) || t == 235 || In(t, 501, 506) ||
      t == 550)
    return 550;
  if (t == 551 || In(t, 651, 656))
    return 551;
  if (In(t, 701, 706))
    return 552;
  return 0;
}

int32_t RozliczenieTyp(const TDokument &Source)
{
  int32_t t = Source.DokTyp();
  if (t == 551)
    if (const auto *k = dynamic_cast<const TDokKSeFKorekta *>(&Source))
      t = k->DotyczyDokTyp();
  return In(t, 651, 656) ? KsefKindType(t, TKsefKind::Rozliczeniowa) : 0;
}

bool KorektaEnabled(const TDokument *d)
{
  // The bill stays enabled so that running it tells the user why not.
  return d && (KorektaTyp(d->DokTyp()) != 0 || d->DokTyp() == 20) && IssuedAndNumbered(*d);
}

bool RozliczenieEnabled(const TDokument *d)
{
  return d && (In(d->DokTyp(), 651, 656) || d->DokTyp() == 551) && IssuedAndNumbered(*d);
}

const std::vector<TSimilarKind> &SimilarKinds()
{
  static const std::vector<TSimilarKind> kinds = {
      {"actSimFaktura", QStringLiteral("&Faktura"), 501, false},
      {"actSimFakturaWDT", QStringLiteral("Faktura &WDT"), 502, false},
      {"actSimFakturaEksport", QStringLiteral("Faktura &eksportowa"), 503, false},
      {"actSimFakturaMarza", QStringLiteral("Faktura &marża"), 505, false},
      {"actSimFakturaOSS", QStringLiteral("Faktura &OSS"), 504, false},
      {"actSimProforma", QStringLiteral("&Pro forma"), 601, false},
      {"actSimFakturaWewn", QStringLiteral("Faktura &wewnętrzna"), 34, true},
      {"actSimRachunek", QStringLiteral("&Rachunek"), 20, true},
      {"actSimKosztorys", QStringLiteral("&Kosztorys"), 1, false},
      {"actSimNotaKsiegowa", QStringLiteral("&Nota księgowa"), 50, false},
      {"actSimTymWZ", QStringLiteral("W&Z"), 199, false},
  };
  return kinds;
}

int32_t SimilarTyp(int32_t KindTyp, int32_t SourceTyp, bool SprzedVAT)
{
  switch (KindTyp) {
  case 504:
    return SprzedVAT ? 504 : 0;
  case 601:
    // The pro forma of the source's own family: its rates stay.
    if (const int32_t pf = KsefKindType(SourceTyp, TKsefKind::ProForma))
      return pf;
    return 601;
  case 1:
    return SprzedVAT ? 1 : 3;
  default:
    return KindTyp;
  }
}

bool SimilarEnabled(int32_t KindTyp, int32_t SourceTyp, bool SprzedVAT)
{
  return doklist::SimilarEnabled(KindTyp, SourceTyp, true, SprzedVAT);
}

bool HasOldVatMarker(const TDokument &Dok)
{
  const auto *s = dynamic_cast<const TDokSprzedazy *>(&Dok);
  return s && s->VatInfo().contains(QLatin1String("#old#"));
}

} // namespace dokderive
