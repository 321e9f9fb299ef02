/*
 * Writes generated pictures to RSB files and reads them back, and feeds the reader headers built
 * by hand. readBytes wraps the reader and gathers all it reports in a Read, whose context outlives
 * the call. Tests that write files use a fresh temporary directory that the fixture removes
 * afterwards.
 */
#include "Backend/Utils/RawSampleFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace od {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, so the size checks fail for it too.
std::vector<std::uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Red is x, green 2y and blue x ^ y, so swapped channels or shifted rows show up. Sides up to 256
// by 128 keep these from wrapping. Alpha is 255, so any colour is valid when premultiplied. Byte 0
// is taken as alpha, so alpha must name a layout with alpha or the unused byte first.
CGPtr<CGContext> makePicture(std::size_t w, std::size_t h, CGImageAlphaInfo alpha) {
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, w, h, 8, 0, rgb.get(), alpha));
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* q = p + y * CGBitmapContextGetBytesPerRow(c.get()) + x * 4;
      q[0] = 255, q[1] = std::uint8_t(x), q[2] = std::uint8_t(y * 2), q[3] = std::uint8_t(x ^ y);
    }
  return c;
}

struct Read {
  CGPtr<CGContext> ctx;
  bool alpha = false;
  SInt32 w = 0, h = 0, bpp = 0;
  bool ok = false;
};
Read readBytes(const std::vector<std::uint8_t>& b) {
  Read r;
  // The sink takes its own reference, because the reader's hold on the context ends when it
  // returns.
  r.ok = readRawSampleImage([&](CGContextRef c, bool a) { r.ctx = CGPtr<CGContext>::retained(c), r.alpha = a; },
                            "RSB", b.data(), b.size(), &r.w, &r.h, &r.bpp);
  return r;
}

class RawSampleFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/od_rsb_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST_F(RawSampleFilesTest, KindsWriteTheirSizeAndReadBack) {
  struct Case {
    int kind;
    std::size_t bytesPerPixel;
    int sampleMask[4];  // bits of alpha, red, green, blue kept
  } cases[] = {{0, 3, {0x00, 0xFF, 0xFF, 0xFF}}, {2, 2, {0x00, 0xF8, 0xFC, 0xF8}}};
  CGPtr<CGContext> pic = makePicture(200, 100, kCGImageAlphaPremultipliedFirst);
  const auto* src = static_cast<const std::uint8_t*>(CGBitmapContextGetData(pic.get()));
  for (const Case& c : cases) {
    const std::string path = dir_ + "/k" + std::to_string(c.kind) + ".rsb";
    ASSERT_EQ(writeRawSampleFile(path, pic.get(), c.kind), 1);
    const std::vector<std::uint8_t> bytes = readAll(path);
    EXPECT_EQ(bytes.size(), 19 + 16 + 200 * 100 * c.bytesPerPixel + 65) << c.kind;
    Read r = readBytes(bytes);
    ASSERT_TRUE(r.ok) << c.kind;
    EXPECT_EQ(r.w, 200);
    EXPECT_EQ(r.h, 100);
    EXPECT_EQ(r.bpp, 32);
    EXPECT_FALSE(r.alpha);
    const auto* got = static_cast<const std::uint8_t*>(CGBitmapContextGetData(r.ctx.get()));
    int bad = 0;
    // Walks both contexts as one run of bytes, which needs rows of the same length in both.
    for (std::size_t i = 0; i < 200 * 100 * 4; ++i)
      bad += (got[i] & c.sampleMask[i % 4]) != (src[i] & c.sampleMask[i % 4]);
    EXPECT_EQ(bad, 0) << c.kind;
  }
  EXPECT_EQ(readAll(dir_ + "/k0.rsb").size(), 60100u);
  // Kind 1 is written alpha, red, green, blue; the reader takes a big-endian 8-8-8-8 pixel
  // as red, green, blue, alpha, so the bytes come back in that order.
  ASSERT_EQ(writeRawSampleFile(dir_ + "/k1.rsb", pic.get(), 1), 1);
  Read r = readBytes(readAll(dir_ + "/k1.rsb"));
  ASSERT_TRUE(r.ok && r.alpha);
  const auto* got = static_cast<const std::uint8_t*>(CGBitmapContextGetData(r.ctx.get()));
  // Pixel (5, 7) is FF 05 0E 02 in the picture and in the file. The reader moves the last byte to
  // the front, so 02 FF 05 0E comes back.
  const std::size_t i = (7 * 200 + 5) * 4;
  EXPECT_EQ((std::vector<int>{got[i], got[i + 1], got[i + 2], got[i + 3]}),
            (std::vector<int>{src[i + 3], src[i], src[i + 1], src[i + 2]}));
}

