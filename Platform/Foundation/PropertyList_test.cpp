/*
 * Checks that values survive a trip through both formats, that other tools read the binary form
 * alike, and that damaged or unstorable input gives nothing. Two builders supply sample values,
 * everyKind for the range of kinds and manyObjects for the wider encodings of the binary form. Two
 * more assemble small binary lists byte by byte, so that a test can plant a key no writer here
 * would produce. The tests that call python3 or plistutil first declare these tools as required.
 */
#include "Platform/Foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Foundation/OrderedDictionary.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// Holds each kind except null, which cannot be stored. The same inner dictionary is used twice, in
// the array and on its own, so a writer meets one object in two places.
PropertyValue everyKind() {
  auto inner = ODOrderedDictionary::dictionary();
  inner->setObject(PropertyValue("nested"), "text");
  auto dict = ODOrderedDictionary::dictionary();
  dict->setObject(PropertyValue(true), "flag");
  dict->setObject(PropertyValue(false), "off");
  dict->setObject(PropertyValue(-5), "negative");
  // Needs more than 32 bits.
  dict->setObject(PropertyValue(std::int64_t{1} << 40), "large");
  dict->setObject(PropertyValue(39.1156624), "real");
  // Has letters beyond ASCII and the characters XML must escape.
  dict->setObject(PropertyValue("Grüße & <tags>"), "string");
  dict->setObject(PropertyValue(""), "empty");
  dict->setObject(PropertyValue(PropertyValue::Data{0, 1, 0xFE, 0xFF}), "data");
  // One day before the reference date, so the seconds are negative; a whole number, because XML
  // would lose a fraction and the comparison would fail.
  dict->setObject(PropertyValue(PropertyDate{-86400}), "date");
  dict->setObject(PropertyValue(PropertyValue::Array{PropertyValue(1), PropertyValue("two"), PropertyValue(inner)}),
                  "array");
  dict->setObject(PropertyValue(inner), "dictionary");
  return PropertyValue(dict);
}

TEST(PropertyList, EveryKindRoundTripsInBothFormats) {
  const PropertyValue original = everyKind();
  for (auto format : {PropertyListFormat::xml, PropertyListFormat::binary}) {
    const auto bytes = dataFromPropertyList(original, format);
    // An empty result means the value was refused, so the test stops here instead of reading
    // nothing back.
    ASSERT_FALSE(bytes.empty());
    const auto back = propertyListFromData(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, original);
    // Kinds survive, not only values: a flag stays a flag, a real stays a real.
    const ODOrderedDictionary& d = *back->asDictionary();
    // Only the accessor of the stored kind gives a pointer here, so these lines would catch a flag
    // read back as an integer.
    EXPECT_NE(d.objectForKey("flag")->asBool(), nullptr);
    EXPECT_NE(d.objectForKey("real")->asReal(), nullptr);
    EXPECT_EQ(*d.objectForKey("negative")->asInteger(), -5);
    EXPECT_EQ(d.allKeys().front(), "flag");  // file order is kept
  }
}

// Enough objects for two-byte references, strings and data past the one-nibble length,
// text beyond ASCII (an astral character among it), integers of every width.
PropertyValue manyObjects() {
  // Each part crosses a size limit of the binary form, so that the longer encodings are really
  // used.
  auto dict = ODOrderedDictionary::dictionary();
  PropertyValue::Array items;
  // 300 different strings are more than one-byte references can number. The added x's make lengths
  // from 6 to 47 characters, on both sides of 15, where the count no longer fits the marker.
  for (int i = 0; i < 300; ++i) items.push_back(PropertyValue("item " + std::to_string(i) + std::string(std::size_t(i % 40), 'x')));
  // Pairs such as 255 and 256, or 65535 and 65536, lie on either side of a change of width; the
  // negative values need all eight bytes.
  for (std::int64_t v : {std::int64_t{0}, std::int64_t{255}, std::int64_t{256}, std::int64_t{65535}, std::int64_t{65536},
                         std::int64_t{1} << 32, std::int64_t{-1}, INT64_MIN, INT64_MAX})
    items.push_back(PropertyValue(v));
  items.push_back(PropertyValue(0.1));
  items.push_back(PropertyValue("Grüße, € und 😀 — text beyond ASCII and longer than fifteen"));
  items.push_back(PropertyValue(PropertyValue::Data(std::vector<std::uint8_t>(70, 0xA5))));
  dict->setObject(PropertyValue(items), "items");
  // With "items" and "every kind" the dictionary has 22 entries, so its own count takes the long
  // form as well. The two boolean values repeat across the keys.
  for (int i = 0; i < 20; ++i) dict->setObject(PropertyValue(i % 3 == 0), "key " + std::to_string(i));
  dict->setObject(everyKind(), "every kind");
  return PropertyValue(dict);
}

