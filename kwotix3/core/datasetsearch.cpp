// The search box of the table windows.

#include "core/appdatamodule.h"

namespace {

bool RowHolds(const TDbDataset &ds, const QString &t, QString &field)
{
  for (const QString &f : ds.FieldNames())
    if (ds.Field(f).toString().toLower().contains(t)) {
      field = ds.DisplayLabels.value(f, f);
      return true;
    }
  return false;
}

} // namespace

bool TAppDataModule::SearchDataset(const QString &aText,
                                   const std::function<void(const QString &)> &aLabel,
                                   const QString &IdField, TDbDataset &aDataset)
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
      QString field;
      if (RowHolds(aDataset, t, field)) {
        label(QStringLiteral("Znaleziono w polu ") + field);
        return true;
      }
      if (aDataset.Field(IdField).toString() == start) {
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
  label(QStringLiteral("Nie znaleziono."));
  return false;
}
