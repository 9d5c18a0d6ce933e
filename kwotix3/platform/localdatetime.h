#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

// A stored local date and time as a valid date-time: a time the zone skips
// (clocks moved forward, at midnight in some zones) is the first moment after
// the gap, as QDate::startOfDay gives for a skipped midnight; the date stays
// the one stored whenever the gap ends that day.
QDateTime LocalDateTime(const QDate &d, const QTime &t);
// A stored date-time text ("yyyy-MM-dd HH:mm:ss[.zzz]", with "T" too, or a
// date alone for its midnight) as LocalDateTime makes it; invalid when the
// text is none.
QDateTime ReadLocalDateTime(const QString &Text);
// T, or the other pass of its wall-clock time when the zone repeats it (the
// autumn hour): the latest pass not after Limit, else the earliest. A stored
// local time does not say which pass it was.
QDateTime LocalPassNotAfter(const QDateTime &T, const QDateTime &Limit);
