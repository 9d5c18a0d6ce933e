#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// The program's one progress window, shown without blocking while a long
// task runs. The task sets the label and the bar after showing it, lets
// pending events run between its steps and stops once Terminated is set.
class TfrmProgress : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmProgress(QWidget *parent = nullptr);

  QLabel *lblInfo = nullptr;
  QProgressBar *pgbProgress = nullptr;
  QPushButton *btnCancel = nullptr;
  // Set by "Anuluj" (and Escape); cleared each time the window is shown.
  bool Terminated = false;

  // The window it is centred over; by default the program's main window.
  QWidget *CenterOn = nullptr;

protected:
  void showEvent(QShowEvent *event) override;
  // Escape presses "Anuluj": the window stays until its task closes it.
  void keyPressEvent(QKeyEvent *event) override;
};

// The one instance of the run, made on first use and freed with the
// application object.
TfrmProgress &FrmProgress();
