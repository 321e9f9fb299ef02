/*
 * Trashes one object after another as a transfer and sorts out the result in operationDidFinish.
 * If the transfer reports dirNFErr or nsvErr, the user may be asked about removing the item for
 * good. Such a removal runs on its own thread and re-enters operationDidFinish on the main thread,
 * so the base class's completion ends both routes. The last answer and the apply-to-all flag stay
 * in members and carry over to later items.
 */
#include "Browser/FileSystemModel/ODFSFileTrashOperation.h"

#include <thread>

#include "Backend/Utils/HostServices.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {

ODFSFileTrashOperation::ODFSFileTrashOperation(std::vector<std::string> objects)
    : ODFSFileOperation(std::move(objects), std::string()) {
  // Progress is counted in items, since wantsTotalBytes() is false and prepare() therefore works
  // out no byte total.
  counting_ = ODProgressCounting::objects;
}

ODFileOperationIcon ODFSFileTrashOperation::operationIcon() {
  static const ODFileOperationIcon trash{"user-trash", std::string()};
  return trash;
}

std::string ODFSFileTrashOperation::operationString(bool capitalized) const {
  return localized(capitalized ? "Move to trash" : "move to trash");
}

OSErr ODFSFileTrashOperation::performOperation(const std::string& source, const std::string&, const std::string&,
                                               bool overwrite) {
  return startTransfer(ODTransferKind::trash, source, std::string(), std::string(), overwrite, 0);
}

void ODFSFileTrashOperation::updateStatus(const std::string&, std::uint64_t, bool) {
  // After a cancel the status keeps the text that cancel() set.
  if (currentObject() && !canceled()) setStatus(lastPathComponent(*currentObject()));
  setProgressInfo(progressInfoString());
}

void ODFSFileTrashOperation::operationDidPreflight(const std::string& url, OSErr, std::uint64_t bytesCompleted) {
  updateStatus(url, bytesCompleted, false);
}

void ODFSFileTrashOperation::operationDidFinish(const std::string& url, OSErr error, std::uint64_t bytesCompleted) {
  if (!url.empty() && (error == dirNFErr || error == nsvErr)) {
    // The item's volume has no usable Trash.
    const std::string name = lastPathComponent(url);
    // With apply-to-all set, shouldRemovePermanently_ still holds the earlier answer, so "Don't
    // Remove" for all also covers the items that follow.
    if (!name.empty() && !applyRemovePermanentlyToAll_) askIfShouldPermanentlyRemoveFile(name);
    if (!name.empty() && shouldRemovePermanently_) {
      setStatus(url);
      // The weak pointer doesn't keep the operation alive: if it is gone when the removal ends,
      // the result is dropped.
      std::thread([weak = weak_from_this(), url] {
        const OSErr removed = removeItemPermanently(url);
        performOnMainThread([weak, url, removed] {
          if (auto self = weak.lock()) static_cast<ODFSFileTrashOperation&>(*self).operationDidFinish(url, removed, 0);
        });
      }).detach();
      return;
    }
    // The item stays where it is and counts as done.
    ODFSFileOperation::operationDidFinish(url, noErr, bytesCompleted);
    return;
  }
  if (error != noErr && error != userCanceledErr)
    hostServices().log(fillFormat("Move to trash of file %s failed with error %ld", {url, (long long)error}));
  ODFSFileOperation::operationDidFinish(url, error, bytesCompleted);
}

void ODFSFileTrashOperation::askIfShouldPermanentlyRemoveFile(const std::string& displayName) {
  bool applyToAll = false;
  HostAlert alert;
  alert.message = localizedFormat(
      "Couldn't move to trash item \"%@\" to the trash. Do you want to remove it permanently?", {displayName});
  // The order fixes the answers tested below: 0 removes, 1 keeps, 2 stops.
  alert.buttons = {localized("Remove"), localized("Don't Remove"), localized("Stop")};
  // Nobody to ask must never mean removing files for good: the quiet answer keeps them.
  const int answer = hostServices().alertWithCheckbox(alert, localized("Apply to all"), &applyToAll, 1);
  if (answer == 2) {
    shouldRemovePermanently_ = false;
    cancel();
    return;
  }
  shouldRemovePermanently_ = answer == 0;
  applyRemovePermanentlyToAll_ = applyToAll;
}

}  // namespace od
