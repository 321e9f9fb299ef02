/*
 * Answers questions of the browser's item views from plain values, without touching a widget. The
 * selection functions walk the indexes from 0 to count - 1 and ask the caller's predicate about
 * them, so they keep no state. Preview types depend on the load mode; filePreviewType has no case
 * for mode 3, so effectiveLoadMode has to resolve it first. Two classes do keep state: one holds
 * tooltip tags by cell part, the other translated texts, which it fills on demand from
 * toolTipSourceText.
 */
#include "Browser/Views/ODBrowserViewRules.h"

#include "Backend/Utils/StringLists/Localization.h"

namespace od {
namespace {

// Maps a cell part to its place in tags_, or -1 for a part without a tooltip. Both accessors test
// for -1 before indexing, since the cast to size_t would turn it into a huge index. The 4 is the
// value of the first indicator part and has to match the + 4 in enumerateToolTipTags.
int slotOf(ODBrowserCellPart part) {
  const int p = int(part);
  return (p >= int(ODBrowserCellPart::flash) && p <= int(ODBrowserCellPart::verifier)) ? p - 4 : -1;
}

}  // namespace

std::int64_t ODBrowserItemToolTipStorage::toolTipTagForPart(ODBrowserCellPart part) const {
  const int s = slotOf(part);
  return s < 0 ? 0 : tags_[std::size_t(s)];
}

void ODBrowserItemToolTipStorage::setToolTipTagForPart(std::int64_t tag, ODBrowserCellPart part) {
  const int s = slotOf(part);
  if (s >= 0) tags_[std::size_t(s)] = tag;
}

void ODBrowserItemToolTipStorage::enumerateToolTipTags(
    const std::function<void(std::int64_t, ODBrowserCellPart, bool*)>& block) const {
  // The flag is read before each slot, so once the block sets it no further tag is reported.
  bool stop = false;
  for (std::size_t i = 0; i < tags_.size() && !stop; ++i)
    if (tags_[i] != 0) block(tags_[i], ODBrowserCellPart(int(i) + 4), &stop);
}

namespace ODBrowserViewRules {

std::string selectedItemsVerbose(std::int64_t count, const IsSelected& isSelected) {
  std::string text;
  // Appends one run, turning 0-based indexes into 1-based numbers: (0, 2) gives "1-3", (4, 4)
  // gives "5".
  auto close = [&](std::int64_t first, std::int64_t last) {
    if (!text.empty()) text += ", ";
    text += std::to_string(first + 1);
    if (last != first) text += "-" + std::to_string(last + 1);
  };
  // -1 means that no run is open; otherwise this is the index where the open run began.
  std::int64_t first = -1;
  for (std::int64_t i = 0; i < count; ++i) {
    if (isSelected(i)) {
      if (first < 0) first = i;
    } else if (first >= 0) {
      close(first, i - 1);
      first = -1;
    }
  }
  // A run that reaches the last item meets no unselected index to close it: with 3 and 4 selected
  // of five, "4-5" is written here.
  if (first >= 0) close(first, count - 1);
  return text;
}

std::int64_t firstSelectedIndex(std::int64_t count, const IsSelected& isSelected) {
  for (std::int64_t i = 0; i < count; ++i)
    if (isSelected(i)) return i;
  return kODBrowserNotFound;
}

std::int64_t lastSelectedIndex(std::int64_t count, const IsSelected& isSelected) {
  for (std::int64_t i = count - 1; i >= 0; --i)
    if (isSelected(i)) return i;
  return kODBrowserNotFound;
}

bool indexIsValid(std::int64_t index, std::int64_t count) {
  return index >= 0 && index != kODBrowserNotFound && index < count;
}

// The cast comes before the addition because adding 1 to the largest signed value would overflow,
// which is undefined.
std::uint64_t dropAreaIndex(std::int64_t delegateIndex) { return static_cast<std::uint64_t>(delegateIndex) + 1u; }

// The preference is not resolved again: if it is itself 3, the result is 3 and filePreviewType
// then keeps the current type.
std::int32_t effectiveLoadMode(std::int32_t loadMode, std::int64_t creationModePreference) {
  return loadMode == 3 ? static_cast<std::int32_t>(creationModePreference) : loadMode;
}

std::uint32_t filePreviewType(std::int32_t mode, bool selected, std::uint32_t current) {
  switch (mode) {
    case 0:
      return kODPreviewTypeFast;
    case 1:
      return kODPreviewTypeHighQuality;
    case 2:
      return selected ? kODPreviewTypeHighQuality : kODPreviewTypeFast;
    default:
      return current;
  }
}

std::uint32_t folderPreviewType(bool hasCustomIcon) {
  return hasCustomIcon ? kODPreviewTypeFolderIcon : kODPreviewTypeFolderIcon | kODPreviewTypeFolderContents;
}

std::string toolTipSourceText(ODBrowserCellPart part) {
  switch (part) {
    case ODBrowserCellPart::flash:
      return "Image taken with flash active";
    case ODBrowserCellPart::gps:
      return "GPS location available";
    case ODBrowserCellPart::rotation:
      return "Image is stored rotated in the file following the EXIF data tag";
    case ODBrowserCellPart::iptc:
      return "XMP/IPTC caption and keywords available";
    case ODBrowserCellPart::exif:
      return "EXIF data available";
    case ODBrowserCellPart::unappliedChanges:
      return "Unapplied Varnel changes available";
    case ODBrowserCellPart::locked:
      return "File is locked";
    default:
      return {};
  }
}

}  // namespace ODBrowserViewRules

// The returned reference stays good while this object lives, because a std::map does not move its
// entries when others are added. Parts without a text share one static empty string.
const std::string& ODBrowserToolTipTexts::textForCellPart(ODBrowserCellPart part) {
  static const std::string none;
  auto it = texts_.find(int(part));
  if (it != texts_.end()) return it->second;
  const std::string source = ODBrowserViewRules::toolTipSourceText(part);
  if (source.empty()) return none;
  return texts_.emplace(int(part), getLocalizedString(source)).first->second;
}

}  // namespace od
