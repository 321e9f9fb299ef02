/*
 * Runs camera transfers and camera deletes as queued file operations, one object at a time.
 * processObject observes the item and starts its work; the item's finish notification leads to
 * operationDidFinish, which updates the progress and moves the queue on, while an item whose work
 * did not start is skipped at once. A whole camera runs an inner queue over its files, with an
 * observer of its own, and reports their bytes to the outer one through change notifications.
 * Files moved to the Trash are held as pending undo entries until the download replacing them ends
 * or the operation is canceled.
 */
#include "Acquisition/Cameras/ODICAFileOperation.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "Backend/Utils/FoundationDates.h"
#include "Backend/Utils/ODDateExtension.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/PlainFileNames.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/FileOperations/ODFileOperationKinds.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"
#include "Browser/FileSystemModel/ODFSFileOperation.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace {

std::vector<std::string> cameraOperationURLs(const std::vector<ODItem::Ptr>& items) {
  std::vector<std::string> urls;
  for (const auto& item : items)
    if (item) urls.push_back(item->url());
  return urls;
}

// Fills the first %@ and leaves the rest, so a text with two of them takes two nested calls: in
// "%@ was not imported: %@." the inner call puts in the file name and the outer one the reason. A
// format without %@ comes back unchanged.
std::string cameraOperationFormat(const std::string& format, const std::string& value) {
  const std::size_t at = format.find("%@");
  return at == std::string::npos ? format : format.substr(0, at) + value + format.substr(at + 2);
}

// lstat does not follow links, so a link whose target is gone still counts as an existing entry,
// and a link to a folder is reported as no folder. isFolder is left untouched when nothing is
// there.
bool cameraPathExists(const std::string& path, bool* isFolder) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (isFolder) *isFolder = S_ISDIR(st.st_mode);
  return true;
}

}  // namespace

ODItem::Ptr ODICAFileOperation::cameraItemForURL(const std::string& url) { return cameraItemWithURL(url); }

// ---- The common base ------------------------------------------------------------------------

ODICAFileOperation::ODICAFileOperation(const std::vector<ODItem::Ptr>& items, std::string destination)
    : ODFileOperation(cameraOperationURLs(items), std::move(destination)) {
  // The base class is given URLs alone; this map leads back from a URL to its item. Null items are
  // left out of both, and of two items with the same URL the later one is kept.
  for (const auto& item : items)
    if (item) items_[item->url()] = item;
}

ODICAFileOperation::~ODICAFileOperation() {
  for (const auto& [item, token] : observations_) ODNotificationCenter::defaultCenter().removeObserver(token);
}

ODFileOperationIcon ODICAFileOperation::operationIcon() {
  ODFileOperationIcon icon;
  if (objects().size() > 1) icon.imageName = "NSMultipleDocuments";
  return icon;
}

std::uint64_t ODICAFileOperation::sizeOfFiles(const std::vector<std::string>& objects) {
  std::uint64_t sum = 0;
  for (const std::string& url : objects) {
    if (canceled()) break;
    const auto it = items_.find(url);
    if (it == items_.end()) continue;
    if (const auto camera = std::dynamic_pointer_cast<ODICADeviceItem>(it->second))
      sum += camera->cameraFileSize();
    else
      sum += it->second->fileSize();
  }
  return sum;
}

