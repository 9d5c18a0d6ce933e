/*
 * Turns a typed value into grid text and writes editor input back. Reading switches on the value's
 * own type, writing on the type the input names.
 */
#include "shell/settingvaluetext.h"

#include "core/datetimeconv.h"
#include "core/exception.h"
#include "core/formatsettings.h"

QString InspectValueText(const TData &d)
{
  try {
    switch (d.DataType()) {
    case stEmpty:
      return QStringLiteral("<EMPTY>");
    case stBool:
      return d.GetAsBoolean() ? QStringLiteral("-1") : QStringLiteral("0");
    case stBinary:
      return kwconv::BinaryToStr(d.GetAsBinary());
    case stString:
    case stInteger:
    case stCurrency:
    case stDouble:
    case stDateTime:
      break;
    }
    // The types that break share this conversion; a type number outside the enum matches no case
    // and arrives here too.
    return d.GetAsString();
  } catch (const std::exception &) {
    return kwconv::BinaryToStr(d.Payload()); // a type number from outside
  }
}

void StoreInspectInput(TData &d, const TInspectInput &in)
{
  try {
    switch (in.Type) {
    case stEmpty:
      d.Clear();
      break;
    case stString:
      d.SetString(in.Text);
      break;
    case stInteger:
      // The text is converted before the setter is called, so a failed conversion leaves the item
      // untouched.
      d.SetInteger(kwconv::StrToInt(in.Text));
      break;
    case stCurrency:
      d.SetCurrency(kwconv::StrToCurr(in.Text));
      break;
    case stDouble:
      d.SetDouble(kwconv::StrToFloat(in.Text));
      break;
    case stBool:
      d.SetBoolean(in.Bool);
      break;
    case stDateTime: {
      double v = kwdt::FromQDate(in.Date);
      // The time is added as a fraction of a day: 18:00 gives 64800000 / 86400000 = 0.75.
      if (in.UseTime)
        v += in.Time.msecsSinceStartOfDay() / 86400000.0;
      d.SetDateTime(v);
      break;
    }
    case stBinary:
      break; // bytes are not edited here
    }
  } catch (const Exception &e) {
    throw Exception(QStringLiteral("Nie można zapisać zmiennej. Treść błędu: %1").arg(e.Message()));
  }
}
