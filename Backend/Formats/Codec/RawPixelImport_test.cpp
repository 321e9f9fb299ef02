/*
 * Checks the raw import against numbers computed elsewhere. A numpy script writes sample files
 * with the expected pixels, and the first test imports each and compares. The second test works
 * out ranges, widths, frame counts and refusals by hand, and the third drives the dialog's
 * preview, including the state of its results after a failure. The first two go through RawImport,
 * which pairs one import with a fresh document.
 */
#include "Backend/Formats/Codec/RawPixelImport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

// Raw data written by numpy in every sample kind and byte order, with numpy's mapping of
// the same samples: the range of deep grey samples to 8 or 16 bits, normal floats from
// 0..1, packed bits, byte channels interleaved and in planes, 5-5-5 pixels and a 12-bit
// mosaic. One line per case in cases.txt.
constexpr const char* kRawScript = R"PY(
import os, sys
import numpy as np
out = sys.argv[1]
cases = []
rng = np.random.default_rng(3)
W, H = 13, 7
def case(name, data, ref, w, h, color, mode, sub=0, d16=0, order=0, offset=0, inter=1, deep=1, kind='g8'):
    open(os.path.join(out, name + '.bin'), 'wb').write(bytes(offset) + data)
    open(os.path.join(out, name + '.ref'), 'wb').write(np.ascontiguousarray(ref).tobytes())
    cases.append(f'{name} {w} {h} {color} {mode} {sub} {d16} {order} {offset} {inter} {deep} {kind}')

def ranged(a, bits16, statistics=False):
    lo, hi = a.min(), max(a.max(), 1e-10)
    if statistics:
        # signed 16-bit samples with the default settings: mean - 1 .. mean + 3 deviations
        a = a.astype(np.float64)
        mean = a.sum() / a.size
        dev = np.sqrt(((a[a != 0] - mean) ** 2).sum() / a.size)
        lo, hi = mean - dev, mean + 3 * dev
    x = (a.astype(np.float64) - lo) * (255.0 / (hi - lo))
    x = np.clip(x, 0, 255)
    return (np.floor(x * 255 + 0.5).astype('>u2') if bits16 else np.floor(x + 0.5).astype(np.uint8))

u16 = rng.integers(100, 1101, (H, W)); u16[0, 0], u16[0, 1] = 100, 1100
for order, dt in ((0, '>u2'), (1, '<u2')):
    for deep in (0, 1):
        case(f'u16_{order}_{deep}', u16.astype(dt).tobytes(), ranged(u16, deep), W, H, 0, 4, order=order, offset=5,
             deep=deep, kind='g16' if deep else 'g8')