// Both registrations go under the item's address, so unobserve finds them together. The callbacks
// hold operation and item weakly and do nothing once either is gone. weak_from_this gives an empty
// pointer until a shared_ptr owns the operation, so calling this from a constructor would leave
// the callbacks without effect.
void ODICAFileOperation::observe(const ODItem::Ptr& item, bool withChanges) {
  std::weak_ptr<ODFileOperation> weak = weak_from_this();
  std::weak_ptr<ODItem> weakItem = item;
  auto& center = ODNotificationCenter::defaultCenter();
  observations_.emplace(item.get(), center.addObserver(kODOperationDidFinish,
                                                      ODNotificationCenter::Observer([weak, weakItem](const std::string&, const void*) {
                                                        const auto self = std::static_pointer_cast<ODICAFileOperation>(weak.lock());
                                                        const auto it = weakItem.lock();
                                                        if (self && it) self->operationDidFinish(it);
                                                      }),
                                                      item.get()));
  if (!withChanges) return;
  observations_.emplace(item.get(), center.addObserver(kODOperationDidChange,
                                                      ODNotificationCenter::InfoObserver([weak, weakItem](const ODNotificationCenter::Notification& n) {
                                                        const auto self = std::static_pointer_cast<ODICAFileOperation>(weak.lock());
                                                        const auto it = weakItem.lock();
                                                        const auto* bytes = userInfoValue<std::uint64_t>(n.userInfo, kODProceedBytesKey);
                                                        if (self && it && bytes) self->operationDidChange(*bytes, it);
                                                      }),
                                                      item.get()));
}

void ODICAFileOperation::unobserve(const ODItem* item) {
  const auto [first, last] = observations_.equal_range(item);
  for (auto it = first; it != last; ++it) ODNotificationCenter::defaultCenter().removeObserver(it->second);
  observations_.erase(first, last);
}

void ODICAFileOperation::processObject(const std::string& object) {
  const auto found = items_.find(object);
  if (found == items_.end()) {
    processNextObject();
    return;
  }
  const ODItem::Ptr item = found->second;
  const bool camera = std::dynamic_pointer_cast<ODICADeviceItem>(item) != nullptr;
  // Observing comes first because a camera with nothing to copy posts its finish notification
  // before performOperationWithICAItem returns.
  observe(item, camera);
  setStatus(item->displayName());
  postNotificationName(kODFileOperationDidChangeState);
  // True promises a finish notification, which will move the queue on. With false none is awaited,
  // so the observers are dropped and the next object is taken here.
  if (!performOperationWithICAItem(item, destinationPath())) {
    unobserve(item.get());
    processNextObject();
  }
}

// bytes is an increment, not a running total. It is also noted per camera, so that
// operationDidFinish can tell how much of the camera's size is already counted.
void ODICAFileOperation::operationDidChange(std::uint64_t bytes, const ODItem::Ptr& camera) {
  if (canceled()) return;
  setProceedBytes(ODFileOperation::proceedBytes() + bytes);
  cameraBytesAdded_[camera.get()] += bytes;
  setProgressInfo(progressInfoString());
  postNotificationName(kODFileOperationDidChangeState);
}

// Turns a finished download into undo entries: one for the new file, if it was saved, then the one
// held back for the old file it replaced. The second is found by the requested path, the key
// removeFileAtPath used, and is recorded even when the download failed.
void ODICAFileOperation::recordDownload(const ODItem::Ptr& item) {
  const auto file = std::dynamic_pointer_cast<ODICAFileItem>(item);
  if (!file) return;
  if (file->savedPath()) addRevertItem({1, *file->savedPath(), std::string(), currentDate()});
  if (const auto it = pendingTrashReverts_.find(file->requestedPath()); it != pendingTrashReverts_.end()) {
    addRevertItem(it->second);
    pendingTrashReverts_.erase(it);
  }
}

void ODICAFileOperation::operationDidFinish(const ODItem::Ptr& item) {
  unobserve(item.get());
  // This runs before the cancel check, so a file that lands after a cancel still gets its undo
  // entry.
  recordDownload(item);
  // A download that arrives after a cancel only ends its observation.
  if (canceled() || stopsAfter(item)) return;
  std::uint64_t size = item->fileSize();
  if (const auto camera = std::dynamic_pointer_cast<ODICADeviceItem>(item)) {
    // A camera counts its size once: what its files have not added one by one.
    size = camera->cameraFileSize();
    const std::uint64_t added = cameraBytesAdded_[item.get()];
    // With a camera of 100 bytes whose files reported 70, the remaining 30 are added here. Sizes
    // are unsigned, so a reported sum above the camera's size must give 0 instead of wrapping
    // round.
    size = size > added ? size - added : 0;
    cameraBytesAdded_.erase(item.get());
  }
  setProceedBytes(ODFileOperation::proceedBytes() + size);
  incrementProceedObjects();
  setProgressInfo(progressInfoString());
  postNotificationName(kODFileOperationDidChangeState);
  processNextObject();
}

