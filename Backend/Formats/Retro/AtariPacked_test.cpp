#include "Backend/Formats/Retro/AtariPacked.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Retro/RetroTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;
using test::readWith;

bool isBlack(const RGBPicture& p, SInt64 x, SInt64 y) { return p.rgb[std::size_t((y * p.width + x) * 3)] == 0; }

/// A document's saved file, written from an image of the given pixels.
template <typename Writer>
Bytes save(Writer writer, CGContextRef image, SInt64 bldOption = -1) {
  test::CodecHarness h;
  test::WriteTarget target;
  if (bldOption >= 0) target.options.setInteger(bldOption, "ODSaveOptionBLDCompression");
  if (!writer(target.args(h.context.get(), h.document.get(), image, "out"))) return {};
  return test::readFileBytes(target.folder.file("out"));
}
/// A black-and-white picture: black where f says.
template <typename F>
CGContextRef bilevel(SInt64 w, SInt64 h, F f, RGBPicture* shown) {
  *shown = RGBPicture{w, h, {}};
  for (SInt64 y = 0; y < h; ++y)
    for (SInt64 x = 0; x < w; ++x) {
      const UInt8 v = f(x, y) ? 0 : 255;
      shown->rgb.insert(shown->rgb.end(), {v, v, v});
    }
  return test::xrgbImage(w, h, shown->rgb);
}

TEST(AtariPacked, STADPackingAndColumnOrder) {
  // "pM86": 32,000 literal bytes fill the screen column by column.
  Bytes f{'p', 'M', '8', '6', 0xF0, 0xF1, 0xF2};
  for (int i = 0; i < 32000; ++i) f.push_back(UInt8(i % 400 == 1 ? 0x80 : 0x00));
  const RGBPicture p = readWith(readSTADImage, f);
  ASSERT_EQ(p.width, 640);
  EXPECT_TRUE(isBlack(p, 0, 1)) << "the second byte is the first byte of line 1";
  EXPECT_FALSE(isBlack(p, 8, 0));
  // All white: the pack byte 0x00, the ID byte 0x01, the special byte 0x02, and 125 pairs
  // of the ID and 255.
  RGBPicture white;
  CGContextRef image = bilevel(640, 400, [](SInt64, SInt64) { return false; }, &white);
  const Bytes saved = save(writeSTADImage, image);
  CGContextRelease(image);
  Bytes expected{'p', 'M', '8', '5', 0x01, 0x00, 0x02};
  for (int i = 0; i < 125; ++i) expected.insert(expected.end(), {0x01, 255});
  EXPECT_EQ(saved, expected);
  // A round trip of a picture with runs, literals and bytes equal to the codes.
  RGBPicture shown;
  image = bilevel(640, 400, [](SInt64 x, SInt64 y) { return (x * 3 + y) % 11 < 3 || (y > 200 && x < 300); }, &shown);
  const Bytes again = save(writeSTADImage, image);
  CGContextRelease(image);
  EXPECT_EQ(readWith(readSTADImage, again), shown);
}

TEST(AtariPacked, ISSFiles) {
  Bytes f{'3', 'K', 'C', 'B', 'I', 'M', 'S', 'P', 0, 100, 0, 2, 0, 1};
  for (int v : {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2}) f.push_back(UInt8(v));  // rows of 4 bytes, 1 × 2
  f.resize(512, 0);
  f.insert(f.end(), {0, 255, 0, 0});
  const RGBPicture p = readWith(readISSImage, f);
  ASSERT_EQ(p.width, 2);
  EXPECT_EQ(p.rgb, (Bytes{255, 255, 255, 0, 0, 0})) << "grey 0 is white";
  // Round trips of a grey picture and a bilevel one.
  CGContextRef grey = ODQCreateGrayBitmapContext(13, 5, 8);
  RGBPicture shown{13, 5, {}};
  for (SInt64 y = 0; y < 5; ++y)
    for (SInt64 x = 0; x < 13; ++x) {
      const UInt8 g = UInt8(x * 19 + y * 7);
      static_cast<UInt8*>(CGBitmapContextGetData(grey))[std::size_t(y) * CGBitmapContextGetBytesPerRow(grey) + std::size_t(x)] = g;
      shown.rgb.insert(shown.rgb.end(), {g, g, g});
    }
  EXPECT_EQ(readWith(readISSImage, save(writeISSImage, grey)), shown);
  CGContextRelease(grey);
}

