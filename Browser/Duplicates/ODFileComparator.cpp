/*
 * Finds duplicate or similar files below a root folder on a worker thread, in three steps. Step 0
 * lists the regular files; steps 1 and 2 then group them by size and contents, or load compare
 * data and group by its distance, depending on the compare type. The steps pass their results on
 * through files_ and groups_, which are guarded by lock_ and replaced as a whole. Progress and the
 * end are reported to a weakly held delegate on the main thread. Cancelling only sets a stop token
 * that the loops look at, and an object runs at most once.
 */
#include "Browser/Duplicates/ODFileComparator.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Backend/BrowserCommands/FileComparison.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/HostServices.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {


namespace {

/// The walk goes no deeper and lists no more files than this: more than any folder of
/// pictures, and a bounded list however the folder was made.
constexpr int kComparatorMaximumDepth = 256;
constexpr std::size_t kComparatorMaximumFiles = 1'000'000;
constexpr std::size_t kContentsChunk = std::size_t(1) << 20;
// Must not exceed kContentsChunk, because the buffers have that size and the first piece is read
// into them.
constexpr std::size_t kFirstContentsPiece = std::size_t(1) << 14;

/// A file opened for reading only when it is still a regular file of the expected size:
/// a FIFO, a device or a file replaced since the listing is never read.
class RegularFile {
 public:
  explicit RegularFile(const std::string& path) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_NOFOLLOW makes the open
    // fail when the path's last part is a symbolic link.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) close();
    if (fd_ >= 0) {
      size_ = std::uint64_t(st.st_size);
      ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
  }
  ~RegularFile() { close(); }
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  bool open() const { return fd_ >= 0; }
  std::uint64_t size() const { return size_; }
  /// Fills the buffer as far as the file goes; the number of bytes, -1 on an error.
  long long readFully(std::uint8_t* buffer, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
      // One read may return less than was asked, so reading goes on until the buffer is full or
      // the file ends; callers can then take a short count as the end of the file.
      const ssize_t n = ::read(fd_, buffer + done, length - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      done += std::size_t(n);
    }
    return (long long)done;
  }

