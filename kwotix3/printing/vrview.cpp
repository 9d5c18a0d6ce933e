/*
 * Turns the memo and picture views of a band into lines, sizes and finally pixels. A memo has its
 * placeholders expanded by PrepareData, its text broken into lines by CalculateHeight through
 * LayoutLines, and is then painted by Draw, which lays out by itself when that has not happened
 * yet. The finished lines land in the engine's shared LineList, which the next layout overwrites,
 * so they have to be copied before that. Each line carries its width at printer resolution, which
 * lets the preview follow the paper. TvrViews owns the views and gives them offset and scale just
 * before drawing.
 */
#include "printing/vrview.h"

#include "core/helpers.h"
#include "printing/vrmeasure.h"
#include "printing/vrreport.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>

#include <atomic>
#include <cmath>

// ---------------------------------------------------------------- TvrView

TvrView::TvrView(TvrBand *AParent) : FParent(AParent)
{
}

TvrView::~TvrView() = default;

TvrReport *TvrView::Report() const
{
  return FParent ? FParent->Parent() : nullptr;
}

// Keeps the text 0.2 mm clear of the frame: a frame of 0.3 mm gives gaps of 0.5 mm.
void TvrView::CalcGaps()
{
  FGapX = FrameWidth + 0.2;
  FGapY = FrameWidth + 0.2;
}

// The copy also takes over the parent band of From, whatever band it was constructed with, so
// Report() and Printing() answer as they do for From. Stretcheable, BelowView, scale and offset
// are not carried over.
void TvrView::Assign(const TvrView &From)
{
  Name = From.Name;
  FCanvas = From.FCanvas;
  FParent = From.FParent;
  X = From.X;
  Y = From.Y;
  Width = From.Width;
  Height = From.Height;
  FCalcHeight = From.FCalcHeight;
  FCalcWidth = From.FCalcWidth;
  FrameEdges = From.FrameEdges;
  FrameWidth = From.FrameWidth;
  FrameColor = From.FrameColor;
  FillColor = From.FillColor;
  Visible = From.Visible;
}

void TvrView::AssignFormat(const TvrView &From)
{
  FrameEdges = From.FrameEdges;
  FrameWidth = From.FrameWidth;
  FrameColor = From.FrameColor;
  FillColor = From.FillColor;
}

bool TvrView::Printing() const
{
  const TvrReport *r = Report();
  return r && r->Printing;
}

// The scale counts on the screen only; the offset is in device pixels and is added after the
// conversion in both cases.
int TvrView::DevX(double mm) const
{
  return (Printing() ? vrPrnMmToPxX(mm) : vrScrMmToPx(mm, FScaleX)) + FOffsX;
}

int TvrView::DevY(double mm) const
{
  return (Printing() ? vrPrnMmToPxY(mm) : vrScrMmToPx(mm, FScaleY)) + FOffsY;
}

// A length, so unlike DevX it takes no offset.
int TvrView::DevLenX(double mm) const
{
  return Printing() ? vrPrnMmToPxX(mm) : vrScrMmToPx(mm, FScaleX);
}

void TvrView::DrawFillAndFrame(QPainter *aCanvas)
{
  if (!aCanvas)
    return;
  if (FillColor != clNone) {
    // Both corners are converted as positions, not as a size, so they round the same way as the
    // frame lines below. A QRect built from two points includes the second one, so the fill
    // reaches under the right and bottom lines.
    const QRect r(QPoint(DevX(X), DevY(Y)), QPoint(DevX(X + Width), DevY(Y + Height)));
    TColor fill = FillColor;
    // On the preview a fill much lighter than its field is toned down.
    const TvrReport *rep = Report();
    if (!Printing() && rep && rep->Preview())
      fill = FilterColorAgainstBackground(rep->Preview()->Color(), fill);
    aCanvas->fillRect(r, ColorToQColor(fill));
  }
  if (FrameEdges == 0)
    return;
  QPen pen(ColorToQColor(FrameColor));
  pen.setStyle(Qt::SolidLine);
  pen.setCapStyle(Qt::SquareCap);
  // A thin frame may round to 0 pixels at a small scale; it is still drawn one pixel wide.
  pen.setWidth(FrameWidth > 0 ? std::max(1, DevLenX(FrameWidth)) : 1);
  aCanvas->save();
  aCanvas->setPen(pen);
  aCanvas->setBrush(Qt::NoBrush);
  const int l = DevX(X), t = DevY(Y), r = DevX(X + Width), b = DevY(Y + Height);
  // Lines stop one pixel short of their end point.
  if (FrameEdges & feLeft)
    aCanvas->drawLine(l, t, l, std::max(t, b - 1));
  if (FrameEdges & feTop)
    aCanvas->drawLine(l, t, std::max(l, r - 1), t);
  if (FrameEdges & feRight)
    aCanvas->drawLine(r, t, r, std::max(t, b - 1));
  if (FrameEdges & feBottom)
    aCanvas->drawLine(l, b, std::max(l, r - 1), b);
  aCanvas->restore();
}

// ------------------------------------------------------------ TvrMemoView

TvrMemoView::TvrMemoView(TvrBand *AParent) : TvrView(AParent)
{
}

std::unique_ptr<TvrView> TvrMemoView::CreateNew(TvrBand *AParent) const
{
  return std::make_unique<TvrMemoView>(AParent);
}

