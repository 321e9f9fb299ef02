/*
 * Builds small PNG files in memory, decodes them with ODCreateImageFromPNGData and checks either
 * the decoded bytes or the refusal. A PNGBuilder collects a file in call order: header first, then
 * extra chunks for palette or transparency, then rows, which also closes the file. The first test
 * copies decoded pixels out through pixels and compares them with values worked out by hand. The
 * second spoils or overstates otherwise well-formed files and expects null.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/ImageIO/CGImageSource.h"

namespace od {
namespace {

// A PNG assembled here byte by byte: signature, IHDR, optional PLTE and tRNS, one IDAT
// of the given rows (each with its filter byte), IEND.
struct PNGBuilder {
  std::vector<std::uint8_t> bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  void chunk(const char* type, const std::vector<std::uint8_t>& data) {
    auto be32 = [&](std::uint32_t v) {
      for (int s = 24; s >= 0; s -= 8) bytes.push_back(std::uint8_t(v >> s));
    };
    be32(std::uint32_t(data.size()));
    // Taken after the length is written, because a PNG chunk's CRC covers the type and the data
    // but not the length.
    const std::size_t start = bytes.size();
    bytes.insert(bytes.end(), type, type + 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    be32(std::uint32_t(crc32(0, bytes.data() + start, uInt(bytes.size() - start))));
  }
  void header(std::uint32_t w, std::uint32_t h, int depth, int colorType) {
    chunk("IHDR", {std::uint8_t(w >> 24), std::uint8_t(w >> 16), std::uint8_t(w >> 8), std::uint8_t(w),
                   std::uint8_t(h >> 24), std::uint8_t(h >> 16), std::uint8_t(h >> 8), std::uint8_t(h),
                   std::uint8_t(depth), std::uint8_t(colorType), 0, 0, 0});
  }
  // Appends IEND as well, so it comes last; raw must hold one filter byte before each row's
  // samples.
  void rows(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> z(compressBound(uLong(raw.size())));
    uLongf n = uLongf(z.size());
    compress(z.data(), &n, raw.data(), uLong(raw.size()));
    z.resize(n);
    chunk("IDAT", z);
    chunk("IEND", {});
  }
};

// The returned pointer is into keep and holds until keep is changed or destroyed. The provider
// comes from a Get call, so it is not released here.
const std::uint8_t* pixels(CGImageRef image, std::vector<std::uint8_t>& keep) {
  CGDataProviderRef provider = CGImageGetDataProvider(image);
  const std::uint8_t* p = CGDataProviderGetBytePtr(provider);
  keep.assign(p, p + CGDataProviderGetSize(provider));
  return keep.data();
}

TEST(PNGSource, LayoutsOfTheCoreContexts) {
  {
    // A palette with a half-transparent entry becomes premultiplied ARGB.
    PNGBuilder b;
    b.header(2, 1, 8, 3);
    b.chunk("PLTE", {200, 100, 50, 10, 20, 30});
    b.chunk("tRNS", {128});
    b.rows({0, 0, 1});
    CGPtr<CGImage> image(ODCreateImageFromPNGData(b.bytes.data(), b.bytes.size()));
    ASSERT_TRUE(image);
    EXPECT_EQ(CGImageGetAlphaInfo(image.get()), kCGImageAlphaPremultipliedFirst);
    std::vector<std::uint8_t> keep;
    const std::uint8_t* p = pixels(image.get(), keep);
    // Alpha comes first and scales the colour: 200 * 128 / 255 gives 100, 100 gives 50, 50 gives
    // 25. Entry 1 has no tRNS value and so is opaque.
    EXPECT_EQ(std::vector<std::uint8_t>(p, p + 8), (std::vector<std::uint8_t>{128, 100, 50, 25, 255, 10, 20, 30}));
  }
  {
    // 1-bit grey is widened to 8-bit grey.
    PNGBuilder b;
    b.header(3, 1, 1, 0);
    // The three pixels are the top bits 1, 0, 1; the remaining five bits pad the byte.
    b.rows({0, 0b10100000});
    CGPtr<CGImage> image(ODCreateImageFromPNGData(b.bytes.data(), b.bytes.size()));
    ASSERT_TRUE(image);
    EXPECT_EQ(CGImageGetBitsPerPixel(image.get()), 8u);
    std::vector<std::uint8_t> keep;
    const std::uint8_t* p = pixels(image.get(), keep);
    EXPECT_EQ(std::vector<std::uint8_t>(p, p + 3), (std::vector<std::uint8_t>{255, 0, 255}));
  }
  {
    // 16-bit RGB becomes RGBx 16 with little-endian components.
    PNGBuilder b;
    b.header(1, 1, 16, 2);
    b.rows({0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
    CGPtr<CGImage> image(ODCreateImageFromPNGData(b.bytes.data(), b.bytes.size()));
    ASSERT_TRUE(image);
    EXPECT_EQ(CGImageGetBitsPerPixel(image.get()), 64u);
    std::vector<std::uint8_t> keep;
    const std::uint8_t* p = pixels(image.get(), keep);
    EXPECT_EQ(std::vector<std::uint8_t>(p, p + 6), (std::vector<std::uint8_t>{0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}));
  }
}

TEST(PNGSource, DamagedOrBoastfulDataGivesNoImage) {
  PNGBuilder good;
  good.header(4, 4, 8, 0);
  good.rows(std::vector<std::uint8_t>(4 * 5, 0));
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // IEND takes 12 bytes, so cutting 20 also removes the IDAT CRC and the last 4 bytes of its zlib
  // stream.
  std::vector<std::uint8_t> truncated(good.bytes.begin(), good.bytes.end() - 20);
  std::vector<std::uint8_t> badCrc = good.bytes;
  // Signature 8, length 4, type 4 and 13 data bytes put the IHDR CRC at offsets 29 to 32, so this
  // flips a byte of the CRC.
  badCrc[30] ^= 0xFF;
  PNGBuilder huge;  // claims 60000 x 60000 pixels with a few bytes of data
  huge.header(60000, 60000, 8, 2);
  huge.rows(std::vector<std::uint8_t>(16, 0));
  PNGBuilder wide;
  wide.header(70000, 1, 8, 0);
  // One filter byte and 70000 samples: the row is complete, so the width alone is at issue.
  wide.rows(std::vector<std::uint8_t>(70001, 0));
  const Case cases[] = {{"truncated", truncated}, {"damaged header", badCrc}, {"no PNG", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
                        {"implausible size", huge.bytes}, {"too wide", wide.bytes}};
  for (const Case& c : cases) {
    CGImageRef image = ODCreateImageFromPNGData(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(image, nullptr) << c.what;
    if (image) CGImageRelease(image);
  }
  // The undamaged file must decode, or the refusals above would prove nothing.
  CGPtr<CGImage> ok(ODCreateImageFromPNGData(good.bytes.data(), good.bytes.size()));
  EXPECT_TRUE(ok);
  // A caller's pixel limit: the 16 pixels pass a limit of 16 and fail one of 15.
  CGPtr<CGImage> within(ODCreateImageFromPNGData(good.bytes.data(), good.bytes.size(), 16));
  EXPECT_TRUE(within);
  CGImageRef over = ODCreateImageFromPNGData(good.bytes.data(), good.bytes.size(), 15);
  EXPECT_EQ(over, nullptr);
  if (over) CGImageRelease(over);
}

}  // namespace
}  // namespace od
