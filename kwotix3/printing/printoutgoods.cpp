// The goods sections of the printout: goods tables (one, or before and after
// a correction, once per language of a bilingual print), the advance-invoice
// table and the VAT summary.

#include "documents/dokkorekta.h"
#include "documents/dokksefkorekta.h"
#include "documents/doksprzedazy.h"
#include "documents/langtexts.h"
#include "printing/documentprintlayout.h"
#include "printing/goodscolumns.h"
#include "printing/printlayoutbuilder.h"

#include <algorithm>

// Asks each of the two correction classes in turn, and a document of neither class gives 0.
// AddGoodsSections hands the result down: with 0 the table of the state before ends without its
// own VAT summary, and with 1 the two summaries read separate value sets and a further one
// follows.
int TPrintLayoutBuilder::CorrectionMode() const
{
  if (auto *k = dynamic_cast<const TDokKorekta *>(&FDok))
    return k->TrybKorekty();
  if (auto *k = dynamic_cast<const TDokKSeFKorekta *>(&FDok))
    return k->TrybKorekty();
  return 0;
}

// The title gets a band of its own that sticks to the next one, so it cannot be left alone at the
// foot of a page. The memo is returned so that a caller can reach the band through Parent() and
// put more on the same row, as AddGoodsTable does with the currency.
TvrMemoView *TPrintLayoutBuilder::TableTitle(double Width, const QString &Text, double FontDelta)
{
  TvrBand *t = FReport.Bands().NewBand(btNone, 0, false);
  t->StickWithNext = true;
  t->MarginTop = E() + 2;
  TvrMemoView *m = Memo(t, 0, 0, Width, 0, Text, FontDelta);
  m->AutoSize = true;
  m->WordWrap = false;
  m->Font.Bold = true;
  m->HAlign = haCenter;
  m->VAlign = vaCenter;
  m->FrameEdges = feAll;
  return m;
}

void TPrintLayoutBuilder::AddTranslationBand()
{
  TvrBand *b = FReport.Bands().NewBand(btNone, 0, false);
  b->StickWithNext = true;
  b->MarginTop = E() + 5;
  TvrMemoView *m = Memo(b, 40, 0, 100, 0, PrintTexts().Tlumaczenie, 2);
  m->AutoSize = true;
  m->Font.Italic = true;
  m->HAlign = haCenter;
  m->VAlign = vaCenter;
}

// For a bilingual correction with TranslationLayout 1 the order is: foreign before, foreign after,
// translation heading, then before and after in language 0. With another layout value the two
// languages change places.
void TPrintLayoutBuilder::AddGoodsSections()
{
  const int mode = CorrectionMode();
  const bool correction = FDok.IsKorekta() || FDok.IsKsefKorekta();
  const auto pass = [&](bool foreign) {
    if (correction) {
      AddGoodsSection(1, foreign, mode);
      AddGoodsSection(2, foreign, mode);
    } else {
      AddGoodsSection(0, foreign, 0);
    }
  };
  if (IsBilingualLang(FDok.Jezyk())) {
    const bool foreignFirst = FS.TranslationLayout == 1;
    pass(foreignFirst);
    AddTranslationBand();
    pass(!foreignFirst);
  } else {
    pass(FDok.Jezyk() != 0);
  }
}

// The three F-fields are set first because AddGoodsTable and AddTotalsAndPayment read them instead
// of taking them as parameters.
void TPrintLayoutBuilder::AddGoodsSection(int TableKind, bool Foreign, int CorrectionMode)
{
  FShowVat = GoodsTablesShowVat(FDok);
  // Conversion needs a rate above zero; a foreign document without one is printed in its own
  // currency alone.
  FConvert = !IsPLN() && FDok.Kurs() > Currency() &&
             FDok.StngOn(QStringLiteral("DokCurrEnableConvert")) && FDok.PrintMode() != 4;
  FSkipGoods = PrintLayoutShape(FDok).SkipGoods;

  // The pass in language 0 switches the document temporarily, and the call with -1 ends that on
  // both ways out, so an exception cannot leave the document in the wrong language.
  if (!Foreign)
    FDok.ChangeJezykTemp(0);
  try {
    // Skipping the goods leaves out the table and the sections added by it, but the totals still
    // follow.
    if (!FSkipGoods)
      AddGoodsTable(TableKind, Foreign, CorrectionMode);
    AddTotalsAndPayment(TableKind, Foreign, CorrectionMode);
  } catch (...) {
    if (!Foreign)
      FDok.ChangeJezykTemp(-1);
    throw;
  }
  if (!Foreign)
    FDok.ChangeJezykTemp(-1);
}

