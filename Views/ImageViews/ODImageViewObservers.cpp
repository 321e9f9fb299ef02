// What the image view does when its document's tool changes, the marching ants of the
// selection outline and the tool tip over the selection.
#include "Backend/Shared/ImageRecord/ODImageDocumentData.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/ImageViews/ODImageViewSupport.h"

namespace od {

namespace {

// The dash phase every image view draws its selection with (times 5 points).
double gSelectionDashPhase = 0;

}  // namespace

// Besides clearing selections, this moves the selected text's index between selectedTextIndex_ and
// lastSelectedTextIndex. With text 2 selected, going from tool 20 to 3 leaves -1 and 2; going back
// to 20 gives 2 and -1.
void ODImageView::documentDataCurrentToolDidChange(std::int32_t previous) {
  auto data = imageData();
  if (!data) return;
  const std::int32_t now = data->currentTool();
  if (selectionPath_) removeTemporarySelection();
  if (hasSelectionShape()) {
    ODUndoManaging* undoer = data->undoManager();
    // During undo or redo the selection shape is left in place; without an undo manager it is
    // removed as in a normal tool change.
    if (!undoer || (!undoer->isUndoing() && !undoer->isRedoing())) {
      data->removeSelectionForPreviousTool(previous);
      setNeedsDisplay();
    }
  }
  updatePointerPath();
  // Leaving tool 23 or 25 needs a repaint just as entering it does, so both the old and the new
  // tool are checked.
  if (previous == 23 || previous == 25 || now == 23 || now == 25) {
    if (now == 23) updateCaliperRuleAngleLines();
    setNeedsDisplay();
  }
  if (previous != 20 && previous != 0 && now != 0 && now != 20) return;
  // Nothing is done when no text is selected or remembered, or while textRect is not empty.
  if ((selectedTextIndex_ < 0 && lastSelectedTextIndex < 0) || !CGRectIsEmpty(textRect)) return;
  if (previous == 20 && now != 20) {
    willChangeValueForKey("selectedText");
    lastSelectedTextIndex = selectedTextIndex_;
    selectedTextIndex_ = -1;
    didChangeValueForKey("selectedText");
  } else if (previous != 20 && now == 20) {
    willChangeValueForKey("selectedText");
    selectedTextIndex_ = lastSelectedTextIndex;
    lastSelectedTextIndex = -1;
    didChangeValueForKey("selectedText");
  }
  // Takes whichever index is set, preferring the selected one, and checks it against the current
  // text count before use.
  const std::int64_t i = selectedTextIndex_ >= 0 ? selectedTextIndex_ : lastSelectedTextIndex;
  if (i < 0 || std::size_t(i) >= textCount()) {
    // The remembered text is gone.
    willChangeValueForKey("selectedText");
    selectedTextIndex_ = lastSelectedTextIndex = -1;
    didChangeValueForKey("selectedText");
  } else {
    redisplayTextFrame(std::size_t(i));
  }
  if (auto* d = delegateFor(ODImageViewAbility::selectText)) d->selectText(nullptr, this);
}

void ODImageView::selectionTimerDidFire() {
  auto h = host();
  if (!hasSelectionShape() || !h || !h->isKeyWindow()) return;
  // The phase is shared by all image views and advances only for a key window. It runs from 0 to
  // 10 in steps of 0.5, then returns to 0, giving 21 positions.
  gSelectionDashPhase += 0.5;
  if (gSelectionDashPhase > 10) gSelectionDashPhase = 0;
  // Only the outline's pixels change with the phase: of a rectangle at rest, the four
  // strips along its edges (the knobs and handle on them stay as they are).
  if (!ODQIsPathAxisAlignedRectangle(selectionShape_.get()) || !imageViewRectIsZero(selectionShapeBoundsForMoving_)) {
    redrawSelectionShape();
    return;
  }
  const CGRect b = selectionViewShapeBounds();
  // Half the strip width, growing with the display factor. At a factor of 1 it is 6, so each strip
  // is 12 points wide and centred on its edge; for a 200 by 50 outline at (100,100) the first
  // strip is 212 by 12 at (94,94).
  const double m = 2 * displayXFactor() + 4;
  const double x0 = b.origin.x - m, y0 = b.origin.y - m, width = b.size.width + 2 * m, height = b.size.height + 2 * m;
  setNeedsDisplayInRect(CGRectMake(x0, y0, width, 2 * m));
  setNeedsDisplayInRect(CGRectMake(x0, CGRectGetMaxY(b) - m, width, 2 * m));
  setNeedsDisplayInRect(CGRectMake(x0, y0, 2 * m, height));
  setNeedsDisplayInRect(CGRectMake(CGRectGetMaxX(b) - m, y0, 2 * m, height));
}

double ODImageView::selectionDashPhase() { return gSelectionDashPhase; }

void ODImageView::updateSelectionToolTip() {
  // Goes up on every update, even if the rectangle stays the same. Without a selection the
  // rectangle becomes empty, and toolTipAtViewPoint then returns no text.
  ++selectionToolTipTag;
  selectionToolTipRect_ = hasSelectionShape() ? selectionViewShapeBounds() : CGRectZero;
}

std::string ODImageView::toolTipAtViewPoint(CGPoint p) const {
  if (!imageViewDefaultBool("ODShowToolTips", true) || CGRectIsEmpty(selectionToolTipRect_) ||
      !CGRectContainsPoint(selectionToolTipRect_, p))
    return {};
  return selectionToolTipText();
}

const std::string& ODImageView::selectionToolTipText() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. The escapes are UTF-8 bytes.
  static const std::string text = [] {
    const std::string dot = "\xE2\x97\x8F", command = "\xE2\x8C\x98", option = "\xE2\x8C\xA5", shift = "\xE2\x87\xA7";
    return "Commands for a selection:\n " + dot + " move content - press mouse and move;\n " + dot +
           " move frame - press " + command + " + " + option + " + mouse;\n " + dot +
           " modify frame - press mouse in a corner and move;\n " + dot +
           " constrain movement vertical/horizontal - press " + shift + " during movement.";
  }();
  return text;
}

}  // namespace od
