#include "Backend/Formats/Scientific/P422Reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

// A P422 frame laid out by numpy from the format's description (random YCbCr fields)
// and numpy's weave and conversion of the same samples.
constexpr const char* kP422Script = R"PY(
import os, sys
import numpy as np
out = sys.argv[1]
rng = np.random.default_rng(9)
w, h = 12, 5
fields = rng.integers(0, 256, (2 * h, w * 2)).astype(np.uint8)
head = b'P422' + w.to_bytes(4, 'big') + h.to_bytes(4, 'big') + bytes(40)
open(os.path.join(out, 'frame.p422'), 'wb').write(head + fields.tobytes())
def rnd(v): return np.sign(v) * np.floor(np.abs(v) + 0.5)
g = fields.reshape(2 * h, w // 2, 4).astype(np.float64)
y = np.stack([g[:, :, 0], g[:, :, 2]], axis=2).reshape(2 * h, w)
cr = np.repeat(g[:, :, 1] - 128, 2, axis=1); cb = np.repeat(g[:, :, 3] - 128, 2, axis=1)
r = y + rnd(1.402 * cr); b = y + rnd(1.772 * cb); gr = rnd((y - 0.299 * r - 0.114 * b) / 0.587)
rgb = np.clip(np.stack([r, gr, b], axis=2), 0, 255).astype(np.uint8)
img = np.zeros((2 * h, w, 3), np.uint8)
img[1::2] = rgb[:h]; img[0::2] = rgb[h:]
open(os.path.join(out, 'frame.ref'), 'wb').write(img.tobytes())
)PY";

TEST(P422ReaderTest, FieldsWeaveAndConvertAsNumpyDoes) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy"), "python3-numpy");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kP422Script, folder.path()));
  test::CodecHarness h;
  ASSERT_TRUE(readP422Image(h.args(test::readFileBytes(folder.file("frame.p422")), "frame.tbc")));
  EXPECT_EQ(h.rec()->Breite, 12);
  EXPECT_EQ(h.rec()->Hoehe, 10);
  EXPECT_EQ(h.verfahren(), "TBCPlus");
  EXPECT_EQ(test::rgbOf(h.rgba()), test::readFileBytes(folder.file("frame.ref")));
}

// Y 235 with Cr 240 is red 255 (clamped from 392), green 155, blue 235; grey chroma
// keeps the luma; the acceptance counts 8 header bytes, and a short last row stays
// black without a read past the data.
TEST(P422ReaderTest, ConversionAndAcceptance) {
  UInt8 rgb[3];
  p422PixelToRGB(235, 112, 0, rgb);
  EXPECT_EQ(Bytes(rgb, rgb + 3), (Bytes{255, 155, 235}));
  p422PixelToRGB(77, 0, 0, rgb);
  EXPECT_EQ(Bytes(rgb, rgb + 3), (Bytes{77, 77, 77}));
  Bytes file{'P', '4', '2', '2', 0, 0, 0, 2, 0, 0, 0, 1};
  file.resize(4 * 2 * 1 + 9, 128);  // accepted, though the samples start at 52
  test::CodecHarness accepted;
  EXPECT_TRUE(readP422Image(accepted.args(file, "x.tbc")));
  file.pop_back();
  test::CodecHarness refused;
  EXPECT_FALSE(readP422Image(refused.args(file, "x.tbc")));
  Bytes huge{'P', '4', '2', '2', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  test::CodecHarness big;
  EXPECT_FALSE(readP422Image(big.args(huge, "x.tbc")));
}

}  // namespace
}  // namespace od
