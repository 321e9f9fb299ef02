#include "Backend/Formats/Scientific/YUVFrames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/ImportQuestions.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

/// Installs a size question that answers with a fixed result and size and keeps what it
/// was asked; the earlier questions come back afterwards.
struct FakeYUVQuestion {
  std::int64_t answer = 1, width = 0, height = 0;
  std::int64_t askedWidth = -1, askedLength = -1;
  int askedKind = -1, asked = 0;
  ImportQuestions saved = importQuestions();
  FakeYUVQuestion(std::int64_t a, std::int64_t w, std::int64_t h) : answer(a), width(w), height(h) {
    ImportQuestions q = saved;
    q.yuvImport = [this](std::int64_t proposed, int kind, std::int64_t length, std::int64_t* w, std::int64_t* h) {
      ++asked;
      askedWidth = proposed;
      askedKind = kind;
      askedLength = length;
      *w = width;
      *h = height;
      return std::optional<std::int64_t>(answer);
    };
    installImportQuestions(std::move(q));
  }
  ~FakeYUVQuestion() { installImportQuestions(saved); }
};

CodecReadArgs yuvInteractiveArgs(test::CodecHarness& h, const Bytes& bytes, const std::string& name) {
  CodecReadArgs a = h.args(bytes, name);
  a.alertKind = 5;
  return a;
}

// Smooth frames laid out by numpy in the layouts of the kinds, and ffmpeg's own decode
// of each (BT.601, studio range) as the reference. The NV12 file is 1,000,000 bytes, of
// which a 500 × 1332 frame fills the first 999,000.
constexpr const char* kYUVFramesScript = R"PY(
import os, subprocess, sys
import numpy as np
out = sys.argv[1]
w, h = 500, 1332
yy, xx = np.mgrid[0:h, 0:w].astype(np.float64)
rng = np.random.default_rng(3)
y = (16 + 219 * (0.5 + 0.5 * np.sin(xx / 37.0 + yy / 53.0)) + rng.integers(-3, 4, (h, w))).clip(16, 235).astype(np.uint8)
def chroma(hh, ww, phase):
    cy, cx = np.mgrid[0:hh, 0:ww].astype(np.float64)
    return (128 + 100 * np.sin(cx / 160.0 + cy / 130.0 + phase)).astype(np.uint8)
def decode(name, fmt, width, height):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'rawvideo', '-pix_fmt', fmt, '-s', '%dx%d' % (width, height),
                    '-i', os.path.join(out, name), '-sws_flags', 'accurate_rnd+full_chroma_int+bitexact',
                    '-f', 'rawvideo', '-pix_fmt', 'rgb24', os.path.join(out, name + '.rgb')], check=True)
cb, cr = chroma(h // 2, w // 2, 0.0), chroma(h // 2, w // 2, 1.7)
uv = np.stack([cb, cr], axis=2).reshape(h // 2, w)
open(os.path.join(out, 'frame.nv12'), 'wb').write(y.tobytes() + uv.tobytes() + bytes(1000))
decode('frame.nv12', 'nv12', w, h)
h2 = 300
cb2, cr2 = chroma(h2, w // 2, 0.4), chroma(h2, w // 2, 2.2)
y2 = y[:h2]
yuyv = np.stack([y2[:, 0::2], cb2, y2[:, 1::2], cr2], axis=2).reshape(h2, 2 * w)
uyvy = np.stack([cb2, y2[:, 0::2], cr2, y2[:, 1::2]], axis=2).reshape(h2, 2 * w)
open(os.path.join(out, 'frame.yuvs'), 'wb').write(yuyv.tobytes())
open(os.path.join(out, 'frame.2vuy'), 'wb').write(uyvy.tobytes())
decode('frame.yuvs', 'yuyv422', w, h2)
decode('frame.2vuy', 'uyvy422', w, h2)
)PY";

int yuvLargestDifference(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

// The asked size reads each layout as ffmpeg's rawvideo decoding does: NV12 at the
// height the dialog computes for 1,000,000 bytes at width 500, and both 4:2:2 orders.
TEST(YUVFramesTest, AskedFramesDecodeAsFFmpegDoes) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy"), "python3-numpy");
  OD_REQUIRE_INSTALLED(test::haveTool("ffmpeg"), "ffmpeg");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kYUVFramesScript, folder.path()));
  struct Case {
    const char* name;
    int kind;
    SInt64 height;
  };
  for (const Case& c : {Case{"frame.nv12", kYUVNV12, 1332}, Case{"frame.yuvs", kYUVYUYV, 300},
                        Case{"frame.2vuy", kYUVUYVY, 300}}) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = test::readFileBytes(folder.file(c.name));
    test::CodecHarness h;
    FakeYUVQuestion question(1, 500, c.height);
    ASSERT_TRUE(readYUVImage(yuvInteractiveArgs(h, bytes, c.name)));
    EXPECT_EQ(question.askedKind, c.kind);
    EXPECT_EQ(question.askedWidth, 1280);
    EXPECT_EQ(question.askedLength, SInt64(bytes.size()));
    EXPECT_EQ(h.rec()->Breite, 500);
    EXPECT_EQ(h.rec()->Hoehe, c.height);
    EXPECT_EQ(h.verfahren(), "Diskus");
    EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE(".YUV"));
    EXPECT_LE(yuvLargestDifference(test::rgbOf(h.rgba()), test::readFileBytes(folder.file(std::string(c.name) + ".rgb"))),
              2);
  }
}

