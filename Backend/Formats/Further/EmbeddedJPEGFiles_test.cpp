/*
 * Checks the readers of pictures wrapped in other containers against files made on the spot. For
 * the fixture's tests a Python script first writes the sample containers into a scratch folder,
 * and file() then loads them as bytes. Each read gets a new EmbeddedRead, so nothing carries over
 * between reads except what a test passes in itself. Results are judged by the document's record
 * fields and by its RGBA pixels, exactly for raw data and only by dominant colour where JPEG loss
 * makes single values uncertain.
 */
#include "Backend/Formats/Further/EmbeddedJPEGFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/SizedBlock.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using EmbeddedBytes = std::vector<UInt8>;

// Containers built around Pillow's JPEG files as each format lays them out, and a raw
// ITHMB frame with the pixels numpy computes from the format's YUV rule.
constexpr const char* kContainersScript = R"PY(
import io, os, struct, sys
import numpy as np
from PIL import Image
out = sys.argv[1]
def f(n): return os.path.join(out, n)
def jpeg(size, colour):
    b = io.BytesIO(); Image.new("RGB", size, colour).save(b, "JPEG", quality=95); return b.getvalue()
reds = [jpeg((40, 30), c) for c in ((220, 20, 20), (20, 220, 20), (20, 20, 220))]
psf = bytearray(b"FSPA" + bytes(100))
for j in reds:
    psf += j + bytes(1100)
open(f("three.psf"), "wb").write(psf)
open(f("pic.snx"), "wb").write(b"SNXHEADER" + bytes(91) + reds[0])
open(f("plain.snx"), "wb").write(reds[0])
# DSCIM: record 0x80 (DSCIM, the JPEG offset at payload 54), record 0x81 (date), end.
payload = bytearray(60); payload[0:5] = b"DSCIM"
date = bytes([0x09, 0, 0x99, 0x12, 0x31, 0x23, 0x59, 0x58])
head_len = 2 + len(payload) + 2 + len(date) + 2
offset = 512
struct.pack_into(">I", payload, 54, offset)
j6i = bytearray(b"\x80" + bytes([len(payload)]) + payload + b"\x81" + bytes([len(date)]) + date + b"\xff\x00")
j6i += bytes(offset - len(j6i)) + jpeg((640, 480), (100, 150, 200))
open(f("cam.j6i"), "wb").write(j6i)
# HPI: the PNG mask white on the left half, black on the right.
mask = Image.new("L", (40, 30), 0); mask.paste(255, (0, 0, 20, 30))
b = io.BytesIO(); mask.save(b, "PNG"); png = b.getvalue()
j = reds[1]
hpi = bytearray(b"\x89HPI" + bytes(24))
struct.pack_into("<IIII", hpi, 12, 28, len(j), 28 + len(j), len(png))
hpi += j + png
open(f("pic.hpi"), "wb").write(hpi)
# ITHMB: a raw frame, and the same frame with a JPEG behind it.
rng = np.random.default_rng(2)
frame = rng.integers(0, 256, 691200, dtype=np.uint8)
open(f("raw.ithmb"), "wb").write(frame.tobytes())
fields = frame.reshape(2, 240, 360, 4).astype(np.float64) / 255
rgb = np.zeros((480, 720, 3), np.uint8)
for r in range(480):
    row = fields[r % 2, r // 2]
    u, y0, v, y1 = row[:, 0], row[:, 1], row[:, 2], row[:, 3]
    for k, yv in enumerate((y0, y1)):
        cols = [yv + 1.14 * (v - 0.5), yv - 0.394 * (u - 0.5) - 0.581 * (v - 0.5), yv + 2.028 * (u - 0.5)]
        for c in range(3):
            rgb[r, k::2, c] = (np.clip(cols[c], 0, 1) * 65535).astype(np.uint16) >> 8
open(f("raw.rgb"), "wb").write(rgb.tobytes())
open(f("jpeg.ithmb"), "wb").write(frame.tobytes() + bytes(100) + reds[2] + bytes(2000))
)PY";

// One read's surroundings. The context stands before the document because members are initialised
// in declaration order and the document is created from the context; destruction runs the other
// way, so the document reference goes first.
struct EmbeddedRead {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  T_BildRecS* rec() { return document->bildPtr(); }
  // Verfahren is a Pascal string: byte 0 holds the length and the text starts at byte 1, so a
  // length of 5 followed by "ithmb" gives "ithmb" without needing a terminating null.
  std::string method() { return std::string(reinterpret_cast<char*>(rec()->Verfahren + 1), rec()->Verfahren[0]); }
  /// Which of red, green and blue the picture mostly is.
  int dominant() {
    const test::Bytes rgba = test::documentRGBA(document.get());
    // Alpha is left out of the sums. A 40 × 30 picture near (20, 220, 20) gives about 24,000,
    // 264,000 and 24,000, hence 1; on a tie the lowest index wins.
    long sums[3] = {0, 0, 0};
    for (std::size_t i = 0; i < rgba.size(); i += 4)
      for (std::size_t c = 0; c < 3; ++c) sums[c] += rgba[i + c];
    return int(std::max_element(sums, sums + 3) - sums);
  }
};

class EmbeddedJPEGFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OD_REQUIRE_INSTALLED(test::havePillow() && test::havePythonModule("numpy"), "python3-pil and python3-numpy");
    // The script finds its output folder in its first argument. A fatal failure here keeps the
    // test body from running, so no test reads files that were never written.
    ASSERT_TRUE(test::runPython(folder.path(), kContainersScript, folder.path()))
        << test::captureCommand("cat " + folder.file("python.log"));
  }
  EmbeddedBytes file(const char* name) { return test::readFileBytes(folder.file(name)); }
  test::ScratchFolder folder;
};

// PSF: three JFIF pictures are three pages, read in turn.
TEST_F(EmbeddedJPEGFilesTest, PSFPicturesArePages) {
  const EmbeddedBytes psf = file("three.psf");
  // Kept outside the loop while the document is new on each pass: this state is the only thing
  // that carries the position from one page to the next.
  SubImageState state{0, 0, 0};
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    EmbeddedRead r;
    ASSERT_TRUE(readPSFImage(r.context.get(), r.document.get(), psf.data(), SInt64(psf.size()), "x.psf", 1, &state));
    EXPECT_EQ(r.rec()->Seiten, 3);
    EXPECT_EQ(r.rec()->AktSeite, page);
    EXPECT_EQ(r.rec()->Format, FOUR_CHAR_CODE(".PWP"));
    // The script stores red, green and blue in that order, so the page index is also the index of
    // the expected colour.
    EXPECT_EQ(r.dominant(), page);
  }
}

// ITHMB: a frame of exactly 691,200 bytes is the raw YUV frame numpy computes; a longer
// file with a JPEG inside opens the JPEG.
TEST_F(EmbeddedJPEGFilesTest, ITHMBRawFramesAndEmbeddedJPEG) {
  EmbeddedRead raw;
  const EmbeddedBytes frame = file("raw.ithmb");
  // 691,200 bytes are 2 fields × 240 rows × 360 groups × 4 bytes; each group holds two pixels,
  // which makes 720 × 480. The extension is in capitals here and in small letters below, so both
  // spellings are covered.
  ASSERT_TRUE(readITHMBImage(raw.context.get(), raw.document.get(), frame.data(), SInt64(frame.size()),
                             "thumbs.ITHMB", 1));
  EXPECT_EQ(raw.rec()->Breite, 720);
  EXPECT_EQ(raw.rec()->Hoehe, 480);
  const test::Bytes rgba = test::documentRGBA(raw.document.get());
  const EmbeddedBytes expected = file("raw.rgb");
  // Four bytes per pixel against three: 1,382,400 / 4 × 3 = 1,036,800. It must be fatal, since the
  // loop below indexes both buffers by the expected size.
  ASSERT_EQ(rgba.size() / 4 * 3, expected.size());
  // Counted rather than checked one by one, so a wrong conversion reports one number instead of up
  // to a million failures.
  int mismatches = 0;
  for (std::size_t i = 0; i < expected.size() / 3; ++i)
    for (std::size_t c = 0; c < 3; ++c) mismatches += rgba[4 * i + c] != expected[3 * i + c];
  EXPECT_EQ(mismatches, 0);

  EmbeddedRead jpeg;
  const EmbeddedBytes longer = file("jpeg.ithmb");
  ASSERT_TRUE(readITHMBImage(jpeg.context.get(), jpeg.document.get(), longer.data(), SInt64(longer.size()),
                             "thumbs.ithmb", 1));
  // The JPEG is 40 wide and the raw frame in front of it 720, so the width alone tells which of
  // the two was opened.
  EXPECT_EQ(jpeg.rec()->Breite, 40);
  EXPECT_EQ(jpeg.dominant(), 2);
  EXPECT_EQ(jpeg.method(), "ithmb");
  EmbeddedRead named;
  // The same bytes that were read above are refused under another extension: the length is not
  // enough without the name.
  EXPECT_FALSE(readITHMBImage(named.context.get(), named.document.get(), frame.data(), SInt64(frame.size()),
                              "thumbs.jpg", 1));
}

// A JPEG behind a header opens for its extension; a plain JPEG file is not taken.
TEST_F(EmbeddedJPEGFilesTest, HeaderedJPEGOnlyBehindAHeader) {
  struct Case {
    const char* file;
    const char* name;
    bool taken;
  };
  // The second case has the right extension but no header, the third has the header but an
  // extension other than the "SNX" asked for; each changes one condition of the first.
  for (const Case& c : {Case{"pic.snx", "pic.snx", true}, Case{"plain.snx", "plain.snx", false},
                        Case{"pic.snx", "pic.jpx", false}}) {
    SCOPED_TRACE(std::string(c.file) + " as " + c.name);
    EmbeddedRead r;
    const EmbeddedBytes bytes = file(c.file);
    EXPECT_EQ(readHeaderedJPEGImage(r.context.get(), r.document.get(), bytes.data(), SInt64(bytes.size()), c.name, 1,
                                    "SNX"),
              c.taken);
    if (c.taken) {
      EXPECT_EQ(r.rec()->Format, FOUR_CHAR_CODE("SNX "));
    }
  }
}

