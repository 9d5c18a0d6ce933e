#include "core/storedmoney.h"

#include "core/appdatamodule.h"
#include "core/helpers.h"

Currency StoredRowMoney(const QVariant &Stored)
{
  return Stored.isNull() ? Currency() : RoundMoney(TAppDataModule::ToCurrency(Stored));
}

QString StoredRowNonZero(const QString &Column)
{
  return QStringLiteral("(round(%1, 2)<>0)").arg(Column);
}

QString UnpaidRowCondition()
{
  return u'(' + StoredRowNonZero(QStringLiteral("pozdozapl")) + QStringLiteral(" OR ") +
         StoredRowNonZero(QStringLiteral("pozdozapl_b")) + u')';
}
