// The pen and the eraser: one stroke from the press to the release. The document data
// paints (its stroke is prepare, one segment per moved event, finish, and one undo step;
// the pen's segments collect in an overlay that the release merges into the layer);
// the view decides the points, the pressure and the Shift axis, and repaints only the
// update rectangle of each segment.
#include <cmath>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {

double ODImageView::penPressure(float pressure) {
  // A mouse sends exactly 0 or 1; anything between is a tablet, whose half pressure is
  // meant to paint at the pen's own width.
  if (pressure == 0.0f || pressure == 1.0f) return double(pressure);
  return 2.0 * double(pressure);
}

void ODImageView::trackMouseForPenAndEraserToolWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent& event,
                                                         CGPoint viewPoint) {
  auto data = imageData();
  if (!data) return endTracking();
  PenStroke& s = penStroke_;
  if (phase == ODImageViewTrackingPhase::down) {
    const CGPoint q = imagePointFromViewPoint(viewPoint);
    const double p = penPressure(event.pressure);
    CGContextRef shownBefore = data->cachedImageReadyToDrawContext();
    data->preparePaintingForPoint(q, ODUserDefaults::antialias(), p);
    // The pen's stroke is drawn above its layer: a picture shown straight from its layer
    // is composed anew for it, and the view's caches of the old picture go with it (a
    // reduced view would otherwise keep reducing from the old one until the release).
    // The new picture shows the same pixels, so only the stroke's rectangle is redrawn.
    dropCachesOfReplacedPicture(shownBefore);
    invalidateImageForImagePoints(q, q, p);
    s = PenStroke{q, 1.0, false, false};
    return;
  }
  // Only drags and the release move the pen; a modifier alone waits for the next move.
  if (phase == ODImageViewTrackingPhase::flagsChanged) return;
  const CGPoint v = followPointer(phase, event);
  CGPoint q = imagePointFromViewPoint(v);
  const bool shift = event.shift;
  const double p = penPressure(event.pressure);
  const bool up = phase == ODImageViewTrackingPhase::up;
  // The axis is chosen by the first move with Shift down, and chosen anew each time
  // Shift is pressed again.
  if (!up && shift && !s.shiftBefore) s.vertical = std::fabs(q.y - s.previous.y) > std::fabs(q.x - s.previous.x);
  if (shift) {
    if (s.vertical)
      q.x = s.previous.x;
    else
      q.y = s.previous.y;
  }
  // The release carries no pressure of its own: its segment takes the previous event's.
  const double pressure = up ? s.previousPressure : p;
  if (q.x != s.previous.x || q.y != s.previous.y) {
    data->doPaintingForPoint(s.previous, q, ODUserDefaults::antialias(), pressure);
    invalidateImageForImagePoints(s.previous, q, pressure);
  }
  if (up) {
    data->finishPainting();
    return;
  }
  s.shiftBefore = shift;
  s.previous = q;
  s.previousPressure = p;
}

}  // namespace od
