/*
 * Runs objects and plain values through KeyedArchiver and back through KeyedUnarchiver, and also
 * feeds the unarchiver archives assembled node by node with libplist, such as cycles and heavily
 * shared references. The round-trip cases encode to a byte vector, decode it and compare;
 * builtInMakers supplies numbered samples and sameObject does the deep comparison. Decoder
 * registration is static, so a decoder must be registered before an archive naming its class is
 * decoded: Holder's is registered during static initialisation, those of TestPair and TestLoop
 * inside the tests that use them. In the hand-built trees a node belongs to the container it is
 * added to, so freeing the root frees the rest.
 */
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/KeyedArchiveFiltering.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "Platform/Foundation/BinaryPlistWriter.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// The binary property list of a hand-built archive, which is freed.
std::vector<std::uint8_t> binaryAndFree(plist_t archive) {
  // The buffer belongs to libplist, so its bytes are copied before it is released. plist_free
  // takes the whole tree with it: after the call the caller must not touch the archive or a node
  // that was put into it.
  char* bin = nullptr;
  uint32_t length = 0;
  plist_to_bin(archive, &bin, &length);
  std::vector<std::uint8_t> data(bin, bin + length);
  plist_to_bin_free(bin);
  plist_free(archive);
  return data;
}

// Every field of the built-in classes, compared (arrays element by element).
::testing::AssertionResult sameObject(const ArchivableObject* a, const ArchivableObject* b) {
  // Past the first test at least one pointer is null, so a == b holds just when both are. Two
  // missing objects count as equal; one missing object is a failure, not a crash.
  if (!a || !b) {
    if (a == b) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "one object is none";
  }
  auto differ = [](const char* what) { return ::testing::AssertionFailure() << what << " differs"; };
  // The dynamic type of a picks the branch and b must then cast to the same class, so a colour
  // compared with a URL reports "class differs".
  if (auto x = dynamic_cast<const ArchivedColor*>(a)) {
    auto y = dynamic_cast<const ArchivedColor*>(b);
    if (!y) return differ("class");
    if (x->space != y->space) return differ("colour space");
    // The tuples compare doubles exactly, with no tolerance, and take in components the colour
    // space does not use: an RGB colour must also come back with the same white value.
    if (std::tie(x->red, x->green, x->blue, x->white, x->alpha) != std::tie(y->red, y->green, y->blue, y->white, y->alpha))
      return differ("colour component");
    return ::testing::AssertionSuccess();
  }
  if (auto x = dynamic_cast<const ArchivedGeometryValue*>(a)) {
    auto y = dynamic_cast<const ArchivedGeometryValue*>(b);
    if (!y) return differ("class");
    if (x->kind != y->kind) return differ("geometry kind");
    // Comparison is by ==, under which negative zero equals zero. The point maker relies on this
    // for n = 0, where -0.5 * n is -0.0.
    if (std::tie(x->x, x->y, x->width, x->height) != std::tie(y->x, y->y, y->width, y->height))
      return differ("geometry value");
    return ::testing::AssertionSuccess();
  }
  if (auto x = dynamic_cast<const ArchivedIndexSet*>(a)) {
    auto y = dynamic_cast<const ArchivedIndexSet*>(b);
    if (!y) return differ("class");
    // Ranges are compared pairwise in order, not as sets of indexes: {0, 2} and {0, 1}, {1, 1}
    // cover the same indexes but differ here.
    return x->ranges == y->ranges ? ::testing::AssertionSuccess() : differ("index ranges");
  }
  if (auto x = dynamic_cast<const ArchivedURL*>(a)) {
    auto y = dynamic_cast<const ArchivedURL*>(b);
    if (!y) return differ("class");
    return x->path == y->path ? ::testing::AssertionSuccess() : differ("path");
  }
  if (auto x = dynamic_cast<const ArchivedArray*>(a)) {
    auto y = dynamic_cast<const ArchivedArray*>(b);
    if (!y) return differ("class");
    if (x->objects.size() != y->objects.size()) return differ("element count");
    // Nested arrays recurse, and each level appends its index as the failure returns, so the
    // innermost index is printed first. The graph must be free of cycles or the walk would not
    // end.
    for (std::size_t i = 0; i < x->objects.size(); ++i)
      if (auto r = sameObject(x->objects[i].get(), y->objects[i].get()); !r) return r << " (element " << i << ")";
    return ::testing::AssertionSuccess();
  }
  // A class without a branch above fails instead of passing uncompared. Holder and Pair end here,
  // which is why the tests compare what they hold, not the objects themselves.
  return ::testing::AssertionFailure() << "no comparison for this class";
}

