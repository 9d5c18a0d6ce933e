/*
 * Widens the range first, since QSpinBox clamps values to it.
 */
#include "core/ui/keepspin.h"

#include <QSpinBox>

#include <algorithm>

void SetSpinKeeping(QSpinBox *Box, int Min, int Max, int Stored)
{
  Box->setRange(std::min(Min, Stored), std::max(Max, Stored));
  Box->setValue(Stored);
}
