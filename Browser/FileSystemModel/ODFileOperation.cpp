/*
 * Drives a file operation over its list of objects. start() launches a background thread for
 * prepare(), which may add up sizes, readies the destination and then queues processNextObject()
 * on the main thread. Each step takes one object, and another call to processNextObject() brings
 * the next, until the list is used up or the operation is canceled and finish() reports the end.
 * Status and progress texts are set from both threads and so sit behind textLock_. Speed,
 * percentage and remaining time are computed on demand from the start date and the counters.
 */
#include "Browser/FileSystemModel/ODFileOperation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <condition_variable>
#include <functional>

#include "Backend/Utils/ODDateExtension.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

// Must be held while the reference from folderChangeNotice() is read or replaced.
std::mutex gNoticeLock;
std::function<void(const std::string&)>& folderChangeNotice() {
  static std::function<void(const std::string&)> notice;
  return notice;
}

void noteFolderChanged(const std::string& folder) {
  std::function<void(const std::string&)> notice;
  {
    std::lock_guard guard(gNoticeLock);
    // The notice is copied under the lock and called after its release, so a notice that itself
    // calls setFolderChangeNotice() doesn't deadlock.
    notice = folderChangeNotice();
  }
  if (notice && !folder.empty()) notice(folder);
}

}  // namespace

const ODFileCommandState& ODFileCommandNotKept() {
  // Never deleted, so the reference stays valid even while other statics are destroyed at exit.
  static const ODFileCommandState* notKept = new ODFileCommandState(std::make_shared<int>(0));
  return *notKept;
}

void setFolderChangeNotice(std::function<void(const std::string& folder)> notice) {
  std::lock_guard guard(gNoticeLock);
  folderChangeNotice() = std::move(notice);
}

ODFileOperation::ODFileOperation(std::vector<std::string> objects, std::string destination)
    : destinationPath_(std::move(destination)), objects_(std::move(objects)) {}

ODFileOperation::~ODFileOperation() = default;

std::vector<std::string> ODFileOperation::itemsWithoutXMP(const std::vector<std::string>& paths) {
  std::vector<std::string> kept;
  for (const std::string& path : paths) {
    std::string ext = pathExtension(path);
    // toupper is undefined for negative values, hence the unsigned char parameter for bytes
    // outside ASCII.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (ext != "XMP") kept.push_back(path);
  }
  return kept;
}

// ---- Start, preparation and the loop ---------------------------------------------------

void ODFileOperation::start() {
  if (started_) return;
  started_ = true;
  if (updateWithTimer()) startTimer();
  // Throughput is measured from here, so the time spent preparing counts too.
  startDate_ = currentDate();
  setStatus(localizedFormat("Preparing %@…", {operationString(false)}));
  postNotificationName(kODFileOperationDidChangeState);
  // shared_from_this() requires that a shared_ptr already owns the operation. The captured pointer
  // then keeps it alive while the detached thread runs.
  std::thread([self = shared_from_this()] { self->prepare(); }).detach();
}

void ODFileOperation::prepare() {
  if (wantsTotalBytes()) {
    setStatus(localized("Calculating size…"));
    postNotificationName(kODFileOperationDidChangeState);
    setTotalBytes(sizeOfFiles(objects_));
  }
  // Done before the loop is queued, so the first object already finds its destination prepared.
  prepareDestination();
  performOnMainThread([self = shared_from_this()] { self->processNextObject(); });
}

void ODFileOperation::startTimer() {
  const auto interval = std::chrono::duration<double>(timerInterval());
  // The operation owns this thread, so a strong pointer in it would let the thread keep its own
  // owner alive.
  timer_ = std::jthread([weak = weak_from_this(), interval](std::stop_token stop) {
    std::mutex m;
    std::condition_variable_any wake;
    std::unique_lock lock(m);
    for (;;) {
      // The predicate is constantly false, so a spurious wakeup doesn't cause an early tick. The
      // wait ends when the interval has passed, or at once on a stop request.
      wake.wait_for(lock, stop, interval, [] { return false; });
      if (stop.stop_requested()) return;
      performOnMainThread([weak] {
        if (auto self = weak.lock()) self->timerFire();
      });
    }
  });
}