/// Objects of every built-in class, each maker giving a different value for each n.
struct Maker {
  const char* what;
  // Must depend on n alone and return a fresh object: tests call it once to encode and again with
  // the same n to get the expected value.
  std::function<std::shared_ptr<const ArchivableObject>(int n)> make;
};
const std::vector<Maker>& builtInMakers() {
  // Built once, on first use. The colour fractions have powers of two as divisors, so they are
  // exact doubles, and components stay within 0 to 1 for the n used here (up to 63): at n = 63 the
  // first maker gives red 0.984375 and alpha 0.49609375.
  static const std::vector<Maker> makers = {
      {"calibrated RGB colour",
       [](int n) { return ArchivedColor::colorWithCalibratedRed(n / 64.0, 1 - n / 64.0, 0.5, 0.25 + n / 256.0); }},
      {"device RGB colour",
       [](int n) {
         // The colour class has factories for calibrated spaces only, so the device variants start
         // as calibrated colours and have their space switched afterwards.
         auto c = ArchivedColor::colorWithCalibratedRed(0.5, n / 128.0, n / 64.0, 1);
         c->space = ArchivedColor::Space::deviceRGB;
         return c;
       }},
      {"calibrated white colour", [](int n) { return ArchivedColor::colorWithCalibratedWhite(n / 64.0, 1 - n / 128.0); }},
      {"device white colour",
       [](int n) {
         auto c = ArchivedColor::colorWithCalibratedWhite(1 - n / 64.0, 1);
         c->space = ArchivedColor::Space::deviceWhite;
         return c;
       }},
      {"point", [](int n) { return ArchivedGeometryValue::pointValue(n, -0.5 * n); }},
      {"size", [](int n) { return ArchivedGeometryValue::sizeValue(n + 1, 2.25 * n); }},
      {"rectangle", [](int n) { return ArchivedGeometryValue::rectValue(n, n + 0.5, 2 * n + 1, 3 * n + 2); }},
      {"index set",
       [](int n) {
         auto s = std::make_shared<ArchivedIndexSet>();
         // For n = 5 this is index 5 and indexes 15 to 20. The first range ends at n + 1 and the
         // second starts at n + 10, so they stay ascending and disjoint for each n.
         s->ranges = {{std::uint64_t(n), 1}, {std::uint64_t(n) + 10, std::uint64_t(n) + 1}};
         return s;
       }},
      {"file URL",
       [](int n) {
         auto u = std::make_shared<ArchivedURL>();
         // The space makes the path differ from its URL text, so a round trip has to escape and
         // unescape it.
         u->path = "/pictures/" + std::to_string(n) + " b.png";
         return u;
       }},
      {"array",
       [](int n) {
         auto a = std::make_shared<ArchivedArray>();
         // Both elements are real objects on purpose: a decoded ArchivedArray leaves out elements
         // that give no object, which would change the count sameObject compares.
         a->objects = {ArchivedColor::colorWithCalibratedWhite(n / 64.0, 1), ArchivedGeometryValue::pointValue(n, n)};
         return a;
       }},
  };
  return makers;
}

