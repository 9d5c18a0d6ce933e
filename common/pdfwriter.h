#pragma once

#include "common/pdfimage.h"
#include "common/truetype.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The low-level PDF writer: pages with content streams in PDF operators,
// TrueType fonts embedded as subsets with Unicode text (Identity-H with a
// ToUnicode map, so text extraction gives back what was written), images,
// the document information. Coordinates are PDF points from the bottom left.
namespace kwpdf {

class PdfWriter
{
public:
  // A font or image is registered once and named by its resource name
  // ("F1", "I1") in content streams.
  int AddFont(std::shared_ptr<const TrueTypeFont> font);
  int AddImage(PdfImage image);
  std::string FontResource(int font) const { return "F" + std::to_string(font + 1); }
  std::string ImageResource(int image) const { return "I" + std::to_string(image + 1); }
  const TrueTypeFont &Font(int font) const { return *FFonts.at(font).Font; }

  // A new page becomes the current one.
  void AddPage(double widthPt, double heightPt);
  int PageCount() const { return static_cast<int>(FPages.size()); }
  // Operators appended to the current page's content.
  void Append(std::string_view operators);
  // UTF-8 text as a PDF string operand of Tj for the font (glyph numbers).
  std::string EncodeText(int font, std::string_view utf8);

  void SetTitle(std::string title) { FTitle = std::move(title); }
  void SetAuthor(std::string author) { FAuthor = std::move(author); }
  void SetCreator(std::string creator) { FCreator = std::move(creator); }

  // The whole file. Without a page an empty A4 page is added.
  std::string Finish();

private:
  struct FontEntry
  {
    std::shared_ptr<const TrueTypeFont> Font;
    std::map<std::uint16_t, char32_t> Used; // glyph -> first character drawn with it
  };
  struct Page
  {
    double Width = 0, Height = 0;
    std::string Content;
  };
  std::vector<FontEntry> FFonts;
  std::vector<PdfImage> FImages;
  std::vector<Page> FPages;
  std::string FTitle, FAuthor, FCreator;
};

// A number as PDF writes it: at most 4 decimals, no exponent, no "-0".
std::string Num(double v);
// A text string of the document information (UTF-16BE with its mark).
std::string TextString(std::string_view utf8);

} // namespace kwpdf
