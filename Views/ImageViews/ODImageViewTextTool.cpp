// The text tool's press (and the arrow tool's): the text under the pointer is selected
// and then follows the drag, is resized in its own unrotated space by a corner knob, or
// with Command on a knob turns in tenths of a degree; a press of the text tool elsewhere
// (or a double click on a text) starts typing in the window's field editor. The arrow
// tool's single click on empty canvas inside the current layer moves the layer instead.
#include <cmath>

#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {

void ODImageView::trackMouseForTextToolWithEvent(ODImageViewTrackingPhase phase, const ODImageViewEvent& event,
                                                 CGPoint viewPoint) {
  using Phase = ODImageViewTrackingPhase;
  TextDrag& s = textDrag_;
  auto h = host();
  if (phase == Phase::down) {
    s = TextDrag{};
    // A press while a text is typed belongs to the field editor.
    if (hasEditedText()) return;
    if (auto selected = textAtIndex(selectedTextIndex_)) setNeedsDisplayInRect(textDirtyRect(*selected));
    selectedTextIndex_ = -1;
    setSelectedTextIndex(textHitTestAtPoint(imagePointWithoutLimitFromViewPoint(viewPoint)));
    const std::shared_ptr<ODText> hit = textAtIndex(selectedTextIndex_);
    selectTextForDelegate(hit);
    if (hit && event.clickCount == 1) {
      s.text = hit;
      s.autoFit = hit->isAutoFit();
      s.rect = hit->rect();
      s.click = imagePointRoundedFromViewPoint(viewPoint);
      s.offset = CGPointMake(s.click.x - s.rect.origin.x, s.click.y - s.rect.origin.y);
      s.previous = s.click;
      s.dirty = textDirtyRect(*hit);
      setNeedsDisplayInRect(CGRectInset(s.dirty, -4, -4));
      s.knob = knobAtViewPointForText(viewPoint, *hit);
      // Command counts as it was at the press.
      s.command = event.command;
      if (s.command && s.knob != kODKnobNone) updateAngleWindowPosition(event.locationInWindow, hit->angle());
      return;
    }
    if (currentTool() == 20) {
      beginTextEditing(viewPoint);
      return;
    }
    auto data = imageData();
    if (event.clickCount != 1 || !data || data->masterDocumentData() || !data->useLayers()) return;
    const std::shared_ptr<ODBitmapLayer> layer = data->currentLayer();
    if (layer && CGRectContainsPoint(layer->frame(), imagePointRoundedFromViewPoint(viewPoint))) {
      s.movingLayer = true;
      trackMoveLayerWithEvent(phase, event, viewPoint);
    }
    return;
  }
  if (s.movingLayer) {
    trackMoveLayerWithEvent(phase, event, viewPoint);
    if (phase == Phase::up) s = TextDrag{};
    return;
  }
  if (!s.text || phase == Phase::flagsChanged) return;
  ODText& text = *s.text;
  if (phase == Phase::dragged) {
    s.autoFit = false;
    s.dragged = true;
  }
  const CGPoint p = imagePointRoundedFromViewPoint(followPointer(phase, event));
  if (s.knob == kODKnobNone) {
    CGRect r = text.rect();
    r.origin = CGPointMake(p.x - s.offset.x, p.y - s.offset.y);
    text.setRect(r);
  } else if (s.command) {
    // About the centre the text had at the press, one rounded tenth of a degree at a time.
    const CGPoint c = CGPointMake(s.rect.origin.x + s.rect.size.width * 0.5, s.rect.origin.y + s.rect.size.height * 0.5);
    const double aq = std::atan2(s.previous.y - c.y, s.previous.x - c.x);
    const double ap = std::atan2(p.y - c.y, p.x - c.x);
    double degrees = std::round((ap - aq + text.angle()) * 1800.0 / M_PI) / 10.0;
    if (degrees < 0)
      degrees += 360;
    else if (degrees >= 360)
      degrees -= 360;
    text.setAngle(degrees * 0.017453292519943295);
    s.previous = p;
    if (h) h->setCursor(cursorForRotationForKnob(adoptKnobToAngle(s.knob, text.angle())));
    updateAngleWindowPositionInDegrees(event.locationInWindow, degrees);
  } else {
    // Resized in the text's own unrotated space.
    const CGPoint a = text.convertPointToTextSpace(p), b = text.convertPointToTextSpace(s.previous);
    CGPoint offset = CGPointMake(a.x - b.x, a.y - b.y);
    const CGRect r = text.rect();
    ODKnob knob = s.knob;
    if (ODText::isProportionalConstraintOn() && r.size.height != 0) {
      if (shouldRefreshTextWidthToHeightRatio) {
        textWidthToHeightRatio = r.size.width / r.size.height;
        shouldRefreshTextWidthToHeightRatio = false;
      }
      const double width = resizeImageRect(r, offset, &knob, true).size.width;
      if (textWidthToHeightRatio != 0) {
        if (knob == kODKnobTopLeft || knob == kODKnobTopRight)
          offset.y = width / textWidthToHeightRatio - r.size.height;
        else if (knob == kODKnobBottomLeft || knob == kODKnobBottomRight)
          offset.y = r.size.height - width / textWidthToHeightRatio;
      }
    }
    CGRect resized = resizeImageRect(r, offset, &knob, true);
    // The pivot stays where it was.
    const CGPoint anchor = text.anchorPoint();
    const CGPoint pivot = text.convertPointFromTextSpace(CGPointMake(resized.origin.x + anchor.x * resized.size.width,
                                                                     resized.origin.y + anchor.y * resized.size.height));
    resized.origin = CGPointMake(pivot.x - resized.size.width * 0.5, pivot.y - resized.size.height * 0.5);
    s.knob = knob;
    if (h) h->setCursor(cursorForKnob(adoptKnobToAngle(knob, text.angle())));
    text.setRect(resized);
    s.previous = p;
  }
  const CGRect dirty = textDirtyRect(text);
  setNeedsDisplayInRect(CGRectUnion(s.dirty, dirty));
  s.dirty = dirty;
  if (phase != Phase::up) return;
  if (s.command && h) h->hideAngleReadout();
  // A drag of any kind ends the text's fitting to its contents.
  text.setAutoFit(s.autoFit);
  setNeedsDisplayInRect(s.dirty);
  s = TextDrag{};
}

