/*
 * Builds the frame of a JPK tax file, the XML header and footer, and supplies the text, number and
 * date writers that the record builders share. TDokExportContext passes through nearly all of it,
 * carrying the form type and variant, the seller, the number format and the current indent, which
 * JPKIndent and JPKOutdent change in pairs as elements nest. MakeJPKHeader opens the root element
 * and leaves it open; records follow through JPKRecord or JPKAppendRecord, and MakeJPKFooter
 * closes it. Values are cleaned of characters XML refuses and escaped once, either by the element
 * writers or beforehand by JPKFreeText. The refusal functions and JPKDocDate compare the seller,
 * the period and the dates with each form's limits and give the user a Polish message.
 */
#include "einvoice/jpkframe.h"

#include "core/exception.h"
#include "core/helpers.h"
#include "core/vatcheck.h"
#include "shell/applog.h"
#include "shell/taxoffices.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

// The number writers below read only DecimalSeparator from these settings; the schemas' decimals
// take a dot whatever the user's locale.
TFormatSettings TDokExportContext::JPKNumberFormat()
{
  TFormatSettings fs;
  fs.DecimalSeparator = u'.';
  fs.ThousandSeparator = QChar();
  fs.CurrencyString.clear();
  fs.CurrencyFormat = 1; // "n"
  fs.NegCurrFormat = 5;  // "-n"
  return fs;
}

// The start of the period picks the JPK_V7 variant: a period from 2026-01-31 still gets 2, one
// from 2026-02-01 gets 3. An invalid date falls through to 1. JPK_FA has a single variant, so its
// date is not looked at.
int DokExportVariant(TDokExportFileType type, const QDate &fromDate)
{
  switch (type) {
  case TDokExportFileType::ftJPKFA:
    return 4;
  case TDokExportFileType::ftJPKV7M:
  case TDokExportFileType::ftJPKV7K:
    // The newest form has to be tested first, as a date in 2026 would pass the 2022 test as well.
    if (fromDate.isValid() && fromDate >= QDate(2026, 2, 1))
      return 3;
    if (fromDate.isValid() && fromDate >= QDate(2022, 1, 1))
      return 2;
    return 1;
  default:
    return 1;
  }
}

namespace {

bool IsV7(TDokExportFileType type)
{
  return type == TDokExportFileType::ftJPKV7M || type == TDokExportFileType::ftJPKV7K;
}

} // namespace

// The variant counts for JPK_V7 alone, and anything but 1 or 2 gets the address of the third. It
// must be the variant the header states, or the namespace and the form code would contradict each
// other.
QString JPKTargetNamespace(TDokExportFileType type, int variant)
{
  if (type == TDokExportFileType::ftJPKFA)
    return QStringLiteral("http://jpk.mf.gov.pl/wzor/2022/02/17/02171/");
  const bool monthly = type == TDokExportFileType::ftJPKV7M;
  switch (variant) {
  case 1:
    return monthly ? QStringLiteral("http://crd.gov.pl/wzor/2020/05/08/9393/")
                   : QStringLiteral("http://crd.gov.pl/wzor/2020/05/08/9394/");
  case 2:
    return monthly ? QStringLiteral("http://crd.gov.pl/wzor/2021/12/27/11148/")
                   : QStringLiteral("http://crd.gov.pl/wzor/2021/12/27/11149/");
  default:
    return monthly ? QStringLiteral("http://crd.gov.pl/wzor/2025/12/19/14090/")
                   : QStringLiteral("http://crd.gov.pl/wzor/2025/12/19/14089/");
  }
}

// Both JPK_V7 forms of one variant share their type definitions, so monthly and quarterly are not
// told apart here, unlike in JPKTargetNamespace.
QString JPKTypesNamespace(TDokExportFileType type, int variant)
{
  const QString base =
      QStringLiteral("http://crd.gov.pl/xml/schematy/dziedzinowe/mf/%1/eD/DefinicjeTypy/");
  if (type == TDokExportFileType::ftJPKFA)
    return base.arg(QStringLiteral("2018/08/24"));
  switch (variant) {
  case 1:
    return base.arg(QStringLiteral("2020/03/11"));
  case 2:
    return base.arg(QStringLiteral("2021/06/08"));
  default:
    return base.arg(QStringLiteral("2022/09/13"));
  }
}

void JPKIndent(TDokExportContext &ctx)
{
  ctx.Indent += QStringLiteral("  ");
}

// An outdent too many ends at an empty indent, so the level never goes below the root.
void JPKOutdent(TDokExportContext &ctx)
{
  if (ctx.Indent.size() < 3)
    ctx.Indent.clear();
  else
    ctx.Indent.chop(2);
}

