#include "Browser/FileSystemModel/ODFSFileOperation.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/StringLists/NoticeNames.h"
#include "Backend/Utils/HostServices.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {

// ---- Error texts -----------------------------------------------------------------------

std::optional<std::string> ODFileOperationErrorHelper::descriptionForError(int code) {
  static const std::map<int, const char*> texts = {
      {-5000, "Insufficient access privileges for operation."},
      {-1429, "There is not enough disk space to perform the requested operation."},
      {-124, "Server volume has been disconnected."},
      {-120, "Directory not found error."},
      {-61, "Write permissions error."},
      {-54, "Permissions error."},
      {-53, "Volume not on line error."},
      {-49, "File is already open with write permissions enabled."},
      {-48, "Destination file already exists."},
      {-47, "File is busy."},
      {-46, "Volume is locked."},
      {-45, "File is locked."},
      // A read-only file system (a mounted image, a locked card, a read-only mount).
      {-44, "The destination can’t be written to: its volume is read-only."},
      {-1302, "It is not a regular file (a folder, a pipe or a device)."},
      {-42, "Too many files are open."},
      {-37, "The name is too long."},
      {-43, "File not found."},
      {-36, "I/O error."},
      {-35, "No such volume."},
      {-34, "Disk is full."},
      {-1, "Undefined error."},
  };
  auto it = texts.find(code);
  if (it == texts.end()) return std::nullopt;
  return localized(it->second);
}

int ODFileOperationErrorHelper::showErrorWithCode(int code) {
  std::optional<std::string> text = descriptionForError(code);
  return showError(text ? *text
                        : localizedFormat("The operation couldn’t be completed. (OSStatus error %d.)", {(long long)code}));
}

int ODFileOperationErrorHelper::showError(const std::string& message) {
  HostAlert alert;
  alert.message = message;
  alert.buttons = {localized("Proceed"), localized("Stop")};
  return hostServices().alert(alert) == 0 ? 1 : 0;
}

namespace {

/// Why the folder cannot take or give up items; empty when it can be written.
std::string unwritableFolderReason(const std::string& folder, const char* which) {
  // By the effective rights, which are what the transfer will have.
  if (folder.empty() || ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0) return {};
  const int error = errno;
  if (error == EROFS) return std::string(which) + " is on a read-only volume";
  if (error == EACCES || error == EPERM) return std::string(which) + " is read-only";
  if (error == ENOENT) return std::string(which) + " is missing";
  return std::string(which) + " cannot be written (" + std::strerror(error) + ")";
}

}  // namespace

std::string transferFailureReason(const std::string& source, const std::string& destinationFolder, bool moving,
                                  int error) {
  struct stat st {};
  if (::lstat(source.c_str(), &st) != 0) return "it is missing";
  if (S_ISFIFO(st.st_mode)) return "it is a named pipe, not a file";
  if (S_ISSOCK(st.st_mode)) return "it is a socket, not a file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device, not a file";
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
    // Opening to read waits on nothing for a regular file or a folder.
    const int fd = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      const int e = errno;
      return std::string("it cannot be read (") + std::strerror(e) + ")";
    }
    ::close(fd);
  }
  if (std::string reason = unwritableFolderReason(destinationFolder, "the destination folder"); !reason.empty())
    return reason;
  // A move takes the item out of its folder.
  if (moving) {
    const std::string folder = parentPath(source);
    if (std::string reason = unwritableFolderReason(folder.empty() ? "." : folder, "its folder"); !reason.empty())
      return reason;
  }
  std::optional<std::string> text = ODFileOperationErrorHelper::descriptionForError(error);
  if (!text) text = localizedFormat("The operation couldn’t be completed. (OSStatus error %d.)", {(long long)error});
  while (!text->empty() && text->back() == '.') text->pop_back();
  return "the system answered: " + *text;
}

