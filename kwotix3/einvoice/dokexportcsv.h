#pragma once

#include "einvoice/jpkframe.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>

class TDokSprzedazy;

// The columns of the documents query row the CSV export reads (the driver
// fills it from the row it stands on): the stored values, the calculated
// type and language names and the contractor looked up by kontr_id.
struct TDokExportRow
{
  int32_t DokId = 0;
  QString Guid;
  int32_t DokTyp = 0;
  QString DokTypName;
  QString Numer;
  int32_t Jezyk = 0;
  QString JezykName;
  QDate DataWyst;
  int32_t KontrId = 0;
  QString KontrNip;
  QString KontrSymbol;
  QString KontrNazwa;
  QDate Termin;
  QString Waluta;
  std::optional<Currency> DoZaplaty;
  std::optional<Currency> PozDoZapl;
};

// The column-name row of the layout the run's DokContent selects.
QString CsvHeader(const TDokExportContext &ctx);
// One row per line item of the document; empty without a document or lines.
QString CsvDokLines(const TDokSprzedazy *dok, const TDokExportRow &row,
                    const TDokExportContext &ctx);
// The document's one row with its totals by rate; empty without a document.
QString CsvDokSummary(const TDokSprzedazy *dok, const TDokExportRow &row,
                      const TDokExportContext &ctx);
// The kinds whose totals carry no VAT.
bool CsvDokTypeWithoutVat(int32_t dokTyp);
