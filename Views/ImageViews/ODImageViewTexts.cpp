// The text objects on the canvas: inserting and removing them with undo, the hit test,
// the one selected text, restyling, nudging and shifting them, and the in-place edit in
// the window's field editor from its changes to its commit.
#include <cmath>
#include <cstdio>

#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {
namespace {

// The union of the rectangles that have an area (an empty one adds nothing).
CGRect unionOfAreas(CGRect a, CGRect b) {
  if (CGRectIsEmpty(a)) return b;
  if (CGRectIsEmpty(b)) return a;
  return CGRectUnion(a, b);
}

// Edges as a point-in-rectangle test of an unflipped view counts them: the lower and
// left edges belong to the rectangle, the upper and right ones do not.
bool pointInRect(CGPoint p, CGRect r) {
  return p.x >= CGRectGetMinX(r) && p.x < CGRectGetMaxX(r) && p.y >= CGRectGetMinY(r) && p.y < CGRectGetMaxY(r);
}

// Each attribute of the change that is present replaces the run's; the shadow goes.
std::shared_ptr<const ODTextAttributes> restyled(const std::shared_ptr<const ODTextAttributes>& old,
                                                 const ODTextAttributes& change) {
  // Works on a copy, since the old attributes are const and may be shared with other runs or
  // strings.
  auto a = old ? std::make_shared<ODTextAttributes>(*old) : std::make_shared<ODTextAttributes>();
  // Cleared before the change is applied, so a change without a shadow removes the old one,
  // whereas the other attributes stay when the change lacks them.
  a->shadow.reset();
  if (change.font) a->font = change.font;
  if (change.paragraphStyle) a->paragraphStyle = change.paragraphStyle;
  if (change.foregroundColor) a->foregroundColor = change.foregroundColor;
  if (change.shadow) a->shadow = change.shadow;
  if (change.underlineStyle) a->underlineStyle = change.underlineStyle;
  if (change.kern) a->kern = change.kern;
  if (change.strokeWidth) a->strokeWidth = change.strokeWidth;
  if (change.strokeColor) a->strokeColor = change.strokeColor;
  return a;
}

// Change kinds for the host's change count, joined by "or": 0 | 256 = 256 while typing, 1 | 256 =
// 257 when the edit ends.
constexpr int kChangeDone = 0, kChangeUndone = 1, kChangeDiscardable = 256;

}  // namespace

// ---- The list ---------------------------------------------------------------------------

ODTextList* ODImageView::textArray() const {
  // The list belongs to the image record; the pointer does not keep it alive and is null without a
  // record.
  auto data = imageData();
  return data ? data->textObjects().get() : nullptr;
}

std::size_t ODImageView::textCount() const {
  const ODTextList* list = textArray();
  return list ? list->size() : 0;
}

std::shared_ptr<ODText> ODImageView::textAtIndex(std::int64_t index) const {
  const ODTextList* list = textArray();
  // Any index outside the list gives null, so callers can pass the selected index as it is,
  // including -1 for no selection.
  if (!list || index < 0 || std::size_t(index) >= list->size()) return nullptr;
  return (*list)[std::size_t(index)];
}

std::int64_t ODImageView::indexOfText(const ODText* text) const {
  const ODTextList* list = textArray();
  if (!list || !text) return -1;
  // Compares the objects themselves, not their contents, so two texts with equal strings stay
  // distinct.
  for (std::size_t i = 0; i < list->size(); ++i)
    if ((*list)[i].get() == text) return std::int64_t(i);
  return -1;
}

CGRect ODImageView::textDirtyRect(const ODText& text) const {
  // The margin is added after the conversion to view coordinates, so it is four view points at any
  // zoom.
  return CGRectInset(viewRectFromImageRect(text.frame()), -4, -4);
}

void ODImageView::redisplayTextFrame(std::size_t index) {
  if (auto text = textAtIndex(std::int64_t(index))) setNeedsDisplayInRect(textDirtyRect(*text));
}

void ODImageView::setSelectedTextIndex(std::int64_t index) {
  willChangeValueForKey("selectedText");
  selectedTextIndex_ = index;
  didChangeValueForKey("selectedText");
}

void ODImageView::setEditedTextRect(CGRect rect) {
  // Announced under the same key as the index, because selectedText() also depends on whether a
  // text is being edited.
  willChangeValueForKey("selectedText");
  textRect = rect;
  didChangeValueForKey("selectedText");
}

