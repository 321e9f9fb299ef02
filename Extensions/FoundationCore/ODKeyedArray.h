// ODKeyedArray: an ordered list of (key, object) pairs. Unlike a dictionary it keeps
// insertion order, lets a key stand for several objects and an object under several
// keys, and answers by position as well as by key or object. Only a second copy of
// the same pair is refused. Every lookup is a linear scan: meant for short lists.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Extensions/FoundationCore/ODFoundationExtensions.h"
#include "Platform/Foundation/PropertyValue.h"

namespace od {

class ODKeyedArray {
 public:
  static std::shared_ptr<ODKeyedArray> array() { return std::make_shared<ODKeyedArray>(); }
  static std::shared_ptr<ODKeyedArray> arrayWithCapacity(std::size_t capacity) {
    return std::make_shared<ODKeyedArray>(capacity);
  }

  ODKeyedArray() : ODKeyedArray(8) {}
  explicit ODKeyedArray(std::size_t capacity);

  /// Appends the pair unless the key already holds an equal object.
  void addObject(const PropertyValue& object, const std::string& key);

  /// The object or key at a position below count().
  const PropertyValue& objectAtIndex(std::size_t index) const { return objects_.at(index); }
  const std::string& keyAtIndex(std::size_t index) const { return keys_.at(index); }

  /// The objects under the key, and the keys of the object, in order.
  std::vector<PropertyValue> objectsForKey(const std::string& key) const;
  std::vector<std::string> keysForObject(const PropertyValue& object) const;
  /// The positions whose object (or key) matches; empty when none does.
  ODIndexSet indexesForObject(const PropertyValue& object) const;
  ODIndexSet indexesForKey(const std::string& key) const;

  /// Removes every pair whose key and object both match.
  void removeObject(const PropertyValue& object, const std::string& key);
  /// Removes the pairs at the positions (positions at or beyond count() are ignored).
  void removeObjectsWithIndexes(const ODIndexSet& indexes);
  void removeAllObjectsEqualTo(const PropertyValue& object);
  void removeAllObjectsForKey(const std::string& key);

  std::size_t count() const { return keys_.size(); }

 private:
  std::vector<std::string> keys_;
  std::vector<PropertyValue> objects_;
};

}  // namespace od
