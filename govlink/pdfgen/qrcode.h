#pragma once

#include "internal/ksef2api/errors.h"

#include <string>
#include <string_view>

namespace pdfgen {

// A QR code of the text (its UTF-8 bytes, error correction level M) as a
// PNG image `size` pixels square, quiet zone included; the modules are whole
// pixels, centred, at least 3 pixels each: a symbol too wide for that in
// `size` makes the picture larger.
ksef2api::Result<std::string> QrCodePng(std::string_view text, int size = 250);

} // namespace pdfgen
