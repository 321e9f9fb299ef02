/*
 * Exercises the catalogue of selectable items and the helpers that turn metadata into ordered
 * dictionaries and captions. The plain tests pass in hand-built dictionaries, numbers or report
 * strings, while the ODExifHelperData tests build a small grey document, fill its EXIF or IPTC
 * record directly and read the rows back. Key order is compared as well as content, because a
 * row's place decides where it is shown and which caption group it joins. Item lists are written
 * to the fixture's user defaults, and one test counts on them being absent at first.
 */
#include "Metadata/Utilities/ODExifHelper.h"

#include <gtest/gtest.h>

#include <thread>

#include "Backend/Formats/Metadata/EXIFTestRecord.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Formats/Metadata/IPTCTestSupport.h"
#include "Backend/Shared/Entries/MetadataEntries.h"
#include "Metadata/Utilities/ODCustomMetadataTags.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using testsupport::CoreFixture;

// Builds a one-level dictionary with its keys in the order of the rows, which the caption tests
// depend on. Each value is stored as a string, even one that looks like a number, such as "100".
std::shared_ptr<ODOrderedDictionary> flat(std::initializer_list<std::pair<const char*, const char*>> rows) {
  auto d = ODOrderedDictionary::dictionary();
  for (const auto& [k, v] : rows) d->setObject(PropertyValue(std::string(v)), k);
  return d;
}

std::vector<std::string> keysOf(const ODOrderedDictionary& d) { return d.allKeys(); }

