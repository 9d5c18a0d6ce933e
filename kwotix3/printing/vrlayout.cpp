// The preparation step of a report: bands measured record by record and
// placed on pages.
#include "printing/vrmeasure.h"
#include "printing/vrreport.h"
#include "printing/vrretained.h"

// Millimetres within which two positions count as one.
static constexpr double KEps = 1e-6;

static bool IsDataish(const TvrBand *b)
{
  const TBandType t = b->Typ();
  return t == btDataHeader || t == btData || t == btDataFooter || t == btNone;
}

void TvrReport::LayoutBands()
{
  vrEngine().RepeatHeaders.clear();
  if (FBands.Count() == 0)
    return;
  PrintBandsOfType(btReportTitle);
  TvrBand *b = FBands.Items(0);
  while (b) {
    while (b && b->Typ() != btDataHeader && b->Typ() != btData && b->Typ() != btNone)
      b = FBands.After(b);
    if (!b)
      break;
    b = ProcessBand(b);
  }
  PrintBandsOfType(btReportSummary);
  if (FPages.CurPage() && OnEndPage)
    OnEndPage(FPages.CurPage());
}

void TvrReport::PrintBandsOfType(TBandType Typ)
{
  for (int i = 0; i < FBands.Count(); ++i) {
    TvrBand *b = FBands.Items(i);
    if (b->Typ() != Typ)
      continue;
    if (Typ == btPageHeader && FPages.Count() > 0 && FPages.CurPage() == FPages.Items(0) &&
        !b->OnFirstPage)
      continue;
    const bool pageStarting = Typ == btOverlay || Typ == btPageHeader || Typ == btPageFooter;
    PrintBand(b, pageStarting);
  }
}

TvrBand *TvrReport::ProcessBand(TvrBand *B)
{
  switch (B->Typ()) {
  case btDataHeader: {
    PrintBand(B);
    auto &open = vrEngine().RepeatHeaders;
    if (B->BandRepeatHeader)
      open.append(B);
    TvrBand *r = nullptr;
    try {
      r = ContinueGroup(B, nullptr);
    } catch (...) {
      open.removeAll(B);
      throw;
    }
    open.removeAll(B);
    return r;
  }
  case btData: {
    TvrDataset *source = nullptr;
    for (auto &v : B->Views()) {
      v->PrepareData();
      TvrDataset *d = v->Dataset();
      if (!d)
        continue;
      if (!source)
        source = d;
      else if (d != source)
        throw EReportError(
            QStringLiteral("Views at one band cannot contain fields from the different datasets."));
    }
    TvrBand *remembered = FBands.After(B);
    if (source) {
      TvrKeptBand *previous = nullptr;
      TvrKeptBand *kept = KeptBand(B, source, previous);
      source->Init();
      int run = 0;
      while (!source->Eof()) {
        if (!kept) {
          PrintBand(B);
        } else {
          const TvrStamp stamp = source->RecordStamp();
          const size_t ordinal = kept->Records.size();
          TvrKeptRecord *old = nullptr;
          if (stamp.Known() && previous && ordinal < previous->Records.size()) {
            TvrKeptRecord &r = previous->Records[ordinal];
            if (r.Kept && r.Stamp == stamp && r.RunIndex == run && KeptCopiesPresent(r))
              old = &r;
          }
          if (old && PrintKeptBand(B, *old)) {
            kept->Records.push_back(std::move(*old));
            old->Kept = false;
          } else {
            kept->Records.emplace_back();
            TvrKeptRecord &rec = kept->Records.back();
            rec.Stamp = stamp;
            rec.RunIndex = run;
            rec.Kept = stamp.Known();
            FCaptureBand = B;
            FCapture = &rec;
            PrintBand(B);
            FCapture = nullptr;
            FCaptureBand = nullptr;
            // Only what the source vouched for may be placed again as it was.
            for (auto &v : B->Views())
              if (static_cast<TvrMemoView *>(v.get())->AskedOther())
                rec.Kept = false;
            if (!rec.Kept)
              rec.Views.clear();
          }
          if (kept->Records.back().Kept)
            FRetained->AnyKept = true;
        }
        remembered = DetailGroup(B);
        source->Next();
        ++run;
      }
    } else {
      PrintBand(B);
    }
    if (!remembered)
      return nullptr;
    return ContinueGroup(B, remembered);
  }
  case btDataFooter:
  case btNone:
    PrintBand(B);
    return ContinueGroup(B, nullptr);
  default:
    return nullptr;
  }
}

