// The zoom and pan of a zoomable image preview, without a toolkit: the fitted rectangle,
// the drawing rectangle at a zoom and pan position, the percent conversions and the zoom
// steps. Coordinates are the view's points with y upward; the device pixel ratio turns
// points into device pixels, in which 100 % means one image pixel per device pixel.
#pragma once

#include <array>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODImageZoomRules {
 public:
  /// The zoom steps in percent of the image's real size.
  static constexpr std::array<double, 23> kSteps{1,   5,   10,  15,  20,  25,  33,   50,   66,   75,   85,  100,
                                                 125, 150, 200, 300, 400, 500, 1000, 1500, 2400, 3200, 5000};

  CGRect bounds{};
  double imageWidth = 0, imageHeight = 0;
  double devicePixelRatio = 1;
  /// 1 is the image fitted into the bounds.
  double zoom = 1;
  double minZoom = 1;
  /// The pan position per axis in -0.5 ... 0.5 (0 centres the image).
  CGPoint location{0, 0};

  /// The image fitted into the bounds (its longer side filling them), centred.
  CGRect fittedImageRect() const;
  /// The rectangle the image is drawn into at the zoom and location, made integral.
  CGRect imageRect() const;
  /// How far the drawn image overflows the bounds per axis (negative: it does not).
  CGSize overflow() const;

  double zoomToPercents(double z) const;
  double percentsToZoom(double percent) const;
  unsigned zoomInPercent() const;
  /// The next step up or down from the current zoom, as a zoom.
  double higherZoomValue() const;
  double lowerZoomValue() const;
  /// The zoom that shows one image pixel per device pixel.
  double originalSizeZoom() const;

  void setLocation(CGPoint p);
  /// The location that puts the point of the view (inside the drawing rectangle r) still.
  static CGPoint locationInRect(CGPoint point, CGRect r);
  /// The location of a pointer in the view: (x / width - 0.5, y / height - 0.5).
  CGPoint locationFromPoint(CGPoint point) const;
  /// Steps up (true) or down, keeping the centre of the bounds still when it lies on the
  /// image; minZoom is not consulted. True when the zoom changed.
  bool stepZoom(bool up);
  /// A wheel turn (positive delta: up) around the pointer, never below minZoom.
  bool wheelZoom(double delta, CGPoint pointer);
  /// Pans by a hand drag of delta points, only along an axis that overflows.
  void dragBy(CGPoint delta, CGSize overflowAtPress);

 private:
  double fittedWidthInPixels() const;
  bool zoomTo(double target, CGPoint keepStill);
};

}  // namespace od
