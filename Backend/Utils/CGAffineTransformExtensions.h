// Decomposition of an affine transform into scale, angle, stretch and skew, as the
// collage and image views edit them, and the rebuilding of the matrix from them.
#pragma once

namespace od {

/// A 2-D affine transform: x' = m11 x + m21 y + tX, y' = m12 x + m22 y + tY.
struct AffineTransform {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, tX = 0, tY = 0;
};

struct TransformPoint {
  double x = 0, y = 0;
};

/// Decomposes the matrix; angle lies in [0, 2 pi).
void getTransformScale(const AffineTransform& t, double* scale, double* angle, double* stretch, double* skew);
/// Rebuilds m11, m12, m21, m22 from the four values; tX and tY stay.
void setTransformScale(AffineTransform& t, double scale, double angle, double stretch, double skew);

TransformPoint origin(const AffineTransform& t);
void setOrigin(AffineTransform& t, TransformPoint p);

double scale(const AffineTransform& t);
double angle(const AffineTransform& t);
double stretch(const AffineTransform& t);
double skew(const AffineTransform& t);
void setScale(AffineTransform& t, double v);
void setAngle(AffineTransform& t, double v);
void setStretch(AffineTransform& t, double v);
void setSkew(AffineTransform& t, double v);

}  // namespace od