// operationDidFinish returns early once the operation is canceled, so the queue is moved on from
// here.
void ODICAFileOperation::cancel() {
  // Old files already in the Trash stay restorable by the undo.
  for (const auto& [path, revert] : pendingTrashReverts_) addRevertItem(revert);
  pendingTrashReverts_.clear();
  ODFileOperation::cancel();
  processNextObject();
}

// ---- Transfers --------------------------------------------------------------------------------

ODICAFileTransferOperation::ODICAFileTransferOperation(const std::vector<ODItem::Ptr>& items, std::string destination)
    : ODICAFileOperation(items, std::move(destination)) {}

ODICAFileTransferOperation::~ODICAFileTransferOperation() {
  if (fileObservation_) ODNotificationCenter::defaultCenter().removeObserver(fileObservation_);
  ODICAFileItem::processDownloadedImages();
}

std::string ODICAFileTransferOperation::operationString(bool capitalized) const {
  return getLocalizedString(capitalized ? "Transfer" : "transfer");
}

// "/media/card/Photos" gives Transfer "Photos". A path that ends in a slash has no last part to
// cut out and is shown whole.
std::string ODICAFileTransferOperation::title() const {
  std::string folder = destinationPath();
  if (const std::size_t slash = folder.rfind('/'); slash != std::string::npos && slash + 1 < folder.size())
    folder = folder.substr(slash + 1);
  return getLocalizedString("Transfer") + " \"" + folder + "\"";
}

bool ODICAFileTransferOperation::performOperationWithICAItem(const ODItem::Ptr& item, const std::string& destination) {
  if (auto camera = std::dynamic_pointer_cast<ODICADeviceItem>(item))
    return performOperationWithICADeviceItem(camera, destination);
  if (auto file = std::dynamic_pointer_cast<ODICAFileItem>(item)) return performOperationWithICAFileItem(file, destination);
  return false;
}

// Moves the old file out of the way and holds its undo entry under the original path until
// recordDownload or cancel takes it. False means that the new file must not be copied; the
// operation is canceled as well when the error helper returns 0.
bool ODICAFileTransferOperation::removeFileAtPath(const std::string& path) {
  FSRef ref{};
  Boolean isFolder = false;
  std::string trashed;
  OSErr err = FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, &isFolder);
  if (err == noErr) err = moveFSRefToTrash(&ref, &trashed);
  if (err != noErr || trashed.empty()) {
    // An old file that cannot go to the Trash is reported and the new one skipped: the
    // operation goes on instead of waiting for a download that never starts.
    if (ODFileOperationErrorHelper::showErrorWithCode(err != noErr ? err : -43) == 0) setCanceled();
    return false;
  }
  ODFileOperationRevertItem revert;
  revert.type = 2;
  revert.source = trashed;
  revert.destination = path;
  pendingTrashReverts_[path] = revert;
  return true;
}

