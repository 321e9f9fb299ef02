// VPB headers and pixels built from the layout, and the writer's pictures, stencils and
// cut-outs read back through the reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Minor/Legacy/VPBCodec.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

using test::Bytes;

// Headers are put together in memory from tagged records and followed by raw pixel bytes, then
// given to readVPBImage through a CodecHarness, which shows the pixels, the texts and the
// refusals. The tests for reading use vpbFile for the whole file and entry for the image entries
// inside it. The last test runs the other way: writeVPBImage writes into a scratch folder, some
// bytes of the file are checked directly, and the file is read back. That test also swaps the host
// services, which have to be put back before it can end.
struct VPBRecordSpec {
  UInt8 type;
  Bytes data;
};

/// Records from 0, 255 up to 1024, the caption there, then the pixels (rows of pairs).
Bytes vpbFile(const std::vector<VPBRecordSpec>& records, const Bytes& pixels, const std::string& caption = "") {
  Bytes b;
  for (const VPBRecordSpec& r : records) {
    // The length is a single byte, so the data of one record must not exceed 255 bytes.
    b.insert(b.end(), {r.type, 0, UInt8(r.data.size())});
    b.insert(b.end(), r.data.begin(), r.data.end());
  }
  // The resize fills only what follows the records. They have to end before 1024, or the caption
  // would overwrite them.
  b.resize(2048, 255);
  // High byte first: "The caption" has 11 characters and gives 0, 11. An empty caption still
  // writes 0, 0, because the 255 fill would stand there as a length of 65,535.
  b[1024] = UInt8(caption.size() >> 8), b[1025] = UInt8(caption.size());
  std::copy(caption.begin(), caption.end(), b.begin() + 1026);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// Six 16-bit values and two 32-bit ones make 20 bytes, high byte first. Offsets count from byte
// 1024 of the file: 1024 means the first pixel byte at 2048, and 1032 the byte eight further on.
Bytes entry(int kind, int width, int height, UInt32 offset) {
  Bytes e;
  for (UInt32 v : {UInt32(kind), 0u, UInt32(width), UInt32(height), 1u, 1u}) test::putBE(e, v, 2);
  test::putBE(e, offset, 4);
  // 4:2:2 takes two bytes a pixel, so a 4 × 1 picture counts 8 bytes.
  test::putBE(e, UInt32(2 * width * height), 4);
  return e;
}

Bytes textOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(VPBCodec, HeaderRecordsAndStudioRange) {
  // One pair black (Y 16), one white (Y 235).
  const Bytes pixels = {128, 16, 128, 16, 128, 235, 128, 235};
  // The "extension" case below uses this same list, so the file name is all that can make the
  // reader refuse it.
  const std::vector<VPBRecordSpec> good = {
      {3, textOf("Picture")}, {2, textOf("A headline")}, {4, {0, 0, 0, 0}}, {16, entry(16, 4, 1, 1024)},
      {153, {0, 100}},        {10, textOf("Someone")},   {13, {0, 0, 0, 0}}};
  test::CodecHarness h;
  ASSERT_TRUE(readVPBImage(h.args(vpbFile(good, pixels, "The caption"), "a.vpb")));
  // Colour differences of 128 are neutral, so the luminance alone decides: (16 - 16) × 255 / 219
  // is 0 and (235 - 16) × 255 / 219 is 255. Each pixel has its own luminance byte, which gives two
  // black and two white pixels.
  EXPECT_EQ(test::rgbOf(h.rgba()), (Bytes{0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255}));
  EXPECT_EQ(h.verfahren(), "VPB");
  EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("VPB "));
  EXPECT_EQ(h.comment(), "TYPE: Picture");
  ASSERT_NE(h.rec()->IPTCPtr, nullptr);
  EXPECT_EQ(stringFromIPTCValue(h.rec()->IPTCPtr->headline), "A headline");
  EXPECT_EQ(stringFromIPTCValue(h.rec()->IPTCPtr->byLine), "Someone");
  EXPECT_EQ(stringFromIPTCValue(h.rec()->IPTCPtr->caption), "The caption");

  // Refused: record 153 of length 3, a size record of length 2, no image entry, an entry
  // record of 19 bytes, a caption index past the file, another extension.
  struct Case {
    const char* what;
    std::vector<VPBRecordSpec> records;
    const char* name;
  };
  const Case refused[] = {
      {"153 of length 3", {{16, entry(16, 4, 1, 1024)}, {153, {0, 100, 0}}}, "a.vpb"},
      {"4 of length 2", {{4, {0, 0}}, {16, entry(16, 4, 1, 1024)}}, "a.vpb"},
      {"no entry", {{3, textOf("Picture")}}, "a.vpb"},
      {"19-byte entry", {{16, Bytes(19, 0)}}, "a.vpb"},
      {"caption index 9", {{16, entry(16, 4, 1, 1024)}, {13, {0, 0, 0, 9}}}, "a.vpb"},
      {"extension", good, "a.yuv"},
  };
  for (const Case& c : refused) {
    // A fresh harness for each case, so the null world below proves that this very call left no
    // picture behind.
    test::CodecHarness d;
    EXPECT_FALSE(readVPBImage(d.args(vpbFile(c.records, pixels), c.name))) << c.what;
    EXPECT_EQ(d.rec()->BildODGWorldPtr, nullptr) << c.what;
  }
}

