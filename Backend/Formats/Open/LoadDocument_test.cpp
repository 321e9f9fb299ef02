/*
 * Drives the open road end to end on files in a scratch folder and checks the record, pixels,
 * messages and Finder types that result. The OpenTest fixture gives each test a new context and
 * cleared reader tables, and its open helper sends a name, format index and report mode through
 * openDocumentFromFile into a newly made document. Where a test needs a fixed answer from a
 * reader, it registers one of the small readers here, which share the globals gTestFormat and
 * gRawImports with the tests. Tests that rest on Finder information or ffmpeg check first that
 * these are available.
 */
#include "Backend/Formats/Open/LoadDocument.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "tests/CoreContextSupport.h"
#include "Backend/Formats/Metadata/IPTCTestSupport.h"
#include "Backend/Formats/Native/NativePackage.h"
#include "Backend/Formats/Open/BuiltInReaders.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Formats/Intake/IntakeTestSupport.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ODQImageIO.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/StringConversions.h"
#include "Platform/AVFoundation/MovieAccess.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

std::string pascal(const UInt8* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// A reader of index 17 for these tests: any file becomes a 2 x 2 image of the Format
// the test sets.
OSType gTestFormat = 0;
// Never looks at the file's bytes, so what a test later finds in SpecGueltig, the URL or the
// Finder type comes from the steps around the read. It needs a document, because its whole result
// goes into one.
bool testFormatReader(DetectionRequest& r) {
  if (!r.document) return false;
  CGPtr<CGContext> c(ODQCreateXRGBBitmapContext(2, 2));
  setCurrentImageContext(r.document, c.get());
  setImageDimensions(r.document, 2, 2);
  r.document->bildPtr()->BitsProPixel = 32;
  r.document->bildPtr()->Format = gTestFormat;
  return true;
}

int gRawImports = 0;
// Counts the call and declines. The open then fails whether or not the import was tried, so only
// gRawImports tells the two cases apart.
bool testRawImport(DetectionRequest&) {
  ++gRawImports;
  return false;
}

// A missing context counts as a difference, even when both are missing. Height and row length must
// agree before memcmp runs, because it takes its size from the first bitmap and would read past
// the end of a smaller second one. Bytes that pad a row take part in the comparison.
bool samePixels(CGContextRef a, CGContextRef b) {
  if (!a || !b || CGBitmapContextGetHeight(a) != CGBitmapContextGetHeight(b) ||
      CGBitmapContextGetBytesPerRow(a) != CGBitmapContextGetBytesPerRow(b))
    return false;
  return std::memcmp(CGBitmapContextGetData(a), CGBitmapContextGetData(b),
                     CGBitmapContextGetBytesPerRow(a) * CGBitmapContextGetHeight(a)) == 0;
}

// SetUp clears both reader tables, starts the core and only then registers the counting raw
// import, so it stays in force whatever the start registers. The counter is global and must be set
// back, or calls from an earlier test would be counted. TearDown clears the tables again so that a
// reader set at index 17 does not reach the next test.
struct OpenTest : ::testing::Test {
  test::TestFolder folder;
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  void SetUp() override {
    clearProbeReaders();
    clearOpenReaders();
    startCore();
    registerOpenReaderByName("askAndImportRawData", testRawImport);
    gRawImports = 0;
  }
  void TearDown() override {
    clearProbeReaders();
    clearOpenReaders();
  }
  // Begins with an empty pointer and create set, so the road has to make the document itself. The
  // expectation checks both outcomes: success must leave a document in the pointer, failure must
  // leave it null.
  std::shared_ptr<ODDocumentData> open(const std::string& name, SInt32 index, int mode = 1, bool fallback = false,
                                       T_UseForAllRecS* useForAll = nullptr) {
    std::shared_ptr<ODDocumentData> doc;
    const bool ok = openDocumentFromFile(context.get(), index, &doc, true, fallback, folder.ref(name), mode, nullptr,
                                         false, 0, 0, nullptr, useForAll, 0);
    EXPECT_EQ(ok, doc != nullptr) << name;
    return ok ? doc : nullptr;
  }
  void writePNG(const std::string& name) {
    CGPtr<CGContext> c(ODQCreateXRGBBitmapContext(7, 5));
    auto* p = static_cast<UInt8*>(CGBitmapContextGetData(c.get()));
    // Alpha comes first in each pixel and is opaque; the other bytes hold their offset times 11,
    // cut to eight bits. Byte 1 is 11 and byte 25 is 275 - 256 = 19, so swapped channels or
    // shifted rows show up in a comparison.
    for (std::size_t i = 0; i < 7 * 5 * 4; ++i) p[i] = UInt8(i % 4 ? i * 11 : 255);
    CGPtr<CGImage> image(CGBitmapContextCreateImage(c.get()));
    ODQWriteImageAsPNG(image.get(), folder.at(name));
  }
  // Fills in size, depth and Format by hand, since no reader has run on this document. The ASSERT
  // at the end leaves only this helper, not the calling test, which then goes on to its own
  // checks.
  void writePackage(const std::string& name) {
    auto doc = ODDocumentData::create(nullptr);
    CGPtr<CGContext> c(ODQCreateGrayBitmapContext(6, 4, 8));
    std::memset(CGBitmapContextGetData(c.get()), 0x5A, CGBitmapContextGetBytesPerRow(c.get()) * 4);
    setCurrentImageContext(doc.get(), c.get());
    setImageDimensions(doc.get(), 6, 4);
    doc->bildPtr()->BitsProPixel = 8;
    doc->bildPtr()->Format = FOUR_CHAR_CODE("PNGf");
    ASSERT_EQ(writeNativeDocumentPackage(doc.get(), folder.at(name)), noErr);
  }
};

// Uses EXPECT throughout, so one run lists all the fields that differ. The file URL is compared
// too, so both documents must come from the same file.
void expectSameRecord(ODDocumentData* a, ODDocumentData* b) {
  const T_BildRecS* x = a->bildPtr();
  const T_BildRecS* y = b->bildPtr();
  EXPECT_EQ(x->Breite, y->Breite);
  EXPECT_EQ(x->Hoehe, y->Hoehe);
  EXPECT_EQ(x->BitsProPixel, y->BitsProPixel);
  EXPECT_EQ(x->Format, y->Format);
  EXPECT_EQ(pascal(x->Verfahren), pascal(y->Verfahren));
  EXPECT_EQ(x->SpecGueltig, y->SpecGueltig);
  EXPECT_EQ(x->Quelllaenge, y->Quelllaenge);
  EXPECT_EQ(a->fileURL(), b->fileURL());
  EXPECT_TRUE(samePixels(getCurrentImageContext(a), getCurrentImageContext(b)));
}

TEST_F(OpenTest, DetectionAndAnExplicitIndexGiveTheSameRecord) {
  writePNG("picture.png");
  writePackage("layers.odimgd");
  struct Case {
    const char* name;
    SInt32 index;
  };
  // Index 1 lets the road find the format, while 73 and 220 name the reader directly. Both ways
  // must end in the same finishing: the specification flag set and the source length equal to the
  // size on disk.
  for (const Case& c : {Case{"picture.png", 73}, Case{"layers.odimgd", 220}}) {
    SCOPED_TRACE(c.name);
    auto detected = open(c.name, 1);
    auto named = open(c.name, c.index);
    ASSERT_TRUE(detected && named);
    expectSameRecord(detected.get(), named.get());
    EXPECT_EQ(detected->bildPtr()->SpecGueltig, 1);
    EXPECT_EQ(std::uint64_t(detected->bildPtr()->Quelllaenge), std::filesystem::file_size(folder.at(c.name)));
  }
  // The picture keeps its pixels through the open.
  auto doc = open("picture.png", 73);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->bildPtr()->Breite, 7);
  // Byte 1 is the first colour byte of the first pixel, which writePNG set to 1 * 11.
  EXPECT_EQ(static_cast<UInt8*>(CGBitmapContextGetData(getCurrentImageContext(doc.get())))[1], 11);
}

