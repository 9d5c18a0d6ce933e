/*
 * Converts file bytes to text and text back to single-byte code page bytes. DecodeUserText asks
 * UserTextEncoding for one encoding for the whole input and falls back to DecodeInCodePage.
 * EncodeInCodePage builds its reverse table with that same function, so both directions agree on
 * the code page, including the fallback for an unknown name.
 */
#include "platform/usertext.h"

#include <QHash>

#include <QStringDecoder>

namespace {

bool IsPlainAscii(QByteArrayView Data)
{
  for (const char c : Data)
    if (static_cast<unsigned char>(c) > 0x7F)
      return false;
  return true;
}

bool IsValidUtf8(QByteArrayView Data)
{
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoding runs when its result is taken.
  const QString text = utf8.decode(Data);
  return !utf8.hasError();
}

} // namespace

QString DecodeInCodePage(QByteArrayView Data, const char *CodePage)
{
  QStringDecoder cp(CodePage, QStringDecoder::Flag::Stateless);
  if (!cp.isValid())
    cp = QStringDecoder("windows-1250", QStringDecoder::Flag::Stateless);
  return cp.isValid() ? cp.decode(Data) : QString::fromLatin1(Data);
}

QByteArray EncodeInCodePage(const QString &Text, const char *CodePage)
{
  // The code page's own bytes, read back: what it can hold and how.
  char all[256];
  for (int b = 0; b < 256; ++b)
    all[b] = char(b);
  const QString decoded = DecodeInCodePage(QByteArrayView(all, 256), CodePage);
  QHash<char16_t, char> bytes;
  // The table is built only if each byte gave exactly one character, as the index is the byte.
  // Counting down lets the lowest byte win when two decode alike, since insert replaces.
  if (decoded.size() == 256)
    for (int b = 255; b >= 0; --b)
      if (decoded[b] != QChar::ReplacementCharacter)
        bytes.insert(decoded[b].unicode(), char(b));
  QByteArray out;
  out.reserve(Text.size());
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const QChar ch = Text[i];
    // Skipping the low half while ch keeps the high one gives a surrogate pair a single "?".
    if (ch.isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate())
      ++i;
    const auto it = bytes.constFind(ch.unicode());
    out += it == bytes.cend() || ch.isSurrogate() ? '?' : *it;
  }
  return out;
}

TUserTextEncoding UserTextEncoding(QByteArrayView Data)
{
  if (Data.startsWith("\xEF\xBB\xBF"))
    return TUserTextEncoding::Utf8Bom;
  if (Data.startsWith("\xFF\xFE"))
    return TUserTextEncoding::Utf16LE;
  if (Data.startsWith("\xFE\xFF"))
    return TUserTextEncoding::Utf16BE;
  return !IsPlainAscii(Data) && IsValidUtf8(Data) ? TUserTextEncoding::Utf8
                                                  : TUserTextEncoding::CodePage;
}

QString DecodeUserText(QByteArrayView Data, const char *CodePage)
{
  switch (UserTextEncoding(Data)) {
  case TUserTextEncoding::Utf8Bom:
    // The matched mark guarantees the three bytes that sliced needs.
    return QString::fromUtf8(Data.sliced(3));
  case TUserTextEncoding::Utf16LE:
    return QStringDecoder(QStringDecoder::Utf16LE).decode(Data.sliced(2));
  case TUserTextEncoding::Utf16BE:
    return QStringDecoder(QStringDecoder::Utf16BE).decode(Data.sliced(2));
  case TUserTextEncoding::Utf8:
    return QString::fromUtf8(Data);
  case TUserTextEncoding::CodePage:
    break;
  }
  return DecodeInCodePage(Data, CodePage);
}