/// An object that encodes an object made on the spot from its own fields, as the
/// record objects do with their colours.
class Holder : public ArchivableObject {
 public:
  // Must be set before encoding, since calling an empty std::function throws. The object it
  // returns may have no other owner.
  std::function<std::shared_ptr<const ArchivableObject>()> make;  // when encoding
  // Filled by decode, which leaves make empty, so a decoded Holder can be inspected but not
  // encoded again.
  std::shared_ptr<const ArchivableObject> held;                   // when decoded
  std::vector<std::string> archiveClassNames() const override { return {"TestHolder", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override { coder.encodeObject(make(), "held"); }
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder) {
    auto h = std::make_shared<Holder>();
    h->held = coder.decodeObject("held");
    return h;
  }
};

// The flag exists to give the lambda an initialiser to run in; that registers the decoder before
// the tests start.
const bool holderRegistered = [] {
  KeyedUnarchiver::registerClass("TestHolder", &Holder::decode);
  return true;
}();

TEST(KeyedArchive, EveryBuiltInClassRoundTripsEveryField) {
  for (const Maker& m : builtInMakers()) {
    // With n = 5 the fields that vary are non-zero, so a field lost on the way back cannot hide
    // behind its default of 0.
    const auto object = m.make(5);
    // The decoded object is a temporary, but it lives until the end of the full expression, so the
    // raw pointer is valid throughout the comparison.
    EXPECT_TRUE(sameObject(KeyedUnarchiver::unarchiveObjectWithData(KeyedArchiver::archivedDataWithRootObject(*object)).get(),
                           object.get()))
        << m.what;
  }
}

TEST(KeyedArchive, ArchivesInTheFormsOfOtherWritersDecodeAlike) {
  // The archive of every built-in class together, shared and nested objects among them:
  // libplist's own writer lays it out byte for byte as ours does, and the same archive as
  // Python's binary writer lays it out (its own object order, sharing and reference
  // sizes) decodes alike.
  OD_REQUIRE_INSTALLED(test::havePythonModule("plistlib"), "python3 (plistlib)");
  OD_REQUIRE_INSTALLED(test::haveTool("plistutil"), "plistutil");
  auto all = std::make_shared<ArchivedArray>();
  // Ten makers times 40 gives 400 distinct elements, more than one byte can number, so the object
  // references and the larger UIDs in the file need more than one byte.
  for (int n = 0; n < 40; ++n)
    for (const Maker& m : builtInMakers()) all->objects.push_back(m.make(n));
  // Adds the same pointer again, not an equal copy, so two elements of the list refer to one entry
  // in "$objects".
  all->objects.push_back(all->objects.front());
  const auto ours = KeyedArchiver::archivedDataWithRootObject(*all);
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("ours.bplist"), ours));
  ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c 'import plistlib, sys; "
                               "v = plistlib.load(open(sys.argv[1], \"rb\")); "
                               "plistlib.dump(v, open(sys.argv[2], \"wb\"), fmt=plistlib.FMT_BINARY)' " +
                               folder.file("ours.bplist") + " " + folder.file("python.bplist")));
  ASSERT_TRUE(test::runCommand("plistutil -i " + folder.file("ours.bplist") + " -o " + folder.file("libplist.bplist") +
                               " -f bin"));
  // Byte equality ties the writer to libplist's object order, number widths and sharing; a change
  // to one of these shows up here even if the archive still decodes.
  EXPECT_EQ(test::readFileBytes(folder.file("libplist.bplist")), ours);
  const auto python = test::readFileBytes(folder.file("python.bplist"));
  // An empty result would pass the inequality that follows, so it is ruled out first. The
  // inequality in turn shows that Python really produced another layout; otherwise decoding its
  // file would prove nothing new.
  ASSERT_FALSE(python.empty());
  EXPECT_NE(python, ours);
  EXPECT_TRUE(sameObject(KeyedUnarchiver::unarchiveObjectWithData(python).get(), all.get()));
}

TEST(KeyedArchive, TemporariesEachKeepTheirOwnValue) {
  // Callers encode objects made on the spot, freed as soon as they are encoded; a later
  // object made at the same address is still an object of its own.
  constexpr int kCount = 64;
  for (const Maker& m : builtInMakers()) {
    const auto data = KeyedArchiver::archivedDataWithTopLevelKeys([&](KeyedArchiver& c) {
      // Each temporary dies at the end of its statement unless the archiver holds it. Without
      // that, the object for n = 1 could get the address of the one for n = 0, be found in the
      // identity map, and make "value1" decode as the value of 0.
      for (int n = 0; n < kCount; ++n) c.encodeObject(m.make(n), "value" + std::to_string(n));
      std::vector<std::shared_ptr<const ArchivableObject>> list;
      for (int n = 0; n < kCount; ++n) {
        auto h = std::make_shared<Holder>();
        // n is captured by value because the function runs after this loop step has ended. m
        // refers to an entry of the static maker list, which outlives the archive.
        h->make = [&m, n] { return m.make(n); };
        list.push_back(h);
      }
      c.encodeObjectArray(list, "holders");
    });
    // Counts finished steps, since an ASSERT inside the lambda leaves just the lambda. The
    // expected total is 64 direct values plus 64 holders, 128, which also shows that the callback
    // ran.
    int compared = 0;
    ASSERT_TRUE(KeyedUnarchiver::decodeTopLevelKeys(data, [&](KeyedUnarchiver& u) {
      for (int n = 0; n < kCount; ++n, ++compared)
        EXPECT_TRUE(sameObject(u.decodeObject("value" + std::to_string(n)).get(), m.make(n).get())) << m.what << " " << n;
      auto holders = u.decodeObjectArray("holders");
      ASSERT_TRUE(holders);
      ASSERT_EQ(holders->size(), std::size_t(kCount));
      for (int n = 0; n < kCount; ++n, ++compared) {
        auto h = std::dynamic_pointer_cast<Holder>((*holders)[std::size_t(n)]);
        ASSERT_TRUE(h) << m.what << " " << n;
        EXPECT_TRUE(sameObject(h->held.get(), m.make(n).get())) << m.what << " held " << n;
      }
    }));
    EXPECT_EQ(compared, 2 * kCount) << m.what;
  }
}

