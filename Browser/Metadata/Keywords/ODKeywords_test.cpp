/*
 * Exercises the shared keyword store against the user defaults: loading, saving, the default list,
 * delayed storing and the migration of an older list. The store is one shared object and only its
 * defaults key is removed after a test, so its tree carries over from one test to the next. Tests
 * that use the tree therefore load, assign or clear it before checking it.
 */
#include "Browser/Metadata/Keywords/ODKeywords.h"

#include <gtest/gtest.h>

#include "Backend/Shared/Preferences/ParameterRecPreferences.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

class KeywordStore : public ::testing::Test {
 protected:
  void TearDown() override { defaults().removeObjectForKey("ODKeywords"); }
  static UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }
  static ODKeywords& store() { return ODKeywords::sharedInstance(); }
};

// Four stored states must lead to the same list: nothing stored, an archived empty array, bytes
// that are no archive, and an archive whose root is a string.
TEST_F(KeywordStore, FirstStartAndEmptyOrBadStoredTreeGiveTheDefaultList) {
  const std::vector<std::uint8_t> badData = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'};
  const std::optional<PropertyValue> stored[] = {
      std::nullopt,
      PropertyValue(KeyedArchiver::archivedDataWithRootValue(PropertyValue(PropertyValue::Array{}))),
      PropertyValue(badData),
      PropertyValue(KeyedArchiver::archivedDataWithRootValue(PropertyValue("a string root")))};
  for (const auto& value : stored) {
    if (value) defaults().setObject(*value, "ODKeywords");
    else defaults().removeObjectForKey("ODKeywords");
    store().loadFromDefaults();
    const ODKeywordTree& tree = store().keywords();
    ASSERT_EQ(tree.size(), 5u);
    const std::pair<const char*, std::size_t> groups[] = {
        {"Family", 4}, {"Friends", 2}, {"Holidays", 2}, {"Party", 2}, {"Events", 2}};
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(tree[i].name, groups[i].first);
      EXPECT_TRUE(tree[i].isGroup());
      ASSERT_EQ(tree[i].subkeys.size(), groups[i].second);
      for (const ODKeywordNode& child : tree[i].subkeys) EXPECT_TRUE(child.isGroup() && child.subkeys.empty());
    }
    EXPECT_EQ(tree[2].subkeys[1].name, "Summer");
    // Groups count as names too: 5 top groups plus 4 + 2 + 2 + 2 + 2 = 12 children give 17, which
    // also shows that no name occurs twice.
    EXPECT_EQ(store().plainKeywordsSet().size(), 17u);
  }
  // The unreadable value stays until the next store replaces it.
  defaults().setObject(PropertyValue(badData), "ODKeywords");
  store().loadFromDefaults();
  EXPECT_EQ(*defaults().dataForKey("ODKeywords"), badData);
  store().storeToDefaults();
  EXPECT_NE(*defaults().dataForKey("ODKeywords"), badData);
}

TEST_F(KeywordStore, RoundTripKeepsOrderKindsExpansionAndOtherElements) {
  ODKeywordNode people = ODKeywordNode::group("People", {ODKeywordNode::plain("Anna"), ODKeywordNode::group("Bob")});
  people.expanded = false;
  ODKeywordNode places = ODKeywordNode::group("Places", {ODKeywordNode::plain("Anna")});
  places.expanded = true;
  ODKeywordNode number;
  // An element that is neither keyword nor group keeps its value in other, so a round trip does
  // not lose it.
  number.kind = ODKeywordNode::Kind::other;
  number.other = PropertyValue(42);
  const ODKeywordTree tree = {people, ODKeywordNode::plain("Loose"), number, places};
  store().keywords() = tree;
  store().storeToDefaults();
  // Emptied so that the comparison below can succeed only if the load brings the tree back from
  // the defaults.
  store().keywords().clear();
  store().loadFromDefaults();
  EXPECT_EQ(store().keywords(), tree);
  EXPECT_FALSE(store().keywords()[0].isExpanded());
  EXPECT_TRUE(ODKeywordNode::group("x").isExpanded());
  // Names once each; the number adds nothing.
  EXPECT_EQ(store().plainKeywordsSet(), (std::set<std::string>{"Anna", "Bob", "Loose", "People", "Places"}));
  // Renaming one "Anna" keeps the name while the other remains.
  store().keywords()[0].subkeys[0].name = "Annie";
  // The rename went straight into the tree through the reference, so the set is rebuilt by an
  // explicit call.
  store().recalculatePlainKeywordsSet();
  EXPECT_TRUE(store().plainKeywordsSet().count("Anna"));
  EXPECT_TRUE(store().plainKeywordsSet().count("Annie"));
}

TEST_F(KeywordStore, DefaultEntriesAreGroupedWhileTheirCategoryRuns) {
  // Entries without a colon or with an empty side are skipped and do not end a run, so "A:two"
  // still joins "A:one"; "B:x" ends it, and "A:three" opens a second group A.
  const ODKeywordTree tree = ODKeywords::keywordsFromEntries({"A:one", "nocolon", ":lead", "trail:", "A:two", "B:x", "A:three"});
  ASSERT_EQ(tree.size(), 3u);
  EXPECT_EQ(tree[0].name, "A");
  ASSERT_EQ(tree[0].subkeys.size(), 2u);
  EXPECT_EQ(tree[0].subkeys[1].name, "two");
  EXPECT_EQ(tree[1].name, "B");
  EXPECT_EQ(tree[2].name, "A");
}

TEST_F(KeywordStore, AChangeIsStoredTwoSecondsAfterTheLastOne) {
  store().loadFromDefaults();
  // With the key gone, its presence further down shows whether a store has taken place.
  defaults().removeObjectForKey("ODKeywords");
  const auto t0 = ODKeywords::Clock::time_point{} + std::chrono::hours(1);
  store().keywords().push_back(ODKeywordNode::plain("Fresh"));
  store().noteChanged(t0);
  EXPECT_TRUE(store().plainKeywordsSet().count("Fresh"));
  store().noteChanged(t0 + std::chrono::milliseconds(1500));
  // The change at 1500 ms moved the due time from 2000 to 3500 ms, so 3000 is still too early and
  // 3500 is exactly on time.
  EXPECT_FALSE(store().storeIfDue(t0 + std::chrono::milliseconds(3000)));
  EXPECT_FALSE(defaults().dataForKey("ODKeywords"));
  EXPECT_TRUE(store().storeIfDue(t0 + std::chrono::milliseconds(3500)));
  EXPECT_TRUE(defaults().dataForKey("ODKeywords"));
  EXPECT_FALSE(store().hasPendingStore());
  EXPECT_FALSE(store().storeIfDue(t0 + std::chrono::hours(1)));
}

TEST_F(KeywordStore, TheOlderBlockIsReadOnceMigrated) {
  ODKeywords& keywords = store();  // installs the reload hook
  // An empty tree beforehand means that the single group found below came in through the hook,
  // with no load call made here.
  keywords.keywords().clear();
  const std::vector<std::uint8_t> older = {0, 0, 0, 1, 5, 'T', 'i', 'e', 'r', 'e', 0, 0, 0, 1, 4, 'H', 'u', 'n', 'd',
                                           0, 0, 0, 0, 0, 0, 0, 2};
  migrateKeywordList(older.data(), older.size());
  ASSERT_EQ(keywords.keywords().size(), 1u);
  EXPECT_EQ(keywords.keywords()[0].name, "Tiere");
  EXPECT_TRUE(keywords.plainKeywordsSet().count("Hund"));
}

}  // namespace
}  // namespace od
