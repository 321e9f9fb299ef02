// The run actions' option dialogs without a toolkit: the rename dialog's OK rule, its
// Uncheck All values, the preview's clashing names and the metadata pop-up's text; and
// the check of the regions that the multiple crop and collage dialogs load from files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace od {

class ODBContextManager;
class ODOrderedDictionary;
struct RenameSettings;
struct RenameCaptureDates;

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

/// An entry of the named rename settings' pop-up: a named setting carries a tag from 1
/// up, the pop-up's fixed entries none above 0.
struct ODSettingsMenuEntry {
  std::string title;
  int tag = 0;
  bool operator==(const ODSettingsMenuEntry&) const = default;
};
/// A line of the rename preview: the new name, or the refused one when it cannot be a
/// file's name (valid false).
struct ODRenamePreviewLine {
  std::string name;
  bool valid = true;
};
/// The rename preview of a selection: each pass names every file with the settings as
/// they are then, through one fresh run state, so that every file advances the counter
/// as in the run; a file gone meanwhile gets " ". The capture dates are read on the
/// first pass and kept for the later ones, which follow the option changes.
class ODRenamePreviewPass {
 public:
  explicit ODRenamePreviewPass(std::vector<std::string> files, std::size_t limit = 10000);
  std::vector<ODRenamePreviewLine> lines(ODBContextManager* context) const;
  const std::vector<std::string>& files() const { return files_; }

 private:
  std::vector<std::string> files_;
  std::shared_ptr<RenameCaptureDates> captureDates_;
};

/// The pop-up after a new listing: the fixed entries kept as they stand, the named ones
/// replaced by one entry per listed name, each inserted at the top with the next tag, so
/// that the name listed last stands topmost with the highest tag.
std::vector<ODSettingsMenuEntry> rebuiltSettingsMenu(const std::vector<ODSettingsMenuEntry>& menu,
                                                     const std::vector<std::string>& names);

// ---- Region lists ---------------------------------------------------------

/// The largest coordinate a crop or collage region may have.
inline constexpr std::int64_t kODRegionLimit = 32000;

/// Why a crop or collage region (a dictionary of "left", "top", "right", "bottom" and
/// the name text under nameKey) cannot be used: an edge that is no number, edges out of
/// order or beyond the limit, a name that would lead out of the folder. Empty when it can.
std::string regionEntryProblem(const ODOrderedDictionary& entry, const std::string& nameKey);

// ---- Catalogues -----------------------------------------------------------

/// The picture catalogue's page and thumbnail sizes and margin as they are stored: the
/// page 32 to 16000 pixels each way, the thumbnail 16 to 2 pixels less than the page's
/// width and 8 less than its height, the margin 0 to 20 percent.
struct ODPictureCatalogSizes {
  std::int64_t pictureWidth = 640, pictureHeight = 480, thumbWidth = 64, thumbHeight = 52, margin = 0;
};
ODPictureCatalogSizes clampedPictureCatalogSizes(ODPictureCatalogSizes sizes);

/// How many thumbnails fit on a catalogue page: columns of thumbWidth + 2 pixels, rows of
/// the thumbnail + 2, the caption lines of lineHeight and 2; at least one of each.
struct ODCatalogGrid {
  std::int64_t columns = 1, rows = 1;
  bool operator==(const ODCatalogGrid&) const = default;
};
ODCatalogGrid catalogColumnsAndRows(const ODPictureCatalogSizes& sizes, std::int64_t captionLines, double lineHeight);

/// The catalogue pictures' file name for a format: the name before its first "." and
/// the format's extension in lower case (none for a format without one).
std::string catalogNameForExtension(const std::string& name, const std::string& extension);

/// A creator code as the text of its four characters in reading order ('R*ch' shows as
/// R*ch), the bytes read as Mac OS Roman; zero bytes, which no field can show, are left
/// out (so the text of a code with zeros before its end does not give the code back).
std::string creatorCodeText(std::uint32_t code);
/// The creator code of a text: its first four bytes in Mac OS Roman, in order (a
/// character without such a byte counts as "?"); a shorter text leaves the missing
/// trailing bytes zero.
std::uint32_t creatorCodeOfText(const std::string& text);

/// The catalogue settings held within the ranges their dialog takes, so that values from
/// a settings file cannot ask for more: the picture catalogue's page, thumbnail, caption
/// and numbering values (picture), else the HTML catalogue's table, thumbnail, linked
/// picture, width, spacing, border and text size values.
void clampCatalogSettings(ODBContextManager* context, bool picture);

}  // namespace od
