#include "Browser/Metadata/Keywords/ODKeywordsPaletteRules.h"

#include <gtest/gtest.h>

namespace od {
namespace {

TEST(KeywordsPaletteRules, CountsStatesAndOthers) {
  const auto counts = countKeywordTexts({"Sea; sun;", "sun;Beach;", "", " Sea ;", "only"});
  EXPECT_EQ(counts, (std::map<std::string, long>{{"Sea", 2}, {"sun", 2}, {"Beach", 1}, {"only", 1}}));
  EXPECT_EQ(otherUsedKeywords(counts, {"Sea"}), (std::vector<std::string>{"Beach", "only", "sun"}));
  const struct {
    long n, k;
    int state;
  } states[] = {{3, 0, 0}, {3, 1, -1}, {3, 2, -1}, {3, 3, 1}, {1, 1, 1}, {0, 0, 0}};
  for (const auto& s : states) EXPECT_EQ(keywordCheckboxState(s.n, s.k), s.state) << s.n << "/" << s.k;
}

TEST(KeywordsPaletteRules, ABurstOfTicksIsWrittenOnceForTheLastSelection) {
  using namespace std::chrono_literals;
  ODKeywordChanges changes;
  const auto t0 = ODKeywordChanges::Clock::time_point{} + 1h;
  changes.record("Summer", true, {"a.jpg"}, t0);
  changes.record("Winter", false, {"a.jpg", "b.jpg"}, t0 + 2s);
  changes.record("Summer", true, {"a.jpg", "b.jpg"}, t0 + 2500ms);
  EXPECT_FALSE(changes.take(t0 + 5s));
  const auto batch = changes.take(t0 + 5500ms);
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->added, std::vector<std::string>{"Summer"});
  EXPECT_EQ(batch->removed, std::vector<std::string>{"Winter"});
  EXPECT_EQ(batch->paths, (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_FALSE(changes.pending());
  EXPECT_FALSE(changes.take(t0 + 1h, true));
  // A new selection or the quit writes at once.
  changes.record("Party", true, {"c.jpg"}, t0);
  EXPECT_TRUE(changes.take(t0, true));
}

TEST(KeywordsPaletteRules, AddingFollowsTheSelectedRowAndItsLevel) {
  ODKeywordNode collapsed = ODKeywordNode::group("Closed");
  collapsed.expanded = false;
  ODKeywordTree tree = {ODKeywordNode::group("Open", {ODKeywordNode::plain("leaf")}), collapsed};
  EXPECT_EQ(addKeywordAt(tree, {}, "<Keyword>"), (std::vector<std::size_t>{2}));
  EXPECT_TRUE(tree[2].isGroup());
  EXPECT_EQ(addKeywordAt(tree, {0}, "<Keyword>"), (std::vector<std::size_t>{0, 1}));
  EXPECT_TRUE(tree[0].subkeys[1].isGroup());
  EXPECT_EQ(addKeywordAt(tree, {1}, "<Keyword>"), (std::vector<std::size_t>{2}));  // after the collapsed group
  EXPECT_TRUE(tree[2].isGroup() && tree[2].name == "<Keyword>" && tree[1].name == "Closed");
  EXPECT_EQ(addKeywordAt(tree, {0, 0}, "<Keyword>"), (std::vector<std::size_t>{0, 1}));
  EXPECT_FALSE(tree[0].subkeys[1].isGroup());

  // Seven levels of groups deep, a child is a plain keyword.
  ODKeywordTree deep = {ODKeywordNode::group("L0")};
  std::vector<std::size_t> path = {0};
  for (int level = 1; level <= 7; ++level) path = addKeywordAt(deep, path, "L" + std::to_string(level));
  EXPECT_TRUE(keywordNodeAt(deep, path)->isGroup());
  const auto leaf = addKeywordAt(deep, path, "leaf");
  EXPECT_EQ(leaf.size(), 9u);
  EXPECT_FALSE(keywordNodeAt(deep, leaf)->isGroup());

  EXPECT_TRUE(removeKeywordAt(tree, {0, 1}));
  EXPECT_FALSE(removeKeywordAt(tree, {9}));
  ODKeywordTree unsorted = {ODKeywordNode::plain("beta"), ODKeywordNode::group("Alpha", {ODKeywordNode::plain("z"), ODKeywordNode::plain("Y")})};
  sortKeywordTree(unsorted);
  EXPECT_EQ(unsorted[0].name, "Alpha");
  EXPECT_EQ(unsorted[0].subkeys[0].name, "Y");
}

}  // namespace
}  // namespace od
