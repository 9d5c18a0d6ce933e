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
