#pragma once

// A date typed into a date field as a user types it: over the whole date
// selected, or over one selected part of it, then Enter; and the boxes the
// field refuses with.

#include "core/ui/dateedit.h"
#include "core/ui/dbmessages.h"
#include "support/typekeys.h"

#include <QLineEdit>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace kwtest {

inline void TypeDate(QDateTimeEdit *Field, const QString &Text,
                     QDateTimeEdit::Section Over = QDateTimeEdit::NoSection, bool Enter = true)
{
  if (Over == QDateTimeEdit::NoSection)
    Field->selectAll();
  else
    Field->setSelectedSection(Over);
  TypeKeys(Field, Text);
  if (Enter)
    PressKey(Field, Qt::Key_Return);
}

// Records the boxes of the core windows (a date field's refusal) while it
// lives, answering each with OK; then the boxes go where they went before.
class DateRefusals
{
public:
  DateRefusals() : FBefore(DbMessageBox())
  {
    DbMessageBox() = [this](const QString &Msg, TMsgDlgType, bool, const QString &) {
      Shown << Msg;
      return true;
    };
  }
  ~DateRefusals() { DbMessageBox() = FBefore; }
  DateRefusals(const DateRefusals &) = delete;
  DateRefusals &operator=(const DateRefusals &) = delete;
  QStringList Shown;

private:
  TDbMessageBox FBefore;
};

// A date field of a window, typed into as a user does: a whole date over
// the date shown, a year over its year, the Polish form, each time leaving
// the field, then a day no
// calendar has, which is refused naming the field by Caption while the
// window keeps the date before. Held is what the window took from the field
// (a window that reads its fields at OK: the field's own date).
inline void CheckTypedDates(QDateTimeEdit *Field, const QString &Caption,
                            const std::function<QDate()> &Held)
{
  DateRefusals boxes;
  // Left by Tab: Enter would press the window's default button too.
  auto type = [Field](const QString &Text,
                      QDateTimeEdit::Section Over = QDateTimeEdit::NoSection) {
    TypeDate(Field, Text, Over, false);
    LeaveField(Field);
  };
  Field->setDate(QDate(2026, 12, 3));
  type("2027-01-02");
  EXPECT_EQ(Held(), QDate(2027, 1, 2));
  type("2030", QDateTimeEdit::YearSection);
  EXPECT_EQ(Held(), QDate(2030, 1, 2));
  type("02.03.2031");
  EXPECT_EQ(Held(), QDate(2031, 3, 2));
  EXPECT_TRUE(boxes.Shown.isEmpty()) << boxes.Shown.join(u'\n').toStdString();
  type("2031-02-29");
  EXPECT_EQ(boxes.Shown,
            QStringList{QString::fromUtf8("W polu \"%1\" wpisano dzień, którego nie ma w "
                                          "kalendarzu: 2031-02-29.")
                            .arg(Caption)});
  EXPECT_EQ(Held(), QDate(2031, 3, 2));
  EXPECT_EQ(Field->date(), QDate(2031, 3, 2));
  EXPECT_FALSE(Field->text().contains(u'9')) << "the date held shown again";
}

} // namespace kwtest
