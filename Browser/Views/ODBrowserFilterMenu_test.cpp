/*
 * Runs the filter menu against a small format table and real data sources, without any widget. The
 * tests cover the item list, what each kind of choice sets on the sources, the marks read back
 * afterwards, and the behaviour with no source at all.
 */
#include "Browser/Views/ODBrowserFilterMenu.h"

#include <gtest/gtest.h>

#include <string>

#include "Backend/Formats/Save/ODLoadTypesCollection.h"

namespace od {
namespace {

// A table of three formats: every readable one, JPEG, and camera raw files.
std::unique_ptr<ODLoadTypesCollection> table() {
  // The three entries reach different branches of the raw decision: the first has the wildcard and
  // no flag, JPEG has neither and is judged by its extensions, and Camera RAW carries the flag.
  const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>1</key><dict><key>Name</key><string>All Readable Formats</string>
  <key>Extensions</key><array><string>*</string></array><key>OSType</key><string>****</string></dict>
<key>2</key><dict><key>Name</key><string>JPEG</string>
  <key>Extensions</key><array><string>JPG</string><string>JPEG</string></array><key>OSType</key><string>JPEG</string></dict>
<key>3</key><dict><key>Name</key><string>Camera RAW</string>
  <key>Extensions</key><array><string>CR2</string></array><key>OSType</key><string>RAW </string>
  <key>IncludesRAWFiles</key><true/></dict>
</dict></plist>)";
  return ODLoadTypesCollection::collectionFromPropertyList(std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(BrowserFilterMenu, ItemsAreTheTabledOnesThenTheFormats) {
  // The menu keeps a reference to the table, so the table needs a variable that outlives the menu.
  const auto formats = table();
  const ODBrowserFilterMenu menu(*formats);
  const std::vector<ODFilterMenuItem>& items = menu.items();
  ASSERT_EQ(items.size(), 21u);
  const char* expected[] = {"All ratings", "\u2605 or better", "\u2605\u2605 or better",
                            "\u2605\u2605\u2605 or better", "\u2605\u2605\u2605\u2605 or better",
                            "\u2605\u2605\u2605\u2605\u2605", "", "Files and folders", "Files only", "",
                            "Geotagged and untagged", "Geotagged only", "Untagged only", "", "All Files",
                            "Damaged Files", "Files with Warnings", "", "All Readable Formats", "JPEG", "Camera RAW"};
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].title, expected[i]) << i;
    EXPECT_EQ(items[i].separator, std::string(expected[i]).empty()) << i;
    EXPECT_EQ(items[i].index, std::int64_t(i));
  }
  // Formats start at 18, so 19 is the second one, whose key in the table is 2.
  EXPECT_EQ(items[19].formatType, 2);
}

TEST(BrowserFilterMenu, ChoicesReachEveryDataSourceAndTheRatingStaysShown) {
  const auto formats = table();
  ODBrowserFilterMenu menu(*formats);
  const std::vector<ODItemDataSource::Ptr> sources = {ODItemDataSource::make(), ODItemDataSource::make()};
  // One choice from each fixed group, with the rating first: the later choices must neither
  // disturb it nor change the shown item.
  menu.filterDidChange(3, sources);
  menu.filterDidChange(8, sources);
  menu.filterDidChange(15, sources);
  menu.filterDidChange(11, sources);
  menu.filterDidChange(6, sources);  // a separator: nothing
  for (const auto& s : sources) {
    EXPECT_EQ(s->filterByRating(), 3);
    EXPECT_EQ(s->filterByFileFolder(), 8);
    EXPECT_EQ(s->filterByImageVerify(), 15);
    EXPECT_EQ(s->filterByGPS(), 11);
  }
  EXPECT_EQ(menu.shownIndex(), 3);

  struct FormatCase {
    std::int64_t index;
    std::optional<std::vector<std::string>> formats;
    bool raw;
  } cases[] = {
      {19, std::vector<std::string>{"JPG", "JPEG"}, false},
      {20, std::vector<std::string>{"CR2"}, true},
      {18, std::nullopt, true},  // every extension: all files, raw ones too
  };
  // The wildcard case runs last, which is why 18 is the marked format further down.
  for (const FormatCase& c : cases) {
    menu.filterDidChange(c.index, sources);
    for (const auto& s : sources) {
      EXPECT_EQ(s->formats(), c.formats) << c.index;
      EXPECT_EQ(s->showsRawFiles(), c.raw) << c.index;
    }
    EXPECT_EQ(menu.lastSelectedFormatIndex(), c.index);
  }

  // The marks come from the first data source and the last format chosen.
  menu.menuWillOpen(sources);
  std::vector<std::int64_t> marked;
  for (const ODFilterMenuItem& item : menu.items())
    if (item.marked) marked.push_back(item.index);
  EXPECT_EQ(marked, (std::vector<std::int64_t>{3, 8, 11, 15, 18}));

  // A new source (as at launch) ticks every group's unfiltered choice.
  menu.menuWillOpen({ODItemDataSource::make()});
  marked.clear();
  // Formats are left out because their mark comes from the menu's own memory, not from the source:
  // 18 stays marked even with a new source.
  for (const ODFilterMenuItem& item : menu.items())
    if (item.marked && item.index < 18) marked.push_back(item.index);
  EXPECT_EQ(marked, (std::vector<std::int64_t>{0, 7, 10, 14}));
}

TEST(BrowserFilterMenu, WithoutDataSourcesOnlyTheShownItemChanges) {
  const auto formats = table();
  ODBrowserFilterMenu menu(*formats);
  // The rating is remembered although nobody receives it.
  menu.filterDidChange(5, {});
  EXPECT_EQ(menu.shownIndex(), 5);
  menu.menuWillOpen({});
  // With no source menuWillOpen returns early, so even "All ratings" stays unmarked.
  for (const ODFilterMenuItem& item : menu.items()) EXPECT_FALSE(item.marked) << item.index;
}

}  // namespace
}  // namespace od
