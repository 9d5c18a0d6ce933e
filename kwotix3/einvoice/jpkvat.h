#pragma once

#include "einvoice/jpkframe.h"

#include <cstdint>

class TDokSprzedazy;

// The family whose JPK fields a document fills: the e-invoice family (501 to
// 506), 31 for the EU VAT invoice, 32 for the margin invoice, 0 for the
// other kinds. A correction is of the family of the document it corrects.
int32_t JPKFamily(const TDokSprzedazy &dok);

// One tns:SprzedazWiersz record of a JPK_V7M/V7K file; rowNumber counts
// from 1. Its tax fields are added to ctx.V7TaxSum.
QString MakeJPKVATDokRecord(TDokSprzedazy &dok, TDokExportFileType fileType, int variant,
                            int rowNumber, TDokExportContext &ctx);
// One amount element (tns:<name>) in złoty: a document in another currency
// is converted at its rate.
QString MakeJPKVATField(const QString &name, Currency amount, const TDokSprzedazy &dok,
                        TDokExportContext &ctx);
// tns:SprzedazCtrl and tns:ZakupCtrl.
QString MakeJPKVATSprzTotal(int count, Currency vatSum, TDokExportContext &ctx);
QString MakeJPKVATZakTotal(TDokExportContext &ctx);
