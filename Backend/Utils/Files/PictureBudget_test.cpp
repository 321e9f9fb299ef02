#include "Backend/Utils/Files/PictureBudget.h"

#include <gtest/gtest.h>

#include "Backend/Utils/ODGWorld.h"

namespace od {
namespace {

constexpr SInt64 kMiB = SInt64(1) << 20;

TEST(PictureBudget, TheLayerIsHeldToTheDataItCameFrom) {
  struct Case {
    const char* name;
    SInt64 width, height, worldBits, dataLength;
    bool fits;
  };
  const Case cases[] = {
      // 64 MiB of layer whatever the data: 4096 x 4096 at 32 bits exactly, not a row more.
      {"64 MiB without data", 4096, 4096, 32, 0, true},
      {"a row beyond 64 MiB", 4096, 4097, 32, 0, false},
      {"64 MiB from a negative length", 4096, 4096, 32, -5, true},
      // Palette and bilevel worlds count as the 32-bit layer they become.
      {"8-bit world counted as its layer", 4096, 4097, 8, 0, false},
      {"1-bit world counted as its layer", 4096, 4097, 1, 0, false},
      // Beyond 64 MiB, 4,096 bytes for each byte of data.
      {"128 MiB for 32 KiB of data", 8192, 4096, 32, 32 * 1024, true},
      {"128 MiB for a byte less", 8192, 4096, 32, 32 * 1024 - 1, false},
      {"64-bit layer at its own depth", 4096, 4096, 64, 32 * 1024, true},
      {"64-bit layer a byte short", 4096, 4096, 64, 32 * 1024 - 1, false},
      // Never above the largest world, however long the data.
      {"beyond the largest world", SInt64(1) << 20, (SInt64(1) << 18) + 1, 32, SInt64(1) << 40, false},
      {"a negative side", -1, 10, 32, 1000, false},
      {"a side beyond any world", kODGWorldMaxDimension + 1, 1, 8, SInt64(1) << 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(layerFitsDataBudget(c.width, c.height, c.worldBits, c.dataLength), c.fits);
  }
  EXPECT_EQ(decodeBudgetForData(0), 64 * kMiB);
  EXPECT_EQ(decodeBudgetForData(SInt64(1) << 40), kODGWorldMaxByteCount);
  EXPECT_EQ(pictureBytesWithinBudget(3, 2, 24, 24), 24);  // rows padded to 4 bytes
  EXPECT_EQ(pictureBytesWithinBudget(3, 2, 24, 23), -1);
}

TEST(PictureBudget, ALoweredCeilingHoldsEveryPictureWhateverItsData) {
  setReaderMemoryCeiling(16 * kMiB);
  EXPECT_EQ(readerMemoryCeiling(), 16 * kMiB);
  EXPECT_EQ(decodeBudgetForData(0), 16 * kMiB);
  EXPECT_EQ(decodeBudgetForData(SInt64(1) << 30), 16 * kMiB);
  EXPECT_EQ(decodeBudgetForData(SInt64(1) << 40), 16 * kMiB);
  EXPECT_TRUE(layerFitsDataBudget(2048, 2048, 32, SInt64(1) << 30));
  EXPECT_FALSE(layerFitsDataBudget(2048, 2049, 32, SInt64(1) << 30));
  setReaderMemoryCeiling(0);  // below the floor: 1 MiB
  EXPECT_EQ(decodeBudgetForData(100), kMiB);
  setReaderMemoryCeiling(kODGWorldMaxByteCount);
  EXPECT_EQ(decodeBudgetForData(SInt64(1) << 40), kODGWorldMaxByteCount);
  EXPECT_EQ(decodeBudgetForData(0), 64 * kMiB);
}

TEST(PictureBudget, TheRefusalNamesTheFileAndTheSize) {
  EXPECT_EQ(pictureSizeMessage("huge.bmp", 100000, 7),
            "The file huge.bmp can't be opened: its picture of 100000 x 7 pixels is larger than its data or the "
            "memory allows.");
  EXPECT_EQ(pictureSizeMessage("", 5, 6),
            "A picture of 5 x 6 pixels can't be opened: it is larger than its data or the memory allows.");
}

// The program's own ceiling: half of what the process may map and half of the machine's
// memory, whichever is less, never above the largest world.
TEST(PictureBudget, TheMachineCeilingIsHalfItsAddressSpaceOrMemory) {
  constexpr SInt64 kGiB = SInt64(1) << 30;
  struct Case {
    const char* name;
    SInt64 addressSpace, physical, ceiling;
  } cases[] = {
      {"no limit, 16 GiB of memory", -1, 16 * kGiB, 8 * kGiB},
      {"a 2 GB limit under 16 GiB", 2000000 * SInt64(1024), 16 * kGiB, 1000000 * SInt64(1024)},
      {"a limit above the memory", 64 * kGiB, 4 * kGiB, 2 * kGiB},
      {"nothing known", -1, 0, kODGWorldMaxByteCount},
      {"more than the largest world", -1, kODGWorldMaxByteCount * 8, kODGWorldMaxByteCount},
      {"a tiny limit", 1000, 16 * kGiB, kMiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(machineReaderMemoryCeiling(c.addressSpace, c.physical), c.ceiling);
  }
  EXPECT_LT(machineReaderMemoryCeiling(), kODGWorldMaxByteCount);
}

}  // namespace
}  // namespace od
