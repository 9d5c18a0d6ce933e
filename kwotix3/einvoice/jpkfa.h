#pragma once

#include "einvoice/jpkframe.h"

#include <cstdint>
#include <initializer_list>

class TDokSprzedazy;
class TTowar;

// The margin procedure of a margin invoice or its correction (0 travel
// agencies, 1 used goods, 2 works of art, 3 collectibles and antiques); -1
// for every other document.
int32_t JPKProceduraMarzy(const TDokSprzedazy &dok);

// Totals of a document over a set of rate codes (jpkrate): net (of service
// lines only with services) and VAT. Rates no line carries are passed over.
Currency JPKNetAt(const TDokSprzedazy &dok, std::initializer_list<int64_t> rates,
                  bool services = false);
Currency JPKVatAt(const TDokSprzedazy &dok, std::initializer_list<int64_t> rates);
// A KSeF correction in another currency states its złoty amounts per rate
// itself: after at its exchange rate less before at the corrected
// invoice's. Another document's amount at a rate is converted at its rate.
bool JPKZlotyPerRate(const TDokSprzedazy &dok);
// The same totals in złoty: the sum over the rates of each one's złoty
// amount (the figures of the document's FA(3) file, which converts each
// rate on its own), never the rates' total converted.
Currency JPKNetPLNAt(const TDokSprzedazy &dok, std::initializer_list<int64_t> rates,
                     bool services = false);
Currency JPKVatPLNAt(const TDokSprzedazy &dok, std::initializer_list<int64_t> rates);

// One tns:Faktura record of a JPK_FA file.
QString MakeJPKFADokRecord(TDokSprzedazy &dok, int variant, TDokExportContext &ctx);
// tns:FakturaCtrl.
QString MakeJPKFADokTotal(int count, Currency grossSum, TDokExportContext &ctx);
// The tns:FakturaWiersz records of a document: a correction's lines before
// it negated, then its lines; the row count and the rows sum (the P_11
// values written) follow them.
QString MakeJPKFADokRows(TDokSprzedazy &dok, int variant, int &rowCount, Currency &rowsSum,
                         TDokExportContext &ctx);
QString MakeJPKFADokRow(const TTowar &line, bool negate, TDokSprzedazy &dok,
                        TDokExportContext &ctx);
// tns:FakturaWierszCtrl.
QString MakeJPKFADokRowsTotal(int rowCount, Currency rowsSum, TDokExportContext &ctx);
