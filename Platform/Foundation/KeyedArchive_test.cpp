#include "Platform/Foundation/KeyedArchive.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <string>
#include <vector>

#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"

namespace od {
namespace {

// The binary property list of a hand-built archive, which is freed.
std::vector<std::uint8_t> binaryAndFree(plist_t archive) {
  char* bin = nullptr;
  uint32_t length = 0;
  plist_to_bin(archive, &bin, &length);
  std::vector<std::uint8_t> data(bin, bin + length);
  plist_to_bin_free(bin);
  plist_free(archive);
  return data;
}

TEST(KeyedArchive, ColoursRoundTrip) {
  struct Case {
    std::shared_ptr<ArchivedColor> colour;
  };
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

TEST(KeyedArchive, ArchiveKeepsTheClassNamesAndUIDs) {
  const auto data = KeyedArchiver::archivedDataWithRootObject(*ArchivedColor::colorWithCalibratedRed(0.9, 0, 0, 1));
  ASSERT_GE(data.size(), 8u);
  EXPECT_EQ(std::string(data.begin(), data.begin() + 8), "bplist00");
  plist_t root = nullptr;
  plist_from_bin(reinterpret_cast<const char*>(data.data()), static_cast<uint32_t>(data.size()), &root);
  ASSERT_NE(root, nullptr);
  char* archiver = nullptr;
  plist_get_string_val(plist_dict_get_item(root, "$archiver"), &archiver);
  EXPECT_STREQ(archiver, "NSKeyedArchiver");
  free(archiver);
  plist_t objects = plist_dict_get_item(root, "$objects");
  uint64_t rootUID = 0, classUID = 0;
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
  EXPECT_EQ(std::string(rgb, length), std::string("0.9 0 0", 8));  // with its NUL
  free(rgb);
  plist_free(root);
}

TEST(KeyedArchive, IndexSetsRoundTrip) {
  auto one = ArchivedIndexSet::indexSetWithIndexesInRange(0, 22);
  auto several = std::make_shared<ArchivedIndexSet>();
  several->ranges = {{1, 2}, {200, 1}, {1u << 20, 300}};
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
  std::shared_ptr<const ArchivableObject> first, second;
  std::vector<std::string> archiveClassNames() const override { return {"TestPair", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override {
    coder.encodeObject(first, "first");
    coder.encodeObject(second, "second");
    coder.encodeValueObject(PropertyValue("label"), "name");
  }
};

TEST(KeyedArchive, RegisteredClassesAndSharedObjects) {
  KeyedUnarchiver::registerClass("TestPair", [](KeyedUnarchiver& coder) -> std::shared_ptr<ArchivableObject> {
    auto p = std::make_shared<Pair>();
    p->first = coder.decodeObject("first");
    p->second = coder.decodeObject("second");
    if (coder.decodeValueObject("name") != PropertyValue("label")) return nullptr;
    return p;
  });
  Pair pair;
  pair.first = ArchivedColor::yellowColor();
  pair.second = pair.first;  // the same object twice: stored once, decoded once
  const auto back = KeyedUnarchiver::unarchiveObjectOfClass<Pair>(KeyedArchiver::archivedDataWithRootObject(pair));
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->first);
  EXPECT_EQ(back->first, back->second);
}

TEST(KeyedArchive, ForeignOrDamagedArchivesGiveNothing) {
  auto dict = ODOrderedDictionary::dictionary();
  dict->setObject(PropertyValue("NSKeyedArchiver"), "$archiver");
  const auto plainDict = dataFromPropertyList(PropertyValue(dict), PropertyListFormat::binary);
  const auto colour = KeyedArchiver::archivedDataWithRootObject(*ArchivedColor::blackColor());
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
  plist_dict_set_item(obj, "first", plist_new_uid(1));
  plist_dict_set_item(obj, "$class", plist_new_uid(2));
  plist_array_append_item(objects, obj);
  plist_t cls = plist_new_dict();
  plist_dict_set_item(cls, "$classname", plist_new_string("TestLoop"));
  plist_array_append_item(objects, cls);
  plist_dict_set_item(archive, "$objects", objects);
  const std::vector<std::uint8_t> data = binaryAndFree(archive);

  KeyedUnarchiver::registerClass("TestLoop", [](KeyedUnarchiver& coder) -> std::shared_ptr<ArchivableObject> {
    auto p = std::make_shared<Pair>();
    p->first = coder.decodeObject("first");  // the cycle answers none
    return p;
  });
  const auto back = KeyedUnarchiver::unarchiveObjectOfClass<Pair>(data);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->first);
}

TEST(KeyedArchive, ValuesAndArraysOfObjects) {
  // Collections of plain values come back as they went in, in order.
  auto inner = ODOrderedDictionary::dictionary();
  inner->setObject(PropertyValue("Hund"), "name");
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
  EXPECT_EQ(back->asArray()->front().asDictionary()->allKeys().front(), "name");
  EXPECT_FALSE(KeyedUnarchiver::unarchiveValueWithData(std::vector<std::uint8_t>{1, 2, 3}));

  // An array of objects keeps the objects that decode and leaves the others out.
  ArchivedArray array;
  array.objects = {ArchivedColor::blackColor(), nullptr, ArchivedColor::whiteColor()};
  const auto objects = KeyedUnarchiver::unarchiveObjectOfClass<ArchivedArray>(KeyedArchiver::archivedDataWithRootObject(array));
  ASSERT_TRUE(objects);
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
  EXPECT_FALSE(KeyedUnarchiver::unarchiveValueWithData(data));
}

}  // namespace
}  // namespace od