void ODImageView::selectTextForDelegate(const std::shared_ptr<ODText>& text) {
  if (auto* d = delegateFor(ODImageViewAbility::selectText)) d->selectText(text.get(), this);
}

// The text may outlive the view, for example inside an undo step, so the observer checks the
// view's alive flag before it touches `this`. An earlier registration is not looked for:
// registering a text twice would repaint it twice.
void ODImageView::registerObserversForText(const std::shared_ptr<ODText>& text) {
  std::weak_ptr<bool> alive = alive_;
  // Before and after each change the text's place is repainted: the old and the new.
  const ODKeyValueObservable::Token token = text->addChangeObserver([this, alive](const std::string&, const ODText& t) {
    if (!alive.expired()) setNeedsDisplayInRect(textDirtyRect(t));
  });
  textTokens_.emplace_back(text, token);
}

// Entries whose text no longer exists are dropped along the way. With null, those are the only
// ones removed, as a living text never compares equal to null.
void ODImageView::unregisterObserversForText(const ODText* text) {
  for (auto it = textTokens_.begin(); it != textTokens_.end();) {
    auto held = it->first.lock();
    if (!held || held.get() == text) {
      if (held) held->removeChangeObserver(it->second);
      it = textTokens_.erase(it);
    } else {
      ++it;
    }
  }
}

void ODImageView::adoptTextsOfImageData() {
  auto data = imageData();
  ODTextList* list = textArray();
  if (!list) return;
  // The pointer carries `this` but shares the ownership of alive_, so it does not own the view,
  // and a weak reference made from it expires together with the flag.
  const std::shared_ptr<ODTextImageView> self(alive_, static_cast<ODTextImageView*>(this));
  for (const auto& text : *list) {
    if (!text) continue;
    text->setImageView(self);
    text->setUndoManagerInterface(data);
    registerObserversForText(text);
  }
}

// Insertion and removal register each other as the undo step, which is also how redo comes about.
// The text gets the view, its observers and the undo interface here, and removeTextAtIndex takes
// them away again.
bool ODImageView::insertTextAtIndex(const std::shared_ptr<ODText>& text, std::int64_t index) {
  auto data = imageData();
  ODTextList* list = textArray();
  // An index equal to the size appends. A text already in the list is refused, which keeps
  // indexOfText unambiguous.
  if (!text || !list || index < 0 || std::size_t(index) > list->size() || indexOfText(text.get()) >= 0) return false;
  // Held as an object because the insertion can shift its index: with text 2 selected, inserting
  // at 0 makes it text 3.
  const std::shared_ptr<ODText> selected = textAtIndex(selectedTextIndex_);
  const CGRect dirty = textDirtyRect(*text);
  if (auto undo = data->undoManagerRef()) {
    std::weak_ptr<bool> alive = alive_;
    undo->registerUndo([this, alive, index] {
      if (!alive.expired()) removeTextAtIndex(index);
    });
    undo->setActionName(getLocalizedString("Text"));
  }
  text->setImageView(std::shared_ptr<ODTextImageView>(alive_, static_cast<ODTextImageView*>(this)));
  list->insert(list->begin() + index, text);
  registerObserversForText(text);
  text->setUndoManagerInterface(data);
  // The selection follows its object, not its index.
  setSelectedTextIndex(selected ? indexOfText(selected.get()) : -1);
  selectTextForDelegate(selected);
  setNeedsDisplayInRect(dirty);
  return true;
}

bool ODImageView::removeTextAtIndex(std::int64_t index) {
  auto data = imageData();
  ODTextList* list = textArray();
  const std::shared_ptr<ODText> text = textAtIndex(index);
  if (!text) return false;
  std::shared_ptr<ODText> selected = textAtIndex(selectedTextIndex_);
  // Removing the selected text leaves nothing selected; another selected text keeps its selection
  // under its new index.
  if (selected == text) selected = nullptr;
  text->setImageView({});
  const CGRect dirty = textDirtyRect(*text);
  if (auto undo = data->undoManagerRef()) {
    std::weak_ptr<bool> alive = alive_;
    // The step holds the text itself and so keeps it alive once the list has let it go.
    undo->registerUndo([this, alive, text, index] {
      if (!alive.expired()) insertTextAtIndex(text, index);
    });
    undo->setActionName(getLocalizedString("Text"));
  }
  text->setUndoManagerInterface({});
  unregisterObserversForText(text.get());
  list->erase(list->begin() + index);
  setSelectedTextIndex(selected ? indexOfText(selected.get()) : -1);
  selectTextForDelegate(selected);
  setNeedsDisplayInRect(dirty);
  return true;
}

