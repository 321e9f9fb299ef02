// The image shown alone on a black screen: a frameless window covering one screen,
// whose view draws the picture as large as it fits, centred. The view takes no
// navigation: any key or mouse button asks its delegate to end the full screen.
// Linux has no display capture, so the window is simply shown full screen on the
// chosen screen. Main thread only.
#pragma once

#include <QWidget>
#include <memory>

#include "Platform/Quartz/CoreGraphics.h"

class QScreen;

namespace od {

class ODFullScreenView;

class ODFullScreenViewDelegate {
 public:
  virtual ~ODFullScreenViewDelegate() = default;
  /// Whether the delegate ends the full screen; clicks and keys do nothing otherwise.
  virtual bool respondsToEndFullScreenMode() const { return false; }
  virtual void endFullScreenMode(ODFullScreenView*) {}
};

/// Fills the bounds with black and draws the image fitted and centred into them with
/// high interpolation, clipped to the image's rectangle, in bands when it is large.
void drawFullScreenImage(CGContextRef context, CGRect bounds, CGImageRef image);

class ODFullScreenView : public QWidget {
  Q_OBJECT

 public:
  explicit ODFullScreenView(QWidget* parent = nullptr);
  ~ODFullScreenView() override;

  CGImageRef image() const { return image_; }
  /// Retains the new image and releases the old one.
  void setImage(CGImageRef image);
  std::shared_ptr<ODFullScreenViewDelegate> delegate() const { return delegate_.lock(); }
  /// Kept weakly; whether it ends the full screen is asked now, once.
  void setDelegate(const std::shared_ptr<ODFullScreenViewDelegate>& delegate);
  /// The fitted size and the centred rectangle in the view's bounds (y up).
  CGSize imageSize() const;
  CGRect imageRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void askToEnd();

  CGImageRef image_ = nullptr;
  std::weak_ptr<ODFullScreenViewDelegate> delegate_;
  bool delegateRespondsToEndFullScreenMode = false;
};

/// The frameless window over one screen; it takes the keyboard.
class ODFullScreenWindow : public QWidget {
  Q_OBJECT

 public:
  ODFullScreenWindow();
  ODFullScreenView* view() const { return view_; }
  /// Covers the screen and shows itself full screen there, the view focused.
  void showOnScreen(QScreen* screen);
  static bool canBecomeKeyWindow() { return true; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  ODFullScreenView* view_;
};

}  // namespace od
