/*
 * Fills a report with the layout of a warehouse document and with the data behind it. Header
 * values go into a shared hash that the report's OnGetValue reads, while the document's lines are
 * served by a user dataset that walks a shared list. The memos hold only bracketed names, which
 * are resolved through these two routes. The lambdas own their data through shared pointers, so it
 * outlives the call that built it.
 */
#include "printing/storedocprintlayout.h"

#include "core/helpers.h"
#include "documents/doktowarowy.h"
#include "masterdata/stordokprint.h"
#include "printing/vrreport.h"

#include <QHash>

#include <memory>

namespace {

// Names both the dataset and the source of the T_ variables; the two must agree for the table to
// find its rows.
const QString KSource = QStringLiteral("StorDocConn");

// One column of the table. Field serves as the key in RowValue and as the part after T_ in the
// variable's name; Caption is decoded as UTF-8, Field as Latin-1.
struct TColumn
{
  const char *Field, *Caption;
  double Width;
  THAlign Align;
};

// The widths add up to 180, the figure the scale below divides by, so a changed width or a new
// column must be matched there. A new Field also needs its own branch in RowValue, or its cells
// stay empty.
const TColumn KColumns[] = {
    {"LP", "Lp.", 10, haRight},
    {"Symbol", "Symbol", 25, haLeft},
    {"Nazwa", "Nazwa", 60, haLeft},
    {"Ilosc", "Ilość", 20, haRight},
    {"JM", "JM", 15, haLeft},
    {"Cena", "Cena", 25, haRight},
    {"Wartosc", "Wartość", 25, haRight},
};

QString RowValue(const TStorDokPrintRow &r, const QString &field)
{
  if (field == QLatin1String("LP"))
    return QString::number(r.LP);
  if (field == QLatin1String("Symbol"))
    return r.Symbol;
  if (field == QLatin1String("Nazwa"))
    return r.Nazwa;
  if (field == QLatin1String("Ilosc"))
    return FormatAmount(r.Ilosc, false, false, false);
  if (field == QLatin1String("JM"))
    return r.JM;
  if (field == QLatin1String("Cena"))
    return FormatAmount(r.Cena, false, false, false);
  if (field == QLatin1String("Wartosc"))
    return FormatAmount(r.Wartosc, true, false, false);
  // A field without a branch gives an empty cell, not an error.
  return QString();
}

} // namespace

