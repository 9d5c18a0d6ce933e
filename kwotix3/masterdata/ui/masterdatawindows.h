#pragma once

class TfrmMain;
class TfrmKontrahenci;

// Puts the dictionary windows on the main window's actions; each window is
// made once, on first use, over the data module's shared datasets.
void RegisterMasterDataWindows(TfrmMain &Main);

// The contractors window, made on first use over the data module's table;
// dialogs that need a contractor show it as a chooser and read the current
// row after OK. Null before the windows are registered.
TfrmKontrahenci *KontrahenciWindow();