s16 = rng.integers(-3000, 3000, (H, W))
case('s16', s16.astype('<i2').tobytes(), ranged(s16, 0, True), W, H, 0, 5, order=1, deep=0)
s32 = rng.integers(-70000, 70000, (H, W))
case('s32', s32.astype('>i4').tobytes(), ranged(s32, 0), W, H, 0, 6, deep=0)
f32 = rng.random((H, W)).astype(np.float32); f32[0, 0] = 0.5
ref = np.floor(np.clip(f32.astype(np.float64) * 255, 0, 255) + 0.5).astype(np.uint8)
case('f32', f32.astype('<f4').tobytes(), ref, W, H, 0, 8, order=1, deep=0)
f64 = rng.random((H, W))
case('f64', f64.astype('>f8').tobytes(), np.floor(np.clip(f64 * 255, 0, 255) + 0.5).astype(np.uint8), W, H, 0, 9, deep=0)
g8 = rng.integers(0, 256, (H, W))
case('g8', g8.astype(np.uint8).tobytes(), g8.astype(np.uint8), W, H, 0, 3, offset=3)
# 1 bit, width 10: rounded up to 16 pixels
bits = rng.integers(0, 2, (H, 16))
packed = np.packbits(bits.astype(np.uint8), axis=1)
case('bits', packed.tobytes(), (bits * 255).astype(np.uint8), 10, H, 0, 0)
rgb = rng.integers(0, 256, (H, W, 3)).astype(np.uint8)
case('rgb', rgb.tobytes(), rgb, W, H, 1, 1, sub=0)
case('bgr', rgb[:, :, ::-1].tobytes(), rgb, W, H, 1, 1, sub=1)
case('rgb_planar', rgb.transpose(2, 0, 1).tobytes(), rgb, W, H, 1, 1, sub=0, inter=0)
case('bgr_planar', rgb[:, :, ::-1].transpose(2, 0, 1).tobytes(), rgb, W, H, 1, 1, sub=1, inter=0)
v555 = rng.integers(0, 1 << 15, (H, W))
r, g, b = v555 >> 10 & 31, v555 >> 5 & 31, v555 & 31
ref = np.stack([c * 8 + c // 4 for c in (r, g, b)], axis=-1).astype(np.uint8)
case('rgb555', v555.astype('>u2').tobytes(), ref, W, H, 1, 0, sub=1, d16=1)
# a 12-bit mosaic in little-endian words, red first
M = rng.integers(0, 4096, (8, 12))
red, blue = M[0::2, 0::2], M[1::2, 1::2]
gu, gl = M[0::2, 1::2], M[1::2, 0::2]
ref = np.zeros((8, 12, 3), np.uint8)
for yy in range(8):
    for xx in range(12):
        by, bx = yy // 2, xx // 2
        ref[yy, xx] = [red[by, bx] // 16, (gu if yy % 2 == 0 else gl)[by, bx] // 16, blue[by, bx] // 16]
case('mosaic', M.astype('<u2').tobytes(), ref, 12, 8, 1, 1, sub=4, deep=0)
open(os.path.join(out, 'cases.txt'), 'w').write('\n'.join(cases) + '\n')
)PY";

// Holds a harness of its own, so neither the picture nor a preference set for one case can reach
// the next. Use a new object for each import.
struct RawImport {
  test::CodecHarness h;
  // The alert kind and the progress reporter keep their defaults, so refusals are silent and
  // nothing can cancel the decoding.
  bool import(const Bytes& data, const RawImportParameters& p) {
    return importRawPixelData(h.context.get(), h.document.get(), FOUR_CHAR_CODE("RAW "), data.data(),
                              SInt64(data.size()), p);
  }
  // Gives the 16-bit samples in the byte order of the numpy reference, whatever the order of the
  // machine. A missing image or another depth gives an empty vector, which then fails the
  // comparison instead of reading pixels of the wrong size.
  std::vector<UInt8> grey16BigEndian() {
    CGContextRef c = getCurrentImageContext(h.document.get());
    Bytes out;
    if (!c || CGBitmapContextGetBitsPerPixel(c) != 16) return out;
    const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(c));
    for (std::size_t y = 0; y < CGBitmapContextGetHeight(c); ++y) {
      // Rows are found by the context's bytes per row because they may be padded beyond width × 2.
      const auto* row = reinterpret_cast<const UInt16*>(base + y * CGBitmapContextGetBytesPerRow(c));
      for (std::size_t x = 0; x < CGBitmapContextGetWidth(c); ++x) out.push_back(UInt8(row[x] >> 8)), out.push_back(UInt8(row[x]));
    }
    return out;
  }
};

// Reads cases.txt line by line; the order of the fields must match the line the script's case
// function writes. The samples are in name.bin and the expected pixels in name.ref.
TEST(RawPixelImportTest, EveryLayoutEqualsNumpysMapping) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy"), "python3-numpy");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kRawScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  std::ifstream cases(folder.file("cases.txt"));
  std::string line;
  int count = 0;
  while (std::getline(cases, line)) {
    std::istringstream in(line);
    std::string name, kind;
    RawImportParameters p;
    // deep has no field in the parameters: it is a preference and is passed on through the
    // defaults below.
    int interleaved = 1, deep = 1;
    in >> name >> p.width >> p.height >> p.colorMode >> p.mode >> p.subMode >> p.direct16BitMode >> p.byteOrder >>
        p.offset >> interleaved >> deep >> kind;
    p.interleaved = interleaved != 0;
    SCOPED_TRACE(name);
    RawImport r;
    // Has to be set before the import, which reads the preference when it chooses the depth of the
    // world.
    r.h.context->stdUserDefaults()->setBool(deep != 0, "ODRAWImportDeepGray");
    ASSERT_TRUE(r.import(test::readFileBytes(folder.file(name + ".bin")), p));
    const Bytes ref = test::readFileBytes(folder.file(name + ".ref"));
    Bytes got;
    if (kind == "g16") {
      got = r.grey16BigEndian();
    } else {
      const Bytes rgba = r.h.rgba();
      for (std::size_t i = 0; i < rgba.size(); i += 4) {
        // The size of the reference tells grey from colour. At 13 × 7 the picture has 364 RGBA
        // bytes: a grey reference has 91, so one channel is enough, and a colour reference has
        // 273, so red, green and blue are taken and alpha is left out.
        if (ref.size() * 4 == rgba.size()) got.push_back(rgba[i]);
        else got.insert(got.end(), rgba.begin() + std::ptrdiff_t(i), rgba.begin() + std::ptrdiff_t(i + 3));
      }
    }
    EXPECT_EQ(got, ref);
    ++count;
  }
  // Four unsigned 16-bit cases and twelve others. Without this count an empty or shortened
  // cases.txt would pass unnoticed; a case added to the script must raise it.
  EXPECT_EQ(count, 16);
}