TEST(ODCustomMetadataTags, CatalogueHoldsTheItemsInTheChoosersOrderBuiltOnce) {
  // Each thread writes a slot of its own and both are joined before the slots are read, so the
  // test needs no lock. Equal addresses show that both calls got the same vector.
  const std::vector<ODCustomMetadataTags::Item>* seen[2] = {};
  std::thread a([&] { seen[0] = &ODCustomMetadataTags::sharedAvaliableItems(); });
  std::thread b([&] { seen[1] = &ODCustomMetadataTags::sharedAvaliableItems(); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
  const auto& items = *seen[0];
  // Fatal on purpose: the loop and the index 18 below would read past the end of a shorter list.
  ASSERT_EQ(items.size(), 128u);
  std::vector<long> head;
  for (std::size_t i = 0; i < 18; ++i) head.push_back(items[i].code);
  // A code is not a position: 17 stands fourth, while items[17] has code 13. Indexing the vector
  // by code would therefore give the wrong item.
  EXPECT_EQ(head, (std::vector<long>{0, 1, 2, 17, 15, 16, 3, 4, 14, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  EXPECT_EQ(items[18].name, "IPTC: Title");
  EXPECT_EQ(items.back().code, 290);
  EXPECT_EQ(*ODCustomMetadataTags::nameForCode(272), "EXIF: Model");
  // An unknown code gives a null pointer, not an empty name, so callers have to test the result
  // before using it.
  EXPECT_EQ(ODCustomMetadataTags::nameForCode(99), nullptr);
}

// Title and Caption are neighbours and share a prefix, so they join into "T, C". The unprefixed
// Name ends that group, and Model then forms an EXIF group of one.
TEST(ODExifHelperCaption, GroupsIPTCAndEXIFItems) {
  const auto items = flat({{"IPTC: Title", "T"}, {"IPTC: Caption", "C"}, {"Name", "name"}, {"EXIF: Model", "model"}});
  struct Case {
    bool titles, linefeed;
    const char* expected;
  };
  // Titles affect the prefixed items alone: "IPTC: Title" becomes "Title: T", while Name still
  // shows its bare value in the third case.
  const Case cases[] = {
      {false, false, "T, C; name; model"},
      {false, true, "T, C\nname\nmodel"},
      {true, false, "Title: T, Caption: C; name; Model: model"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ODExifHelper::metadataStringFromDictionary(*items, c.titles, c.linefeed), c.expected) << c.expected;
  // Empty values are skipped, and what is left carries no separator at either end.
  const auto sparse = flat({{"EXIF: Make", ""}, {"Name", ""}, {"IPTC: City", "Rome"}, {"Comment", ""}});
  EXPECT_EQ(ODExifHelper::metadataStringFromDictionary(*sparse, false, false), "Rome");
  const AttributedString text = ODExifHelper::metadataAttributedStringFromDictionary(*items, false, true);
  ASSERT_EQ(text.runs.size(), 1u);
  // No font was passed, so the 12 comes from the fallback font.
  EXPECT_EQ(text.runs[0].attributes->font->pointSize, 12);
  EXPECT_EQ(text.runs[0].attributes->paragraphStyle->alignment, ODTextAlignment::center);
}

TEST(ODExifHelperCombining, DifferingRowsAndOneSidedSectionsBecomeTheMarker) {
  const std::string& marker = ODExifHelper::multipleValuesString();
  EXPECT_EQ(&marker, &ODExifHelper::multipleValuesString());
  const auto section = [](std::initializer_list<std::pair<const char*, const char*>> rows) {
    // Wrapping the rows in a PropertyValue makes them a nested dictionary, which the combining
    // treats as a section rather than as a row.
    return PropertyValue(flat(rows));
  };
  auto a = ODOrderedDictionary::dictionary(), b = ODOrderedDictionary::dictionary();
  a->setObject(section({{"Make", "Acme"}, {"Model", "One"}}), "-- IFD0 --");
  b->setObject(section({{"Make", "Acme"}, {"Model", "Two"}}), "-- IFD0 --");
  b->setObject(section({{"ISO", "100"}}), "-- Exif IFD --");
  // Combining starts from b and intersects it with a. Make agrees and keeps "Acme", Model differs
  // ("Two" against "One") and becomes the marker, and ISO, found in b alone, becomes the marker
  // instead of "100".
  const auto both = ODExifHelper::combinedDictionary({a, b});
  ASSERT_TRUE(both);
  EXPECT_EQ(keysOf(*both), (std::vector<std::string>{"-- IFD0 --", "-- Exif IFD --"}));
  const ODOrderedDictionary* ifd0 = both->objectForKey("-- IFD0 --")->asDictionary();
  EXPECT_EQ(*ifd0->objectForKey("Make")->asString(), "Acme");
  EXPECT_EQ(*ifd0->objectForKey("Model")->asString(), marker);
  EXPECT_EQ(*both->objectForKey("-- Exif IFD --")->asDictionary()->objectForKey("ISO")->asString(), marker);
  // One file shows its own values; no files, nothing.
  EXPECT_EQ(ODExifHelper::combinedDictionary({a}), a);
  EXPECT_EQ(ODExifHelper::combinedDictionary({}), nullptr);
  // Comparing shared pointers compares addresses, so this check and the one for {a} ask for the
  // very same dictionary, not an equal copy. Changing such a result changes the input too.
  EXPECT_EQ(ODExifHelper::combinedDictionary({nullptr, a}), a);
}

TEST(ODExifHelperExifTool, LinesSplitAtTheFirstTabAndUntabbedLinesStartSections) {
  // "Top" comes before the first section and so lands at the top level, with the carriage return
  // cut from its value. The blank line starts no section, and "Name" keeps its second tab inside
  // the value "a\tb".
  const auto d = ODExifHelper::exifToolInfoFromText("Top\tlevel\r\n\n---- File ----\nName\ta\tb\n---- EXIF ----\nMake\tAcme\n");
  EXPECT_EQ(keysOf(*d), (std::vector<std::string>{"Top", "---- File ----", "---- EXIF ----"}));
  EXPECT_EQ(*d->objectForKey("Top")->asString(), "level");
  EXPECT_EQ(*d->objectForKey("---- File ----")->asDictionary()->objectForKey("Name")->asString(), "a\tb");
  EXPECT_EQ(*d->objectForKey("---- EXIF ----")->asDictionary()->objectForKey("Make")->asString(), "Acme");
  // A hostile report: one line of a megabyte is one section, and a report of bytes
  // that are no UTF-8 still gives rows.
  const std::string big(1 << 20, 'x');
  EXPECT_EQ(ODExifHelper::exifToolInfoFromText(big)->count(), 1u);
  EXPECT_EQ(ODExifHelper::exifToolInfoFromText("\xff\xfe\t\x80\n")->count(), 1u);
  EXPECT_EQ(ODExifHelper::exifToolInfoFromText("")->count(), 0u);
}

class ODExifHelperData : public CoreFixture {};

TEST_F(ODExifHelperData, EXIFSectionsFollowTheEnginesMarkers) {
  auto d = newDocument(testsupport::grayFilled(4, 4, 0.5));
  test::Record exif;
  exif.text(kEXIFSectionExif, 0x9003, "2020:01:02 03:04:05");
  exif.text(kEXIFSectionMain, 0x010F, "Acme");
  formatEXIFTextRecords(exif.r);
  // The record belongs to exif, which is declared after d and so is destroyed first. A pointer
  // left in the document would then refer to freed memory while the document is torn down.
  d.rec()->EXIFDataPtr = exif.r;
  const auto sections = ODExifHelper::exifInfoFromData(d.get());
  std::vector<std::string> names = keysOf(*sections), descriptions;
  for (SInt64 i = 0; i < getDocEXIFCount(d.get()); ++i)
    descriptions.push_back(copyDocEXIFDescriptionAtIndex(d.get(), i).value_or(""));
  ASSERT_FALSE(descriptions.empty());
  // Every section is named by a marker the engine gave, in order; "-- IFD0 --" only
  // when an entry comes before the first marker.
  std::vector<std::string> markers;
  // rfind with position 0 can match only at the start of the text, so it serves as a "begins with"
  // test.
  if (descriptions.front().rfind("--", 0) != 0) markers.push_back("-- IFD0 --");
  for (const std::string& text : descriptions)
    if (text.rfind("--", 0) == 0 && std::find(markers.begin(), markers.end(), text) == markers.end())
      markers.push_back(text);
  // The expected list holds each marker once, so a marker that comes up again has to lead back to
  // its existing section.
  EXPECT_EQ(names, markers);
  // The rows of all sections together must equal the descriptions that are not markers. An entry
  // that is lost, or overwritten by another of the same name in its section, makes the sum too
  // small.
  std::size_t rows = 0;
  for (const PropertyValue& v : sections->allValues()) rows += v.asDictionary()->count();
  EXPECT_EQ(rows, std::size_t(std::count_if(descriptions.begin(), descriptions.end(),
                                            [](const std::string& t) { return t.rfind("--", 0) != 0; })));
  // The tag 0x9003 set above is 36867, DateTimeOriginal, the first place where the capture date is
  // looked for.
  EXPECT_EQ(ODExifHelper::exifGenerationDateFromData(d.get()).has_value(), true);
  d.rec()->EXIFDataPtr = nullptr;  // the test record frees it
  // Without a record, or without a document at all, the result is an empty dictionary rather than
  // null, so callers can use it unchecked.
  EXPECT_EQ(ODExifHelper::exifInfoFromData(d.get())->count(), 0u);
  EXPECT_EQ(ODExifHelper::exifInfoFromData(nullptr)->count(), 0u);
}

TEST_F(ODExifHelperData, IPTCRowsAreAllPresentInOrder) {
  auto d = newDocument(testsupport::grayFilled(4, 4, 0.5));
  const auto none = ODExifHelper::iptcInfoFromData(d.get());
  ASSERT_EQ(none->count(), 36u);
  EXPECT_EQ(none->allKeys().front(), "Caption");
  EXPECT_EQ(none->allKeys()[9], "Urgency");
  EXPECT_EQ(none->allKeys()[34], "Rating");
  EXPECT_EQ(none->allKeys().back(), "Comment");
  EXPECT_EQ(*none->objectForKey("Caption")->asString(), "");
  // An unset urgency shows as empty text, not as "-1".
  EXPECT_EQ(*none->objectForKey("Urgency")->asString(), "");

  T_IPTCRecS* rec = ensureDocIPTCRecord(d.get());
  ASSERT_TRUE(rec);
  test::setText(&rec->caption, "A harbour");
  test::setText(&rec->city, "Genoa");
  // Bytes that are no UTF-8 still give a row.
  test::setText(&rec->headline, "\xff\xfe\x80");
  for (const char* k : {"a", "b"}) appendIPTCListEntry(&rec->keywords, &rec->keywordCount, k, 1);
  rec->urgency = 5;
  rec->rating = 3;
  const auto rows = ODExifHelper::iptcInfoFromData(d.get());
  // Filled fields replace the empty texts in their rows, so the count stays at 36.
  ASSERT_EQ(rows->count(), 36u);
  EXPECT_EQ(*rows->objectForKey("Caption")->asString(), "A harbour");
  EXPECT_EQ(*rows->objectForKey("City")->asString(), "Genoa");
  EXPECT_EQ(*rows->objectForKey("Keywords")->asString(), "a; b");
  EXPECT_EQ(*rows->objectForKey("Urgency")->asString(), "Normal");
  EXPECT_EQ(*rows->objectForKey("Rating")->asString(), "3");
  // Only a non-empty text is asked for; which characters stand in for the undecodable bytes is
  // left open.
  EXPECT_FALSE(rows->objectForKey("Headline")->asString()->empty());
}

TEST_F(ODExifHelperData, ChosenItemsFollowTheListAndSkipUnknownCodes) {
  auto d = newDocument(testsupport::grayFilled(6, 3, 0.5));
  d.get()->setFileURL("pictures/harbour.jpg");
  // The result follows the request, not the catalogue: 17 comes before 0, and 99 vanishes. Item
  // 272 is known but has no value here, so its row stays, with empty text.
  const auto items = ODExifHelper::fullInfoFromData(d.get(), {17, 99, 0, 272});
  EXPECT_EQ(keysOf(*items), (std::vector<std::string>{"Size (pixel)", "Name", "EXIF: Model"}));
  EXPECT_EQ(*items->objectForKey("Name")->asString(), "harbour.jpg");
  EXPECT_EQ(*items->objectForKey("EXIF: Model")->asString(), "");
  // The three lists come from the user defaults; a missing one gives no items.
  EXPECT_EQ(ODExifHelper::summaryInfoFromData(d.get())->count(), 0u);
  // The string "x" is no integer and is passed over, leaving 0 and 17. The list is stored under
  // the summary key alone, so the slide show list below still gives nothing.
  defaults->setObject(PropertyValue(PropertyValue::Array{PropertyValue(0), PropertyValue("x"), PropertyValue(17)}),
                      ODExifHelper::kSummaryTagsKey);
  EXPECT_EQ(keysOf(*ODExifHelper::summaryInfoFromData(d.get())), (std::vector<std::string>{"Name", "Size (pixel)"}));
  EXPECT_EQ(ODExifHelper::slideShowMetadataInfoFromData(d.get())->count(), 0u);
}

TEST(ODExifHelperTexts, UrgencyAndCopyrightStatus) {
  // 3 has no name of its own and falls through to its digits, while -1 gives empty text.
  const std::pair<long, const char*> urgencies[] = {{-1, ""}, {1, "High"}, {5, "Normal"}, {8, "Low"}, {10, "No"}, {3, "3"}};
  for (const auto& [value, text] : urgencies) EXPECT_EQ(ODExifHelper::urgencyString(value), text) << value;
  EXPECT_EQ(ODExifHelper::copyrightStatusString(1), "Public Domain");
  EXPECT_EQ(ODExifHelper::copyrightStatusString(2), "Copyrighted");
  EXPECT_EQ(ODExifHelper::copyrightStatusString(0), "Unknown");
}

}  // namespace
}  // namespace od
