#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Date-times stored as a double: days since 1899-12-30, the time of day as the
// fraction. Before that day the whole part counts back while the fraction
// still runs forward (-1.25 is 1899-12-29 06:00), as the stored form has it.
// Times are local, with no zone attached.

namespace kwdt {

constexpr double MSecsPerDay = 86400000.0;

// The day 0 of the count.
QDate EpochDate();

double FromQDateTime(const QDateTime &dt);
double FromQDate(const QDate &d);
// An invalid QDateTime for NaN, infinities and days outside QDate's range.
QDateTime ToQDateTime(double days);
QDate ToQDate(double days);

// The present moment in the count.
double Now();
// Today at midnight.
double Today();

// As shown to the user, "yyyy-MM-dd" and "yyyy-MM-dd HH:mm:ss": empty for 0
// (no date was given, as the records store it) and for what is no date.
QString DateText(double days);
QString DateTimeText(double days);

// Whether the value carries a time of day (its fraction is not zero).
bool HasTime(double days);

// The last day a document can hold: its body writes and reads four-digit
// years, and the date columns end there.
QDate LastDocDate();
// From + Days when that is a day a document can hold, else an invalid date.
QDate DocDateAfter(const QDate &From, qint64 Days);
// The refusal of a date that would fall past LastDocDate, naming the field.
QString DocDatePastText(const QString &Field);
// The due date Days after an issue date; an Exception naming "Termin
// płatności" when it falls past LastDocDate.
QDate DueDateAfter(const QDate &Wyst, qint64 Days);

} // namespace kwdt
