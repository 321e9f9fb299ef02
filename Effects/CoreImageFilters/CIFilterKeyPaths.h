// One number inside a filter's input, addressed by a key path "kind#inputKey": the kinds
// CIVectorX/Y/Z/W (positions and rectangles; a rectangle's Z is its width, W its height),
// CIVectorOffsetX/Y, CIVectorValueX…W (general vectors), NSAffineTransformOriginX/Y,
// Scale, Angle, Stretch and Skew (scale and stretch as decimal logarithms), NSNumber and
// CIColor (the whole input) and CIImage (nothing). A key path without "#" is the input
// key itself. Controls and stored batches use these paths to edit one number at a time.
#pragma once

#include <string>

#include "Platform/CoreImage/CIFilter.h"

namespace od {

// The formats the panels build key paths with ("%@" is the input key).
inline constexpr const char* kCIVectorXFormat = "CIVectorX#%@";
inline constexpr const char* kCIVectorYFormat = "CIVectorY#%@";
inline constexpr const char* kCIVectorZFormat = "CIVectorZ#%@";
inline constexpr const char* kCIVectorWFormat = "CIVectorW#%@";
inline constexpr const char* kCIVectorOffsetXFormat = "CIVectorOffsetX#%@";
inline constexpr const char* kCIVectorOffsetYFormat = "CIVectorOffsetY#%@";
inline constexpr const char* kCIVectorValueXFormat = "CIVectorValueX#%@";
inline constexpr const char* kCIVectorValueYFormat = "CIVectorValueY#%@";
inline constexpr const char* kCIVectorValueZFormat = "CIVectorValueZ#%@";
inline constexpr const char* kCIVectorValueWFormat = "CIVectorValueW#%@";
inline constexpr const char* kNSAffineTransformOriginXFormat = "NSAffineTransformOriginX#%@";
inline constexpr const char* kNSAffineTransformOriginYFormat = "NSAffineTransformOriginY#%@";
inline constexpr const char* kNSAffineTransformScaleFormat = "NSAffineTransformScale#%@";
inline constexpr const char* kNSAffineTransformAngleFormat = "NSAffineTransformAngle#%@";
inline constexpr const char* kNSAffineTransformStretchFormat = "NSAffineTransformStretch#%@";
inline constexpr const char* kNSAffineTransformSkewFormat = "NSAffineTransformSkew#%@";
inline constexpr const char* kNSNumberFormat = "NSNumber#%@";
inline constexpr const char* kCIColorFormat = "CIColor#%@";

/// The key path of a format for an input key ("%@" replaced).
std::string filterKeyPath(const char* format, const std::string& inputKey);
/// A compound key path's kind (before "#") and input key (after it, up to a further "#");
/// false for a path without "#".
bool splitFilterKeyPath(const std::string& keyPath, std::string* kind, std::string* inputKey);

/// The value the key path names: a number for the vector and transform kinds, the input's
/// own value for NSNumber and CIColor, nothing for CIImage; a path without "#" (or of an
/// unknown kind) reads the whole string as an input key.
CIValue valueForODKeyPath(const CIFilter& filter, const std::string& keyPath);
/// Writes through the key path, keeping the rest of the input: a number for the vector
/// and transform kinds, the input's own object for NSNumber and CIColor. CIImage and
/// unknown kinds write nothing; a path without "#" sets the input of that key.
void setValueForODKey(CIFilter& filter, const CIValue& value, const std::string& keyPath);

}  // namespace od