// A source of another class passes on only what the base class copies.
void TvrMemoView::Assign(const TvrView &From)
{
  TvrView::Assign(From);
  if (auto *m = dynamic_cast<const TvrMemoView *>(&From)) {
    Font = m->Font;
    FLineHeight = m->FLineHeight;
    FLineCount = m->FLineCount;
    FDataset = m->FDataset;
    HAlign = m->HAlign;
    VAlign = m->VAlign;
    LineSpacing = m->LineSpacing;
    CharacterSpacing = m->CharacterSpacing;
    Rotate90 = m->Rotate90;
    Memo = m->Memo;
    Memo1 = m->Memo1;
    WordWrap = m->WordWrap;
    KeepWhole = m->KeepWhole;
    FFitSize = m->FFitSize;
  }
}

void TvrMemoView::AssignFormat(const TvrView &From)
{
  TvrView::AssignFormat(From);
  if (auto *m = dynamic_cast<const TvrMemoView *>(&From)) {
    Font = m->Font;
    HAlign = m->HAlign;
    VAlign = m->VAlign;
    LineSpacing = m->LineSpacing;
    CharacterSpacing = m->CharacterSpacing;
    WordWrap = m->WordWrap;
    KeepWhole = m->KeepWhole;
  }
}

// The lines of a text as a string list reads them: CR, LF and CR LF end a
// line, and a break at the very end adds no empty line.
static QStringList SplitText(const QString &s)
{
  // "a\r\n\r\nb\n" gives "a", "" and "b": the doubled break leaves an empty line, the last one
  // does not.
  QStringList out;
  qsizetype start = 0;
  const qsizetype n = s.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = s[i];
    if (c == u'\r' || c == u'\n') {
      out.append(s.mid(start, i - start));
      if (c == u'\r' && i + 1 < n && s[i + 1] == u'\n')
        ++i;
      start = i + 1;
    }
  }
  if (start < n)
    out.append(s.mid(start));
  return out;
}

// The "]" that closes the "[" at Open, or -1. Brackets nest; inside single or
// double quotes they do not count.
static qsizetype MatchingBracket(const QString &s, qsizetype Open)
{
  // The bracket at Open is counted by the loop itself and brings the depth to 1. In [a "]" b] the
  // quoted bracket is passed over and the last one is returned. A quote that is not paired hides
  // the brackets after it, which gives -1.
  int depth = 0;
  bool sq = false, dq = false;
  for (qsizetype j = Open; j < s.size(); ++j) {
    const QChar c = s[j];
    if (c == u'"' && !sq)
      dq = !dq;
    else if (c == u'\'' && !dq)
      sq = !sq;
    else if (!sq && !dq) {
      if (c == u'[')
        ++depth;
      else if (c == u']' && --depth == 0)
        return j;
    }
  }
  return -1;
}

// Current is handed on from line to line by PrepareData, and a name that is no variable leaves it
// as it was. FDataset is taken from the first data field met, which ties the memo to one data
// source.
QString TvrMemoView::ExpandLine(const QString &Line, TvrDataset *&Current)
{
  TvrReport *rep = Report();
  // Built from the pieces: a value put in is never read as names again.
  QString r;
  // pos is where the search goes on, copied is the end of the text already moved into r. An
  // unclosed bracket advances pos alone, so it is still copied as text later. With x being 7, "Nr
  // [x]!" puts "Nr " and "7" into r, sets copied to 6, and the "!" follows after the loop.
  qsizetype pos = 0, copied = 0;
  while (true) {
    const qsizetype open = Line.indexOf(u'[', pos);
    if (open < 0)
      break;
    const qsizetype close = MatchingBracket(Line, open);
    if (close < 0) {
      // A bracket that is never closed is plain text (the print-language
      // files are edited by users).
      pos = open + 1;
      continue;
    }
    const QStringView name = QStringView(Line).mid(open + 1, close - open - 1);
    const int idx = rep ? rep->Variables().IndexOf(name) : -1;
    if (rep) {
      if (idx >= 0) {
        TvrVariable *v = rep->Variables().Items(idx);
        Current = v->Typ == vtDBField ? v->DSet : nullptr;
        if (v->Typ != vtDBField)
          FAskedOther = true;
      } else {
        FAskedOther = true;
      }
    }
    if (!FDataset)
      FDataset = Current;
    if (Current != FDataset)
      throw EReportError(
          QStringLiteral("TvrMemoView cannot contain fields from different datasets."));
    const QString value = rep ? rep->GetVarValue(name, idx) : QString();
    if (open == 0 && close == Line.size() - 1)
      return value; // the whole line is one name
    r += QStringView(Line).mid(copied, open - copied);
    r += value;
    pos = copied = close + 1;
  }
  if (copied == 0)
    return Line;
  r += QStringView(Line).mid(copied);
  return r;
}

static bool HasBreak(const QString &s)
{
  for (QChar c : s)
    if (c == u'\r' || c == u'\n')
      return true;
  return false;
}