// The text goes out as it is, so markup can be passed; a value inside it must be escaped by the
// caller.
QString JPKLine(const TDokExportContext &ctx, const QString &text)
{
  return ctx.Indent + text + QStringLiteral("\r\n");
}

// The deeper level holds for this one line; ctx comes back with the indent it had.
QString JPKLineNested(TDokExportContext &ctx, const QString &text)
{
  JPKIndent(ctx);
  QString line = JPKLine(ctx, text);
  JPKOutdent(ctx);
  return line;
}

namespace {

// Judges a single UTF-16 unit, so each half of a surrogate pair is refused here. A caller that
// wants to keep characters beyond U+FFFF has to recognise the pair first, as JPKText does.
bool XmlChar(char16_t c)
{
  return c >= 0x20 ? c < 0xD800 || (c >= 0xE000 && c < 0xFFFE)
                   : c == u'\t' || c == u'\n' || c == u'\r';
}

} // namespace

// Drops what XML 1.0 cannot hold, lone surrogates included, and cuts to maxLength characters; 0 or
// less means no limit. A surrogate pair counts as one character, as the schemas count lengths, and
// dropped characters do not count: a, U+0001, b, c cut to 2 gives "ab".
QString JPKText(const QString &text, int maxLength)
{
  QString out;
  qsizetype chars = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Tested before a character is taken, so the cut falls between characters and cannot split a
    // surrogate pair.
    if (maxLength > 0 && chars == maxLength)
      break;
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out += c;
      out += text[++i];
      ++chars;
    } else if (XmlChar(c.unicode())) {
      out += c;
      ++chars;
    }
  }
  return out;
}

bool JPKTextBlank(const QString &text)
{
  return TextIsBlank(text);
}

// Blankness is judged after the cleaning and the cut, so a text made up of control characters
// alone is refused like an empty one. The exception names the field, for the user to find it.
QString JPKRequiredText(const char *field, const QString &text, int maxLength)
{
  QString t = JPKText(text, maxLength);
  if (JPKTextBlank(t))
    throw Exception(QStringLiteral("Pole %1 nie może być puste.").arg(QLatin1String(field)));
  return t;
}

// Takes the raw value and escapes it; text from JPKFreeText would be escaped a second time here
// and belongs in JPKLine or in JPKAppendElement with escaped set.
QString JPKElement(const TDokExportContext &ctx, const QString &tag, const QString &value)
{
  return JPKLine(ctx, u'<' + tag + u'>' + EscapeXmlQuoted(JPKText(value)) + QStringLiteral("</") +
                          tag + u'>');
}

// Writes the same line as JPKElement straight into out, without temporary strings for the tag and
// the line. With escaped set the value is copied untouched, so it must already be cleaned and
// escaped.
void JPKAppendElement(QString &out, const TDokExportContext &ctx, QLatin1StringView tag,
                      const QString &value, bool escaped)
{
  // Most values are numbers, codes and dates that need no change, and this test spares them the
  // copy. Surrogates fail XmlChar, so a value with a valid pair goes the longer way, where JPKText
  // keeps the pair.
  const bool plain =
      escaped || std::none_of(value.begin(), value.end(), [](QChar c) {
        return c == u'&' || c == u'<' || c == u'>' || c == u'"' || !XmlChar(c.unicode());
      });
  // Kept as a named variable because v may refer to it until the value has been copied.
  const QString escapedValue = plain ? QString() : EscapeXmlQuoted(JPKText(value));
  const QString &v = plain ? value : escapedValue;
  // Written in place: a record is thousands of these.
  const qsizetype at = out.size();
  // The 7 are the characters around the tags and the value: <, >, <, /, > and the line end's two.
  // With an indent of 4, a tag of 7 and a value of 10 that is 4 + 14 + 10 + 7 = 35. It must match
  // what is put below exactly, since the copying checks no bounds.
  const qsizetype n = ctx.Indent.size() + 2 * tag.size() + v.size() + 7;
  // Growing to at least double keeps reallocations few; reserving just the next element's length
  // could copy the whole text for each one.
  if (out.capacity() < at + n)
    out.reserve(std::max(at + n, 2 * out.capacity()));
  out.resize(at + n);
  // Taken after the resize, which may move the buffer.
  QChar *p = out.data() + at;
  auto put = [&p](QStringView text) { p = std::copy(text.begin(), text.end(), p); };
  auto putTag = [&p, tag] {
    for (const char c : tag)
      *p++ = QLatin1Char(c);
  };
  put(ctx.Indent);
  *p++ = u'<';
  putTag();
  *p++ = u'>';
  put(v);
  *p++ = u'<';
  *p++ = u'/';
  putTag();
  *p++ = u'>';
  *p++ = u'\r';
  *p++ = u'\n';
}