// DSCIM: 640 × 480 becomes 640 × 576; the date of year byte 0x99 is 1999.
TEST_F(EmbeddedJPEGFilesTest, DSCIMPixelsAreMadeSquareAndTheDateKept) {
  EmbeddedRead r;
  EmbeddedBytes bytes = file("cam.j6i");
  ASSERT_TRUE(readDSCIMImage(r.context.get(), r.document.get(), bytes.data(), SInt64(bytes.size()), 1, nullptr));
  EXPECT_EQ(r.rec()->Breite, 640);
  // The height grows by 1.2 (480 × 1.2 = 576) while the width stays.
  EXPECT_EQ(r.rec()->Hoehe, 576);
  EXPECT_EQ(r.rec()->Format, FOUR_CHAR_CODE("j6i "));
  ASSERT_NE(r.rec()->KommentarPtr, nullptr);
  // The block carries its own size, so the text is built from that and not from a terminating
  // null.
  const std::string comment(static_cast<const char*>(r.rec()->KommentarPtr), getSizedBlockSize(r.rec()->KommentarPtr));
  EXPECT_NE(comment.find("1999"), std::string::npos) << comment;
  // Each half byte is one decimal digit: 0x99 is 9 × 10 + 9 = 99, where a plain binary reading
  // would give 153.
  EXPECT_EQ(decodeBCDByte(0x05), 5);
  EXPECT_EQ(decodeBCDByte(0x99), 99);
}

// HPI: the PNG's white half keeps the picture, its black half is transparent; offsets or
// lengths beyond the data leave the file alone.
TEST_F(EmbeddedJPEGFilesTest, HPIMaskAndItsBounds) {
  const EmbeddedBytes hpi = file("pic.hpi");
  EmbeddedRead r;
  ASSERT_TRUE(readHPIImage(r.context.get(), r.document.get(), hpi.data(), SInt64(hpi.size()), "pic.hpi", 1));
  const test::Bytes rgba = test::documentRGBA(r.document.get());
  ASSERT_EQ(rgba.size(), 40u * 30 * 4);
  // Row 10, column 5 is pixel 405, its alpha at byte 1623; column 35 below is pixel 435. The mask
  // changes at column 20, so both points lie well inside their halves.
  EXPECT_EQ(rgba[4 * (10 * 40 + 5) + 3], 255);
  EXPECT_EQ(rgba[4 * (10 * 40 + 35) + 3], 0);
  EXPECT_EQ(r.dominant(), 1);

  struct Case {
    const char* what;
    std::size_t at;
    UInt32 value;
  };
  // Positions 12, 16, 20 and 24 are the header's four fields in the order the script packs them.
  // The lengths also test 32-bit overflow: 28 + 0xFFFFFFF0 wraps to 12, which would pass a bounds
  // check done in 32 bits.
  for (const Case& c : {Case{"JPEG offset past the end", 12, 0x7FFFFFF0u}, Case{"JPEG length past the end", 16, 0xFFFFFFF0u},
                        Case{"PNG offset past the end", 20, 0x7FFFFFF0u}, Case{"PNG length past the end", 24, 0xFFFFFFF0u}}) {
    SCOPED_TRACE(c.what);
    // A new copy for each case, so exactly one field is wrong at a time.
    EmbeddedBytes bad = hpi;
    // Written low byte first like the script's header: 0x7FFFFFF0 is stored as F0 FF FF 7F.
    for (int i = 0; i < 4; ++i) bad[c.at + std::size_t(i)] = UInt8(c.value >> (8 * i));
    EmbeddedRead d;
    EXPECT_FALSE(readHPIImage(d.context.get(), d.document.get(), bad.data(), SInt64(bad.size()), "pic.hpi", 1));
  }
}

// The FlashPix notice tells an interactive open and only logs in a batch; the file is
// left to the other readers either way.
TEST(EmbeddedJPEGFiles, FlashPixNoticeAlertsOnlyInteractively) {
  EmbeddedBytes fpx(600, 0);
  const UInt8 signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(fpx.data(), signature, sizeof signature);
  for (int mode : {5, 1}) {
    SCOPED_TRACE(mode);
    EmbeddedRead r;
    EXPECT_FALSE(warnFlashPixImage(r.context.get(), r.document.get(), fpx.data(), SInt64(fpx.size()), "a.fpx", mode));
    // Comparing the two truths checks both directions at once: the notice must be there in mode 5
    // and must be absent in mode 1. The new context on each pass keeps the first message out of
    // the second check.
    EXPECT_EQ(r.context->messageStr.find("FlashPix") != std::string::npos, mode == 5) << r.context->messageStr;
  }
}

}  // namespace
}  // namespace od
