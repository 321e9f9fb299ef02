// The geometry of the effect dialogs' live preview without a toolkit: the navigator's
// mapping between view points and image pixels (backing pixels, top-left image origin,
// the frame clamped inside the image) and the preview square (122 points × the backing
// scale at zoom 1, centred, zoomed about its centre, following backing changes), with the
// before and after bitmaps cut from the source pixels (the after one with the effect's
// margin of real neighbours).
#pragma once

#include <functional>
#include <optional>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The navigator's mapping. The image of W × H pixels is laid out in `imageRect` (view
/// coordinates, origin bottom left); backingScale converts view points to backing pixels.
struct ODImageNavigatorMapping {
  CGRect imageRect{};
  double backingScale = 1;
  double W = 0, H = 0;

  CGPoint imagePointFromViewPoint(CGPoint viewPoint) const;
  /// The visible image rectangle (top-left origin) in backing coordinates.
  CGRect visibleViewRect(CGRect visibleImageRect) const;
  /// Held inside the image: never below 0, and one short of the far edge when it
  /// reaches it (a rectangle as wide or high as the image stays at 0).
  CGRect clampVisibleRect(CGRect visibleImageRect) const;
  /// Whether the frame of this view size is drawn as a cross.
  static bool drawsCross(CGRect viewRect) { return viewRect.size.width < 6 || viewRect.size.height < 6; }
};

/// The navigator's mouse: a click outside the frame centres it on the click; drags move
/// it by the pointer's image-pixel steps. Each new rectangle is told to `didChange`.
class ODImageNavigatorPreviewState {
 public:
  ODImageNavigatorMapping mapping;
  CGRect visibleImageRect() const { return visible_; }
  void setVisibleImageRect(CGRect r) { visible_ = r; }
  std::function<void(CGRect)> didChangeVisibleImageRect;

  bool mouseDown(CGPoint viewPoint);
  void mouseDragged(CGPoint viewPoint);
  void mouseUp() { tracking_ = false; }

 private:
  void move(CGRect r);
  CGRect visible_{};
  CGPoint last_{};
  bool tracking_ = false;
};

/// The preview square of an effect dialog.
class ODEffectPreviewGeometry {
 public:
  static constexpr double kPreviewSide = 122;

  /// Sets the square up for an image (or selection) of that size: side the smallest of
  /// width, height and 122 × scale, centred; zoom 1.
  void setUp(double imageWidth, double imageHeight, double backingScale);
  double imageWidth() const { return width_; }
  double imageHeight() const { return height_; }
  double zoom() const { return zoom_; }
  CGRect imageSourceRect() const { return source_; }
  CGRect imagePreviewRect() const { return preview_; }
  bool isSetUp() const { return setUp_; }

  /// A new zoom (not the current one, finite and above 0): the square resized about its
  /// centre and clamped; false when nothing changed.
  bool setZoom(double zoom);
  /// The navigator moved the frame.
  void setImageSourceRect(CGRect r) { source_ = r; }
  /// The window moved to a display of another scale: sizes follow new / old, the square
  /// moved back inside at the right and bottom; false without an old factor or when they
  /// agree.
  bool backingScaleChanged(double newScale, std::optional<double> oldScale);
  double backingScale() const { return scale_; }

  /// The rows of the source square in a bitmap of `bitmapHeight` rows (bottom-up),
  /// rounded outward, clipped to the image; grown by margin on every side for the after
  /// preview. `cut` receives what the clipping took off at the left and the bottom.
  CGRect sourceRegion(double bitmapHeight, double margin, CGPoint* cut = nullptr) const;

 private:
  double width_ = 0, height_ = 0, scale_ = 1, zoom_ = 1;
  CGRect source_{}, preview_{};
  bool setUp_ = false;
};

/// The preview switches of an effect dialog: the full-screen switch (stored in the
/// parameter record's "isFullScreenPreview", announced by "ODPreviewFullScreenFlagDidChange")
/// and the parameter-change step, over the subclass's hooks.
class ODEffectPreviewSwitches {
 public:
  static constexpr const char* kFlagDidChange = "ODPreviewFullScreenFlagDidChange";

  /// The document the notices carry as their object.
  const void* documentData = nullptr;
  std::function<bool()> canFullScreenPreview = [] { return true; };
  /// The subclass's notice of its values; asked with isFullScreenPreview's answer.
  std::function<void(bool isFullScreenPreview)> postFullScreenPreviewNotificationIfNeed;
  std::function<void()> reloadAfterPreview;

  /// NO when the dialog cannot preview full screen, else the stored flag.
  bool isFullScreenPreview() const;
  /// A new value is stored, the flag's notice posted, then the subclass's notice.
  void setIsFullScreenPreview(bool on);
  /// After every parameter change: the notice (when full screen is possible), then the
  /// after preview.
  void parametersDidChange();
  void postIfNeeded() const;
};

/// The navigator's picture: the context reduced once to fit a box of maxSide pixels
/// (never enlarged), each pixel the mean of the source pixels it covers, in a 32-bit
/// image. Null for an empty context.
CGImageRef newNavigatorImage(CGContextRef original, double maxSide);

/// The before preview: the square's pixels in a new 32-bit bitmap of the preview size.
/// Null when the square is empty or the copy fails.
CGContextRef newBeforePreview(CGContextRef original, const ODEffectPreviewGeometry& geometry);
/// The after preview: the square grown by margin, run through the effect, its centre in a
/// new 32-bit bitmap. Null (the effect not called) when no copy can be made.
CGContextRef newAfterPreview(CGContextRef original, const ODEffectPreviewGeometry& geometry, double margin,
                             const std::function<void(CGContextRef)>& effect);

}  // namespace od
