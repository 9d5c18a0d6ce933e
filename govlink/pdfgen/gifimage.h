#pragma once

#include "common/pdfimage.h"

#include <expected>
#include <string>
#include <string_view>

namespace pdfgen {

// A GIF file decoded (giflib) into a picture for the PDF writer: the first
// frame only (an animation shows its first picture), on the file's logical
// screen; transparent pixels, and the screen outside the frame, go to a soft
// mask. A damaged file is an error, never a partial picture.
std::expected<kwpdf::PdfImage, std::string> LoadGif(std::string_view bytes);

} // namespace pdfgen
