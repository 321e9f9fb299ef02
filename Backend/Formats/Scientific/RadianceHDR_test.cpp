#include "Backend/Formats/Scientific/RadianceHDR.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

// ImageMagick writes run-length files of a random picture (with deep shadows and
// highlights, so that every row of the table is met); the script writes flat files, flat
// files with repeat markers and run-length files of its own. numpy decodes every file's
// RGBE bytes and maps them through the display table of gamma 1.8, first scanline at the
// top for "-Y h +X w" and at the bottom otherwise: R, G, B a pixel (.ref).
constexpr const char* kHDRScript = R"PY(
import os, sys, subprocess
import numpy as np
out = sys.argv[1]
rng = np.random.default_rng(3)
table = np.array([[int(256 * ((k + 0.5) / 2.0 ** (8 + j)) ** (1 / 1.8)) for k in range(256)] for j in range(32)])
def display(m, e):
    x = e.astype(np.int64) - 128
    m = m.astype(np.int64)
    v = np.zeros(m.shape, np.int64)
    hi = x > 8; v[hi] = 255
    mid = (x >= 1) & (x <= 8)
    k = (2 * m + 1) << np.clip(x - 1, 0, 7)
    v[mid] = np.where(k[mid] > 255, 255, table[0][np.clip(k[mid], 0, 255)])
    lo = (x >= -31) & (x <= 0)
    v[lo] = table[np.clip(-x[lo], 0, 31), m[lo]]
    deep = (x >= -39) & (x <= -32)
    v[deep] = table[31][((m[deep] >> np.clip(-32 - x[deep], 0, 7)) + 1) >> 1]
    return v
def decode(data):
    at = data.index(b'\n\n') + 2
    end = data.index(b'\n', at)
    words = data[at:end].split()
    h, w = int(words[1]), int(words[3])
    at = end + 1
    rows = []
    for _ in range(h):
        line = np.zeros((w, 4), np.uint8)
        if 8 <= w < 32768 and data[at] == 2 and data[at + 1] == 2 and data[at + 2] < 128:
            at += 4
            for c in range(4):
                x = 0
                while x < w:
                    n = data[at]; at += 1
                    if n > 128:
                        line[x:x + n - 128, c] = data[at]; at += 1; x += n - 128
                    else:
                        line[x:x + n, c] = list(data[at:at + n]); at += n; x += n
        else:
            x = 0; shift = 0
            while x < w:
                p = data[at:at + 4]; at += 4
                if p[0] == 1 and p[1] == 1 and p[2] == 1:
                    n = p[3] << shift
                    line[x:x + n] = line[x - 1]; x += n; shift += 8
                else:
                    line[x] = list(p); x += 1; shift = 0
        rows.append(line)
    img = np.array(rows)
    rgb = display(img[..., :3], img[..., 3:4].repeat(3, axis=2))
    if words[0] != b'-Y': rgb = rgb[::-1]
    return rgb.astype(np.uint8)
def header(resolution):
    return b'#?RADIANCE\n# made for a test\nFORMAT=32-bit_rle_rgbe\nEXPOSURE=1.0\n\n' + resolution + b'\n'
def save(name, data):
    path = os.path.join(out, name)
    open(path, 'wb').write(data)
    open(path + '.ref', 'wb').write(decode(data).tobytes())
# ImageMagick: a float picture over sixteen stops, through a PFM it reads as linear light.
for w, h in ((37, 5), (300, 4)):
    v = (2.0 ** rng.uniform(-14, 6, (h, w, 3))).astype('<f4')
    pfm = os.path.join(out, 'in.pfm')
    with open(pfm, 'wb') as f:
        f.write(b'PF\n%d %d\n-1.0\n' % (w, h)); f.write(v[::-1].tobytes())
    name = 'magick%d.hdr' % w
    subprocess.run(['convert', pfm, os.path.join(out, name)], check=True)
    save(name, open(os.path.join(out, name), 'rb').read())
def rgbe(w, h):
    p = rng.integers(0, 256, (h, w, 4)).astype(np.uint8)
    p[..., 3] = rng.integers(80, 140, (h, w))
    p[0, 0, 3] = 0
    return p
