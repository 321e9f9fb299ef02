// The image view's keys and scrolling: the hand while Space is held, the temporary tools
// of Option, the arrows that move or resize the selection, move a text or a slice, nudge
// an unskew corner or scroll, the page keys, the crop guide's cycle, Return, Delete and
// Escape. The view's y axis points up.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Extensions/GraphicsCore/ODBezierPathExtensions.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/ImageViews/ODImageViewDelegate.h"
#include "Views/ImageViews/ODImageViewHost.h"
#include "Views/ImageViews/ODImageViewSupport.h"

namespace od {
namespace {

// Handles key presses by testing them in a fixed order, and moves or scrolls the view to suit the
// tool and the selection. keyDown answers true for a key it has used up and false for one that
// should travel on. An arrow that does not move a single edge usually reaches arrowMove through an
// executeMove method, and there the tool decides between the selection, a text, a slice and a
// scroll. The named scrolls all end in scrollVisibleOrigin, which reports whether the view moved.
// isHandTool_ lasts from the Space press to the next keyUp, while the Option tools are worked out
// afresh at each modifier change.
constexpr std::uint32_t kEnterKey = 3, kBackspaceKey = 8, kReturnKey = 13, kEscapeKey = 27, kSpaceKey = 32,
                        kHashKey = 35, kLowerOKey = 111, kDeleteKey = 127;
constexpr std::int32_t kUnskewKind = 5;

// The tool alone is not enough: callers also check hasSelectionShape(), and without a selection
// the same arrows scroll.
bool isSelectionMovingTool(std::int32_t tool) { return tool == 2 || tool == 3 || tool == 4 || tool == 6; }

// Null when there is no shared context, so the result must be tested before use.
ODUserDefaultsStore* keyDefaults() {
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  return context ? context->stdUserDefaults() : nullptr;
}

}  // namespace

// The order of the tests carries the rules. Space, the crop guide, the page keys and Command+#
// come before the special-mode test and so work in every mode; arrows, Return, Delete and Escape
// come after it and cannot touch the selection while a special mode is on.
bool ODImageView::keyDown(const KeyEvent& e) {
  auto data = imageData();
  auto host = this->host();
  const std::int32_t tool = currentTool();
  const bool special = data && data->specialToolKind() != 0;
  const bool selected = hasSelectionShape();
  const std::uint32_t key = e.character;
  if (key == 0) return false;

  // The hand while Space is held, whatever the mode.
  if (key == kSpaceKey) {
    // Set even without a host or with the pointer outside the visible part; only the cursor change
    // depends on those.
    isHandTool_ = true;
    if (host) {
      const CGPoint p = host->convertPointFromWindow(host->mouseLocationOutsideOfEventStream());
      if (CGRectContainsPoint(host->visibleRect(), p)) host->setCursor(cursorForViewPoint(p, e.command));
    }
    return true;
  }
  // The crop guide's eight forms, with the rectangle selection's selection.
  if (key == kLowerOKey && tool == 3 && selected && !e.command) {
    if (ODUserDefaultsStore* d = keyDefaults()) {
      const std::int64_t next = d->integerForKey("ODCropGoldenRatio") + 1;
      // The value stays within 0 to 7: a stored 7 gives 8 and wraps to 0, and a stray 9 gives 10
      // and also lands on 0.
      d->setInteger(next > 7 || next < 0 ? 0 : next, "ODCropGoldenRatio");
    }
    setNeedsDisplay();
    return true;
  }
  // The range test needs the codes for Down and Left to lie between those for Up and Right.
  const bool arrow = key >= kUpArrowKey && key <= kRightArrowKey;
  const bool pageKey = key == kHomeKey || key == kEndKey || key == kPageUpKey || key == kPageDownKey;
  if (pageKey) {
    // Option turns each vertical page key into its horizontal counterpart. The scroll's answer is
    // ignored, so the key is used up even at an edge.
    if (key == kHomeKey) e.option ? scrollToLeftEdge() : scrollToTop();
    else if (key == kEndKey) e.option ? scrollToRightEdge() : scrollToBottom();
    else if (key == kPageUpKey) e.option ? scrollPageLeft() : scrollPageUp();
    else e.option ? scrollPageRight() : scrollPageDown();
    return true;
  }
  if (key == kHashKey && e.command) {
    // The key is used up even when no delegate offers the zoom.
    if (auto* d = delegateFor(ODImageViewAbility::zoomWithValue)) d->zoomInImageView(this, 100);
    return true;
  }
  if (special) {
    // Only the unskew mode nudges a corner; the key goes on in every special mode.
    if (arrow && data->specialToolKind() == kUnskewKind) {
      // One image unit per press, as Shift is not read here. The last branch can only be Right,
      // because arrow admits just the four codes.
      if (key == kUpArrowKey) moveUnskewX(0, 1);
      else if (key == kDownArrowKey) moveUnskewX(0, -1);
      else if (key == kLeftArrowKey) moveUnskewX(-1, 0);
      else moveUnskewX(1, 0);
    }
    return false;
  }
  // When this is false, Command and Option have no effect on the arrows and the plain move runs,
  // so Command+Left with tool 5 scrolls.
  const bool sel = isSelectionMovingTool(tool) && selected;
  const std::int64_t step = e.shift ? 5 : 1;
  if (key == kLeftArrowKey || key == kRightArrowKey) {
    const std::int64_t signedStep = key == kLeftArrowKey ? -step : step;
    // Command takes the left edge and Option the right one, and Command wins if both are held.
    // With a selection at x 20, width 10, Command+Left gives signedStep -1 and so x 19, width 11.
    if (e.command && sel) moveBorderOfSelection(0, signedStep);
    else if (e.option && sel) moveBorderOfSelection(1, signedStep);
    else if (key == kLeftArrowKey) executeMoveLeft(e.shift);
    else executeMoveRight(e.shift);
    return true;
  }
  if (key == kUpArrowKey || key == kDownArrowKey) {
    const bool up = key == kUpArrowKey;
    // Up is positive because y points up: Option+Up on a height of 10 gives 11 with the lower edge
    // in place.
    const std::int64_t signedStep = up ? step : -step;
    if (e.command && sel) moveBorderOfSelection(2, signedStep);
    else if (e.option && sel) moveBorderOfSelection(3, signedStep);
    else if (tool == 20) moveTextForDirection(up ? 3 : 2);
    else {
      // With natural scrolling the content follows the key.
      const bool natural = imageViewDefaultBool("com.apple.swipescrolldirection", false) && contentWillBeScrolled();
      // The directions swap only if natural is true. With the origin at y 20 and content 40 high,
      // a plain Up scrolls to 25, while a natural Up runs executeMoveDown and scrolls to 15.
      if (up != natural) executeMoveUp(e.shift);
      else executeMoveDown(e.shift);
    }
    return true;
  }
  if (key == kReturnKey || key == kEnterKey) {
    // An unfinished polygon takes Return before the trim does.
    if (tool == 6 && selectionPath_) {
      const std::vector<CGPoint> corners = imageViewPolygonPoints(selectionPath_.get());
      // Two corners enclose no area, so the key passes on and the polygon stays open for more
      // corners.
      if (corners.size() < 3 || !data) return false;
      auto path = ODBezierPath::bezierPathWithCGPath(selectionPath_.get());
      if (!path) return false;
      path->closePath();
      // Dropped only after the bezier path has been built from it. From here on Return, Delete and
      // Escape act on the finished selection.
      selectionPath_ = CGPtr<CGPath>();
      data->makeLassoSelectionWithPath(*path, selected);
      setNeedsDisplay();
      return true;
    }
    if (!selected || !host) return false;
    // The trim is requested before the resolution and size are set, since those are meant for the
    // cropped image.
    host->sendActionToFirstResponder("trimSelection:");
    if (data && imageViewDefaultBool("ODCropUponReturn", false)) {
      const double resolution = double(imageViewDefaultInteger("ODCropResolution", 72));
      const std::int64_t w = imageViewDefaultInteger("ODCropWidth", 0), h = imageViewDefaultInteger("ODCropHeight", 0);
      // Zero or a negative resolution leaves the image's own values alone.
      if (resolution > 0) {
        data->setImageXDpi(resolution);
        data->setImageYDpi(resolution);
      }
      // Both sides must be given; with the default of 0 for either, no scaling takes place.
      if (w > 0 && h > 0) data->scaleWithWidth(w, h);
    }
    return true;
  }
  if (key == kBackspaceKey || key == kDeleteKey) {
    if (tool == 6 && selectionPath_) {
      std::vector<CGPoint> corners = imageViewPolygonPoints(selectionPath_.get());
      if (!corners.empty()) corners.pop_back();
      // Removing the last corner leaves no path at all rather than an empty one, so the next
      // Delete goes on to clearSelectionContent.
      selectionPath_ = corners.empty() ? CGPtr<CGPath>() : imageViewPolygonPath(corners);
      setNeedsDisplay();
      return true;
    }
    if (data) data->clearSelectionContent();
    return true;
  }
  if (key == kEscapeKey && !e.option) {
    // One press undoes one thing: the unfinished polygon first, and the selection only when there
    // is no polygon.
    if (selectionPath_) removeTemporarySelection();
    else if (selected && data) data->removeSelection();
    // The window hears of Escape too (it leaves full screen).
    return false;
  }
  return false;
}

// No key is passed in, so the release of whichever key comes first ends the hand.
void ODImageView::keyUp() {
  if (!isHandTool_) return;
  isHandTool_ = false;
  if (auto host = this->host()) {
    const CGPoint p = host->convertPointFromWindow(host->mouseLocationOutsideOfEventStream());
    host->setCursor(cursorForViewPoint(p, false));
  }
}

bool ODImageView::modifierFlagsChanged(bool option, bool shift, bool command) {
  auto data = imageData();
  // In a special mode the change counts as handled and the temporary tools keep their state.
  if (data && data->specialToolKind() != 0) return true;
  const std::int32_t tool = currentTool();
  bool handled = false;
  // Clearing all three first is what ends a temporary tool when Option is released, and it leaves
  // at most one of them set.
  isZoomOutTool_ = isEyedropperTool_ = isSettingStampSourcePoint_ = false;
  if (option) {
    if (tool == 13) {
      isZoomOutTool_ = true;
      handled = true;
    } else if (tool == 22) {
      // handled stays false here, unlike in the other two branches, so the caller still sees the
      // change as open.
      isSettingStampSourcePoint_ = true;
    } else if (!shift && !command) {
      isEyedropperTool_ = true;
      handled = true;
    }
  }
  if (auto host = this->host()) {
    const CGPoint p = host->convertPointFromWindow(host->mouseLocationOutsideOfEventStream());
    host->setCursor(cursorForViewPoint(p, command));
  }
  return handled;
}

// ---- Arrow moves and scrolling ------------------------------------------------------------------

void ODImageView::arrowMove(std::int32_t code, bool shift, double dx, double dy) {
  ODImageView& view = *this;
  auto data = view.imageData();
  // A special mode stops the arrows before they can move or scroll anything.
  if (data && data->specialToolKind() != 0) return;
  const std::int32_t tool = view.currentTool();
  if (isSelectionMovingTool(tool) && view.hasSelectionShape()) {
    // The code is 0 for left, 1 for right, 2 for up and 3 for down. dx and dy matter only to the
    // scroll below.
    view.moveSelectionContentForDirection(code, shift ? 5 : 1);
    return;
  }
  if (tool == 20) {
    view.moveTextForDirection(code);
    return;
  }
  if (tool == 25) {
    view.moveSliceForArrowKey(code);
    return;
  }
  auto host = view.host();
  if (!host || !host->hasScrollView()) return;
  const CGRect visible = host->visibleRect();
  const CGSize content = host->contentSize();
  // dx and dy are fractions of the content size, an eighth per press: from x 10 with content 80
  // wide, Left gives 10 - 0.125 * 80 = 0.
  host->scrollPoint(CGPointMake(visible.origin.x + dx * content.width, visible.origin.y + dy * content.height));
  host->tile();
}

void ODImageView::executeMoveLeft(bool shift) { arrowMove(0, shift, -0.125, 0); }
void ODImageView::executeMoveRight(bool shift) { arrowMove(1, shift, 0.125, 0); }
void ODImageView::executeMoveUp(bool shift) { arrowMove(2, shift, 0, 0.125); }
void ODImageView::executeMoveDown(bool shift) { arrowMove(3, shift, 0, -0.125); }

// keyDown swaps Up and Down for natural scrolling only when this is true. A rectangle selection
// therefore still goes up on Up, from y 20 to 21.
bool ODImageView::contentWillBeScrolled() const {
  auto data = imageData();
  if (data && data->specialToolKind() != 0) return false;
  const std::int32_t tool = currentTool();
  const bool moves = tool == 2 || tool == 3 || tool == 4 || tool == 20 || tool == 25;
  return !(moves && hasSelectionShape());
}

// Compares what is visible before and after instead of trusting p, so a scroll that the host
// limits or ignores answers false.
bool ODImageView::scrollVisibleOrigin(CGPoint p) {
  auto host = this->host();
  if (!host || !host->hasScrollView()) return false;
  const CGRect before = host->visibleRect();
  host->scrollPoint(p);
  const CGRect after = host->visibleRect();
  return !(after == before);
}

void ODImageView::scrollToLeftEdge() {
  if (auto h = host(); h && h->hasScrollView()) scrollVisibleOrigin(CGPointMake(0, h->visibleRect().origin.y));
}

void ODImageView::scrollToRightEdge() {
  if (auto h = host(); h && h->hasScrollView()) {
    const CGRect v = h->visibleRect();
    scrollVisibleOrigin(CGPointMake(bounds().size.width - v.size.width, v.origin.y));
  }
}

void ODImageView::scrollToTop() {
  if (auto h = host(); h && h->hasScrollView())
    scrollVisibleOrigin(CGPointMake(h->visibleRect().origin.x, bounds().size.height));
}

void ODImageView::scrollToBottom() {
  if (auto h = host(); h && h->hasScrollView()) scrollVisibleOrigin(CGPointMake(h->visibleRect().origin.x, 0));
}

bool ODImageView::scrollUp(float amount) {
  auto h = host();
  // Written as a negation so that a NaN amount is refused along with zero and negative ones.
  if (!h || !h->hasScrollView() || !(amount > 0)) return false;
  const CGRect v = h->visibleRect();
  // The highest origin that still fills the view: bounds 80 high with 40 visible give 40.
  const float top = float(bounds().size.height) - float(v.size.height);
  return scrollVisibleOrigin(CGPointMake(v.origin.x, std::min(v.origin.y + amount, double(top))));
}

// Stops at 0, so at the bottom the requested point equals the present one and the answer is false.
bool ODImageView::scrollDown(float amount) {
  auto h = host();
  if (!h || !h->hasScrollView() || !(amount > 0)) return false;
  const CGRect v = h->visibleRect();
  return scrollVisibleOrigin(CGPointMake(v.origin.x, std::max(0.0, v.origin.y - amount)));
}

bool ODImageView::scrollLeft(float amount) {
  auto h = host();
  if (!h || !h->hasScrollView() || !(amount > 0)) return false;
  const CGRect v = h->visibleRect();
  return scrollVisibleOrigin(CGPointMake(std::max(0.0, v.origin.x - amount), v.origin.y));
}

bool ODImageView::scrollRight(float amount) {
  auto h = host();
  if (!h || !h->hasScrollView() || !(amount > 0)) return false;
  const CGRect v = h->visibleRect();
  const float right = float(bounds().size.width) - float(v.size.width);
  return scrollVisibleOrigin(CGPointMake(std::min(v.origin.x + amount, double(right)), v.origin.y));
}

// A page is half of the visible height: with 40 visible, the origin goes from 0 to 20.
bool ODImageView::scrollPageUp() {
  auto h = host();
  return h && h->hasScrollView() && scrollUp(float(h->visibleRect().size.height / 2));
}

bool ODImageView::scrollPageDown() {
  auto h = host();
  return h && h->hasScrollView() && scrollDown(float(h->visibleRect().size.height / 2));
}

bool ODImageView::scrollPageLeft() {
  auto h = host();
  return h && h->hasScrollView() && scrollLeft(float(h->visibleRect().size.width / 2));
}

bool ODImageView::scrollPageRight() {
  auto h = host();
  return h && h->hasScrollView() && scrollRight(float(h->visibleRect().size.width / 2));
}

// Moves a corner on both axes, not just x, and picks the one nearest to the mouse pointer, so the
// pointer's place decides what the arrows nudge.
void ODImageView::moveUnskewX(double dx, double dy) {
  auto h = host();
  if (specialModePoints.empty() || !h) return;
  // The corners are kept in image coordinates, so the pointer is converted before distances are
  // measured.
  const CGPoint pointer = imagePointFromViewPoint(h->convertPointFromWindow(h->mouseLocationOutsideOfEventStream()));
  std::size_t nearest = 0;
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < specialModePoints.size(); ++i) {
    const double d = std::hypot(specialModePoints[i].x - pointer.x, specialModePoints[i].y - pointer.y);
    // The strict comparison keeps the earlier corner when two are equally near.
    if (d < best) {
      best = d;
      nearest = i;
    }
  }
  CGPoint& p = specialModePoints[nearest];
  // Keeps the corner on the image: at width 100, 99 + 1 stays 99. The inner max holds the upper
  // limit at 0 or more, as std::clamp needs limits in order.
  p.x = std::clamp(p.x + dx, 0.0, std::max(0.0, imageWidth() - 1));
  p.y = std::clamp(p.y + dy, 0.0, std::max(0.0, imageHeight() - 1));
  setNeedsDisplay();
}

}  // namespace od
