#include "core/numbertext.h"

bool IsNumberBlank(QChar c)
{
  return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F);
}

bool IsNumberMinus(QChar c)
{
  return c == u'-' || c == QChar(0x2212);
}

QString NumberText(QString Text)
{
  Text.removeIf(IsNumberBlank);
  Text.replace(u',', u'.');
  Text.replace(QChar(0x2212), u'-');
  return Text;
}

int NumberDecimals(int Decimals)
{
  return Decimals < 0 || Decimals > KNumberDecimalsMax ? KNumberDecimalsMax : Decimals;
}

TFieldNumber ReadNumberText(const QString &Text, int Decimals, bool Signed)
{
  TFieldNumber r;
  const QString t = NumberText(Text);
  if (t.isEmpty())
    return r;
  auto refuse = [&r](TNumberFault f) {
    r.Read = false;
    r.Fault = f;
    return r;
  };
  // A sign, digits and at most one separator with digits after it: nothing
  // else (no exponent, no unit) makes a number.
  qsizetype i = 0;
  const qsizetype n = t.size();
  const bool negative = t[0] == u'-';
  if (t[0] == u'-' || t[0] == u'+')
    ++i;
  auto digit = [&t](qsizetype k) { return t[k] >= u'0' && t[k] <= u'9'; };
  qsizetype digits = 0, decimals = 0;
  for (; i < n && digit(i); ++i)
    ++digits;
  if (i < n && t[i] == u'.')
    for (++i; i < n && digit(i); ++i)
      ++decimals;
  if (i != n || digits + decimals == 0)
    return refuse(TNumberFault::NotANumber);
  // More decimals than the field holds are refused, never rounded away: a
  // number is taken as it was meant or not at all.
  if (decimals > NumberDecimals(Decimals))
    return refuse(TNumberFault::TooManyDecimals);
  r.Value = Currency::TryParse(t); // exact: at most four decimals
  if (!r.Value)
    return refuse(TNumberFault::TooLarge);
  if (negative && !Signed && *r.Value != Currency()) {
    r.Value.reset();
    return refuse(TNumberFault::Negative);
  }
  return r;
}

QString NumberFaultText(TNumberFault Fault, const QString &Caption, int Decimals)
{
  const int d = NumberDecimals(Decimals);
  switch (Fault) {
  case TNumberFault::TooManyDecimals:
    if (d > 0)
      return QStringLiteral("W polu \"%1\" można wpisać najwyżej %2 %3 po przecinku.")
          .arg(Caption)
          .arg(d)
          .arg(d == 1 ? QStringLiteral("miejsce") : QStringLiteral("miejsca"));
    break; // a whole number: the separator makes it no number
  case TNumberFault::Negative:
    return QStringLiteral("W polu \"%1\" nie można wpisać liczby ujemnej.").arg(Caption);
  case TNumberFault::TooLarge:
    return QStringLiteral("Liczba w polu \"%1\" jest za duża.").arg(Caption);
  default:
    break;
  }
  return QStringLiteral("Wpisz liczbę w polu \"%1\".").arg(Caption);
}