// Rebuilds Memo1 from Memo, so anything laid out into Memo1 before is lost. Afterwards Memo1 holds
// plain lines without marks or widths, which is what LayoutLines expects.
void TvrMemoView::PrepareData()
{
  Memo1.clear();
  FDataset = nullptr;
  FAskedOther = false;
  TvrDataset *current = nullptr;
  for (const QString &line : Memo) {
    if (line.isEmpty()) {
      Memo1.append(QString());
      continue;
    }
    const QString s = ExpandLine(line, current);
    // A memo of one line whose value is empty yields no line at all and so counts as empty. Among
    // several lines the empty one keeps its place, so the lines below it do not move up.
    if (s.isEmpty()) {
      if (Memo.size() > 1)
        Memo1.append(QString());
    } else if (!HasBreak(s)) {
      Memo1.append(s);
    } else {
      Memo1.append(SplitText(s));
    }
  }
  if (!TrimWhiteChars)
    return;
  // One line with nothing to trim stays as it is.
  if (Memo1.size() == 1 && !Memo1[0].isEmpty() && Memo1[0].front().unicode() > 32 &&
      Memo1[0].back().unicode() > 32)
    return;
  // The lines are joined first, so the trimming works on the two ends of the whole text and not on
  // each line.
  Memo1 = SplitText(TrimText(Memo1.join(QStringLiteral("\r\n"))));
}

// The values go in by position, so their order has to follow that of TPlaced. RestorePlaced puts
// the same set back.
TvrMemoView::TPlaced TvrMemoView::Placed() const
{
  return {Memo1, FCalcHeight, FCalcWidth, FLineHeight, FFitSize, FLineCount, FCanvas};
}

// Takes lines already encoded by EncodeLine and relies on FLineHeight being set before. Three
// lines of 4 mm with gaps of 0.5 mm make 13 mm. The flag keeps Draw from laying them out a second
// time.
void TvrMemoView::TakeLaidOutLines(const QStringList &Lines)
{
  CalcGaps();
  Memo1 = Lines;
  FLinesLaidOut = true;
  FCalcHeight = Lines.isEmpty() ? 0 : double(Lines.size()) * FLineHeight + 2 * FGapY;
}

// The view's position and size are not part of the snapshot. Scale and offset go back to neutral
// because DrawAll leaves its last values in the view.
void TvrMemoView::RestorePlaced(const TPlaced &P)
{
  Memo1 = P.Memo1;
  FCalcHeight = P.CalcHeight;
  FCalcWidth = P.CalcWidth;
  FLineHeight = P.LineHeight;
  FFitSize = P.FitSize;
  FLineCount = P.LineCount;
  FCanvas = P.Canvas;
  FScaleX = FScaleY = 1.0;
  FOffsX = FOffsY = 0;
}

// Every field of the classes is either read here or set by preparing or
// drawing; a new field has to be looked at here first.
static_assert(sizeof(TvrView) == 224 && sizeof(TvrMemoView) == 368,
              "a new field of a view: decide whether TvrMemoDefinition::Of reads it");

TvrMemoDefinition TvrMemoDefinition::Of(const TvrMemoView &M)
{
  TvrMemoDefinition d;
  d.X = M.X;
  d.Y = M.Y;
  d.Width = M.Width;
  d.Height = M.Height;
  d.Stretcheable = M.Stretcheable;
  d.AutoSize = M.AutoSize;
  d.Visible = M.Visible;
  d.DontStretchParent = M.DontStretchParent;
  // Held as an index and not as a pointer, so that equal bands with different view objects still
  // compare equal. -1 stands for no such view and also for one that is not in this band.
  d.Below = M.BelowView && M.Parent() ? M.Parent()->Views().IndexOf(M.BelowView) : -1;
  d.FrameEdges = M.FrameEdges;
  d.FrameWidth = M.FrameWidth;
  d.FrameColor = M.FrameColor;
  d.FillColor = M.FillColor;
  d.OnFirstPage = M.OnFirstPage;
  d.OnLastPage = M.OnLastPage;
  d.Name = M.Name;
  d.Canvas = M.Placed().Canvas;
  d.Font = M.Font;
  // The text with its placeholders, not the expanded Memo1, so the definition does not change from
  // record to record.
  d.Memo = M.Memo;
  d.HAlign = M.HAlign;
  d.VAlign = M.VAlign;
  d.LineSpacing = M.LineSpacing;
  d.CharacterSpacing = M.CharacterSpacing;
  d.Rotate90 = M.Rotate90;
  d.TrimWhiteChars = M.TrimWhiteChars;
  d.WordWrap = M.WordWrap;
  d.KeepWhole = M.KeepWhole;
  return d;
}

// Not a mere question: it expands the text anew, so a call after the layout throws the laid-out
// lines away.
bool TvrMemoView::IsEmpty()
{
  CalcGaps();
  PrepareData();
  // A string list's text ends every line with a break, so any line counts.
  return Memo1.isEmpty();
}

// Appends the optional mark and then the width as two characters, high byte first: 1234 is 0x04D2
// and becomes 0x04 and 0xD2. The clamp to 65535 keeps the high part within one byte.
QString TvrMemoView::EncodeLine(const QString &Text, bool EndsParagraph, int WidthPx)
{
  const int w = std::clamp(WidthPx, 0, 0xFFFF);
  QString s = Text;
  if (EndsParagraph)
    s += ParagraphMark;
  s += QChar(char16_t(w >> 8));
  s += QChar(char16_t(w & 0xFF));
  return s;
}