TvrBand *TvrReport::ContinueGroup(TvrBand *B, TvrBand *S)
{
  TvrBand *b = S ? S : FBands.After(B);
  while (b && b->Level < B->Level && !IsDataish(b))
    b = FBands.After(b);
  if (!b)
    return nullptr;
  const bool sameLevel = b->Level == B->Level;
  if (B->Typ() == btDataHeader && b->Typ() == btDataHeader && sameLevel)
    return b;
  if (B->Typ() == btData && (b->Typ() == btDataHeader || b->Typ() == btData) && sameLevel)
    return b;
  if (B->Typ() == btDataFooter)
    return b;
  if (b->Level < B->Level)
    return b;
  return ProcessBand(b);
}

TvrBand *TvrReport::DetailGroup(TvrBand *D)
{
  TvrBand *b = FBands.After(D);
  if (!b || b->Level != D->Level + 1)
    return b;
  if (IsDataish(b))
    return ProcessBand(b);
  return b;
}

TvrKeptBand *TvrReport::KeptBand(TvrBand *B, TvrDataset *Source, TvrKeptBand *&Previous)
{
  Previous = nullptr;
  if (!FRetained || !Source->OnRecordStamp)
    return nullptr;
  const int i = FBands.IndexOf(B);
  if (i < 0 || size_t(i) >= FRetained->Bands.size())
    return nullptr;
  TvrKeptBand &k = FRetained->Bands[size_t(i)];
  if (!k.Defined) {
    // Pictures load their files as they are prepared: never kept.
    for (auto &v : B->Views())
      if (!dynamic_cast<TvrMemoView *>(v.get()))
        return nullptr;
    TvrBandDefinition &d = k.Definition;
    d.Typ = B->Typ();
    d.Height = B->Height;
    d.MarginTop = B->MarginTop;
    d.MarginBottom = B->MarginBottom;
    d.Stretcheable = B->Stretcheable;
    d.NewPageAfter = B->NewPageAfter;
    d.OnFirstPage = B->OnFirstPage;
    d.OnLastPage = B->OnLastPage;
    d.BandRepeatHeader = B->BandRepeatHeader;
    d.StickWithNext = B->StickWithNext;
    d.Level = B->Level;
    for (auto &v : B->Views())
      d.Views.push_back(TvrMemoDefinition::Of(*static_cast<TvrMemoView *>(v.get())));
    k.Source = Source;
    k.Defined = true;
    if (FPrevious && size_t(i) < FPrevious->Bands.size()) {
      TvrKeptBand &p = FPrevious->Bands[size_t(i)];
      if (p.Defined && p.Source == Source && p.Definition == d)
        k.Previous = &p;
    }
  } else if (k.Source != Source) {
    return nullptr;
  }
  Previous = k.Previous;
  return &k;
}

bool TvrReport::KeptCopiesPresent(const TvrKeptRecord &R) const
{
  const auto &pages = FPrevious->Pages;
  for (const TvrKeptView &kv : R.Views) {
    if (kv.Page < 0 || size_t(kv.Page) >= pages.size() || !pages[size_t(kv.Page)])
      return false;
    const TvrViews &views = pages[size_t(kv.Page)]->Views();
    if (kv.Index < 0 || kv.Index >= views.Count() || views.Items(kv.Index) != kv.Copy)
      return false;
  }
  return true;
}

