/*
 * Checks the conversion between property dictionaries and action records in both directions,
 * against literal bytes and against itself. Dictionaries go through batchFromActionProperties into
 * a record, which recordBytes reads at absolute offsets; convertedBack then rebuilds properties
 * from the record alone. Tables of cases pin offsets, number formats and clamping, hand-made
 * records supply counts and lengths that do not fit, and a seeded noise run sends codes 0 to 110
 * through both directions.
 */
#include "Backend/Shared/Batch/ActionRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "Backend/Shared/Batch/BatchTestSupport.h"

namespace od {
namespace {

using Bytes = std::vector<std::uint8_t>;

ODOrderedDictionary dictionary(std::initializer_list<std::pair<const char*, PropertyValue>> entries) {
  ODOrderedDictionary d;
  for (const auto& [key, value] : entries) d.setObject(value, key);
  return d;
}

// The offset counts from the start of the record, not from its parameter area. Nothing is checked
// here, so offset plus count must stay within the 2,312 bytes.
Bytes recordBytes(const ODOldFashionedBatch& batch, std::size_t offset, std::size_t count) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(batch.actionData());
  return Bytes(b + offset, b + offset + count);
}

/// The dictionary a record converts back to when the properties hold nothing.
std::shared_ptr<ODOrderedDictionary> convertedBack(const ODOldFashionedBatch& batch) {
  // The properties are emptied before the sync because it fills only missing keys. Any property
  // left over would hide a value that the record had lost.
  auto copy = ODOldFashionedBatch::create();
  copy->setActionData(batch.actionData());
  copy->setPropertiesFromDictionary(ODOrderedDictionary());
  syncActionProperties(*copy);
  return copy->properties();
}

TEST(ActionRecords, FieldsSitAtTheirOffsetsLittleEndian) {
  struct Case {
    const char* what;
    ODOrderedDictionary properties;
    std::size_t offset;
    Bytes expected;
  };
  // The expected bytes follow from the field types. A 16.16 number holds 0.5 as 0x00008000, so the
  // bytes are 00 80 00 00; 640 is 0x02800000, so 00 00 80 02. A relative size of 25 is stored as
  // 0.25, which is 0x4000. Tenths are cut off rather than rounded: 1.25 gives 12, and -3 gives
  // -30, which is E2 FF FF FF.
  const Case cases[] = {
      {"scale width 50 % is the factor 0.5", dictionary({{"action", 1}, {"units", 0}, {"width", 50}}), 14,
       {0, 0, 0x00, 0x80, 0, 0}},
      {"scale in pixels keeps the number", dictionary({{"action", 1}, {"units", 1}, {"width", 640}}), 16,
       {0, 0, 0x80, 0x02}},
      {"trim bytes", dictionary({{"action", 9}, {"tolerance", 20}, {"left", 1}, {"right", 0}, {"top", 0}, {"bottom", 1}}),
       248, {20, 1, 0, 0, 1}},
      {"colours: dither at 88", dictionary({{"action", 4}, {"dither", 7}}), 88, {7, 0, 0, 0}},
      {"text relative size is a percentage", dictionary({{"action", 40}, {"relativeSize", 25.0}}), 16,
       {0x00, 0x40, 0, 0}},
      {"text shadow width default", dictionary({{"action", 40}}), 96, {3, 0, 0, 0}},
      {"text stroke width default", dictionary({{"action", 40}}), 116, {0xE2, 0xFF, 0xFF, 0xFF}},
      {"creator in text order", dictionary({{"action", 41}, {"creator", "8BIM"}}), 248, {'8', 'B', 'I', 'M'}},
      {"fill rectangle sides as int16 when size is 0",
       dictionary({{"action", 42}, {"size", 0}, {"left", 1}, {"top", 2}, {"right", 3}, {"bottom", 4}}), 4,
       {1, 0, 2, 0, 3, 0, 4, 0}},
      {"fill rectangle sides as Fixed otherwise", dictionary({{"action", 42}, {"size", 1}, {"left", 1.5}}), 212,
       {0x00, 0x80, 0x01, 0x00}},
      {"mordane options in tenths", dictionary({{"action", 102}, {"options", "1.25,0,0,0,0,-3"}}), 208,
       {12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE2, 0xFF, 0xFF, 0xFF}},
      {"mordane needs six numbers", dictionary({{"action", 102}, {"options", "1,2,3"}}), 208, Bytes(24, 0)},
      {"noise amount truncated", dictionary({{"action", 106}, {"amount", -2.7}}), 208, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"replace texts", dictionary({{"action", 104}, {"replace", "ab"}, {"with", "c"}}), 504, {1, 'c'}},
      {"version, action, active", dictionary({{"action", 7}, {"active", true}, {"axis", 2}}), 0, {1, 0, 7, 0}},
      // Stored dictionaries bypass the fields' ranges: values are held to their type's.
      {"16.16 width past its range", dictionary({{"action", 1}, {"units", 1}, {"width", 1e12}}), 16,
       {0xFF, 0xFF, 0xFF, 0x7F}},
      {"16.16 width far below it", dictionary({{"action", 1}, {"units", 1}, {"width", -1e12}}), 16, {0, 0, 0, 0x80}},
      {"16.16 width NaN", dictionary({{"action", 1}, {"units", 1}, {"width", std::nan("")}}), 16, {0, 0, 0, 0}},
      {"int16 units held to 16 bits", dictionary({{"action", 1}, {"units", 70000}}), 14, {0xFF, 0x7F}},
      {"int32 from a huge double", dictionary({{"action", 106}, {"amount", 1e300}}), 208, {0xFF, 0xFF, 0xFF, 0x7F}},
      {"int32 from a huge integer", dictionary({{"action", 106}, {"amount", std::int64_t(1) << 40}}), 208,
       {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const Case& c : cases) {
    auto batch = batchFromActionProperties(c.properties);
    ASSERT_TRUE(batch);
    EXPECT_EQ(recordBytes(*batch, c.offset, c.expected.size()), c.expected) << c.what;
  }
  // The integer 1 has to switch the function on just as the boolean true does, and a fresh record
  // has to carry 0 in next.
  auto active = batchFromActionProperties(dictionary({{"action", 7}, {"active", 1}}));
  EXPECT_EQ(active->actionData()->active, 1);
  EXPECT_EQ(active->actionData()->next, 0u);
}

TEST(ActionRecords, ConvertingBackFillsOnlyWhatThePropertiesLack) {
  auto scale = batchFromActionProperties(dictionary({{"action", 1}, {"units", 0}, {"width", 50}, {"height", 200},
                                                      {"name", "Scale"}, {"active", 1}}));
  auto back = convertedBack(*scale);
  EXPECT_EQ(*back->objectForKey("width"), PropertyValue(50.0));
  EXPECT_EQ(*back->objectForKey("height"), PropertyValue(200.0));

  // Properties already present keep their values, also where the record differs.
  scale->addPropertiesFromDictionary(dictionary({{"width", 77}}));
  // The record still holds 50 for the width while the property now says 77. The sync must keep 77,
  // since it merges into the properties and does not overwrite them.
  syncActionProperties(*scale);
  EXPECT_EQ(*scale->properties()->objectForKey("width"), PropertyValue(77));
  EXPECT_EQ(*scale->properties()->objectForKey("name"), PropertyValue("Scale"));

  auto ratio = batchFromActionProperties(dictionary({{"action", 97}, {"active", 1}}));
  auto ratioBack = convertedBack(*ratio);
  std::vector<std::string> keys = ratioBack->allKeys();
  // Sorting makes the comparison depend on which keys exist, not on the order the dictionary lists
  // them in.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"action", "active", "xRatio", "yRatio"}));
  EXPECT_EQ(*ratioBack->objectForKey("xRatio"), PropertyValue(4));

  // Colours keep "dither" at 88 both ways.
  auto colours = convertedBack(*batchFromActionProperties(dictionary({{"action", 4}, {"dither", 7}})));
  EXPECT_EQ(*colours->objectForKey("dither"), PropertyValue(7));

  // The trip through tenths loses the second decimal: 1.25 is stored as 12 and comes back as 1.20.
  auto options = convertedBack(*batchFromActionProperties(dictionary({{"action", 102}, {"options", "1.25,0,0,0,0,-3"}})));
  EXPECT_EQ(*options->objectForKey("options"), PropertyValue("1.20,0.00,0.00,0.00,0.00,-3.00"));
}

TEST(ActionRecords, OlderNumbersAndHostileRecords) {
  auto batch = ODOldFashionedBatch::create();
  T_AktionenRecS raw{};
  raw.version = 1;
  raw.action = 65;
  batch->setActionData(&raw);
  syncActionProperties(*batch);
  EXPECT_EQ(*batch->properties()->objectForKey("action"), PropertyValue(65));
  EXPECT_EQ(batch->actionData()->action, 57);

  // A record from a file: counts and lengths that do not fit their fields.
  std::memset(&raw, 0, sizeof raw);
  raw.action = 40;
  auto* b = reinterpret_cast<std::uint8_t*>(&raw);
  // One more than kActionMaxMetadataItems. Reading such a count gives an empty array instead of
  // the first 64 items.
  b[504] = 65;  // metadata count
  // The length byte decides, not the letters behind it: four are stored, but a length of 3 yields
  // "San".
  b[1848] = 3;
  std::memcpy(b + 1849, "Sans", 4);
  batch->setActionData(&raw);
  auto text = convertedBack(*batch);
  EXPECT_EQ(*text->objectForKey("metadata"), PropertyValue(PropertyValue::Array{}));
  EXPECT_EQ(*text->objectForKey("fontName"), PropertyValue("San"));

  std::memset(&raw, 0, sizeof raw);
  raw.action = 44;
  const SInt32 huge = 0x7FFFFFFF;
  // A bookmark length far beyond the record must leave the key out altogether, so the lookup gives
  // a null pointer and not an empty text.
  std::memcpy(b + kActionBookmarkLength, &huge, 4);
  batch->setActionData(&raw);
  EXPECT_EQ(convertedBack(*batch)->objectForKey("filename"), nullptr);

  std::memset(&raw, 0, sizeof raw);
  raw.action = 41;
  // The four creator bytes are now FF 00 00 00. The conversion answers with "ODLT" in place of
  // these bytes.
  b[248] = 0xFF;
  batch->setActionData(&raw);
  EXPECT_EQ(*convertedBack(*batch)->objectForKey("creator"), PropertyValue("ODLT"));
}

TEST(ActionRecords, MoreThan64MetadataItemsStopBeforeTheFontName) {
  PropertyValue::Array many;
  // Writing and reading treat an excess differently: 70 items are cut to the first 64 when
  // written, while a stored count above 64 is dropped as a whole when read. The font name at 1848
  // would be overwritten if the writer went on past the limit.
  for (int i = 1; i <= 70; ++i) many.push_back(PropertyValue(i));
  auto batch = batchFromActionProperties(dictionary({{"action", 40}, {"metadata", many}, {"fontName", "Serif"}}));
  EXPECT_EQ(recordBytes(*batch, 504, 4), (Bytes{64, 0, 0, 0}));
  EXPECT_EQ(recordBytes(*batch, 1848, 6), (Bytes{5, 'S', 'e', 'r', 'i', 'f'}));
  auto back = convertedBack(*batch);
  ASSERT_EQ(back->objectForKey("metadata")->asArray()->size(), 64u);
  EXPECT_EQ(*back->objectForKey("fontName"), PropertyValue("Serif"));
}

using ActionBookmarks = test::BatchTest;

TEST_F(ActionBookmarks, NameTheFileBothWays) {
  const std::string path = makeFile("curve.acv");
  auto batch = batchFromActionProperties(dictionary({{"action", 63}, {"filename", "file://" + path}}));
  // The constant is an offset from the start of the record, so 4 is taken off to index settings. A
  // value above 0 shows that a bookmark was stored for the file.
  EXPECT_GT(batch->actionData()->settings[kActionBookmarkLength - 4], 0);
  EXPECT_EQ(*convertedBack(*batch)->objectForKey("filename"), PropertyValue(path));
}

// Every action code: a record converted to properties and back gives the same
// properties again. The record starts from printable noise, so every field holds a
// value of its own.
TEST(ActionRecords, EveryActionCodeSurvivesTheRoundTrip) {
  // The fixed seed gives the same noise on each run, so a failing action code can be reproduced.
  std::mt19937 random(1234);
  for (SInt16 code = 0; code <= 110; ++code) {
    T_AktionenRecS raw;
    auto* b = reinterpret_cast<std::uint8_t*>(&raw);
    // The remainder runs from 0 to 0x5E, so the bytes lie between 0x20 and 0x7E.
    for (std::size_t i = 0; i < sizeof raw; ++i) b[i] = std::uint8_t(0x20 + random() % 0x5F);
    raw.version = 1;
    raw.action = code;
    raw.active = 1;
    raw.next = 0;
    // Bytes 112 to 115 must mean the same number as int16 and as int32. Clearing the upper two
    // bytes and the top bit of byte 113 keeps the value between 0 and 32767, where both readings
    // agree.
    if (code == 1) b[114] = b[115] = 0, b[113] &= 0x7F;  // int16 written, int32 read
    if (code == 102) std::memset(b + 208, 0, 24), b[208] = 12;  // tenths print with two decimals
    auto batch = ODOldFashionedBatch::create();
    batch->setActionData(&raw);
    auto first = convertedBack(*batch);
    // Dictionaries are compared instead of record bytes, because noise outside the action's own
    // fields has no property and cannot come back.
    auto again = convertedBack(*batchFromActionProperties(*first));
    EXPECT_EQ(*first, *again) << "action " << code;
    // The sync turns a record of action 65 into 57, so the keys to look for are those of 57.
    for (const std::string& key : actionRecordKeys(code == 65 ? 57 : code)) {
      if (key == "filename" || key == "fontName") continue;  // need a file / a stored name
      EXPECT_TRUE(first->objectForKey(key)) << code << " " << key;
    }
  }
}

}  // namespace
}  // namespace od