TEST(KeyedArchive, ColoursRoundTrip) {
  struct Case {
    std::shared_ptr<ArchivedColor> colour;
  };
  // 0.9 and 0.306 have no exact binary form, unlike the makers' fractions, so exact equality after
  // decoding requires that enough digits are stored to restore the same double.
  const std::vector<Case> cases = {
      {ArchivedColor::colorWithCalibratedRed(0.9, 0, 0, 1)},
      {ArchivedColor::colorWithCalibratedRed(0.306, 0.306, 0.306, 0.25)},
      {ArchivedColor::blackColor()},
      {ArchivedColor::colorWithCalibratedWhite(0.5, 0.75)},
  };
  for (const auto& c : cases) {
    const auto data = KeyedArchiver::archivedDataWithRootObject(*c.colour);
    const auto back = KeyedUnarchiver::unarchiveObjectOfClass<ArchivedColor>(data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->space, c.colour->space);
    EXPECT_EQ(back->red, c.colour->red);
    EXPECT_EQ(back->green, c.colour->green);
    EXPECT_EQ(back->blue, c.colour->blue);
    EXPECT_EQ(back->white, c.colour->white);
    EXPECT_EQ(back->alpha, c.colour->alpha);
  }
}

TEST(KeyedArchive, UntrustedArchivesDecodeOnlyTheAllowedClasses) {
  const auto colour = KeyedArchiver::archivedDataWithRootObject(*ArchivedColor::yellowColor());
  // Allowing "NSColor" is enough although the class also lists "NSObject" as an ancestor: the
  // check looks at each "$classname", not at the names under "$classes".
  EXPECT_TRUE(unarchiveObjectOfClasses(colour, {"NSColor"}));
  EXPECT_FALSE(unarchiveObjectOfClasses(colour, {"NSValue", "NSArray"}));
  EXPECT_FALSE(unarchiveObjectOfClasses({1, 2, 3}, {"NSColor"}));
}

TEST(KeyedArchive, ArchiveKeepsTheClassNamesAndUIDs) {
  const auto data = KeyedArchiver::archivedDataWithRootObject(*ArchivedColor::colorWithCalibratedRed(0.9, 0, 0, 1));
  // Stops the test before the iterator range below could run past the end of a short vector.
  ASSERT_GE(data.size(), 8u);
  EXPECT_EQ(std::string(data.begin(), data.begin() + 8), "bplist00");
  plist_t root = nullptr;
  plist_from_bin(reinterpret_cast<const char*>(data.data()), static_cast<uint32_t>(data.size()), &root);
  ASSERT_NE(root, nullptr);
  char* archiver = nullptr;
  // plist_dict_get_item lends a node that stays part of the tree, whereas plist_get_string_val
  // hands out a copy that must be freed here.
  plist_get_string_val(plist_dict_get_item(root, "$archiver"), &archiver);
  EXPECT_STREQ(archiver, "NSKeyedArchiver");
  free(archiver);
  plist_t objects = plist_dict_get_item(root, "$objects");
  uint64_t rootUID = 0, classUID = 0;
  // UIDs are positions in "$objects". The walk goes from "$top" to the root's UID, to the colour's
  // dictionary, to the UID under its "$class", and from there to the class description.
  plist_get_uid_val(plist_dict_get_item(plist_dict_get_item(root, "$top"), "root"), &rootUID);
  plist_t colour = plist_array_get_item(objects, static_cast<uint32_t>(rootUID));
  plist_get_uid_val(plist_dict_get_item(colour, "$class"), &classUID);
  char* className = nullptr;
  plist_get_string_val(plist_dict_get_item(plist_array_get_item(objects, static_cast<uint32_t>(classUID)), "$classname"),
                       &className);
  EXPECT_STREQ(className, "NSColor");
  free(className);
  char* rgb = nullptr;
  uint64_t length = 0;
  plist_get_data_val(plist_dict_get_item(colour, "NSRGB"), &rgb, &length);
  // The explicit length keeps the terminator in both strings: "0.9 0 0" has 7 characters and the
  // stored data 8 bytes. Building the expected string from the literal alone would stop at the NUL
  // and never match.
  EXPECT_EQ(std::string(rgb, length), std::string("0.9 0 0", 8));  // with its NUL
  free(rgb);
  plist_free(root);
}

