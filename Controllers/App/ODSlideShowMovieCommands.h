// The export of a slide show to a movie from the menus: the destination asked with a
// save panel for ".mov", the export run on a worker thread behind a progress window with
// a stop button, and its end told to the user.
#pragma once

#include <string>
#include <vector>

namespace od {

/// Asks where the movie goes and exports the files and folders to it.
void runSlideShowMovieExport(const std::vector<std::string>& paths, bool isFromBrowser);

}  // namespace od
