#pragma once

#include "platform/dbconnection.h"

#include <QDate>
#include <QString>
#include <QStringList>

// The filter of the documents table: the entries of its combo boxes, the
// issue-date range of a period or a year, and the list's statement. Every
// value enters the statement as a bound parameter.
class TDokListFilter
{
public:
  enum TPeriod { pAll, pLast7, pLast30, pThisMonth, pPrevMonth, pThisQuarter, pPrevQuarter };
  enum TKind { kAll, kInvoices, kAdvances, kProForma, kOther };
  enum TBuyer { bAll, bBuyer, bUnpaid, bUnpaidBuyer };

  static QStringList SortItems();
  static QStringList KindItems();
  static QStringList BuyerItems();
  static QStringList PeriodItems();
  // "<Wszystkie>", then the current year down to 2004.
  static QStringList YearItems(const QDate &Today);
  // "Poprzedni miesiąc" in the first week of a month, else "Bieżący miesiąc".
  static int DefaultPeriod(const QDate &Today);

  int Sort = 0;
  int Kind = kAll;
  int Buyer = bAll;
  int Period = pAll;
  int Year = 0;
  int KontrID = -1;
  // Rows left out whatever the rest says (the advances a stored settlement
  // already deducts, when advances are chosen for a settlement).
  QList<int> ExceptIds;
  QDate Today = QDate::currentDate();

  // The issue-date range; a null start means no date condition.
  QDate Start, End;
  void ComputeRange();
  // The user's choice of a period resets the year and the other way round.
  void PeriodChosen(int P);
  void YearChosen(int Y);
  // The year shown at a year index (0: none).
  int YearAt(int Y) const;

  QString SQL() const;
  TDbParams Params() const;
  static QString OrderBy(int Sort);
};
