#pragma once

#include <QString>

#include <functional>

class TAppDataModule;
class TDbConnection;
class TDokLoader;
class TDokSprzedazy;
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

  // The whole action. Errors of storing pass on to the caller's handler.
  void Execute();
  // Steps 4 to 16: false after showing the message of the first failed
  // check (nothing stored, the settings untouched).
  bool Check();
  // Place of issue, issuer, reverse-charge and margin defaults.
  void RememberIssueDefaults();

private:
  bool Warn(const QString &Msg);
  QString DbString(const char *Name) const;
  bool DbBool(const char *Name) const;

  TDokLoader &FLoader;
  TDbConnection &FConnection;
  TAppDataModule *FApp;
};