TEST_F(OpenTest, NativePackageOpensOnlyByDetectionOrItsOwnIndex) {
  writePackage("layers.odimgd");
  for (SInt32 index : {1, 2, 220}) EXPECT_TRUE(open("layers.odimgd", index)) << index;
  // These indices belong to other readers or to none. The package must not be forced through them,
  // and the refusal must leave no message in the context.
  for (SInt32 index : {17, 73, 0}) EXPECT_FALSE(open("layers.odimgd", index)) << index;
  EXPECT_EQ(context->messageStr, "");
  auto doc = open("layers.odimgd", 1);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->fileURL(), folder.at("layers.odimgd"));
  EXPECT_FALSE(FSRefIsNull(&doc->bildPtr()->originalRef));
  // Carries the package's extension without its content, so the name alone must not be enough for
  // a successful open.
  folder.write("broken.odimgd", "\x1f\x8b not really");
  EXPECT_FALSE(open("broken.odimgd", 1));
  // A package under another name opens by its index, read from memory.
  std::filesystem::copy_file(folder.at("layers.odimgd"), folder.at("layers.bin"));
  auto renamed = open("layers.bin", 220);
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->bildPtr()->Breite, 6);
  // The same bytes that index 220 has just read fail by detection, so under a foreign name the
  // package is found only when its index is given.
  EXPECT_FALSE(open("layers.bin", 1));
}