void TPrintLayoutBuilder::AddGoodsTable(int TableKind, bool Foreign, int CorrectionMode)
{
  const TPrintTexts &pt = PrintTexts();
  // Kind 1 reads the TB values, while kinds 0 and 2 share the T values; the suffix completes the
  // placeholder.
  const QString prefix = TableKind == 1 ? QStringLiteral("[TB") : QStringLiteral("[T");
  PrepareGoodsColumns(FDok, FShowVat, FOdCenBrutto);
  const TGoodsColumns &gc = GoodsColumns();
  auto &bands = FReport.Bands();

  const QString title = TableKind == 1   ? pt.Bylo
                        : TableKind == 2 ? pt.PowinnoByc
                                         : pt.TabelaTowarow;
  TvrMemoView *m = TableTitle(40, title, -2);
  TvrBand *t = m->Parent();
  if (TableKind != 0 && IsCurrencyInfoShown() && !IsPLN() && !IsOldDate()) {
    m = Memo(t, 0, 0, 180, 0,
             pt.Waluta + (TableKind == 1 ? QStringLiteral(": [WalutaKursBylo]")
                                         : QStringLiteral(": [WalutaKurs]")),
             -2);
    m->WordWrap = false;
    m->HAlign = haRight;
    m->VAlign = vaCenter;
    m->FrameEdges = feTop | feRight | feBottom;
  }

  // The header row grows with the font but not below 5: size 8 gives 5, size 12 gives 7.
  const double H = std::max(5, FS.FontSize - 5);
  const bool notes = FConvert && FDok.StngOn(QStringLiteral("DokCurrencyInHeaders"));
  TvrBand *h = bands.NewBand(btDataHeader, 0, true);
  h->BandRepeatHeader = true;
  h->StickWithNext = true;
  h->Level = 1;
  double groupLeft = 0;
  for (int i = 0; i < gc.Count; ++i) {
    const TGoodsColumn &c = gc[i];
    const double prev = i > 0 ? gc[i - 1].Right : 0;
    // The VAT group heading spans the rate and amount cells below it, so it has to come before
    // them in the list. If the column before ends at 100, the group at 130 and the rate at 110,
    // the rate must start at the remembered 100; the group's own right edge would give it a width
    // of -20.
    if (c.Kind == gcVatGroup)
      groupLeft = prev;
    const double x = c.Kind == gcVatRate ? groupLeft : prev;
    const double y = c.Kind == gcVatRate || c.Kind == gcVatAmount ? H : 0;
    QString text = c.Title;
    if (notes && ((c.Kind >= 7 && c.Kind <= 12) || c.Kind == gcVatAmount)) {
      // The order of the tests matters: a VAT amount printed in PLN alone keeps that note even
      // when everything else is converted.
      if (c.Kind == gcVatAmount && FDok.StngOn(QStringLiteral("DokCurrPLNOnlyVAT")))
        text += QStringLiteral("\n(PLN)");
      else if (FDok.StngOn(QStringLiteral("DokCurrConvertAll")))
        text += QStringLiteral("\n([Waluta]/PLN)");
      else
        text += QStringLiteral("\n([Waluta])");
    }
    TvrMemoView *cell = HeaderCell(h, x, y, c.Right - x, H, text, -2);
    // The rate and amount cells start at the fixed offset H, so a group heading that grew would
    // run into them.
    cell->Stretcheable = c.Kind != gcVatGroup;
  }

  TvrBand *d = bands.NewBand(btData, 0, true);
  d->Level = 1;
  double left = 0;
  for (int i = 0; i < gc.Count; ++i) {
    const TGoodsColumn &c = gc[i];
    // The group has no value of its own. Skipping it without moving left lets the rate cell start
    // where the group started.
    if (c.Kind == gcVatGroup)
      continue;
    TvrMemoView *cell =
        Memo(d, left, 0, c.Right - left, 3, prefix + GoodsColumnSuffix(c.Kind, Foreign), -2);
    cell->HAlign = c.Kind == 0 || c.Kind == 3 || c.Kind == 4 ? haCenter
                   : c.Kind == 1 || c.Kind == 2              ? haLeft
                                                             : haRight;
    cell->KeepWhole = c.Kind >= 6;
    cell->VAlign = RowVAlign();
    cell->FrameEdges = feAll;
    left = c.Right;
  }

  // In mode 0 the advance invoices and the VAT summary are left to the table of the state after.
  if (TableKind == 1 && CorrectionMode == 0)
    return;
  if (FDok.IsKsefRozliczeniowa())
    AddAdvanceInvoicesTable();
  if (FShowVat)
    AddVatSummary(TableKind, Foreign, FConvert, CorrectionMode);
}

