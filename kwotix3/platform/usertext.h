#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// How the text of a file is read. A format that fixes its code page (the
// first generation's data files, a dBase table) is read in it, never guessed
// at; a file whose format leaves it open (a CSV a user brings, a language
// file) is read in one encoding chosen once for the whole file, never field
// by field: a few Polish letters of the Windows code page side by side ("ĘŻ"
// is 0xCA 0xAF) are valid UTF-8 on their own, the whole file hardly ever.

// Bytes in a single-byte code page (windows-1250 when the name is unknown).
QString DecodeInCodePage(QByteArrayView Data, const char *CodePage = "windows-1250");

// Text in a single-byte code page (windows-1250 when the name is unknown),
// as the system's own conversion writes it: a character the code page
// lacks becomes "?", one "?" for a character past U+FFFF.
QByteArray EncodeInCodePage(const QString &Text, const char *CodePage = "windows-1250");

enum class TUserTextEncoding { CodePage, Utf8, Utf8Bom, Utf16LE, Utf16BE };

// The choice for a whole file: a byte-order mark decides; without one, the
// whole content valid UTF-8 and not plain ASCII is UTF-8; anything else is
// the code page.
TUserTextEncoding UserTextEncoding(QByteArrayView Data);

// The whole file's text in that choice (a mark is dropped), CodePage being
// the single-byte code page the file falls back to.
QString DecodeUserText(QByteArrayView Data, const char *CodePage = "windows-1250");
