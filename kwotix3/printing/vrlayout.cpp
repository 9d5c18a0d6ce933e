// The preparation step of a report: bands measured record by record and
// placed on pages.
#include "printing/vrmeasure.h"
#include "printing/vrreport.h"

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
      source->Init();
      while (!source->Eof()) {
        PrintBand(B);
        remembered = DetailGroup(B);
        source->Next();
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
      // adds up.
      h += next->Typ() == btData ? 12.0 : NeededHeight(next);
    }
  }
  return h;
}

void TvrReport::PrintBand(TvrBand *B, bool PageStarting)
{
  bool anyContent = false;
  for (auto &v : B->Views())
    if (!v->IsEmpty())
      anyContent = true;
  if (!anyContent)
    return;
  bool newPage = PageStarting;
  const TBandType t = B->Typ();
  if (!FPages.CurPage()) {
    StartPage();
    if (t == btPageHeader || t == btPageFooter || t == btOverlay)
      return;
    newPage = true;
  }
  if (NeededHeight(B) > RemainingHeight()) {
    if (newPage)
      throw EReportError(QStringLiteral("Cannot build band. Band is too big."));
    StartPage();
  }
  if (OnBeginBand)
    OnBeginBand(B);
  PlaceBand(B);
  if (B->NewPageAfter && (t == btReportTitle || t == btDataFooter || t == btNone))
    StartPage();
  if (OnEndBand)
    OnEndBand(B);
}

void TvrReport::PlaceBand(TvrBand *B)
{
  TvrViews &views = B->Views();
  if (views.Count() == 0)
    return;
  const double h = B->CalculatedHeight();
  for (auto &v : views) {
    v->FSavedWidth = v->Width;
    v->FSavedHeight = v->Height;
    v->FSavedY = v->Y;
  }
  for (auto &v : views) {
    const bool isMemo = dynamic_cast<TvrMemoView *>(v.get()) != nullptr;
    if (v->AutoSize) {
      v->Width = v->CalculatedWidth();
      v->Height = v->CalculatedHeight();
    }
    if (B->Stretcheable) {
      if (v->Stretcheable) {
        if (isMemo)
          v->Height = h - v->Y;
        else
          v->Height = v->CalculatedHeight();
      }
    } else if (!v->AutoSize && v->Stretcheable && v->CalculatedHeight() > v->Height) {
      v->Height = v->CalculatedHeight();
    }
  }
  for (auto &v : views) {
    TvrView *below = v->BelowView;
    if (below && views.IndexOf(below) >= 0 && below->Y + below->Height > v->Y)
      v->Y = below->Y + below->Height;
  }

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

  for (auto &v : views) {
    std::unique_ptr<TvrView> copy = v->CreateNew(B);
    copy->Assign(*v);
    copy->X += Margin.lt;
    copy->Y += top;
    TvrView *below = v->BelowView;
    if (below && views.IndexOf(below) >= 0 && below->Y + below->Height + top > copy->Y)
      copy->Y = below->Y + below->Height + top;
    page->Views().Add(std::move(copy));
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

  // Every record starts from the band's own layout again, the position of
  // a view pushed under a growing one included.
  for (auto &v : views) {
    v->Width = v->FSavedWidth;
    v->Height = v->FSavedHeight;
    v->Y = v->FSavedY;
  }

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
}
