// ODOrderedDictionary: a dictionary from text keys to PropertyValues that remembers the
// order in which keys were set and gives index access to keys and values. The browser
// and the information views build their ordered property lists with it, and intersect
// the properties of several files, marking the values that differ.
// Not thread-safe: one thread at a time.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Platform/Foundation/PropertyValue.h"

namespace od {

class ODOrderedDictionary {
 public:
  /// The index answered for a key that is not present.
  static constexpr std::size_t notFound = std::numeric_limits<std::size_t>::max();

  static std::shared_ptr<ODOrderedDictionary> dictionary();
  static std::shared_ptr<ODOrderedDictionary> dictionaryWithCapacity(std::size_t capacity);

  ODOrderedDictionary() : ODOrderedDictionary(8) {}
  explicit ODOrderedDictionary(std::size_t capacity);
  ODOrderedDictionary(const ODOrderedDictionary& other);
  ODOrderedDictionary& operator=(const ODOrderedDictionary& other);
  ODOrderedDictionary(ODOrderedDictionary&&) noexcept = default;
  ODOrderedDictionary& operator=(ODOrderedDictionary&&) noexcept = default;
  ~ODOrderedDictionary();

  std::size_t count() const { return orderedKeys_.size(); }

  /// The value for key; null when absent. (A key given as text makes no string.)
  const PropertyValue* objectForKey(std::string_view key) const;
  /// Appends a new key at the end; a key set again leaves its place and moves to the end
  /// with its new value.
  void setObject(PropertyValue value, const std::string& key);
  /// Appends an entry for a key the caller knows is not present (a reader that builds a
  /// dictionary from names it has already told apart), without searching for it first.
  void appendNewObject(PropertyValue value, std::string key);

  /// The key or value at index; null outside the range.
  const std::string* keyAtIndex(std::size_t index) const;
  const PropertyValue* valueAtIndex(std::size_t index) const;
  std::size_t indexOfKey(std::string_view key) const;

  /// Indexes (ascending) and keys (in order) of all entries whose value equals value.
  std::vector<std::size_t> allIndexesOfObject(const PropertyValue& value) const;
  std::vector<std::string> allKeysForObject(const PropertyValue& value) const;

  /// The ordered keys and values themselves (value i belongs to key i).
  const std::vector<std::string>& allKeys() const { return orderedKeys_; }
  const std::vector<PropertyValue>& allValues() const { return orderedValues_; }

  /// Removes the key's entry; nothing when it is absent.
  void removeObjectForKey(const std::string& key);
  void removeObjectsForKeys(const std::vector<std::string>& keys);
  void removeAllObjects();

  /// A line end, then one line "index: key = value" per entry.
  std::string description() const;

  /// The same keys in the same order with every value replaced by value; nested
  /// dictionaries are filled in turn, and one that comes out empty leaves its key out.
  std::shared_ptr<ODOrderedDictionary> recursiveFilledWithValue(const PropertyValue& value) const;

  /// The receiver's keys, then the other's keys the receiver lacks: equal values are
  /// kept, values that differ or stand on one side only become marker, and nested
  /// dictionaries are intersected (or filled with marker) keeping their structure.
  /// Nested results that come out empty leave their keys out.
  std::shared_ptr<ODOrderedDictionary> recursiveIntersectionWithDictionary(const ODOrderedDictionary& other,
                                                                           const PropertyValue& marker) const;

  /// The entries both hold with equal values, set for each of the receiver's keys, then
  /// each of the other's keys (a key in both is set twice, ending at its second place).
  /// The marker is not used.
  std::shared_ptr<ODOrderedDictionary> intersectionWithDictionary(const ODOrderedDictionary& other,
                                                                  const PropertyValue& marker) const;

  /// The same keys with equal values, in any order.
  friend bool operator==(const ODOrderedDictionary& a, const ODOrderedDictionary& b);

 private:
  std::vector<std::string> orderedKeys_;
  std::vector<PropertyValue> orderedValues_;
  // Key to its index in the two ordered arrays, for lookup; made only once the
  // dictionary holds more than kLinearLookup keys (a scan of a few keys is faster than a
  // hash, and most dictionaries, the elements of a service's answer among them, are small).
  static constexpr std::size_t kLinearLookup = 8;
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
  };
  using Index = std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>>;
  std::unique_ptr<Index> index_;
  void makeIndex();
};

}  // namespace od
