#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Date tokens of prefixes and suffixes replaced for d (invalid: now): %d day,
// %D day with 2 digits, %m month, %M the locale's short month name in upper
// case, %r 2-digit and %R 4-digit year, %s a blank; "%" with any other
// character (or standing last) is removed with it.
QString FormatNumerText(const QString &s, const QDateTime &d = QDateTime());
// What a numbering's counter and field width take as typed; a stored value
// outside is shown and kept by the windows, and a width past them is
// formatted at the nearest bound.
constexpr int KMinNumerCounter = 1, KMaxNumerCounter = 1000000000;
constexpr int KMinNumerSize = 1, KMaxNumerSize = 10;

// Prefix, counter padded to Size digits (1..10; "???" below 0), suffix.
QString FormatNumer(int Numer, int Size, const QString &Prefix, const QString &Sufix,
                    const QDateTime &d = QDateTime());

// One numbering scheme (a row of numer) and its rules.
struct TNumerScheme
{
  qint64 NumId = 0;
  QString Symbol;
  QString Opis;
  int DokTyp = 0;
  QString Prefix;
  int Numer = 1;
  int Size = 4;
  QString Sufix;
  bool ResetMonth = false;
  bool ResetYear = false;
  std::optional<int> LastMonth;
  std::optional<int> LastYear;
  std::optional<int> LastMonthNum;

  bool LastMonthExists() const;
  // Raises when no document was numbered in the scheme yet.
  int LastMonthDifference(const QDateTime &d) const;
  bool UsePrevMonthNumber(const QDateTime &d) const;
  // The counter a document dated d gets; -1 when d cannot be numbered.
  int CalcNumer(const QDateTime &d = QDateTime()) const;
  QString FormatNumer(const QDateTime &d = QDateTime()) const;
  // Numbers a document issued on d: returns its counter and moves the
  // scheme on as issuing does.
  int Advance(const QDateTime &d);
  // The sample text of the schemes window: the number of the 15th of the
  // current month, with " lub " and the previous month's one when that
  // month still counts on its own.
  QString ExampleText(const QDate &today = QDate::currentDate()) const;
};
