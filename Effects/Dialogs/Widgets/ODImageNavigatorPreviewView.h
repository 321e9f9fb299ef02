// The navigator: a whole image shown small with an inverted frame over the part a larger
// preview beside it shows (a cross when the frame is under 6 pixels either way). A click
// outside the frame centres it there, drags move it; each new rectangle goes to the
// delegate callback. The mapping is the toolkit-free navigator state's.
#pragma once

#include <functional>

#include "Effects/Dialogs/States/ODEffectPreviewState.h"
#include "Views/Kit/ODImagePreviewView.h"

namespace od {

class ODImageNavigatorPreviewView : public ODImagePreviewView {
  Q_OBJECT

 public:
  explicit ODImageNavigatorPreviewView(QWidget* parent = nullptr);

  CGRect visibleImageRect() const { return state_.visibleImageRect(); }
  void setVisibleImageRect(CGRect r);
  /// The full image's size, which lays the image out.
  void setOriginalImageSize(CGSize size);
  double imageWidth() const override { return originalSize_.width; }
  double imageHeight() const override { return originalSize_.height; }
  /// navigatorView:didChangeVisibleImageRect:
  std::function<void(CGRect)> didChangeVisibleImageRect;

  /// The mapping as it stands (image rectangle, backing scale, the full image's pixels,
  /// or the shown image's before a full size is set).
  ODImageNavigatorMapping mapping() const;
  CGPoint imagePointFromViewPoint(CGPoint viewPoint) const { return mapping().imagePointFromViewPoint(viewPoint); }
  CGRect visibleViewRect() const { return mapping().visibleViewRect(visibleImageRect()); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  CGPoint viewPoint(const QPointF& p) const { return {p.x(), height() - p.y()}; }
  ODImageNavigatorPreviewState state_;
  CGSize originalSize_{};
};

}  // namespace od
