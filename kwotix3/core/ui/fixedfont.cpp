/*
 * Tries the system's fixed font, a "monospace" request and two named faces in turn, and gives the
 * first that proves to be of fixed pitch.
 */
#include "core/ui/fixedfont.h"

#include <QFontDatabase>
#include <QFontInfo>

QFont FixedPitchFont(int PointSize)
{
  return FixedPitchFont(PointSize, QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

QFont FixedPitchFont(int PointSize, const QFont &SystemFixed)
{
  QFont hinted(QStringLiteral("monospace"));
  hinted.setStyleHint(QFont::Monospace);
  // Then the faces the installation brings.
  const QFont candidates[] = {SystemFixed, hinted, QFont(QStringLiteral("DejaVu Sans Mono")),
                              QFont(QStringLiteral("Liberation Mono"))};
  for (QFont f : candidates) {
    f.setPointSize(PointSize);
    f.setBold(false);
    // QFontInfo tells of the face really matched, where QFont holds just the request.
    if (QFontInfo(f).fixedPitch())
      return f;
  }
  // No candidate passed: the system's font is given all the same, even if proportional.
  QFont f = SystemFixed;
  f.setPointSize(PointSize);
  f.setBold(false);
  return f;
}
