#include "Browser/Metadata/Keywords/ODKeywordsPaletteRules.h"

#include <gtest/gtest.h>

#include <algorithm>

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
  // Each tick comes before the write of the one before it is due.
  const auto delay = std::chrono::duration_cast<ODKeywordChanges::Clock::duration>(ODKeywordChanges::kWriteDelay);
  const auto last = t0 + delay / 2 + delay / 4;
  changes.record("Summer", true, {"a.jpg"}, t0);
  changes.record("Winter", false, {"a.jpg", "b.jpg"}, t0 + delay / 2);
  changes.record("Summer", true, {"a.jpg", "b.jpg"}, last);
  EXPECT_FALSE(changes.take(last + delay - 1ms));
  const auto batch = changes.take(last + delay);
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

// A chain of groups nested depth deep under a group named name: name > name1 > name2 ...
ODKeywordNode chain(const std::string& name, int depth) {
  ODKeywordNode node = ODKeywordNode::plain(name + std::to_string(depth));
  for (int d = depth - 1; d >= 0; --d) node = ODKeywordNode::group(d == 0 ? name : name + std::to_string(d), {node});
  return node;
}

// The tree's names by level, "name@level", in pre-order; groups marked with a "+".
void levels(const ODKeywordTree& tree, int level, std::vector<std::string>& out) {
  for (const ODKeywordNode& n : tree) {
    out.push_back(n.name + (n.isGroup() ? "+" : "") + "@" + std::to_string(level));
    levels(n.subkeys, level + 1, out);
  }
}
std::vector<std::string> levels(const ODKeywordTree& tree) {
  std::vector<std::string> out;
  levels(tree, 0, out);
  return out;
}

TEST(KeywordsPaletteRules, DropsFitGroupsOnLevelsZeroToSevenAndRefuseSelfDrops) {
  // A level-7 group (a chain of eight groups) to drop into.
  ODKeywordTree tree = {chain("L", 8), ODKeywordNode::plain("Loose"),
                        ODKeywordNode::group("G", {ODKeywordNode::group("H", {ODKeywordNode::plain("h")})})};
  const std::vector<std::size_t> level7 = {0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(keywordNodeAt(tree, level7) && keywordNodeAt(tree, level7)->isGroup());
  // A group dropped under the level-7 group becomes its names in pre-order, plain.
  ASSERT_TRUE(moveKeywordAt(tree, {2}, level7, 0));
  std::vector<std::size_t> firstPlain = level7;
  firstPlain.push_back(0);
  EXPECT_EQ(keywordNodeAt(tree, firstPlain)->name, "G");
  EXPECT_FALSE(keywordNodeAt(tree, firstPlain)->isGroup());
  EXPECT_EQ(keywordNodeAt(tree, level7)->subkeys.size(), 4u);  // G, H, h, then L8 of its own
  EXPECT_EQ(keywordNodeAt(tree, level7)->subkeys[2].name, "h");
  // A plain keyword dropped at the top level becomes a childless group.
  ASSERT_TRUE(moveKeywordAt(tree, {1}, {}, 0));
  EXPECT_TRUE(tree[0].isGroup() && tree[0].name == "Loose" && tree[0].subkeys.empty());
  // A group of depth 4 under a level-5 group: its groups that would reach level 8 are
  // flattened into their parents.
  ODKeywordTree deep = {chain("A", 6), chain("B", 4)};
  ASSERT_TRUE(moveKeywordAt(deep, {1}, {0, 0, 0, 0, 0, 0}, 0));
  const std::vector<std::string> all = levels(deep);
  for (const std::string& entry : all) {
    const int level = std::stoi(entry.substr(entry.find('@') + 1));
    const bool group = entry.find('+') != std::string::npos;
    EXPECT_LE(level, 8) << entry;
    if (level == 8) {
      EXPECT_FALSE(group) << entry;
    }
  }
  EXPECT_NE(std::find(all.begin(), all.end(), "B1+@7"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "B2@8"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "B3@8"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "B4@8"), all.end());
  // Onto itself or into itself: refused, the tree unchanged.
  const ODKeywordTree before = deep;
  EXPECT_FALSE(moveKeywordAt(deep, {0}, {0}, 0));
  EXPECT_FALSE(moveKeywordAt(deep, {0}, {0, 0, 0}, 0));
  EXPECT_EQ(deep, before);
  // Within one list, an index past the node's own place counts before it is taken out.
  ODKeywordTree flat = {ODKeywordNode::group("x"), ODKeywordNode::group("y"), ODKeywordNode::group("z")};
  ASSERT_TRUE(moveKeywordAt(flat, {0}, {}, 3));
  EXPECT_EQ(levels(flat), (std::vector<std::string>{"y+@0", "z+@0", "x+@0"}));
  // A move into a later sibling's list finds that sibling where it is after the take-out.
  ASSERT_TRUE(moveKeywordAt(flat, {0}, {1}, 0));
  EXPECT_EQ(levels(flat), (std::vector<std::string>{"z+@0", "y+@1", "x+@0"}));
}

}  // namespace
}  // namespace od