// A round trip through this library alone could hide an error shared by writer and reader, so two
// other readers judge the bytes: Python compares the binary form with the XML form, and plistutil
// converts it to XML for comparison with the original.
TEST(PropertyList, BinaryFormReadsTheSameInOtherReaders) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("plistlib"), "python3 (plistlib)");
  OD_REQUIRE_INSTALLED(test::haveTool("plistutil"), "plistutil");
  test::ScratchFolder folder;
  // Both samples use the same file names, so each pass overwrites the files of the one before.
  for (const PropertyValue& original : {everyKind(), manyObjects()}) {
    const auto binary = dataFromPropertyList(original, PropertyListFormat::binary);
    const auto xml = dataFromPropertyList(original, PropertyListFormat::xml);
    ASSERT_FALSE(binary.empty());
    ASSERT_TRUE(test::writeFileBytes(folder.file("a.bplist"), binary));
    ASSERT_TRUE(test::writeFileBytes(folder.file("a.xml"), xml));
    // Python's reader finds in the binary form what it finds in the XML form.
    EXPECT_TRUE(test::runCommand("/usr/bin/python3 -c 'import plistlib, sys; "
                                 "a = plistlib.load(open(sys.argv[1], \"rb\")); "
                                 "b = plistlib.load(open(sys.argv[2], \"rb\")); sys.exit(0 if a == b else 1)' " +
                                 folder.file("a.bplist") + " " + folder.file("a.xml")));
    // libplist's own tool turns it into XML that reads back as the original value.
    ASSERT_TRUE(test::runCommand("plistutil -i " + folder.file("a.bplist") + " -o " + folder.file("b.xml") + " -f xml"));
    const auto back = propertyListFromData(test::readFileBytes(folder.file("b.xml")));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, original);
  }
}

// Covers a null by itself, a null inside an array, which must refuse the whole array, and a date
// of 1e12 seconds, far beyond the 32-bit limit of about 2.1e9.
TEST(PropertyList, ValuesWithoutAFormRefuseToWrite) {
  EXPECT_TRUE(dataFromPropertyList(PropertyValue(), PropertyListFormat::xml).empty());
  EXPECT_TRUE(dataFromPropertyList(PropertyValue(PropertyValue::Array{PropertyValue()}), PropertyListFormat::binary)
                  .empty());
  EXPECT_TRUE(dataFromPropertyList(PropertyValue(PropertyDate{1e12}), PropertyListFormat::xml).empty());
}

TEST(PropertyList, DamagedBytesGiveNothing) {
  std::vector<std::uint8_t> binary = dataFromPropertyList(everyKind(), PropertyListFormat::binary);
  // The first half keeps the header, but its last 32 bytes are ordinary content standing where the
  // trailer should be.
  std::vector<std::uint8_t> truncated(binary.begin(), binary.begin() + static_cast<long>(binary.size() / 2));
  std::vector<std::uint8_t> corruptTrailer = binary;
  // Overwrites all but the first 6 of the 32 trailer bytes, so the offset and reference sizes read
  // as 255, well above the 8 allowed.
  for (std::size_t i = corruptTrailer.size() - 26; i < corruptTrailer.size(); ++i) corruptTrailer[i] = 0xFF;
  const std::string unclosed = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>b";
  const std::vector<std::vector<std::uint8_t>> cases = {
      {},
      {'b', 'p', 'l', 'i', 's', 't', '0', '0'},
      truncated,
      corruptTrailer,
      std::vector<std::uint8_t>(unclosed.begin(), unclosed.end()),
  };
  // The size is printed on failure to tell which case it was.
  for (const auto& bytes : cases) EXPECT_FALSE(propertyListFromData(bytes).has_value()) << bytes.size();
}

