#pragma once

#include "core/currency.h"

#include <QDate>
#include <QString>

// Value forms of the document body shared by the parties, the lines and the
// e-invoice records. Numbers are written with the decimal separator of the
// currency format in force and read with either "." or ",".

// One element on its own line appended to Body: the indent (four blanks for
// a child, two for an element of a document part), the tag, the value, the
// end tag, CR LF. The Esc forms escape the text for XML (&, <, >, ") on the
// way; the others write it as given.
void AppendChild(QString &Body, const char *name, QStringView value);
void AppendElem(QString &Body, const char *name, QStringView value);
void AppendEscChild(QString &Body, const char *name, const QString &value);
void AppendEscElem(QString &Body, const char *name, const QString &value);

// Money with a fixed number of decimals (2 or 4; fewer than 4 are rounded
// half away from zero, as the printed amounts are), no grouping.
QString BodyMoney(Currency value, int decimals = 4);
// A line's quantity as the document holds it: at most the six decimals an
// e-invoice's quantity takes (of the 15 significant digits a double keeps of
// what was entered), so that every amount is computed from what the body,
// the exports and the printout carry. Applied wherever a quantity enters a
// line.
double StoredQuantity(double value);
// A stored quantity as the body writes it: four decimals, or the five or
// six it holds.
QString BodyQuantity(double value);
// "yyyy-MM-dd"; an empty text for a date that is not set.
QString BodyDate(const QDate &date);

// A money value as the body holds it: digits with "." or ",", more than four
// decimals rounded half to even, also a floating-point form with an exponent.
// EConvertError for anything else or a value beyond the money range.
Currency BodyToMoney(const QString &text);
// A floating-point value (a quantity) in either separator; EConvertError for
// no number or one that is not finite.
double BodyToFloat(const QString &text);
// A date in the fixed year-month-day form; an empty text and the day 0 of the
// stored count (1899-12-30) give a date that is not set.
QDate BodyToDate(const QString &text);
