#pragma once

// A date typed into a date field as a user types it: over the whole date
// selected, or over one selected part of it, then Enter; and the boxes the
// field refuses with.

#include "core/ui/dateedit.h"
#include "core/ui/dbmessages.h"
#include "support/typekeys.h"

#include <QLineEdit>
#include <QStringList>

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
// lives, answering each with OK.
class DateRefusals
{
public:
  DateRefusals()
  {
    DbMessageBox() = [this](const QString &Msg, TMsgDlgType, bool, const QString &) {
      Shown << Msg;
      return true;
    };
  }
  ~DateRefusals() { DbMessageBox() = nullptr; }
  DateRefusals(const DateRefusals &) = delete;
  DateRefusals &operator=(const DateRefusals &) = delete;
  QStringList Shown;
};

} // namespace kwtest
