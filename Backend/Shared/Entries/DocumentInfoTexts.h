// Short texts about an open document for the information palette, the catalogue
// columns and the metadata views: its colour depth, its size in the user's unit and its
// IPTC fields, and the decoding of stored text blocks.
#pragma once

#include <optional>
#include <string>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Foundation/PropertyValue.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct T_IPTCRecS;

/// The information palette's text for key 0-11 (name, size, resolution, depth, frames,
/// memory, method, file size, ratio, load time, comment, profile); empty for other keys
/// or missing data.
std::string buildDocInfoText(ODBContextManager* context, ODDocumentData* document, int key);
/// The catalogue text for key 0-17, IPTC field key - 100 for 100-117 and EXIF item
/// key - 199 for 200-299 (its name instead of its value with nameFlag).
std::string buildDocFullInfoText(ODBContextManager* context, ODDocumentData* document, int key, bool nameFlag);

/// The colour-depth description of the document (grey, alpha and CMYK forms), or none
/// for a depth without one.
std::optional<std::string> getDocColorDepthText(ODDocumentData* document);

/// Width and height in pixels written in the measurement unit of the user default
/// "measurementUnits" (1 pixel … 6 pica) followed by a blank and the unit's name.
void formatDocSizeInUnits(ODBContextManager* context, ODDocumentData* document, SInt64 width, SInt64 height,
                          std::string* out);

/// The bytes of a sized block as UTF-8, or as Mac OS Roman when they are not valid
/// UTF-8; the empty string for none.
std::string stringFromTextBlock(const char* block);
/// The object's number (doubleValue): a number by value, a string by the number it
/// begins with, 0 otherwise.
double getObjectDoubleValue(const PropertyValue& object);

/// The text of IPTC field key 0-17 of the record (lists joined with " + ", the date
/// with hyphens); the empty string without record or for other keys.
std::string getDocIPTCInfoText(int key, const T_IPTCRecS* record);

}  // namespace od