namespace {

// Digits of a fixed-point magnitude with decimals places (trailing zeros
// dropped down to keep), written back to front into a small buffer.
QString FixedText(int64_t raw, int decimals, int keep, QChar sep)
{
  // Negated as unsigned, so that the lowest int64 value, which has no positive counterpart, does
  // not overflow.
  const uint64_t mag = raw < 0 ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
  uint64_t units = mag, frac = 0, scale = 1;
  for (int i = 0; i < decimals; ++i)
    scale *= 10;
  units = mag / scale;
  frac = mag % scale;
  // Large enough for the callers' 2 and 4 decimals: at most 19 digits, a separator and a sign.
  char16_t buf[32];
  int pos = 32;
  int digits = decimals;
  // With 4 decimals and keep 0, raw 125000 splits into 12 and 5000; three zeros go and "12.5" is
  // left. For 120000 all four go and the separator is not written either.
  while (digits > keep && frac % 10 == 0) {
    frac /= 10;
    --digits;
  }
  // Runs over the count of digits left, not until frac is 0, so zeros after the separator survive:
  // raw 10500 with 4 decimals leaves 5 in two digits, giving "1.05".
  for (int i = 0; i < digits; ++i) {
    buf[--pos] = char16_t(u'0' + frac % 10);
    frac /= 10;
  }
  if (digits > 0)
    buf[--pos] = sep.unicode();
  // Runs at least once, so an amount below one still has its leading 0.
  do {
    buf[--pos] = char16_t(u'0' + units % 10);
    units /= 10;
  } while (units);
  if (raw < 0)
    buf[--pos] = u'-';
  return QString(reinterpret_cast<const QChar *>(buf + pos), 32 - pos);
}

} // namespace

// Raw holds ten-thousandths, so the rounded amount divided by 100 is in hundredths: 12.3 is raw
// 123000, then 1230, written "12.30". Both decimals stay, zeros included.
QString JPKMoney(const TDokExportContext &ctx, Currency amount)
{
  // Rounded to 0.01, no grouping whatever the locale.
  return FixedText(RoundMoney(amount).Raw() / 100, 2, 2, ctx.NumberFormat.DecimalSeparator);
}

QString JPKGeneral(const TDokExportContext &ctx, double value)
{
  // Fixed notation always: the schemas' decimal type refuses an exponent.
  if (!std::isfinite(value))
    value = 0;
  // Six decimals put a point in the text every time, so the loop below stops there: "100.000000"
  // shrinks to "100." and then "100", without losing the zeros of the whole part.
  QString text = QString::number(value, 'f', 6);
  while (text.endsWith(u'0'))
    text.chop(1);
  if (text.endsWith(u'.'))
    text.chop(1);
  // A tiny negative value such as -0.0000001 rounds to "-0.000000" and would keep its sign once
  // the zeros are gone.
  if (text == QStringLiteral("-0"))
    text = QStringLiteral("0");
  // Fifteen significant digits at most, as the general form has.
  int digits = 0;
  // Zeros before the first other digit are not significant and are passed over, so 0.05 counts as
  // one digit.
  for (int i = 0; i < text.size(); ++i) {
    if (!text[i].isDigit())
      continue;
    if (digits == 0 && text[i] == u'0')
      continue;
    // The cut drops the sixteenth digit and those after it without rounding, and falls only after
    // the point: 11 whole digits leave room for 4 decimals. A longer whole part stays complete, as
    // cutting it would change the magnitude.
    if (++digits > 15 && text.indexOf(u'.') >= 0 && i > text.indexOf(u'.')) {
      text.truncate(i);
      break;
    }
  }
  // With 15 or more whole digits the cut falls right behind the point, which is then left at the
  // end.
  if (text.endsWith(u'.'))
    text.chop(1);
  // Comes last because the steps above look for a dot.
  return text.replace(u'.', ctx.NumberFormat.DecimalSeparator);
}

// Goes from the fixed point straight to text and not through double, so it has neither the
// rounding nor the digit limit of the other overload.
QString JPKGeneral(const TDokExportContext &ctx, Currency value)
{
  return DecimalText(value, ctx.NumberFormat.DecimalSeparator);
}

