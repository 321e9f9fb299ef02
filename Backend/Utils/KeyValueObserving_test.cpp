#include "Backend/Utils/KeyValueObserving.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace od {
namespace {

// Indexed notices reach indexed observers with their kind and indexes, and plain
// observers as plain will/did pairs; plain notices reach indexed observers as settings.
TEST(KeyValueObserving, IndexedNoticesReachBothKindsOfObserver) {
  ODKeyValueObservable object;
  std::vector<std::string> plain, indexed;
  object.addObserver("items", [&](const std::string& key, KeyValueChange c) {
    plain.push_back((c == KeyValueChange::willChange ? "will " : "did ") + key);
  });
  object.addIndexedObserver("items", [&](const std::string&, KeyValueChange c, const KeyValueIndexedChange& what) {
    std::string text = c == KeyValueChange::willChange ? "will" : "did";
    text += " kind" + std::to_string(int(what.kind));
    for (std::size_t i : what.indexes) text += " " + std::to_string(i);
    indexed.push_back(text);
  });
  object.willChangeValuesAtIndexes(KeyValueIndexedKind::removal, {1, 3}, "items");
  object.didChangeValuesAtIndexes(KeyValueIndexedKind::removal, {1, 3}, "items");
  object.willChangeValueForKey("items");
  object.didChangeValueForKey("other");
  EXPECT_EQ(plain, (std::vector<std::string>{"will items", "did items", "will items"}));
  EXPECT_EQ(indexed, (std::vector<std::string>{"will kind2 1 3", "did kind2 1 3", "will kind0"}));
}

}  // namespace
}  // namespace od
