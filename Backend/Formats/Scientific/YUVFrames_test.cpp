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

}  // namespace
}  // namespace od
