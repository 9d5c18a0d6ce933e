// The end of every goods section (VAT note, amount to pay, amount in words,
// payment block) and the position tables of an accounting note.

#include "documents/dokksefbase.h"
#include "documents/doksprzedazy.h"
#include "documents/langtexts.h"
#include "printing/documentprintlayout.h"
#include "printing/goodscolumns.h"
#include "printing/printlayoutbuilder.h"

#include <algorithm>

namespace {

// The list names the kinds without a payment block, so a kind not listed here, including a newly
// added one, gets the block.
bool HasPaymentBlock(int typ)
{
  static constexpr int none[] = {1, 2, 3, 10, 11, 34, 50, 199};
  return std::find(std::begin(none), std::end(none), typ) == std::end(none);
}

// Leaves a single line-break character, the form used by the other texts of the printout. The
// argument is a copy, so the caller's text stays as it was.
QString PlainLines(QString text)
{
  return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

// Relies on FShowVat and FConvert as set by AddGoodsSection. The state before a correction gets no
// totals; they follow the table after it, or the single table.
void TPrintLayoutBuilder::AddTotalsAndPayment(int TableKind, bool Foreign, int CorrectionMode)
{
  if (TableKind == 1)
    return;
  // Mode 0 is passed on purpose: it makes AddVatSummary read the S_ values instead of those of one
  // state. This stands before the exit for kind 199, which therefore still gets the summary.
  if (FShowVat && TableKind == 2 && CorrectionMode == 1)
    AddVatSummary(3, Foreign, FConvert, 0);
  const int typ = FDok.DokTyp();
  if (typ == 199)
    return;
  const TPrintTexts &pt = PrintTexts();
  auto &bands = FReport.Bands();
  const TFrameEdges box = Wzor2() ? feTop | feBottom : feAll;

  QString note;
  // The marker itself must not reach the paper: it is replaced by the standard EU note for the two
  // cases below and by an empty text otherwise.
  if (FDok.VatInfo() == u"#old#") {
    if (typ == 31 || dynamic_cast<TDokKSeFFakturaWDT *>(&FDok))
      note = pt.UwagaVATUE;
  } else {
    note = Foreign ? FDok.VatInfo2() : FDok.VatInfo();
  }
  TvrBand *b = bands.NewBand(btNone, 0, true);
  b->MarginTop = E();
  Memo(b, 75, 0, 105, 0, PlainLines(note));

  // Takes precedence over a refund, so that the figures and the words below choose the same
  // amount.
  const bool grossOrder = typ == 2 && FS.ZamowDoZaplCenaBrutto;
  // "Do zwrotu" takes the amount without its sign, in figures and in words.
  const bool refund = !grossOrder && PrintLayoutShape(FDok).Refund;
  QString amount;
  if (grossOrder)
    amount = pt.DoZaplCenyBrutto + QStringLiteral(":  [DoZaplCenyBrutto]");
  else if (FDok.IsKsefZaliczka())
    amount = pt.KwotaZaliczki + QStringLiteral(":  [DoZaplaty]");
  else if (refund)
    amount = pt.DoZwrotu + QStringLiteral(":  [DoZwrotu]");
  else
    amount = pt.DoZaplaty + QStringLiteral(":  [DoZaplaty]");
  b = bands.NewBand(btNone, 0, true);
  b->StickWithNext = true;
  b->MarginTop = E();
  TvrMemoView *m = Memo(b, 0, 0, 180, 0, amount, 4);
  m->Font.Bold = true;
  if (Wzor2())
    m->HAlign = haRight;

  if (FDok.StngOn(QStringLiteral("DokShowKwotaSlownie"))) {
    // The digit picks the language of the words: a refund in the foreign pass gives
    // "[Slownie2DoZwrotu]", a plain amount in language 0 gives "[Slownie1]".
    const QString n = Foreign ? QStringLiteral("2") : QStringLiteral("1");
    b = bands.NewBand(btNone, 0, true);
    b->StickWithNext = true;
    b->MarginBottom = E() + 0.5;
    m = Memo(b, 0, 0, 180, 0,
             pt.Slownie + QStringLiteral(":  [Slownie") + n +
                 (grossOrder ? QStringLiteral("CenyBrutto]")
                  : refund   ? QStringLiteral("DoZwrotu]")
                             : QStringLiteral("]")),
             -1);
    if (Wzor2())
      m->HAlign = haRight;
  }

  if (!HasPaymentBlock(typ))
    return;
  const QString n = Foreign ? QStringLiteral("2") : QStringLiteral("1");
  // Three memos side by side, 0-105, 105-140 and 140-180, look like one box because the inner
  // vertical edges are left out.
  b = bands.NewBand(btNone, 0, true);
  b->MarginTop = E() + 0.5;
  m = Memo(b, 0, 0, 105, 0,
           pt.FormaPl + QStringLiteral(":  [FormaPl") + n + QStringLiteral("]\n[TerminPl") + n +
               u']');
  m->FrameEdges = Wzor2() ? box : feLeft | feTop | feBottom;
  m = Memo(b, 105, 0, 35, 0, pt.Zaplacono + QStringLiteral(":\n") + pt.PozDoZapl + u':');
  m->FrameEdges = feTop | feBottom;
  // Both lines must keep the order of the labels in the memo before, as the two are matched by
  // line alone.
  m = Memo(b, 140, 0, 40, 0, QStringLiteral("[Zaplacono]\n[PozDoZapl]"));
  m->HAlign = haRight;
  m->KeepWhole = true;
  m->FrameEdges = Wzor2() ? box : feTop | feRight | feBottom;
  b = bands.NewBand(btNone, 0, true);
  b->MarginBottom = E() + 0.5;
  m = Memo(b, 0, 0, 180, 0,
           QStringLiteral("[KontoBankowe") + n + QStringLiteral("]\n[KontoBankoweB") + n + u']');
  m->FrameEdges = box;
}

// Chooses the order of the languages the same way as AddGoodsSections.
void TPrintLayoutBuilder::AddNoteSections()
{
  if (IsBilingualLang(FDok.Jezyk())) {
    const bool foreignFirst = FS.TranslationLayout == 1;
    AddNotePositions(foreignFirst);
    AddTranslationBand();
    AddNotePositions(!foreignFirst);
  } else {
    AddNotePositions(FDok.Jezyk() != 0);
  }
}

void TPrintLayoutBuilder::AddNotePositions(bool Foreign)
{
  // Comes before the texts and column titles are fetched, so that they are taken in language 0;
  // the call with -1 at the end closes the switch.
  if (!Foreign)
    FDok.ChangeJezykTemp(0);
  const TPrintTexts &pt = PrintTexts();
  PrepareNoteColumns();
  const TGoodsColumns &gc = GoodsColumns();
  auto &bands = FReport.Bands();
  TableTitle(40, pt.NKInfo, -1);

  const double H = std::max(5, FS.FontSize - 5);
  TvrBand *h = bands.NewBand(btDataHeader, 0, true);
  h->BandRepeatHeader = true;
  h->StickWithNext = true;
  h->Level = 1;
  TvrBand *d = bands.NewBand(btData, 0, true);
  d->Level = 1;
  for (int i = 0; i < gc.Count; ++i) {
    const double x = i > 0 ? gc[i - 1].Right : 0;
    const double w = gc[i].Right - x;
    HeaderCell(h, x, 0, w, H, gc[i].Title, -1);
    // Kinds 50 and 51 are the two amounts; the remaining column is the description, the one text
    // here that has a foreign variant.
    QString text = gc[i].Kind == 50   ? QStringLiteral("[PNK_KwotaObc]")
                   : gc[i].Kind == 51 ? QStringLiteral("[PNK_KwotaUzn]")
                   : Foreign          ? QStringLiteral("[PNK_Tresc2]")
                                      : QStringLiteral("[PNK_Tresc]");
    TvrMemoView *c = Memo(d, x, 0, w, 3, text, -1);
    c->HAlign = gc[i].Kind == 52 ? haLeft : haRight;
    c->KeepWhole = gc[i].Kind != 52;
    c->VAlign = RowVAlign();
    c->FrameEdges = feAll;
  }
  if (!Foreign)
    FDok.ChangeJezykTemp(-1);
}
