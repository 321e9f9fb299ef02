/*
 * Walks folder trees on a worker thread and brings what it finds to the main thread, and on top of
 * that runs the search panel's search. The controller turns its text and criteria into a predicate
 * and gives the gatherer a walk that answers from the index, or tests each entry when no index
 * opens. The worker writes into a Run shared with the main thread, which copies the list out under
 * the Run's lock on a timer and at the end. A report counts only while its Run is still the
 * current one, so replacing or clearing run_ silences whatever an older walk has already posted.
 */
#include "Browser/Controllers/ODSearchController.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <ctime>
#include <system_error>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Browser/Caches/ODSearchIndex.h"

namespace od {

namespace fs = std::filesystem;

namespace {

// Changes only the bytes A to Z, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through intact: "ÉTÉ.JPG" becomes "ÉtÉ.jpg".
std::string lowercaseASCII(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return text;
}

/// The kernel's own folders, which a search of the whole computer does not enter.
bool isSystemTree(const fs::path& path) {
  // Whole paths are compared, so a folder such as /home/proc is still entered. The test is applied
  // to entries met below a root and not to the root itself, which lets a medium under /run/media
  // be searched as a root of its own.
  static const fs::path skipped[] = {"/proc", "/sys", "/dev", "/run"};
  return std::find(std::begin(skipped), std::end(skipped), path) != std::end(skipped);
}

}  // namespace

// A root that cannot be opened ends the walk silently with nothing found. The budget counts each
// entry met, hidden and rejected ones included, so it bounds the work and not the number of
// results.
void gatherFilesBelow(const std::string& root, const ODGatherTest& take, std::stop_token stop,
                      const std::function<bool(const std::string& path)>& sink, std::size_t budget) {
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  if (ec) return;
  for (std::size_t seen = 0; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec || stop.stop_requested() || ++seen > budget) return;
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    // is_directory looks through symbolic links, so the second test is needed to keep a link to a
    // folder from counting as one.
    const bool folder = it->is_directory(ec) && !it->is_symlink(ec);
    if (name.empty() || name.front() == '.' || (folder && isSystemTree(path))) {
      // Has to happen before the loop's increment, which would otherwise descend into the folder.
      if (folder) it.disable_recursion_pending();
      continue;
    }
    const std::string full = path.string();
    // The sink sees only entries the test accepted, and its false ends the whole walk. A link to a
    // regular file counts as a regular file here.
    if (take(full, name, it->is_regular_file(ec)) && !sink(full)) return;
  }
}

void gatherFilesBelow(const std::string& root, const std::string& needle, std::stop_token stop,
                      const std::function<bool(const std::string& path)>& sink, std::size_t budget) {
  const std::string wanted = lowercaseASCII(needle);
  // Capturing by reference is enough because the walk is over before this call returns.
  gatherFilesBelow(
      root,
      [&wanted](const std::string&, const std::string& name, bool regularFile) {
        return wanted.empty() ? regularFile : lowercaseASCII(name).find(wanted) != std::string::npos;
      },
      stop, sink, budget);
}

// ---- The gatherer ------------------------------------------------------------------------

void ODFileGatherer::start(const std::string& root, const std::string& needle, std::chrono::milliseconds interval,
                           Handlers handlers, std::size_t maximumResults) {
  // Captured by value below, unlike in gatherFilesBelow: the test runs on the walk's thread after
  // this method has returned.
  const std::string wanted = lowercaseASCII(needle);
  start(
      root,
      [wanted](const std::string&, const std::string& name, bool regularFile) {
        return wanted.empty() ? regularFile : lowercaseASCII(name).find(wanted) != std::string::npos;
      },
      interval, std::move(handlers), maximumResults);
}

void ODFileGatherer::start(const std::string& root, ODGatherTest take, std::chrono::milliseconds interval,
                           Handlers handlers, std::size_t maximumResults) {
  start(
      [root, take = std::move(take)](std::stop_token token, const ODGatherReport& report) {
        gatherFilesBelow(root, take, token, report.add);
      },
      interval, std::move(handlers), maximumResults);
}

