// File > Slide Show with Find…: the search dialog, the window that shows the search
// running, and then a slide show of what was found (or its copy into a folder).
#pragma once

namespace od {

/// Runs the search dialog and, when confirmed, the search and what follows it.
void runSlideShowWithFind();

}  // namespace od