 private:
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

/// The grouping primitive: the first group (in creation order) holding a member equal to
/// the file, looking at the last member only unless checkAllFiles; a new group at the
/// end when none does; null when stopped meanwhile.
template <typename Equal>
ODFileGroup* groupWithFilesEqualToFile(std::vector<ODFileGroup>& groups, const ODFileCompareWrapper& file,
                                       Equal equal, bool checkAllFiles, const std::stop_token& stop) {
  // The file's place is returned but the file is not added; the caller does that, and can tell a
  // new group by its being empty. The pointer is good only until groups grows again.
  for (ODFileGroup& group : groups) {
    if (checkAllFiles) {
      for (const ODFileCompareWrapper::Ptr& member : group) {
        if (equal(*member, file)) return &group;
        if (stop.stop_requested()) return nullptr;
      }
    } else if (!group.empty() && equal(*group.back(), file)) {
      return &group;
    }
    if (stop.stop_requested()) return nullptr;
  }
  groups.emplace_back();
  return &groups.back();
}

// Drops single files too, not just empty groups: a file without a partner has opened a group of
// its own.
void excludeEmptyGroups(std::vector<ODFileGroup>& groups) {
  std::erase_if(groups, [](const ODFileGroup& g) { return g.size() < 2; });
}

bool verboseConsole() { return UserDefaults::standardUserDefaults().boolForKey("ODUseVerboseConsole"); }

void systemLog(const std::string& line) { ::syslog(LOG_INFO, "%s", line.c_str()); }

}  // namespace

// ---- ODFileCompareWrapper ---------------------------------------------------------------

ODFileCompareWrapper::ODFileCompareWrapper(std::string path, std::uint64_t size, std::optional<double> creationDate,
                                           std::optional<double> modificationDate)
    : path_(std::move(path)), fileSize_(size), creationDate_(creationDate), modificationDate_(modificationDate) {}

ODFileCompareWrapper::~ODFileCompareWrapper() {
  if (compareImage_) CGImageRelease(compareImage_);
  if (image_) CGImageRelease(image_);
}

void ODFileCompareWrapper::setImage(CGImageRef image) {
  if (image == image_) return;
  if (image) CGImageRetain(image);
  if (image_) CGImageRelease(image_);
  image_ = image;
}

// Can be called again, as the previous data and image are dropped first. The buffer is stored even
// when the bridge reports failure, so the presence of compare data does not prove success; the
// return value does.
bool ODFileCompareWrapper::loadCompareData() {
  compareData_.reset();
  if (compareImage_) CGImageRelease(compareImage_);
  compareImage_ = nullptr;
  std::vector<std::uint8_t> buffer;
  const bool made = ODBrowserBridge::copyImage(&compareImage_, &buffer, path_);
  compareData_ = std::move(buffer);
  return made;
}

// ---- Comparisons ------------------------------------------------------------------------

std::optional<double> compareDataDistance(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  // Two fingerprints are compared by their layout: the histogram before it tells a
  // brighter or recompressed copy from its photo more than two unrelated dark photos.
  const std::size_t skip =
      a.size() == kFingerprintBytes && b.size() == kFingerprintBytes ? kColorHistogramSignatureBytes : 0;
  const std::size_t n = std::min(a.size(), b.size()) - skip;
  // No bytes left to compare means no distance at all, not a distance of 0, so two files with
  // empty data are not taken for similar.
  if (n == 0) return std::nullopt;
  std::uint64_t sum = 0;
  const std::uint8_t* x = a.data() + skip;
  const std::uint8_t* y = b.data() + skip;
  for (std::size_t i = 0; i < n; ++i) sum += std::uint64_t(x[i] > y[i] ? x[i] - y[i] : y[i] - x[i]);
  // The mean difference per byte times ten, from 0 to 2550. Differences of 1, 2, 3 and 2 add up to
  // 8, which gives 8 * 10 / 4 = 20.
  return double(sum) * 10.0 / double(n);
}

bool filesAreSimilar(const ODFileCompareWrapper& member, const ODFileCompareWrapper& file, double tolerance) {
  if (!member.compareData() || !file.compareData()) return false;
  const std::optional<double> distance = compareDataDistance(*member.compareData(), *file.compareData());
  return distance && *distance <= tolerance;
}

// Stopping also gives false, which then says nothing about the files; the grouping looks at the
// token before it acts on that answer. A file that cannot be opened equals no other.
bool filesHaveEqualContents(const std::string& a, const std::string& b, const std::stop_token& stop) {
  RegularFile first(a), second(b);
  if (!first.open() || !second.open() || first.size() != second.size()) return false;
  // One pair of buffers per thread: the comparison allocates nothing per file.
  thread_local std::vector<std::uint8_t> x(kContentsChunk), y(kContentsChunk);
  // A small first piece: files of equal size mostly differ near their start, and then
  // little of either is read.
  std::size_t piece = kFirstContentsPiece;
  while (!stop.stop_requested()) {
    const long long n = first.readFully(x.data(), piece);
    const long long m = second.readFully(y.data(), piece);
    if (n < 0 || n != m) return false;
    if (n == 0) return true;
    if (std::memcmp(x.data(), y.data(), std::size_t(n)) != 0) return false;
    // A short piece is the end of both files. Two equal files of 40000 bytes give 16384 bytes,
    // then 23616 of the 1048576 asked for, and the answer is true here; files of exactly 16384
    // bytes need one more read, which returns 0.
    if (std::size_t(n) < piece) return true;
    piece = x.size();
  }
  return false;
}

// ---- ODFileComparator -------------------------------------------------------------------

ODFileComparator::Ptr ODFileComparator::initAtRootPath(const std::string& path) {
  return Ptr(new ODFileComparator(path));
}

ODFileComparator::ODFileComparator(std::string path) : path_(std::move(path)) {}

// Waits for the worker, which uses this object's members until it ends. A running comparison of
// contents notices the stop between two pieces.
ODFileComparator::~ODFileComparator() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

std::weak_ptr<ODFileComparatorDelegate> ODFileComparator::delegate() const {
  std::lock_guard guard(lock_);
  return delegate_;
}

void ODFileComparator::setDelegate(std::weak_ptr<ODFileComparatorDelegate> delegate) {
  std::lock_guard guard(lock_);
  delegate_ = std::move(delegate);
}

// The lock is held while thread_ is assigned, and the worker needs it for its first step, so it
// cannot get ahead of the assignment. A second call does nothing, even after the run has ended,
// because started_ stays set.
void ODFileComparator::start() {
  std::lock_guard guard(lock_);
  if (started_) return;
  started_ = running_ = true;
  thread_ = std::jthread([this](std::stop_token stop) { performComparingFiles(stop); });
}

void ODFileComparator::cancel() {
  std::lock_guard guard(lock_);
  if (running_) thread_.request_stop();
}

bool ODFileComparator::finished() const {
  std::lock_guard guard(exitLock_);
  return finished_;
}

// Without a start there is nothing to wait for, so it returns at once. The wait uses exitLock_
// with lock_ already released, because the worker needs lock_ to reach its end.
void ODFileComparator::waitUntilFinished() {
  {
    std::lock_guard guard(lock_);
    if (!started_) return;
  }
  std::unique_lock wait(exitLock_);
  exitCondition.wait(wait, [this] { return finished_; });
}

std::vector<ODFileGroup> ODFileComparator::groups() const {
  std::lock_guard guard(lock_);
  return groups_;
}

std::vector<ODFileCompareWrapper::Ptr> ODFileComparator::files() const {
  std::lock_guard guard(lock_);
  return files_;
}

std::int64_t ODFileComparator::currentStep() const {
  std::lock_guard guard(lock_);
  return currentStep_;
}

std::int64_t ODFileComparator::currentFilesCount() const {
  std::lock_guard guard(lock_);
  return currentFilesCount_;
}

std::vector<std::string> ODFileComparator::similarFilesAtIndex(std::int64_t index) const {
  std::lock_guard guard(lock_);
  std::vector<std::string> paths;
  if (index < 0 || std::uint64_t(index) >= groups_.size()) return paths;
  for (const ODFileCompareWrapper::Ptr& file : groups_[std::size_t(index)]) paths.push_back(file->path());
  return paths;
}

std::string ODFileComparator::description() const {
  std::string text = "<ODFileComparator " + path_ + "> (";
  const std::vector<ODFileGroup> all = groups();
  for (std::size_t g = 0; g < all.size(); ++g) {
    text += g ? ", (" : "(";
    for (std::size_t f = 0; f < all[g].size(); ++f) text += (f ? ", " : "") + all[g][f]->description();
    text += ")";
  }
  return text + ")";
}

// Only a weak reference travels with the call, so a queued message does not keep the comparator
// alive; if it is gone by then, the message is dropped. While the delegate runs, self keeps the
// comparator from being destroyed under it.
template <typename Call>
void ODFileComparator::tellDelegate(Call call) {
  performOnMainThread([weak = weak_from_this(), call = std::move(call)] {
    const Ptr self = weak.lock();
    if (!self) return;
    // Read when the call runs, and called without the lock.
    const std::shared_ptr<ODFileComparatorDelegate> delegate = self->delegate().lock();
    if (delegate) call(*self, *delegate);
  });
}

// The lock ends before the delegate is told, because the queued call takes it again in delegate().
// Unlike the count, the step is reported even when its value stays the same.
void ODFileComparator::setCurrentStep(std::int64_t step) {
  {
    std::lock_guard guard(lock_);
    currentStep_ = step;
  }
  tellDelegate([step](ODFileComparator& c, ODFileComparatorDelegate& d) { d.fileComparatorDidChangeCurrentStep(c, step); });
}

void ODFileComparator::setCurrentFilesCount(std::int64_t count) {
  {
    std::lock_guard guard(lock_);
    if (currentFilesCount_ == count) return;
    currentFilesCount_ = count;
  }
  tellDelegate(
      [count](ODFileComparator& c, ODFileComparatorDelegate& d) { d.fileComparatorDidChangeCurrentFilesCount(c, count); });
}

void ODFileComparator::raiseCurrentFilesCount() { setCurrentFilesCount(currentFilesCount() + 1); }

void ODFileComparator::performComparingFiles(const std::stop_token& stop) {
  for (std::int64_t step = 0; step < 3; ++step) {
    setCurrentStep(step);
    setCurrentFilesCount(0);
    // A stopped run still passes through the remaining steps, so each of the three is announced,
    // but no work is done in them.
    if (stop.stop_requested()) continue;
    // Type 0 looks for equal contents, type 1 for similar pictures; with any other type only the
    // listing takes place.
    if (step == 0) {
      listFolder(stop);
    } else if (compareType_ == 0) {
      step == 1 ? groupBySize(stop) : groupByContents(stop);
    } else if (compareType_ == 1) {
      step == 1 ? loadCompareData(stop) : groupBySimilarity(stop);
    }
  }
  {
    // Waiters are released before the delegate's final call is posted, so a return from
    // waitUntilFinished does not mean that fileComparatorDidFinish has run.
    std::lock_guard guard(exitLock_);
    finished_ = true;
  }
  exitCondition.notify_all();
  const bool canceled = stop.stop_requested();
  {
    std::lock_guard guard(lock_);
    running_ = false;
  }
  tellDelegate([canceled](ODFileComparator& c, ODFileComparatorDelegate& d) { d.fileComparatorDidFinish(c, canceled); });
}

void ODFileComparator::listFolder(const std::stop_token& stop) {
  std::vector<ODFileCompareWrapper::Ptr> listed;
  listFolderLevel(path_, 0, listed, stop);
  if (stop.stop_requested()) return;
  std::lock_guard guard(lock_);
  files_ = std::move(listed);
}

void ODFileComparator::listFolderLevel(const std::string& folder, int depth,
                                       std::vector<ODFileCompareWrapper::Ptr>& listed, const std::stop_token& stop) {
  // Each folder's entries in name order, as the browser shows them, so that a search
  // lists the same tree in the same order every time.
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name(entry->d_name);
      if (name != "." && name != "..") names.emplace_back(name);
      if (names.size() >= kComparatorMaximumFiles) break;
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (stop.stop_requested() || listed.size() >= kComparatorMaximumFiles) return;
    // An empty folder name does not get this far, as opendir fails for it and names stays empty,
    // so back() has a character to look at.
    const std::string path = folder.back() == '/' ? folder + name : folder + "/" + name;
    struct stat st;
    // lstat does not follow links, so a link to a folder counts as a file here and is never
    // entered; the walk cannot go round in circles through symbolic links.
    if (::lstat(path.c_str(), &st) != 0) continue;  // gone since the folder was read
    const bool isFile = !S_ISDIR(st.st_mode);
    const bool visible = isFileVisibleAtPath(path);
    if (!isFile && !visible) continue;
    if (!isFile || !visible) {
      // A visible folder is searched unless it is a package; an invisible file is not.
      if (!isFile && depth + 1 < kComparatorMaximumDepth && !isFilePackageAtPath(path))
        listFolderLevel(path, depth + 1, listed, stop);
      continue;
    }
    // Only regular files: an alias is left out, and a FIFO, socket or device has no
    // contents to compare (reading one could wait for ever).
    if (!S_ISREG(st.st_mode)) continue;
    const ODFileEntry entry = fileEntryAtPath(path);
    if (!entry.reachable || entry.directory || entry.alias) continue;
    listed.push_back(
        std::make_shared<ODFileCompareWrapper>(path, entry.fileSize, entry.creationDate, entry.modificationDate));
    setCurrentFilesCount(std::int64_t(listed.size()));
  }
}

