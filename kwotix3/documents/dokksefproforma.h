#pragma once

#include "documents/dokksefbase.h"
#include "documents/langtexts.h"

#include <QScopedValueRollback>

#include <optional>
#include <type_traits>

// The pro forma (601-606, kind 2, never sent), advance (651-656, kind 1) and
// settlement (701-706, kind 5) e-invoices. Each takes its family's conversion,
// filling and checks, fixes its code and kind and its printed title. The
// margin invoice's own constructor is not run, so its pro forma or advance
// starts with procedure 0; the ŚUPTK family's constructor taking a type code
// is, so its pro forma and advance start with reverse charge on, as its
// invoice does: the buyer settles the tax of the whole sale, the advance
// included.

// A kind of a family: Base is the family's invoice class, Kind the
// e-invoice kind, Title the print text of its title.
template <class Base, int32_t Typ, int32_t Kind, QString TPrintTexts::*Title>
class TDokKSeFFamilyKind : public Base
{
public:
  TDokKSeFFamilyKind() : Base(Typ) { TDokKSeFFamilyKind::InitRodzaj(); }
  void InitRodzaj() override
  {
    Base::InitRodzaj();
    this->FRodzaj = Kind;
  }
  void SetLangData() override
  {
    Base::SetLangData();
    this->SetTytul(PrintTexts().*Title);
  }
};

using TDokKSeFFakturaPFKrajowa =
    TDokKSeFFamilyKind<TDokKSeFFakturaKrajowa, 601, 2, &TPrintTexts::FakturaPF>;
using TDokKSeFFakturaPFWDT =
    TDokKSeFFamilyKind<TDokKSeFFakturaWDT, 602, 2, &TPrintTexts::FakturaPF>;
using TDokKSeFFakturaPFEksport =
    TDokKSeFFamilyKind<TDokKSeFFakturaEksport, 603, 2, &TPrintTexts::FakturaPF>;
using TDokKSeFFakturaPFOSS =
    TDokKSeFFamilyKind<TDokKSeFFakturaOSS, 604, 2, &TPrintTexts::FakturaPF>;
using TDokKSeFFakturaPFMarza =
    TDokKSeFFamilyKind<TDokKSeFFakturaMarza, 605, 2, &TPrintTexts::FakturaPFMar>;
using TDokKSeFFakturaPFSUPTK =
    TDokKSeFFamilyKind<TDokKSeFFakturaSUPTK, 606, 2, &TPrintTexts::FakturaPF>;
using TDokKSeFFakturaZalKrajowa =
    TDokKSeFFamilyKind<TDokKSeFFakturaKrajowa, 651, 1, &TPrintTexts::FakturaZal>;
using TDokKSeFFakturaZalWDT =
    TDokKSeFFamilyKind<TDokKSeFFakturaWDT, 652, 1, &TPrintTexts::FakturaZal>;
using TDokKSeFFakturaZalEksport =
    TDokKSeFFamilyKind<TDokKSeFFakturaEksport, 653, 1, &TPrintTexts::FakturaZal>;
using TDokKSeFFakturaZalOSS =
    TDokKSeFFamilyKind<TDokKSeFFakturaOSS, 654, 1, &TPrintTexts::FakturaZal>;
using TDokKSeFFakturaZalMarza =
    TDokKSeFFamilyKind<TDokKSeFFakturaMarza, 655, 1, &TPrintTexts::FakturaZal>;
using TDokKSeFFakturaZalSUPTK =
    TDokKSeFFamilyKind<TDokKSeFFakturaSUPTK, 656, 1, &TPrintTexts::FakturaZal>;

// Takes an advance invoice (or its correction) over into the settlement
// built from it: the advance joins the list when it is of the settlement's
// family and currency, and the amount left follows.
void TakeOverZaliczka(TDokKSeFBase &Roz, const TDokument &Source);
// The family's conversion makes another family's document one of its own.
// An advance of the settlement's family was issued at the rates the
// settlement deducts it at: the lines built from it keep them, and the
// exemption basis with them.
void KeepZaliczkaRates(TDokKSeFBase &Roz, const TDokument &Source);
// What a settlement leaves to pay by its lines: their gross total less the
// advances it deducts (never below nothing, but on a settlement's
// correction). Adding or clearing advances sets it so.
Currency PozostaloZPozycji(const TDokKSeFBase &Roz);
// A settlement not yet sent that deducts advances but states another amount
// left than its lines give (its body was stored before the amount followed
// the lines): what it states and what its lines give.
struct TPozostaloRozbiezne
{
  Currency Zapisane, Wyliczone;
};
std::optional<TPozostaloRozbiezne> PozostaloRozbiezne(const TDokKSeFBase &Roz);
// The margin procedure a document carries: its own on a margin e-invoice,
// the corrected invoice's on a correction of one; -1 for any other.
int32_t ProceduraMarzyOf(const TDokument &Source);

// 701-706: the settlement invoice of each family (kind 5).
template <class Base, int32_t Typ>
class TDokKSeFFakturaRoz : public TDokKSeFFamilyKind<Base, Typ, 5, &TPrintTexts::FakturaRoz>
{
  using Kind = TDokKSeFFamilyKind<Base, Typ, 5, &TPrintTexts::FakturaRoz>;

public:
  void Assign(const TDokument &Source) override
  {
    // What was paid for the advance is what the settlement deducts, not a
    // payment of the settlement: it stays paid or unpaid as it was made.
    const Currency zaplacono = this->FZaplacono;
    const bool calosc = this->FZaplaconoCalosc;
    Kind::Assign(Source);
    if (const auto *e = dynamic_cast<const TDokKSeFBase *>(&Source); e && e->IsKsefZaliczka()) {
      this->FZaplacono = zaplacono;
      this->FZaplaconoCalosc = calosc;
    }
    // The margin settlement goes on under the procedure of the advance.
    if constexpr (std::is_base_of_v<TDokKSeFFakturaMarza, Base>)
      if (const int32_t p = ProceduraMarzyOf(Source); p >= 0)
        this->SetProceduraMarzy(p);
    KeepZaliczkaRates(*this, Source);
    TakeOverZaliczka(*this, Source);
  }
  // While it deducts advances, what is left follows its lines; one sent
  // keeps what it stated.
  void DoChange() override
  {
    if (!FFollowing && this->FFakturyZaliczkowe.Count() > 0 && !this->ReadOnly()) {
      const QScopedValueRollback following(FFollowing, true);
      this->SetWielkoscZaliczki(PozostaloZPozycji(*this));
    }
    Kind::DoChange();
  }

private:
  bool FFollowing = false;
};

using TDokKSeFFakturaRozKrajowa = TDokKSeFFakturaRoz<TDokKSeFFakturaKrajowa, 701>;
using TDokKSeFFakturaRozWDT = TDokKSeFFakturaRoz<TDokKSeFFakturaWDT, 702>;
using TDokKSeFFakturaRozEksport = TDokKSeFFakturaRoz<TDokKSeFFakturaEksport, 703>;
using TDokKSeFFakturaRozOSS = TDokKSeFFakturaRoz<TDokKSeFFakturaOSS, 704>;
using TDokKSeFFakturaRozMarza = TDokKSeFFakturaRoz<TDokKSeFFakturaMarza, 705>;
using TDokKSeFFakturaRozSUPTK = TDokKSeFFakturaRoz<TDokKSeFFakturaSUPTK, 706>;
