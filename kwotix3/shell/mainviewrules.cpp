/*
 * Works out which actions are enabled and what the main view shows, from a snapshot of the
 * window's state. Nothing here touches a widget or keeps state, so the result depends on the
 * arguments alone. MainActionUpdate answers for one action by its name, while MainViewLook fills
 * the whole look at once. An open connection together with a logged-in user is the basic condition
 * in both.
 */
#include "shell/mainviewrules.h"

namespace {
bool Starts(const QString &name, const char *prefix)
{
  return name.startsWith(QLatin1String(prefix));
}
} // namespace

// The connection is not looked at here; a caller that cares about it has to check it as well.
bool AdminToolEnabled(const TMainViewState &s)
{
  return s.UserLogged && s.UserIsAdmin;
}

std::optional<TActionState> MainActionUpdate(const QString &n, const TMainViewState &s,
                                             const TActionState &Current)
{
  // Starting from the current state keeps Visible as it was in the branches that set only Enabled.
  // The first matching branch decides, so a name must not be caught by an earlier prefix.
  TActionState r = Current;
  const bool doc = s.HasDoc;
  const bool ksef = doc && s.DocIsKsefInvoice;
  const bool printers = s.PrinterCount > 0;
  if (n == QLatin1String("actFileSave") || n == QLatin1String("actFileSaveAs") ||
      Starts(n, "actWindow")) {
    r.Enabled = doc;
  } else if (n == QLatin1String("actFilePrint")) {
    // A KSeF invoice needs its KSeF number before it can be printed; other documents need only a
    // printer.
    r.Enabled = ksef ? s.DocHasKsefNumber && printers : doc && printers;
  } else if (Starts(n, "actView")) {
    // Pages count from 1: on page 1 of 3 only the next page is offered, on page 3 only the
    // previous one. A scale mode already in use disables its own action.
    if (!doc)
      r.Enabled = false;
    else if (n == QLatin1String("actViewPrevPage"))
      r.Enabled = s.PageNumber > 1;
    else if (n == QLatin1String("actViewNextPage"))
      r.Enabled = s.PageNumber < s.PagesCount;
    else if (n == QLatin1String("actViewPageWidth"))
      r.Enabled = s.ScaleMode != 1;
    else if (n == QLatin1String("actViewOnePage"))
      r.Enabled = s.ScaleMode != 2;
    else if (n == QLatin1String("actViewTwoPages"))
      r.Enabled = s.ScaleMode != 3 && s.PagesCount > 1;
    else
      r.Enabled = true; // the zooms
  } else if (n == QLatin1String("actFileMail") || Starts(n, "actExport")) {
    r.Enabled = ksef ? s.DocHasKsefNumber : doc;
  } else if (n == QLatin1String("actFileNewQuick") || n == QLatin1String("actFileNew") ||
             n == QLatin1String("actFileOpen") || n == QLatin1String("actFileSettings") ||
             Starts(n, "actRep") || Starts(n, "actTable") || Starts(n, "actStor") ||
             (Starts(n, "actTool") && n != QLatin1String("actToolBackupManager"))) {
    // The common condition comes first; the special cases below can only narrow it, never enable
    // more.
    r.Enabled = s.Connected && s.UserLogged;
    if (n == QLatin1String("actToolKwotix1DataImport"))
      r.Enabled = false;
    else if (n == QLatin1String("actToolKwotix215DataImport") ||
             n == QLatin1String("actToolKwotix2DataImport"))
      r.Enabled = r.Enabled && s.NewDbFirstRun;
    else if (n == QLatin1String("actTableTowary")) {
      // Hidden, not just disabled, whenever storage is on or nobody is logged in.
      r.Enabled = r.Enabled && !s.DbEnableStorage;
      r.Visible = r.Enabled;
    }
  } else if (n == QLatin1String("actFilePrinterSettings")) {
    r.Enabled = printers;
  } else if (n == QLatin1String("actDBManager")) {
    // Without an open database nobody can be checked, and the manager is the
    // way to reach one; on an open database it needs an administrator.
    r.Enabled = !s.Connected || AdminToolEnabled(s);
  } else {
    // actToolBackupManager also ends here, being excluded from the tools above.
    return std::nullopt;
  }
  return r;
}

TMainViewLook MainViewLook(const TMainViewState &s)
{
  TMainViewLook l;
  // Without DbMain or the setting the value stays nullopt, which differs from false: false would
  // hide the currencies.
  if (s.HasDbMain && s.AllowForeignCurrency)
    l.CurrenciesVisible = *s.AllowForeignCurrency;
  l.TabBarVisible = s.ChildCount > 0;
  const bool base = s.Connected && s.UserLogged;
  l.TablesEnabled = base;
  l.ToolsEnabled = base;
  l.ReportsEnabled = base && !s.DisableReports;
  l.StorageEnabled = base && s.DbEnableStorage;
  if (s.Connected)
    l.ActiveDbText = QStringLiteral("Baza danych aktywna.");
  else if (s.ConnDefCount > 0)
    l.ActiveDbText = QStringLiteral("Baza danych nieaktywna.");
  else
    l.ActiveDbText = QStringLiteral("Brak połączenia z bazą danych.");
  // A missing setting counts as off. The menu also needs an open connection, the button only
  // DbMain, so the two can differ.
  const bool ksefOn = s.KsefEnable.value_or(false);
  l.KsefMenuVisible = s.Connected && ksefOn;
  l.KsefText = l.KsefMenuVisible ? QStringLiteral("KSeF aktywny") : QString();
  l.UserText =
      s.UserLogged ? QStringLiteral("Użytkownik: ") + s.UserName : QStringLiteral("Niezalogowany");
  l.KsefButtonVisible = s.HasDbMain && ksefOn;
  return l;
}
