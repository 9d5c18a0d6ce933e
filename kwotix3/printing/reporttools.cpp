/*
 * Accumulates a report's turnover in a list of entries found by linear search and created on first
 * use. AddToSymbol keeps sums in the document currency with PLN sums beside them, while
 * AddToStawka converts first and holds PLN alone. A list is meant for one of the two, since each
 * fills only its own key.
 */
#include "printing/reporttools.h"

#include "core/helpers.h"

namespace {

const QString PLN = QStringLiteral("PLN");

// A foreign amount needs a rate; PLN needs none.
bool LacksRate(const QString &waluta, Currency kurs)
{
  return waluta != PLN && kurs <= Currency();
}

} // namespace

Currency TObroty::ToPLN(Currency x, Currency k)
{
  return RoundMoney(x * k);
}

void TObroty::Clear()
{
  FList.clear();
}

TObrot *TObroty::Items(int index) const
{
  if (index < 0 || index >= Count())
    return nullptr;
  return FList[size_t(index)].get();
}

TObrot *TObroty::NewItem()
{
  // Entries are allocated singly, so pointers handed out survive growth of the vector and die only
  // with Clear or the list.
  FList.push_back(std::make_unique<TObrot>());
  return FList.back().get();
}

void TObroty::AddToSymbol(const QString &aSymbol, Currency aBrutto, Currency aNetto,
                          Currency aPodatek, Currency aPozDoZapl, Currency aKurs)
{
  TObrot *o = nullptr;
  for (const auto &e : FList)
    if (e->Symbol == aSymbol) {
      o = e.get();
      break;
    }
  if (!o) {
    o = NewItem();
    o->Symbol = aSymbol;
  }
  o->Brutto += aBrutto;
  o->Netto += aNetto;
  o->Podatek += aPodatek;
  o->PozDoZapl += aPozDoZapl;
  // Each call is rounded before summing: 10.01 twice at 4.25 gives 42.54 + 42.54 = 85.08, not the
  // 85.09 of 20.02 converted at once.
  o->BruttoPLN += ToPLN(aBrutto, aKurs);
  o->NettoPLN += ToPLN(aNetto, aKurs);
  o->PodatekPLN += ToPLN(aPodatek, aKurs);
  o->PozDoZaplPLN += ToPLN(aPozDoZapl, aKurs);
  if (LacksRate(aSymbol, aKurs))
    o->BrakKursu = true;
}

void TObroty::AddToStawka(const QString &aWaluta, Currency aStawka, Currency aBrutto,
                          Currency aNetto, Currency aPodatek, Currency aPozDoZapl, Currency aKurs)
{
  const Currency k = aWaluta == PLN ? Currency::FromInt(1) : aKurs;
  TObrot *o = nullptr;
  for (const auto &e : FList)
    if (e->Stawka == aStawka) {
      o = e.get();
      break;
    }
  if (!o) {
    o = NewItem();
    o->Stawka = aStawka;
  }
  o->Brutto += ToPLN(aBrutto, k);
  o->Netto += ToPLN(aNetto, k);
  o->Podatek += ToPLN(aPodatek, k);
  o->PozDoZapl += ToPLN(aPozDoZapl, k);
  // The PLN fields mirror the main ones, so a reader may use either set.
  o->BruttoPLN = o->Brutto;
  o->NettoPLN = o->Netto;
  o->PodatekPLN = o->Podatek;
  o->PozDoZaplPLN = o->PozDoZapl;
  if (LacksRate(aWaluta, aKurs))
    o->BrakKursu = true;
}
