/*
 * Works out what is left to pay on a document from the amount due and the confirmed payments,
 * separately for its main currency and its second one, B. The small functions at the top are plain
 * arithmetic on a due and paid pair; ToRecord uses them to decide what payment a window's entries
 * call for. WriteRemainder brings the stored side together: it locks the document, sums the
 * payments and writes both remainders. It must run inside the caller's transaction, or its locks
 * would not last until the update.
 */
#include "docwindows/dokremainder.h"

#include "core/appdatamodule.h"
#include "core/columntext.h"
#include "core/exception.h"
#include "core/helpers.h"
#include "core/storedcodes.h"
#include "core/storedmoney.h"
#include "documents/doksprzedazy.h"
#include "docwindows/doklistrules.h"
#include "platform/dbconnection.h"
#include "platform/dbquery.h"

namespace dokremainder {

Currency Left(const TSettlement &S)
{
  // Negative when an invoice is overpaid: 100.00 due and 120.00 paid leave -20.00.
  return RoundMoney(S.Due - S.Paid);
}

bool PaidInFull(const TSettlement &S)
{
  // A document with nothing due does not count as paid in full, even though nothing is left.
  return S.Due != Currency() && Left(S) == Currency();
}

Currency Unrecorded(const TSettlement &S)
{
  // With 100.00 due and 120.00 paid the result is 0, not -20.00; with -50.00 due and -20.00 paid
  // it is -30.00, still to be given back.
  const Currency left = Left(S);
  // Still due in the direction of the amount due: a refund is given back,
  // an invoice paid.
  if ((S.Due > Currency() && left > Currency()) || (S.Due < Currency() && left < Currency()))
    return left;
  return Currency();
}

void TakePaid(TDokSprzedazy &Dok, bool B, const TSettlement &S)
{
  const bool all = PaidInFull(S);
  if (B) {
    Dok.SetZaplaconoCaloscB(all);
    if (!all)
      Dok.SetZaplaconoB(S.Paid);
  } else {
    Dok.SetZaplaconoCalosc(all);
    if (!all)
      Dok.SetZaplacono(S.Paid);
  }
}

TPaidFields PaidFields(TDokSprzedazy &Dok, bool B)
{
  if (B)
    return {Dok.ZaplaconoCaloscB(), Dok.StoredZaplaconoB(), Dok.ZaplaconoB()};
  return {Dok.ZaplaconoCalosc(), Dok.StoredZaplacono(), Dok.Zaplacono()};
}

Currency ToRecord(const TPaidFields &Shown, const TPaidFields &Window, const TSettlement &Now)
{
  // The typed amount counts as a change only while the paid-in-full mark is off in the window.
  // Typing 70.00 with 30.00 already recorded gives 40.00 to add.
  const bool acted = Window.All != Shown.All || (!Window.All && Window.Typed != Shown.Typed);
  if (acted)
    return Unrecorded({Window.All ? Now.Due : Window.Typed, Now.Paid});
  // An untouched paid-in-full mark covers a changed amount due: 100.00 paid and 120.00 now due
  // give 20.00. If the recorded payments have changed since they were shown, nothing is added.
  if (Window.All && Now.Paid == Shown.Paid)
    return Unrecorded(Now);
  return Currency();
}

TPaid ConfirmedPaid(TDbConnection &C, int DokId, const QString &Waluta, const QString &WalutaB)
{
  TPaid paid;
  TDbQuery pay(&C);
  // Locking reads: a snapshot taken before another user's payment was
  // committed would leave it out of the remainder.
  pay.SetSQL(QStringLiteral("select currency, amount, confirmed from payment where doc_id = :d") +
             doklist::ForUpdate(C));
  pay.Bind(QStringLiteral("d"), DokId);
  pay.Open();
  for (; !pay.Eof(); pay.Next()) {
    // Counts unconfirmed payments as well, though they add nothing to the sums.
    ++paid.Records;
    if (pay.IsNull(QStringLiteral("confirmed")))
      continue;
    const QString c = CurrencyCodeForm(pay.AsString(0));
    const Currency amount = TAppDataModule::ToCurrency(pay.Field(1));
    // The main currency is tested first, so a payment is never counted twice when both codes are
    // equal. One in neither currency is left out of both sums.
    if (c == CurrencyCodeForm(Waluta))
      paid.A += amount;
    else if (!WalutaB.isEmpty() && c == CurrencyCodeForm(WalutaB))
      paid.B += amount;
  }
  pay.Close();
  return paid;
}

void WriteRemainder(TDbConnection &C, int DokId, const TPaid *Own)
{
  TDbQuery row(&C);
  row.SetSQL(
      QStringLiteral(
          "select waluta, waluta_b, dozaplaty, dozaplaty_b from dokument where dok_id = :d") +
      doklist::ForUpdate(C));
  row.Bind(QStringLiteral("d"), DokId);
  row.Open();
  if (row.Eof())
    throw Exception(doklist::DeletedMeanwhile(DokId));
  const QString waluta = CurrencyCodeForm(row.AsString(0)),
                walutaB = CurrencyCodeForm(row.AsString(1));
  const QVariant due = row.Field(2), dueB = row.Field(3);
  row.Close();

  // Sums passed by the caller replace the reading of the payment rows.
  const TPaid paid = Own ? *Own : ConfirmedPaid(C, DokId, waluta, walutaB);
  // An empty amount due leaves its remainder null. A remainder of zero is written as zero for the
  // main currency but as null for B.
  QVariant left, leftB;
  if (!due.isNull())
    left = ColumnNumber(QStringLiteral("dokument"), QStringLiteral("pozdozapl"),
                        Left({StoredRowMoney(due), paid.A}));
  if (!dueB.isNull())
    if (const Currency l = Left({StoredRowMoney(dueB), paid.B}); l != Currency())
      leftB = ColumnNumber(QStringLiteral("dokument"), QStringLiteral("pozdozapl_b"), l);
  C.ExecSQL(
      QStringLiteral("update dokument set pozdozapl = :p, pozdozapl_b = :pb where dok_id = :d"),
      {{QStringLiteral("p"), left}, {QStringLiteral("pb"), leftB}, {QStringLiteral("d"), DokId}});
}

} // namespace dokremainder
