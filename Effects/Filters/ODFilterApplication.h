// Applies a stored filter (the image-filter batch function's properties) to the pixels of a
// bitmap context: the filter is read and checked from its record, bound to the picture,
// its relative values scaled to the picture's size, and its output drawn back over the
// picture's own frame.
#pragma once

#include <string>

#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The properties hold "filter" (a record, see ODFilterRecords.h) or "filterName" (a new
/// filter of the catalogue's defaults in percent), and "keysUsePercentValues" (relative
/// values in percent when true or missing, else fractions). False, with the reason in
/// *error and the pixels untouched, for a refused record, a filter we lack or one that
/// gives no output.
bool applyImageFilterProperties(CGContextRef image, const ODOrderedDictionary& properties, std::string* error);

}  // namespace od
