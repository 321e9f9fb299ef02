/*
 * Stores the pairs in two parallel vectors, where position i of keys_ belongs to position i of
 * objects_. Lookups collect matching positions and turn them into objects or keys, and the removal
 * methods all end in removeObjectsWithIndexes. Code that changes one vector must change the other
 * at the same position.
 */
#include "Extensions/FoundationCore/ODKeyedArray.h"

namespace od {

// Only reserves room; the count starts at 0 and may grow past the capacity.
ODKeyedArray::ODKeyedArray(std::size_t capacity) {
  keys_.reserve(capacity);
  objects_.reserve(capacity);
}

void ODKeyedArray::addObject(const PropertyValue& object, const std::string& key) {
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i] == key && objects_[i] == object) return;
  keys_.push_back(key);
  objects_.push_back(object);
}

std::vector<PropertyValue> ODKeyedArray::objectsForKey(const std::string& key) const {
  std::vector<PropertyValue> result;
  for (std::size_t i : indexesForKey(key)) result.push_back(objects_[i]);
  return result;
}

std::vector<std::string> ODKeyedArray::keysForObject(const PropertyValue& object) const {
  std::vector<std::string> result;
  for (std::size_t i : indexesForObject(object)) result.push_back(keys_[i]);
  return result;
}

ODIndexSet ODKeyedArray::indexesForObject(const PropertyValue& object) const {
  ODIndexSet result;
  // Positions are found in rising order, so each one belongs at the end of the set.
  for (std::size_t i = 0; i < objects_.size(); ++i)
    if (objects_[i] == object) result.insert(result.end(), i);
  return result;
}

ODIndexSet ODKeyedArray::indexesForKey(const std::string& key) const {
  ODIndexSet result;
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i] == key) result.insert(result.end(), i);
  return result;
}

void ODKeyedArray::removeObject(const PropertyValue& object, const std::string& key) {
  // With the pairs (a, x), (a, y), (b, x), removing x under b intersects {2} with {0, 2} and takes
  // out position 2 only.
  removeObjectsWithIndexes(indexSetByIntersectionOfSet(indexesForKey(key), indexesForObject(object)));
}

void ODKeyedArray::removeObjectsWithIndexes(const ODIndexSet& indexes) {
  // From the highest position down, so that the positions still to go stay valid.
  for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
    if (*it >= keys_.size()) continue;
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(*it));
    objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(*it));
  }
}

void ODKeyedArray::removeAllObjectsEqualTo(const PropertyValue& object) {
  removeObjectsWithIndexes(indexesForObject(object));
}

void ODKeyedArray::removeAllObjectsForKey(const std::string& key) { removeObjectsWithIndexes(indexesForKey(key)); }

}  // namespace od
