#pragma once

#include <QKeySequence>
#include <QString>

class QAction;
class QLabel;
class QLineEdit;
class QWidget;

// An action of a window, named for the tests and layouts; a shortcut works
// while the focus is anywhere inside the window.
// A hidden search bar: the text field, a "Szukaj" button that triggers
// SearchNow, and the prompt beside them.
struct TSearchBar
{
  QWidget *Bar;
  QLineEdit *Edit;
  QLabel *Label;
};
TSearchBar MakeSearchBar(QWidget *Parent, QAction *SearchNow);
// Shows the bar, with its prompt and the focus in its field, or hides it;
// Toggle's check follows.
void ToggleSearchBar(const TSearchBar &Search, QAction *Toggle);

QAction *AddWindowAction(QWidget *Owner, const QString &Name, const QString &Caption,
                         const QKeySequence &Key = QKeySequence());
