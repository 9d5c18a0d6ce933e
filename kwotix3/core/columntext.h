#pragma once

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
QVariant ColumnValue(const QString &Table, const QString &Column, const QVariant &Value);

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
