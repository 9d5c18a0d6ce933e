#pragma once

#include <QByteArrayView>
#include <QString>

// Text of a file a user brings. A byte-order mark selects UTF-8 or UTF-16
// (the mark is dropped); text without one that is valid UTF-8 and not plain
// ASCII is UTF-8, as spreadsheets and editors here write by default; anything
// else is read in the given single-byte code page. Polish text in the Windows
// code page is never valid UTF-8 once it holds a Polish letter, so the older
// files still read as before.
QString DecodeUserText(QByteArrayView Data, const char *CodePage = "windows-1250");

// The same for one text field of a record whose file declares no code page.
// No mark is looked for: a field starts with whatever its first character is.
QString DecodeUserField(QByteArrayView Data, const char *CodePage = "windows-1250");
