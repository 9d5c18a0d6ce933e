#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// How a date typed by a user is read, the same in every date field: the
// whole text at once, in the field's shown order of year, month and day
// ("yyyy-MM-dd" or "yyyy/MM/dd"), in the program's "yyyy-MM-dd" or the
// Polish "dd.MM.yyyy", with a
// four-digit year and one or two digits of month and day. Nothing is taken
// from the date shown before, so what was typed is what is read.

// Why a typed text is not the field's date.
enum class TDateFault {
  None,
  NotADate,   // not three numbers in a known order ("2027-01", "2025-03-04-12-03")
  NoSuchDay,  // three numbers, but no such day ("2026-02-30", "2026-13-01")
  OutOfRange, // a day before the field's first or after its last date
};

struct TFieldDate
{
  bool Read = false;
  QDate Date;
  TDateFault Fault = TDateFault::NotADate;
};

// Text read as a date for a field shown in DisplayFormat (only the order of
// its year, month and day sections and its separator count) and taking days
// from Min to Max (either not valid: no bound on that side).
TFieldDate ReadDateText(const QString &Text, const QString &DisplayFormat, const QDate &Min = {},
                        const QDate &Max = {});

// DisplayFormat written as a Polish user reads it: "yyyy-MM-dd" → "rrrr-mm-dd".
QString DateFormatHint(const QString &DisplayFormat);

// The refusal of a text that does not read, naming the field by Caption.
QString DateFaultText(const TFieldDate &Read, const QString &Text, const QString &Caption,
                      const QString &DisplayFormat, const QDate &Min = {}, const QDate &Max = {});

// How a time typed by a user is read: hours, minutes and optionally seconds
// separated by ":" ("10:30:15", "7:05", one or two digits of the hour, two
// of the minutes and seconds), the whole text at once.
enum class TTimeFault {
  None,
  NotATime,   // not that shape ("1030", "10:3", "10:30:15:00")
  NoSuchTime, // that shape, but no such time ("24:00", "10:60")
};

struct TFieldTime
{
  bool Read = false;
  QTime Time;
  TTimeFault Fault = TTimeFault::NotATime;
};
TFieldTime ReadTimeText(const QString &Text);

// The refusal of a time that does not read, naming the field by Caption.
QString TimeFaultText(const TFieldTime &Read, const QString &Text, const QString &Caption);
