#pragma once

#include <QDateTimeEdit>
#include <QValidator>

// The date field and the time field of the project.
//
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

// What the date and the time field share: typed text is kept as typed and
// read as a whole (ReadText) when Enter, an arrow step, the calendar, a key
// of the window or leaving the field asks for it, or before a command of the
// window acts (commitpoint.h); a refusal shows a box naming the field.
class TTypedEdit : public QDateTimeEdit
{
public:
  const QString &Caption() const { return FCaption; }
  void SetCaption(const QString &Caption) { FCaption = Caption; }
  // Text typed and not yet read.
  bool Typing() const { return FTyping; }
  // Reads the typed text now (nothing typed: true); a refusal shows its box,
  // puts the focus back into the field and gives false.
  bool TakeTyped();

protected:
  TTypedEdit(const QString &Caption, const QVariant &Value, QMetaType::Type Type, QWidget *parent);
  // Reads Typed, or Run (the keys typed last, one after another: a whole
  // value typed over one selected part) when Typed does not read and Run
  // does, and sets the field's value; false with the refusal in Refusal.
  virtual bool ReadText(const QString &Typed, const QString &Run, QString &Refusal) = 0;
  // What the field's values are typed with.
  virtual bool TypedChar(QChar c) const = 0;

  bool event(QEvent *event) override;
  QValidator::State validate(QString &input, int &pos) const override;
  void stepBy(int steps) override;
  void keyPressEvent(QKeyEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

private:
  // Reads the typed text; false with the refusal in Refusal, the field then
  // showing its value again.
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

// The date field.
class TDateEdit : public TTypedEdit
{
public:
  // Shown as "yyyy-MM-dd" with a calendar; Caption names the field in a
  // refusal.
  explicit TDateEdit(const QString &Caption, QWidget *parent = nullptr);
  // The value keeps its time of day, which the format does not show.
  TDateEdit(const QString &Caption, const QDateTime &Value, QWidget *parent = nullptr);

  // A field of a value that may be no date (a column that holds a null):
  // shown empty, emptied by erasing its text, read back as no date.
  void AllowEmpty();
  bool EmptyAllowed() const { return FEmptyAllowed; }
  // The date, or none (an invalid date) for an empty field.
  QDate Value() const;
  void SetValue(const QDate &Value);

protected:
  bool ReadText(const QString &Typed, const QString &Run, QString &Refusal) override;
  bool TypedChar(QChar c) const override;

private:
  bool FEmptyAllowed = false;
};

// The time field, "HH:mm:ss": a time is typed whole, hours, minutes and
// seconds separated by ":" (the seconds may be left out), and read as typed.
class TTimeEdit : public TTypedEdit
{
public:
  explicit TTimeEdit(const QString &Caption, QWidget *parent = nullptr);

protected:
  bool ReadText(const QString &Typed, const QString &Run, QString &Refusal) override;
  bool TypedChar(QChar c) const override;
};
