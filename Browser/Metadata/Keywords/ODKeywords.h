// The application's keyword catalogue: a tree of keyword groups and plain keywords that
// the user arranges in the keywords palette and assigns from there to files. It is
// independent of the keywords files carry. One instance lives for the whole process; it
// is loaded from the user default "ODKeywords" at launch and stored back at quit, and
// also shortly after each change so that an abnormal end loses little.
#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Foundation/PropertyValue.h"

namespace od {

/// One node of the catalogue: a group (a keyword with children, possibly none) or a
/// plain keyword. An element of any other kind read from a stored tree is kept as it
/// came (`other`) and ignored wherever names are collected.
struct ODKeywordNode {
  enum class Kind { group, plain, other };
  Kind kind = Kind::plain;
  std::string name;
  std::vector<ODKeywordNode> subkeys;
  /// Whether the palette last showed the group expanded; none counts as expanded.
  std::optional<bool> expanded;
  PropertyValue other;

  static ODKeywordNode group(std::string name, std::vector<ODKeywordNode> subkeys = {});
  static ODKeywordNode plain(std::string name);
  bool isGroup() const { return kind == Kind::group; }
  bool isExpanded() const { return expanded.value_or(true); }
  friend bool operator==(const ODKeywordNode&, const ODKeywordNode&) = default;
};
using ODKeywordTree = std::vector<ODKeywordNode>;

/// The stored form of a tree: an array of dictionaries ("name", "subkeys", optional
/// "expanded") and strings.
PropertyValue propertyValueFromKeywordTree(const ODKeywordTree& tree);
/// The tree of a stored array; none when the value is no array. A dictionary without a
/// string "name" counts as an element of another kind.
std::optional<ODKeywordTree> keywordTreeFromPropertyValue(const PropertyValue& value);

class ODKeywords {
 public:
  using Clock = std::chrono::steady_clock;
  /// How long after the last change the catalogue is stored.
  static constexpr std::chrono::milliseconds kStoreDelay{2000};

  static ODKeywords& sharedInstance();
  ODKeywords(const ODKeywords&) = delete;
  ODKeywords& operator=(const ODKeywords&) = delete;

  /// The top-level nodes themselves; after changing them call recalculatePlainKeywordsSet.
  ODKeywordTree& keywords() { return keywords_; }
  /// Every name anywhere in the tree, once.
  const std::set<std::string>& plainKeywordsSet() const { return plainKeywordsSet_; }

  /// Replaces the tree by the stored one; a missing, unreadable or empty stored tree
  /// gives the default list (unreadable data stays stored until the next store).
  void loadFromDefaults();
  /// Writes the tree under "ODKeywords"; an archive that cannot be made leaves the stored
  /// value as it was.
  void storeToDefaults();
  void recalculatePlainKeywordsSet();
  static void addAllKeywords(const ODKeywordTree& nodes, std::set<std::string>& set);
  /// A new tree from the localised default list ("category:keyword" entries).
  static ODKeywordTree keywordsFromResource();
  /// The tree built from entries of the form "category:keyword"; consecutive entries of
  /// one category share a group. Entries without a colon, starting with one or ending
  /// with one are skipped.
  static ODKeywordTree keywordsFromEntries(const std::vector<std::string>& entries);

  /// Notes a change of the tree: the name set is rebuilt and a store is due kStoreDelay
  /// after the last change.
  void noteChanged(Clock::time_point now = Clock::now());
  /// Stores the tree when a noted change is due; answers whether it stored.
  bool storeIfDue(Clock::time_point now = Clock::now());
  bool hasPendingStore() const { return storeDue_.has_value(); }

 private:
  ODKeywords();
  ODKeywordTree keywords_;
  std::set<std::string> plainKeywordsSet_;
  std::optional<Clock::time_point> storeDue_;
};

}  // namespace od
