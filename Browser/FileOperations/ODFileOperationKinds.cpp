/*
 * Supplies the operations that revert, run a given function per file, make aliases and delete for
 * good, plus the factory that builds some of them from stored parameters. They share one pattern:
 * the work for an object runs on a background thread, and its result returns to the main thread,
 * where state changes and the next object starts. Alias and invocation runs record revert items as
 * they go, and the revert operation later consumes such items. installFileOperationKinds() must
 * have run before parameters can be turned into operations.
 */
#include "Browser/FileOperations/ODFileOperationKinds.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/FileOperations/ODFileSystemBridge.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"
#include "Browser/FileSystemModel/ODFSFileOperation.h"
#include "Browser/FileSystemModel/ODFileTransfer.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {
namespace {

// Guards the maker below, which may be set on one thread while another is building an operation.
std::mutex gCameraKindLock;
std::function<ODFileOperation::Ptr(const ODFileOperationParameters&)> gCameraKindMaker;

// A missing type is read as 0 and yields null, as does any type without a case here, so callers
// must be ready for a null operation.
ODFileOperation::Ptr makeKindFromParameters(const ODFileOperationParameters& parameters) {
  switch (parameters.type.value_or(0)) {
    case 10:
    case 11: {
      std::function<ODFileOperation::Ptr(const ODFileOperationParameters&)> maker;
      {
        // The maker is copied under the lock and called after its release. Calling it while locked
        // would deadlock if it registered another maker, as this mutex is not recursive.
        std::lock_guard guard(gCameraKindLock);
        maker = gCameraKindMaker;
      }
      return maker ? maker(parameters) : nullptr;
    }
    case 1: return std::make_shared<ODFileRevertOperation>(parameters.revertItems);
    case 7: return ODMakeAliasFileOperation::operationMakeAliasesForFiles(parameters.files, parameters.directory);
    case 8: {
      // The stored action is required even when actionForRun supplies the function that is used.
      if (!parameters.action) return nullptr;
      auto operation = ODInvocationFileOperation::operationInvocationFiles(
          parameters.files,
          parameters.actionForRun && *parameters.actionForRun ? (*parameters.actionForRun)() : parameters.action,
          parameters.finalizeAction, parameters.description);
      operation->setPrepareAction(parameters.prepareAction);
      operation->setRevertAction(parameters.revertAction);
      return operation;
    }
    default: return nullptr;
  }
}

// The modification date of an item itself (a link's own date); none when unreadable.
std::optional<double> modificationSeconds(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  // Whole seconds and nanoseconds become one number: 100 s and 500000000 ns give 100.5.
  return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
}

// Runs the work on a thread of its own and hands its result to the main thread.
template <class Work, class Done>
void runInBackground(const std::weak_ptr<ODFileOperation>& weak, Work work, Done done) {
  // The work starts even if the operation goes away, so it must carry copies of what it needs and
  // not touch the operation. done runs on the main thread, and only while the operation still
  // exists, so it may change its state.
  std::thread([weak, work = std::move(work), done = std::move(done)]() mutable {
    auto result = work();
    performOnMainThread([weak, done = std::move(done), result = std::move(result)]() mutable {
      if (auto self = weak.lock()) done(*self, std::move(result));
    });
  }).detach();
}

}  // namespace

void setCameraFileOperationMaker(std::function<ODFileOperation::Ptr(const ODFileOperationParameters&)> maker) {
  std::lock_guard guard(gCameraKindLock);
  gCameraKindMaker = std::move(maker);
}

void installFileOperationKinds() {
  // The guard is static, so the factory is registered once per process however many callers ask
  // for it.
  static std::once_flag once;
  std::call_once(once, [] { setFileOperationKindFactory(makeKindFromParameters); });
}

// ---- Revert ------------------------------------------------------------------------

