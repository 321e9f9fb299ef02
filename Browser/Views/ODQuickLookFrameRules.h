// Where the quick-look panel opens: its stored frame ("ODQuickLookPaletteFrame") moved
// and then shrunk into the main screen's visible frame, or, with no usable frame stored,
// a centred rectangle of half the visible frame's width and height. Coordinates with y
// upward, as the frame is stored.
#pragma once

#include <optional>
#include <string_view>

#include "Browser/Controllers/ODBrowserWindowRules.h"

namespace od {

inline constexpr const char* kODQuickLookPaletteFrameKey = "ODQuickLookPaletteFrame";

/// The opening frame for the stored text (none when nothing is stored); a text that does
/// not parse counts as none.
ODBrowserRect quickLookPanelFrame(std::optional<std::string_view> stored, const ODBrowserRect& visible);

inline constexpr const char* kODBrowserPreviewPaletteFrameKey = "ODBrowserPreviewPaletteFrame";

/// The floating preview palette's stored frame: with one screen moved and then cut into
/// its visible frame, with several used as it stands; none when nothing usable is stored
/// (the palette keeps its own first frame).
std::optional<ODBrowserRect> previewPaletteFrame(std::optional<std::string_view> stored, const ODBrowserRect& visible,
                                                 int screenCount);

}  // namespace od