Bytes yuvFieldFrame() {
  // 720 × 576 in two fields: file row 0 white (Y 235), file row 288 black (Y 16),
  // every other row grey.
  Bytes b(829440, 0);
  for (SInt64 row = 0; row < 576; ++row)
    for (SInt64 x = 0; x < 720; x += 2) {
      UInt8* g = b.data() + row * 1440 + x * 2;
      const UInt8 y = row == 0 ? 235 : row == 288 ? 16 : 126;
      g[0] = 128, g[1] = y, g[2] = 128, g[3] = y;
    }
  return b;
}

// A length of the table names the size without a question (unless "always ask" is on);
// kind 0 weaves its two fields; ten-bit frames are read whatever the extension; the
// remembered size of a run answers for later files.
TEST(YUVFramesTest, TableSizesFieldsAndTenBitSamples) {
  {
    test::CodecHarness h;
    FakeYUVQuestion question(1, 720, 576);
    setParamAskAlwaysYUV(h.context->paramPtr(), 0);
    ASSERT_TRUE(readYUVImage(yuvInteractiveArgs(h, yuvFieldFrame(), "frame.yuv")));
    EXPECT_EQ(question.asked, 0);
    ASSERT_EQ(h.rec()->Breite, 720);
    ASSERT_EQ(h.rec()->Hoehe, 576);
    const Bytes rgb = test::rgbOf(h.rgba());
    EXPECT_EQ(Bytes(rgb.begin(), rgb.begin() + 3), (Bytes{255, 255, 255}));
    EXPECT_EQ(Bytes(rgb.begin() + 720 * 3, rgb.begin() + 720 * 3 + 3), (Bytes{0, 0, 0}));
    EXPECT_EQ(rgb[2 * 720 * 3], rgb[3 * 720 * 3]);
  }
  {
    // Cb 512, Y 940, Cr 512, Y 940 in 40 bits: white in 8 bits.
    Bytes tenBit(1036800);
    const UInt8 group[5] = {0b10000000, 0b00111010, 0b11001000, 0b00000011, 0b10101100};
    for (std::size_t i = 0; i < tenBit.size(); ++i) tenBit[i] = group[i % 5];
    for (const char* name : {"a.yuvs", "a.nv12"}) {
      test::CodecHarness h;
      setParamAskAlwaysYUV(h.context->paramPtr(), 0);
      ASSERT_TRUE(readYUVImage(yuvInteractiveArgs(h, tenBit, name))) << name;
      EXPECT_EQ(h.rec()->Breite, 720);
      EXPECT_EQ(h.rec()->Hoehe, 576);
      const Bytes rgb = test::rgbOf(h.rgba());
      EXPECT_EQ(Bytes(rgb.end() - 3, rgb.end()), (Bytes{255, 255, 255})) << name;
    }
  }
  {
    // With "always ask" on, the table's length is asked about too, once for the run.
    test::CodecHarness first, second;
    FakeYUVQuestion question(1, 720, 576);
    SInt32 set = 0, width = 0, height = 0;
    for (test::CodecHarness* h : {&first, &second}) {
      setParamAskAlwaysYUV(h->context->paramPtr(), 1);
      ASSERT_TRUE(readYUVImage(yuvInteractiveArgs(*h, yuvFieldFrame(), "frame.yuv"), {&set, &width, &height}));
      EXPECT_EQ(h->rec()->Hoehe, 576);
    }
    EXPECT_EQ(question.asked, 1);
    EXPECT_EQ((std::vector<SInt32>{set, width, height}), (std::vector<SInt32>{1, 720, 576}));
  }
}

