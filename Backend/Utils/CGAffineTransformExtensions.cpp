#include "Backend/Utils/CGAffineTransformExtensions.h"

#include <cmath>
#include <numbers>

namespace od {
namespace {

struct Parts {
  double scale, angle, stretch, skew;
};

Parts decompose(const AffineTransform& t) {
  Parts p{};
  getTransformScale(t, &p.scale, &p.angle, &p.stretch, &p.skew);
  return p;
}

}  // namespace

void getTransformScale(const AffineTransform& t, double* scaleOut, double* angleOut, double* stretchOut,
                       double* skewOut) {
  double sc = std::sqrt(t.m21 * t.m21 + t.m22 * t.m22);
  double an = 0;
  if (!(t.m21 == 0 && t.m22 == 1)) {
    an = std::atan2(-t.m21, t.m22);
    if (an < 0) an += 2 * std::numbers::pi;
  }
  double c = std::cos(an), s = std::sin(an);
  double f = s * t.m11 - c * t.m12;
  double sk = f == 0 ? 0 : -f / (c * t.m11 + s * t.m12);
  double st = t.m11 / ((c - s * sk) * sc);
  if (scaleOut) *scaleOut = sc;
  if (angleOut) *angleOut = an;
  if (stretchOut) *stretchOut = st;
  if (skewOut) *skewOut = sk;
}

void setTransformScale(AffineTransform& t, double sc, double an, double st, double sk) {
  double c = std::cos(an), s = std::sin(an);
  t.m11 = sc * st * (c - s * sk);
  t.m12 = sc * st * (s + c * sk);
  t.m21 = -(s * sc);
  t.m22 = c * sc;
}

TransformPoint origin(const AffineTransform& t) { return {t.tX, t.tY}; }
void setOrigin(AffineTransform& t, TransformPoint p) {
  t.tX = p.x;
  t.tY = p.y;
}

double scale(const AffineTransform& t) { return decompose(t).scale; }
double angle(const AffineTransform& t) { return decompose(t).angle; }
double stretch(const AffineTransform& t) { return decompose(t).stretch; }
double skew(const AffineTransform& t) { return decompose(t).skew; }

void setScale(AffineTransform& t, double v) {
  Parts p = decompose(t);
  setTransformScale(t, v, p.angle, p.stretch, p.skew);
}
void setAngle(AffineTransform& t, double v) {
  Parts p = decompose(t);
  setTransformScale(t, p.scale, v, p.stretch, p.skew);
}
void setStretch(AffineTransform& t, double v) {
  Parts p = decompose(t);
  setTransformScale(t, p.scale, p.angle, v, p.skew);
}
void setSkew(AffineTransform& t, double v) {
  Parts p = decompose(t);
  setTransformScale(t, p.scale, p.angle, p.stretch, v);
}

}  // namespace od
