/*
 * Exercises the metadata functions through their public interface, on records in memory and on
 * real files in scratch folders. Table-driven cases cover keyword splitting and file numbering,
 * where the edge cases lie in the input text. The resolution test needs a started core and reads
 * the results back with ExifTool, so it does not rely on the program's own readers. Tests that
 * change shared state, the preference record and the open-document list, put it back before they
 * end.
 */
#include "Metadata/Utilities/MetadataUtilities.h"

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "Backend/Shared/ImageRecord/OpenDocuments.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "tests/CoreContextSupport.h"
#include "Metadata/ExifTool/ExifToolTestSupport.h"

namespace od {
namespace {

using test::ScratchFolder;

// Copies the entries into plain strings, so that a whole list is compared at once, count and order
// included.
std::vector<std::string> listTexts(IPTCValue* list, SInt32 count) {
  std::vector<std::string> out;
  for (SInt32 i = 0; i < count; ++i) out.push_back(stringFromIPTCValue(list[i]));
  return out;
}

TEST(MetadataUtilities, SplitsKeywordTexts) {
  struct Case {
    std::string text;
    bool commasOnly;
    std::vector<std::string> expected;
  };
  // The 0xFF byte can never occur in UTF-8, so all of "bad \xff piece" goes while its neighbour
  // stays. The second case shows that this splitter strips spaces but not tabs; the comma-only one
  // strips both and leaves ";" inside "z;w".
  const Case cases[] = {
      {"a, b;;c ,", false, {"a", "b", "c"}},
      {" one two ; \tthree", false, {"one two", "\tthree"}},
      {"bad \xff piece, good", false, {"good"}},
      {std::string(300, 'k'), false, {std::string(255, 'k')}},
      {" x ,\ty\t,,z;w", true, {"x", "y", "z;w"}},
      {"", true, {}},
  };
  for (const Case& c : cases) {
    IPTCValue* list = nullptr;
    SInt32 count = 0;
    if (c.commasOnly)
      splitCommaListIntoKeywords(&list, &count, c.text);
    else
      splitTextIntoKeywords(&list, &count, c.text.data(), c.text.size());
    EXPECT_EQ(listTexts(list, count), c.expected) << c.text;
    freeIPTCList(&list, &count);
  }
}

TEST(MetadataUtilities, KeywordListsStopWhenFull) {
  std::string text;
  // The pieces are numbered so that the last entry shows which ones were kept: the first
  // kIPTCListCapacity, with the 200 after them dropped.
  for (int i = 0; i < kIPTCListCapacity + 200; ++i) text += "k" + std::to_string(i) + ",";
  IPTCValue* list = nullptr;
  SInt32 count = 0;
  splitTextIntoKeywords(&list, &count, text.data(), text.size());
  EXPECT_EQ(count, kIPTCListCapacity);
  EXPECT_EQ(stringFromIPTCValue(list[kIPTCListCapacity - 1]), "k" + std::to_string(kIPTCListCapacity - 1));
  freeIPTCList(&list, &count);
}

TEST(MetadataUtilities, StoresXMPValuesInTheIPTCRecord) {
  T_IPTCRecS* record = nullptr;
  // The record starts out null and is created by the first store; all later calls add to that same
  // record.
  auto store = [&](int index, const std::string& value, bool overwrite) {
    storeXMPValueInIPTCRecord(nullptr, &record, index, value.data(), value.size(), overwrite, 0);
  };
  store(kIPTCCaption, "\"quoted caption\"", true);
  store(kIPTCCredit, "say \"\"\"hi\"\"\"", true);
  store(kIPTCDateCreated, "2014-08-01", true);
  // A held value survives a store without the overwrite flag, whereas the blank city below gives
  // way to "Lyon" under the same flag.
  store(kIPTCHeadline, "kept", true);
  store(kIPTCHeadline, "new", false);
  store(kIPTCCity, "   ", true);
  store(kIPTCCity, "Lyon", false);
  store(kIPTCCopyrightStatus, "True", true);
  store(kIPTCCopyrightStatus, "", true);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(stringFromIPTCValue(record->caption), "quoted caption");
  EXPECT_EQ(stringFromIPTCValue(record->credit), "say \"hi\"");
  EXPECT_EQ(stringFromIPTCValue(record->dateCreated), "20140801");
  EXPECT_EQ(stringFromIPTCValue(record->headline), "kept");
  EXPECT_EQ(stringFromIPTCValue(record->city), "Lyon");
  EXPECT_EQ(record->copyrightStatus, 2) << "an empty value changes nothing";
  // A full timestamp replaces the earlier date but leaves only its eight date digits.
  store(kIPTCDateCreated, "2014-08-01T10:11:12", true);
  EXPECT_EQ(stringFromIPTCValue(record->dateCreated), "20140801");

  setIPTCCropFromXMP(&record, 0.1, 0.2, 0.9, 0.8);
  EXPECT_EQ(record->hasCrop, 1);
  EXPECT_DOUBLE_EQ(record->cropRight, 0.9);
  // 300 calls against a limit of 256: the last 44 must leave the count alone.
  for (int i = 0; i < 300; ++i) addIPTCRegionFromXMP(&record, "face", 0.1, 0.1, 0.2, 0.2);
  EXPECT_EQ(record->faceCount, 256);
  freeIPTCRecord(&record);
}

TEST(MetadataUtilities, PrefixesTheNextNumber) {
  struct Case {
    std::vector<std::string> others;
    std::string expected;
  };
  // In the first case 7 and 12 are found, so 13 is next, even though "12.txt" has no space after
  // its digits. The overlong number does not fit 64 bits and is passed over, which leaves 3 as the
  // largest and 4 as the result.
  const Case cases[] = {
      {{"0007 beach.jpg", "12.txt"}, "0013 photo.jpg"},
      {{"beach.jpg", ".99 hidden"}, "0001 photo.jpg"},
      {{"12345 big.jpg"}, "12346 photo.jpg"},
      {{"99999999999999999999999 overlong.jpg", "3 x"}, "0004 photo.jpg"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    for (const std::string& other : c.others) test::writeFileBytes(folder.file(other), {1});
    // Present in every case to prove that folders are not counted; otherwise the first case would
    // give 0501.
    std::filesystem::create_directory(folder.file("500 folder"));
    test::writeFileBytes(folder.file("photo.jpg"), {2});
    FSRef ref;
    ASSERT_EQ(FSRefFromPOSIXPath(folder.file("photo.jpg"), &ref), noErr);
    prefixFileNameWithNextNumber(&ref);
    // The caller's reference must follow the file to its new name.
    EXPECT_EQ(POSIXPathOfFSRef(&ref), folder.file(c.expected));
    EXPECT_TRUE(std::filesystem::exists(folder.file(c.expected)));
  }
  // A taken name (a folder's, as folders are not counted) leaves the file alone.
  ScratchFolder folder;
  // The file "a" sees no number in the folder and so aims for "0001 a", which this folder already
  // holds.
  std::filesystem::create_directory(folder.file("0001 a"));
  test::writeFileBytes(folder.file("a"), {3});
  FSRef ref;
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("a"), &ref), noErr);
  prefixFileNameWithNextNumber(&ref);
  EXPECT_EQ(POSIXPathOfFSRef(&ref), folder.file("a"));
  EXPECT_TRUE(std::filesystem::is_directory(folder.file("0001 a")));
}

TEST(MetadataUtilities, ChangesTheJPEGResolutionKeepingItsData) {
  OD_REQUIRE_EXIFTOOL();
  ASSERT_NE(test::startCoreAsInstalled(), nullptr);
  ODBContextManager* context = ODBContextManager::sharedInstance();
  T_ParameterRec* record = context->paramPtr();
  ASSERT_NE(record, nullptr);
  // The record belongs to the shared context, so its setting is saved here and restored after the
  // loop.
  const SInt32 savedKind = getParamBrowserResModifyKind(record);
  for (int kind : {0, 1}) {
    setParamBrowserResModifyKind(record, kind);
    ScratchFolder folder;
    const std::string path = folder.file("a.jpg");
    ASSERT_TRUE(test::makeEXIFJPEG(path));
    ASSERT_TRUE(test::exifToolSet(path, "-XMP:Title=kept -EXIF:XResolution=72"));
    FSRef ref;
    ASSERT_EQ(FSRefFromPOSIXPath(path, &ref), noErr);
    // 300.4 shows the rounding apart: JFIF and XMP hold the whole 300, EXIF holds 300.4. With kind
    // 0 only JFIF changes, so EXIF keeps its 72 and its old unit, and no XMP resolution appears.
    // Title and make must survive both ways.
    setJPEGResolutionKeepingMetadata(context, &ref, X2Fix(300.4));
    const std::vector<std::string> expected =
        kind == 1 ? std::vector<std::string>{"300", "1", "300.4", "2", "300", "kept", "Testmaker"}
                  : std::vector<std::string>{"300", "1", "72", "1", "", "kept", "Testmaker"};
    EXPECT_EQ(test::exifToolValues(path, {"JFIF:XResolution", "JFIF:ResolutionUnit", "EXIF:XResolution",
                                          "EXIF:ResolutionUnit", "XMP:XResolution", "XMP:Title", "EXIF:Make"}),
              expected)
        << "kind " << kind;
    EXPECT_NE(test::exifToolValue(path, "ThumbnailLength"), "") << "kind " << kind;
  }
  setParamBrowserResModifyKind(record, savedKind);
}

TEST(MetadataUtilities, TheOpenDocumentListTakesChangesFromManyThreads) {
  std::vector<std::shared_ptr<ODDocumentData>> documents;
  for (int i = 0; i < 64; ++i) documents.push_back(ODDocumentData::create(ODBContextManager::sharedInstance()));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Each thread handles every fourth document, 16 of the 64, so threads compete for the list
      // but never for the same entry. Round 49 is odd and ends with a removal. Because round 48
      // has left the document registered, round 49 registers it twice in a row, and a single
      // removal must still clear it.
      for (int round = 0; round < 50; ++round)
        for (int i = t; i < 64; i += 4) {
          registerOpenDocument(documents[std::size_t(i)]);
          if (round % 2) unregisterOpenDocument(documents[std::size_t(i)].get());
        }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(getOpenDocuments().size(), 0u);
  // The documents are still owned by the vector, so all 64 remain alive while the list is counted.
  for (auto& d : documents) registerOpenDocument(d);
  EXPECT_EQ(getOpenDocuments().size(), 64u);
  for (auto& d : documents) unregisterOpenDocument(d.get());
}

}  // namespace
}  // namespace od
