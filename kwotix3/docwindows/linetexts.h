#pragma once

#include <QString>

// The texts of a document line that are also written into columns beside
// the document's body (the goods added to the catalogue, the unit
// dictionary). Each is bounded where it is typed or imported by the
// narrowest of those columns, so that issuing never meets a line's text
// that one of them cannot hold.
enum class TLineText {
  Symbol,          // towar.symbol
  Unit,            // towar.jm, jm.tekst
  UnitTranslation, // jml.tekst
  PKWiU,           // towar.pkwiu
};

// The characters the narrowest column of the text holds.
int LineTextLength(TLineText Kind);

// Empty when Text fits every column it is written into; otherwise the
// Polish message naming the field by Caption and the length it may have.
QString LineTextError(TLineText Kind, const QString &Text, const QString &Caption);
