// Small controls of the adjustments look: a colour well seen only as a round swatch
// that opens the shared colour panel when clicked; a two-position switch drawn from the
// switch pictures; and an animated switch that slides through five pictures in about
// 0.3 s when clicked, its state changing only at the end.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QMetaObject>
#include <QPointer>
#include <QVariantAnimation>
#include <string>
#include <vector>

#include "Views/Kit/Drawn/ODDrawnButtons.h"

namespace od {

// ---- The colour well ----------------------------------------------------------------------

/// A round swatch: the colour filled inside a one-point black ring.
class ODColorWellButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ODColorWellButton(QWidget* parent = nullptr);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  /// The oval's rectangle: the bounds inset by half a point.
  QRectF ovalRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_ = Qt::white;
};

/// Shows only its swatch button, which covers it. Clicking the swatch binds the shared
/// colour panel to the well without unbinding other wells; the panel's colour changes
/// then set the well's colour until the panel closes.
class ODColorWell : public QWidget {
  Q_OBJECT
 public:
  explicit ODColorWell(QWidget* parent = nullptr);
  ~ODColorWell() override;
  ODColorWellButton* colorButton() const { return colorButton_; }
  /// Another swatch button (or none): the old one no longer opens the panel, the new
  /// one does.
  void setColorButton(ODColorWellButton* button);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  bool isActive() const { return static_cast<bool>(panelConnection_); }
  /// The swatch's action: shows the shared colour panel with the well's colour, bound to
  /// this well.
  void activateColorWell();
  void deactivate();
  QSize sizeHint() const override { return QSize(22, 22); }

 signals:
  /// The colour panel changed the well's colour.
  void colorChanged(const QColor& color);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointer<ODColorWellButton> colorButton_;
  QMetaObject::Connection buttonConnection_, panelConnection_, panelClosed_;
  QColor color_ = Qt::white;
};

// ---- The switches -------------------------------------------------------------------------

/// The check box of the adjustments look with the switch's on and off pictures: on
/// shows "switch_pos1"; off and mixed "switch_pos5", in every state.
class ODSwitchButtonCell : public ODCustomCheckboxCell {
 public:
  std::string boxImageName(const ODButtonState& state) const override;
  /// The picture at its own size, centred on the proposed frame's middle line at the left.
  QRectF boxRect(const QRectF& frame, const ODButtonState& state) const override;
};

/// Checkable, its cell ODSwitchButtonCell.
class ODSwitch : public ODDrawnButton {
 public:
  explicit ODSwitch(QWidget* parent = nullptr);
  QSize sizeHint() const override;
};

/// A checkable switch whose click runs an animation through the five switch pictures
/// (0.3 s, easing out): the state stays as it was while the pictures step toward the
/// other position, and turns at the end. Clicks during the animation are refused; a
/// press released outside changes nothing. Once clicked, the switch keeps showing the
/// last picture it showed until the next click.
class ODAnimatedSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ODAnimatedSwitch(QWidget* parent = nullptr);
  ~ODAnimatedSwitch() override;
  static const ODKitImage& imageForOnState() { return drawnImage("switch_pos1"); }
  static const ODKitImage& imageForOffState() { return drawnImage("switch_pos5"); }
  const ODKitImage& imageForCurrentState() const;
  /// "switch_pos1" … "switch_pos5", from on to off.
  static const std::vector<const ODKitImage*>& animationImages();
  /// The picture shown: the one kept since the last click, else the state's.
  const ODKitImage& currentImage() const;
  /// The running animation (null when idle); its current time may be set to step it.
  QVariantAnimation* animation() const { return animation_; }
  void performStateChangeAnimation();
  QSize sizeHint() const override { return QSize(30, 16); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void nextCheckState() override;

 private:
  void reachProgressMark(int mark);
  void animationDidEnd();

  const ODKitImage* currentImage_ = nullptr;
  QPointer<QVariantAnimation> animation_;
  int marksReached_ = 0;
};

}  // namespace od
