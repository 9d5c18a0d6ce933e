#pragma once

#include <QString>

class TPozycjaNK;
class TTowar;

// The texts of one entry of a document's lines list: the numbered title and
// the caption with the figures. Amounts are written in the currency format
// in force (the caller puts the document's in force first).
QString DokTowarTitle(int Number, const TTowar &Towar);
QString DokTowarCaption(const TTowar &Towar, bool OdCenBrutto);
QString DokPozycjaTitle(int Number, const TPozycjaNK &Poz);
QString DokPozycjaCaption(const TPozycjaNK &Poz);
