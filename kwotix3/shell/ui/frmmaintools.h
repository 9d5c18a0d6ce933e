#pragma once

class TfrmMain;

// The main window's tools on the application's tables: the contractor and
// goods CSV exports and the VAT-rate correction of the goods prices.
void RegisterMainTools(TfrmMain &Main);