void ODFileComparator::groupBySize(const std::stop_token& stop) {
  std::vector<ODFileGroup> groups;
  const auto sameSize = [](const ODFileCompareWrapper& a, const ODFileCompareWrapper& b) {
    return a.fileSize() == b.fileSize();
  };
  for (const ODFileCompareWrapper::Ptr& file : files()) {
    // Looking at the last member is enough, because all members of a group have the same size.
    // Sizes 5, 7, 5, 5 give one group of three and one with the 7 alone; the count rises twice,
    // and the single 7 is dropped at the end.
    if (ODFileGroup* group = groupWithFilesEqualToFile(groups, *file, sameSize, false, stop)) {
      if (!group->empty()) raiseCurrentFilesCount();
      group->push_back(file);
    }
    if (stop.stop_requested()) break;
  }
  excludeEmptyGroups(groups);
  std::lock_guard guard(lock_);
  groups_ = std::move(groups);
}

// Each size group is split on its own, so files of different sizes are not read against each
// other. A size group of a, b and c in which only a and c match becomes a group of a and c and one
// of b, which is dropped as a single.
void ODFileComparator::groupByContents(const std::stop_token& stop) {
  const std::vector<ODFileGroup> bySize = groups();
  std::vector<ODFileGroup> result;
  const auto sameContents = [&stop](const ODFileCompareWrapper& a, const ODFileCompareWrapper& b) {
    return filesHaveEqualContents(a.path(), b.path(), stop);
  };
  for (const ODFileGroup& sizeGroup : bySize) {
    std::vector<ODFileGroup> groups;
    for (const ODFileCompareWrapper::Ptr& file : sizeGroup) {
      if (ODFileGroup* group = groupWithFilesEqualToFile(groups, *file, sameContents, false, stop)) {
        if (!group->empty()) raiseCurrentFilesCount();
        group->push_back(file);
      }
      if (stop.stop_requested()) {
        // Stopped within a size group: what that group found so far stays.
        std::lock_guard guard(lock_);
        groups_ = std::move(groups);
        return;
      }
    }
    for (ODFileGroup& group : groups) result.push_back(std::move(group));
    if (stop.stop_requested()) break;
  }
  excludeEmptyGroups(result);
  std::lock_guard guard(lock_);
  groups_ = std::move(result);
}

