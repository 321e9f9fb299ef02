/*
 * Moves preference items, installed files and supporting files to the Trash and logs what it does
 * in text_. Both button actions ask first and then stop if the program runs, so no file is touched
 * before both checks pass. A repair handles the preferences alone; an uninstall starts with the
 * same steps, goes on to the installed files and then to a fixed list of supporting paths. Items
 * bound for the Trash pass through trashFileAndDisplay(), while preference domain files and
 * emptied folders are deleted outright. What an uninstall could not take is gathered in one list
 * for the log and the closing alert.
 */
#include "Maintenance/RepairKit/RepairKit.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "Backend/Utils/Files/FileOperations.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

namespace {

// An unset, empty or relative value gives the fallback. Trailing slashes are cut because within()
// expects a folder without one; "/" itself is kept.
std::string environmentFolder(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  std::string folder = value && value[0] == '/' ? std::string(value) : fallback;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

/// The direct, visible items of a folder, in name order.
std::vector<std::string> visibleItems(const std::string& folder) {
  // The whole list is gathered before the caller moves anything, so no folder changes while it is
  // being read. A folder that cannot be opened gives an empty list.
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
  p.cacheHome = environmentFolder("XDG_CACHE_HOME", p.home + "/.cache");
  p.stateHome = environmentFolder("XDG_STATE_HOME", p.home + "/.local/state");
  std::error_code error;
  // The link names the program file itself, so a start through a link in bin/ still finds the list
  // beside the real program. The order of the lists counts, as the first one that opens is used.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) p.manifests.push_back((self.parent_path() / kRepairKitManifestName).string());
  p.manifests.push_back(p.home + "/.local/lib/ordalith/" + kRepairKitManifestName);
  return p;
}

std::vector<std::string> repairKitUninstallPaths(const RepairKitPlaces& places) {
  const std::string id = kRepairKitCurrentIdentifier;
  // The desktop entry is tied to the home folder and does not follow dataHome; uninstall() expands
  // its "~".
  return {
      "~/.local/share/applications/ordalith.desktop",
      places.dataHome + "/Ordalith",
      places.cacheHome + "/Ordalith",
      places.stateHome + "/Ordalith",
      places.dataHome + "/dbus-1/services/" + id + ".service",
      places.dataHome + "/dbus-1/services/" + id + ".FileManagerMenu.service",
      places.dataHome + "/dbus-1/interfaces/" + id + ".xml",
      places.dataHome + "/dbus-1/interfaces/" + id + ".Window.xml",
      places.dataHome + "/kio/servicemenus/ordalith-batches.desktop",
  };
}

std::vector<std::string> repairKitInstalledPaths(const std::string& prefix) {
  return {
      prefix + "/lib/ordalith",
      prefix + "/bin/ordalith",
      prefix + "/bin/ordalith-action",
      prefix + "/bin/repairkit",
      prefix + "/share/ordalith",
      prefix + "/share/nautilus-python/extensions/ordalith_nautilus.py",
      prefix + "/share/kio/servicemenus/ordalith.desktop",
      prefix + "/share/kio/servicemenus/ordalith-services.desktop",
      prefix + "/share/dbus-1/services/" + kRepairKitCurrentIdentifier + ".FileManagerMenu.service",
  };
}

Document::Document(RepairKitHost host, RepairKitPlaces places) : host_(std::move(host)), places_(std::move(places)) {}

bool Document::ordalithIsRunning() {
  // A host that gives no check counts as a program that is not running.
  if (!host_.programRunning || !host_.programRunning()) return false;
  if (host_.alert) host_.alert({"Ordalith is still running. Please quit the app first.", "", {"OK"}});
  return true;
}

bool Document::trashFileAndDisplay(const std::string& path) {
  std::error_code error;
  // The link itself is examined, so a dangling one can still be moved. False means absent as well
  // as not moved; a caller that must tell these apart asks present() first.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return false;
  FSRef ref{};
  if (FSRefFromPOSIXPath(path, &ref) != noErr || moveFSRefToTrash(&ref) != noErr) return false;
  text_ += "Trashed file/folder: " + path + "\n";
  return true;
}

bool Document::expandPathAndTrashFileAndDisplay(const std::string& path) {
  // Only "~" alone or "~/" is expanded, so "~name/x" stays as it is. Cutting one character keeps
  // the slash: "~/x" becomes the home folder plus "/x".
  if (!path.empty() && path[0] == '~' && (path.size() == 1 || path[1] == '/'))
    return trashFileAndDisplay(places_.home + path.substr(1));
  return trashFileAndDisplay(path);
}

int Document::trashPreferenceItems() {
  int moved = 0;
  // The identifier is also the beginning of the current one, which ends in 9, so one search finds
  // items of both. Items whose move fails are not counted.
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
    // This deletes for good and finds only what the Trash step left behind. An absent file is no
    // error, and the line below is added either way.
    std::filesystem::remove(places_.configHome + "/Ordalith/" + domain + ".plist", error);
    text_ += std::string("defaults delete ") + domain + ": \n";
  }
}

void Document::repair() {
  if (!host_.alert) return;
  const int answer = host_.alert({"Should the Ordalith preferences be trashed?",
                                  "You will find the preferences files in the trash after clicking onto the Trash button.",
                                  {"Cancel", "Trash"}});
  // Button 1 is the confirming one. The running check comes second, so its alert appears only
  // after a confirmation.
  if (answer != 1 || ordalithIsRunning()) return;
  // The Trash step must come first: deletePreferenceDomains() would otherwise destroy the two
  // property lists before they could be moved.
  const int moved = trashPreferenceItems();
  deletePreferenceDomains();
  host_.alert({moved == 0 ? std::string("No Ordalith preferences file did exist. So, nothing was moved to the trash.")
                          : std::to_string(moved) + " preferences files was moves to the trash.",
               "",
               {"OK"}});
}

namespace {

namespace fs = std::filesystem;

// Looking at the link itself matters for commands linked into bin/: once the program's folder has
// gone to the Trash such a link dangles, yet it must still be found.
bool present(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// The comparison is plain text and strict: "/home/ab" is not within "/home/a", and a folder is not
// within itself. Paths must therefore be normalized beforehand.
bool within(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

/// The files (everything but folders) below the folder, symbolic links not followed.
std::vector<std::string> filesBelow(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code error;
  // A link to a folder is listed as a file: is_directory() follows it, but is_symlink() catches
  // it.
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (!it->is_directory(error) || it->is_symlink(error)) files.push_back(it->path().string());
  return files;
}

}  // namespace

bool Document::trashInstalledFiles(std::vector<std::string>& left) {
  // The install's own list of what it put in place, else what an install puts there.
  std::vector<std::string> listed;
  std::string prefix;
  bool fromList = false;
  for (const std::string& manifest : places_.manifests) {
    UserFileInput in(manifest);
    // The first list that opens decides, even if it holds no usable line; the built-in paths serve
    // only when none opens.
    if (!in) continue;
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] == '/') listed.push_back(fs::path(line).lexically_normal().string());
    // The list lies in <prefix>/lib/ordalith.
    prefix = fs::path(manifest).parent_path().parent_path().parent_path().string();
    fromList = true;
    break;
  }
  if (!fromList) {
    prefix = places_.home + "/.local";
    listed = repairKitInstalledPaths(prefix);
  }
  const std::set<std::string> installed(listed.begin(), listed.end());
  const std::string libraryFolder = prefix + "/lib/ordalith";
  bool programFound = false;
  std::set<std::string> handled;
  std::vector<std::string> trashed;
  // An absent path is passed over in silence, and one outside the home folder is only reported,
  // never moved.
  auto trash = [&](const std::string& path) {
    if (!present(path)) return;
    if (!within(path, places_.home)) {
      left.push_back(path + " (a system-wide install: the package manager's to remove)");
    } else if (trashFileAndDisplay(path)) {
      // Any part of the install found (the program's folder, a command) is the program.
      trashed.push_back(path);
      programFound = true;
    } else {
      left.push_back(path + " (it could not be moved to the Trash)");
    }
  };
  // The program's own folders go whole when the install put everything in them there.
  for (const std::string& folder : {libraryFolder, prefix + "/share/ordalith"}) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) continue;
    const std::vector<std::string> below = filesBelow(folder);
    // Without a list there is nothing to compare with, so the folder is taken whole.
    const bool all = !fromList || std::all_of(below.begin(), below.end(),
                                              [&](const std::string& f) { return installed.count(f) != 0; });
    // A folder goes as one item of the Trash or stays whole where it is: its files are
    // never moved one by one into the Trash's top level.
    for (const std::string& f : below) handled.insert(f);
    // The built-in paths name the folder itself, so without this mark a folder that could not be
    // moved would be tried and reported twice.
    handled.insert(folder);
    if (!all) {
      std::size_t foreign = 0;
      for (const std::string& f : below) foreign += installed.count(f) == 0;
      left.push_back(folder + " (left whole: it holds " + std::to_string(foreign) +
                     (foreign == 1 ? " file" : " files") + " the install did not put there)");
      continue;
    }
    trash(folder);
  }
  for (const std::string& path : listed)
    if (!handled.count(path)) trash(path);
  // The folders the install made for its files, now empty, go too (never the prefix).
  std::set<std::string> removed;
  // The climb starts at the item's parent and ends at the first folder that is not empty. After
  // extensions/ap.py it can remove extensions, then the folder above it, and so on up to the
  // prefix, which within() excludes.
  for (const std::string& path : trashed)
    for (fs::path folder = fs::path(path).parent_path(); within(folder.string(), prefix);
         folder = folder.parent_path()) {
      std::error_code error;
      // A folder already removed is stepped over, not taken as the end, because its parent may
      // have become empty since.
      if (removed.count(folder.string())) continue;
      if (!fs::is_directory(folder, error) || !fs::is_empty(folder, error) || !fs::remove(folder, error)) break;
      removed.insert(folder.string());
      text_ += "Removed empty folder: " + folder.string() + "\n";
    }
  for (const std::string& line : left) text_ += "Left: " + line + "\n";
  return programFound;
}

