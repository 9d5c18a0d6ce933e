// The document printout: page frame, page header and footer, the two header
// templates, the correction header and the closing parts; the parties, goods
// sections and totals are added by their own files.

#include "printing/documentprintlayout.h"

#include "core/dbsettingsmanager.h"
#include "core/settings.h"
#include "documents/dokksefkorekta.h"
#include "documents/doksprzedazy.h"
#include "documents/dokzwrot.h"
#include "documents/langtexts.h"
#include "printing/printlayoutbuilder.h"
#include "printing/vrmeasure.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace {

// The background picture, loaded anew by every build that finds its file.
QImage &BackgroundImage()
{
  // One picture shared by the whole program; LoadBackground replaces it and AddPageFrame copies it
  // into the report.
  static QImage image;
  return image;
}

// Judges by content, not by file extension: JPEG data starts with FF D8 FF. A file that cannot be
// opened or holds fewer than three bytes gives false.
bool IsJpegFile(const QString &file)
{
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly))
    return false;
  const QByteArray head = f.read(3);
  // The casts matter where char is signed: there the byte FF would compare as -1, not 0xFF.
  return head.size() == 3 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8 &&
         uchar(head[2]) == 0xFF;
}

// Replaces the shared picture only after a successful read, so a throw leaves the former one in
// place.
void LoadBackground(const QString &file)
{
  QImage img;
  if (IsJpegFile(file)) {
    QImageReader reader(file, "jpeg");
    img = reader.read();
  }
  // Serves both failures: a file without the JPEG signature, which leaves img null, and one the
  // reader could not decode.
  if (img.isNull())
    throw EReportError(
        QStringLiteral("Plik tła \"%1\" nie jest obrazem JPEG albo nie daje się odczytać.")
            .arg(file));
  BackgroundImage() = img;
}

} // namespace

// Takes a snapshot, so the builder works on fixed values. Defaults stand in when there are no
// program settings. Background, logo file, logo width and the issuer's side come from the main
// database and keep the structure's initial values when it is absent.
TPrintLayoutSettings TPrintLayoutSettings::Read()
{
  TPrintLayoutSettings r;
  const TSettings defaults(TSettings::DefaultsOnly);
  const TSettings *ps = ProgramSettings() ? ProgramSettings() : &defaults;
  r.PageMargin = ps->PageMargin;
  r.FontName = ps->FontName;
  r.FontSize = ps->FontSize;
  r.FontCharset = ps->FontCharset;
  r.DocTemplate = ps->DocTemplate;
  r.PageNumbering = ps->PageNumbering;
  r.PageHeaderOnFirst = ps->PageHeaderOnFirst;
  r.ElementsDist = ps->ElementsDist;
  r.LinesColor = TColor(ps->LinesColor);
  r.HdrFillColor = TColor(ps->HdrFillColor);
  r.HdrTextColor = TColor(ps->HdrTextColor);
  r.RowAlignment = ps->RowAlignment;
  r.FrameOverLogo = ps->FrameOverLogo;
  r.SellerOnRight = ps->SellerOnRight;
  r.EnvelopePrint = ps->EnvelopePrint;
  r.TranslationLayout = ps->TranslationLayout;
  r.ZamowDoZaplCenaBrutto = ps->ZamowDoZaplCenaBrutto;
  TDbSettingsManager *m = DbSettingsManager();
  if (TDBSettings *db = m ? m->DbMain() : nullptr) {
    // A setting that exists but is empty counts as not set, so it does not overwrite the initial
    // value.
    const auto has = [db](const char *name) {
      const QString n = QString::fromLatin1(name);
      return db->Exists(n) && !db->IsEmpty(n);
    };
    if (has("SprzedBGFileName"))
      r.BGFileName = db->GetString(QStringLiteral("SprzedBGFileName"));
    if (has("SprzedLogoFileName"))
      r.LogoFileName = db->GetString(QStringLiteral("SprzedLogoFileName"));
    if (has("SprzedLogoWidth"))
      r.LogoWidth = db->GetInteger(QStringLiteral("SprzedLogoWidth"));
    if (has("WyglWystawilZPrawej"))
      r.WystawilZPrawej = db->GetBoolean(QStringLiteral("WyglWystawilZPrawej"));
  }
  return r;
}

