/*
 * Computes the money side of document lines: prices, discounts, VAT and totals, and moves the
 * lines to and from the XML body. A line turns its price, quantity and discount into a net or
 * gross value, and the list adds those values per VAT rate and converts them to PLN. Discount
 * settings come from the owning document through the list's SalesOwner. Changes travel the other
 * way, from line to list to OnChange, dropping remembered totals on the way. Products are formed
 * in 128-bit integers and rounded late, and a result out of range surfaces as EConvertError.
 */
#include "documents/towary.h"

#include "core/helpers.h"
#include "documents/bodyformat.h"
#include "documents/dokument.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const QString Crlf = QStringLiteral("\r\n");
// Raw units in 1.0. With a rate held as raw units, S + rate is the factor 1 + rate on the same
// scale.
constexpr int64_t S = Currency::Scale;

// The largest quantity a line takes; beyond it values leave the money range.
constexpr double MaxIlosc = 1e12;

// Throws the same exception type that both AmountsInRange methods catch, so a probe for range and
// a real calculation share one failure path.
[[noreturn]] void Overflow()
{
  throw EConvertError(QStringLiteral("Kwota poza zakresem typu pieniężnego"));
}

// Multiplies with an overflow check, since a wrapped product would give a plausible but wrong
// amount. Chained factors must each go through it.
Int128 Mul(Int128 a, Int128 b)
{
  Int128 r;
  if (__builtin_mul_overflow(a, b, &r))
    Overflow();
  return r;
}

// The exact fraction num / den of raw units, to money (ties to even).
Currency Frac(Int128 num, Int128 den)
{
  return Currency::FromRaw(Currency::DivHalfEven(num, den));
}

// a * s / (1 + s): the VAT held in a gross amount, to the grosz in one step
Currency VatInGross(Currency a, Currency s)
{
  // For 122.00 at a rate of 0.22 this is 122.00 * 0.22 / 1.22 = 22.00. The scale cancels because
  // the rate and S + rate are both in raw units.
  return RoundMoneyFrac(Mul(a.Raw(), s.Raw()), S + s.Raw());
}

// a * (1 - d / 100), d a percentage, to the grosz in one step
Currency DiscountedValue(Currency a, Currency d)
{
  // A discount of 10 gives the factor (100 - 10) / 100, so 50.00 becomes 45.00.
  return RoundMoneyFrac(Mul(a.Raw(), Int128(100) * S - d.Raw()), Int128(100) * S);
}

// True when the amount has no digits below the grosz. The price methods use it to choose between
// two and four decimals.
bool CentExact(Currency c)
{
  return RoundMoney(c) == c;
}

// The multiplication is unchecked, so k must stay at 38 or less to fit 128 bits. MulQty and DivQty
// stop at 36 before calling it.
Int128 Pow10(int k)
{
  Int128 p = 1;
  for (int i = 0; i < k; ++i)
    p *= 10;
  return p;
}

// A quantity as the decimal it was entered as, Num / 10^Exp: the double only
// carries it, and its binary value would turn a tie such as 0.3 x 0.05 into a
// value just below it.
struct TQty
{
  // The sign of the quantity is carried here, and zero is Num 0 with Exp 0.
  Int128 Num = 0;
  int Exp = 0;
};

// n / 10^k when q is the double nearest to that decimal of at most 15
// significant digits with k <= 6, which is what its 15-digit form gives
// (such decimals survive the trip through a double); false otherwise.
bool ShortDecimal(double q, TQty &r)
{
  static constexpr double KPow[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
  if (!(std::fabs(q) < 1e9))
    return false;
  // The smallest fitting k wins. For 0.3, k = 0 rounds to 0 and fails, then k = 1 gives n = 3, and
  // 3 / 10 is the same double as 0.3, so the result is Num 3, Exp 1.
  for (int k = 0; k <= 6; ++k) {
    const double scaled = q * KPow[k];
    if (!(std::fabs(scaled) < 1e15))
      return false;
    const int64_t n = std::llround(scaled);
    // The comparison is meant to be exact: dividing back must give the very same double, otherwise
    // n is only an approximation and the next k is tried.
    if (double(n) / KPow[k] != q)
      continue;
    int64_t m = n;
    int e = k;
    while (e > 0 && m % 10 == 0) {
      m /= 10;
      --e;
    }
    r.Num = m;
    r.Exp = e;
    return true;
  }
  return false;
}

// Tries the quick decimal search first and falls back to printing 15 significant digits and
// reading them back. Infinity and NaN throw, as neither has a decimal form.
TQty QtyOf(double q)
{
  if (!std::isfinite(q))
    Overflow();
  TQty r;
  if (q == 0)
    return r;
  if (ShortDecimal(q, r))
    return r;
  char buf[48];
  // 15 significant digits: d.dddddddddddddde+XX
  std::snprintf(buf, sizeof buf, "%.14e", q);
  const char *p = buf;
  const bool negative = *p == '-';
  if (negative)
    ++p;
  int64_t m = 0;
  // Skips whatever is not a digit, so the decimal separator does not matter, be it a point or a
  // comma. Fifteen digits fit easily in 64 bits.
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9')
      m = m * 10 + (*p - '0');
  const int e = *p == 'e' ? std::atoi(p + 1) : 0;
  // The digits were read as a whole number, so the value is m * 10^(e - 14). For 1234567.1234567
  // the exponent is 6 and m is 123456712345670, giving k = 8; dropping one trailing zero leaves
  // 12345671234567 / 10^7.
  int k = 14 - e;
  while (k > 0 && m % 10 == 0) {
    m /= 10;
    --k;
  }
  r.Num = negative ? -m : m;
  // A negative k means a number too large for its 15 digits alone, so the missing zeros go into
  // Num and Exp ends at 0. Mul throws if that leaves 128 bits.
  for (; k < 0; ++k)
    r.Num = Mul(r.Num, 10);
  r.Exp = k;
  return r;
}

} // namespace

