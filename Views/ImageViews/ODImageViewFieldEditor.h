// The window's field editor as the image view uses it to type a text in place: a
// frameless editor laid over the view, its frame in view coordinates, holding an
// attributed string. The widget supplies it (the window's own editor); tests fake it.
// When the editor gives up the keyboard it tells its delegate (textDidEndEditing), and
// every change of its text is told too (textDidChange).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "Platform/Foundation/AttributedString.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODImageDocumentDataBridge;
class ODImageView;

class ODImageViewFieldEditor {
 public:
  virtual ~ODImageViewFieldEditor() = default;
  /// View coordinates (y up, as the view's bounds).
  virtual CGRect frame() const = 0;
  virtual void setFrame(CGRect frame) = 0;
  virtual void setResizable(bool vertically, bool horizontally) = 0;
  virtual void setTextContainerInset(CGSize inset) = 0;
  /// The size the text is laid out in (image pixels of the text's rectangle).
  virtual void setTextContainerSize(CGSize size) = 0;
  /// The document whose tool colours and fonts the typing takes; null clears it.
  virtual void setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data) = 0;
  /// The view hearing textDidChange and textDidEndEditing; null clears it.
  virtual void setDelegate(ODImageView* view) = 0;
  virtual AttributedString textStorage() const = 0;
  virtual void setTextStorage(const AttributedString& text) = 0;
  /// The number of characters held.
  virtual std::size_t textLength() const { return textStorage().string.size(); }
  virtual bool isAutoFit() const = 0;
  virtual void setAutoFit(bool flag) = 0;
  /// Sizes the frame around the text (around the typing attributes when empty); with
  /// the flag, a new editor is centred vertically on its frame's origin.
  virtual void sizeToFit(bool centreOnOrigin) = 0;
  /// A zero-length selection at the character nearest the point (editor coordinates).
  virtual void setInsertionPointAtPoint(CGPoint point) = 0;
  /// Shows the editor over the view, and takes it away again.
  virtual void addToView() = 0;
  virtual void removeFromView() = 0;
  /// The editor gives up the keyboard: a running edit ends (once).
  virtual void resignFirstResponder() {}
  /// Whether the edit is ending because Escape was pressed in the editor.
  virtual bool isEndingByEscape() const { return false; }
  /// The attributes at the insertion point (what is typed next); none when unknown.
  virtual std::optional<ODTextAttributes> typingAttributes() const { return std::nullopt; }
  /// Restyles the selected characters run by run through the function, or without a
  /// selection what is typed next; an auto-fit editor sizes itself anew.
  virtual void changeAttributes(const std::function<ODTextAttributes(const ODTextAttributes&)>&) {}
  /// Told whenever the attributes at the insertion point change; none stops it.
  virtual void setTypingAttributesObserver(std::function<void()>) {}
};

}  // namespace od