bool extensionIndicatesAdcrawFileStandIn(const std::string& extension, bool checkMedia) {
  static const std::array<const char*, 24> raw = {"RAF", "CRW", "MRW", "X3F", "DCS", "ORF", "RDC", "NEF",
                                                  "NRW", "SRF", "RAW", "DCR", "PEF", "CR2", "DNG", "KDC",
                                                  "FFF", "SR2", "ARW", "MOS", "RW2", "RWL", "MDC", "SRW"};
  static const std::array<const char*, 3> media = {"MOV", "MP4", "AVI"};
  if (extension.size() != 3) return false;
  std::string upper = extension;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  auto listed = [&](auto& list) {
    return std::any_of(list.begin(), list.end(), [&](const char* e) { return upper == e; });
  };
  return listed(raw) || (checkMedia && listed(media));
}

// ---- Sizes -----------------------------------------------------------------------------

namespace {

/// The data bytes of the files below an open folder (links hold none).
std::uint64_t folderContentsSize(int dir, const std::function<bool()>& canceled) {
  DIR* listing = fdopendir(dir);
  if (!listing) {
    close(dir);
    return 0;
  }
  std::uint64_t total = 0;
  while (struct dirent* entry = readdir(listing)) {
    if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
    if (canceled()) break;
    struct stat st;
    if (fstatat(dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      int sub = openat(dirfd(listing), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) total += folderContentsSize(sub, canceled);
    } else if (S_ISREG(st.st_mode)) {
      total += std::uint64_t(st.st_size);
    }
  }
  closedir(listing);
  return total;
}

}  // namespace

std::uint64_t ODFSFileOperation::sizeOfObject(const std::string& path) {
  std::uint64_t size = 0;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    size = std::uint64_t(st.st_size);
    FSRef ref;
    UInt64 data = 0, rsrc = 0;
    if (FSRefFromPOSIXPath(path, &ref) == noErr && getFSRefForkSizes(&ref, &data, &rsrc) == noErr) size += rsrc;
  } else {
    // A folder, or an item that cannot be read (which then holds nothing).
    int dir = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) size = folderContentsSize(dir, [this] { return canceled(); });
  }
  cachedSizes_[path] = size;
  return size;
}

std::uint64_t ODFSFileOperation::cachedSizeOfObject(const std::string& path) const {
  auto it = cachedSizes_.find(path);
  return it == cachedSizes_.end() ? 0 : it->second;
}

std::uint64_t ODFSFileOperation::sizeOfFiles(const std::vector<std::string>& objects) {
  std::uint64_t total = 0;
  for (const std::string& object : objects) {
    if (canceled()) break;
    total += sizeOfObject(object);
  }
  return total;
}

// ---- One item --------------------------------------------------------------------------

ODFSFileOperation::~ODFSFileOperation() = default;

OSErr ODFSFileOperation::startTransfer(ODTransferKind kind, const std::string& source,
                                       const std::string& destinationFolder, const std::string& destinationName,
                                       bool overwrite, double statusInterval) {
  const std::uint64_t serial = ++transferSerial_;
  std::weak_ptr<ODFileOperation> weak = weak_from_this();
  // Reports reach the operation on the main thread, and only while it is alive.
  auto report = [weak, serial](const ODTransferStatus& status) {
    performOnMainThread([weak, serial, status] {
      if (auto self = weak.lock()) static_cast<ODFSFileOperation&>(*self).fileOperationStatus(serial, status);
    });
  };
  transfer_ = std::make_unique<ODFileTransfer>(kind, source, destinationFolder, destinationName, overwrite,
                                               statusInterval, std::move(report));
  transfer_->start();
  return noErr;
}

bool ODFSFileOperation::processOldPath(const std::string& oldPath, const std::string& newPath, bool overwrite) {
  const std::string folder = needsDestinationPath() ? parentPath(newPath) : std::string();
  OSErr e = performOperation(oldPath, folder, lastPathComponent(newPath), overwrite);
  if (e != noErr) {
    operationDidFinish(oldPath, e, wantsTotalBytes() ? cachedSizeOfObject(oldPath) : 0);
    return false;
  }
  return true;
}

void ODFSFileOperation::fileOperationStatus(std::uint64_t transferSerial, const ODTransferStatus& status) {
  // Reports of a transfer that was already let go are stale.
  if (transferSerial != transferSerial_ || !transfer_) return;
  switch (status.stage) {
    case 3:
      failure_ = status.failure;
      failedFolder_ = status.folder;
      replacedInTrash_ = status.replacedInTrash;
      replacedPath_ = status.replacedPath;
      leftOut_ = status.leftOut;
      operationDidFinish(status.url, status.error, status.bytesCompleted);
      break;
    case 2: operationDidChange(status.url, status.error, status.bytesCompleted); break;
    case 1: operationDidPreflight(status.url, status.error, status.bytesCompleted); break;
    default: break;
  }
}

