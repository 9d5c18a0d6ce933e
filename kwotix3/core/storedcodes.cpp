/*
 * Brings stored codes and dictionary texts to one comparable form and finds rows by that form.
 * Each form function starts from TrimBlank, and the lookups apply the same form to both the wanted
 * text and each row's value, so rows stored with stray blanks or other letter case still match.
 * Comparing happens here, not in SQL.
 */
#include "core/storedcodes.h"

#include "core/helpers.h"
#include "platform/dbdataset.h"
#include "platform/dbquery.h"

#include <functional>

namespace {

// The length of the character at At (two units for a pair).
qsizetype CharLength(const QString &Text, qsizetype At)
{
  // The bound is tested before the next unit is read; an unpaired surrogate counts as 1, so
  // TrimBlank's loops still advance.
  return Text[At].isHighSurrogate() && At + 1 < Text.size() && Text[At + 1].isLowSurrogate() ? 2
                                                                                             : 1;
}

} // namespace

QString TrimBlank(const QString &Text)
{
  qsizetype b = 0, e = Text.size();
  while (b < e) {
    const qsizetype n = CharLength(Text, b);
    if (!TextIsBlank(QStringView(Text).mid(b, n)))
      break;
    b += n;
  }
  while (e > b) {
    // Looks back for a pair only while two units remain after b, so the end never passes the
    // start; a text of blanks only gives an empty result.
    const qsizetype n =
        e - 1 > b && Text[e - 1].isLowSurrogate() && Text[e - 2].isHighSurrogate() ? 2 : 1;
    if (!TextIsBlank(QStringView(Text).mid(e - n, n)))
      break;
    e -= n;
  }
  return Text.mid(b, e - b);
}

QString CountryCodeForm(const QString &Text)
{
  return TrimBlank(Text).toUpper();
}

bool IsCountryCodeForm(const QString &Code)
{
  // The size test guards both indexes. Lower case fails ("pl" is false), so pass the text through
  // CountryCodeForm first.
  return Code.size() == 2 && Code[0] >= u'A' && Code[0] <= u'Z' && Code[1] >= u'A' &&
         Code[1] <= u'Z';
}

QString CurrencyCodeForm(const QString &Text)
{
  return TrimBlank(Text).toUpper();
}

QString DictTextForm(const QString &Text)
{
  return TrimBlank(Text);
}

bool SameDictText(const QString &A, const QString &B)
{
  return DictTextForm(A).compare(DictTextForm(B), Qt::CaseInsensitive) == 0;
}

qint64 StoredDictTextId(TDbConnection &c, const QString &Table, const QString &IdColumn,
                        const QString &Text)
{
  TDbQuery q(&c);
  q.SetSQL(QStringLiteral("select %1, tekst from %2 order by %1").arg(IdColumn, Table));
  // Ascending ids make the lowest one win when several rows match.
  for (q.Open(); !q.Eof(); q.Next())
    if (SameDictText(q.AsString(1), Text))
      return q.AsInteger(0);
  return -1;
}

namespace {

bool LocateBy(TDbDataset &D, const QString &Column,
              const std::function<bool(const QString &)> &Same)
{
  D.FetchAll();
  for (int i = 0; i < D.RecordCount(); ++i)
    if (Same(D.FieldAt(i, Column).toString())) {
      // Reached only on a match; otherwise MoveTo is not called.
      D.MoveTo(i);
      return true;
    }
  return false;
}

} // namespace

bool LocateDictText(TDbDataset &D, const QString &Column, const QString &Text)
{
  return LocateBy(D, Column, [&](const QString &v) { return SameDictText(v, Text); });
}

bool LocateCurrencyCode(TDbDataset &D, const QString &Column, const QString &Code)
{
  const QString code = CurrencyCodeForm(Code);
  return LocateBy(D, Column, [&](const QString &v) { return CurrencyCodeForm(v) == code; });
}

QString VatShortText(const QString &Text)
{
  return TrimBlank(Text);
}

QString DokNumberForm(const QString &Numer)
{
  return TrimBlank(Numer);
}

QString GtuCodeText(int Code)
{
  // Two is the least width: 5 gives "05", 12 stays "12".
  return Code >= 1 ? QStringLiteral("GTU_%1").arg(Code, 2, 10, QLatin1Char('0')) : QString();
}