// The first visible text in list order wins. A newly typed text enters at index 0, so it is found
// before the older ones it covers.
std::int64_t ODImageView::textHitTestAtPoint(CGPoint imagePoint) const {
  const ODTextList* list = textArray();
  if (!list) return -1;
  // Four view points of slack, in image pixels: less the closer the zoom.
  const CGRect tolerance = imageRectFromViewRectWithoutRounding(CGRectMake(0, 0, 4, 4));
  const double dx = tolerance.size.width, dy = tolerance.size.height;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const ODText* text = (*list)[i].get();
    if (!text || !text->isVisible()) continue;
    const CGRect r = text->rect();
    // The bottom and right edges come in by one pixel before the slack is added. With a slack of
    // 4, a text at (10, 10) of 50 x 20 is hit from x = 6 up to 63 and from y = 7 up to 34.
    const CGRect hit = CGRectInset(CGRectMake(r.origin.x, r.origin.y + 1, r.size.width - 1, r.size.height - 1), -dx, -dy);
    // The point is turned into the text's unrotated space, so a plain rectangle test also serves a
    // rotated text.
    if (pointInRect(text->convertPointToTextSpace(imagePoint), hit)) return std::int64_t(i);
  }
  return -1;
}

// ---- The selection ----------------------------------------------------------------------

bool ODImageView::hasSelectedText() const { return selectedTextIndex_ >= 0 && !hasEditedText() && textCount() > 0; }

std::shared_ptr<ODText> ODImageView::selectedText() const {
  // Null during an edit, even though the index may still point at the text being edited.
  return hasSelectedText() ? textAtIndex(selectedTextIndex_) : nullptr;
}

void ODImageView::endTextEditingByResponder() {
  if (auto h = host()) h->makeFirstResponder(nullptr);
}

// A null text, or one that is not in the list, clears the selection. The delegate is told even
// when the selection stays the same.
void ODImageView::setSelectedText(const std::shared_ptr<ODText>& text) {
  if (hasEditedText()) {
    // Ending the edit can add or remove a text and change the selection, so it comes before the
    // lookups below. The flag keeps textDidEndEditing from reporting a selection that is about to
    // be replaced.
    isSettingSelectedText = true;
    endTextEditingByResponder();
    isSettingSelectedText = false;
  }
  const std::shared_ptr<ODText> previous = textAtIndex(selectedTextIndex_);
  CGRect dirty = previous ? viewRectFromImageRect(previous->frame()) : CGRectZero;
  const std::int64_t index = indexOfText(text.get());
  if (index != selectedTextIndex_) {
    setSelectedTextIndex(index);
    if (auto now = textAtIndex(index)) dirty = unionOfAreas(dirty, viewRectFromImageRect(now->frame()));
  }
  selectTextForDelegate(textAtIndex(selectedTextIndex_));
  if (!CGRectIsEmpty(dirty)) setNeedsDisplayInRect(CGRectInset(dirty, -4, -4));
}

void ODImageView::setSelectedTextAttributes(const ODTextAttributes& attributes, std::optional<float> angleDegrees) {
  const std::shared_ptr<ODText> text = selectedText();
  if (!text) return;
  // Taken before the changes, so that the area the text used to cover is repainted as well.
  CGRect dirty = textDirtyRect(*text);
  // The runs are changed in a copy, and the text gets the finished string in one step.
  auto string = std::make_shared<AttributedString>(text->attributedString() ? *text->attributedString()
                                                                            : AttributedString{});
  for (AttributedRun& run : string->runs) run.attributes = restyled(run.attributes, attributes);
  text->setAttributedString(string);
  if (text->isAutoFit()) {
    // Measured by the field editor without showing it.
    if (ODImageViewFieldEditor* editor = fieldEditor(true)) {
      editor->setFrame(viewRectFromImageRect(text->rect()));
      editor->setResizable(false, false);
      editor->setTextContainerInset(ODText::textInset());
      editor->setDocumentData(imageData());
      editor->setTextStorage(*string);
      editor->sizeToFit(false);
      text->setRect(imageRectRoundedWithoutLimitFromViewRect(editor->frame()));
      // The editor also serves the in-place edit, so the measured string and the document are not
      // left in it.
      editor->setTextStorage(AttributedString{});
      editor->setDocumentData(nullptr);
      dirty = unionOfAreas(dirty, textDirtyRect(*text));
    }
  }
  if (angleDegrees) {
    // The text keeps its angle in radians: 90 degrees is stored as about 1.571.
    text->setAngle(double(*angleDegrees) / 180.0 * M_PI);
    dirty = unionOfAreas(dirty, textDirtyRect(*text));
  }
  setNeedsDisplayInRect(dirty);
}