void ODFSFileOperation::operationDidPreflight(const std::string&, OSErr, std::uint64_t) {}

void ODFSFileOperation::operationDidChange(const std::string& url, OSErr, std::uint64_t bytesCompleted) {
  updateStatus(url, bytesCompleted, false);
}

void ODFSFileOperation::updateStatus(const std::string& url, std::uint64_t bytesCompleted, bool finished) {
  if (!finished) {
    lastProceedBytes_ = bytesCompleted;
  } else {
    lastProceedBytes_ = 0;
    const std::uint64_t add =
        bytesCompleted ? bytesCompleted : (currentObject() ? cachedSizeOfObject(*currentObject()) : 0);
    setProceedBytes(ODFileOperation::proceedBytes() + add);
  }
  // A report queued before a cancel arrives after it: the status stays "Stopping…".
  if (!url.empty() && !canceled()) setStatus(url);
  setProgressInfo(progressInfoString());
}

void ODFSFileOperation::operationDidFinish(const std::string& url, OSErr error, std::uint64_t bytesCompleted) {
  incrementProceedObjects();
  updateStatus(url, bytesCompleted, true);
  // The transfer has ended: it is let go before anything below may cancel the run.
  std::unique_ptr<ODFileTransfer> ended = std::move(transfer_);
  if (error == userCanceledErr) {
    logDebugMessage("User canceled file operation");
  } else if (error != noErr) {
    // The item is named in the run's one notice, and the run goes on with the next.
    logDebugMessage("ODFileOperation error #:%d", int(error));
    // The reason was read on the transfer's thread: this thread touches no file here.
    const std::string item = currentObject().value_or(url);
    std::string reason = std::exchange(failure_, std::string());
    if (reason.empty()) {
      std::optional<std::string> text = ODFileOperationErrorHelper::descriptionForError(error);
      reason = "the system answered: " +
               text.value_or(localizedFormat("The operation couldn’t be completed. (OSStatus error %d.)", {(long long)error}));
      while (!reason.empty() && reason.back() == '.') reason.pop_back();
    }
    failedPaths_.push_back(item);
    failures_.push_back(localizedFormat(std::exchange(failedFolder_, false) ? "The folder %@ was not %@: %@."
                                                                            : "The file %@ was not %@: %@.",
                                        {lastPathComponent(item), doneVerb(), reason}));
    postNotificationName(kODFileOperationDidChangeState);
  } else {
    addRevertItemWithURL(url);
    ++done_;
    logDebugMessage("FSOperation did finish successful");
    // A folder that went over without some of its entries names each, by its place
    // inside the folder the user chose.
    const std::string item = currentObject().value_or(std::string());
    const std::string base = parentPath(item);
    for (const ODTransferLeftOut& left : leftOut_) {
      std::string name = left.path;
      if (!base.empty() && name.size() > base.size() + 1 && name.compare(0, base.size(), base) == 0 &&
          name[base.size()] == '/')
        name.erase(0, base.size() + 1);
      failedPaths_.emplace_back();
      failures_.push_back(localizedFormat("The file %@ was not %@: %@.", {name, doneVerb(), left.reason}));
    }
    if (!leftOut_.empty()) postNotificationName(kODFileOperationDidChangeState);
  }
  leftOut_.clear();
  // The item the transfer put into the Trash in its place comes back once undo has taken
  // the new item away.
  if (std::string trashed = std::exchange(replacedInTrash_, std::string()); !trashed.empty())
    addRevertItem({2, trashed, std::exchange(replacedPath_, std::string()), std::nullopt});
  replacedPath_.clear();
  ended.reset();
  processNextObject();
}

