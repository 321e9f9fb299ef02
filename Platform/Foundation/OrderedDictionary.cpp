/*
 * Two parallel vectors hold keys and values in order, and a hash index from key to position joins
 * them once the dictionary outgrows a short scan. Lookups by key go through indexOfKey, which uses
 * the index if there is one and scans the keys otherwise. Adding and removing keep all three in
 * step, so a position means the same entry in both vectors and in the index. The filling and
 * intersecting methods build new dictionaries through setObject and leave the receiver as it was.
 */
#include "Platform/Foundation/OrderedDictionary.h"

#include <algorithm>
#include <cassert>

namespace od {

std::shared_ptr<ODOrderedDictionary> ODOrderedDictionary::dictionary() {
  return std::make_shared<ODOrderedDictionary>();
}

std::shared_ptr<ODOrderedDictionary> ODOrderedDictionary::dictionaryWithCapacity(std::size_t capacity) {
  return std::make_shared<ODOrderedDictionary>(capacity);
}

ODOrderedDictionary::ODOrderedDictionary(std::size_t capacity) {
  orderedKeys_.reserve(capacity);
  orderedValues_.reserve(capacity);
  // A capacity of 9 or more makes the index before any key exists, so such a dictionary hashes
  // from its first key on; with 8 or fewer it starts out scanning.
  if (capacity > kLinearLookup) {
    makeIndex();
    index_->reserve(capacity);
  }
}

// The other's index is copied with it (its entries keep their hashes), not rebuilt.
ODOrderedDictionary::ODOrderedDictionary(const ODOrderedDictionary& other)
    : orderedKeys_(other.orderedKeys_), orderedValues_(other.orderedValues_) {
  if (other.index_) index_ = std::make_unique<Index>(*other.index_);
}

ODOrderedDictionary& ODOrderedDictionary::operator=(const ODOrderedDictionary& other) {
  if (this == &other) return *this;
  orderedKeys_ = other.orderedKeys_;
  orderedValues_ = other.orderedValues_;
  // Dropped even when the other has no index: a stale one would keep answering with the positions
  // of the old keys.
  index_.reset();
  if (other.index_) index_ = std::make_unique<Index>(*other.index_);
  return *this;
}

ODOrderedDictionary::~ODOrderedDictionary() = default;

void ODOrderedDictionary::makeIndex() {
  index_ = std::make_unique<Index>();
  index_->reserve(std::max(2 * kLinearLookup, orderedKeys_.size()));
  for (std::size_t i = 0; i < orderedKeys_.size(); ++i) (*index_)[orderedKeys_[i]] = i;
}

// The pointer leads into orderedValues_, so it holds only until the dictionary is next changed.
const PropertyValue* ODOrderedDictionary::objectForKey(std::string_view key) const {
  const std::size_t index = indexOfKey(key);
  return index == notFound ? nullptr : &orderedValues_[index];
}

void ODOrderedDictionary::setObject(PropertyValue value, const std::string& key) {
  // With an index, or with 8 keys already stored, even a new key takes the longer path below. The
  // ninth key is the one that makes the index: 8 are stored, makeIndex enters them as 0 to 7, and
  // the new key is added as 8.
  if (!index_ && orderedKeys_.size() < kLinearLookup && indexOfKey(key) == notFound) {
    // A new key of a small dictionary: appended as it stands.
    orderedKeys_.push_back(key);
    orderedValues_.push_back(std::move(value));
    return;
  }
  // Taken out first: key may refer to the stored key about to be erased.
  std::string newKey = key;
  // The old entry has to go before the emplace below, which leaves an existing entry untouched and
  // would keep the old position. Setting a stored key of an 8-key dictionary again brings it down
  // to 7 here, so no index is made.
  removeObjectForKey(newKey);
  if (!index_ && orderedKeys_.size() >= kLinearLookup) makeIndex();
  if (index_) index_->emplace(newKey, orderedKeys_.size());
  orderedKeys_.push_back(std::move(newKey));
  orderedValues_.push_back(std::move(value));
}

void ODOrderedDictionary::appendNewObject(PropertyValue value, std::string key) {
  // The search runs only in builds with assertions. A key that is present after all would stand
  // twice in the vectors while the index kept its first position.
  assert(indexOfKey(key) == notFound);
  if (!index_ && orderedKeys_.size() >= kLinearLookup) makeIndex();
  // Done before the push: the present size is the new entry's position, and key is still whole
  // until it is moved from.
  if (index_) index_->emplace(key, orderedKeys_.size());
  orderedKeys_.push_back(std::move(key));
  orderedValues_.push_back(std::move(value));
}

const std::string* ODOrderedDictionary::keyAtIndex(std::size_t index) const {
  return index < orderedKeys_.size() ? &orderedKeys_[index] : nullptr;
}

const PropertyValue* ODOrderedDictionary::valueAtIndex(std::size_t index) const {
  return index < orderedValues_.size() ? &orderedValues_[index] : nullptr;
}

std::size_t ODOrderedDictionary::indexOfKey(std::string_view key) const {
  if (index_) {
    // KeyHash and std::equal_to<> are transparent, so the view is looked up without building a
    // string.
    auto it = index_->find(key);
    return it == index_->end() ? notFound : it->second;
  }
  // Length and first byte first: the keys of one dictionary mostly differ in those.
  const std::size_t length = key.size();
  for (std::size_t i = 0; i < orderedKeys_.size(); ++i) {
    const std::string& k = orderedKeys_[i];
    // The length test for 0 keeps the first-byte comparison away from an empty key; two empty keys
    // match on length alone.
    if (k.size() == length && (length == 0 || (k[0] == key[0] && k.compare(key) == 0))) return i;
  }
  return notFound;
}

std::vector<std::size_t> ODOrderedDictionary::allIndexesOfObject(const PropertyValue& value) const {
  std::vector<std::size_t> indexes;
  for (std::size_t i = 0; i < orderedValues_.size(); ++i)
    if (orderedValues_[i] == value) indexes.push_back(i);
  return indexes;
}

std::vector<std::string> ODOrderedDictionary::allKeysForObject(const PropertyValue& value) const {
  std::vector<std::string> keys;
  for (std::size_t i : allIndexesOfObject(value)) keys.push_back(orderedKeys_[i]);
  return keys;
}

void ODOrderedDictionary::removeObjectForKey(const std::string& key) {
  // The parameter is read only here, so it may refer to a stored key that the erasing below
  // destroys.
  const std::size_t index = indexOfKey(key);
  if (index == notFound) return;
  if (index_) {
    // Must come before the vectors are changed, as afterwards this position holds the next key.
    // Taking B out of A, B, C erases B's entry and counts C down from 2 to 1.
    index_->erase(orderedKeys_[index]);
    // The keys after it move up one place: their entries are counted down rather than
    // every later key hashed and looked up again (a queue of thousands taken from the front).
    if (index + 1 < orderedKeys_.size())
      for (auto& entry : *index_)
        if (entry.second > index) --entry.second;
  }
  orderedKeys_.erase(orderedKeys_.begin() + static_cast<std::ptrdiff_t>(index));
  orderedValues_.erase(orderedValues_.begin() + static_cast<std::ptrdiff_t>(index));
}

void ODOrderedDictionary::removeObjectsForKeys(const std::vector<std::string>& keys) {
  for (const auto& key : keys) removeObjectForKey(key);
}

// An existing index is emptied but kept, so the dictionary goes on hashing however few keys it
// gets next.
void ODOrderedDictionary::removeAllObjects() {
  orderedKeys_.clear();
  orderedValues_.clear();
  if (index_) index_->clear();
}

// A nested dictionary's text is put in unindented, with its own leading line end and its numbering
// starting again at 0.
std::string ODOrderedDictionary::description() const {
  std::string s = "\n";
  for (std::size_t i = 0; i < orderedKeys_.size(); ++i)
    s += std::to_string(i) + ": " + orderedKeys_[i] + " = " + orderedValues_[i].description() + "\n";
  return s;
}

std::shared_ptr<ODOrderedDictionary> ODOrderedDictionary::recursiveFilledWithValue(
    const PropertyValue& value) const {
  auto result = dictionaryWithCapacity(count());
  for (std::size_t i = 0; i < orderedKeys_.size(); ++i) {
    if (const ODOrderedDictionary* nested = orderedValues_[i].asDictionary()) {
      auto filled = nested->recursiveFilledWithValue(value);
      // A dictionary that was empty from the start is dropped too, and this can climb: if z is the
      // only key of f and holds an empty dictionary, f goes as well.
      if (filled->count() > 0) result->setObject(filled, orderedKeys_[i]);
    } else {
      result->setObject(value, orderedKeys_[i]);
    }
  }
  return result;
}

std::shared_ptr<ODOrderedDictionary> ODOrderedDictionary::recursiveIntersectionWithDictionary(
    const ODOrderedDictionary& other, const PropertyValue& marker) const {
  // Receiver {a, b} and other {c, b} give a, b, c. No key comes twice, so each setObject below
  // appends and the result keeps this order.
  std::vector<std::string> keys = orderedKeys_;
  for (const auto& key : other.orderedKeys_)
    if (!objectForKey(key)) keys.push_back(key);

  auto result = dictionaryWithCapacity(keys.size());
  for (const auto& key : keys) {
    const PropertyValue* r = objectForKey(key);
    const PropertyValue* d = other.objectForKey(key);
    // Tested before the values are compared, so a marker left by an earlier intersection stays a
    // marker, even against a dictionary. Results can thus be intersected with further dictionaries
    // in turn.
    if ((r && isSameObject(*r, marker)) || (d && isSameObject(*d, marker))) {
      result->setObject(marker, key);
    } else if (r && d) {
      const ODOrderedDictionary* rd = r->asDictionary();
      const ODOrderedDictionary* dd = d->asDictionary();
      // Two different dictionary objects are intersected entry by entry.
      if (rd && dd && rd != dd) {
        auto nested = rd->recursiveIntersectionWithDictionary(*dd, marker);
        if (nested->count() > 0) result->setObject(nested, key);
      } else {
        // Reached by plain values, by a dictionary against a plain value, and by one dictionary
        // object held on both sides, which is kept itself rather than rebuilt. Of equal values the
        // receiver's is taken: 1 against 1.0 gives 1.
        result->setObject(*r == *d ? *r : marker, key);
      }
    } else {
      // Each key came from one of the two dictionaries, so when r is null d is not.
      const PropertyValue& h = r ? *r : *d;
      if (const ODOrderedDictionary* hd = h.asDictionary()) {
        auto filled = hd->recursiveFilledWithValue(marker);
        if (filled->count() > 0) result->setObject(filled, key);
      } else {
        result->setObject(marker, key);
      }
    }
  }
  return result;
}

std::shared_ptr<ODOrderedDictionary> ODOrderedDictionary::intersectionWithDictionary(
    const ODOrderedDictionary& other, const PropertyValue& /*marker*/) const {
  auto result = dictionary();
  const auto visit = [&](const std::string& key) {
    const PropertyValue* r = objectForKey(key);
    const PropertyValue* d = other.objectForKey(key);
    if (r && d && *r == *d) result->setObject(*r, key);
  };
  for (const auto& key : orderedKeys_) visit(key);
  // Setting a key again moves it to the end, so this second pass decides the order: receiver a, b,
  // c and other c, a with equal values give a, c after the first pass and c, a after this one.
  for (const auto& key : other.orderedKeys_) visit(key);
  return result;
}

bool operator==(const ODOrderedDictionary& a, const ODOrderedDictionary& b) {
  if (a.count() != b.count()) return false;
  // Checking one direction is enough: keys are unique, so with equal counts b has no room for a
  // key that a lacks.
  for (std::size_t i = 0; i < a.count(); ++i) {
    const PropertyValue* v = b.objectForKey(a.orderedKeys_[i]);
    if (!v || !(*v == a.orderedValues_[i])) return false;
  }
  return true;
}

}  // namespace od
