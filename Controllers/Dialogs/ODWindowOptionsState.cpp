/*
 * Moves the dialog's settings between their stores and the members and holds them to values the
 * dialog can offer. load fills the members, keepOriginal_ directly and the others through setters
 * that announce a change. Once the format menu is built, followFormatMenu replaces a stored format
 * the menu lacks, and store writes everything back. The location and the folder together decide
 * enabledOKButton, so both of their setters announce that key.
 */
#include "Controllers/Dialogs/ODWindowOptionsState.h"

#include <algorithm>

#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Backend/Formats/SaveRoutine/WriterDispatch.h"
#include "Backend/Utils/StringLists/Localization.h"

namespace od {

void ODWindowOptionsState::load() {
  // The order of the stores as the dialog has always read them.
  setKeepProportions(recordInteger("isOptionsKeepProportions") != 0);
  setChangeFileLabel(recordInteger("isOptionsChangeFileLabel") != 0);
  setFileLabel(recordInteger("optionsFileLabel"));
  setNextAndPreviousSaveFile(recordInteger("isOptionsNextAndPreviousSaveFile") != 0);
  setSaveLocations(recordInteger("optionsSaveLocations"));
  setFileFormat(recordInteger("optionsFileFormat"));
  setShowGrid(recordInteger("isOptionsShowGrid") != 0);
  setCropWhiteAreas(recordInteger("isOptionsCropWhiteAreas") != 0);
  keepOriginal_ = boolDefault("ODOperatorKeepOriginalFileFormatIfPossible", true);
  setDeleteAndNextDelete(boolDefault("ODDeleteAndNextDelete", false));
  setApplyDefaultDisplayBehaviour(boolDefault("ODApplyDefaultDisplayBehaviour", true));
  // Without a read function the folder keeps its present value; an absent or empty folder read
  // back clears it.
  if (folder_.read) setSaveToPath(folder_.read());
}

void ODWindowOptionsState::store() const {
  const auto flag = [](bool f) { return PropertyValue(std::int64_t(f ? 1 : 0)); };
  setRecordValue("isOptionsKeepProportions", flag(keepProportions_));
  setRecordValue("isOptionsChangeFileLabel", flag(changeLabel_));
  setRecordValue("optionsFileLabel", PropertyValue(fileLabel_));
  setRecordValue("isOptionsNextAndPreviousSaveFile", flag(nextAndPreviousSave_));
  setRecordValue("optionsSaveLocations", PropertyValue(saveLocations_));
  setRecordValue("optionsFileFormat", PropertyValue(fileFormat_));
  setRecordValue("isOptionsShowGrid", flag(showGrid_));
  setRecordValue("isOptionsCropWhiteAreas", flag(cropWhiteAreas_));
  if (ODUserDefaultsStore* d = standardDefaults()) {
    d->setBool(keepOriginal_, "ODOperatorKeepOriginalFileFormatIfPossible");
    d->setBool(deleteAndNextDelete_, "ODDeleteAndNextDelete");
    d->setBool(applyDefaultDisplay_, "ODApplyDefaultDisplayBehaviour");
  }
  if (folder_.write) folder_.write(saveToPath_ && !saveToPath_->empty() ? saveToPath_ : std::nullopt);
}

void ODWindowOptionsState::setSaveLocations(std::int64_t v) {
  // A number outside 0 to 3, say 7 from the record, counts as 0. This comes before the comparison,
  // so 7 while 0 is set announces nothing.
  if (v < 0 || v > 3) v = 0;
  if (v == saveLocations_) return;
  willChangeValueForKey("saveLocations");
  willChangeValueForKey("enabledOKButton");
  saveLocations_ = v;
  didChangeValueForKey("saveLocations");
  didChangeValueForKey("enabledOKButton");
}

void ODWindowOptionsState::setSaveToPath(const std::optional<std::string>& path) {
  willChangeValueForKey("enabledOKButton");
  // Empty text is kept as no folder. The old path is not compared, so each call announces
  // enabledOKButton.
  saveToPath_ = path && !path->empty() ? path : std::nullopt;
  didChangeValueForKey("enabledOKButton");
}

std::vector<ODWindowOptionsFormatItem> ODWindowOptionsState::formatMenuItems(bool all) {
  const ODSaveTypesCollection& table = ODSaveTypesCollection::sharedCollection();
  std::vector<ODWindowOptionsFormatItem> items;
  // Only formats the window's save can write.
  for (std::int32_t index : table.formatTypes())
    if (hasSaveWriter(SInt16(index)) && (all || table.isSaveFileTypeActive(index)))
      items.push_back({index, table.formatNameForFormatType(index)});
  // Titles compare byte by byte, so capitals sort ahead of small letters, and equal titles keep
  // the table's order. The separator is added afterwards, as its empty title would sort to the
  // top.
  std::stable_sort(items.begin(), items.end(),
                   [](const ODWindowOptionsFormatItem& a, const ODWindowOptionsFormatItem& b) { return a.title < b.title; });
  if (!all) {
    items.push_back({0, std::string()});
    items.push_back({kShowAllFormatsTag, getLocalizedString("Show All")});
  }
  return items;
}

void ODWindowOptionsState::followFormatMenu(const std::vector<ODWindowOptionsFormatItem>& items) {
  // Format numbers must differ from 0 and 93, the tags of the separator and of Show All, or they
  // are passed over here.
  const auto isFormat = [](const ODWindowOptionsFormatItem& i) { return i.tag != 0 && i.tag != kShowAllFormatsTag; };
  for (const auto& item : items)
    if (isFormat(item) && item.tag == fileFormat_) return;
  const auto first = std::find_if(items.begin(), items.end(), isFormat);
  // With format 3 stored and a menu of 7, 9, 0 and 93, no item matches and 7 is taken.
  setFileFormat(first == items.end() ? 0 : first->tag);
}

}  // namespace od
