// A box filled from a list that keeps a stored value the list lacks.
#include "core/ui/keepcombo.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace {

QStringList Items(const QComboBox &b)
{
  QStringList l;
  for (int i = 0; i < b.count(); ++i)
    l << b.itemText(i);
  return l;
}

// Rows at each side of every boundary: a listed index, the index past the
// list, no index with a value stored, with only blanks stored, and with
// nothing stored.
TEST(KeepCombo, AStoredValueTheListLacksIsShownAsItselfAndReadBack)
{
  QComboBox b;
  b.addItems({"PLN", "EUR"});
  struct Case
  {
    int Index;
    QString Stored;
    int Current;
    QString Text;
    QStringList Items;
    bool Kept;
  };
  const Case cases[] = {
      {0, "PLN", 0, "PLN", {"PLN", "EUR"}, false},
      {1, "EUR", 1, "EUR", {"PLN", "EUR"}, false},
      {-1, "HUF", 2, "HUF", {"PLN", "EUR", "HUF"}, true},
      // The item kept for an earlier value goes before the next one is kept.
      {-1, "CZK", 2, "CZK", {"PLN", "EUR", "CZK"}, true},
      {1, "EUR", 1, "EUR", {"PLN", "EUR"}, false},
      {-1, " ", -1, "", {"PLN", "EUR"}, false},
      {-1, "", -1, "", {"PLN", "EUR"}, false},
      {2, "", -1, "", {"PLN", "EUR"}, false}, // past the list
  };
  for (const Case &c : cases) {
    SelectKeeping(&b, c.Index, c.Stored, c.Stored);
    EXPECT_EQ(b.currentIndex(), c.Current) << c.Index << " " << c.Stored.toStdString();
    EXPECT_EQ(b.currentText(), c.Text) << c.Index << " " << c.Stored.toStdString();
    EXPECT_EQ(Items(b), c.Items) << c.Index << " " << c.Stored.toStdString();
    EXPECT_EQ(IsKeptItem(&b, b.currentIndex()), c.Kept) << c.Index << " " << c.Stored.toStdString();
  }
  // An index past the list once the kept item goes counts as none.
  SelectKeeping(&b, -1, "HUF", "HUF");
  b.insertItem(0, "CHF"); // the list grows in front of the kept item
  SelectKeeping(&b, 4, QString());
  EXPECT_EQ(Items(b), QStringList({"CHF", "PLN", "EUR"}));
  EXPECT_EQ(b.currentIndex(), -1) << "index 4 is past the list";
}

// Callers look the value up in the box (findData, findText) or in the list
// it was filled from (a country's or tax office's place): asked again for a
// kept value, either way finds it, and the value stays whatever the order of
// the calls.
TEST(KeepCombo, AKeptValueSurvivesEveryOrderOfCalls)
{
  enum TLookup { InBox, InList };
  for (const TLookup lookup : {InBox, InList}) {
    QComboBox b;
    const QStringList list = {"PLN", "EUR"};
    for (const QString &code : list)
      b.addItem(code, code);
    auto set = [&](const QString &v) {
      SelectKeeping(&b, lookup == InBox ? b.findText(v) : int(list.indexOf(v)), v, v);
    };
    const struct
    {
      const char *Value;
      int Current;
      QStringList Items;
    } steps[] = {
        {"EUR", 1, {"PLN", "EUR"}},        {"HUF", 2, {"PLN", "EUR", "HUF"}},
        {"HUF", 2, {"PLN", "EUR", "HUF"}}, {"EUR", 1, {"PLN", "EUR"}},
        {"CZK", 2, {"PLN", "EUR", "CZK"}}, {"CZK", 2, {"PLN", "EUR", "CZK"}},
        {"HUF", 2, {"PLN", "EUR", "HUF"}},
    };
    int n = 0;
    for (const auto &st : steps) {
      set(st.Value);
      const QString at =
          QStringLiteral("lookup %1, step %2 (%3)").arg(lookup).arg(++n).arg(st.Value);
      EXPECT_EQ(b.currentIndex(), st.Current) << at.toStdString();
      EXPECT_EQ(b.currentText(), st.Value) << at.toStdString();
      EXPECT_EQ(b.currentData().toString(), st.Value) << at.toStdString();
      EXPECT_EQ(Items(b), st.Items) << at.toStdString();
    }
  }
}

// Numbers 0, 1, 2 stand for the items; one past the list is kept as itself.
TEST(KeepCombo, ANumberPastTheListIsKeptAndReadsBackAsItWas)
{
  QComboBox b;
  b.addItems({"zero", "jeden", "dwa"});
  const struct
  {
    int Value;
    QString Text;
    int Read;
  } cases[] = {
      {0, "zero", 0},
      {2, "dwa", 2},
      {3, "3 (wartość spoza listy)", 3},
      {-1, "", -1},
      {-2, "-2 (wartość spoza listy)", -2},
      {1, "jeden", 1},
  };
  for (const auto &c : cases) {
    SelectNumberKeeping(&b, c.Value);
    EXPECT_EQ(b.currentText(), c.Text) << c.Value;
    EXPECT_EQ(NumberKeeping(&b), c.Read) << c.Value;
    EXPECT_EQ(b.count(), c.Value >= -1 && c.Value <= 2 ? 3 : 4) << c.Value;
  }
}

} // namespace