// Both other overloads end here. The previous walk is stopped and joined first, so run_, handlers_
// and thread_ can be replaced without a worker still using them.
void ODFileGatherer::start(ODGatherWalk walk, std::chrono::milliseconds interval, Handlers handlers,
                           std::size_t maximumResults) {
  stop();
  auto run = std::make_shared<Run>();
  run_ = run;
  handlers_ = std::move(handlers);
  // An interval of 0 would have the timer fire without pause; it becomes 10 ms.
  interval_ = std::max(interval, std::chrono::milliseconds(10));
  // The end of the walk is reported at once, not at the next interval.
  thread_ = std::jthread([run, walk = std::move(walk), maximumResults, weak = std::weak_ptr<int>(lifetime_),
                          this](std::stop_token token) {
    ODGatherReport report;
    report.add = [&](const std::string& path) {
      std::lock_guard guard(run->lock);
      run->found.push_back(path);
      // With a maximum of 3 the third path is stored and answered with false, so the list stops
      // exactly at the limit.
      return run->found.size() < maximumResults;
    };
    report.replace = [&](std::vector<std::string> all) {
      if (all.size() > maximumResults) all.resize(maximumResults);
      // Noted now because the move below takes the contents away.
      const bool some = !all.empty();
      {
        std::lock_guard guard(run->lock);
        run->found = std::move(all);
      }
      // The exchange lets only the first list that is not empty through; later ones wait for the
      // timer or the end of the walk.
      if (some && !run->reportedEarly.exchange(true))
        performOnMainThread([weak, this, run] {
          if (weak.lock()) reportEarly(run);
        });
    };
    walk(token, report);
    // Set before the final tick is posted, so that tick finds it true. A stopped walk posts
    // nothing.
    run->done = true;
    if (!token.stop_requested())
      performOnMainThread([weak, this, run] {
        if (weak.lock()) tick(run, false);
      });
  });
  // The weak pointer expires with the gatherer, so a call that runs late does not touch a
  // destroyed object.
  nextTick_ = performOnMainThreadAfterDelay(interval_, [weak = std::weak_ptr<int>(lifetime_), this, run] {
    if (weak.lock()) tick(run, true);
  });
}

void ODFileGatherer::tick(const std::shared_ptr<Run>& run, bool fromTimer) {
  if (fromTimer) nextTick_ = 0;
  if (run != run_) return;
  // Read before the list is copied: if the walk is done by now, the copy is complete. In the other
  // order the walk could add its last paths and finish in between, and finished would be given a
  // partial list.
  const bool done = run->done;
  std::vector<std::string> found;
  {
    std::lock_guard guard(run->lock);
    found = run->found;
  }
  if (done) {
    if (nextTick_) cancelDelayedCall(nextTick_);
    nextTick_ = 0;
    // The worker has at most its last post left to do, so this wait is short.
    if (thread_.joinable()) thread_.join();
    // Cleared before the handler is called, so isRunning() already answers false there. It also
    // makes the second of two closing ticks, the timer's and the worker's, return at the check
    // above.
    run_ = nullptr;
    // A copy, because the handler may start a new walk, which replaces handlers_ while this one is
    // still executing.
    const Handlers handlers = handlers_;
    if (handlers.finished) handlers.finished(found);
    return;
  }
  if (handlers_.progress) handlers_.progress(found);
  if (run != run_) return;  // the handler started or stopped another walk
  nextTick_ = performOnMainThreadAfterDelay(interval_, [weak = std::weak_ptr<int>(lifetime_), this, run] {
    if (weak.lock()) tick(run, true);
  });
}

void ODFileGatherer::reportEarly(const std::shared_ptr<Run>& run) {
  // A finished walk is left to its closing tick, which delivers the same list through finished.
  // The timer is not touched here, so the regular reports keep their rhythm.
  if (run != run_ || run->done) return;
  std::vector<std::string> found;
  {
    std::lock_guard guard(run->lock);
    found = run->found;
  }
  if (handlers_.progress) handlers_.progress(found);
}