void ODFSFileOperation::willFinish() {
  if (failures_.empty()) return;
  const std::string count =
      localizedFormat("%d of %d items were %@.", {(long long)done_, (long long)objects().size(), doneVerb()});
  setStatus(count);
  HostAlert notice;
  // Items of one name from different folders are told apart by their paths.
  std::vector<NamedSentence> sentences;
  for (std::size_t i = 0; i < failures_.size(); ++i)
    sentences.push_back({i < failedPaths_.size() ? failedPaths_[i] : std::string(), failures_[i]});
  notice.message = sentencesNamingFilesApart(sentences, "\n");
  notice.informative = count;
  notice.buttons = {localized("OK")};
  hostServices().alert(notice);
}

void ODFSFileOperation::cancel() {
  ODFileOperation::cancel();
  // The running transfer is stopped, not only left unheard: it removes what it wrote
  // and reports back, and that report ends the run. A transfer that placed its item
  // already reports success, so undo still learns of it.
  if (transfer_) transfer_->stop();
}

// ---- Copy and move ---------------------------------------------------------------------

std::string ODFSFileOperation::title() const {
  return localizedFormat("%@ to \"%@\"", {operationString(true), lastPathComponent(destinationPath())});
}

OSErr ODFSFileCopyOperation::performOperation(const std::string& source, const std::string& destinationFolder,
                                              const std::string& destinationName, bool overwrite) {
  return startTransfer(ODTransferKind::copy, source, destinationFolder, destinationName, overwrite, timerInterval());
}

void ODFSFileCopyOperation::addRevertItemWithURL(const std::string& path) {
  addRevertItem({1, path, std::string(), currentDate()});
}

OSErr ODFSFileMoveOperation::performOperation(const std::string& source, const std::string& destinationFolder,
                                              const std::string& destinationName, bool overwrite) {
  return startTransfer(ODTransferKind::move, source, destinationFolder, destinationName, overwrite, timerInterval());
}

void ODFSFileMoveOperation::addRevertItemWithURL(const std::string& path) {
  addRevertItem({2, path, currentObject().value_or(std::string()), std::nullopt});
}

void ODFSFileOperation::noteLeftOut(const std::string& item, const std::string& sentence) {
  failedPaths_.push_back(item);
  failures_.push_back(sentence);
  postNotificationName(kODFileOperationDidChangeState);
}

void ODFSNumberedCopyOperation::prepareDestination() {
  SelectionFiles files;
  LeftOutFiles same;
  for (const std::string& object : objects()) {
    if (canceled()) break;
    // A copy under a new name is a copy of a file: a link that reaches none has none.
    struct stat own {}, reached {};
    if (::lstat(object.c_str(), &own) == 0 && S_ISLNK(own.st_mode) && ::stat(object.c_str(), &reached) != 0) {
      sameFile_.emplace(object, localizedFormat("The file %@ was not %@: %@.",
                                                {lastPathComponent(object), doneVerb(), "it is a link that reaches no file"}));
      continue;
    }
    // Nor has a pipe, socket or device: left out here, before it takes a number, so the
    // numbers of the copies made run on without a gap.
    if (const std::string kind = oddEntryKindName(object); !kind.empty()) {
      sameFile_.emplace(object, localizedFormat("The file %@ was not %@: %@.", {lastPathComponent(object), doneVerb(),
                                                                                 "it is a " + kind + ", no file to copy"}));
      continue;
    }
    if (!files.takeOnce(object, &same)) sameFile_.emplace(object, same.files().back().sentence);
  }
}

void ODFSNumberedCopyOperation::processObject(const std::string& object) {
  if (const auto found = sameFile_.find(object); found != sameFile_.end()) {
    noteLeftOut(object, found->second);
    sameFile_.erase(found);  // an object listed twice is named once
    processNextObject();
    return;
  }
  ODFSFileCopyOperation::processObject(object);
}

OSErr ODFSNumberedCopyOperation::performOperation(const std::string& source, const std::string& destinationFolder,
                                                  const std::string& destinationName, bool overwrite) {
  // A link goes over as the file it reaches; a dangling one goes to the transfer, which
  // names it.
  std::string from = source;
  struct stat own {}, reached {};
  if (::lstat(source.c_str(), &own) == 0 && S_ISLNK(own.st_mode) && ::stat(source.c_str(), &reached) == 0 &&
      S_ISREG(reached.st_mode)) {
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::canonical(source, ec);
    if (!ec) from = file.string();
  }
  return ODFSFileCopyOperation::performOperation(from, destinationFolder, destinationName, overwrite);
}

