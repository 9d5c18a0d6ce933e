/*
 * Turns stored local dates and times into valid QDateTime values where the zone's clock skips or
 * repeats an hour.
 */
#include "platform/localdatetime.h"

#include <QString>

QDateTime LocalDateTime(const QDate &d, const QTime &t)
{
  QDateTime r(d, t);
  if (r.isValid() || !d.isValid() || !t.isValid())
    return r;
  if (t == QTime(0, 0))
    return d.startOfDay();
  // Gaps are whole quarter hours, none as long as a day.
  const QDateTime wall(d, t, Qt::UTC);
  // Steps the clock face in UTC, which has no gaps, and takes the first one the zone has: with
  // 02:00 to 03:00 skipped, 02:30 fails, 02:45 fails, 03:00 is returned.
  for (int k = 1; k <= 96; ++k) {
    const QDateTime next = wall.addSecs(qint64(k) * 900);
    r = QDateTime(next.date(), next.time());
    if (r.isValid())
      return r;
  }
  return r;
}

QDateTime ReadLocalDateTime(const QString &Text)
{
  QDateTime d = QDateTime::fromString(Text, Qt::ISODateWithMs);
  if (d.isValid())
    return d;
  const QDate day = QDate::fromString(Text.left(10), Qt::ISODate);
  if (!day.isValid())
    return {};
  if (Text.size() == 10)
    return LocalDateTime(day, QTime(0, 0));
  // A valid day took ten characters and the size is not 10, so index 10 exists.
  if (Text[10] != u' ' && Text[10] != u'T')
    return {};
  const QTime t = QTime::fromString(Text.mid(11), Qt::ISODateWithMs);
  return t.isValid() ? LocalDateTime(day, t) : QDateTime();
}

QDateTime LocalPassNotAfter(const QDateTime &T, const QDateTime &Limit)
{
  if (!T.isValid())
    return T;
  QDateTime best;
  QDateTime earliest = T;
  // Shift 0 always matches, so earliest is a real pass even when best stays invalid.
  for (qint64 shift : {-3600, 0, 3600}) {
    const QDateTime c = T.addSecs(shift);
    if (c.date() != T.date() || c.time() != T.time())
      continue;
    if (c < earliest)
      earliest = c;
    if (!(Limit < c) && (!best.isValid() || best < c))
      best = c;
  }
  return best.isValid() ? best : earliest;
}
