/*
 * Tests the directory listing, the palette and the bitmap contexts on data built in memory, so no
 * sample files are needed. The listing is judged by its count and its exact text on standard
 * error, the palette by whether it holds colours close to the picture's two, and the contexts by
 * the bytes that drawing leaves in each world.
 */
#include "Backend/Formats/Further/CodecGlue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Backend/Utils/ODGWorld.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

// Writes one 128-byte entry at the offsets the listing reads, growing the buffer with zeros as
// needed. Entry 1 starts at 512 + 128 = 640.
void putCompoundEntry(Bytes& b, SInt64 index, const char* name, int type, UInt32 left, UInt32 right, UInt32 child,
                      UInt32 value) {
  const std::size_t at = 512 + 128 * std::size_t(index);
  if (b.size() < at + 128) b.resize(at + 128, 0);
  std::size_t n = 0;
  for (; name[n]; ++n) b[at + 2 * n] = UInt8(name[n]);
  // The length counts the terminator: "Pic" gives 2 * (3 + 1) = 8. Its high byte at 65 is not
  // written, and a name of up to 31 characters fits the 64-byte field.
  const std::size_t nameBytes = 2 * (n + 1);
  b[at + 64] = UInt8(nameBytes);
  b[at + 66] = UInt8(type);
  const auto put32 = [&](std::size_t o, UInt32 v) {
    for (int i = 0; i < 4; ++i) b[at + o + std::size_t(i)] = UInt8(v >> (8 * i));
  };
  put32(68, left), put32(72, right), put32(76, child), put32(100, value);
}

TEST(CodecGlue, CompoundDirectoryListingFollowsSiblingsAndChildrenOnce) {
  EXPECT_EQ(readCompoundFileHook(nullptr, 0), 0);
  Bytes file(512, 0);
  // The walk goes from 0 to its child 1, then to 1's right sibling 2. Both links of 2 lead to
  // entries already seen, so the count is 3.
  putCompoundEntry(file, 0, "Root Entry", 5, 0xFFFFFFFF, 0xFFFFFFFF, 1, 7);
  putCompoundEntry(file, 1, "Pic", 2, 0xFFFFFFFF, 2, 0xFFFFFFFF, 8);
  putCompoundEntry(file, 2, "Sub", 1, 0xFFFFFFFF, 0, 1, 9);  // points back: listed once
  putCompoundEntry(file, 3, "Unnamed", 9, 0, 0, 0, 0);       // a type not listed
  testing::internal::CaptureStderr();
  EXPECT_EQ(listCompoundFileDirectory(file.data(), SInt64(file.size()), nullptr, 512, 0), 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[OD] POI file system: Root Entry 5 4294967295 4294967295 1 7\n"
            "[OD] POI file system: Pic 2 4294967295 2 4294967295 8\n"
            "[OD] POI file system: Sub 1 4294967295 0 1 9\n");
  // A chain of right siblings thousands long is walked without recursion.
  Bytes chain(512, 0);
  // The last entry, 4999, points at 5000, which would start exactly at the end of the bytes, so
  // the walk stops there.
  for (SInt64 i = 0; i < 5000; ++i) putCompoundEntry(chain, i, "e", 2, 0xFFFFFFFF, UInt32(i + 1), 0xFFFFFFFF, 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(listCompoundFileDirectory(chain.data(), SInt64(chain.size()), nullptr, 512, 0), 5000);
  // Ends the capture and discards the 5000 lines.
  testing::internal::GetCapturedStderr();
}

TEST(CodecGlue, NeuQuantPaletteHoldsThePicturesColours) {
  const SInt64 w = 64, h = 32;
  Bytes pixels(std::size_t(4 * w * h));
  for (SInt64 i = 0; i < w * h; ++i) {
    // The left half of each row is red, the right half blue. Byte 0 stays zero, as the palette
    // does not use it.
    const bool red = (i % w) < w / 2;
    pixels[std::size_t(4 * i + 1)] = red ? 200 : 5;
    pixels[std::size_t(4 * i + 2)] = red ? 10 : 6;
    pixels[std::size_t(4 * i + 3)] = red ? 20 : 250;
  }
  Bytes palette(768, 0);
  ASSERT_TRUE(makeNeuQuantPalette(pixels.data(), w, h, 4 * w, palette.data()));
  // Learnt colours come out near the originals, not equal, so the three differences may add up to
  // 6: 198, 11, 22 is 5 away from 200, 10, 20 and counts.
  const auto holds = [&](int r, int g, int b) {
    for (int i = 0; i < 256; ++i)
      if (std::abs(palette[std::size_t(i)] - r) + std::abs(palette[std::size_t(256 + i)] - g) +
              std::abs(palette[std::size_t(512 + i)] - b) <=
          6)
        return true;
    return false;
  };
  EXPECT_TRUE(holds(200, 10, 20));
  EXPECT_TRUE(holds(5, 6, 250));
  EXPECT_FALSE(makeNeuQuantPalette(pixels.data(), 0, h, 4 * w, palette.data()));
}

TEST(CodecGlue, ContextsOverWorldsDrawIntoTheirPixels) {
  ODGWorld* colour = nullptr;
  ODGWorld* grey = nullptr;
  ODGWorld* deep = nullptr;
  ASSERT_EQ(createODGWorld(&colour, 4, 3, 32), 0);
  ASSERT_EQ(createODGWorld(&grey, 4, 3, 8), 0);
  ASSERT_EQ(createODGWorld(&deep, 4, 3, 16), 0);
  // Without alpha the first byte is skipped, so the checks below look at bytes 1 to 3.
  CGContextRef c = createContextOverODGWorld(colour, false, nullptr, false);
  ASSERT_NE(c, nullptr);
  CGContextSetRGBFillColor(c, 1, 0, 0, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 4, 3));
  CGContextRelease(c);
  EXPECT_EQ(colour->pixels[1], 255);
  EXPECT_EQ(colour->pixels[2], 0);
  EXPECT_EQ(colour->pixels[3], 0);
  c = createContextOverODGWorld(grey, false, nullptr, false);
  ASSERT_NE(c, nullptr);
  CGContextSetRGBFillColor(c, 1, 1, 1, 1);
  CGContextFillRect(c, CGRectMake(0, 0, 4, 3));
  // The image outlives the context it came from and gives releaseCGImageAndClear a real reference
  // to drop.
  CGImageRef image = CGBitmapContextCreateImage(c);
  CGContextRelease(c);
  // Third pixel of the second row, found through rowBytes because rows may be padded.
  EXPECT_EQ(grey->pixels[grey->rowBytes + 2], 255);
  EXPECT_EQ(createContextOverODGWorld(deep, false, nullptr, false), nullptr);
  ASSERT_NE(image, nullptr);
  releaseCGImageAndClear(&image);
  EXPECT_EQ(image, nullptr);
  CGColorRef red = createGenericRGBColor(1, 0, 0);
  EXPECT_NE(red, nullptr);
  CGColorRelease(red);
  // The worlds go last, after the contexts that drew into their pixels.
  disposeODGWorld(&colour);
  disposeODGWorld(&grey);
  disposeODGWorld(&deep);
}

}  // namespace
}  // namespace od
