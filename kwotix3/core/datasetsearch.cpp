// The search box of the table windows.

#include "core/appdatamodule.h"

namespace {

bool RowHolds(const TDbDataset &ds, const QString &t, QString &field, QString &caption)
{
  for (const QString &f : ds.FieldNames())
    if (ds.Field(f).toString().toLower().contains(t)) {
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
  const QString t = aText.trimmed().toLower();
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
      if ((!back || Options.StartRowCounts) && RowHolds(aDataset, t, field, caption)) {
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
