// A date field reads a date typed over it as it was typed.
#include "core/ui/dateedit.h"
#include "support/datefield.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using kwtest::DateRefusals;
using kwtest::PressKey;
using kwtest::TypeDate;
using kwtest::TypeKeys;

// Field and Other are children of Window, which deletes them, so the fixture holds plain pointers.
// Each test starts from 3 December 2026, and Boxes gathers the refusal texts in Shown.
class DateEditTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    auto *l = new QVBoxLayout(&Window);
    Field = new TDateEdit(QStringLiteral("Data wystawienia"), &Window);
    Other = new QLineEdit(&Window);
    l->addWidget(Field);
    l->addWidget(Other);
    Window.show();
    Field->setDate(QDate(2026, 12, 3));
  }
  QWidget Window;
  TDateEdit *Field = nullptr;
  QLineEdit *Other = nullptr;
  DateRefusals Boxes;
};

TEST_F(DateEditTest, AWholeDateTypedOverTheSelectedOneIsReadAsTyped)
{
  const struct
  {
    QString Typed;
    QDateTimeEdit::Section Over;
    QDate Date;
  } cases[] = {
      {"2027-01-02", QDateTimeEdit::NoSection, {2027, 1, 2}},
      {"2030-01-02", QDateTimeEdit::NoSection, {2030, 1, 2}},
      {"2091-01-31", QDateTimeEdit::NoSection, {2091, 1, 31}},
      {"02.01.2027", QDateTimeEdit::NoSection, {2027, 1, 2}},
      {"2027-1-2", QDateTimeEdit::NoSection, {2027, 1, 2}},
      // One part selected: what is typed replaces that part...
      {"2025", QDateTimeEdit::YearSection, {2025, 12, 3}},
      {"1", QDateTimeEdit::MonthSection, {2026, 1, 3}},
      {"28", QDateTimeEdit::DaySection, {2026, 12, 28}},
      // ...or, being a whole date itself, is that date.
      {"2025-03-04", QDateTimeEdit::YearSection, {2025, 3, 4}},
      {"2027-01-02", QDateTimeEdit::DaySection, {2027, 1, 2}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Typed.toStdString());
    // Reset before the connection is made, so this change isn't among those recorded.
    Field->setDate(QDate(2026, 12, 3));
    QList<QDate> changes;
    // The lambda writes to a list that lives for one pass, so the connection must be cut before
    // the pass ends; otherwise the next setDate would write to a destroyed list.
    auto conn =
        QObject::connect(Field, &QDateTimeEdit::dateChanged, [&changes](QDate d) { changes << d; });
    TypeDate(Field, c.Typed, c.Over, false);
    EXPECT_TRUE(Field->Typing());
    EXPECT_EQ(Field->date(), QDate(2026, 12, 3)) << "nothing read before Enter";
    PressKey(Field, Qt::Key_Return);
    QObject::disconnect(conn);
    EXPECT_FALSE(Field->Typing());
    EXPECT_EQ(Field->date(), c.Date);
    EXPECT_EQ(Field->text(), c.Date.toString(QStringLiteral("yyyy-MM-dd")));
    // Enter tells the date once more, as it always does; no other date passes.
    ASSERT_FALSE(changes.isEmpty());
    // Reading part by part would let through a mixed date such as 2027-12-03 on the way to
    // 2027-01-02.
    for (const QDate &d : changes)
      EXPECT_EQ(d, c.Date);
  }
  EXPECT_TRUE(Boxes.Shown.isEmpty()) << Boxes.Shown.join('\n').toStdString();
}

