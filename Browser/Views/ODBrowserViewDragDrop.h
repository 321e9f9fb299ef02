// The Qt side of a browser item view's drag and drop, copy and paste: a press on a
// selected item waits to see whether it becomes a drag (moved past the drag distance) or
// a click (released before); the drag carries the selection's file names as a URI list
// (a camera's pictures are fetched into the cache first, so that any program takes them)
// under a picture of the item with the number of dragged items. Drops and the clipboard
// are read as the rules of ODBrowserDragDrop see them; Ctrl is the Command key, Alt the
// Option key and Meta the Control key.
#pragma once

#include <QDropEvent>
#include <QImage>
#include <QMouseEvent>

#include <cstdint>
#include <functional>
#include <optional>

#include "Browser/Views/ODBrowserDragDropRules.h"

namespace od {

class ODBrowserView;

class ODBrowserViewDragDrop {
 public:
  explicit ODBrowserViewDragDrop(ODBrowserView& view);

  ODBrowserDragDrop& rules() { return rules_; }
  /// The drag operations of Qt's drop actions.
  static std::uint32_t operationsOfActions(Qt::DropActions actions);

  // ---- Mouse: each answers whether it took the event --------------------------------------
  bool mousePress(const QMouseEvent& event);
  bool mouseMove(const QMouseEvent& event);
  /// Released within the drag distance, the press is a click on its item. A view whose
  /// selection call keeps a selected item's companions asks for `alone`: a plain click
  /// then leaves that item selected alone (the press kept them for a drag of all).
  bool mouseRelease(const QMouseEvent& event, bool alone = false);

  // ---- Drag picture --------------------------------------------------------------------------
  static constexpr int dragImageWidth() { return 128; }
  static constexpr int dragImageHeight() { return 128; }
  /// The item's picture with the count of selected items, at half opacity.
  QImage dragImageAtIndex(std::int64_t index) const;
  /// Where the pointer holds the picture: the centre of the cell's image rectangle.
  QPoint dragImageHotSpot() const;

  /// A view whose files must never be moved by a drop elsewhere limits the actions its
  /// drags offer; told of the action every drag of its files ended with.
  void setSourceActionsLimit(Qt::DropActions limit) { sourceLimit_ = limit; }
  void setDragFinished(std::function<void(Qt::DropAction)> finished) { dragFinished_ = std::move(finished); }

  // ---- Drops (viewport coordinates) ----------------------------------------------------------
  void dragEnter(QDragEnterEvent& event);
  void dragMove(QDragMoveEvent& event);
  void dragLeave();
  void drop(QDropEvent& event);

  // ---- The clipboard's commands --------------------------------------------------------------
  bool copy();
  bool copyIPTC();
  bool copyEXIF();
  bool copyEXIFGPS();
  bool copyGPS();
  bool pasteIPTC();
  bool pasteEXIF();
  bool pasteGPS();
  /// What the clipboard offers, for the paste commands' enabling.
  static ODBrowserPasteboardState clipboardState();
  /// The system clipboard read as a pasteboard, and a pasteboard put on it.
  static void readClipboard(ODMemoryPasteboard& pasteboard);
  static void writeClipboard(const ODPasteboard& pasteboard);

 private:
  struct Press {
    QPoint at;
    std::int64_t index;
    Qt::KeyboardModifiers modifiers;
  };
  ODBrowserDragInfo dragInfoOf(const QDropEvent& event) const;
  /// Sets the Qt action of the operation on the event; answers whether one fits.
  static bool acceptOperation(QDropEvent& event, std::uint32_t operation);
  void startDrag(std::int64_t index);
  bool toClipboard(bool (ODBrowserDragDrop::*copier)(ODPasteboard&) const);
  bool fromClipboard(bool (ODBrowserDragDrop::*paster)(const ODPasteboard&) const);

  ODBrowserView& view_;
  ODBrowserDragDrop rules_;
  std::optional<Press> press_;
  Qt::DropActions sourceLimit_ = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  std::function<void(Qt::DropAction)> dragFinished_;
};

}  // namespace od
