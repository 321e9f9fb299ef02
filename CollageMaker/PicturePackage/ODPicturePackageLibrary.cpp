/*
 * Collects page sizes and layouts from constants, a JSON resource and a folder of presets, and
 * writes and deletes those preset files. Parsing skips what it cannot use and keeps the rest, so
 * one bad entry or file does not lose the others. For presets, packagePresetsFolder gives the
 * folder, loadPackagePresets pairs each layout with its path, and that path with the same folder
 * string is what removePackagePresetFile expects. Failures come back as empty results or false.
 */
#include "CollageMaker/PicturePackage/ODPicturePackageLibrary.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "Backend/Utils/Files/PresetFiles.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/StringLists/StringLists.h"
#include "Platform/Foundation/JSONReader.h"
#include "Platform/Foundation/OrderedDictionary.h"

namespace od {

namespace {

constexpr const char* kPresetsSubfolder = "PicturePackagePresets";

}  // namespace

std::string packagePageSizeName(CGSize size, std::uint32_t unit) {
  char numbers[96];
  // One decimal is shown, so 8.27 reads "8.3", and two distinct sizes can share a name. An
  // enormous value is cut at the buffer's end, and a unit without a name leaves only the numbers.
  std::snprintf(numbers, sizeof numbers, "%0.1f x %0.1f ", size.width, size.height);
  return numbers + getMeasurementUnitName(SInt32(unit)).value_or(std::string());
}

std::vector<ODLayoutPageSize> predefinedPageSizeList() {
  // The order matters, since the tags 1 to 6 follow it.
  static constexpr CGSize kSizes[] = {{8, 10}, {8.5, 11}, {11, 14}, {10, 16}, {11, 17}, {14, 17}};
  std::vector<ODLayoutPageSize> sizes;
  for (const CGSize& s : kSizes) sizes.push_back({packagePageSizeName(s, kPackageUnitInch), s, kPackageUnitInch});
  return sizes;
}

std::vector<ODLayoutPageSize> packagePageSizesOf(const std::vector<ODPicturePackageLayoutPtr>& layouts,
                                                 const ODPicturePackageLayoutPtr& custom) {
  std::vector<ODLayoutPageSize> sizes;
  const auto add = [&](const ODPicturePackageLayout& layout) {
    ODLayoutPageSize size{std::string(), layout.pageSize(), layout.unitType()};
    // Duplicates are found by exact size and unit before a name is made, so sizes with the same
    // rounded name both stay.
    for (const ODLayoutPageSize& s : sizes)
      if (s.isEqualToPageSize(size)) return;
    size.name = packagePageSizeName(size.size, size.unitKind);
    sizes.push_back(std::move(size));
  };
  // Going first puts the custom size ahead of others with its unit and area after the stable sort:
  // a custom 14 x 11 stands before 11 x 14, both 154.
  if (custom) add(*custom);
  for (const ODPicturePackageLayoutPtr& layout : layouts)
    if (layout) add(*layout);
  // By unit, then the larger area after; equal areas keep their order (a stable sort:
  // the comparator answers "before" for neither).
  std::stable_sort(sizes.begin(), sizes.end(), [](const ODLayoutPageSize& a, const ODLayoutPageSize& b) {
    // Areas in different units cannot be compared as plain numbers, so the unit decides first.
    if (a.unitKind != b.unitKind) return a.unitKind < b.unitKind;
    return a.size.width * a.size.height < b.size.width * b.size.height;
  });
  return sizes;
}

// Descends from page size to layout name to rectangles. {"{8, 10}": [{"Half": ["{{0, 0}, {8,
// 5}}"]}]} gives one layout named "Half" on an 8 x 10 inch page with a single zone.
std::vector<ODPicturePackageLayoutPtr> packageLayoutsFromValue(const PropertyValue& value) {
  std::vector<ODPicturePackageLayoutPtr> layouts;
  const ODOrderedDictionary* top = value.asDictionary();
  if (!top) return layouts;
  for (std::size_t i = 0; i < top->count(); ++i) {
    const CGSize pageSize = packageSizeFromString(top->allKeys()[i]);
    const PropertyValue::Array* group = top->allValues()[i].asArray();
    // A page must have a size to show; a group under an unreadable key is no group.
    if (!group || !isPackageLengthPositive(pageSize.width) || !isPackageLengthPositive(pageSize.height)) continue;
    for (const PropertyValue& element : *group) {
      const ODOrderedDictionary* named = element.asDictionary();
      if (!named) continue;
      for (std::size_t j = 0; j < named->count(); ++j) {
        const PropertyValue::Array* rects = named->allValues()[j].asArray();
        if (!rects) continue;
        std::vector<ODPicturePackageZonePtr> zones;
        for (const PropertyValue& rect : *rects) {
          if (zones.size() >= ODPicturePackageLayout::kMaximumZones) break;
          if (const std::string* text = rect.asString())
            zones.push_back(ODPicturePackageZone::picturePackageZoneWithBounds(packageRectFromString(*text)));
        }
        // The layout is added even if none of its rectangles was text, so its zone list may be
        // empty.
        layouts.push_back(ODPicturePackageLayout::picturePackageLayoutWithName(named->allKeys()[j], pageSize,
                                                                               std::move(zones)));
      }
    }
  }
  return layouts;
}

std::vector<ODPicturePackageLayoutPtr> packageLayoutsFromJSON(const std::string& text) {
  const std::optional<PropertyValue> value = readJSON(text);
  return value ? packageLayoutsFromValue(*value) : std::vector<ODPicturePackageLayoutPtr>{};
}

// A failed first read is remembered too: the list stays empty until the process ends. The layouts
// are shared and can be modified through these pointers, so take a copy before editing one.
const std::vector<ODPicturePackageLayoutPtr>& defaultLayouts() {
  static std::once_flag once;
  static std::vector<ODPicturePackageLayoutPtr> layouts;
  std::call_once(once, [] {
    const std::string path = resourcesFilePath("PicturePackageLayouts.json");
    if (path.empty()) return;
    if (auto bytes = readPresetFile(path, kMaximumPackageLayoutFileBytes))
      layouts = packageLayoutsFromJSON(std::string(bytes->begin(), bytes->end()));
  });
  return layouts;
}

std::string packagePresetsFolder(bool create) {
  if (create) return presetsFolderPath(kPresetsSubfolder);
  // Without create, the path is derived from that of a placeholder file "x" by cutting the last
  // two characters, "/x".
  std::string file = presetFilePath(kPresetsSubfolder, "x");
  return file.empty() ? std::string() : file.substr(0, file.size() - 2);
}

std::vector<ODPicturePackagePreset> loadPackagePresets(const std::string& folder) {
  std::vector<ODPicturePackagePreset> presets;
  if (folder.empty()) return presets;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return presets;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;  // hidden files, "." and ".."
    names.emplace_back(entry->d_name);
    // The cap applies before sorting, so in a larger folder the directory's own order decides
    // which names are considered.
    if (names.size() >= 10000) break;
  }
  closedir(dir);
  // readdir promises no order. This sort compares bytes, so "B" comes before "a".
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    // readPresetFile takes regular files only; a folder or package is not descended into.
    const auto bytes = readPresetFile(path, kMaximumPackageLayoutFileBytes);
    if (!bytes) continue;
    if (ODPicturePackageLayoutPtr layout = ODPicturePackageLayout::layoutFromArchive(*bytes))
      presets.push_back({std::move(layout), path});
  }
  return presets;
}

