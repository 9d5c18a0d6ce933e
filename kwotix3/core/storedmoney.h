#pragma once

#include "core/currency.h"

#include <QString>
#include <QVariant>

// An amount of a document's row (`dozaplaty`, `pozdozapl` and their second
// currency, NUMERIC(12,2)) read as the column holds it: to the grosz, half
// away from zero. One engine rounds what it is given, the other kept every
// decimal of older rows; every reader takes them by this rule, so that a
// fraction of a grosz left by payments of four decimals reads as 0.00
// everywhere. NULL reads as 0.
Currency StoredRowMoney(const QVariant &Stored);

// SQL: the row's amount Column is not 0 as StoredRowMoney reads it.
QString StoredRowNonZero(const QString &Column);
// SQL: a document still to be paid in either currency.
QString UnpaidRowCondition();
