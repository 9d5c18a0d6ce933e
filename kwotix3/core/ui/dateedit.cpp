#include "core/ui/dateedit.h"

#include "core/datetext.h"
#include "core/ui/commitpoint.h"
#include "core/ui/dbmessages.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

// Longer text is no date of any accepted form.
constexpr qsizetype KTypedMax = 32;

// A key that may press a button or start an action of the window (Alt+O,
// Ctrl+S, F2) rather than edit the field; it acts without the field being
// left.
bool MayBeShortcut(const QKeyEvent &k)
{
  switch (k.key()) {
  case Qt::Key_Control:
  case Qt::Key_Alt:
  case Qt::Key_AltGr:
  case Qt::Key_Shift:
  case Qt::Key_Meta:
    return false;
  default:
    break;
  }
  if (k.key() >= Qt::Key_F1 && k.key() <= Qt::Key_F35)
    return true;
  if (!(k.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
    return false;
  // The field's own editing keys.
  for (QKeySequence::StandardKey own :
       {QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
        QKeySequence::Undo, QKeySequence::Redo, QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord, QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord, QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord})
    if (k.matches(own))
      return false;
  return true;
}

} // namespace

TTypedEdit::TTypedEdit(const QString &Caption, const QVariant &Value, QMetaType::Type Type,
                       QWidget *parent)
    : QDateTimeEdit(Value, Type, parent), FCaption(Caption)
{
  // The window's commands see what is typed (a tool button, a menu entry).
  RegisterCommitField(
      this, [this] { return FTyping; }, [this] { return TakeTyped(); });
}

TDateEdit::TDateEdit(const QString &Caption, QWidget *parent)
    : TTypedEdit(Caption, QDate(2000, 1, 1), QMetaType::QDate, parent)
{
  setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  setCalendarPopup(true);
}

TDateEdit::TDateEdit(const QString &Caption, const QDateTime &Value, QWidget *parent)
    : TTypedEdit(Caption, Value, QMetaType::QDateTime, parent)
{
  setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  setCalendarPopup(true);
  setDateTime(Value);
}

bool TDateEdit::TypedChar(QChar c) const
{
  // Digits, the separators of the accepted forms.
  return (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u'/' || c == u' ';
}

void TDateEdit::AllowEmpty()
{
  FEmptyAllowed = true;
  // No date is the first day a field can hold, shown as a blank; every
  // later day is a date.
  setMinimumDate(QDate(100, 1, 1));
  setSpecialValueText(QStringLiteral(" "));
}

QDate TDateEdit::Value() const
{
  return FEmptyAllowed && date() == minimumDate() ? QDate() : date();
}

void TDateEdit::SetValue(const QDate &Value)
{
  setDate(Value.isValid() || !FEmptyAllowed ? Value : minimumDate());
}

bool TDateEdit::ReadText(const QString &Typed, const QString &Run, QString &Refusal)
{
  if (FEmptyAllowed && Typed.trimmed().isEmpty()) {
    SetValue(QDate());
    return true;
  }
  QString typed = Typed;
  const QString format = displayFormat();
  // The first day stands for no date in a field that may be empty.
  const QDate min = FEmptyAllowed ? minimumDate().addDays(1) : minimumDate();
  const QDate max = maximumDate();
  TFieldDate r = ReadDateText(typed, format, min, max);
  if (r.Fault == TDateFault::NotADate && !Run.isEmpty() && Run != typed) {
    // A whole date typed over a part of the one shown.
    const TFieldDate own = ReadDateText(Run, format, min, max);
    if (own.Fault != TDateFault::NotADate) {
      r = own;
      typed = Run;
    }
  }
  if (r.Read) {
    // Shown in the field's own form also when the date stays the same.
    setDate(r.Date);
    return true;
  }
  Refusal = DateFaultText(r, typed, Caption(), format, min, max);
  return false;
}

TTimeEdit::TTimeEdit(const QString &Caption, QWidget *parent)
    : TTypedEdit(Caption, QTime(0, 0), QMetaType::QTime, parent)
{
  setDisplayFormat(QStringLiteral("HH:mm:ss"));
}

bool TTimeEdit::TypedChar(QChar c) const
{
  return (c >= u'0' && c <= u'9') || c == u':' || c == u' ';
}

bool TTimeEdit::ReadText(const QString &Typed, const QString &Run, QString &Refusal)
{
  QString typed = Typed;
  TFieldTime r = ReadTimeText(typed);
  if (r.Fault == TTimeFault::NotATime && !Run.isEmpty() && Run != typed) {
    // A whole time typed over a part of the one shown.
    const TFieldTime own = ReadTimeText(Run);
    if (own.Fault != TTimeFault::NotATime) {
      r = own;
      typed = Run;
    }
  }
  if (r.Read) {
    setTime(r.Time);
    return true;
  }
  Refusal = TimeFaultText(r, typed, Caption());
  return false;
}

QValidator::State TTypedEdit::validate(QString &input, int &pos) const
{
  // Typed text stays as typed until it is read whole.
  if (FTyping)
    return QValidator::Intermediate;
  return QDateTimeEdit::validate(input, pos);
}

void TTypedEdit::SetTyped(const QString &Text, int Cursor)
{
  QLineEdit *e = lineEdit();
  if (!FTyping) {
    FTyping = true;
    // The section logic listens to the edit's changes and would put back the
    // date shown before; it hears nothing until the text is read.
    e->blockSignals(true);
  }
  e->setText(Text);
  e->setCursorPosition(Cursor);
}

void TTypedEdit::EndTyping()
{
  if (!FTyping)
    return;
  FTyping = false;
  FRun.clear();
  FRunEnd = -1;
  lineEdit()->blockSignals(false);
}

void TTypedEdit::TypeText(const QString &Text)
{
  for (QChar c : Text)
    if (!TypedChar(c))
      return; // no value of the field holds it
  QLineEdit *e = lineEdit();
  QString t = e->text();
  int pos = e->cursorPosition();
  const bool selected = e->hasSelectedText();
  if (selected) {
    pos = e->selectionStart();
    t.remove(pos, e->selectedText().size());
  }
  if (t.size() + Text.size() > KTypedMax)
    return;
  if (FTyping && !selected && pos == FRunEnd)
    FRun += Text;
  else
    FRun = Text;
  t.insert(pos, Text);
  pos += int(Text.size());
  SetTyped(t, pos);
  FRunEnd = pos;
}

void TTypedEdit::EraseText(bool Backward)
{
  QLineEdit *e = lineEdit();
  QString t = e->text();
  int pos = e->cursorPosition();
  if (e->hasSelectedText()) {
    pos = e->selectionStart();
    t.remove(pos, e->selectedText().size());
    FRun.clear();
  } else if (Backward && pos > 0) {
    t.remove(--pos, 1);
    if (FTyping && pos + 1 == FRunEnd && !FRun.isEmpty())
      FRun.chop(1);
    else
      FRun.clear();
  } else if (!Backward && pos < t.size()) {
    t.remove(pos, 1);
    FRun.clear();
  } else {
    return;
  }
  SetTyped(t, pos);
  FRunEnd = FRun.isEmpty() ? -1 : pos;
}

bool TTypedEdit::ReadTyped(QString &Refusal)
{
  if (!FTyping)
    return true;
  const QString typed = lineEdit()->text();
  const QString run = FRun;
  EndTyping();
  if (ReadText(typed, run, Refusal))
    return true;
  setDateTime(dateTime()); // the value held, shown again
  return false;
}

void TTypedEdit::Refuse(const QString &Refusal)
{
  DbTell(Refusal, TMsgDlgType::mtError);
  setFocus();
  selectAll();
}

bool TTypedEdit::TakeTyped()
{
  QString refusal;
  if (ReadTyped(refusal))
    return true;
  Refuse(refusal);
  return false;
}

bool TTypedEdit::event(QEvent *event)
{
  // A shortcut (a button's Alt+letter) acts without the field being left:
  // what is typed is read first, and a refusal stops it.
  if (event->type() == QEvent::ShortcutOverride && FTyping &&
      MayBeShortcut(*static_cast<QKeyEvent *>(event)) && !TakeTyped()) {
    event->accept();
    return true;
  }
  return QDateTimeEdit::event(event);
}

void TTypedEdit::stepBy(int steps)
{
  if (FTyping) {
    const int cursor = lineEdit()->cursorPosition();
    if (!TakeTyped())
      return;
    // The step goes to the part the cursor stood in: the section logic
    // learns it from a move of the cursor.
    lineEdit()->setCursorPosition(0);
    lineEdit()->setCursorPosition(qMin(cursor, int(lineEdit()->text().size())));
  }
  QDateTimeEdit::stepBy(steps);
}

void TTypedEdit::keyPressEvent(QKeyEvent *event)
{
  const bool plain = !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
  switch (event->key()) {
  case Qt::Key_Enter:
  case Qt::Key_Return:
    if (FTyping && !TakeTyped()) {
      event->accept();
      return;
    }
    break;
  case Qt::Key_Escape:
    if (FTyping) {
      // Typing given up: the date held stays.
      EndTyping();
      setDateTime(dateTime());
      event->accept();
      return;
    }
    break;
  case Qt::Key_Backspace:
  case Qt::Key_Delete:
    if (plain) {
      EraseText(event->key() == Qt::Key_Backspace);
      event->accept();
      return;
    }
    break;
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_Home:
  case Qt::Key_End:
    if (FTyping) {
      // Moving within typed text: the text stays as typed.
      lineEdit()->event(event);
      return;
    }
    break;
  default:
    if (plain && !event->text().isEmpty() && event->text().at(0).isPrint()) {
      TypeText(event->text());
      event->accept();
      return;
    }
    break;
  }
  QDateTimeEdit::keyPressEvent(event);
}

void TTypedEdit::focusOutEvent(QFocusEvent *event)
{
  if (FTyping && event->reason() == Qt::PopupFocusReason) {
    // A menu for a moment: the typed text stays. Another window, or this one
    // closing, reads it: nothing typed is lost.
    lineEdit()->event(event);
    QWidget::focusOutEvent(event);
    return;
  }
  QString refusal;
  const bool read = ReadTyped(refusal);
  QDateTimeEdit::focusOutEvent(event);
  if (read)
    return;
  Refuse(refusal);
  // The click that left the field goes no further.
  if (event->reason() == Qt::MouseFocusReason)
    StopThisClick(this);
}

void TTypedEdit::mousePressEvent(QMouseEvent *event)
{
  // The calendar or a step button: the typed text first.
  if (FTyping && !TakeTyped()) {
    event->accept();
    return;
  }
  QDateTimeEdit::mousePressEvent(event);
}
