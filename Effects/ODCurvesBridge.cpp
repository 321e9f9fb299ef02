#include "Effects/ODCurvesBridge.h"

#include <algorithm>
#include <mutex>

#include "Backend/Shared/ImageOps/ToneCurves.h"
#include "Effects/CurvesStore.h"

namespace od {

namespace {

std::mutex singleCurveLock;
std::vector<CGPoint>& singleCurve() {
  static std::vector<CGPoint> points;
  return points;
}

CGPoint unpackPoint(SInt32 packed) {
  return CGPoint{CGFloat(SInt16(UInt32(packed) >> 16)), CGFloat(SInt16(UInt32(packed) & 0xFFFF))};
}

std::vector<CGPoint> storedCurve(int curve) {
  std::vector<CGPoint> points;
  const SInt32 count = ODCurvesBridge::pointsCountOfCurve(curve);
  for (SInt32 i = 0; i < count; ++i) points.push_back(ODCurvesBridge::pointWithIndex(i, curve));
  return points;
}

}  // namespace

SInt32 ODCurvesBridge::pointsCountOfCurve(int curve) { return getCurvePointCount(curve); }

CGPoint ODCurvesBridge::pointWithIndex(int index, int curve) {
  if (index < 0 || index >= getCurvePointCount(curve)) return CGPoint{0, 0};
  return unpackPoint(getCurvePoint(curve, index));
}

SInt32 ODCurvesBridge::pointsCountOfSingleCurve() {
  std::lock_guard lock(singleCurveLock);
  return SInt32(singleCurve().size());
}

CGPoint ODCurvesBridge::pointOfSingleCurveWithIndex(int index) {
  std::lock_guard lock(singleCurveLock);
  const std::vector<CGPoint>& points = singleCurve();
  return index >= 0 && std::size_t(index) < points.size() ? points[std::size_t(index)] : CGPoint{0, 0};
}

void ODCurvesBridge::setSingleCurve(const std::vector<CGPoint>& points) {
  std::lock_guard lock(singleCurveLock);
  singleCurve().assign(points.begin(), points.begin() + std::ptrdiff_t(std::min<std::size_t>(points.size(), kCurveMaxPoints)));
}

void applyStoredCurvesToContext(CGContextRef context) {
  applyCurvesToContext(context, storedCurve(1), storedCurve(2), storedCurve(3));
}

void applyCenterBrightnessCorrectionToContext(CGContextRef context) {
  std::vector<CGPoint> curve;
  const SInt32 count = ODCurvesBridge::pointsCountOfSingleCurve();
  for (SInt32 i = 0; i < count; ++i) curve.push_back(ODCurvesBridge::pointOfSingleCurveWithIndex(i));
  applyCenterBrightnessCurveToContext(context, curve);
}

}  // namespace od
