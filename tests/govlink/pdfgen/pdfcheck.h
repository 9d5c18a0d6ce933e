#pragma once

// Reading PDFs back with poppler's tools, as a person would see them.
#include "support/testenv.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace pdfcheck {

namespace fs = std::filesystem;

inline std::string Tool(const std::vector<std::string> &argv)
{
  return kwtest::RunProcess(argv, 30).Output;
}

// All text, in reading order with layout (-layout keeps label rows on one line).
inline std::string Text(const fs::path &pdf)
{
  return Tool({"pdftotext", "-layout", pdf.string(), "-"});
}

inline int Pages(const fs::path &pdf)
{
  std::string info = Tool({"pdfinfo", pdf.string()});
  auto at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// The first page rendered at one pixel per millimetre (25.4 dpi): a pixel's
// coordinates are millimetres from the top left.
class Raster
{
public:
  explicit Raster(const fs::path &pdf, double pixelsPerMm = 1)
  {
    fs::path root = pdf.parent_path() / (pdf.filename().string() + "-raster");
    kwtest::RunProcess({"pdftoppm", "-r", std::to_string(25.4 * pixelsPerMm), "-f", "1", "-l", "1",
                        "-singlefile", pdf.string(), root.string()},
                       30);
    std::string ppm = kwtest::ReadFile(root.string() + ".ppm");
    std::istringstream in(ppm);
    std::string magic;
    int max = 0;
    in >> magic >> FWidth >> FHeight >> max;
    in.get();
    FScale = pixelsPerMm;
    FData = ppm.substr(static_cast<std::size_t>(in.tellg()));
  }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // Colour at (x, y) in millimetres.
  std::array<int, 3> At(double xMm, double yMm) const
  {
    int x = static_cast<int>(xMm * FScale), y = static_cast<int>(yMm * FScale);
    std::size_t i = (static_cast<std::size_t>(y) * FWidth + x) * 3;
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight || i + 2 >= FData.size())
      return {-1, -1, -1};
    auto c = [&](std::size_t k) { return static_cast<int>(static_cast<unsigned char>(FData[k])); };
    return {c(i), c(i + 1), c(i + 2)};
  }

private:
  int FWidth = 0, FHeight = 0;
  double FScale = 1;
  std::string FData;
};

// Close to a colour (anti-aliasing and JPEG leave a little room).
inline bool Near(const std::array<int, 3> &got, const std::array<int, 3> &want, int tolerance = 40)
{
  for (int i = 0; i < 3; ++i)
    if (std::abs(got[i] - want[i]) > tolerance)
      return false;
  return true;
}

} // namespace pdfcheck
