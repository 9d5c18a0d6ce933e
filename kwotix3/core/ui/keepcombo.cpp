#include "core/ui/keepcombo.h"

#include <QComboBox>
#include <QString>

namespace {
// Marks the items that hold a stored value the box's list lacks.
constexpr int KKeptRole = Qt::UserRole + 0x4b70;
} // namespace

bool IsKeptItem(const QComboBox *Box, int Index)
{
  return Index >= 0 && Index < Box->count() && Box->itemData(Index, KKeptRole).toBool();
}

void SelectKeeping(QComboBox *Box, int Index, const QString &Stored, const QVariant &Data)
{
  // A caller looking the value up in the box finds the item an earlier call
  // kept for it: that item is the value and stays as it is.
  const int found = IsKeptItem(Box, Index) ? Index : -1;
  for (int i = Box->count() - 1; i >= 0; --i)
    if (i != found && IsKeptItem(Box, i)) {
      Box->removeItem(i);
      if (Index > i)
        --Index;
    }
  if (Index < 0 && !Stored.trimmed().isEmpty()) {
    Box->addItem(Stored, Data);
    Index = Box->count() - 1;
    Box->setItemData(Index, true, KKeptRole);
  }
  Box->setCurrentIndex(Index < Box->count() ? Index : -1);
}

void SelectNumberKeeping(QComboBox *Box, int Value)
{
  int listed = Box->count();
  while (listed > 0 && IsKeptItem(Box, listed - 1))
    --listed;
  const bool inList = Value >= 0 && Value < listed;
  SelectKeeping(Box, inList ? Value : -1,
                inList || Value == -1 ? QString()
                                      : QStringLiteral("%1 (wartość spoza listy)").arg(Value),
                Value);
}

int NumberKeeping(const QComboBox *Box)
{
  const int i = Box->currentIndex();
  return IsKeptItem(Box, i) ? Box->itemData(i).toInt() : i;
}
