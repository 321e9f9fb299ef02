/*
 * Checks the browser view rules with fixed inputs and no widget. The selection, index and preview
 * tests call free functions and compare their results with literal values. The tooltip test uses
 * two stateful objects, so the order of its steps matters: later expectations rely on the texts
 * cached and the tags set before them.
 */
#include "Browser/Views/ODBrowserViewRules.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace od {
namespace {

namespace R = ODBrowserViewRules;
using Part = ODBrowserCellPart;

// Builds the predicate from a set of selected indexes. The set is captured by value, so the
// predicate outlives the argument it was made from.
R::IsSelected selection(std::set<std::int64_t> selected) {
  return [selected](std::int64_t i) { return selected.count(i) != 0; };
}

TEST(BrowserViewRules, SelectionQueries) {
  // The rows cover separate runs with one ending at the last item, a single item, no selection, an
  // empty view, and a lone run that is closed only after the loop.
  const struct {
    std::int64_t count;
    std::set<std::int64_t> selected;
    const char* text;
    std::int64_t first, last;
  } cases[] = {
      {8, {0, 1, 2, 4, 7}, "1-3, 5, 8", 0, 7},
      {8, {3}, "4", 3, 3},
      {8, {}, "", kODBrowserNotFound, kODBrowserNotFound},
      {0, {}, "", kODBrowserNotFound, kODBrowserNotFound},
      {5, {3, 4}, "4-5", 3, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(R::selectedItemsVerbose(c.count, selection(c.selected)), c.text);
    EXPECT_EQ(R::firstSelectedIndex(c.count, selection(c.selected)), c.first) << c.text;
    EXPECT_EQ(R::lastSelectedIndex(c.count, selection(c.selected)), c.last) << c.text;
  }
}

TEST(BrowserViewRules, IndexesAndDropAreaBadge) {
  EXPECT_TRUE(R::indexIsValid(0, 8));
  EXPECT_TRUE(R::indexIsValid(7, 8));
  EXPECT_FALSE(R::indexIsValid(8, 8));
  EXPECT_FALSE(R::indexIsValid(kODBrowserNotFound, 8));
  EXPECT_FALSE(R::indexIsValid(-1, 8));
  EXPECT_EQ(R::dropAreaIndex(4), 5u);
  EXPECT_EQ(R::dropAreaIndex(kODBrowserNotFound), std::uint64_t(1) << 63);
  // That position draws no badge.
  EXPECT_EQ(ODBrowserCellGeometry::indexBadgeSlot(R::dropAreaIndex(kODBrowserNotFound)), 0);
}

TEST(BrowserViewRules, PreviewTypesByMode) {
  EXPECT_EQ(R::effectiveLoadMode(3, 2), 2);
  EXPECT_EQ(R::effectiveLoadMode(0, 2), 0);
  // The current type passed in is 65535, which modes 0 to 2 never return, so a result equal to it
  // would show that the mode was ignored. Mode 7 is unknown and has to hand it back.
  EXPECT_EQ(R::filePreviewType(2, true, kODPreviewTypeAll), 64510u);
  EXPECT_EQ(R::filePreviewType(2, false, kODPreviewTypeAll), 611u);
  EXPECT_EQ(R::filePreviewType(1, false, kODPreviewTypeAll), 64510u);
  EXPECT_EQ(R::filePreviewType(0, true, kODPreviewTypeAll), 611u);
  EXPECT_EQ(R::filePreviewType(7, true, kODPreviewTypeAll), 65535u);
  // 320 is the icon bit 64 together with the contents bit 256.
  EXPECT_EQ(R::folderPreviewType(false), 320u);
  EXPECT_EQ(R::folderPreviewType(true), 64u);
}

TEST(BrowserViewRules, ToolTipTextsAndTags) {
  ODBrowserToolTipTexts texts;
  EXPECT_TRUE(texts.textForCellPart(Part::info).empty());
  EXPECT_FALSE(texts.isCached(Part::info));
  const std::string& first = texts.textForCellPart(Part::unappliedChanges);
  EXPECT_FALSE(first.empty());
  EXPECT_TRUE(texts.isCached(Part::unappliedChanges));
  // Comparing addresses, not characters, shows that the second call returns the stored string and
  // adds no new one.
  EXPECT_EQ(&texts.textForCellPart(Part::unappliedChanges), &first);

  ODBrowserItemToolTipStorage storage;
  storage.setToolTipTagForPart(11, Part::gps);
  storage.setToolTipTagForPart(12, Part::locked);
  storage.setToolTipTagForPart(13, Part::image);  // no tooltip part: ignored
  EXPECT_EQ(storage.toolTipTagForPart(Part::gps), 11);
  // The 13 set above was dropped, so the part still reads as 0, the value for no tag.
  EXPECT_EQ(storage.toolTipTagForPart(Part::image), 0);
  std::vector<std::int64_t> seen;
  storage.enumerateToolTipTags([&](std::int64_t tag, Part, bool*) { seen.push_back(tag); });
  EXPECT_EQ(seen, (std::vector<std::int64_t>{11, 12}));
  seen.clear();
  // Stopping in the first call leaves 12 unreported, although its tag is still stored.
  storage.enumerateToolTipTags([&](std::int64_t tag, Part, bool* stop) {
    seen.push_back(tag);
    *stop = true;
  });
  EXPECT_EQ(seen, (std::vector<std::int64_t>{11}));
  storage.clearAllToolTipTags();
  EXPECT_EQ(storage.toolTipTagForPart(Part::locked), 0);
}

}  // namespace
}  // namespace od
