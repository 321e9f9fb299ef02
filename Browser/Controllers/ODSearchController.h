// The file search of a browser window's search panel, and the gathering of a folder
// tree's files for the flat view. The search finds the entries any of whose texts (name,
// keywords, caption, title, place, camera, tags) has a word beginning with every term of
// the search text (case and diacritics do not matter) and that pass the panel's criteria
// rows, below the search path, or below the home folder and the removable media when
// there is none. It answers at once from the desktop search index, then brings the index
// up to date by a crawl of the scope (reading only the files that changed) and answers
// again. Without the index it walks the folders and compares names. Both walk on a
// thread of their own, do not follow symbolic links, skip hidden entries and stop at a
// budget of entries. What has been gathered reaches the main thread every
// notification interval (2 s for the search panel) and once more when the walk ends;
// a newer start or a stop makes the older walk's reports go unheard.
//
// Main thread only, but for the walks.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Controllers/ODSearchCriteria.h"
#include "Browser/Controllers/ODSearchPredicate.h"

namespace od {

/// The names below a folder: those whose name contains the needle (lowercase ASCII
/// comparison; an empty needle takes every file and no folder). Calls sink with each
/// path found until it answers false, the stop is requested or budget entries were seen.
void gatherFilesBelow(const std::string& root, const std::string& needle, std::stop_token stop,
                      const std::function<bool(const std::string& path)>& sink, std::size_t budget = 2000000);
/// The same walk with the test of each visible entry given: it is asked with the path,
/// the name and whether the entry is a regular file.
using ODGatherTest = std::function<bool(const std::string& path, const std::string& name, bool regularFile)>;
void gatherFilesBelow(const std::string& root, const ODGatherTest& take, std::stop_token stop,
                      const std::function<bool(const std::string& path)>& sink, std::size_t budget = 2000000);

/// What a walk of the gatherer reports: a path found (false: enough), or the whole list
/// found so far, replacing what it reported before (the first such list that is not
/// empty is reported at once).
struct ODGatherReport {
  std::function<bool(const std::string& path)> add;
  std::function<void(std::vector<std::string> all)> replace;
};
using ODGatherWalk = std::function<void(std::stop_token stop, const ODGatherReport& report)>;

/// One walk at a time on its own thread, reported on the main thread.
class ODFileGatherer {
 public:
  struct Handlers {
    std::function<void(const std::vector<std::string>& found)> progress;
    std::function<void(const std::vector<std::string>& found)> finished;
  };
  ODFileGatherer() = default;
  ~ODFileGatherer() { stop(); }
  ODFileGatherer(const ODFileGatherer&) = delete;
  ODFileGatherer& operator=(const ODFileGatherer&) = delete;

  /// Starts a walk (ending the one running); its reports go to the handlers.
  void start(const std::string& root, const std::string& needle, std::chrono::milliseconds interval, Handlers handlers,
             std::size_t maximumResults = 100000);
  /// The same with the test of each entry given (asked on the walk's thread).
  void start(const std::string& root, ODGatherTest take, std::chrono::milliseconds interval, Handlers handlers,
             std::size_t maximumResults = 100000);
  /// The same with the walk given (run on the gatherer's thread).
  void start(ODGatherWalk walk, std::chrono::milliseconds interval, Handlers handlers,
             std::size_t maximumResults = 100000);
  /// Ends the walk; none of its reports is heard after this.
  void stop();
  bool isRunning() const { return run_ != nullptr; }

 private:
  struct Run {
    std::mutex lock;
    std::vector<std::string> found;
    std::atomic<bool> done{false};
    std::atomic<bool> reportedEarly{false};
  };
  void tick(const std::shared_ptr<Run>& run, bool fromTimer);
  /// What a walk's first whole list holds, reported at once rather than at the interval.
  void reportEarly(const std::shared_ptr<Run>& run);

