#pragma once

// Names that hold every Polish letter, upper and lower case, beside every
// other one, with their bytes in the Windows code page taken from the code
// page's own table (not from an encoder), for files built as the older
// programs wrote them.
#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace kwtest {

struct PolishLetter
{
  char16_t Letter;
  unsigned char Cp1250;
};

inline constexpr PolishLetter KPolishLetters[] = {
    {u'Ą', 0xA5}, {u'Ć', 0xC6}, {u'Ę', 0xCA}, {u'Ł', 0xA3}, {u'Ń', 0xD1}, {u'Ó', 0xD3},
    {u'Ś', 0x8C}, {u'Ź', 0x8F}, {u'Ż', 0xAF}, {u'ą', 0xB9}, {u'ć', 0xE6}, {u'ę', 0xEA},
    {u'ł', 0xB3}, {u'ń', 0xF1}, {u'ó', 0xF3}, {u'ś', 0x9C}, {u'ź', 0x9F}, {u'ż', 0xBF}};

struct PolishName
{
  QString Text;
  QByteArray Cp1250;
};

// The Windows-1250 bytes of a text of ASCII and Polish letters.
inline QByteArray PolishCp1250(const QString &Text)
{
  QByteArray b;
  for (const QChar c : Text) {
    if (c.unicode() < 0x80) {
      b += char(c.unicode());
      continue;
    }
    bool found = false;
    for (const PolishLetter &l : KPolishLetters)
      if (l.Letter == c.unicode()) {
        b += char(l.Cp1250);
        found = true;
      }
    EXPECT_TRUE(found) << "not a Polish letter: " << int(c.unicode());
  }
  return b;
}

// Each letter followed by each other letter, the pair at the start, inside
// and at the end of a name; a running number keeps the names apart in any
// letter case. Then words whose Polish letters, read byte by byte, make
// valid UTF-8: two in a row ("CIĘŻAR" holds 0xCA 0xAF), three and four.
inline std::vector<PolishName> PolishPairNames()
{
  std::vector<PolishName> names;
  const auto add = [&names](const QString &t) { names.push_back({t, PolishCp1250(t)}); };
  int n = 0;
  for (const PolishLetter &a : KPolishLetters)
    for (const PolishLetter &b : KPolishLetters) {
      if (a.Letter == b.Letter)
        continue;
      const QString pair = QString(QChar(a.Letter)) + QChar(b.Letter);
      const QString num = QString::number(n++).rightJustified(3, u'0');
      add(pair + u' ' + num);
      add(u'X' + pair + QStringLiteral("X ") + num);
      add(num + u' ' + pair);
    }
  for (const char *w : {"CIĘŻAR S.A.", "TRANSPORT CIĘŻAROWY", "KSIĘŻYC", "XęŻŻ 1", "XńŻŻŻ 2",
                        "Zażółć gęślą jaźń", "GĘŚLĄ JAŹŃ, ZAŻÓŁĆ"})
    add(QString::fromUtf8(w));
  return names;
}

} // namespace kwtest
