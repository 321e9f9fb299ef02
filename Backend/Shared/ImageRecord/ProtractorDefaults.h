// The protractor lines a new document starts with, from the current parameter record.
// Kept apart from the record headers: the parameter record brings its own point and
// file-reference types, which must not meet the Quartz ones in one translation unit.
#pragma once

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// The eight coordinates (four points, x then y); all 0 when no parameter record is
/// current (before the core start).
void readProtractorLineCoordinates(SInt32 coordinates[8]);

}  // namespace od