ODFileRevertOperation::ODFileRevertOperation(std::vector<ODFileOperationRevertItem> items)
    : ODFileOperation(
          [&] {
            // The base class is initialised before items_, so the sources are collected here while
            // the parameter still holds the list.
            std::vector<std::string> sources;
            for (const auto& item : items) sources.push_back(item.source);
            return sources;
          }(),
          std::string()),
      items_(std::move(items)) {
  counting_ = ODProgressCounting::objects;
}

std::string ODFileRevertOperation::operationString(bool capitalized) const {
  return localized(capitalized ? "Move copies to the Trash" : "move copies to the Trash");
}

// Decides whether undo may trash a copy. A dated item must not have changed after its recorded
// date, and an undated one must still be the recorded link. Whenever a needed fact cannot be read,
// the answer is no.
bool ODFileRevertOperation::checkIfCanDeleteItemAtPath(const std::string& path, const std::optional<Date>& date,
                                                       const std::string& recordedTarget) {
  struct stat st;
  // With nothing to be read at the path, no later change by the user can be detected, so the item
  // is let through.
  if (lstat(path.c_str(), &st) != 0) return true;
  if (!date) {
    // An alias is recorded without a date: it may go only while it is still the link
    // to what it was made for, never a file that took its place since.
    if (!S_ISLNK(st.st_mode) || recordedTarget.empty()) return false;
    std::error_code ec;
    // This reads the text of the link itself, one step deep. If "a alias.jpg" was made from
    // links/a.jpg, itself a link to src/a.jpg, the text is src/a.jpg: it differs from the recorded
    // target but equals that target once resolved.
    const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (ec) return false;
    // The link was written to what the recorded item resolved to (an alias of an alias
    // points at the first one's target).
    return target == std::filesystem::path(recordedTarget) || target == std::filesystem::path(resolvedPath(recordedTarget));
  }
  const double limit = secondsSince1970(*date);
  const std::optional<double> own = modificationSeconds(path);
  // A date equal to the limit still passes: with a limit of 1000.0, an item dated 1000.0 may go
  // and one dated 1000.5 stays.
  if (!own || *own > limit) return false;
  if (!S_ISDIR(st.st_mode)) return true;
  std::error_code ec;
  // A folder's own date does not change when a file deeper inside is edited, so the whole tree is
  // checked. The iterator does not descend into linked folders, and the dates read are those of
  // the links themselves.
  std::filesystem::recursive_directory_iterator it(path, ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    const std::optional<double> inner = modificationSeconds(it->path().string());
    // One newer item anywhere inside keeps the whole folder.
    if (!inner || *inner > limit) return false;
  }
  // A failed increment(ec) turns the iterator into the end iterator and leaves the loop. The error
  // has to be tested here, or a tree read only in part would pass as unchanged.
  return !ec;
}

void ODFileRevertOperation::processObject(const std::string&) {
  if (nextItem_ >= items_.size()) {
    processNextObject();
    return;
  }
  // The index moves on before any of the checks, so a skipped item is not met again. The item is
  // copied, as the background work needs its values beyond this call.
  const ODFileOperationRevertItem item = items_[nextItem_++];
  const int type = item.type;
  // Types 1 to 3 are handled: trash the copy, move back, call the recorded function. Moving back
  // also needs a destination, and an item without one is skipped uncounted.
  if (type <= 0 || type > 3 || (type == 2 && item.destination.empty())) {
    processNextObject();
    return;
  }
  if (type == 1 && !checkIfCanDeleteItemAtPath(item.source, item.date, item.destination)) {
    processNextObject();
    return;
  }
  setStatus(item.source);
  // The success flag is ignored: an item that could not be reverted is counted like the others,
  // and the run goes on without an alert.
  auto finished = [](ODFileOperation& self, bool) { static_cast<ODFileRevertOperation&>(self).itemDidFinish(); };
  switch (type) {
    case 1:
      runInBackground(
          weak_from_this(),
          [path = item.source] {
            // The copy goes to the Trash, never away for good: an undo the user did not
            // mean (or one that reached a folder the window did not show) can be taken
            // back from there. Without a Trash the copy stays.
            FSRef ref;
            if (FSRefFromPOSIXPathUnchecked(path, &ref) != noErr) return false;
            unlockFSRef(&ref);
            return moveFSRefToTrash(&ref) == noErr;
          },
          finished);
      break;
    case 2:
      runInBackground(
          weak_from_this(),
          [from = item.source, to = item.destination] {
            // The entry is dropped only after the move succeeded. Otherwise an item still in the
            // Trash would lose the record of where it came from.
            if (transferItemNow(ODTransferKind::move, from, parentPath(to), lastPathComponent(to), false) != noErr)
              return false;
            // An item brought back out of the Trash (one a transfer replaced) takes its
            // Trash entry with it.
            forgetTrashEntry(from);
            return true;
          },
          finished);
      break;
    case 3:
      runInBackground(
          weak_from_this(),
          [path = item.source, invocation = item.revertInvocation, context = item.revertContext] {
            // The context is the state that the prepare function returned before the change,
            // handed back together with the path. An item without a function counts as done.
            if (invocation && *invocation) (*invocation)(path, context);
            return true;
          },
          finished);
      break;
  }
}

