/*
 * Holds the keyword tree in memory, converts it to and from property values and archives it in the
 * user defaults. Loading turns the stored array into nodes, or builds the tree from the numbered
 * templates when that yields nothing, and then rebuilds the flat name set. Callers edit the tree
 * in place and report it through noteChanged, which only sets a due time; the delayed store
 * happens when a later storeIfDue call finds that time reached. The name set is derived from the
 * tree and is stale after an edit until it is rebuilt.
 */
#include "Browser/Metadata/Keywords/ODKeywords.h"

#include <utility>

#include "Backend/Shared/Preferences/ParameterRecPreferences.h"
#include "Backend/Utils/StringLists/StringLists.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace {

constexpr const char* kKeywordsDefaultsKey = "ODKeywords";

// Recurses through "subkeys". If that value is no array the group stays childless, and an
// "expanded" value that is neither boolean nor integer leaves the state unset, which reads as
// expanded.
ODKeywordNode nodeFromValue(const PropertyValue& value) {
  if (const std::string* text = value.asString()) return ODKeywordNode::plain(*text);
  if (const ODOrderedDictionary* dict = value.asDictionary()) {
    const PropertyValue* name = dict->objectForKey("name");
    if (name && name->asString()) {
      ODKeywordNode node = ODKeywordNode::group(*name->asString());
      if (const PropertyValue* subkeys = dict->objectForKey("subkeys"); subkeys && subkeys->asArray())
        for (const PropertyValue& child : *subkeys->asArray()) node.subkeys.push_back(nodeFromValue(child));
      if (const PropertyValue* expanded = dict->objectForKey("expanded")) {
        if (const bool* b = expanded->asBool()) node.expanded = *b;
        else if (const std::int64_t* i = expanded->asInteger()) node.expanded = *i != 0;
      }
      return node;
    }
  }
  // The whole value is kept, so the next store writes back an element this code does not
  // understand.
  ODKeywordNode other;
  other.kind = ODKeywordNode::Kind::other;
  other.other = value;
  return other;
}

// The inverse of nodeFromValue: a key changed in one must change in the other, or stored trees no
// longer load.
PropertyValue valueFromNode(const ODKeywordNode& node) {
  switch (node.kind) {
    case ODKeywordNode::Kind::plain:
      return PropertyValue(node.name);
    case ODKeywordNode::Kind::other:
      return node.other;
    case ODKeywordNode::Kind::group:
      break;
  }
  auto dict = ODOrderedDictionary::dictionary();
  dict->setObject(PropertyValue(node.name), "name");
  PropertyValue::Array subkeys;
  subkeys.reserve(node.subkeys.size());
  for (const ODKeywordNode& child : node.subkeys) subkeys.push_back(valueFromNode(child));
  dict->setObject(PropertyValue(std::move(subkeys)), "subkeys");
  // An unset state is left out, so it is still unset after a round trip.
  if (node.expanded) dict->setObject(PropertyValue(*node.expanded), "expanded");
  return PropertyValue(dict);
}

}  // namespace

ODKeywordNode ODKeywordNode::group(std::string name, std::vector<ODKeywordNode> subkeys) {
  ODKeywordNode node;
  node.kind = Kind::group;
  node.name = std::move(name);
  node.subkeys = std::move(subkeys);
  return node;
}

ODKeywordNode ODKeywordNode::plain(std::string name) {
  ODKeywordNode node;
  node.name = std::move(name);
  return node;
}

PropertyValue propertyValueFromKeywordTree(const ODKeywordTree& tree) {
  PropertyValue::Array array;
  array.reserve(tree.size());
  for (const ODKeywordNode& node : tree) array.push_back(valueFromNode(node));
  return PropertyValue(std::move(array));
}

std::optional<ODKeywordTree> keywordTreeFromPropertyValue(const PropertyValue& value) {
  const PropertyValue::Array* array = value.asArray();
  if (!array) return std::nullopt;
  ODKeywordTree tree;
  tree.reserve(array->size());
  for (const PropertyValue& element : *array) tree.push_back(nodeFromValue(element));
  return tree;
}