// The Part's fixed points: 100..1,100 spans 0..255 (65,025 at 16 bits); a 1-bit image of
// width 10 is 16 wide; three images give the picture and two frames, two and a half one.
TEST(RawPixelImportTest, RangesWidthsAndFrames) {
  Bytes u16;
  // High byte first, the default byte order of the parameters: 600 becomes 02 58.
  for (int v : {100, 600, 1100, 350}) u16.push_back(UInt8(v >> 8)), u16.push_back(UInt8(v));
  RawImportParameters p;
  p.width = 2, p.height = 2, p.mode = kRawGrayUnsigned16;
  RawImport deep;
  // The scale is 255 / 1,000. 1,100 gives 255 × 255 = 65,025, or FE01, and 350 gives 63.75 × 255 =
  // 16,256.25, rounded to 3F80.
  ASSERT_TRUE(deep.import(u16, p));
  // 600: round(127.5 × 255).
  EXPECT_EQ(deep.grey16BigEndian(), (Bytes{0, 0, 0x7F, 0x01, 0xFE, 0x01, 0x3F, 0x80}));

  RawImportParameters bits;
  bits.width = 10, bits.height = 1, bits.mode = kRawGray1Bit;
  RawImport packed;
  // Two bytes are exactly one row of the rounded width, so the height of 1 can be filled.
  ASSERT_TRUE(packed.import(Bytes{0xFF, 0x00}, bits));
  EXPECT_EQ(packed.h.rec()->Breite, 16);

  // Images of 4 × 3 bytes take 12 bytes each, so the data are 36 and 30 bytes long. The frame
  // count includes the picture itself, hence the 1 added to the expected frames.
  for (auto [images, frames] : {std::pair{3.0, 2}, std::pair{2.5, 1}}) {
    RawImportParameters f;
    f.width = 4, f.height = 3, f.frames = true;
    RawImport r;
    ASSERT_TRUE(r.import(Bytes(std::size_t(images * 12), 9), f));
    EXPECT_EQ(getDocFilmFrameCount(r.h.document.get()), frames + 1) << images;
  }
  // A layout that does not exist is refused, not shown black.
  RawImportParameters bad;
  // The direct modes end at 1, and the default sub mode is no mosaic, which would have made the
  // mode irrelevant.
  bad.colorMode = kRawColorDirect, bad.mode = 3;
  RawImport refused;
  EXPECT_FALSE(refused.import(Bytes(16, 1), bad));
  // A side of 16,384 × 16,384 claimed for 16 bytes is refused before allocation.
  RawImportParameters huge;
  // A row of 16,384 pixels at 24 bits needs 49,152 bytes, so 16 bytes hold no row. This depends on
  // the interleaved default, since the height of planar data is not held to the length.
  huge.width = huge.height = 16384, huge.colorMode = kRawColorDirect, huge.mode = kRawDirectBytes;
  RawImport big;
  EXPECT_FALSE(big.import(Bytes(16, 1), huge));
  // A height the data cannot fill is held to the rows it holds; less than a row is refused.
  RawImportParameters tall;
  tall.width = 100, tall.height = 16384;
  RawImport held;
  // 1,050 bytes hold ten rows of 100 and half of another, and the half is dropped.
  ASSERT_TRUE(held.import(Bytes(1050, 3), tall));
  EXPECT_EQ(held.h.rec()->Breite, 100);
  EXPECT_EQ(held.h.rec()->Hoehe, 10);
  RawImport none;
  // One byte short of a row: 792 bits divided by 800 gives 0 rows.
  EXPECT_FALSE(none.import(Bytes(99, 3), tall));
}

