/*
 * Checks that keys and objects stay paired through additions, lookups and removals. The cases use
 * a few short pairs, so the positions left after a removal can be followed by hand.
 */
#include "Extensions/FoundationCore/ODKeyedArray.h"

#include <gtest/gtest.h>

namespace od {
namespace {

TEST(ODKeyedArray, KeepsPairsInOrderAndRefusesOnlyDuplicatePairs) {
  ODKeyedArray a;
  a.addObject("x", "a");
  a.addObject("x", "a");
  a.addObject("y", "a");
  a.addObject("x", "b");
  ASSERT_EQ(a.count(), 3u);
  EXPECT_EQ(a.objectsForKey("a"), (std::vector<PropertyValue>{"x", "y"}));
  EXPECT_EQ(a.keysForObject("x"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(a.indexesForObject("x"), (ODIndexSet{0, 2}));
  EXPECT_EQ(a.keyAtIndex(2), "b");

  a.removeObject("x", "c");  // x is not stored under c
  EXPECT_EQ(a.count(), 3u);
  a.removeObject("x", "b");
  EXPECT_EQ(a.count(), 2u);
  a.addObject("z", "c");
  // Takes out both pairs still under "a", leaving the z stored under "c".
  a.removeAllObjectsForKey("a");
  ASSERT_EQ(a.count(), 1u);
  EXPECT_EQ(a.objectAtIndex(0), PropertyValue("z"));
}

TEST(ODKeyedArray, RemovingByIndexesKeepsTheRestInOrder) {
  ODKeyedArray a;
  for (int i = 0; i < 6; ++i) a.addObject(i, "k" + std::to_string(i));
  // Going upward instead would fail here: once position 1 is gone, position 3 holds k4. The 99
  // lies past the end and is skipped.
  a.removeObjectsWithIndexes({1, 3, 4, 99});
  ASSERT_EQ(a.count(), 3u);
  EXPECT_EQ(a.keyAtIndex(0), "k0");
  EXPECT_EQ(a.keyAtIndex(1), "k2");
  EXPECT_EQ(a.keyAtIndex(2), "k5");
  // The 2 is an object, not a position; it was stored under k2.
  a.removeAllObjectsEqualTo(2);
  EXPECT_EQ(a.count(), 2u);
}

TEST(ODKeyedArray, EmptyArrayAnswersEmptyResults) {
  auto a = ODKeyedArray::arrayWithCapacity(2);
  EXPECT_EQ(a->count(), 0u);
  EXPECT_TRUE(a->objectsForKey("a").empty());
  EXPECT_TRUE(a->keysForObject(1).empty());
  EXPECT_TRUE(a->indexesForKey("a").empty());
}

}  // namespace
}  // namespace od
