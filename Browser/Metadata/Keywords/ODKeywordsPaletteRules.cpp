/*
 * Implements the palette's decisions as functions on plain data: counting keywords over texts,
 * gathering ticks into one batch, and editing the catalogue tree. Tree positions are paths of
 * indexes, one per level, so a path of length n names a node on level n - 1 and the empty path
 * stands for the top level. Moving a node resolves its path, takes the node out, corrects the
 * target for the gap and hands the node to fitKeywordNode, which enforces the depth limit. Paths
 * and node pointers hold only until the lists they run through are edited.
 */
#include "Browser/Metadata/Keywords/ODKeywordsPaletteRules.h"
#include "Browser/Metadata/Keywords/ODKeywordsSearchController.h"

#include <algorithm>
#include <cctype>

namespace od {

namespace {

// Trims the half-open range from..to; a range of nothing but white space gives an empty string.
// The casts matter because isspace is undefined for negative char values.
std::string trimmedKeyword(const std::string& text, std::size_t from, std::size_t to) {
  while (from < to && std::isspace(static_cast<unsigned char>(text[from]))) ++from;
  while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1]))) --to;
  return text.substr(from, to - from);
}

// Compares byte by byte, so the order does not follow the alphabet of any language.
bool lessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

// A group on this level has a path of eight indexes; its children, on level 8, must be plain.
constexpr std::size_t kDeepestGroupLevel = 7;

}  // namespace

std::map<std::string, long> countKeywordTexts(const std::vector<std::string>& texts) {
  std::map<std::string, long> counts;
  for (const std::string& text : texts) {
    std::size_t end = text.size();
    // The last semicolon closes a keyword and does not begin an empty one. "Sea; sun;" gives "Sea"
    // and "sun", and a text of just ";" gives nothing.
    if (end > 0 && text[end - 1] == ';') --end;
    if (end == 0) continue;
    std::size_t start = 0;
    while (start <= end) {
      std::size_t stop = text.find(';', start);
      if (stop == std::string::npos || stop > end) stop = end;
      ++counts[trimmedKeyword(text, start, stop)];
      start = stop + 1;
    }
  }
  return counts;
}

// With three files selected, counts of 0, 2 and 3 give 0, -1 and 1.
int keywordCheckboxState(long selectedCount, long keywordCount) {
  if (keywordCount <= 0) return 0;
  return keywordCount < selectedCount ? -1 : 1;
}

// The look-up is case-sensitive though the sort is not: with "Sea" in the catalogue, "sea" is
// still listed. The stable sort keeps names that differ only in case in the map's byte order.
std::vector<std::string> otherUsedKeywords(const std::map<std::string, long>& counts, const std::set<std::string>& known) {
  std::vector<std::string> others;
  for (const auto& [keyword, count] : counts)
    if (!known.count(keyword)) others.push_back(keyword);
  std::stable_sort(others.begin(), others.end(), lessIgnoringCase);
  return others;
}

// A later tick on the same keyword replaces the earlier one. The paths apply to the whole batch,
// so a caller must take the pending changes with force before recording for another selection, or
// they would go to the new files.
void ODKeywordChanges::record(const std::string& keyword, bool on, const std::vector<std::string>& paths,
                              Clock::time_point now) {
  changes_[keyword] = on;
  paths_ = paths;
  due_ = now + kWriteDelay;
}

// Force skips the wait only; with nothing recorded the answer is still none.
std::optional<ODKeywordChanges::Batch> ODKeywordChanges::take(Clock::time_point now, bool force) {
  if (!due_ || (!force && now < *due_)) return std::nullopt;
  Batch batch;
  for (const auto& [keyword, on] : changes_) (on ? batch.added : batch.removed).push_back(keyword);
  batch.paths = std::move(paths_);
  changes_.clear();
  paths_.clear();
  due_.reset();
  return batch;
}

// An empty path also gives null, so callers must treat the top level separately. The pointer is
// valid only until a list on the way to it changes.
ODKeywordNode* keywordNodeAt(ODKeywordTree& tree, const std::vector<std::size_t>& path) {
  ODKeywordTree* level = &tree;
  ODKeywordNode* node = nullptr;
  for (std::size_t index : path) {
    if (index >= level->size()) return nullptr;
    node = &(*level)[index];
    level = &node->subkeys;
  }
  return node;
}

// An expanded group takes the new node as its last child; a collapsed group or a plain keyword
// gets a sibling of its own kind right after it. A path that no longer leads to a node counts as
// no selection and appends a group at the top.
std::vector<std::size_t> addKeywordAt(ODKeywordTree& tree, const std::vector<std::size_t>& selected,
                                      const std::string& placeholder) {
  ODKeywordNode* node = selected.empty() ? nullptr : keywordNodeAt(tree, selected);
  if (!node) {
    tree.push_back(ODKeywordNode::group(placeholder));
    return {tree.size() - 1};
  }
  std::vector<std::size_t> parentPath(selected.begin(), selected.end() - 1);
  // The parent exists, because the longer path through it has just been found.
  ODKeywordTree& siblings = parentPath.empty() ? tree : keywordNodeAt(tree, parentPath)->subkeys;
  const std::size_t level = selected.size() - 1;
  if (node->isGroup() && node->isExpanded()) {
    // With a level-7 group selected the child lands on level 8 and so is plain.
    node->subkeys.push_back(level >= kDeepestGroupLevel ? ODKeywordNode::plain(placeholder)
                                                        : ODKeywordNode::group(placeholder));
    std::vector<std::size_t> path = selected;
    path.push_back(node->subkeys.size() - 1);
    return path;
  }
  const std::size_t at = selected.back() + 1;
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at),
                  node->isGroup() ? ODKeywordNode::group(placeholder) : ODKeywordNode::plain(placeholder));
  parentPath.push_back(at);
  return parentPath;
}