TEST(PropertyList, CommandLineText) {
  struct Case {
    std::string text;
    std::optional<PropertyValue> expected;
  };
  // The expected value of the dictionary case. The 1 is a string here, because old-style text has
  // no numbers; the XML case further down does give an integer.
  auto dict = ODOrderedDictionary::dictionary();
  dict->setObject(PropertyValue("1"), "a");
  dict->setObject(PropertyValue(PropertyValue::Array{PropertyValue("x")}), "b c");
  const std::vector<Case> cases = {
      {"3", PropertyValue("3")},
      {"YES", PropertyValue("YES")},
      {"-2.5", PropertyValue("-2.5")},
      {"\"two words\\n\\\"q\\\"\"", PropertyValue("two words\n\"q\"")},
      {"\"\\u00e9\"", PropertyValue("é")},
      {" ( a, \"b\", ) ", PropertyValue(PropertyValue::Array{PropertyValue("a"), PropertyValue("b")})},
      {"()", PropertyValue(PropertyValue::Array{})},
      {"{ a = 1; \"b c\" = (x); }", PropertyValue(dict)},
      {"<0aFF 10>", PropertyValue(PropertyValue::Data{0x0A, 0xFF, 0x10})},
      {"<?xml version=\"1.0\"?><plist version=\"1.0\"><integer>7</integer></plist>", PropertyValue(7)},
      // Not one value: the caller keeps the plain text.
      {"two words", std::nullopt},
      {"", std::nullopt},
      {"(a,", std::nullopt},
      {"{a = 1}", std::nullopt},
      {"<0a1>", std::nullopt},
      {"\"open", std::nullopt},
      {std::string(2000, '('), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = propertyListFromText(c.text);
    // Compares presence first, so the dereference below is valid. The text is cut to 40 characters
    // to keep the case of 2000 brackets from flooding the output.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text.substr(0, 40);
    if (got) {
      EXPECT_EQ(*got, *c.expected) << c.text;
    }
  }
}

// A binary list { key: 1 } whose key object is given whole (marker and bytes).
std::vector<std::uint8_t> binaryListWithKey(const std::vector<std::uint8_t>& key) {
  // Object 0 is the dictionary at offset 8: 0xD1 for one pair, then the references 1 for the key
  // and 2 for the value. Object 1 is the key at offset 11, and object 2 the integer 1. With a
  // four-byte key the integer starts at 15 and the offset table at 17. Offsets are single bytes,
  // so the key must be short enough to keep them below 256.
  std::vector<std::uint8_t> b = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xD1, 0x01, 0x02};
  const std::uint8_t keyAt = std::uint8_t(b.size());
  b.insert(b.end(), key.begin(), key.end());
  const std::uint8_t intAt = std::uint8_t(b.size());
  b.insert(b.end(), {0x10, 0x01});
  const std::uint8_t table = std::uint8_t(b.size());
  b.insert(b.end(), {8, keyAt, intAt});
  std::vector<std::uint8_t> trailer(32, 0);
  // Bytes 6 and 7 are the offset and reference sizes, byte 15 the low byte of the object count,
  // and byte 31 that of the table's position. The root index stays 0, the dictionary.
  trailer[6] = 1;
  trailer[7] = 1;
  trailer[15] = 3;
  trailer[31] = table;
  b.insert(b.end(), trailer.begin(), trailer.end());
  return b;
}

TEST(PropertyList, BinaryStringsWithANulAreRefusedNotFatal) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> key;
    bool parses;
  };
  // The plain key holds the control character 0x01, to show that only NUL is refused. The others
  // place a NUL in a one-byte string, in a UTF-16 string as a pair of zeros, and behind a count in
  // the long form.
  const Case cases[] = {
      {"plain key", {0x53, 'a', 0x01, 'b'}, true},
      {"NUL in a key", {0x53, 'a', 0x00, 'b'}, false},
      {"NUL in a UTF-16 key", {0x63, 0, 'a', 0, 0, 0, 'b'}, false},
      {"long key with a NUL", {0x5F, 0x10, 0x03, 'a', 0x00, 'b'}, false},
  };
  // The list is built twice, once for its address and once for its length. Both temporaries live
  // until the end of the full expression, so the pointer is valid during the read.
  for (const Case& c : cases) EXPECT_EQ(propertyListFromData(binaryListWithKey(c.key).data(),
                                                             binaryListWithKey(c.key).size()).has_value(),
                                        c.parses)
      << c.what;
}

