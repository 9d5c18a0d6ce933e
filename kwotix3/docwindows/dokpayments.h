#pragma once

#include "core/currency.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>

class TDbConnection;

// One `payment` row, as issuing, the payments window and imports add it: a
// confirmation date marks it paid, by the same user.
struct TPaymentRow
{
  int Forma = 0, UserId = 0, DokId = -1;
  QVariant KontrId;
  QDateTime Added;
  Currency Amount;
  QString Waluta;
  QDateTime Confirmed; // invalid: expected only
  QString Comments;
};
void InsertPaymentRow(TDbConnection &C, const TPaymentRow &R);

// The payments of a stored document. Every change is one transaction that
// also computes again what is left to pay in the document's `dokument` row
// from the confirmed payments; a failure rolls it all back and raises.
class TDokPayments
{
public:
  TDokPayments(TDbConnection &Connection, int UserId);

  struct TPayment
  {
    QString FormText; // the payment form's text
    QDate Added;
    bool Confirmed = false;
    QString Currency;
    ::Currency Amount;
    QString Comments;
  };
  // Adds a payment form that the table does not hold yet; its id (below 1:
  // it could not be stored).
  std::function<int(const QString &FormText)> AddPaymentForm;
  // Today for the confirmation stamps (tests set a day).
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

  void Add(int DokId, const TPayment &P);
  void Confirm(int DokId, int PaymId);
  void Delete(int DokId, int PaymId);
  // Within the caller's transaction.
  void Recompute(int DokId);

private:
  void InTransaction(int DokId, const std::function<void()> &Work);
  int PaymentFormId(const QString &FormText);
  TDbConnection &FConnection;
  int FUserId;
};
