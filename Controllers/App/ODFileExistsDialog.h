// The batch engine's question about an output whose name is taken in the destination:
// skip the file, stop the run, replace the item or write under another name (the one
// typed, or for all files a numbered free name), each but Stop also for every later file.
#pragma once

#include <string>

namespace od {

/// Asks about the existing item at path on the main thread; answers the engine's code
/// (1 skip, 2 stop, 3 replace, 4 replace all, 5 skip all, 10 rename to *typedName,
/// 11 rename all). Closing the window stops, as the engine expects of a dismissed question.
int runFileExistsDialog(const std::string& path, std::string* typedName);

}  // namespace od