// Hostile sizes and answers: nothing is opened half-read.
TEST(YUVFramesTest, RefusedSizesAndAnswers) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* name;
    std::int64_t answer, width, height;
    bool read;
    SInt64 rows;
  };
  const Case cases[] = {
      {"3 bytes", Bytes(3, 1), "a.yuv", 1, 1, 1, false, 0},
      {"3 bytes NV12", Bytes(3, 1), "a.nv12", 1, 1, 2, false, 0},
      {"a million square", Bytes(4000, 1), "a.yuvs", 1, 1000000, 1000000, false, 0},
      {"width 0", Bytes(4000, 1), "a.yuvs", 1, 0, 10, false, 0},
      {"cancelled", Bytes(4000, 1), "a.yuvs", 2, 10, 10, false, 0},
      {"short packed rows", Bytes(4000, 1), "a.yuvs", 1, 100, 50, true, 20},
      {"short fields", Bytes(4000, 1), "a.yuv", 1, 100, 50, false, 0},
      {"not a YUV name", Bytes(4000, 1), "a.raw", 1, 10, 10, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::CodecHarness h;
    FakeYUVQuestion question(c.answer, c.width, c.height);
    EXPECT_EQ(readYUVImage(yuvInteractiveArgs(h, c.bytes, c.name)), c.read);
    EXPECT_EQ(h.cancel, c.answer == 2 ? 1 : 0);
    if (c.read) {
      EXPECT_EQ(h.rec()->Hoehe, c.rows);
    } else {
      EXPECT_EQ(h.rec()->BildODGWorldPtr, nullptr);
    }
    // A refusal and a cut frame are told; a cancel and another format's file are not.
    const bool told = c.answer == 1 && std::string(c.name) != "a.raw";
    EXPECT_EQ(!h.context->messageStr.empty(), told) << h.context->messageStr;
  }
  // Without anyone to ask (the command line) an unknown length reads nothing.
  test::CodecHarness h;
  ImportQuestions saved = importQuestions();
  ImportQuestions none = saved;
  none.yuvImport = nullptr;
  installImportQuestions(none);
  EXPECT_FALSE(readYUVImage(yuvInteractiveArgs(h, Bytes(4000, 1), "a.yuvs")));
  installImportQuestions(saved);
}

// ---- SWS ------------------------------------------------------------------------------

/// An SWS file of the width and height whose groups hold the given 10-bit samples, in
/// the order Cb0 Y0 Cr0 Y1 Cb1 Y2 Cr1 Y3 Cb2 Y4 Cr2 Y5 of each group.
Bytes swsFile(UInt32 width, UInt32 height, const std::vector<UInt32>& samples, const std::string& title = "") {
  Bytes b(512, 0);
  for (int i = 0; i < 4; ++i) b[std::size_t(400 + i)] = UInt8(width >> (24 - 8 * i)), b[std::size_t(404 + i)] = UInt8(height >> (24 - 8 * i));
  b[439] = 16;
  std::copy(title.begin(), title.end(), b.begin() + 32);
  // Each big-endian word holds three samples in its bits 0-9, 10-19 and 20-29.
  for (std::size_t g = 0; g + 12 <= samples.size(); g += 12)
    for (std::size_t w = 0; w < 4; ++w) {
      const UInt32 word = samples[g + 3 * w] | samples[g + 3 * w + 1] << 10 | samples[g + 3 * w + 2] << 20;
      for (int i = 0; i < 4; ++i) b.push_back(UInt8(word >> (24 - 8 * i)));
    }
  if (b.size() < 1024) b.resize(1024, 0);
  return b;
}

