/*
 * These tests build small dictionaries with make and compare key order, positions and description
 * texts with literal expectations. They cover the scanned form, the hashed form with its copies,
 * the equality of values, and the filling and intersecting methods. Most intersection results are
 * compared through description, so a change to that text also breaks tests that are not about it.
 */
#include "Platform/Foundation/OrderedDictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace od {
namespace {

using Dict = std::shared_ptr<ODOrderedDictionary>;
using Entries = std::vector<std::pair<std::string, PropertyValue>>;

// Entries go in through setObject, so a key listed twice would end at its last place. The
// dictionary starts with the default capacity and scans until a ninth key arrives.
Dict make(const Entries& entries) {
  auto d = ODOrderedDictionary::dictionary();
  for (const auto& [k, v] : entries) d->setObject(v, k);
  return d;
}

TEST(OrderedDictionary, OrderReplacementAndRemoval) {
  auto d = make({{"A", 1}, {"B", 2}, {"C", 3}});
  d->setObject("again", "A");  // setting a key again moves it to the end
  EXPECT_EQ(d->allKeys(), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(*d->objectForKey("A"), PropertyValue("again"));
  EXPECT_EQ(d->indexOfKey("A"), 2u);
  EXPECT_EQ(d->indexOfKey("Z"), ODOrderedDictionary::notFound);
  EXPECT_EQ(d->objectForKey("Z"), nullptr);
  EXPECT_EQ(d->keyAtIndex(3), nullptr);
  EXPECT_EQ(d->valueAtIndex(3), nullptr);

  d->removeObjectForKey("Z");  // absent: nothing changes
  EXPECT_EQ(d->count(), 3u);
  d->removeObjectForKey("B");
  EXPECT_EQ(d->allKeys(), (std::vector<std::string>{"C", "A"}));
  EXPECT_EQ(d->indexOfKey("A"), 1u);  // later entries move up
  EXPECT_EQ(*d->objectForKey("C"), PropertyValue(3));
  EXPECT_EQ(d->allValues()[1], PropertyValue("again"));

  d->setObject(3, "D");
  d->setObject(3.0, "E");
  // The order is now C = 3, A = again, D = 3, E = 3.0; the search goes by value equality, so the
  // floating-point 3.0 is found along with the integers.
  EXPECT_EQ(d->allIndexesOfObject(3), (std::vector<std::size_t>{0, 2, 3}));
  EXPECT_EQ(d->allKeysForObject(PropertyValue(3)), (std::vector<std::string>{"C", "D", "E"}));
  d->removeObjectsForKeys({"C", "E", "nope"});
  EXPECT_EQ(d->allKeys(), (std::vector<std::string>{"A", "D"}));
  // Both arguments come from the first stored key, A. The value is a copy made before the call,
  // but the key is a reference into the vector that setObject erases from, so this fails if the
  // key is not copied first.
  d->setObject(d->allKeys()[0], d->allKeys()[0]);  // a key taken from the dictionary itself
  EXPECT_EQ(d->allKeys(), (std::vector<std::string>{"D", "A"}));
  d->removeAllObjects();
  EXPECT_EQ(d->count(), 0u);
  EXPECT_EQ(d->objectForKey("A"), nullptr);
}

// A dictionary past a few keys finds them through its index: after removals at either
// end and within, keys set again and copies (whose index is their own), every key is
// found at its place.
TEST(OrderedDictionary, LargeDictionariesFindEveryKeyAtItsPlace) {
  auto expectFound = [](const ODOrderedDictionary& d) {
    for (std::size_t i = 0; i < d.count(); ++i) {
      const std::string& key = d.allKeys()[i];
      EXPECT_EQ(d.indexOfKey(key), i) << key;
      // Compares addresses, not values: the lookup must lead to the very element at position i,
      // which an equal value elsewhere would not satisfy.
      EXPECT_EQ(d.objectForKey(key), &d.allValues()[i]) << key;
    }
  };
  ODOrderedDictionary d;
  // The ninth key makes the index, so the removals below must correct hashed positions: one at the
  // front, one at the back and one in between.
  for (int i = 0; i < 100; ++i) d.setObject(PropertyValue(i), "key" + std::to_string(i));
  d.removeObjectForKey("key0");
  d.removeObjectForKey("key99");
  d.removeObjectForKey("key50");
  d.setObject(PropertyValue(-1), "key10");
  // 100 keys less the 3 removed; setting key10 again moves it without changing the count.
  EXPECT_EQ(d.count(), 97u);
  EXPECT_EQ(d.allKeys().back(), "key10");
  EXPECT_EQ(d.indexOfKey("key50"), ODOrderedDictionary::notFound);
  expectFound(d);

  ODOrderedDictionary copy(d);
  copy.removeObjectForKey("key1");
  copy.setObject(PropertyValue(1000), "new");
  expectFound(copy);
  expectFound(d);
  // With key0 gone key1 is first here, although the copy has lost it. A shared index would have
  // lost the key for both.
  EXPECT_EQ(d.indexOfKey("key1"), 0u) << "the original keeps its own index";
  EXPECT_EQ(d.indexOfKey("new"), ODOrderedDictionary::notFound);
  // Starts without an index and has to take one over in the assignment.
  ODOrderedDictionary assigned;
  assigned = copy;
  assigned.removeObjectForKey("key2");
  expectFound(assigned);
  EXPECT_EQ(copy.indexOfKey("key2"), 0u);
}

TEST(OrderedDictionary, Description) {
  EXPECT_EQ(ODOrderedDictionary().description(), "\n");
  auto inner = make({{"x", 1.5}});
  auto d = make({{"name", "Ann"}, {"n", -7}, {"ok", true}, {"raw", PropertyValue::Data{1, 2, 3, 4, 0xAB}},
                 {"when", PropertyDate{86400.5}}, {"list", PropertyValue::Array{1, "two"}},
                 {"none", nullptr}, {"group", inner}});
  // Details fixed here: true prints as 1, data in groups of four bytes, and the date without its
  // half second, 86400 seconds being one day after the start of 2001. The blank line at the end
  // comes from the nested text's own line end followed by the outer one.
  EXPECT_EQ(d->description(),
            "\n0: name = Ann\n1: n = -7\n2: ok = 1\n3: raw = <01020304 ab>\n"
            "4: when = 2001-01-02 00:00:00 +0000\n5: list = (\n    1,\n    two\n)\n6: none = <null>\n"
            "7: group = \n0: x = 1.5\n\n");
}

TEST(OrderedDictionary, ValueEquality) {
  struct Case {
    PropertyValue a, b;
    bool equal;
  };
  // The pair 2 and 2.5 would pass as equal if the fraction were cut off. 1 << 62 is a power of
  // two, which a double holds exactly, so it must equal the floating-point literal.
  const Case cases[] = {
      {1, 1.0, true},
      {true, 1, true},
      {2, 2.5, false},
      {std::int64_t(1) << 62, 4.611686018427388e18, true},
      {"1", 1, false},
      {"abc", std::string("abc"), true},
      {PropertyValue::Data{1, 2}, PropertyValue::Data{1, 2}, true},
      {PropertyValue::Array{1, "a"}, PropertyValue::Array{1.0, "a"}, true},
      {PropertyValue::Array{1, "a"}, PropertyValue::Array{"a", 1}, false},
      {make({{"a", 1}, {"b", 2}}), make({{"b", 2}, {"a", 1}}), true},
      {make({{"a", 1}}), make({{"a", 2}}), false},
      {nullptr, PropertyValue(), true},
      {nullptr, 0, false},
      {PropertyDate{1}, PropertyDate{1}, true},
  };
  for (const auto& c : cases) {
    // Compared both ways round, since a pair of different kinds could be handled differently
    // depending on which stands first.
    EXPECT_EQ(c.a == c.b, c.equal) << c.a.description() << " vs " << c.b.description();
    EXPECT_EQ(c.b == c.a, c.equal) << c.b.description() << " vs " << c.a.description();
  }
  auto d = make({{"a", 1}});
  EXPECT_TRUE(isSameObject(d, d));
  // Equal contents are not enough for sameness: this is a second object with the same entry.
  EXPECT_FALSE(isSameObject(d, make({{"a", 1}})));
  // A null dictionary pointer becomes a null value, not a dictionary without an object.
  EXPECT_EQ(PropertyValue(Dict()).kind(), PropertyValue::Kind::null);
}

TEST(OrderedDictionary, RecursiveIntersectionMarksDifferences) {
  const PropertyValue M = "<multiple>";
  struct Case {
    const char* name;
    Dict receiver, other;
    std::string expected;  // description of the result
  };
  // In the case with empty results, e is empty on both sides, and f stands on one side holding
  // only an empty z; filling drops z, which leaves f empty and drops it too, so only k remains.
  const Case cases[] = {
      {"flat", make({{"a", 1}, {"b", 2}}), make({{"a", 1}, {"b", 3}, {"c", 4}}),
       "\n0: a = 1\n1: b = <multiple>\n2: c = <multiple>\n"},
      {"nested", make({{"g", make({{"x", 1}, {"y", 2}})}}), make({{"g", make({{"x", 1}, {"y", 5}})}}),
       "\n0: g = \n0: x = 1\n1: y = <multiple>\n\n"},
      {"group on one side is filled with the marker", make({{"g", make({{"x", 1}, {"y", 2}})}}),
       make({{"g", make({{"x", 1}, {"y", 5}})}, {"h", make({{"x", 1}})}}),
       "\n0: g = \n0: x = 1\n1: y = <multiple>\n\n1: h = \n0: x = <multiple>\n\n"},
      {"marker as a value wins", make({{"a", M}, {"b", 1}}), make({{"a", 1}, {"b", M}, {"c", M}}),
       "\n0: a = <multiple>\n1: b = <multiple>\n2: c = <multiple>\n"},
      {"marker against a group", make({{"g", M}}), make({{"g", make({{"x", 1}})}}), "\n0: g = <multiple>\n"},
      {"group against a plain value", make({{"g", make({{"x", 1}})}}), make({{"g", 1}}), "\n0: g = <multiple>\n"},
      {"empty nested results are left out", make({{"e", make({})}, {"k", 1}, {"f", make({{"z", make({})}})}}),
       make({{"e", make({})}, {"k", 1}}), "\n0: k = 1\n"},
      {"equal nested groups keep their entries", make({{"g", make({{"x", 1}})}}), make({{"g", make({{"x", 1.0}})}}),
       "\n0: g = \n0: x = 1\n\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.receiver->recursiveIntersectionWithDictionary(*c.other, M)->description(), c.expected) << c.name;

  // The same nested object on both sides is kept as it is.
  auto shared = make({{"x", 1}});
  // Both outer dictionaries hold one inner object, so the comparison of pointers must win over the
  // entry-by-entry path, which would return a new dictionary with the same text. Only the address
  // check below tells the two apart.
  auto result = make({{"g", shared}})->recursiveIntersectionWithDictionary(*make({{"g", shared}}), M);
  EXPECT_EQ(result->objectForKey("g")->asDictionary(), shared.get());
}

TEST(OrderedDictionary, FilledAndPlainIntersection) {
  auto d = make({{"a", 1}, {"g", make({{"x", 1}, {"e", make({})}})}, {"b", "t"}});
  // Inside g the empty e is left out while x becomes 0, so g is not empty and stays between a and
  // b.
  EXPECT_EQ(d->recursiveFilledWithValue(0)->description(), "\n0: a = 0\n1: g = \n0: x = 0\n\n2: b = 0\n");

  // Each key of the receiver, then each key of the other: a key in both is set twice.
  auto r = make({{"a", 1}, {"b", 2}, {"c", 3}});
  auto o = make({{"c", 3}, {"b", 9}, {"a", 1}, {"z", 0}});
  // b differs (2 against 9) and z is missing from r. The first pass sets a, c; the second sets c
  // and then a again, which leaves c, a. The marker must not appear in the text.
  EXPECT_EQ(r->intersectionWithDictionary(*o, "M")->description(), "\n0: c = 3\n1: a = 1\n");
}

}  // namespace
}  // namespace od
