/*
 * Converts between the matrix and its four editing values. getTransformScale and setTransformScale
 * hold the arithmetic of the two directions. The single-value getters and setters go through
 * decompose, and a setter then rebuilds the matrix with one value exchanged, so a, b, c and d are
 * all recomputed while tx and ty stay.
 */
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
  // The rebuilt c and d are -sin and cos times the scale, so the length of that pair is the scale
  // and is never negative; a mirrored matrix gets a negative stretch instead.
  double sc = std::sqrt(t.c * t.c + t.d * t.d);
  double an = 0;
  if (!(t.c == 0 && t.d == 1)) {
    an = std::atan2(-t.c, t.d);
    // atan2 answers from -pi to pi: c = 1, d = 0 gives -pi/2, which becomes 3 pi/2.
    if (an < 0) an += 2 * std::numbers::pi;
  }
  double c = std::cos(an), s = std::sin(an);
  double f = s * t.a - c * t.b;
  // In terms of the four values f is -scale x stretch x skew and the divisor is scale x stretch.
  // With a = 2, b = 1, c = 0, d = 1, f is -1 and the skew 0.5. The test for 0 also avoids 0 / 0
  // when a and b are both 0.
  double sk = f == 0 ? 0 : -f / (c * t.a + s * t.b);
  double st = t.a / ((c - s * sk) * sc);
  if (scaleOut) *scaleOut = sc;
  if (angleOut) *angleOut = an;
  if (stretchOut) *stretchOut = st;
  if (skewOut) *skewOut = sk;
}

void setTransformScale(AffineTransform& t, double sc, double an, double st, double sk) {
  double c = std::cos(an), s = std::sin(an);
  t.a = sc * st * (c - s * sk);
  t.b = sc * st * (s + c * sk);
  t.c = -(s * sc);
  t.d = c * sc;
}

TransformPoint origin(const AffineTransform& t) { return {t.tx, t.ty}; }
void setOrigin(AffineTransform& t, TransformPoint p) {
  t.tx = p.x;
  t.ty = p.y;
}

double scale(const AffineTransform& t) { return decompose(t).scale; }
double angle(const AffineTransform& t) { return decompose(t).angle; }
double stretch(const AffineTransform& t) { return decompose(t).stretch; }
double skew(const AffineTransform& t) { return decompose(t).skew; }

// Stretch is relative to scale, so a and b grow along with c and d: a = 2, d = 1 set to scale 2
// gives a = 4, d = 2.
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