// Each group's six pixels take their pair's colour differences; values are 10-bit / 4.
TEST(YUVFramesTest, SWSGroupsOfSixPixels) {
  // Pair 0 white, pair 1 black, pair 2 pure red (Y 81.5, Cb 90.25, Cr 240 in 8 bits).
  std::vector<UInt32> group = {512, 940, 512, 940, 512, 64, 512, 64, 361, 326, 960, 326};
  test::CodecHarness h;
  ASSERT_TRUE(readSWSImage(h.args(swsFile(5, 2, [&] {
                                     std::vector<UInt32> two = group;
                                     two.insert(two.end(), group.begin(), group.end());
                                     return two;
                                   }(), "a title"),
                                   "frame.SWS")));
  ASSERT_EQ(h.rec()->Breite, 5);
  ASSERT_EQ(h.rec()->Hoehe, 2);
  const Bytes rgb = test::rgbOf(h.rgba());
  EXPECT_EQ(Bytes(rgb.begin(), rgb.begin() + 15), (Bytes{255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0}));
  EXPECT_EQ(h.verfahren(), "SWS");
  EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE(".YUV"));
  EXPECT_EQ(h.comment(), "a title");
  // Declined quietly: another extension, the wrong byte 439, rows past the data, 1,023 bytes.
  Bytes wrongMark = swsFile(5, 2, group);
  wrongMark[439] = 15;
  Bytes tall = swsFile(5, 2, group);
  tall[407] = 200;
  for (const auto& [bytes, name] : std::vector<std::pair<Bytes, std::string>>{
           {swsFile(5, 2, group), "a.yuv"}, {wrongMark, "a.sws"}, {tall, "a.sws"}, {Bytes(1023, 0), "a.sws"}}) {
    test::CodecHarness d;
    EXPECT_FALSE(readSWSImage(d.args(bytes, name))) << name;
    EXPECT_EQ(d.rec()->BildODGWorldPtr, nullptr);
  }
}

// ffmpeg's 10-bit 4:2:2 planes repacked into SWS groups decode as ffmpeg decodes them.
// Smooth 10-bit 4:2:2 planes in ffmpeg's yuv422p10le layout, repacked into SWS groups;
// ffmpeg's decoding of the planes is the reference.
constexpr const char* kSWSScript = R"PY(
import os, subprocess, sys
import numpy as np
out = sys.argv[1]
w, h = 96, 40
yy, xx = np.mgrid[0:h, 0:w].astype(np.float64)
y = (64 + 876 * (0.5 + 0.5 * np.sin(xx / 23.0 + yy / 17.0))).astype(np.uint32)
cy, cx = np.mgrid[0:h, 0:w // 2].astype(np.float64)
cb = (512 + 380 * np.sin(cx / 40.0 + cy / 30.0)).astype(np.uint32)
cr = (512 + 380 * np.sin(cx / 35.0 + cy / 25.0 + 1.7)).astype(np.uint32)
np.concatenate([y.ravel(), cb.ravel(), cr.ravel()]).astype('<u2').tofile(os.path.join(out, 'f.yuv'))
subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'rawvideo', '-pix_fmt', 'yuv422p10le', '-s', '%dx%d' % (w, h),
                '-i', os.path.join(out, 'f.yuv'), '-sws_flags', 'accurate_rnd+full_chroma_int+bitexact',
                '-f', 'rawvideo', '-pix_fmt', 'rgb24', os.path.join(out, 'f.rgb')], check=True)
rows = []
for r in range(h):
    s = []
    for g in range(w // 6):
        Y = y[r, 6 * g:6 * g + 6]; B = cb[r, 3 * g:3 * g + 3]; R = cr[r, 3 * g:3 * g + 3]
        for t in ((B[0], Y[0], R[0]), (Y[1], B[1], Y[2]), (R[1], Y[3], B[2]), (Y[4], R[2], Y[5])):
            s.append(int(t[0]) | int(t[1]) << 10 | int(t[2]) << 20)
    rows.append(np.array(s, dtype='>u4').tobytes())
head = bytearray(512)
head[400:404] = w.to_bytes(4, 'big'); head[404:408] = h.to_bytes(4, 'big'); head[439] = 16
data = bytes(head) + b''.join(rows)
open(os.path.join(out, 'f.sws'), 'wb').write(data + bytes(max(0, 1024 - len(data))))
)PY";

TEST(YUVFramesTest, SWSDecodesAsFFmpegDecodesItsTenBitPlanes) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy"), "python3-numpy");
  OD_REQUIRE_INSTALLED(test::haveTool("ffmpeg"), "ffmpeg");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kSWSScript, folder.path()));
  const Bytes bytes = test::readFileBytes(folder.file("f.sws"));
  test::CodecHarness h;
  ASSERT_TRUE(readSWSImage(h.args(bytes, "f.sws")));
  EXPECT_LE(yuvLargestDifference(test::rgbOf(h.rgba()), test::readFileBytes(folder.file("f.rgb"))), 2);
}

