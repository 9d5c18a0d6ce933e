/*
 * Makes window actions and a search bar that starts hidden; the bar's button triggers the caller's
 * QAction, so a click runs the same code as any other use of that action.
 */
#include "core/ui/windowaction.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

TSearchBar MakeSearchBar(QWidget *Parent, QAction *SearchNow)
{
  auto *bar = new QWidget(Parent);
  auto *label = new QLabel(QStringLiteral("Wpisz tekst do wyszukania"), bar);
  auto *edit = new QLineEdit(bar);
  edit->setObjectName(QStringLiteral("edtSearch"));
  auto *button = new QPushButton(QStringLiteral("Szukaj"), bar);
  // In a dialog a push button is auto-default and Enter could press it; this one reacts only when
  // used itself.
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, SearchNow, &QAction::trigger);
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(edit, 1);
  row->addWidget(button);
  row->addWidget(label, 1);
  bar->hide();
  return {bar, edit, label};
}

void ToggleSearchBar(const TSearchBar &Search, QAction *Toggle)
{
  // isHidden asks about the bar's own state; isVisible would also be false while the parent window
  // is not shown.
  const bool show = Search.Bar->isHidden();
  Toggle->setChecked(show);
  Search.Bar->setVisible(show);
  if (show) {
    Search.Label->setText(QStringLiteral("Wpisz tekst do wyszukania"));
    Search.Edit->setFocus();
  }
}

QAction *AddWindowAction(QWidget *Owner, const QString &Name, const QString &Caption,
                         const QKeySequence &Key)
{
  auto *a = new QAction(Caption, Owner);
  a->setObjectName(Name);
  if (!Key.isEmpty()) {
    a->setShortcut(Key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  }
  // The parent alone does not make the shortcut work: the action must be among the widget's
  // actions.
  Owner->addAction(a);
  return a;
}
