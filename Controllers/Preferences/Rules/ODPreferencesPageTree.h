// The preferences window's page tree without a toolkit: pages (toolbar items) holding
// outline entries, entries holding panes or further entries; finding a pane's row, the
// page to open on, the window frame that fits a pane, and the search index's paths.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/PropertyValue.h"

namespace od {

/// One page or outline entry of the tree.
struct ODPreferencesEntry {
  std::string identifier;  // set on pages only
  std::string name;
  std::string tooltip;
  std::string icon;
  std::string controller;  // the pane's class name (entries)
  std::vector<ODPreferencesEntry> subtabs;

  bool isPage() const { return !identifier.empty(); }
  /// A group expands to its entries and cannot be selected itself.
  bool isGroup() const { return !subtabs.empty(); }
};

using ODPreferencesTree = std::vector<ODPreferencesEntry>;

/// The tree of a property list: an array of page dictionaries. Values of the wrong kind
/// are left out; a top-level entry without an identifier is no page and is dropped.
ODPreferencesTree preferencesTreeFromPropertyList(const PropertyValue& plist);
/// The tree of the property-list file; empty when it is missing or unreadable.
ODPreferencesTree preferencesTreeFromFile(const std::string& path);

/// A row of the tree: its page and the indexes from the page's entries down to it.
struct ODPreferencesLocation {
  std::size_t page = 0;
  std::vector<std::size_t> rows;
  friend bool operator==(const ODPreferencesLocation&, const ODPreferencesLocation&) = default;
};

/// The entry a location names; null when it names none.
const ODPreferencesEntry* entryAt(const ODPreferencesTree& tree, const ODPreferencesLocation& location);
/// The first row, pages in order and depth first within each, whose controller is the
/// class name.
std::optional<ODPreferencesLocation> locationOfContainer(const ODPreferencesTree& tree, const std::string& className);
/// The row the window opens on: the stored last pane when the tree has it, else the
/// first page's first row; none for an empty tree.
std::optional<ODPreferencesLocation> initialLocation(const ODPreferencesTree& tree, const std::string& lastPage);

/// A rectangle in window coordinates (y grows upward, as the window frame's origin is
/// its bottom-left corner).
struct ODFrame {
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const ODFrame&, const ODFrame&) = default;
};
/// The window frame for a pane view: fitting on, the window takes the view's size
/// keeping its top edge; off, it only grows.
ODFrame windowFrameForView(const ODFrame& window, double containerWidth, double containerHeight, double viewWidth,
                           double viewHeight, bool fitDialog);

// ---- Search -------------------------------------------------------------------------

/// " ➤ ": the separator of a search path's names.
inline constexpr const char* kPreferencesPathSeparator = " \u27A4 ";

/// The displayed name of a tree name (its translation, or itself).
using ODDisplayName = std::function<std::string(const std::string&)>;
/// The texts of a pane's controls, in view order (hidden controls left out).
using ODControlTexts = std::function<std::vector<std::string>(const std::string& className)>;

/// The index: for each page, its path and, depth first, every entry's path followed by
/// a path for each control text of the entry's pane.
std::vector<std::string> buildSearchIndex(const ODPreferencesTree& tree, const ODDisplayName& displayName,
                                          const ODControlTexts& controlTexts);
/// The paths whose last name contains the text, case and diacritics ignored, sorted.
std::vector<std::string> filteredSearchPaths(const std::vector<std::string>& index, const std::string& text);
std::vector<std::string> splitSearchPath(const std::string& path);

/// Where a chosen path leads: the row to select (a group's first entry when the path
/// ends at a group, row 0 when it names only a page), the groups to expand on the way,
/// and the control text to flash when the path reached a pane. A name that is found
/// nowhere ends the walk where it got to.
struct ODSearchTarget {
  std::optional<ODPreferencesLocation> row;
  std::optional<std::size_t> page;
  std::vector<ODPreferencesLocation> expanded;
  std::optional<std::string> flashText;
};
ODSearchTarget followSearchPath(const ODPreferencesTree& tree, const std::vector<std::string>& names,
                                const ODDisplayName& displayName);

}  // namespace od