void ODImageView::removeSelectedText() {
  if (!hasSelectedText()) return;
  const std::int64_t index = selectedTextIndex_;
  // Dropped before the removal, which then finds no selected text to restore. Undoing the removal
  // brings the text back unselected.
  setSelectedTextIndex(-1);
  lastSelectedTextIndex = -1;
  removeTextAtIndex(index);
}

void ODImageView::cleanupTextsAndRemoveTextObjects(bool removeTextObjects) {
  // Comes first because the commit may still put a new text into the list, which the loops below
  // then have to let go as well.
  if (hasEditedText()) endTextEditingByResponder();
  setSelectedTextIndex(-1);
  lastSelectedTextIndex = -1;
  if (ODTextList* list = textArray()) {
    // Undo is cut off from the whole list before the texts are detached. Unlike removeAllTexts,
    // this registers no undo step.
    for (const auto& text : *list)
      if (text) text->setUndoManagerInterface({});
    for (const auto& text : *list) {
      if (!text) continue;
      unregisterObserversForText(text.get());
      text->setImageView({});
    }
    // When the texts are kept, adoptTextsOfImageData can attach them to a view again.
    if (removeTextObjects) list->clear();
  }
  // Texts observed that left the list another way are let go too.
  unregisterObserversForText(nullptr);
  if (auto* d = delegateFor(ODImageViewAbility::removeAllTexts)) d->removeAllTextsInImageView(this);
}

void ODImageView::removeAllTexts() {
  // Backwards, so the remaining indices do not shift. Undone in reverse order, the steps put back
  // text 0 first, then 1, and each index is valid when its turn comes.
  for (std::int64_t i = std::int64_t(textCount()) - 1; i >= 0; --i) removeTextAtIndex(i);
}

void ODImageView::correctTextElementsPositionWithXY(std::int64_t x, std::int64_t y) {
  ODTextList* list = textArray();
  if (!list) return;
  for (const auto& text : *list) {
    if (!text) continue;
    CGRect r = text->rect();
    r.origin.x += double(x);
    r.origin.y += double(y);
    // No repaint is asked for here: the observers repaint the text's old and new place.
    text->setRect(r);
  }
}

void ODImageView::moveTextForDirection(std::int32_t direction) {
  const std::shared_ptr<ODText> text = selectedText();
  if (!text) return;
  const CGRect old = textDirtyRect(*text);
  CGRect r = text->rect();
  // One image pixel a step: 0 left, 1 right, 2 down, 3 up, with y growing upwards. Any other value
  // leaves the text alone.
  switch (direction) {
    case 0: r.origin.x -= 1; break;
    case 1: r.origin.x += 1; break;
    case 2: r.origin.y -= 1; break;
    case 3: r.origin.y += 1; break;
    default: return;
  }
  text->setRect(r);
  setNeedsDisplayInRect(unionOfAreas(old, textDirtyRect(*text)));
}

// ---- Editing in place ----------------------------------------------------------------------

ODImageViewFieldEditor* ODImageView::fieldEditor(bool create) const {
  auto h = host();
  return h ? h->fieldEditor(create) : nullptr;
}

std::shared_ptr<ODText> ODImageView::editedText() const {
  if (!hasEditedText()) return nullptr;
  ODImageViewFieldEditor* editor = fieldEditor(false);
  if (!editor || editor->textLength() == 0) return nullptr;
  // A new object built from the editor's contents; it is not in the list, and changing it does not
  // change the edit.
  auto text = ODText::text();
  text->setAutoFit(editor->isAutoFit());
  text->setRect(textRect);
  text->setAttributedString(std::make_shared<AttributedString>(editor->textStorage()));
  return text;
}

