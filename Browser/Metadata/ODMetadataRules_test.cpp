/*
 * Checks the pane's rules on plain values, with expected results worked out by hand. The chooser
 * tests run edits and drags through one state object and then compare both lists, since a change
 * to the chosen codes also changes the available ones. A drag goes through writeRows and then
 * acceptDrop, and the archive functions supply dropped data directly. The column, geometry, file
 * and map link tests call free functions that keep no state, and the last test covers the array
 * shuffle.
 */
#include "Browser/Metadata/ODMetadataRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Utils/ODArrayExtensions.h"
#include "Metadata/Utilities/ODCustomMetadataTags.h"
#include "Platform/Foundation/KeyedArchive.h"

namespace od {
namespace {

using Table = ODMetadataChooserState::Table;
using Drop = ODMetadataChooserState::DropOperation;

// Gives the code's row in the current available list, or the list's size when the code is absent.
// The row goes stale once the chosen list changes.
std::size_t availablePosition(const ODMetadataChooserState& s, long code) {
  const auto& a = s.availableItemsFiltered();
  return std::size_t(std::find(a.begin(), a.end(), code) - a.begin());
}

TEST(ODMetadataChooser, ListsNeverHoldACodeTwiceAndDeletedRowsReturnInCatalogueOrder) {
  ODMetadataChooserState s;
  EXPECT_EQ(s.numberOfRows(Table::available), 128u);
  // The second 272 is dropped and the first keeps its place. 999 is kept but takes nothing from
  // the catalogue, so 128 - 2 = 126 codes stay available.
  s.setChoosenTags(std::vector<long>{272, 0, 272, 999});
  EXPECT_EQ(s.choosenTags(), (std::vector<long>{272, 0, 999}));
  EXPECT_EQ(s.numberOfRows(Table::available), 126u);
  // A code the catalogue lacks shows no name but stays in the list.
  EXPECT_EQ(s.nameForRow(Table::chosen, 2), "");
  EXPECT_EQ(s.nameForRow(Table::chosen, 0), "EXIF: Model");
  // Adding rows in any order appends them in row order.
  const std::size_t name1 = availablePosition(s, 1), make = availablePosition(s, 271);
  // Both rows were looked up before this call, because adding a code shortens the available list
  // and shifts the rows after it.
  EXPECT_TRUE(s.addRows({make, name1}));
  EXPECT_EQ(s.choosenTags(), (std::vector<long>{272, 0, 999, 1, 271}));
  // The delete keys work in the chosen table only.
  EXPECT_FALSE(s.deleteRows(Table::available, {0}));
  // Both indexes refer to the list before removal, so 0 and 1 go. Erasing row 1 first and then row
  // 3 of the shortened list would take 271 instead.
  EXPECT_TRUE(s.deleteRows(Table::chosen, {1, 3}));
  EXPECT_EQ(s.choosenTags(), (std::vector<long>{272, 999, 271}));
  EXPECT_EQ(s.availableItemsFiltered().front(), 0);
  EXPECT_EQ(s.availableItemsFiltered()[1], 1);
  EXPECT_EQ(s.numberOfRows(Table::other), 0u);
  s.setChoosenTags(std::nullopt);
  EXPECT_TRUE(s.choosenTags().empty());
  EXPECT_EQ(s.numberOfRows(Table::available), 128u);
}

TEST(ODMetadataChooser, DragsReorderTheChosenListAndAddFromTheAvailableOne) {
  struct Case {
    std::vector<long> list;
    std::vector<std::size_t> dragged;
    std::size_t row;
    std::vector<long> expected;
  };
  // The drop row counts the list with the dragged rows still in it. In the first case rows 0 and 1
  // lie before row 3, so the codes go in at 3 - 2 = 1 of {200, 271}. In the last, 4 - 2 = 2 is the
  // end of {0, 200}.
  const Case cases[] = {
      {{0, 100, 200, 271}, {0, 1}, 3, {200, 0, 100, 271}},
      {{0, 100, 200, 271}, {3}, 0, {271, 0, 100, 200}},
      {{0, 100, 200, 271}, {1, 3}, 4, {0, 200, 100, 271}},
  };
  for (const Case& c : cases) {
    ODMetadataChooserState s;
    s.setChoosenTags(c.list);
    // Must precede acceptDrop: it records the dragged rows that a move within the chosen table
    // takes out.
    const auto data = s.writeRows(Table::chosen, c.dragged);
    std::vector<std::size_t> inserted;
    ASSERT_TRUE(s.acceptDrop(Table::chosen, data, c.row, true, &inserted));
    EXPECT_EQ(s.choosenTags(), c.expected) << c.row;
    EXPECT_EQ(inserted.size(), c.dragged.size());
  }
  ODMetadataChooserState s;
  s.setChoosenTags(std::vector<long>{0});
  // The rows are passed with 272 first, yet 1 lands ahead of it below: drag data follows row
  // order, not the order of the argument.
  const auto fromAvailable = s.writeRows(Table::available, {availablePosition(s, 272), availablePosition(s, 1)});
  ASSERT_TRUE(s.acceptDrop(Table::chosen, fromAvailable, 0, false));
  EXPECT_EQ(s.choosenTags(), (std::vector<long>{1, 272, 0}));
  // Dropping codes the list holds adds nothing twice.
  ASSERT_TRUE(s.acceptDrop(Table::chosen, archivedMetadataCodes({0, 5}), 3, false));
  EXPECT_EQ(s.choosenTags(), (std::vector<long>{1, 272, 0, 5}));
  EXPECT_FALSE(s.writeRows(Table::other, {0}));
}

TEST(ODMetadataChooser, DropsGoBetweenRowsOfTheChosenTableOnly) {
  EXPECT_TRUE(ODMetadataChooserState::validateDrop(Table::chosen, Drop::above));
  EXPECT_FALSE(ODMetadataChooserState::validateDrop(Table::chosen, Drop::on));
  EXPECT_FALSE(ODMetadataChooserState::validateDrop(Table::available, Drop::above));
  ODMetadataChooserState s;
  EXPECT_FALSE(s.acceptDrop(Table::available, archivedMetadataCodes({1}), 0, false));
  EXPECT_FALSE(s.acceptDrop(Table::chosen, std::nullopt, 0, false));
}

// Property-list bytes of n nested arrays: a drop from another program may nest so.
std::vector<std::uint8_t> nestedArrays(std::size_t n) {
  // Each level costs 7 + 8 = 15 characters and the closing tag 8, which is what the reserve adds,
  // so even a million levels are built without regrowing the string.
  std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
  text.reserve(text.size() + 15 * n + 8);
  for (std::size_t i = 0; i < n; ++i) text += "<array>";
  for (std::size_t i = 0; i < n; ++i) text += "</array>";
  text += "</plist>";
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(ODMetadataChooser, DroppedArchivesMustBeArraysOfIntegers) {
  // Another program may put any keyed archive under the type.
  const std::vector<std::uint8_t> refused[] = {
      {},
      {1, 2, 3},
      KeyedArchiver::archivedDataWithRootValue(PropertyValue(std::string("0"))),
      KeyedArchiver::archivedDataWithRootValue(PropertyValue(PropertyValue::Array{PropertyValue(1), PropertyValue(2.5)})),
      KeyedArchiver::archivedDataWithRootValue(
          PropertyValue(PropertyValue::Array{PropertyValue(1), PropertyValue(std::string("272"))})),
      KeyedArchiver::archivedDataWithRootValue(PropertyValue(PropertyValue::Array{PropertyValue(PropertyValue::Array{})})),
      nestedArrays(1000),
      nestedArrays(1000000),
  };
  // A refusal must also leave the chosen list as it was. One wrong element, such as 2.5 or a
  // string, refuses the whole array. The deepest nesting also requires the reader to return at
  // all, as unbounded recursion could exhaust the stack.
  for (const auto& data : refused) {
    EXPECT_FALSE(unarchivedMetadataCodes(data)) << data.size();
    ODMetadataChooserState s;
    s.setChoosenTags(std::vector<long>{0});
    EXPECT_FALSE(s.acceptDrop(Table::chosen, data, 0, false));
    EXPECT_EQ(s.choosenTags(), (std::vector<long>{0}));
  }
  EXPECT_EQ(unarchivedMetadataCodes(archivedMetadataCodes({272, 0})), (std::vector<long>{272, 0}));
}

TEST(ODMetadataColumns, EqualColumnsFiveApartWithDashedSeparators) {
  // Two gaps leave (305 - 10) / 3 = 98.33 a column, starting at 0, 103.33 and 206.67. Starts round
  // down and widths round up to 99, so the last column ends exactly at 206 + 99 = 305.
  const auto frames = metadataColumnFrames(305, 3);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_NEAR(metadataColumnWidth(305, 3), 98.333, 0.001);
  const int xs[] = {0, 103, 206};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(frames[k].x, xs[k]);
    EXPECT_EQ(frames[k].width, 99);
  }
  // The gaps' middles are 100.83 and 204.17, here to the nearest whole point.
  EXPECT_EQ(metadataSeparatorPositions(305, 3), (std::vector<double>{101, 204}));
  // One column takes the whole width, with no separator; none: the width itself.
  EXPECT_EQ(metadataColumnFrames(240, 1)[0].width, 240);
  EXPECT_TRUE(metadataSeparatorPositions(240, 1).empty());
  EXPECT_EQ(metadataColumnWidth(240, 0), 240);
  EXPECT_EQ(metadataContainerHeight(500, 300, 20), 500);
  EXPECT_EQ(metadataContainerHeight(100, 300, 20), 280);
  ODNotificationBlock block;
  EXPECT_TRUE(block.block());
  EXPECT_FALSE(block.block());
  EXPECT_FALSE(block.unblock());
  EXPECT_TRUE(block.unblock());
  // An extra unblock still reports true. The block() below returning true shows the count stayed
  // at 0, as from -1 it would return false.
  EXPECT_TRUE(block.unblock());  // never below 0
  EXPECT_FALSE(block.isBlocked());
  EXPECT_TRUE(block.block());
}

TEST(ODMetadataGeometry, SelectionFrameClampsAndPinsToTheConstraints) {
  // The constraints span x 10 to 210 and y 20 to 120, so a 50 by 40 frame may have its origin at
  // most at 160, 80. For the 300 by 300 frame that maximum is -90, -180, and the minimum then
  // lifts it to 10, 20.
  const ODMetaRect c{10, 20, 200, 100};
  struct Case {
    ODMetaPoint origin;
    double w, h;
    ODMetaPoint expected;
  };
  const Case cases[] = {
      {{0, 0}, 50, 40, {10, 20}},
      {{500, 500}, 50, 40, {160, 80}},
      {{50, 50}, 50, 40, {50, 50}},
      {{50, 50}, 300, 300, {10, 20}},  // larger than the constraints: the minimum wins
  };
  for (const Case& k : cases) EXPECT_EQ(validatedSelectionOrigin(k.origin, k.w, k.h, c), k.expected);
  EXPECT_EQ(validatedSelectionOrigin({-5, -5}, 50, 40, {}), (ODMetaPoint{-5, -5}));
  // Pointer beyond the right edge pins the frame there; inside, the frame moves by the
  // delta (y upward: a downward delta lowers it).
  EXPECT_EQ(draggedSelectionOrigin({50, 50}, 50, 40, {400, 60}, 5, 0, c), (ODMetaPoint{160, 50}));
  EXPECT_EQ(draggedSelectionOrigin({50, 50}, 50, 40, {80, 60}, 5, 4, c), (ODMetaPoint{55, 46}));
  // The axes are independent: the pointer's y of 0 is below 20 and pins y even with no movement,
  // while x stays at 50.
  EXPECT_EQ(draggedSelectionOrigin({50, 50}, 50, 40, {80, 0}, 0, 0, c), (ODMetaPoint{50, 20}));
}

TEST(ODMetadataGeometry, LoadErrorBoxIsCentredWithBothPartsAtItsLeftEdge) {
  // The box is as wide as the message and 64 + 15 + 24 = 103 high, so its origin is (400 - 250) /
  // 2 = 75 and (300 - 103) / 2 = 98.5. The image sits at 98.5 + 24 + 15 = 137.5.
  const ODLoadErrorLayout l = loadErrorLayout({0, 0, 400, 300}, 64, 64, 250, 24);
  EXPECT_EQ(l.box, (ODMetaRect{75, 98.5, 250, 103}));
  EXPECT_EQ(l.image, (ODMetaPoint{75, 137.5}));
  EXPECT_EQ(l.message, (ODMetaPoint{75, 98.5}));
  // A view smaller than the box: centred, partly outside.
  EXPECT_EQ(loadErrorLayout({0, 0, 100, 50}, 64, 64, 250, 24).box.x, -75);
}

TEST(ODMetadataFileInfo, NeighboursAndTheOptionsArea) {
  const std::vector<std::string> files = {"a", "b", "c"};
  EXPECT_EQ(neighbourFile(files, "a", -1), std::nullopt);
  EXPECT_EQ(neighbourFile(files, "a", 1), "b");
  EXPECT_EQ(neighbourFile(files, "c", -1), "b");
  EXPECT_EQ(neighbourFile(files, "c", 1), std::nullopt);
  // An unknown file has no neighbour; a not-found index of -1 plus the step would wrongly name
  // "a".
  EXPECT_EQ(neighbourFile(files, "x", 1), std::nullopt);
  // Shown: grows downward; a bottom less than h above 0 stops at 0 and the top moves up.
  EXPECT_EQ(frameWithOptions({10, 300, 400, 500}, 120, true), (ODMetaRect{10, 180, 400, 620}));
  EXPECT_EQ(frameWithOptions({10, 50, 400, 500}, 120, true), (ODMetaRect{10, 0, 400, 620}));
  // Hiding keeps the top edge at 800: the bottom rises by 120 as the height shrinks by 120.
  EXPECT_EQ(frameWithOptions({10, 180, 400, 620}, 120, false), (ODMetaRect{10, 300, 400, 500}));
}

TEST(ODMetadataGPS, MapLinkCarriesSignedDegrees) {
  // Direction 2 negates the latitude, and each number is padded to six decimals.
  EXPECT_EQ(gpsMapLink(48.1371, 11.5754, 2, 1), "https://maps.google.com/?q=-48.137100,11.575400+(Image)");
  EXPECT_EQ(gpsMapLink(33.5, 70.25, 1, 2), "https://maps.google.com/?q=33.500000,-70.250000+(Image)");
}

TEST(ODArrayExtensions, ShuffleKeepsTheElements) {
  EXPECT_TRUE(shuffledArray(std::vector<int>{}).empty());
  EXPECT_EQ(shuffledArray(std::vector<int>{7}), std::vector<int>{7});
  std::vector<int> many(50);
  for (int i = 0; i < 50; ++i) many[std::size_t(i)] = i;
  std::vector<int> shuffled = shuffledArray(many);
  // The shuffled order is not predictable, so sorting and comparing with the distinct values 0 to
  // 49 reveals a lost or doubled element.
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, many);
}

}  // namespace
}  // namespace od
