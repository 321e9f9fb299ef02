/*
 * Turns stored frame text into opening rectangles, falling back to a half-size centred one for the
 * panel and to none for the palette.
 */
#include "Browser/Views/ODQuickLookFrameRules.h"

#include <algorithm>

namespace od {

namespace {

/// Moved left and down, then right and up, into the visible frame, then cut to it.
ODBrowserRect fitIntoVisibleFrame(ODBrowserRect r, const ODBrowserRect& visible) {
  const double right = visible.x + visible.width, top = visible.y + visible.height;
  // The left and bottom edges are clamped after the right and top ones, so they win when the frame
  // is too large, and the cut then has just the right and top to trim. With a screen 1440 wide, x
  // 100 and width 1540 go to x -100, then 0, and the width is cut to 1440.
  if (r.x + r.width > right) r.x -= r.x + r.width - right;
  if (r.y + r.height > top) r.y -= r.y + r.height - top;
  r.x = std::max(r.x, visible.x);
  r.y = std::max(r.y, visible.y);
  if (r.x + r.width > right) r.width -= r.x + r.width - right;
  if (r.y + r.height > top) r.height -= r.y + r.height - top;
  return r;
}

}  // namespace

ODBrowserRect quickLookPanelFrame(std::optional<std::string_view> stored, const ODBrowserRect& visible) {
  const std::optional<ODBrowserRect> parsed = stored ? browserRectFromString(*stored) : std::nullopt;
  if (!parsed)
    return {visible.x + visible.width / 4, visible.y + visible.height / 4, visible.width / 2, visible.height / 2};
  return fitIntoVisibleFrame(*parsed, visible);
}

std::optional<ODBrowserRect> previewPaletteFrame(std::optional<std::string_view> stored, const ODBrowserRect& visible,
                                                 int screenCount) {
  std::optional<ODBrowserRect> parsed = stored ? browserRectFromString(*stored) : std::nullopt;
  if (!parsed || !parsed->hasArea()) return std::nullopt;
  return screenCount == 1 ? fitIntoVisibleFrame(*parsed, visible) : *parsed;
}

}  // namespace od