ODKeywords::ODKeywords() {
  // The core's one-time conversion of the older keyword block stores the new form and
  // then asks the catalogue to read it.
  setKeywordStoreReloadHandler([this] { loadFromDefaults(); });
}

// The instance is never destroyed, so the pointer captured by the reload handler in the
// constructor stays valid.
ODKeywords& ODKeywords::sharedInstance() {
  static ODKeywords* instance = new ODKeywords();  // kept for the life of the process
  return *instance;
}

void ODKeywords::loadFromDefaults() {
  // Emptied first, so that a failure at any step below is caught by the emptiness check and does
  // not leave the old tree in place.
  keywords_.clear();
  if (const auto data = UserDefaults::standardUserDefaults().dataForKey(kKeywordsDefaultsKey)) {
    if (const auto value = KeyedUnarchiver::unarchiveValueWithData(*data))
      if (auto tree = keywordTreeFromPropertyValue(*value)) keywords_ = std::move(*tree);
  }
  if (keywords_.empty()) keywords_ = keywordsFromResource();
  recalculatePlainKeywordsSet();
}

void ODKeywords::storeToDefaults() {
  // A direct store also cancels the pending one, so storeIfDue does not write the same tree again.
  storeDue_.reset();
  const std::vector<std::uint8_t> data = KeyedArchiver::archivedDataWithRootValue(propertyValueFromKeywordTree(keywords_));
  if (!data.empty()) UserDefaults::standardUserDefaults().setObject(PropertyValue(data), kKeywordsDefaultsKey);
}

void ODKeywords::recalculatePlainKeywordsSet() {
  plainKeywordsSet_.clear();
  addAllKeywords(keywords_, plainKeywordsSet_);
}

// Adds to the set without clearing it; a name found at several places in the tree ends up in it
// once.
void ODKeywords::addAllKeywords(const ODKeywordTree& nodes, std::set<std::string>& set) {
  for (const ODKeywordNode& node : nodes) {
    if (node.kind == ODKeywordNode::Kind::other) continue;
    set.insert(node.name);
    addAllKeywords(node.subkeys, set);
  }
}

// Only neighbouring entries share a group: "a:x", "a:y", "b:z", "a:w" give a with x and y, b with
// z, and a second a with w. The first colon splits, so "a:b:c" is keyword "b:c" in category "a".
ODKeywordTree ODKeywords::keywordsFromEntries(const std::vector<std::string>& entries) {
  ODKeywordTree result;
  std::string category;
  ODKeywordNode* current = nullptr;
  for (const std::string& entry : entries) {
    const std::size_t colon = entry.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= entry.size()) continue;
    std::string name = entry.substr(0, colon);
    if (!current || name != category) {
      category = name;
      result.push_back(ODKeywordNode::group(std::move(name)));
      // Appending can relocate the groups, so the pointer is taken again after each new one.
      current = &result.back();
    }
    current->subkeys.push_back(ODKeywordNode::group(entry.substr(colon + 1)));
  }
  return result;
}

// Templates are numbered from 1 without gaps; the first missing or empty one ends the list.
ODKeywordTree ODKeywords::keywordsFromResource() {
  std::vector<std::string> entries;
  for (SInt32 index = 1;; ++index) {
    const std::optional<std::string> entry = getKeywordTemplate(index);
    if (!entry || entry->empty()) break;
    entries.push_back(*entry);
  }
  return keywordsFromEntries(entries);
}

// Each call moves the due time: changes at 0 ms and 1500 ms lead to one store at 3500 ms.
void ODKeywords::noteChanged(Clock::time_point now) {
  recalculatePlainKeywordsSet();
  storeDue_ = now + kStoreDelay;
}

bool ODKeywords::storeIfDue(Clock::time_point now) {
  if (!storeDue_ || now < *storeDue_) return false;
  storeToDefaults();
  return true;
}

}  // namespace od