bool TvrReport::PrintKeptBand(TvrBand *B, TvrKeptRecord &R)
{
  // As PrintBand and PlaceBand do for a data band, from what was kept.
  if (!R.Printed)
    return true;
  if (!FPages.CurPage())
    StartPage();
  // Pages that give less room than last time: laid out afresh, and cut
  // when need be.
  if (R.Height + std::max(0.0, B->MarginTop - FPages.CurPage()->LastMargin) > RemainingHeight()) {
    if (R.Height > FPages.CurPage()->FreshRoom)
      return false;
    StartPage();
    if (R.Height > RemainingHeight())
      return false;
  }
  TvrPage *page = FPages.CurPage();
  const double top = std::max(page->CurPos, page->CurPos - page->LastMargin + B->MarginTop);
  const int pageIndex = FPages.Count() - 1;
  for (TvrKeptView &kv : R.Views) {
    std::unique_ptr<TvrView> copy = FPrevious->Pages[size_t(kv.Page)]->Views().Take(kv.Index);
    TvrMemoView *m = kv.Copy;
    m->FParent = B;
    m->Y = kv.RelY + top;
    if (kv.HasBelow && kv.BelowBottom + top > m->Y)
      m->Y = kv.BelowBottom + top;
    m->RestorePlaced(kv.Placed);
    if (kv.HasTotalMark)
      FMarked.push_back(m);
    kv.Page = pageIndex;
    kv.Index = page->Views().Add(std::move(copy));
  }
  page->CurPos = top + R.Height + B->MarginBottom;
  page->LastMargin = B->MarginBottom;
  BandPlaced();
  return true;
}

double TvrReport::RemainingHeight() const
{
  const TvrPage *p = FPages.CurPage();
  return p ? Height - p->CurPos - p->BottomRsrvd : Height;
}

double TvrReport::NeededHeight(TvrBand *B)
{
  if (B->Typ() == btOverlay)
    return 0;
  double h = B->CalculateHeight();
  const TBandType t = B->Typ();
  if (B->StickWithNext &&
      (t == btReportTitle || t == btReportSummary || t == btDataHeader || t == btNone)) {
    if (TvrBand *next = FBands.NextTo(B)) {
      // Room for the first record of a data band; a chain of sticky bands
      // adds up. A text cut wherever it starts takes its first line along.
      if (next->Typ() == btData) {
        h += 12.0;
      } else {
        HasContent(next); // measured with its texts as they will be printed
        const double whole = NeededHeight(next);
        const double fresh = FPages.CurPage() ? FPages.CurPage()->FreshRoom : Height;
        const double first = next->CalculatedHeight() > fresh ? FirstLineHeight(next, fresh) : -1;
        h += std::max(B->MarginBottom, next->MarginTop) + (first >= 0 ? first : whole);
      }
    }
  }
  return h;
}

bool TvrReport::HasContent(TvrBand *B)
{
  // Every view is asked: a memo prepares its text in answering.
  bool any = false;
  for (auto &v : B->Views())
    if (!v->IsEmpty())
      any = true;
  return any;
}

