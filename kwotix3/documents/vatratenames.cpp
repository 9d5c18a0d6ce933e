#include "documents/vatratenames.h"

#include "core/helpers.h"
#include "documents/langtexts.h"

namespace {

const TVatRateNames BuiltIn;
const TVatRateNames *Current = nullptr;

} // namespace

QString TVatRateNames::GetSkrot(double Stawka) const
{
  if (Stawka >= 0 && Stawka < 1)
    return FloatToStrGeneral(Stawka * 100) + u'%';
  return {};
}

QString TVatRateNames::GetOpis(int Jezyk, double Stawka) const
{
  if (Stawka >= 0 && Stawka < 1)
    return FloatToStrGeneral(Stawka * 100) + u'%';
  if (Stawka >= 1) {
    // The word for all rates in the asked language, read from its list as
    // the texts of that language would hold it; the texts in force stay.
    const int j = Jezyk < 0 || Jezyk >= LangCount ? 0 : Jezyk;
    return LangText(QStringLiteral("Razem"), j);
  }
  return {};
}

const TVatRateNames &VatRateNames()
{
  return Current ? *Current : BuiltIn;
}

void SetVatRateNames(const TVatRateNames *names)
{
  Current = names;
}
