// repairkit's work: moving the program's preference items to the Trash and deleting its
// preference domains (a repair), or also the program's own files and supporting files
// (an uninstall). It never talks to the program; it works on files only. The questions
// and the check whether the program runs come from the host (the window, or a test).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace od {

/// A modal alert: its message, informative text and buttons (the first the default).
struct RepairKitAlert {
  std::string message;
  std::string informativeText;
  std::vector<std::string> buttons;
};

struct RepairKitHost {
  /// Shows the alert and answers the index of the button pressed.
  std::function<int(const RepairKitAlert&)> alert;
  /// Whether the program runs (its name on the session bus has an owner).
  std::function<bool()> programRunning;
};

/// The folders the work looks in: the home folder and the XDG configuration and data
/// homes (their defaults under the home folder when the variables are unset).
struct RepairKitPlaces {
  std::string home;
  std::string configHome;
  std::string dataHome;
  /// The XDG cache and state homes (the caches and thumbnails, the windows reopened).
  std::string cacheHome;
  std::string stateHome;
  /// The install's lists of the files it put in place (install_manifest.txt in the
  /// program's folder), the first that exists read: beside this program, then in the
  /// user's install under ~/.local.
  std::vector<std::string> manifests;
  /// From the environment.
  static RepairKitPlaces fromEnvironment();
};

/// The file the install writes beside the program: every file it put in place, one an
/// absolute path a line.
inline constexpr const char* kRepairKitManifestName = "install_manifest.txt";

inline constexpr const char* kRepairKitIdentifier = "com.quenbright.ordalith";
inline constexpr const char* kRepairKitCurrentIdentifier = "com.quenbright.ordalith9";

/// The supporting files the uninstall moves to the Trash besides the install's own, in
/// order, a leading "~" for the home folder: the desktop entry a user copied, the data,
/// cache and state folders the program's runs make, the session bus's activation files
/// and the scripting interfaces' definition the install script put there, and the file
/// manager's menu of batches.
std::vector<std::string> repairKitUninstallPaths(const RepairKitPlaces& places);

/// What an install under the prefix put in place when no list of it is found (an
/// install older than its list): the program's folder, the commands linked into bin/,
/// the file managers' menus and extension and the bus service of the menus.
std::vector<std::string> repairKitInstalledPaths(const std::string& prefix);

class Document {
 public:
  Document(RepairKitHost host, RepairKitPlaces places);

  /// The text view's contents: one line per thing done.
  const std::string& informationText() const { return text_; }

  /// True when the program runs; the alert "Ordalith is still running. Please quit the
  /// app first." has then been shown.
  bool ordalithIsRunning();
  /// Moves the item to the Trash when it exists and adds "Trashed file/folder: path".
  bool trashFileAndDisplay(const std::string& path);
  /// The same for a path whose leading "~" stands for the home folder.
  bool expandPathAndTrashFileAndDisplay(const std::string& path);
  /// The preference items (in the configuration folder "Ordalith" and in the
  /// configuration home, those whose path names the program's identifier) to the Trash;
  /// the count moved.
  int trashPreferenceItems();
  /// Deletes the program's two preference domains (their files), saying so.
  void deletePreferenceDomains();

  /// The two buttons' actions.
  void repair();
  void uninstall();

 private:
  /// Moves what the install put in place to the Trash: the program's own folders whole
  /// (when they hold only installed files), every other installed file alone, then the
  /// folders the install made that are left empty. Lines for what was left and why go
  /// to left; answers whether the program itself was found.
  bool trashInstalledFiles(std::vector<std::string>& left);
  RepairKitHost host_;
  RepairKitPlaces places_;
  std::string text_;
};

}  // namespace od
