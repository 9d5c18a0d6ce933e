#pragma once

#include "internal/ksef2api/errors.h"

#include <array>
#include <string>
#include <string_view>

namespace pdfgen {

// Draws the page description in a JSON file ("elements": lines,
// rectangles, texts, images, in millimetres from the top left) as a
// one-page A4 PDF written beside it as "<file>.pdf"; returns that path.
ksef2api::Result<std::string> GeneratePDF(const std::string &jsonPath);

// "#rrggbb" to red, green, blue; reading stops at the first pair that is no
// hexadecimal number. Any other text is black.
std::array<int, 3> hexToRGB(std::string_view hex);

} // namespace pdfgen