void TvrReport::PrintBand(TvrBand *B, bool PageStarting)
{
  if (!HasContent(B))
    return;
  bool newPage = PageStarting;
  const TBandType t = B->Typ();
  if (!FPages.CurPage()) {
    StartPage();
    if (t == btPageHeader || t == btPageFooter || t == btOverlay)
      return;
    newPage = true;
  }
  bool split = false;
  // A band placed under the one before starts below its own top margin.
  const double lead = t == btPageHeader || t == btPageFooter || t == btOverlay
                          ? 0.0
                          : std::max(0.0, B->MarginTop - FPages.CurPage()->LastMargin);
  const double needed = NeededHeight(B); // measures the band's views
  // No page holds a band whose views reach past a fresh page's room: too big,
  // rather than drawn past the page's foot.
  if (t != btPageHeader && t != btPageFooter && t != btOverlay &&
      ViewsOverflow(B, PageStarting ? Height - Margin.tp - Margin.bm : FPages.CurPage()->FreshRoom))
    throw EReportError(QStringLiteral("Cannot build band. Band is too big."));
  if (needed + lead > RemainingHeight()) {
    if (PageStarting)
      throw EReportError(QStringLiteral("Cannot build band. Band is too big."));
    // A text too long for any page starts right here and goes on over the
    // next pages; anything else moves whole to a new page.
    const double h = B->CalculatedHeight();
    const double fresh = FPages.CurPage()->FreshRoom;
    if (!newPage && !(h > fresh && TextOverflows(B, fresh))) {
      StartPage();
      newPage = true;
    }
    if (!newPage) {
      split = true;
    } else if (h > RemainingHeight()) {
      if (!TextOverflows(B, RemainingHeight()))
        throw EReportError(QStringLiteral("Cannot build band. Band is too big."));
      split = true;
    }
  }
  if (OnBeginBand)
    OnBeginBand(B);
  if (split)
    PlaceBandSplit(B, newPage);
  else
    PlaceBand(B);
  if (B->NewPageAfter && (t == btReportTitle || t == btDataFooter || t == btNone))
    StartPage();
  if (OnEndBand)
    OnEndBand(B);
}

void TvrReport::StretchViews(TvrBand *B)
{
  TvrViews &views = B->Views();
  const double h = B->CalculatedHeight();
  for (auto &v : views) {
    v->FSavedWidth = v->Width;
    v->FSavedHeight = v->Height;
    v->FSavedY = v->Y;
  }
  for (auto &v : views) {
    if (v->AutoSize)
      v->Width = v->CalculatedWidth();
    v->Height = B->PlacedHeight(*v);
  }
  for (auto &v : views) {
    TvrView *below = v->BelowView;
    if (below && views.IndexOf(below) >= 0 && below->Y + below->Height > v->Y)
      v->Y = below->Y + below->Height;
  }
  if (!B->Stretcheable)
    return;
  // Stretchable memos reach down to the band's bottom, or to the top of
  // the views pushed under them: the band's height holds those below.
  for (auto &v : views) {
    if (!v->Stretcheable || !dynamic_cast<TvrMemoView *>(v.get()))
      continue;
    double bottom = h;
    for (auto &u : views)
      if (u->BelowView == v.get())
        bottom = std::min(bottom, u->Y);
    v->Height = bottom - v->Y;
  }
}

void TvrReport::RestoreViews(TvrBand *B)
{
  // Every record starts from the band's own layout again, the position of
  // a view pushed under a growing one included.
  for (auto &v : B->Views()) {
    v->Width = v->FSavedWidth;
    v->Height = v->FSavedHeight;
    v->Y = v->FSavedY;
  }
}