// Blocks the caller until the walk notices the request, so a walk has to check its token often.
// Clearing run_ afterwards makes reports already in the queue go unheard.
void ODFileGatherer::stop() {
  if (nextTick_) cancelDelayedCall(nextTick_);
  nextTick_ = 0;
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
  run_ = nullptr;
}

// ---- The search panel's search -----------------------------------------------------------------

void ODSearchController::setSearchForString(const std::string& text) {
  // The same text does not search again; restartSearch is the way to repeat a search unchanged.
  if (text == searchForString_) return;
  searchForString_ = text;
  if (hasSomethingToSearch())
    startSearch();
  else
    stopSearch();
}

void ODSearchController::setCriteria(const std::vector<ODSearchCriterion>& rows) {
  if (rows == criteria_) return;
  criteria_ = rows;
  if (delegate_) delegate_->searchControllerDidChange(*this);
  if (hasSomethingToSearch())
    startSearch();
  else
    stopSearch();
}

std::optional<ODSearchPredicate> ODSearchController::currentPredicate() const {
  // The clock and the calendar are read at each call and not stored with the rows.
  return searchPredicate(searchForString_, criteria_, std::int64_t(std::time(nullptr)), ODSearchCalendar::local());
}

void ODSearchController::restartSearch() {
  if (hasSomethingToSearch())
    startSearch();
  else
    stopSearch();
}

std::string ODSearchController::searchPathName() const {
  if (!searchPath_) return std::string();
  std::string name = fs::path(*searchPath_).filename().string();
  // A path such as "/" or one ending in a slash has no last component, so the whole path is shown.
  if (name.empty()) name = *searchPath_;
  return "\u201C" + name + "\u201D";
}

void ODSearchController::setSearchPath(const std::optional<std::string>& path) {
  if (path == searchPath_) return;
  searchPath_ = path;
  if (delegate_) delegate_->searchControllerDidChange(*this);
  // While the whole computer is searched the path plays no part in the scope, so a running search
  // is left alone.
  if (!searchThisMac_ && isGathering()) startSearch();
}

void ODSearchController::setSearchThisMac(bool whole) {
  if (whole == searchThisMac_) return;
  searchThisMac_ = whole;
  if (delegate_) delegate_->searchControllerDidChange(*this);
  if (hasSomethingToSearch()) startSearch();
}

std::vector<std::string> ODSearchController::searchScopes() const {
  if (!searchThisMac_ && searchPath_ && !searchPath_->empty()) return {*searchPath_};
  std::vector<std::string> roots;
  if (const char* home = std::getenv("HOME"); home && *home == '/') roots.push_back(home);
  // The mounted removable media, where desktops mount them.
  if (std::FILE* mounts = std::fopen("/proc/self/mounts", "re")) {
    char line[4096];
    while (std::fgets(line, sizeof line, mounts)) {
      char device[1024], point[2048];
      // Each width is one less than its buffer, leaving room for the terminating zero.
      if (std::sscanf(line, "%1023s %2047s", device, point) != 2) continue;
      const std::string where = point;
      if ((where.rfind("/media/", 0) == 0 || where.rfind("/run/media/", 0) == 0) &&
          std::find(roots.begin(), roots.end(), where) == roots.end())
        roots.push_back(where);
    }
    std::fclose(mounts);
  }
  // Reached when HOME is not an absolute path and no medium is mounted; the walk then starts at
  // the top and leaves out the kernel's folders.
  if (roots.empty()) roots.push_back("/");
  return roots;
}

namespace {

/// Whether the predicate is only text terms joined by AND, besides the comparison every
/// entry passes (a name beginning with nothing): the index answers it alone.
bool isOnlyTextTerms(const ODSearchPredicate& p) {
  if (p.kind == ODSearchPredicate::Kind::kTextTerm) return true;
  if (p.kind == ODSearchPredicate::Kind::kComparison && p.key == "kMDItemDisplayName" && p.op == "BEGINSWITH" &&
      p.value == ODSearchValue::ofText(""))
    return true;
  // An AND without parts counts as text only, since all_of is true of nothing; an OR does not,
  // even if all its parts are text terms.
  return p.kind == ODSearchPredicate::Kind::kAnd &&
         std::all_of(p.subpredicates.begin(), p.subpredicates.end(), isOnlyTextTerms);
}

}  // namespace

