/*
 * Checks the hint balloon: when it shows, how large it is, where it stands and what hides it.
 * TXBaloon holds the options and creates a TBaloonWindow on ShowAt, so options are set before that
 * call. Sizes are computed from the metrics of the balloon's own font, which keeps the checks
 * independent of the fonts installed. Mouse events are sent straight to the window, so no real
 * pointer is needed.
 */
#include "core/ui/xbaloon.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

TEST(Baloon, DefaultsAndNothingShownForAnEmptyText)
{
  TXBaloon b;
  EXPECT_EQ(b.Align, alRight);
  EXPECT_EQ(b.DivisionChar, QChar('@'));
  EXPECT_TRUE(b.HideIfMouseMove);
  EXPECT_FALSE(b.HideIfMouseClick);
  EXPECT_EQ(b.Shape, sRoundRect);
  EXPECT_EQ(b.TextAlign, taCenter);
  EXPECT_FALSE(b.IsShowing());
  EXPECT_EQ(b.GetX(), -1);
  EXPECT_EQ(b.GetY(), -1);
  // An empty text opens nothing, and the position reads -1 while no balloon shows.
  b.ShowAt({100, 200}, "");
  EXPECT_FALSE(b.IsShowing());
  b.ShowAt({100, 200}, "Jeden");
  EXPECT_TRUE(b.IsShowing());
  EXPECT_EQ(b.GetX(), 100);
  EXPECT_EQ(b.GetY(), 200);
  auto *shown = b.Baloon();
  b.ShowAt({5, 5}, ""); // keeps the balloon that shows
  EXPECT_EQ(b.Baloon(), shown);
  EXPECT_TRUE(b.IsShowing());
  b.Hide();
  EXPECT_FALSE(b.IsShowing());
  EXPECT_EQ(b.GetX(), -1);
}

TEST(Baloon, PictureSizeAndBoundsFollowTheLinesAndTheSide)
{
  TXBaloon b;
  b.HideIfMouseMove = false;
  b.Shape = sRectangle;
  b.TextAlign = taLeft;
  b.ShowAt({300, 300}, "Pierwsza linia@druga@ostatnia, najdłuższa linia");
  const QFontMetrics fm(b.Font);
  // The @ sign divides the text into three lines, so the height is three line heights and the
  // width follows the longest line.
  const int S = 3 * fm.height();
  const int M = fm.horizontalAdvance("ostatnia, najdłuższa linia");
  TBaloonWindow *w = b.Baloon();
  EXPECT_EQ(w->Underground.size(), QSize(M + 23, S + 20));
  // On the right side the left edge stands at the given x. The top is 285 - S - 2 and the height S
  // + 20, so the lower edge comes to 303, just past the given y.
  EXPECT_EQ(w->geometry(), QRect(300, 285 - S - 2, M + 23, S + 20));
  kwtest::SaveScreenshot(w, "baloon_right");
  // The body is the balloon's colour and its shadow black.
  EXPECT_EQ(w->Underground.pixelColor(12, S / 2), b.Color);
  // The picture is M + 23 wide, so M + 22 is its last column, where the shadow lies.
  EXPECT_EQ(w->Underground.pixelColor(M + 22, S / 2), QColor(Qt::black));

  b.Align = alLeft;
  b.Shape = sRoundRect;
  b.TextAlign = taCenter;
  b.ShowAt({300, 300}, "Jedna linia");
  EXPECT_NE(b.Baloon(), w); // a new window each time
  // The replaced window is hidden but must still exist at this point, as it is read after the
  // second ShowAt.
  EXPECT_FALSE(w->isVisible());
  const int W = fm.horizontalAdvance("Jedna linia") + 23;
  // On the left side the balloon ends at the given x, so its left edge is 300 - W.
  EXPECT_EQ(b.Baloon()->geometry(), QRect(300 - W, 285 - fm.height() - 2, W, fm.height() + 20));
  kwtest::SaveScreenshot(b.Baloon(), "baloon_left");
}

TEST(Baloon, TakesNoFocusAndAClickHidesItWhenAsked)
{
  QLineEdit edit;
  edit.show();
  edit.activateWindow();
  edit.setFocus();
  // Lets the edit box really get the focus before the balloon opens, or the later focus check
  // would prove nothing.
  QApplication::processEvents();
  TXBaloon b;
  b.HideIfMouseClick = true;
  b.HideIfMouseMove = false;
  b.ShowAt({50, 80}, "Podpowiedź@w dwóch liniach");
  QApplication::processEvents();
  TBaloonWindow *w = b.Baloon();
  EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(w->windowFlags() & Qt::WindowDoesNotAcceptFocus);
  EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
  EXPECT_NE(QApplication::activeWindow(), w);
  EXPECT_TRUE(edit.hasFocus());
  QMouseEvent move1(QEvent::MouseMove, QPointF(20, 5), QPointF(70, 40), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &move1);
  EXPECT_TRUE(b.IsShowing()); // moves do not hide this one
  // Only a press of the left button hides the balloon; the right one leaves it.
  QMouseEvent right(QEvent::MouseButtonPress, QPointF(20, 5), QPointF(70, 40), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(w, &right);
  EXPECT_TRUE(b.IsShowing());
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(20, 5), QPointF(70, 40), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &click);
  EXPECT_FALSE(b.IsShowing());

  TXBaloon m; // the default hides on a mouse move
  m.ShowAt({50, 80}, "Ruch");
  QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), QPointF(53, 68), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(m.Baloon(), &move);
  EXPECT_FALSE(m.IsShowing());
}

} // namespace