TEST_F(OpenTest, IndicesWithoutAReaderAndUnreadFilesFail) {
  writePNG("picture.png");
  // The indices 229, 0 and -3 lie outside the range 1 to 228; 4, 10, 13 and 111 lie inside it but
  // have no reader. The file is a sound PNG, so the failure is due to the index alone.
  for (SInt32 index : {4, 10, 111, 229, 0, -3, 13}) EXPECT_FALSE(open("picture.png", index)) << index;
  folder.write("notes.txt", std::string(300, 'n'));
  EXPECT_FALSE(open("notes.txt", 1));
}

// All three opens fail because the registered import declines, so the counter carries the result.
// It stays 0 for scan.dat, goes to 1 for scan.raw, and stays 1 when the same file is opened
// without the fallback. The two files have equal content, which leaves the name as the deciding
// difference.
TEST_F(OpenTest, BatchFallbackSendsOnlyRawFilesToTheRawImportWithoutItsDialog) {
  folder.write("scan.raw", std::string(4096, 'r'));
  folder.write("scan.dat", std::string(4096, 'r'));
  T_UseForAllRecS useForAll{};
  EXPECT_FALSE(open("scan.dat", 2, 1, true, &useForAll));
  EXPECT_EQ(gRawImports, 0);
  EXPECT_FALSE(open("scan.raw", 2, 1, true, &useForAll));
  EXPECT_EQ(gRawImports, 1);
  // The road itself sets this in the batch's record, which started zeroed, so the raw import uses
  // the stored settings and does not ask.
  EXPECT_EQ(useForAll.RawParameterNichtHolen, 1);
  EXPECT_FALSE(open("scan.raw", 2, 1, false, &useForAll));  // no fallback asked
  EXPECT_EQ(gRawImports, 1);
}

// A user's open of a file no reader knows asks about its data, unless the file's resource
// fork holds pictures: then it fails quietly and the caller offers those.
TEST_F(OpenTest, UnreadableDataWithResourcePicturesAsksNothing) {
  test::AlertRecorder user;
  user.dialogAnswer = 5;  // import as raw data
  context->messageNormal = true;  // the user's own open asks
  folder.write("scan.dat", std::string(4096, 'r'));
  folder.write("fork.dat", std::string(4096, 'r'));
  FSRef ref = folder.ref("fork.dat");
  ResourceMapFile* fork = nullptr;
  ASSERT_EQ(openResourceMapFile(&ref, 3, &fork), noErr);
  const UInt8 pict[] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 6, 0x11, 0x01, 0x90, 0, 2, 0, 0, 0, 0, 0, 1, 0, 6,
                        0, 0, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 1, 0, 6, 0, 0, 0xFF, 0xFF, 0xFF};
  addResourceToMapFile(fork, FOUR_CHAR_CODE("PICT"), 128, "", pict, sizeof pict);
  ASSERT_EQ(closeResourceMapFile(&fork), noErr);

  EXPECT_FALSE(open("scan.dat", 1, 5, true));
  EXPECT_EQ(user.dialogs, std::vector<std::string>{"unknownFileFormat:scan.dat"});
  EXPECT_EQ(gRawImports, 1);
  // Emptied so that the next check sees only what the second open asks.
  user.dialogs.clear();
  EXPECT_FALSE(open("fork.dat", 1, 5, true));
  EXPECT_TRUE(user.dialogs.empty());
  EXPECT_EQ(gRawImports, 1);
}

