#include "Platform/Foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Foundation/OrderedDictionary.h"

namespace od {
namespace {

PropertyValue everyKind() {
  auto inner = ODOrderedDictionary::dictionary();
  inner->setObject(PropertyValue("nested"), "text");
  auto dict = ODOrderedDictionary::dictionary();
  dict->setObject(PropertyValue(true), "flag");
  dict->setObject(PropertyValue(false), "off");
  dict->setObject(PropertyValue(-5), "negative");
  dict->setObject(PropertyValue(std::int64_t{1} << 40), "large");
  dict->setObject(PropertyValue(39.1156624), "real");
  dict->setObject(PropertyValue("Grüße & <tags>"), "string");
  dict->setObject(PropertyValue(""), "empty");
  dict->setObject(PropertyValue(PropertyValue::Data{0, 1, 0xFE, 0xFF}), "data");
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
    ASSERT_FALSE(bytes.empty());
    const auto back = propertyListFromData(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, original);
    // Kinds survive, not only values: a flag stays a flag, a real stays a real.
    const ODOrderedDictionary& d = *back->asDictionary();
    EXPECT_NE(d.objectForKey("flag")->asBool(), nullptr);
    EXPECT_NE(d.objectForKey("real")->asReal(), nullptr);
    EXPECT_EQ(*d.objectForKey("negative")->asInteger(), -5);
    EXPECT_EQ(d.allKeys().front(), "flag");  // file order is kept
  }
}

TEST(PropertyList, ValuesWithoutAFormRefuseToWrite) {
  EXPECT_TRUE(dataFromPropertyList(PropertyValue(), PropertyListFormat::xml).empty());
  EXPECT_TRUE(dataFromPropertyList(PropertyValue(PropertyValue::Array{PropertyValue()}), PropertyListFormat::binary)
                  .empty());
  EXPECT_TRUE(dataFromPropertyList(PropertyValue(PropertyDate{1e12}), PropertyListFormat::xml).empty());
}

TEST(PropertyList, DamagedBytesGiveNothing) {
  std::vector<std::uint8_t> binary = dataFromPropertyList(everyKind(), PropertyListFormat::binary);
  std::vector<std::uint8_t> truncated(binary.begin(), binary.begin() + static_cast<long>(binary.size() / 2));
  std::vector<std::uint8_t> corruptTrailer = binary;
  for (std::size_t i = corruptTrailer.size() - 26; i < corruptTrailer.size(); ++i) corruptTrailer[i] = 0xFF;
  const std::string unclosed = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>b";
  const std::vector<std::vector<std::uint8_t>> cases = {
      {},
      {'b', 'p', 'l', 'i', 's', 't', '0', '0'},
      truncated,
      corruptTrailer,
      std::vector<std::uint8_t>(unclosed.begin(), unclosed.end()),
  };
  for (const auto& bytes : cases) EXPECT_FALSE(propertyListFromData(bytes).has_value()) << bytes.size();
}

TEST(PropertyList, CommandLineText) {
  struct Case {
    std::string text;
    std::optional<PropertyValue> expected;
  };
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
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text.substr(0, 40);
    if (got) {
      EXPECT_EQ(*got, *c.expected) << c.text;
    }
  }
}

// A dictionary of one key (the given key object) with the value 1, as binary bytes.
std::vector<std::uint8_t> binaryDictionaryWithKey(const std::vector<std::uint8_t>& keyObject) {
  std::vector<std::uint8_t> b = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xD1, 0x01, 0x02};
  const std::uint8_t keyAt = std::uint8_t(b.size());
  b.insert(b.end(), keyObject.begin(), keyObject.end());
  const std::uint8_t valueAt = std::uint8_t(b.size());
  b.insert(b.end(), {0x10, 0x01});
  const std::uint8_t table = std::uint8_t(b.size());
  b.insert(b.end(), {8, keyAt, valueAt});
  b.insert(b.end(), {0, 0, 0, 0, 0, 0, 1, 1});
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
  const auto plain = propertyListFromData(binaryDictionaryWithKey({0x52, 'a', 'b'}));
  ASSERT_TRUE(plain && plain->asDictionary());
  EXPECT_EQ(*plain->asDictionary()->objectForKey("ab"), PropertyValue(1));
}

}  // namespace
}  // namespace od
