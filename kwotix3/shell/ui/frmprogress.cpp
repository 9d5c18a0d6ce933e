/*
 * Builds the small always-on-top progress dialog and hands out its single shared instance. The
 * button, and Escape routed to it, only raise the Terminated flag; nothing here closes the window
 * or stops the work. Showing the window resets the flag, the bar and the label, so a label or
 * position set before the show is lost.
 */
#include "shell/ui/frmprogress.h"

#include "shell/ui/windowplace.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TfrmProgress::TfrmProgress(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("frmProgress"));
  setWindowTitle(QStringLiteral("Postęp zadania"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(false);
  auto *lay = new QVBoxLayout(this);
  lblInfo = new QLabel(this);
  lblInfo->setObjectName(QStringLiteral("lblInfo"));
  lblInfo->setMinimumWidth(320);
  pgbProgress = new QProgressBar(this);
  pgbProgress->setObjectName(QStringLiteral("pgbProgress"));
  // A smooth bar: no percentage text, no segments.
  pgbProgress->setTextVisible(false);
  btnCancel = new QPushButton(QStringLiteral("Anuluj"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  // Push buttons in a dialog react to Enter by default; here a stray Enter must not cancel the
  // task.
  btnCancel->setAutoDefault(false);
  lay->addWidget(lblInfo);
  lay->addWidget(pgbProgress);
  auto *row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(btnCancel);
  row->addStretch();
  lay->addLayout(row);
  connect(btnCancel, &QPushButton::clicked, this, [this] { Terminated = true; });
}

static QWidget *MainWindow()
{
  for (QWidget *w : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow *>(w) && w->isVisible())
      return w;
  return nullptr;
}

void TfrmProgress::showEvent(QShowEvent *event)
{
  QDialog::showEvent(event);
  Terminated = false;
  pgbProgress->setValue(pgbProgress->minimum());
  lblInfo->clear();
  CenterOver(this, CenterOn ? CenterOn : MainWindow());
}

void TfrmProgress::keyPressEvent(QKeyEvent *event)
{
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    btnCancel->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

TfrmProgress &FrmProgress()
{
  static TfrmProgress *instance = nullptr;
  if (!instance) {
    instance = new TfrmProgress;
    // Widgets must go before the application object does, and post routines run during its
    // destruction. The exchange also nulls the pointer, so it never dangles.
    qAddPostRoutine([] { delete std::exchange(instance, nullptr); });
  }
  return *instance;
}