QString DecimalText(Currency value, QChar decimalSeparator)
{
  // Exact from the fixed point: four decimals at most.
  return FixedText(value.Raw(), 4, 0, decimalSeparator);
}

QString JPKRecord(TDokExportContext &ctx, const QString &tag,
                  const std::function<void(QString &)> &body)
{
  QString s;
  s.reserve(1024);
  JPKAppendRecord(s, ctx, tag, body);
  return s;
}

// Sets the indent one level deeper around body, which appends its elements to out itself. The
// closing tag is written here, so a body may return early, as the one for tns:Faktura does for an
// invoice that corrects nothing. The leading line break leaves an empty line before the record.
void JPKAppendRecord(QString &out, TDokExportContext &ctx, const QString &tag,
                     const std::function<void(QString &)> &body)
{
  out += QLatin1StringView("\r\n");
  out += ctx.Indent;
  out += u'<';
  out += tag;
  out += QLatin1StringView(">\r\n");
  JPKIndent(ctx);
  body(out);
  JPKOutdent(ctx);
  out += ctx.Indent;
  out += QLatin1StringView("</");
  out += tag;
  out += QLatin1StringView(">\r\n");
}

// With HeldLog set the entry is only stored, and reaches the log when Replay is called; otherwise
// it is written at once.
void JPKLog(const TDokExportContext &ctx, const QString &source, const QString &text)
{
  if (ctx.HeldLog)
    ctx.HeldLog->Add(source, text);
  else
    LogInfo(source, text, ctx.Log);
}

// All entries share one UTF-8 buffer, and only the ends of the source and of the text are noted;
// an entry begins where the one before it ends. Adding "ab" and "cde" first stores abcde with the
// ends 2 and 5, and the next source starts at 5.
void TJPKHeldLog::Add(const QString &source, const QString &text)
{
  AppendUtf8(FText, source);
  const qsizetype s = FText.size();
  AppendUtf8(FText, text);
  FEnds.push_back({s, FText.size()});
}

// Writes the entries from from up to, but not including, to, in the order they were added. Both
// must lie within the entries held, as the indexing is unchecked. The entries stay, so the same
// range can be replayed again.
void TJPKHeldLog::Replay(qsizetype from, qsizetype to, QIODevice *log) const
{
  for (qsizetype i = from; i < to; ++i) {
    const qsizetype start = i ? FEnds[size_t(i - 1)].Text : 0;
    const TEnds &e = FEnds[size_t(i)];
    LogInfo(QString::fromUtf8(FText.constData() + start, e.Source - start),
            QString::fromUtf8(FText.constData() + e.Source, e.Text - e.Source), log);
  }
}

QString JPKDate(const QDate &date)
{
  int y = 0, m = 0, d = 0;
  date.getDate(&y, &m, &d);
  // The digits below fit years of one to four places. An invalid date gives year 0, goes this way
  // too and comes back as an empty string.
  if (y < 1 || y > 9999)
    return date.toString(QStringLiteral("yyyy-MM-dd"));
  const char16_t text[10] = {char16_t(u'0' + y / 1000),
                             char16_t(u'0' + y / 100 % 10),
                             char16_t(u'0' + y / 10 % 10),
                             char16_t(u'0' + y % 10),
                             u'-',
                             char16_t(u'0' + m / 10),
                             char16_t(u'0' + m % 10),
                             u'-',
                             char16_t(u'0' + d / 10),
                             char16_t(u'0' + d % 10)};
  return QString(reinterpret_cast<const QChar *>(text), 10);
}

// The result is already escaped and must not be escaped again. The limit applies after the line
// breaks are replaced and before escaping: a longer replacement uses up the length, while an
// entity counts as the one character it stands for.
QString JPKFreeText(const TDokExportContext &ctx, const QString &text, int maxLength)
{
  // Only the line breaks are replaced; quotes are escaped as XML, not doubled.
  QString out;
  out.reserve(text.size());
  // Without a replacement set, each kind of break is written as CR LF.
  const QString repl = ctx.LineBreakRepl.isEmpty() ? QStringLiteral("\r\n") : ctx.LineBreakRepl;
  qsizetype from = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n')
      continue;
    out += QStringView(text).sliced(from, i - from);
    // Two different break characters in a row are one break, two equal ones are two: with "; " as
    // replacement, a CR LF b LF LF c becomes "a; b; ; c".
    if (i + 1 < text.size() && (text[i + 1] == u'\r' || text[i + 1] == u'\n') && text[i + 1] != c)
      ++i;
    out += repl;
    from = i + 1;
  }
  out += QStringView(text).sliced(from);
  return EscapeXmlQuoted(JPKText(out, maxLength));
}

