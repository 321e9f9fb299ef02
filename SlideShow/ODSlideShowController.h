// The slide show's controller without a toolkit: the list of slides it plays, built
// from the files and folders it was given (walked, sorted, filtered, ordered or
// shuffled), rebuilt before a new pass, and the settings that make its slides.
#pragma once

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "SlideShow/ODSlideGenerationInfo.h"

namespace od {

/// What a show was started with, kept to rebuild its list.
struct ODSlideShowLaunchParams {
  std::optional<std::vector<std::string>> originalPaths;
  std::optional<bool> isFromBrowser;
  std::optional<std::vector<std::string>> extensions;
  std::optional<bool> random;
};

/// The slide show's order of paths: case- and width-insensitive, digit runs by value
/// while number sorting is on (-1, 0, 1).
int slideshowCompare(const std::string& a, const std::string& b);

class ODSlideShowController {
 public:
  ODSlideShowController() = default;
  virtual ~ODSlideShowController() = default;
  ODSlideShowController(const ODSlideShowController&) = delete;
  ODSlideShowController& operator=(const ODSlideShowController&) = delete;

  // ---- The file list ----
  /// The files of the paths (folders walked to the folder depth + 1, aliases resolved as
  /// set), sorted by slideshowCompare with neighbouring duplicates removed.
  std::vector<std::string> prepareFilesFromPaths(const std::vector<std::string>& paths);
  /// Removes from files the entries not in the format list (when it is not empty) and
  /// those of the ignore list's extensions.
  void filterFiles(const std::vector<std::string>& formatExtensions);
  /// Sorts the paths in place by the slide show's sort mode and direction (folders
  /// grouped first when set); a mode outside 0 to 12 leaves them as they are.
  static void sortItems(std::vector<std::string>* paths);
  /// Random: sortedFiles takes the files in sort order and files a shuffled copy;
  /// otherwise files are sorted in place.
  void shuffleFiles(bool random);
  /// Before a new pass, when set: the list built again from the recorded paths (no
  /// format or ignore filter) and ordered with the recorded random flag.
  void reloadFilesListIfNecessary();
  /// Tells the list's palette that the list changed (nothing until it has one).
  virtual void updateFileListPalette() {}

  /// The shuffle's generator (tests seed it).
  std::mt19937& shuffleGenerator() { return shuffleGenerator_; }

  std::vector<std::string> files;
  std::vector<std::string> sortedFiles;
  std::vector<std::string> remainedFiles;
  bool shuffled = false;
  ODSlideShowLaunchParams launchParams;
  ODSlideGenerationInfo slideGenInfo;

 private:
  std::mt19937 shuffleGenerator_{std::random_device{}()};
};

}  // namespace od