void TvrReport::PlaceBand(TvrBand *B)
{
  TvrViews &views = B->Views();
  if (views.Count() == 0)
    return;
  const double h = B->CalculatedHeight();
  StretchViews(B);

  TvrPage *page = FPages.CurPage();
  double top;
  switch (B->Typ()) {
  case btPageHeader:
    top = page->CurPos;
    break;
  case btPageFooter:
    top = Height - page->BottomRsrvd - h;
    break;
  case btOverlay:
    top = Margin.tp;
    break;
  default:
    top = std::max(page->CurPos, page->CurPos - page->LastMargin + B->MarginTop);
    break;
  }

  TvrKeptRecord *capture = FCaptureBand == B ? FCapture : nullptr;
  const int pageIndex = FPages.Count() - 1;
  for (auto &v : views) {
    std::unique_ptr<TvrView> copy = v->CreateNew(B);
    copy->Assign(*v);
    copy->X += Margin.lt;
    copy->Y += top;
    TvrView *below = v->BelowView;
    const bool hasBelow = below && views.IndexOf(below) >= 0;
    if (hasBelow && below->Y + below->Height + top > copy->Y)
      copy->Y = below->Y + below->Height + top;
    auto *m = dynamic_cast<TvrMemoView *>(copy.get());
    const bool marked = m && HasTotalMark(m->Memo1);
    if (marked)
      FMarked.push_back(m);
    const int index = page->Views().Add(std::move(copy));
    if (capture && capture->Kept) {
      if (m)
        capture->Views.push_back({pageIndex, index, m, m->Placed(), v->Y,
                                  hasBelow ? below->Y + below->Height : 0.0, hasBelow, marked});
      else
        capture->Kept = false;
    }
  }
  if (capture) {
    capture->Printed = true;
    capture->Height = h;
  }

  switch (B->Typ()) {
  case btPageFooter:
    page->BottomRsrvd += h + B->MarginTop;
    break;
  case btOverlay:
    break;
  default:
    page->CurPos = top + h + B->MarginBottom;
    page->LastMargin = B->MarginBottom;
    break;
  }
  RestoreViews(B);
  BandPlaced();
}

// A text of the band that reaches below Room millimetres from its top:
// one that is cut between its lines.
static const TvrMemoView *CutText(const TvrView &V, double Room)
{
  const auto *m = dynamic_cast<const TvrMemoView *>(&V);
  if (m && !m->Rotate90 && !m->DontStretchParent && !m->Memo1.isEmpty() &&
      m->CalculatedY() + m->CalculatedHeight() > Room + KEps)
    return m;
  return nullptr;
}

bool TvrReport::TextOverflows(TvrBand *B, double Room) const
{
  for (const auto &v : B->Views())
    if (CutText(*v, Room))
      return true;
  return false;
}

bool TvrReport::ViewsOverflow(TvrBand *B, double Room) const
{
  // A band with a text cut between pages moves what lies below it to the
  // pages where it fits, and fails there when nothing does.
  if (TextOverflows(B, Room))
    return false;
  for (const auto &v : B->Views())
    if (!v->DontStretchParent && v->CalculatedY() + B->PlacedHeight(*v) > Room + KEps)
      return true;
  return false;
}

double TvrReport::FirstLineHeight(TvrBand *B, double Room) const
{
  double h = -1;
  for (const auto &v : B->Views())
    if (const TvrMemoView *m = CutText(*v, Room)) {
      const double first = m->CalculatedY() + 2 * m->FGapY + m->LineHeight();
      h = h < 0 ? first : std::min(h, first);
    }
  return h;
}

// A view of a band cut between pages. A text goes on line by line; any
// other view goes whole to the first page it fits on.
struct TvrReport::TCutView
{
  TvrView *View = nullptr;
  bool Text = false;
  QStringList Lines; // laid out as drawing lays them out
  double LineHeight = 0, Gap = 0;
  qsizetype Done = 0; // lines placed so far
  // On the band; what lies below a cut text moves down by what the text
  // needs more once it starts again at the top of a page.
  double Top = 0, Bottom = 0;
  bool Started = false, Finished = false;
};

// What one page takes of a view: band lines Y0 to Y1, lines From to To.
struct TvrReport::TCutPart
{
  size_t View = 0;
  double Y0 = 0, Y1 = 0;
  qsizetype From = 0, To = 0;
  bool Finished = false;
};

// A band on its way over the pages.
struct TvrReport::TCutBand
{
  std::vector<TCutView> Views;
  double From = 0;    // the band's line at the top of this page's part
  double Bottom = 0;  // the band's bottom, moved down as texts are cut
  bool Fresh = false; // the current page was started for the band
  bool First = true;  // no part placed yet
  bool Finished() const
  {
    for (const TCutView &c : Views)
      if (!c.Finished)
        return false;
    return true;
  }
};

