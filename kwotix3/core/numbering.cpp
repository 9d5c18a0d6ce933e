/*
 * Builds document numbers from a prefix, a padded counter and a suffix, and keeps the counter of a
 * numbering scheme. CalcNumer picks the counter for a date without changing the scheme; Advance
 * takes the same answer and then records the month and the next counter. An invalid date means now
 * throughout, and the last issued month and year decide when counting restarts.
 */
#include "core/numbering.h"

#include "core/exception.h"

#include <QLocale>

namespace {

QDateTime OrNow(const QDateTime &d)
{
  return d.isValid() ? d : QDateTime::currentDateTime();
}

// Counts months on one line, so that year ends need no special case: December 2023 is 24288 and
// January 2024 is 24289.
int MonthIndex(int year, int month)
{
  return year * 12 + month;
}

} // namespace

QString FormatNumerText(const QString &s, const QDateTime &when)
{
  if (!s.contains(QLatin1Char('%')))
    return s;
  const QDate d = OrNow(when).date();
  QString out;
  out.reserve(s.size() + 8);
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] != QLatin1Char('%')) {
      out += s[i];
      continue;
    }
    // A "%" standing last gives a null character here, which falls to the default case and is
    // dropped.
    const QChar t = i + 1 < s.size() ? s[i + 1] : QChar();
    ++i;
    switch (t.unicode()) {
    case 'd':
      out += QString::number(d.day());
      break;
    case 'D':
      out += QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
      break;
    case 'm':
      out += QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'));
      break;
    case 'M':
      out += QLocale::system().monthName(d.month(), QLocale::ShortFormat).toUpper();
      break;
    case 'r':
      out += QStringLiteral("%1").arg(d.year() % 100, 2, 10, QLatin1Char('0'));
      break;
    case 'R':
      out += QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
      break;
    case 's':
      out += QLatin1Char(' ');
      break;
    default:
      break;
    }
  }
  return out;
}

QString FormatNumer(int Numer, int Size, const QString &Prefix, const QString &Sufix,
                    const QDateTime &d)
{
  // Padding never cuts: with Size 4, 7 becomes 0007 and 12345 stays whole.
  const int size = qBound(KMinNumerSize, Size, KMaxNumerSize);
  const QString counter = Numer < 0 ? QStringLiteral("???")
                                    : QStringLiteral("%1").arg(Numer, size, 10, QLatin1Char('0'));
  return FormatNumerText(Prefix, d) + counter + FormatNumerText(Sufix, d);
}

bool TNumerScheme::LastMonthExists() const
{
  return LastMonth && LastYear && *LastMonth >= -1 && *LastYear >= -1;
}

int TNumerScheme::LastMonthDifference(const QDateTime &when) const
{
  if (!LastMonthExists())
    throw Exception(QStringLiteral("Nie wystawiano jeszcze dokumentu w tej numeracji i nie można "
                                   "ustalić róznicy w miesiącach."));
  const QDate d = OrNow(when).date();
  return MonthIndex(d.year(), d.month()) - MonthIndex(*LastYear, *LastMonth);
}

bool TNumerScheme::UsePrevMonthNumber(const QDateTime &d) const
{
  // LastMonthExists must come before LastMonthDifference, which raises without a last month.
  return ResetMonth && LastMonthExists() && LastMonthDifference(d) == -1 && LastMonthNum &&
         *LastMonthNum > 0;
}

int TNumerScheme::CalcNumer(const QDateTime &when) const
{
  const QDateTime d = OrNow(when);
  const bool last = LastMonthExists();
  const int diff = last ? LastMonthDifference(d) : 0;
  if (UsePrevMonthNumber(d))
    return LastMonthNum ? *LastMonthNum : -1;
  if (ResetMonth && diff < -1)
    return -1;
  if (diff > 0 && last && ResetMonth)
    return 1;
  // A later month of the same year goes on counting; December 2023 followed by January 2024
  // restarts at 1.
  if (diff > 0 && last && ResetYear && QString::number(*LastYear) != d.date().toString(u"yyyy"))
    return 1;
  return Numer;
}

QString TNumerScheme::FormatNumer(const QDateTime &d) const
{
  return ::FormatNumer(CalcNumer(d), Size, Prefix, Sufix, d);
}

int TNumerScheme::Advance(const QDateTime &when)
{
  const QDateTime d = OrNow(when);
  // Taken before the fields change, since CalcNumer reads them.
  const int c = CalcNumer(d);
  if (UsePrevMonthNumber(d)) {
    if (c >= 0)
      LastMonthNum = c + 1;
    return c;
  }
  const int diff = LastMonthExists() ? LastMonthDifference(d) : 0;
  if (diff >= 0) {
    LastMonth = d.date().month();
    LastYear = d.date().year();
    // A second document of the same month keeps the previous month's
    // counter: clearing it would give that month the new month's counter,
    // a number already issued there.
    if (diff == 1)
      LastMonthNum = Numer;
    else if (diff > 1)
      LastMonthNum.reset();
  }
  // Must follow the step above, which saves the old Numer. With ResetMonth and March's counter at
  // 8, the first April document gets 1, LastMonthNum keeps 8 and Numer becomes 2.
  if (c >= 0)
    Numer = c + 1;
  return c;
}

QString TNumerScheme::ExampleText(const QDate &today) const
{
  const QDateTime d15 = QDate(today.year(), today.month(), 15).startOfDay();
  const QString t = FormatNumer(d15);
  // Thirty days before the 15th is the 13th to 16th of the previous month, whatever its length.
  const QDateTime p = d15.addDays(-30);
  if (UsePrevMonthNumber(p) && CalcNumer(p) >= 0) {
    const QString t2 = FormatNumer(p);
    if (t2 != t)
      return t + QStringLiteral(" lub ") + t2;
  }
  return t;
}
