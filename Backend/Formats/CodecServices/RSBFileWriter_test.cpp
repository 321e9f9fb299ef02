/*
 * Checks that writeRSBFile leaves the folder alone when it refuses a bitmap, and that a colour
 * bitmap it writes can be decoded again with the same size and a matching red sample. Both tests
 * pass null for the context and the save options, so the kind is 0.
 */
#include "Backend/Formats/CodecServices/RSBFileWriter.h"

#include <gtest/gtest.h>

#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RawSampleFiles.h"

namespace od {
namespace {

TEST(RSBFileWriter, RefusedBitmapLeavesNoFileAndKeepsAnExistingOne) {
  test::TestFolder folder;
  const FSRef target = folder.ref();
  CGPtr<CGContext> grey(ODQCreateGrayBitmapContext(120, 110, 8));
  FSRef written{};
  EXPECT_FALSE(writeRSBFile(nullptr, grey.get(), 120, 110, "grey.rsb", nullptr, &target, 1, 0, &written));
  EXPECT_FALSE(folder.exists("grey.rsb"));

  folder.write("old.rsb", "the user's file");
  EXPECT_FALSE(writeRSBFile(nullptr, grey.get(), 120, 110, "old.rsb", nullptr, &target, 1, 0, &written));
  EXPECT_EQ(folder.read("old.rsb"), "the user's file");
}

TEST(RSBFileWriter, WritesAColourBitmapThatReadsBack) {
  test::TestFolder folder;
  const FSRef target = folder.ref();
  CGPtr<CGContext> colour(ODQCreateXRGBBitmapContext(120, 110));
  auto* px = static_cast<std::uint8_t*>(CGBitmapContextGetData(colour.get()));
  // Red counts up modulo 256 and so differs from pixel to pixel, while green and blue are
  // constant; a shifted or swapped channel would not give the expected value.
  for (std::size_t i = 0; i < 120 * 110; ++i) {
    px[4 * i + 1] = std::uint8_t(i);
    px[4 * i + 2] = 7;
    px[4 * i + 3] = 200;
  }
  FSRef written{};
  ASSERT_TRUE(writeRSBFile(nullptr, colour.get(), 120, 110, "colour.rsb", nullptr, &target, 1, 0, &written));
  EXPECT_EQ(POSIXPathOfFSRef(&written), folder.at("colour.rsb"));
  const std::string bytes = folder.read("colour.rsb");
  SInt32 w = 0, h = 0, bpp = 0;
  std::vector<std::uint8_t> red;
  ASSERT_TRUE(readRawSampleImage(
      [&](CGContextRef c, bool) {
        const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
        for (std::size_t i = 0; i < 120 * 110; ++i) red.push_back(p[4 * i + 1]);
      },
      "RSB", reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &w, &h, &bpp));
  EXPECT_EQ(w, 120);
  EXPECT_EQ(h, 110);
  ASSERT_EQ(red.size(), std::size_t(120 * 110));
  // 300 modulo 256 is 44, the red value the loop above stored in pixel 300.
  EXPECT_EQ(red[300], std::uint8_t(300));
}

}  // namespace
}  // namespace od
