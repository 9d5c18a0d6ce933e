/*
 * Builds the CSV text of a document export as strings: a header row, then rows that each open with
 * the same 26 document columns. After those come either the columns of one line item or the
 * document's totals by VAT rate. Most of the opening cells come from the query row, the rest from
 * the loaded document. CsvHeader picks its layout by DokContent, while the two row functions don't
 * look at it, so the caller has to pair CsvDokLines with DokContent set and CsvDokSummary with it
 * clear. Rows end in CR LF and the functions keep no state between calls.
 */
#include "einvoice/dokexportcsv.h"

#include "core/helpers.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"

#include <QStringList>

#include <span>

namespace {

// Matched by position alone with the values array in DocPrefix: a column added, moved or removed
// here needs the same change there, or every later cell stands under the wrong name.
const char *const kDocColumns[] = {
    "ID",         "GUID",       "Typ",     "DokTyp",   "Numer",      "Język",      "Język S",
    "Data wyst.", "Data sprz.", "Nr zam.", "ID Nab.",  "NIP Nab.",   "Symb. Nab.", "Nazwa Nab.",
    "Adres Nab.", "Kraj Nab.",  "ID Odb.", "NIP Odb.", "Nazwa Odb.", "Adres Odb.", "Kraj Odb.",
    "Termin pł.", "Waluta",     "Kurs",    "Do zapł.", "Pozostało"};
// Same order as the list that CsvDokLines passes to Join.
const char *const kLineColumns[] = {"ID tow.",       "Symbol",         "Nazwa",      "PKWIU",
                                    "Stawka VAT",    "J.M.",           "Cena jedn.", "Ilość",
                                    "Wartość netto", "Wartość brutto", "Kwota VAT"};
// Same order as the totals list in CsvDokSummary.
const char *const kTotalColumns[] = {
    "Ob. brutto", "Ob. netto", "Kwota VAT",  "Ob. bez VAT", "ZW netto.", "NP netto",
    "Odwr. obc.", "0% netto",  "23% brutto", "23% netto",   "23% VAT",   "8% brutto",
    "8% netto",   "8% VAT",    "5% brutto",  "5% netto",    "5% VAT"};

QString Field(const QString &value, const TDokExportContext &ctx)
{
  return CsvField(value, ctx.CellSeparator, ctx.LineBreakRepl, true);
}

// An empty CellSeparator falls back to a semicolon, for the header and the rows alike, so their
// columns stay aligned.
QString Sep(const TDokExportContext &ctx)
{
  return ctx.CellSeparator.isEmpty() ? QStringLiteral(";") : ctx.CellSeparator;
}

// An invalid date, such as a document without a payment term, becomes an empty cell.
QString Date(const QDate &d)
{
  return d.isValid() ? d.toString(FormatSettings().ShortDateFormat) : QString();
}

// A stored decimal as plain text: current separator, no grouping, no
// trailing zeros.
QString Plain(const std::optional<Currency> &v)
{
  return v ? DecimalText(*v, FormatSettings().DecimalSeparator) : QString();
}

QString Amount(Currency v)
{
  return FormatAmount(v, true, false, false);
}

// Differs from Amount only in the first formatting flag; used for the exchange rate and the VAT
// rate.
QString Fraction(Currency v)
{
  return FormatAmount(v, false, false, false);
}

// The shared start of a row. A separator follows every value, the last one too, so the caller
// appends its own cells directly: with values a and b the result is "a;b;".
QString DocPrefix(const TDokSprzedazy &d, const TDokExportRow &row, const TDokExportContext &ctx)
{
  const TKontrahent &n = d.Nabywca();
  const TPodmiot3 &o = d.Odbiorca();
  // The rate is written only for a foreign currency with a rate above zero; otherwise its cell is
  // left empty but still present, which keeps the later columns in place.
  const bool kurs = d.Waluta() != u"PLN" && d.Kurs() > Currency();
  const QString values[] = {QString::number(row.DokId),
                            row.Guid,
                            QString::number(row.DokTyp),
                            row.DokTypName,
                            row.Numer,
                            QString::number(row.Jezyk),
                            row.JezykName,
                            Date(row.DataWyst),
                            DateToStrFixed(d.DataSprzKonc()),
                            d.NumerZamow(),
                            QString::number(row.KontrId),
                            row.KontrNip,
                            row.KontrSymbol,
                            row.KontrNazwa,
                            n.Address(),
                            n.CountryCode(),
                            QString::number(o.ID()),
                            o.NIP(),
                            o.Name(),
                            o.Address(),
                            o.CountryCode(),
                            Date(row.Termin),
                            row.Waluta,
                            kurs ? Fraction(d.Kurs()) : QString(),
                            Plain(row.DoZaplaty),
                            Plain(row.PozDoZapl)};
  QString s;
  for (const QString &v : values)
    s += Field(v, ctx) + Sep(ctx);
  return s;
}

// Unlike DocPrefix, puts separators only between the cells, because its result ends the row.
QString Join(const QStringList &fields, const TDokExportContext &ctx)
{
  QStringList quoted;
  quoted.reserve(fields.size());
  for (const QString &f : fields)
    quoted << Field(f, ctx);
  return quoted.join(Sep(ctx));
}

} // namespace

