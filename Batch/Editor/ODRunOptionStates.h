// The run actions' option dialogs without a toolkit: the rename dialog's OK rule, its
// Uncheck All values, the preview's clashing names and the metadata pop-up's text; and
// the region lists of the multiple crop and multiple collage dialogs (adding, removing
// with the selection that follows, the table's position text, the stored archive and
// the region list files).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace od {

class ODBContextManager;
struct RenameSettings;

// ---- Rename ---------------------------------------------------------------

/// OK is on when at least one option that changes a name is on; the label options alone
/// change no name.
bool renameOKEnabled(const RenameSettings& settings);
/// Writes every rename option's reset value into the context's stores (the counter's
/// random order, the sub-folder switch and the tab stay as they are).
void uncheckAllRenameOptions(ODBContextManager* context);
/// For each preview row: whether its new name occurs at another row too.
std::vector<bool> clashingPreviewRows(const std::vector<std::string>& names);
/// What choosing a metadata pop-up entry appends to the template: the title's text from
/// its first "(" to its end; nothing when the title has no "(".
std::string metadataPlaceholderOfTitle(const std::string& title);
/// What an emptied number field of the dialog stores ("ODRenameInsertPosition" 1, ...);
/// nothing for a key the rule does not cover.
std::optional<std::int64_t> renameEmptiedFieldValue(const std::string& key);

// ---- Region lists ---------------------------------------------------------

/// A rectangle of the picture in pixels from its top-left corner, with the text that
/// names its file (crop: "addToName") or its partner picture (collage: "suffix").
struct ODRunRegion {
  std::int64_t left = 0, top = 0, right = 512, bottom = 512;
  std::string name = "_part";
  bool operator==(const ODRunRegion&) const = default;
};

/// The largest coordinate a region may have.
inline constexpr std::int64_t kODRegionLimit = 32000;
/// The dialog adds regions while fewer than this many exist; a loaded list is kept whole.
inline constexpr std::size_t kODRegionAddLimit = 20;

/// The list a region dialog edits and the row selected in its table (-1 for none).
class ODRegionList {
 public:
  const std::vector<ODRunRegion>& items() const { return items_; }
  void setItems(std::vector<ODRunRegion> items);
  bool itemsAvailable() const { return !items_.empty(); }
  bool canAddItemNewItem() const { return items_.size() < kODRegionAddLimit; }
  int selectedRow() const { return selected_; }
  void selectRow(int row);
  ODRunRegion* selectedItem();
  /// Appends a new region and selects it; false (nothing changed) at the limit.
  bool addItem();
  /// Removes the selected region and selects the same row, the one before it when the
  /// last row went, or none when fewer than two were listed; false without a selection.
  bool removeItem();
  /// The table's position column: "(left,top),(right,bottom)".
  static std::string positionText(const ODRunRegion& region);

 private:
  std::vector<ODRunRegion> items_;
  int selected_ = -1;
};

/// Why a region cannot be used (its edges out of order or beyond the limit, its name
/// leading out of the folder); empty when it can.
std::string regionProblem(const ODRunRegion& region);

/// The stored list: a keyed archive of the array of dictionaries with the name key.
std::vector<std::uint8_t> archivedRegions(const std::vector<ODRunRegion>& regions, const std::string& nameKey);
/// The list of a stored archive; empty when the data holds none. Entries that are no
/// usable region are left out.
std::vector<ODRunRegion> unarchivedRegions(const std::vector<std::uint8_t>& data, const std::string& nameKey);

/// A region list file (an XML property list whose root is the array of dictionaries):
/// the list, or nothing with the reason in *error (not a list, a region that cannot be
/// used, too large a file).
std::optional<std::vector<ODRunRegion>> readRegionFile(const std::string& path, const std::string& nameKey,
                                                       std::string* error);
/// Writes the file in one atomic step; false with the reason in *error.
bool writeRegionFile(const std::string& path, const std::vector<ODRunRegion>& regions, const std::string& nameKey,
                     std::string* error);
/// The folder of the kind's region files in the user's Ordalith folder ("Multicrop",
/// "Multicollage"), created with its parents; empty when it cannot be had.
std::string regionSettingsFolder(const std::string& kind);

}  // namespace od
