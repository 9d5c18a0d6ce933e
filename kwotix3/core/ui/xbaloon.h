#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QWidget>

#include <memory>
#include <vector>

enum TPShape { sRoundRect, sRectangle };
enum TBaloonAlign { alRight, alLeft };
enum TTextAlign { taCenter, taLeft, taRight };

// The popup that draws one balloon: borderless, on top, no task-bar entry,
// and it never takes the focus.
class TBaloonWindow : public QWidget
{
public:
  TBaloonWindow(const QFont &font, const QColor &color, TBaloonAlign align, bool hideIfMouseMove,
                bool hideIfMouseClick);

  void Activate(QPoint Point, const QString &Text, TPShape Shape, TTextAlign TextAlign,
                QChar DivChar);
  void Deactivate();
  bool Showing() const { return FShowing; }

  // 15 x 21 tail pictures on yellow (the transparent colour).
  static QImage TailPicture(TBaloonAlign align);

  QImage Underground; // the composed picture
  TBaloonAlign Align;
  bool HideIfMouseMove, HideIfMouseClick;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

private:
  QColor FColor;
  bool FShowing = false;
};

// Shows short texts (lines separated by DivisionChar) in a balloon whose
// tail points at a screen position.
class TXBaloon : public QObject
{
public:
  explicit TXBaloon(QObject *parent = nullptr);
  ~TXBaloon() override;

  TBaloonAlign Align = alRight;
  QColor Color;
  QFont Font;
  QChar DivisionChar = QLatin1Char('@');
  bool HideIfMouseMove = true;
  bool HideIfMouseClick = false;
  TPShape Shape = sRoundRect;
  TTextAlign TextAlign = taCenter;

  void Show(const QString &Text); // at the mouse cursor
  void ShowAt(QPoint Point, const QString &Text);
  void Hide();
  bool IsShowing() const;
  int GetX() const;
  int GetY() const;
  TBaloonWindow *Baloon() const { return FBaloon; }

private:
  TBaloonWindow *FBaloon = nullptr;
  // Hidden windows stay until the component goes.
  std::vector<std::unique_ptr<TBaloonWindow>> FWindows;
  int LastX = -1, LastY = -1;
};
