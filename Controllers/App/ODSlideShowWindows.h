// The slide show's windows: each controller of the chain shows its slides in a window
// on its screen (borderless and covering the screen in full screen, a titled window
// otherwise), each slide coming in through its transition. The window passes the keys,
// clicks and media buttons to its controller. The screens and this host are handed to
// the toolkit-free slide-show model at start-up.
#pragma once

#include <string>

#include "Views/Kit/Drawn/ODDrawnScrollers.h"

namespace od {

/// The dark scroll bars of the lists a slide show shows over its slides.
class ODSlideShowBlackScroller final : public ODBaseCustomScroller {
 public:
  using ODBaseCustomScroller::ODBaseCustomScroller;
  bool shouldUseCustomKnobSlot() const override { return true; }
  std::string imageName(Slot slot) const override;
};

/// Gives the slide-show model the screens and the windows that show its slides.
void installSlideShowWindows();

}  // namespace od
