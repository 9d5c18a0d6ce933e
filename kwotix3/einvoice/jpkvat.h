#pragma once

#include "einvoice/jpkframe.h"

#include <cstdint>
#include <vector>

class TDokSprzedazy;

// The family whose JPK fields a document fills: the e-invoice family (501 to
// 506), 31 for the EU VAT invoice, 32 for the margin invoice, 0 for the
// other kinds. A correction is of the family of the document it corrects.
int32_t JPKFamily(const TDokSprzedazy &dok);

// The amount fields of a document's record, in the schema's order, each in
// złoty. Tax fields add to the file's control sum.
struct TJPKVATField
{
  const char *Name;
  Currency Amount;
  bool Tax = false;
};
// What the record cannot hold: the net (in the document's currency) at a
// rate the register has no field for (4 %, 3 %, another state's rate).
struct TJPKVATSkipped
{
  Currency Stawka;
  Currency Netto;
};
struct TJPKVATFields
{
  std::vector<TJPKVATField> Fields;
  std::vector<TJPKVATSkipped> Skipped;
};
TJPKVATFields JPKVATDokFields(const TDokSprzedazy &dok);

// One tns:SprzedazWiersz record of a JPK_V7M/V7K file; rowNumber counts
// from 1. Its tax fields are added to ctx.V7TaxSum.
QString MakeJPKVATDokRecord(TDokSprzedazy &dok, TDokExportFileType fileType, int variant,
                            int rowNumber, TDokExportContext &ctx);
// The same with the document's fields worked out already.
QString MakeJPKVATDokRecord(TDokSprzedazy &dok, const TJPKVATFields &fields,
                            TDokExportFileType fileType, int variant, int rowNumber,
                            TDokExportContext &ctx);
// One amount element (tns:<name>) holding an amount in złoty.
QString MakeJPKVATField(const QString &name, Currency amount, TDokExportContext &ctx);
// tns:SprzedazCtrl and tns:ZakupCtrl.
QString MakeJPKVATSprzTotal(int count, Currency vatSum, TDokExportContext &ctx);
QString MakeJPKVATZakTotal(TDokExportContext &ctx);