// ---- The written frame -------------------------------------------------------------------

// White is Y 235 with no colour difference, black Y 16, along the whole row; a pure
// red's luminance fraction (65.48) is carried, so its pairs step between 81 and 82.
// The reader's row kernel gives yuvPixelToRGB's pixels exactly, for both matrices: an
// NV12 frame of 512 x 512 holds every pair of colour differences once (Cb by column,
// Cr by row), each under four different luminances, and a UYVY frame the same pairs
// in rows of their own.
TEST(YUVFramesTest, RowsEqualThePixelConversion) {
  constexpr SInt64 w = 512, h = 512;
  Bytes nv12(std::size_t(w * h * 3 / 2)), uyvy(std::size_t(w * h * 2));
  const auto luma = [](SInt64 x, SInt64 y) { return UInt8((x * 5 + y * 11 + (x * y) / 7) % 256); };
  for (SInt64 y = 0; y < h; ++y)
    for (SInt64 x = 0; x < w; ++x) {
      nv12[std::size_t(y * w + x)] = luma(x, y);
      UInt8* g = uyvy.data() + y * w * 2 + (x / 2) * 4;
      g[0] = UInt8(x / 2), g[2] = UInt8(y / 2), g[x % 2 ? 3 : 1] = luma(x, y);
    }
  for (SInt64 cy = 0; cy < h / 2; ++cy)
    for (SInt64 cx = 0; cx < w / 2; ++cx)
      nv12[std::size_t(w * h + cy * w + 2 * cx)] = UInt8(cx), nv12[std::size_t(w * h + cy * w + 2 * cx + 1)] = UInt8(cy);
  for (const bool bt709 : {false, true}) {
    for (const auto& [bytes, name] : std::vector<std::pair<Bytes, std::string>>{{nv12, "k.nv12"}, {uyvy, "k.2vuy"}}) {
      SCOPED_TRACE(name);
      test::CodecHarness hh;
      setParamConversionYUV(hh.context->paramPtr(), bt709 ? 1 : 0);
      SInt32 set = 1, width = SInt32(w), height = SInt32(h);
      CodecReadArgs a = hh.args(bytes, name);
      a.alertKind = 0;
      ASSERT_TRUE(readYUVImage(a, {&set, &width, &height}));
      const Bytes rgb = test::rgbOf(hh.rgba());
      int wrong = 0;
      for (SInt64 y = 0; y < h; ++y)
        for (SInt64 x = 0; x < w; ++x) {
          UInt8 want[3];
          yuvPixelToRGB(luma(x, y), int(x / 2), int(y / 2), bt709, want);
          const UInt8* got = rgb.data() + 3 * (y * w + x);
          wrong += got[0] != want[0] || got[1] != want[1] || got[2] != want[2];
        }
      EXPECT_EQ(wrong, 0) << (bt709 ? "BT.709" : "BT.601");
    }
  }
}

TEST(YUVFramesTest, PackedRowsOfKnownColours) {
  struct Case {
    UInt8 r, g, b;
    Bytes y;
  };
  for (const Case& c : {Case{255, 255, 255, {235, 235, 235, 235}}, Case{0, 0, 0, {16, 16, 16, 16}},
                        Case{255, 0, 0, {81, 81, 82, 81}}}) {
    Bytes row(4 * 8);
    for (std::size_t x = 0; x < 8; ++x) row[4 * x + 1] = c.r, row[4 * x + 2] = c.g, row[4 * x + 3] = c.b;
    Bytes out(16);
    packYUVRow(row.data(), 8, out.data());
    Bytes y;
    for (std::size_t p = 0; p < 4; ++p) {
      y.push_back(out[4 * p + 1]);
      EXPECT_EQ(out[4 * p + 1], out[4 * p + 3]);
      if (c.r == c.b) {
        EXPECT_EQ((Bytes{out[4 * p], out[4 * p + 2]}), (Bytes{128, 128})) << p;
      }
    }
    EXPECT_EQ(y, c.y) << int(c.r);
  }
}

// The frame: fitted without enlarging, even rows first; ffmpeg's uyvy422 decoding of the
// file, its fields woven back, equals the source within the rounding of the two
// conversions (a source whose marked corner differs in luminance only, so that 4:2:2
// loses nothing there).
constexpr const char* kYUVWrittenScript = R"PY(
import os, subprocess, sys
import numpy as np
out, hh = sys.argv[1], int(sys.argv[2])
subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'rawvideo', '-pix_fmt', 'uyvy422', '-s', '720x%d' % hh,
                '-i', os.path.join(out, 'w.yuv'), '-sws_flags', 'accurate_rnd+full_chroma_int+bitexact',
                '-f', 'rawvideo', '-pix_fmt', 'rgb24', os.path.join(out, 'w.rgb')], check=True)
