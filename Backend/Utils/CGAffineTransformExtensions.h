// Decomposition of an affine transform into scale, angle, stretch and skew, as the
// collage and image views edit them, and the rebuilding of the matrix from them.
#pragma once

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The Quartz transform: x' = a x + c y + tx, y' = b x + d y + ty.
using AffineTransform = CGAffineTransform;
using TransformPoint = CGPoint;

/// Decomposes the matrix; angle lies in [0, 2 pi).
void getTransformScale(const AffineTransform& t, double* scale, double* angle, double* stretch, double* skew);
/// Rebuilds a, b, c, d from the four values; tx and ty stay.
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
