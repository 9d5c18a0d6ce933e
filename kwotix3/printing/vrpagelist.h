#pragma once

#include <QList>
#include <QString>

// A page list as a user writes it: page numbers and ranges ("3-5") separated
// by commas, blanks ignored. Empty means every page.
class TvrPageList
{
public:
  struct TRange
  {
    int First = 0;
    int Last = 0;
  };

  // Raises EConvertError naming the part that is not a page number or a
  // range (an empty part, a letter, "3-", a reversed "5-3").
  static TvrPageList Parse(const QString &Text);

  bool All() const { return FRanges.isEmpty(); }
  bool Contains(int Page) const;
  // The numbers in the order written, duplicates kept, none above UpTo.
  QList<int> Numbers(int UpTo) const;
  const QList<TRange> &Ranges() const { return FRanges; }

private:
  QList<TRange> FRanges;
};