TPrintLayoutShape PrintLayoutShape(TDokSprzedazy &Dok)
{
  TPrintLayoutShape s;
  s.Refund = IsZwrot(Dok);
  // Only this class can switch the goods off; for other documents the cast gives null and
  // SkipGoods keeps its initial value.
  if (auto *k = dynamic_cast<TDokKSeFKorekta *>(&Dok))
    s.SkipGoods = !k->CorrectedTowData();
  return s;
}

// Reads the settings at the moment of the call; the overload below takes a ready set, so a caller
// can lay out a document with other values.
void BuildDocumentPrintLayout(TvrReport *Report, TDokSprzedazy *Dok, bool OdCenBrutto)
{
  BuildDocumentPrintLayout(Report, Dok, OdCenBrutto, TPrintLayoutSettings::Read());
}

void BuildDocumentPrintLayout(TvrReport *Report, TDokSprzedazy *Dok, bool OdCenBrutto,
                              const TPrintLayoutSettings &Settings)
{
  TPrintLayoutBuilder(*Report, *Dok, OdCenBrutto, Settings).Build();
}

// ------------------------------------------------------------------ builder

TPrintLayoutBuilder::TPrintLayoutBuilder(TvrReport &Report, TDokSprzedazy &Dok, bool OdCenBrutto,
                                         const TPrintLayoutSettings &Settings)
    : FReport(Report), FDok(Dok), FOdCenBrutto(OdCenBrutto), FS(Settings)
{
}

// AddPageFrame must go first: it clears the bands and sets the default font that AddHeaderWzor1
// measures. The other steps append their bands in the order of these calls. A DocTemplate other
// than 0 or 1 gets no header, and with it no correction header.
void TPrintLayoutBuilder::Build()
{
  AddPageFrame();
  AddPageHeader();
  if (FS.DocTemplate == 0)
    AddHeaderWzor1();
  else if (FS.DocTemplate == 1)
    AddHeaderWzor2();
  AddParties();
  // Type 50 gets note sections in place of the goods sections.
  if (FDok.DokTyp() == 50)
    AddNoteSections();
  else
    AddGoodsSections();
  AddClosingParts();
}

bool TPrintLayoutBuilder::IsOldDate() const
{
  // The limit is exclusive: a document issued on 1 January 2013 is already a new one.
  return FDok.DataWyst() < QDate(2013, 1, 1);
}

bool TPrintLayoutBuilder::IsPLN() const
{
  return FDok.Waluta() == u"PLN";
}

// The order of the tests decides: type 199 shows nothing even in a foreign currency, and a foreign
// currency is shown whatever the setting says. The setting matters only for PLN documents issued
// from 2013 on.
bool TPrintLayoutBuilder::IsCurrencyInfoShown() const
{
  if (FDok.DokTyp() == 199)
    return false;
  if (!IsPLN())
    return true;
  if (IsOldDate())
    return false;
  return !FDok.StngOn(QStringLiteral("DokHideCurrencyInfoIfPLN"));
}

TVAlign TPrintLayoutBuilder::RowVAlign() const
{
  // Values other than 1 and 2 mean top alignment.
  return FS.RowAlignment == 1 ? vaCenter : FS.RowAlignment == 2 ? vaBottom : vaTop;
}

// Line breaks in Text become separate memo lines. FontDelta is added to the size the new view
// already has, so -2 follows the chosen base font. The view is returned for the caller to set
// edges, alignment and wrapping.
TvrMemoView *TPrintLayoutBuilder::Memo(TvrBand *B, double X, double Y, double W, double H,
                                       const QString &Text, double FontDelta)
{
  TvrMemoView *m = B->Views().NewMemo(X, Y, W, H);
  m->Memo = Text.split(u'\n');
  m->Font.Size += FontDelta;
  m->FrameColor = FS.LinesColor;
  return m;
}

