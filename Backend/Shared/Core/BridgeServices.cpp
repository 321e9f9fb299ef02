#include "Backend/Shared/Core/BridgeServices.h"

#include <filesystem>

#include "Backend/Shared/Core/BridgeHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/SaveFiles.h"

namespace od {

std::vector<std::vector<std::string>> userColorProfileURLsWithNames() {
  std::vector<std::vector<std::string>> lists(2);
  collectUserColorProfiles(&lists[0], &lists[1]);
  return lists;
}

std::string temporaryFolderPath() { return makeTemporaryFolderPath(); }

std::string temporaryFolder() {
  const std::string path = temporaryFolderPath();
  std::error_code ignored;
  if (!path.empty() && !std::filesystem::exists(path, ignored)) std::filesystem::create_directories(path, ignored);
  return path;
}

void sortIntoSubfolderDependingQRCode(const std::vector<std::string>& paths, ProgressCallback callback,
                                      void* context) {
  std::vector<FSRef> refs;
  refs.reserve(paths.size());
  for (const std::string& path : paths) {
    FSRef ref;
    if (FSRefFromPOSIXPath(path, &ref) == noErr) refs.push_back(ref);
  }
  sortFilesByQRCode(ODBContextManager::sharedInstance(), refs.data(), int(refs.size()), callback, context);
}

}  // namespace od
