/*
 * Turns a sender's tag and a snapshot of the browser's state into the paths, options and defaults
 * of a slide show. Three entry points each build an ODBrowserSlideShowStart by value, sharing one
 * helper for the view's chosen items and one for the clicked item. Building a start has no side
 * effects: the user defaults change only when the result is passed to writeSlideShowStartDefaults,
 * which skips each optional left unset.
 */
#include "Browser/Controllers/ODBrowserSlideShowStart.h"

#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace {

/// The list, first index and browser flag from the view's chosen items.
void chooseFromView(const ODBrowserSlideShowState& state, bool startAtTheOneChosen, ODBrowserSlideShowStart* start) {
  start->firstSlideIndex = 0;
  if (!state.chosen.empty()) {
    start->isFromBrowser = true;
    if (state.currentIsVirtual && state.chosen.size() == 1) {
      // One photo of a search or camera folder: the whole folder, from that photo.
      start->paths = state.browserList;
      // In a list of three, index 2 starts at the last photo; -1, an empty index list or 3 keeps
      // slide 0. The sign is tested before the cast because -1 would become a huge size_t.
      const long index = state.chosenIndexes.empty() ? -1 : state.chosenIndexes.front();
      if (startAtTheOneChosen && index >= 0 && std::size_t(index) < state.browserList.size())
        start->firstSlideIndex = std::size_t(index);
    } else {
      start->paths = state.chosen;
    }
    return;
  }
  if (state.currentIsVirtual) {
    start->paths = state.browserList;
    start->isFromBrowser = true;
  } else {
    // The slide show reads the folder itself.
    start->paths = {state.currentPath};
    start->isFromBrowser = false;
  }
}

void chooseClickedItem(const ODBrowserSlideShowState& state, ODBrowserSlideShowStart* start) {
  start->isFromBrowser = state.clickedIsVirtual;
  start->paths = state.clickedIsVirtual ? state.browserList : std::vector<std::string>{state.clickedPath};
}

}  // namespace

ODBrowserSlideShowStart browserSlideShowStart(long tag, const ODBrowserSlideShowState& state) {
  ODBrowserSlideShowStart start;
  if (tag == kSlideShowClickedItemTag) {
    chooseClickedItem(state, &start);
  } else if (tag == kSlideShowDropAreaTag) {
    start.paths = state.dropAreaPaths;
    start.isFromBrowser = true;
    start.checkOneFile = false;
    start.isFromDropArea = true;
  } else {
    start.useRandomOrder = tag == kSlideShowRandomTag;
    start.lastUseRandomOrder = start.useRandomOrder;
    chooseFromView(state, true, &start);
  }
  // Tag 1 leaves both sort fields unset, so a random show keeps the stored order. Tags 700 and 800
  // do set them, though they leave lastUseRandomOrder unset.
  if (!start.useRandomOrder) {
    start.fileSortMode = state.sortMode;
    start.fileSortDirection = state.sortDirection;
  }
  return start;
}

ODBrowserSlideShowStart browserRandomSlideShowStart(long tag, const ODBrowserSlideShowState& state) {
  if (tag == kSlideShowClickedItemTag || tag == kSlideShowDropAreaTag) {
    ODBrowserSlideShowStart start;
    if (tag == kSlideShowClickedItemTag)
      chooseClickedItem(state, &start);
    else {
      start.paths = state.dropAreaPaths;
      start.isFromBrowser = true;
    }
    start.useRandomOrder = true;
    return start;
  }
  ODBrowserSlideShowStart start = browserSlideShowStart(tag, state);
  start.fileSortDirection.reset();
  start.checkOneFile = true;
  start.isFromDropArea = false;
  return start;
}

ODBrowserSlideShowStart browserSlideShowForBrowser(bool selectionOnly, const ODBrowserSlideShowState& state) {
  ODBrowserSlideShowStart start;
  start.lastUseRandomOrder = false;
  // selectionOnly does not filter the list here; it only decides whether a single chosen item of a
  // virtual folder sets the first slide.
  chooseFromView(state, selectionOnly, &start);
  start.fileSortMode = state.sortMode;
  return start;
}

void writeSlideShowStartDefaults(const ODBrowserSlideShowStart& start) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  // The optional is tested for presence, not value, so a set false is written too.
  if (start.lastUseRandomOrder) defaults.setBool(*start.lastUseRandomOrder, "ODSlideShowLastUseRandomOrder");
  if (start.fileSortMode) defaults.setInteger(*start.fileSortMode, "ODSlideShowFileSortMode");
  if (start.fileSortDirection) defaults.setInteger(*start.fileSortDirection, "ODSlideShowFileSortDirection");
}

}  // namespace od
