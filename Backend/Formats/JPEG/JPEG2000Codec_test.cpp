/*
 * Checks the JPEG 2000 decoder and encoder against other programs rather than stored pictures.
 * Most tests let a Python script and command-line encoders fill a scratch folder, decode those
 * files and compare the bitmap's bytes with a reference: ffmpeg's or OpenJPEG's samples, the raw
 * input, or a second decode by another route. The encoder's test runs the other way, handing our
 * files to outside tools. J2KDecodeRun frees the picture it decodes, while tests that call the
 * decoder directly release theirs by hand. The switches jpeg2000DecodeByOpenJPEGAlone and
 * rowBandThreadLimit outlive a single decode, so a test that sets one must put it back.
 */
#include "Backend/Formats/JPEG/JPEG2000Codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using J2KBytes = std::vector<UInt8>;

// The files of independent encoders (OpenJPEG's and Grok's tools, ffmpeg, ExifTool's
// metadata boxes), with the samples ffmpeg's own decoder (not OpenJPEG) gives as
// references: RGB, RGBA, 16-bit grey (scaled to 16 bits) or the YUV planes as coded.
constexpr const char* kJ2KFilesScript = R"PY(
import os, random, subprocess, sys
from PIL import Image
out = sys.argv[1]
def f(n): return os.path.join(out, n)
def run(*a): subprocess.run(list(a), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
random.seed(3)
W, H = 61, 43
open(f("rgb.ppm"), "wb").write(b"P6\n%d %d\n255\n" % (W, H) + bytes(random.randrange(256) for _ in range(W * H * 3)))
g12 = b"".join(((x * 67 + y * 31) % 4096).to_bytes(2, "big") for y in range(H) for x in range(W))
open(f("g12.pgm"), "wb").write(b"P5\n%d %d\n4095\n" % (W, H) + g12)
Image.frombytes("RGBA", (40, 30), bytes(random.randrange(256) for _ in range(40 * 30 * 4))).save(f("rgba.png"))
open(f("yuv.raw"), "wb").write(bytes(random.randrange(256) for _ in range(64 * 48 * 3 // 2)))
open(f("s8.raw"), "wb").write(bytes(random.randrange(256) for _ in range(64 * 40)))
run("opj_compress", "-i", f("rgb.ppm"), "-o", f("rgb.jp2"))
run("opj_compress", "-i", f("rgb.ppm"), "-o", f("tiles.j2k"), "-t", "32,32", "-n", "3", "-r", "20")
run("opj_compress", "-i", f("g12.pgm"), "-o", f("g12.jp2"))
run("opj_compress", "-i", f("rgba.png"), "-o", f("rgba.jp2"), "-n", "4")
run("opj_compress", "-i", f("yuv.raw"), "-o", f("y420.j2k"), "-F", "64,48,3,8,u@1x1:2x2:2x2")
run("opj_compress", "-i", f("s8.raw"), "-o", f("s8.j2k"), "-F", "64,40,1,8,s")
open(f("five.raw"), "wb").write(bytes(random.randrange(256) for _ in range(32 * 32 * 5)))
run("opj_compress", "-i", f("five.raw"), "-o", f("five.j2k"), "-F", "32,32,5,8,u", "-n", "3")
run("grk_compress", "-i", f("rgb.ppm"), "-o", f("grok.jp2"))
run("ffmpeg", "-v", "error", "-i", f("rgb.ppm"), "-c:v", "jpeg2000", "-pred", "dwt53", f("ffmpeg.j2k"))
run("exiftool", "-q", "-XMP-dc:Title=HelloJ2K", "-IPTC:Keywords=j2kword", "-o", f("meta.jp2"), f("rgb.jp2"))
for name, fmt in (("rgb.jp2", "rgb24"), ("tiles.j2k", "rgb24"), ("grok.jp2", "rgb24"), ("ffmpeg.j2k", "rgb24"),
                  ("rgba.jp2", "rgba"), ("g12.jp2", "gray16le"), ("y420.j2k", "yuv420p")):
    run("ffmpeg", "-v", "error", "-c:v", "jpeg2000", "-i", f(name), "-f", "rawvideo", "-pix_fmt", fmt, f(name + ".ref"))
)PY";

// Covers what kJ2KFilesScript calls. The script runs each command with check=True, so one absent
// tool would stop it halfway and leave the later files unwritten.
bool haveJ2KTools() {
  return test::havePillow() && test::haveTool("opj_compress") && test::haveTool("grk_compress") &&
         test::haveTool("ffmpeg") && test::haveTool("exiftool");
}
constexpr const char* kJ2KToolsNote = "libopenjp2-tools, grokj2k-tools, ffmpeg, exiftool and python3-pil";

// Decodes in the constructor and releases in the destructor, which also runs after a failed decode
// or when an ASSERT leaves the test early. Check error before using row(), which needs a bitmap to
// point into.
struct J2KDecodeRun {
  JPEG2000Decoded d;
  OSErr error = noErr;
  explicit J2KDecodeRun(const J2KBytes& bytes) { error = decodeJPEG2000Image(bytes.data(), SInt64(bytes.size()), nullptr, &d, nullptr); }
  ~J2KDecodeRun() { releaseJPEG2000Decoded(&d); }
  // Steps by the bitmap's own bytes per row, since a row may be longer than its pixels need.
  const UInt8* row(SInt64 y) const {
    return static_cast<const UInt8*>(CGBitmapContextGetData(d.context)) + y * CGBitmapContextGetBytesPerRow(d.context);
  }
};

// The expected 8-bit value of a computed colour: rounded half away from zero, then clamped. So
// 127.5 gives 128, 255.6 rounds to 256 and is held at 255, and -0.5 rounds to -1 and becomes 0.
// Clamping has to come before the cast, because converting an out-of-range double to UInt8 is
// undefined.
inline UInt8 j2kSpec8(double v) {
  const double r = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
  return UInt8(std::clamp(r, 0.0, 255.0));
}

// Every encoder's file decodes to the samples ffmpeg's own decoder gives: colour and
// alpha (kept premultiplied), 12-bit grey spread over 16 bits (v × 65535 / 4095), signed samples
// offset by 128, and 4:2:0 YCbCr with each chroma sample over 2 × 2 pixels.
TEST(JPEG2000Codec, DecodesEveryEncodersFilesAsFfmpegsDecoderDoes) {
  OD_REQUIRE_INSTALLED(haveJ2KTools(), kJ2KToolsNote);
  test::ScratchFolder folder;
  // The script's output folder is its only argument. When it fails, its log is added to the
  // message, as the exit status alone would not tell which encoder refused.
  ASSERT_TRUE(test::runPython(folder.path(), kJ2KFilesScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  struct Case {
    const char* file;
    int colourSpace;
    SInt64 bitsPerPixel;
  };
  // Three-component files are expected in 32-bit pixels too: the first byte of the pixel is then
  // an opaque alpha.
  for (const Case& c : {Case{"rgb.jp2", kJ2KRGB, 32}, Case{"tiles.j2k", kJ2KRGB, 32}, Case{"grok.jp2", kJ2KRGB, 32},
                        Case{"ffmpeg.j2k", kJ2KRGB, 32}, Case{"rgba.jp2", kJ2KRGB, 32}}) {
    SCOPED_TRACE(c.file);
    J2KDecodeRun r(test::readFileBytes(folder.file(c.file)));
    ASSERT_EQ(r.error, noErr);
    EXPECT_EQ(r.d.colourSpace, c.colourSpace);
    EXPECT_EQ(r.d.bitsPerPixel, c.bitsPerPixel);
    // The script asked ffmpeg for rgba samples of this file alone and rgb24 for the others in this
    // list, so the reference has four bytes a pixel here and three elsewhere.
    const bool alpha = std::string(c.file) == "rgba.jp2";
    EXPECT_EQ(r.d.components, alpha ? 4 : 3);
    const J2KBytes ref = test::readFileBytes(folder.file(std::string(c.file) + ".ref"));
    const std::size_t channels = alpha ? 4 : 3;
    // Stops the test before the loop would index past a reference of another size.
    ASSERT_EQ(ref.size(), std::size_t(r.d.width * r.d.height) * channels);
    // Differences are counted and reported once, so a wrong picture gives one failure instead of
    // thousands.
    int mismatches = 0;
    for (SInt64 y = 0; y < r.d.height; ++y)
      for (SInt64 x = 0; x < r.d.width; ++x) {
        // The two layouts differ: the bitmap holds A, R, G, B, the reference R, G, B and perhaps
        // A. Colour k is therefore p[k + 1] against q[k].
        const UInt8* p = r.row(y) + 4 * x;
        const UInt8* q = &ref[std::size_t(y * r.d.width + x) * channels];
        const unsigned a = alpha ? q[3] : 255;
        // The reference is straight, so it is premultiplied here with rounding: 200 at alpha 128
        // gives (25600 + 127) / 255 = 100. At alpha 255 the formula returns the sample unchanged,
        // which lets opaque files share the line.
        for (int k = 0; k < 3; ++k) mismatches += p[k + 1] != UInt8((q[k] * a + 127) / 255);
        mismatches += p[0] != a;
      }
    EXPECT_EQ(mismatches, 0);
  }

  {
    SCOPED_TRACE("12-bit grey");
    J2KDecodeRun r(test::readFileBytes(folder.file("g12.jp2")));
    ASSERT_EQ(r.error, noErr);
    EXPECT_EQ(r.d.bitsPerPixel, 16);
    const J2KBytes ref = test::readFileBytes(folder.file("g12.jp2.ref"));
    ASSERT_EQ(ref.size(), std::size_t(r.d.width * r.d.height) * 2);
    int mismatches = 0, largest = 0;
    for (SInt64 y = 0; y < r.d.height; ++y)
      for (SInt64 x = 0; x < r.d.width; ++x) {
        UInt16 mine = 0;
        // The bitmap's samples are in the machine's byte order and are copied out whole; the
        // reference is gray16le, so its low byte comes first on any machine.
        std::memcpy(&mine, r.row(y) + 2 * x, 2);
        const std::size_t i = std::size_t(y * r.d.width + x) * 2;
        // ffmpeg's reference is scaled to 16 bits, with the 12-bit sample in the top bits.
        // Shifting by 4 recovers it.
        const unsigned v = unsigned(ref[i] | ref[i + 1] << 8) >> 4;
        // Rounded scaling in whole numbers: 2048 gives (134,215,680 + 2047) / 4095 = 32776, where
        // a plain shift would give 32768. The largest product, 4095 × 65535, fits in 32 bits.
        mismatches += mine != (v * 65535 + 2047) / 4095;
        largest = std::max<int>(largest, mine);
      }
    EXPECT_EQ(mismatches, 0);
    // The script's pattern does reach full white: x = 44, y = 37 gives 44 × 67 + 37 × 31 = 4095. A
    // decoder that only shifted left by 4 would stop at 65520.
    EXPECT_EQ(largest, 65535);
  }
  {
    SCOPED_TRACE("signed 8-bit");
    J2KDecodeRun r(test::readFileBytes(folder.file("s8.j2k")));
    ASSERT_EQ(r.error, noErr);
    EXPECT_EQ(r.d.bitsPerPixel, 8);
    // The script makes no ffmpeg reference for this file. The coding is lossless, so the raw input
    // serves as one, and the loop's 64 x 40 must match the size given to opj_compress there.
    const J2KBytes raw = test::readFileBytes(folder.file("s8.raw"));
    int mismatches = 0;
    // The raw byte is read as signed before the offset is added: 0x80 is -128 and becomes 0, 0x00
    // becomes 128, and 0x7F becomes 255.
    for (SInt64 y = 0; y < 40; ++y)
      for (SInt64 x = 0; x < 64; ++x)
        mismatches += r.row(y)[x] != UInt8(SInt8(raw[std::size_t(y * 64 + x)]) + 128);
    EXPECT_EQ(mismatches, 0);
  }
  {
    SCOPED_TRACE("4:2:0 YCbCr");
    J2KDecodeRun r(test::readFileBytes(folder.file("y420.j2k")));
    ASSERT_EQ(r.error, noErr);
    EXPECT_EQ(r.d.colourSpace, kJ2KYCbCr);
    const J2KBytes planes = test::readFileBytes(folder.file("y420.j2k.ref"));
    ASSERT_EQ(planes.size(), 64u * 48 * 3 / 2);
    // The planes follow one another: 64 × 48 luma bytes, then two chroma planes of 32 × 24, 4608
    // bytes in all.
    const UInt8 *Y = planes.data(), *Cb = Y + 64 * 48, *Cr = Cb + 32 * 24;
    int mismatches = 0;
    for (SInt64 y = 0; y < 48; ++y)
      for (SInt64 x = 0; x < 64; ++x) {
        // Halving both coordinates repeats a chroma sample without interpolation: the pixel at x =
        // 5, y = 3 takes index 1 × 32 + 2 = 34. Chroma is centred on 128, so a grey pixel has cb
        // and cr of 0.
        const double l = Y[y * 64 + x], cb = Cb[(y / 2) * 32 + x / 2] - 128.0, cr = Cr[(y / 2) * 32 + x / 2] - 128.0;
        const UInt8* p = r.row(y) + 4 * x;
        // Counts a pixel once, however many of its three colours differ. Chroma must stay
        // unrounded until j2kSpec8, because rounding it earlier would shift some results by one.
        mismatches += p[1] != j2kSpec8(l + 1.402 * cr) || p[2] != j2kSpec8(l - 0.34414 * cb - 0.71414 * cr) ||
                      p[3] != j2kSpec8(l + 1.772 * cb);
      }
    EXPECT_EQ(mismatches, 0);
  }
  {
    SCOPED_TRACE("ExifTool's UUID boxes");
    J2KDecodeRun r(test::readFileBytes(folder.file("meta.jp2")));
    ASSERT_EQ(r.error, noErr);
    EXPECT_NE(std::string(r.d.xmp.begin(), r.d.xmp.end()).find("HelloJ2K"), std::string::npos);
    // Must hold before iptc[0] is read below.
    ASSERT_EQ(r.d.iptc.size(), 1u);
    EXPECT_NE(std::string(r.d.iptc[0].begin(), r.d.iptc[0].end()).find("j2kword"), std::string::npos);
  }
}

// Damaged and hostile data ends in a clear code, never a crash or an allocation of the
// header's claimed size.
TEST(JPEG2000Codec, DamagedDataEndsInAClearCode) {
  OD_REQUIRE_INSTALLED(haveJ2KTools(), kJ2KToolsNote);
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kJ2KFilesScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  const J2KBytes j2k = test::readFileBytes(folder.file("y420.j2k"));
  const J2KBytes jp2 = test::readFileBytes(folder.file("rgb.jp2"));
  // The cases below cut at byte 60 and overwrite up to byte 31, so a shorter file would break the
  // setup rather than test the decoder.
  ASSERT_GT(j2k.size(), 100u);
  // Takes the bytes by value, so each case patches its own copy and calls can be nested to change
  // two places. at() throws if a patch would run past the end.
  auto with = [](J2KBytes b, std::size_t at, std::initializer_list<UInt8> v) {
    for (UInt8 x : v) b.at(at++) = x;
    return b;
  };
  // SIZ: marker at 2, Xsiz at 8, Ysiz at 12, the tile size at 24 and 28.
  struct Case {
    const char* what;
    J2KBytes bytes;
    OSErr expected;
  };
  // Two outcomes are told apart: kJPEG2000Undecodable for data that cannot be read, memFullErr for
  // a header that claims more than its data can justify. The patched numbers are big-endian:
  // 0x4E20 is 20,000 and 0x07D0 is 2,000, which in tiles of 16 makes 125 × 125 = 15,625. In the
  // JP2 file, byte 12 is where the second box's length starts, after the 12-byte signature box.
  const Case cases[] = {
      {"no JPEG 2000", J2KBytes(200, 0x41), kJPEG2000Undecodable},
      {"codestream cut after its header", J2KBytes(j2k.begin(), j2k.begin() + 60), kJPEG2000Undecodable},
      {"SIZ of 20,000 x 20,000 in one tile",
       with(with(j2k, 8, {0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20}), 24, {0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20}), memFullErr},
      // The codec would allocate some kilobytes for each of 15,625 tiles from the header
      // alone; a few hundred bytes have room for a handful of tile-parts.
      {"SIZ of 2,000 x 2,000 in tiles of 16 x 16",
       with(with(j2k, 8, {0, 0, 0x07, 0xD0, 0, 0, 0x07, 0xD0}), 24, {0, 0, 0, 16, 0, 0, 0, 16}), memFullErr},
      {"JP2 box length beyond the data", with(jp2, 12, {0x7F, 0xFF, 0xFF, 0xFF}), kJPEG2000Undecodable},
      {"JP2 cut in half", J2KBytes(jp2.begin(), jp2.begin() + std::ptrdiff_t(jp2.size() / 2)), kJPEG2000Undecodable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    J2KDecodeRun r(c.bytes);
    EXPECT_EQ(r.error, c.expected);
  }

  // Five components: the first four are decoded, as RGB with alpha.
  J2KDecodeRun five(test::readFileBytes(folder.file("five.j2k")));
  ASSERT_EQ(five.error, noErr);
  // Tells what was decoded, not the five components the file holds.
  EXPECT_EQ(five.d.components, 4);
  const J2KBytes raw = test::readFileBytes(folder.file("five.raw"));
  ASSERT_EQ(raw.size(), 32u * 32 * 5);
  // The raw file is planar, so the fourth plane begins after three planes of 1024 bytes, at 3072.
  // Alpha can be compared as it is, since premultiplying changes only the colours.
  EXPECT_EQ(five.row(0)[0], raw[3 * 32 * 32]);  // the fourth plane's first sample as alpha
}

/// A noisy picture of the kind's layout: 8-bit grey or 32-bit A, R, G, B.
J2KBytes j2kPictureOf(int kind, SInt64 w, SInt64 h, bool smooth) {
  J2KBytes p(std::size_t(w * h) * (kind == 0 ? 1 : 4));
  // A fixed seed gives the same bytes on every run, so a failure can be repeated and a size bound
  // stays meaningful. The unsigned arithmetic wraps by definition.
  unsigned seed = 7;
  for (std::size_t i = 0; i < p.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    // The smooth form is a slow ramp with 0 to 15 of noise from the generator's top four bits. The
    // other takes bits 16 to 23, because the low bits of such a generator repeat after short
    // cycles. In 32-bit pictures the alpha byte is noise too.
    p[i] = smooth ? UInt8((i * 7 / 5 + (seed >> 28)) & 0xFF) : UInt8(seed >> 16);
  }
  return p;
}

// Our files: valid JP2 by jpylyzer, lossless ones decode to the pixels by OpenJPEG's
// own tool, alpha goes as an opacity channel definition, and a 500 KB target holds.
TEST(JPEG2000Codec, EncodedFilesAreValidAndHoldTheirPixels) {
  OD_REQUIRE_INSTALLED(test::haveTool("jpylyzer") && test::haveTool("opj_decompress"),
                       "python3-jpylyzer and libopenjp2-tools");
  test::ScratchFolder folder;
  struct Case {
    const char* name;
    int kind;
    bool alpha;
    bool lossy;
    SInt32 quality;
  };
  const Case cases[] = {
      {"grey.jp2", 0, false, false, 100},
      {"rgb.jp2", 1, false, false, 100},
      {"rgba.jp2", 1, true, false, 100},
      {"lossy.jp2", 1, false, true, 60},
  };
  const SInt64 w = 45, h = 3;  // fewer levels for a small picture
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const J2KBytes pixels = j2kPictureOf(c.kind, w, h, false);
    JPEG2000EncodeSettings s;
    s.kind = c.kind;
    s.alpha = c.alpha;
    s.lossy = c.lossy;
    s.quality = c.quality;
    s.xResolution = s.yResolution = 300;
    const char xmp[] = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    // Leaves out the terminating zero. The decoded packet is compared with the whole string below,
    // so a stray zero byte would fail it.
    s.xmp = {reinterpret_cast<const UInt8*>(xmp), sizeof xmp - 1};
    J2KBytes file;
    // Rows are packed without padding: w bytes for grey, 4 × w for colour, even when alpha is off
    // and the first byte of each pixel means nothing.
    ASSERT_EQ(encodeJPEG2000ToBytes(pixels.data(), c.kind == 0 ? w : 4 * w, w, h, s, &file), noErr);
    const std::string path = folder.file(c.name);
    ASSERT_TRUE(test::writeFileBytes(path, file));
    const std::string report = test::captureCommand("jpylyzer " + path);
    EXPECT_NE(report.find("<isValid format=\"jp2\">True</isValid>"), std::string::npos) << report;
    // Checked in both directions: a file without alpha must not carry the box either, or readers
    // would take its picture for one with opacity.
    EXPECT_EQ(report.find("<channelDefinitionBox>") != std::string::npos, c.alpha);

    J2KDecodeRun back(file);
    ASSERT_EQ(back.error, noErr);
    EXPECT_EQ(back.d.xResolution, 300);
    EXPECT_EQ(std::string(back.d.xmp.begin(), back.d.xmp.end()), xmp);
    // A lossy file has no exact samples to compare, but its validity, resolution and XMP have been
    // checked by now.
    if (c.lossy) continue;
    // OpenJPEG's tool as the judge of the samples.
    const std::string decoded = path + (c.kind == 0 ? ".pgm" : c.alpha ? ".png" : ".ppm");
    // The tool picks its output format by the file's extension: PGM for grey, PPM for RGB, and PNG
    // where alpha has to be kept.
    ASSERT_TRUE(test::runCommand("opj_decompress -i " + path + " -o " + decoded));
    J2KBytes samples = test::readFileBytes(decoded);
    if (c.alpha) {
      // PNG data is compressed, so Pillow unpacks it to plain R, G, B, A bytes. PGM and PPM need
      // no such step.
      ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; open(sys.argv[2], 'wb')"
                                   ".write(Image.open(sys.argv[1]).tobytes())\" " + decoded + " " + decoded + ".raw"));
      samples = test::readFileBytes(decoded + ".raw");
    }
    const std::size_t channels = c.kind == 0 ? 1 : c.alpha ? 4 : 3;
    ASSERT_GE(samples.size(), std::size_t(w * h) * channels);
    // Counts back from the end, which skips a PGM or PPM header of whatever length. The check
    // above keeps the subtraction from wrapping below zero; for the unpacked PNG the offset is 0.
    const UInt8* got = samples.data() + samples.size() - std::size_t(w * h) * channels;
    int mismatches = 0;
    for (SInt64 i = 0; i < w * h; ++i)
      for (std::size_t k = 0; k < channels; ++k) {
        // The source has alpha first and the tool puts it last: k = 0, 1, 2 read bytes 1, 2, 3,
        // and k = 3 wraps to byte 0. The colours are expected untouched, with no alpha arithmetic.
        const UInt8 expected = c.kind == 0 ? pixels[std::size_t(i)] : pixels[std::size_t(i) * 4 + (k + 1) % 4];
        mismatches += got[std::size_t(i) * channels + k] != expected;
      }
    EXPECT_EQ(mismatches, 0);
  }

  // A target of 500 KB: a noisy picture of 2.4 MB fits into 512,000 bytes.
  const SInt64 bw = 1000, bh = 800;
  const J2KBytes big = j2kPictureOf(1, bw, bh, false);
  JPEG2000EncodeSettings s;
  s.lossy = true;
  s.targetSize = 500 * 1024;
  s.quality = 0;
  J2KBytes file;
  ASSERT_EQ(encodeJPEG2000ToBytes(big.data(), 4 * bw, bw, bh, s, &file), noErr);
  // The target is a ceiling of 500 × 1024 = 512,000 bytes. The lower bound beside it catches an
  // encoder that meets the ceiling by throwing away far more detail than it had to.
  EXPECT_LE(file.size(), 512000u);
  EXPECT_GT(file.size(), 400000u);
}

// Grok decodes what it can read, OpenJPEG the rest: every kind gives the picture OpenJPEG
// alone gives, byte for byte (reversible and irreversible, tiles, alpha, 12-bit grey,
// subsampled YCbCr, signed samples, five components, every encoder's files).
TEST(JPEG2000Codec, GrokAndOpenJPEGGiveTheSamePictures) {
  OD_REQUIRE_INSTALLED(haveJ2KTools(), kJ2KToolsNote);
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kJ2KFilesScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  // Adds what the shared script lacks: -I selects the irreversible transform, once for a whole
  // picture and once for a tiled one with alpha.
  ASSERT_TRUE(test::runCommand("cd '" + folder.path() + "' && opj_compress -i rgb.ppm -o lossy.jp2 -I -r 12 "
                               ">/dev/null && opj_compress -i rgba.png -o tiled.jp2 -I -t 16,16 -n 3 -r 8 >/dev/null"));
  for (const char* name : {"rgb.jp2", "tiles.j2k", "g12.jp2", "rgba.jp2", "y420.j2k", "s8.j2k", "five.j2k",
                           "grok.jp2", "ffmpeg.j2k", "meta.jp2", "lossy.jp2", "tiled.jp2"}) {
    SCOPED_TRACE(name);
    const J2KBytes file = test::readFileBytes(folder.file(name));
    for (const bool straight : {false, true}) {
      JPEG2000Decoded both, alone;
      const OSErr first = decodeJPEG2000Image(file.data(), SInt64(file.size()), nullptr, &both, nullptr, straight);
      // Set for the second decode only and cleared before the first ASSERT. A failing ASSERT
      // returns from the test at once, and a switch left on would make later decodes skip Grok.
      jpeg2000DecodeByOpenJPEGAlone = true;
      const OSErr second = decodeJPEG2000Image(file.data(), SInt64(file.size()), nullptr, &alone, nullptr, straight);
      jpeg2000DecodeByOpenJPEGAlone = false;
      ASSERT_EQ(first, noErr);
      ASSERT_EQ(second, noErr);
      EXPECT_EQ(both.width, alone.width);
      EXPECT_EQ(both.height, alone.height);
      EXPECT_EQ(both.components, alone.components);
      EXPECT_EQ(both.colourSpace, alone.colourSpace);
      EXPECT_EQ(both.bitsPerPixel, alone.bitsPerPixel);
      ASSERT_TRUE(both.context && alone.context);
      // Equal row lengths allow one comparison over the whole buffer, any bytes between rows
      // included.
      ASSERT_EQ(CGBitmapContextGetBytesPerRow(both.context), CGBitmapContextGetBytesPerRow(alone.context));
      const auto* a = static_cast<const UInt8*>(CGBitmapContextGetData(both.context));
      const auto* b = static_cast<const UInt8*>(CGBitmapContextGetData(alone.context));
      EXPECT_TRUE(std::equal(a, a + CGBitmapContextGetBytesPerRow(both.context) * std::size_t(both.height), b));
      releaseJPEG2000Decoded(&both);
      releaseJPEG2000Decoded(&alone);
    }
  }
  // Grok did the decoding: its library was loaded for it.
  std::ifstream maps("/proc/self/maps");
  const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  EXPECT_NE(mapped.find("libgrokj2k"), std::string::npos);
}

// Pictures large enough to be stored in bands of rows give the same bytes on one thread
// as on several: RGB, premultiplied and straight alpha, 4:2:0 YCbCr whose chroma rows
// straddle the bands' edges, and 12-bit grey.
TEST(JPEG2000Codec, BandedStoringGivesTheSinglePassBytes) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("opj_compress"), "libopenjp2-tools and python3-pil");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), R"PY(
import os, random, subprocess, sys
from PIL import Image
out = sys.argv[1]
def f(n): return os.path.join(out, n)
def run(*a): subprocess.run(list(a), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
random.seed(5)
noise = lambda n: bytes(random.randrange(256) for _ in range(n))
open(f("rgb.ppm"), "wb").write(b"P6\n640 503\n255\n" + noise(640 * 503 * 3))
Image.frombytes("RGBA", (600, 470), noise(600 * 470 * 4)).save(f("rgba.png"))
open(f("yuv.raw"), "wb").write(noise(640 * 502 + 2 * 320 * 251))
g = b"".join(((x * 67 + y * 31) % 4096).to_bytes(2, "big") for y in range(600) for x in range(1000))
open(f("g12.pgm"), "wb").write(b"P5\n1000 600\n4095\n" + g)
run("opj_compress", "-i", f("rgb.ppm"), "-o", f("rgb.jp2"), "-r", "10")
run("opj_compress", "-i", f("rgba.png"), "-o", f("rgba.jp2"))
run("opj_compress", "-i", f("yuv.raw"), "-o", f("y420.j2k"), "-F", "640,502,3,8,u@1x1:2x2:2x2")
run("opj_compress", "-i", f("g12.pgm"), "-o", f("g12.jp2"))
)PY",
                                folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  for (const char* name : {"rgb.jp2", "rgba.jp2", "y420.j2k", "g12.jp2"}) {
    const J2KBytes file = test::readFileBytes(folder.file(name));
    for (const bool straight : {false, true}) {
      SCOPED_TRACE(std::string(name) + (straight ? " straight" : " premultiplied"));
      JPEG2000Decoded single, banded;
      // One thread gives the reference and six the result under test. The limit goes back to 0
      // before the checks, so that a failing ASSERT cannot carry it into other tests.
      rowBandThreadLimit = 1;
      const OSErr first = decodeJPEG2000Image(file.data(), SInt64(file.size()), nullptr, &single, nullptr, straight);
      rowBandThreadLimit = 6;
      const OSErr second = decodeJPEG2000Image(file.data(), SInt64(file.size()), nullptr, &banded, nullptr, straight);
      rowBandThreadLimit = 0;
      ASSERT_EQ(first, noErr);
      ASSERT_EQ(second, noErr);
      ASSERT_TRUE(single.context && banded.context);
      const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(single.context);
      ASSERT_EQ(rowBytes, CGBitmapContextGetBytesPerRow(banded.context));
      ASSERT_EQ(single.height, banded.height);
      // Makes sure the picture is large enough to be split; otherwise both decodes would take the
      // same single pass and their equality would prove nothing. Anyone shrinking the script's
      // pictures will meet this check first.
      ASSERT_FALSE(rowBandPlanIsSingle(std::size_t(single.height), rowBytes));
      const auto* a = static_cast<const UInt8*>(CGBitmapContextGetData(single.context));
      const auto* b = static_cast<const UInt8*>(CGBitmapContextGetData(banded.context));
      EXPECT_TRUE(std::equal(a, a + rowBytes * std::size_t(single.height), b));
      releaseJPEG2000Decoded(&single);
      releaseJPEG2000Decoded(&banded);
    }
  }
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// Reversible (lossless) files of OpenJPEG's encoder decode to opj_decompress's samples,
// code for code: 8-bit RGB and grey, and grey and RGB of 12 and 16 bits (spread over the
// 16-bit range, brought back to the file's depth for the comparison), whole and tiled.
TEST(JPEG2000Codec, LosslessFilesEqualOpjDecompressSampleForSample) {
  OD_REQUIRE_INSTALLED(test::haveTool("opj_compress") && test::haveTool("opj_decompress") && test::havePillow(),
                       "libopenjp2-tools and python3-pil");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), R"PY(
import sys
d = sys.argv[1]
w, h = 61, 47
def px(x, y, c, bits):
    return ((x * 7919 + y * 104729 + c * 1299709 + x * y * 31) * 2654435761 >> 7) % (1 << bits)
for name, channels, bits in (('rgb8', 3, 8), ('grey8', 1, 8), ('grey12', 1, 12), ('grey16', 1, 16), ('rgb12', 3, 12), ('rgb16', 3, 16)):
    m = (1 << bits) - 1
    body = bytearray()
    for y in range(h):
        for x in range(w):
            for c in range(channels):
                v = px(x, y, c, bits)
                body += bytes([v]) if bits == 8 else bytes([v >> 8, v & 255])
    head = b'P6' if channels == 3 else b'P5'
    open('%s/%s.%s' % (d, name, 'ppm' if channels == 3 else 'pgm'), 'wb').write(head + b'\n%d %d\n%d\n' % (w, h, m) + body)
)PY",
                              folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  // Options begin with a space because they are appended straight after the quoted output name in
  // the command.
  struct Case {
    const char* source;
    int channels, bits;
    const char* options;
  } cases[] = {{"rgb8.ppm", 3, 8, ""},     {"grey8.pgm", 1, 8, ""},       {"grey12.pgm", 1, 12, ""},
               {"grey16.pgm", 1, 16, ""},  {"rgb8.ppm", 3, 8, " -t 16,16 -n 3"}, {"grey16.pgm", 1, 16, " -t 16,16 -n 3"},
               {"rgb12.ppm", 3, 12, ""},   {"rgb16.ppm", 3, 16, ""},      {"rgb16.ppm", 3, 16, " -t 16,16 -n 3"}};
  for (const Case& c : cases) {
    // The tiled run of a source gets its own stem, such as rgb8.ppm.tiled, so its files do not
    // overwrite those of the whole one.
    const std::string stem = folder.file(std::string(c.source) + (c.options[0] ? ".tiled" : ""));
    SCOPED_TRACE(stem);
    const std::string ref = stem + (c.channels == 3 ? ".ref.ppm" : ".ref.pgm");
    // The && keeps opj_decompress from running on a file that was never written, and both tools
    // log to the file shown on failure.
    ASSERT_TRUE(test::runCommand("opj_compress -i '" + folder.file(c.source) + "' -o '" + stem + ".jp2'" + c.options +
                                 " && opj_decompress -i '" + stem + ".jp2' -o '" + ref + "'",
                                 folder.file("opj.log")))
        << test::captureCommand("cat " + folder.file("opj.log"));
    const J2KBytes file = test::readFileBytes(stem + ".jp2");
    const J2KBytes pnm = test::readFileBytes(ref);
    JPEG2000Decoded d;
    ASSERT_EQ(decodeJPEG2000Image(file.data(), SInt64(file.size()), nullptr, &d, nullptr, false), noErr);
    ASSERT_TRUE(d.context);
    const std::size_t w = CGBitmapContextGetWidth(d.context), h = CGBitmapContextGetHeight(d.context);
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(d.context);
    const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(d.context));
    const std::size_t bpp = CGBitmapContextGetBitsPerPixel(d.context);
    // The reference's samples end its file.
    const std::size_t samplesBytes = w * h * std::size_t(c.channels) * (c.bits > 8 ? 2 : 1);
    // Strictly greater, because a header must precede the samples; it also keeps the next
    // subtraction from wrapping. For 61 x 47 RGB at 16 bits the samples take 17,202 bytes.
    ASSERT_GT(pnm.size(), samplesBytes);
    const std::size_t at = pnm.size() - samplesBytes;
    std::size_t differing = 0;
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x)
        for (int k = 0; k < c.channels; ++k) {
          const std::size_t i = (y * w + x) * std::size_t(c.channels) + std::size_t(k);
          // PGM and PPM store samples deeper than 8 bits with the high byte first, unlike the
          // bitmap's native order read below.
          const unsigned want = c.bits > 8 ? unsigned(pnm[at + 2 * i] << 8 | pnm[at + 2 * i + 1]) : pnm[at + i];
          unsigned got = 0;
          const UInt8* p = base + y * rowBytes + x * bpp / 8;
          if (c.bits > 8) {
            // Deeper samples keep 16 bits (RGB in a 64-bit pixel, grey alone), each
            // v × 65535 / (2^bits − 1), rounded: back to the code.
            ASSERT_EQ(bpp, c.channels == 3 ? 64u : 16u);
            UInt16 v = 0;
            // In the 64-bit pixel the colours start at byte 0, so colour k is at 2 × k, whereas
            // the 32-bit pixel has a byte in front of them.
            std::memcpy(&v, p + 2 * k, 2);
            const unsigned m = (1u << c.bits) - 1;
            // Undoes the spreading with rounding: the 12-bit code 2048 is stored as 32776, and
            // (32776 × 4095 + 32767) / 65535 gives 2048 again. At 16 bits m is 65535 and the value
            // returns unchanged; even the largest sum, 4,294,868,992, fits in 32 bits.
            got = (unsigned(v) * m + 32767) / 65535;
          } else if (bpp == 32) {
            got = p[1 + k];
          } else {
            got = p[0];
          }
          if (got != want) ++differing;
        }
    EXPECT_EQ(differing, 0u) << "of " << w * h * std::size_t(c.channels);
    releaseJPEG2000Decoded(&d);
  }
}

}  // namespace
}  // namespace od