// Gives three answers: false keeps the pictures, true deletes them after the download, and no
// value means that the user canceled. With the preference off, or nothing that may be removed, it
// answers false without asking.
std::optional<bool> ODICAFileTransferOperation::askDeleteAfterDownload() {
  if (!UserDefaults::standardUserDefaults().boolForKey("ODImageCaptureDeleteAfterDownload")) return false;
  std::size_t count = 0;
  for (const std::string& url : objects()) {
    const ODItem::Ptr item = cameraItemForURL(url);
    if (const auto file = std::dynamic_pointer_cast<ODICAFileItem>(item))
      count += file->canBeRemovedFromCamera() ? 1 : 0;
    else if (const auto camera = std::dynamic_pointer_cast<ODICADeviceItem>(item); camera && camera->allowRemoveFromCamera())
      count += camera->filesOnlyVisible(ODItem::checkItemsVisibility()).size();
  }
  if (count == 0) return false;
  std::string message = count == 1
                            ? getLocalizedString("Delete 1 picture from the camera after downloading it? This cannot be undone.")
                            : getLocalizedString("Delete %ld pictures from the camera after downloading them? This cannot be "
                                                 "undone.");
  if (const std::size_t at = message.find("%ld"); at != std::string::npos) message.replace(at, 3, std::to_string(count));
  HostAlert question;
  question.message = message;
  question.informative = getLocalizedString("Only pictures that arrived whole are deleted.");
  question.buttons = {getLocalizedString("Cancel"), getLocalizedString("Keep on Camera"),
                      getLocalizedString("Delete After Downloading")};
  // The value is the button's index: 1 keeps, 2 deletes, and 0 or anything else counts as Cancel.
  switch (hostServices().alert(question)) {
    case 1: return false;
    case 2: return true;
    default: return std::nullopt;
  }
}

// Sorts a finished file by its outcome. A saved file goes into the imported list; a problem with
// the file itself is remembered for willFinish and the import goes on; another failure shows an
// alert and cancels the rest. True is returned in that last case alone, and since cancel has
// already moved the queue on, the caller must then return without doing so again.
bool ODICAFileTransferOperation::stopsAfter(const ODItem::Ptr& item) {
  const auto file = std::dynamic_pointer_cast<ODICAFileItem>(item);
  if (!file) return false;
  if (const auto& saved = file->savedPath()) {
    imported_.push_back(std::filesystem::path(*saved).filename().string());
    return false;
  }
  if (file->downloadFailure().empty()) return false;
  const std::string name = file->cameraFileName();
  if (const std::string problem = file->cameraFileProblem(); !problem.empty()) {
    hostServices().log("camera import passed over \"" + name + "\": " + problem);
    passedOver_.push_back(cameraOperationFormat(
        cameraOperationFormat(getLocalizedString("\u201C%@\u201D was not imported: %@."), name), problem));
    return false;
  }
  hostServices().log("camera import stopped at \"" + name + "\": " + file->downloadFailure());
  HostAlert alert;
  alert.critical = true;
  alert.message = cameraOperationFormat(
      cameraOperationFormat(getLocalizedString("\u201C%@\u201D could not be imported: %@."), name), file->downloadFailure());
  std::string list;
  for (const std::string& n : imported_) list += (list.empty() ? "" : ", ") + n;
  alert.informative =
      (imported_.empty() ? getLocalizedString("No picture was imported.")
                         : cameraOperationFormat(getLocalizedString("Imported: %@."), list)) +
      "\n" + getLocalizedString("The pictures not imported stay on the camera.");
  hostServices().alert(alert);
  cancel();
  return true;
}

// Files passed over are reported together here, one sentence per line, so that one of them does
// not halt the import with an alert of its own. The list is cleared before the alert, and a
// further call finds nothing to report.
void ODICAFileTransferOperation::willFinish() {
  ODICAFileOperation::willFinish();
  if (passedOver_.empty()) return;
  HostAlert alert;
  for (const std::string& sentence : passedOver_) alert.message += (alert.message.empty() ? "" : "\n") + sentence;
  std::string list;
  for (const std::string& n : imported_) list += (list.empty() ? "" : ", ") + n;
  alert.informative = imported_.empty() ? getLocalizedString("No picture was imported.")
                                        : cameraOperationFormat(getLocalizedString("Imported: %@."), list);
  passedOver_.clear();
  hostServices().alert(alert);
}

