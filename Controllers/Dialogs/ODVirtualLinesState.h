// The rules of the virtual-lines dialog, without its window: the list of guide lines
// (at most 20 while editing; a file may bring more), the selected row, adding and
// removing with the selection that follows, the list kept as a keyed archive under
// "ODVirtualSettings", and settings files with the extension "virtual" (an XML property
// list: an array of {kind, position} integer dictionaries). Observers hear
// "itemsAvailable" and "canAddItemNewItem" around changes of the list's length.
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/KeyValueObserving.h"
#include "Platform/Foundation/PropertyValue.h"

namespace od {

struct ODVirtualLine {
  /// 0 horizontal (rows from the top), 1 vertical (columns from the left); other kinds
  /// are listed as vertical and not drawn.
  std::int64_t kind = 0;
  std::int64_t position = 50;
  bool operator==(const ODVirtualLine&) const = default;
};

class ODVirtualLinesState : public ODKeyValueObservable {
 public:
  static constexpr std::size_t kMaximumItems = 20;
  /// Positions run from 0 to this, in image pixels.
  static constexpr std::int64_t kMaximumPosition = 32767;

  const std::vector<ODVirtualLine>& items() const { return items_; }
  void setItems(std::vector<ODVirtualLine> items);
  bool itemsAvailable() const { return !items_.empty(); }
  bool canAddItemNewItem() const { return items_.size() < kMaximumItems; }
  /// -1 without a selection.
  int selectedRow() const { return selectedRow_; }
  void setSelectedRow(int row);
  std::optional<ODVirtualLine> selectedItem() const;
  /// Edits of the selected line; the position is held to 0...32767.
  void setSelectedKind(std::int64_t kind);
  void setSelectedPosition(std::int64_t position);

  /// Appends {kind 0, position 50} and selects it; false with 20 lines.
  bool addItem();
  /// Removes the selected line; the row at its place (or the new last row) is selected,
  /// none when no line remains. False without a selection.
  bool removeItem();
  /// Whether a key removes the selected line: forward delete without modifiers.
  static bool keyRemovesItem(bool forwardDelete, bool shift, bool control, bool option, bool command);
  /// The table's text of a kind: "Horizontal" for 0, else "Vertical".
  static std::string kindTitle(std::int64_t kind);

  /// The list from "ODVirtualSettings" (empty when missing or undecodable), nothing selected.
  void setValuesFromGlobals();
  /// Stores the list under "ODVirtualSettings".
  void setGlobalsFromValues() const;

  /// Lines of a decoded list: dictionaries with integer "kind" and "position" within
  /// 0...32767; any other entry is dropped (dropped counts them).
  static std::vector<ODVirtualLine> linesFromPropertyList(const PropertyValue& list, std::size_t* dropped = nullptr);
  static PropertyValue propertyListFromLines(const std::vector<ODVirtualLine>& lines);

  /// Reads a settings file; none with the reason when it cannot be read or holds no
  /// array of lines. A file whose every entry is dropped is refused too.
  static std::optional<std::vector<ODVirtualLine>> readLinesFile(const std::string& path, std::string* error);
  /// Replaces the list by the file's lines and deselects; false with the reason.
  bool openLinesFile(const std::string& path, std::string* error);
  /// Writes the list to the file (beside it first, then in its place); false with the
  /// reason, the file untouched.
  bool writeLinesFile(const std::string& path, std::string* error) const;
  /// "Virtual" in the user's Ordalith data folder, made when missing; empty on failure.
  static std::string settingsFolder();

 private:
  void willChangeCounts();
  void didChangeCounts();
  std::vector<ODVirtualLine> items_;
  int selectedRow_ = -1;
};

}  // namespace od