got = np.fromfile(os.path.join(out, 'w.rgb'), dtype=np.uint8).reshape(hh, 720, 3).astype(int)
woven = np.empty_like(got)
woven[0::2] = got[:(hh + 1) // 2]
woven[1::2] = got[(hh + 1) // 2:]
src = np.fromfile(os.path.join(out, 'src.rgb'), dtype=np.uint8).reshape(hh, 720, 3).astype(int)
d = np.abs(woven - src)
open(os.path.join(out, 'worst.txt'), 'w').write('%d %d' % (int(d.max()), int(d.mean() < 0.75)))
)PY";

TEST(YUVFramesTest, WrittenFrameDecodesWithFFmpeg) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy"), "python3-numpy");
  OD_REQUIRE_INSTALLED(test::haveTool("ffmpeg"), "ffmpeg");
  test::CodecHarness h;
  CGPtr<CGContext> image(ODQCreateXRGBBitmapContext(720, 576));
  auto* px = static_cast<UInt8*>(CGBitmapContextGetData(image.get()));
  const SInt64 rb = SInt64(CGBitmapContextGetBytesPerRow(image.get()));
  Bytes source;
  for (SInt64 y = 0; y < 576; ++y)
    for (SInt64 x = 0; x < 720; ++x) {
      const int dark = x < 16 && y < 16 ? 60 : 0;  // the marked corner: luminance only
      const int rgb[3] = {70 + int(x * 120 / 719) - dark, 90 + int(y * 100 / 575) - dark, 150 - int(x * 60 / 719) - dark};
      for (int k = 0; k < 3; ++k) px[y * rb + 4 * x + 1 + k] = UInt8(rgb[k]), source.push_back(UInt8(rgb[k]));
    }
  test::WriteTarget target;
  ASSERT_TRUE(writeYUVImage(target.args(h.context.get(), h.document.get(), image.get(), "w.yuv")));
  ASSERT_EQ(test::readFileBytes(target.folder.file("w.yuv")).size(), 829440u);
  ASSERT_TRUE(test::writeFileBytes(target.folder.file("src.rgb"), source));
  ASSERT_TRUE(test::runPython(target.folder.path(), kYUVWrittenScript, target.folder.path() + " 576"));
  // The luminance is truncated with its fraction carried (±1 per sample) and ffmpeg
  // interpolates the colour differences (most at the last column): at most 4 apart,
  // well under one level on average.
  const Bytes worst = test::readFileBytes(target.folder.file("worst.txt"));
  ASSERT_EQ(worst.size(), 3u);
  EXPECT_LE(worst[0], '4');
  EXPECT_EQ(worst[2], '1');

  // And back through our reader: the same size and field order.
  test::CodecHarness back;
  setParamAskAlwaysYUV(back.context->paramPtr(), 0);
  ASSERT_TRUE(readYUVImage(back.args(test::readFileBytes(target.folder.file("w.yuv")), "w.yuv")));
  const Bytes rgb = test::rgbOf(back.rgba());
  ASSERT_EQ(rgb.size(), source.size());
  EXPECT_LE(yuvLargestDifference(rgb, source), 3);

  // NTSC: 720 × 486, a smaller picture centred on white without enlarging.
  CGPtr<CGContext> small(ODQCreateXRGBBitmapContext(100, 50));
  test::WriteTarget ntsc;
  ntsc.options.setInteger(1, "ODSaveOptionYUVFormat");
  ASSERT_TRUE(writeYUVImage(ntsc.args(h.context.get(), h.document.get(), small.get(), "n.yuv")));
  const Bytes n = test::readFileBytes(ntsc.folder.file("n.yuv"));
  ASSERT_EQ(n.size(), 699840u);
  EXPECT_EQ(Bytes(n.begin(), n.begin() + 4), (Bytes{128, 235, 128, 235}));  // white paper
  const std::size_t centre = std::size_t((243 / 2) * 1440 + 360 * 2);       // frame row 242, column 360
  EXPECT_EQ(n[centre + 1], 16);                                              // the black picture
}

}  // namespace
}  // namespace od

