#pragma once

class QWidget;

// Centres a window over another (half the difference of the sizes, rounded
// toward zero) when that one is visible, otherwise on the screen.
void CenterOver(QWidget *w, QWidget *over);
