// A filter with its input values as a stored record (the image-filter batch function's
// "filter" property): the filter's name, its description and its inputs in order, each with
// its display name, whether it is relative to the picture's width or height, and its typed
// value ("number", "vector", "color", "transform"; images are bound when the filter runs).
// Reading a record checks it against the filter interface: a record of a filter we lack, an
// input of another kind than the filter's, or a number that is not finite is refused with
// the reason.
#pragma once

#include <string>
#include <vector>

#include "Platform/CoreImage/CIFilter.h"
#include "Platform/Foundation/PropertyValue.h"

namespace od {

/// The record of the filter's current values. With usePercentValues, position-like inputs
/// (positions, 3-D positions, rectangles, affine origins) are marked relative to the
/// picture's width and height.
PropertyValue filterRecordValue(const CIFilter& filter, bool usePercentValues);

/// The filter of a record with its stored values; null with *error set for a refused one.
CIFilterRef filterFromRecordValue(const PropertyValue& record, std::string* error);

/// The compound keys (see CIFilterKeyPaths.h) of a record's numbers that are relative to
/// the width and to the height: those of the inputs marked relative in the record.
struct RelativeFilterKeys {
  std::vector<std::string> width, height;
};
RelativeFilterKeys relativeKeysOfRecord(const CIFilter& filter, const PropertyValue& record);

/// Multiplies the numbers behind the compound keys by the factors (a relative value stored
/// as a percentage becomes pixels with factor size ÷ 100). Keys the filter lacks change
/// nothing.
void scaleRelativeFilterKeys(CIFilter& filter, const RelativeFilterKeys& keys, double widthFactor,
                             double heightFactor);

}  // namespace od
