#pragma once

#include <QString>

#include <functional>

class TfrmMain;

// The main window's tools on the application's tables: the contractor and
// goods CSV exports, the VAT-rate correction of the goods prices, and the
// import of the older generation's database (tools menu, first opening and
// start-up).
// DbfTransferFolder gives the folder the dBase transfer window proposes.
void RegisterMainTools(TfrmMain &Main, std::function<QString()> DbfTransferFolder = {});