void ODImageView::textDidChange() {
  ODImageViewFieldEditor* editor = fieldEditor(false);
  if (!editor || !hasEditedText()) return;
  // Read before setEditedTextRect overwrites textRect, or the area of the former size would not be
  // repainted.
  const CGRect old = viewRectFromImageRect(textRect);
  const CGRect now = editor->frame();
  setEditedTextRect(imageRectRoundedWithoutLimitFromViewRect(now));
  if (auto h = host()) h->updateChangeCount(kChangeDone | kChangeDiscardable);
  setNeedsDisplayInRect(unionOfAreas(CGRectInset(old, -4, -4), CGRectInset(now, -4, -4)));
}

// Commits the edit: a selected text takes the editor's contents, and without one a new text is
// inserted, unless nothing was typed. The editor is then released, the edit rectangle cleared and
// undo enabled again.
void ODImageView::textDidEndEditing() {
  if (!hasEditedText()) return;
  ODImageViewFieldEditor* editor = fieldEditor(false);
  // Kept for later, because the editor is emptied before the check for Escape needs the length.
  const std::size_t n = editor ? editor->textLength() : 0;
  const std::int64_t index = selectedTextIndex_;
  if (n > 0) {
    const std::shared_ptr<ODText> target = index < 0 ? ODText::text() : textAtIndex(index);
    if (target) {
      // A new text is filled before it is inserted, so the insertion is the one undo step the view
      // registers for it.
      target->setAutoFit(editor->isAutoFit());
      target->setRect(textRect);
      target->setAttributedString(std::make_shared<AttributedString>(editor->textStorage()));
      if (index < 0) {
        insertTextAtIndex(target, 0);
        // Nothing was selected before, so the insertion left the selection at -1; the new text is
        // selected here.
        setSelectedTextIndex(0);
      } else {
        setNeedsDisplayInRect(textDirtyRect(*target));
      }
    }
    editor->setTextStorage(AttributedString{});
  } else if (index >= 0) {
    // Every character deleted: the text goes, as one undoable step.
    removeTextAtIndex(index);
  }
  if (editor) {
    editor->removeFromView();
    editor->setDelegate(nullptr);
    editor->setDocumentData(nullptr);
  }
  // Read before the rectangle is cleared below, for the last repaint.
  const CGRect remembered = viewRectFromImageRect(textRect);
  auto h = host();
  // Escape ends the edit and keeps the text selected; anything else drops the selection.
  if (!(n > 0 && h && h->currentEventIsEscapeKey())) setSelectedTextIndex(-1);
  setEditedTextRect(CGRectZero);
  if (auto* d = delegateFor(ODImageViewAbility::endTextEditing)) d->endTextEditingTextInImageView(this);
  // When setSelectedText ended the edit, it tells the delegate itself, once the new selection is
  // known.
  if (!isSettingSelectedText) selectTextForDelegate(textAtIndex(selectedTextIndex_));
  if (h) h->updateChangeCount(kChangeUndone | kChangeDiscardable);
  // The counterpart of disableUndo in beginTextEditing; without it, undo would stay off after the
  // edit.
  if (auto data = imageData())
    if (auto* undo = dynamic_cast<ODUndoManager*>(data->undoManagerRef().get())) undo->enableUndo();
  setNeedsDisplayInRect(CGRectInset(remembered, -4, -4));
}

// ---- Knobs and the angle read-out ------------------------------------------------------------

void ODImageView::drawKnobsForText(CGContextRef c, const std::vector<CGPoint>& textPoints, const ODText& text) const {
  // The points come in the text's unrotated space; converting them one by one makes the knobs
  // follow its rotation.
  for (const CGPoint& p : textPoints) drawKnobAtImagePoint(c, knobImage(), text.convertPointFromTextSpace(p));
}

std::string ODImageView::angleReadoutTextForDegrees(double degrees) {
  // Negative angles are shown as their positive equal: -30 reads 330.0.
  if (degrees < 0) degrees += 360;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f \u00b0", degrees);
  return text;
}

// Takes radians, as ODText stores its angle; a drag that has already rounded to tenths calls the
// version in degrees.
void ODImageView::updateAngleWindowPosition(CGPoint windowPoint, double radians) {
  updateAngleWindowPositionInDegrees(windowPoint, radians * 180.0 / M_PI);
}

void ODImageView::updateAngleWindowPositionInDegrees(CGPoint windowPoint, double degrees) {
  if (auto h = host()) h->showAngleReadout(angleReadoutTextForDegrees(degrees), windowPoint);
}

}  // namespace od