namespace kwmoney {

// Multiplies by the decimal quantity and rounds once to the grosz: 0.05 x 0.3 is taken as 0.05 * 3
// / 10, exactly 0.015, so the rounding sees a true tie.
Currency MulQty(Currency a, double q)
{
  const TQty d = QtyOf(q);
  if (d.Num == 0 || a.Raw() == 0)
    return Currency();
  // |a * Num| < 2^63 * 10^15, so beyond 10^36 it is below half a grosz.
  if (d.Exp > 36)
    return Currency();
  return RoundMoneyFrac(Mul(a.Raw(), d.Num), Pow10(d.Exp));
}

// Divides by the decimal quantity by moving its power of ten to the numerator: 10.00 / 2.5 becomes
// 10.00 * 10 / 25 = 4.00. A zero quantity throws, so callers must test for it first.
Currency DivQty(Currency a, double q)
{
  const TQty d = QtyOf(q);
  if (d.Num == 0)
    throw EConvertError(QStringLiteral("Dzielenie przez zero"));
  // A divisor this small would need a power of ten that does not fit next to the amount in 128
  // bits, so it is reported as out of range.
  if (d.Exp > 36)
    Overflow();
  return RoundMoneyFrac(Mul(a.Raw(), Pow10(d.Exp)), d.Num);
}

// Rates of zero and the negative codes hold no VAT, so they give zero instead of entering the
// formula.
Currency VatInGross(Currency Brutto, Currency Stawka)
{
  return Stawka > Currency() ? ::VatInGross(Brutto, Stawka) : Currency();
}

// Divides Total in proportion to Weights so that the parts add up to it exactly. 100.00 over three
// equal weights rounds to 33.33 each, and the missing 0.01 goes to the first, making it 33.34.
std::vector<Currency> Split(Currency Total, const std::vector<Currency> &Weights)
{
  std::vector<Currency> parts(Weights.size());
  Currency all;
  for (Currency w : Weights)
    all += w;
  // Covers an empty list too, so the code below can index parts. With weights that cancel out, the
  // parts stay zero and do not add up to Total.
  if (all == Currency())
    return parts;
  const auto magnitude = [](Currency c) { return c < Currency() ? -c : c; };
  Currency sum;
  size_t largest = 0;
  for (size_t i = 0; i < Weights.size(); ++i) {
    parts[i] = RoundMoneyFrac(Mul(Total.Raw(), Weights[i].Raw()), all.Raw());
    sum += parts[i];
    // Compares sizes without sign, because weights may be negative. The strict comparison keeps
    // the first of equal parts.
    if (magnitude(parts[i]) > magnitude(parts[largest]))
      largest = i;
  }
  // The rounding difference goes to the largest part, where it distorts the proportion least.
  parts[largest] += Total - sum;
  return parts;
}

} // namespace kwmoney

// ---- Line ------------------------------------------------------------------

TTowar::TTowar()
    : FNazwa1(QStringLiteral("[Brak]")), FJM1(QStringLiteral("szt.")),
      FStawkaVat(Currency::FromParts(0, 2200))
{
  Touch();
}

