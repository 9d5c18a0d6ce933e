#pragma once

#include <QDate>
#include <QString>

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
