// The browser's and the slide show's preferences panes without a toolkit: their settings
// tables, the slide show's linked settings (a dependent value kept aside while its master
// switch is off), the preview area's tab list, the move-folder slots and the set of
// transitions a slide show may use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Controllers/Preferences/Rules/ODPreferencesPaneRules.h"

namespace od {

void appendBrowserPanes(std::vector<ODPaneDescription>& panes);
void appendSlideShowPanes(std::vector<ODPaneDescription>& panes);

// ---- Linked settings ----------------------------------------------------------------------

/// The setter with the slide show's links: repeat off keeps the reload switch under
/// "ODSlideShowShowReloadBeforeLoop" and turns it off, repeat on takes it back; darken
/// off keeps the second screen's image under "ODSlideShowShowNextImageOnSecondValue",
/// darken on takes it back; full screen off keeps darken and auto-hide under their own
/// keys and turns both off, full screen on takes them from there. Each acts only on a
/// change. Other settings go to setPaneValue. False when nothing changed.
bool setLinkedPaneValue(const ODPaneDescription& pane, ODPaneValues& values, const std::string& property,
                        const PropertyValue& value, const ODPaneStores& stores);

// ---- Preview tabs ---------------------------------------------------------------------------

struct ODPreviewTab {
  std::int64_t identifier = 0;
  bool use = false;
  friend bool operator==(const ODPreviewTab&, const ODPreviewTab&) = default;
};

/// The name of a tab identifier (1 "EXIF" … 7 "Summary"); none for another.
std::optional<std::string> previewTabName(std::int64_t identifier);
/// The tab list stored under "ODBrowserPreviewTabOrder": entries that are not
/// dictionaries with a known "ID", and later entries of an ID already listed, are left
/// out; the factory list when nothing usable is stored.
std::vector<ODPreviewTab> previewTabsFromValue(const PropertyValue& stored);
PropertyValue previewTabsValue(const std::vector<ODPreviewTab>& tabs);
std::vector<ODPreviewTab> factoryPreviewTabs();
/// A drop of the dragged rows (any order, duplicates and rows past the end ignored)
/// between rows, before row `dropRow`: nothing moves when the first dragged row is the
/// drop row or the one above it. Answers the moved block's first row and length.
std::optional<std::pair<std::size_t, std::size_t>> moveTabs(std::vector<ODPreviewTab>& tabs,
                                                            std::vector<std::size_t> dragged, std::size_t dropRow);
/// The first tab's pop-up: 0 ("Image") then the identifiers of the tabs in use.
std::vector<std::int64_t> firstTabChoices(const std::vector<ODPreviewTab>& tabs);
/// The first tab kept when the pop-up offers it, else 0.
std::int64_t validFirstTab(const std::vector<ODPreviewTab>& tabs, std::int64_t identifier);

// ---- Move folders --------------------------------------------------------------------------

/// The label of a slot as the pane shows it: the shortcut in this system's key names.
std::string moveFolderSlotLabel(int slot);
/// Whether a slot's folder can take moved items: an existing folder this user may write.
bool isUsableMoveFolder(const std::string& path);

// ---- Transitions ---------------------------------------------------------------------------

/// The transitions stored as a keyed archive of an index set under
/// "ODSlideShowSelectedTransitions": indexes past the table are dropped; an archive that
/// is not an index set, or whose ranges reach past 2^32 entries, reads as all.
std::set<std::size_t> transitionSetFromValue(const PropertyValue& stored);
PropertyValue transitionSetValue(const std::set<std::size_t>& selected);
/// Seconds a transition lasts at a speed (5.5 − speed, never below 0.1).
double transitionDuration(double speed);

}  // namespace od
