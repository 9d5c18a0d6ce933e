#include "docwindows/doktowarycsv.h"

#include "core/columnbounds.h"
#include "core/exception.h"
#include "core/helpers.h"
#include "documents/bodyformat.h"
#include "documents/towary.h"
#include "docwindows/linetexts.h"
#include "masterdata/pbcsvparser.h"
#include "masterdata/stawki.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

const QString KBledna = QString::fromUtf8("Błędna pozycja");
const QString KSztuka = QStringLiteral("sztuka");

Currency DefaultRate()
{
  return Currency::FromParts(0, 2300);
}

} // namespace

QChar ListSeparatorFor(QChar DecimalSeparator)
{
  return DecimalSeparator == u',' ? u';' : u',';
}

void TDokTowaryCsvImport::Reset()
{
  ColSymbol = ColNazwa = ColCena = ColIlosc = ColStawkaVat = ColJM = -1;
  ValSymbol.clear();
  ValNazwa.clear();
  ValCena = ValStawkaVat = Currency();
  ValIlosc = 0;
  ValJM = KSztuka;
  ValCenaBrutto = false;
  FAdded = 0;
  FOpenRow = -1;
  FHeaderColumns = 0;
  FLastJM.clear();
  FRates = Stawki().Rates();
}

void TDokTowaryCsvImport::ResetRow()
{
  ValSymbol.clear();
  ValNazwa.clear();
  ValCena = Currency();
  ValIlosc = 0;
  ValStawkaVat = DefaultRate();
  ValJM = KSztuka;
  FRowBad = false;
}

bool TDokTowaryCsvImport::ReadNumber(const QString &Text, Currency &Out) const
{
  // Only the separator in force counts as the decimal point.
  const QChar other = FDecimal == u'.' ? u',' : u'.';
  if (Text.isEmpty() || Text.contains(other))
    return false;
  // Either separator reads; the other one was refused above.
  const std::optional<Currency> c = Currency::TryParse(Text);
  if (!c)
    return false;
  Out = *c;
  return true;
}

bool TDokTowaryCsvImport::ReadQuantity(const QString &Text, double &Out) const
{
  // As a number, with the decimals a line keeps a quantity with (more than
  // the four of an amount): the line computes from what it stores.
  const QChar other = FDecimal == u'.' ? u',' : u'.';
  if (Text.isEmpty() || Text.contains(other) || !Currency::TryParse(Text))
    return false;
  QString t = Text.trimmed();
  t.replace(u',', u'.');
  bool ok = false;
  const double q = t.toDouble(&ok);
  if (!ok || !std::isfinite(q))
    return false;
  Out = StoredQuantity(q);
  return true;
}

void TDokTowaryCsvImport::NewColumnHeader(int Column, const QString &Value)
{
  FHeaderColumns = std::max(FHeaderColumns, Column + 1);
  const QString h = Value.toLower().trimmed();
  auto map = [Column](int &col) {
    if (col < 0)
      col = Column;
  };
  if (h == u"kod" || h == u"symbol") {
    map(ColSymbol);
  } else if (h == u"nazwa") {
    map(ColNazwa);
  } else if (h.startsWith(u"cena")) {
    if (ColCena < 0) {
      ColCena = Column;
      ValCenaBrutto = h == u"cena brutto" || h == u"cena jedn. brutto";
    }
  } else if (h == QString::fromUtf8("ilość")) {
    map(ColIlosc);
  } else if (h == u"stawka vat" || h == u"stawka" || h == u"vat") {
    map(ColStawkaVat);
  } else if (h == u"jednostka" || h == u"jednostka miary" || h == u"j.m.") {
    map(ColJM);
  }
}

void TDokTowaryCsvImport::Value(int Row, int Column, const QString &Value)
{
  FOpenRow = Row;
  // The parser delivers cells trimmed; only an escape can change one.
  const QString v = Value.contains(u'/') ? TrimText(UnescapeSlash(Value)) : Value;
  if (Column == ColSymbol)
    ValSymbol = v;
  else if (Column == ColNazwa)
    ValNazwa = v;
  else if (Column == ColJM)
    ValJM = v;
  else if (Column == ColCena)
    ReadNumber(v, ValCena);
  else if (Column == ColIlosc)
    ReadQuantity(v, ValIlosc);
  else if (Column == ColStawkaVat && !v.isEmpty() && !ReadNumber(v, ValStawkaVat))
    FRowBad = true; // "8%", "zw" or "0.08" in a file of commas is no default 23 %
  if (Column >= FHeaderColumns && !v.isEmpty())
    FRowBad = true;
}