bool removeKeywordAt(ODKeywordTree& tree, const std::vector<std::size_t>& path) {
  if (path.empty() || !keywordNodeAt(tree, path)) return false;
  std::vector<std::size_t> parentPath(path.begin(), path.end() - 1);
  ODKeywordTree& siblings = parentPath.empty() ? tree : keywordNodeAt(tree, parentPath)->subkeys;
  siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(path.back()));
  return true;
}

// Elements of another kind compare as empty names and so come before named ones, keeping their
// order among themselves.
void sortKeywordTree(ODKeywordTree& tree) {
  std::stable_sort(tree.begin(), tree.end(), [](const ODKeywordNode& a, const ODKeywordNode& b) {
    return lessIgnoringCase(a.kind == ODKeywordNode::Kind::other ? std::string() : a.name,
                            b.kind == ODKeywordNode::Kind::other ? std::string() : b.name);
  });
  for (ODKeywordNode& node : tree) sortKeywordTree(node.subkeys);
}

namespace {

// Groups found depth levels below node (1: its children) at the flattening depth become
// plain keywords appended to their parent's list; shallower groups are walked further.
void flattenGroupsAtDepth(ODKeywordNode& node, std::size_t depth, std::size_t flatten) {
  // Indexes are collected in rising order and the list is changed only after the loop, which holds
  // references into it.
  std::vector<std::size_t> replaced;
  for (std::size_t i = 0; i < node.subkeys.size(); ++i) {
    ODKeywordNode& child = node.subkeys[i];
    if (!child.isGroup()) continue;
    if (depth == flatten)
      replaced.push_back(i);
    else
      flattenGroupsAtDepth(child, depth + 1, flatten);
  }
  std::vector<std::string> names;
  for (std::size_t i : replaced) {
    std::vector<std::string> own = flattenedKeywords(node.subkeys[i]);
    names.insert(names.end(), own.begin(), own.end());
  }
  // Erasing from the back keeps the remaining indexes right. The names then follow the children
  // that stayed: p, G with child h, q becomes p, q, G, h.
  for (auto it = replaced.rbegin(); it != replaced.rend(); ++it)
    node.subkeys.erase(node.subkeys.begin() + static_cast<std::ptrdiff_t>(*it));
  for (const std::string& name : names) node.subkeys.push_back(ODKeywordNode::plain(name));
}

}  // namespace

bool fitKeywordNode(ODKeywordTree& tree, ODKeywordNode node, const std::vector<std::size_t>& parent, std::size_t index) {
  ODKeywordNode* group = parent.empty() ? nullptr : keywordNodeAt(tree, parent);
  if (!parent.empty() && (!group || !group->isGroup())) return false;
  ODKeywordTree& list = group ? group->subkeys : tree;
  // Clamped, so an index past the end appends.
  index = std::min(index, list.size());
  const auto at = list.begin() + static_cast<std::ptrdiff_t>(index);
  // The level of the list's parent group: -1 for the top level.
  const long level = long(parent.size()) - 1;
  if (node.kind == ODKeywordNode::Kind::plain) {
    list.insert(at, level <= long(kDeepestGroupLevel) - 1 ? ODKeywordNode::group(node.name) : node);
    return true;
  }
  if (!node.isGroup()) {
    list.insert(at, std::move(node));
    return true;
  }
  // One group can become several entries here: G with H with h is inserted as G, H, h.
  if (level >= long(kDeepestGroupLevel)) {
    std::vector<ODKeywordNode> plain;
    for (const std::string& name : flattenedKeywords(node)) plain.push_back(ODKeywordNode::plain(name));
    list.insert(at, plain.begin(), plain.end());
    return true;
  }
  // The node lands on level + 1, so its descendants at depth 7 - level would land on level 8.
  // Under a level-5 group that is depth 2: children stay groups on level 7 and grandchildren that
  // are groups are flattened.
  flattenGroupsAtDepth(node, 1, std::size_t(long(kDeepestGroupLevel) - level));
  list.insert(at, std::move(node));
  return true;
}

// Every refusal comes before the node is taken out, so a false answer leaves the tree as it was.
bool moveKeywordAt(ODKeywordTree& tree, const std::vector<std::size_t>& from, const std::vector<std::size_t>& parent,
                   std::size_t index) {
  const ODKeywordNode* dragged = from.empty() ? nullptr : keywordNodeAt(tree, from);
  if (!dragged) return false;
  // Onto itself or into itself: refused.
  if (parent.size() >= from.size() && std::equal(from.begin(), from.end(), parent.begin())) return false;
  if (!parent.empty()) {
    const ODKeywordNode* group = keywordNodeAt(tree, parent);
    if (!group || !group->isGroup()) return false;
  }
  // A copy, since the pointer no longer refers to this node after the removal.
  ODKeywordNode node = *dragged;
  const std::vector<std::size_t> fromParent(from.begin(), from.end() - 1);
  std::vector<std::size_t> target = parent;
  // In x, y, z, moving x to index 3 becomes index 2 once x is out, giving y, z, x.
  if (fromParent == parent && index > from.back()) --index;
  // Taking the node out moves the later siblings on the way to the target up by one.
  if (target.size() > fromParent.size() && std::equal(fromParent.begin(), fromParent.end(), target.begin()) &&
      target[fromParent.size()] > from.back())
    --target[fromParent.size()];
  removeKeywordAt(tree, from);
  return fitKeywordNode(tree, std::move(node), target, index);
}

}  // namespace od
