#include "Backend/Formats/Scientific/EXRReader.h"

#include <gtest/gtest.h>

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

// ImageMagick's sRGB values read as Adobe RGB (1998) and matched to sRGB, through the
// published primaries of both spaces.
std::vector<int> adobeRGBToSRGB(const std::vector<int>& rgb) {
  static const double m[3][3] = {{1.3982834, -0.3982831, 0}, {0, 1, 0}, {0, -0.0429383, 1.0429383}};
  std::vector<int> out;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    double lin[3];
    for (int k = 0; k < 3; ++k) lin[k] = std::pow(rgb[i + std::size_t(k)] / 65535.0, 563.0 / 256.0);
    for (int k = 0; k < 3; ++k) {
      double v = std::clamp(m[k][0] * lin[0] + m[k][1] * lin[1] + m[k][2] * lin[2], 0.0, 1.0);
      v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
      out.push_back(int(std::lround(v * 65535)));
    }
  }
  return out;
}

// The program converts an OpenEXR file as a user does. The document carries the
// uncalibrated profile (Adobe RGB), so the PNG it writes is matched from it to sRGB.
TEST(EXRReaderTest, TheProgramConvertsFromOpenEXR) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy") && test::haveTool("convert"), "python3-numpy and imagemagick");
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kEXRScript, folder.path()));
  const std::string log = folder.file("ordalith.log");
  ASSERT_TRUE(test::convertWithProgram(folder.file("piz.exr"), folder.file("out.png"), "PNG", log))
      << test::captureCommand("cat " + log);
  ASSERT_TRUE(test::runCommand("convert " + folder.file("out.png") + " -endian MSB -depth 16 rgb:" +
                               folder.file("out.rgb")));
  const std::vector<int> ours = bigEndian16(test::readFileBytes(folder.file("out.rgb")));
  const std::vector<int> ref = adobeRGBToSRGB(bigEndian16(test::readFileBytes(folder.file("piz.exr.rgb"))));
  ASSERT_EQ(ours.size(), ref.size());
  // The colour engine's tables against the formulas, compared in linear light (near black
  // the sRGB curve magnifies the engine's rounding): within 2 % of full scale.
  const auto linear = [](int v) {
    const double s = v / 65535.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  for (std::size_t i = 0; i < ours.size(); ++i) ASSERT_NEAR(linear(ours[i]), linear(ref[i]), 0.02) << i;
}

}  // namespace
}  // namespace od