bool CsvDokTypeWithoutVat(int32_t dokTyp)
{
  return IsBezVatType(dokTyp);
}

QString CsvHeader(const TDokExportContext &ctx)
{
  QStringList names;
  for (const char *c : kDocColumns)
    names << QString::fromUtf8(c);
  // With DokContent the header has 26 + 11 = 37 names, without it 26 + 17 = 43.
  if (ctx.DokContent)
    for (const char *c : kLineColumns)
      names << QString::fromUtf8(c);
  else
    for (const char *c : kTotalColumns)
      names << QString::fromUtf8(c);
  return names.join(Sep(ctx)) + QStringLiteral("\r\n");
}

QString CsvDokLines(const TDokSprzedazy *dok, const TDokExportRow &row,
                    const TDokExportContext &ctx)
{
  if (!dok || dok->Towary().Count() == 0)
    return QString();
  // Built once, since the document's columns repeat unchanged on each of its line rows.
  const QString prefix = DocPrefix(*dok, row, ctx);
  // Whether the document counts from gross prices; the net, gross and VAT amounts of each line are
  // all asked for on that same basis.
  const bool brutto = dok->OdCenBrutto();
  QString s;
  const TTowary &lines = dok->Towary();
  for (int i = 0; i < lines.Count(); ++i) {
    const TTowar &t = *lines.Items(i);
    s += prefix +
         Join({QString::number(t.TowID()), t.Symbol(), t.GetNazwa(1), t.PKWIU(),
               Fraction(t.StawkaVat()), t.GetJM(1), Amount(t.CenaNetto()),
               FloatToStrGeneral(t.Ilosc()), Amount(t.WartoscNetto(brutto)),
               Amount(t.WartoscBrutto(brutto)), Amount(t.KwotaVat(brutto))},
              ctx) +
         QStringLiteral("\r\n");
  }
  return s;
}

QString CsvDokSummary(const TDokSprzedazy *dok, const TDokExportRow &row,
                      const TDokExportContext &ctx)
{
  if (!dok)
    return QString();
  const TDokSprzedazy &d = *dok;
  auto net = [&](int64_t raw) { return d.ObrotNetto(Currency::FromRaw(raw), false); };
  // A column of a rate family holds what its documents state at any of its
  // codes, older or newer.
  auto familyNet = [&](std::span<const int64_t> family) {
    // Starts at zero and adds the net turnover of each code, so codes the document doesn't use
    // should add nothing and the column shows one sum for the whole family.
    Currency sum;
    for (int64_t raw : family)
      sum += net(raw);
    return sum;
  };
  auto gross = [&](int64_t raw) { return d.ObrotBrutto(Currency::FromRaw(raw)); };
  auto vat = [&](int64_t raw) { return d.KwotaVat(Currency::FromRaw(raw)); };
  // For these kinds the net total repeats the gross one and the VAT total is zero: a gross of 100
  // gives 100, 100 and 0. Only the three overall totals are treated so; the columns by rate are
  // still read from the document.
  const bool noVat = CsvDokTypeWithoutVat(d.DokTyp());
  const Currency all = StawkaWszystkie;
  const Currency brutto = d.ObrotBrutto(all);
  const QStringList totals = {Amount(brutto),
                              Amount(noVat ? brutto : d.ObrotNetto(all, false)),
                              Amount(noVat ? Currency() : d.KwotaVat(all)),
                              Amount(net(jpkrate::BEZ)),
                              Amount(net(jpkrate::ZW)),
                              Amount(familyNet(jpkrate::NotSubjectFamily)),
                              Amount(net(jpkrate::OO)),
                              Amount(familyNet(jpkrate::ZeroFamily)),
                              Amount(gross(jpkrate::R23)),
                              Amount(net(jpkrate::R23)),
                              Amount(vat(jpkrate::R23)),
                              Amount(gross(jpkrate::R8)),
                              Amount(net(jpkrate::R8)),
                              Amount(vat(jpkrate::R8)),
                              Amount(gross(jpkrate::R5)),
                              Amount(net(jpkrate::R5)),
                              Amount(vat(jpkrate::R5))};
  return DocPrefix(d, row, ctx) + Join(totals, ctx) + QStringLiteral("\r\n");
}
