// An editable code box that shows typed letters as capitals.
#include "core/ui/typedcapitals.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

TEST(TypedCapitals, TypedLettersShowAsCapitalsAndItemsKeepTheirText)
{
  QComboBox b;
  b.setEditable(true);
  b.addItems({"EUR (Euro)", "PLN (Złoty polski)"});
  ShowTypedInCapitals(&b);
  const struct
  {
    QString Typed, Shown;
  } cases[] = {
      {"EUR (Euro)", "EUR (Euro)"}, // an item's own text
      {"eur (Euro)", "EUR (EURO)"}, // not an item: it differs in letter case
      {"usd", "USD"},
      {"USD", "USD"},
      {"ł", "Ł"},
      {"", ""},
  };
  for (const auto &c : cases) {
    b.setEditText(c.Typed);
    EXPECT_EQ(b.currentText(), c.Shown) << c.Typed.toStdString();
  }
  // Typing goes on where it was.
  b.setEditText("EU");
  b.lineEdit()->setCursorPosition(1);
  b.lineEdit()->insert("r");
  EXPECT_EQ(b.currentText(), "ERU");
  EXPECT_EQ(b.lineEdit()->cursorPosition(), 2);
}

} // namespace
