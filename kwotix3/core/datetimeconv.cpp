#include "core/datetimeconv.h"

#include "core/exception.h"
#include "platform/localdatetime.h"

#include <cmath>

namespace kwdt {

QDate EpochDate()
{
  return QDate(1899, 12, 30);
}

double FromQDate(const QDate &d)
{
  if (!d.isValid())
    return 0;
  return static_cast<double>(EpochDate().daysTo(d));
}

double FromQDateTime(const QDateTime &dt)
{
  // A local time the zone skips makes no valid date-time, but it keeps the
  // date and time it was made of.
  if (!dt.date().isValid() || !dt.time().isValid())
    return 0;
  const double day = FromQDate(dt.date());
  const double frac = dt.time().msecsSinceStartOfDay() / MSecsPerDay;
  // Negative days keep the time as a positive fraction "behind" the minus sign.
  return day >= 0 ? day + frac : day - frac;
}

QDateTime ToQDateTime(double days)
{
  if (!std::isfinite(days) || std::fabs(days) > 1e9)
    return {};
  const double whole = std::trunc(days);
  const double frac = std::fabs(days - whole);
  qint64 ms = std::llround(frac * MSecsPerDay);
  qint64 dayNum = static_cast<qint64>(whole);
  if (ms >= static_cast<qint64>(MSecsPerDay)) {
    // Rounding carried into the next day: the fraction runs forward also
    // before day 0, so -1.9999999999 is the end of 1899-12-29.
    ms -= static_cast<qint64>(MSecsPerDay);
    ++dayNum;
  }
  const QDate d = EpochDate().addDays(dayNum);
  if (!d.isValid())
    return {};
  return LocalDateTime(d, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

QDate ToQDate(double days)
{
  return ToQDateTime(days).date();
}

double Now()
{
  return FromQDateTime(QDateTime::currentDateTime());
}

double Today()
{
  return FromQDate(QDate::currentDate());
}

bool HasTime(double days)
{
  return std::isfinite(days) && days != std::trunc(days);
}

QString DateText(double days)
{
  return days == 0 ? QString() : ToQDate(days).toString(QStringLiteral("yyyy-MM-dd"));
}

QString DateTimeText(double days)
{
  return days == 0 ? QString() : ToQDateTime(days).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDate LastDocDate()
{
  return QDate(9999, 12, 31);
}

QDate DocDateAfter(const QDate &From, qint64 Days)
{
  if (!From.isValid() || From > LastDocDate() || Days > From.daysTo(LastDocDate()))
    return {};
  return From.addDays(Days);
}

QString DocDatePastText(const QString &Field)
{
  return QStringLiteral("Pole \"%1\": data wypadłaby po %2, ostatnim dniu, który dokument może "
                        "zapisać.")
      .arg(Field, LastDocDate().toString(QStringLiteral("yyyy-MM-dd")));
}

QDate DueDateAfter(const QDate &Wyst, qint64 Days)
{
  const QDate d = DocDateAfter(Wyst, Days);
  if (Wyst.isValid() && !d.isValid())
    throw Exception(DocDatePastText(QStringLiteral("Termin płatności")));
  return d;
}

} // namespace kwdt
