#pragma once

#include <QFont>

// A font whose letters Qt confirms to be of one width, for logs and code:
// the system's fixed font is not always one (fontconfig may name a face that
// is not installed, and Qt then falls back to a proportional one).
QFont FixedPitchFont(int PointSize);
// The same, trying SystemFixed first.
QFont FixedPitchFont(int PointSize, const QFont &SystemFixed);