TEST(KeyedArchive, IndexSetsRoundTrip) {
  auto one = ArchivedIndexSet::indexSetWithIndexesInRange(0, 22);
  auto several = std::make_shared<ArchivedIndexSet>();
  // Indexes 1 and 2, index 200, and 300 indexes from 1048576: short and long ranges with large
  // gaps between them.
  several->ranges = {{1, 2}, {200, 1}, {1u << 20, 300}};
  // A set without ranges must still decode to an object; the assertion below tells an empty set
  // from a failed decode.
  auto empty = std::make_shared<ArchivedIndexSet>();
  for (const auto& set : {one, several, empty}) {
    const auto back =
        KeyedUnarchiver::unarchiveObjectOfClass<ArchivedIndexSet>(KeyedArchiver::archivedDataWithRootObject(*set));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ranges, set->ranges);
  }
}

// A class of a later issue joins by registering a decoder; objects refer to objects.
class Pair : public ArchivableObject {
 public:
  // Either may be null, which is stored as a reference to "$null" and comes back as null.
  std::shared_ptr<const ArchivableObject> first, second;
  std::vector<std::string> archiveClassNames() const override { return {"TestPair", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override {
    coder.encodeObject(first, "first");
    coder.encodeObject(second, "second");
    coder.encodeValueObject(PropertyValue("label"), "name");
  }
};

TEST(KeyedArchive, RegisteredClassesAndSharedObjects) {
  // The return type is spelled out because the lambda returns both a shared_ptr to Pair and
  // nullptr, from which no common type could be deduced.
  KeyedUnarchiver::registerClass("TestPair", [](KeyedUnarchiver& coder) -> std::shared_ptr<ArchivableObject> {
    auto p = std::make_shared<Pair>();
    p->first = coder.decodeObject("first");
    p->second = coder.decodeObject("second");
    // An empty optional is unequal to a value, so a missing name fails just as a wrong one does.
    // Returning null makes the whole unarchive give none.
    if (coder.decodeValueObject("name") != PropertyValue("label")) return nullptr;
    return p;
  });
  Pair pair;
  pair.first = ArchivedColor::yellowColor();
  pair.second = pair.first;  // the same object twice: stored once, decoded once
  const auto back = KeyedUnarchiver::unarchiveObjectOfClass<Pair>(KeyedArchiver::archivedDataWithRootObject(pair));
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->first);
  // Compares addresses: two separate colours with equal components would fail. The assertion
  // before it rules out a match of two nulls.
  EXPECT_EQ(back->first, back->second);
}

TEST(KeyedArchive, ForeignOrDamagedArchivesGiveNothing) {
  auto dict = ODOrderedDictionary::dictionary();
  // Names the right archiver but has neither "$top" nor "$objects", so it is a valid property list
  // without being an archive.
  dict->setObject(PropertyValue("NSKeyedArchiver"), "$archiver");
  const auto plainDict = dataFromPropertyList(PropertyValue(dict), PropertyListFormat::binary);
  const auto colour = KeyedArchiver::archivedDataWithRootObject(*ArchivedColor::blackColor());
  // A binary property list ends in a 32-byte trailer that locates its object table, so losing 10
  // bytes damages the part a reader needs first.
  std::vector<std::uint8_t> cut(colour.begin(), colour.end() - 10);
  const std::vector<std::vector<std::uint8_t>> cases = {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{1, 2, 3}, plainDict, cut};
  for (const auto& bytes : cases) EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(bytes)) << bytes.size();
}

