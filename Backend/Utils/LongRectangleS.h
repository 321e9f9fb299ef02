// The core's rectangle of its own records: four signed 32-bit coordinates.
#pragma once

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Left, top, right, bottom, in that order; right and bottom lie just outside.
struct LongRectangleS {
  SInt32 left;
  SInt32 top;
  SInt32 right;
  SInt32 bottom;
  friend bool operator==(const LongRectangleS&, const LongRectangleS&) = default;
};

}  // namespace od
