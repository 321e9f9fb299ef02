// The file work a running show offers on its current slide, reached through the show's
// keys: the trash question, the rename dialog, the IPTC fields and the move folders.
#pragma once

namespace od {

/// Gives the slide-show model the actions its keys call.
void installSlideShowFileActions();

}  // namespace od
