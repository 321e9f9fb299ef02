/*
 * Checks the colour-range rules from the band arithmetic up to files on disk. The dictionary and
 * file tests start from dictFromSettings with a lookup that finds nothing, which gives them the
 * registered values as a known good range to alter or write. Files are written in a scratch
 * folder, and one of them is also read by plistutil, so the format is judged by a second reader
 * besides the code that wrote it.
 */
#include "Effects/Dialogs/States/ODFourColorRules.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>

#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using FourColour = ODFourColorRules;

// The cases sit on and beside the bounds, because a grey equal to a bound must move on to the next
// band.
TEST(ODFourColorRules, GreyLevelsFallInTheFirstBandWhoseBoundIsAbove) {
  const int bounds[10] = {50, 100, 150, 200, 201, 202, 203, 204, 205, 206};
  struct Case {
    // For {204, 7, 6} the loop passes bounds 50 to 202 and stops at index 6 without reading 203.
    // For {201, 7, 5} the grey equals bound 201 at index 4, moves on, and stops at index 5 because
    // 201 is below 202.
    int grey, count, band;
  } cases[] = {{30, 4, 0}, {49, 4, 0}, {50, 4, 1}, {120, 4, 2}, {160, 4, 3}, {255, 4, 3},
               // The last colour in use takes everything above the bounds before it.
               {204, 7, 6}, {201, 7, 5}, {255, 10, 9}};
  for (const Case& c : cases) EXPECT_EQ(FourColour::bandOf(c.grey, c.count, bounds), c.band) << c.grey << "/" << c.count;
  // White must reach exactly 255, or the weights no longer add up to 100.
  EXPECT_EQ(FourColour::greyLevel(255, 255, 255), 255);
  EXPECT_EQ(FourColour::greyLevel(100, 0, 0), 30);
  EXPECT_EQ(FourColour::greyLevel(0, 0, 100), 11);
}

TEST(ODFourColorRules, ArrowStepsStopAtTheEndsAndColoursBeyondTheCountAreOff) {
  // 250 + 10 = 260 is held at 255, and 5 - 10 = -5 below is held at 0.
  EXPECT_EQ(FourColour::steppedBound(250, true, 10), 255);
  EXPECT_EQ(FourColour::steppedBound(5, false, 10), 0);
  EXPECT_EQ(FourColour::steppedBound(100, true, 1), 101);
  EXPECT_FALSE(FourColour::enabled(7, 5));
  EXPECT_TRUE(FourColour::enabled(7, 7));
  EXPECT_TRUE(FourColour::enabled(4, 4));
  // Even a count of 0 leaves colour 1 on, since the first four do not depend on the count.
  EXPECT_TRUE(FourColour::enabled(1, 0));
}

// A fresh start stores nothing: the dictionary holds every key at its registered value.
TEST(ODFourColorRules, AFreshStartSavesAllTwentyOneKeysAndPlistutilReadsThem) {
  const PropertyValue::Dictionary dict = FourColour::dictFromSettings([](const std::string&) { return PropertyValue(); });
  // 21 also shows that no key lacks a registered value, as dictFromSettings would have left such a
  // key out.
  ASSERT_EQ(dict->count(), 21u);
  EXPECT_EQ(*dict->objectForKey("ODFilterFourColorCount")->asInteger(), 4);
  // These must follow the registered defaults; a change to a default bound has to be made here
  // too.
  const int bounds[10] = {50, 100, 150, 200, 201, 202, 203, 204, 205, 206};
  for (int n = 1; n <= 10; ++n) {
    const PropertyValue* b = dict->objectForKey(FourColour::boundKey(n));
    ASSERT_TRUE(b && b->asInteger()) << n;
    EXPECT_EQ(*b->asInteger(), bounds[n - 1]) << n;
    const PropertyValue* c = dict->objectForKey(FourColour::colourKey(n));
    ASSERT_TRUE(c && c->asData()) << n;
    // Decoding the archive proves it is a colour, where asData would accept arbitrary bytes.
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectOfClass<ArchivedColor>(*c->asData())) << n;
  }

  test::ScratchFolder folder;
  const std::string path = folder.file("fresh.colorrange");
  std::string reason;
  ASSERT_TRUE(FourColour::writeColorRange(path, dict, &reason)) << reason;
  // Placed after the checks that need no outside tool, so those have run by the time plistutil is
  // required.
  OD_REQUIRE_INSTALLED(access("/usr/bin/plistutil", X_OK) == 0, "plistutil");
  bool ok = false;
  const std::string xml = test::captureCommand("/usr/bin/plistutil -f xml -i '" + path + "'", &ok);
  ASSERT_TRUE(ok);
  std::map<std::string, std::string> kinds;
  // Captures a key and the tag of the value right after it. A value of another kind does not
  // match, so the count of 21 below checks the kinds as well as the keys.
  const std::regex entry("<key>([^<]+)</key>\\s*<(integer|data)>");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), entry); it != std::sregex_iterator(); ++it)
    kinds[(*it)[1]] = (*it)[2];
  EXPECT_EQ(kinds.size(), 21u) << xml;
  EXPECT_EQ(kinds["ODFilterFourColor3Index"], "integer");
  EXPECT_EQ(kinds["ODFilterFourColor10"], "data");
}