TEST(VPBCodec, CutOutStencilBecomesAlpha) {
  // Picture at 0: two grey pairs; stencil at 8: opaque then clear.
  const Bytes pixels = {128, 126, 128, 126, 128, 126, 128, 126, 128, 235, 128, 235, 128, 16, 128, 16};
  test::CodecHarness h;
  // Both entries share one record of type 16, 40 bytes long. The first value of an entry tells
  // them apart: 16 for the picture, 17 for the stencil.
  Bytes e = entry(16, 4, 1, 1024);
  const Bytes second = entry(17, 4, 1, 1032);
  e.insert(e.end(), second.begin(), second.end());
  ASSERT_TRUE(readVPBImage(h.args(vpbFile({{3, textOf("Cutout")}, {16, e}}, pixels), "c.VPB")));
  ASSERT_NE(getCurrentAlphaContext(h.document.get()), nullptr);
  const Bytes rgba = h.rgba();
  // Every fourth byte from index 3 is an alpha. The stencil's luminance 235 comes back as 255 and
  // 16 as 0.
  EXPECT_EQ((Bytes{rgba[3], rgba[7], rgba[11], rgba[15]}), (Bytes{255, 255, 0, 0}));
}

TEST(VPBCodec, WrittenPicturesStencilsAndCutOutsReadBack) {
  test::CodecHarness source;
  // 1001 pixels wide: rows of 1008 in the file.
  CGPtr<CGContext> image(ODQCreateXRGBBitmapContext(1001, 3));
  auto* px = static_cast<UInt8*>(CGBitmapContextGetData(image.get()));
  const SInt64 rb = SInt64(CGBitmapContextGetBytesPerRow(image.get()));
  // Each row has one colour, (40, 200, 90), (100, 150, 90) and (160, 100, 90), so sharing colour
  // differences between two neighbouring pixels loses nothing and the tolerance below can stay
  // small.
  for (SInt64 y = 0; y < 3; ++y)
    for (SInt64 x = 0; x < 1001; ++x)
      px[y * rb + 4 * x + 1] = UInt8(40 + y * 60), px[y * rb + 4 * x + 2] = UInt8(200 - y * 50), px[y * rb + 4 * x + 3] = 90;
  test::WriteTarget target;
  std::vector<std::string> notes;
  const HostServices saved = hostServices();
  HostServices recording = saved;
  recording.noteAlert = [&](const std::string& m) {
    notes.push_back(m);
    return true;
  };
  installHostServices(recording);
  source.context->showNotifications = true;
  CodecWriteArgs wide = target.args(source.context.get(), source.document.get(), image.get(), "w.vpb");
  wide.alertKind = 0;
  const bool written = writeVPBImage(wide);
  // Put back before the first assertion: a failing ASSERT leaves the test at once, and the
  // installed callback holds a reference to the local notes.
  installHostServices(saved);
  ASSERT_TRUE(written);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("width divisible by 8"), std::string::npos) << notes[0];
  const Bytes w = test::readFileBytes(target.folder.file("w.vpb"));
  // The kind first, then the size record, then the entry: width 1008, pixel ratio 1 and 1.
  ASSERT_GE(w.size(), 2048u + 2 * 1008 * 3);
  EXPECT_EQ(Bytes(w.begin(), w.begin() + 10), (Bytes{3, 0, 7, 'P', 'i', 'c', 't', 'u', 'r', 'e'}));
  // The kind record takes 10 bytes and the size record 3 + 4, then come the 3 leading bytes of the
  // entry record, so the entry's data starts at 20 and its type is at 17. Bytes 4 to 11 of the
  // entry hold width, height and the two ratio values; 0x03F0 is 1008.
  const std::size_t e = 10 + 7 + 3;
  EXPECT_EQ(w[e - 3], 16);
  EXPECT_EQ(Bytes(w.begin() + std::ptrdiff_t(e + 4), w.begin() + std::ptrdiff_t(e + 12)), (Bytes{0x03, 0xF0, 0, 3, 0, 1, 0, 1}));
  // The pixels are 2 × 1008 × 3 = 6,048 bytes, so the data must be filled up to at least 6,144.
  EXPECT_EQ((w.size() - 2048) % 1024, 0u);
  test::CodecHarness back;
  ASSERT_TRUE(readVPBImage(back.args(w, "w.vpb")));
  ASSERT_EQ(back.rec()->Breite, 1008);
  const Bytes rgb = test::rgbOf(back.rgba());
  for (SInt64 y = 0; y < 3; ++y) {
    const Bytes expected = {UInt8(40 + y * 60), UInt8(200 - y * 50), 90};
    // Column 1000 is the last one of the source. Columns 1001 to 1007 are row padding and are not
    // compared, but the index has to step by the padded width of 1008.
    for (SInt64 x : {SInt64(0), SInt64(500), SInt64(1000)})
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(rgb[std::size_t((y * 1008 + x) * 3 + k)], expected[std::size_t(k)], 2) << y << " " << x;
  }

  // A grey picture is a stencil; a picture with alpha a cut-out whose stencil comes back.
  CGPtr<CGContext> grey(ODQCreateGrayBitmapContext(8, 1, 8));
  std::memset(CGBitmapContextGetData(grey.get()), 200, 8);
  test::WriteTarget stencil;
  ASSERT_TRUE(writeVPBImage(stencil.args(source.context.get(), source.document.get(), grey.get(), "s.vpb")));
  // Byte 3 is the first letter of the kind's text, after type, flag and length. The picture
  // written above has 'P' there.
  EXPECT_EQ(test::readFileBytes(stencil.folder.file("s.vpb"))[3], 'S');

  CGPtr<CGContext> colour(ODQCreateXRGBBitmapContext(8, 1));
  CGPtr<CGContext> alpha(ODQCreateGrayBitmapContext(8, 1, 8));
  auto* a = static_cast<UInt8*>(CGBitmapContextGetData(alpha.get()));
  for (int x = 0; x < 8; ++x) a[x] = x < 4 ? 0 : 255;  // inverted: the left half opaque
  test::WriteTarget cut;
  CodecWriteArgs args = cut.args(source.context.get(), source.document.get(), colour.get(), "c.vpb");
  args.alpha = alpha.get();
  ASSERT_TRUE(writeVPBImage(args));
  test::CodecHarness cutBack;
  ASSERT_TRUE(readVPBImage(cutBack.args(test::readFileBytes(cut.folder.file("c.vpb")), "c.vpb")));
  const Bytes rgba = cutBack.rgba();
  // Pixels 0, 3, 4 and 7 are the two ends of each half, so an edge shifted by one pixel would show
  // as well as a swapped polarity.
  EXPECT_EQ((Bytes{rgba[3], rgba[4 * 3 + 3], rgba[4 * 4 + 3], rgba[4 * 7 + 3]}), (Bytes{255, 255, 0, 0}));
}

}  // namespace
}  // namespace od
