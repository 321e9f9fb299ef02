#include "Browser/Views/ODQuickLookFrameRules.h"

#include <algorithm>

namespace od {

ODBrowserRect quickLookPanelFrame(std::optional<std::string_view> stored, const ODBrowserRect& visible) {
  const std::optional<ODBrowserRect> parsed = stored ? browserRectFromString(*stored) : std::nullopt;
  if (!parsed)
    return {visible.x + visible.width / 4, visible.y + visible.height / 4, visible.width / 2, visible.height / 2};
  ODBrowserRect r = *parsed;
  const double right = visible.x + visible.width, top = visible.y + visible.height;
  if (r.x + r.width > right) r.x -= r.x + r.width - right;
  if (r.y + r.height > top) r.y -= r.y + r.height - top;
  r.x = std::max(r.x, visible.x);
  r.y = std::max(r.y, visible.y);
  if (r.x + r.width > right) r.width -= r.x + r.width - right;
  if (r.y + r.height > top) r.height -= r.y + r.height - top;
  return r;
}

}  // namespace od
