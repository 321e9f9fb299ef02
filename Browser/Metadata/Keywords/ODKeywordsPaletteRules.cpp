#include "Browser/Metadata/Keywords/ODKeywordsPaletteRules.h"

#include <algorithm>
#include <cctype>

namespace od {

namespace {

std::string trimmedKeyword(const std::string& text, std::size_t from, std::size_t to) {
  while (from < to && std::isspace(static_cast<unsigned char>(text[from]))) ++from;
  while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1]))) --to;
  return text.substr(from, to - from);
}

bool lessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

constexpr std::size_t kDeepestGroupLevel = 7;

}  // namespace

std::map<std::string, long> countKeywordTexts(const std::vector<std::string>& texts) {
  std::map<std::string, long> counts;
  for (const std::string& text : texts) {
    std::size_t end = text.size();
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

int keywordCheckboxState(long selectedCount, long keywordCount) {
  if (keywordCount <= 0) return 0;
  return keywordCount < selectedCount ? -1 : 1;
}

std::vector<std::string> otherUsedKeywords(const std::map<std::string, long>& counts, const std::set<std::string>& known) {
  std::vector<std::string> others;
  for (const auto& [keyword, count] : counts)
    if (!known.count(keyword)) others.push_back(keyword);
  std::stable_sort(others.begin(), others.end(), lessIgnoringCase);
  return others;
}

void ODKeywordChanges::record(const std::string& keyword, bool on, const std::vector<std::string>& paths,
                              Clock::time_point now) {
  changes_[keyword] = on;
  paths_ = paths;
  due_ = now + kWriteDelay;
}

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

std::vector<std::size_t> addKeywordAt(ODKeywordTree& tree, const std::vector<std::size_t>& selected,
                                      const std::string& placeholder) {
  ODKeywordNode* node = selected.empty() ? nullptr : keywordNodeAt(tree, selected);
  if (!node) {
    tree.push_back(ODKeywordNode::group(placeholder));
    return {tree.size() - 1};
  }
  std::vector<std::size_t> parentPath(selected.begin(), selected.end() - 1);
  ODKeywordTree& siblings = parentPath.empty() ? tree : keywordNodeAt(tree, parentPath)->subkeys;
  const std::size_t level = selected.size() - 1;
  if (node->isGroup() && node->isExpanded()) {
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

void sortKeywordTree(ODKeywordTree& tree) {
  std::stable_sort(tree.begin(), tree.end(), [](const ODKeywordNode& a, const ODKeywordNode& b) {
    return lessIgnoringCase(a.kind == ODKeywordNode::Kind::other ? std::string() : a.name,
                            b.kind == ODKeywordNode::Kind::other ? std::string() : b.name);
  });
  for (ODKeywordNode& node : tree) sortKeywordTree(node.subkeys);
}

}  // namespace od