void ODSearchController::startSearch() {
  std::optional<ODSearchPredicate> predicate = currentPredicate();
  if (!predicate) {
    stopSearch();
    return;
  }
  const double seconds = delegate_ ? delegate_->notificationsIntervalForController(*this) : 2.0;
  resultCount_ = 0;
  ODFileGatherer::Handlers handlers;
  handlers.progress = [this](const std::vector<std::string>& found) {
    // Set before the delegate is told, so resultCount() is already right inside its callback.
    resultCount_ = found.size();
    if (delegate_) delegate_->searchControllerGatheringProgress(*this, found);
  };
  handlers.finished = [this](const std::vector<std::string>& found) {
    resultCount_ = found.size();
    if (delegate_) delegate_->searchControllerDidFinish(*this, found);
  };
  const std::chrono::milliseconds interval(long(seconds * 1000));
  const std::string indexFile = indexLocation_ ? *indexLocation_ : ODSearchIndex::defaultLocation();
  // The walk gets copies of all it needs, so the worker never reads the controller's fields while
  // the main thread changes them.
  gatherer_.start(
      [predicate = std::move(*predicate), roots = searchScopes(), indexFile, interval](std::stop_token stop,
                                                                                       const ODGatherReport& report) {
        const ODSearchFileReaders& readers = programSearchReaders();
        const std::unique_ptr<ODSearchIndex> index = ODSearchIndex::open(indexFile);
        if (!index) {
          // No index: each entry is tested by the program's readers.
          for (const std::string& root : roots)
            gatherFilesBelow(
                root,
                [&](const std::string& path, const std::string&, bool) {
                  return evaluateSearchPredicate(predicate, *searchAttributeSource(path, readers));
                },
                stop, report.add);
          return;
        }
        // The index finds the entries holding the text's terms; what else the predicate asks
        // is tested on each, and kept for the run (each answer is a read of the file).
        const std::vector<std::string> terms = requiredTextTerms(predicate);
        const bool indexAnswers = isOnlyTextTerms(predicate);
        std::map<std::string, bool> passed;
        const auto answer = [&] {
          std::vector<std::string> found;
          for (ODSearchHit& hit : index->find(terms, roots)) {
            // Leaves without reporting, so a half-tested list never replaces a complete one.
            if (stop.stop_requested()) return;
            if (!indexAnswers) {
              auto it = passed.find(hit.path);
              if (it == passed.end())
                it = passed.emplace(hit.path, evaluateSearchPredicate(predicate, *searchAttributeSource(hit.path, readers, terms)))
                         .first;
              if (!it->second) continue;
            }
            found.push_back(std::move(hit.path));
          }
          report.replace(std::move(found));
        };
        // Answers from the index as it stands, before the crawl, which may take long.
        answer();
        auto last = std::chrono::steady_clock::now();
        index->crawl(roots, ODSearchIndex::programAttributes, stop, [&] {
          // With an interval of 2 s the query is repeated at most about once a second. The time is
          // taken after the answer, so a slow query is still followed by a full pause.
          if (std::chrono::steady_clock::now() - last < interval / 2) return;
          answer();
          last = std::chrono::steady_clock::now();
        });
        // Picks up what the crawl brought in since the last answer that the pause allowed.
        if (!stop.stop_requested()) answer();
      },
      interval, std::move(handlers));
  if (delegate_) delegate_->searchControllerDidStartGathering(*this);
}

void ODSearchController::stopSearch() {
  // Asked first because stopping clears it. The delegate hears of a stop only if a walk was
  // running; a restart through startSearch does not pass here and sends no such call.
  const bool was = gatherer_.isRunning();
  gatherer_.stop();
  if (was && delegate_) delegate_->searchControllerDidStop(*this);
}

void ODSearchController::done() {
  // The fields are cleared directly, not through the setters, so the delegate gets no change call,
  // only the stop, if a walk was running, and then the wish to close.
  searchForString_.clear();
  criteria_.clear();
  stopSearch();
  if (delegate_) delegate_->searchControllerWantsClose(*this);
}

}  // namespace od
