#pragma once

#include "common/truetype.h"

#include <expected>
#include <memory>
#include <string>
#include <string_view>

// Fonts asked for by family name, taken from the Debian font packages that
// the install script brings: the metric-compatible Liberation faces stand in
// for Arial/Helvetica, Times New Roman and Courier New.
namespace kwpdf {

// The font of a family and style, loaded once per process. Unknown families
// and missing files give an error text.
std::expected<std::shared_ptr<const TrueTypeFont>, std::string> FindFont(std::string_view family,
                                                                         bool bold, bool italic);

} // namespace kwpdf
