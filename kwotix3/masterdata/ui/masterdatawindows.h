#pragma once

class TfrmMain;

// Puts the dictionary windows on the main window's actions; each window is
// made once, on first use, over the data module's shared datasets.
void RegisterMasterDataWindows(TfrmMain &Main);
