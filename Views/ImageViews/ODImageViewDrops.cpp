// Pictures dropped on the image view: the view's own selection moves (or, with Option,
// is copied) to the drop point; a picture from elsewhere is pasted there, kept inside the
// image. The widget decodes what comes from outside; the view decides where it goes.
#include <algorithm>
#include <cmath>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {

int ODImageView::draggingEntered(bool fromThisView, bool option) {
  auto h = host();
  if (fromThisView) {
    if (h) h->setCursor(ODImageViewCursor{option ? "closedHandPlusCursor" : "closedHandExtendedCursor"});
    return kODDragOperationCopy;
  }
  if (h) h->setCursor(ODImageViewCursor{"closedHandPlusCursor"});
  return option ? kODDragOperationCopy : kODDragOperationMove;
}

void ODImageView::draggingExited() {
  if (auto h = host()) h->setCursor(ODImageViewCursor{"arrowCursor"});
}

CGPoint ODImageView::dropTargetPoint(const Drop& drop) const {
  CGPoint v = viewPointFromWindowPoint(drop.locationInWindow);
  v.y += 1;
  if (drop.fromThisView) return imagePointRoundedWithoutLimitFromViewPoint(v);
  CGPoint p = imagePointRoundedFromViewPoint(v);
  const double W = imageWidth(), H = imageHeight();
  if (p.x + double(drop.pixelWidth) > W) p.x = W - double(drop.pixelWidth);
  if (p.y + double(drop.pixelHeight) > H) p.y = H - double(drop.pixelHeight);
  p.x = std::max(0.0, p.x);
  p.y = std::max(0.0, p.y);
  return p;
}

bool ODImageView::performDragOperation(const Drop& drop) {
  auto data = imageData();
  bool done = false;
  if (data && !drop.tiff.empty()) {
    const CGPoint target = dropTargetPoint(drop);
    if (drop.fromThisView && !drop.option) {
      ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
      ODUserDefaultsBridge* prefs = context ? context->userDefaults() : nullptr;
      const bool erase = drop.command && prefs && prefs->integerForKey("eraseContentWhileMovingSelection") != 0;
      done = data->moveSelectionContentToPoint(target, erase, true);
    } else {
      done = data->dragTIFFData(drop.tiff, target, drop.region, drop.rect, drop.fromThisView);
    }
    if (done) {
      invalidateCachedImage();
      setNeedsDisplay();
    }
  }
  draggingExited();
  return done;
}

}  // namespace od