// The import dialog's preview: the record read with the dialog's settings into a context
// of its own, 0 shown white when "0 is black" is off, in packed, byte and deep grey alike;
// a layout that does not exist gives no context and an empty rectangle.
TEST(RawPixelImportTest, ThePreviewReadsTheRecordWithTheDialogsSettings) {
  // Supplies just the context; the preview creates its own document.
  test::CodecHarness h;
  // Reads the samples in the machine's byte order at the depth of the context, so one helper
  // serves both the 8-bit and the 16-bit case.
  auto samples = [](CGContextRef c) {
    std::vector<unsigned> out;
    const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(c));
    const std::size_t bits = CGBitmapContextGetBitsPerPixel(c);
    for (std::size_t y = 0; y < CGBitmapContextGetHeight(c); ++y) {
      const UInt8* row = base + y * CGBitmapContextGetBytesPerRow(c);
      for (std::size_t x = 0; x < CGBitmapContextGetWidth(c); ++x)
        out.push_back(bits == 16 ? reinterpret_cast<const UInt16*>(row)[x] : row[x]);
    }
    return out;
  };
  struct Case {
    Bytes data;
    SInt32 mode;
    SInt64 width;
    std::vector<unsigned> shown;
  };
  // The second case holds 100, 600, 1,100 and 350 again, this time low byte first, so it must give
  // the same four greys as the big-endian data in the test above. The byte order set below means
  // nothing to the 8-bit case.
  const Case cases[] = {
      {{0, 64, 128, 255}, kRawGray8Bit, 2, {0, 64, 128, 255}},
      {{0x64, 0x00, 0x58, 0x02, 0x4C, 0x04, 0x5E, 0x01}, kRawGrayUnsigned16, 2, {0, 0x7F01, 0xFE01, 0x3F80}},
  };
  for (const Case& c : cases) {
    for (bool whiteIsZero : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.mode << " white is 0: " << whiteIsZero);
      RawImportParameters p;
      p.width = c.width, p.height = 2, p.mode = c.mode, p.whiteIsZero = whiteIsZero;
      p.byteOrder = kRawByteOrderLittleEndian;
      const RawImportRecord record{c.data.data(), SInt64(c.data.size())};
      CGContextRef image = nullptr;
      CGRect rect = CGRectZero;
      ASSERT_TRUE(renderRawImportPreview(h.context.get(), record, p, &image, &rect));
      EXPECT_EQ(rect.size.width, 2);
      EXPECT_EQ(rect.size.height, 2);
      std::vector<unsigned> want = c.shown;
      // Inversion starts from the top of the depth and not from the brightest mapped value, so at
      // 16 bits FE01 turns into 510 and 0 into 65,535.
      const unsigned top = c.mode == kRawGray8Bit ? 255 : 65535;
      if (whiteIsZero)
        for (unsigned& v : want) v = top - v;
      EXPECT_EQ(samples(image), want);
      // The preview hands over a retained context, so each successful call needs one release.
      CGContextRelease(image);
    }
  }
  RawImportParameters bad;
  bad.colorMode = kRawColorDirect, bad.mode = 3;
  const Bytes data(16, 1);
  // The results start out non-null and non-empty so that the checks below prove the failing call
  // cleared them. The pointer is a mere marker: it is overwritten before anything could use it as
  // a context.
  CGContextRef image = reinterpret_cast<CGContextRef>(&bad);
  CGRect rect = CGRectMake(1, 1, 1, 1);
  EXPECT_FALSE(renderRawImportPreview(h.context.get(), RawImportRecord{data.data(), 16}, bad, &image, &rect));
  EXPECT_EQ(image, nullptr);
  EXPECT_TRUE(CGRectIsEmpty(rect));
  EXPECT_EQ(rawImportRecordDataSize(RawImportRecord{data.data(), 16}), 16);
  // A record without bytes counts as size 0.
  EXPECT_EQ(rawImportRecordDataSize(RawImportRecord{}), 0);
}

}  // namespace
}  // namespace od