TEST_F(OpenTest, TheApplicationsOwnFilesAreNotOpened) {
  folder.write("probe", "x");
  FSRef probe = folder.ref("probe");
  FileInfo info{};
  info.fileType = FOUR_CHAR_CODE("TEST");
  setFSRefFinderInfo(&probe, &info);
  // Reads the type back to learn whether the file system keeps Finder information. Without it the
  // cases below could not mark their files, and the test is skipped.
  getFSRefFinderInfo(&probe, &info);
  if (info.fileType != FOUR_CHAR_CODE("TEST")) GTEST_SKIP() << "no Finder information on this file system";
  struct Case {
    OSType type;
    bool messaged;
  };
  // The file is a readable PNG each time, so only its type and creator can cause the refusal. A
  // 'pref' file is passed over in silence, while a 'PLUG' file leaves a message.
  for (const Case& c : {Case{FOUR_CHAR_CODE("pref"), false}, Case{FOUR_CHAR_CODE("PLUG"), true}}) {
    writePNG("own.png");
    FSRef ref = folder.ref("own.png");
    FileInfo own{};
    own.fileType = c.type;
    own.fileCreator = FOUR_CHAR_CODE("ODLT");
    setFSRefFinderInfo(&ref, &own);
    context->messageStr.clear();
    EXPECT_FALSE(open("own.png", 1)) << c.type;
    EXPECT_EQ(!context->messageStr.empty(), c.messaged) << c.type;
  }
}

TEST_F(OpenTest, SavableFormatsStationeryAndCreatorsAfterTheRead) {
  writePNG("probe.png");
  FSRef probe = folder.ref("probe.png");
  FileInfo info{};
  info.fileType = FOUR_CHAR_CODE("TEST");
  setFSRefFinderInfo(&probe, &info);
  getFSRefFinderInfo(&probe, &info);
  if (info.fileType != FOUR_CHAR_CODE("TEST")) GTEST_SKIP() << "no Finder information on this file system";
  registerOpenReader(17, testFormatReader);
  // With this preference on, the open also rewrites the type and creator of the file on disk,
  // which the last two checks of each case read back.
  context->stdUserDefaults()->setBool(true, "ODShouldChangeImageFileCreatorWhileOpening");
  struct Case {
    const char* name;
    OSType format;
    bool stationery;
    int mode;
    UInt8 specValid;
    const char* urlName;
    OSType typeAfter;  // the file's type after the open
  };
  // Cases a and b differ only in Format: BMP can be saved back and gets the flag 1, DICM gets 0.
  // Stationery clears the flag in c and d, but only c, opened in mode 0, loses its name and
  // becomes "Untitled"; in mode 1 the URL stays d.bmp. For e the type and creator on disk stay 0
  // although the open succeeds.
  const Case cases[] = {
      {"a.bmp", FOUR_CHAR_CODE("BMP "), false, 1, 1, "a.bmp", FOUR_CHAR_CODE("BMP ")},
      {"b.bmp", FOUR_CHAR_CODE("DICM"), false, 1, 0, "b.bmp", FOUR_CHAR_CODE("DICM")},
      {"c.bmp", FOUR_CHAR_CODE("BMP "), true, 0, 0, "Untitled", FOUR_CHAR_CODE("BMP ")},
      {"d.bmp", FOUR_CHAR_CODE("BMP "), true, 1, 0, "d.bmp", FOUR_CHAR_CODE("BMP ")},
      {"e.pdf", FOUR_CHAR_CODE("PDF "), false, 1, 1, "e.pdf", 0},  // the ignore list keeps PDFs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.write(c.name, "some bytes");
    FSRef ref = folder.ref(c.name);
    if (c.stationery) setStationeryFlag(&ref);
    gTestFormat = c.format;
    auto doc = open(c.name, 17, c.mode);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->bildPtr()->SpecGueltig, c.specValid);
    EXPECT_EQ(std::filesystem::path(doc->fileURL()).filename(), c.urlName);
    FileInfo after{};
    getFSRefFinderInfo(&ref, &after);
    EXPECT_EQ(after.fileType, c.typeAfter);
    EXPECT_EQ(after.fileCreator, c.typeAfter ? FOUR_CHAR_CODE("ODLT") : OSType(0));
  }
  context->stdUserDefaults()->removeObjectForKey("ODShouldChangeImageFileCreatorWhileOpening");
}

