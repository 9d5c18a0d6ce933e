#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The program's own PDF writer: pages collected in memory, JPEG images,
// document information and an opening view, written as one file. Strings
// are UTF-8; coordinates are user units from the page's top-left corner.

enum TPDFOrientation { poPortrait, poLandscape, poDefault };
enum TPDFUnit { puPT, puMM, puCM, puIN };
enum TPDFPageFormat { pfA3, pfA4, pfA5, pfLetter, pfLegal };
enum TPDFFontFamily { ffCourier, ffHelvetica, ffTimes, ffSymbol, ffZapfdingbats };
enum TPDFFontStyle { fsNormal, fsBold, fsItalic, fsBoldItalic };
enum TPDFDisplayMode { dmFullPage, dmFullWidth, dmReal, dmDefault, dmZoom };
enum TPDFContentStream { csToViewBrowser, csToDownload };
enum TJPColor {
  cBlack,
  cSilver,
  cGray,
  cWhite,
  cMaroon,
  cRed,
  cPurple,
  cFuchsia,
  cGreen,
  cLime,
  cOlive,
  cYellow,
  cNavy,
  cBlue,
  cTeal,
  cAqua
};

// Every failure of the writer; the message starts with "JPFPDF error: ".
class EJPFpdfError : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

struct TJPFont
{
  std::string Name; // PostScript name of the core font
  int number = 0;   // 1-based, "/F<number>"
};

struct TJPImageInfo
{
  std::string filePath;  // as passed; the cache key
  std::string imgSource; // the file's bytes, embedded unchanged
  int n = 0;             // 1-based, "/I<n>"
  double w = 0, h = 0;   // pixels
  std::string cs;
  int bpc = 8;
  std::string f;
  std::string decode; // a /Decode array for inverted CMYK, else empty
};

class TJPFpdf
{
public:
  // Local time of the information dates; tests inject a fixed one.
  using TClock = std::function<std::tm()>;

  TJPFpdf(TPDFOrientation orientation = poPortrait, TPDFUnit pageUnit = puMM,
          TPDFPageFormat pageFormat = pfA4);
  virtual ~TJPFpdf();
  TJPFpdf(const TJPFpdf &) = delete;
  TJPFpdf &operator=(const TJPFpdf &) = delete;

  void SetMargins(double marginLeft, double marginTop, double marginRight = -1);
  void SetLeftMargin(double marginLeft);
  void SetRightMargin(double marginRight);
  void SetAutoPageBreak(bool vAuto, double vMargin = 0);
  void SetDisplayMode(TPDFDisplayMode mode, short zoom = 100);
  void SetCompression(bool scompress);
  void SetTitle(const std::string &vTitle) { DocTitle = vTitle; }
  void SetSubject(const std::string &vSubject) { DocSubject = vSubject; }
  void SetAuthor(const std::string &vAuthor) { DocAuthor = vAuthor; }
  void SetKeywords(const std::string &vKeywords) { DocKeywords = vKeywords; }
  void SetCreator(const std::string &vCreator) { DocCreator = vCreator; }
  void AliasNbPages(const std::string &vAlias = "{nb}") { DocAliasNbPages = vAlias; }
  [[noreturn]] void Error(const std::string &TextMsg) const;

  void Open();
  void Close();
  void AddPage(TPDFOrientation Orientation = poDefault);
  int PageNo() const { return page; }
  bool AcceptPageBreak() const { return AutoPageBreak; }
  void Image(const std::string &vFile, double vX, double vY, double vWidth = 0, double vHeight = 0);

  // Colours 0..255; a green of -1 (or all three 0) is a grey level.
  void SetDrawColor(int ValR, int ValG = -1, int ValB = -1);
  void SetDrawColor(TJPColor color);
  void SetFillColor(int ValR, int ValG = -1, int ValB = -1);
  void SetFillColor(TJPColor color);
  void SetTextColor(int ValR, int ValG = -1, int ValB = -1);
  void SetTextColor(TJPColor color);
  void SetLineWidth(double vWidth);
  void Line(double vX1, double vY1, double vX2, double vY2);
  // Style "F" fills, "FD" or "DF" fills and strokes, anything else strokes.
  void Rect(double vX, double vY, double vWidht, double vHeight, const std::string &vStyle = "");

