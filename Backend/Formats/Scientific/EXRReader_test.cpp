#include "Backend/Formats/Scientific/EXRReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

// ImageMagick writes OpenEXR files of linear light over nine stops (half floats, with
// and without alpha, two compressions) from a PFM; its own reading of each, through the
// sRGB curve at 16 bits, is the reference (.rgb: R, G, B big-endian).
constexpr const char* kEXRScript = R"PY(
import os, sys, subprocess
import numpy as np
out = sys.argv[1]
rng = np.random.default_rng(11)
w, h = 61, 23
v = (2.0 ** rng.uniform(-9, 1, (h, w, 3))).astype('<f4')
v[0, 0] = 0; v[0, 1] = 1; v[0, 2] = 4
pfm = os.path.join(out, 'in.pfm')
with open(pfm, 'wb') as f:
    f.write(b'PF\n%d %d\n-1.0\n' % (w, h)); f.write(v[::-1].tobytes())
for name, args in (('rgb.exr', ['-define', 'exr:color-type=RGB']),
                   ('rgba.exr', ['-alpha', 'set', '-define', 'exr:color-type=RGBA']),
                   ('piz.exr', ['-compress', 'Piz'])):
    path = os.path.join(out, name)
    subprocess.run(['convert', pfm] + args + [path], check=True)
    subprocess.run(['convert', path, '-colorspace', 'sRGB', '-endian', 'MSB', '-depth', '16', 'rgb:' + path + '.rgb'], check=True)
)PY";

struct EXRRead {
  test::CodecHarness h;
  bool read(const Bytes& bytes, const std::string& name = "a.exr") { return readEXRImage(h.args(bytes, name)); }
  // R, G, B of every pixel as 16-bit values.
  std::vector<int> rgb16() {
    std::vector<int> out;
    CGContextRef c = getCurrentImageContext(h.document.get());
    if (!c || CGBitmapContextGetBitsPerPixel(c) != 64) return out;
    const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(c));
    for (std::size_t y = 0; y < CGBitmapContextGetHeight(c); ++y) {
      const auto* row = reinterpret_cast<const UInt16*>(base + y * CGBitmapContextGetBytesPerRow(c));
      for (std::size_t x = 0; x < CGBitmapContextGetWidth(c); ++x)
        for (int k = 0; k < 3; ++k) out.push_back(row[4 * x + std::size_t(k)]);
    }
    return out;
  }
};

std::vector<int> bigEndian16(const Bytes& b) {
  std::vector<int> out;
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) out.push_back(b[i] << 8 | b[i + 1]);
  return out;
}

TEST(EXRReaderTest, HalfFloatsEqualImageMagicksSRGBReading) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy") && test::haveTool("convert"), "python3-numpy and imagemagick");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kEXRScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  for (const char* name : {"rgb.exr", "rgba.exr", "piz.exr"}) {
    SCOPED_TRACE(name);
    EXRRead r;
    ASSERT_TRUE(r.read(test::readFileBytes(folder.file(name)), name));
    EXPECT_EQ(r.h.rec()->Breite, 61);
    EXPECT_EQ(r.h.rec()->Hoehe, 23);
    EXPECT_EQ(r.h.rec()->BitsProPixel, 64);
    EXPECT_EQ(r.h.verfahren(), "OpenEXR");
    EXPECT_TRUE(r.h.rec()->ProfileValid);
    const std::vector<int> ours = r.rgb16(), ref = bigEndian16(test::readFileBytes(folder.file(std::string(name) + ".rgb")));
    ASSERT_EQ(ours.size(), ref.size());
    int most = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) most = std::max(most, std::abs(ours[i] - ref[i]));
    EXPECT_LE(most, 131) << "0.2 % of the range";  // 65535 × 0.002
    EXPECT_EQ((std::vector<int>(ours.begin(), ours.begin() + 9)),
              (std::vector<int>{0, 0, 0, 65535, 65535, 65535, 65535, 65535, 65535}));
  }
  // Files cut short anywhere are declined with their message, never shown half black.
  const Bytes whole = test::readFileBytes(folder.file("piz.exr"));
  for (std::size_t cut = 4; cut < whole.size(); cut += whole.size() / 13) {
    EXRRead r;
    EXPECT_FALSE(r.read(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut)), "cut.exr")) << cut;
    EXPECT_EQ(getCurrentImageContext(r.h.document.get()), nullptr);
  }
}

