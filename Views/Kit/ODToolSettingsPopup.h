// The tool-settings pop-ups: a small balloon that opens beside a toolbox button (or
// another control) with the settings of one tool, its arrow pointing at the middle of the
// control. It grows and fades in out of the arrow, and closes when it loses the focus, on
// Return or Escape (also while one of its fields is being edited), on a click beside the
// balloon, or when another pop-up opens: at most one is open at a time.
//
// ODToolSettingsPopup is the controller (concrete pop-ups derive from it and lay their
// controls out in contentView()); ODPopupPanel is its frameless, translucent pop-up window
// (a Qt::Popup, so the window system places it relative to its opener on Wayland too and
// closes it on a click outside); ODBaloonView paints the balloon with its arrow inside a
// 9-point margin and closes the pop-up on a click in that margin.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODToolSettingsPopup;

/// Where a pop-up of the size stands beside the rectangle r (screen coordinates, y
/// upward): its origin and the arrow's side (anchorX 1: the arrow on the balloon's right
/// edge, 0: on its left). d is the balloon margin.
struct ODPopupPlacement {
  CGPoint origin;
  double anchorX;
};
ODPopupPlacement popupPlacementNearRect(CGRect r, bool atLeft, CGSize windowSize, double arrowProportion, double d,
                                        CGRect visibleFrame);

class ODBaloonView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMargin = 9;
  explicit ODBaloonView(QWidget* parent = nullptr);
  /// The frame inset by the margin, in the view's coordinates (y downward).
  QRect activeArea() const { return rect().adjusted(kMargin, kMargin, -kMargin, -kMargin); }
  /// The arrow's side and height (fractions as the anchor point gives them, y upward).
  void setAnchor(double x, double y);
  double anchorX() const { return anchorX_; }
  double anchorY() const { return anchorY_; }
  /// Whether all eleven balloon pictures are there; without them the balloon is a plain
  /// rectangle without arrow.
  static bool imagesComplete();

 signals:
  void marginClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  double anchorX_ = 0, anchorY_ = 2.0 / 3.0;
};

class ODPopupPanel : public QWidget {
  Q_OBJECT

 public:
  explicit ODPopupPanel(ODToolSettingsPopup* owner);
  ODBaloonView* baloonView() const { return baloon_; }
  /// The controller is going: the window, deleted later, no longer reports to it.
  void releaseOwner() { owner_ = nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void childEvent(QChildEvent* event) override;

 private:
  ODToolSettingsPopup* owner_;
  ODBaloonView* baloon_;
};

class ODToolSettingsPopup {
 public:
  virtual ~ODToolSettingsPopup();

  /// A new pop-up of class T, made the current one (an open one is hidden first).
  template <class T, class... Args>
  static T* createInstance(Args&&... args) {
    if (ODToolSettingsPopup* open = currentToolSettingsPopup()) open->hide();
    auto popup = std::unique_ptr<T>(new T(std::forward<Args>(args)...));
    T* raw = popup.get();
    setCurrent(std::move(popup));
    return raw;
  }
  /// The open pop-up; none while one is being hidden.
  static ODToolSettingsPopup* currentToolSettingsPopup();

  /// The arrow tip's height above the balloon's bottom edge as a fraction of its height.
  virtual double arrowProportion() const { return 2.0 / 3.0; }
  /// Shows the pop-up beside the rectangle (screen coordinates, y upward): on its left
  /// with atLeft, else on its right, flipped to the other side once when the balloon would
  /// leave the main screen.
  void showNearRect(CGRect r, bool atLeft);
  /// Closes the current pop-up, whichever one receives it.
  void hide();

  ODPopupPanel* window() const { return panel_; }
  /// Where the controls go: the balloon's inside (its size sets the window's).
  QWidget* contentView() const { return content_; }
  /// Fits the window around the content view with the margin on every side.
  void fitToContent();

 protected:
  ODToolSettingsPopup();

 private:
  static void setCurrent(std::unique_ptr<ODToolSettingsPopup> popup);
  friend class ODPopupPanel;

  QPointer<ODPopupPanel> panel_;
  QPointer<QWidget> content_;
};

}  // namespace od
