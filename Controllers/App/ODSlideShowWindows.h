// The slide show's windows until the full presentation lands: each controller of the
// chain shows its finished slides in a window covering its screen, moves on after the
// slide duration, and ends on Escape or a click. The screens and this host are handed to
// the toolkit-free slide-show model at start-up.
#pragma once

namespace od {

/// Gives the slide-show model the screens and the windows that show its slides.
void installSlideShowWindows();

}  // namespace od