std::string ODFSFileCopyOperationWithIndex::destinationNameForObject(const std::string& object) {
  return localizedFormat("%lu %@", {(long long)index_++, lastPathComponent(object)});
}

void ODFSFileCopyOperationMixed::prepareDestination() {
  ODFSNumberedCopyOperation::prepareDestination();
  // The numbered names' stem, as the name of number 0 shows it.
  std::string stem = localizedFormat("Mixed_%05ld", {0LL});
  while (!stem.empty() && stem.back() == '0') stem.pop_back();
  if (stem.empty()) return;
  DIR* listing = opendir(destinationPath().c_str());
  if (!listing) return;
  long highest = 0;
  while (struct dirent* entry = readdir(listing)) {
    if (canceled()) break;
    const std::string name = entry->d_name;
    if (name.compare(0, stem.size(), stem) != 0) continue;
    std::size_t end = stem.size();
    long number = 0;
    while (end < name.size() && end < stem.size() + 9 && std::isdigit(static_cast<unsigned char>(name[end])))
      number = number * 10 + (name[end++] - '0');
    if (end > stem.size() && (end == name.size() || name[end] == '.')) highest = std::max(highest, number);
  }
  closedir(listing);
  index_ = highest + 1;
}

std::string ODFSFileCopyOperationMixed::destinationNameForObject(const std::string& object) {
  std::string name = localizedFormat("Mixed_%05ld", {(long long)index_++});
  const std::string extension = pathExtension(object);
  if (!extension.empty()) name += "." + extension;
  return name;
}

namespace {

struct SidecarTransfer {
  std::string oldPath, newPath;
  /// Where a sidecar it replaced lies in the Trash.
  std::string replacedInTrash;
};

/// Takes a raw file's XMP sidecar (its path with the last three characters "xmp") into
/// the destination folder under the new name's stem; none when there is none or it
/// failed (quietly: the raw file's own transfer decides the item's outcome).
std::optional<SidecarTransfer> transferSidecar(ODTransferKind kind, const std::string& source,
                                               const std::string& destinationFolder,
                                               const std::string& destinationName, bool overwrite) {
  if (!extensionIndicatesAdcrawFileStandIn(pathExtension(destinationName), true)) return std::nullopt;
  if (source.size() < 3 || source.size() >= 2048) return std::nullopt;
  const std::string sidecar = source.substr(0, source.size() - 3) + "xmp";
  struct stat st;
  if (lstat(sidecar.c_str(), &st) != 0) return std::nullopt;
  const std::string newName = deletingPathExtension(destinationName) + ".xmp";
  std::string placed, replaced;
  if (transferItemNow(kind, sidecar, destinationFolder, newName, overwrite, &placed, &replaced) != noErr)
    return std::nullopt;
  return SidecarTransfer{sidecar, appendPathComponent(destinationFolder, newName), replaced};
}

}  // namespace

OSErr ODFSFileCopyWithXMPOperation::performOperation(const std::string& source, const std::string& destinationFolder,
                                                     const std::string& destinationName, bool overwrite) {
  if (auto sidecar = transferSidecar(ODTransferKind::copy, source, destinationFolder, destinationName, overwrite)) {
    addRevertItemWithURL(sidecar->newPath);
    if (!sidecar->replacedInTrash.empty()) addRevertItem({2, sidecar->replacedInTrash, sidecar->newPath, std::nullopt});
  }
  return ODFSFileCopyOperation::performOperation(source, destinationFolder, destinationName, overwrite);
}

OSErr ODFSFileMoveWithXMPOperation::performOperation(const std::string& source, const std::string& destinationFolder,
                                                     const std::string& destinationName, bool overwrite) {
  if (auto sidecar = transferSidecar(ODTransferKind::move, source, destinationFolder, destinationName, overwrite)) {
    addRevertItem({2, sidecar->newPath, sidecar->oldPath, std::nullopt});
    if (!sidecar->replacedInTrash.empty()) addRevertItem({2, sidecar->replacedInTrash, sidecar->newPath, std::nullopt});
  }
  return ODFSFileMoveOperation::performOperation(source, destinationFolder, destinationName, overwrite);
}

}  // namespace od
