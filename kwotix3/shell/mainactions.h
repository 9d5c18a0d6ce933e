#pragma once

#include <QString>

#include <vector>

// The main window's actions as designed: one table, so the window creates
// them in one place and tests can hold them against the menus.
struct TMainActionDef
{
  const char *Name;
  const char *Caption;
  const char *Shortcut; // QKeySequence text, empty for none
  const char *Category;
  int Tag = 0;
  bool Visible = true;
  bool Enabled = true;
};
const std::vector<TMainActionDef> &MainActionDefs();
const TMainActionDef *FindMainActionDef(const QString &Name);

// One menu: its object name, caption and items. An item is an action name,
// "-" for a separator, ">" + a menu name for a submenu, or "@" + a caption
// for an item without an action.
struct TMainMenuDef
{
  const char *Name;
  const char *Caption;
  std::vector<const char *> Items;
};
// The main menu bar's menus in order, followed by the submenus.
const std::vector<TMainMenuDef> &MainMenuDefs();
// How many of MainMenuDefs() stand on the menu bar (the rest are submenus).
int MainMenuBarCount();
// The toolbar: action names, "|" for a separator, "edtPageNo" for the page box.
const std::vector<const char *> &MainToolbarItems();
