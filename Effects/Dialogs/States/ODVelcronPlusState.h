// The rules of the Velcron dialog without a toolkit: the conversions between the controls'
// values and the correction record, the cut of the visible part for zoom and pan, the
// hit tests and mappings of the circular controls, the zoom slider and the colour-shift
// field, the eyedropper's 5 x 5 average, the 20-entry undo ring, and the preview
// computation on a copy of both records (so no preview mixes two states).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Effects/Velcron/Velcron.h"

namespace od {

// ---- Values between the controls and the pane-1 record -------------------------------

namespace velcronvalues {
/// Correction amount 0 to 200 (100 neutral) and back.
std::int16_t correctionField(std::int64_t c);
std::int64_t correctionValue(std::int16_t field);
/// Brightness 0 to 200 (100 neutral): the field is half of (100 - b), rounded down.
std::int16_t brightnessField(std::int64_t b);
std::int64_t brightnessValue(std::int16_t field);
/// Contrast 0 to 200.
std::int16_t contrastField(std::int64_t k);
std::int64_t contrastValue(std::int16_t field);
/// Colour temperature 0 to 200.
std::int16_t temperatureField(std::int64_t t);
std::int64_t temperatureValue(std::int16_t field);
}  // namespace velcronvalues

/// The pane-1 record as the controls edit it.
void setVelcronCorrection(VelcronParms& p, std::int64_t c);
void setVelcronBrightness(VelcronParms& p, std::int64_t b);
void setVelcronContrast(VelcronParms& p, std::int64_t k);
void setVelcronColorTemperature(VelcronParms& p, std::int64_t t);
void setVelcronTint(VelcronParms& p, double factor, double angle);

// ---- Zoom and pan --------------------------------------------------------------------

/// The part of a W x H image that a pw x ph preview shows at zoom z (0 whole image, 1 one
/// image pixel per preview pixel), with the pan offsets in image pixels.
struct VelcronCut {
  double x = 0, y = 0, w = 0, h = 0;
};
struct VelcronPan {
  double xoff = 0, yoff = 0, lastZoom = 0;
  /// Cuts the visible part: offsets scaled with the zoom so the view stays on the same
  /// spot, the cut held inside the image and the offsets stored back from it.
  VelcronCut cut(double W, double H, double pw, double ph, double z);
  /// A drag of (dx, dy) backing pixels (already in image direction) at zoom z.
  void drag(double dx, double dy, double z);
  /// A wheel step.
  void wheel(double deltaX, double deltaY, double z);
  void reset() { *this = VelcronPan{}; }
};

// ---- Circular controls ---------------------------------------------------------------

/// Geometry of the controls, in points.
inline constexpr double kVelcronTopRadius = 120, kVelcronLeftRadius = 61, kVelcronRightRadius = 54,
                        kVelcronSimpleRadius = 136, kVelcronShiftRadius = 115;

/// A pointer offset (dx, dy, y up) from a circle's centre: radius (clamped to 1 when
/// outside), angle 0 to 360 degrees, the unclamped radius and whether it is inside.
struct VelcronCircleHit {
  double radius = 0, angle = 0, currentRadius = 0;
  bool inside = true;
};
VelcronCircleHit velcronCircleHit(double dx, double dy, double circleRadius);

/// The arrow of the top control, 45 to 135 degrees, and the correction amount 200 to 0.
std::int64_t velcronArrowToCorrection(double arrow);
double velcronCorrectionToArrow(std::int64_t correction);
/// An angle mirrored into the upper half and held within the arrow's range.
double velcronArrowForAngle(double angle);

/// The top control's drag state and hit test: 0 nothing, 1 the field point, 3 the arrow.
struct VelcronTopControl {
  double radius = 0, angle = 0, redAngle = 90;
  double currentRadius = 0, currentAngle = 0;
  std::int64_t lastClick = 0;  // what the pressed mouse drags
  /// dx, dy in points from the hit-test centre (y up). Writes the field point or the arrow
  /// into the given results only for the answer that concerns them.
  int hitTest(double dx, double dy, bool mouseDown, double* outRadius, double* outAngle, double* outRedAngle);
};

/// Left control: brightness and contrast from its point, and the point from them.
struct VelcronBrightnessContrast {
  std::int64_t brightness = 100, contrast = 100;
};
VelcronBrightnessContrast velcronLeftValues(double radius, double angle);
/// The left control's point for brightness b and contrast k (angle -180 to 180).
void velcronLeftPoint(std::int64_t b, std::int64_t k, double* radius, double* angle);

/// Zoom slider: x in points to 0..1, and the knob's centre x for a value.
double velcronSliderValue(double x);
double velcronSliderKnobX(double value);

/// Colour-shift marker (radius 0 to 1, angle in degrees) to the field pixel.
struct VelcronFieldPixel {
  int column = 0, row = 0;
};
VelcronFieldPixel velcronFieldPixel(double radius, double angle);

/// Whether a pointer hovers a marker: inside, within 0.1 of its radius and either within
/// 10 degrees of its angle or near the centre.
bool velcronOverMarker(const VelcronCircleHit& hit, double markerRadius, double markerAngle);

// ---- Eyedropper ----------------------------------------------------------------------

/// The 5 x 5 average around (column, row) of a bitmap (8-bit XRGB, or 16-bit RGBA with
/// the high bytes used), edge pixels repeated where the block leaves it.
struct VelcronRGB {
  int r = 0, g = 0, b = 0;
};
VelcronRGB velcronAverage5x5(const std::uint8_t* pixels, std::int64_t bytesPerRow, std::int64_t width,
                             std::int64_t height, bool sixteenBit, std::int64_t column, std::int64_t row);
/// A colour corrected by both records (each copied: the callers' records are not written).
VelcronRGB velcronCorrectColor(const VelcronParms& first, const VelcronParms* second, VelcronRGB c);

// ---- Preview computation -------------------------------------------------------------

/// A copy of both records taken when a computation starts.
struct VelcronSnapshot {
  VelcronParms first{};
  VelcronParms second{};
  bool secondUsed = false;
};
std::unique_ptr<VelcronSnapshot> takeVelcronSnapshot(const VelcronParms& first, const VelcronParms* second,
                                                     bool secondUsed);
/// Corrects the rows in place with the snapshot's records (computed first), in bands on
/// the pool; layout as the engine's.
void applyVelcronSnapshot(VelcronSnapshot& snapshot, void* pixels, std::int64_t bytesPerRow, std::int64_t width,
                          std::int64_t height, int layout);

// ---- Undo ----------------------------------------------------------------------------

/// One undo entry: both records and the controls' positions.
struct VelcronUndo {
  VelcronParms parms{};
  VelcronParms parms2{};
  double temperatureAngle = 90, velcronAngle = 0, velcronRadius = 0, contrastBrightnessAngle = 0,
         contrastBrightnessRadius = 0, tintAngle = 0, tintRadius = 0, sccAngle = 0, sccRadius = 0;
  std::int64_t selectiveStatus = 0;
  std::int64_t activePane = 0;  // 1 while pane 2 shows
};

/// The dialog's history: 20 whole entries at most, the oldest lost beyond; a new change
/// drops the redo tail; the first undo keeps the current state as the redo target.
class VelcronUndoRing {
 public:
  static constexpr std::int64_t kCapacity = 20;
  VelcronUndoRing();
  void storeBeforeChange(const VelcronUndo& current);
  /// The entry to restore, or null when nothing can be undone.
  const VelcronUndo* undo(const VelcronUndo& current);
  const VelcronUndo* redo();
  bool undoAvailable() const { return pos_ > 0; }
  bool redoAvailable() const { return pos_ < count_; }
  std::int64_t count() const { return count_; }
  std::int64_t position() const { return pos_; }

 private:
  std::vector<std::unique_ptr<VelcronUndo>> entries_;
  std::int64_t count_ = 0, pos_ = 0;
};

}  // namespace od