std::optional<std::string> ODFileOperation::nextObject() {
  lastObject_ = std::move(currentObject_);
  // A moved-from optional still counts as holding a value, so it has to be emptied here. With
  // objects a and b, the third call returns nothing and leaves b as lastObject_.
  currentObject_.reset();
  if (nextIndex_ < objects_.size()) currentObject_ = objects_[nextIndex_++];
  return currentObject_;
}

void ODFileOperation::processNextObject() {
  // A call that arrives during a step only leaves a request for the loop below. Objects that
  // complete at once therefore don't nest calls ever deeper on the stack.
  if (inLoop_) {
    stepPending_ = true;
    return;
  }
  // The operation stays alive while its loop runs, whoever lets it go meanwhile.
  const Ptr keep = shared_from_this();
  inLoop_ = true;
  do {
    // Cleared before the step, because clearing it afterwards would lose a request made during the
    // step.
    stepPending_ = false;
    processOneStep();
  } while (stepPending_);
  inLoop_ = false;
}

void ODFileOperation::processOneStep() {
  if (!canceled_) {
    if (std::optional<std::string> object = nextObject()) {
      processObject(*object);
      if (!updateWithTimer()) postNotificationName(kODFileOperationDidChangeState);
      return;
    }
  }
  // Calls that come in after the end must not run finish() a second time.
  if (!finished_) finish();
}

void ODFileOperation::finish() {
  finished_ = true;
  willFinish();
  timer_.request_stop();
  // When the list has run out, nextObject() has already moved the final object into lastObject_,
  // so its folder is the one reported.
  notifySystemLastSourceFolderDidChange();
  notifySystemDestinationFolderDidChange();
  postNotificationName(kODFileOperationDidFinish);
}

void ODFileOperation::timerFire() {
  // A tick already queued on the main thread can still arrive after the timer was stopped.
  if (finished_ || canceled_) return;
  updateState();
  postNotificationName(kODFileOperationDidChangeState);
}

void ODFileOperation::updateState() {
  if (canceled_)
    setStatus(localized(finished_ ? "Canceled" : "Stopping…"));
  else if (finished_)
    setStatus(localized("Finished"));
}

void ODFileOperation::cancel() {
  if (finished_ || canceled_) return;
  // This sets only a flag: the current object isn't interrupted here, and processOneStep() takes
  // no further one.
  canceled_ = true;
  updateState();
  postNotificationName(kODFileOperationDidChangeState);
}

// ---- Texts, notices and revert items ---------------------------------------------------

std::string ODFileOperation::title() const { return operationString(true); }

std::string ODFileOperation::status() const {
  std::lock_guard guard(textLock_);
  return status_;
}

std::string ODFileOperation::progressInfo() const {
  std::lock_guard guard(textLock_);
  return progressInfo_;
}

void ODFileOperation::setStatus(std::string status) {
  std::lock_guard guard(textLock_);
  status_ = std::move(status);
}

void ODFileOperation::setProgressInfo(std::string info) {
  std::lock_guard guard(textLock_);
  progressInfo_ = std::move(info);
}

void ODFileOperation::postNotificationName(const char* name) {
  if (isMainThread()) {
    ODNotificationCenter::defaultCenter().postNotificationName(name, this);
    return;
  }
  // The queued call holds the operation and its own copy of the name, so neither depends on the
  // caller still being there.
  performOnMainThread([self = shared_from_this(), n = std::string(name)] {
    ODNotificationCenter::defaultCenter().postNotificationName(n, self.get());
  });
}

void ODFileOperation::addRevertItem(ODFileOperationRevertItem item) { revertItems_.push_back(std::move(item)); }

std::optional<ODFileOperationParameters> ODFileOperation::revertOperationParameters() const {
  // No revert items means there is nothing to undo, and the caller gets an empty optional instead
  // of empty parameters.
  if (revertItems_.empty()) return std::nullopt;
  ODFileOperationParameters parameters;
  parameters.type = 1;
  parameters.revertItems = revertItems_;
  return parameters;
}

void ODFileOperation::addRevertItemWithURL(const std::string&) {}

std::string ODFileOperation::sourcePath() const { return currentObject_ ? parentPath(*currentObject_) : std::string(); }

std::string ODFileOperation::lastSourcePath() const { return lastObject_ ? parentPath(*lastObject_) : std::string(); }

void ODFileOperation::notifySystemLastSourceFolderDidChange() { noteFolderChanged(lastSourcePath()); }

void ODFileOperation::notifySystemDestinationFolderDidChange() { noteFolderChanged(destinationPath_); }

