#pragma once

#include "core/currency.h"
#include "core/exception.h"
#include "core/formatsettings.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>

class QIODevice;

// Contractor-country filter of document exports.
enum class TDokExportKontrCountry { kcAll, kcSame, kcDifferent, kcPoland, kcOnlyEU, kcOutsideEU };

// ---- Money and numbers ---------------------------------------------------

// To 0.01, half away from zero: 0.005 -> 0.01, -0.005 -> -0.01, 0.0049 -> 0.
Currency RoundMoney(Currency amount);
// The exact fraction num / den of raw amounts (ten-thousandths) to 0.01, half
// away from zero, in one step: nothing is rounded to four decimals first, as
// the law rounds once. den must not be 0; a result out of range throws.
Currency RoundMoneyFrac(Int128 num, Int128 den);
// a × b (an amount times a rate) to 0.01 from the exact product.
Currency RoundMoneyMul(Currency a, Currency b);
// A VAT rate (0.23 = 23 %) limited to 0 ... 1; rate codes below 0 give 0.
Currency ClampVatRate(Currency rate);
// Amount in the current currency format: 2 decimals with twoDecimals, else 4,
// 3 or 2 so that no trailing zero remains beyond the second; the symbol only
// with withCurrency; an empty text for 0 with emptyIfZero. Trimmed.
QString FormatAmount(Currency amount, bool twoDecimals, bool withCurrency, bool emptyIfZero);
// The same with the given settings instead of the process-wide ones.
QString FormatAmountFS(const TFormatSettings &fs, Currency amount, bool twoDecimals,
                       bool withCurrency, bool emptyIfZero);
// A number written with "." read under the current decimal separator (either
// "." or "," is accepted); EConvertError when it is no number.
double StrToFloatDot(const QString &text);
// Floating point in the general format: up to 15 significant digits, fixed
// notation unless the value needs more than 15 integer digits or is below
// 0.0001 in magnitude ("1E20", "1E-5"),
// the given decimal separator.
QString FloatToStrGeneral(double value, QChar decimalSeparator);
inline QString FloatToStrGeneral(double value)
{
  return FloatToStrGeneral(value, FormatSettings().DecimalSeparator);
}
// A stored number that is no money, as it is shown: every decimal it holds
// of the 15 significant digits a double keeps (binary noise past them is no
// digit of what was stored: 0.1 + 0.2 shows "0.3"), never an exponent, no
// grouping, the given decimal separator.
QString StoredNumberText(double value, QChar decimalSeparator);
// A quantity as printouts and captions write it: its own decimals up to the
// six a line keeps, two at least, grouped in the current format ("12,345",
// "1 000,00", "1,33333").
QString QuantityText(double quantity);
// Polish tax number: optional "PL", blanks, "-" and "/" ignored, ten digits
// with a matching check digit.
bool IsValidNIP(const QString &text);

// ---- Dates in the fixed year-month-day format ------------------------------

// "2024-03-15", also "24-3-15" (two-digit year within 50 years of today) and
// "3-15" (current year). EConvertError for anything else.
QDate StrToDateFixed(const QString &text);
std::optional<QDate> TryStrToDateFixed(const QString &text);
QString DateToStrFixed(const QDate &date); // "yyyy-MM-dd"

// ---- Texts -----------------------------------------------------------------

