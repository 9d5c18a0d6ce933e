#pragma once

class TfrmMain;

// The main window's tools on the application's tables: the contractor and
// goods CSV exports, the VAT-rate correction of the goods prices, and the
// import of the older generation's database (tools menu, first opening and
// start-up).
void RegisterMainTools(TfrmMain &Main);
