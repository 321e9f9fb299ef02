// An image preview the user zooms and pans: + and - step through the zoom steps around
// the view's centre, 0 shows the real size (one image pixel per device pixel), = fits
// the image again, the wheel zooms around the pointer (never below the smallest zoom),
// a drag pans along an axis the image overflows, and Alt-click shows the real size at the
// clicked spot until the button goes up. The geometry is ODImageZoomRules'.
#pragma once

#include <QPointer>

#include "Browser/Views/ODImageZoomRules.h"
#include "Views/Kit/ODImagePreviewView.h"

namespace od {

class ODImageZoomPreviewView;

class ODImageZoomPreviewViewDelegate {
 public:
  virtual ~ODImageZoomPreviewViewDelegate() = default;
  virtual void imageZoomPreviewViewWillStartZooming(ODImageZoomPreviewView&) {}
  /// A temporary real-size view (Alt-click) ended.
  virtual void imageZoomPreviewViewDidFinishZooming(ODImageZoomPreviewView&) {}
};

class ODImageZoomPreviewView : public ODImagePreviewView {
  Q_OBJECT

 public:
  explicit ODImageZoomPreviewView(QWidget* parent = nullptr);

  double zoom() const { return zoom_; }
  void setZoom(double zoom);
  double minZoom() const { return minZoom_; }
  void setMinZoom(double zoom) { minZoom_ = zoom; }
  CGPoint location() const { return location_; }
  /// Clamped to -0.5 ... 0.5 per axis.
  void setLocation(CGPoint location);
  bool shouldDisplayZoomInPercent() const { return showPercent_; }
  void setShouldDisplayZoomInPercent(bool on);
  bool showsZoomCursor() const { return showsZoomCursor_; }
  void setShowsZoomCursor(bool on);
  bool requireAlternateKeyToZoom() const { return requireAlt_; }
  void setRequireAlternateKeyToZoom(bool on) { requireAlt_ = on; }
  void setDelegate(ODImageZoomPreviewViewDelegate* delegate) { delegate_ = delegate; }

  CGRect fittedImageRect() const { return rules().fittedImageRect(); }
  CGRect imageRect() const override;
  unsigned zoomInPercent() const { return rules().zoomInPercent(); }
  /// The zoom that shows one image pixel per device pixel.
  double originalSizeZoom() const { return rules().originalSizeZoom(); }
  QString stringRepresentationForZoom() const;

  void zoomIn();
  void zoomOut();
  void showImageFitToView() { setZoom(1); }
  void showImageWithOriginalSize();
  void activateView();
  /// The zoom keys (+, -, 0, =); whether the key was one of them.
  bool performKeyEquivalent(int key, Qt::KeyboardModifiers modifiers);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  ODImageZoomRules rules() const;
  void applyRules(const ODImageZoomRules& r);
  /// A point of the widget in the view's upward coordinates.
  CGPoint upward(QPointF p) const;
  void updateCursor();

  double zoom_ = 1;
  double minZoom_ = 1;
  CGPoint location_{0, 0};
  bool showPercent_ = false;
  bool showsZoomCursor_ = false;
  bool requireAlt_ = true;
  ODImageZoomPreviewViewDelegate* delegate_ = nullptr;
  // The press being tracked.
  bool pressed_ = false;
  bool altAtPress_ = false;
  CGSize overflowAtPress_{0, 0};
  CGPoint lastPointer_{0, 0};
};

}  // namespace od