void ODFileComparator::loadCompareData(const std::stop_token& stop) {
  const bool verbose = verboseConsole();
  // When the bridge refuses, files_ stays as listed; its files have no compare data, so the next
  // step pairs none of them.
  if (!ODBrowserBridge::beginFilesComparing()) return;
  const std::vector<ODFileCompareWrapper::Ptr> all = files();
  std::vector<ODFileCompareWrapper::Ptr> loaded;
  // Loaded last to first, so that the list comes out in the listing's order.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    const ODFileCompareWrapper::Ptr& file = *it;
    if (verbose) hostServices().log("[OD] Compare operation is loading file: " + file->path());
    if (file->loadCompareData()) {
      loaded.insert(loaded.begin(), file);
      setCurrentFilesCount(std::int64_t(loaded.size()));
      tellDelegate([file](ODFileComparator& c, ODFileComparatorDelegate& d) {
        d.fileComparatorDidChangeCurrentImage(c, file->compareImage());
        d.fileComparatorDidChangeCurrentData(c, file->compareData());
      });
    }
    // Leaves the loop rather than the method, so that endFilesComparing still answers
    // beginFilesComparing.
    if (stop.stop_requested()) break;
  }
  ODBrowserBridge::endFilesComparing();
  if (stop.stop_requested()) return;
  std::lock_guard guard(lock_);
  files_ = std::move(loaded);
}

