// How the rest of the program reaches the picture package window, which sits above the
// browser and the image windows: the window installs its entry at start, and the
// application installs how a rendered page opens as a new image document.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Bridge/LoadSave/ODLoaderBridge.h"

namespace od {

struct ODPicturePackageEntry {
  /// Shows the window with its image list emptied and refilled with the files (their
  /// order kept; folders and missing files left out).
  std::function<void(const std::vector<std::string>& paths)> showWithPaths;
  /// Opens a rendered page as a new, changed image document under a name made from the
  /// layout's.
  std::function<void(const ODDataBridgePtr& page, const std::string& name)> openPage;
  /// The name of the layout edited and not saved as a preset (in the editor, or the
  /// custom layout its Done left); empty when there is none. None: the window was never
  /// made, and holds nothing.
  std::function<std::string()> unsavedLayout;
  /// Saves that layout as a new preset under its name; a failure is told and answered
  /// false.
  std::function<bool()> saveUnsavedLayout;
};
ODPicturePackageEntry& picturePackageEntry();

}  // namespace od