  // Text is UTF-8; the core text fonts write it as Windows-1250 (Polish
  // letters included), a character without a code there as "?". Symbol and
  // ZapfDingbats take their own one-byte codes.
  void SetFont(TPDFFontFamily fFamily, TPDFFontStyle fStyle, double fSize = 0,
               bool fUnderline = false);
  void SetFont(TPDFFontFamily fFamily, double fSize = 0, bool fUnderline = false);
  void SetFontSize(double fSize, bool fUnderline = false);
  void SetUnderline(bool fUnderline) { pUnderlineFlag = fUnderline; }
  void SetUTF8(bool mode) { pUTF8 = mode; }
  double GetStringWidth(const std::string &vText) const;
  void Text(double vX, double vY, const std::string &vText);
  // Border "0" none, "1" a frame, else any of the letters L, T, R, B; line
  // break 0 right of the cell, 1 the next line at the left margin, 2 below;
  // align "L", "C", "R".
  void Cell(double vWidth, double vHeight = 0, const std::string &vText = "",
            const std::string &vBorder = "0", int vLineBreak = 0, const std::string &vAlign = "",
            int vFill = 0);
  // Align "J" justifies the lines that wrap.
  void MultiCell(double vWidth, double vHeight, const std::string &vText,
                 const std::string &vBorder = "0", const std::string &vAlign = "J", int vFill = 0);
  void Writer(double vHeight, const std::string &vText);
  void Ln(double vHeight = 0);
  double GetX() const { return cpX; }
  double GetY() const { return cpY; }
  // Negative values count from the right or the bottom edge.
  void SetX(double vX);
  void SetY(double vY);
  void SetXY(double vX, double vY);
  // Interleaved 2 of 5 of a digit string, with the digits printed below.
  void Code25(double vXPos, double vYPos, const std::string &vTextCode, double vBaseWidth = 1,
              double vHeight = 10);

  // Finishing the document if needed, then delivering it. A file is
  // replaced whole or not at all.
  void SaveToFile(const std::string &vFile);
  // The finished document in pieces, to be written in their order; valid
  // while the document lives and is not changed.
  std::vector<std::string_view> Content();
  std::unique_ptr<std::stringstream> SaveToStream();
  std::string SaveToString();
  std::unique_ptr<std::stringstream> CreateContentStream(TPDFContentStream cs);

  virtual void Header() {}
  virtual void Footer() {}

  void SetClock(TClock clock) { FClock = std::move(clock); }

  std::string DocDisplayMode;
  std::string DocTitle, DocSubject, DocAuthor, DocKeywords, DocCreator;
  std::string DocAliasNbPages;

protected:
  int page = 0;
  int numObj = 2;
  std::vector<std::size_t> offsets;
  std::string buffer;
  // The pictures' bytes stay where they were read and are written out in
  // their place (position in buffer, picture's index), not copied into it:
  // they are most of the file.
  std::vector<std::pair<std::size_t, std::size_t>> FSplices;
  std::size_t FSplicedSize = 0;
  std::size_t Pos() const { return buffer.size() + FSplicedSize; }
  std::vector<std::string_view> Parts() const;
  std::vector<std::string> pages;
  int state = 0;
  bool compress = false;
  TPDFOrientation DefOrientation = poPortrait, CurOrientation = poPortrait;
  std::vector<bool> OrientationChanges;
  double fwPt = 0, fhPt = 0, fw = 0, fh = 0;
  double wPt = 0, hPt = 0, dw = 0, dh = 0;
  double lMargin = 0, tMargin = 0, rMargin = 0, bMargin = 0, cMargin = 0;
  double cpX = 0, cpY = 0;
  double hLasth = 0;
  double pgK = 1;
  double pLineWidth = 0;
  std::vector<TJPFont> pFonts;
  std::vector<TJPImageInfo> pImages;
  TPDFFontFamily cFontFamily = ffTimes;
  TPDFFontStyle cFontStyle = fsNormal;
  double cFontSizePt = 12, cFontSize = 0;
  bool pUnderlineFlag = false;
  std::string pDrawColor, pFillColor, pTextColor;
  bool pColorFlag = false;
  double pgWs = 0;
  bool AutoPageBreak = true;
  double PageBreakTrigger = 0;
  bool InFooter = false;
  bool pUTF8 = false;

  // One line of PDF text: into the open page, else onto the file.
  void Out(const std::string &s);

private:
  // The bytes a text is written in with the current font.
  std::string Encode(const std::string &text) const;
  const unsigned short *Widths() const;
  double BytesWidth(const std::string &bytes) const;
  void CellBytes(double w, double h, const std::string &bytes, const std::string &border, int ln,
                 const std::string &align, int fill);
  std::string Underline(double x, double y, const std::string &bytes) const;
  std::string FontSelection() const;
  int FontNumber(const std::string &name) const;
  std::string CurrentFontName() const;
  void BeginDoc();
  void BeginPage(char letter);
  void EndPage() { state = 1; }
  void NewObj();
  void PutStream(const std::string &s);
  void EndDoc();
  void PutPages();
  void PutPageTree();
  void PutFonts();
  void PutImages();
  void PutResources();
  void PutInfo();
  void PutCatalog();
  void Finish()
  {
    if (state < 3)
      Close();
  }

  TClock FClock;
  std::vector<int> FFontObjects, FImageObjects;
};

// A number as the file writes it, whatever the locale: "." and no grouping,
// the shortest form with up to 15 significant digits.
std::string JPFNum(double v);