// Decides where the file goes and starts the download. True means that a finish notification is to
// follow; false means that the file is skipped and the caller must go on by itself. The deletion
// question is put once, at the first file, and its answer serves the whole operation.
bool ODICAFileTransferOperation::performOperationWithICAFileItem(const std::shared_ptr<ODICAFileItem>& item,
                                                                 const std::string& destination) {
  if (!deleteAfter_) {
    deleteAfter_ = askDeleteAfterDownload();
    if (!deleteAfter_) {
      deleteAfter_ = false;
      setCanceled();
      return false;
    }
  }
  const bool deleteAfter = *deleteAfter_;
  const std::string name = item->cameraFileName();
  // The camera names the file on disk: a name that would leave the folder is refused.
  if (!isPlainFileName(name)) {
    hostServices().log("[OD] camera file skipped, its name is no plain file name: \"" + name + "\"");
    if (ODFileOperationErrorHelper::showError(cameraOperationFormat(
            getLocalizedString("The file \"%@\" was skipped: its name cannot be used in a folder."), name)) == 0)
      setCanceled();
    return false;
  }
  const std::string target = destination + "/" + name;
  const bool exists = cameraPathExists(target, nullptr);
  // An answer given for all files applies: overwrite moves an existing file to the Trash first,
  // rename asks for a duplicate path whether or not the name is taken, and otherwise taken names
  // are skipped.
  if (applyToAll()) {
    if (shouldOverwrite()) {
      if (exists && !removeFileAtPath(target)) return false;
      item->copyToPathAsync(target, deleteAfter);
      return true;
    }
    if (shouldRename()) {
      item->copyToPathAsync(duplicatePathForPath(target), deleteAfter);
      return true;
    }
    if (exists) return false;
    item->copyToPathAsync(target, deleteAfter);
    return true;
  }
  if (!exists) {
    item->copyToPathAsync(target, deleteAfter);
    return true;
  }
  if (shouldRename()) {
    item->copyToPathAsync(duplicatePathForPath(target), deleteAfter);
    return true;
  }
  // The answer is left in the flags read below; when none of them applies, the file is skipped.
  askIfShouldOverwriteFile(target, item->url(), false);
  if (canceled()) return false;
  if (shouldOverwrite()) {
    if (!removeFileAtPath(target)) return false;
    item->copyToPathAsync(target, deleteAfter);
    return true;
  }
  if (deleteNew()) {
    if (item->canBeRemovedFromCamera()) item->removeAsync();
    return false;
  }
  // A name typed by the user must pass the same test as the camera's own name, or it could point
  // outside the folder; if it fails, the file is skipped.
  if (shouldRenameSingleFile() && isPlainFileName(renameFileToName())) {
    item->copyToPathAsync(destination + "/" + renameFileToName(), deleteAfter);
    return true;
  }
  return false;
}

// Copies a camera into a folder of its own below the destination. The result is true even when
// nothing is copied, because the finish notification is then posted at the end; false would make
// processObject advance the queue a second time.
bool ODICAFileTransferOperation::performOperationWithICADeviceItem(const std::shared_ptr<ODICADeviceItem>& item,
                                                                   const std::string& destination) {
  const std::string name = item->displayName();
  const std::string target = destination + "/" + cameraURLSegment(name);
  bool isFolder = false;
  bool ready = false;
  if (cameraPathExists(target, &isFolder)) {
    HostAlert alert;
    alert.message = getLocalizedString(isFolder ? "Folder with same name already exists"
                                                : "File with same name already exists");
    alert.informative = cameraOperationFormat(
        getLocalizedString(isFolder ? "There is already a folder with the name \"%@\" in this location. Do you want to "
                                      "replace it? This cannot be undone."
                                    : "There is already a file with the name \"%@\" in this location. Do you want to "
                                      "replace it? This cannot be undone."),
        name);
    alert.buttons = {getLocalizedString("Cancel"), getLocalizedString("Replace")};
    if (hostServices().alert(alert) == 1) {
      std::error_code ec;
      std::filesystem::remove_all(target, ec);
      if (ec) {
        HostAlert failed;
        failed.message = ec.message();
        hostServices().alert(failed);
      }
    }
  }
  // Looking at the disk again covers both a declined replacement and a failed removal: as long as
  // the target is still there, nothing is copied into it.
  if (!cameraPathExists(target, nullptr)) {
    std::error_code ec;
    std::filesystem::create_directories(target, ec);
    if (ec) {
      HostAlert failed;
      failed.message = ec.message();
      hostServices().alert(failed);
    } else {
      itemsEnumerator = item->filesOnlyVisible(ODItem::checkItemsVisibility());
      pendingIndex_ = 0;
      if (!itemsEnumerator.empty()) {
        currentICADevice = item;
        currentDestinationPath = target;
        ready = true;
      }
    }
  }
  if (ready) {
    processNextItemWithDestinationPath(target);
  } else {
    // The kept folder, a folder that could not be made, a camera without files: the
    // camera counts as done.
    ODNotificationCenter::defaultCenter().postNotificationName(kODOperationDidFinish, item.get());
  }
  return true;
}

