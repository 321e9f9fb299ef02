#include "Shared/PhotoServices/ODPhotoServiceItemOperation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Backend/Utils/FoundationDates.h"
#include "Backend/Utils/Files/PlainFileNames.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODDateExtension.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Browser/FileSystemModel/ODFSFileOperation.h"
#include "Shared/PhotoServices/ODPhotoServiceRequests.h"

namespace od {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> keysOf(const std::vector<ODPhotoServiceItem>& items) {
  std::vector<std::string> keys;
  for (const auto& i : items) keys.push_back(i.key);
  return keys;
}

}  // namespace

ODPhotoServiceItemOperation::ODPhotoServiceItemOperation(std::vector<ODPhotoServiceItem> items,
                                                         std::string destination)
    : ODFileOperation(keysOf(items), std::move(destination)) {
  for (auto& i : items) items_.emplace(i.key, std::move(i));
  counting_ = ODProgressCounting::objects;
}

std::uint64_t ODPhotoServiceItemOperation::sizeOfFiles(const std::vector<std::string>& objects) {
  std::uint64_t total = 0;
  for (const std::string& o : objects)
    if (auto it = items_.find(o); it != items_.end()) total += it->second.fileSize;
  return total;
}

double ODPhotoServiceItemOperation::throughput() const {
  const double seconds = (currentDate() - startDate_).count();
  return seconds > 0 ? double(proceedObjects()) / seconds : 0;
}

double ODPhotoServiceItemOperation::progress() const {
  const double total = double(totalObjects());
  return total > 0 ? double(proceedObjects()) * 100.0 / total : 0;
}

std::string ODPhotoServiceItemOperation::estimatedTime() const {
  const double rate = throughput();
  if (rate > 0 && std::int64_t(totalObjects()) >= proceedObjects())
    return timeStringFromTimeInterval(double(std::int64_t(totalObjects()) - proceedObjects()) / rate);
  return getLocalizedString("Unknown");
}

std::string ODPhotoServiceItemOperation::progressInfoFormat() const {
  static const std::string format = getLocalizedString("Processed %d of %d items - Remaining time: %@");
  return format;
}

std::string ODPhotoServiceItemOperation::progressInfoString() const {
  return formatStatus(progressInfoFormat(),
                      {std::to_string(proceedObjects()), std::to_string(totalObjects()), estimatedTime()});
}

void ODPhotoServiceItemOperation::processObject(const std::string& object) {
  auto it = items_.find(object);
  if (it == items_.end()) {
    processNextObject();
    return;
  }
  const ODPhotoServiceItem& item = it->second;
  std::optional<std::string> destination;
  bool ask = false;
  if (needsDestinationPath()) {
    // The item's name is outside input: only its last component joins the folder.
    std::string name = fs::path(item.fileName).filename().string();
    if (name.empty() || name == "." || name == "..") name = "Untitled";
    destination = (fs::path(destinationPath()) / name).string();
    std::error_code ec;
    // A name in the way: renamed (as asked once for all, "Rename All Automatically"
    // among them), replaced or kept as the answer for all said, else asked.
    if (fs::exists(*destination, ec)) {
      if (shouldRename()) {
        destination = duplicatePathForPath(*destination);
      } else if (applyToAll()) {
        if (!shouldOverwrite()) {
          processNextObject();
          return;
        }
      } else {
        ask = true;
      }
    }
  }
  setStatus(item.displayName);
  postNotificationName("ODFileOperationDidChangeState");
  if (!performOperationWithItem(item, destination, ask)) processNextObject();
}

void ODPhotoServiceItemOperation::operationDidFinish(const ODPhotoServiceItem& item,
                                                     const std::optional<std::string>& error) {
  if (error) {
    const bool goOn = showError ? showError(*error) : ODFileOperationErrorHelper::showError(*error) == 1;
    if (!goOn) cancel();
  }
  setProceedBytes(proceedBytes() + item.fileSize);
  setProgressInfo(progressInfoString());
  postNotificationName("ODFileOperationDidChangeState");
  processNextObject();
  incrementProceedObjects();
}

bool ODPhotoServiceItemOperation::saveImageData(const std::string& data, const std::string& destination,
                                                bool ask, std::string* error, std::string* written) {
  std::optional<std::string> temp = makeUniqueAppTempURL(false, "od_", "");
  if (!temp) return false;
  {
    std::ofstream out(*temp, std::ios::binary | std::ios::trunc);
    out.write(data.data(), std::streamsize(data.size()));
    out.flush();
    if (!out) {
      ::unlink(temp->c_str());
      if (error) *error = getLocalizedString("The picture could not be written.");
      return false;
    }
  }
  // The temporary is private to the user; the picture gets the mode of any new file.
  ::chmod(temp->c_str(), 0666 & ~currentUmask());
  std::error_code ec;
  std::string target = destination;
  if (ask && fs::exists(destination, ec)) {
    bool keep = false;
    if (shouldRename()) {
      // A name in the way that the item's own did not show (the server's name for the
      // file): the answer given for all holds here too.
      target = duplicatePathForPath(destination);
    } else if (applyToAll()) {
      keep = !shouldOverwrite();
    } else if (askToOverwrite) {
      keep = !askToOverwrite(destination, *temp);
    } else {
      // The file operations' own question and its answers: a rename (typed, or every
      // one automatically) keeps both files, the downloaded one under the new name.
      askIfShouldOverwriteFile(destination, *temp, false);
      if (shouldRenameSingleFile() && isPlainFileName(renameFileToName())) {
        target = (fs::path(destination).parent_path() / renameFileToName()).string();
        if (fs::exists(target, ec)) target = duplicatePathForPath(target);
      } else {
        keep = canceled() || !shouldOverwrite();
      }
    }
    if (keep) {
      ::unlink(temp->c_str());
      return false;
    }
  }
  const std::string& destinationPath = target;
  // A rename within one file system replaces the old file in one step; across file
  // systems the copy goes beside it first, so that a failure leaves the old file whole.
  if (written) *written = destinationPath;
  if (::rename(temp->c_str(), destinationPath.c_str()) == 0) return true;
  const std::string beside = destinationPath + ".od_partial";
  fs::copy_file(*temp, beside, fs::copy_options::overwrite_existing, ec);
  ::unlink(temp->c_str());
  if (ec || ::rename(beside.c_str(), destinationPath.c_str()) != 0) {
    ::unlink(beside.c_str());
    if (error) *error = getLocalizedString("The picture could not be moved into place.");
    return false;
  }
  return true;
}

}  // namespace od
