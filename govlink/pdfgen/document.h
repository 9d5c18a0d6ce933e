#pragma once

#include "common/pdfwriter.h"
#include "internal/ksef2api/errors.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace pdfgen {

// A page writer in millimetres over the low-level PDF writer: A4 portrait,
// margins 10 mm (left, top, right), automatic page break 20 mm above the
// bottom edge, a current position, cells and wrapping cells. Like a pen it
// keeps its first failure (an unknown font, an unreadable image) and
// reports it from Output; drawing after a failure does nothing.
class Document
{
public:
  Document();

  void SetTitle(const std::string &title) { FPdf.SetTitle(title); }
  void SetAuthor(const std::string &author) { FPdf.SetAuthor(author); }
  void AddPage();

  // style: "" regular, "B" bold, "I" italic, "BI"; size in points.
  void SetFont(std::string_view family, std::string_view style, double sizePt);
  void SetTextColor(int r, int g, int b) { FText = {r, g, b}; }
  void SetDrawColor(int r, int g, int b) { FDraw = {r, g, b}; }
  void SetFillColor(int r, int g, int b) { FFill = {r, g, b}; }
  void SetLineWidth(double mm) { FLineWidth = mm; }

  void Line(double x1, double y1, double x2, double y2);
  // style "D" stroke, "F" fill, "DF" both.
  void Rect(double x, double y, double w, double h, std::string_view style);
  // Text with its baseline starting at (x, y).
  void Text(double x, double y, std::string_view text);
  // An image file (JPEG, PNG or GIF, by its extension) with its top-left corner
  // at (x, y); 0 in both sizes gives its size at 96 dpi, 0 in one keeps
  // its proportions. The position does not move.
  void Image(const std::filesystem::path &path, double x, double y, double w, double h);

  // A cell of width w (0: to the right margin) and height h. ln 0: stay on
  // the line to its right; 1: next line at the left margin; 2: below it.
  // align 'L', 'C' or 'R'.
  void Cell(double w, double h, std::string_view text, int ln = 0, char align = 'L');
  // Text wrapped at blanks into cells of height h; ends at the left margin.
  void MultiCell(double w, double h, std::string_view text, char align = 'L');
  // To the left margin, h lower.
  void Ln(double h);

  double GetX() const { return FX; }
  double GetY() const { return FY; }
  int PageCount() const { return FPdf.PageCount(); }
  bool Ok() const { return FError.empty(); }
  const std::string &ErrorText() const { return FError; }

  // The PDF bytes, or the first failure met while drawing.
  ksef2api::Result<std::string> Bytes();
  // Writes the file atomically (0644).
  ksef2api::Status Output(const std::filesystem::path &path);

private:
  struct Rgb
  {
    int R = 0, G = 0, B = 0;
  };
  std::string ColourOp(const Rgb &c, const char *op) const;
  double Y(double mm) const { return (FPageH - mm) * FK; }
  void Fail(const std::string &text);
  double StringWidth(std::u32string_view s) const;
  void PutCellText(double w, double h, std::string_view text, char align);

  kwpdf::PdfWriter FPdf;
  double FK; // points per millimetre
  double FPageW = 210.0, FPageH = 297.0;
  double FLeft = 10, FTop = 10, FRight = 10, FBreakMargin = 20;
  double FCellMargin = 1; // inner padding of cells
  double FX = 10, FY = 10, FLastH = 0;
  int FFont = -1;
  double FFontSize = 12; // points
  Rgb FText, FDraw, FFill;
  double FLineWidth = 0.2; // mm
  std::string FError;
};

} // namespace pdfgen
