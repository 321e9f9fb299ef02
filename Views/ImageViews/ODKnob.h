// The knob numbers shared by every handle of the canvas and the three handle pictures.
// "Top" is the larger y (the view is not flipped).
#pragma once

#include <cstdint>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

enum ODKnob : std::int32_t {
  kODKnobNone = 0,
  kODKnobTopLeft = 1,
  kODKnobTopEdge = 2,
  kODKnobTopMiddle = 3,
  kODKnobTopRight = 4,
  kODKnobLeftEdge = 5,
  kODKnobLeftMiddle = 6,
  kODKnobRightEdge = 7,
  kODKnobRightMiddle = 8,
  kODKnobBottomLeft = 9,
  kODKnobBottomEdge = 10,
  kODKnobBottomMiddle = 11,
  kODKnobBottomRight = 12,
  kODKnobRotation = 13,
};

/// The pictures "Knob", "FilterPoint" and "Marker" of the interface's images, loaded once
/// per process on first use and kept; null when the file is missing. Their pixel size is
/// their size in view points.
CGImageRef knobImage();
CGImageRef filterPointImage();
CGImageRef pinImage();

}  // namespace od