TEST(KeyedArchive, SelfReferenceDoesNotRecurse) {
  // An object whose field refers to itself, as a hostile file could hold.
  plist_t archive = plist_new_dict();
  plist_dict_set_item(archive, "$archiver", plist_new_string("NSKeyedArchiver"));
  plist_t top = plist_new_dict();
  plist_dict_set_item(top, "root", plist_new_uid(1));
  plist_dict_set_item(archive, "$top", top);
  plist_t objects = plist_new_array();
  plist_array_append_item(objects, plist_new_string("$null"));
  plist_t obj = plist_new_dict();
  // This object is itself entry 1 of "$objects", after "$null" at 0, so the reference points back
  // to its owner. Entry 2 is its class.
  plist_dict_set_item(obj, "first", plist_new_uid(1));
  plist_dict_set_item(obj, "$class", plist_new_uid(2));
  plist_array_append_item(objects, obj);
  plist_t cls = plist_new_dict();
  // There is no "$classes" list, so the decoder has to be found by "$classname" alone.
  plist_dict_set_item(cls, "$classname", plist_new_string("TestLoop"));
  plist_array_append_item(objects, cls);
  plist_dict_set_item(archive, "$objects", objects);
  const std::vector<std::uint8_t> data = binaryAndFree(archive);

  KeyedUnarchiver::registerClass("TestLoop", [](KeyedUnarchiver& coder) -> std::shared_ptr<ArchivableObject> {
    auto p = std::make_shared<Pair>();
    p->first = coder.decodeObject("first");  // the cycle answers none
    return p;
  });
  // Decoding the root runs the decoder for UID 1, whose request for "first" asks for UID 1 again
  // while it is in progress. That inner request gives null, and the outer object still completes.
  const auto back = KeyedUnarchiver::unarchiveObjectOfClass<Pair>(data);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->first);
}

TEST(KeyedArchive, TopLevelKeysArraysAndValuesRoundTrip) {
  const auto data = KeyedArchiver::archivedDataWithTopLevelKeys([](KeyedArchiver& c) {
    c.encodeInteger(-7, "count");
    c.encodeObjectArray({ArchivedColor::whiteColor(), nullptr, ArchivedGeometryValue::rectValue(1, 2.5, 3, 4)},
                        "objects");
    c.encodeValueArray({PropertyValue(3), PropertyValue("x")}, "values");
    auto url = std::make_shared<ArchivedURL>();
    // The path holds a space, a bare percent sign and a two-byte UTF-8 character. The percent sign
    // must itself be escaped, or decoding would take it for the start of an escape.
    url->path = "/a b/%\xC3\xA9.icc";
    c.encodeObject(url, "url");
  });
  bool read = false;
  ASSERT_TRUE(KeyedUnarchiver::decodeTopLevelKeys(data, [&](KeyedUnarchiver& u) {
    read = true;
    EXPECT_EQ(u.decodeInteger("count"), -7);
    auto objects = u.decodeObjectArray("objects");
    ASSERT_TRUE(objects);
    // An array field keeps the null in its place, so indexes match those encoded; an ArchivedArray
    // drops such elements instead.
    ASSERT_EQ(objects->size(), 3u);
    EXPECT_TRUE(std::dynamic_pointer_cast<ArchivedColor>((*objects)[0]));
    EXPECT_FALSE((*objects)[1]);
    auto rect = std::dynamic_pointer_cast<ArchivedGeometryValue>((*objects)[2]);
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->kind, ArchivedGeometryValue::Kind::rect);
    EXPECT_EQ(rect->y, 2.5);
    // The limit refuses the field as a whole: 3 elements against a limit of 2 give none, not the
    // first two.
    EXPECT_FALSE(u.decodeObjectArray("objects", 2));  // more elements than allowed
    auto values = u.decodeValueArray("values");
    ASSERT_TRUE(values);
    EXPECT_EQ((*values)[1], PropertyValue("x"));
    auto url = std::dynamic_pointer_cast<ArchivedURL>(u.decodeObject("url"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path, "/a b/%\xC3\xA9.icc");
  }));
  // If the callback were never called, the expectations inside it would be skipped without a
  // failure; this flag catches that.
  EXPECT_TRUE(read);
  EXPECT_FALSE(KeyedUnarchiver::decodeTopLevelKeys({1, 2, 3}, [](KeyedUnarchiver&) {}));
}

