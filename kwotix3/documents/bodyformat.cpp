#include "documents/bodyformat.h"

#include "core/exception.h"
#include "core/formatsettings.h"
#include "core/helpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// "<indent><name>value</name>" CR LF appended to Body: documents write a few
// hundred of these each time they are stored, so no element is built apart.
void AppendTagged(QString &Body, QStringView indent, const char *name, QStringView value)
{
  const QLatin1StringView n(name);
  Body += indent;
  Body += u'<';
  Body += n;
  Body += u'>';
  Body += value;
  Body += u"</";
  Body += n;
  Body += u">\r\n";
}

} // namespace

void AppendChild(QString &Body, const char *name, QStringView value)
{
  AppendTagged(Body, u"    ", name, value);
}

void AppendElem(QString &Body, const char *name, QStringView value)
{
  AppendTagged(Body, u"  ", name, value);
}

void AppendEscChild(QString &Body, const char *name, const QString &value)
{
  AppendTagged(Body, u"    ", name, EscapeXmlQuoted(value));
}

void AppendEscElem(QString &Body, const char *name, const QString &value)
{
  AppendTagged(Body, u"  ", name, EscapeXmlQuoted(value));
}

QString BodyMoney(Currency value, int decimals)
{
  int64_t div = 1;
  for (int i = decimals; i < 4; ++i)
    div *= 10;
  // Work on the magnitude as unsigned so the lowest raw value has no overflow.
  const bool negative = value.Raw() < 0;
  uint64_t mag = negative ? uint64_t(0) - uint64_t(value.Raw()) : uint64_t(value.Raw());
  uint64_t q = mag / uint64_t(div);
  if ((mag % uint64_t(div)) * 2 >= uint64_t(div))
    ++q;
  uint64_t unit = 1;
  for (int i = 0; i < decimals; ++i)
    unit *= 10;
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, q / unit).ptr;
  QString text;
  text.reserve((end - digits) + decimals + 2);
  if (negative && q != 0)
    text += u'-';
  text += QLatin1StringView(digits, end - digits);
  if (decimals > 0) {
    char frac[20];
    uint64_t f = q % unit;
    for (int i = decimals - 1; i >= 0; --i, f /= 10)
      frac[i] = char('0' + f % 10);
    text += FormatSettings().DecimalSeparator;
    text += QLatin1StringView(frac, decimals);
  }
  return text;
}

double StoredQuantity(double value)
{
  if (!std::isfinite(value))
    return value;
  // What was entered first (binary noise past 15 digits is no digit of
  // it), then at most six decimals; a value of 15 digits before its point
  // has none to round.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", value);
  const double entered = std::strtod(buf, nullptr);
  if (!(std::fabs(entered) < 1e15))
    return entered;
  std::snprintf(buf, sizeof buf, "%.6f", entered);
  return std::strtod(buf, nullptr) + 0.0; // never a negative zero
}

QString BodyQuantity(double value)
{
  const double q = StoredQuantity(value);
  if (!std::isfinite(q))
    return QString::number(q);
  // The decimals of its 15 significant digits (six at most), then four at
  // least, as bodies always held them.
  const qsizetype whole = QString::number(std::trunc(std::fabs(q)), 'f', 0).size();
  QString text = QString::number(q, 'f', int(std::clamp<qsizetype>(15 - whole, 0, 6)));
  qsizetype dot = text.indexOf(u'.');
  if (dot < 0) {
    dot = text.size();
    text += u'.';
  }
  while (text.endsWith(u'0') && text.size() - dot > 5)
    text.chop(1);
  while (text.size() - dot < 5)
    text += u'0';
  if (text == QLatin1String("-0.0000"))
    text.remove(0, 1);
  text[text.indexOf(u'.')] = FormatSettings().DecimalSeparator;
  return text;
}

QString BodyDate(const QDate &date)
{
  return date.isValid() ? DateToStrFixed(date) : QString();
}

Currency BodyToMoney(const QString &text)
{
  const QString t = TrimText(text);
  if (auto c = Currency::TryParse(t))
    return *c;
  // Digits beyond the money range fail above as well; only the exponent form
  // goes through floating point.
  if (t.contains(u'e') || t.contains(u'E'))
    return Currency::FromDouble(StrToFloatDot(t));
  bool digitsOnly = !t.isEmpty();
  for (QChar ch : t)
    if (!(ch.isDigit() || ch == u'.' || ch == u',' || ch == u'-' || ch == u'+'))
      digitsOnly = false;
  if (digitsOnly && t.count(u'.') + t.count(u',') <= 1)
    throw EConvertError(QStringLiteral("Kwota '%1' poza zakresem typu pieniężnego").arg(text));
  throw EConvertError(QStringLiteral("'%1' nie jest poprawną liczbą").arg(text));
}

double BodyToFloat(const QString &text)
{
  QString t = TrimText(text);
  // Either separator: the one not in force is taken as the one in force.
  const QChar dec = FormatSettings().DecimalSeparator;
  const QChar other = dec == u',' ? u'.' : u',';
  if (t.count(u'.') + t.count(u',') == 1)
    t.replace(other, dec);
  try {
    return StrToFloatDot(t);
  } catch (const EConvertError &) {
    throw EConvertError(QStringLiteral("'%1' nie jest poprawną liczbą").arg(text));
  }
}

QDate BodyToDate(const QString &text)
{
  const QString t = TrimText(text);
  if (t.isEmpty())
    return {};
  const QDate d = StrToDateFixed(t);
  return d == QDate(1899, 12, 30) ? QDate() : d;
}
