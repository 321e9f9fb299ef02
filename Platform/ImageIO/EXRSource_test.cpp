#include "Platform/ImageIO/EXRSource.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// The header's compression code and channel names, read from the file's bytes (the
// attribute layout of the format: name, type, size, value).
struct EXRHeader {
  int compression = -1;
  std::string channels;
};
EXRHeader headerOf(const std::vector<std::uint8_t>& file) {
  EXRHeader header;
  const std::string bytes(file.begin(), file.end());
  const std::string compression("compression\0compression\0", 24);
  std::size_t at = bytes.find(compression);
  if (at != std::string::npos && at + 29 <= bytes.size()) header.compression = std::uint8_t(bytes[at + 28]);
  const std::string channels("channels\0chlist\0", 16);
  at = bytes.find(channels);
  if (at == std::string::npos) return header;
  // Each entry: its name and a zero, 16 bytes of type and sampling; an empty name ends
  // the list.
  for (at += 20; at < bytes.size() && bytes[at] != 0;) {
    const std::size_t end = bytes.find('\0', at);
    if (end == std::string::npos) break;
    header.channels += bytes.substr(at, end - at);
    at = end + 17;
  }
  return header;
}

class EXRWriting : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "od_exrwrite_XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

// The 16-bit value of component c of pixel (x, y): a ramp over the whole range.
std::uint16_t sampleAt(std::size_t x, std::size_t y, int c) {
  return std::uint16_t((x * 1021 + y * 4093 + std::size_t(c) * 17389) % 65536);
}

// ImageMagick's own reading of the file (its OpenEXR coder; the values taken as they
// are, without its linear-to-sRGB step) as 16-bit RGBA, little-endian.
std::vector<std::uint16_t> readWithImageMagick(const std::string& exr, const std::string& dir) {
  const std::string raw = dir + "/read.rgba";
  if (!test::runCommand("convert " + test::shellQuoted(exr) + " -set colorspace sRGB -depth 16 -endian LSB rgba:" + test::shellQuoted(raw)))
    return {};
  const std::vector<std::uint8_t> bytes = test::readFileBytes(raw);
  std::vector<std::uint16_t> values(bytes.size() / 2);
  std::memcpy(values.data(), bytes.data(), values.size() * 2);
  return values;
}

// Both layouts the program's 16-bit pictures come in: RGB with an unused fourth word
// (written as RGB) and alpha first in big-endian words (written as RGBA); another reader
// finds the same linear values within half-float precision, the alpha kept.
TEST_F(EXRWriting, SixteenBitPicturesReadBackAsTheirLinearValues) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "imagemagick with its OpenEXR coder (libmagickcore-6.q16-6-extra)");
  struct Case {
    CGBitmapInfo info;
    bool alpha;
    const char* channels;
  };
  const Case cases[] = {
      {kCGImageAlphaNoneSkipLast | kCGBitmapByteOrder16Little, false, "BGR"},
      {kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder16Big, true, "ABGR"},
  };
  const std::size_t w = 67, h = 45;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(nullptr, w, h, 16, 0, space, c.info);
    CGColorSpaceRelease(space);
    ASSERT_TRUE(context);
    auto* data = static_cast<std::uint8_t*>(CGBitmapContextGetData(context));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
    const bool big = (c.info & kCGBitmapByteOrderMask) == kCGBitmapByteOrder16Big;
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x)
        for (int k = 0; k < 4; ++k) {
          // Memory order: R G B fourth, or alpha first.
          const int component = c.alpha ? (k + 3) % 4 : k;
          const std::uint16_t v = sampleAt(x, y, component);
          std::uint8_t* p = data + y * rowBytes + x * 8 + std::size_t(k) * 2;
          p[big ? 0 : 1] = std::uint8_t(v >> 8);
          p[big ? 1 : 0] = std::uint8_t(v);
        }
    const std::string path = dir_ + "/ramp.exr";
    ASSERT_EQ(writeEXRFile(path, context), 0);
    CGContextRelease(context);

    // ZIP compression (code 3), the channels in the format's order.
    const EXRHeader header = headerOf(test::readFileBytes(path));
    EXPECT_EQ(header.compression, 3);
    EXPECT_EQ(header.channels, c.channels);
    const std::vector<std::uint16_t> read = readWithImageMagick(path, dir_);
    ASSERT_EQ(read.size(), w * h * 4);
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x)
        for (int k = 0; k < 4; ++k) {
          const int expected = k == 3 && !c.alpha ? 65535 : sampleAt(x, y, k);
          // Half floats hold 11 significant bits: within 1/2048 of the value, and a
          // rounding of the 16-bit reading.
          const int allowed = int(expected / 2048) + 2;
          const int off = std::abs(int(read[(y * w + x) * 4 + std::size_t(k)]) - expected);
          ASSERT_LE(off, allowed) << "pixel " << x << "," << y << " component " << k;
        }
  }
}

// A picture that cannot be written leaves an existing file as it was, and no temporary
// beside it.
TEST_F(EXRWriting, AFailedWriteLeavesTheExistingFile) {
  const std::string path = dir_ + "/kept.exr";
  ASSERT_TRUE(test::writeFileBytes(path, {'o', 'l', 'd'}));
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef eightBit = CGBitmapContextCreate(nullptr, 4, 4, 8, 0, space, kCGImageAlphaNoneSkipLast);
  CGContextRef deep = CGBitmapContextCreate(nullptr, 4, 4, 16, 0, space,
                                            kCGImageAlphaNoneSkipLast | kCGBitmapByteOrder16Little);
  CGColorSpaceRelease(space);
  EXPECT_EQ(writeEXRFile(path, eightBit), -50);
  EXPECT_EQ(writeEXRFile(path, nullptr), -50);
  // A folder that does not exist takes no temporary: an error, and nothing made.
  EXPECT_NE(writeEXRFile(dir_ + "/missing/new.exr", deep), 0);
  CGContextRelease(eightBit);
  CGContextRelease(deep);
  EXPECT_EQ(test::readFileBytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace od