// Sets the shared Format itself, so the result does not depend on what an earlier test left in the
// global.
bool testJPEG2000Reader(DetectionRequest& r) {
  gTestFormat = FOUR_CHAR_CODE("jp2 ");
  return testFormatReader(r);
}

TEST_F(OpenTest, AJPEG2000FileReadStraightFromTheFileCanBeSavedBack) {
  // A file the intake leaves on disk (typed as a movie that is none) reaches the
  // JPEG 2000 reader without its bytes in memory.
  folder.write("probe.jp2", "not a movie");
  FSRef probe = folder.ref("probe.jp2");
  FileInfo info{};
  info.fileType = FOUR_CHAR_CODE("MooV");
  setFSRefFinderInfo(&probe, &info);
  getFSRefFinderInfo(&probe, &info);
  if (info.fileType != FOUR_CHAR_CODE("MooV")) GTEST_SKIP() << "no Finder information on this file system";
  ASSERT_GT(registerOpenReaderByName("readJPEG2000Image", testJPEG2000Reader), 0);
  // The order matters: the stationery flag goes onto the same file and is not taken off again, so
  // the plain case has to run first.
  for (bool stationery : {false, true}) {
    SCOPED_TRACE(stationery);
    if (stationery) setStationeryFlag(&probe);
    auto doc = open("probe.jp2", 1, 1);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->bildPtr()->Format, FOUR_CHAR_CODE("jp2 "));
    EXPECT_EQ(doc->bildPtr()->SpecGueltig, stationery ? 0 : 1);
  }
}

// A reader that takes a caption from the file's data.
bool captionedReader(DetectionRequest& r) {
  if (!testFormatReader(r)) return false;
  T_BildRecS* rec = r.document->bildPtr();
  createIPTCRecordIfNeeded(&rec->IPTCPtr);
  test::setText(&rec->IPTCPtr->caption, "Data");
  return true;
}

// The IPTC of the resource fork ('ANPA') joins what the reader took from the data when
// the user or a batch opens the file: it fills the empty fields, and replaces the others
// when the preferences let the resource fork win.
TEST_F(OpenTest, TheResourceForksIPTCFillsOrReplacesTheDatasAfterTheRead) {
  registerOpenReader(17, captionedReader);
  gTestFormat = FOUR_CHAR_CODE("JPEG");
  folder.write("photo.jpg", "some bytes");
  FSRef ref = folder.ref("photo.jpg");
  ResourceMapFile* fork = nullptr;
  ASSERT_EQ(openResourceMapFile(&ref, 3, &fork), noErr);
  // Datasets 2:120 (the caption) and 2:105 (the headline), four bytes each.
  const std::string iim =
      std::string("\x1C\x02\x78\x00\x04", 5) + "Fork" + std::string("\x1C\x02\x69\x00\x04", 5) + "Head";
  // The length is passed along because the packet contains zero bytes. It is two datasets of 5
  // header and 4 text bytes, 18 in all.
  addResourceToMapFile(fork, FOUR_CHAR_CODE("ANPA"), 128, "", iim.data(), iim.size());
  ASSERT_EQ(closeResourceMapFile(&fork), noErr);
  context->stdUserDefaults()->setBool(true, "ODCheckAnpaResource");
  struct Case {
    int mode;
    bool forkWins;
    const char* caption;
    const char* headline;
  };
  // In mode 1 without the preference the data's caption stays and the fork supplies only the
  // headline. With the preference the fork's caption replaces it, in modes 1 and 5 alike. In mode
  // 4 the fork is not used even though the preference favours it, so the headline stays unset.
  for (const Case& c : {Case{1, false, "Data", "Head"}, Case{1, true, "Fork", "Head"}, Case{5, true, "Fork", "Head"},
                        Case{4, true, "Data", "<null>"}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.forkWins ? ", the fork wins" : ""));
    setParamIPTCResourceOverwritesDatafork(context->paramPtr(), c.forkWins ? 1 : 0);
    auto doc = open("photo.jpg", 17, c.mode);
    ASSERT_TRUE(doc && doc->bildPtr()->IPTCPtr);
    EXPECT_EQ(test::bytesOf(doc->bildPtr()->IPTCPtr->caption), c.caption);
    EXPECT_EQ(test::bytesOf(doc->bildPtr()->IPTCPtr->headline), c.headline);
  }
}

