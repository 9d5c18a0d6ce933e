/*
 * Decodes bytes of unknown encoding by trying a byte order mark, then ASCII, then UTF-8, and the
 * caller's code page last.
 */
#include "core/usertext.h"

#include <QStringDecoder>

namespace {

bool IsAscii(QByteArrayView Data)
{
  for (const char c : Data)
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  return true;
}

QString DecodeIn(QByteArrayView Data, const char *CodePage)
{
  QStringDecoder cp(CodePage, QStringDecoder::Flag::Stateless);
  // An unknown code page name falls back to Latin-1, which has a character for every byte.
  return cp.isValid() ? cp.decode(Data) : QString::fromLatin1(Data);
}

} // namespace

QString DecodeUserField(QByteArrayView Data, const char *CodePage)
{
  if (IsAscii(Data))
    return QString::fromLatin1(Data);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(Data);
  // Text in a one-byte code page is seldom valid UTF-8: a lone 0xB9 is a stray continuation byte,
  // so the code page is used.
  return utf8.hasError() ? DecodeIn(Data, CodePage) : text;
}

QString DecodeUserText(QByteArrayView Data, const char *CodePage)
{
  if (Data.startsWith("\xEF\xBB\xBF"))
    return QString::fromUtf8(Data.sliced(3));
  if (Data.startsWith("\xFF\xFE") || Data.startsWith("\xFE\xFF")) {
    QStringDecoder dec(Data.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                   : QStringDecoder::Utf16BE);
    return dec.decode(Data.sliced(2));
  }
  return DecodeUserField(Data, CodePage);
}