QString MakeJPKHeader(TDokExportContext &ctx)
{
  // Starts at the margin, whatever level an earlier use of the context left behind.
  ctx.Indent.clear();
  const bool v7 = IsV7(ctx.FileType);
  const QString tns = JPKTargetNamespace(ctx.FileType, ctx.Variant);
  QString s = JPKLine(ctx, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
  s += JPKLine(ctx, QStringLiteral("<tns:JPK"));
  JPKIndent(ctx);
  s += JPKLine(ctx, QStringLiteral("xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""));
  s += JPKLine(ctx, QStringLiteral("xmlns:tns=\"%1\"").arg(tns));
  const QString etd =
      QStringLiteral("xmlns:etd=\"%1\"").arg(JPKTypesNamespace(ctx.FileType, ctx.Variant));
  // The root's start tag closes on its last attribute line, which differs: JPK_V7 adds a schema
  // location after the etd namespace, JPK_FA ends with that namespace.
  if (v7) {
    s += JPKLine(ctx, etd);
    s += JPKLine(ctx, QStringLiteral("xsi:schemaLocation=\"%1 %1schemat.xsd\">").arg(tns));
  } else {
    s += JPKLine(ctx, etd + u'>');
  }
  JPKOutdent(ctx);
  s += QStringLiteral("\r\n");
  s += JPKLine(ctx, QStringLiteral("<tns:Naglowek>"));
  s += MakeJPKNaglowek(ctx, ctx.FromDate, ctx.ToDate, ctx.Seller.SprzedUrzadSkarbowy);
  s += JPKLine(ctx, QStringLiteral("</tns:Naglowek>"));
  s += QStringLiteral("\r\n");
  s += JPKLine(ctx, v7 ? QStringLiteral("<tns:Podmiot1 rola=\"Podatnik\">")
                       : QStringLiteral("<tns:Podmiot1>"));
  s += MakeJPKPodmiot1(ctx);
  s += JPKLine(ctx, QStringLiteral("</tns:Podmiot1>"));
  return s;
}

// JPK_FA states the period as two dates, while JPK_V7 states the year and month in which it ends,
// so fromDate has no effect there.
QString MakeJPKNaglowek(TDokExportContext &ctx, const QDate &fromDate, const QDate &toDate,
                        int taxOffice)
{
  JPKIndent(ctx);
  // A creation time set in the context wins over the clock, so that the file states the time the
  // caller chose.
  const QDateTime now = ctx.CreatedAt.isValid() ? ctx.CreatedAt : QDateTime::currentDateTime();
  const QString created = now.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
  // Padded to the four digits of an office code: 202 becomes "0202".
  const QString office = QStringLiteral("%1").arg(taxOffice, 4, 10, QChar(u'0'));
  QString s;
  if (IsV7(ctx.FileType)) {
    const QString form = ctx.FileType == TDokExportFileType::ftJPKV7M ? QStringLiteral("JPK_V7M")
                                                                      : QStringLiteral("JPK_V7K");
    // Written as a line because JPKElement puts the tag text into the closing tag too and so
    // cannot take attributes.
    s += JPKLine(ctx,
                 QStringLiteral("<tns:KodFormularza kodSystemowy=\"%1 (%2)\" wersjaSchemy=\"%3\">"
                                "JPK_VAT</tns:KodFormularza>")
                     .arg(form)
                     .arg(ctx.Variant)
                     .arg(ctx.Variant == 1 ? QStringLiteral("1-2E") : QStringLiteral("1-0E")));
    s += JPKElement(ctx, QStringLiteral("tns:WariantFormularza"), QString::number(ctx.Variant));
    s += JPKElement(ctx, QStringLiteral("tns:DataWytworzeniaJPK"), created);
    s += JPKElement(ctx, QStringLiteral("tns:NazwaSystemu"),
                    ctx.SystemName + QStringLiteral(" wer. ") + ctx.SystemVersion);
    s += JPKLine(ctx, QStringLiteral("<tns:CelZlozenia poz=\"P_7\">1</tns:CelZlozenia>"));
    s += JPKElement(ctx, QStringLiteral("tns:KodUrzedu"), office);
    // The end date decides: a quarter ending 2026-03-31 is written as year 2026, month 3.
    s += JPKElement(ctx, QStringLiteral("tns:Rok"), QString::number(toDate.year()));
    s += JPKElement(ctx, QStringLiteral("tns:Miesiac"), QString::number(toDate.month()));
  } else {
    s += JPKLine(
        ctx, QStringLiteral("<tns:KodFormularza kodSystemowy=\"JPK_FA (%1)\" wersjaSchemy=\"1-0\">"
                            "JPK_FA</tns:KodFormularza>")
                 .arg(ctx.Variant));
    s += JPKElement(ctx, QStringLiteral("tns:WariantFormularza"), QString::number(ctx.Variant));
    s += JPKElement(ctx, QStringLiteral("tns:CelZlozenia"), QStringLiteral("1"));
    s += JPKElement(ctx, QStringLiteral("tns:DataWytworzeniaJPK"), created);
    s += JPKElement(ctx, QStringLiteral("tns:DataOd"), JPKDate(fromDate));
    s += JPKElement(ctx, QStringLiteral("tns:DataDo"), JPKDate(toDate));
    s += JPKElement(ctx, QStringLiteral("tns:KodUrzedu"), office);
  }
  JPKOutdent(ctx);
  return s;
}

// Collects all reasons instead of stopping at the first, so that the user can correct the settings
// in one go. An empty list means that nothing tested here is refused.
QStringList JPKSellerRefusals(const TJPKSeller &seller, TDokExportFileType type)
{
  QStringList why;
  if (const QString office = TaxOfficeOutsideJPK(seller.SprzedUrzadSkarbowy); !office.isEmpty())
    why << office + QStringLiteral(" Wybierz urząd skarbowy firmy w Ustawieniach programu: karta "
                                   "Sprzedawca, Szczegółowe, pole „Urząd skarbowy”.");
  // The schemas' TNrNIP: ten digits, not starting with 0, no 00 after the first.
  static const QRegularExpression nip(QStringLiteral("^[1-9]((\\d[1-9])|([1-9]\\d))\\d{7}$"));
  // The prefix is removed as MakeJPKPodmiot1 removes it, so the number tested is the one the file
  // will hold; the message quotes it as entered.
  const QString number = StripVatCountryPrefix(seller.SprzedNIP);
  if (!seller.SprzedNIP.isEmpty() && !nip.match(number).hasMatch())
    why << QStringLiteral("NIP sprzedawcy „%1” nie jest polskim numerem NIP (dziesięć cyfr), a "
                          "tylko taki przyjmuje plik JPK. Popraw go w Ustawieniach programu: "
                          "karta Sprzedawca, Dane podstawowe, pole „Numer VAT / NIP”.")
               .arg(seller.SprzedNIP);
  // The JPK_V7 header holds no address, so its lengths do not matter there.
  if (type != TDokExportFileType::ftJPKFA)
    return why;
  // The address of JPK_FA's header, with the schema's lengths (after its
  // collapsing of blanks).
  const struct
  {
    const char *Caption;
    // Refers to the seller's own strings, which outlive this table, so nothing is copied.
    const QString &Value;
    int Max;
  } parts[] = {{"Województwo", seller.SprzedWojewodztwo, 36},
               {"Powiat", seller.SprzedPowiat, 36},
               {"Gmina", seller.SprzedGmina, 36},
               {"Ulica", seller.SprzedUlica, 65},
               {"Numer domu", seller.SprzedNrDomu, 9},
               {"Numer lokalu", seller.SprzedNrLokalu, 10},
               {"Miejscowość", seller.SprzedMiejscowosc, 56},
               {"Kod pocztowy", seller.SprzedKodPocztowy, 8}};
  for (const auto &p : parts) {
    const qsizetype n = p.Value.simplified().size();
    if (n > p.Max)
      why << QStringLiteral("Pole „%1” ma %2 znaków, a plik JPK przyjmuje najwyżej %3. Popraw je "
                            "w Ustawieniach programu: karta Sprzedawca, Szczegółowe.")
                 .arg(QString::fromUtf8(p.Caption))
                 .arg(n)
                 .arg(p.Max);
  }
  return why;
}

QString JPKFormName(TDokExportFileType type, int variant)
{
  const QString form = type == TDokExportFileType::ftJPKFA    ? QStringLiteral("JPK_FA")
                       : type == TDokExportFileType::ftJPKV7M ? QStringLiteral("JPK_V7M")
                                                              : QStringLiteral("JPK_V7K");
  return QStringLiteral("%1 (%2)").arg(form).arg(variant);
}

// Limits that a form does not have keep their defaults. JPKCreatedRefusal depends on this: it
// takes an invalid CreatedFirst as no limit on the creation time.
TJPKBounds JPKBounds(TDokExportFileType type, int variant)
{
  TJPKBounds b;
  // Issue and sale dates: the forms' own type (from 2006, JPK_FA and the
  // first JPK_V7 to 2030-01-01) on the date type of the definitions each
  // imports (to 2050 and 2100 for the later JPK_V7).
  b.DocFirst = QDate(2006, 1, 1);
  if (type == TDokExportFileType::ftJPKFA) {
    b.DocLast = QDate(2030, 1, 1);
    b.PeriodFirst = QDate(2016, 7, 1);
    b.PeriodLast = QDate(2030, 1, 1);
    return b;
  }
  if (!IsV7(type))
    return b;
  // The year of the register, and its creation time (in UTC there).
  const struct
  {
    QDate DocLast;
    int YearFirst, YearLast;
    QDate CreatedFirst, CreatedLast;
  } v7[] = {
      {QDate(2030, 1, 1), 2020, 2030, QDate(2020, 7, 1), QDate(2030, 12, 31)},
      {QDate(2050, 12, 31), 2022, 2050, QDate(2022, 1, 1), QDate(2050, 12, 31)},
      {QDate(2100, 12, 31), 2026, 2090, QDate(2026, 2, 1), QDate(2050, 12, 31)},
  };
  // Row 0 is variant 1; a number outside 1 to 3 takes the nearest row instead of reading past the
  // table.
  const auto &v = v7[std::clamp(variant, 1, 3) - 1];
  b.DocLast = v.DocLast;
  b.YearFirst = v.YearFirst;
  b.YearLast = v.YearLast;
  b.CreatedFirst = QDateTime(v.CreatedFirst, QTime(0, 0), Qt::UTC);
  // The last day counts up to its final second.
  b.CreatedLast = QDateTime(v.CreatedLast, QTime(23, 59, 59), Qt::UTC);
  return b;
}

// Gives the date's text or throws, so a record with a date the form refuses is not finished. Both
// limits are inclusive: JPK_FA takes 2030-01-01 and refuses 2030-01-02.
QString JPKDocDate(const char *field, const char *caption, const QDate &date,
                   TDokExportFileType type, int variant)
{
  const TJPKBounds b = JPKBounds(type, variant);
  if (date.isValid() && date >= b.DocFirst && date <= b.DocLast)
    return JPKDate(date);
  const QString what =
      QStringLiteral("Pole %1 (%2)").arg(QLatin1String(field), QString::fromUtf8(caption));
  const QString range =
      QStringLiteral("plik %1 przyjmuje daty od %2 do %3")
          .arg(JPKFormName(type, variant), JPKDate(b.DocFirst), JPKDate(b.DocLast));
  // Reported apart from a date out of range, as there is no date to quote.
  if (!date.isValid())
    throw Exception(what + QStringLiteral(" nie zawiera daty, a ") + range + u'.');
  throw Exception(what + QStringLiteral(" zawiera datę %1, a ").arg(JPKDate(date)) + range +
                  QStringLiteral(". Popraw datę w dokumencie."));
}

// An empty string means the period is accepted. Each form is tested on what its header states:
// JPK_FA on both dates, JPK_V7 on the year of the end date alone.
QString JPKPeriodRefusal(TDokExportFileType type, int variant, const QDate &fromDate,
                         const QDate &toDate)
{
  const TJPKBounds b = JPKBounds(type, variant);
  if (type == TDokExportFileType::ftJPKFA) {
    if (fromDate >= b.PeriodFirst && toDate <= b.PeriodLast)
      return QString();
    return QStringLiteral("Plik JPK_FA przyjmuje daty od %1 do %2, a okres trwa od %3 do %4.")
        .arg(JPKDate(b.PeriodFirst), JPKDate(b.PeriodLast), JPKDate(fromDate), JPKDate(toDate));
  }
  if (!IsV7(type))
    return QString();
  if (toDate.year() >= b.YearFirst && toDate.year() <= b.YearLast)
    return QString();
  return QStringLiteral("Plik %1 przyjmuje lata od %2 do %3, a okres kończy się w roku %4.")
      .arg(JPKFormName(type, variant))
      .arg(b.YearFirst)
      .arg(b.YearLast)
      .arg(toDate.year());
}

// An empty string means the time is accepted. The local clock reading is relabelled as UTC without
// converting it, since the file carries that same reading with no zone.
QString JPKCreatedRefusal(TDokExportFileType type, int variant, const QDateTime &created)
{
  const TJPKBounds b = JPKBounds(type, variant);
  if (!b.CreatedFirst.isValid())
    return QString();
  // The file states local time without a zone, which the schema compares
  // with its bounds in UTC only when they are more than 14 hours apart.
  const QDateTime local(created.date(), created.time(), Qt::UTC);
  // In seconds. For variant 3 the first moment accepted is thus 14:00 on 2026-02-01, not midnight,
  // and the last is 09:59:59 on 2050-12-31.
  constexpr qint64 margin = 14 * 3600;
  if (local >= b.CreatedFirst.addSecs(margin) && local <= b.CreatedLast.addSecs(-margin))
    return QString();
  return QStringLiteral("Plik %1 można utworzyć od %2 do %3 (data wytworzenia pliku), a dziś "
                        "jest %4.")
      .arg(JPKFormName(type, variant), JPKDate(b.CreatedFirst.addSecs(margin).date()),
           JPKDate(b.CreatedLast.addSecs(-margin).date()), JPKDate(created.date()));
}

// Writes the inside of tns:Podmiot1, whose own tags come from MakeJPKHeader. The name and tax
// number are escaped up front and therefore go through JPKLine; the other values are raw and go
// through JPKElement. Each indent is undone before the return, so the closing tag lines up with
// the opening one.
QString MakeJPKPodmiot1(TDokExportContext &ctx)
{
  const TJPKSeller &p = ctx.Seller;
  const QString name = JPKFreeText(ctx, p.SprzedNazwa, 240);
  const QString nip = EscapeXmlQuoted(StripVatCountryPrefix(p.SprzedNIP));
  QString s;
  JPKIndent(ctx);
  if (IsV7(ctx.FileType)) {
    s += JPKLine(ctx, QStringLiteral("<tns:OsobaNiefizyczna>"));
    JPKIndent(ctx);
    s += JPKLine(ctx, QStringLiteral("<tns:NIP>") + nip + QStringLiteral("</tns:NIP>"));
    s += JPKLine(ctx,
                 QStringLiteral("<tns:PelnaNazwa>") + name + QStringLiteral("</tns:PelnaNazwa>"));
    s += JPKElement(ctx, QStringLiteral("tns:Email"), QString::fromLatin1(JPKPlaceholderEmail));
    JPKOutdent(ctx);
    s += JPKLine(ctx, QStringLiteral("</tns:OsobaNiefizyczna>"));
  } else {
    s += JPKLine(ctx, QStringLiteral("<tns:IdentyfikatorPodmiotu>"));
    JPKIndent(ctx);
    s += JPKLine(ctx, QStringLiteral("<tns:NIP>") + nip + QStringLiteral("</tns:NIP>"));
    s += JPKLine(ctx,
                 QStringLiteral("<tns:PelnaNazwa>") + name + QStringLiteral("</tns:PelnaNazwa>"));
    JPKOutdent(ctx);
    s += JPKLine(ctx, QStringLiteral("</tns:IdentyfikatorPodmiotu>"));
    s += JPKLine(ctx, QStringLiteral("<tns:AdresPodmiotu>"));
    JPKIndent(ctx);
    s += JPKElement(ctx, QStringLiteral("etd:KodKraju"), p.SprzedKodKraju);
    s += JPKElement(ctx, QStringLiteral("etd:Wojewodztwo"), p.SprzedWojewodztwo);
    s += JPKElement(ctx, QStringLiteral("etd:Powiat"), p.SprzedPowiat);
    s += JPKElement(ctx, QStringLiteral("etd:Gmina"), p.SprzedGmina);
    // Street and flat number are left out when empty; the other parts of the address are written
    // even without a value.
    if (!p.SprzedUlica.isEmpty())
      s += JPKElement(ctx, QStringLiteral("etd:Ulica"), p.SprzedUlica);
    s += JPKElement(ctx, QStringLiteral("etd:NrDomu"), p.SprzedNrDomu);
    if (!p.SprzedNrLokalu.isEmpty())
      s += JPKElement(ctx, QStringLiteral("etd:NrLokalu"), p.SprzedNrLokalu);
    s += JPKElement(ctx, QStringLiteral("etd:Miejscowosc"), p.SprzedMiejscowosc);
    s += JPKElement(ctx, QStringLiteral("etd:KodPocztowy"), p.SprzedKodPocztowy);
    JPKOutdent(ctx);
    s += JPKLine(ctx, QStringLiteral("</tns:AdresPodmiotu>"));
  }
  JPKOutdent(ctx);
  return s;
}

// Clears the indent so that the root's closing tag stands at the margin like its opening one.
QString MakeJPKFooter(TDokExportContext &ctx)
{
  ctx.Indent.clear();
  return QStringLiteral("\r\n") + JPKLine(ctx, QStringLiteral("</tns:JPK>"));
}
