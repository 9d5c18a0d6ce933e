#pragma once

#include <QtGlobal>

class TAppDataModule;

// The shared price and name tables of the goods (adtTowCena, adtTowNazwa):
// one goods item's rows (TowarId > 0), read through its index each time it
// is taken, or every item's, read again when their tables changed since.
void ReadTowarDetails(TAppDataModule &App, qint64 TowarId);