// Undoes EncodeLine: 0x04 and 0xD2 give 4 * 256 + 210 = 1234. It must be given an encoded line,
// because the last two characters are taken as the width whatever they are. An empty text counts
// as the end of a paragraph even without a mark.
QString TvrMemoView::DecodeLine(const QString &Line, bool &EndsParagraph, int &WidthPx)
{
  QString text = Line;
  WidthPx = 0;
  if (text.size() >= 2) {
    WidthPx = (text[text.size() - 2].unicode() << 8) | text[text.size() - 1].unicode();
    text.chop(2);
  }
  // The width has to be cut off first, since the mark stands in front of it.
  EndsParagraph = text.isEmpty() || text.endsWith(ParagraphMark);
  if (text.endsWith(ParagraphMark))
    text.chop(1);
  return text;
}

// FLineHeight has to be known before the first call, as Pos advances by it. The stored width is in
// printer pixels, not in millimetres.
void TvrMemoView::AddLine(const TvrMeasure &M, const QString &Text, bool Mark, double &Pos)
{
  vrEngine().LineList.append(EncodeLine(Text, Mark, M.WidthPx(Text)));
  Pos += FLineHeight;
}

static bool IsBreakChar(QChar c)
{
  return c == u' ' || c == u',' || c == u'-' || c == u'.';
}

// Fills each line with as many characters as fit and cuts when the next one passes Avail. Only the
// last piece of a paragraph gets the mark, which later tells DrawLine not to justify it.
void TvrMemoView::WrapLine(const TvrMeasure &M, const QString &Text, double Avail, double &Pos)
{
  const qsizetype n = Text.size();
  const bool hasBreaks = Text.contains(u'\r') || Text.contains(u'\n');
  if (!hasBreaks && (n == 1 || vrPrnPxToMm(M.WidthPx(Text)) <= Avail)) {
    AddLine(M, Text, true, Pos);
    return;
  }
  // The running width stays unrounded and is rounded only for the comparison, so rounding errors
  // do not add up along the line.
  auto over = [&](double run) { return vrPrnPxToMm(std::lround(run)) > Avail; };
  auto sum = [&](qsizetype from, qsizetype to) {
    double w = 0;
    for (qsizetype k = from; k <= to; ++k)
      w += M.Advance(Text[k]) + M.ExtraPx();
    return w;
  };
  QStringList &list = vrEngine().LineList;
  qsizetype start = 0;
  qsizetype lastBreak = -1; // none since the line start
  double run = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = Text[i];
    if (c == u'\r' || c == u'\n') {
      AddLine(M, Text.mid(start, i - start), true, Pos);
      // A run of break characters counts as one break, and a break at the very end adds no further
      // line.
      while (i + 1 < n && (Text[i + 1] == u'\r' || Text[i + 1] == u'\n'))
        ++i;
      if (i + 1 >= n)
        return;
      start = i + 1;
      lastBreak = -1;
      run = 0;
      continue;
    }
    run += M.Advance(c) + M.ExtraPx();
    // A blank may hang over the edge without forcing a cut. With room for 7 equal characters, "aaa
    // bbb ccc" passes the blank at index 7 and is cut at the first "c": the line is "aaa bbb" and
    // the next one starts at index 8.
    if (c != u' ') {
      // What remains after a cut can still be too wide, so it is tested again. Each pass moves
      // start forward, which ends the loop.
      while (start <= i && over(run)) {
        if (lastBreak >= start) {
          // Cut at the last break: a blank is dropped, a comma, hyphen or
          // full stop stays at the end of the line.
          const qsizetype len = Text[lastBreak] == u' ' ? lastBreak - start : lastBreak - start + 1;
          AddLine(M, Text.mid(start, len), false, Pos);
          start = lastBreak + 1;
          lastBreak = -1;
          run = sum(start, i);
        } else if (i > start) {
          // A word wider than the line is broken inside; the rest goes on.
          AddLine(M, Text.mid(start, i - start), false, Pos);
          // The character that did not fit opens the next line, so the new width is that of this
          // character alone.
          start = i;
          run = sum(start, i);
        } else {
          // One character wider than the whole line stands alone.
          AddLine(M, Text.mid(start, 1), false, Pos);
          start = i + 1;
          run = 0;
        }
      }
    }
    // Noted after the width test, so a comma or hyphen that does not fit itself cannot serve as
    // the break of the line it overflows. The second condition leaves out a character already
    // placed on a line of its own.
    if (IsBreakChar(c) && start <= i)
      lastBreak = i;
  }
  if (start < n) {
    AddLine(M, Text.mid(start), true, Pos);
  } else if (!list.isEmpty()) {
    // The text ended exactly at a cut: the last line ends the paragraph.
    bool mark;
    int w;
    const QString t = DecodeLine(list.last(), mark, w);
    list.last() = EncodeLine(t, true, w);
  }
}

namespace {
// What decides how a text is laid out, and what came of it: the document
// window lays the same cells out again after every edit.
struct TLayoutKey
{
  // Whatever changes the lines or the fitted size has to be a field here, or a cached layout would
  // be handed to a text it does not suit. Colour and line spacing are absent because they do not
  // alter where lines break.
  QString Face;
  double Size;
  int Styles;
  double Spacing;
  double Avail;
  int DpiX;
  bool Wrap;
  bool Whole;
  QStringList Text;
  bool operator==(const TLayoutKey &) const = default;
};
size_t qHash(const TLayoutKey &k, size_t seed = 0)
{
  // A field missing from the hash would cost only collisions, since equality still compares the
  // whole key.
  return qHashMulti(seed, k.Face, k.Size, k.Styles, k.Spacing, k.Avail, k.DpiX, k.Wrap, k.Whole,
                    k.Text);
}
struct TLaidOut
{
  QStringList Lines;
  // Kept without the line spacing, which LayoutLines multiplies in for each view; views that
  // differ only in spacing can share an entry.
  int HeightPx;
  double FitSize;
};
QHash<TLayoutKey, TLaidOut> &LaidOutTexts()
{
  // Shared by the memo views of the whole program and kept until it ends.
  static QHash<TLayoutKey, TLaidOut> texts;
  return texts;
}
} // namespace