// Sets a bold, centred, fully framed cell; AddHeaderWzor1 then overrides alignment, edges or
// weight on the result, so those changes have to come after this call.
TvrMemoView *TPrintLayoutBuilder::HeaderCell(TvrBand *B, double X, double Y, double W, double H,
                                             const QString &Text, double FontDelta)
{
  TvrMemoView *m = Memo(B, X, Y, W, H, Text, FontDelta);
  m->Font.Bold = true;
  m->Font.Color = FS.HdrTextColor;
  m->FillColor = FS.HdrFillColor;
  m->FrameEdges = feAll;
  m->HAlign = haCenter;
  m->VAlign = vaCenter;
  return m;
}

double TPrintLayoutBuilder::OneLineHeight(const TvrFont &Font)
{
  // A memo without a band supplies the default spacing and frame width, so the height follows
  // those defaults if they change.
  const TvrMemoView probe(nullptr);
  const TvrMeasure m(Font, probe.CharacterSpacing);
  const double gap = probe.FrameWidth + 0.2; // as the memo leaves inside its frame
  // The gap counts twice, above and below the text: a frame width of 0.1 would give a gap of 0.3
  // and add 0.6 to the line.
  return vrPrnPxToMm(m.HeightPx()) * probe.LineSpacing + 2 * gap;
}

// Returns a view even without a usable file, because AddHeaderWzor2 hangs the company text below
// it.
TvrPictureView *TPrintLayoutBuilder::LogoPicture(TvrBand *B, double X, double Y)
{
  TvrPictureView *p = B->Views().NewPicture(X, Y, FS.LogoWidth, 0, true);
  // A missing or unreadable logo leaves the view empty.
  if (!FS.LogoFileName.isEmpty() && QFileInfo(FS.LogoFileName).isFile()) {
    QImage img(FS.LogoFileName);
    if (!img.isNull())
      p->Picture = img;
  }
  return p;
}

void TPrintLayoutBuilder::AddPageFrame()
{
  // Starting from an empty list keeps a second build on the same report from adding to the first.
  FReport.Bands().Clear();
  FReport.Margin = {FS.PageMargin[0], FS.PageMargin[1], FS.PageMargin[2], FS.PageMargin[3]};
  // Resetting the whole font first keeps attributes other than name and size from carrying over
  // from earlier use of the report.
  FReport.DefaultFont = TvrFont();
  FReport.DefaultFont.Name = FS.FontName;
  FReport.DefaultFont.Size = FS.FontSize;
  // A missing background file is passed over silently, while one that exists but cannot be read
  // makes LoadBackground throw and stops the build.
  if (FS.BGFileName.isEmpty() || !QFileInfo(FS.BGFileName).isFile())
    return;
  LoadBackground(FS.BGFileName);
  TvrBand *b = FReport.Bands().NewBand(btOverlay, 0, true);
  // Positions count from the margins, so the negative offsets move the picture to the corner of
  // the sheet: margins of 15 and 10 put it at -15, -10. The size is a full A4 page.
  TvrPictureView *p =
      b->Views().NewPicture(-FReport.Margin.lt, -FReport.Margin.tp, 210, 297, false);
  p->KeepRatio = false;
  p->Picture = BackgroundImage();
}

// Page numbering 0 puts the number in the right half of the page header, 1 puts it in a page
// footer, and other values print none.
void TPrintLayoutBuilder::AddPageHeader()
{
  const QString page = PrintTexts().Strona + QStringLiteral(" [_page]");
  TvrBand *b = FReport.Bands().NewBand(btPageHeader, 0, false);
  b->OnFirstPage = FS.PageHeaderOnFirst;
  b->MarginBottom = E() + 1;
  // The title takes the full 180 unless the page number shares the line, when both get 90.
  TvrMemoView *t =
      Memo(b, 0, 0, FS.PageNumbering != 0 ? 180 : 90, 3, QStringLiteral("[Tytul] [Numer]"), -2);
  t->FrameEdges = feBottom;
  t->WordWrap = false;
  if (FS.PageNumbering == 0) {
    TvrMemoView *n = Memo(b, 90, 0, 90, 3, page, -2);
    n->FrameEdges = feBottom;
    n->HAlign = haRight;
    n->WordWrap = false;
  } else if (FS.PageNumbering == 1) {
    TvrBand *f = FReport.Bands().NewBand(btPageFooter, 0, false);
    f->MarginTop = 1;
    TvrMemoView *n = Memo(f, 0, 0, 180, 3, page, -2);
    n->FrameEdges = feTop;
    n->HAlign = haRight;
    n->WordWrap = false;
  }
}

