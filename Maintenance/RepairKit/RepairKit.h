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
  /// From the environment.
  static RepairKitPlaces fromEnvironment();
};

inline constexpr const char* kRepairKitIdentifier = "com.quenbright.ordalith";
inline constexpr const char* kRepairKitCurrentIdentifier = "com.quenbright.ordalith9";

/// The paths the uninstall moves to the Trash, in order, a leading "~" for the home
/// folder. A user's install of the program lives under the prefix ~/.local (the
/// program, its desktop entry); the workflow actions are one program beside it; the
/// data folder and the session bus's activation file are its supporting files. A
/// system-wide install belongs to the package manager and is not touched.
std::vector<std::string> repairKitUninstallPaths(const RepairKitPlaces& places);
/// How many of the first uninstall paths are the program itself.
inline constexpr std::size_t kRepairKitProgramPaths = 2;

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
  RepairKitHost host_;
  RepairKitPlaces places_;
  std::string text_;
};

}  // namespace od
