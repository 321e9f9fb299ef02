// The slide show's windows: each controller of the chain shows its slides in a window
// on its screen (borderless and covering the screen in full screen, a titled window
// otherwise), each slide coming in through its transition. The window passes the keys,
// clicks and media buttons to its controller. The screens and this host are handed to
// the toolkit-free slide-show model at start-up.
#pragma once

namespace od {

/// Gives the slide-show model the screens and the windows that show its slides.
void installSlideShowWindows();

}  // namespace od
