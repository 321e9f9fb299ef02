#include "Backend/Formats/Scientific/GatanSMVDM3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/RawSampleFiles.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

// An SMV file: the header text padded to its HEADER_BYTES, then the samples.
Bytes smvFile(const std::string& header, SInt64 headerBytes, const Bytes& samples, SInt64 length = 102400) {
  Bytes b(header.begin(), header.end());
  b.resize(std::size_t(headerBytes), ' ');
  b.insert(b.end(), samples.begin(), samples.end());
  if (SInt64(b.size()) < length) b.resize(std::size_t(length), 0);
  return b;
}

struct GatanRead {
  test::CodecHarness h;
  bool read(const Bytes& bytes, const std::string& name) { return readSMVDM3Image(h.args(bytes, name)); }
  // 16-bit grey values (8-bit ones as they are), rows from the top.
  std::vector<int> values() {
    std::vector<int> out;
    CGContextRef c = getCurrentImageContext(h.document.get());
    if (!c) return out;
    const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(c));
    const std::size_t bpp = CGBitmapContextGetBitsPerPixel(c);
    for (std::size_t y = 0; y < CGBitmapContextGetHeight(c); ++y)
      for (std::size_t x = 0; x < CGBitmapContextGetWidth(c); ++x) {
        const UInt8* p = base + y * CGBitmapContextGetBytesPerRow(c) + x * bpp / 8;
        out.push_back(bpp == 16 ? p[0] | p[1] << 8 : p[0]);
      }
    return out;
  }
};

TEST(GatanSMVDM3Test, SMVHeadersAndSamples) {
  // Big-endian 16-bit samples (any byte order but little_endian), auto-levelled: the
  // darker half becomes black, the lighter half white.
  Bytes samples;
  for (int i = 0; i < 40 * 25; ++i) samples.insert(samples.end(), {UInt8(i < 500 ? 0x10 : 0xF0), 0x00});
  samples[2 * 600] = 0x80;
  GatanRead big;
  ASSERT_TRUE(big.read(smvFile("{\nHEADER_BYTES=512;\nSIZE1 = 40 ;\nSIZE2=25;\nBYTE_ORDER=big_endian;\n"
                               "TYPE=unsigned_short;\n}",
                               512, samples),
                       "a.smv"));
  EXPECT_EQ(big.h.verfahren(), "SMV");
  EXPECT_EQ(big.h.rec()->Format, FOUR_CHAR_CODE(".SMV"));
  EXPECT_EQ(big.h.rec()->Breite, 40);
  EXPECT_EQ(big.h.rec()->BitsProPixel, 16);
  const std::vector<int> v = big.values();
  ASSERT_EQ(v.size(), 1000u);
  EXPECT_EQ(v[0], 0);
  EXPECT_GE(v[999], 65000);  // the levels work in steps of 257
  EXPECT_GT(v[600], 30000);
  EXPECT_LT(v[600], 36000);

  // XSIZE1 before SIZE1 is found first; 8-bit samples; the file ends before the picture:
  // the rest is 0.
  EXPECT_EQ(findSMVHeaderValue(reinterpret_cast<const UInt8*>("XSIZE1=5\nSIZE1=9\n"), 17, "SIZE1"), "5");
  EXPECT_EQ(findSMVHeaderValue(reinterpret_cast<const UInt8*>("SIZE1 = 7;"), 10, "SIZE1"), "7");
  EXPECT_EQ(findSMVHeaderValue(reinterpret_cast<const UInt8*>("SIZE"), 4, "SIZE1"), "");
  GatanRead small;
  Bytes cut = smvFile("HEADER_BYTES=102398;XSIZE1=2;SIZE1=9;SIZE2=2;BYTE_ORDER=little_endian;TYPE=char;", 102398,
                      {7, 9}, 0);
  ASSERT_TRUE(small.read(cut, "b.SMV"));
  EXPECT_EQ(small.h.rec()->Breite, 2);
  EXPECT_EQ(small.h.rec()->BitsProPixel, 8);

  // Refusals: short files, a missing key, other names (then DM3 and RSB refuse too).
  const std::string header = "HEADER_BYTES=512;SIZE1=2;SIZE2=2;BYTE_ORDER=little_endian;TYPE=unsigned_short;";
  GatanRead shortFile, missing, otherName;
  EXPECT_FALSE(shortFile.read(smvFile(header, 512, {}, 102399), "a.smv"));
  EXPECT_FALSE(missing.read(smvFile("HEADER_BYTES=512;SIZE1=2;SIZE2=2;TYPE=char;", 512, {}), "a.smv"));
  EXPECT_FALSE(otherName.read(smvFile(header, 512, {}), "a.img"));
  // A size beyond what the data can buy is refused, not made.
  GatanRead huge;
  EXPECT_FALSE(huge.read(smvFile("HEADER_BYTES=512;SIZE1=900000;SIZE2=900000;BYTE_ORDER=x;TYPE=char;", 512, {}),
                         "a.smv"));
}

