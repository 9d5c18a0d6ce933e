#pragma once

#include <QString>

#include <functional>

class ESellerSettingsError;
class TAppDataModule;
class TDbConnection;
class TDokLoader;
class TDokSprzedazy;
class TDokStore;
class TVariableList;

// Issuing ("Gotowe") of the document of one window: the checks in their
// order, the question, storing through the documents' store, the payment
// result file, and the saved dialog. The window supplies what it shows.
class TDokMakeOut
{
public:
  TDokMakeOut(TDokLoader &Loader, TDbConnection &Connection, TAppDataModule *App = nullptr);

  // The boxes' caption (the window's).
  QString Caption;
  // Database settings (DbMain).
  TVariableList *Db = nullptr;
  // Shows the saved dialog modally; closes the window.
  std::function<void()> ShowSavedDialog, CloseWindow;
  // Opens the program's settings on the seller's page; a refusal over the
  // seller's data offers it when set.
  std::function<void()> OpenSellerSettings;

  // The whole action. Errors of storing pass on to the caller's handler.
  void Execute();
  // Steps 4 to 16: false after showing the message of the first failed
  // check (nothing stored, the settings untouched).
  bool Check();
  // The FA(3) invoice of a document bound for KSeF, checked as sending would
  // build it (a number still to be taken stood in for by one of its form):
  // false after showing why KSeF would refuse it.
  bool CheckKsefInvoice();
  // Place of issue, issuer, reverse-charge and margin defaults.
  void RememberIssueDefaults();

private:
  // Stores the issued document again; a stored document changed since the
  // window's file was written is replaced only when the user says so.
  // False when nothing was stored.
  bool StoreAgain(TDokStore &Store);
  // The sections of Check, in their order.
  bool CheckSeller(TDokSprzedazy &d);
  bool CheckBuyer(TDokSprzedazy &d);
  bool CheckAdvance(TDokSprzedazy &d);
  bool CheckContent(TDokSprzedazy &d);
  bool CheckSalePeriod(TDokSprzedazy &d);
  bool CheckNumber(TDokSprzedazy &d);
  bool CheckRates(TDokSprzedazy &d);
  // Whether a stored document has this number.
  bool NumerStored(const QString &Numer) const;
  bool Warn(const QString &Msg);
  QString DbString(const char *Name) const;
  bool DbBool(const char *Name) const;

  TDokLoader &FLoader;
  TDbConnection &FConnection;
  TAppDataModule *FApp;
};

// Before a settlement not yet sent is issued or sent: where the amount left
// it states is not its lines' gross less its advances, the user is told
// both amounts and asked whether to go on with the recomputed one (the
// document then states it and is marked modified).
enum class TLeftToPay { Current, Recomputed, Stopped };
TLeftToPay ConfirmLeftToPay(TDokSprzedazy &Dok, const QString &Caption);

// Shows a refusal over the seller's data; with Open set it asks whether to
// open the settings now and opens them on Yes.
void OfferSellerSettings(const ESellerSettingsError &E, const QString &Caption,
                         const std::function<void()> &Open);