// Takes the inner queue one step further. At its end, or after a cancel, it posts the camera's
// finish notification, which operationDidFinish answers.
void ODICAFileTransferOperation::processNextItemWithDestinationPath(const std::string& destination) {
  if (pendingIndex_ >= itemsEnumerator.size() || canceled()) {
    const auto camera = currentICADevice;
    // The state is cleared before the post, since the finish may start the next camera, which
    // fills the same fields.
    currentICADevice.reset();
    currentDestinationPath.clear();
    itemsEnumerator.clear();
    pendingIndex_ = 0;
    if (camera) ODNotificationCenter::defaultCenter().postNotificationName(kODOperationDidFinish, camera.get());
    return;
  }
  const auto file = std::dynamic_pointer_cast<ODICAFileItem>(itemsEnumerator[pendingIndex_++]);
  if (!file) {
    processNextItemWithDestinationPath(destination);
    return;
  }
  processOneItem(file, destination);
}

// One token is enough because the files run one after another. It is registered before the copy
// starts, and a file that is skipped gives it back at once.
void ODICAFileTransferOperation::processOneItem(const std::shared_ptr<ODICAFileItem>& item, const std::string& destination) {
  std::weak_ptr<ODFileOperation> weak = weak_from_this();
  std::weak_ptr<ODItem> weakItem = item;
  fileObservation_ = ODNotificationCenter::defaultCenter().addObserver(
      kODOperationDidFinish, ODNotificationCenter::Observer([weak, weakItem](const std::string&, const void*) {
        const auto self = std::static_pointer_cast<ODICAFileTransferOperation>(weak.lock());
        const auto file = std::static_pointer_cast<ODICAFileItem>(weakItem.lock());
        if (self && file) self->itemCopyDidFinish(file);
      }),
      item.get());
  if (!performOperationWithICAFileItem(item, destination)) {
    ODNotificationCenter::defaultCenter().removeObserver(fileObservation_);
    fileObservation_ = 0;
    processNextItemWithDestinationPath(destination);
  }
}

void ODICAFileTransferOperation::itemCopyDidFinish(const std::shared_ptr<ODICAFileItem>& item) {
  ODNotificationCenter::defaultCenter().removeObserver(fileObservation_);
  fileObservation_ = 0;
  recordDownload(item);
  // A stop has already canceled the operation and moved the outer queue on, so the camera is
  // dropped without a finish notification.
  if (!canceled() && stopsAfter(item)) {
    itemsEnumerator.clear();
    pendingIndex_ = 0;
    currentICADevice.reset();
    return;
  }
  // The file's size is reported even if it was passed over, so the camera's progress keeps moving.
  // Files skipped before a download report nothing; operationDidFinish adds their bytes with the
  // rest.
  if (const auto camera = currentICADevice)
    ODNotificationCenter::defaultCenter().postNotificationName(kODOperationDidChange, camera.get(),
                                                               {{kODProceedBytesKey, item->fileSize()}});
  processNextItemWithDestinationPath(currentDestinationPath);
}

