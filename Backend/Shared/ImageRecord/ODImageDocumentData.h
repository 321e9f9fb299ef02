// What the image record core asks of the objects around a document without knowing
// them: the data bridge that owns the document (for its undo history), the selection
// region, and the text objects and movie the document holds.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The undo history of a document, as the core records, trims and clears it. The
/// history itself lives above the core (the undo manager of the document model).
class ODUndoManaging {
 public:
  virtual ~ODUndoManaging() = default;
  virtual bool isUndoing() const = 0;
  virtual bool isRedoing() const = 0;
  virtual int groupingLevel() const = 0;
  virtual void endUndoGrouping() = 0;
  /// Removes every step (and with it the step's files).
  virtual void removeAllActions() = 0;
  /// Registers the inverse of a change: an undo action, or the redo action when
  /// registered while undoing.
  virtual void registerUndo(std::function<void()> action) { (void)action; }
  virtual void setActionName(const std::string& name) { (void)name; }
  virtual void setActionIsDiscardable(bool discardable) { (void)discardable; }
  /// The number of undo steps kept; 0 keeps every step. Lowering it drops the oldest.
  virtual int levelsOfUndo() const { return 0; }
  virtual void setLevelsOfUndo(int levels) { (void)levels; }
};

/// The data bridge that owns a document; the document holds it weakly.
class ODImageDocumentData {
 public:
  virtual ~ODImageDocumentData() = default;
  /// Null when the document has no undo history.
  virtual ODUndoManaging* undoManager() = 0;
  /// Change notices of the bridge's observable properties ("changeCount").
  virtual void willChangeValueForKey(const std::string& key) { (void)key; }
  virtual void didChangeValueForKey(const std::string& key) { (void)key; }
  /// The document's pixels changed under the view: redraw from the current layer.
  virtual void updateImageContext() {}
  /// The canvas size (not a layer's), 0 when unknown.
  virtual double imageWidth() const { return 0; }
  virtual double imageHeight() const { return 0; }
  /// A new colour (the caller releases) of the document's transparent colour; null when
  /// transparency is off.
  virtual CGColorRef newTransparentCGColor() const { return nullptr; }
};

/// The current selection of a document. Stored as a copy (copy()).
class ODSelection {
 public:
  virtual ~ODSelection() = default;
  virtual std::shared_ptr<ODSelection> copy() const = 0;
  virtual CGRect bounds() const = 0;
  virtual bool isRectangle() const = 0;
};

/// A text object of an image; defined by the editing engine.
class ODText;
/// The movie of a movie document; defined by the movie layer. Its owner stops it when
/// the last reference goes.
class QTMovie;

}  // namespace od