// Gives the label with its closing colon, or an empty string when the document should have no sale
// date row; both header templates test for that.
QString TPrintLayoutBuilder::SaleDateLabel() const
{
  const TPrintTexts &pt = PrintTexts();
  switch (FDok.DokTyp()) {
  case 1:
  case 2:
  case 3:
  case 40:
  case 41:
  case 42:
  case 50:
  case 60:
    return {};
  default:
    break;
  }
  // Comes before the comparison of dates, so an old document shows the sale date even when it
  // equals the issue date.
  if (IsOldDate())
    return pt.DataSprz + u':';
  // A document issued and sold on the same day has no such row, unless the setting asks for it.
  if (FDok.DataWyst() == FDok.DataSprz() &&
      !FDok.StngOn(QStringLiteral("DokDataZakDostAlwaysVisible")))
    return {};
  // The text holds a line break as the two characters backslash and n. The replacement works on a
  // copy, as replace would otherwise change the shared text.
  if (FDok.StngOn(QStringLiteral("DokDataZakDostSwitch")))
    return QString(pt.DataZakDostawy).replace(QStringLiteral("\\n"), QStringLiteral("\n")) + u':';
  return pt.DataSprz + u':';
}

bool TPrintLayoutBuilder::IsRateTableShown() const
{
  // The PLN test is needed beside IsCurrencyInfoShown, which can be true for PLN as well.
  return IsCurrencyInfoShown() && !IsPLN() && FDok.Kurs() > Currency() && FDok.Wersja() > 2006 &&
         !FDok.TabelaWalut().isEmpty();
}

