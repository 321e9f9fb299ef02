// Where the picture package's layouts come from: the built-in layouts of the program's
// Resources (PicturePackageLayouts.json: page sizes in inches, each with layouts of zone
// rectangles), the six predefined page sizes, and the user's presets, one keyed archive
// per layout in the folder "PicturePackagePresets" of the user's Ordalith folder. A
// preset remembers the file it was read from or written to, and only that file is ever
// deleted for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CollageMaker/PicturePackage/ODPicturePackageLayout.h"
#include "Platform/Foundation/PropertyValue.h"

namespace od {

/// One page size offered in the window's lists: width and height in its unit.
struct ODLayoutPageSize {
  std::string name;
  CGSize size{};
  std::uint32_t unitKind = kPackageUnitInch;
  /// Exactly equal sizes in the same unit; the name does not count.
  bool isEqualToPageSize(const ODLayoutPageSize& other) const {
    return size.width == other.size.width && size.height == other.size.height && unitKind == other.unitKind;
  }
};

/// "%0.1f x %0.1f <unit name>".
std::string packagePageSizeName(CGSize size, std::uint32_t unit);
/// 8 x 10, 8.5 x 11, 11 x 14, 10 x 16, 11 x 17 and 14 x 17 inches, named (tags 1 to 6).
std::vector<ODLayoutPageSize> predefinedPageSizeList();
/// The distinct page sizes of the layouts (the custom layout's first when given), named,
/// ordered by unit, then by area (the larger after; equal areas in their order).
std::vector<ODLayoutPageSize> packagePageSizesOf(const std::vector<ODPicturePackageLayoutPtr>& layouts,
                                                 const ODPicturePackageLayoutPtr& custom);

/// The layouts of a layouts file's value (top level an object of page-size strings, each
/// an array of objects of layout names to arrays of rectangle strings); entries of any
/// other kind are skipped at every level.
std::vector<ODPicturePackageLayoutPtr> packageLayoutsFromValue(const PropertyValue& value);
/// packageLayoutsFromValue of JSON text; empty for text that is not JSON within bounds.
std::vector<ODPicturePackageLayoutPtr> packageLayoutsFromJSON(const std::string& text);
/// The built-in layouts, read once per process (none when the resource is missing or
/// malformed).
const std::vector<ODPicturePackageLayoutPtr>& defaultLayouts();

/// A preset with the file that holds it.
struct ODPicturePackagePreset {
  ODPicturePackageLayoutPtr layout;
  std::string file;
};
/// The presets folder's path; with create, made with its parents (empty when it
/// cannot be named or made).
std::string packagePresetsFolder(bool create);
/// Every top-level, non-hidden regular file of the folder that holds a usable layout, in
/// name order; others are skipped.
std::vector<ODPicturePackagePreset> loadPackagePresets(const std::string& folder);
/// A file name for a layout name: path separators and leading dots replaced, never empty.
std::string packagePresetFileName(const std::string& layoutName);
/// Writes the layout as a new preset file named after it (made unique); the file's path,
/// or empty with the reason in *error.
std::string savePackagePreset(const ODPicturePackageLayout& layout, const std::string& folder, std::string* error);
/// Deletes the preset's own file when it lies directly in the folder; false otherwise.
bool removePackagePresetFile(const std::string& file, const std::string& folder);

/// Largest preset or layouts file read.
inline constexpr std::size_t kMaximumPackageLayoutFileBytes = std::size_t(4) << 20;

}  // namespace od
