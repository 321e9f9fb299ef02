// The stored form's small pieces shared by the effects and the set: the od namespace,
// the number and boolean texts, curve point lists. Internal to this folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Formats/Metadata/ODXMPMetaData.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od::effectstorage {

inline const std::string& ns() {
  static const std::string uri = kXMPNamespaceOrdalith;
  return uri;
}

/// "%ld" and "%f" (six decimals, a point whatever the locale).
std::string integerText(std::int64_t value);
std::string doubleText(double value);
inline const char* boolText(bool value) { return value ? "True" : "False"; }
/// "True" in any letter case.
bool isTrueText(const std::string& text);

/// The od key's value when present.
std::optional<std::int64_t> readInteger(const ODXMPMetaData& xmp, const char* key);
std::optional<double> readDouble(const ODXMPMetaData& xmp, const char* key);
/// Present and "True" in any letter case.
bool readTrue(const ODXMPMetaData& xmp, const char* key, const std::string& space = ns());

/// Sets the key to the text, or removes it when isDefault.
void setOrRemove(ODXMPMetaData& xmp, const char* key, const std::string& text, bool isDefault);

/// The "x, y" items of a point array, read until an index has none; none when an item
/// does not split at ", " into exactly two parts or there are more than maxPoints.
std::optional<std::vector<CGPoint>> readCurve(const ODXMPMetaData& xmp, const char* key, std::size_t maxPoints);
/// Removes the array, then appends each point as "%f, %f".
void writeCurve(ODXMPMetaData& xmp, const char* key, const std::vector<CGPoint>& points);
/// At least two points, every coordinate finite within 0 to 255, x ascending.
bool curveIsUsable(const std::vector<CGPoint>& points);

/// Points as a keyed archive keeps them: an array of point values.
std::vector<std::shared_ptr<const ArchivableObject>> archivedPoints(const std::vector<CGPoint>& points);
std::vector<CGPoint> pointsFromArchive(KeyedUnarchiver& coder, const std::string& key);

/// A 64-bit value limited to the int range.
int narrowed(std::int64_t value);

}  // namespace od::effectstorage
