#pragma once

#include <QString>

#include <optional>

// What the main window's enable rules and view refresh look at.
struct TMainViewState
{
  bool Connected = false;   // the main connection is open
  bool UserLogged = false;  // a user is logged in
  bool UserIsAdmin = false; // ... holding the administrator permission
  QString UserName;
  int ConnDefCount = 0; // connection definitions of the database manager
  bool DisableReports = false;

  bool HasDbMain = false;
  // Database settings; nullopt when DbMain lacks the key.
  std::optional<bool> AllowForeignCurrency, KsefEnable;
  bool DbEnableStorage = false;
  bool NewDbFirstRun = false;

  int ChildCount = 0; // child windows of the document area
  // The active document window.
  bool HasDoc = false;
  bool DocIsKsefInvoice = false; // a KSeF document that is a KSeF invoice
  bool DocHasKsefNumber = false;
  int PageNumber = 0, PagesCount = 0;
  int ScaleMode = 0; // 1 page width, 2 one page, 3 two pages
  int PrinterCount = 0;
};

struct TActionState
{
  bool Enabled = true;
  bool Visible = true;
  bool operator==(const TActionState &) const = default;
};

// The action list's update rule for one action; nullopt leaves the action to
// its own state.
std::optional<TActionState> MainActionUpdate(const QString &Name, const TMainViewState &s,
                                             const TActionState &Current);

// The diagnostic panel's tools that change or inspect stored data (database
// explorer, settings inspector, document check, seller-data correction) and
// the database manager on an open database: administrators only.
bool AdminToolEnabled(const TMainViewState &s);

// What UpdateMainView shows.
struct TMainViewLook
{
  std::optional<bool> CurrenciesVisible; // nullopt: unchanged
  bool TabBarVisible = false;
  bool TablesEnabled = false, ToolsEnabled = false, ReportsEnabled = false;
  bool StorageEnabled = false; // its visibility and its items' follow
  bool KsefMenuVisible = false;
  bool KsefButtonVisible = false;
  QString ActiveDbText, UserText, KsefText;
};
TMainViewLook MainViewLook(const TMainViewState &s);