  std::shared_ptr<Run> run_;
  std::jthread thread_;
  Handlers handlers_;
  std::chrono::milliseconds interval_{2000};
  DelayedCallId nextTick_ = 0;
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

class ODSearchController;

/// What the search panel tells the container that opened it (main thread).
class ODSearchControllerDelegate {
 public:
  virtual ~ODSearchControllerDelegate() = default;
  virtual void searchControllerDidStartGathering(ODSearchController& panel) = 0;
  virtual void searchControllerGatheringProgress(ODSearchController& panel, const std::vector<std::string>& results) = 0;
  virtual void searchControllerDidFinish(ODSearchController& panel, const std::vector<std::string>& results) = 0;
  virtual void searchControllerDidStop(ODSearchController& panel) = 0;
  virtual void searchControllerDidChange(ODSearchController& panel) = 0;
  virtual void searchControllerWantsClose(ODSearchController& panel) = 0;
  /// How often the panel reports what it gathered, in seconds.
  virtual double notificationsIntervalForController(ODSearchController&) { return 2.0; }
};

class ODSearchController {
 public:
  ODSearchController() = default;
  void setDelegate(ODSearchControllerDelegate* delegate) { delegate_ = delegate; }
  ODSearchControllerDelegate* delegate() const { return delegate_; }

  const std::string& searchForString() const { return searchForString_; }
  /// A new text starts a new search (an empty one stops it).
  void setSearchForString(const std::string& text);
  /// The folder searched; none for the whole computer.
  const std::optional<std::string>& searchPath() const { return searchPath_; }
  /// A change restarts a running search there.
  void setSearchPath(const std::optional<std::string>& path);
  /// Whether the whole computer is searched rather than the search path.
  bool searchThisMac() const { return searchThisMac_; }
  void setSearchThisMac(bool whole);
  /// The criteria rows; a change restarts the search (with no text and no row it stops).
  const std::vector<ODSearchCriterion>& criteria() const { return criteria_; }
  void setCriteria(const std::vector<ODSearchCriterion>& rows);
  /// Whether the text and the rows leave something to search (see `searchPredicate`).
  bool hasSomethingToSearch() const { return currentPredicate().has_value(); }
  /// What the text and the rows ask for now, reduced; none for nothing to search.
  std::optional<ODSearchPredicate> currentPredicate() const;
  /// The folders searched: the search path, or for the whole computer the home folder
  /// and the mounted removable media.
  std::vector<std::string> searchScopes() const;
  /// The shown name of the search path between double quotes ("" without one).
  std::string searchPathName() const;
  /// Stops the search and starts it again when there is something to search.
  void restartSearch();
  /// The index file the search keeps (the cache's "Search.sqlite" unless a test gives
  /// another); with none, or without SQLite, the folders are walked and names compared.
  void setIndexLocation(const std::string& file) { indexLocation_ = file; }

  void startSearch();
  void stopSearch();
  bool isGathering() const { return gatherer_.isRunning(); }
  /// The number of results of the last report, or of those left after some were deleted.
  std::size_t resultCount() const { return resultCount_; }
  /// The results the shown list still holds once the search is over (its files deleted
  /// meanwhile are gone from it); a running search counts its own.
  void noteRemainingResults(std::size_t count) {
    if (!isGathering()) resultCount_ = count;
  }
  /// Whether the text is edited in the window's toolbar field rather than the panel's own
  /// (the panel then hides its field).
  bool hasExternalSearchField() const { return externalSearchField_; }
  void setExternalSearchField(bool external) { externalSearchField_ = external; }
  /// Done: the text is cleared, the search stops and the panel asks to close.
  void done();

 private:
  ODSearchControllerDelegate* delegate_ = nullptr;
  std::string searchForString_;
  std::optional<std::string> searchPath_;
  bool searchThisMac_ = false;
  bool externalSearchField_ = false;
  std::vector<ODSearchCriterion> criteria_;
  std::size_t resultCount_ = 0;
  std::optional<std::string> indexLocation_;
  ODFileGatherer gatherer_;
};

}  // namespace od
