// The services a camera download asks of the program's file commands: the files dated
// by their capture date, and their custom icons and previews.
#pragma once

#include <functional>
#include <string>

namespace od {

/// Installs the download's services over the capture-date reader and the icon maker;
/// importProfilePath answers the profile chosen for imports (empty for none).
void installStandardCameraDownloadServices(std::function<std::string()> importProfilePath);

}  // namespace od
