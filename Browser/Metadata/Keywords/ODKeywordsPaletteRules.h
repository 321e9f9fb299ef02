// The keywords palette's rules without a toolkit: the count of the selection's
// keywords, the checkbox states, the Others list, the pending changes written shortly
// after the last tick, and the catalogue edits (add by level, sort).
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Browser/Metadata/Keywords/ODKeywords.h"

namespace od {

/// Counts of keywords over files, each file's text a list in which every keyword is
/// followed by a semicolon; pieces are trimmed of white space.
std::map<std::string, long> countKeywordTexts(const std::vector<std::string>& texts);
/// 0 off when no selected item carries the keyword, -1 mixed when some do, 1 on when all do.
int keywordCheckboxState(long selectedCount, long keywordCount);
/// The counted keywords the catalogue lacks, sorted case-insensitively.
std::vector<std::string> otherUsedKeywords(const std::map<std::string, long>& counts, const std::set<std::string>& known);

/// Keyword changes not yet written: on adds the keyword to every selected file, off
/// removes it. A burst of ticks is written once, kWriteDelay after the last one: long
/// enough to gather a few quick ticks into one write, short enough that a tick is in the
/// file within a second (a program killed in between loses no more than that).
class ODKeywordChanges {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kWriteDelay{400};
  struct Batch {
    std::vector<std::string> added;
    std::vector<std::string> removed;
    std::vector<std::string> paths;
  };

  /// Records a change for the files at paths (the selection of the last change wins).
  void record(const std::string& keyword, bool on, const std::vector<std::string>& paths, Clock::time_point now);
  bool pending() const { return due_.has_value(); }
  std::optional<Clock::time_point> dueTime() const { return due_; }
  /// The changes when they are due (or at once when force is set), emptied; none otherwise.
  std::optional<Batch> take(Clock::time_point now, bool force = false);

 private:
  std::map<std::string, bool> changes_;
  std::vector<std::string> paths_;
  std::optional<Clock::time_point> due_;
};

/// Where a new keyword goes, by the selected row: the path of indexes from the top of
/// the tree (empty: no row). Answers the path of the new node; the node's name is
/// placeholder. Groups stay on levels 0 to 7, plain keywords on level 8.
std::vector<std::size_t> addKeywordAt(ODKeywordTree& tree, const std::vector<std::size_t>& selected,
                                      const std::string& placeholder);
/// The node at a path; null when the path leaves the tree.
ODKeywordNode* keywordNodeAt(ODKeywordTree& tree, const std::vector<std::size_t>& path);
/// Removes the node at path; false when there is none.
bool removeKeywordAt(ODKeywordTree& tree, const std::vector<std::size_t>& path);
/// Puts a node into the list of the group at parent (empty: the top level) at the
/// index, fitted so that groups stay on levels 0 to 7 and plain keywords on level 8: a
/// plain keyword above level 8 becomes a childless group; a group on level 8 becomes its
/// names, in pre-order, as plain keywords; deeper groups of a group are flattened into
/// their parents. Answers false when the parent is no group of the tree.
bool fitKeywordNode(ODKeywordTree& tree, ODKeywordNode node, const std::vector<std::size_t>& parent, std::size_t index);
/// Moves the node at from into the list of the group at parent at the index (an index
/// in the node's own list counts before the node is taken out), fitted as above.
/// Refused (false) when the target is the node or lies inside it.
bool moveKeywordAt(ODKeywordTree& tree, const std::vector<std::size_t>& from, const std::vector<std::size_t>& parent,
                   std::size_t index);
/// Sorts every level by keyword, case-insensitively.
void sortKeywordTree(ODKeywordTree& tree);

}  // namespace od