// Expects plain lines in Memo1 and leaves them unchanged; the result goes to LineList,
// FLineHeight, FFitSize and FCalcHeight.
void TvrMemoView::LayoutLines()
{
  CalcGaps();
  auto &eng = vrEngine();
  // Rotated lines run along the height of the view, so that is what limits their length.
  const double avail = Rotate90 ? Height - 2 * FGapY : Width - 2 * FGapX;
  double pos = Rotate90 ? X + FGapX : Y + FGapY;
  // The four styles are packed into bits: bold with underline gives 1 + 4 = 5.
  TLayoutKey key{Font.Name,
                 Font.Size,
                 int(Font.Bold) | int(Font.Italic) << 1 | int(Font.Underline) << 2 |
                     int(Font.StrikeOut) << 3,
                 CharacterSpacing,
                 avail,
                 eng.PrinterDpiX,
                 WordWrap,
                 KeepWhole,
                 Memo1};
  auto &texts = LaidOutTexts();
  auto it = texts.constFind(key);
  if (it == texts.constEnd()) {
    // Has to be set before DrawnFont() is called, which reads it. 0 means that the font keeps its
    // own size.
    FFitSize = KeepWhole ? FitSizeFor(avail) : 0;
    const TvrMeasure m(DrawnFont(), CharacterSpacing);
    eng.LineList.clear();
    FLineHeight = vrPrnPxToMm(m.HeightPx()) * LineSpacing;
    double p = pos;
    for (const QString &line : std::as_const(Memo1)) {
      if (KeepWhole)
        AddLine(m, line, true, p);
      else if (WordWrap)
        WrapLine(m, line, avail, p);
      else
        AddLine(m, line, true, p);
    }
    // Bounds the memory by dropping the entire table at once. This must come before the insertion,
    // as clearing would invalidate the iterator used below.
    if (texts.size() >= 20000)
      texts.clear();
    it = texts.insert(std::move(key), TLaidOut{eng.LineList, m.HeightPx(), FFitSize});
  }
  // New and cached layouts both take their results from the entry, so the view ends up in the same
  // state either way.
  eng.LineList = it->Lines;
  FFitSize = it->FitSize;
  FLineHeight = vrPrnPxToMm(it->HeightPx) * LineSpacing;
  for (qsizetype i = 0; i < it->Lines.size(); ++i)
    pos += FLineHeight;
  // pos started one gap inside the view and now stands below the last line. For Y = 10, a gap of
  // 0.5 and two lines of 4 mm it is 18.5, and the height becomes 18.5 - 10 + 0.5 = 9.
  FCalcHeight = Rotate90 ? pos - X + FGapX : pos - Y + FGapY;
}

TvrFont TvrMemoView::DrawnFont() const
{
  TvrFont f = Font;
  if (FFitSize > 0)
    f.Size = FFitSize;
  return f;
}

// Gives 0 when the widest line fits at the font's own size. The result is not brought below
// MinFitSize, so a very long line can remain wider than Avail.
double TvrMemoView::FitSizeFor(double Avail) const
{
  const auto widest = [&](const TvrFont &F) {
    const TvrMeasure m(F, CharacterSpacing);
    int w = 0;
    for (const QString &line : Memo1)
      w = std::max(w, m.WidthPx(line));
    return vrPrnPxToMm(w);
  };
  const double w = widest(Font);
  if (w <= Avail || w <= 0)
    return 0;
  // Widths scale with the size; the steps down cover rounding and the
  // character spacing, which does not scale.
  TvrFont f = Font;
  // Rounded down to a quarter point: size 10 with 30 mm available and 36 mm needed gives 8.33,
  // hence 8.25.
  f.Size = std::floor(Font.Size * Avail / w * 4) / 4;
  while (f.Size > MinFitSize && widest(f) > Avail)
    f.Size -= 0.25;
  return std::max(f.Size, MinFitSize);
}

// Wants plain lines, because the width characters of encoded ones would be measured as text. The
// result includes the gap on both sides.
double TvrMemoView::MeasuredWidth(const QStringList &Lines)
{
  CalcGaps();
  const TvrMeasure m(Font, CharacterSpacing);
  int w = 0;
  for (const QString &line : Lines)
    w = std::max(w, m.WidthPx(line));
  return vrPrnPxToMm(w) + 2 * FGapX;
}

// Works on Memo1 as it stands, so PrepareData or IsEmpty has to run first. The results go to
// FCalcHeight and FCalcWidth; Width and Height themselves stay untouched. A memo without lines
// gives 0, or its own Height with AutoSize.
double TvrMemoView::CalculateHeight()
{
  FCalcHeight = 0;
  FCalcWidth = 0;
  CalcGaps();
  if (AutoSize && !WordWrap && !Memo1.isEmpty())
    FCalcWidth = MeasuredWidth(Memo1);
  else
    FCalcWidth = Width;
  if (!Memo1.isEmpty())
    LayoutLines();
  // AutoSize lets the memo grow but not shrink below its set height.
  if (AutoSize && FCalcHeight < Height)
    FCalcHeight = Height;
  return FCalcHeight;
}