// What the current page takes of the band, band lines From to End.
struct TvrReport::TPagePart
{
  double End = 0;
  bool Last = false; // the band's bottom is on this page
  std::vector<TCutPart> Parts;
  bool Progress = false; // something is placed that was not before
  bool Blocked = false;  // a view that is no text does not fit
  double Grow = 0;       // what the texts cut here need more on the next page
};

TvrReport::TCutBand TvrReport::CutBand(TvrBand *B, bool NewPage)
{
  TCutBand band;
  band.Bottom = B->CalculatedHeight();
  band.Fresh = NewPage;
  band.Views.reserve(size_t(B->Views().Count()));
  for (auto &v : B->Views()) {
    TCutView c;
    c.View = v.get();
    c.Top = v->Y;
    c.Bottom = v->Y + v->Height;
    auto *m = dynamic_cast<TvrMemoView *>(v.get());
    if (m && !m->Rotate90) {
      c.Text = true;
      std::unique_ptr<TvrView> probe = m->CreateNew(B);
      probe->Assign(*m);
      auto *pm = static_cast<TvrMemoView *>(probe.get());
      if (!pm->Memo1.isEmpty()) {
        pm->LayoutLines();
        c.Lines = vrEngine().LineList;
      }
      c.LineHeight = pm->LineHeight();
      probe->CalcGaps();
      c.Gap = probe->FGapY;
    }
    band.Views.push_back(std::move(c));
  }
  return band;
}

double TvrReport::CutPartTop(TvrBand *B, const TCutBand &C) const
{
  const TvrPage *page = FPages.CurPage();
  return C.First ? std::max(page->CurPos, page->CurPos - page->LastMargin + B->MarginTop)
                 : page->CurPos;
}

TvrReport::TPagePart TvrReport::TakePagePart(const TCutBand &C, double Top) const
{
  TPagePart part;
  const TvrPage *page = FPages.CurPage();
  const double pageEnd = C.From + (Height - page->BottomRsrvd - Top);
  part.Last = C.Bottom <= pageEnd + KEps;
  part.End = part.Last ? C.Bottom : pageEnd;
  // A view that is not a text is not cut: the page's part ends above it.
  for (bool moved = true; moved && !part.Last;) {
    moved = false;
    for (const TCutView &c : C.Views)
      if (!c.Finished && !c.Text && c.Top > C.From + KEps && c.Top < part.End - KEps &&
          c.Bottom > part.End + KEps) {
        part.End = c.Top;
        moved = true;
      }
  }
  const double end = part.End;
  for (size_t i = 0; i < C.Views.size(); ++i) {
    const TCutView &c = C.Views[i];
    if (c.Finished)
      continue;
    const double y0 = c.Started ? C.From : c.Top;
    if (!part.Last && y0 >= end - KEps)
      continue; // for a later page
    if (!c.Text) {
      if (c.Bottom > end + KEps) {
        part.Blocked = true; // taller than the part of a page it starts on
        continue;
      }
      part.Parts.push_back({i, y0, c.Bottom, 0, 0, true});
      part.Progress = true;
      continue;
    }
    const qsizetype left = c.Lines.size() - c.Done;
    if (c.Bottom <= end + KEps) {
      part.Parts.push_back({i, y0, c.Bottom, c.Done, c.Lines.size(), true});
      part.Progress = part.Progress || left > 0 || !c.Started;
      continue;
    }
    qsizetype n = 0;
    if (c.LineHeight > 0)
      n = qsizetype(std::floor((end - y0 - 2 * c.Gap) / c.LineHeight + KEps));
    n = std::clamp<qsizetype>(n, 0, left);
    part.Parts.push_back({i, y0, end, c.Done, c.Done + n, false});
    part.Progress = part.Progress || n > 0;
    if (n < left)
      part.Grow = std::max(part.Grow, end - (y0 + double(n) * c.LineHeight));
  }
  return part;
}

