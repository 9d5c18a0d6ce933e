#include "documents/bodyformat.h"

#include "core/exception.h"
#include "core/formatsettings.h"
#include "core/helpers.h"

#include <cmath>

namespace {

// "<indent><name>value</name>" CR LF, built in one allocation: documents
// write a few hundred of these each time they are stored.
QString Element(QStringView indent, const char *name, const QString &value)
{
  const QLatin1StringView n(name);
  QString s;
  s.reserve(indent.size() + 2 * n.size() + value.size() + 7);
  s += indent;
  s += u'<';
  s += n;
  s += u'>';
  s += value;
  s += u"</";
  s += n;
  s += u">\r\n";
  return s;
}

} // namespace

QString BodyChild(const char *name, const QString &value)
{
  return Element(u"    ", name, value);
}

QString BodyElem(const char *name, const QString &value)
{
  return Element(u"  ", name, value);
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
  QString text = QString::number(q / unit);
  if (decimals > 0)
    text += FormatSettings().DecimalSeparator +
            QString::number(q % unit).rightJustified(decimals, u'0');
  if (negative && q != 0)
    text.prepend(u'-');
  return text;
}

QString BodyFloat4(double value)
{
  QString text = QString::number(value, 'f', 4);
  if (text == QLatin1String("-0.0000"))
    text.remove(0, 1);
  const qsizetype dot = text.indexOf(u'.');
  if (dot >= 0)
    text[dot] = FormatSettings().DecimalSeparator;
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
