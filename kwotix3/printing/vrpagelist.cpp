/*
 * Turns what a user types into ranges of page numbers and answers which pages they cover. Parse
 * strips the blanks, splits at the commas and refuses the whole text at the first bad part, so a
 * list is either complete or not made at all. An empty list stands for all pages in Contains,
 * while Numbers gives nothing for it.
 */
#include "printing/vrpagelist.h"

#include "core/exception.h"

namespace {

QString Quoted(const QString &s)
{
  return QStringLiteral("„%1”").arg(s);
}

[[noreturn]] void Refuse(const QString &Text, const QString &Why)
{
  throw EConvertError(QStringLiteral("Niepoprawna lista stron %1: %2.").arg(Quoted(Text), Why));
}

// A page number: decimal digits only, from 1 up.
bool ReadNumber(const QString &s, int &n)
{
  // Nine digits at most keep the value within int: 999999999 fits, ten digits might not.
  if (s.isEmpty() || s.size() > 9)
    return false;
  for (QChar c : s)
    if (c < u'0' || c > u'9')
      return false;
  n = s.toInt();
  return n >= 1;
}

} // namespace

TvrPageList TvrPageList::Parse(const QString &Text)
{
  QString s;
  for (QChar c : Text)
    if (!c.isSpace())
      s += c;
  TvrPageList list;
  if (s.isEmpty())
    return list;
  const QStringList parts = s.split(u',');
  for (const QString &part : parts) {
    if (part.isEmpty())
      Refuse(Text, QStringLiteral("pusta pozycja między przecinkami"));
    // A leading minus leaves an empty first end, so "-3" fails in ReadNumber as "3-" does.
    const QStringList ends = part.split(u'-');
    TRange r;
    if (ends.size() == 1) {
      if (!ReadNumber(part, r.First))
        Refuse(Text, QStringLiteral("%1 nie jest numerem strony").arg(Quoted(part)));
      r.Last = r.First;
    } else if (ends.size() != 2 || !ReadNumber(ends[0], r.First) || !ReadNumber(ends[1], r.Last)) {
      Refuse(Text, QStringLiteral("%1 nie jest zakresem stron (np. 3-5)").arg(Quoted(part)));
    } else if (r.First > r.Last) {
      Refuse(Text, QStringLiteral("zakres %1 zaczyna się za swoim końcem").arg(Quoted(part)));
    }
    list.FRanges.append(r);
  }
  return list;
}

bool TvrPageList::Contains(int Page) const
{
  if (All())
    return true;
  for (const TRange &r : FRanges)
    if (Page >= r.First && Page <= r.Last)
      return true;
  return false;
}

QList<int> TvrPageList::Numbers(int UpTo) const
{
  QList<int> out;
  for (const TRange &r : FRanges)
    for (int n = r.First; n <= std::min(r.Last, UpTo); ++n)
      out.append(n);
  return out;
}
