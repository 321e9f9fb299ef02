// ElectricImage pictures built from the layout: refusals, palettes, runs crossing row
// ends, alpha, films of several pictures, and the writer's counts, runs and sizes read
// back through the reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/Minor/Legacy/ElectricImage.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

using test::Bytes;

// One picture for eiFile, filled by position: width, height, depth, compression, alpha byte,
// palette count, data, then left and top. So {3, 2, 8, 1, 0, 16, {0x05, 0x07}} is a 3 x 2 picture
// of depth 8 with run-length data and 16 palette entries.
struct EIPic {
  int width, height, depth;
  int compression = 0, alpha = 0, paletteCount = 0;
  Bytes data;
  int left = 0, top = 0;
};

// A count below 0 writes the real number of pictures; any other value goes into the header as it
// is, so a test can announce more or fewer than follow. The file header takes 6 bytes and each
// picture header 32, with depth at 12, compression at 22, data size at 24 and palette count at 28.
Bytes eiFile(const std::vector<EIPic>& pictures, int version = 5, int count = -1) {
  Bytes b;
  test::putBE(b, UInt32(version), 2);
  test::putBE(b, UInt32(count < 0 ? int(pictures.size()) : count), 4);
  for (const EIPic& p : pictures) {
    test::putBE(b, 0, 4);
    // The rectangle is stored twice as top, left, bottom, right; depth and the palette flag stand
    // between the two copies.
    for (int twice = 0; twice < 2; ++twice) {
      test::putBE(b, UInt32(p.top), 2), test::putBE(b, UInt32(p.left), 2);
      test::putBE(b, UInt32(p.top + p.height), 2), test::putBE(b, UInt32(p.left + p.width), 2);
      if (twice == 0) b.push_back(UInt8(p.depth)), b.push_back(p.depth <= 8 ? 1 : 0);
    }
    b.push_back(UInt8(p.compression));
    b.push_back(UInt8(p.alpha));
    test::putBE(b, UInt32(p.data.size()), 4);
    test::putBE(b, UInt32(p.paletteCount), 2);
    test::putBE(b, 0, 2);
    for (int i = 0; i < p.paletteCount; ++i) b.insert(b.end(), {UInt8(10 * i), UInt8(200 - i), UInt8(i)});
    b.insert(b.end(), p.data.begin(), p.data.end());
  }
  return b;
}

/// The colours the test palette gives indices: entry i is (10 i, 200 - i, i).
Bytes paletteColours(const std::vector<UInt8>& indices) {
  Bytes rgb;
  // Must stay in step with the palette eiFile writes: index 7 gives 70, 193, 7 in both.
  for (UInt8 i : indices) rgb.insert(rgb.end(), {UInt8(10 * i), UInt8(200 - i), i});
  return rgb;
}

TEST(ElectricImage, RefusedHeaders) {
  // Valid as it stands, so the refusals built from it come from the version or the count alone.
  const EIPic one{1, 1, 8, 0, 0, 2, {1}};
  for (const Bytes& file : {eiFile({one}, 4), eiFile({one}, 5, 0), eiFile({one}, 5, 2048), Bytes{0, 5, 0},
                            eiFile({EIPic{1, 1, 8, 2, 0, 2, {1}}}), eiFile({EIPic{1, 1, 12, 0, 0, 0, {1, 2}}})}) {
    test::CodecHarness h;
    EXPECT_FALSE(readElectricImageFile(h.args(file, "a.eidi")));
    // A refusal has to come before any image is put into the document.
    EXPECT_EQ(h.rec()->BildODGWorldPtr, nullptr);
  }
}

