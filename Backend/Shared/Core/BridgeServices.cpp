/*
 * Answers the bridge's requests for profile lists, the temporary folder and file sorting.
 * Installed profiles are filtered by the device class read from their own data, while the user's
 * list comes from a folder scan. Both give two parallel lists in which equal positions belong to
 * the same profile. The sorts run through the shared context.
 */
#include "Backend/Shared/Core/BridgeServices.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>

#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Shared/Core/BridgeHelpers.h"
#include "Backend/Shared/Batch/SortIntoFolders.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Platform/ColorSync/ColorSync.h"

namespace od {
namespace {

constexpr std::uint32_t kDisplayClass = FOUR_CHAR_CODE("mntr");
constexpr std::uint32_t kInputClass = FOUR_CHAR_CODE("scnr");
constexpr std::uint32_t kAbstractClass = FOUR_CHAR_CODE("abst");
constexpr std::uint32_t kOutputClass = FOUR_CHAR_CODE("prtr");

// The installed profiles of the given device classes that have a path and a description.
std::vector<std::vector<std::string>> installedProfiles(std::initializer_list<std::uint32_t> classes) {
  // Both lists exist even when nothing matches, so callers may index 0 and 1 without a check.
  std::vector<std::vector<std::string>> lists(2);
  for (const ColorSyncProfileInfo& info : ColorSyncIterateInstalledProfiles()) {
    if (info.path.empty() || info.description.empty()) continue;
    const std::vector<std::uint8_t> data = ColorSyncProfileCopyData(ColorSyncProfileCreateWithURL(info.path));
    // The device class occupies bytes 12 to 15 of the ICC header, so shorter data, including none
    // at all, is skipped before it is indexed.
    if (data.size() < 16) continue;
    // The header is big-endian: the bytes "mntr" (6D 6E 74 72) give 0x6D6E7472, the same value as
    // the constant on any machine.
    const std::uint32_t deviceClass =
        (std::uint32_t(data[12]) << 24) | (std::uint32_t(data[13]) << 16) | (std::uint32_t(data[14]) << 8) | data[15];
    if (std::find(classes.begin(), classes.end(), deviceClass) == classes.end()) continue;
    lists[0].push_back(info.path);
    lists[1].push_back(info.description);
  }
  return lists;
}

}  // namespace

std::vector<std::vector<std::string>> systemColorProfileURLsWithNames() {
  return installedProfiles({kDisplayClass, kInputClass, kAbstractClass});
}

std::vector<std::vector<std::string>> printerColorProfileURLsWithNames() { return installedProfiles({kOutputClass}); }

std::vector<std::vector<std::string>> userColorProfileURLsWithNames() {
  std::vector<std::vector<std::string>> lists(2);
  collectUserColorProfiles(&lists[0], &lists[1]);
  return lists;
}

std::string temporaryFolderPath() { return makeTemporaryFolderPath(); }

std::string temporaryFolder() {
  const std::string path = temporaryFolderPath();
  // The error-code overloads keep a file system failure from throwing. An empty path is returned
  // as it is and creates nothing.
  std::error_code ignored;
  if (!path.empty() && !std::filesystem::exists(path, ignored)) std::filesystem::create_directories(path, ignored);
  return path;
}

namespace {

// Keeps the order of the paths, on which the QR sort depends because a file follows the sheet
// before it. Dropped paths also do not count towards the progress.
std::vector<FSRef> referencesOf(const std::vector<std::string>& paths) {
  std::vector<FSRef> refs;
  refs.reserve(paths.size());
  for (const std::string& path : paths) {
    FSRef ref;
    if (FSRefFromPOSIXPath(path, &ref) == noErr) refs.push_back(ref);
  }
  return refs;
}

}  // namespace

void sortIntoSubfolder(const std::vector<std::string>& paths, int kind, std::string* notice) {
  LeftOutFiles leftOut;
  sortPathsIntoFolders(ODBContextManager::sharedInstance(), paths, kind, &leftOut);
  if (notice) *notice = leftOut.notice();
}

void sortIntoSubfolderDependingQRCode(const std::vector<std::string>& paths, ProgressCallback callback,
                                      void* context) {
  const std::vector<FSRef> refs = referencesOf(paths);
  sortFilesByQRCode(ODBContextManager::sharedInstance(), refs.data(), int(refs.size()), callback, context);
}

}  // namespace od