TEST(ODFourColorRules, ALoadedRangeIsTakenWholeOnlyWhenEveryValueFits) {
  // Builds a new dictionary on each call, so a change made for one case does not reach the next.
  auto base = [] { return FourColour::dictFromSettings([](const std::string&) { return PropertyValue(); }); };
  std::string reason;

  // A missing colour removes the stored one, so the registered colour comes back.
  auto withoutSeven = base();
  withoutSeven->removeObjectForKey("ODFilterFourColor7");
  withoutSeven->setObject(PropertyValue(std::int64_t(7)), "ODFilterFourColorCount");
  auto entries = FourColour::settingsFromDict(PropertyValue(withoutSeven), &reason);
  ASSERT_TRUE(entries) << reason;
  // The dictionary now holds 20 keys, yet 21 entries come back: the missing one is present with a
  // null value.
  ASSERT_EQ(entries->size(), 21u);
  std::map<std::string, PropertyValue> byKey;
  for (const auto& e : *entries) byKey[e.key] = e.value;
  EXPECT_TRUE(byKey["ODFilterFourColor7"].isNull());
  EXPECT_EQ(*byKey["ODFilterFourColorCount"].asInteger(), 7);
  // A neighbouring colour must keep its data, so the gap affects one key only.
  EXPECT_TRUE(byKey["ODFilterFourColor6"].asData());

  // Being of the data kind, these bytes get past the first check and must fail in the unarchiver.
  const auto junk = PropertyValue::Data{'b', 'p', 'l', 'i', 's', 't'};
  // A well-formed archive of the wrong class, so only the class check can refuse it.
  const auto notAColour = KeyedArchiver::archivedDataWithRootValue(PropertyValue(std::string("red")));
  struct Case {
    const char* what;
    std::string key;
    PropertyValue value;
  } cases[] = {{"count below four", "ODFilterFourColorCount", PropertyValue(std::int64_t(3))},
               {"count as text", "ODFilterFourColorCount", PropertyValue(std::string("4"))},
               {"bound above 255", "ODFilterFourColor2Index", PropertyValue(std::int64_t(300))},
               {"bound below 0", "ODFilterFourColor9Index", PropertyValue(std::int64_t(-1))},
               {"fractional bound", "ODFilterFourColor1Index", PropertyValue(12.5)},
               {"colour of junk bytes", "ODFilterFourColor3", PropertyValue(junk)},
               {"colour archive of a string", "ODFilterFourColor4", PropertyValue(notAColour)},
               {"colour as a number", "ODFilterFourColor5", PropertyValue(std::int64_t(1))}};
  // One value is replaced in an otherwise good dictionary, so a refusal can come only from that
  // value.
  for (const Case& c : cases) {
    auto dict = base();
    dict->setObject(c.value, c.key);
    // Cleared so that a message from the case before cannot satisfy the search for the key.
    reason.clear();
    EXPECT_FALSE(FourColour::settingsFromDict(PropertyValue(dict), &reason)) << c.what;
    EXPECT_NE(reason.find(c.key), std::string::npos) << c.what << ": " << reason;
  }
  EXPECT_FALSE(FourColour::settingsFromDict(PropertyValue(PropertyValue::Array{}), &reason));
  EXPECT_EQ(reason, "it holds no dictionary");
}

TEST(ODFourColorRules, HostileFilesAreRefusedWithTheirReason) {
  test::ScratchFolder folder;
  std::string reason;
  // The stream is a temporary that closes at the end of its statement, so the bytes are written
  // out before the path is returned and read.
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(folder.file(name), std::ios::binary) << bytes;
    return folder.file(name);
  };
  // A round trip keeps the dictionary.
  const auto dict = FourColour::dictFromSettings([](const std::string&) { return PropertyValue(); });
  ASSERT_TRUE(FourColour::writeColorRange(folder.file("a.colorrange"), dict, &reason)) << reason;
  const auto back = FourColour::readColorRange(folder.file("a.colorrange"), &reason);
  ASSERT_TRUE(back && back->asDictionary()) << reason;
  // Compares contents and not just the kind, so a value changed on its way through the XML would
  // show.
  EXPECT_TRUE(*back->asDictionary() == *dict);

  // Ten megabytes are refused before they are read.
  EXPECT_FALSE(FourColour::readColorRange(write("big.colorrange", std::string(10 << 20, '<')), &reason));
  // 10 << 20 is 10,485,760 bytes against a limit of 262,144. The exact message shows that the size
  // check refused the file and not the parser.
  EXPECT_EQ(reason, "it is too large for a colour range");
  EXPECT_FALSE(FourColour::readColorRange(write("text.colorrange", "not a plist"), &reason));
  EXPECT_EQ(reason, "it is no property list");
  EXPECT_FALSE(FourColour::readColorRange(folder.file("missing.colorrange"), &reason));
  // The text comes from the system's strerror, so the test asks only that there is one.
  EXPECT_FALSE(reason.empty());
  // A binary list of another shape reads, and is then refused as no colour range.
  const auto other = dataFromPropertyList(PropertyValue(PropertyValue::Array{PropertyValue(std::int64_t(1))}),
                                          PropertyListFormat::binary);
  // Reading accepts the binary format as well as XML and leaves the shape to settingsFromDict, so
  // an array gets this far.
  const auto shaped = FourColour::readColorRange(write("array.colorrange", std::string(other.begin(), other.end())), &reason);
  ASSERT_TRUE(shaped);
  EXPECT_FALSE(FourColour::settingsFromDict(*shaped, &reason));

  // A folder that is not there: the failure comes back with its reason.
  reason.clear();
  // Writing does not create the parent folder, so the call must fail. The reason was emptied just
  // before, so a text found in it belongs to this call.
  EXPECT_FALSE(FourColour::writeColorRange(folder.file("gone/x.colorrange"), dict, &reason));
  EXPECT_FALSE(reason.empty());
}

}  // namespace
}  // namespace od
