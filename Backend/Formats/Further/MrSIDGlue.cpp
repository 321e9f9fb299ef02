#include "Backend/Formats/Further/MrSIDGlue.h"

#include <filesystem>
#include <system_error>

#include "Backend/Utils/HostServices.h"

namespace od {

void checkMrSIDFramework(const std::string& pluginsFolder) {
  if (pluginsFolder.empty()) return;
  std::error_code ec;
  const auto marker = std::filesystem::path(pluginsFolder) / kMrSIDMarkerName;
  if (std::filesystem::exists(std::filesystem::symlink_status(marker, ec)))
    hostServices().log(std::string("MrSID: \"") + kMrSIDMarkerName +
                       "\" is in the plug-ins folder, but MrSID decoding is not available on this system");
}

bool isMrSIDPluginPresent() { return false; }

}  // namespace od
