#pragma once

class TfrmMain;
class TfrmBanki;
class TfrmKontrahenci;
class TfrmTowary;
class TfrmNumery;
class TfrmUwagi;
class TfrmStorage;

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

// The accounts, remarks and numbering windows the same way, for the dialogs
// that choose from them (the remarks kind is the caller's to set).
TfrmBanki *BankiWindow();
TfrmUwagi *UwagiWindow();
TfrmNumery *NumeryWindow();

// The stock browser, made once the same way; documents' line editors choose
// goods of a store in it.
TfrmStorage *StorageWindow();