void TDokTowaryCsvImport::AddBadLine(const QString &Name)
{
  FLines.NewTowar(QString(), Name, QString(), QString(), KSztuka, QString(), QString(), -1, 1,
                  Currency::FromInt(1), false, false, 0, Currency(), Currency(), -1, Currency(),
                  QString(), QString(), QDate(), Currency(), false);
  ++FAdded;
}

void TDokTowaryCsvImport::NewRow(int Row)
{
  FOpenRow = -1;
  if (Row >= 1) {
    const bool name = !ValNazwa.isEmpty();
    const bool qty = ValIlosc != 0;
    const bool price = ValCena != Currency();
    // Rows are counted from the header's, as the file's lines are.
    const QString badOfRow = QStringLiteral("%1 (wiersz %2)").arg(KBledna).arg(Row + 1);
    // A text wider than the narrowest column it is also written into is
    // refused here, naming the row and the field, not when issuing.
    QString tooLong;
    for (const auto &[text, kind, caption] :
         {std::tuple{&ValSymbol, TLineText::Symbol, "symbol"},
          std::tuple{&ValJM, TLineText::Unit, "jednostka miary"}}) {
      if (tooLong.isEmpty() && !LineTextError(kind, *text, QString()).isEmpty())
        tooLong = QStringLiteral("%1 (wiersz %2, pole „%3”: najwyżej %4)")
                      .arg(KBledna)
                      .arg(Row + 1)
                      .arg(QString::fromUtf8(caption))
                      .arg(Characters(LineTextLength(kind)));
    }
    if ((name || qty || price) && !tooLong.isEmpty()) {
      AddBadLine(tooLong);
    } else if ((name || qty || price) && FRowBad) {
      AddBadLine(badOfRow);
    } else if (name && qty && price && !FRates.isEmpty() && !FRates.contains(ValStawkaVat)) {
      AddBadLine(badOfRow);
    } else if (name && qty && price) {
      // The lines keep their texts: each at its own length, and a unit like
      // the last line's shared with it (thousands of lines stay in memory).
      ValSymbol.squeeze();
      ValNazwa.squeeze();
      if (ValJM == FLastJM)
        ValJM = FLastJM;
      else
        FLastJM = ValJM;
      const TTowar *line =
          FLines.NewTowar(ValSymbol, ValNazwa, QString(), QString(), ValJM, QString(), QString(),
                          -1, ValIlosc, ValCena, ValCenaBrutto, false, 0, ValStawkaVat, Currency(),
                          -1, Currency(), QString(), QString(), QDate(), Currency(), false);
      // The document's totals would fail on every later look otherwise.
      if (line && !line->AmountsInRange()) {
        FLines.Delete(FLines.Count() - 1);
        AddBadLine(badOfRow);
      } else {
        ++FAdded;
      }
    } else if (name || qty || price) {
      AddBadLine(KBledna);
    }
  }
  ResetRow();
}

void TDokTowaryCsvImport::Import(const QString &FileName, QChar ListSeparator,
                                 QChar DecimalSeparator)
{
  Reset();
  FDecimal = DecimalSeparator;
  TPbCSVParser p;
  p.Seperator = ListSeparator;
  p.DecimalSeperator = DecimalSeparator;
  p.OnNewColumnHeader = [this](TPbCSVParser &, int, int c, const QString &v) {
    NewColumnHeader(c, v);
  };
  p.OnValue = [this](TPbCSVParser &, int r, int c, const QString &v) { Value(r, c, v); };
  p.OnNewRow = [this](TPbCSVParser &, int r, int, const QString &) { NewRow(r); };
  // The document hears of the lines once, after the last: a notice for each
  // would look over the whole document again every time.
  const auto notify = FLines.OnChange;
  FLines.OnChange = nullptr;
  auto restore = [this, &notify] {
    FLines.OnChange = notify;
    if (notify && FAdded > 0)
      notify(&FLines);
  };
  try {
    p.Parse(FileName);
    // The parser ends no row at the end of the file: a last line without a
    // line feed still counts.
    if (FOpenRow >= 1)
      NewRow(FOpenRow);
    // Each line fits alone, but the document's totals may not: the file's
    // lines are then left out, as the document would fail on every look.
    if (FAdded > 0 && !FLines.AmountsInRange()) {
      while (FAdded > 0) {
        FLines.Delete(FLines.Count() - 1);
        --FAdded;
      }
      throw Exception(
          QString::fromUtf8("Wartość pozycji z pliku jest za duża: żadna nie została dodana."));
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}
