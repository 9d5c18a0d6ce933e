/*
 * Decides which columns a goods table has and turns them into titled right edges that fill the
 * table width. Each preparation empties the one shared column set, appends columns from left to
 * right in nominal widths and lets ScaleColumns fit them. A reader must therefore finish with the
 * set before the next preparation. GoodsColumnSuffix then maps a column code to the data field
 * that fills its cells.
 */
#include "printing/goodscolumns.h"

#include "documents/dokksefbase.h"
#include "documents/doksprzedazy.h"
#include "documents/langtexts.h"

#include <algorithm>

bool GoodsTablesShowVat(const TDokSprzedazy &Dok)
{
  static constexpr int noVat[] = {3, 11, 20, 22, 32, 41, 42, 60, 199, 220, 232, 233};
  if (std::find(std::begin(noVat), std::end(noVat), Dok.DokTyp()) != std::end(noVat))
    return false;
  // Past the kind list, documents not derived from TDokKSeFBase have VAT columns without a look at
  // the seller setting.
  if (!dynamic_cast<const TDokKSeFBase *>(&Dok))
    return true;
  const QString vat = QStringLiteral("SprzedVAT");
  const TMemorySettings &s = Dok.Stngs();
  // A missing or empty setting counts as a VAT payer; only a stored false makes the seller a
  // non-payer.
  const bool payer = !s.Exists(vat) || s.IsEmpty(vat) || s.GetBoolean(vat);
  return payer && !Dok.IsKsefMarza();
}

TGoodsColumns &GoodsColumns()
{
  static TGoodsColumns columns;
  return columns;
}

void TGoodsColumns::Append(int Kind, const QString &Title, double Width)
{
  // at() throws when the set is full, before Count changes. The longest set built below has 15
  // columns of the 21 allowed.
  TGoodsColumn &c = Items.at(size_t(Count));
  c.Kind = Kind;
  c.Title = Title;
  // Right is a running sum, so widths 8 and 25 give the edges 8 and 33.
  c.Right = (Count > 0 ? Items[size_t(Count - 1)].Right : 0) + Width;
  ++Count;
}

void PrepareGoodsColumns(TDokSprzedazy &Dok, bool showVat, bool fromGrossPrices)
{
  const TPrintTexts &pt = PrintTexts();
  TGoodsColumns &gc = GoodsColumns();
  gc.Count = 0;

  const bool showSymbol = Dok.StngOn(QStringLiteral("DokShowSymbol"));
  // The column goes only when every line lacks the code and the setting asks to hide it; either
  // alone keeps it.
  const bool showPkwiu =
      !(Dok.Towary().AllPKWIUEmpty() && Dok.StngOn(QStringLiteral("DokDontShowEmptyPKWIU")));
  const bool nettoBrutto = Dok.StngOn(QStringLiteral("DokShowNettoBrutto"));
  const bool discounts = Dok.IsRabatActive();
  const bool discountPrices = discounts && Dok.TypRabatu() == 1;

  gc.Append(0, pt.Lp, 8);
  if (showSymbol)
    gc.Append(1, pt.Symbol, 25);
  gc.Append(2, pt.Nazwa, 55);
  if (Dok.StngOn(QStringLiteral("DokShowWZ")) && Dok.DokTyp() != 199)
    gc.Append(3, pt.WZ, 35);
  if (showPkwiu)
    gc.Append(4, pt.PKWIU, 20);
  gc.Append(5, pt.JM, 15);
  gc.Append(6, pt.Ilosc, 15);

  if (Dok.DokTyp() != 199) {
    if (!showVat)
      gc.Append(11, pt.CenaJ, 15);
    else if (fromGrossPrices)
      gc.Append(9, pt.CenaB, 15);
    else
      gc.Append(7, pt.CenaN, 15);
    if (discounts)
      gc.Append(13, pt.Rabat, 11);
    if (discountPrices) {
      if (!showVat)
        gc.Append(19, pt.CenaJRab, 15);
      else if (fromGrossPrices)
        gc.Append(18, pt.CenaBRab, 15);
      else
        gc.Append(17, pt.CenaNRab, 15);
    }
    if (!showVat)
      gc.Append(12, pt.Wartosc, 20);
    else if (fromGrossPrices)
      gc.Append(10, pt.WartoscB, 20);
    else
      gc.Append(8, pt.WartoscN, 20);

    if (showVat) {
      const bool narrow = showPkwiu || nettoBrutto || showSymbol;
      const double rateWidth = narrow ? 9 : 20;
      // Taken before the group is appended. With left at 100 and a narrow rate, the group ends at
      // 129, the rate at 109 and the amount at 129.
      const double left = gc.Items[size_t(gc.Count - 1)].Right;
      // The group header spans both VAT columns; they start at its left edge.
      gc.Append(gcVatGroup, pt.PodatekVat, rateWidth + 20);
      TGoodsColumn &rate = gc.Items.at(size_t(gc.Count));
      // Written directly because Append would measure from the group's right edge instead of its
      // left one.
      rate = {gcVatRate, narrow ? QStringLiteral("%") : pt.StawkaVat, left + rateWidth};
      ++gc.Count;
      gc.Append(gcVatAmount, pt.KwotaVat, 20);
      // Adds the total opposite to the one already shown before the VAT columns.
      if (nettoBrutto) {
        if (fromGrossPrices)
          gc.Append(8, pt.WartoscN, 20);
        else
          gc.Append(10, pt.WartoscB, 20);
      }
    }
  }
  ScaleColumns();
}