TEST_F(DateEditTest, WhatIsNoDateIsRefusedNamingTheFieldAndTheDateStays)
{
  // The first text has the right form but no such day, so the box quotes it; the others lack a day
  // or the separators, so the box names the accepted forms.
  const struct
  {
    QString Typed;
    QString Box;
  } cases[] = {
      {"2026-02-30", "W polu \"Data wystawienia\" wpisano dzień, którego nie ma w kalendarzu: "
                     "2026-02-30."},
      {"2027-01", "W polu \"Data wystawienia\" wpisz datę w postaci rrrr-mm-dd lub dd.mm.rrrr."},
      {"20270102", "W polu \"Data wystawienia\" wpisz datę w postaci rrrr-mm-dd lub dd.mm.rrrr."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Typed.toStdString());
    Boxes.Shown.clear();
    TypeDate(Field, c.Typed);
    EXPECT_EQ(Boxes.Shown, QStringList{QString::fromUtf8(c.Box.toUtf8())});
    EXPECT_EQ(Field->date(), QDate(2026, 12, 3));
    EXPECT_EQ(Field->text(), QStringLiteral("2026-12-03"));
    EXPECT_FALSE(Field->Typing());
  }
  // The field's range: a day beyond it is refused too.
  Field->setDateRange(QDate(2020, 1, 1), QDate(2030, 12, 31));
  Boxes.Shown.clear();
  TypeDate(Field, "2031-01-01");
  EXPECT_EQ(Boxes.Shown, QStringList{QString::fromUtf8(
                             "Data w polu \"Data wystawienia\" musi być między 2020-01-01 a "
                             "2030-12-31.")});
  EXPECT_EQ(Field->date(), QDate(2026, 12, 3));
  // Letters are not typed in at all.
  TypeDate(Field, "2027-0l-02", QDateTimeEdit::NoSection, false);
  // The letter l is dropped while the keys around it stay. Escape then throws the typed text away
  // without reading it, so the earlier date shows again.
  EXPECT_EQ(Field->text(), QStringLiteral("2027-0-02"));
  PressKey(Field, Qt::Key_Escape);
  EXPECT_EQ(Field->text(), QStringLiteral("2026-12-03"));
  EXPECT_FALSE(Field->Typing());
}

TEST_F(DateEditTest, LeavingTheFieldReadsTheTypedDateAndArrowsStillStep)
{
  // Sends the event straight to the field and returns once it is handled, so a test can choose the
  // reason without moving the real focus.
  auto leave = [this](Qt::FocusReason Reason) {
    QFocusEvent out(QEvent::FocusOut, Reason);
    QApplication::sendEvent(Field, &out);
  };
  TypeDate(Field, "2028-02-29", QDateTimeEdit::NoSection, false);
  // A menu for a moment: the typed text waits.
  leave(Qt::PopupFocusReason);
  EXPECT_TRUE(Field->Typing());
  EXPECT_EQ(Field->text(), QStringLiteral("2028-02-29"));
  // Leaving by Tab, or the window closing, reads it.
  leave(Qt::ActiveWindowFocusReason);
  EXPECT_EQ(Field->date(), QDate(2028, 2, 29));
  EXPECT_TRUE(Boxes.Shown.isEmpty());
  // 2028 is a leap year, so the 29th was read above, but the 30th exists in no February: one box
  // is shown and the 29th stays.
  TypeDate(Field, "2028-02-30", QDateTimeEdit::NoSection, false);
  leave(Qt::MouseFocusReason);
  EXPECT_EQ(Field->date(), QDate(2028, 2, 29));
  EXPECT_EQ(Boxes.Shown.size(), 1);

  // Typed but not read: an arrow reads it first, then steps from it.
  TypeDate(Field, "2027-01-30", QDateTimeEdit::NoSection, false);
  // Stepping from the date held before the typing would start at 2028-02-29; reading first gives
  // 2027-01-30, and the day then goes up to 31.
  PressKey(Field, Qt::Key_Up);
  EXPECT_EQ(Field->date(), QDate(2027, 1, 31));
  PressKey(Field, Qt::Key_Down);
  EXPECT_EQ(Field->date(), QDate(2027, 1, 30));

  // Typing with Backspace mends a typed key.
  TypeDate(Field, "2027-01-04", QDateTimeEdit::NoSection, false);
  PressKey(Field, Qt::Key_Backspace);
  TypeKeys(Field, "5");
  PressKey(Field, Qt::Key_Return);
  EXPECT_EQ(Field->date(), QDate(2027, 1, 5));
}

TEST(DateEdit, AFieldThatKeepsItsTimeOfDayKeepsItWhenADateIsTyped)
{
  DateRefusals boxes;
  // Only the date is shown, yet the field holds 13:14:15 as well; a typed date must replace the
  // day and carry that time over.
  TDateEdit f(QStringLiteral("Do"), QDateTime(QDate(2026, 5, 6), QTime(13, 14, 15)));
  EXPECT_EQ(f.text(), QStringLiteral("2026-05-06"));
  TypeDate(&f, "2026-06-30");
  EXPECT_EQ(f.dateTime(), QDateTime(QDate(2026, 6, 30), QTime(13, 14, 15)));
  EXPECT_TRUE(boxes.Shown.isEmpty());
}

} // namespace
