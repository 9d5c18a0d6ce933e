#include "core/datetimeconv.h"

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
  if (!dt.isValid())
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
    // Rounding carried into the next day.
    ms -= static_cast<qint64>(MSecsPerDay);
    dayNum += days >= 0 ? 1 : -1;
  }
  const QDate d = EpochDate().addDays(dayNum);
  if (!d.isValid())
    return {};
  return QDateTime(d, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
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

} // namespace kwdt
