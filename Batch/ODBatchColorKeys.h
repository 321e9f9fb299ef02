// Colour settings of the batch functions. The property dictionary, the batch files and
// the engine keep a colour as 6 bytes: an RGBColor of three unsigned 16-bit components
// red, green, blue, each little-endian. The settings views edit colour objects; the
// conversion between the two happens here, at the controller's key path, for every
// function that has a colour key.
#pragma once

#include <string>

#include "Batch/ODBatchController.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// The 6 bytes of a colour.
PropertyValue batchColorData(RGBColor colour);
/// A colour object's stored form: each calibrated RGB component times 65535, the
/// fraction cut off.
PropertyValue batchColorData(const ODColor& colour);
/// The RGBColor of stored colour data; black for a value that is not colour data or
/// holds fewer than 6 bytes.
RGBColor batchRGBColor(const PropertyValue* value);
/// A stored colour entry of a dictionary, as batchRGBColor.
RGBColor batchColorEntry(const ODOrderedDictionary& properties, const char* key);
/// The colour object of stored colour data: each component divided by 65535, alpha 1.
ODColorRef batchColorObject(const PropertyValue& value);
/// "#RRGGBB" of the components' upper 8 bits, in upper case.
std::string batchColorHex(RGBColor colour);

/// The colour object under a colour key path ("properties.color"): what a colour well
/// bound to it shows. Any key path whose value is no colour data answers black.
ODColorRef batchColorForKeyPath(const ODBatchController& controller, const std::string& keyPath);
/// Stores a colour object under a colour key path as its 6 bytes, through the
/// controller's own setter (so its announcements and couplings follow).
void setBatchColorForKeyPath(ODBatchController& controller, const ODColor& colour, const std::string& keyPath);

/// Appends the swatch "￭" drawn in the colour to a description.
void appendColorSwatch(ODBatchDescription& description, RGBColor colour);
/// Appends text drawn in the colour.
void appendColoredText(ODBatchDescription& description, const std::string& text, RGBColor colour);
/// Appends plain text.
void appendPlainText(ODBatchDescription& description, const std::string& text);

inline constexpr const char* kSwatchSymbol = "\uFFED";  // ￭
inline constexpr const char* kLeftArrow = "\u2190";     // ←
inline constexpr const char* kUpArrow = "\u2191";       // ↑
inline constexpr const char* kRightArrow = "\u2192";    // →
inline constexpr const char* kDownArrow = "\u2193";     // ↓

inline constexpr RGBColor kBatchWhite{65535, 65535, 65535};
inline constexpr RGBColor kBatchBlack{0, 0, 0};

}  // namespace od