// A DM3 file of the layout: version 3, tree length, byte-order word, then tags.
struct DM3 {
  Bytes b = Bytes(12, 0);
  bool little = false;
  DM3(UInt32 order) {
    put32be(0, 3), put32be(4, 1000), put32be(8, order);
    little = order == 1;
  }
  void put32be(std::size_t at, UInt32 v) {
    b[at] = UInt8(v >> 24), b[at + 1] = UInt8(v >> 16), b[at + 2] = UInt8(v >> 8), b[at + 3] = UInt8(v);
  }
  void word(UInt32 v, bool data) {
    const bool le = data && little;
    for (int i = 0; i < 4; ++i) b.push_back(UInt8(v >> (le ? 8 * i : 24 - 8 * i)));
  }
  void text(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
  void dimensions(UInt32 width, UInt32 height) {
    b.insert(b.end(), {0x14, 0x00, 0x0A});
    text("Dimensions");
    b.insert(b.end(), {0, 0});
    word(2, false);
    b.insert(b.end(), 15, 0);
    word(width, true);
    b.insert(b.end(), 15, 0);
    word(height, true);
  }
  void depth(UInt32 bytes) {
    b.insert(b.end(), {0x15, 0x00, 0x0A});
    text("PixelDepth%%%%");
    word(0, false), word(0, false), word(bytes, true);
    b.insert(b.end(), {0x15, 0x00, 0x08});
    text("DataType%%%%");
    word(0, false), word(0, false), word(1, true);
  }
  void data(UInt32 typeWords, const std::vector<SInt16>& samples) {
    b.insert(b.end(), {0x15, 0x00, 0x04});
    text("Data%%%%");
    word(typeWords, false), word(0, false), word(0, false), word(0, false);
    for (SInt16 s : samples) {
      const auto u = UInt16(s);
      if (little) b.insert(b.end(), {UInt8(u), UInt8(u >> 8)});
      else b.insert(b.end(), {UInt8(u >> 8), UInt8(u)});
    }
  }
  Bytes file() {
    Bytes f = b;
    f.resize(std::max<std::size_t>(f.size() + 2, 102400), 0);
    return f;
  }
};

TEST(GatanSMVDM3Test, DM3TagsAndStretch) {
  // Big-endian, two Data tags and two Dimensions groups: the last of each; 100..200 map
  // to black..white.
  DM3 d(0);
  d.dimensions(9, 9);
  d.data(3, {1, 2, 3});
  d.depth(2);
  d.dimensions(3, 1);
  d.data(3, {100, 150, 200});
  GatanRead r;
  ASSERT_TRUE(r.read(d.file(), "a.dm3"));
  EXPECT_EQ(r.h.verfahren(), "DM3");
  EXPECT_EQ(r.h.rec()->Format, FOUR_CHAR_CODE(".DM3"));
  EXPECT_EQ(r.values(), (std::vector<int>{0, 32768, 65535}));

  // Little-endian samples; one value throughout shows mid-grey.
  DM3 l(1);
  l.depth(2);
  l.dimensions(2, 1);
  l.data(3, {-5, -5});
  GatanRead flat;
  ASSERT_TRUE(flat.read(l.file(), "b.DM3"));
  EXPECT_EQ(flat.values(), (std::vector<int>{32768, 32768}));

  // Byte-order word 2: not DM3; the entry then tries RSB, which refuses the name.
  DM3 other(2);
  other.depth(2);
  other.dimensions(2, 1);
  other.data(3, {1, 2});
  GatanRead refused;
  EXPECT_FALSE(refused.read(other.file(), "a.dm3"));
  // A missing tag, a count other than 2, a tag at the very end.
  DM3 noDepth(0);
  noDepth.dimensions(2, 1);
  noDepth.data(3, {1, 2});
  GatanRead missing;
  EXPECT_FALSE(missing.read(noDepth.file(), "a.dm3"));
  Bytes tail = d.b;
  tail.resize(102400, 0);
  const std::string last = "\x14\x00\x0A" "Dimensions";
  tail.insert(tail.end(), last.begin(), last.end());
  SInt64 at = 0;
  EXPECT_TRUE(findDM3Tag(tail.data(), SInt64(tail.size()), &at, std::string_view(last.data(), last.size())));
  EXPECT_LT(at, SInt64(tail.size()) - 1);  // the final occurrence ends at the last byte: not taken
}

TEST(GatanSMVDM3Test, RSBFilesWeWriteReadBack) {
  test::ScratchFolder folder;
  Bytes rgb;
  for (int i = 0; i < 120 * 100; ++i) rgb.insert(rgb.end(), {UInt8(i), UInt8(i * 3), UInt8(i * 7)});
  CGPtr<CGContext> image(test::xrgbImage(120, 100, rgb));
  ASSERT_EQ(writeRawSampleFile(folder.file("a.rsb"), image.get(), 0), 1);
  GatanRead r;
  ASSERT_TRUE(r.read(test::readFileBytes(folder.file("a.rsb")), "a.rsb"));
  EXPECT_EQ(r.h.verfahren(), "RSB");
  EXPECT_EQ(r.h.rec()->Format, FOUR_CHAR_CODE(".RSB"));
  EXPECT_EQ(r.h.rec()->BitsProPixel, 32);
  EXPECT_EQ(test::rgbOf(r.h.rgba()), rgb);
}

// The program opens DM3 files as a user does.
TEST(GatanSMVDM3Test, TheProgramConvertsFromDM3) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  test::ScratchFolder folder;
  DM3 d(1);
  d.depth(2);
  d.dimensions(3, 1);
  d.data(3, {100, 150, 200});
  test::writeFileBytes(folder.file("a.dm3"), d.file());
  const std::string log = folder.file("ordalith.log");
  ASSERT_TRUE(test::convertWithProgram(folder.file("a.dm3"), folder.file("out.png"), "PNG", log))
      << test::captureCommand("cat " + log);
  EXPECT_EQ(test::captureCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                 "print(list(Image.open(sys.argv[1]).getdata()))\" " +
                                 folder.file("out.png")),
            "[0, 32768, 65535]\n");
}

}  // namespace
}  // namespace od