std::string ODFileOperation::suffixForCopying() const { return localized(" copy"); }

std::uint64_t ODFileOperation::sizeOfFiles(const std::vector<std::string>&) { return 0; }

ODFileOperationIcon ODFileOperation::operationIcon() {
  // The icon is chosen once. setOperationIcon() sets the same flag, so an icon given beforehand
  // isn't replaced by the default choice.
  if (!iconMade_) {
    iconMade_ = true;
    if (objects_.size() > 1)
      icon_.imageName = "NSMultipleDocuments";
    else if (objects_.size() == 1)
      icon_.filePath = objects_.front();
  }
  return icon_;
}

void ODFileOperation::setOperationIcon(ODFileOperationIcon icon) {
  icon_ = std::move(icon);
  iconMade_ = true;
}

// ---- Progress figures and texts --------------------------------------------------------

namespace {

double secondsSince(Date start) { return secondsSince1970(currentDate()) - secondsSince1970(start); }

}  // namespace

double ODFileOperation::throughput() const {
  const double seconds = secondsSince(startDate_);
  // Covers a call within the same clock reading and a clock that was set back.
  if (seconds <= 0) return 0;
  return counting_ == ODProgressCounting::bytes ? double(proceedBytes()) / seconds : double(proceedObjects_) / seconds;
}

double ODFileOperation::progress() const {
  if (counting_ == ODProgressCounting::objects)
    return objects_.empty() ? 0.0 : double(proceedObjects_) * 100.0 / double(objects_.size());
  const std::uint64_t total = totalBytes_, done = proceedBytes();
  // 50 of 200 bytes gives 25. An unknown total of 0, or more bytes done than the total, gives 0.
  return total != 0 && total >= done ? double(done) * 100.0 / double(total) : 0.0;
}

std::string ODFileOperation::estimatedTime() const {
  const double speed = throughput();
  const bool byBytes = counting_ == ODProgressCounting::bytes;
  const double total = byBytes ? double(totalBytes_.load()) : double(objects_.size());
  const double done = byBytes ? double(proceedBytes()) : double(proceedObjects_);
  // With 3 of 9 objects done in 6 seconds the speed is 0.5 per second, so the remaining 6 take 12
  // seconds. Without any progress yet there is no speed to divide by.
  if (speed > 0 && total >= done) return timeStringFromTimeInterval((total - done) / speed);
  return localized("Unknown");
}

std::string ODFileOperation::progressInfoFormat() const {
  static const std::string bytesLine = localized("Processed: %@ of %@ - Speed: %@/s - Estimated time: %@");
  static const std::string objectsLine = localized("Processed %d of %d items - Remaining time: %@");
  return counting_ == ODProgressCounting::bytes ? bytesLine : objectsLine;
}

std::string ODFileOperation::progressInfoString() const {
  if (counting_ == ODProgressCounting::objects)
    return fillFormat(progressInfoFormat(),
                      {(long long)proceedObjects_, (long long)objects_.size(), estimatedTime()});
  return fillFormat(progressInfoFormat(), {fileSizeString(proceedBytes()), fileSizeString(totalBytes_),
                                           fileSizeString(std::uint64_t(throughput())), estimatedTime()});
}

std::string ODFileOperation::fileSizeString(std::uint64_t bytes) {
  static const std::array<std::string, 5> decimal = {localized("B"), localized("KB"), localized("MB"),
                                                     localized("GB"), localized("TB")};
  static const std::array<std::string, 5> binary = {localized("B"), localized("KiB"), localized("MiB"),
                                                    localized("GiB"), localized("TiB")};
  const bool useDecimal = UserDefaults::standardUserDefaults().integerForKey("ODUnitOfFileAndMemorySizes") == 0;
  // 1,500,000 bytes is divided twice either way and shows as 1.50 MB with steps of 1000, or 1.43
  // MiB with steps of 1024.
  const double base = useDecimal ? 1000.0 : 1024.0;
  double value = double(bytes);
  std::size_t unit = 0;
  // Past the largest unit the value grows instead of indexing beyond the unit names.
  while (value >= base && unit + 1 < decimal.size()) {
    value /= base;
    ++unit;
  }
  return fillFormat(localized("%.2f %@"), {value, useDecimal ? decimal[unit] : binary[unit]});
}

}  // namespace od