// Adds title bands from top to bottom: the QR code with the place, date and currency rows, then
// the title, the subtitle, the order number if there is one, and the correction header.
void TPrintLayoutBuilder::AddHeaderWzor1()
{
  const TPrintTexts &pt = PrintTexts();
  TvrBand *b = FReport.Bands().NewBand(btReportTitle, 20, true);
  b->MarginTop = E() + 0.3;
  TvrPictureView *qr = b->Views().NewPicture(0, 1, 30, 30, true);
  qr->AutoSize = true;
  qr->FrameEdges = feAll;
  qr->FrameColor = FS.LinesColor;
  qr->Variable = QStringLiteral("KsefQRCode1");
  TvrMemoView *ql = Memo(b, 0, 0, 80, 3, QStringLiteral("[KsefQRCode1Label]"), -2);
  // Ties the label to the picture's lower edge, so its own Y of 0 is not a place on the band.
  ql->BelowView = qr;
  ql->Stretcheable = false;
  ql->AutoSize = true;
  ql->VAlign = vaBottom;

  // Each row starts below the value above, which may wrap; an empty value
  // still takes one line, so labels and values stay side by side.
  TvrView *lastValue = nullptr;
  const double line = OneLineHeight(FReport.DefaultFont);
  // Label and value share one anchor, the previous value, so a wrapped value pushes both down. The
  // columns fill the page width: 125 for the label, a gap of 2, then 53 for the value.
  const auto row = [&](const QString &label, const QString &value, TVAlign valueAlign,
                       bool stretch) {
    TvrMemoView *l = Memo(b, 0, 0, 125, line, label);
    l->HAlign = haRight;
    l->AutoSize = true;
    l->Stretcheable = stretch;
    l->BelowView = lastValue;
    TvrMemoView *v = Memo(b, 127, 0, 53, line, value);
    v->AutoSize = true;
    v->VAlign = valueAlign;
    v->Stretcheable = stretch;
    v->BelowView = lastValue;
    // Moved on after both views are placed; doing it sooner would hang the value under its own
    // row.
    lastValue = v;
  };
  row(pt.Miejsce + u':', QStringLiteral("[MiejsceWyst]"), vaTop, false);
  row(pt.DataWyst + u':', QStringLiteral("[DataWyst]"), vaBottom, false);
  const QString sale = SaleDateLabel();
  if (!sale.isEmpty())
    row(sale, QStringLiteral("[DataSprz]"), vaBottom, false);
  if (IsCurrencyInfoShown()) {
    // Old documents print the currency alone here, and for a foreign one the rate follows in a row
    // of its own; newer ones use a single placeholder.
    row(pt.Waluta + u':', IsOldDate() ? QStringLiteral("[Waluta]") : QStringLiteral("[WalutaKurs]"),
        vaTop, false);
    if (!IsPLN() && IsOldDate())
      row(QStringLiteral("[SlowoKurs]"), QStringLiteral("[Kurs] "), vaTop, true);
    if (IsRateTableShown()) {
      row(pt.TabelaWalut + u':', QStringLiteral("[TabelaWalut]"), vaTop, false);
      b->MarginBottom = 0.5;
    }
  }

  // Decides whether the title shares its line with the original or copy mark: 125 and 55 together
  // make the same 180 as the title alone.
  const bool mark = FDok.DokShowOrigCopy(FDok.DataWyst());
  TvrBand *t = FReport.Bands().NewBand(btReportTitle, 0, true);
  t->MarginTop = E() + 0.3;
  TvrMemoView *title =
      HeaderCell(t, 0, 0, mark ? 125 : 180, 5, QStringLiteral("[Tytul] [Numer]"), 4);
  title->HAlign = haLeft;
  title->VAlign = vaTop;
  // The right edge is left off when the mark follows, so the two cells read as one frame.
  title->FrameEdges = feLeft | feTop | feBottom | (mark ? 0 : feRight);
  if (mark) {
    TvrMemoView *m = HeaderCell(t, 125, 0, 55, 5, QStringLiteral("[oryg_kopia]"), 4);
    m->HAlign = haRight;
    m->VAlign = vaTop;
    m->FrameEdges = feTop | feRight | feBottom;
  }

  TvrBand *s = FReport.Bands().NewBand(btReportTitle, 0, true);
  TvrMemoView *sub = HeaderCell(s, 0, 0, 180, 5, QStringLiteral("[Podtytul]"), 0);
  // Undoes the bold that HeaderCell sets, leaving its colours and frame.
  sub->Font.Bold = false;
  sub->HAlign = haLeft;
  sub->VAlign = vaTop;

  if (!FDok.NumerZamow().isEmpty()) {
    TvrBand *o = FReport.Bands().NewBand(btReportTitle, 0, true);
    o->MarginBottom = E() + 0.3;
    TvrMemoView *n =
        HeaderCell(o, 0, 0, 180, 5, pt.NumerZamow + QStringLiteral(": [NumerZamow]"), 0);
    n->Font.Bold = false;
    n->HAlign = haLeft;
    n->VAlign = vaTop;
  }
  AddCorrectionHeader();
}

