/*
 * Holds the pop-up's items and turns a chosen index into filter settings on every data source. An
 * item's index is also its position in the list, and the fixed groups are told apart by index
 * ranges alone. The rating and format choices are remembered here as well; the marks of the fixed
 * groups are read back from the first data source, those of the formats from the remembered index.
 */
#include "Browser/Views/ODBrowserFilterMenu.h"

#include <algorithm>

#include "Backend/Formats/Save/ODLoadTypesCollection.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Browser/Views/ODRatingFilterMenu.h"
#include "Platform/Foundation/PropertyValue.h"

namespace od {

namespace {

constexpr std::int64_t kFirstFormatIndex = 18;

// A null entry becomes a separator. The positions are part of the logic: filterDidChange tests for
// 0 to 5, 7 to 8, 10 to 12 and 14 to 16, so inserting or moving a title means changing those
// ranges and kFirstFormatIndex too.
const char* const kFixedTitles[kFirstFormatIndex] = {
    "All ratings",
    "\u2605 or better",
    "\u2605\u2605 or better",
    "\u2605\u2605\u2605 or better",
    "\u2605\u2605\u2605\u2605 or better",
    "\u2605\u2605\u2605\u2605\u2605",
    nullptr,
    "Files and folders",
    "Files only",
    nullptr,
    "Geotagged and untagged",
    "Geotagged only",
    "Untagged only",
    nullptr,
    "All Files",
    "Damaged Files",
    "Files with Warnings",
    nullptr,
};

std::vector<std::string> extensionsOf(const ODOrderedDictionary& entry) {
  std::vector<std::string> out;
  if (const PropertyValue* v = entry.objectForKey("Extensions"))
    if (const auto* array = v->asArray())
      for (const PropertyValue& e : *array)
        if (const std::string* s = e.asString()) out.push_back(*s);
  return out;
}

}  // namespace

ODBrowserFilterMenu::ODBrowserFilterMenu(const ODLoadTypesCollection& formats) : formats_(formats) {
  for (std::int64_t i = 0; i < kFirstFormatIndex; ++i) {
    ODFilterMenuItem item;
    item.index = i;
    if (kFixedTitles[i])
      item.title = getLocalizedString(kFixedTitles[i]);
    else
      item.separator = true;
    items_.push_back(std::move(item));
  }
  for (const std::int32_t type : formats.formatTypes()) {
    const ODOrderedDictionary* entry = formats.dictionaryForFormatType(type);
    const PropertyValue* name = entry ? entry->objectForKey("Name") : nullptr;
    ODFilterMenuItem item;
    // Taken before the item is appended, so index and position agree: the first format gets 18.
    item.index = std::int64_t(items_.size());
    item.formatType = type;
    item.title = name && name->asString() ? *name->asString() : std::string();
    items_.push_back(std::move(item));
  }
}

void ODBrowserFilterMenu::filterDidChange(std::int64_t i, const std::vector<ODItemDataSource::Ptr>& sources) {
  // Rejects the separators at 6, 9, 13 and 17 along with anything out of range, so the branches
  // below can index items_ without further checks.
  if (i < 0 || i >= std::int64_t(items_.size()) || items_[std::size_t(i)].separator) return;
  const auto each = [&sources](const auto& send) {
    for (const ODItemDataSource::Ptr& source : sources)
      if (source) send(*source);
  };
  // The sources receive the menu position itself as the filter value, for example 8 for "Files
  // only" or 11 for "Geotagged only".
  const auto value = std::int32_t(i);
  if (i <= 5) {
    each([value](ODItemDataSource& s) { s.setFilterByRating(value); });
    // Remembered even when there is no data source, since the pop-up shows this item's title.
    lastSelectedFilterItemIndex_ = i;
  } else if (i == 7 || i == 8) {
    each([value](ODItemDataSource& s) { s.setFilterByFileFolder(value); });
  } else if (i >= 10 && i <= 12) {
    each([value](ODItemDataSource& s) { s.setFilterByGPS(value); });
  } else if (i >= 14 && i <= 16) {
    each([value](ODItemDataSource& s) { s.setFilterByImageVerify(value); });
  } else if (i >= kFirstFormatIndex) {
    const ODOrderedDictionary* entry = formats_.dictionaryForFormatType(items_[std::size_t(i)].formatType);
    if (!entry) return;
    const std::vector<std::string> extensions = extensionsOf(*entry);
    // "*" takes every extension: the filter then keeps every file.
    const bool all = std::find(extensions.begin(), extensions.end(), "*") != extensions.end();
    // The wildcard decides only as long as the entry has no flag of its own; a flag in the table
    // overrides it either way.
    bool raw = all;
    if (const PropertyValue* flag = entry->objectForKey("IncludesRAWFiles"); flag && flag->asBool()) {
      raw = *flag->asBool();
    } else {
      // A table without the flag: a format of camera raw extensions shows them; hiding
      // them there would leave the raw format's own files out.
      for (const std::string& e : extensions) raw = raw || ODBrowserBridge::extensionIndicatesAdcrawFile(e, false);
    }
    // No value means no restriction by extension, which differs from an empty list.
    const std::optional<std::vector<std::string>> shown =
        all ? std::nullopt : std::optional<std::vector<std::string>>(extensions);
    each([&shown, raw](ODItemDataSource& s) {
      s.setFormats(shown);
      s.setShowsRawFiles(raw);
    });
    lastSelectedFormatIndex_ = i;
  }
}

void ODBrowserFilterMenu::menuWillOpen(const std::vector<ODItemDataSource::Ptr>& sources) {
  // Null entries are skipped, and sources after the first usable one have no influence on the
  // marks.
  const auto first = std::find_if(sources.begin(), sources.end(), [](const auto& s) { return s != nullptr; });
  if (first == sources.end()) return;
  const ODItemDataSource& s = **first;
  for (ODFilterMenuItem& item : items_) {
    const std::int64_t i = item.index;
    if (item.separator) continue;
    // The fixed groups tick as the window's menu does: one choice each.
    if (i < kFirstFormatIndex)
      item.marked = isFilterMenuPositionChosen(s, int(i));
    else
      item.marked = i == lastSelectedFormatIndex_;
  }
}

}  // namespace od
