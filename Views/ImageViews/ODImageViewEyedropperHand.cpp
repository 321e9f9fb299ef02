// Two tools that leave the image as it is: the eyedropper picks the colour under the
// pointer into the tool colours (or, with Option and Shift, counts the pixels of the
// clicked colour), and the hand scrolls the image by dragging it.
#include <cstdio>

#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {

void ODImageView::reportToolColor(bool background) {
  auto* d = delegateFor(ODImageViewAbility::updateColorWithColor);
  auto data = imageData();
  if (!d || !data) return;
  const RGBColor c = background ? data->toolBackColor() : data->toolForeColor();
  const CGFloat rgba[4] = {c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 1.0};
  d->updateColorInImageView(this, rgba);
}

void ODImageView::trackMouseForEyedropperToolWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent& event,
                                                       CGPoint viewPoint) {
  auto data = imageData();
  if (!data) return endTracking();
  if (phase == ODImageViewTrackingPhase::flagsChanged) return;
  if (phase == ODImageViewTrackingPhase::down) {
    const CGPoint p = imagePointFromViewPoint(viewPoint);
    if (event.option && event.shift) {
      std::int64_t pixels = 0;
      double percent = 0;
      data->countColorUsageForPoint(p, &pixels, &percent);
      const std::string format =
          getLocalizedString("Clicked color is used by %ld pixel. That is in %.1lf percent of the image.");
      char text[512];
      std::snprintf(text, sizeof text, format.c_str(), long(pixels), percent);
      HostAlert alert;
      alert.message = text;
      alert.buttons = {getLocalizedString("OK")};
      hostServices().alert(alert);
      return endTracking();
    }
    data->pickColorForPoint(p);
    reportToolColor(event.command);
    return;
  }
  const CGPoint v = followPointer(phase, event);
  data->pickColorForPoint(imagePointFromViewPoint(v));
  if (phase == ODImageViewTrackingPhase::up) {
    if (auto* d = delegateFor(ODImageViewAbility::updateColorWithColor)) d->updateColorInImageView(this, nullptr);
    return;
  }
  reportToolColor(event.command);
}

void ODImageView::trackMouseForHandToolWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent& event,
                                                 CGPoint viewPoint) {
  if (phase == ODImageViewTrackingPhase::down) {
    // An image that fits the window has nothing to scroll.
    if (!hasVerticalScroll() && !hasHorizontalScroll()) return endTracking();
    handStart_ = viewPoint;
    return;
  }
  if (phase == ODImageViewTrackingPhase::flagsChanged) return;
  const CGPoint p = viewPointFromWindowPoint(event.locationInWindow);
  if (phase == ODImageViewTrackingPhase::up) {
    setupCurrentCursorForViewPoint(p);
    return;
  }
  // p is measured in the view as it is scrolled now, so the point grabbed at the click
  // stays under the pointer.
  const CGRect r = visibleRect();
  if (auto h = host()) h->scrollPoint(CGPointMake(r.origin.x - p.x + handStart_.x, r.origin.y - p.y + handStart_.y));
}

}  // namespace od