void TvrMemoView::Draw(QPainter *aCanvas)
{
  if (!FParent)
    return;
  if (!Visible && !Printing())
    return;
  FCanvas = aCanvas;
  CalcGaps();
  if (!Memo1.isEmpty()) {
    if (Memo1.last() == QString(ParagraphMark))
      Memo1.removeLast();
    // Encoded lines are normally recognised by a paragraph mark. Lines handed over by
    // TakeLaidOutLines may be the middle of a paragraph and have none, hence the flag. Encoding
    // lines twice would turn their width characters into visible text.
    bool laidOut = FLinesLaidOut;
    for (const QString &l : std::as_const(Memo1))
      if (l.contains(ParagraphMark)) {
        laidOut = true;
        break;
      }
    if (!laidOut) {
      LayoutLines();
      // The encoded lines replace the text, so the next Draw finds them ready.
      Memo1 = vrEngine().LineList;
    }
  }
  if (!aCanvas)
    throw EReportError(QStringLiteral("MemoView.Draw: Canvas missing;"));
  DrawFillAndFrame(aCanvas);
  if (Memo1.isEmpty())
    return;

  const QRect textRect(QPoint(DevX(X + FGapX), DevY(Y + FGapY)),
                       QPoint(DevX(X + Width - FGapX), DevY(Y + Height - FGapY)));
  // Y is moved for the time of drawing to align the text vertically; a text of 12 mm centred in 20
  // mm starts 4 mm lower. The fill, the frame and textRect were computed before and keep to the
  // view's real box.
  const double savedY = Y;
  if (VAlign == vaBottom)
    Y = Y + Height - FCalcHeight;
  else if (VAlign == vaCenter)
    Y = Y + (Height - FCalcHeight) / 2;
  FLineCount = 0;
  if (!Rotate90) {
    aCanvas->save();
    for (int k = 0; k < Memo1.size(); ++k) {
      // Computed from the line number and not summed up in pixels, so rounding does not drift down
      // the page.
      const double yMm = Y + FGapY + k * FLineHeight;
      const int top = DevY(yMm);
      const int half = DevY(yMm + FLineHeight / 2) - top;
      // A line is dropped once its middle lies below the box. With the bottom at 100 and a half
      // height of 6, a line at 94 is drawn and one at 95 ends the loop.
      if (top + half > textRect.bottom())
        break;
      DrawLine(aCanvas, Memo1[k], top, textRect);
    }
    aCanvas->restore();
  }
  Y = savedY;
}

namespace {
// One line of text placed glyph by glyph: the advances are the font's design
// advances, so the drawn width is what was computed, at any pixel size.
struct GlyphLine
{
  GlyphLine(const QFont &f, const QString &text) : Raw(QRawFont::fromFont(f)), Text(text)
  {
    Glyphs = Raw.glyphIndexesForString(text);
    Advances = Raw.advancesForGlyphIndexes(Glyphs, QRawFont::UseDesignMetrics);
    // Natural is the width of the line before any added spacing; DrawLine compares it with the
    // width wanted.
    for (const QPointF &a : std::as_const(Advances))
      Natural += a.x();
  }
  void Draw(QPainter *p, const QFont &f, double x, double baseline, double spacing,
            double wordSpacing) const
  {
    if (Glyphs.isEmpty())
      return;
    // Positions count from the run's origin: underline and strike-out are
    // drawn from there.
    const QPointF origin(x, baseline);
    QList<QPointF> pos;
    pos.reserve(Glyphs.size());
    // Walks the text beside the glyphs to find the blanks. A surrogate pair is two characters but
    // one glyph, so it moves on by two.
    qsizetype ci = 0;
    for (qsizetype i = 0; i < Glyphs.size(); ++i) {
      pos.append(QPointF(x, baseline) - origin);
      x += Advances[i].x() + spacing;
      if (ci < Text.size() && Text[ci] == u' ')
        x += wordSpacing;
      ci += (ci < Text.size() && Text[ci].isHighSurrogate()) ? 2 : 1;
    }
    QGlyphRun run;
    run.setRawFont(Raw);
    run.setGlyphIndexes(Glyphs);
    run.setPositions(pos);
    run.setUnderline(f.underline());
    run.setStrikeOut(f.strikeOut());
    p->drawGlyphRun(origin, run);
  }
  QRawFont Raw;
  QString Text;
  QList<quint32> Glyphs;
  QList<QPointF> Advances;
  double Natural = 0;
};
} // namespace