void ODFileRevertOperation::itemDidFinish() {
  // The next item starts (or the run ends) before the count grows: observers of the
  // finish notice read a count one short of the total.
  processNextObject();
  incrementProceedObjects();
  setProgressInfo(progressInfoString());
}

// ---- Invocation --------------------------------------------------------------------

ODInvocationFileOperation::ODInvocationFileOperation(std::vector<std::string> files,
                                                     std::shared_ptr<const ODWorkerInvocation> action,
                                                     std::shared_ptr<const ODFinalizeInvocation> finalizeAction,
                                                     std::string description)
    : ODFileOperation(std::move(files), std::string()),
      action_(std::move(action)),
      finalizeAction_(std::move(finalizeAction)),
      operationString_(std::move(description)) {
  counting_ = ODProgressCounting::objects;
  // The files are worked on where they are, so the run must not wait for a destination folder.
  setNeedsDestinationPath(false);
}

std::shared_ptr<ODInvocationFileOperation> ODInvocationFileOperation::operationInvocationFiles(
    const std::vector<std::string>& files, std::shared_ptr<const ODWorkerInvocation> action,
    std::shared_ptr<const ODFinalizeInvocation> finalizeAction, const std::string& description) {
  return std::make_shared<ODInvocationFileOperation>(files, std::move(action), std::move(finalizeAction), description);
}

// Runs prepare and then the worker for one file in the background. The result and the state travel
// back together in Outcome, and fileDidFinish() turns them into a revert item.
bool ODInvocationFileOperation::processOldPath(const std::string& oldPath, const std::string&, bool) {
  struct Outcome {
    bool result = false;
    ODFileCommandState state;
  };
  runInBackground(
      weak_from_this(),
      [path = oldPath, prepare = prepareAction_, worker = action_] {
        Outcome outcome;
        // The state has to be taken before the worker runs, as afterwards the file no longer shows
        // what it was like.
        if (prepare && *prepare) outcome.state = (*prepare)(path);
        // A change that could not be undone is not made.
        if (outcome.state && outcome.state == ODFileCommandNotKept()) {
          // The marker is cleared so that it cannot be taken for a real state later. result is
          // still false, so this file gets no revert item.
          outcome.state = nullptr;
          return outcome;
        }
        if (worker && *worker) outcome.result = (*worker)(std::nullopt, path);
        return outcome;
      },
      [](ODFileOperation& self, Outcome outcome) {
        static_cast<ODInvocationFileOperation&>(self).fileDidFinish(outcome.result, std::move(outcome.state));
      });
  setStatus(oldPath);
  return true;
}