// Puts the logo and company text in the left column and the document data in the right one, with
// the title centred in a second band below. The right column starts at 94 and is 86 wide, ending
// at 180.
void TPrintLayoutBuilder::AddHeaderWzor2()
{
  const TPrintTexts &pt = PrintTexts();
  TvrBand *b = FReport.Bands().NewBand(btReportTitle, 0, true);
  b->MarginTop = E() + 0.9;
  b->MarginBottom = E() + 0.3;
  TvrPictureView *logo = LogoPicture(b, 2, 2);
  // The memo with one space exists for its frame around the left column; with FrameOverLogo off no
  // edges are set on it here.
  TvrMemoView *box = Memo(b, 0, 0, 90, 0, QStringLiteral(" "));
  if (FS.FrameOverLogo)
    box->FrameEdges = feAll;
  TvrMemoView *info = Memo(b, 2, 0, 86, 0, QStringLiteral("[Info]"), -2);
  info->BelowView = logo;
  QStringList lines;
  const QString sep = QStringLiteral(":   ");
  lines << pt.Miejsce + sep + QStringLiteral("[MiejsceWyst]");
  lines << pt.DataWyst + sep + QStringLiteral("[DataWyst]");
  const QString sale = SaleDateLabel();
  // The label ends with a colon and sep brings another, so the last character is cut: "X:" becomes
  // "X:   [DataSprz]".
  if (!sale.isEmpty())
    lines << sale.chopped(1) + sep + QStringLiteral("[DataSprz]");
  if (IsCurrencyInfoShown()) {
    lines << pt.Waluta + sep +
                 (IsOldDate() ? QStringLiteral("[Waluta]") : QStringLiteral("[WalutaKurs]"));
    if (!IsPLN() && IsOldDate())
      lines << QStringLiteral("[SlowoKursKurs]");
    if (IsRateTableShown())
      lines << pt.TabelaWalut + sep + QStringLiteral("[TabelaWalut]");
  }
  if (!FDok.NumerZamow().isEmpty())
    lines << pt.NumerZamow + QStringLiteral(": [NumerZamow]");
  // One memo holds the lines joined together, so a line left out above leaves no gap.
  Memo(b, 94, 0, 86, 0, lines.join(u'\n'), -2);

  TvrBand *t = FReport.Bands().NewBand(btReportTitle, 0, false);
  t->MarginTop = E() + 2;
  t->MarginBottom = E() + 1;
  TvrMemoView *title = Memo(t, 10, 0, 160, 1, QStringLiteral("[Tytul] [Numer]"), 5);
  title->Font.Bold = true;
  title->HAlign = haCenter;
  QStringList sub;
  // The mark stands above the subtitle in the same memo, unlike in AddHeaderWzor1, where it has
  // its own cell beside the title.
  if (FDok.DokShowOrigCopy(FDok.DataWyst()))
    sub << QStringLiteral("[oryg_kopia]");
  sub << QStringLiteral("[Podtytul]");
  TvrMemoView *s = Memo(t, 0, 0, 180, 1, sub.join(u'\n'));
  s->BelowView = title;
  s->HAlign = haCenter;
  AddCorrectionHeader();
}

// Called last by both header templates. It adds nothing for a document that is no correction, one
// band for an ordinary correction and a second one with the reason for a KSeF correction.
void TPrintLayoutBuilder::AddCorrectionHeader()
{
  if (!FDok.IsKorekta() && !FDok.IsKsefKorekta())
    return;
  TvrBand *b = FReport.Bands().NewBand(btReportTitle, 0, true);
  TvrMemoView *d = Memo(b, 0, 0, 180, 5, PrintTexts().Dotyczy + QStringLiteral(": [Dotyczy]"));
  d->Font.Color = FS.HdrTextColor;
  // In the second template a line above is enough; otherwise the cell stays open below, and the
  // reason band, when present, closes the frame.
  d->FrameEdges = Wzor2() ? feTop : feLeft | feTop | feRight;
  if (!FDok.IsKsefKorekta())
    return;
  TvrBand *r = FReport.Bands().NewBand(btReportTitle, 0, true);
  r->MarginBottom = 1;
  TvrMemoView *p = Memo(r, 0, 0, 180, 0, QStringLiteral("przyczyna korekty: [PrzyczynaKorekty]"));
  p->FrameEdges = Wzor2() ? feBottom : feLeft | feRight | feBottom;
}

