/*
 * Prepares a report's pages and hands them to a preview, a canvas or the printer. PrepareReport
 * binds the variables to their datasets, decides what of the last preparation may be reused, lays
 * the bands out and then fills in the page totals. ShowReport and PrintReport both prepare first;
 * pages are then drawn through TvrPages::Draw. The Drawing flag keeps a preparation from replacing
 * pages while they are being drawn, so PrintReport sets it only after its own preparation.
 */
#include "printing/vrreport.h"

#include "core/pathtool.h"
#include "printing/vrmeasure.h"
#include "printing/vrpagelist.h"
#include "printing/vrretained.h"
#include "shell/messagedlg.h"

#include <QPainter>
#include <QRegularExpression>

#include <cmath>

// Red sits in the lowest byte, then green and blue: 0xFF8000 gives red 0, green 128, blue 255.
QColor ColorToQColor(TColor c)
{
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

TColor QColorToColor(const QColor &c)
{
  return TColor(c.red()) | (TColor(c.green()) << 8) | (TColor(c.blue()) << 16);
}

namespace {
struct Hsl
{
  double h = 0, s = 0, l = 0;
};

// Lightness is the mean of the largest and smallest channel, and hue is scaled to 0..1. A grey
// returns early with hue and saturation 0, so d is never zero in the divisions.
Hsl ToHsl(TColor c)
{
  const double r = (c & 0xFF) / 255.0, g = ((c >> 8) & 0xFF) / 255.0,
               b = ((c >> 16) & 0xFF) / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  Hsl o;
  o.l = (mx + mn) / 2;
  if (mx == mn)
    return o;
  const double d = mx - mn;
  o.s = o.l < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
  if (mx == r)
    o.h = (g - b) / d + (g < b ? 6 : 0);
  else if (mx == g)
    o.h = (b - r) / d + 2;
  else
    o.h = (r - g) / d + 4;
  o.h /= 6;
  return o;
}

// One channel, from the hue shifted by up to a third either way, which is why t is first wrapped
// into 0..1. For pure red p is 0 and q is 1: t = 1/3 gives 1, t = 0 gives 0.
double HueToRgb(double p, double q, double t)
{
  if (t < 0)
    t += 1;
  if (t > 1)
    t -= 1;
  if (t < 1.0 / 6)
    return p + (q - p) * 6 * t;
  if (t < 0.5)
    return q;
  if (t < 2.0 / 3)
    return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

TColor FromHsl(const Hsl &c)
{
  double r, g, b;
  if (c.s == 0) {
    r = g = b = c.l;
  } else {
    const double q = c.l < 0.5 ? c.l * (1 + c.s) : c.l + c.s - c.l * c.s;
    const double p = 2 * c.l - q;
    r = HueToRgb(p, q, c.h + 1.0 / 3);
    g = HueToRgb(p, q, c.h);
    b = HueToRgb(p, q, c.h - 1.0 / 3);
  }
  auto ch = [](double v) { return TColor(std::clamp<long>(std::lround(v * 255), 0, 255)); };
  return ch(r) | (ch(g) << 8) | (ch(b) << 16);
}
} // namespace

// Brings a colour more than 0.4 lighter than the background down to 0.4 above it and scales its
// saturation by the same ratio; others come back unchanged. White on black has lightness 1 against
// 0, drops to 0.4 and comes out as grey 102, 102, 102.
TColor FilterColorAgainstBackground(TColor Background, TColor Color)
{
  const Hsl bg = ToHsl(Background);
  Hsl c = ToHsl(Color);
  if (c.l - bg.l <= 0.4)
    return Color;
  const double l = bg.l + 0.4;
  c.s = c.l > 0 ? c.s * l / c.l : c.s;
  c.l = l;
  return FromHsl(c);
}

// ---------------------------------------------------------------- TvrBand

TvrBand::TvrBand(TvrReport *AParent, TBandType ATyp) : FParent(AParent), FTyp(ATyp), FViews(this)
{
}

// In a stretchable band a stretchable view may also shrink: a Height of 10 with 6 of content takes
// 6. In a fixed band it can only grow, so the same view takes 10 unless it is AutoSize.
double TvrBand::PlacedHeight(const TvrView &V) const
{
  if (V.AutoSize)
    return V.CalculatedHeight();
  if (Stretcheable)
    return V.Stretcheable ? V.CalculatedHeight() : V.Height;
  return V.Stretcheable && V.CalculatedHeight() > V.Height ? V.CalculatedHeight() : V.Height;
}

double TvrBand::CalculateHeight()
{
  for (auto &v : FViews)
    v->CalculateHeight();
  double content = 0;
  for (auto &v : FViews) {
    // A view pushed under another one starts where that one ends on the
    // page, and is counted there.
    v->FCalcY = v->Y;
    TvrView *below = v->BelowView;
    // Only a view of this same band pushes, and it has to come earlier in the list for its FCalcY
    // to be of this pass. With the upper view at 5 taking 12, a view at Y 10 moves to 17, while
    // one at Y 20 stays.
    if (below && FViews.IndexOf(below) >= 0) {
      const double b = below->FCalcY + PlacedHeight(*below);
      if (b > v->Y)
        v->FCalcY = b;
    }
    if (!v->DontStretchParent)
      content = std::max(content, v->FCalcY + v->CalculatedHeight());
  }
  // Height is a minimum for a stretchable band only: with 12 of content and a Height of 20 it
  // gives 20, a fixed band gives 12.
  FCalcHeight = (Stretcheable && content < Height) ? Height : content;
  return FCalcHeight;
}

// --------------------------------------------------------------- TvrBands

TvrBand *TvrBands::NewBand(TBandType aTyp, double aHeight, bool aStretcheable)
{
  auto b = std::make_unique<TvrBand>(FParent, aTyp);
  b->Height = aHeight;
  b->Stretcheable = aStretcheable;
  FItems.push_back(std::move(b));
  return FItems.back().get();
}

void TvrBands::Clear()
{
  if (FParent)
    FParent->SetPagesAside();
  FItems.clear();
}

int TvrBands::IndexOf(const TvrBand *ABand) const
{
  for (int i = 0; i < Count(); ++i)
    if (FItems[i].get() == ABand)
      return i;
  return -1;
}

std::unique_ptr<TvrBand> TvrBands::Delete(int Index)
{
  if (Index < 0 || Index >= Count())
    return nullptr;
  if (FParent)
    FParent->SetPagesAside();
  auto b = std::move(FItems[Index]);
  FItems.erase(FItems.begin() + Index);
  return b;
}

TvrBand *TvrBands::After(const TvrBand *ABand) const
{
  const int i = IndexOf(ABand);
  return (i >= 0 && i + 1 < Count()) ? FItems[i + 1].get() : nullptr;
}

TvrBand *TvrBands::NextTo(const TvrBand *ABand) const
{
  const int i = IndexOf(ABand);
  if (i < 0)
    return nullptr;
  const TBandType t = ABand->Typ();
  // A title or summary goes first to the next band of its own type, even past others: in title,
  // header, title the first title gets the third band. A summary with none after it falls through
  // to its plain neighbour.
  if (t == btReportTitle || t == btReportSummary)
    for (int j = i + 1; j < Count(); ++j)
      if (FItems[j]->Typ() == t)
        return FItems[j].get();
  // These types step over summaries; nullptr means that only summaries, or nothing, follow.
  if (t == btReportTitle || t == btDataHeader || t == btNone) {
    for (int j = i + 1; j < Count(); ++j)
      if (FItems[j]->Typ() != btReportSummary)
        return FItems[j].get();
    return nullptr;
  }
  return After(ABand);
}

// --------------------------------------------------------------- TvrPages

TvrPage *TvrPages::NewPage()
{
  FItems.push_back(std::make_unique<TvrPage>(FParent));
  FCurPage = FItems.back().get();
  return FCurPage;
}

void TvrPages::Clear()
{
  FItems.clear();
  FCurPage = nullptr;
}

std::vector<std::unique_ptr<TvrPage>> TvrPages::TakeAll()
{
  std::vector<std::unique_ptr<TvrPage>> pages = std::move(FItems);
  FItems.clear();
  FCurPage = nullptr;
  return pages;
}

void TvrPages::Draw(QPainter *aCanvas, int PageNo, int OffsX, int OffsY, double Scale, int DPI)
{
  vrEngine().DrawingDpi = DPI;
  if (PageNo < 0 || PageNo >= Count())
    return;
  if (FParent && FParent->Printing && FParent->OnLogInfo)
    FParent->OnLogInfo(QStringLiteral("TvrPages"),
                       QStringLiteral("Printing, PageNo=%1").arg(PageNo));
  FItems[PageNo]->Views().DrawAll(aCanvas, OffsX, OffsY, Scale);
}

// -------------------------------------------------------------- TvrReport

TvrReport::TvrReport(QObject *AOwner) : QObject(AOwner), FBands(this), FPages(this)
{
}

TvrReport::~TvrReport()
{
  SetPreview(nullptr);
}

void TvrReport::SetPreview(TvrPreviewLink *APreview)
{
  // Attaching the same preview again changes nothing, so its current zoom is kept.
  if (FPreview == APreview)
    return;
  if (FPreview)
    FPreview->SetReport(nullptr);
  FPreview = APreview;
  if (!FPreview)
    return;
  FPreview->SetReport(this);
  switch (InitialZoom) {
  case pzDefault:
    FPreview->SetScale(1.0);
    break;
  case pzPageWidth:
    FPreview->PageWidthMode();
    break;
  case pzOnePage:
    FPreview->OnePageMode();
    break;
  case pzTwoPages:
    FPreview->TwoPagesMode();
    break;
  }
}

QString TvrReport::EffectivePictureFolder() const
{
  if (!PictureFolder.isEmpty())
    return PictureFolder;
  return PathTool().LocalAppData() + QStringLiteral("img");
}

TvrDataset *TvrReport::DatasetOf(const QString &Name) const
{
  const int i = FVariables.IndexOf(Name);
  if (i < 0)
    return nullptr;
  const TvrVariable *v = FVariables.Items(i);
  return v->Typ == vtDBField ? v->DSet : nullptr;
}

// Marks "_pages" while the count is still growing; word joiners take no
// room, so the digits inside measure about as the final count will.
static constexpr QChar KTotalMark = QChar(0x2060);

QString TvrReport::GetVarValue(const QString &Name)
{
  return GetVarValue(Name, FVariables.IndexOf(Name));
}

QString TvrReport::GetVarValue(QStringView Name, int Index)
{
  // During layout the count so far stands between two marks, for instance a 3 while three pages
  // exist; FillPageTotals replaces the marks and the digits once the count is final.
  if (Name == QLatin1StringView("_pages")) {
    const QString n = QString::number(FPages.Count());
    return FLayingOut ? KTotalMark + n + KTotalMark : n;
  }
  if (Name == QLatin1StringView("_page")) {
    int n = 0;
    for (int i = 0; i < FPages.Count(); ++i)
      if (FPages.Items(i) == FPages.CurPage())
        n = i + 1;
    return QString::number(n);
  }
  // An unregistered name raises the variables' own error.
  TvrVariable *v = Index >= 0 ? FVariables.Items(Index) : FVariables.Variable(Name.toString());
  QString value;
  switch (v->Typ) {
  case vtDBField:
    if (!v->DSet)
      throw EListError(QStringLiteral("No connection with dataset"));
    value = v->DSet->GetValue(v->Field);
    break;
  case vtUser:
    if (OnGetValue)
      OnGetValue(Name.toString(), value);
    break;
  case vtInternal:
    break;
  }
  v->Value = value;
  return value;
}

void TvrReport::PrepareReport()
{
  if (Drawing)
    return;
  vrReadPrinterDpi();
  Terminate = false;
  const std::shared_ptr<void> scope = OnPrepareScope ? OnPrepareScope() : nullptr;
  if (OnBeginDoc)
    OnBeginDoc();
  for (int i = 0; i < FVariables.Count(); ++i) {
    TvrVariable *v = FVariables.Items(i);
    if (v->Typ != vtDBField)
      continue;
    v->DSet = vrFindDataset(parent(), v->DSetName);
    if (v->DSet)
      v->DSet->Init();
  }

  // The last preparation's pages stay until this one has taken what it
  // places again; without anything kept they go first.
  TvrPrepareContext context;
  context.Width = Width;
  context.Height = Height;
  context.MarginLt = Margin.lt;
  context.MarginTp = Margin.tp;
  context.MarginRt = Margin.rt;
  context.MarginBm = Margin.bm;
  context.DpiX = vrEngine().PrinterDpiX;
  context.DpiY = vrEngine().PrinterDpiY;
  context.Variables.reserve(size_t(FVariables.Count()));
  for (int i = 0; i < FVariables.Count(); ++i) {
    const TvrVariable *v = FVariables.Items(i);
    context.Variables.push_back({FVariables.Names(i), v->Field, v->DSetName, v->Typ, v->DSet});
  }
  // The kept pages are either already in FPrevious, put there by SetPagesAside, or still in
  // FPages. In the second case they are taken over only when their number and edit counts are as
  // recorded; otherwise nothing is reused.
  FPrevious = std::move(FRetained);
  if (FPrevious && FPrevious->Pages.empty()) {
    if (PagesAsLeft(*FPrevious))
      FPrevious->Pages = FPages.TakeAll();
    else
      FPrevious.reset();
  }
  if (FPrevious && (!FPrevious->AnyKept || !(FPrevious->Context == context)))
    FPrevious.reset();
  FPages.Clear();
  // Handlers may change views between records: nothing is kept then.
  if (!OnBeginBand && !OnEndBand && !OnBeginPage && !OnEndPage) {
    FRetained = std::make_unique<TvrRetained>();
    FRetained->Context = std::move(context);
    FRetained->Bands.resize(size_t(FBands.Count()));
  }
  FMarked.clear();

  FLayingOut = true;
  try {
    LayoutBands();
  } catch (...) {
    // A failed layout leaves the pages made so far with their totals filled in, but drops both
    // kept states, so the next preparation has nothing to reuse. The capture pointers are cleared
    // first because they may point into that data.
    FLayingOut = false;
    FCapture = nullptr;
    FCaptureBand = nullptr;
    FRetained.reset();
    FPrevious.reset();
    FillPageTotals();
    throw;
  }
  FLayingOut = false;
  FPrevious.reset();
  FillPageTotals();
  // Read after the totals are filled in, so the counts describe the finished pages that
  // PagesAsLeft compares against later.
  if (FRetained)
    for (int i = 0; i < FPages.Count(); ++i)
      FRetained->PageEdits.push_back(FPages.Items(i)->Views().Edits());
  if (OnEndDoc)
    OnEndDoc();
}

void TvrReport::SetPagesAside()
{
  if (FPages.Count() == 0)
    return;
  // Pages are worth keeping only when some record was kept and no page was edited since. The next
  // PrepareReport moves them on to FPrevious.
  if (FRetained && FRetained->AnyKept && FRetained->Pages.empty() && PagesAsLeft(*FRetained)) {
    FRetained->Pages = FPages.TakeAll();
  } else {
    FRetained.reset();
    FPages.Clear();
  }
}

bool TvrReport::PagesAsLeft(const TvrRetained &R) const
{
  if (size_t(FPages.Count()) != R.PageEdits.size())
    return false;
  for (int i = 0; i < FPages.Count(); ++i)
    if (FPages.Items(i)->Views().Edits() != R.PageEdits[size_t(i)])
      return false;
  return true;
}

void TvrReport::FillPageTotals()
{
  // Any run of digits between two marks goes, even an empty one: a report of 12 pages turns a
  // marked 3 into 12.
  static const QRegularExpression mark(QStringLiteral("\\x{2060}\\d*\\x{2060}"));
  const QString total = QString::number(FPages.Count());
  for (TvrMemoView *m : FMarked)
    for (QString &line : m->Memo1)
      if (line.contains(KTotalMark))
        line.replace(mark, total);
  FMarked.clear();
}

bool TvrReport::HasTotalMark(const QStringList &Lines)
{
  for (const QString &line : Lines)
    if (line.contains(KTotalMark))
      return true;
  return false;
}

void TvrReport::ShowReport(int EstimatedProgress)
{
  vrEngine().Progress = 0;
  vrEngine().ProgressMax = EstimatedProgress;
  const int page = FPreview ? FPreview->Page() : 1;
  PrepareReport();
  if (FPreview && FPages.Count() > 0) {
    FPreview->RedrawAll();
    FPreview->SetPage(std::max(1, page));
  }
}

bool TvrReport::PrintReport(const QString &aPageNumbers, int Copies)
{
  if (Printing)
    return false;
  auto nothing = [](const QString &why) {
    MessageDlgs().bsMessageDlg(why, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    return false;
  };
  TvrPrinter *printer = vrPrinter();
  if (!printer || !printer->Installed())
    return nothing(QStringLiteral("Nie zainstalowano żadnej drukarki."));
  if (FPages.Count() == 0)
    return nothing(QStringLiteral("Raport nie zawiera stron do wydrukowania."));
  // Parsed before preparing, so a malformed list costs no layout and leaves the pages as they are.
  // Whether it names an existing page can only be judged once the new count is known.
  const TvrPageList list = TvrPageList::Parse(aPageNumbers);
  PrepareReport();
  if (FPages.Count() == 0)
    return nothing(QStringLiteral("Raport nie zawiera stron do wydrukowania."));
  if (!list.All() && list.Numbers(FPages.Count()).isEmpty())
    throw EConvertError(
        QStringLiteral("Lista stron „%1” nie wskazuje żadnej strony raportu (liczba stron: %2).")
            .arg(aPageNumbers.trimmed())
            .arg(FPages.Count()));
  Printing = true;
  Drawing = true;
  try {
    PrintPages(*printer, list, std::max(1, Copies));
  } catch (...) {
    // Both flags go back before the repaint, as PrintOnCanvas draws nothing while either is set.
    Printing = false;
    Drawing = false;
    if (FPreview)
      FPreview->RedrawAll();
    throw;
  }
  Printing = false;
  Drawing = false;
  if (FPreview)
    FPreview->RedrawAll();
  return true;
}

void TvrReport::PrintPages(TvrPrinter &Printer, const TvrPageList &List, int Copies)
{
  // True from a successful BeginDoc until EndDoc returns: a failure before the job begins needs no
  // Abort, one inside EndDoc still gets it, and one in AfterPrint comes too late for it.
  bool started = false;
  try {
    Printer.SetTitle(Title);
    Printer.SetCopies(Copies);
    if (BeforePrint)
      BeforePrint(this);
    if (OnLogInfo) {
      const QString me = objectName();
      const auto &eng = vrEngine();
      OnLogInfo(me, QStringLiteral("Drukowanie rozpoczęte."));
      OnLogInfo(me, QStringLiteral("Printer.Title=") + Printer.Title());
      OnLogInfo(me, QStringLiteral("FPages.Count=%1").arg(FPages.Count()));
      OnLogInfo(me, QStringLiteral("FPrinterDPI=%1").arg(eng.PrinterDpiX));
      OnLogInfo(me, QStringLiteral("FPrinterDPIy=%1").arg(eng.PrinterDpiY));
      OnLogInfo(me, QStringLiteral("DrawingDPI=%1").arg(eng.DrawingDpi));
      for (const auto &[name, value] : Printer.DeviceValues())
        OnLogInfo(me, QStringLiteral("%1=%2").arg(name).arg(value));
    }
    QPainter *canvas = Printer.BeginDoc();
    started = true;
    // Points are 1/72 inch: size 10 at 600 dpi gives 83.33, rounded to 83 pixels.
    canvas->setFont(
        vrMakeFont(DefaultFont, std::lround(DefaultFont.Size * vrEngine().PrinterDpiY / 72.0)));
    // Finding the last wanted page first avoids an empty sheet at the end. With 5 pages and "1,3",
    // last is 2, so indexes 0 and 2 are drawn with a single NewPage between them. Pages go out in
    // report order, and one listed twice is drawn once.
    int last = -1;
    for (int i = 0; i < FPages.Count(); ++i)
      if (List.Contains(i + 1))
        last = i;
    for (int i = 0; i <= last; ++i) {
      if (!List.Contains(i + 1))
        continue;
      FPages.Draw(canvas, i, 0, 0, 1.0, vrEngine().PrinterDpiX);
      if (i < last)
        Printer.NewPage();
    }
    Printer.EndDoc();
    started = false;
    if (AfterPrint)
      AfterPrint(this);
  } catch (const std::exception &e) {
    if (started)
      Printer.Abort();
    const QString why = dynamic_cast<const Exception *>(&e)
                            ? static_cast<const Exception &>(e).Message()
                            : QString::fromUtf8(e.what());
    throw EReportError(
        QStringLiteral("Wystąpił błąd podczas drukowania dokumentu. Treść błędu: \r\n%1").arg(why));
  }
}

void TvrReport::PrintOnCanvas(QPainter *aCanvas, int PageNum, int DPI)
{
  if (Printing || Drawing)
    return;
  Drawing = true;
  try {
    if (aCanvas)
      aCanvas->setFont(vrMakeFont(DefaultFont, std::lround(DefaultFont.Size * DPI / 72.0)));
    FPages.Draw(aCanvas, PageNum, 0, 0, 1.0, DPI);
  } catch (...) {
    // Left set, the flag would make every later PrintOnCanvas and PrepareReport return at once.
    Drawing = false;
    throw;
  }
  Drawing = false;
}