// ---- Deletes ------------------------------------------------------------------------------------

ODICAFileDeleteOperation::ODICAFileDeleteOperation(const std::vector<ODItem::Ptr>& items) : ODICAFileOperation(items, {}) {
  counting_ = ODProgressCounting::objects;
  setNeedsDestinationPath(false);
}

std::string ODICAFileDeleteOperation::operationString(bool capitalized) const {
  return getLocalizedString(capitalized ? "Remove from camera" : "remove from camera");
}

double ODICAFileDeleteOperation::throughput() const {
  const double elapsed = (currentDate() - startDate_).count();
  return elapsed > 0 ? double(proceedObjects()) / elapsed : 0;
}

double ODICAFileDeleteOperation::progress() const {
  return totalObjects() == 0 ? 0 : double(proceedObjects()) * 100.0 / double(totalObjects());
}

// With 10 of 40 objects done at a rate of 2, the 30 left give a time of 15. A rate of 0, as at the
// very start, gives "Unknown", and the comparison keeps the remaining count from going negative.
std::string ODICAFileDeleteOperation::estimatedTime() const {
  const double rate = throughput();
  if (rate > 0 && std::size_t(proceedObjects()) <= totalObjects())
    return timeStringFromTimeInterval((double(totalObjects()) - double(proceedObjects())) / rate);
  return getLocalizedString("Unknown");
}

std::string ODICAFileDeleteOperation::progressInfoFormat() const {
  return getLocalizedString("Processed %d of %d items - Remaining time: %@");
}

// Each pass replaces the first %d still left, so the order of the two values matters: 3 and 12
// give "Processed 3 of 12 items". The remaining time then fills the %@.
std::string ODICAFileDeleteOperation::progressInfoString() const {
  std::string format = progressInfoFormat();
  char done[32], all[32];
  std::snprintf(done, sizeof done, "%lld", (long long)proceedObjects());
  std::snprintf(all, sizeof all, "%zu", totalObjects());
  for (const char* value : {done, all}) {
    const std::size_t at = format.find("%d");
    if (at != std::string::npos) format.replace(at, 2, value);
  }
  return cameraOperationFormat(format, estimatedTime());
}

// Whole cameras are refused by the cast, and files that may not be removed are skipped without
// counting as processed.
bool ODICAFileDeleteOperation::performOperationWithICAItem(const ODItem::Ptr& item, const std::string&) {
  const auto file = std::dynamic_pointer_cast<ODICAFileItem>(item);
  if (!file || !file->canBeRemovedFromCamera()) return false;
  file->removeAsync();
  return true;
}

// ---- Factories ------------------------------------------------------------------------------------

ODFileOperation::Ptr operationTransferICAItems(const std::vector<ODItem::Ptr>& items, const std::string& directory) {
  return std::make_shared<ODICAFileTransferOperation>(items, directory);
}

ODFileOperation::Ptr operationDeleteICAItems(const std::vector<ODItem::Ptr>& items) {
  return std::make_shared<ODICAFileDeleteOperation>(items);
}

void installCameraFileOperations() {
  static std::once_flag once;
  std::call_once(once, [] {
    installFileOperationKinds();
    setCameraFileOperationMaker([](const ODFileOperationParameters& parameters) -> ODFileOperation::Ptr {
      // URLs that lead to no camera item are dropped, and with none left no operation is made.
      // Type 10 makes a transfer; another type, or no type, makes a delete.
      std::vector<ODItem::Ptr> items;
      for (const std::string& url : parameters.files)
        if (auto item = cameraItemWithURL(url)) items.push_back(item);
      if (items.empty()) return nullptr;
      return parameters.type.value_or(0) == 10 ? operationTransferICAItems(items, parameters.directory)
                                                : operationDeleteICAItems(items);
    });
  });
}

}  // namespace od
