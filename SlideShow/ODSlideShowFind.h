// A slide show of search results without a toolkit: the search's criteria (a text the
// name contains, a file format, a minimum rating, colour labels) as their query text
// and as the test a file passes, the search itself (one at a time, below a folder or the
// home folder, its finds handed over in batches on the main thread), the filter by a
// regular expression, and the settings files the search dialog saves and loads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace od {

/// What a file must have to be found.
struct ODSlideShowFindCriteria {
  /// A text the name contains (any case); empty for every name.
  std::string searchString;
  /// The format's extensions (any case); empty, or holding "*", for every format.
  std::vector<std::string> formatExtensions;
  /// The least star rating; 0 for any.
  long rating = 0;
  /// Bit n set: colour label n (0 none, 1 to 7 the colours); 0 for any label.
  long labels = 0;
};

/// The criteria as the query text: the type, the name pattern, the format's names ORed,
/// the rating and the labels ORed, joined by AND.
std::string slideShowFindPredicate(const ODSlideShowFindCriteria& criteria);
/// Whether the file passes the criteria (its rating and label read only when asked for).
bool slideShowFindMatches(const ODSlideShowFindCriteria& criteria, const std::string& path);
/// The paths the (extended) regular expression finds anywhere in; none when the
/// expression is not valid (*valid then false).
std::vector<std::string> filterPathsByRegex(const std::vector<std::string>& paths, const std::string& expression,
                                            bool* valid = nullptr);

class ODMetadataQueryController;

class ODMetadataQueryControllerDelegate {
 public:
  virtual ~ODMetadataQueryControllerDelegate() = default;
  /// Seconds between two batches of finds.
  virtual double notificationsIntervalForController(ODMetadataQueryController&) { return 0.2; }
  virtual void searchControllerDidStartGathering(ODMetadataQueryController&) {}
  /// Every path found so far.
  virtual void searchControllerGatheringProgress(ODMetadataQueryController&, const std::vector<std::string>&) {}
  /// Every path found; the search has stopped.
  virtual void searchControllerDidFinish(ODMetadataQueryController&, const std::vector<std::string>&) {}
};

/// Runs one search at a time on a worker thread; the delegate hears of it on the main
/// thread. A search stopped (or a controller freed) reports nothing more.
class ODMetadataQueryController : public std::enable_shared_from_this<ODMetadataQueryController> {
 public:
  static std::shared_ptr<ODMetadataQueryController> create();
  ~ODMetadataQueryController();

  /// The folder searched; empty searches the whole home folder.
  std::string searchPath;
  bool searchThisMac() const { return searchThisMac_ || searchPath.empty(); }
  void setSearchThisMac(bool value) { searchThisMac_ = value; }
  void setDelegate(ODMetadataQueryControllerDelegate* delegate) { delegate_ = delegate; }
  /// The folder the search walks.
  std::string searchScope() const;
  /// The search path's name between straight double quotation marks.
  std::string searchPathName() const;

  /// Starts the search; nothing while one runs.
  void startSearchWithCriteria(const ODSlideShowFindCriteria& criteria);
  void stopSearch();
  bool isActive() const { return active_; }

 private:
  ODMetadataQueryController() = default;
  struct Run;
  void deliver(const std::shared_ptr<Run>& run, bool finished);
  std::shared_ptr<Run> run_;
  bool active_ = false;
  bool searchThisMac_ = false;
  ODMetadataQueryControllerDelegate* delegate_ = nullptr;
};

/// The folder the settings files are kept in (made when missing): "Ordalith/
/// SlideshowWithFind" in the user's data folder.
std::string slideFindSettingsFolder();
/// Writes the search's settings (the search text as given, the rest from the user
/// defaults) as a property list, atomically; the error text on failure.
std::optional<std::string> writeSlideFindSettings(const std::string& path, const std::string& searchString);
/// Applies a settings file to the user defaults and answers its search text; a key the
/// file lacks applies as empty. The error text when the file is no settings dictionary
/// (nothing changes then).
std::optional<std::string> readSlideFindSettings(const std::string& path, std::string* searchString);

}  // namespace od
