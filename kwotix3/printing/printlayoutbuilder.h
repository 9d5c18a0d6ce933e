#pragma once

// The parts of one printout build, shared by the files that add them: page
// frame and headers, parties, goods sections, totals and note positions.

#include "printing/documentprintlayout.h"
#include "printing/vrreport.h"

class TDokSprzedazy;
struct TPrintTexts;

class TPrintLayoutBuilder
{
public:
  TPrintLayoutBuilder(TvrReport &Report, TDokSprzedazy &Dok, bool OdCenBrutto,
                      const TPrintLayoutSettings &Settings);
  void Build();

  // Whether currency information is printed at all.
  bool IsCurrencyInfoShown() const;

private:
  // Frame, page header and footer, header blocks, closing parts.
  void AddPageFrame();
  void AddPageHeader();
  void AddHeaderWzor1();
  void AddHeaderWzor2();
  void AddCorrectionHeader();
  void AddClosingParts();
  // The label of the sale-date row; empty when the row is not printed.
  QString SaleDateLabel() const;
  bool IsRateTableShown() const;

  // Parties.
  void AddParties();

  // Goods sections.
  void AddGoodsSections();
  void AddGoodsSection(int TableKind, bool Foreign, int CorrectionMode);
  void AddGoodsTable(int TableKind, bool Foreign, int CorrectionMode);
  void AddAdvanceInvoicesTable();
  void AddVatSummary(int SummaryKind, bool Foreign, bool Convert, int CorrectionMode);
  void AddTranslationBand();
  int CorrectionMode() const;

  // Totals, payment block, note positions.
  void AddTotalsAndPayment(int TableKind, bool Foreign, int CorrectionMode);
  void AddNoteSections();
  void AddNotePositions(bool Foreign);

  // Views in the common styles.
  TvrMemoView *Memo(TvrBand *B, double X, double Y, double W, double H, const QString &Text,
                    double FontDelta = 0);
  // A header cell: bold, centred both ways, all edges, header colours.
  TvrMemoView *HeaderCell(TvrBand *B, double X, double Y, double W, double H, const QString &Text,
                          double FontDelta);
  // The small boxed title over a table, on a band of its own.
  TvrMemoView *TableTitle(double Width, const QString &Text, double FontDelta);
  TvrPictureView *LogoPicture(TvrBand *B, double X, double Y);
  TVAlign RowVAlign() const;
  // The height of one text line of a memo in that font, with its gaps.
  static double OneLineHeight(const TvrFont &Font);
  double E() const { return FS.ElementsDist; }
  bool Wzor2() const { return FS.DocTemplate == 1; }
  bool IsOldDate() const;
  bool IsPLN() const;

  TvrReport &FReport;
  TDokSprzedazy &FDok;
  bool FOdCenBrutto;
  const TPrintLayoutSettings &FS;
  // Flags of the section being added.
  bool FShowVat = true;
  bool FConvert = false;
  bool FSkipGoods = false;
};
