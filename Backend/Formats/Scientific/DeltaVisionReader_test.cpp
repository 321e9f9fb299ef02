/*
 * Builds small DeltaVision stacks in memory and checks what the reader makes of them. Stack turns
 * a few header fields and a sample formula into file bytes, a CodecHarness hands these to
 * readDeltaVisionImage under a chosen file name, and the pixels are compared with the same
 * formula. The wavelength mapping is also tested on its own, without a file.
 */
#include "Backend/Formats/Scientific/DeltaVisionReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

// A stack laid out as the format describes: header fields, then the sections.
struct Stack {
  // nz counts the sections of all wavelengths together, and waves should equal wavelengths.size(),
  // as bytes() writes both without comparing them.
  int nx, ny, nz, mode, waves;
  std::vector<int> wavelengths;
  bool little = false;
  int sequence = 0;
  Bytes bytes() const {
    Bytes b(1024, 0);
    auto put32 = [&](int at, UInt32 v) {
      // The width 16 becomes 00 00 00 10 by default and 10 00 00 00 when little is set.
      for (int i = 0; i < 4; ++i) b[std::size_t(at + i)] = UInt8(v >> (8 * (little ? i : 3 - i)));
    };
    auto put16 = [&](int at, int v) {
      b[std::size_t(at)] = UInt8(little ? v : v >> 8), b[std::size_t(at + 1)] = UInt8(little ? v >> 8 : v);
    };
    put32(0, UInt32(nx)), put32(4, UInt32(ny)), put32(8, UInt32(nz)), put32(12, UInt32(mode));
    put16(182, sequence), put16(196, waves);
    for (std::size_t k = 0; k < wavelengths.size(); ++k) put16(198 + 2 * int(k), wavelengths[k]);
    const int bytes = mode == 0 ? 1 : 2;
    // Sections follow the 1024 header bytes without gaps, so section s starts at 1024 + s * nx *
    // ny * bytes.
    for (int s = 0; s < nz; ++s)
      for (int i = 0; i < nx * ny; ++i) {
        const int v = sample(s, i);
        if (bytes == 1) b.push_back(UInt8(v));
        else if (little) b.push_back(UInt8(v)), b.push_back(UInt8(v >> 8));
        else b.push_back(UInt8(v >> 8)), b.push_back(UInt8(v));
      }
    return b;
  }
  // Differs by section as well as by pixel, so a swapped section shows up: pixel 21 of a byte
  // stack is 63 in section 0 and 113 in section 1.
  int sample(int s, int i) const { return mode == 0 ? (i * 3 + s * 50) % 256 : 100 + i * 37 + s * 1000; }
};

TEST(DeltaVisionReaderTest, WavelengthsChooseTheChannels) {
  // 617 is red and 528 green though each is the longer of its pair, so rank alone does not decide
  // the channel.
  struct Case {
    SInt32 w[2];
    SInt32 ch[2];
  } cases[] = {{{528, 617}, {2, 1}}, {{457, 528}, {3, 2}}, {{457, 617}, {3, 1}}};
  for (const Case& c : cases) {
    SInt32 ch[2];
    deltaVisionChannels(c.w, 2, ch);
    EXPECT_EQ(ch[0], c.ch[0]) << c.w[0] << "/" << c.w[1];
    EXPECT_EQ(ch[1], c.ch[1]) << c.w[0] << "/" << c.w[1];
  }
  // Out of order on purpose: the results must stay in the order of the input.
  const SInt32 three[3] = {528, 457, 617};
  SInt32 ch[3];
  deltaVisionChannels(three, 3, ch);
  EXPECT_EQ(ch[0], 2);
  EXPECT_EQ(ch[1], 3);
  EXPECT_EQ(ch[2], 1);
}

// One wavelength of unsigned 16-bit samples: the range over 0..65535, bottom row first;
// little-endian only under .dv; two wavelengths of bytes fill their channels; a stack of
// 30 sections and 3 wavelengths has 10 planes.
TEST(DeltaVisionReaderTest, SamplesPlanesAndByteOrder) {
  const Stack grey{16, 8, 1, 6, 1, {520}, true};
  test::CodecHarness h;
  ASSERT_TRUE(readDeltaVisionImage(h.args(grey.bytes(), "cells.dv")));
  EXPECT_EQ(h.verfahren(), "DeltaVision");
  CGContextRef c = getCurrentImageContext(h.document.get());
  ASSERT_EQ(CGBitmapContextGetBitsPerPixel(c), 16u);
  // Samples rise with i, so the first and last are the extremes, 100 and 4799. Sample 5 is 285 and
  // must become 185 * 65535 / 4699, rounded to 2580.
  const double lo = grey.sample(0, 0), hi = grey.sample(0, 16 * 8 - 1);
  for (int i : {0, 5, 77, 127}) {
    const int x = i % 16, y = 7 - i / 16;  // the file's first row is the bottom row
    const auto* row = reinterpret_cast<const UInt16*>(static_cast<const UInt8*>(CGBitmapContextGetData(c)) +
                                                      std::size_t(y) * CGBitmapContextGetBytesPerRow(c));
    EXPECT_EQ(row[x], UInt16(std::lround((grey.sample(0, i) - lo) * 65535 / (hi - lo)))) << i;
  }
  test::CodecHarness named;
  EXPECT_FALSE(readDeltaVisionImage(named.args(grey.bytes(), "cells.r3d")));

  const Stack pair{16, 8, 2, 0, 2, {617, 528}};
  test::CodecHarness colour;
  ASSERT_TRUE(readDeltaVisionImage(colour.args(pair.bytes(), "cells.r3d")));
  const Bytes rgba = colour.rgba();
  // Pixel 21 is x 5 in the file's second row, which is y 6 from the top, so its RGBA starts at
  // byte 404.
  const int i = 21, x = i % 16, y = 7 - i / 16, at = 4 * (y * 16 + x);
  EXPECT_EQ(rgba[std::size_t(at)], pair.sample(0, i));      // 617 nm: red
  EXPECT_EQ(rgba[std::size_t(at + 1)], pair.sample(1, i));  // 528 nm: green
  EXPECT_EQ(rgba[std::size_t(at + 2)], 0);

  const Stack deep{4, 4, 30, 0, 3, {457, 528, 617}};
  test::CodecHarness planes;
  ASSERT_TRUE(readDeltaVisionImage(planes.args(deep.bytes(), "cells.r3d")));
  EXPECT_EQ(planes.rec()->Seiten, 10);
  // A stack claiming more sections than the data holds is declined.
  Bytes cut = deep.bytes();
  // One byte short of 1504 is enough to be declined.
  cut.pop_back();
  test::CodecHarness shortFile;
  EXPECT_FALSE(readDeltaVisionImage(shortFile.args(cut, "cells.r3d")));
}

}  // namespace
}  // namespace od