void TvrMemoView::DrawLine(QPainter *aCanvas, const QString &Line, int y, const QRect &TextRect)
{
  bool endsParagraph;
  int w;
  const QString text = DecodeLine(Line, endsParagraph, w);
  const auto &eng = vrEngine();
  const bool printing = Printing();
  const TvrFont font = DrawnFont();
  // The printer size is rounded: 10 points at 600 dpi are 83.33, so 83 pixels. The preview size is
  // cut down instead, because the spreading below can widen a line that is too short but does not
  // narrow one that is too long.
  const int px = printing
                     ? static_cast<int>(std::lround(font.Size * eng.PrinterDpiY / 72.0))
                     : static_cast<int>(std::trunc(font.Size * eng.DrawingDpi / 72.0 * FScaleY));
  const QFont f = vrMakeFont(font, px);
  const GlyphLine glyphs(f, text);
  const double extra = DevLenX(CharacterSpacing);
  const double natural = glyphs.Natural + extra * glyphs.Glyphs.size();
  aCanvas->setPen(ColorToQColor(Font.Color));
  // Glyph runs are placed by their baseline, while y is the top of the line.
  const double baseline = y + glyphs.Raw.ascent();

  if (HAlign == haJustify) {
    const int blanks = static_cast<int>(text.count(u' '));
    double wordSpacing = 0;
    // The free width is shared among the blanks: 300 pixels wide, 280 used and 4 blanks add 5
    // pixels to each. The last line of a paragraph keeps its normal blanks. A line slightly too
    // wide gets a negative share and is drawn closer.
    if (blanks > 0 && !endsParagraph)
      wordSpacing = (DevLenX(Width - 2 * FGapX) - natural) / blanks;
    aCanvas->save();
    aCanvas->setClipRect(TextRect);
    glyphs.Draw(aCanvas, f, DevX(X + FGapX), baseline, extra, wordSpacing);
    aCanvas->restore();
    ++FLineCount;
    return;
  }

  // w was measured in printer pixels by AddLine, so it goes through millimetres to reach the
  // preview's scale.
  const double wMm = vrPrnPxToMm(w);
  const double target = printing ? w : vrScrMmToPx(wMm, FScaleX);
  double spacing = extra;
  // Spread the line to the width measured at printer resolution, so line
  // breaks and line ends match the paper at any zoom.
  if (natural < target && !glyphs.Glyphs.isEmpty())
    spacing += (target - natural) / glyphs.Glyphs.size();
  double left = X + FGapX;
  if (HAlign == haRight)
    left = X + Width - FGapX - wMm;
  else if (HAlign == haCenter)
    left = X + FGapX + (Width - 2 * FGapX - wMm) / 2;
  glyphs.Draw(aCanvas, f, DevX(left), baseline, spacing, 0);
  ++FLineCount;
}

// --------------------------------------------------------- TvrPictureView

TvrPictureView::TvrPictureView(TvrBand *AParent) : TvrView(AParent)
{
}

std::unique_ptr<TvrView> TvrPictureView::CreateNew(TvrBand *AParent) const
{
  return std::make_unique<TvrPictureView>(AParent);
}

// Purely proportional to the frame, so a picture without a frame width fills its box to the edge.
void TvrPictureView::CalcGaps()
{
  FGapX = 1.2 * FrameWidth;
  FGapY = 1.2 * FrameWidth;
}

// The copy gets the picture itself, but neither Variable nor FFileName.
void TvrPictureView::Assign(const TvrView &From)
{
  TvrView::Assign(From);
  if (auto *p = dynamic_cast<const TvrPictureView *>(&From)) {
    HAlign = p->HAlign;
    VAlign = p->VAlign;
    Rotate90 = p->Rotate90;
    Picture = p->Picture;
    KeepRatio = p->KeepRatio;
  }
}