// An RGBA file keeps its alpha: ImageMagick's picture of a transparent half beside a red
// one, and of a ramp of alpha over one grey. The alpha context holds the inverse (255
// fully transparent); the colours are ImageMagick's reading of the file (its grey).
TEST(EXRReaderTest, AlphaIsKept) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "imagemagick");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runCommand("convert -size 20x20 xc:none -size 20x20 xc:red +append " + folder.file("ht.png") +
                               " && convert " + folder.file("ht.png") + " " + folder.file("ht.exr")));
  ASSERT_TRUE(test::runCommand("convert -size 64x1 xc:gray50 \\( -size 64x1 gradient:black-white \\) "
                               "-alpha off -compose CopyOpacity -composite " + folder.file("ramp.png") +
                               " && convert " + folder.file("ramp.png") + " " + folder.file("ramp.exr")));
  {
    EXRRead r;
    ASSERT_TRUE(r.read(test::readFileBytes(folder.file("ht.exr")), "ht.exr"));
    CGContextRef alpha = getCurrentAlphaContext(r.h.document.get());
    ASSERT_NE(alpha, nullptr);
    ASSERT_EQ(CGBitmapContextGetWidth(alpha), 40u);
    const auto* a = static_cast<const UInt8*>(CGBitmapContextGetData(alpha));
    const std::size_t row = CGBitmapContextGetBytesPerRow(alpha);
    EXPECT_EQ(a[5 * row + 3], 255) << "transparent";
    EXPECT_EQ(a[5 * row + 30], 0) << "opaque";
    const std::vector<int> rgb = r.rgb16();
    const std::size_t red = (5 * 40 + 30) * 3;
    EXPECT_EQ((std::vector<int>(rgb.begin() + std::ptrdiff_t(red), rgb.begin() + std::ptrdiff_t(red) + 3)),
              (std::vector<int>{65535, 0, 0}));
  }
  {
    EXRRead r;
    ASSERT_TRUE(r.read(test::readFileBytes(folder.file("ramp.exr")), "ramp.exr"));
    CGContextRef alpha = getCurrentAlphaContext(r.h.document.get());
    ASSERT_NE(alpha, nullptr);
    const auto* a = static_cast<const UInt8*>(CGBitmapContextGetData(alpha));
    const std::vector<int> rgb = r.rgb16();
    for (std::size_t x = 8; x < 64; x += 8) {
      SCOPED_TRACE(x);
      EXPECT_NEAR(255 - a[x], x * 255.0 / 63, 1.5);
      EXPECT_EQ(rgb[3 * x], rgb[3 * 63]) << "the one grey, whatever its alpha";
    }
  }
  // A tiled mip-mapped copy (by OpenEXR's own tool) reads as its first level: the same
  // picture and alpha.
  if (test::haveTool("exrmaketiled")) {
    EXRRead flat;
    ASSERT_TRUE(flat.read(test::readFileBytes(folder.file("ht.exr")), "ht.exr"));
    for (const char* levels : {"-m"}) {
      SCOPED_TRACE(levels);
      ASSERT_TRUE(test::runCommand(std::string("exrmaketiled ") + levels + " -t 16 16 " + folder.file("ht.exr") + " " +
                                   folder.file("tiled.exr") + " > /dev/null"));
      EXRRead r;
      ASSERT_TRUE(r.read(test::readFileBytes(folder.file("tiled.exr")), "tiled.exr"));
      EXPECT_EQ(r.rgb16(), flat.rgb16());
      ASSERT_NE(getCurrentAlphaContext(r.h.document.get()), nullptr);
    }
  }
  // A rip-mapped copy is refused by name: OpenEXR's own check fails on it, sound as it is.
  if (test::haveTool("exrmaketiled")) {
    ASSERT_TRUE(test::runCommand("exrmaketiled -r -t 16 16 " + folder.file("ht.exr") + " " + folder.file("rip.exr") +
                                 " > /dev/null"));
    EXRRead r;
    EXPECT_FALSE(r.read(test::readFileBytes(folder.file("rip.exr")), "rip.exr"));
    EXPECT_NE(r.h.context->messageStr.find("holds rip-mapped tiles, which Ordalith does not read"), std::string::npos)
        << r.h.context->messageStr;
  }
  // A file without alpha, or with an opaque one, has no alpha context.
  ASSERT_TRUE(test::runCommand("convert -size 8x8 xc:red -alpha set " + folder.file("opaque.exr")));
  EXRRead r;
  ASSERT_TRUE(r.read(test::readFileBytes(folder.file("opaque.exr")), "opaque.exr"));
  EXPECT_EQ(getCurrentAlphaContext(r.h.document.get()), nullptr);
}