void Document::uninstall() {
  if (!host_.alert) return;
  const int answer = host_.alert({"Do you really want to uninstall the Ordalith and all supporting files?",
                                  "You will find all files in the trash after clicking onto the Uninstall button.",
                                  {"Cancel", "Uninstall"}});
  if (answer != 1 || ordalithIsRunning()) return;
  trashPreferenceItems();
  deletePreferenceDomains();
  std::vector<std::string> left;
  // Only this result decides whether the program counts as found; supporting files moved below do
  // not change it.
  const bool programMoved = trashInstalledFiles(left);
  for (const std::string& path : repairKitUninstallPaths(places_)) {
    const std::string full = !path.empty() && path[0] == '~' ? places_.home + path.substr(1) : path;
    // Asking present() first keeps absent files out of the report, so only a failed move is
    // listed.
    if (present(full) && !trashFileAndDisplay(full)) {
      left.push_back(full + " (it could not be moved to the Trash)");
      // trashInstalledFiles() has already logged its own entries of left, so just the new one is
      // added here.
      text_ += "Left: " + left.back() + "\n";
    }
  }
  std::string leftText;
  for (const std::string& line : left) leftText += (leftText.empty() ? "Left in place: " : "; ") + line;
  std::string message;
  // This case comes before the look at left: with only a system-wide install the message says that
  // none was found at home, and leftText still names what stayed.
  if (!programMoved)
    message = "An installed Ordalith was not found in your home folder. So, only any existing supporting files have "
              "been moved to trash.";
  else if (left.empty())
    message = "Ordalith and it's supporting files have been moved to trash successfully.";
  else
    message = "Ordalith and its supporting files have been moved to the Trash, except what is left in place.";
  host_.alert({message, leftText, {"OK"}});
}

}  // namespace od
