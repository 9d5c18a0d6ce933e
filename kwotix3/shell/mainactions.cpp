/*
 * Holds the main window's actions, menus and toolbar as constant tables, which the window reads to
 * build them. Menus and toolbar refer to actions by name, so the names are the keys that join the
 * tables: a renamed action has to be renamed in every list that uses it. Each table is built at
 * the first call and lives until the program ends, so references and pointers into it stay valid.
 */
#include "shell/mainactions.h"

// Tags are unique within a category only: actViewPageWidth and actStorageDokPZ both carry 1, so a
// tag means nothing without knowing which group its action belongs to. The storage documents skip
// 5, so their tags can't be taken as list positions either. Captions hold Polish letters, which
// Latin-1 can't represent, while the names are plain ASCII.
const std::vector<TMainActionDef> &MainActionDefs()
{
  // An entry that stops after the category gets tag 0, visible and enabled. The later fields are
  // positional, so setting one means writing out those before it: "0, false, true" in
  // actExportHtml is hidden but enabled, and "0, false, false" in actFileDatabase is both hidden
  // and disabled.
  static const std::vector<TMainActionDef> defs = {
      // File
      {"actFileNew", "&Nowy dokument...", "Ctrl+N", "File"},
      {"actFileNewQuick", "&Nowy", "", "File"},
      {"actFileOpen", "&Otwórz z pliku...", "Ctrl+O", "File"},
      {"actFileSave", "&Zapisz do pliku", "Ctrl+S", "File"},
      {"actFileSaveAs", "Z&apisz jako...", "F12", "File"},
      {"actFileClose", "Za&mknij", "", "File"},
      {"actFilePrint", "&Drukuj...", "Ctrl+P", "File"},
      {"actFilePrinterSettings", "&Ustawienia drukarki...", "Ctrl+Shift+P", "File"},
      {"actFileMail", "&Wyślij pocztą e-mail", "Ctrl+W", "File"},
      {"actExportPdf", "Plik &PDF...", "", "Export"},
      {"actExportHtml", "Plik &HTML...", "", "Export", 0, false, true},
      {"actExportText", "Plik &tekstowy...", "", "Export", 0, false, false},
      {"actFileDatabase", "&Baza danych...", "", "File", 0, false, false},
      {"actDBManager", "&Menadżer baz danych...", "", "File"},
      {"actFileSettings", "U&stawienia...", "", "File"},
      {"actFileSettWizard", "&Kreator ustawień...", "", "File", 0, false, true},
      {"actChangeSkin", "&Wygląd...", "", "File"},
      {"actFileExit", "&Wyjście", "Alt+F4", "File"},
      // View
      {"actViewPrevPage", "Poprzednia strona", "", "View"},
      {"actViewNextPage", "Następna strona", "", "View"},
      {"actViewPageWidth", "Szerokość strony", "", "View", 1},
      {"actViewOnePage", "Jedna strona", "", "View", 2},
      {"actViewTwoPages", "Dwie strony", "", "View", 3},
      {"actView50", "50 %", "", "View", 4},
      {"actView75", "75 %", "", "View", 5},
      {"actView100", "100 %", "", "View", 6},
      {"actView150", "150 %", "", "View", 7},
      {"actView200", "200 %", "", "View", 8},
      // Tables
      {"actTableDokumenty2", "&Dokumenty...", "Ctrl+D", "Tables"},
      {"actTableKontrahenci", "&Kontrahenci...", "", "Tables"},
      {"actTableTowary", "&Towary...", "", "Tables"},
      {"actTableGrupy", "Grupy kontrahentów...", "", "Tables", 0, false, true},
      {"actTableJM", "&Jednostki miar...", "", "Tables"},
      {"actTablePlatnosci", "&Formy płatności...", "", "Tables"},
      {"actTableWaluty", "&Waluty...", "", "Tables"},
      {"actTableVAT", "Stawki &VAT...", "", "Tables"},
      {"actTableBanki", "Konta &bankowe...", "", "Tables"},
      {"actTableNumeracja", "&Numeracja dokumentów...", "", "Tables"},
      {"actTableUwagi", "&Uwagi końcowe...", "", "Tables"},
      {"actTableUwagiSp", "Uwagi do danych &sprzedawcy...", "", "Tables"},
      // KSeF
      {"actKsefConsole", "Konsola KSeF", "", "KSeF"},
      {"actKsefInvSubj1", "Faktury sprzedażowe", "", "KSeF"},
      {"actKsefInvSubj2", "Faktury zakupowe", "", "KSeF"},
      // Storage
      {"actStorageCatalog", "Katalog towarów i usług", "", "Storage"},
      {"actStorageBrowse", "&Przegląd magazynu", "", "Storage"},
      {"actStorageHistory", "Historia magazynu", "", "Storage"},
      {"actStorageDokPZ", "PZ (przyjęcie zewnętrzne)", "", "Storage", 1},
      {"actStorageDokWZ", "WZ (wydanie zewnętrzne)", "", "Storage", 2},
      {"actStorageDokPW", "PW (przyjęcie wewnętrzne)", "", "Storage", 3},
      {"actStorageDokRW", "RW (rozchód wewnętrzny)", "", "Storage", 4},
      {"actStorageDokBO", "BO (bilans otwarcia)", "", "Storage", 6},
      {"actStorageDokBZ", "BZ (bilans zamknięcia)", "", "Storage", 7},
      // Tools and reports
      {"actToolPrzyjecieTowaru", "&Przyjęcie towaru...", "", "Tools"},
      {"actToolZamowienieTowaru", "&Zamówienie Towaru", "", "Tools"},
      {"actToolTableExportKontr", "Eksport tabeli &kontrahentów...", "", "Tools"},
      {"actToolTableExportTowar", "Eksport tabeli &towarów...", "", "Tools"},
      {"actToolTableExportDok", "Eksport &dokumentów...", "", "Tools"},
      {"actToolKwotix2DataImport", "&Import danych z Kwotix2...", "", "Tools"},
      {"actToolKwotix215DataImport", "&Import danych z Kwotix2.15...", "", "Tools"},
      {"actToolKwotix1DataImport", "&Import danych z Kwotix1...", "", "Tools", 0, true, false},
      {"actToolTowaryKorektaVAT", "Korekta &VAT w tabeli towarów", "", "Tools"},
      {"actRepZestSprzedazy", "&Zestawienie Sprzedaży...", "", "Reports"},
      {"actRepNiezaplacone", "Niezapłacone...", "", "Reports"},
      // Window
      {"actWindowTileHorizontal1", "Po&ziomo", "", "Window"},
      {"actWindowTileVertical1", "Pio&nowo", "", "Window"},
      {"actWindowCascade1", "&Kaskada", "", "Window"},
      {"actWindowMinimizeAll1", "&Minimalizuj wszystkie", "", "Window", 0, false, false},
      {"actWindowArrange1", "&Rozmieść ikony", "", "Window", 0, false, false},
      // Help
      {"actHelpSupport", "&Pomoc online", "", "Help"},
      {"actHelpContents", "&Pomoc - spis treści", "", "Help", 0, false, false},
      {"actHelp", "Pomoc", "F1", "Help", 0, false, false},
      {"actHelpGuide", "&Przewodnik", "", "Help"},
      {"actHelpWebsite", "&Kwotix 3 w Internecie", "", "Help"},
      {"actHelpAbout", "&O programie...", "", "Help"},
      // The diagnostic panel
      {"actCtrlShiftQ", "CtrlShiftQ", "Ctrl+Shift+Q", "CtrlShiftQ"},
  };
  return defs;
}