TEST(KeyedArchive, ObjectsKeptApartAreWrittenAsInTheTree) {
  // The archiver keeps "$objects" in a vector until it writes them as the root's last
  // entry: the bytes equal those of the whole tree, as this writer and libplist write it.
  auto root = [] {
    // The bytes depend on the order in which keys are added, so both trees share this builder and
    // "$objects" comes last in each.
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "$version", plist_new_uint(100000));
    plist_dict_set_item(dict, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(1));
    plist_dict_set_item(dict, "$top", top);
    return dict;
  };
  // Called once per tree because a node can have just one parent: the first set goes to whole, the
  // second stays loose. The rectangle text and UID 1 each occur twice, so the two ways of writing
  // must also treat equal values alike.
  auto items = [] {
    plist_t object = plist_new_dict();
    plist_dict_set_item(object, "NS.rect", plist_new_string("{{1, 2}, {3, 4}}"));
    plist_dict_set_item(object, "$class", plist_new_uid(2));
    plist_t objects = plist_new_dict();
    plist_t uids = plist_new_array();
    for (std::uint64_t uid : {1, 1, 3}) plist_array_append_item(uids, plist_new_uid(uid));
    plist_dict_set_item(objects, "NS.objects", uids);
    return std::vector<plist_t>{plist_new_string("$null"), object, plist_new_string("NSValue"),
                                plist_new_string("{{1, 2}, {3, 4}}"), objects};
  };
  plist_t whole = root();
  plist_t array = plist_new_array();
  for (plist_t item : items()) plist_array_append_item(array, item);
  plist_dict_set_item(whole, "$objects", array);
  const std::vector<std::uint8_t> expected = plistnodes::writeBinaryPropertyList(whole);
  plist_t apart = root();
  const std::vector<plist_t> kept = items();
  EXPECT_EQ(plistnodes::writeBinaryPropertyList(apart, "$objects", kept), expected);
  // This frees whole, so it has to come after expected has been computed from it. It also sets
  // libplist's own output against the same bytes.
  EXPECT_EQ(binaryAndFree(whole), expected);
  plist_free(apart);
  // These nodes were never attached to apart, so freeing apart does not release them.
  for (plist_t item : kept) plist_free(item);
}

TEST(KeyedArchive, FileURLTextsOtherThanPlainFilePathsGiveNoPath) {
  struct Case {
    const char* url;
    const char* path;
  };
  const Case cases[] = {{"file:///pictures/a%20b", "/pictures/a b"}, {"file://localhost/x", "/x"},
                        {"http://host/x", ""},          {"file:///bad%2", ""},
                        {"file:///nul%00byte", ""},     {"file://relative", ""}};
  for (const Case& c : cases) EXPECT_EQ(ArchivedURL::pathFromFileURLString(c.url), c.path) << c.url;
}

TEST(KeyedArchive, ValuesAndArraysOfObjects) {
  // Collections of plain values come back as they went in, in order.
  auto inner = ODOrderedDictionary::dictionary();
  inner->setObject(PropertyValue("Hund"), "name");
  // The empty array must come back as an empty array, not as a missing key.
  inner->setObject(PropertyValue(PropertyValue::Array{}), "subkeys");
  auto outer = ODOrderedDictionary::dictionary();
  outer->setObject(PropertyValue("Caf\xC3\xA9"), "name");
  outer->setObject(PropertyValue(PropertyValue::Array{PropertyValue(inner)}), "subkeys");
  const PropertyValue list(PropertyValue::Array{PropertyValue(outer), PropertyValue(7), PropertyValue(2.5),
                                                PropertyValue(PropertyValue::Data{1, 2})});
  const auto data = KeyedArchiver::archivedDataWithRootValue(list);
  const auto back = KeyedUnarchiver::unarchiveValueWithData(data);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, list);
  // Checks key order on its own: "name" was set before "subkeys" and has to come out first.
  EXPECT_EQ(back->asArray()->front().asDictionary()->allKeys().front(), "name");
  EXPECT_FALSE(KeyedUnarchiver::unarchiveValueWithData(std::vector<std::uint8_t>{1, 2, 3}));

  // An array of objects keeps the objects that decode and leaves the others out.
  ArchivedArray array;
  array.objects = {ArchivedColor::blackColor(), nullptr, ArchivedColor::whiteColor()};
  const auto objects = KeyedUnarchiver::unarchiveObjectOfClass<ArchivedArray>(KeyedArchiver::archivedDataWithRootObject(array));
  ASSERT_TRUE(objects);
  // Three elements go in and two come out, so the white colour moves from index 2 to index 1.
  ASSERT_EQ(objects->objects.size(), 2u);
  EXPECT_TRUE(std::dynamic_pointer_cast<const ArchivedColor>(objects->objects[1]));
}

