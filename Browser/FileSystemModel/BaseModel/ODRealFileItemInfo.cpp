/*
 * Describes one side of a file replacement. The constructor reads the size and dates of a path
 * once and keeps them, while the preview is drawn anew on each request from the path held at that
 * moment. Beside it stands a process-wide list of providers for items that are no files on disk,
 * asked in the order they were added.
 */
#include "Browser/FileSystemModel/BaseModel/ODRealFileItemInfo.h"

#include <sys/stat.h>

#include <vector>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"

namespace od {
namespace {

// Every way of the preview loader, without the adjustment effects.
constexpr std::uint32_t kAllPreviewWaysWithoutEffects = kODPreviewWayThumbnail | kODPreviewWayResource | kODPreviewWayMovie |
                                          kODPreviewWayRendering | kODPreviewWayOwnLoader | kODPreviewWayIcon |
                                          kODPreviewWayEXIF;

std::mutex gInfoProvidersLock;
std::vector<ODFileItemInformationProvider>& infoProviders() {
  static std::vector<ODFileItemInformationProvider> providers;
  return providers;
}

}  // namespace

void addFileItemInformationProvider(ODFileItemInformationProvider provider) {
  if (!provider) return;
  std::lock_guard guard(gInfoProvidersLock);
  infoProviders().push_back(std::move(provider));
}

std::shared_ptr<ODFileItemInformation> providedFileItemInformation(const std::string& path) {
  std::vector<ODFileItemInformationProvider> providers;
  {
    // The list is copied under the lock and the providers run after it is released, so a provider
    // may itself add another one without blocking on the lock.
    std::lock_guard guard(gInfoProvidersLock);
    providers = infoProviders();
  }
  for (const auto& provider : providers)
    if (auto info = provider(path)) return info;
  return nullptr;
}

std::shared_ptr<ODRealFileItemInfo> ODRealFileItemInfo::fileInfoWithPath(const std::string& path) {
  return std::make_shared<ODRealFileItemInfo>(path);
}

ODRealFileItemInfo::ODRealFileItemInfo(const std::string& path) : path_(path) {
  struct stat st;
  // Leaving here keeps the size at 0 and both dates empty.
  if (stat(path.c_str(), &st) != 0) return;
  fileSize_ = std::uint64_t(st.st_size);
  const ODFileInformation info = fileInformationAtPath(path, true);
  fileCreationDate_ = fileInformationDate(info, kODFileCreationDateKey);
  fileModificationDate_ = fileInformationDate(info, kODFileModificationDateKey);
}

std::string ODRealFileItemInfo::path() const {
  std::lock_guard guard(lock_);
  return path_;
}

void ODRealFileItemInfo::setPath(const std::string& path) {
  std::lock_guard guard(lock_);
  path_ = path;
}

CGPtr<CGImage> ODRealFileItemInfo::copyPreviewImageForSize(CGSize size, bool flipped,
                                                           ODPreviewInformation* information) {
  // The loader takes the mask by address, so it gets a local copy and the constant stays
  // untouched. path() likewise hands over a copy, so a setPath on another thread cannot change the
  // string during the load.
  std::uint32_t mask = kAllPreviewWaysWithoutEffects;
  ODPreviewInformation unused;
  return CGPtr<CGImage>(ODPreviewLoader::newPreviewImageFromPath(path(), size, flipped, &mask,
                                                                 information ? information : &unused, false));
}

}  // namespace od