// Gives the line a number no earlier touch in the process has handed out, so an equal revision
// means the same line state. Relaxed ordering is enough, as the counter guards no other data.
void TTowar::Touch()
{
  static std::atomic<uint64_t> last{0};
  FRevision = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

TTowar::~TTowar() = default;

// Reads the seldom used fields without allocating them: a line that has none shares one constant
// empty set. The reference must not be kept over a change that replaces or frees FRare.
const TTowar::TRare &TTowar::Rare() const
{
  static const TRare none;
  return FRare ? *FRare : none;
}

// The revision moves before the list is told, so a handler already sees the new number.
void TTowar::DoChange()
{
  Touch();
  if (FParent)
    FParent->DoChange();
}

// Sets the price and its net or gross meaning together with one notification. Two separate steps
// would let a handler compute with the new price under the old meaning.
void TTowar::SetCenaKind(Currency v, bool brutto)
{
  if (FCena == v && FIsCenaBrutto == brutto)
    return;
  FCena = v;
  FIsCenaBrutto = brutto;
  DoChange();
}

QString TTowar::GetNazwa(int Index) const
{
  return Index == 2 ? Rare().Nazwa2 : FNazwa1;
}

void TTowar::SetNazwa(int Index, const QString &Value)
{
  if (Index == 1)
    Set(FNazwa1, Value);
  else if (Index == 2)
    SetRare(&TRare::Nazwa2, Value);
}

// The second unit falls back to the first when it is empty. WriteData writes the stored field
// instead, so the fallback does not reach the file.
QString TTowar::GetJM(int Index) const
{
  if (Index == 2)
    return Rare().JM2.isEmpty() ? FJM1 : Rare().JM2;
  return FJM1;
}

void TTowar::SetJM(int Index, const QString &Value)
{
  if (Index == 1)
    Set(FJM1, Value);
  else if (Index == 2)
    SetRare(&TRare::JM2, Value);
}

// The value is brought to its kept form before Set receives it, so what is stored is what the
// line's class can keep.
void TTowar::SetIlosc(double v)
{
  Set(FIlosc, KeptQuantity(v));
}

// The hook through which a line class limits its quantity; TTowarMag narrows it further. SetIlosc,
// Assign and ReadField go through it.
double TTowar::KeptQuantity(double v) const
{
  return StoredQuantity(v);
}

// Copies another line's fields without separate notifications and reports one change at the end.
// Null and the line itself are ignored.
void TTowar::Assign(const TTowar *ATowar)
{
  if (!ATowar || ATowar == this)
    return;
  const TTowar &s = *ATowar;
  FSymbol = s.FSymbol;
  FNazwa1 = s.FNazwa1;
  FIsService = s.FIsService;
  FJM1 = s.FJM1;
  // The source may be of a class that keeps finer quantities, so the value is cut to what this
  // class keeps.
  FIlosc = KeptQuantity(s.FIlosc);
  FCena = s.FCena;
  FIsCenaBrutto = s.FIsCenaBrutto;
  FStawkaVat = s.FStawkaVat;
  FRabat = s.FRabat;
  FTowID = s.FTowID;
  FStoreID = s.FStoreID;
  FGTU = s.FGTU;
  // The line keeps its own WZ number.
  const QString wz = Rare().WZ;
  if (!s.FRare)
    FRare.reset();
  else if (FRare)
    *FRare = *s.FRare;
  else
    FRare = std::make_unique<TRare>(*s.FRare);
  if (FRare)
    FRare->WZ.clear();
  StoreRare(&TRare::WZ, wz);
  DoChange();
}

// Where the discount applies: 1 lowers the unit price in CenaPoRabacie, 0 lowers the line value in
// PoRabacieWartosci. Since the two tests exclude each other, a discount is never taken twice.
// Without a sales document the answer is 0.
int32_t TTowar::GetTypRabatu() const
{
  if (FParent)
    if (const TSalesLinesOwner *owner = FParent->SalesOwner())
      return owner->LinesTypRabatu();
  return 0;
}

// The line's own discount wins; when it is zero, the buyer's is used if positive. A line outside a
// list has just its own.
Currency TTowar::GetCurrentRabat() const
{
  if (FRabat == Currency() && FParent)
    if (const TSalesLinesOwner *owner = FParent->SalesOwner()) {
      const Currency b = owner->LinesNabywcaRabat(*FParent);
      if (b > Currency())
        return b;
    }
  return FRabat;
}

// The net price before discount; 122.00 gross at 0.22 gives 100.00. FStawkaVat can hold a negative
// code, so it passes through ClampVatRate before it enters 1 + rate.
Currency TTowar::GetOrygCenaNetto() const
{
  const int64_t r = ClampVatRate(FStawkaVat).Raw();
  return FIsCenaBrutto ? RoundMoneyFrac(Mul(FCena.Raw(), S), S + r) : FCena;
}

Currency TTowar::GetOrygCenaBrutto() const
{
  const int64_t r = ClampVatRate(FStawkaVat).Raw();
  return FIsCenaBrutto ? FCena : RoundMoneyFrac(Mul(FCena.Raw(), S + r), S);
}

Currency TTowar::CenaPoRabacie(bool brutto) const
{
  const int64_t r = ClampVatRate(FStawkaVat).Raw();
  const Currency d = GetCurrentRabat();
  // The exact price num / den, rounded once at the end.
  Int128 num = FCena.Raw(), den = 1;
  if (GetTypRabatu() == 1 && d > Currency()) {
    num = Mul(num, Int128(100) * S - d.Raw());
    den *= Int128(100) * S;
  }
  if (brutto && !FIsCenaBrutto) {
    num = Mul(num, S + r);
    den *= S;
  } else if (!brutto && FIsCenaBrutto) {
    num = Mul(num, S);
    den *= S + r;
  }
  // A price entered with more than two decimals keeps four.
  return CentExact(FCena) ? RoundMoneyFrac(num, den) : Frac(num, den);
}

Currency TTowar::GetCenaNetto() const
{
  return CenaPoRabacie(false);
}

Currency TTowar::GetCenaBrutto() const
{
  return CenaPoRabacie(true);
}

// Applies the discount to a value when it belongs there, and returns the value unchanged when
// GetCenaNetto or GetCenaBrutto has already taken it off the price.
Currency TTowar::PoRabacieWartosci(Currency v) const
{
  const Currency d = GetCurrentRabat();
  if (GetTypRabatu() == 0 && d > Currency())
    return DiscountedValue(v, d);
  return v;
}

// Each mode has one base amount: net when counting from net prices, gross when counting from
// gross. The other is derived with KwotaVat, so net + VAT = gross holds to the grosz. The base
// must stay free of KwotaVat, or the three methods would call each other without end.
Currency TTowar::WartoscNetto(bool OdBrutto) const
{
  if (OdBrutto)
    return WartoscBrutto(true) - KwotaVat(true);
  return PoRabacieWartosci(kwmoney::MulQty(GetCenaNetto(), FIlosc));
}

Currency TTowar::WartoscBrutto(bool OdBrutto) const
{
  if (!OdBrutto)
    return WartoscNetto(false) + KwotaVat(false);
  return PoRabacieWartosci(kwmoney::MulQty(GetCenaBrutto(), FIlosc));
}

Currency TTowar::KwotaVat(bool OdBrutto) const
{
  if (FStawkaVat <= Currency())
    return Currency();
  if (OdBrutto)
    return VatInGross(WartoscBrutto(true), ClampVatRate(FStawkaVat));
  return RoundMoneyMul(WartoscNetto(false), FStawkaVat);
}

// The discount on one unit, not on the whole quantity, expressed net or gross as asked. A net
// price of 100.00 with 10 percent off at a rate of 0.23 gives 10.00 net or 12.30 gross.
Currency TTowar::KwotaRabatu(bool OdBrutto) const
{
  const Currency r = ClampVatRate(FStawkaVat);
  const Int128 d = GetCurrentRabat().Raw();
  Int128 num, den;
  if (OdBrutto == FIsCenaBrutto) {
    num = Mul(FCena.Raw(), d);
    den = Int128(100) * S;
  } else if (OdBrutto) { // a net price made gross
    num = Mul(Mul(FCena.Raw(), S + r.Raw()), d);
    den = Int128(100) * S * S;
  } else { // a gross price made net
    num = Mul(FCena.Raw(), d);
    den = Mul(S + r.Raw(), 100);
  }
  // Whole grosze are used just where the price itself is discounted and was entered to the grosz;
  // otherwise four decimals remain.
  if (GetTypRabatu() == 1 && CentExact(FCena))
    return RoundMoneyFrac(num, den);
  return Frac(num, den);
}

// Runs the calculations for their exceptions and drops the results. Both modes are tried because
// they multiply different prices.
bool TTowar::AmountsInRange() const
{
  try {
    for (const bool odBrutto : {false, true}) {
      WartoscNetto(odBrutto);
      WartoscBrutto(odBrutto);
      KwotaVat(odBrutto);
    }
  } catch (const EConvertError &) {
    return false;
  }
  return true;
}

// Works the unit price back from the line value, so it reflects the discount and rounding already
// in that value: 10.00 for 3 units gives 3.33. A zero quantity cannot be divided by and takes the
// price itself.
Currency TTowar::CenaNettoForJPK(bool OdBrutto) const
{
  if (FIlosc != 0)
    return kwmoney::DivQty(WartoscNetto(OdBrutto), FIlosc);
  return RoundMoney(GetCenaNetto());
}

Currency TTowar::CenaBruttoForJPK(bool OdBrutto) const
{
  if (FIlosc != 0)
    return kwmoney::DivQty(WartoscBrutto(OdBrutto), FIlosc);
  return RoundMoney(GetCenaBrutto());
}

// Writes the start tag and the children but leaves the element open. TTowary::WriteData adds the
// end tag, which lets TTowarBylo append its own children first.
void TTowar::WriteData(QString &Body, const QString &Tag) const
{
  const TRare &r = Rare();
  Body += u"  <";
  Body += Tag;
  Body += u" towid=\"";
  Body += QString::number(FTowID);
  Body += u"\">\r\n";
  AppendEscChild(Body, "Tow_Symbol", FSymbol);
  AppendEscChild(Body, "Tow_Nazwa1", FNazwa1);
  AppendEscChild(Body, "Tow_Nazwa2", r.Nazwa2);
  AppendChild(Body, "Tow_JestUsluga", BoolToText(FIsService));
  AppendEscChild(Body, "Tow_PKWIU", r.PKWIU);
  AppendEscChild(Body, "Tow_JM1", FJM1);
  AppendEscChild(Body, "Tow_JM2", r.JM2);
  AppendChild(Body, "Tow_Ilosc", BodyQuantity(FIlosc));
  AppendChild(Body, "Tow_Cena", BodyMoney(FCena));
  AppendChild(Body, "Tow_JestBrutto", BoolToText(FIsCenaBrutto));
  AppendChild(Body, "Tow_StawkaVAT", BodyMoney(FStawkaVat));
  AppendChild(Body, "Tow_Rabat", BodyMoney(FRabat));
  AppendEscChild(Body, "Tow_WZ", r.WZ);
  AppendChild(Body, "Tow_GTU", QString::number(FGTU));
  if (FStoreID > 0)
    AppendChild(Body, "Tow_StoreID", QString::number(FStoreID));
  // The previous currency data goes out as a group that depends on the currency name; without it
  // the other Prev fields are not written.
  if (!r.PrevWaluta.isEmpty()) {
    AppendEscChild(Body, "Tow_PrevWaluta", r.PrevWaluta);
    AppendChild(Body, "Tow_PrevKurs", BodyMoney(r.PrevKurs));
    AppendEscChild(Body, "Tow_PrevNumerTabeli", r.PrevNumerTabeli);
    AppendChild(Body, "Tow_PrevDataPublikacji", BodyDate(r.PrevDataPublikacji));
    AppendChild(Body, "Tow_PrevCena", BodyMoney(r.PrevCena));
    AppendChild(Body, "Tow_PrevPrintInTowar", BoolToText(r.PrevPrintInTowar));
  }
  if (!r.UU_ID.isEmpty())
    AppendEscChild(Body, "Tow_UU_ID", r.UU_ID);
  if (!r.Indeks.isEmpty())
    AppendEscChild(Body, "Tow_Indeks", r.Indeks);
  if (!r.GTIN.isEmpty())
    AppendEscChild(Body, "Tow_GTIN", r.GTIN);
  if (!r.CN.isEmpty())
    AppendEscChild(Body, "Tow_CN", r.CN);
  if (!r.PKOB.isEmpty())
    AppendEscChild(Body, "Tow_PKOB", r.PKOB);
  if (r.P_6A.isValid())
    AppendChild(Body, "Tow_P_6A", BodyDate(r.P_6A));
  if (r.KwotaAkcyzy != Currency())
    AppendChild(Body, "Tow_KwotaAkcyzy", BodyMoney(r.KwotaAkcyzy));
  if (r.KursWaluty != Currency())
    AppendChild(Body, "Tow_KursWaluty", BodyMoney(r.KursWaluty));
  if (FPrzejeta)
    AppendChild(Body, "Tow_Przejeta", BoolToText(true));
}

// Stores one child element without notifying. Texts are matched first because an empty text is a
// real value that must replace defaults such as [Brak]; the empty check after them leaves numbers,
// flags and dates at their current values. Unknown names are ignored.
void TTowar::ReadField(const QString &Name, const QString &Text)
{
  if (Name == u"Tow_Symbol")
    FSymbol = Text;
  else if (Name == u"Tow_Nazwa1")
    FNazwa1 = Text;
  else if (Name == u"Tow_Nazwa2")
    StoreRare(&TRare::Nazwa2, Text);
  else if (Name == u"Tow_PKWIU")
    StoreRare(&TRare::PKWIU, Text);
  else if (Name == u"Tow_JM1")
    FJM1 = Text;
  else if (Name == u"Tow_JM2")
    StoreRare(&TRare::JM2, Text);
  else if (Name == u"Tow_WZ")
    StoreRare(&TRare::WZ, Text);
  else if (Name == u"Tow_PrevWaluta")
    StoreRare(&TRare::PrevWaluta, Text);
  else if (Name == u"Tow_PrevNumerTabeli")
    StoreRare(&TRare::PrevNumerTabeli, Text);
  else if (Name == u"Tow_UU_ID")
    StoreRare(&TRare::UU_ID, Text);
  else if (Name == u"Tow_Indeks")
    StoreRare(&TRare::Indeks, Text);
  else if (Name == u"Tow_GTIN")
    StoreRare(&TRare::GTIN, Text);
  else if (Name == u"Tow_CN")
    StoreRare(&TRare::CN, Text);
  else if (Name == u"Tow_PKOB")
    StoreRare(&TRare::PKOB, Text);
  else if (Text.isEmpty()) {
    // An empty number, flag or date is one not given.
  } else if (Name == u"Tow_JestUsluga")
    FIsService = TextToBool(Text);
  else if (Name == u"Tow_Ilosc") {
    const double q = BodyToFloat(Text);
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused as well.
    if (!(std::fabs(q) < MaxIlosc))
      throw EConvertError(QStringLiteral("Ilość %1 poza dopuszczalnym zakresem").arg(Text));
    FIlosc = KeptQuantity(q);
  } else if (Name == u"Tow_Cena")
    FCena = BodyToMoney(Text);
  else if (Name == u"Tow_JestBrutto")
    FIsCenaBrutto = TextToBool(Text);
  else if (Name == u"Tow_Przejeta")
    FPrzejeta = TextToBool(Text);
  else if (Name == u"Tow_StawkaVAT") {
    // The rate must be a fraction: 0.23 passes, while 23 is refused before it can reach any VAT
    // formula.
    const Currency s = BodyToMoney(Text);
    // Real rates are fractions up to 1, codes go down to -4.
    if (s > Currency::FromInt(1) || s < StawkaOdwrotneObciazenie)
      throw EConvertError(QStringLiteral("Nieprawidłowa stawka VAT: %1").arg(Text));
    FStawkaVat = s;
  } else if (Name == u"Tow_Rabat")
    FRabat = BodyToMoney(Text);
  else if (Name == u"Tow_GTU")
    FGTU = kwconv::StrToInt(Text);
  else if (Name == u"Tow_StoreID")
    FStoreID = kwconv::StrToInt(Text);
  else if (Name == u"Tow_PrevKurs")
    StoreRare(&TRare::PrevKurs, BodyToMoney(Text));
  else if (Name == u"Tow_PrevDataPublikacji")
    StoreRare(&TRare::PrevDataPublikacji, BodyToDate(Text));
  else if (Name == u"Tow_PrevCena")
    StoreRare(&TRare::PrevCena, BodyToMoney(Text));
  else if (Name == u"Tow_PrevPrintInTowar")
    StoreRare(&TRare::PrevPrintInTowar, TextToBool(Text));
  else if (Name == u"Tow_P_6A")
    StoreRare(&TRare::P_6A, BodyToDate(Text));
  else if (Name == u"Tow_KwotaAkcyzy")
    StoreRare(&TRare::KwotaAkcyzy, BodyToMoney(Text));
  else if (Name == u"Tow_KursWaluty")
    StoreRare(&TRare::KursWaluty, BodyToMoney(Text));
}

// Reads the line's attribute and then its children, with a new revision at both ends. The first
// marks the line as changed even if reading throws halfway; the second separates the finished line
// from anything seen during reading.
void TTowar::ScanXml(TXmlParser &AParser)
{
  // The fields are read in place, without notifying.
  Touch();
  // Every class level takes its own children in ReadField, in one pass.
  TDokument::AtElement(AParser, AParser.CurStart, [&] {
    // The attributes belong to the parser's current start tag, so they are taken before
    // ScanChildren moves on.
    const TXmlAttrList &attrs = AParser.CurAttr;
    if (attrs.Has(QStringLiteral("towid")))
      FTowID = kwconv::StrToInt(attrs.Value(QStringLiteral("towid")).trimmed());
  });
  TDokument::ScanChildren(
      AParser, [](const QString &end) { return end == u"Towar" || end == u"ByloTowar"; },
      [this](const QString &name, const QString &text) {
        // Symbol and names keep their outer blanks, since these can be part of the text; the other
        // values are trimmed so that numbers and flags parse.
        const bool asIs = name == u"Tow_Symbol" || name == u"Tow_Nazwa1" || name == u"Tow_Nazwa2";
        ReadField(name, asIs ? text : TrimText(text));
      });
  Touch();
}

// ---- Before-list line ------------------------------------------------------

void TTowarBylo::WriteData(QString &Body, const QString &Tag) const
{
  TTowar::WriteData(Body, Tag);
  AppendChild(Body, "Tow_Deleted", BoolToText(FDeleted));
  AppendChild(Body, "Tow_Changed", BoolToText(FChanged));
}

// The flags are copied first because the base Assign ends with the notification, and a handler
// should find them already set. A source of another class leaves them as they were.
void TTowarBylo::Assign(const TTowar *ATowar)
{
  if (const auto *b = dynamic_cast<const TTowarBylo *>(ATowar)) {
    FDeleted = b->FDeleted;
    FChanged = b->FChanged;
  }
  TTowar::Assign(ATowar);
}

// The base skips the two names handled here, so both levels can look at every child.
void TTowarBylo::ReadField(const QString &Name, const QString &Text)
{
  TTowar::ReadField(Name, Text);
  if (Text.isEmpty())
    return;
  if (Name == u"Tow_Deleted")
    FDeleted = TextToBool(Text);
  else if (Name == u"Tow_Changed")
    FChanged = TextToBool(Text);
}

// ---- Warehouse line --------------------------------------------------------

TTowarMag::TTowarMag() = default;

// Warehouse details come along just from another warehouse line and otherwise stay unchanged. They
// are set ahead of the base call, which notifies.
void TTowarMag::Assign(const TTowar *ATowar)
{
  if (const auto *m = dynamic_cast<const TTowarMag *>(ATowar)) {
    FStoreProdID = m->FStoreProdID;
    FPackage = m->FPackage;
    FSerialNum = m->FSerialNum;
    FPlace = m->FPlace;
    FProdDate = m->FProdDate;
    FTermDate = m->FTermDate;
  }
  TTowar::Assign(ATowar);
}

// Passing through Currency limits the quantity to the digits that type holds. The bound keeps the
// conversion within its 64-bit range.
double TTowarMag::KeptQuantity(double v) const
{
  const double q = StoredQuantity(v);
  // One no column holds is left for the store's bounds check to name.
  return std::fabs(q) < 9e14 ? double(Currency::FromDouble(q).ToDouble()) : q;
}

// ---- List ------------------------------------------------------------------

TTowary::TTowary(TDokument *AParent) : FParent(AParent)
{
}

TTowary::~TTowary() = default;

// A failed cast is not cached. While the owner is still under construction its final type is not
// visible to dynamic_cast, and remembering null then would lose the discounts for good.
const TSalesLinesOwner *TTowary::SalesOwner() const
{
  // Asked for every line value; an owner that is a sales document stays one.
  if (!FSalesOwner && FParent)
    FSalesOwner = dynamic_cast<const TSalesLinesOwner *>(FParent);
  return FSalesOwner;
}

namespace {
// The scope in force on this thread (0: none) and how deep it is nested.
thread_local uint64_t TotalsScope = 0;
thread_local int TotalsScopeDepth = 0;
// Shared by all threads, so two scopes do not get the same number, and counting from 1 leaves 0
// free to mean none.
std::atomic<uint64_t> LastTotalsScope{0};
} // namespace

// While a scope is open on this thread, lists remember totals they have computed. Nested scopes
// join the outermost one. Data a total takes from outside the list, such as the buyer's discount,
// must stay the same meanwhile or be followed by DoChange.
TTowary::TTotalsScope::TTotalsScope()
{
  if (TotalsScopeDepth++ == 0)
    TotalsScope = ++LastTotalsScope;
}

TTowary::TTotalsScope::~TTotalsScope()
{
  if (--TotalsScopeDepth == 0)
    TotalsScope = 0;
}

// Looks up a total computed earlier in the current scope; true means Value was filled. A total
// must match in kind, rate and all three flags.
bool TTowary::Remembered(TTotal Kind, Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma,
                         bool TylkoUslugi, Currency &Value) const
{
  if (TotalsScope == 0)
    return false;
  // The first question in a new scope throws out totals left from an older one and claims the
  // store for this scope.
  if (FTotalsScope != TotalsScope) {
    FTotals.clear();
    FTotalsScope = TotalsScope;
    return false;
  }
  // One bit per flag, so true, false, true gives 1 + 4 = 5. Remember packs them the same way, and
  // the two must stay in step.
  const uint8_t flags =
      uint8_t(OdCenBrutto) | uint8_t(PodatekJakoSuma) << 1 | uint8_t(TylkoUslugi) << 2;
  for (const TRememberedTotal &t : FTotals)
    if (t.Kind == Kind && t.Flags == flags && t.Stawka == Stawka) {
      Value = t.Value;
      return true;
    }
  return false;
}

Currency TTowary::Remember(TTotal Kind, Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma,
                           bool TylkoUslugi, Currency Value) const
{
  // Stores nothing unless Remembered has claimed the store for this scope, so entries of different
  // scopes do not mix. The value is returned either way.
  if (TotalsScope != 0 && FTotalsScope == TotalsScope)
    FTotals.push_back(
        {Kind,
         uint8_t(uint8_t(OdCenBrutto) | uint8_t(PodatekJakoSuma) << 1 | uint8_t(TylkoUslugi) << 2),
         Stawka, Value});
  return Value;
}

// Remembered totals go before OnChange runs, so a handler that asks for totals gets fresh ones.
void TTowary::DoChange()
{
  FTotals.clear();
  FTotalsScope = 0;
  if (OnChange)
    OnChange(this);
}

TTowar *TTowary::Items(int Index) const
{
  if (Index < 0 || Index >= Count())
    throw EListError(QStringLiteral("Indeks listy poza zakresem (%1)").arg(Index));
  return FItems[size_t(Index)].get();
}

// The list becomes the owner and the parent is set before the notification, so handlers can
// already compute the new line. The pointer must not be null.
int TTowary::Add(std::unique_ptr<TTowar> ATowar)
{
  ATowar->SetParent(this);
  FItems.push_back(std::move(ATowar));
  DoChange();
  return Count() - 1;
}

// Takes ownership of the raw pointer; the caller must not delete it.
int TTowary::Add(TTowar *ATowar)
{
  return Add(std::unique_ptr<TTowar>(ATowar));
}

int TTowary::IndexOf(const TTowar *ATowar) const
{
  return OwnedIndexOf(FItems, ATowar);
}

void TTowary::Move(int CurIndex, int NewIndex)
{
  // These two calls are here for their range check, which throws before anything moves.
  Items(CurIndex);
  Items(NewIndex);
  OwnedMove(FItems, CurIndex, NewIndex);
  DoChange();
}

// Unlike Move, an index out of range is ignored without an exception.
void TTowary::Delete(int Index)
{
  if (Index < 0 || Index >= Count())
    return;
  FItems.erase(FItems.begin() + Index);
  DoChange();
}

// Builds a line with its fields stored directly, so the list reports one change instead of one per
// field. The returned pointer stays owned by the list.
TTowar *TTowary::NewTowar(const QString &aSymbol, const QString &aNazwa1, const QString &aNazwa2,
                          const QString &aWZ, const QString &aJM1, const QString &aJM2,
                          const QString &aPKWIU, int32_t aID, double aIlosc, Currency aCena,
                          bool aIsCenaBrutto, bool aIsService, int32_t aGTU, Currency aStawkaVat,
                          Currency aRabat, int32_t aStoreID, Currency aPrevKurs,
                          const QString &aPrevWaluta, const QString &aPrevNumerTabeli,
                          const QDate &aPrevDataPublikacji, Currency aPrevCena,
                          bool aPrevPrintInTowar)
{
  std::unique_ptr<TTowar> t;
  try {
    t = std::make_unique<TTowar>();
    // Direct assignment bypasses StoreField, so FieldValue removes the characters the XML body
    // cannot hold.
    t->FSymbol = FieldValue(aSymbol);
    t->FNazwa1 = FieldValue(aNazwa1);
    t->StoreRare(&TTowar::TRare::Nazwa2, aNazwa2);
    t->StoreRare(&TTowar::TRare::WZ, aWZ);
    t->FJM1 = FieldValue(aJM1);
    t->StoreRare(&TTowar::TRare::JM2, aJM2);
    t->StoreRare(&TTowar::TRare::PKWIU, aPKWIU);
    t->FTowID = aID;
    t->FIlosc = StoredQuantity(aIlosc);
    t->FCena = aCena;
    t->FIsCenaBrutto = aIsCenaBrutto;
    t->FIsService = aIsService;
    t->FGTU = aGTU;
    t->FStawkaVat = aStawkaVat;
    t->FRabat = aRabat;
    t->FStoreID = aStoreID;
    t->StoreRare(&TTowar::TRare::PrevKurs, aPrevKurs);
    t->StoreRare(&TTowar::TRare::PrevWaluta, aPrevWaluta);
    t->StoreRare(&TTowar::TRare::PrevNumerTabeli, aPrevNumerTabeli);
    t->StoreRare(&TTowar::TRare::PrevDataPublikacji, aPrevDataPublikacji);
    t->StoreRare(&TTowar::TRare::PrevCena, aPrevCena);
    t->StoreRare(&TTowar::TRare::PrevPrintInTowar, aPrevPrintInTowar);
    t->SetParent(this);
    FItems.push_back(std::move(t));
  } catch (...) {
    // Any failure up to the insertion becomes one list error, and the list is left as it was.
    // DoChange stands outside the try block, so a handler's exception keeps its own type.
    throw EListError(QStringLiteral("Nie mogę utworzyć nowego towaru."));
  }
  DoChange();
  return FItems.back().get();
}

void TTowary::Clear()
{
  FKurs = Currency();
  FTabelaWalut.clear();
  FDataWaluty = QDate();
  const bool had = !FItems.empty();
  FItems.clear();
  // Removing lines is what triggers the notification; an already empty list is cleared silently.
  if (had)
    DoChange();
  First();
}

// Rebuilds the list from Source. The copies are plain or before-list lines whatever class the
// source lines have, so warehouse fields are not carried over. Nor are WZ numbers: a line keeps
// its own on Assign, and a fresh one has none.
void TTowary::Assign(const TTowary &Source, bool AsBylo)
{
  if (&Source == this)
    return;
  Clear();
  FKurs = Source.FKurs;
  FTabelaWalut = Source.FTabelaWalut;
  FDataWaluty = Source.FDataWaluty;
  for (const auto &line : Source.FItems) {
    std::unique_ptr<TTowar> t =
        AsBylo ? std::make_unique<TTowarBylo>() : std::make_unique<TTowar>();
    TTowar *raw = t.get();
    Add(std::move(t));
    raw->Assign(line.get());
  }
  FWielkoscZaliczki = Source.FWielkoscZaliczki < Currency() ? Currency() : Source.FWielkoscZaliczki;
  First();
}

// Writes the buyer's discount into lines that have none of their own. GetCurrentRabat then finds
// it on the line, so a later change of the buyer's discount does not alter these amounts.
void TTowary::AssignAsBefore(const TTowary &Source, Currency BuyerRabat)
{
  Assign(Source, true);
  for (const auto &t : FItems)
    if (t->FRabat == Currency())
      t->SetRabat(BuyerRabat);
}

void TTowary::First()
{
  FCursor.First(Count());
}

void TTowary::Next()
{
  FCursor.Next(Count());
}

bool TTowary::AllPKWIUEmpty() const
{
  for (const auto &t : FItems)
    if (!t->Rare().PKWIU.isEmpty())
      return false;
  return true;
}

// Collects the distinct WZ numbers in order of first appearance and tells whether there are any.
// List is emptied first.
bool TTowary::AllWZ(QStringList &List) const
{
  List.clear();
  for (const auto &t : FItems)
    if (const QString &wz = t->Rare().WZ; !wz.isEmpty() && !List.contains(wz))
      List.append(wz);
  return !List.isEmpty();
}

bool TTowary::StawkaExists(Currency sv) const
{
  for (const auto &t : FItems)
    if (t->FStawkaVat == sv)
      return true;
  return false;
}

bool TTowary::AnyReverseCharge() const
{
  return StawkaExists(StawkaOdwrotneObciazenie);
}

// Looks at discounts stored on the lines themselves; one that comes from the buyer does not count.
bool TTowary::AnyOwnRabat() const
{
  for (const auto &t : FItems)
    if (t->FRabat > Currency())
      return true;
  return false;
}

bool TTowary::AnyGTUCode(int32_t GTU) const
{
  for (const auto &t : FItems)
    if (t->FGTU == GTU)
      return true;
  return false;
}

void TTowary::WriteData(QString &Body, const QString &Tag) const
{
  for (const auto &t : FItems) {
    t->WriteData(Body, Tag);
    // Closes the element that the line's WriteData left open.
    Body += QStringLiteral("  </") + Tag + u'>' + Crlf;
  }
}

void TTowary::SetWielkoscZaliczki(Currency Value)
{
  if (Value < Currency())
    Value = Currency();
  if (Value == FWielkoscZaliczki)
    return;
  FWielkoscZaliczki = Value;
  DoChange();
}

void TTowary::SetKurs(Currency Value)
{
  // A negative rate becomes zero, which ToPLN treats as no rate.
  if (Value < Currency())
    Value = Currency();
  if (Value == FKurs)
    return;
  FKurs = Value;
  DoChange();
}

void TTowary::SetTabelaWalut(const QString &Value)
{
  if (Value == FTabelaWalut)
    return;
  FTabelaWalut = Value;
  DoChange();
}

void TTowary::SetDataWaluty(const QDate &Value)
{
  if (Value == FDataWaluty)
    return;
  FDataWaluty = Value;
  DoChange();
}

// ---- Totals ----------------------------------------------------------------

bool TTowary::Counts(const TTowar &t, Currency Stawka, bool TylkoUslugi) const
{
  // StawkaWszystkie matches every rate, including the negative codes.
  return (t.FStawkaVat == Stawka || Stawka == StawkaWszystkie) && (t.FIsService || !TylkoUslugi);
}

// Follows the same pattern as a line: net is summed from the lines when counting from net prices,
// and otherwise is gross minus VAT. ObrotBrutto mirrors it, so for either mode one of the two does
// the summing and the calls end.
Currency TTowary::ObrotNetto(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma,
                             bool TylkoUslugi) const
{
  Currency r;
  if (Remembered(TTotal::Netto, Stawka, OdCenBrutto, PodatekJakoSuma, TylkoUslugi, r))
    return r;
  if (OdCenBrutto) {
    r = ObrotBrutto(Stawka, true, PodatekJakoSuma, TylkoUslugi) -
        KwotaVat(Stawka, true, PodatekJakoSuma, TylkoUslugi);
  } else {
    Currency sum;
    for (const auto &t : FItems)
      if (Counts(*t, Stawka, TylkoUslugi))
        sum += t->WartoscNetto(false);
    r = RoundMoney(sum);
  }
  return Remember(TTotal::Netto, Stawka, OdCenBrutto, PodatekJakoSuma, TylkoUslugi, r);
}

Currency TTowary::ObrotBrutto(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma,
                              bool TylkoUslugi) const
{
  Currency r;
  if (Remembered(TTotal::Brutto, Stawka, OdCenBrutto, PodatekJakoSuma, TylkoUslugi, r))
    return r;
  if (!OdCenBrutto) {
    r = ObrotNetto(Stawka, false, PodatekJakoSuma, TylkoUslugi) +
        KwotaVat(Stawka, false, PodatekJakoSuma, TylkoUslugi);
  } else {
    Currency sum;
    for (const auto &t : FItems)
      if (Counts(*t, Stawka, TylkoUslugi))
        sum += t->WartoscBrutto(true);
    r = RoundMoney(sum);
  }
  return Remember(TTotal::Brutto, Stawka, OdCenBrutto, PodatekJakoSuma, TylkoUslugi, r);
}

// Takes VAT once from the rate's total, not line by line. In each mode it reads the total that is
// summed from lines, which keeps it from calling back into KwotaVat.
Currency TTowary::VatOfRate(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma,
                            bool TylkoUslugi) const
{
  if (Stawka <= Currency())
    return Currency();
  if (OdCenBrutto)
    return VatInGross(ObrotBrutto(Stawka, true, PodatekJakoSuma, TylkoUslugi), Stawka);
  return RoundMoneyMul(ObrotNetto(Stawka, false, PodatekJakoSuma, TylkoUslugi), Stawka);
}

Currency TTowary::KwotaVat(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma,
                           bool TylkoUslugi) const
{
  // Zero and code rates end here, so StawkaWszystkie has to be a value above zero for the sum over
  // all rates to be reached.
  if (Stawka <= Currency())
    return Currency();
  Currency r;
  if (Remembered(TTotal::Vat, Stawka, OdCenBrutto, PodatekJakoSuma, TylkoUslugi, r))
    return r;
  return Remember(TTotal::Vat, Stawka, OdCenBrutto, PodatekJakoSuma, TylkoUslugi,
                  SumKwotaVat(Stawka, OdCenBrutto, PodatekJakoSuma, TylkoUslugi));
}

// The two methods can differ. Three lines of 1.02 net at 0.23 give 3 x 0.23 = 0.69 when line VAT
// is summed, but 3.06 * 0.23 = 0.7038, so 0.70, when taken from the total.
Currency TTowary::SumKwotaVat(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma,
                              bool TylkoUslugi) const
{
  if (PodatekJakoSuma) {
    Currency sum;
    for (const auto &t : FItems)
      if (Counts(*t, Stawka, TylkoUslugi))
        sum += t->KwotaVat(OdCenBrutto);
    return sum;
  }
  if (Stawka != StawkaWszystkie)
    return VatOfRate(Stawka, OdCenBrutto, PodatekJakoSuma, TylkoUslugi);
  // For all rates together, VAT is rounded per distinct rate and then added, so the result equals
  // the sum of the per-rate amounts. Negative codes are left out.
  std::vector<Currency> rates;
  for (const auto &t : FItems)
    if ((t->FIsService || !TylkoUslugi) && t->FStawkaVat >= Currency() &&
        std::find(rates.begin(), rates.end(), t->FStawkaVat) == rates.end())
      rates.push_back(t->FStawkaVat);
  Currency sum;
  for (Currency rate : rates)
    sum += VatOfRate(rate, OdCenBrutto, PodatekJakoSuma, TylkoUslugi);
  return sum;
}

// Lines that fit one by one can still add up or convert to PLN beyond the range, so the totals are
// tried as well, in all four combinations of modes.
bool TTowary::AmountsInRange() const
{
  for (const auto &t : FItems)
    if (!t->AmountsInRange())
      return false;
  try {
    for (const bool odBrutto : {false, true})
      for (const bool jakoSuma : {false, true}) {
        ObrotNettoPLN(StawkaWszystkie, odBrutto, jakoSuma, false);
        KwotaVatPLN(StawkaWszystkie, odBrutto, jakoSuma, false);
        ObrotBruttoPLN(StawkaWszystkie, odBrutto, jakoSuma, false);
      }
  } catch (const EConvertError &) {
    return false;
  }
  return true;
}

// Tests a line before it is put in: a valid At replaces that line, any other value, such as -1,
// appends. The work is done on a copy with the same owner, so discounts resolve alike and this
// list stays untouched.
bool TTowary::AmountsInRangeWith(const TTowar &Line, int At) const
{
  TTowary trial(FParent);
  trial.Assign(*this);
  const int i = At >= 0 && At < Count() ? At : trial.Add(std::make_unique<TTowar>());
  trial[i]->Assign(&Line);
  return trial.AmountsInRange();
}

// A rate of 1 returns the total as it is, a rate of zero gives zero, and otherwise the product is
// rounded to the grosz: 100.00 at 4.2567 gives 425.67.
Currency TTowary::ToPLN(Currency Total) const
{
  if (FKurs == Currency::FromInt(1))
    return Total;
  if (FKurs == Currency())
    return Currency();
  return RoundMoneyMul(Total, FKurs);
}

Currency TTowary::ObrotNettoPLN(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma,
                                bool TylkoUslugi) const
{
  return ToPLN(ObrotNetto(Stawka, OdCenBrutto, PodatekJakoSuma, TylkoUslugi));
}

Currency TTowary::KwotaVatPLN(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma,
                              bool TylkoUslugi) const
{
  return ToPLN(KwotaVat(Stawka, OdCenBrutto, PodatekJakoSuma, TylkoUslugi));
}

Currency TTowary::ObrotBruttoPLN(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma,
                                 bool TylkoUslugi) const
{
  return ToPLN(ObrotBrutto(Stawka, OdCenBrutto, PodatekJakoSuma, TylkoUslugi));
}

std::vector<std::pair<Currency, Currency>> TTowary::UdzialyKwoty(Currency Kwota, bool OdCenBrutto,
                                                                 bool PodatekJakoSuma) const
{
  std::vector<std::pair<Currency, Currency>> shares;
  for (const auto &t : FItems)
    if (std::find_if(shares.begin(), shares.end(),
                     [&](const auto &s) { return s.first == t->FStawkaVat; }) == shares.end())
      shares.emplace_back(t->FStawkaVat, Currency());
  std::vector<Currency> gross;
  for (const auto &s : shares)
    gross.push_back(ObrotBrutto(s.first, OdCenBrutto, PodatekJakoSuma, false));
  const bool none = ObrotBrutto(StawkaWszystkie, OdCenBrutto, PodatekJakoSuma, false) == Currency();
  // With a zero gross total there is no proportion to follow, so the rates' own gross amounts are
  // returned in place of shares.
  const std::vector<Currency> parts = none ? gross : kwmoney::Split(Kwota, gross);
  for (size_t i = 0; i < shares.size(); ++i)
    shares[i].second = parts[i];
  return shares;
}

std::vector<std::pair<Currency, Currency>> TTowary::UdzialyZaliczki(bool OdCenBrutto,
                                                                    bool PodatekJakoSuma) const
{
  return UdzialyKwoty(FWielkoscZaliczki, OdCenBrutto, PodatekJakoSuma);
}

// The advance payment is a gross amount. All rates together give it whole, one rate gives its
// share, and a rate no line has gives zero.
Currency TTowary::ObrotBruttoZal(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma) const
{
  if (Stawka == StawkaWszystkie)
    return FWielkoscZaliczki;
  for (const auto &s : UdzialyZaliczki(OdCenBrutto, PodatekJakoSuma))
    if (s.first == Stawka)
      return s.second;
  return Currency();
}

Currency TTowary::ObrotNettoZal(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma) const
{
  return ObrotBruttoZal(Stawka, OdCenBrutto, PodatekJakoSuma) -
         KwotaVatZal(Stawka, OdCenBrutto, PodatekJakoSuma);
}

Currency TTowary::KwotaVatZal(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma) const
{
  Currency sum;
  for (const auto &s : UdzialyZaliczki(OdCenBrutto, PodatekJakoSuma))
    if (s.first == Stawka || Stawka == StawkaWszystkie)
      sum += kwmoney::VatInGross(s.second, s.first);
  return sum;
}

Currency TTowary::ObrotNettoZalPLN(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma) const
{
  return ToPLN(ObrotNettoZal(Stawka, OdCenBrutto, PodatekJakoSuma));
}

Currency TTowary::KwotaVatZalPLN(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma) const
{
  return ToPLN(KwotaVatZal(Stawka, OdCenBrutto, PodatekJakoSuma));
}

Currency TTowary::ObrotBruttoZalPLN(Currency Stawka, bool OdCenBrutto, bool PodatekJakoSuma) const
{
  return ToPLN(ObrotBruttoZal(Stawka, OdCenBrutto, PodatekJakoSuma));
}

// Adds the discounted gross prices of single units, without quantities. A price discount is
// already in GetCenaBrutto and a value discount is applied here, so either kind is counted once.
Currency TTowary::CenyBrutto() const
{
  Currency sum;
  for (const auto &t : FItems)
    sum += t->PoRabacieWartosci(t->GetCenaBrutto());
  return RoundMoney(sum);
}