void BuildStoreDocLayout(TvrReport *Report, TDokMagazynowy &Dok, TVariableList *DbMain)
{
  QObject *owner = Report->parent();
  // Checked before anything is cleared, so a refused call leaves the report as it was.
  if (!owner)
    throw EReportError(QStringLiteral("Wydruk dokumentu magazynowego wymaga właściciela raportu."));
  // Clearing first lets the same report be laid out again without doubled bands and variables.
  Report->Bands().Clear();
  Report->Variables().Clear();
  Report->Title = QStringLiteral("Dokument magazynowy");
  Report->Margin = TPageMargin{15, 15, 15, 15};

  // The document's values, answered by the report.
  auto values = std::make_shared<QHash<QString, QString>>();
  // Each parameter is entered twice: its value in the hash, its name among the report's variables.
  for (const auto &[name, value] : StorDokPrintParams(Dok, DbMain)) {
    values->insert(name, value);
    Report->Variables().Add(name);
  }
  // The issuer, where the document names one.
  if (!Dok.Wystawil().trimmed().isEmpty()) {
    values->insert(QStringLiteral("Wystawil"), Dok.Wystawil().trimmed());
    Report->Variables().Add(QStringLiteral("Wystawil"));
  }
  // Capturing the shared pointer by value keeps the hash alive as long as the handler. A name the
  // hash lacks gives an empty string.
  Report->OnGetValue = [values](const QString &name, QString &value) {
    value = values->value(name);
  };

  // The lines, one record each.
  delete owner->findChild<QObject *>(KSource, Qt::FindDirectChildrenOnly);
  // The owner holds the dataset. A direct child of the same name from an earlier layout is deleted
  // first, so that only one source answers to the name; with none there, deleting null does
  // nothing.
  auto *ds = new TvrUserDataset(owner, KSource);
  auto rows = std::make_shared<QList<TStorDokPrintRow>>(StorDokPrintRows(Dok));
  // The position is shared by the four handlers below. OnFirst sets it to 0, OnNext moves it on,
  // and with 3 rows OnCheckEOF reports the end at 3; an empty document is at its end at once.
  auto at = std::make_shared<int>(0);
  ds->OnFirst = [at](TvrDataset *) { *at = 0; };
  ds->OnNext = [at](TvrDataset *) { ++*at; };
  ds->OnCheckEOF = [rows, at](TvrDataset *, bool &eof) { eof = *at >= rows->size(); };
  ds->OnGetValue = [rows, at](TvrDataset *, const QString &field, QString &value) {
    // The bounds check covers a value asked for past the last row, where rows->at would fail.
    value = *at < rows->size() ? RowValue(rows->at(*at), field) : QString();
  };
  // Ties each T_ name to a dataset field, for example T_Cena to Cena, which then reaches RowValue.
  for (const TColumn &c : KColumns)
    Report->Variables().Add(QStringLiteral("T_") + QLatin1String(c.Field), KSource,
                            QLatin1String(c.Field));

  const double width = Report->Width - Report->Margin.lt - Report->Margin.rt;
  // Adds a memo at the given place and splits the text at line breaks, as Memo takes a list of
  // lines. The memo is returned for further formatting.
  auto memo = [](TvrBand *b, const QString &text, double x, double y, double w, double h) {
    TvrMemoView *m = b->Views().NewMemo(x, y, w, h);
    m->Memo = text.split(QLatin1Char('\n'));
    return m;
  };
  TvrBand *title = Report->Bands().NewBand(btReportTitle, 60, true);
  TvrMemoView *t = memo(title, QStringLiteral("[StorDokTitle]"), 0, 0, width, 8);
  t->Font.Size = 14;
  t->Font.Bold = true;
  t->HAlign = haCenter;
  memo(title, QStringLiteral("Magazyn: [StorageName]"), 0, 10, width, 5)->HAlign = haCenter;
  memo(title,
       QStringLiteral("Miejsce wystawienia: [MiejsceWystawienia]\nData wystawienia: "
                      "[DataWystawienia]\nData wykonania: [DataWykonania]\nDokument handlowy: "
                      "[DokumentHandlowy]"),
       0, 18, width, 18);
  // Leaves a gap of 4 between the two parties: with a width of 180 each block is 88 wide and the
  // second starts at 92, ending at 180.
  const double half = width / 2 - 2;
  memo(title, QStringLiteral("[KontrahentATitle]\n[KontrahentA]"), 0, 38, half, 20);
  // The second party's block appears only when the document supplied that value.
  if (values->contains(QStringLiteral("KontrahentB")))
    memo(title, QStringLiteral("[KontrahentBTitle]\n[KontrahentB]"), width / 2 + 2, 38, half, 20);

  // Stretchable: the heading keeps the height of its cells, so the first
  // row starts under their frames.
  TvrBand *header = Report->Bands().NewBand(btDataHeader, 6, true);
  header->BandRepeatHeader = true;
  TvrBand *data = Report->Bands().NewBand(btData, 6, true);
  double x = 0;
  // Stretches or shrinks the columns to the printable width. At 180 the scale is 1; at 270 the
  // name column grows from 60 to 90.
  const double scale = width / 180;
  for (const TColumn &c : KColumns) {
    const double w = c.Width * scale;
    TvrMemoView *h = memo(header, QString::fromUtf8(c.Caption), x, 0, w, 6);
    h->Font.Bold = true;
    h->FrameEdges = feAll;
    h->FillColor = 0xE0E0E0;
    h->HAlign = haCenter;
    // Heading and data cell share x and w, which keeps their frames in line from band to band.
    TvrMemoView *v = memo(data, QStringLiteral("[T_%1]").arg(QLatin1String(c.Field)), x, 0, w, 6);
    v->FrameEdges = feAll;
    v->HAlign = c.Align;
    // Set for the right-aligned columns, which are the numeric ones: LP, Ilosc, Cena and Wartosc.
    v->KeepWhole = c.Align == haRight;
    x += w;
  }
  TvrBand *summary = Report->Bands().NewBand(btReportSummary, 12, true);
  summary->MarginTop = 4;
  memo(summary,
       QStringLiteral("Uwagi: [Uwagi]") + (values->contains(QStringLiteral("Wystawil"))
                                               ? QStringLiteral("\nWystawił: [Wystawil]")
                                               : QString()),
       0, 0, width, 10);
}
