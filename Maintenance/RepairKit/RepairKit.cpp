#include "Maintenance/RepairKit/RepairKit.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "Backend/Utils/Files/FileOperations.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

namespace {

std::string environmentFolder(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  std::string folder = value && value[0] == '/' ? std::string(value) : fallback;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

/// The direct, visible items of a folder, in name order.
std::vector<std::string> visibleItems(const std::string& folder) {
  std::vector<std::string> items;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.empty() && name[0] != '.') items.push_back(entry.path().string());
  }
  std::sort(items.begin(), items.end());
  return items;
}

}  // namespace

RepairKitPlaces RepairKitPlaces::fromEnvironment() {
  RepairKitPlaces p;
  p.home = environmentFolder("HOME", "/");
  p.configHome = environmentFolder("XDG_CONFIG_HOME", p.home + "/.config");
  p.dataHome = environmentFolder("XDG_DATA_HOME", p.home + "/.local/share");
  return p;
}

std::vector<std::string> repairKitUninstallPaths(const RepairKitPlaces& places) {
  return {
      "~/.local/bin/ordalith",
      "~/.local/share/applications/ordalith.desktop",
      "~/.local/bin/ordalith-action",
      places.dataHome + "/Ordalith",
      places.dataHome + "/dbus-1/services/" + kRepairKitCurrentIdentifier + ".service",
  };
}

Document::Document(RepairKitHost host, RepairKitPlaces places) : host_(std::move(host)), places_(std::move(places)) {}

bool Document::ordalithIsRunning() {
  if (!host_.programRunning || !host_.programRunning()) return false;
  if (host_.alert) host_.alert({"Ordalith is still running. Please quit the app first.", "", {"OK"}});
  return true;
}

bool Document::trashFileAndDisplay(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return false;
  FSRef ref{};
  if (FSRefFromPOSIXPath(path, &ref) != noErr || moveFSRefToTrash(&ref) != noErr) return false;
  text_ += "Trashed file/folder: " + path + "\n";
  return true;
}

bool Document::expandPathAndTrashFileAndDisplay(const std::string& path) {
  if (!path.empty() && path[0] == '~' && (path.size() == 1 || path[1] == '/'))
    return trashFileAndDisplay(places_.home + path.substr(1));
  return trashFileAndDisplay(path);
}

int Document::trashPreferenceItems() {
  int moved = 0;
  for (const std::string& folder : {places_.configHome + "/Ordalith", places_.configHome})
    for (const std::string& item : visibleItems(folder))
      if (item.find(kRepairKitIdentifier) != std::string::npos && trashFileAndDisplay(item)) ++moved;
  return moved;
}

void Document::deletePreferenceDomains() {
  // A domain is its property list in the preferences folder; deleting it says nothing,
  // as the preferences tool says nothing on its output when it deletes one.
  for (const char* domain : {kRepairKitIdentifier, kRepairKitCurrentIdentifier}) {
    std::error_code error;
    std::filesystem::remove(places_.configHome + "/Ordalith/" + domain + ".plist", error);
    text_ += std::string("defaults delete ") + domain + ": \n";
  }
}

void Document::repair() {
  if (!host_.alert) return;
  const int answer = host_.alert({"Should the Ordalith preferences be trashed?",
                                  "You will find the preferences files in the trash after clicking onto the Trash button.",
                                  {"Cancel", "Trash"}});
  if (answer != 1 || ordalithIsRunning()) return;
  const int moved = trashPreferenceItems();
  deletePreferenceDomains();
  host_.alert({moved == 0 ? std::string("No Ordalith preferences file did exist. So, nothing was moved to the trash.")
                          : std::to_string(moved) + " preferences files was moves to the trash.",
               "",
               {"OK"}});
}

void Document::uninstall() {
  if (!host_.alert) return;
  const int answer = host_.alert({"Do you really want to uninstall the Ordalith and all supporting files?",
                                  "You will find all files in the trash after clicking onto the Uninstall button.",
                                  {"Cancel", "Uninstall"}});
  if (answer != 1 || ordalithIsRunning()) return;
  trashPreferenceItems();
  deletePreferenceDomains();
  bool programMoved = false;
  const std::vector<std::string> paths = repairKitUninstallPaths(places_);
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (expandPathAndTrashFileAndDisplay(paths[i]) && i < kRepairKitProgramPaths) programMoved = true;
  host_.alert({programMoved ? "Ordalith and it's supporting files have been moved to trash successfully."
                            : "An installed Ordalith was not found in the Applications folder. So, only any existing "
                              "supporting files have been moved to trash.",
               "",
               {"OK"}});
}

}  // namespace od
