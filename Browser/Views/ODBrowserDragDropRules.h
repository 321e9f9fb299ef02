// Drag and drop, copy and paste of a browser item view, apart from the widgets: which
// operations a drag of the selection offers, what a drop onto an item or the shown folder
// does (copy, move or alias files, add dropped text to images as keywords or as their
// copyright notice), and what the copy and paste commands put on and take from a
// pasteboard (file names, one file's IPTC, EXIF or GPS data). The widget turns its drag
// events and the clipboard into these terms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Browser/Views/ODBrowserViewCore.h"

namespace od {

/// Drag operations as bits.
enum ODDragOperation : std::uint32_t {
  kODDragOperationNone = 0,
  kODDragOperationCopy = 1,
  kODDragOperationLink = 2,
  kODDragOperationGeneric = 4,
  kODDragOperationMove = 16,
  kODDragOperationDelete = 32,
};

namespace ODBrowserDragDropRules {

/// The types a view accepts, in the order a drop prefers them: file names, then (unless a
/// dropped item becomes the shown folder) the dropped-files type and plain text.
std::vector<std::string> draggedTypes(bool droppedItemMakesRoot);

/// Copy and link when the shown folder lets nothing be removed, else copy, link and move
/// (and delete outside the program); then each selected item takes away what it cannot
/// do: link when it cannot be aliased, copy when it cannot be copied, move and delete
/// when it cannot be moved.
std::uint32_t sourceOperationMask(const ODItem::Ptr& root, const std::vector<ODItem::Ptr>& selected, bool local);

/// The source's mask as the held keys restrict it: Option with Command offers only link,
/// Option alone only copy, Control only link; Command alone leaves it whole (it forces a
/// move across volumes when the drop is made). A restriction the source does not allow
/// leaves the mask as it is.
std::uint32_t maskForModifiers(std::uint32_t mask, bool command, bool option, bool control);

/// Whether two places share their third path component (the root folder counts as the
/// first: "/home/ann/x" and "/home/ann/y" do, "/media/a/x" and "/media/b/x" don't). When
/// either path has fewer components, they are the same place when they sit on one
/// device (the nearest existing folder of each decides).
bool isSamePlace(const std::string& a, const std::string& b);

/// A text dropped on an item that can take it: a writable, unlocked file.
bool acceptsText(const ODItem::Ptr& item);

/// The 16 bytes of a position: latitude then longitude as little-endian doubles.
ODPasteboardData gpsBytes(double latitude, double longitude);
/// "%.8lf,%.8lf" of latitude and longitude.
std::string gpsText(double latitude, double longitude);
/// The position to paste: the 16-byte type when it holds 16 bytes, else a valid position
/// typed as text, packed the same way; none without either.
std::optional<ODPasteboardData> gpsDataForPaste(const ODPasteboard& pasteboard);

/// The file URIs of absolute paths, one per line ending in CR LF.
std::string uriListOfPaths(const std::vector<std::string>& paths);
/// The local paths of a URI list (comments and other schemes left out).
std::vector<std::string> pathsOfURIList(const std::string& list);

}  // namespace ODBrowserDragDropRules

/// One drag over a view, as the view sees it.
struct ODBrowserDragInfo {
  /// The types the drag offers.
  std::vector<std::string> types;
  /// The file names dropped (absolute paths) and the dropped text.
  std::vector<std::string> paths;
  std::string text;
  /// The operations the source allows, already restricted by the held keys.
  std::uint32_t sourceMask = kODDragOperationNone;
  /// The camera items dragged within the program (their item URLs), which a drop
  /// downloads.
  std::vector<std::string> cameraItems;
  /// The drag began in this view.
  bool fromThisView = false;
  /// Command (Ctrl) and Option (Alt) held.
  bool command = false, option = false;
};

/// The drag source, drop target and copy and paste commands of one view over its items.
class ODBrowserDragDrop {
 public:
  explicit ODBrowserDragDrop(ODBrowserViewCore& view) : view_(view) {}

  bool droppedItemMakesRoot() const { return droppedItemMakesRoot_; }
  void setDroppedItemMakesRoot(bool value) { droppedItemMakesRoot_ = value; }

  // ---- Source ----------------------------------------------------------------------------
  /// The URL paths of the selected items that are neither logical nor device items, in
  /// selection order.
  std::vector<std::string> fileList() const;
  std::vector<std::string> dragList() const { return fileList(); }
  /// The item URLs of the selected camera items, which a drag carries instead of file
  /// names (nothing of a camera is a file on disk yet).
  std::vector<std::string> cameraDragList() const;
  /// The selected camera items; the selected photo-service items that can be copied.
  std::vector<ODItem::Ptr> ICAList() const;
  std::vector<ODItem::Ptr> serviceItemsList() const;
  /// Whether a drag may start from the index: a selected item with files to drag.
  bool canBeginDraggingAtIndex(std::int64_t index) const;
  std::uint32_t sourceOperationMask(bool local) const;

  // ---- Target ----------------------------------------------------------------------------
  /// The operation a drop would perform on the highlighted item or the shown folder.
  std::uint32_t dragOperation(const ODBrowserDragInfo& drag) const;
  /// Highlights the item under the pointer when it may take the drop (kODBrowserNotFound
  /// over empty space) and answers dragOperation.
  std::uint32_t draggingUpdated(const ODBrowserDragInfo& drag, std::int64_t indexUnderPointer);
  /// Ends the tracking: the highlight goes.
  void draggingEnded() { view_.setHighlightedIndex(kODBrowserNotFound); }
  /// Carries out the drop when dragOperation allows one; answers whether an action or
  /// operation was handed over.
  bool performDragOperation(const ODBrowserDragInfo& drag);

  // ---- Copy and paste --------------------------------------------------------------------
  /// The selection's items or file names; the pasteboard is left as it is without any.
  bool copy(ODPasteboard& pasteboard) const;
  /// One file's IPTC record, EXIF block or EXIF block with a position; nothing unless
  /// exactly one file is selected.
  bool copyIPTC(ODPasteboard& pasteboard) const;
  bool copyEXIF(ODPasteboard& pasteboard) const;
  bool copyEXIFGPS(ODPasteboard& pasteboard) const;
  /// The one selected item's position as 16 bytes and as text.
  bool copyGPS(ODPasteboard& pasteboard) const;
  /// Undoable pastes onto the selected files; NO when there is nothing to paste.
  bool pasteIPTC(const ODPasteboard& pasteboard) const;
  bool pasteEXIF(const ODPasteboard& pasteboard) const;
  bool pasteGPS(const ODPasteboard& pasteboard) const;

 private:
  ODItem::Ptr targetItem() const;
  std::string firstOfferedType(const ODBrowserDragInfo& drag) const;
  bool dropFiles(const ODBrowserDragInfo& drag, const ODItem::Ptr& target);
  bool dropText(const std::string& text, const ODItem::Ptr& target);
  bool dropCameraItems(const ODBrowserDragInfo& drag, const ODItem::Ptr& target);
  bool copyMetadata(ODPasteboard& pasteboard, const char* type,
                    std::optional<std::vector<std::uint8_t>> (*maker)(const std::string&)) const;

  ODBrowserViewCore& view_;
  bool droppedItemMakesRoot_ = false;
};

}  // namespace od