// Groups a given list by the same rule as groupBySimilarity, but without progress or logging; a
// stop gives no groups rather than part of them.
std::vector<ODFileGroup> ODFileComparator::similarGroups(const std::vector<ODFileCompareWrapper::Ptr>& files,
                                                         double tolerance, const std::stop_token& stop) {
  std::vector<ODFileGroup> groups;
  const auto similar = [tolerance](const ODFileCompareWrapper& m, const ODFileCompareWrapper& f) {
    return filesAreSimilar(m, f, tolerance);
  };
  for (const ODFileCompareWrapper::Ptr& file : files) {
    // All members are tried, since similarity does not pass on. With a tolerance of 10 and files
    // whose bytes are all 101, 100 and 102, the third is 20 away from the last member (100) but 10
    // from the first (101), so it still joins.
    if (ODFileGroup* group = groupWithFilesEqualToFile(groups, *file, similar, true, stop)) group->push_back(file);
    if (stop.stop_requested()) return {};
  }
  excludeEmptyGroups(groups);
  return groups;
}

// The order of the files matters: one joins the first group with a similar member, and groups are
// not merged when a later file would link two of them.
void ODFileComparator::groupBySimilarity(const std::stop_token& stop) {
  const std::vector<ODFileCompareWrapper::Ptr> all = files();
  systemLog("Starting compare images stage...");
  systemLog("Compare images stage: files to process: " + std::to_string(all.size()));
  std::vector<ODFileGroup> groups;
  const double tolerance = tolerance_;
  const auto similar = [tolerance](const ODFileCompareWrapper& m, const ODFileCompareWrapper& f) {
    return filesAreSimilar(m, f, tolerance);
  };
  for (std::size_t i = 0; i < all.size(); ++i) {
    systemLog("Compare images stage: comparing file #" + std::to_string(i + 1) + " with previous " + std::to_string(i) +
              " files");
    if (ODFileGroup* group = groupWithFilesEqualToFile(groups, *all[i], similar, true, stop)) {
      if (!group->empty()) raiseCurrentFilesCount();
      group->push_back(all[i]);
    }
    // What was grouped before the stop is still stored, without its single files.
    if (stop.stop_requested()) break;
  }
  systemLog("Compare images stage: Exclude empty groups...");
  excludeEmptyGroups(groups);
  systemLog("Finished compare images stage...");
  std::lock_guard guard(lock_);
  groups_ = std::move(groups);
}

}  // namespace od
