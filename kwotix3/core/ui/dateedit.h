#pragma once

#include <QDateTimeEdit>
#include <QValidator>

// A date field that reads what is typed into it as a whole: the typed text
// is kept as it stands until Enter, an arrow step, the calendar, a key of
// the window's (a button's Alt+letter) or leaving the field, and is then
// read by ReadDateText (the shown "yyyy-MM-dd", or "dd.mm.rrrr"). A text
// that reads as no date of the field's range is refused with a box naming
// the field, and the field shows its date again; the key or the click that
// made the field read it then goes no further (OK does not close the
// window with the date shown before).
// Qt's own section-by-section typing is not used for typed keys: it takes a
// date typed over a selection with parts of the date shown before.
class TDateEdit : public QDateTimeEdit
{
public:
  // Shown as "yyyy-MM-dd" with a calendar; Caption names the field in a
  // refusal.
  explicit TDateEdit(const QString &Caption, QWidget *parent = nullptr);
  // The value keeps its time of day, which the format does not show.
  TDateEdit(const QString &Caption, const QDateTime &Value, QWidget *parent = nullptr);

  const QString &Caption() const { return FCaption; }
  void SetCaption(const QString &Caption) { FCaption = Caption; }
  // Text typed and not yet read.
  bool Typing() const { return FTyping; }
  // Reads the typed text now (nothing typed: true); a refusal shows its box,
  // puts the focus back into the field and gives false.
  bool TakeTyped();

protected:
  bool event(QEvent *event) override;
  QValidator::State validate(QString &input, int &pos) const override;
  void stepBy(int steps) override;
  void keyPressEvent(QKeyEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

private:
  // Reads the typed text; false with the refusal in Refusal, the field then
  // showing its date again.
  bool ReadTyped(QString &Refusal);
  void Refuse(const QString &Refusal);
  void SetTyped(const QString &Text, int Cursor);
  void EndTyping();
  void TypeText(const QString &Text);
  void EraseText(bool Backward);

  QString FCaption;
  bool FTyping = false;
  // The keys typed one after another since the cursor last moved: a whole
  // date typed over one selected part of the shown date is read as typed.
  QString FRun;
  int FRunEnd = -1;
};
