#pragma once

#include <QString>

class QImage;

// Encodes a picture as a baseline JPEG file (libjpeg) at a quality of
// 1..100, with its resolution in the JFIF header. Raises on failure; a file
// left half written is removed.
void SaveJpegFile(const QImage &Image, const QString &FileName, int Quality);
