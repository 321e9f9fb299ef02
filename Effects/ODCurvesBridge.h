// The one way in and out of the three tone-curve stores (Effects/CurvesStore.h) for the
// curve views and dialogs and for the core's curve kernels: the four colour curves of the
// curves effect (0 master, 1 red or grey, 2 green, 3 blue), the single curve of the centre
// brightness correction and the brightness curve of brightness with curve. Points are
// (x, y) on the 0-255 scale; the integer stores keep them truncated to whole numbers.
// Curves files ("curve") are saved and loaded by path: kind 1 the single curve, 2 the
// brightness curve, any other the four colour curves.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODCurvesBridge {
 public:
  /// Points of curve 0 to 3 (0 for another curve).
  static SInt32 pointsCountOfCurve(int curve);
  static void setPointsCountOfCurve(SInt32 count, int curve);
  /// Point `index` of the curve: x from the high, y from the low 16 bits of the stored
  /// value; (0, 0) outside the curve.
  static CGPoint pointWithIndex(int index, int curve);
  static void setPointWithIndexOfCurveToValue(int index, int curve, CGPoint value);
  /// A whole curve read or written in one step (what editors and kernels use).
  static std::vector<CGPoint> pointsOfCurve(int curve);
  static void setPointsOfCurve(int curve, const std::vector<CGPoint>& points);
  /// Each of the four curves back to (0, 0), (255, 255).
  static void resetRGBCurves();

  static SInt32 pointsCountOfSingleCurve();
  static void setPointsCountOfSingleCurveToValue(SInt32 count);
  static CGPoint pointOfSingleCurveWithIndex(int index);
  static void setPointOfSingleCurveWithIndexToValue(int index, CGPoint value);
  static std::vector<CGPoint> singleCurvePoints();
  /// Replaces the single curve (at most 100 points are kept).
  static void setSingleCurve(const std::vector<CGPoint>& points);

  /// The 100 points of the brightness curve, read in place.
  static const CGPoint* brightnessCurve();
  /// Its first count points.
  static std::vector<CGPoint> brightnessCurvePointsList();
  static SInt32 pointsCountOfBrightnessCurve();
  static void setPointsCountOfBrightnessCurveToValue(SInt32 count);
  static CGPoint pointOfBrightnessCurveWithIndex(int index);
  static void setPointOfBrightnessCurveWithIndexToValue(int index, CGPoint value);

  /// Writes the curves of the kind to the file (nothing without a folder to write in);
  /// false when it could not be written.
  static bool saveCurvesToURL(const std::string& path, int kind);
  /// Reads a curves file into the store of the kind; nothing changes for a file that
  /// cannot be read or whose version is refused.
  static void loadCurvesFromURL(const std::string& path, int kind);
  /// Four curves as a four-curve file.
  static bool saveAllCurvesToURL(const std::vector<std::vector<CGPoint>>& curves, const std::string& path);
  /// Four curves from a file, identity lines for curves it lacks; nothing for a file that
  /// does not read. The stores stay as they are.
  static std::optional<std::vector<std::vector<CGPoint>>> allCurvesFromURL(const std::string& path);
};

/// The curve store's curves 1 to 3 applied to the context (applyCurvesToContext); a grey
/// context (8 or 16 bits per pixel) takes curve 1 alone.
void applyStoredCurvesToContext(CGContextRef context);
/// The centre brightness correction with the single curve (applyCenterBrightnessCurveToContext).
void applyCenterBrightnessCorrectionToContext(CGContextRef context);

}  // namespace od
