#pragma once

#include <QColor>
#include <QWidget>

// A panel filled with a gradient of a fixed number of single-colour bands.
class TGradientPanel : public QWidget
{
  Q_OBJECT
public:
  enum TDirection {
    TopToBottom,
    BottomToTop,
    LeftToRight,
    RightToLeft,
    EdgesToCenter,
    CenterToEdges,
    HCenterToEdges,
    EdgesToHCenter,
    VCenterToEdges,
    EdgesToVCenter,
    TopLeft,
    BottomLeft,
    TopRight,
    BottomRight,
    EllipticIn,
    EllipticOut
  };
  Q_ENUM(TDirection)

  explicit TGradientPanel(QWidget *parent = nullptr);

  QColor ColorFrom() const { return FColorFrom; }
  QColor ColorTo() const { return FColorTo; }
  int ColorCount() const { return FColorCount; }
  TDirection Direction() const { return FDirection; }
  // Each repaints at once, and only when the value changes.
  void SetColorFrom(const QColor &c);
  void SetColorTo(const QColor &c);
  void SetColorCount(int n); // 1 to 255
  void SetDirection(TDirection d);

  // The picture of the panel at a size.
  void Paint(QPainter &p, int W, int H) const;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QColor FColorFrom{0, 0, 255};
  QColor FColorTo{0, 0, 0};
  int FColorCount = 64;
  TDirection FDirection = TopToBottom;
};
