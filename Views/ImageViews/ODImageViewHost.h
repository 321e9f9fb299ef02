// What the image view needs of the widget that shows it: its window's backing scale, its
// frame, the visible part, the enclosing scroll view, redrawing, the pointer and the
// pasteboard. The widget implements it; tests fake it. A view without a host behaves as
// a view outside any window: backing scale 1, nothing scrolls, nothing is redrawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODImageViewFieldEditor;

/// One type of a drag's data, in the order the types are offered.
struct ODImageViewDragItem {
  std::string type;
  std::vector<std::uint8_t> data;
};

/// A cursor by the name of its picture ("crosshairCursor", "moveCursor", ...); the sized
/// ones ("stampToolCursorForSize", "eraserToolCursorForSize",
/// "stampSetStampSourcePointCursorForSize") carry their size in view points.
struct ODImageViewCursor {
  std::string name;
  CGSize size{};
  bool elliptic = false;
  bool operator==(const ODImageViewCursor&) const = default;
};

class ODImageViewHost {
 public:
  virtual ~ODImageViewHost() = default;

  /// The window's backing scale; 1 when the view has no window.
  virtual double backingScaleFactor() const = 0;
  /// The view's new frame in its superview.
  virtual void setFrame(CGRect frame) = 0;
  /// The part of the view's bounds that the scroll view shows.
  virtual CGRect visibleRect() const = 0;

  // The enclosing scroll view; the default host has none.
  virtual bool hasScrollView() const { return false; }
  virtual CGSize contentSize() const { return {}; }
  virtual void scrollPoint(CGPoint) {}
  virtual void tile() {}
  virtual bool hasVerticalScroller() const { return false; }
  virtual bool hasHorizontalScroller() const { return false; }

  /// Marks the whole view, or the rectangle (view coordinates, inside the bounds).
  virtual void setNeedsDisplay() = 0;
  virtual void setNeedsDisplayInRect(CGRect rect) = 0;
  /// Draws the rectangle (view coordinates) now, before returning, and puts it on the
  /// screen; true when it did. A host that can only mark it marks it and answers false.
  virtual bool displayRectNow(CGRect rect) {
    setNeedsDisplayInRect(rect);
    return false;
  }

  /// The pointer's position in window coordinates, and a window point in view coordinates.
  virtual CGPoint mouseLocationOutsideOfEventStream() const { return {}; }
  virtual CGPoint convertPointFromWindow(CGPoint p) const { return p; }

  /// Drags the selection out as a picture: the data in its types' order, drawn at the
  /// rectangle (view points) where the selection is shown; the drag slides back when
  /// it is dropped nowhere.
  virtual void startSelectionDrag(const std::vector<ODImageViewDragItem>& /*items*/, CGRect /*viewBounds*/) {}

  /// Whether the view's window is the key window; cursors change only in the key window.
  virtual bool isKeyWindow() const { return true; }
  /// Whether Command (the Control key) is held now, outside any event.
  virtual bool isCommandKeyDown() const { return false; }
  /// Shows the cursor over the view and keeps it while the view scrolls.
  virtual void setCursor(const ODImageViewCursor&) {}

  /// Sends the menu command named by its action ("trimSelection:") to the window's first
  /// responder, as the menu would.
  virtual void sendActionToFirstResponder(const std::string& /*action*/) {}

  /// Puts the text on the general pasteboard as its only (string) type.
  virtual void setPasteboardString(const std::string& text) = 0;

  /// Whether the toolkit merges mouse moves that come faster than they are handled; the
  /// brush turns it off for a stroke and back.
  virtual bool isMouseCoalescingEnabled() const { return true; }
  virtual void setMouseCoalescingEnabled(bool) {}

  /// The angle read-out beside the pointer (window point) while a layer or text turns;
  /// the text replaces the shown one.
  virtual void showAngleReadout(const std::string& /*text*/, CGPoint /*windowPoint*/) {}
  virtual void hideAngleReadout() {}

  /// The window's field editor for typing a text over the view, created when asked
  /// (null: the window has none). It stays the host's.
  virtual ODImageViewFieldEditor* fieldEditor(bool /*create*/) { return nullptr; }
  /// Gives the keyboard to the field editor, or with null to the view; a field editor
  /// that loses it ends its edit (its delegate hears textDidEndEditing).
  virtual void makeFirstResponder(ODImageViewFieldEditor* /*editor*/) {}
  /// Whether the event being handled is a key press of Escape.
  virtual bool currentEventIsEscapeKey() const { return false; }
  /// Tells the window's document of a change (done 0, undone 1; discardable adds 256).
  virtual void updateChangeCount(int /*change*/) {}
  /// Tells the user that a command was refused: the system beep and the window's status
  /// line.
  virtual void refuseWithMessage(const std::string& /*message*/) {}
};

}  // namespace od