// The program converts an OpenEXR file as a user does: the document is tagged with
// what the reader made of the linear light (sRGB), so the PNG holds the sRGB formula's
// values of ImageMagick's ramp, within 2 levels of 255. Tagged with the uncalibrated
// profile (Adobe RGB), a linear half became 220 instead of 188.
TEST(EXRReaderTest, TheProgramConvertsFromOpenEXR) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy") && test::haveTool("convert"), "python3-numpy and imagemagick");
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  test::ScratchFolder folder;
  // A ramp of linear light 0 ... 1 in red, half of it in green, a quarter in blue.
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys, subprocess\nimport numpy as np\n"
                              "w, h = 256, 5\n"
                              "v = np.tile(np.linspace(0, 1, w, dtype='<f4'), (h, 1))\n"
                              "rgb = np.stack([v, v * 0.5, v * 0.25], -1).astype('<f4')\n"
                              "rgb[0, 0] = (1, 0, 0)\n"  // the marked corner
                              "with open(sys.argv[1] + '/ramp.pfm', 'wb') as f:\n"
                              "    f.write(b'PF\\n%d %d\\n-1.0\\n' % (w, h)); f.write(rgb[::-1].tobytes())\n"
                              "subprocess.run(['convert', sys.argv[1] + '/ramp.pfm', '-compress', 'Piz', "
                              "sys.argv[1] + '/ramp.exr'], check=True)\n",
                              folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  const std::string log = folder.file("ordalith.log");
  ASSERT_TRUE(test::convertWithProgram(folder.file("ramp.exr"), folder.file("out.png"), "PNG", log))
      << test::captureCommand("cat " + log);
  ASSERT_TRUE(test::runCommand("convert " + folder.file("out.png") + " -endian MSB -depth 16 rgb:" +
                               folder.file("out.rgb")));
  const std::vector<int> ours = bigEndian16(test::readFileBytes(folder.file("out.rgb")));
  ASSERT_EQ(ours.size(), 256u * 5 * 3);
  const auto srgb = [](double linear) {
    const double v = std::clamp(linear, 0.0, 1.0);
    return 255 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
  };
  double worst = 0;
  for (std::size_t y = 0; y < 5; ++y)
    for (std::size_t x = 0; x < 256; ++x)
      for (std::size_t k = 0; k < 3; ++k) {
        const double linear = y == 0 && x == 0 ? (k == 0 ? 1.0 : 0.0) : (x / 255.0) / double(1 << k);
        worst = std::max(worst, std::abs(ours[(y * 256 + x) * 3 + k] / 257.0 - srgb(linear)));
      }
  EXPECT_LE(worst, 2.0);
  // A linear half of red, in the middle of the ramp.
  EXPECT_NEAR(ours[(256 + 128) * 3] / 257.0, srgb(128 / 255.0), 2.0);
}

}  // namespace
}  // namespace od
