#pragma once

#include "core/currency.h"

#include <QString>

class TDbConnection;
class TDokSprzedazy;

// What is left to pay on a stored document, by one rule for every writer of
// `pozdozapl` and `pozdozapl_b`: the amount due less the payments confirmed
// in that currency. A refund is an amount due below 0 and money given back is
// a payment below 0, so the rule needs no sign of its own: a refund given
// back in full leaves 0, one not given back leaves below 0 what is still owed
// to the buyer, and a payment the buyer made on it (above 0) owes him more.
namespace dokremainder {

// One currency of a document: what it is due and what was confirmed paid.
struct TSettlement
{
  Currency Due, Paid;
};

// Money to the grosz, rounded once (half away from zero), as the row's
// NUMERIC(12,2) holds it on either engine: payments of four decimals (older
// data, an import) leave no fraction of a grosz, so nothing reads a document
// as unpaid, or records a payment, for what rounding alone made.
Currency Left(const TSettlement &S);
// Paid exactly what is due, and something was due.
bool PaidInFull(const TSettlement &S);
// What a document marked paid in full still needs recorded for its payments
// to say so: the part of the amount due not confirmed yet; nothing once the
// payments cover it or go beyond it (what was paid over is not taken back).
Currency Unrecorded(const TSettlement &S);

// The payments confirmed for a document in its currency (A) and in its
// second currency (B, none without one). Records counts every payment row,
// expected ones too.
struct TPaid
{
  Currency A, B;
  int Records = 0;
};
TPaid ConfirmedPaid(TDbConnection &C, int DokId, const QString &Waluta, const QString &WalutaB);

// A document's paid amount in one currency (B: the second) made what its
// payments say: paid in full when they cover the amount due exactly, else
// the amount they confirmed.
void TakePaid(TDokSprzedazy &Dok, bool B, const TSettlement &S);

// One currency's paid fields of a document as a window holds them: paid in
// full, the amount typed, and what that says was paid (the amount due then
// when paid in full).
struct TPaidFields
{
  bool All = false;
  Currency Typed, Paid;
};
TPaidFields PaidFields(TDokSprzedazy &Dok, bool B);

// What storing a document again records in one currency: a payment only for
// what the user did in the window (ticked paid in full, typed a paid
// amount), up to what the payments confirm now (Now.Paid). Untouched, a
// document shown paid in full stays so as its amount due changes, while the
// payments are still those it showed; payments changed since stand.
Currency ToRecord(const TPaidFields &Shown, const TPaidFields &Window, const TSettlement &Now);

// Writes `pozdozapl` and `pozdozapl_b` of the row from its amounts due and
// the confirmed payments (Own: what a document of a kind that records no
// payments says it paid): an empty amount due leaves the remainder empty,
// and the second one is emptied once paid off.
void WriteRemainder(TDbConnection &C, int DokId, const TPaid *Own = nullptr);

} // namespace dokremainder