TEST(KeyedArchive, SharedReferencesCannotExpandWithoutEnd) {
  // Each array refers twice to the next one: 2^40 values if expanded.
  plist_t objects = plist_new_array();
  plist_array_append_item(objects, plist_new_string("$null"));
  plist_t cls = plist_new_dict();
  plist_dict_set_item(cls, "$classname", plist_new_string("NSArray"));
  plist_array_append_item(objects, cls);  // uid 1
  const int levels = 40;
  for (int i = 0; i < levels; ++i) {
    plist_t a = plist_new_dict();
    plist_dict_set_item(a, "$class", plist_new_uid(1));
    plist_t refs = plist_new_array();
    // Level i is stored at UID i + 2 and refers to i + 3. The 40 levels take UIDs 2 to 41, and the
    // last one, i = 39, points to 42, the string appended after the loop.
    const std::uint64_t next = std::uint64_t(i + 3);  // the last level refers to the string
    plist_array_append_item(refs, plist_new_uid(next));
    plist_array_append_item(refs, plist_new_uid(next));
    plist_dict_set_item(a, "NS.objects", refs);
    plist_array_append_item(objects, a);  // uid i + 2
  }
  plist_array_append_item(objects, plist_new_string("leaf"));  plist_t archive = plist_new_dict();
  plist_dict_set_item(archive, "$archiver", plist_new_string("NSKeyedArchiver"));
  plist_t top = plist_new_dict();
  plist_dict_set_item(top, "root", plist_new_uid(2));
  plist_dict_set_item(archive, "$top", top);
  plist_dict_set_item(archive, "$objects", objects);
  const std::vector<std::uint8_t> data = binaryAndFree(archive);
  // No array contains itself, so cycle detection alone would not stop this; a limit on depth or on
  // the number of values has to.
  EXPECT_FALSE(KeyedUnarchiver::unarchiveValueWithData(data));

  // An archive of $objects whose root is object 2 (object 1 is the class named).
  auto archiveOf = [](const char* className, plist_t root, plist_t further) {
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t cls = plist_new_dict();
    plist_dict_set_item(cls, "$classname", plist_new_string(className));
    plist_array_append_item(objects, cls);
    plist_dict_set_item(root, "$class", plist_new_uid(1));
    plist_array_append_item(objects, root);
    plist_array_append_item(objects, further);
    plist_t whole = plist_new_dict();
    plist_dict_set_item(whole, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(2));
    plist_dict_set_item(whole, "$top", top);
    plist_dict_set_item(whole, "$objects", objects);
    return binaryAndFree(whole);
  };
  // A dictionary that is its own key and value has no value.
  plist_t selfHolding = plist_new_dict();
  plist_t keys = plist_new_array(), values = plist_new_array();
  // UID 2 is the position archiveOf gives to this very dictionary, so the key and the value both
  // lead back to it.
  plist_array_append_item(keys, plist_new_uid(2));
  plist_array_append_item(values, plist_new_uid(2));
  plist_dict_set_item(selfHolding, "NS.keys", keys);
  plist_dict_set_item(selfHolding, "NS.objects", values);
  EXPECT_FALSE(KeyedUnarchiver::unarchiveValueWithData(archiveOf("NSDictionary", selfHolding, plist_new_string("k"))));

  // A plain list of 400,000 values opens once; shared three times its values count three
  // times against the one budget.
  auto sharing = [&](int times) {
    // This list sits in "$objects" as a bare array without a "$class", and the wrapping array
    // refers to it by UID 3.
    plist_t big = plist_new_array();
    for (int i = 0; i < 400000; ++i) plist_array_append_item(big, plist_new_uint(std::uint64_t(i % 100)));
    plist_t array = plist_new_dict();
    plist_t refs = plist_new_array();
    for (int i = 0; i < times; ++i) plist_array_append_item(refs, plist_new_uid(3));
    plist_dict_set_item(array, "NS.objects", refs);
    return KeyedUnarchiver::unarchiveValueWithData(archiveOf("NSArray", array, big));
  };
  const auto once = sharing(1);
  ASSERT_TRUE(once && once->asArray());
  ASSERT_EQ(once->asArray()->size(), 1u);
  EXPECT_EQ(once->asArray()->front().asArray()->size(), 400000u);
  // Three references make 3 * 400,000 = 1,200,000 values, over the limit of a million, although
  // the list is stored once; a single reference stays well below it.
  EXPECT_FALSE(sharing(3));
}

}  // namespace
}  // namespace od