TEST(AtariPacked, BLDFiles) {
  // A plain 9 × 2 picture holds 2 bytes a row.
  Bytes plain{0, 8, 0, 1, 0x80, 0x80, 0x00, 0x00};
  test::CodecHarness h;
  EXPECT_FALSE(readBLDImage(h.args(plain, "x.pic"), false)) << "detection needs the extension";
  ASSERT_TRUE(readBLDImage(h.args(plain, "x.pic"), true)) << "the open dispatch names the format";
  const RGBPicture p = test::documentPicture(h);
  EXPECT_EQ(p.width, 9);
  EXPECT_TRUE(isBlack(p, 0, 0));
  EXPECT_TRUE(isBlack(p, 8, 0));
  EXPECT_FALSE(isBlack(p, 0, 1));
  // Saved plain (no option, or 1) or packed (2), and read back the same.
  RGBPicture shown;
  CGContextRef image = bilevel(70, 20, [](SInt64 x, SInt64 y) { return x < 30 || (x * y) % 7 == 0; }, &shown);
  for (SInt64 option : {-1, 1, 2}) {
    SCOPED_TRACE(option);
    const Bytes f = save(writeBLDImage, image, option);
    ASSERT_GE(f.size(), 4u);
    const int first = SInt16(UInt16(f[0] << 8 | f[1]));
    EXPECT_EQ(first, option == 2 ? -69 : 69);
    if (option != 2) {
      EXPECT_EQ(f.size(), 4u + 20 * 9);
    }
    test::CodecHarness back;
    ASSERT_TRUE(readBLDImage(back.args(f, "x.bld"), false));
    EXPECT_EQ(test::documentPicture(back), shown);
  }
  CGContextRelease(image);
}

TEST(AtariPacked, ESMPictures) {
  const auto esm = [](int w, int h, int bits, int type, const Bytes& rows) {
    Bytes f{'T', 'M', 'S', 0};
    for (int v : {804, w, h, bits, type}) test::be16(f, v);
    f.resize(804, 0);
    for (int i = 0; i < 256; ++i) f[std::size_t(36 + i)] = UInt8(255 - i);
    f.insert(f.end(), rows.begin(), rows.end());
    return f;
  };
  // Type 1 of width 12 takes 2 bytes a row (all 12 pixels), inverted.
  const RGBPicture mono = readWith(readESMImage, esm(12, 2, 1, 1, {0xFF, 0xF0, 0x00, 0x0F}));
  ASSERT_EQ(mono.width, 12);
  EXPECT_TRUE(isBlack(mono, 0, 0));
  EXPECT_TRUE(isBlack(mono, 11, 0)) << "the last pixels of the row";
  EXPECT_FALSE(isBlack(mono, 11, 1));
  // Type 2: grey levels from the table.
  EXPECT_EQ(readWith(readESMImage, esm(2, 1, 8, 2, {0, 255})).rgb, (Bytes{255, 255, 255, 0, 0, 0}));
  // A cancelled read leaves nothing.
  test::CodecHarness h;
  test::CancellingProgress cancel;
  const Bytes f = esm(4, 4, 8, 2, Bytes(16, 3));
  EXPECT_FALSE(readESMImage(h.args(f, "x.esm", &cancel.reporter)));
  EXPECT_EQ(h.cancel, 1);
  EXPECT_EQ(getCurrentImageContext(h.document.get()), nullptr);
  EXPECT_EQ(h.rec()->BildODGWorldPtr, nullptr);
}

}  // namespace
}  // namespace od
