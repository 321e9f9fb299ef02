/*
 * Supplies the decisions behind the export and crop dialogs: sizes and ratios, the paired source
 * and destination lists, the folders to make, the position in the walk and the closing message of
 * a job. Sizes and ratios live in the shared parameter record, which the prepare and store
 * functions read and write. The crop lists are built in one pass, with a source and its
 * destination at the same index, while ODCropSequence steps by index and count alone. The
 * remaining functions work from their arguments, the file system and the localized strings.
 */
#include "Browser/FileCommands/ODExportDialogRules.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/StringLists/Localization.h"

namespace od {

namespace fs = std::filesystem;

namespace {

// Null without a backend context; the callers then return built-in values or skip the store.
T_ParameterRec* exportRecord() {
  ODBContextManager* context = ODBContextManager::sharedInstance();
  return context ? context->paramPtr() : nullptr;
}

/// The preset ratios by tag, shorter side first.
constexpr std::pair<long, long> kCropPresets[] = {{5, 7}, {4, 6}, {3, 5}, {2, 3}, {2, 2}};

constexpr std::size_t kCropListLimit = 9999;

bool isVisibleName(const fs::path& path) {
  const std::string name = path.filename().string();
  return !name.empty() && name.front() != '.';
}

}  // namespace

// ---- Picture frame -----------------------------------------------------------------------

long clampedPictureFrameSide(long side) { return std::clamp(side, kPictureFrameMinSide, kPictureFrameMaxSide); }

ODPictureFrameSettings preparedPictureFrameSettings() {
  ODPictureFrameSettings settings;
  T_ParameterRec* record = exportRecord();
  if (!record) return settings;
  // Zero counts as not set yet. Other values pass unchanged, since the clamp is applied on
  // storing.
  if (record->pictureFrameWidth == 0) record->pictureFrameWidth = 800;
  if (record->pictureFrameHeight == 0) record->pictureFrameHeight = 600;
  settings.width = long(record->pictureFrameWidth);
  settings.height = long(record->pictureFrameHeight);
  settings.scaling = long(record->pictureFrameCropping);
  return settings;
}

void storePictureFrameSettings(const ODPictureFrameSettings& settings) {
  T_ParameterRec* record = exportRecord();
  if (!record) return;
  record->pictureFrameWidth = clampedPictureFrameSide(settings.width);
  record->pictureFrameHeight = clampedPictureFrameSide(settings.height);
  record->pictureFrameCropping = settings.scaling;
}

// ---- Photo-service crop: ratios ----------------------------------------------------------

long clampedCropSide(long side) { return std::clamp(side, kCropSideMin, kCropSideMax); }

int aspectRatioTagFromCrop(long shorter, long longer) {
  // The pair must match as given: (4, 6) gives tag 2, but (6, 4) and the unreduced (10, 14) give
  // 0.
  for (int i = 0; i < int(std::size(kCropPresets)); ++i)
    if (kCropPresets[i].first == shorter && kCropPresets[i].second == longer) return i + 1;
  return 0;
}

long cropAFromAspectRatioTag(int tag) {
  // Tags start at 1 and the table at 0; the check keeps tag 0, a custom pair, from reading before
  // the table.
  return tag >= 1 && tag <= int(std::size(kCropPresets)) ? kCropPresets[tag - 1].first : 0;
}

long cropBFromAspectRatioTag(int tag) {
  return tag >= 1 && tag <= int(std::size(kCropPresets)) ? kCropPresets[tag - 1].second : 0;
}

std::pair<long, long> longerSideFirst(long a, long b) { return {std::max(a, b), std::min(a, b)}; }

std::string customRatioTitle(long a, long b) { return std::to_string(a) + " x " + std::to_string(b); }

CGSize cropProportionSize(long longer, long shorter, double imageWidth, double imageHeight) {
  // A square picture counts as upright: 6 and 4 give a rectangle 4 wide and 6 high.
  return imageWidth > imageHeight ? CGSize{double(longer), double(shorter)} : CGSize{double(shorter), double(longer)};
}

std::pair<long, long> storedCropRatio() {
  const T_ParameterRec* record = exportRecord();
  if (!record) return {6, 4};
  return {clampedCropSide(long(record->cropA)), clampedCropSide(long(record->cropB))};
}

void storeCropRatio(long a, long b) {
  if (T_ParameterRec* record = exportRecord()) {
    record->cropA = clampedCropSide(a);
    record->cropB = clampedCropSide(b);
  }
}

// ---- Photo-service crop: what is cropped where ---------------------------------------------

std::string cropDestinationFolder(long folderKind, const std::string& chosenFolder, const std::string& shownFolder) {
  if (folderKind == 1 && !chosenFolder.empty()) return chosenFolder;
  return (fs::path(shownFolder) / "Cropped Images").string();
}

ODCropLists cropPhotoServiceLists(const std::vector<ODCropSelectionItem>& selection, const std::string& destinationFolder,
                                  bool includeSubfolders) {
  ODCropLists lists;
  const fs::path destination(destinationFolder);
  for (const ODCropSelectionItem& item : selection) {
    const fs::path source(item.path);
    if (item.isFile) {
      lists.sources.push_back(item.path);
      lists.destinations.push_back((destination / source.filename()).string());
    } else if (item.isFolder && includeSubfolders) {
      std::error_code ec;
      const fs::path base = destination / source.filename();
      // Hidden folders are not entered: what they hold is not visible either.
      for (fs::recursive_directory_iterator it(source, fs::directory_options::skip_permission_denied, ec), end;
           !ec && it != end; it.increment(ec)) {
        if (!isVisibleName(it->path())) {
          // Skipping the entry alone would still descend into a hidden folder, so the recursion is
          // cut as well.
          if (it->is_directory(ec)) it.disable_recursion_pending();
          continue;
        }
        std::error_code kind;
        if (!it->is_regular_file(kind) || it->is_directory(kind)) continue;
        lists.sources.push_back(it->path().string());
        // For the folder /p/Trip and the destination /out, /p/Trip/day1/a.jpg goes to
        // /out/Trip/day1/a.jpg, so equal names in different subfolders stay apart.
        lists.destinations.push_back((base / it->path().lexically_relative(source)).string());
      }
    } else {
      continue;
    }
    if (lists.sources.size() > kCropListLimit) break;
  }
  return lists;
}

std::optional<std::string> makeFolderIfNeedForFile(const std::string& file) {
  const fs::path folder = fs::path(file).parent_path();
  std::error_code ec;
  if (folder.empty() || fs::is_directory(folder, ec)) return std::nullopt;
  fs::path existing = folder;
  // The climb comes before the folders are made, while the missing ones can still be told apart.
  // With /p existing, /p/new/sub/a.jpg climbs from /p/new/sub to /p, and /p is returned.
  while (!existing.empty() && !fs::is_directory(existing, ec)) {
    const fs::path up = existing.parent_path();
    // A root that is no directory, such as a missing drive, is its own parent and would keep the
    // loop running.
    if (up == existing) break;
    existing = up;
  }
  if (!fs::create_directories(folder, ec) || ec) return std::nullopt;
  return existing.string();
}

// ---- Photo-service crop: the walk through the sources -------------------------------------

std::string ODCropSequence::infoString() const {
  return getLocalizedString("Image") + " " + std::to_string(index_ + 1) + " " + getLocalizedString("of") + " " +
         std::to_string(count_);
}

bool ODCropSequence::advance() {
  // Steps off the end, unlike next(): from index 2 of 3 sources it goes to 3 and returns false.
  ++index_;
  return index_ < count_;
}

bool ODCropSequence::next() {
  if (!enabledNextButton()) return false;
  ++index_;
  return true;
}

bool ODCropSequence::previous() {
  if (!enabledPreviousButton()) return false;
  --index_;
  return true;
}

std::string copiedUncroppedText(const std::string& fileName) {
  std::string text = getLocalizedString("%@ could not be opened; it was copied uncropped.");
  // A translation without the placeholder is left as it is, and the name is put in just once, so a
  // %@ inside it stays.
  if (const std::size_t at = text.find("%@"); at != std::string::npos) text.replace(at, 2, fileName);
  return text;
}

ODExportJobEnd exportJobEnd(ODBackgroundExport kind, const std::string& destination, bool stopped) {
  ODExportJobEnd end;
  if (!stopped) {
    end.title = getLocalizedString(kind == ODBackgroundExport::dcf       ? "Export DCF"
                                   : kind == ODBackgroundExport::appleTV ? "Export for Apple TV"
                                                                         : "Prepare for Picture Frame Device");
    end.text = getLocalizedString("Exported to \"%@\"");
    if (const std::size_t at = end.text.find("%@"); at != std::string::npos) end.text.replace(at, 2, destination);
  }
  if (kind == ODBackgroundExport::pictureFrame || destination.empty()) return end;
  // The folder and the two above it; the root has none above.
  std::string folder = destination;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  for (int level = 0; level < 3 && !folder.empty(); ++level) {
    // For /a the list is /a and /; the root's parent is the root again, and the loop stops before
    // listing it twice.
    if (std::find(end.changedFolders.begin(), end.changedFolders.end(), folder) != end.changedFolders.end()) break;
    end.changedFolders.push_back(folder);
    folder = fs::path(folder).parent_path().string();
  }
  return end;
}

}  // namespace od
