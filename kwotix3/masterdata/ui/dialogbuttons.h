#pragma once

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QString;
class QWidget;

// The OK and cancel buttons of a dialog, right-aligned in one row; OK is the default.
QHBoxLayout *OkCancelRow(QPushButton *ok, QPushButton *cancel);

// Shows a stored text in a field whose length limit is for typing: a longer
// text (written by an automatic addition) is shown and kept whole, and the
// limit holds again once the user shortens it.
void SetStoredText(QLineEdit *Edit, const QString &Text);

class TDbDataset;
class QVariant;

// Writes a text field's text into the row's column, unless the row is being
// edited and the text is what the field showed of the stored value: an
// untouched field leaves a NULL NULL and an empty text empty. An empty text
// is written as NULL where EmptyIsNull (a new row's, or a changed one's).
void SetEditedText(TDbDataset &Row, const QString &Field, const QString &Text,
                   bool EmptyIsNull = false);
