// The resources dialog as the document controller asks for it: the shared dialog over
// the file's image resources, each taken one opened by the document controller.
#pragma once

#include <string>

namespace od {

/// Lists the file's image resources in the shared dialog and shows it; false (nothing
/// shown) when the file's resource fork holds none.
bool showOpenResourcesDialog(const std::string& path);

}  // namespace od
