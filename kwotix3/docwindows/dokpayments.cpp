/*
 * Adds, confirms and deletes the payments of one stored document and keeps the amount left to pay
 * in its `dokument` row in step with them. Each change goes through InTransaction, which locks the
 * document's row, runs the change and its Recompute as one unit, and sends the change notice
 * afterwards. Because the recomputation reads the payment rows back, it has to come last in the
 * work. InsertPaymentRow stands apart: it only writes the row, so its caller provides the
 * transaction and the recomputation.
 */
#include "docwindows/dokpayments.h"

#include "core/appdatamodule.h"
#include "core/columnbounds.h"
#include "core/columntext.h"
#include "core/exception.h"
#include "core/storedcodes.h"
#include "docwindows/doklistrules.h"
#include "docwindows/dokremainder.h"
#include "docwindows/dokstore.h"
#include "platform/dbconnection.h"
#include "platform/dblockretry.h"
#include "platform/dbquery.h"

void InsertPaymentRow(TDbConnection &C, const TPaymentRow &R)
{
  // One validity test decides both columns, so confirmed and confirmed_by are either both filled
  // or both null.
  const bool confirmed = R.Confirmed.isValid();
  C.ExecSQL(QStringLiteral("insert into payment (paymenttype_id, user_id, doc_id, order_id, "
                           "kontr_id, added, amount, currency, confirmed, confirmed_by, comments) "
                           "values (:f, :u, :d, null, :k, :a, :m, :c, :cf, :cb, :o)"),
            {{QStringLiteral("f"), R.Forma},
             {QStringLiteral("u"), R.UserId},
             {QStringLiteral("d"), R.DokId},
             {QStringLiteral("k"), R.KontrId},
             {QStringLiteral("a"), R.Added},
             {QStringLiteral("m"),
              ColumnNumber(QStringLiteral("payment"), QStringLiteral("amount"), R.Amount)},
             {QStringLiteral("c"), R.Waluta},
             {QStringLiteral("cf"), confirmed ? QVariant(R.Confirmed) : QVariant()},
             {QStringLiteral("cb"), confirmed ? QVariant(R.UserId) : QVariant()},
             {QStringLiteral("o"), R.Comments}});
}

TDokPayments::TDokPayments(TDbConnection &Connection, int UserId)
    : FConnection(Connection), FUserId(UserId)
{
}

void TDokPayments::InTransaction(int DokId, const std::function<void()> &Work)
{
  // The callable may be run again after a lock conflict, so Work must start afresh each time and
  // leave nothing behind outside the database.
  RunRetryingTransaction(FConnection, [&] {
    // The document's row first, in every change of its payments: two users
    // paying at once wait for each other here instead of locking each
    // other's payment rows in turn.
    if (!FConnection
             .ExecSQLScalar(QStringLiteral("select dok_id from dokument where dok_id = :d") +
                                doklist::ForUpdate(FConnection),
                            {{QStringLiteral("d"), DokId}})
             .isValid())
      throw Exception(doklist::DeletedMeanwhile(DokId));
    Work();
  });
  // Reached only when the transaction went through; an exception from Work skips the notice.
  TDokChanges::Notify();
}

int TDokPayments::PaymentFormId(const QString &FormText)
{
  // An id above zero is used as found. Otherwise the callback adds the form, and without a
  // callback the result is 0, which Add turns into an exception.
  const qint64 id = StoredDictTextId(FConnection, QStringLiteral("formaplatn"),
                                     QStringLiteral("forma_id"), FormText);
  if (id > 0)
    return static_cast<int>(id);
  return AddPaymentForm ? AddPaymentForm(FormText) : 0;
}

void TDokPayments::Add(int DokId, const TPayment &P)
{
  // Checked before the transaction, so an amount the column cannot hold fails without locking
  // anything.
  CheckColumnBounds(QStringLiteral("payment"), QStringLiteral("amount"),
                    ColumnNumber(QStringLiteral("payment"), QStringLiteral("amount"), P.Amount),
                    QStringLiteral("Kwota"));
  InTransaction(DokId, [&] {
    const int forma = PaymentFormId(P.FormText);
    if (forma < 1)
      throw Exception(QStringLiteral("Nie udało się zapisać w bazie danych rodzaju płatności."));
    const QVariant kontr =
        FConnection.ExecSQLScalar(QStringLiteral("select kontr_id from dokument where dok_id = :d"),
                                  {{QStringLiteral("d"), DokId}});
    InsertPaymentRow(FConnection, {forma, FUserId, DokId, kontr, P.Added.startOfDay(), P.Amount,
                                   P.Currency, P.Confirmed ? Now() : QDateTime(), P.Comments});
    // Must follow the insert: the new row counts towards the remainder if it is confirmed.
    Recompute(DokId);
  });
}

void TDokPayments::Confirm(int DokId, int PaymId)
{
  InTransaction(DokId, [&] {
    // Matching doc_id as well means a payment id of another document changes no row; the count is
    // then 0 and the exception undoes the transaction.
    if (FConnection.ExecSQL(QStringLiteral("update payment set confirmed = :cf, confirmed_by = :cb "
                                           "where paym_id = :p and doc_id = :d"),
                            {{QStringLiteral("cf"), Now()},
                             {QStringLiteral("cb"), FUserId},
                             {QStringLiteral("p"), PaymId},
                             {QStringLiteral("d"), DokId}}) != 1)
      throw Exception(QStringLiteral("Nie znaleziono płatności w bazie danych."));
    Recompute(DokId);
  });
}

void TDokPayments::Delete(int DokId, int PaymId)
{
  InTransaction(DokId, [&] {
    if (FConnection.ExecSQL(
            QStringLiteral("delete from payment where paym_id = :p and doc_id = :d"),
            {{QStringLiteral("p"), PaymId}, {QStringLiteral("d"), DokId}}) != 1)
      throw Exception(QStringLiteral("Nie znaleziono płatności w bazie danych."));
    Recompute(DokId);
  });
}

void TDokPayments::Recompute(int DokId)
{
  // No sums are passed, so WriteRemainder reads the payment rows itself, including what this
  // transaction has just changed.
  dokremainder::WriteRemainder(FConnection, DokId);
}
