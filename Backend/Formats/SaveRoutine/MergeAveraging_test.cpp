/*
 * Checks the batch merge from the outside: PNG files of one flat colour go through
 * averageImageFiles or mergeFilesByAveraging, and a save writer registered for the TIFF index
 * catches the averaged picture instead of encoding it. SetUp installs that writer, the test writes
 * its files into a temporary folder and runs the merge, and the expectations then read the depth,
 * size, first pixel and number of saves the writer noted. The last two tests need no fixture and
 * check the size arithmetic and the index pass-throughs directly.
 */
#include "Backend/Formats/SaveRoutine/MergeAveraging.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "tests/CoreContextSupport.h"
#include "Backend/Formats/Open/BuiltInReaders.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ODQImageIO.h"

namespace od {
namespace {

constexpr SInt16 kTIFF = 3;

/// The merge group's files are PNGs of one colour each; the saved average
/// is caught by a writer that keeps the picture's first pixel.
struct MergeTest : ::testing::Test {
  test::TestFolder folder;
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::size_t savedBits = 0, savedWidth = 0, savedHeight = 0, saves = 0;
  UInt16 saved[4] = {};

  void SetUp() override {
    clearProbeReaders();
    clearOpenReaders();
    startCore();
    // The writer captures this, so it must not stay registered longer than the fixture lives;
    // TearDown registers the built writers again.
    registerSaveWriter(kTIFF, [this](const SaveWriterCall& call, FSRef* written) {
      ++saves;
      savedBits = CGBitmapContextGetBitsPerComponent(call.image);
      savedWidth = std::size_t(call.width);
      savedHeight = std::size_t(call.height);
      const auto* p = static_cast<const UInt8*>(CGBitmapContextGetData(call.image));
      for (int k = 0; k < 4; ++k) saved[k] = savedBits == 16 ? reinterpret_cast<const UInt16*>(p)[k] : p[k];
      folder.write(call.name, "x");
      return FSRefFromPOSIXPath(folder.at(call.name), written) == noErr;
    });
  }
  void TearDown() override {
    registerBuiltSaveWriters();
    clearProbeReaders();
    clearOpenReaders();
  }
  /// A width x height RGB PNG of one colour; deep makes 16-bit samples.
  void writeImage(const std::string& name, int width, int height, int value, bool deep = false) {
    CGPtr<CGContext> c(ODQCreateBitmapContextForColorModel(width, height, deep ? 64 : 32, kODQModelRGB, false));
    auto* p = static_cast<UInt8*>(CGBitmapContextGetData(c.get()));
    // Counted from the bytes per row, not from the width, so padding at the end of a row is filled
    // too and the index runs straight through the buffer.
    const std::size_t samples = CGBitmapContextGetBytesPerRow(c.get()) * height / (deep ? 2 : 1);
    // At 8 bits the first byte of each pixel is set to 255 and the colour fills the other three,
    // which is why savedRed reads index 1 there. At 16 bits all four samples get the value and red
    // is index 0.
    for (std::size_t i = 0; i < samples; ++i) {
      if (deep)
        reinterpret_cast<UInt16*>(p)[i] = UInt16(value);
      else
        p[i] = i % 4 ? UInt8(value) : 255;
    }
    CGPtr<CGImage> image(CGBitmapContextCreateImage(c.get()));
    ODQWriteImageAsPNG(image.get(), folder.at(name));
  }
  FileRefList refs(std::initializer_list<const char*> names) {
    FileRefList list;
    for (const char* n : names) list.push_back(folder.ref(n));
    return list;
  }
  void average(const FileRefList& list, SInt32 count) {
    AverageSaveArguments save;
    save.fileName = "average.tif";
    save.savePrefs = context->savePrefsPtr();
    averageImageFiles(context.get(), list, count, folder.ref(), kTIFF, save);
  }
  /// The red sample of the saved first pixel, wherever the layout keeps it.
  UInt16 savedRed() const { return savedBits == 16 ? saved[0] : saved[1]; }
};

TEST_F(MergeTest, AveragesEightBitFilesOnTheSixteenBitScale) {
  writeImage("a.png", 3, 2, 10);
  writeImage("b.png", 3, 2, 20);
  writeImage("c.png", 3, 2, 40);
  average(refs({"a.png", "b.png", "c.png"}), 0);
  ASSERT_EQ(saves, 1u);
  EXPECT_EQ(savedBits, 8u);
  EXPECT_EQ(savedWidth, 3u);
  EXPECT_EQ(savedHeight, 2u);
  EXPECT_EQ(savedRed(), 23);  // (2560 + 5120 + 10240) / 3 = 5973, >> 8
}

// The 8-bit members are raised to the 16-bit scale before they are added, 10 becoming 2560 and 20
// becoming 5120. With the deep 1000 that makes 8680 / 3 = 2893, saved without scaling down.
TEST_F(MergeTest, ASixteenBitMemberMakesADeepResult) {
  writeImage("deep.png", 2, 2, 1000, true);
  writeImage("b.png", 2, 2, 10);
  writeImage("c.png", 2, 2, 20);
  average(refs({"deep.png", "b.png", "c.png"}), 0);
  ASSERT_EQ(saves, 1u);
  EXPECT_EQ(savedBits, 16u);
  EXPECT_EQ(savedRed(), (1000 + 2560 + 5120) / 3);
}

TEST_F(MergeTest, LimitCountsOnlyAddedImagesAndSkipsMisfitsAndUnreadableFiles) {
  folder.write("junk.png", "not a picture at all");
  writeImage("a.png", 4, 3, 100);
  writeImage("wide.png", 5, 3, 0);
  writeImage("c.png", 4, 3, 200);
  writeImage("d.png", 4, 3, 0);
  average(refs({"junk.png", "a.png", "wide.png", "c.png", "d.png"}), 2);
  ASSERT_EQ(saves, 1u);
  EXPECT_EQ(savedWidth, 4u);
  EXPECT_EQ(savedRed(), 150);
}

TEST_F(MergeTest, NothingIsSavedWhenNoFileOpens) {
  folder.write("junk.png", "nothing");
  average(refs({"junk.png", "missing.png"}), 0);
  // An empty list must end the same way as a list in which no file opens.
  average({}, 0);
  EXPECT_EQ(saves, 0u);
}

TEST_F(MergeTest, MergeBuildsTheGroupFromTheBatchList) {
  writeImage("a.png", 2, 2, 30);
  writeImage("b.png", 2, 2, 50);
  writeImage("c.png", 2, 2, 250);
  FSRef folderRef = folder.ref();
  UInt32 dirID = 0;
  ASSERT_TRUE(getFolderDirID(&folderRef, &dirID));
  std::vector<BatchFileEntry> files(3);
  const char* names[] = {"a.png", "b.png", "c.png"};
  for (int i = 0; i < 3; ++i) {
    files[i].volume = getFSRefVolumeRefNum(&folderRef);
    files[i].parentDirID = dirID;
    // The name is a Pascal string: its length goes into byte 0 and the characters follow from byte
    // 1, without a terminator.
    files[i].name[0] = UInt8(std::strlen(names[i]));
    std::memcpy(files[i].name + 1, names[i], files[i].name[0]);
  }
  AverageSaveArguments save;
  save.fileName = "merged.tif";
  save.savePrefs = context->savePrefsPtr();
  // The count of 2 leaves c.png out: (30 + 50) / 2 = 40, where all three files would give 110.
  mergeFilesByAveraging(context.get(), files, 2, folder.ref(), kTIFF, save);
  ASSERT_EQ(saves, 1u);
  EXPECT_EQ(savedRed(), 40);
}

// A pixel takes four sums of 8 bytes, so 3 x 2 gives 6 * 32 = 192. Sides of 2^31 would need 2^67
// bytes and are refused, as are zero and negative sides.
TEST(MergeAveraging, SumSizeIsSixtyFourBitAndRefusedWhenItCannotBeHeld) {
  constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
  const struct {
    SInt64 width, height;
    std::uint64_t bytes;
  } cases[] = {
      {3, 2, 192},
      {40000, 40000, 51'200'000'000ull},  // wraps in 32 bits
      {SInt64(1) << 31, SInt64(1) << 31, kNone},
      {SInt64(1) << 40, SInt64(1) << 30, kNone},
      {0, 5, kNone},
      {-1, 5, kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(averageSumsByteCount(c.width, c.height), c.bytes) << c.width;
}

TEST(MergeAveraging, FormatIndicesPassThrough) {
  EXPECT_EQ(mapFormatIndex(1'000'000), 1'000'000);
  // Narrowing keeps the low 32 bits, so 2^32 + 5 comes out as 5.
  EXPECT_EQ(mapFormatIndex((SInt64(1) << 32) + 5), 5);
  EXPECT_EQ(mapShortFormatIndex(26), 26);
}

}  // namespace
}  // namespace od