QImage TvrPictureView::PlaceholderPicture()
{
  QImage img(200, 40, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setPen(QPen(Qt::red, 1));
  p.drawRect(0, 0, 199, 39);
  p.drawLine(0, 0, 199, 39);
  p.drawLine(0, 39, 199, 0);
  return img;
}

// A missing file leaves the present picture alone, while one that exists but cannot be read shows
// the placeholder. The name is remembered in both loading cases, so PrepareData does not read the
// same bad file again for the next record.
void TvrPictureView::LoadFromFile(const QString &AFileName)
{
  if (AFileName.isEmpty() || !QFileInfo(AFileName).isFile())
    return;
  QImage img;
  if (!img.load(AFileName) || img.isNull())
    img = PlaceholderPicture();
  Picture = img;
  FFileName = AFileName;
}

// Whether a file lies inside a folder once links and ".." are resolved.
static bool InsideFolder(const QString &file, const QString &folder)
{
  // The canonical path is empty for something that does not exist, which the test below turns into
  // a refusal.
  const QString f = QFileInfo(file).canonicalFilePath();
  QString d = QFileInfo(folder).canonicalFilePath();
  if (f.isEmpty() || d.isEmpty())
    return false;
  // Without the closing slash a folder "pics" would also match files in a neighbour called
  // "pics2".
  if (!d.endsWith(u'/'))
    d += u'/';
  return f.startsWith(d);
}

// A value that names no acceptable file, or the file already loaded, leaves the picture as it is.
void TvrPictureView::PrepareData()
{
  if (Variable.isEmpty())
    return;
  TvrReport *rep = Report();
  if (!rep)
    return;
  const int idx = rep->Variables().IndexOf(Variable);
  if (idx >= 0)
    FDataset = rep->Variables().Items(idx)->DSet;
  const QString value = rep->GetVarValue(Variable);
  // A value comes from the document, which may come from outside: only
  // pictures the program keeps in its own folder are loaded.
  if (value != FFileName && QFileInfo(value).isFile() &&
      InsideFolder(value, rep->EffectivePictureFolder()))
    LoadFromFile(value);
}

// Looks only at the picture already loaded; unlike the memo's version it prepares nothing.
bool TvrPictureView::IsEmpty()
{
  return Picture.isNull() || Picture.width() == 0 || Picture.height() == 0;
}

// Fetches the picture itself before sizing it, so no separate PrepareData call is needed. The
// emptiness test also keeps the ratio below from dividing by zero.
double TvrPictureView::CalculateHeight()
{
  PrepareData();
  FCalcHeight = 0;
  FCalcWidth = 0;
  if (IsEmpty())
    return 0;
  if (!KeepRatio) {
    FCalcWidth = Width;
    FCalcHeight = Height;
    return FCalcHeight;
  }
  const double r = double(Picture.width()) / Picture.height();
  FCalcWidth = Width;
  FCalcHeight = Width / r;
  // A picture of 400 by 200 has the ratio 2, so a width of 60 asks for a height of 30. If the view
  // is 20 high and may not stretch, the height is held at 20 and the width falls to 40.
  if (FCalcHeight > Height && !Stretcheable) {
    FCalcHeight = Height;
    FCalcWidth = r * Height;
  }
  return FCalcHeight;
}

void TvrPictureView::Draw(QPainter *aCanvas)
{
  if (!FParent || IsEmpty() || !aCanvas)
    return;
  if (!Visible && !Printing())
    return;
  FCanvas = aCanvas;
  DrawFillAndFrame(aCanvas);
  CalcGaps();
  // The picture is stretched to Width and Height as they stand; KeepRatio acts only on the
  // calculated sizes.
  const QRect target(QPoint(DevX(X + FGapX), DevY(Y + FGapY)),
                     QPoint(DevX(X + Width - FGapX), DevY(Y + Height - FGapY)));
  aCanvas->save();
  aCanvas->setRenderHint(QPainter::SmoothPixmapTransform, true);
  aCanvas->drawImage(target, Picture);
  aCanvas->restore();
}

// --------------------------------------------------------------- TvrViews

TvrView *TvrViews::NewView(TViewType aType, double aX, double aY, double aWidth, double aHeight,
                           bool aStretcheable, TvrView *Below)
{
  // The list owns the view and the caller gets a plain pointer. It stays valid while the list
  // grows, since only the owning pointers move, and ends with the view's deletion. Types other
  // than memo and picture raise an error before anything is added.
  std::unique_ptr<TvrView> v;
  if (aType == vtMemo) {
    auto m = std::make_unique<TvrMemoView>(FParent);
    if (FParent && FParent->Parent())
      m->Font = FParent->Parent()->DefaultFont;
    v = std::move(m);
  } else if (aType == vtPicture) {
    v = std::make_unique<TvrPictureView>(FParent);
  } else {
    throw EListError(QStringLiteral("Cannot create new band."));
  }
  v->X = aX;
  v->Y = aY;
  v->Width = aWidth;
  v->Height = aHeight;
  v->Stretcheable = aStretcheable;
  v->BelowView = Below;
  TvrView *raw = v.get();
  FItems.push_back(std::move(v));
  return raw;
}

TvrMemoView *TvrViews::NewMemo(double aX, double aY, double aWidth, double aHeight,
                               bool aStretcheable, TvrView *Below)
{
  return static_cast<TvrMemoView *>(NewView(vtMemo, aX, aY, aWidth, aHeight, aStretcheable, Below));
}

TvrPictureView *TvrViews::NewPicture(double aX, double aY, double aWidth, double aHeight,
                                     bool aStretcheable, TvrView *Below)
{
  return static_cast<TvrPictureView *>(
      NewView(vtPicture, aX, aY, aWidth, aHeight, aStretcheable, Below));
}

int TvrViews::Add(std::unique_ptr<TvrView> AView)
{
  Edited();
  FItems.push_back(std::move(AView));
  return Count() - 1;
}

void TvrViews::Delete(int Index)
{
  if (Index < 0 || Index >= Count())
    return;
  Edited();
  FItems.erase(FItems.begin() + Index);
}

void TvrViews::Edited()
{
  // One counter serves every list, so two lists do not get the same number and an equal number
  // means no counted change since. Only uniqueness matters, which is why relaxed ordering is
  // enough.
  static std::atomic<uint64_t> last{0};
  FEdits = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Hands the view over but leaves its slot behind empty, so Count() and the other indexes stay
// valid during a run of calls. DrawAll follows every slot, so emptied ones have to be deleted
// before the list is drawn.
std::unique_ptr<TvrView> TvrViews::Take(int Index)
{
  if (Index < 0 || Index >= Count())
    return nullptr;
  Edited();
  return std::move(FItems[Index]);
}

int TvrViews::IndexOf(const TvrView *AView) const
{
  for (int i = 0; i < Count(); ++i)
    if (FItems[i].get() == AView)
      return i;
  return -1;
}

// Views are drawn in list order, later ones over earlier ones. Offset and scale are set on each
// view before its Draw, which converts with them; while printing, the scale has no effect but the
// offset still applies.
void TvrViews::DrawAll(QPainter *aCanvas, int OffsX, int OffsY, double Scale)
{
  for (auto &v : FItems) {
    v->FOffsX = OffsX;
    v->FOffsY = OffsY;
    v->FScaleX = Scale;
    v->FScaleY = Scale;
    v->Draw(aCanvas);
  }
}