void ODInvocationFileOperation::fileDidFinish(bool result, ODFileCommandState state) {
  // The item must be recorded before processNextObject(), because currentObject() and
  // currentDate() describe the file just finished only until the run moves on. Files whose worker
  // reported failure are left out, so undo does not touch them.
  if (result && revertAction_ && currentObject()) {
    ODFileOperationRevertItem item;
    item.type = 3;
    item.source = *currentObject();
    item.date = currentDate();
    item.revertInvocation = revertAction_;
    item.revertContext = std::move(state);
    addRevertItem(std::move(item));
  }
  processNextObject();
  incrementProceedObjects();
  setProgressInfo(progressInfoString());
  // Tested after processNextObject(), the call that can end the run. finalized_ keeps the closing
  // function from running a second time.
  if (finalizeAction_ && *finalizeAction_ && finished() && !finalized_) {
    finalized_ = true;
    (*finalizeAction_)();
  }
}

// ---- Make alias --------------------------------------------------------------------

ODMakeAliasFileOperation::ODMakeAliasFileOperation(std::vector<std::string> files, std::string directory)
    : ODFileOperation(std::move(files), std::move(directory)) {
  counting_ = ODProgressCounting::objects;
}

std::shared_ptr<ODMakeAliasFileOperation> ODMakeAliasFileOperation::operationMakeAliasesForFiles(
    const std::vector<std::string>& files, const std::string& directory) {
  return std::make_shared<ODMakeAliasFileOperation>(files, directory);
}

std::string ODMakeAliasFileOperation::operationString(bool) const { return localized("Make alias"); }

std::string ODMakeAliasFileOperation::suffixForCopying() const { return localized(" alias"); }

bool ODMakeAliasFileOperation::processOldPath(const std::string& oldPath, const std::string& newPath, bool) {
  runInBackground(
      weak_from_this(),
      [oldPath, newPath] { return ODFileSystemBridge::makeAliasToPath(oldPath, newPath, false); },
      [oldPath, newPath](ODFileOperation& self, bool made) {
        auto& op = static_cast<ODMakeAliasFileOperation&>(self);
        // Type 1 sends the link to the Trash on undo. oldPath is kept as the destination so that
        // checkIfCanDeleteItemAtPath() can compare it with the link's target, and the missing date
        // selects that comparison. A link that was not made is not recorded, so undo leaves
        // whatever holds that name.
        if (made) op.addRevertItem({1, newPath, oldPath, std::nullopt});
        op.processNextObject();
        op.incrementProceedObjects();
        op.setProgressInfo(op.progressInfoString());
      });
  setStatus(oldPath);
  return true;
}

// ---- Delete ------------------------------------------------------------------------

ODFileDeleteOperation::ODFileDeleteOperation(std::vector<std::string> files)
    : ODFileOperation(std::move(files), std::string()) {
  counting_ = ODProgressCounting::objects;
}

std::shared_ptr<ODFileDeleteOperation> ODFileDeleteOperation::operationDeleteFiles(
    const std::vector<std::string>& files) {
  return std::make_shared<ODFileDeleteOperation>(files);
}

std::string ODFileDeleteOperation::operationString(bool capitalized) const {
  return localized(capitalized ? "Delete files permanently" : "delete files permanently");
}

// No revert item is added here, so a finished run offers nothing to undo.
bool ODFileDeleteOperation::processOldPath(const std::string& oldPath, const std::string&, bool) {
  runInBackground(
      weak_from_this(),
      // A link is removed as a link: what it points to outside the folder stays.
      [oldPath] { return removeItemPermanently(oldPath); },
      [](ODFileOperation& self, OSErr error) {
        auto& op = static_cast<ODFileDeleteOperation&>(self);
        // The alert appears only after a failure. A return of 0 stands for stopping and is not the
        // index of the button, as "Proceed" is the first one. cancel() has to come before
        // processNextObject(), or the next path would be deleted after the user chose to stop.
        if (error != noErr && ODFileOperationErrorHelper::showErrorWithCode(error) == 0) op.cancel();
        op.processNextObject();
        op.incrementProceedObjects();
        op.setProgressInfo(op.progressInfoString());
      });
  setStatus(oldPath);
  return true;
}

}  // namespace od