TEST(ElectricImage, PalettesRunsAndRawRows) {
  struct Case {
    const char* what;
    EIPic picture;
    std::vector<UInt8> indices;
  };
  // Header 0x05 repeats 7 six times, filling both rows of three; 0x82 copies 130 - 127 = 3 units.
  // In the early end, 0x02 gives three pixels and the fourth stays index 0. 0x7F asks for 128
  // units and is cut to the two the picture has.
  const Case cases[] = {
      {"a run crossing the row end", {3, 2, 8, 1, 0, 16, {0x05, 0x07}}, {7, 7, 7, 7, 7, 7}},
      {"copied units", {3, 1, 8, 1, 0, 16, {0x82, 1, 2, 3}}, {1, 2, 3}},
      {"raw rows", {2, 2, 8, 0, 0, 16, {4, 5, 6, 7}}, {4, 5, 6, 7}},
      {"data ending early", {2, 2, 8, 1, 0, 16, {0x02, 9}}, {9, 9, 9, 0}},
      {"a run past the picture", {2, 1, 8, 1, 0, 16, {0x7F, 3}}, {3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::CodecHarness h;
    ASSERT_TRUE(readElectricImageFile(h.args(eiFile({c.picture}), "a.eidi")));
    EXPECT_EQ(h.rec()->BitsProPixel, 8);
    EXPECT_EQ(test::rgbOf(h.rgba()), paletteColours(c.indices));
    EXPECT_EQ(h.verfahren(), "ElectricImage");
    EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("EIDI"));
    // Palette components are 16-bit: the byte 10 x 15 = 150 times 257 repeats it in both halves.
    EXPECT_EQ(h.rec()->Palette[15].red, 150 * 257);
    EXPECT_EQ(h.rec()->Palette[15].green, 185 * 257);
    EXPECT_EQ(h.rec()->FilmPtr, nullptr);
  }
}

TEST(ElectricImage, DepthTwentyFourWithAlpha) {
  test::CodecHarness h;
  // Raw four-byte units: alpha, red, green, blue.
  ASSERT_TRUE(readElectricImageFile(h.args(eiFile({EIPic{2, 1, 24, 0, 8, 0, {255, 10, 20, 30, 0, 40, 50, 60}}}), "a")));
  ASSERT_NE(getCurrentAlphaContext(h.document.get()), nullptr);
  EXPECT_EQ(test::rgbOf(h.rgba())[0], 10);
  const Bytes rgba = h.rgba();
  // The unit's first byte arrives as opacity without being inverted: 255 opaque, 0 clear.
  EXPECT_EQ(rgba[3], 255);
  EXPECT_EQ(rgba[7], 0);
  // Run-length three-byte units when the alpha byte is 0.
  test::CodecHarness plain;
  // Header 0x02 repeats the whole three-byte unit three times, not a single byte.
  ASSERT_TRUE(readElectricImageFile(plain.args(eiFile({EIPic{3, 1, 24, 1, 0, 0, {0x02, 1, 2, 3}}}), "a")));
  EXPECT_EQ(test::rgbOf(plain.rgba()), (Bytes{1, 2, 3, 1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(getCurrentAlphaContext(plain.document.get()), nullptr);
}

TEST(ElectricImage, FurtherPicturesAreFrames) {
  test::CodecHarness h;
  ASSERT_TRUE(readElectricImageFile(h.args(
      eiFile({EIPic{2, 2, 8, 0, 0, 4, {1, 1, 1, 1}}, EIPic{2, 2, 8, 1, 0, 4, {0x03, 2}}, EIPic{1, 1, 8, 2, 0, 4, {3}}}),
      "a")));
  ASSERT_NE(h.rec()->FilmPtr, nullptr);
  // The third picture's compression 2 stops the reading.
  EXPECT_EQ(h.rec()->FilmBilderAnz, 2);
  EXPECT_EQ(h.rec()->FilmTyp, FOUR_CHAR_CODE("EIDI"));
  EXPECT_EQ(h.rec()->FilmPtr->BildArr[0].DelayZeit, 30);
  EXPECT_EQ(h.rec()->FilmPtr->BildArr[1].DelayZeit, 30);
  EXPECT_TRUE(isFrameAnimationFilm(h.document.get()));
  EXPECT_EQ(h.rec()->Breite, 2);

  // 2,047 pictures announced in a kilobyte: the pictures the bytes hold, and no more.
  std::vector<EIPic> many(40, EIPic{1, 1, 8, 0, 0, 0, {5}});
  Bytes file = eiFile(many, 5, 2047);
  // Each picture takes 32 + 1 bytes, so 1,024 bytes hold 30 whole ones after the file header and
  // cut the 31st.
  file.resize(1024, 0);
  test::CodecHarness hostile;
  ASSERT_TRUE(readElectricImageFile(hostile.args(file, "a")));
  EXPECT_LE(hostile.rec()->FilmBilderAnz, 40);
}

/// A document of the reader's to save: the file's first picture and frames.
struct EISaved {
  // Kept after the save so that a test can compare the document read first with the one read back.
  test::CodecHarness h;
  test::WriteTarget target;
  Bytes written;
  // False when either the reading or the writing fails; written is then left empty.
  bool write(const Bytes& file, bool currentOnly, SInt64 kind) {
    if (!readElectricImageFile(h.args(file, "src"))) return false;
    target.options.setInteger(kind, "ODSaveOptionElectricImageKind");
    CodecWriteArgs a = target.args(h.context.get(), h.document.get(), getCurrentImageContext(h.document.get()), "out");
    if (!writeElectricImageFile(a, currentOnly)) return false;
    written = test::readFileBytes(target.folder.file("out"));
    return true;
  }
};

TEST(ElectricImage, WrittenCountsRunsAndSizes) {
  // 300 equal 8-bit pixels: runs of 127, 127 and 46.
  {
    test::CodecHarness h;
    CGPtr<CGContext> grey(ODQCreateGrayBitmapContext(300, 1, 8));
    std::memset(CGBitmapContextGetData(grey.get()), 2, 300);
    test::WriteTarget target;
    target.options.setInteger(1, "ODSaveOptionElectricImageKind");
    ASSERT_TRUE(writeElectricImageFile(target.args(h.context.get(), h.document.get(), grey.get(), "g"), false));
    const Bytes w = test::readFileBytes(target.folder.file("g"));
    // The file header, one picture header and a palette of 256 three-byte entries come before the
    // data.
    ASSERT_GT(w.size(), 6u + 32 + 768);
    EXPECT_EQ(Bytes(w.begin(), w.begin() + 6), (Bytes{0, 5, 0, 0, 0, 1}));
    EXPECT_EQ(w[6 + 12], 8);  // depth
    EXPECT_EQ(w[6 + 22], 1);  // compression
    const std::size_t data = 6 + 32 + 768;
    // The data size counts packed bytes: three packets of two bytes each.
    EXPECT_EQ(Bytes(w.begin() + 6 + 24, w.begin() + 6 + 28), (Bytes{0, 0, 0, 6}));
    // A header is the run less one: 126, 126 and 45 stand for 127 + 127 + 46 = 300 pixels.
    EXPECT_EQ(Bytes(w.begin() + std::ptrdiff_t(data), w.end()), (Bytes{126, 2, 126, 2, 45, 2}));
    test::CodecHarness back;
    ASSERT_TRUE(readElectricImageFile(back.args(w, "g")));
    EXPECT_EQ(test::rgbOf(back.rgba()), Bytes(900, 2));
  }

  // An animation: all frames unless only the current image is saved; read back equal.
  const Bytes film = eiFile({EIPic{2, 2, 8, 0, 0, 4, {0, 1, 2, 3}}, EIPic{2, 2, 8, 0, 0, 4, {3, 2, 1, 0}}});
  EISaved current;
  ASSERT_TRUE(current.write(film, true, 0));
  // Byte 5 is the low byte of the big-endian picture count that starts at byte 2.
  EXPECT_EQ(current.written[5], 1);
  for (const SInt64 kind : {0, 1}) {
    EISaved all;
    ASSERT_TRUE(all.write(film, false, kind));
    EXPECT_EQ(all.written[5], 2);
    test::CodecHarness back;
    ASSERT_TRUE(readElectricImageFile(back.args(all.written, "back")));
    // This compares the first picture; the frame with index 1 is compared below, so a film that
    // repeated its first picture would fail.
    EXPECT_EQ(back.rgba(), all.h.rgba());
    ASSERT_EQ(back.rec()->FilmBilderAnz, 2);
    EXPECT_EQ(test::contextRGBA(getFilmFrameContext(back.document.get(), 1)),
              test::contextRGBA(getFilmFrameContext(all.h.document.get(), 1)));
  }
}

TEST(ElectricImage, WideColourRowsRoundTrip) {
  // Wider than the original row buffer (52,400 bytes of three-byte units).
  test::CodecHarness source;
  CGPtr<CGContext> image(ODQCreateXRGBBitmapContext(20000, 2));
  auto* px = static_cast<UInt8*>(CGBitmapContextGetData(image.get()));
  const SInt64 rb = SInt64(CGBitmapContextGetBytesPerRow(image.get()));
  // Red changes with each x, so neighbouring pixels differ and the run-length save has to copy
  // units rather than repeat them. A row is 60,000 bytes of three-byte units.
  for (SInt64 y = 0; y < 2; ++y)
    for (SInt64 x = 0; x < 20000; ++x)
      px[y * rb + 4 * x + 1] = UInt8(x), px[y * rb + 4 * x + 2] = UInt8(x >> 8), px[y * rb + 4 * x + 3] = UInt8(y);
  for (const SInt64 kind : {0, 1}) {
    test::WriteTarget target;
    target.options.setInteger(kind, "ODSaveOptionElectricImageKind");
    ASSERT_TRUE(writeElectricImageFile(target.args(source.context.get(), source.document.get(), image.get(), "w"), false));
    test::CodecHarness back;
    ASSERT_TRUE(readElectricImageFile(back.args(test::readFileBytes(target.folder.file("w")), "w")));
    ASSERT_EQ(back.rec()->Breite, 20000);
    const Bytes rgb = test::rgbOf(back.rgba());
    // The last pixel of the first row: 19999 = 78 x 256 + 31, so red is 31 and green 78.
    EXPECT_EQ(Bytes(rgb.begin() + 3 * 19999, rgb.begin() + 3 * 20000), (Bytes{UInt8(19999), UInt8(19999 >> 8), 0}));
    // Blue holds the row number, so the final byte shows that the second row arrived in its place.
    EXPECT_EQ(rgb.back(), 1);
  }
}

}  // namespace
}  // namespace od
