// How the text of a file a user brings is read: one choice for the whole
// file, never a guess per field.
#include "platform/usertext.h"
#include "support/polishnames.h"

#include <gtest/gtest.h>

namespace {

using E = TUserTextEncoding;

TEST(UserText, OneEncodingIsChosenForTheWholeFile)
{
  // Windows-1250: "CIĘŻAR" holds 0xCA 0xAF, valid UTF-8 by itself; "żółta"
  // does not pair up.
  const QByteArray ciezar = kwtest::PolishCp1250("CIĘŻAR;");
  const QByteArray zolta = kwtest::PolishCp1250("żółta\n");
  const struct
  {
    const char *What;
    QByteArray Bytes;
    E Chosen;
    const char *Text;
  } cases[] = {
      {"empty", "", E::CodePage, ""},
      {"plain ASCII", "Symbol;Nazwa\n", E::CodePage, "Symbol;Nazwa\n"},
      {"ASCII up to its last code", "a\x7F", E::CodePage, "a\x7F"},
      {"UTF-8", "\xC5\x81\xC3\xB3\x64\xC5\xBA", E::Utf8, "Łódź"},
      {"UTF-8 with a mark", "\xEF\xBB\xBF\xC5\x81", E::Utf8Bom, "Ł"},
      {"UTF-16 LE with a mark", QByteArray("\xFF\xFE\x41\x01", 4), E::Utf16LE, "Ł"},
      {"UTF-16 BE with a mark", QByteArray("\xFE\xFF\x01\x41", 4), E::Utf16BE, "Ł"},
      {"Windows-1250", zolta, E::CodePage, "żółta\n"},
      // Per field the first would be read as UTF-8 ("CIʯAR").
      {"Windows-1250 whose first field pairs into UTF-8", ciezar + zolta, E::CodePage,
       "CIĘŻAR;żółta\n"},
      {"Windows-1250 whose last field pairs into UTF-8", zolta + ciezar, E::CodePage,
       "żółta\nCIĘŻAR;"},
      {"UTF-8 but for its last byte",
       "\xC3\xB3"
       "d\xC5",
       E::CodePage, "ĂłdĹ"},
      {"the euro sign of Windows-1250", "\x80", E::CodePage, "€"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(UserTextEncoding(c.Bytes), c.Chosen) << c.What;
    EXPECT_EQ(DecodeUserText(c.Bytes), QString::fromUtf8(c.Text)) << c.What;
  }
}

// A format that fixes its code page is read in it, whatever the bytes.
TEST(UserText, AFixedCodePageIsNeverGuessed)
{
  EXPECT_EQ(DecodeInCodePage("\xCA\xAF"), QString::fromUtf8("ĘŻ"));
  EXPECT_EQ(DecodeInCodePage("\xC5\x82"), QString::fromUtf8("Ĺ‚"));
  EXPECT_EQ(DecodeInCodePage("\x88\xA2", "IBM852"), QString::fromUtf8("łó"));
  EXPECT_EQ(DecodeInCodePage("\xCA\xAF", "no-such-code-page"), QString::fromUtf8("ĘŻ"));
}

// Text written in the code page as the system's own conversion writes it.
TEST(UserText, TextIsWrittenInTheCodePageWithAQuestionMarkForWhatItLacks)
{
  const struct
  {
    QString Text;
    QByteArray Bytes;
  } cases[] = {
      {QStringLiteral("Zażółć gęślą jaźń"),
       QByteArray("Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1")},
      {QStringLiteral("ŁÓDŹ €"), QByteArray("\xA3\xD3"
                                            "D\x8F \x80")},
      {QStringLiteral("a\r\nb"), QByteArray("a\r\nb")},
      {QStringLiteral("Ж и ✓"), QByteArray("? ? ?")},
      {QString::fromUtf8("x\xF0\x9F\x98\x80y"), QByteArray("x?y")},
      {QString(), QByteArray()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    EXPECT_EQ(EncodeInCodePage(c.Text), c.Bytes);
    EXPECT_EQ(EncodeInCodePage(c.Text, "windows-1250"), c.Bytes);
  }
  EXPECT_EQ(EncodeInCodePage(QStringLiteral("Ą"), "IBM852"), QByteArray("\xA4"));
}

} // namespace