void TvrReport::PlacePagePart(TvrBand *B, TCutBand &C, const TPagePart &P, double Top)
{
  TvrPage *page = FPages.CurPage();
  for (const TCutPart &p : P.Parts) {
    TCutView &c = C.Views[p.View];
    std::unique_ptr<TvrView> copy = c.View->CreateNew(B);
    copy->Assign(*c.View);
    copy->X += Margin.lt;
    copy->Y = Top + (p.Y0 - C.From);
    copy->Height = p.Y1 - p.Y0;
    if (c.Text) {
      auto *m = static_cast<TvrMemoView *>(copy.get());
      m->TakeLaidOutLines(c.Lines.mid(p.From, p.To - p.From));
      if (p.To < c.Lines.size())
        m->VAlign = vaTop; // a text cut here fills its part from the top
      if (HasTotalMark(m->Memo1))
        FMarked.push_back(m);
      c.Done = p.To;
    }
    c.Started = true;
    c.Finished = p.Finished;
    page->Views().Add(std::move(copy));
  }
}

void TvrReport::MoveToNextPagePart(TCutBand &C, const TPagePart &P)
{
  for (TCutView &c : C.Views)
    if (!c.Finished) {
      if (!c.Started)
        c.Top += P.Grow;
      c.Bottom += P.Grow;
    }
  C.Bottom += P.Grow;
  C.From = P.End;
  C.First = false;
}

bool TvrReport::PlaceNextPagePart(TvrBand *B, TCutBand &C)
{
  const double top = CutPartTop(B, C);
  const TPagePart part = TakePagePart(C, top);
  if (!part.Progress || part.Blocked) {
    if (C.Fresh)
      throw EReportError(QStringLiteral("Cannot build band. Band is too big."));
    StartPage();
    C.Fresh = true;
    return false;
  }
  PlacePagePart(B, C, part, top);
  if (C.Finished()) {
    TvrPage *page = FPages.CurPage();
    page->CurPos =
        std::min(top + (C.Bottom - C.From), Height - page->BottomRsrvd) + B->MarginBottom;
    page->LastMargin = B->MarginBottom;
    return true;
  }
  MoveToNextPagePart(C, part);
  StartPage();
  C.Fresh = true;
  return false;
}

void TvrReport::PlaceBandSplit(TvrBand *B, bool NewPage)
{
  StretchViews(B);
  TCutBand cut = CutBand(B, NewPage);
  while (!PlaceNextPagePart(B, cut)) {
  }
  if (FCaptureBand == B && FCapture) {
    // A record spread over pages is laid out afresh every time.
    FCapture->Kept = false;
    FCapture->Views.clear();
    FCapture->Printed = true;
    FCapture->Height = B->CalculatedHeight();
  }
  RestoreViews(B);
  BandPlaced();
}

void TvrReport::BandPlaced()
{
  auto &eng = vrEngine();
  ++eng.Progress;
  if (OnProgress)
    OnProgress(eng.Progress, eng.ProgressMax);
  if (Terminate)
    throw ETerminate(QStringLiteral("Terminated by user."));
}

void TvrReport::StartPage()
{
  if (FPages.CurPage() && OnEndPage)
    OnEndPage(FPages.CurPage());
  TvrPage *page = FPages.NewPage();
  if (OnBeginPage)
    OnBeginPage(page);
  page->CurPos = Margin.tp;
  page->BottomRsrvd = Margin.bm;
  page->LastMargin = 0;
  PrintBandsOfType(btOverlay);
  PrintBandsOfType(btPageHeader);
  PrintBandsOfType(btPageFooter);
  const QList<TvrBand *> open = vrEngine().RepeatHeaders;
  for (TvrBand *b : open)
    PrintBand(b, true);
  page->FreshRoom = Height - page->CurPos - page->BottomRsrvd;
}