// Removes characters with codes 0 to 32 at both ends.
QString TrimText(const QString &text);
// Appends the text as UTF-8 without a copy of its own: for buffers that
// hold many lines one after the other.
void AppendUtf8(QByteArray &out, QStringView text);
// Whether the text shows nothing where it is printed: empty, or only white
// space (Unicode's White_Space, U+3000 and U+00A0 included), controls and
// characters that draw nothing (Unicode's default-ignorable code points:
// zero-width space and joiners, direction marks, the word joiner, U+FEFF...).
// What a required field is checked by.
bool TextIsBlank(QStringView text);
// yes/true/on/tak/prawda/1 and no/false/off/nie/fałsz/0/"" (trimmed, any case);
// EConvertError for anything else.
bool TextToBool(const QString &text);
// style 0 "1"/"0", 1 "yes"/"no", 2 "true"/"false", 3 "on"/"off".
QString BoolToText(bool flag, int style = 0);
inline QString IfThenText(bool flag, const QString &a, const QString &b)
{
  return flag ? a : b;
}
QString LeftChars(const QString &text, int n);
// Control characters become blanks, runs of blanks one blank, trimmed.
QString CollapseSpaces(const QString &text);
// CollapseSpaces, then cut at a blank in the second half (or to n - 1
// characters) with "..." when longer than n.
QString ShortenText(const QString &text, int n);
QString StripQuotes(const QString &text);
// Appends text, after "\r\n" (asLine) or ". " when target is not empty.
void AppendSentence(QString &target, const QString &text, bool asLine);
// Polish letters folded, lower case, only 0-9 and a-z kept.
QString StripToAlphanumeric(const QString &text);
// Polish letters to their ASCII base letters; also the ISO-8859-2 spellings of
// them as they appear when such text was read as Windows-1250.
QString FoldPolishLetters(const QString &text);
QString EscapeXmlQuoted(const QString &text);
// XML 1.0's Char: tab, line feed, carriage return, U+0020 to U+D7FF, U+E000
// to U+FFFD and the planes above.
bool IsXmlChar(char32_t c);
// The text without what XML 1.0 cannot hold (other control characters,
// U+FFFE, U+FFFF, half a surrogate pair): a document's texts end in its
// XML body. The same text when it holds none.
QString XmlCharsOnly(const QString &text);
// How a column or setting written from user text is read back.
enum class TColumnTextKind {
  Line,  // read trimmed (codes, KSeF references, one-line settings)
  Memo,  // read as stored: blanks and inner line breaks count
  Exact, // a password, a secret or a file path: never altered
};
// User text for a column or setting beside a document's body: only what the
// body can hold (XmlCharsOnly, as the body's setters keep), and for a Line
// also trimmed as its reader trims, so the column and the body read back the
// same. An Exact text is returned as it is.
QString ColumnText(const QString &text, TColumnTextKind kind = TColumnTextKind::Line);
// "//" -> "/", "/s" -> ";", "/n" -> LF CR; any other "/" stays.
QString UnescapeSlash(const QString &text);
// "&&" -> "&", "&" + two hex digits -> that character; other "&" stay.
QString DecodeAmpHex(const QString &text);
// One CSV field; empty separator ";", empty replacement "\r\n" for line breaks;
// what XML cannot hold (XmlCharsOnly) is left out.
QString CsvField(const QString &value, const QString &separator, const QString &lineBreak,
                 bool quoteIfNeeded);
// "/", "\" and "|" -> "-"; control characters, blanks and "*+,:;<=>?[] -> "_";
// runs of "_" become one.
QString SafeFileName(const QString &text);
// A file name the user chose for a file of the type Exts[0] (extensions
// without the dot): kept when it ends with one of Exts (any case); else,
// with ReplaceOther, an extension of its own (a letter, then at least one
// letter or digit, after the last dot) replaced by Exts[0]; any other name kept
// whole with "." and Exts[0] behind it: the dots of a number or a version
// are no extension ("Oferta v1.2" -> "Oferta v1.2.pdf").
QString WithFileExtension(const QString &Name, const QStringList &Exts, bool ReplaceOther = false);
// The path with the path delimiter "/" appended unless it ends in one.
QString AddBackslash(const QString &path);
// "#RRGGBB" of a colour value with red in its lowest byte.
QString ColorToHex(uint32_t colour);
// "1023 B", "1 KB", "1 MB" (integer division).
QString FileSizeText(int64_t n);
// Upper-case hex pairs separated by blanks, of the first count bytes.
QString HexBytes(const QByteArray &bytes, int count);
inline QString HexBytes(const QByteArray &bytes)
{
  return HexBytes(bytes, int(bytes.size()));
}
// The text's UTF-16LE code units, nothing else (no length, no BOM).
void WriteStringToStream(QIODevice &stream, const QString &text);
bool IsYearAfter2010();
