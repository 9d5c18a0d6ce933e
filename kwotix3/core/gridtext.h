#pragma once

#include <QString>
#include <QVariant>

// The text a data grid's cell shows for a value, in the program's formats
// rather than the locale's: dates, date-times and times as the program
// writes them, a fraction with the program's decimal separator as
// StoredNumberText writes it (no float noise, never cut to six digits nor put
// in exponent form), whole numbers in plain digits,
// a flag as no text (the cell shows a check box), a null as nothing. The grids
// draw it and the search box reads it, so a search finds what the table
// shows.
QString GridValueText(const QVariant &Value);
// A money column's cell: two decimals, grouped as every amount of the
// current format is ("1 234 567 890,12"); a null as nothing.
QString GridAmountText(const QVariant &Value);
