#pragma once

class QSpinBox;

// Sets a spin box, whose range Min..Max is what a user enters there, to a
// stored value: a value outside that range widens the range to take it, so
// the box shows what it holds and reads it back unchanged (a later call
// starts again from Min..Max).
void SetSpinKeeping(QSpinBox *Box, int Min, int Max, int Stored);
