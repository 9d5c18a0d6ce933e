#pragma once

class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QString;
class QWidget;

// The OK and cancel buttons of a dialog, right-aligned in one row; OK is the default.
QHBoxLayout *OkCancelRow(QPushButton *ok, QPushButton *cancel);

// A text field editing Table.Column takes as many characters as the column
// holds, counted as the column counts them (one past U+FFFF is one): it lets
// in the UTF-16 units that many characters may take, and a text of more
// characters typed there is refused on writing, naming the field
// (CheckColumnLength). The column is kept on the field for the tests.
void SetColumnText(QLineEdit *Edit, const QString &Table, const QString &Column);
// A memo has no length of its own: the column is kept on it for the tests.
void SetColumnText(QPlainTextEdit *Memo, const QString &Table, const QString &Column);

// The "table.column" a text field was given by SetColumnText; empty if none.
QString TextFieldColumn(const QWidget *Field);

// Shows a stored text in a field whose length limit is for typing: a longer
// text (written by an automatic addition) is shown and kept whole, and the
// limit holds again once the user shortens it.
void SetStoredText(QLineEdit *Edit, const QString &Text);

class TDbDataset;
class QVariant;

// Writes a text field's text into the row's column, unless the row is being
// edited and the text is what the field showed of the stored value
// (ShowsStoredText): an untouched field leaves a NULL NULL, an empty text
// empty and CR LF line breaks as stored. An empty text
// is written as NULL where EmptyIsNull (a new row's, or a changed one's).
void SetEditedText(TDbDataset &Row, const QString &Field, const QString &Text,
                   bool EmptyIsNull = false);