void ODImageView::beginTextEditing(CGPoint viewPoint) {
  ODImageViewFieldEditor* editor = fieldEditor(true);
  if (!editor) return;
  if (auto* d = delegateFor(ODImageViewAbility::beginTextEditing)) d->beginTextEditingInImageView(this);
  auto data = imageData();
  editor->setResizable(false, false);
  editor->setTextContainerInset(ODText::textInset());
  editor->setDocumentData(data);
  editor->setDelegate(this);
  editor->addToView();
  if (const std::shared_ptr<ODText> text = textAtIndex(selectedTextIndex_)) {
    editor->setFrame(viewRectFromImageRect(text->rect()));
    editor->setAutoFit(text->isAutoFit());
    editor->setTextStorage(text->attributedString() ? *text->attributedString() : AttributedString{});
    const CGRect inner = text->rectWithoutMargins();
    editor->setTextContainerSize(inner.size);
    const CGRect f = editor->frame();
    editor->setInsertionPointAtPoint(CGPointMake(viewPoint.x - f.origin.x, viewPoint.y - f.origin.y));
    setNeedsDisplayInRect(textDirtyRect(*text));
  } else {
    // A new text: sized around the typing attributes, centred on the click, on whole pixels.
    editor->setFrame(CGRectMake(viewPoint.x, viewPoint.y, 0, 0));
    editor->sizeToFit(true);
    editor->setFrame(viewRectFromImageRect(imageRectRoundedWithoutLimitFromViewRect(editor->frame())));
    editor->setAutoFit(true);
  }
  if (auto h = host()) h->makeFirstResponder(editor);
  setEditedTextRect(imageRectRoundedWithoutLimitFromViewRect(editor->frame()));
  // Undo and Redo wait for the commit.
  if (data)
    if (auto* undo = dynamic_cast<ODUndoManager*>(data->undoManagerRef().get())) undo->disableUndo();
  if (auto h = host()) h->updateChangeCount(256);
  setNeedsDisplayInRect(CGRectInset(editor->frame(), -4, -4));
}

}  // namespace od