// The bridge takes a plain pointer, so the test's shared pointer keeps ownership and must outlive
// the call. Index 1 shows that detection works on this entry too.
TEST_F(OpenTest, GivenDocumentReceivesTheFileThroughTheBridgeEntry) {
  writePNG("picture.png");
  auto doc = ODDocumentData::create(context.get());
  EXPECT_TRUE(loadDocumentDataForBridge(context.get(), 1, doc.get(), false, 1, folder.ref("picture.png"), nullptr,
                                        false, 0, 0, nullptr, nullptr));
  EXPECT_EQ(doc->bildPtr()->Breite, 7);
  EXPECT_EQ(doc->fileURL(), folder.at("picture.png"));
}

TEST_F(OpenTest, AShortMovieOpensAsAMovieDocument) {
  const char* ffmpeg = "/usr/bin/ffmpeg";
  struct stat st {};
  OD_REQUIRE_INSTALLED(::stat(ffmpeg, &st) == 0, "ffmpeg");
  const std::string movie = folder.at("clip.mov");
  const int status = runShellCommandCaptureOutput(
      ffmpeg, {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "1",
               "-c:v", "mpeg4", "-y", movie});
  ASSERT_TRUE(status == 0 && std::filesystem::exists(movie)) << "ffmpeg made no movie";

  // The two modes take different ways to the picture: mode 1 draws the movie's current frame, mode
  // 3 the frame at a tenth of the duration, about 0.1 s into this one-second clip. Both must give
  // the same record.
  for (int mode : {1, 3}) {
    SCOPED_TRACE(mode);
    auto doc = open("clip.mov", 1, mode);
    ASSERT_TRUE(doc);
    const T_BildRecS* r = doc->bildPtr();
    EXPECT_EQ(r->Format, FOUR_CHAR_CODE("MooV"));
    EXPECT_EQ(r->Breite, 64);
    EXPECT_EQ(r->Hoehe, 48);
    EXPECT_EQ(r->BitsProPixel, 32);
    EXPECT_EQ(pascal(r->Verfahren), "QuickTime - MOV");
    EXPECT_TRUE(doc->movie());
    // The test pattern's frame was drawn: the image is not the white it started as.
    CGContextRef image = getCurrentImageContext(doc.get());
    ASSERT_TRUE(image);
    ASSERT_EQ(CGBitmapContextGetWidth(image), 64u);
    const auto* p = static_cast<const UInt8*>(CGBitmapContextGetData(image));
    bool coloured = false;
    // Looks at bytes 1 and 2 of each four-byte pixel and stops at the first that is not 255. Byte
    // 0 is skipped because it holds no colour.
    for (std::size_t i = 0; i < 64 * 48 * 4 && !coloured; i += 4) coloured = p[i + 1] != 255 || p[i + 2] != 255;
    EXPECT_TRUE(coloured);
  }
  // A file named like a movie that is none fails quietly.
  folder.write("fake.mov", std::string(2000, 'x'));
  context->messageStr.clear();
  EXPECT_FALSE(open("fake.mov", 1));
  EXPECT_EQ(context->messageStr, "");
}

// A sound file opened by the user is a movie without a picture (one white pixel); a
// batch or a thumbnail passes over it quietly, as over any file that is no picture.
TEST_F(OpenTest, ASoundFileOpensAsAMovieOnlyForTheUser) {
  const char* ffmpeg = "/usr/bin/ffmpeg";
  struct stat st {};
  OD_REQUIRE_INSTALLED(::stat(ffmpeg, &st) == 0, "ffmpeg");
  const std::string sound = folder.at("tone.wav");
  ASSERT_EQ(runShellCommandCaptureOutput(ffmpeg, {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                                  "sine=frequency=440:duration=1", "-y", sound}),
            0);
  auto doc = open("tone.wav", 1, 0);
  ASSERT_TRUE(doc);
  ASSERT_TRUE(doc->movie() && doc->movie()->movie());
  EXPECT_FALSE(doc->movie()->movie()->hasVideo());
  EXPECT_EQ(doc->bildPtr()->Format, FOUR_CHAR_CODE("MooV"));
  EXPECT_EQ(doc->bildPtr()->Breite, 1);
  for (int mode : {1, 3}) {
    context->messageStr.clear();
    EXPECT_FALSE(open("tone.wav", 1, mode)) << mode;
    EXPECT_EQ(context->messageStr, "") << mode;
  }
}

}  // namespace
}  // namespace od
