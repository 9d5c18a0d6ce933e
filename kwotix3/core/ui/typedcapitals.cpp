/*
 * Rewrites edited combo text in upper case whenever it changes.
 */
#include "core/ui/typedcapitals.h"

#include <QComboBox>
#include <QLineEdit>

void ShowTypedInCapitals(QComboBox *Box)
{
  QObject::connect(Box, &QComboBox::editTextChanged, Box, [Box](const QString &Text) {
    const QString up = Text.toUpper();
    QLineEdit *e = Box->lineEdit();
    if (!e || up == Text || Box->findText(Text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
      return;
    const int at = e->cursorPosition();
    // This emits editTextChanged again, but the nested call finds nothing to change.
    e->setText(up);
    e->setCursorPosition(at);
  });
}
