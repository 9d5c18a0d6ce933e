#pragma once

class QComboBox;

// Letters typed or pasted into an editable code box (a currency) show as
// capitals, as the code is taken from it; the text of one of its items is
// left as the list has it ("EUR (Euro)"), and typing goes on where it was.
void ShowTypedInCapitals(QComboBox *Box);