TEST_F(RawSampleFilesTest, HostileHeadersFailCleanly) {
  auto header = [](std::uint32_t version, std::uint32_t w, std::uint32_t h, std::vector<std::uint32_t> block,
                   bool bigEndian) {
    std::vector<std::uint8_t> b;
    auto le = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i))); };
    auto be = [&](std::uint32_t v) { for (int i = 3; i >= 0; --i) b.push_back(std::uint8_t(v >> (8 * i))); };
    le(version), le(w), le(h);
    // The padding follows the same low 16 bits the reader tests, so 0x10009 gets its 7 bytes as
    // well.
    if ((version & 0xFFFF) == 9) b.insert(b.end(), 7, 0);
    for (std::uint32_t v : block) bigEndian ? be(v) : le(v);
    return b;
  };
  // The accepted header is 35 bytes with no pixels, so every row starts at or past the end and the
  // picture stays zero. The big-endian 0, 9, 8, 8 is first read as 0 and 0x09000000, then read
  // again and refused for red 9. The 11-byte input ends one byte short of the height.
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool ok;
  } cases[] = {
      {header(9, 99, 100, {8, 8, 8, 0}, false), false},
      {header(9, 4096, 100, {8, 8, 8, 0}, false), true},   // pixels all past the end: still a picture
      {header(9, 4097, 100, {8, 8, 8, 0}, false), false},
      {header(9, 100, 0xFFFFFFFF, {8, 8, 8, 0}, false), false},
      {header(9, 100, 100, {0, 9, 8, 8}, true), false},     // a width above 8
      {header(1, 100, 100, {8, 8, 8, 200}, false), false},  // alpha above 8
      {header(0x10009, 100, 100, {8, 8, 8}, false), false}, // block cut short
      {std::vector<std::uint8_t>(11, 0), false},
      {{}, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(readBytes(cases[i].bytes).ok, cases[i].ok) << i;
  // These bytes are the ones accepted above, so only the format name can cause the refusal.
  EXPECT_FALSE(readRawSampleImage(nullptr, "TGA", cases[1].bytes.data(), cases[1].bytes.size(), nullptr, nullptr,
                                  nullptr));
}

TEST_F(RawSampleFilesTest, VersionNineLittleEndianBlockPutsPixelsAt35) {
  std::vector<std::uint8_t> b(35 + 100 * 100 * 3, 0);
  // Single bytes are enough because the numbers are little-endian and below 256. The channel block
  // starts at 12 + 7 = 19, and its 16 bytes end where the pixels begin.
  b[0] = 9, b[4] = 100, b[8] = 100;
  b[19] = 8, b[23] = 8, b[27] = 8;  // red, green, blue 8, alpha 0 as LE32
  b[35] = 10, b[36] = 20, b[37] = 30;
  Read r = readBytes(b);
  ASSERT_TRUE(r.ok);
  EXPECT_FALSE(r.alpha);
  const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(r.ctx.get()));
  EXPECT_EQ(p[1], 10);
  EXPECT_EQ(p[2], 20);
  EXPECT_EQ(p[3], 30);
}

TEST_F(RawSampleFilesTest, OnlyThirtyTwoBitContextsAreWritten) {
  CGPtr<CGColorSpace> grey(CGColorSpaceCreateDeviceGray());
  CGPtr<CGContext> g(CGBitmapContextCreate(nullptr, 100, 100, 8, 0, grey.get(), kCGImageAlphaNone));
  // A grey context has 8 bits per pixel and is turned away before the file is opened, so no file
  // may appear.
  EXPECT_EQ(writeRawSampleFile(dir_ + "/g.rsb", g.get(), 0), 0);
  EXPECT_FALSE(fs::exists(dir_ + "/g.rsb"));
  // An unknown kind: the 19-byte header and the trailer.
  CGPtr<CGContext> pic = makePicture(100, 100, kCGImageAlphaNoneSkipFirst);
  ASSERT_EQ(writeRawSampleFile(dir_ + "/k7.rsb", pic.get(), 7), 1);
  EXPECT_EQ(readAll(dir_ + "/k7.rsb").size(), 19u + 65u);
}

}  // namespace
}  // namespace od
