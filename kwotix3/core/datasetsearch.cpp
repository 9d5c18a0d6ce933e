// The search box of the table windows.

#include "core/appdatamodule.h"
#include "core/gridtext.h"

namespace {

// Lower case, with the no-break spaces that amounts put between thousands
// read as the space a user types.
QString Folded(const QString &Text)
{
  QString t = Text.toLower();
  t.replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
  return t;
}

// Read as the grid shows the row, not as the database holds it.
bool RowHolds(const TDbDataset &ds, const QString &t, const TDatasetSearchOptions &o,
              QString &field, QString &caption)
{
  for (const QString &f : ds.FieldNames())
    if (Folded(o.ShownText ? o.ShownText(ds, f) : GridValueText(ds.Field(f))).contains(t)) {
      field = f;
      caption = ds.DisplayLabels.value(f, f);
      return true;
    }
  return false;
}

} // namespace

bool TAppDataModule::SearchDataset(const QString &aText,
                                   const std::function<void(const QString &)> &aLabel,
                                   const QString &IdField, TDbDataset &aDataset,
                                   const TSearchOptions &Options)
{
  const QString t = Folded(aText.trimmed());
  if (t.isEmpty() || !aDataset.Active())
    return false;
  auto label = [&aLabel](const QString &text) {
    if (aLabel)
      aLabel(text);
  };
  label(QStringLiteral("Rozpoczynam wyszukiwanie..."));
  const QString start = aDataset.Field(IdField).toString();
  const int startRow = aDataset.RecNo();
  // One pass forward; true when it ended on the starting row.
  auto pass = [&](bool &backAtStart) {
    backAtStart = false;
    while (!aDataset.Eof()) {
      const bool back = aDataset.Field(IdField).toString() == start;
      QString field, caption;
      if ((!back || Options.StartRowCounts) && RowHolds(aDataset, t, Options, field, caption)) {
        if (Options.FoundField)
          *Options.FoundField = field;
        label(QStringLiteral("Znaleziono w polu ") + caption);
        return true;
      }
      if (back) {
        backAtStart = true;
        return false;
      }
      aDataset.Next();
    }
    return false;
  };
  bool atStart = false;
  aDataset.Next();
  if (pass(atStart))
    return true;
  if (!atStart) {
    label(QStringLiteral("Szukam od początku listy..."));
    aDataset.First();
    if (pass(atStart))
      return true;
  }
  if (!atStart)
    aDataset.MoveTo(startRow);
  label(Options.EndText);
  return false;
}