// Gives a pointer into the static table, which the caller must not delete, or null for an unknown
// name. Null is also the result for list entries that aren't actions, such as "-", ">mnuZoom" or
// "edtPageNo", so those have to be recognised before the lookup or the result checked.
const TMainActionDef *FindMainActionDef(const QString &Name)
{
  // The comparison is exact, so "actfilenew" finds nothing. The first match wins, and a second
  // entry with the same name could never be reached.
  for (const TMainActionDef &d : MainActionDefs())
    if (Name == QLatin1String(d.Name))
      return &d;
  return nullptr;
}

// Position matters: the nine bar menus come first and the submenus after them. ">mnuExport" in the
// File menu therefore points to an entry further down, and submenus have to be resolved by name,
// not by the order in which menus are created.
const std::vector<TMainMenuDef> &MainMenuDefs()
{
  // Hidden actions keep their place: actTableGrupy stands between two separators, which meet while
  // it is invisible, and mnuWindow ends with a separator. Not every action is listed; actHelp and
  // actCtrlShiftQ are in no menu and have a shortcut instead.
  static const std::vector<TMainMenuDef> menus = {
      {"mnuFile",
       "&Plik",
       {"actFileNew", "actFileOpen", "actFileSave", "actFileSaveAs", "actFileClose", "-",
        "actFilePrint", "actFilePrinterSettings", "-", "actFileMail", ">mnuExport", "-",
        "actFileDatabase", "actDBManager", "actFileSettings", "actFileSettWizard", "-",
        "actFileExit"}},
      {"mnuView",
       "&Widok",
       {"actViewPrevPage", "actViewNextPage", "-", ">mnuZoom", "-", "actViewPageWidth",
        "actViewOnePage", "actViewTwoPages"}},
      {"mnuTables",
       "&Tabele",
       {"actTableDokumenty2", "actTableKontrahenci", "actTableTowary", "-", "actTableGrupy", "-",
        "actTableJM", "actTablePlatnosci", "actTableWaluty", "actTableVAT", "actTableBanki", "-",
        "actTableNumeracja", "-", "actTableUwagi", "actTableUwagiSp"}},
      {"mnuKsef", "KSeF", {"actKsefInvSubj2", "actKsefInvSubj1", "-", "actKsefConsole"}},
      {"mnuStorage",
       "&Magazyn",
       {"actStorageCatalog", "actStorageBrowse", "actStorageHistory", "-", "actStorageDokPZ",
        "actStorageDokWZ", "actStorageDokPW", "actStorageDokRW", "-", "actStorageDokBO",
        "actStorageDokBZ"}},
      {"mnuTools",
       "&Narzędzia",
       {"actToolPrzyjecieTowaru", "actToolZamowienieTowaru", "-", "actToolTableExportKontr",
        "actToolTableExportTowar", "actToolTableExportDok", "-", "actToolKwotix2DataImport",
        "actToolTowaryKorektaVAT"}},
      {"mnuReports", "&Raporty", {"actRepZestSprzedazy", "actRepNiezaplacone"}},
      {"mnuWindow",
       "O&kno",
       {"actWindowTileHorizontal1", "actWindowTileVertical1", "actWindowCascade1",
        "actWindowArrange1", "actWindowMinimizeAll1", "-"}},
      {"mnuHelp",
       "Po&moc",
       {"actHelpSupport", "actHelpContents", "-", "actHelpWebsite", "-", "actHelpAbout"}},
      // Submenus.
      {"mnuExport",
       "&Eksportuj",
       {"actExportPdf", "actExportHtml", "actExportText", "@Plik &CSV (Excel)"}},
      {"mnuZoom",
       "Powiększenie",
       {"actView50", "actView75", "actView100", "actView150", "actView200"}},
  };
  return menus;
}

// Kept by hand, not worked out from the table: entries 0 to 8 are bar menus, 9 and 10 are
// submenus.
int MainMenuBarCount()
{
  // A tenth bar menu needs 10 here. With 9 left in place, the last bar menu would count as a
  // submenu.
  return 9;
}

// The same names as in the action table, so a button and its menu item can share one action.
// "edtPageNo" is the one entry that names no action.
const std::vector<const char *> &MainToolbarItems()
{
  static const std::vector<const char *> items = {
      "actFileNew",          "actFilePrint",    "actFileSettings",  "actTableDokumenty2",
      "actTableKontrahenci", "actTableTowary",  "actViewPageWidth", "actViewOnePage",
      "actViewTwoPages",     "actViewPrevPage", "actViewNextPage",  "actFileMail",
      "actExportPdf",        "edtPageNo"};
  return items;
}
