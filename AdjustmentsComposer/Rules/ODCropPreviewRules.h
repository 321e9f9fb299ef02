// The crop view's arithmetic and state without a toolkit: the maps between the image and
// the view (the zoom over the screen's scale, the straightening angle and a 2-point margin
// round the turned image), the hit test of the crop's knobs, the drags that draw, move
// and resize the crop or turn the image, the straighten line, the keys and the drawing
// geometry (the integral frame, the thirds grid, the knobs' places). The Qt view forwards
// its events here and draws what this answers.
#pragma once

#include <array>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODCropPreviewModel;

/// The composer's side of the crop view.
class ODImageAdjustmentCropPreviewViewDelegate {
 public:
  virtual ~ODImageAdjustmentCropPreviewViewDelegate() = default;
  /// After every drag step (tracking), at the end of a drag, after Escape and an arrow move.
  virtual void cropPreviewViewDidChangeCropRect(ODCropPreviewModel& view, CGRect cropRect, bool trackingInProgress) = 0;
  /// After every step of a Command-drag and when a straighten line is released.
  virtual void cropPreviewViewDidChangeAngle(ODCropPreviewModel& view, double angle) = 0;
  /// Return or Enter, or a double click inside the crop.
  virtual void applyCropFromCropPreviewView(ODCropPreviewModel& view) = 0;
  virtual void cropPreviewViewZoomInAtPoint(ODCropPreviewModel& view, CGPoint point) = 0;
  virtual void cropPreviewViewZoomOutAtPoint(ODCropPreviewModel& view, CGPoint point) = 0;
  virtual void cropPreviewViewZoomAtPoint(ODCropPreviewModel& view, CGPoint point, double factor) = 0;
};

/// The hit-test codes of the crop and its knobs.
enum ODCropKnob : int {
  kCropKnobOutside = 0,
  kCropKnobInside = 1,
  kCropKnobTopLeft = 2,
  kCropKnobTopRight = 3,
  kCropKnobBottomRight = 4,
  kCropKnobBottomLeft = 5,
  kCropKnobLeft = 6,
  kCropKnobRight = 7,
  kCropKnobTop = 8,
  kCropKnobBottom = 9,
};

/// The cursors the view shows; `keep` leaves the current one.
enum class ODCropCursor {
  keep,
  rotationAtRight,
  rotationAtTop,
  rotationAtLeft,
  rotationAtBottom,
  openHandExtended,
  resizeTopRight,
  resizeBottomRight,
  resizeLeftRightExtended,
  resizeTopBottomExtended,
  setupCrop,
  setupAngle,
  rotationClockwise,
  rotationCounterClockwise,
  move,
};

/// The keys the view acts on.
enum class ODCropKey { returnKey, enter, escape, up, down, left, right, other };

class ODCropPreviewModel {
 public:
  /// The knob boxes' side and the fixed margin round the image, in points.
  static constexpr double kKnobBox = 15;
  static constexpr double kMargin = 2;
  /// A frame of this size or less on either side shows no grid.
  static constexpr double kGridMinimum = 30;

  void setDelegate(ODImageAdjustmentCropPreviewViewDelegate* delegate) { delegate_ = delegate; }
  ODImageAdjustmentCropPreviewViewDelegate* delegate() const { return delegate_; }

  // ---- State the composer drives ----
  CGSize imageSize() const { return imageSize_; }
  bool hasImage() const { return imageSize_.width > 0 && imageSize_.height > 0; }
  /// A new image size (zero for none): the fitted crop is worked out again.
  void setImageSize(CGSize size);
  /// The crop as fractions of the image, origin bottom-left; empty for no crop.
  CGRect cropRect() const { return cropRect_; }
  /// Stores the crop and its fitted form; an equal crop does nothing. False when unchanged.
  bool setCropRect(CGRect rect);
  /// The crop fitted inside the turned image (fractions): what is drawn and stored.
  CGRect imageCropRect() const { return imageCropRect_; }
  bool setImageCropRect(CGRect rect);
  double angle() const { return angle_; }
  /// Degrees; the fitted crop follows. False when unchanged.
  bool setAngle(double degrees);
  double zoom() const { return zoom_; }
  bool setZoom(double zoom);
  double scaleFactor() const { return scaleFactor_; }
  void setScaleFactor(double factor) { scaleFactor_ = factor > 0 ? factor : 1; }
  /// (0, 0) is no fixed proportion.
  CGSize proportionSize() const { return proportionSize_; }
  void setProportionSize(CGSize size) { proportionSize_ = size; }
  int mode() const { return mode_; }
  bool rotateWithLine() const { return mode_ == 3; }
  /// Straighten mode on (the line cleared) or off.
  void togleRotateWithLineMode();
  bool trackRotation() const { return trackRotation_; }
  bool mouseTracking() const { return mouseTracking_; }
  CGPoint startRotationPoint() const { return startRotationPoint_; }
  CGPoint endRotationPoint() const { return endRotationPoint_; }
  /// The drag's state: where it began, its anchor (or the crop's origin for a move), the
  /// pointer's last direction of a Command-drag (radians) and the side constraints.
  CGPoint clickPoint() const { return clickPoint_; }
  CGPoint originPoint() const { return originPoint_; }
  double previousAngle() const { return previousAngle_; }
  bool constrainResizeX() const { return constrainResizeX_; }
  bool constrainResizeY() const { return constrainResizeY_; }
  bool hasLine() const {
    return startRotationPoint_.x != endRotationPoint_.x || startRotationPoint_.y != endRotationPoint_.y;
  }

