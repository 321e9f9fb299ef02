// The batch engine's question about an output whose name is taken in the destination:
// skip the file, stop the run, replace the item, write under another name that is free in
// the folder, or give this and every later file a numbered free name; skip and replace
// also for every later file.
#pragma once

#include <string>

namespace od {

/// Asks about the existing item at path on the main thread; answers the engine's code
/// (1 skip, 2 stop, 3 replace, 4 replace all, 5 skip all, 10 rename to *typedName,
/// 11 rename all). Closing the window stops, as the engine expects of a dismissed question.
/// The typed name must be free and one path component, or Rename stays disabled.
int runFileExistsDialog(const std::string& path, std::string* typedName);

}  // namespace od