void TPrintLayoutBuilder::AddAdvanceInvoicesTable()
{
  const TPrintTexts &pt = PrintTexts();
  auto &bands = FReport.Bands();
  TableTitle(60, pt.FakturaZal, -2);

  // Five edges bound four columns: column i runs from edges[i] to edges[i + 1], so the second is
  // 40 - 7 = 33 wide. Heads and fields must keep the same order.
  static constexpr double edges[] = {0, 7, 40, 100, 140};
  TvrBand *h = bands.NewBand(btDataHeader, 0, true);
  h->BandRepeatHeader = true;
  h->StickWithNext = true;
  h->Level = 1;
  const QString heads[] = {pt.Lp, pt.FakturaZal, pt.NumerKSeF, pt.KwotaZaliczki};
  for (int i = 0; i < 4; ++i)
    HeaderCell(h, edges[i], 0, edges[i + 1] - edges[i], 2, heads[i], -2);
  TvrBand *d = bands.NewBand(btData, 0, true);
  d->Level = 1;
  const char *fields[] = {"LP]", "Numer]", "NrKSeF]", "KwotaZal]"};
  for (int i = 0; i < 4; ++i) {
    TvrMemoView *c = Memo(d, edges[i], 0, edges[i + 1] - edges[i], 2,
                          QStringLiteral("[Zal_") + QLatin1String(fields[i]), -2);
    c->FrameEdges = feAll;
    c->HAlign = i == 0 ? haCenter : haRight;
    c->VAlign = i == 0 ? vaCenter : RowVAlign();
    c->KeepWhole = i == 3;
  }
}

// SummaryKind follows the table kind, except for 3, which AddTotalsAndPayment passes for the
// summary of the correction as a whole.
void TPrintLayoutBuilder::AddVatSummary(int SummaryKind, bool Foreign, bool Convert,
                                        int CorrectionMode)
{
  const TPrintTexts &pt = PrintTexts();
  auto &bands = FReport.Bands();
  static constexpr double edges[] = {75, 105, 130, 155, 180};
  TvrBand *h = bands.NewBand(btDataHeader, 0, true);
  h->BandRepeatHeader = true;
  h->StickWithNext = true;
  h->Level = 1;
  h->MarginTop = E() + 3;
  const bool notes = Convert && FDok.StngOn(QStringLiteral("DokCurrencyInHeaders"));
  QString heads[] = {SummaryKind == 3 ? pt.PodsumKorekty : pt.WedlugStawki, pt.ObrotNetto,
                     pt.KwotaVat, pt.ObrotBrutto};
  // Starts at 1 because the rate column holds no money; index 2 is the VAT amount, which may be in
  // PLN alone.
  if (notes)
    for (int i = 1; i < 4; ++i)
      heads[i] += i == 2 && FDok.StngOn(QStringLiteral("DokCurrPLNOnlyVAT"))
                      ? QStringLiteral("\n(PLN)")
                      : QStringLiteral("\n([Waluta]/PLN)");
  for (int i = 0; i < 4; ++i)
    HeaderCell(h, edges[i], 0, edges[i + 1] - edges[i], 2, heads[i], -2);

  // Mode 1 gives the states before and after their own values, S1_ and S2_. Kind 3 comes with mode
  // 0 and so reads S_.
  QString prefix = QStringLiteral("[S_");
  if (CorrectionMode == 1 && SummaryKind == 1)
    prefix = QStringLiteral("[S1_");
  else if (CorrectionMode == 1 && SummaryKind == 2)
    prefix = QStringLiteral("[S2_");
  TvrBand *d = bands.NewBand(btData, 0, true);
  d->Level = 1;
  // The rate name is read from S_ whatever the prefix of the amounts.
  const QString texts[] = {
      Foreign ? QStringLiteral("[S_StawkaVat2]") : QStringLiteral("[S_StawkaVat1]"),
      prefix + QStringLiteral("ObrotNetto]"), prefix + QStringLiteral("KwotaVat]"),
      prefix + QStringLiteral("ObrotBrutto]")};
  for (int i = 0; i < 4; ++i) {
    TvrMemoView *c = Memo(d, edges[i], 0, edges[i + 1] - edges[i], 2, texts[i], -2);
    c->FrameEdges = feAll;
    c->HAlign = i == 0 ? haCenter : haRight;
    c->VAlign = i == 0 ? vaCenter : RowVAlign();
    c->KeepWhole = i > 0;
  }
}
