#pragma once

#include "printing/vrtypes.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QPainter;
class TvrBand;
class TvrDataset;
class TvrReport;

// An element of a band: position and size in millimetres relative to the
// band (for a copy placed on a page: relative to the page).
class TvrView
{
public:
  explicit TvrView(TvrBand *AParent);
  virtual ~TvrView();
  TvrView(const TvrView &) = delete;
  TvrView &operator=(const TvrView &) = delete;

  virtual void CalcGaps();
  virtual double CalculateHeight() = 0;
  virtual bool IsEmpty() = 0;
  virtual void Draw(QPainter *aCanvas) = 0;
  virtual void PrepareData() = 0;
  // A new, empty view of the same class on a band.
  virtual std::unique_ptr<TvrView> CreateNew(TvrBand *AParent) const = 0;
  virtual void Assign(const TvrView &From);
  virtual void AssignFormat(const TvrView &From);

  TvrBand *Parent() const { return FParent; }
  TvrDataset *Dataset() const { return FDataset; }
  TvrReport *Report() const;

  double X = 0, Y = 0, Width = 0, Height = 0;
  bool Stretcheable = true;
  bool AutoSize = false;
  bool Visible = true;
  TvrView *BelowView = nullptr;
  bool DontStretchParent = false;
  TFrameEdges FrameEdges = 0;
  double FrameWidth = 0.2;
  TColor FrameColor = clBlack;
  TColor FillColor = clNone;
  bool OnFirstPage = false;
  bool OnLastPage = false;
  QString Name;

  double CalculatedHeight() const { return FCalcHeight; }
  double CalculatedWidth() const { return FCalcWidth; }
  double CalculatedY() const { return FCalcY; }

  // Layout state, kept by the band while it is placed.
  double FSavedWidth = 0, FSavedHeight = 0, FSavedY = 0;
  double FCalcY = 0;

  // Drawing state: zoom and pixel offsets given by the page drawing.
  double FScaleX = 1.0, FScaleY = 1.0;
  int FOffsX = 0, FOffsY = 0;

protected:
  friend class TvrReport;
  bool Printing() const;
  // Millimetres on the current device: printer pixels while the report
  // prints, else screen pixels at the view's scale.
  int DevX(double mm) const;
  int DevY(double mm) const;
  int DevLenX(double mm) const;
  void DrawFillAndFrame(QPainter *aCanvas);

  TvrBand *FParent = nullptr;
  TvrDataset *FDataset = nullptr;
  QPainter *FCanvas = nullptr;
  double FGapX = 0, FGapY = 0;
  double FCalcHeight = 0, FCalcWidth = 0;
};

// Text with bracketed names, laid out at printer resolution.
class TvrMemoView : public TvrView
{
public:
  explicit TvrMemoView(TvrBand *AParent);

  double CalculateHeight() override;
  bool IsEmpty() override;
  void Draw(QPainter *aCanvas) override;
  void PrepareData() override;
  std::unique_ptr<TvrView> CreateNew(TvrBand *AParent) const override;
  void Assign(const TvrView &From) override;
  void AssignFormat(const TvrView &From) override;

  // Expands the bracketed names of one source line.
  QString ExpandLine(const QString &Line, TvrDataset *&Current);
  // Lays Memo1 out into the engine's line list at the view's Width; sets
  // the calculated height and the line height.
  void LayoutLines();
  // Widest line of a list in millimetres, with the gaps.
  double MeasuredWidth(const QStringList &Lines);

  TvrFont Font;
  QStringList Memo;  // source lines
  QStringList Memo1; // lines after expansion, later the laid-out lines
  THAlign HAlign = haLeft;
  TVAlign VAlign = vaTop;
  double LineSpacing = 1.15;
  double CharacterSpacing = 0; // millimetres
  bool Rotate90 = false;
  bool TrimWhiteChars = true;
  bool WordWrap = true;
  // The text is one value (an amount, a quantity): never broken inside; a
  // line wider than the cell is drawn in a smaller font instead.
  bool KeepWhole = false;

  double LineHeight() const { return FLineHeight; }
  // The font the lines are drawn in: the view's, or smaller to keep a whole
  // value on one line.
  TvrFont DrawnFont() const;
  int LinesDrawn() const { return FLineCount; }
  // The last PrepareData put in a value that is no field of the view's data
  // source (a user variable, the page number or count).
  bool AskedOther() const { return FAskedOther; }

  // What preparing leaves in a placed copy that drawing changes in place
  // (the texts are laid out into lines when first drawn).
  struct TPlaced
  {
    QStringList Memo1;
    double CalcHeight = 0, CalcWidth = 0, LineHeight = 0, FitSize = 0;
    int LineCount = 0;
    QPainter *Canvas = nullptr;
  };
  TPlaced Placed() const;
  // Makes a placed copy one page's part of a text cut between pages: lines
  // as LayoutLines gives them, drawn as they are.
  void TakeLaidOutLines(const QStringList &Lines);
  // Puts a copy back as preparing left it; the drawing state too.
  void RestorePlaced(const TPlaced &P);

