/*
 * Checks the dispatch with small fake readers that record their calls and the request they
 * receive. The tests register these fakes under indices or names of the real table, dispatch, and
 * compare the record with what the rows promise. The fixture holds the record and empties the
 * shared registry around each test, so no registration carries over. The expected indices, names
 * and row counts repeat the table's content, and a change there has to be made here too.
 */
#include "Backend/Formats/Open/OpenDispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace od {
namespace {

struct Seen {
  std::vector<std::string> calls;
  // A copy whose pointers are compared after the call but must not be followed then, because some
  // lead to the dispatcher's locals.
  DetectionRequest last;
  // The data block the reader was handed, read during the call: a withheld block points
  // into the dispatcher's own frame, gone once it returns.
  bool lastHadData = false;
};
// The registered readers are plain functions without state of their own, so they find the running
// test's record here; it is null between tests.
Seen* gSeen = nullptr;

bool recordingReader(DetectionRequest& r) {
  gSeen->calls.push_back("first");
  gSeen->last = r;
  // The pointer itself is set even when the block is withheld, so only the block it leads to tells
  // the two cases apart.
  gSeen->lastHadData = r.data && *r.data;
  return true;
}
bool decliningReader(DetectionRequest& r) {
  gSeen->calls.push_back("declined");
  gSeen->last = r;
  return false;
}
// Records its call but not the request, so the last request seen stays that of an earlier reader.
bool secondReader(DetectionRequest&) {
  gSeen->calls.push_back("second");
  return true;
}

struct DispatchTest : ::testing::Test {
  Seen seen;
  void SetUp() override {
    gSeen = &seen;
    // The registry outlives a test, and the tests rely on starting with it empty.
    clearOpenReaders();
  }
  void TearDown() override {
    clearOpenReaders();
    gSeen = nullptr;
  }
};

TEST_F(DispatchTest, TableHasOneRowPerIndexAndRowsWithoutReaderReadNothing) {
  ASSERT_EQ(openDispatchRows().size(), 226u);
  EXPECT_EQ(openDispatchRow(2), nullptr);
  EXPECT_EQ(openDispatchRow(229), nullptr);
  EXPECT_STREQ(openDispatchRow(73)->reader, "readPNGImage");
  EXPECT_STREQ(openDispatchRow(220)->reader, "readNativeDocumentPackage");
  EXPECT_STREQ(openDispatchRow(131)->secondReader, "readIMQImage");

  // Registration is tried on all rows, including those without a reader, which have to ignore it.
  for (const OpenDispatchRow& row : openDispatchRows()) registerOpenReader(row.index, recordingReader);
  DetectionRequest r;
  // 0, -1 and 229 lie outside the table; the others are rows whose reader is "none". The empty
  // call list then shows that no fake ran for them.
  for (SInt32 index : {0, -1, 4, 10, 45, 55, 67, 109, 111, 117, 211, 229})
    EXPECT_FALSE(readWithDispatchTable(index, r)) << index;
  EXPECT_TRUE(seen.calls.empty());
}

TEST_F(DispatchTest, UnregisteredReadersDeclineCleanly) {
  DetectionRequest r;
  for (const OpenDispatchRow& row : openDispatchRows()) EXPECT_FALSE(readWithDispatchTable(row.index, r)) << row.index;
}

TEST_F(DispatchTest, ASharedReaderRegistersUnderEveryRowNamingIt) {
  // The answer counts the places filled: these eight are the eight indices dispatched below.
  EXPECT_EQ(registerOpenReaderByName("readCameraRawImage", recordingReader), 8);
  EXPECT_EQ(registerOpenReaderByName("readBMPImage", recordingReader), 5);
  EXPECT_EQ(registerOpenReaderByName("readPNMImage", recordingReader), 3);
  DetectionRequest r;
  for (SInt32 index : {3, 105, 150, 167, 174, 176, 178, 183}) EXPECT_TRUE(readWithDispatchTable(index, r)) << index;
  EXPECT_EQ(openReaderNamed("readCameraRawImage"), &recordingReader);
  // A name under which nothing was registered answers null, even though other readers are present.
  EXPECT_EQ(openReaderNamed("readTIFFImage"), nullptr);
}

TEST_F(DispatchTest, TheSecondReaderRunsOnlyWhenTheFirstDeclines) {
  registerOpenReaderByName("readIMQImage", secondReader);
  DetectionRequest r;
  EXPECT_TRUE(readWithDispatchTable(131, r));  // no first reader yet: the second alone
  registerOpenReaderByName("readPDSImageImage", decliningReader);
  EXPECT_TRUE(readWithDispatchTable(131, r));
  // Replaces the declining entry, so the last dispatch ends at the first reader and adds no
  // "second" to the list.
  registerOpenReaderByName("readPDSImageImage", recordingReader);
  EXPECT_TRUE(readWithDispatchTable(131, r));
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"second", "declined", "second", "first"}));
}

TEST_F(DispatchTest, ReadersGetTheInputsTheirRowNames) {
  UInt8* data = reinterpret_cast<UInt8*>(const_cast<char*>("bytes"));
  SInt64 length = 5;
  UInt8 stop = 0;
  FSRef file{}, caller{};
  int subImage = 0;
  DetectionRequest r;
  // Any address that is not null will do: the context is only tested for being present, never
  // used.
  r.context = reinterpret_cast<ODBContextManager*>(&subImage);
  r.data = &data;
  r.length = &length;
  r.file = &file;
  r.callerFile = &caller;
  r.name = "a.jpg";
  r.fileType = FOUR_CHAR_CODE("JPEG");
  r.preview = true;
  r.previewWidth = 10;
  r.subImageState = &subImage;
  r.stopFlag = &stop;
  // The flags say what should reach the reader, in the order of the expectations below. The
  // request fills each of these inputs, so one found missing was withheld by the dispatch.
  struct Case {
    SInt32 index;
    bool context, data, name, fileType, file, caller, preview, previewSize, subImage, stopFlag;
  };
  const Case cases[] = {
      {13, true, true, false, true, true, false, true, true, false, false},   // JPEG
      {14, false, true, true, false, false, false, true, true, false, false},  // GIF, no context
      {73, true, true, true, false, false, true, false, false, false, false},  // PNG: name, caller's file
      {137, true, false, false, false, true, false, false, false, false, false},
      {8, true, true, false, false, true, false, true, true, true, true},  // TIFF
  };
  for (const Case& c : cases) {
    // One request serves all cases, since the dispatch withholds inputs on its own copy; a row's
    // omissions do not leak into the next case.
    registerOpenReader(c.index, recordingReader);
    ASSERT_TRUE(readWithDispatchTable(c.index, r));
    const DetectionRequest& got = seen.last;
    EXPECT_EQ(got.context != nullptr, c.context) << c.index;
    EXPECT_EQ(seen.lastHadData, c.data) << c.index;
    EXPECT_EQ(!got.name.empty(), c.name) << c.index;
    EXPECT_EQ(got.fileType != 0, c.fileType) << c.index;
    EXPECT_EQ(got.file != nullptr, c.file) << c.index;
    EXPECT_EQ(got.callerFile != nullptr, c.caller) << c.index;
    EXPECT_EQ(got.preview, c.preview) << c.index;
    EXPECT_EQ(got.previewWidth != 0, c.previewSize) << c.index;
    EXPECT_EQ(got.subImageState != nullptr, c.subImage) << c.index;
    // A withheld stop flag is replaced by a private one, not by null, so the address is compared
    // with the caller's flag.
    EXPECT_EQ(got.stopFlag == &stop, c.stopFlag) << c.index;
  }
}

}  // namespace
}  // namespace od
