#pragma once

class TfrmMain;
class TfrmKontrahenci;
class TfrmTowary;

// Puts the dictionary windows on the main window's actions; each window is
// made once, on first use, over the data module's shared datasets.
void RegisterMasterDataWindows(TfrmMain &Main);

// The contractors window, made on first use over the data module's table;
// dialogs that need a contractor show it as a chooser and read the current
// row after OK. Null before the windows are registered.
TfrmKontrahenci *KontrahenciWindow();

// The goods catalogue, made on first use the same way; the line editor of a
// document browses it as a chooser.
TfrmTowary *TowaryWindow();
