#include "core/storedmoney.h"

#include "core/appdatamodule.h"
#include "core/helpers.h"

Currency StoredRowMoney(const QVariant &Stored)
{
  return Stored.isNull() ? Currency() : RoundMoney(TAppDataModule::ToCurrency(Stored));
}

QString StoredRowNonZero(const QString &Column)
{
  // Two ranges rather than round(): the amount's index still serves them.
  return QStringLiteral("(%1 <= -0.005 OR %1 >= 0.005)").arg(Column);
}

QString UnpaidRowCondition()
{
  return u'(' + StoredRowNonZero(QStringLiteral("pozdozapl")) + QStringLiteral(" OR ") +
         StoredRowNonZero(QStringLiteral("pozdozapl_b")) + u')';
}