// Separators go first, then leading dots: "../A/B" becomes ".._A_B" and then "___A_B". A leading
// dot would make the file hidden, and loadPackagePresets would pass over it.
std::string packagePresetFileName(const std::string& layoutName) {
  std::string name = layoutName;
  for (char& c : name)
    if (c == '/' || c == '\0') c = '_';
  std::size_t dots = 0;
  while (dots < name.size() && name[dots] == '.') ++dots;
  name.replace(0, dots, std::string(dots, '_'));
  if (name.empty()) name = "Preset";
  // 200 bytes stays below the 255 that common file systems allow for a name.
  if (name.size() > 200) name.resize(200);
  return name;
}

std::string savePackagePreset(const ODPicturePackageLayout& layout, const std::string& folder, std::string* error) {
  // An empty folder is how packagePresetsFolder reports failure, so its result can be passed in
  // unchecked.
  if (folder.empty()) {
    if (error) *error = "The presets folder cannot be made.";
    return {};
  }
  const std::vector<std::uint8_t> bytes = layout.archive();
  // A file that takes the unique name between the choice and the write is left alone:
  // the next free name is tried.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The unique name is chosen afresh on each attempt, because the previous choice may have been
    // taken since.
    const std::string path = makeUniqueFilePath(folder + "/" + packagePresetFileName(layout.name()));
    bool taken = false;
    if (writeNewPresetFileAtomically(path, bytes, error, &taken)) return path;
    // Only a taken name is worth another try; any other failure ends the save.
    if (!taken) return {};
  }
  return {};
}

bool removePackagePresetFile(const std::string& file, const std::string& folder) {
  if (file.empty() || folder.empty()) return false;
  const std::size_t slash = file.find_last_of('/');
  // The parent must equal the folder string exactly, so with folder "/p" the file "/p/a" qualifies
  // but "/p/sub/a" does not. A folder given with a trailing slash matches nothing.
  if (slash == std::string::npos || file.substr(0, slash) != folder) return false;
  const std::string name = file.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  struct stat st;
  // lstat looks at the entry itself, so a symbolic link is refused even when it points to a
  // regular file, and so is a directory.
  if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return unlink(file.c_str()) == 0;
}

}  // namespace od