p = rgbe(7, 3)
save('flat.hdr', header(b'-Y 3 +X 7') + p.tobytes())
# Flat with markers: a pixel, one repeat of 2, then one of 1 << 8 + 1 (two markers) would
# pass the scanline; so a pixel, a marker of 3 and a pixel, twice over.
line = bytes([10, 20, 30, 128]) + bytes([1, 1, 1, 3]) + bytes([40, 50, 60, 129])
save('repeat.hdr', header(b'-Y 2 +X 5') + line * 2)
# Run-length: runs and literals in every plane.
def rle_row(row):
    w = len(row)
    data = bytes([2, 2, w >> 8, w & 255])
    for c in range(4):
        plane = row[:, c]; x = 0
        while x < w:
            n = 1
            while x + n < w and n < 127 and plane[x + n] == plane[x]: n += 1
            if n > 2:
                data += bytes([128 + n, plane[x]]); x += n
            else:
                m = min(w - x, 128); data += bytes([m]) + plane[x:x + m].tobytes(); x += m
    return data
p = rgbe(40, 6)
p[:, 10:30] = p[:, 10:11]
save('runs.hdr', header(b'+Y 6 +X 40') + b''.join(rle_row(r) for r in p))
)PY";

struct HDRRead {
  test::CodecHarness h;
  bool read(const Bytes& bytes, const std::string& name = "a.hdr") {
    return readRadianceHDRImage(h.args(bytes, name));
  }
  SInt64 width() { return h.rec()->Breite; }
  SInt64 height() { return h.rec()->Hoehe; }
  Bytes rgb() { return test::rgbOf(h.rgba()); }
};

Bytes fileOf(const std::string& resolution, const Bytes& pixels) {
  const std::string head = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n" + resolution + "\n";
  Bytes b(head.begin(), head.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

TEST(RadianceHDRTest, FilesEqualNumpysDecodingOfTheirRGBEBytes) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy") && test::haveTool("convert"), "python3-numpy and imagemagick");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kHDRScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  for (const char* name : {"magick37.hdr", "magick300.hdr", "flat.hdr", "repeat.hdr", "runs.hdr"}) {
    SCOPED_TRACE(name);
    HDRRead r;
    ASSERT_TRUE(r.read(test::readFileBytes(folder.file(name)), name));
    EXPECT_EQ(r.h.verfahren(), "Radiance (HDRI)");
    EXPECT_EQ(r.h.rec()->Format, FOUR_CHAR_CODE(".HDR"));
    EXPECT_EQ(r.rgb(), test::readFileBytes(folder.file(std::string(name) + ".ref")));
  }
}

TEST(RadianceHDRTest, OrientationsAndDisplayValues) {
  // Pixel values: exponent 128 with mantissa 255 shows 255; exponent 0 is black.
  const Bytes pixels = {255, 255, 255, 128, 200, 100, 50, 0, 1, 2, 3, 136, 9, 9, 9, 140, 0, 0, 0, 128, 7, 7, 7, 90};
  struct Case {
    const char* resolution;
    bool firstAtTop, firstAtLeft;
  };
  // The first stored pixel (white), then a black one, where the line puts them.
  const Case cases[] = {
      {"-Y 2 +X 3", true, true},    // the usual line: the first scanline at the top
      {"+Y 2 +X 3", false, true},   // bottom up
      {"-Y 2 -X 3", true, false},   // each scanline from the right
      {"+Y 2 -X 3", false, false},  // both
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolution);
    HDRRead r;
    ASSERT_TRUE(r.read(fileOf(c.resolution, pixels)));
    ASSERT_EQ(r.width(), 3);
    ASSERT_EQ(r.height(), 2);
    const Bytes rgb = r.rgb();
    const std::size_t row = c.firstAtTop ? 0 : 9;
    const std::size_t first = row + (c.firstAtLeft ? 0 : 6), second = row + 3;
    EXPECT_EQ(Bytes(rgb.begin() + std::ptrdiff_t(first), rgb.begin() + std::ptrdiff_t(first + 3)),
              (Bytes{255, 255, 255}));
    EXPECT_EQ(Bytes(rgb.begin() + std::ptrdiff_t(second), rgb.begin() + std::ptrdiff_t(second + 3)),
              (Bytes{0, 0, 0}));
  }
  // Scanlines down the columns, and XYZ samples: no picture, the reason named.
  for (const auto& [file, said] :
       {std::pair{fileOf("+X 3 -Y 2", pixels), "(X major)"},
        std::pair{[&] {
                    const std::string head = "#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 2 +X 3\n";
                    Bytes b(head.begin(), head.end());
                    b.insert(b.end(), pixels.begin(), pixels.end());
                    return b;
                  }(),
                  "CIE XYZ"}}) {
    SCOPED_TRACE(said);
    HDRRead r;
    r.h.context->messageNormal = false;
    EXPECT_FALSE(r.read(file));
    EXPECT_NE(r.h.context->messageStr.find(said), std::string::npos) << r.h.context->messageStr;
  }
  // A scanline of 7 pixels that begins 2, 2 is flat: four pixels of its own.
  HDRRead seven;
  Bytes flat = {2, 2, 0, 7};
  for (int i = 0; i < 6; ++i) flat.insert(flat.end(), {128, 128, 128, 128});
  ASSERT_TRUE(seven.read(fileOf("-Y 1 +X 7", flat)));
  EXPECT_EQ(seven.width(), 7);
}

