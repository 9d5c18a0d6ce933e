// The walk over a window's fields (support/fieldrules.h) on a window made
// for it: each kind of fault is found and named, and a field that keeps the
// rules is left alone.
#include "core/ui/dateedit.h"
#include "core/ui/fieldbounds.h"
#include "masterdata/ui/numberfield.h"
#include "support/fieldrules.h"

#include <QDoubleSpinBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Builds one window that mixes faulty fields with sound ones, walks it once, and compares the full
// list of fault texts. The fields go into the layout in the order the faults are expected, so both
// order and wording count. A sound field is checked by its absence: a false alarm on one would add
// an entry and break the comparison. Each faulty field breaks a single rule and gives a single
// line, so a new field needs either its line at the matching place or no line at all.
TEST(FieldRules, TheWalkNamesEachFaultAndNothingElse)
{
  QWidget w;
  auto *l = new QVBoxLayout(&w);
  // Every fault text starts with the window's label and the field's object name, so the name given
  // here is what ties a widget to its expected line. The window owns the fields as their parent.
  const auto add = [&](QWidget *f, const char *name) {
    f->setObjectName(QLatin1String(name));
    l->addWidget(f);
    return f;
  };
  add(new QTimeEdit(&w), "bareTime");
  add(new TDateEdit(QStringLiteral("Data"), &w), "date");
  add(new TTimeEdit(QStringLiteral("Czas"), &w), "time");
  // Left without a column or a value name, so there is nothing to compare its range with, and that
  // alone is the fault.
  add(new QSpinBox(&w), "unnamed");
  auto *term = static_cast<QSpinBox *>(add(new QSpinBox(&w), "term"));
  term->setRange(0, 365);
  NameFieldColumn(term, QStringLiteral("kontrahent"), QStringLiteral("termin"));
  // Same range and column as the field before it; only the reason differs. 0..365 is reported
  // without one and accepted with one.
  auto *reasoned = static_cast<QSpinBox *>(add(new QSpinBox(&w), "reasoned"));
  reasoned->setRange(0, 365);
  NameFieldColumn(reasoned, QStringLiteral("kontrahent"), QStringLiteral("termin"),
                  QStringLiteral("a year at most"));
  auto *whole = static_cast<QSpinBox *>(add(new QSpinBox(&w), "whole"));
  // The full int range equals what the column holds, so this one passes without a reason.
  whole->setRange(INT_MIN, INT_MAX);
  NameFieldColumn(whole, QStringLiteral("kontrahent"), QStringLiteral("termin"));
  auto *setting = static_cast<QSpinBox *>(add(new QSpinBox(&w), "setting"));
  setting->setRange(0, 5);
  // A value that is no table column carries its own range: the field stops at 5 while 0..10 is
  // declared, so 6 to 10 could not be entered.
  NameFieldValue(setting, QStringLiteral("ustawienie:Odstep"), 0, 10);
  const auto number = [&](const char *name, int decimals, bool sign) {
    auto *e = static_cast<QLineEdit *>(add(new QLineEdit(&w), name));
    SetNumberField(e, decimals, sign);
    return e;
  };
  NameFieldColumn(number("discount", 2, true), QStringLiteral("kontrahent"),
                  QStringLiteral("rabat"));
  // Four decimals and a minus match the column, so this is the sound counterpart of the fields
  // around it.
  NameFieldColumn(number("price", 4, true), QStringLiteral("tow_cena"), QStringLiteral("cena"));
  NameFieldColumn(number("rate", 4, false), QStringLiteral("vat"), QStringLiteral("stawka"));
  // Decimals and sign are as wide as for the price, which leaves the kind of column as the only
  // thing to report.
  NameFieldColumn(number("text", 4, true), QStringLiteral("towar"), QStringLiteral("nazwa"));
  // A reason narrows the range only: the decimals and the minus stay the
  // column's.
  NameFieldColumn(number("reasonedDecimals", 2, true), QStringLiteral("kontrahent"),
                  QStringLiteral("rabat"), QStringLiteral("a discount below 100 %"));
  NameFieldColumn(number("reasonedSign", 4, false), QStringLiteral("kontrahent"),
                  QStringLiteral("rabat"), QStringLiteral("a discount below 100 %"));
  // A spin box of whole numbers cannot show a rate such as 12.5 whatever its range, so the reason
  // given does not excuse it.
  auto *reasonedSpin = static_cast<QSpinBox *>(add(new QSpinBox(&w), "reasonedSpin"));
  reasonedSpin->setRange(0, 100);
  NameFieldColumn(reasonedSpin, QStringLiteral("kontrahent"), QStringLiteral("rabat"),
                  QStringLiteral("a discount below 100 %"));
  auto *reasonedDouble =
      static_cast<QDoubleSpinBox *>(add(new QDoubleSpinBox(&w), "reasonedDouble"));
  reasonedDouble->setRange(-100, 100);
  // A double spin box starts with two decimals; without this line it would be reported like the
  // two-decimal line edit above.
  reasonedDouble->setDecimals(4);
  NameFieldColumn(reasonedDouble, QStringLiteral("kontrahent"), QStringLiteral("rabat"),
                  QStringLiteral("a discount below 100 %"));
  // A line edit read as a number by other means: named, with Qt's
  // validator, too narrow for its column's values.
  auto *narrow = static_cast<QLineEdit *>(add(new QLineEdit(&w), "narrow"));
  SetNumberField(narrow, 0, true);
  // The lowest value of the column, -2147483648, takes 11 characters with its minus, so six cannot
  // hold it.
  narrow->setMaxLength(6);
  NameFieldColumn(narrow, QStringLiteral("kontrahent"), QStringLiteral("termin"));
  auto *port = static_cast<QLineEdit *>(add(new QLineEdit(&w), "port"));
  // The validator lets 0 through while the declared range starts at 1: a range too wide is a fault
  // as much as one too narrow.
  port->setValidator(new QIntValidator(0, 65535, port));
  NameFieldValue(port, QStringLiteral("ustawienie:Port"), 1, 65535);
  auto *digits = static_cast<QLineEdit *>(add(new QLineEdit(&w), "digits"));
  // Accepts digits only, so the walk treats it as a number field and expects a name, though no
  // number validator is set.
  digits->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), digits));
  auto *namedOnly = static_cast<QLineEdit *>(add(new QLineEdit(&w), "namedOnly"));
  // No validator here: the name given below is enough to have the length checked.
  namedOnly->setMaxLength(3);
  NameFieldValue(namedOnly, QStringLiteral("ustawienie:Kwota"), -KMaxAmount, KMaxAmount, 4);
  number("plain", 2, true);
  // Neither validator nor name: an ordinary text field, which must stay out of the list.
  add(new QLineEdit(&w), "notANumber");

  QStringList found;
  for (const kwtest::TFieldFault &f : kwtest::FieldRuleFaults(&w, QStringLiteral("W")))
    found << f.Text();
  EXPECT_EQ(found,
            (QStringList{
                "W bareTime date/time: a bare QTimeEdit, not the project's date or time field",
                "W unnamed bounds: names no column, document field or setting it edits",
                "W term bounds: takes 0..365, kontrahent.termin holds -2147483648..2147483647",
                "W setting bounds: takes 0..5, ustawienie:Odstep holds 0..10",
                "W discount bounds: takes 2 decimals, kontrahent.rabat holds 4",
                "W rate bounds: refuses a minus, vat.stawka holds numbers below 0",
                "W text bounds: names towar.nazwa, which is no numeric column",
                "W reasonedDecimals bounds: takes 2 decimals, kontrahent.rabat holds 4",
                "W reasonedSign bounds: refuses a minus, kontrahent.rabat holds numbers below 0",
                "W reasonedSpin bounds: takes whole numbers, kontrahent.rabat holds 4 decimals",
                "W narrow length: takes 6 characters, kontrahent.termin holds values of 11",
                "W port bounds: takes 0..65535, ustawienie:Port holds 1..65535",
                "W digits bounds: names no column, document field or setting it edits",
                "W namedOnly length: takes 3 characters, ustawienie:Kwota holds values of 21",
                "W plain bounds: names no column, document field or setting it edits",
            }))
      << found.join(u'\n').toStdString();
}

} // namespace