void ScaleColumns()
{
  TGoodsColumns &gc = GoodsColumns();
  if (gc.Count == 0)
    return;
  const double last = gc.Items[size_t(gc.Count - 1)].Right;
  // Guards the division below against a zero width.
  if (last <= 0)
    return;
  const double factor = GoodsTableWidth / last;
  for (int i = 0; i < gc.Count; ++i)
    gc.Items[size_t(i)].Right *= factor;
  // The product can miss by a rounding step; the table ends on the line.
  gc.Items[size_t(gc.Count - 1)].Right = GoodsTableWidth;
}

// Nominal edges 30, 85 and 115 are scaled by 180/115 to about 47, 133 and 180.
void PrepareNoteColumns()
{
  const TPrintTexts &pt = PrintTexts();
  TGoodsColumns &gc = GoodsColumns();
  gc.Count = 0;
  gc.Append(50, pt.KwotaObc, 30);
  gc.Append(52, pt.Tresc, 55);
  gc.Append(51, pt.KwotaUzn, 30);
  ScaleColumns();
}

// Codes without a field of their own, such as the VAT group and the note columns, give an empty
// string.
QString GoodsColumnSuffix(int Kind, bool foreignPass)
{
  switch (Kind) {
  case 0:
    return QStringLiteral("_Numer]");
  case 1:
    return QStringLiteral("_Symbol]");
  case 2:
    return foreignPass ? QStringLiteral("_Nazwa2]") : QStringLiteral("_Nazwa1]");
  case 3:
    return QStringLiteral("_WZ]");
  case 4:
    return QStringLiteral("_PKWIU]");
  case 5:
    return foreignPass ? QStringLiteral("_JM2]") : QStringLiteral("_JM1]");
  case 6:
    return QStringLiteral("_Ilosc]");
  case 7:
    return QStringLiteral("_CenaNetto]");
  case 8:
    return QStringLiteral("_WartoscNetto]");
  // Without VAT there is a single price, which is read from the gross field; the value and
  // discounted price below follow suit.
  case 9:
  case 11:
    return QStringLiteral("_CenaBrutto]");
  case 10:
  case 12:
    return QStringLiteral("_WartoscBrutto]");
  case 13:
    return QStringLiteral("_Rabat]");
  case 15:
    return QStringLiteral("_StawkaVAT]");
  case 16:
    return QStringLiteral("_KwotaVAT]");
  case 17:
    return QStringLiteral("_CenaNettoRab]");
  case 18:
  case 19:
    return QStringLiteral("_CenaBruttoRab]");
  default:
    return {};
  }
}
