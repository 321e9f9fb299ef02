// The rules every browser item view shares, apart from any widget: the selection as the
// status line's text, the first and last selected index, the bounds of item indexes, the
// drop-area position badge, the preview types asked for in each load mode, the indicator
// tooltips' texts and the tooltip tags kept per item.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "Browser/Views/ODBrowserCellGeometry.h"

namespace od {

/// NSNotFound of the item indexes.
inline constexpr std::int64_t kODBrowserNotFound = std::numeric_limits<std::int64_t>::max();

/// Preview way masks asked of the preview loader.
inline constexpr std::uint32_t kODPreviewTypeFast = 611;
inline constexpr std::uint32_t kODPreviewTypeHighQuality = 64510;
inline constexpr std::uint32_t kODPreviewTypeAll = 65535;
inline constexpr std::uint32_t kODPreviewTypeFolderIcon = 64;
inline constexpr std::uint32_t kODPreviewTypeFolderContents = 256;

/// The tooltip tags of one item's indicator icons, one per cell part 4 to 10; 0 = none.
class ODBrowserItemToolTipStorage {
 public:
  std::int64_t toolTipTagForPart(ODBrowserCellPart part) const;
  void setToolTipTagForPart(std::int64_t tag, ODBrowserCellPart part);
  void clearAllToolTipTags() { tags_.fill(0); }
  /// Calls the block for each non-zero tag in part order; it may set the stop flag.
  void enumerateToolTipTags(const std::function<void(std::int64_t tag, ODBrowserCellPart part, bool* stop)>& block) const;

 private:
  std::array<std::int64_t, 8> tags_{};
};

namespace ODBrowserViewRules {

using IsSelected = std::function<bool(std::int64_t index)>;

/// The selected runs, 1-based, "%ld" or "%ld-%ld", joined with ", ": indexes 0, 1, 2, 4
/// and 7 of eight give "1-3, 5, 8"; no selection gives "".
std::string selectedItemsVerbose(std::int64_t count, const IsSelected& isSelected);
/// The lowest and highest selected index; kODBrowserNotFound when none.
std::int64_t firstSelectedIndex(std::int64_t count, const IsSelected& isSelected);
std::int64_t lastSelectedIndex(std::int64_t count, const IsSelected& isSelected);
/// Whether an index names an item (NSNotFound and the count do not).
bool indexIsValid(std::int64_t index, std::int64_t count);
/// The delegate's drop-area index plus one, in unsigned arithmetic: NSNotFound becomes
/// 2^63, for which the cell draws no badge.
std::uint64_t dropAreaIndex(std::int64_t delegateIndex);

/// The load mode in effect: mode 3 follows "ODBrowserThumbnailsCreationMode".
std::int32_t effectiveLoadMode(std::int32_t loadMode, std::int64_t creationModePreference);
/// The preview type of a file in a mode; other modes keep the current type.
std::uint32_t filePreviewType(std::int32_t mode, bool selected, std::uint32_t current);
/// The preview type of a folder: its icon, plus its contents when it has no custom icon.
std::uint32_t folderPreviewType(bool hasCustomIcon);

/// The untranslated tooltip text of indicator parts 4 to 10; empty for others.
std::string toolTipSourceText(ODBrowserCellPart part);

}  // namespace ODBrowserViewRules

/// Tooltip texts translated once per part and kept.
class ODBrowserToolTipTexts {
 public:
  /// Empty for parts that have no tooltip; those are not cached.
  const std::string& textForCellPart(ODBrowserCellPart part);
  bool isCached(ODBrowserCellPart part) const { return texts_.count(int(part)) != 0; }

 private:
  std::map<int, std::string> texts_;
};

}  // namespace od
