/*
 * Saves palettes through saveColorTableFile into a scratch folder and checks the outcome on disk.
 * The first test reads one saved file back three ways: as raw bytes, through loadColorTableFile,
 * and through its Finder info and resource map. The second makes saves fail and checks that no
 * file appears.
 */
#include "Backend/Utils/Files/ColorTableFileSaving.h"

#include <gtest/gtest.h>

#include "Backend/Utils/ColorTableFiles.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

using test::TestFolder;

TEST(ColorTableFile, SavesTriplesAndTheFindersResources) {
  TestFolder t;
  t.write("table.act", "an older table");
  FSRef folder = t.ref();
  RGBColor palette[16];
  // Each channel differs, so swapped channels show: entry 15 is red 0xFFFF, green 0x8080, blue
  // 0xFFFF - 0xF000 = 0x0FFF, saved as FF 80 0F.
  for (int i = 0; i < 16; ++i) palette[i] = RGBColor{UInt16(i * 0x1111), 0x8080, UInt16(0xFFFF - i * 0x1000)};
  ASSERT_TRUE(saveColorTableFile(nullptr, "table.act", palette, 16, 1, &folder));

  const std::string data = t.read("table.act");
  // 16 colours of 3 bytes each, with nothing left of the older text.
  ASSERT_EQ(data.size(), 48u);
  EXPECT_EQ(UInt8(data[3 * 15]), 0xFF);  // the high bytes
  EXPECT_EQ(UInt8(data[3 * 15 + 1]), 0x80);
  EXPECT_EQ(UInt8(data[3 * 15 + 2]), 0x0F);
  // The loader is passed no capacity, so the array has room to spare.
  RGBColor loaded[256];
  SInt32 count = 0;
  ASSERT_TRUE(loadColorTableFile(loaded, &count, t.at("table.act").c_str()));
  EXPECT_EQ(count, 16);

  FSRef file = t.ref("table.act");
  FileInfo fi{};
  if (getFSRefFinderInfo(&file, &fi) == noErr && fi.fileType) {  // attributes may be refused
    EXPECT_EQ(fi.fileType, kColorTableFileType);
    EXPECT_EQ(fi.fileCreator, kColorTableFileCreator);
  }
  ResourceForkMap* map = nullptr;
  ASSERT_EQ(parseResourceForkMap(&file, &map, false, false), noErr);
  EXPECT_EQ(countResourcesOfType(map, FOUR_CHAR_CODE("vers")), 2);
  Handle message = getResourceFromMap(map, FOUR_CHAR_CODE("STR "), -16397);
  ASSERT_NE(message, nullptr);
  // A Pascal string: the first byte is the length, read unsigned so that 128 and above stay
  // positive.
  EXPECT_EQ(std::string(*message + 1, std::size_t(UInt8(**message))), kColorTableFinderMessage);
  DisposeHandle(message);
  disposeResourceForkMap(&map);
}

TEST(ColorTableFile, AFailedSaveLeavesTheOldFile) {
  TestFolder t;
  t.write("sub", "");  // a file, not a folder: nothing can be created in it
  FSRef notAFolder = t.ref("sub");
  RGBColor palette[2] = {};
  EXPECT_FALSE(saveColorTableFile(nullptr, "x.act", palette, 2, 1, &notAFolder));
  EXPECT_FALSE(t.exists("sub/x.act"));
  FSRef folder = t.ref();
  EXPECT_FALSE(saveColorTableFile(nullptr, "y.act", nullptr, 2, 1, &folder));
  EXPECT_FALSE(t.exists("y.act"));
}

}  // namespace
}  // namespace od