  static constexpr QChar ParagraphMark = QChar(1);
  // A laid-out line: text, the mark when it ends a paragraph, two characters
  // holding the width in printer pixels (high byte, low byte).
  static QString EncodeLine(const QString &Text, bool EndsParagraph, int WidthPx);
  static QString DecodeLine(const QString &Line, bool &EndsParagraph, int &WidthPx);

private:
  void AddLine(const class TvrMeasure &M, const QString &Text, bool Mark, double &Pos);
  void WrapLine(const class TvrMeasure &M, const QString &Text, double Avail, double &Pos);
  void DrawLine(QPainter *aCanvas, const QString &Line, int y, const QRect &TextRect);
  // The size that fits the widest line into Avail millimetres, or 0 when the
  // view's own size does.
  double FitSizeFor(double Avail) const;
  static constexpr double MinFitSize = 2;

  double FLineHeight = 0;
  double FFitSize = 0; // points, 0 when the view's own size holds the text
  int FLineCount = 0;
  bool FAskedOther = false;
  bool FLinesLaidOut = false;
};

// Everything of a memo on a band that preparing reads: memos with equal
// definitions on equal bands give equal placed copies for equal values.
struct TvrMemoDefinition
{
  double X = 0, Y = 0, Width = 0, Height = 0;
  bool Stretcheable = true, AutoSize = false, Visible = true, DontStretchParent = false;
  int Below = -1; // index of BelowView among the band's views
  TFrameEdges FrameEdges = 0;
  double FrameWidth = 0;
  TColor FrameColor = clBlack, FillColor = clNone;
  bool OnFirstPage = false, OnLastPage = false;
  QString Name;
  const QPainter *Canvas = nullptr;
  TvrFont Font;
  QStringList Memo;
  THAlign HAlign = haLeft;
  TVAlign VAlign = vaTop;
  double LineSpacing = 0, CharacterSpacing = 0;
  bool Rotate90 = false, TrimWhiteChars = true, WordWrap = true, KeepWhole = false;

  static TvrMemoDefinition Of(const TvrMemoView &M);
  bool operator==(const TvrMemoDefinition &) const = default;
};

// A picture, fixed or loaded from the file a variable names.
class TvrPictureView : public TvrView
{
public:
  explicit TvrPictureView(TvrBand *AParent);

  void CalcGaps() override;
  double CalculateHeight() override;
  bool IsEmpty() override;
  void Draw(QPainter *aCanvas) override;
  void PrepareData() override;
  std::unique_ptr<TvrView> CreateNew(TvrBand *AParent) const override;
  void Assign(const TvrView &From) override;

  // Loads a file; an unreadable one gives the placeholder picture. An empty
  // name or a missing file changes nothing.
  void LoadFromFile(const QString &AFileName);
  const QString &FileName() const { return FFileName; }
  static QImage PlaceholderPicture();

  QImage Picture;
  QString Variable;
  bool KeepRatio = true;
  THAlign HAlign = haLeft;
  TVAlign VAlign = vaTop;
  bool Rotate90 = false;

private:
  QString FFileName;
};

// An owning list of views.
class TvrViews
{
public:
  explicit TvrViews(TvrBand *AParent = nullptr) : FParent(AParent) { Edited(); }
  // Raises EListError "Cannot create new band." for vtLine.
  TvrView *NewView(TViewType aType, double aX, double aY, double aWidth, double aHeight,
                   bool aStretcheable = true, TvrView *Below = nullptr);
  TvrMemoView *NewMemo(double aX, double aY, double aWidth, double aHeight,
                       bool aStretcheable = true, TvrView *Below = nullptr);
  TvrPictureView *NewPicture(double aX, double aY, double aWidth, double aHeight,
                             bool aStretcheable = true, TvrView *Below = nullptr);
  int Add(std::unique_ptr<TvrView> AView);
  void Delete(int Index);
  // Hands a view to the caller and leaves an empty place: only for a list
  // about to be freed (the engine takes copies off the pages it frees next).
  std::unique_ptr<TvrView> Take(int Index);
  int IndexOf(const TvrView *AView) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  TvrView *Items(int Index) const { return FItems.at(Index).get(); }
  void Clear()
  {
    FItems.clear();
    Edited();
  }
  // Changes with every change of the list, to a number no list had before:
  // a preparation places again only copies on pages nobody changed since.
  uint64_t Edits() const { return FEdits; }
  void DrawAll(QPainter *aCanvas, int OffsX, int OffsY, double Scale);
  TvrBand *Parent() const { return FParent; }

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

private:
  TvrBand *FParent;
  std::vector<std::unique_ptr<TvrView>> FItems;
  void Edited();
  uint64_t FEdits = 0;
};