// Appends the summary bands in printing order: contract, standing remark, signatures, remarks,
// then the ending of the chosen template. The variables b and m are reused, so settings made after
// an assignment apply to the newest band or memo.
void TPrintLayoutBuilder::AddClosingParts()
{
  auto &bands = FReport.Bands();
  TvrBand *b = bands.NewBand(btReportSummary, 0, false);
  b->MarginTop = E() + 1.5;
  b->MarginBottom = E() + 0.5;
  TvrMemoView *m = Memo(b, 0, 0, 180, 0, QStringLiteral("[NaglUmowy]"), 2);
  m->Font.Bold = true;
  m->HAlign = haCenter;

  b = bands.NewBand(btReportSummary, 0, false);
  b->MarginBottom = E() + 1.5;
  Memo(b, 0, 0, 180, 0, QStringLiteral("[TekstUmowy]"), -1);

  // Type 199 goes without the standing remark.
  if (FDok.DokTyp() != 199) {
    b = bands.NewBand(btReportSummary, 0, false);
    b->MarginTop = E() + 1.5;
    b->MarginBottom = E() + 1.5;
    m = Memo(b, 0, 0, 180, 0, QStringLiteral("[StalaUwaga]"), 1);
    m->Font.Bold = true;
    m->Font.Italic = true;
    m->HAlign = haCenter;
  }

  const bool swap = FS.WystawilZPrawej;
  b = bands.NewBand(btReportSummary, 0, true);
  b->MarginTop = E() + 1;
  // Keeps the signature captions on the same page as the names in the next band.
  b->StickWithNext = true;
  for (int i = 0; i < 2; ++i) {
    // Without swap the issuer is on the left, at 0. With swap the test is false for i = 0, so the
    // recipient goes there and the issuer moves to 90.
    const bool issuer = (i == 0) != swap;
    m = Memo(b, i * 90, 0, 90, 0,
             issuer ? QStringLiteral("[WystLabel]") : QStringLiteral("[OdebrLabel]"), -1);
    m->Font.Underline = true;
  }
  b = bands.NewBand(btReportSummary, 0, true);
  b->MarginBottom = 16;
  for (int i = 0; i < 2; ++i) {
    // Must stay the same test as in the caption loop, or names would stand under the wrong
    // captions.
    const bool issuer = (i == 0) != swap;
    m = Memo(b, i * 90, 0, 90, 0,
             issuer ? QStringLiteral("[Wystawil]") : QStringLiteral("[Odebral]"), 1);
    m->WordWrap = false;
    m->TrimWhiteChars = false;
    m->Font.Bold = true;
  }

  // The setting governs the caption alone; the band with the remarks themselves is added either
  // way.
  if (FDok.StngOn(QStringLiteral("DokShowUwagiWord"))) {
    b = bands.NewBand(btReportSummary, 0, false);
    b->MarginTop = E() + 1.5;
    b->StickWithNext = true; // the caption goes with the remarks' first line
    m = Memo(b, 0, 0, 180, 0, QStringLiteral("[SlowoUwagi]"));
    m->Font.Bold = true;
  }
  b = bands.NewBand(btReportSummary, 0, false);
  b->MarginBottom = E() + 1.5;
  m = Memo(b, 0, 0, 180, 0, QStringLiteral("[Uwagi]"));
  m->HAlign = haJustify;

  if (Wzor2()) {
    b = bands.NewBand(btReportSummary, 0, true);
    b->OnLastPage = true;
    b->MarginTop = 1;
    m = Memo(b, 0, 0, 180, 1, QStringLiteral(" "), -2);
    m->FrameEdges = feTop | feBottom;
    m->WordWrap = false;
    // Starts at 150 with a width of 30, so it ends at the right edge of the 180 wide area.
    TvrPictureView *qr = b->Views().NewPicture(150, 0, 30, 30, false);
    qr->AutoSize = true;
    qr->HAlign = haRight;
    qr->VAlign = vaBottom;
    qr->FrameEdges = feTop;
    qr->FrameColor = FS.LinesColor;
    qr->Variable = QStringLiteral("KsefQRCode1");
    m = Memo(b, 0, 0, 180, 0, QStringLiteral("[KsefQRCode1Label]"), -2);
    m->BelowView = qr;
    m->AutoSize = true;
    m->HAlign = haRight;
    m->VAlign = vaBottom;
  } else if (FS.DocTemplate == 0) {
    // This template prints the company text and the logo as page footers of the last page, where
    // the second template has them in its header. StickWithNext ties the text to the logo band.
    b = bands.NewBand(btPageFooter, 0, true);
    b->OnLastPage = true;
    b->MarginTop = 1;
    b->MarginBottom = 1;
    b->StickWithNext = true;
    m = Memo(b, 0, 0, 180, 0, QStringLiteral("[Info]"), -2);
    m->HAlign = haCenter;
    b = bands.NewBand(btPageFooter, 0, true);
    b->OnLastPage = true;
    b->MarginTop = 1;
    b->MarginBottom = 1;
    // Centres the logo: a width of 40 starts at 70. Dividing by 2.0 keeps the half, so 45 starts
    // at 67.5.
    LogoPicture(b, (180 - FS.LogoWidth) / 2.0, 0);
  }
}
