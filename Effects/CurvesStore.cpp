#include "Effects/CurvesStore.h"

namespace od {
namespace {

struct Curve {
  SInt32 pointCount;
  SInt32 points[kCurveMaxPoints];
};

// Main thread only, like the dialogs and the start that change it.
Curve gCurves[kCurveCount] = {};

bool validCurve(int curve) { return curve >= 0 && curve < kCurveCount; }
bool validPoint(int curve, int index) { return validCurve(curve) && index >= 0 && index < kCurveMaxPoints; }

}  // namespace

void resetCurvesToDefault() {
  for (Curve& c : gCurves) {
    c.pointCount = 2;
    c.points[0] = packCurvePoint(0, 0);
    c.points[1] = packCurvePoint(255, 255);
  }
}

SInt32 getCurvePointCount(int curve) { return validCurve(curve) ? gCurves[curve].pointCount : 0; }

void setCurvePointCount(int curve, SInt32 count) {
  if (validCurve(curve) && count >= 0 && count <= kCurveMaxPoints) gCurves[curve].pointCount = count;
}

SInt32 getCurvePoint(int curve, int index) { return validPoint(curve, index) ? gCurves[curve].points[index] : 0; }

void setCurvePoint(int curve, int index, SInt32 packedPoint) {
  if (validPoint(curve, index)) gCurves[curve].points[index] = packedPoint;
}

}  // namespace od
