#include "Backend/BrowserCommands/IconSets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Backend/Formats/Codec/IconFamily.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/StringLists/BackendLog.h"

namespace od {
namespace {

void showIconAlert(const std::string& message) {
  HostAlert alert;
  alert.message = message;
  alert.buttons = {"OK"};
  runOnMainThreadSync([&] { hostServices().alert(alert); });
}

/// The slots filled from the folder's files (walked in name order, so the last match
/// of a part wins); files larger than a whole family are passed over.
std::array<std::vector<UInt8>, 10> readIconSetParts(const std::filesystem::path& folder, bool* any) {
  std::array<std::vector<UInt8>, 10> slots;
  *any = false;
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file(error) && it->file_size(error) <= kLargestIconFamily) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& file : files) {
    std::string name = file.filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (std::size_t slot = 0; slot < kIconSetSlots.size(); ++slot) {
      const std::string part = kIconSetSlots[slot].fileNamePart;
      if (name.find(part) == std::string::npos) continue;
      std::ifstream in(file, std::ios::binary);
      std::vector<UInt8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!in.bad() && !bytes.empty()) {
        slots[slot] = std::move(bytes);
        *any = true;
      }
    }
  }
  return slots;
}

bool writeFamily(ODBContextManager* context, const std::filesystem::path& folder, const std::string& name) {
  bool any = false;
  const std::array<std::vector<UInt8>, 10> slots = readIconSetParts(folder, &any);
  if (!any) {
    showIconAlert(
        "The .icns file could not be created, because the folder contains no images with the parts 16x16.png, "
        "32x32.png, 128x128.png, 256x256.png or 512x512.png.");
    return false;
  }
  FSRef parent{};
  if (FSRefFromPOSIXPath(folder.parent_path().string(), &parent) != noErr) return false;
  return writeIcnsFromImageSet(context, name, slots, parent);
}

}  // namespace

bool createIconSetFromFolder(ODBContextManager* context, const std::string& folderPath, int kind) {
  std::filesystem::path folder(folderPath);
  if (folder.has_filename() == false) folder = folder.parent_path();
  switch (kind) {
    case 0:
      return writeFamily(context, folder, folder.filename().string() + ".icns");
    case 1:
      showIconAlert("Windows .ICO creation is not available.");
      return false;
    case 2: {
      std::string extension = folder.extension().string();
      std::transform(extension.begin(), extension.end(), extension.begin(),
                     [](unsigned char c) { return char(std::tolower(c)); });
      if (extension != ".iconset") {
        showIconAlert("Apple .icns creation failed. Because the folder doesn't have the .iconset extension.");
        return false;
      }
      // The parts of the set make the family: the same writer as kind 0.
      return writeFamily(context, folder, folder.stem().string() + ".icns");
    }
    default:
      return false;
  }
}

}  // namespace od
