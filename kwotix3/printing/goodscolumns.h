#pragma once

#include <QString>

#include <array>

class TDokSprzedazy;

// One column of a goods table (or of the accounting-note positions): its
// code, its header text and its right edge in millimetres from the table's
// left edge.
struct TGoodsColumn
{
  int Kind = 0;
  QString Title;
  double Right = 0;
};

// The column set the printout and the HTML output walk; overwritten by every
// preparation.
struct TGoodsColumns
{
  static constexpr int MaxCount = 21;
  int Count = 0;
  std::array<TGoodsColumn, MaxCount> Items;

  const TGoodsColumn &operator[](int i) const { return Items.at(size_t(i)); }
  // Appends a column ending Width millimetres after the previous one.
  void Append(int Kind, const QString &Title, double Width);
};

// The program's one column set (GUI thread only).
TGoodsColumns &GoodsColumns();

// The width every table is scaled to.
constexpr double GoodsTableWidth = 180;

// Column codes that the layout treats apart: the VAT group header and the
// two columns under it.
constexpr int gcVatGroup = 14;
constexpr int gcVatRate = 15;
constexpr int gcVatAmount = 16;

// Whether a document's goods tables have VAT columns and a VAT summary: not
// for the kinds without VAT, nor for a margin e-invoice or one of a seller
// who is no VAT payer. The printout and the HTML page ask the same.
bool GoodsTablesShowVat(const TDokSprzedazy &Dok);

// Decides the goods-table columns of a document with their titles (in the
// print texts in force) and widths, scaled to the table width.
void PrepareGoodsColumns(TDokSprzedazy &Dok, bool showVat, bool fromGrossPrices);
// Scales every right edge so that the last column ends at the table width.
void ScaleColumns();
// The three columns of the accounting-note positions, scaled.
void PrepareNoteColumns();

// The data placeholder ending of a column kind, e.g. "_Nazwa1]"; the foreign
// pass takes the second-language name and unit.
QString GoodsColumnSuffix(int Kind, bool foreignPass);
