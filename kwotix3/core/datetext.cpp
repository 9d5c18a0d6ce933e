/*
 * Turns dates and times typed as text into values, and words the Polish refusal for a text that
 * does not read. A date goes through ReadDateText, which tries up to three shapes of section order
 * and separator and then tests the result against the field's bounds. ReadTimeText does the same
 * job for times in one fixed shape. Both hand back a result whose Fault says what went wrong, and
 * DateFaultText and TimeFaultText expect that result together with the text it was read from.
 */
#include "core/datetext.h"

#include <QStringList>

#include <array>

namespace {

// The order of a format's sections ('y', 'M', 'd') and its separator.
struct TDateShape
{
  std::array<QChar, 3> Order;
  QChar Separator;
};

// Falls back to y-M-d with '-' unless the format has three different sections and a separator.
// "yyyy/MM/dd" gives y, M, d and '/'; "yyyy-MM" gives the fallback.
TDateShape ShapeOf(const QString &Format)
{
  TDateShape s{{u'y', u'M', u'd'}, u'-'};
  std::array<QChar, 3> order{};
  int n = 0;
  QChar separator;
  for (qsizetype i = 0; i < Format.size(); ++i) {
    const QChar c = Format[i];
    if (c == u'y' || c == u'M' || c == u'd') {
      // A run of one letter counts as a single section, so "yyyy" adds y once.
      if (n == 0 || order[n - 1] != c) {
        if (n == 3)
          return s; // a section twice: not a plain date format
        order[n++] = c;
      }
    } else if (separator.isNull()) {
      separator = c;
    }
  }
  if (n == 3 && !separator.isNull() && order[0] != order[1] && order[1] != order[2] &&
      order[0] != order[2])
    s = {order, separator};
  return s;
}

// Compares with '0' to '9' because QChar's own digit test also accepts digits of other scripts. An
// empty part is no number.
bool AsciiDigits(const QString &t)
{
  for (QChar c : t)
    if (c < u'0' || c > u'9')
      return false;
  return !t.isEmpty();
}

// Text in Shape: nullopt-like Fault NotADate when its form differs.
TFieldDate ReadShape(const QString &Text, const TDateShape &Shape)
{
  TFieldDate r;
  const QStringList parts = Text.split(Shape.Separator);
  if (parts.size() != 3)
    return r;
  int y = 0, m = 0, d = 0;
  for (int i = 0; i < 3; ++i) {
    const QString &p = parts[i];
    const bool year = Shape.Order[i] == u'y';
    if (!AsciiDigits(p) || (year ? p.size() != 4 : p.size() > 2))
      return r;
    (year ? y : Shape.Order[i] == u'M' ? m : d) = p.toInt();
  }
  // QDate checks month lengths and leap years, so 2026-02-30 has the right form but fails here as
  // NoSuchDay.
  const QDate date(y, m, d);
  if (!date.isValid()) {
    r.Fault = TDateFault::NoSuchDay;
    return r;
  }
  r.Read = true;
  r.Date = date;
  r.Fault = TDateFault::None;
  return r;
}

} // namespace

TFieldDate ReadDateText(const QString &Text, const QString &DisplayFormat, const QDate &Min,
                        const QDate &Max)
{
  const QString t = Text.trimmed();
  // The other shapes are tried only while the fault is NotADate. "2026-02-30" matches a shape, so
  // it stays NoSuchDay instead of being overwritten by a later attempt.
  TFieldDate r = ReadShape(t, ShapeOf(DisplayFormat));
  // The program's own form and the Polish one, whatever the field shows.
  for (const TDateShape &s :
       {TDateShape{{u'y', u'M', u'd'}, u'-'}, TDateShape{{u'd', u'M', u'y'}, u'.'}})
    if (r.Fault == TDateFault::NotADate)
      r = ReadShape(t, s);
  // Date keeps the day that was read even when it is refused; callers must look at Read.
  if (r.Read && ((Min.isValid() && r.Date < Min) || (Max.isValid() && r.Date > Max))) {
    r.Read = false;
    r.Fault = TDateFault::OutOfRange;
  }
  return r;
}

QString DateFormatHint(const QString &DisplayFormat)
{
  QString h = DisplayFormat;
  h.replace(u'y', u'r');
  h.replace(u'M', u'm');
  return h;
}

QString DateFaultText(const TFieldDate &Read, const QString &Text, const QString &Caption,
                      const QString &DisplayFormat, const QDate &Min, const QDate &Max)
{
  switch (Read.Fault) {
  case TDateFault::NoSuchDay:
    return QStringLiteral("W polu \"%1\" wpisano dzień, którego nie ma w kalendarzu: %2.")
        .arg(Caption, Text.trimmed());
  case TDateFault::OutOfRange:
    if (!Max.isValid())
      return QStringLiteral("Data w polu \"%1\" nie może być wcześniejsza niż %2.")
          .arg(Caption, Min.toString(DisplayFormat));
    if (!Min.isValid())
      return QStringLiteral("Data w polu \"%1\" nie może być późniejsza niż %2.")
          .arg(Caption, Max.toString(DisplayFormat));
    return QStringLiteral("Data w polu \"%1\" musi być między %2 a %3.")
        .arg(Caption, Min.toString(DisplayFormat), Max.toString(DisplayFormat));
  default:
    break;
  }
  // A "dd.MM.yyyy" field already hints "dd.mm.rrrr", so the Polish form is not named twice;
  // "yyyy-MM-dd" gives "rrrr-mm-dd lub dd.mm.rrrr".
  const QString hint = DateFormatHint(DisplayFormat);
  const QString polish = QStringLiteral("dd.mm.rrrr");
  return QStringLiteral("W polu \"%1\" wpisz datę w postaci %2.")
      .arg(Caption, hint == polish ? hint : hint + QStringLiteral(" lub ") + polish);
}

TFieldTime ReadTimeText(const QString &Text)
{
  TFieldTime r;
  const QStringList parts = Text.trimmed().split(u':');
  if (parts.size() < 2 || parts.size() > 3)
    return r;
  int v[3] = {0, 0, 0};
  // Only the first part may have one digit: "7:05" gives 7, 5 and the preset 0 for seconds.
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString &p = parts[i];
    if (p.isEmpty() || p.size() > 2 || (i > 0 && p.size() != 2))
      return r;
    for (QChar c : p)
      if (c < u'0' || c > u'9')
        return r;
    v[i] = p.toInt();
  }
  if (v[0] > 23 || v[1] > 59 || v[2] > 59) {
    r.Fault = TTimeFault::NoSuchTime;
    return r;
  }
  r.Read = true;
  r.Time = QTime(v[0], v[1], v[2]);
  r.Fault = TTimeFault::None;
  return r;
}

QString TimeFaultText(const TFieldTime &Read, const QString &Text, const QString &Caption)
{
  if (Read.Fault == TTimeFault::NoSuchTime)
    return QStringLiteral("W polu \"%1\" wpisano godzinę, której nie ma: %2.")
        .arg(Caption, Text.trimmed());
  return QStringLiteral("W polu \"%1\" wpisz godzinę w postaci gg:mm:ss lub gg:mm.").arg(Caption);
}
