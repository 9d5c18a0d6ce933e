#pragma once

class TfrmMain;

// The windows that take over the older generation's data: "TfrmDbTransfer"
// (its dBase folder) and "TfrmImportDok" (documents of a dBase table).
void RegisterOldGenWindows(TfrmMain &Main);
