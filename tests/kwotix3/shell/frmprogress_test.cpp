#include "shell/ui/frmprogress.h"

#include "support/screenshot.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(FrmProgress, ShowingStartsAfreshAndCancelOnlyFlags)
{
  QMainWindow main;
  main.setGeometry(100, 80, 800, 600);
  main.show();
  {
    const TfrmProgress made;
    EXPECT_EQ(made.windowTitle(), u"Postęp zadania");
    EXPECT_TRUE(made.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(made.isModal());
  }
  // The run's one window keeps the caption its last task gave it (each task
  // gives its own), but no task leaves it modal.
  TfrmProgress &f = FrmProgress();
  EXPECT_EQ(&f, &FrmProgress());
  EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(f.isModal());

  f.show();
  f.setWindowTitle(QStringLiteral("Eksport dokumentów"));
  f.lblInfo->setText(QStringLiteral("Dokument 3 z 10"));
  f.pgbProgress->setMaximum(10);
  f.pgbProgress->setValue(3);
  QApplication::processEvents();
  kwtest::SaveScreenshot(&f, "frmprogress");
  // Centred over the main window.
  const QRect m = main.frameGeometry(), w = f.frameGeometry();
  EXPECT_LE(std::abs(m.center().x() - w.center().x()), 3);
  EXPECT_LE(std::abs(m.center().y() - w.center().y()), 3);

  // "Anuluj", by click or by Escape, only sets the flag.
  f.btnCancel->click();
  EXPECT_TRUE(f.Terminated);
  EXPECT_TRUE(f.isVisible());
  f.Terminated = false;
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&f, &esc);
  EXPECT_TRUE(f.Terminated);
  EXPECT_TRUE(f.isVisible());
  EXPECT_EQ(f.lblInfo->text(), u"Dokument 3 z 10");

  // The task closes it; the next task starts with everything reset.
  f.close();
  EXPECT_FALSE(f.isVisible());
  f.show();
  EXPECT_FALSE(f.Terminated);
  EXPECT_EQ(f.pgbProgress->value(), f.pgbProgress->minimum());
  EXPECT_TRUE(f.lblInfo->text().isEmpty());
  f.close();
}

} // namespace