TEST(RadianceHDRTest, DamagedFilesEndCleanly) {
  // Refused with the bad-header code.
  for (const char* resolution : {"-Y 0 +X 3", "-Y -2 +X 3", "-Y 2 +Z 3", "", "-Y 99999999999999 +X 99999999999999"}) {
    HDRRead r;
    EXPECT_FALSE(r.read(fileOf(resolution, Bytes(64, 128)))) << resolution;
    EXPECT_EQ(getCurrentImageContext(r.h.document.get()), nullptr);
  }
  HDRRead noMagic, otherName;
  EXPECT_FALSE(noMagic.read(Bytes{'#', '!', 'F', '=', '\n', '\n'}));
  EXPECT_FALSE(otherName.read(fileOf("-Y 1 +X 1", Bytes(4, 128)), "a.pic"));

  // Damage inside the scanlines keeps the rows read, and the picture is only as tall.
  const Bytes row = {2, 2, 0, 8, 136, 200, 136, 100, 136, 50, 136, 128};  // four planes of runs
  struct Case {
    const char* what;
    Bytes data;
  };
  const Case damaged[] = {
      {"a stated length other than the width", [&] {
         Bytes b = row;
         Bytes bad = row;
         bad[3] = 9;
         b.insert(b.end(), bad.begin(), bad.end());
         return b;
       }()},
      {"a run past the scanline", [&] {
         Bytes b = row;
         Bytes bad = row;
         bad[4] = 137;
         b.insert(b.end(), bad.begin(), bad.end());
         return b;
       }()},
      {"the end of the data", Bytes(row.begin(), row.end())},
  };
  for (const Case& c : damaged) {
    SCOPED_TRACE(c.what);
    HDRRead r;
    clearIncompleteImageData();
    ASSERT_TRUE(r.read(fileOf("-Y 2 +X 8", c.data)));
    const Bytes rgb = r.rgb();
    ASSERT_EQ(rgb.size(), 24u);  // the first scanline only
    EXPECT_NE(rgb[0], 0);
    EXPECT_TRUE(incompleteImageDataReported());
  }
  // A header's size buys nothing: 30,000 squared over 64 KiB of noise is the scanlines
  // the noise makes, never a picture of 3.6 GB.
  {
    Bytes noise(64 * 1024);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = UInt8((i * 2654435761u) >> 13);
    HDRRead r;
    clearIncompleteImageData();
    ASSERT_TRUE(r.read(fileOf("-Y 30000 +X 30000", noise)));
    EXPECT_EQ(r.width(), 30000);
    EXPECT_LE(r.height(), 2);  // 16,384 pixels of noise
    EXPECT_TRUE(incompleteImageDataReported());
  }
  // Repeat markers never write past the scanline, nor before it.
  HDRRead repeats;
  ASSERT_TRUE(repeats.read(fileOf("-Y 1 +X 3", {1, 1, 1, 200, 1, 1, 1, 200, 9, 9, 9, 128})));
}

// The program converts a Radiance picture as a user does: the picture the reader makes.
TEST(RadianceHDRTest, TheProgramConvertsFromRadiance) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy") && test::haveTool("convert") && test::havePillow(),
                       "python3-numpy, imagemagick and python3-pil");
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kHDRScript, folder.path()));
  const std::string log = folder.file("ordalith.log");
  ASSERT_TRUE(test::convertWithProgram(folder.file("magick300.hdr"), folder.file("out.png"), "PNG", log))
      << test::captureCommand("cat " + log);
  ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                               "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGB').tobytes())\" " +
                               folder.file("out.png") + " " + folder.file("out.rgb")));
  EXPECT_EQ(test::readFileBytes(folder.file("out.rgb")), test::readFileBytes(folder.file("magick300.hdr.ref")));
}

}  // namespace
}  // namespace od
