/*
 * Runs the file services on real files in scratch folders and checks what is on disk afterwards.
 * The move tests look at both the source and the destination folder, so a lost or overwritten file
 * shows up. The date test builds images whose possible sources disagree, which reveals the source
 * that was used. The fork test writes and reads resource forks through two local helpers around
 * the call under test.
 */
#include "Backend/Formats/MetadataFiles/FileMoving.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "Backend/Formats/MetadataFiles/MetadataFilesTestSupport.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using namespace mdtest;
namespace fs = std::filesystem;

// Each case lists the files put beside the image, those expected in the destination and those
// expected to remain. The JPEG case proves that an XMP sidecar can be left behind while its image
// moves.
TEST(FileMoving, MovesRawFilesWithTheirSidecars) {
  struct Case {
    const char* file;
    std::vector<const char*> beside;
    std::vector<const char*> moved;
    std::vector<const char*> stayed;
  } cases[] = {
      {"IMG_0001.CR2", {"IMG_0001.THM", "IMG_0001.xmp"}, {"IMG_0001.CR2", "IMG_0001.THM", "IMG_0001.xmp"}, {}},
      // Only raw and media files carry their XMP sidecar along.
      {"photo.jpg", {"photo.xmp"}, {"photo.jpg"}, {"photo.xmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // New folders for each case keep one case's files from meeting the next one's.
    test::ScratchFolder from, to;
    ASSERT_TRUE(test::writeFileBytes(from.file(c.file), {1}));
    for (const char* name : c.beside) ASSERT_TRUE(test::writeFileBytes(from.file(name), {2}));
    FSRef file = refOf(from.file(c.file));
    EXPECT_EQ(moveFileWithSidecars(nullptr, &file, refOf(to.path())), noErr);
    // The caller's reference must follow the file to its new place.
    EXPECT_EQ(POSIXPathOfFSRef(&file), to.file(c.file));
    for (const char* name : c.moved) EXPECT_TRUE(fs::exists(to.file(name))) << name;
    for (const char* name : c.stayed) EXPECT_TRUE(fs::exists(from.file(name))) << name;
  }
}

// A move never silently replaces another file of the same name: it fails and both stay.
TEST(FileMoving, ASameNamedFileInTheDestinationIsKept) {
  test::ScratchFolder from, to;
  ASSERT_TRUE(test::writeFileBytes(from.file("a.tif"), {1, 1}));
  ASSERT_TRUE(test::writeFileBytes(to.file("a.tif"), {2, 2, 2}));
  FSRef file = refOf(from.file("a.tif"));
  EXPECT_EQ(moveFileWithSidecars(nullptr, &file, refOf(to.path())), dupFNErr);
  // The two files differ in length and content, so an overwrite in either direction would be
  // noticed.
  EXPECT_EQ(test::readFileBytes(from.file("a.tif")), (Bytes{1, 1}));
  EXPECT_EQ(test::readFileBytes(to.file("a.tif")), (Bytes{2, 2, 2}));
}

// The first image carries an EXIF date in 2019 and an IPTC date in 2001, so the result 2019 proves
// that EXIF wins. The second has the IPTC date alone, and the third falls through to the file's
// own date.
TEST(FileMoving, CaptureDateSources) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("exiftool"), "ImageMagick and exiftool");
  ASSERT_TRUE(xmpInitialize());
  test::ScratchFolder folder;
  // A file without either date was made just now: its creation date is today's.
  const std::time_t now = std::time(nullptr);
  // tm_year counts from 1900 and tm_mon from 0, hence the additions in the expected values below.
  std::tm today{};
  localtime_r(&now, &today);
  struct Case {
    const char* name;
    const char* tags;
    SInt64 year, month, day;
  } cases[] = {
      {"exif.jpg", "-EXIF:DateTimeOriginal='2019:07:04 10:00:00' -IPTC:DateCreated=2001:02:03", 2019, 7, 4},
      {"iptc.jpg", "-IPTC:DateCreated=2018:01:02", 2018, 1, 2},
      {"none.jpg", "", today.tm_year + 1900, today.tm_mon + 1, today.tm_mday},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.file(c.name);
    ASSERT_TRUE(test::runCommand("convert -size 8x8 gradient: " + path));
    if (*c.tags) {
      ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original " + std::string(c.tags) + " " + path));
    }
    const FSRef ref = refOf(path);
    SInt64 y = 0, m = 0, d = 0;
    EXPECT_TRUE(getCaptureYearMonthDay(nullptr, &ref, &y, &m, &d));
    EXPECT_EQ((std::vector<SInt64>{y, m, d}), (std::vector<SInt64>{c.year, c.month, c.day}));
  }
}

TEST(FileMoving, ResourceForkGoesOnlyToAFileWithout) {
  test::ScratchFolder folder;
  for (const char* name : {"src", "plain", "forked"}) ASSERT_TRUE(test::writeFileBytes(folder.file(name), {1}));
  // ASSERT macros need a function that returns void, which this lambda does; readFork returns
  // bytes and so uses none.
  auto writeFork = [&](const char* name, const Bytes& bytes) {
    const FSRef ref = refOf(folder.file(name));
    FSIORefNum fork = 0;
    ASSERT_EQ(openResourceForkRaw(&ref, 3, &fork), noErr);
    UInt32 count = UInt32(bytes.size());
    ASSERT_EQ(writeToForkAtMark(fork, &count, bytes.data()), noErr);
    closeFork(fork);
  };
  auto readFork = [&](const char* name) {
    const FSRef ref = refOf(folder.file(name));
    void* block = nullptr;
    UInt32 length = 0;
    // The status is not checked: if the outputs stay null and 0, the result is an empty vector,
    // which the comparisons below would reject.
    readWholeResourceFork(&ref, &block, &length);
    Bytes out(static_cast<UInt8*>(block), static_cast<UInt8*>(block) + length);
    freeSizedBlock(&block);
    return out;
  };
  // Different sizes and fill bytes tell a copied fork from a kept one: 300 sevens must reach the
  // plain file, and the 40 nines must survive.
  writeFork("src", Bytes(300, 7));
  writeFork("forked", Bytes(40, 9));
  copyResourceFork(0, 0, 0, 0, refOf(folder.file("src")), refOf(folder.file("plain")));
  copyResourceFork(0, 0, 0, 0, refOf(folder.file("src")), refOf(folder.file("forked")));
  EXPECT_EQ(readFork("plain"), Bytes(300, 7));
  EXPECT_EQ(readFork("forked"), Bytes(40, 9));
}

}  // namespace
}  // namespace od
