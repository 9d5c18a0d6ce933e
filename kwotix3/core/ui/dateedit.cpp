#include "core/ui/dateedit.h"

#include "core/datetext.h"
#include "core/ui/dbmessages.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

namespace {

// What a date is typed with: digits, the separators of the accepted forms.
bool DateChar(QChar c)
{
  return (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u'/' || c == u' ';
}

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

// Eats the mouse press being delivered when a click left the field with a
// refused date: the button clicked (OK) must not go on with the date the
// field went back to. Gone at the next turn of the event loop.
class TClickEater : public QObject
{
public:
  explicit TClickEater(QObject *parent) : QObject(parent)
  {
    qApp->installEventFilter(this);
    QTimer::singleShot(0, this, [this] {
      FSpent = true;
      deleteLater();
    });
  }
  bool eventFilter(QObject *, QEvent *e) override
  {
    return !FSpent &&
           (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick);
  }

private:
  bool FSpent = false;
};

} // namespace

TDateEdit::TDateEdit(const QString &Caption, QWidget *parent)
    : QDateTimeEdit(QDate(2000, 1, 1), QMetaType::QDate, parent), FCaption(Caption)
{
  setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  setCalendarPopup(true);
}

TDateEdit::TDateEdit(const QString &Caption, const QDateTime &Value, QWidget *parent)
    : QDateTimeEdit(Value, parent), FCaption(Caption)
{
  setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  setCalendarPopup(true);
  setDateTime(Value);
}

QValidator::State TDateEdit::validate(QString &input, int &pos) const
{
  // Typed text stays as typed until it is read whole.
  if (FTyping)
    return QValidator::Intermediate;
  return QDateTimeEdit::validate(input, pos);
}

void TDateEdit::SetTyped(const QString &Text, int Cursor)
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

void TDateEdit::EndTyping()
{
  if (!FTyping)
    return;
  FTyping = false;
  FRun.clear();
  FRunEnd = -1;
  lineEdit()->blockSignals(false);
}

void TDateEdit::TypeText(const QString &Text)
{
  for (QChar c : Text)
    if (!DateChar(c))
      return; // no date holds it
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

void TDateEdit::EraseText(bool Backward)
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

bool TDateEdit::ReadTyped(QString &Refusal)
{
  if (!FTyping)
    return true;
  QString typed = lineEdit()->text();
  const QString run = FRun;
  EndTyping();
  const QString format = displayFormat();
  const QDate min = minimumDate(), max = maximumDate();
  TFieldDate r = ReadDateText(typed, format, min, max);
  if (r.Fault == TDateFault::NotADate && !run.isEmpty() && run != typed) {
    // A whole date typed over a part of the one shown.
    const TFieldDate own = ReadDateText(run, format, min, max);
    if (own.Fault != TDateFault::NotADate) {
      r = own;
      typed = run;
    }
  }
  if (r.Read) {
    // Shown in the field's own form also when the date stays the same.
    setDate(r.Date);
    return true;
  }
  setDateTime(dateTime()); // the date held, shown again
  Refusal = DateFaultText(r, typed, FCaption, format, min, max);
  return false;
}

void TDateEdit::Refuse(const QString &Refusal)
{
  DbTell(Refusal, TMsgDlgType::mtError);
  setFocus();
  selectAll();
}

bool TDateEdit::TakeTyped()
{
  QString refusal;
  if (ReadTyped(refusal))
    return true;
  Refuse(refusal);
  return false;
}

bool TDateEdit::event(QEvent *event)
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

void TDateEdit::stepBy(int steps)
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

void TDateEdit::keyPressEvent(QKeyEvent *event)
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

void TDateEdit::focusOutEvent(QFocusEvent *event)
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
    new TClickEater(this);
}

void TDateEdit::mousePressEvent(QMouseEvent *event)
{
  // The calendar or a step button: the typed text first.
  if (FTyping && !TakeTyped()) {
    event->accept();
    return;
  }
  QDateTimeEdit::mousePressEvent(event);
}