  // ---- Maps ----
  /// View points per image pixel.
  double displayZoom() const { return zoom_ / scaleFactor_; }
  /// The turned, zoomed image's bounding box from the image origin.
  CGRect turnedImageBox() const;
  /// Works out originOffset; answers the view's frame size (the box floored, plus the
  /// margin on every side); zero without an image.
  CGSize layout();
  CGPoint originOffset() const { return originOffset_; }
  /// The view's size (for its centre); layout sets it, the view may set it too.
  CGSize boundsSize() const { return boundsSize_; }
  void setBoundsSize(CGSize size) { boundsSize_ = size; }
  CGPoint imagePointToViewPoint(CGPoint imagePoint) const;
  CGPoint imagePointFromViewPoint(CGPoint viewPoint) const;
  /// Fractions to view points: scaled, not turned, centred where the centre maps.
  CGRect imageRectToViewRect(CGRect fractions) const;
  CGRect imageRectFromViewRect(CGRect viewRect) const;
  CGRect viewCropRect() const { return imageRectToViewRect(imageCropRect_); }
  void setViewCropRect(CGRect viewRect) { setCropRect(imageRectFromViewRect(viewRect)); }
  /// The fit rule for the view's angle and image (fractions in, fractions out).
  CGRect verifyAdjustCrop(CGRect fractions, bool scaleOnly) const;

  // ---- Angles ----
  /// The straighten line's direction in degrees folded into -45..45.
  double rotationAngle() const;
  static double foldedAngle(double degrees);
  /// The point's direction from the view's centre, degrees to a tenth, 0 ≤ a < 360.
  double rotationAngleForCenterAndPoint(CGPoint viewPoint) const;

  // ---- Hit test and cursors ----
  static int hitTestPoint(CGPoint point, CGRect cropFrame);
  /// The cursor for the pointer there with the Command key up or down.
  ODCropCursor cursorForViewPoint(CGPoint point, bool commandKey) const;
  static ODCropCursor cursorForKnob(int knob);
  static ODCropCursor cursorForRotationForAngle(double degrees);

  // ---- Input ----
  /// Answers whether the view tracks the drag that follows.
  bool mouseDown(CGPoint point, bool commandKey, int clickCount);
  void mouseDragged(CGPoint point);
  void mouseUp(CGPoint point);
  /// True when the key goes on to the superclass.
  bool keyDown(ODCropKey key, bool shift);
  /// Moves the crop by 1 point (5 with Shift) in mode 0: 0 up, 1 down, 2 left, 3 right;
  /// false when there is no crop to move (the view then scrolls).
  bool executeMove(int direction, bool shiftPressed);
  /// The pointer mapped to image pixels, held within the image and mapped back.
  CGPoint checkAdjustViewPoint(CGPoint viewPoint) const;

  // ---- Drawing geometry ----
  /// Whether the outside of the crop is darkened and a frame drawn.
  bool showsCrop() const;
  /// The frame to draw: the view crop, or in straighten mode without a crop the largest
  /// crop the angle allows; made integral.
  CGRect cropFrameForDrawing() const;
  /// The stroked rectangle of a frame (one point in from the far edges).
  static CGRect strokeRect(CGRect frame) {
    return CGRectMake(frame.origin.x, frame.origin.y, frame.size.width - 1, frame.size.height - 1);
  }
  /// Whether the grid is drawn in the stroked rectangle: not in straighten mode, and only
  /// when it is wider and taller than 30 points.
  bool drawsGrid(CGRect stroke) const;
  /// The thirds lines, floored: x at 1/3 and 2/3 of the width, y likewise.
  static std::array<double, 4> gridLines(CGRect stroke);
  /// The sizes of the six knob images.
  struct KnobSizes {
    CGSize h, v, lt, lb, rb, rt;
  };
  static bool drawKnobsForFrameOfSize(CGSize size, const KnobSizes& knobs);
  /// Where the eight knob images go for the integral frame: bottom-left, top-left,
  /// top-right, bottom-right, top, bottom, left, right.
  static std::array<CGPoint, 8> knobOrigins(CGRect frame, const KnobSizes& knobs);

 private:
  CGPoint centre() const { return CGPointMake(boundsSize_.width / 2, boundsSize_.height / 2); }
  void refit() { imageCropRect_ = CGRectIsEmpty(cropRect_) ? CGRectZero : verifyAdjustCrop(cropRect_, false); }
  void clearLine() { startRotationPoint_ = endRotationPoint_ = CGPointMake(0, 0); }

  ODImageAdjustmentCropPreviewViewDelegate* delegate_ = nullptr;
  CGSize imageSize_ = CGSize{};
  CGRect cropRect_ = CGRectZero;
  CGRect imageCropRect_ = CGRectZero;
  CGSize proportionSize_ = CGSize{};
  double angle_ = 0;
  double zoom_ = 1;
  double scaleFactor_ = 1;
  CGPoint originOffset_ = CGPoint{};
  CGSize boundsSize_ = CGSize{};
  int mode_ = 0;
  CGPoint startRotationPoint_ = CGPoint{}, endRotationPoint_ = CGPoint{};
  bool trackRotation_ = false;
  double previousAngle_ = 0;
  bool mouseTracking_ = false;
  CGPoint clickPoint_ = CGPoint{};
  CGPoint originPoint_ = CGPoint{};
  CGPoint delta_ = CGPoint{};
  bool constrainResizeX_ = false, constrainResizeY_ = false;
};

}  // namespace od
