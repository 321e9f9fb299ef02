/*
 * Checks lossless JPEG decoding and compression through the JPEG layer's own entry points, each
 * time against samples known from elsewhere. The first test decodes streams written by an embedded
 * Python encoder that shares no code with the layer, the second decodes FFmpeg's streams, and the
 * third feeds the layer's compressor output back to its decoder. Files pass between the steps in a
 * ScratchFolder, so a generator has to succeed before anything is read back. Decoded colour rows
 * hold four bytes per pixel, and the first two tests reduce them to plain interleaved samples with
 * samplesOf before comparing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::readFileBytes;
using test::ScratchFolder;
using Bytes = std::vector<UInt8>;

// An independent lossless JPEG writer (ITU T.81 annex H, Huffman coding): for each case it
// writes <name>.jpg and <name>.expect (the 8-bit samples the decoder must deliver), and a
// line "name width height components result" to cases.txt.
const char* const kGenerator = R"PY(
import sys, numpy as np
out = sys.argv[1]
COUNTS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0]   # 17 symbols: categories 0..16
codes, code, k = {}, 0, 0
for length in range(1, 17):
    for _ in range(COUNTS[length - 1]):
        codes[k] = (code, length); code += 1; k += 1
    code <<= 1

def predict(sel, ra, rb, rc):
    return [None, ra, rb, rc, ra + rb - rc, ra + ((rb - rc) >> 1), rb + ((ra - rc) >> 1), (ra + rb) >> 1][sel]

def encode(img, P, sel, Pt, restart, ids):
    h, w, nc = img.shape
    s = (img.astype(np.int64) >> Pt)
    data = bytearray(); acc = [0, 0]
    def bits(v, n):
        for i in range(n - 1, -1, -1):
            acc[0] = (acc[0] << 1) | ((v >> i) & 1); acc[1] += 1
            if acc[1] == 8:
                data.append(acc[0]);
                if acc[0] == 0xFF: data.append(0)
                acc[0] = 0; acc[1] = 0
    def pad():
        while acc[1]: bits(1, 1)
    initial = 1 << (P - Pt - 1)
    first_line = True; n = 0; rst = 0
    for y in range(h):
        for x in range(w):
            if restart and n == restart:
                pad(); data += bytes([0xFF, 0xD0 + rst]); rst = (rst + 1) % 8; n = 0; first_line = True
            n += 1
            for c in range(nc):
                if first_line: p = initial if x == 0 else s[y, x - 1, c]
                elif x == 0: p = s[y - 1, x, c]
                else: p = predict(sel, int(s[y, x - 1, c]), int(s[y - 1, x, c]), int(s[y - 1, x - 1, c]))
                d = (int(s[y, x, c]) - int(p)) & 0xFFFF
                if d >= 32768: d -= 65536
                cat = 0 if d == 0 else abs(d).bit_length()
                bits(*codes[cat])
                if 0 < cat < 16: bits(d if d >= 0 else d - 1 + (1 << cat), cat)
        first_line = False
    pad()
    def seg(m, payload): return bytes([0xFF, m, (len(payload) + 2) >> 8, (len(payload) + 2) & 255]) + payload
    out = b'\xff\xd8'
    out += seg(0xC4, bytes([0]) + bytes(COUNTS) + bytes(range(17)))
    if restart: out += seg(0xDD, bytes([restart >> 8, restart & 255]))
    out += seg(0xC3, bytes([P, h >> 8, h & 255, w >> 8, w & 255, nc]) + b''.join(bytes([i, 0x11, 0]) for i in ids))
    out += seg(0xDA, bytes([nc]) + b''.join(bytes([i, 0]) for i in ids) + bytes([sel, 0, Pt]))
    return out + bytes(data) + b'\xff\xd9'

rng = np.random.default_rng(5)
def picture(h, w, nc, P):
    y, x = np.mgrid[0:h, 0:w]
    base = (x * 7 + y * 3)[..., None] * (1 << (P - 8)) + rng.integers(0, 1 << (P - 5), (h, w, nc))
    base[h // 2, :, :] = (1 << P) - 1   # a bright line: large differences
    return (base % (1 << P)).astype(np.int64)

cases = []
for sel in range(1, 8): cases.append(('grey_p%d' % sel, 8, 1, sel, 0, 0, [1]))
cases += [('rgb_p4', 8, 3, 4, 0, 0, [82, 71, 66]), ('cmyk_p7', 8, 4, 7, 0, 0, [67, 77, 89, 75]),
          ('grey_pt2', 8, 1, 6, 0, 2, [1]), ('deep12_restart', 12, 1, 5, 37 * 2, 0, [1]),
          ('deep16', 16, 3, 4, 0, 0, [82, 71, 66])]
lines = []
for name, P, nc, sel, restart, Pt, ids in cases:
    h, w = 23, 37
    img = picture(h, w, nc, P)
    open('%s/%s.jpg' % (out, name), 'wb').write(encode(img, P, sel, Pt, restart, ids))
    expect = ((img >> Pt) << Pt) >> max(0, P - 8)
    open('%s/%s.expect' % (out, name), 'wb').write(expect.astype(np.uint8).tobytes())
    if P == 16: open('%s/%s.sig12' % (out, name), 'wb').write(np.minimum(img >> 4, 255).astype(np.uint8).tobytes())
    lines.append('%s %d %d %d %d' % (name, w, h, nc, 1 if P == 8 else 2))
open(out + '/cases.txt', 'w').write('\n'.join(lines) + '\n')
)PY";

/// The layer's rows back into interleaved samples (grey bytes, RGB from 0RGB, CMYK).
Bytes samplesOf(const Bytes& rows, std::size_t pixels, int components) {
  // Rows must be packed without padding, because pixels are found by index alone and not by row.
  // Grey takes one byte per pixel, so the first pixels bytes are the whole picture.
  if (components == 1) return Bytes(rows.begin(), rows.begin() + long(pixels));
  Bytes out;
  // Colour pixels take four bytes. With three components the leading byte is skipped, so pixel 2
  // gives bytes 9 to 11; with four components it gives bytes 8 to 11.
  for (std::size_t i = 0; i < pixels; ++i)
    out.insert(out.end(), rows.begin() + long(4 * i + (components == 3 ? 1 : 0)), rows.begin() + long(4 * i + 4));
  return out;
}

// Runs the generator once, then decodes each stream listed in cases.txt and compares it with the
// .expect file of the same name. The later steps reuse two of those streams for a refused scale, a
// chosen bit depth, a cut stream and a short destination.
TEST(LosslessJPEG, DecodesEveryPredictorToTheWrittenSamples) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy"), "Debian's python3-numpy");
  ScratchFolder dir;
  ASSERT_TRUE(test::runPython(dir.path(), kGenerator, dir.path()));
  std::ifstream list(dir.file("cases.txt"));
  std::string name;
  int width, height, components, result, count = 0;
  // Extraction stops at the end of the list, but also at a missing file or a malformed line, so
  // the loop alone could pass without decoding anything. The count checked after it rules that
  // out.
  while (list >> name >> width >> height >> components >> result) {
    SCOPED_TRACE(name);
    ++count;
    const Bytes jpeg = readFileBytes(dir.file(name + ".jpg"));
    const std::size_t bpr = std::size_t(width) * (components == 1 ? 1 : 4);
    Bytes rows(bpr * std::size_t(height));
    int h = 0, v = 0, quality = 0;
    // The expected result is 1 for 8-bit streams and 2 for 12-bit and 16-bit ones, whose samples
    // are shifted down to a byte. With a point transform of 2 the low bits are lost but the scale
    // stays: a sample of 183 is coded as 45 and must come back as 180.
    EXPECT_EQ(decodeJPEGStreamToRows(jpeg.data(), jpeg.size(), rows.data(), bpr, std::size_t(height), 1, components,
                                     &h, &v, 0, 0, &quality),
              result);
    EXPECT_EQ(samplesOf(rows, std::size_t(width) * std::size_t(height), components),
              readFileBytes(dir.file(name + ".expect")));
    // The generator gives every component the sampling byte 0x11 and writes no quantisation table,
    // so the factors must be 1 by 1 and the quality 100.
    EXPECT_EQ(std::vector<int>({h, v, quality}), std::vector<int>({1, 1, 100}));
    int w = 0, ht = 0, c = 0, r = 0;
    EXPECT_EQ(readJPEGStreamHeader(jpeg.data(), jpeg.size(), &w, &ht, &c, &r), 1);
    EXPECT_EQ(std::vector<int>({w, ht, c}), std::vector<int>({width, height, components}));
  }
  // Seven grey streams, one for each predictor, and five for colour, point transform, restarts and
  // deep samples.
  EXPECT_EQ(count, 12);

  // A reduced size is refused without touching the destination.
  const Bytes jpeg = readFileBytes(dir.file("grey_p1.jpg"));
  // The fill pattern makes any write visible, so the refusal has to come before the first row is
  // stored.
  Bytes rows(37 * 23, 0xAB);
  EXPECT_EQ(decodeJPEGStreamToRows(jpeg.data(), jpeg.size(), rows.data(), 37, 23, 2, 1, nullptr, nullptr, 0, 0,
                                   nullptr),
            kJPEGLosslessNotScalable);
  EXPECT_EQ(rows, Bytes(37 * 23, 0xAB));
  // 12 significant bits of a 16-bit stream: shifted by 4, clipped to a byte.
  const Bytes deep = readFileBytes(dir.file("deep16.jpg"));
  Bytes deepRows(37 * 4 * 23);
  // A sample of 2748 becomes 171, while 4660 shifts to 291 and must clip to 255 instead of
  // wrapping to 35.
  EXPECT_EQ(decodeJPEGStreamToRows(deep.data(), deep.size(), deepRows.data(), 37 * 4, 23, 1, 3, nullptr, nullptr, 12,
                                   0, nullptr),
            2);
  EXPECT_EQ(samplesOf(deepRows, 37 * 23, 3), readFileBytes(dir.file("deep16.sig12")));
  // A damaged stream keeps the rows decoded and reports it; a short destination is a bound.
  Bytes cut(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2));
  // Half the file still reaches past the headers: they take 63 bytes, and the 851 samples need at
  // least two bits each, or 213 bytes. The decode therefore starts and reports 2 instead of
  // failing outright.
  EXPECT_EQ(decodeJPEGStreamToRows(cut.data(), cut.size(), rows.data(), 37, 23, 1, 1, nullptr, nullptr, 0, 0, nullptr),
            2);
  // The buffer holds 5 of the 23 rows, so the row count passed below is all that keeps the decoder
  // inside its 185 bytes.
  Bytes shortRows(37 * 5);
  EXPECT_EQ(decodeJPEGStreamToRows(jpeg.data(), jpeg.size(), shortRows.data(), 37, 5, 1, 1, nullptr, nullptr, 0, 0,
                                   nullptr),
            2);
  const Bytes expected = readFileBytes(dir.file("grey_p1.expect"));
  EXPECT_TRUE(std::equal(shortRows.begin(), shortRows.end(), expected.begin()));
}

// FFmpeg's lossless JPEG: RGB through its reversible colour transform (9-bit samples),
// YCbCr in MCUs of 1 × 2 samples and 4:2:0, each decoded to FFmpeg's own RGB (exactly
// for RGB; YCbCr within FFmpeg's rounding of the colour conversion and its chroma
// upsampling); a copy cut at 10, 50 or 99 % fails or is a scan that ended.
TEST(LosslessJPEG, FFmpegsLosslessStreamsDecodeToFFmpegsPixels) {
  OD_REQUIRE_INSTALLED(test::haveTool("ffmpeg") && test::havePythonModule("numpy"), "ffmpeg and python3-numpy");
  ScratchFolder dir;
  // The .want files are FFmpeg's decoding of its own streams, not the source picture, so loss in
  // the conversion to YCbCr does not count against the decoder. check=True turns a failed ffmpeg
  // run into a failed script.
  ASSERT_TRUE(test::runPython(dir.path(), R"PY(
import subprocess, sys, numpy as np
out = sys.argv[1]
rng = np.random.default_rng(7)
y, x = np.mgrid[0:48, 0:70]
img = np.stack([x * 3, y * 5, (x * y) % 256], -1) + rng.integers(0, 12, (48, 70, 3))
open(out + "/src.rgb", "wb").write(np.clip(img, 0, 255).astype(np.uint8).tobytes())
for fmt in ("bgr24", "yuvj444p", "yuvj420p"):
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "70x48",
                    "-i", out + "/src.rgb", "-c:v", "ljpeg", "-pix_fmt", fmt, out + "/%s.jpg" % fmt], check=True)
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", out + "/%s.jpg" % fmt, "-pix_fmt", "rgb24",
                    "-f", "rawvideo", out + "/%s.want" % fmt], check=True)
)PY",
                              dir.path()))
      << test::captureCommand("cat " + dir.file("python.log"));
  const struct {
    const char* format;
    int tolerance;
  } cases[] = {{"bgr24", 0}, {"yuvj444p", 1}, {"yuvj420p", 3}};
  const std::size_t width = 70, height = 48;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const Bytes jpeg = readFileBytes(dir.file(std::string(c.format) + ".jpg"));
    const Bytes want = readFileBytes(dir.file(std::string(c.format) + ".want"));
    ASSERT_EQ(want.size(), width * height * 3);
    JPEGGrowingRows rows;
    // The caller sets the row size and the row limit before the call; the decoder supplies the
    // memory, which the caller releases with std::free.
    rows.bytesPerRow = width * 4;
    rows.limit = height;
    ASSERT_EQ(decodeJPEGStreamToGrowingRows(jpeg.data(), jpeg.size(), &rows, 1, 3, nullptr, nullptr, 0, nullptr), 1);
    // This must stop the test on a mismatch, since the next line reads height full rows from
    // rows.data.
    ASSERT_EQ(rows.rows, height);
    const Bytes got = samplesOf(Bytes(rows.data, rows.data + width * height * 4), width * height, 3);
    std::free(rows.data);
    int worst = 0;
    for (std::size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
    EXPECT_LE(worst, c.tolerance);
    EXPECT_FALSE(rows.dataEnded);
    for (int percent : {10, 50, 99}) {
      SCOPED_TRACE(percent);
      const Bytes cut(jpeg.begin(), jpeg.begin() + long(jpeg.size() * std::size_t(percent) / 100));
      JPEGGrowingRows cutRows;
      cutRows.bytesPerRow = width * 4;
      cutRows.limit = height;
      // Cut inside its headers it fails; inside its scan the rows that came are kept.
      const int result =
          decodeJPEGStreamToGrowingRows(cut.data(), cut.size(), &cutRows, 1, 3, nullptr, nullptr, 0, nullptr);
      // A cut stream must never come back as a clean 1. A result of 2 also needs its reason,
      // either the ended flag or a non-empty corruptData text.
      EXPECT_TRUE(result < 0 || (result == 2 && (cutRows.dataEnded || cutRows.corruptData[0] != 0))) << result;
      // Runs after success and failure alike, because EXPECT_TRUE does not leave the loop;
      // std::free accepts null if no row was allocated.
      std::free(cutRows.data);
    }
  }
}

// Coding 2 of the compressor: every colour model comes back sample for sample.
TEST(LosslessJPEG, CompressionRoundTrips) {
  // model is also the number of components in the file, while bits and bytesPerPixel describe the
  // source pixels; wanted and invert go to the decoder.
  struct Case {
    const char* name;
    int model, bits, bytesPerPixel, wanted, invert;
  };
  const Case cases[] = {{"grey from 16-bit", 1, 16, 2, 1, 0}, {"RGB", 3, 32, 4, 3, 0}, {"CMYK", 4, 32, 4, 4, 1}};
  ScratchFolder dir;
  const int w = 45, h = 31;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes pixels(std::size_t(w) * h * std::size_t(c.bytesPerPixel));
    // A fixed pattern with uneven steps between neighbours, the same on every run: index 100 gives
    // 3711 ^ 12, whose low byte is 115.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = UInt8((i * 37 + (i / 97) * 11) ^ (i >> 3));
    // The decoded rows are compared whole, and the decoder leaves zero in the first byte of each
    // RGB pixel, so the source must hold zero there too.
    if (c.model == 3)
      for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 0;  // the unused byte
    Bytes row(std::size_t(w) * 4);
    const std::string path = dir.file("lossless.jpg");
    // The argument 2 after 75 selects the lossless coding. Success is 0 here, unlike the decoders,
    // which return 1.
    ASSERT_EQ(compressPixelsToJPEGFile(path.c_str(), pixels.data(), c.model, c.bits,
                                       std::size_t(w) * std::size_t(c.bytesPerPixel), w, h, 75, 2, row.data(), nullptr,
                                       72, 72, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, nullptr,
                                       1, 1),
              0);
    const Bytes jpeg = readFileBytes(path);
    const std::size_t bpr = std::size_t(w) * (c.wanted == 1 ? 1 : 4);
    Bytes rows(bpr * h);
    // Even the case with 16-bit input must give 1 and not 2, since the file itself holds 8-bit
    // samples and nothing is shifted on decoding.
    ASSERT_EQ(decodeJPEGStreamToRows(jpeg.data(), jpeg.size(), rows.data(), bpr, h, 1, c.wanted, nullptr, nullptr, 0,
                                     c.invert, nullptr),
              1);
    Bytes expected;
    // Only the second byte of each 16-bit sample survives, so 2790 source bytes become 1395
    // expected ones; the pair 0x12, 0x34 in memory gives 0x34.
    if (c.model == 1)
      for (std::size_t i = 1; i < pixels.size(); i += 2) expected.push_back(pixels[i]);
    else
      expected = pixels;
    EXPECT_EQ(rows, expected);
  }
}

}  // namespace
}  // namespace od
