#pragma once

#include <QString>

// Moves a damaged file out of the way as "<path>.bad", or "<path>.bad.1",
// ".bad.2", ... when that exists, so an earlier copy is never overwritten.
// Returns the new name, or an empty string when the file could not be moved.
QString KeepAside(const QString &path);