// A dictionary of one key (the given key object) with the value 1, as binary bytes.
std::vector<std::uint8_t> binaryDictionaryWithKey(const std::vector<std::uint8_t>& keyObject) {
  // For the key {0x52, 'a', 'b'} the key lies at 11, the value at 14 and the offset table at 16.
  std::vector<std::uint8_t> b = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xD1, 0x01, 0x02};
  const std::uint8_t keyAt = std::uint8_t(b.size());
  b.insert(b.end(), keyObject.begin(), keyObject.end());
  const std::uint8_t valueAt = std::uint8_t(b.size());
  b.insert(b.end(), {0x10, 0x01});
  const std::uint8_t table = std::uint8_t(b.size());
  b.insert(b.end(), {8, keyAt, valueAt});
  b.insert(b.end(), {0, 0, 0, 0, 0, 0, 1, 1});
  // Three 8-byte big-endian numbers end the trailer: three objects, root object 0, and the table's
  // position.
  for (std::uint8_t v : {std::uint8_t(3), std::uint8_t(0), table})
    b.insert(b.end(), {0, 0, 0, 0, 0, 0, 0, v});
  return b;
}

TEST(PropertyList, DictionaryKeysThatAreNoPlainStringsAreRefused) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> key;
    bool read;
  };
  // In the UTF-16 key "é" the zero is only the high byte of a character, so it must be read. The
  // last key claims 127 characters but brings one, so its count reaches beyond the end of the
  // list.
  const std::vector<Case> cases = {
      {"a plain key", {0x52, 'a', 'b'}, true},
      {"a UTF-16 key", {0x61, 0x00, 0xE9}, true},
      {"a NUL inside the key", {0x53, 'a', 0, 'b'}, false},
      {"a NUL inside a UTF-16 key", {0x62, 0x00, 'a', 0x00, 0x00}, false},
      {"a number as key", {0x10, 0x05}, false},
      {"a key running past the objects", {0x5F, 0x10, 0x7F, 'a'}, false},
  };
  for (const Case& c : cases) {
    const auto value = propertyListFromData(binaryDictionaryWithKey(c.key));
    EXPECT_EQ(value.has_value(), c.read) << c.what;
  }
  // Having a value is not enough: this checks that the key and its number also come through
  // correctly.
  const auto plain = propertyListFromData(binaryDictionaryWithKey({0x52, 'a', 'b'}));
  ASSERT_TRUE(plain && plain->asDictionary());
  EXPECT_EQ(*plain->asDictionary()->objectForKey("ab"), PropertyValue(1));
}


// A keyed archive's object references (Python's writer makes them, as our archiver does)
// read as the dictionaries {"CF$UID": index} the text form spells them with, so an
// archive reads as a whole instead of not at all.
TEST(PropertyList, ArchiveReferencesReadAsTheirIndex) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("plistlib"), "python3 (plistlib)");
  test::ScratchFolder folder;
  // The indexes 3 and 300 need one and two bytes, so references of both widths are read.
  ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c 'import plistlib, sys; "
                               "open(sys.argv[1], \"wb\").write(plistlib.dumps({\"$top\": {\"root\": plistlib.UID(3)}, "
                               "\"$objects\": [\"$null\", plistlib.UID(300)], \"n\": 1}, fmt=plistlib.FMT_BINARY))' " +
                               folder.file("archive.bplist")));
  const auto read = propertyListFromData(test::readFileBytes(folder.file("archive.bplist")));
  ASSERT_TRUE(read.has_value());
  // Builds the one-key dictionary that a reference is expected to become.
  const auto reference = [](std::int64_t index) {
    auto d = ODOrderedDictionary::dictionaryWithCapacity(1);
    d->setObject(PropertyValue(index), "CF$UID");
    return PropertyValue(d);
  };
  const auto* top = read->asDictionary()->objectForKey("$top");
  ASSERT_TRUE(top && top->asDictionary());
  EXPECT_EQ(*top->asDictionary()->objectForKey("root"), reference(3));
  const auto* objects = read->asDictionary()->objectForKey("$objects");
  ASSERT_TRUE(objects && objects->asArray());
  ASSERT_EQ(objects->asArray()->size(), 2u);
  EXPECT_EQ((*objects->asArray())[1], reference(300));
  // An ordinary integer next to the references stays an integer and is not wrapped.
  EXPECT_EQ(*read->asDictionary()->objectForKey("n"), PropertyValue(1));
}

}  // namespace
}  // namespace od
