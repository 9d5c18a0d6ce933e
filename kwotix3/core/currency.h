#pragma once

#include <compare>
#include <cstdint>

// Money: signed 64-bit fixed point with four decimals (raw = amount * 10 000).
// Arithmetic never goes through double; products and quotients use 128-bit
// intermediates and truncate toward zero to 4 decimals, as the fixed-point
// type of the original did.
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

  constexpr int64_t Raw() const { return FRaw; }

  constexpr Currency operator-() const { return FromRaw(-FRaw); }
  constexpr Currency operator+(Currency o) const { return FromRaw(FRaw + o.FRaw); }
  constexpr Currency operator-(Currency o) const { return FromRaw(FRaw - o.FRaw); }
  constexpr Currency &operator+=(Currency o)
  {
    FRaw += o.FRaw;
    return *this;
  }
  constexpr Currency &operator-=(Currency o)
  {
    FRaw -= o.FRaw;
    return *this;
  }
  // Fixed-point product, truncated to 4 decimals.
  constexpr Currency operator*(Currency o) const
  {
    return FromRaw(static_cast<int64_t>(static_cast<__int128>(FRaw) * o.FRaw / Scale));
  }
  constexpr Currency operator*(int64_t n) const { return FromRaw(FRaw * n); }
  // Fixed-point quotient, truncated to 4 decimals; the divisor must not be zero.
  constexpr Currency operator/(Currency o) const
  {
    return FromRaw(static_cast<int64_t>(static_cast<__int128>(FRaw) * Scale / o.FRaw));
  }

  constexpr auto operator<=>(const Currency &) const = default;
  constexpr bool operator==(const Currency &) const = default;

private:
  int64_t FRaw = 0;
};
