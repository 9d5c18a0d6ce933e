#pragma once

#include "core/exception.h"

#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>

// 128-bit integers for exact intermediates (a GCC/Clang extension).
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// Money: signed 64-bit fixed point with four decimals (raw = amount * 10 000).
// Arithmetic never goes through double; products and quotients use 128-bit
// intermediates and are brought back to 4 decimals by rounding half to even,
// which is what the extended-precision arithmetic of the stored amounts did.
// A result beyond the 64-bit range throws EConvertError instead of wrapping.
class Currency
{
public:
  static constexpr int64_t Scale = 10000;

  constexpr Currency() = default;
  static constexpr Currency FromRaw(int64_t raw)
  {
    Currency c;
    c.FRaw = raw;
    return c;
  }
  static constexpr Currency FromInt(int64_t units) { return FromRaw(units * Scale); }
  // Whole units and a fraction given in ten-thousandths, e.g. (12, 3400) = 12.34.
  static constexpr Currency FromParts(int64_t units, int64_t tenThousandths)
  {
    return FromRaw(units * Scale + tenThousandths);
  }
  // A floating-point value (rates, quantities from outside) rounded half to even
  // to 4 decimals in extended precision. Throws EConvertError when out of range
  // or not a number.
  static Currency FromDouble(long double value);

  constexpr int64_t Raw() const { return FRaw; }
  long double ToDouble() const { return static_cast<long double>(FRaw) / Scale; }
  // Whole units, the fraction dropped (toward zero).
  constexpr int64_t Trunc() const { return FRaw / Scale; }

  constexpr Currency operator-() const { return FromRaw(Checked(-static_cast<Int128>(FRaw))); }
  constexpr Currency operator+(Currency o) const
  {
    return FromRaw(Checked(static_cast<Int128>(FRaw) + o.FRaw));
  }
  constexpr Currency operator-(Currency o) const
  {
    return FromRaw(Checked(static_cast<Int128>(FRaw) - o.FRaw));
  }
  constexpr Currency &operator+=(Currency o) { return *this = *this + o; }
  constexpr Currency &operator-=(Currency o) { return *this = *this - o; }
  // Fixed-point product, rounded half to even to 4 decimals.
  constexpr Currency operator*(Currency o) const
  {
    return FromRaw(DivHalfEven(static_cast<Int128>(FRaw) * o.FRaw, Scale));
  }
  constexpr Currency operator*(int64_t n) const
  {
    return FromRaw(Checked(static_cast<Int128>(FRaw) * n));
  }
  // Fixed-point quotient, rounded half to even to 4 decimals; the divisor must
  // not be zero.
  constexpr Currency operator/(Currency o) const
  {
    return FromRaw(DivHalfEven(static_cast<Int128>(FRaw) * Scale, o.FRaw));
  }
  // Amount times a floating-point factor (a VAT rate, an exchange rate) in
  // extended precision, rounded half to even to 4 decimals.
  Currency MulFloat(long double factor) const { return FromDouble(ToDouble() * factor); }

  constexpr auto operator<=>(const Currency &) const = default;
  constexpr bool operator==(const Currency &) const = default;

  // Plain text with "." (or the given separator), no grouping, no trailing
  // zeros: 12.5, -0.0001, 3.
  QString ToString(QChar decimalSeparator = u'.') const;
  // Reads an optional sign, digits and an optional fraction after "." or ",";
  // blanks around are allowed; more than 4 decimals are rounded half to even.
  static std::optional<Currency> TryParse(QStringView text);
  // As TryParse; throws EConvertError with a Polish message for bad input.
  static Currency Parse(QStringView text);

  // A 128-bit intermediate as a raw amount; throws when it does not fit.
  static constexpr int64_t Checked(Int128 v)
  {
    if (v > INT64_MAX || v < INT64_MIN)
      throw EConvertError(QStringLiteral("Kwota poza zakresem typu pieniężnego"));
    return static_cast<int64_t>(v);
  }
  // An exact fraction n / d of raw units brought to a raw amount: rounded to
  // the nearest integer, ties to the even one. d must not be zero; throws
  // when the result does not fit.
  static constexpr int64_t DivHalfEven(Int128 n, Int128 d)
  {
    if (d == 0)
      throw EConvertError(QStringLiteral("Dzielenie przez zero"));
    Int128 q = n / d;
    Int128 r = n % d;
    if (r != 0) {
      Int128 twice = (r < 0 ? -r : r) * 2;
      Int128 ad = d < 0 ? -d : d;
      bool negative = (n < 0) != (d < 0);
      if (twice > ad || (twice == ad && (q % 2 != 0)))
        q += negative ? -1 : 1;
    }
    return Checked(q);
  }

private:
  int64_t FRaw = 0;
};
