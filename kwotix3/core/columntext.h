#pragma once

#include "core/currency.h"
#include "core/helpers.h"

#include <QString>
#include <QVariant>

// How a column of the application's tables is read back, for ColumnText:
// a CHAR(n) column (codes of currencies and languages) is read trimmed, as
// MariaDB returns it without its blanks, so both engines keep the same; a
// password is never altered; every other text keeps its blanks and inner
// line breaks and loses only what XML cannot hold, as the body's setters do.
TColumnTextKind ColumnTextKind(const QString &Table, const QString &Column);

// Text for Table.Column cleaned by its kind; a value that is no text (a
// number, a date, bytes, a null) is returned as it is.
QString ColumnText(const QString &Table, const QString &Column, const QString &Text);
// The value as written into Table.Column and kept as the row's: a text by
// ColumnText; a number given as text (with ".") to a numeric column is the
// number it reads as, of the type the engines read that column back with,
// so a row kept after its write shows what is stored; anything else, or a
// text that reads as no number, as it is.
QVariant ColumnValue(const QString &Table, const QString &Column, const QVariant &Value);
// A number written from a field into a numeric column, of the type that
// column is read back with: an integer column's whole number; a decimal or
// float column's double (exact for the 15 significant digits a double
// keeps; beyond them the exact text the column reads back). Other columns
// get the number's text.
QVariant ColumnNumber(const QString &Table, const QString &Column, Currency Value);

// Whether Text, as Table.Column stores it, shows nothing (TextIsBlank): a
// required field holding only what the cleaning drops (controls, U+FFFE)
// or what prints blank (U+3000, U+200B) counts as not filled in.
bool ColumnTextIsBlank(const QString &Table, const QString &Column, const QString &Text);

// Whether Typed is what a text field shows of Stored: a text box gives a
// CR LF line break back as LF, and shows a NULL as an empty text.
bool ShowsStoredText(const QVariant &Stored, const QString &Typed);

// What a field that showed Stored writes for Typed: Stored itself (a NULL,
// its CR LF line breaks) while the user left the text as shown, else Typed.
QVariant KeptText(const QVariant &Stored, const QString &Typed);
QString KeptText(const QString &Stored, const QString &Typed);
