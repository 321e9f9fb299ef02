#include "Backend/Formats/Scientific/PlanetaryRasters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

Bytes greyOf(test::CodecHarness& h) {
  Bytes out;
  const Bytes rgba = h.rgba();
  for (std::size_t i = 0; i < rgba.size(); i += 4) out.push_back(rgba[i]);
  return out;
}

/// The 16-bit samples of the current image, row by row.
std::vector<UInt16> grey16Of(test::CodecHarness& h) {
  CGContextRef c = getCurrentImageContext(h.document.get());
  std::vector<UInt16> out;
  if (!c || CGBitmapContextGetBitsPerComponent(c) != 16) return out;
  const auto* data = static_cast<const UInt8*>(CGBitmapContextGetData(c));
  const std::size_t w = CGBitmapContextGetWidth(c), hgt = CGBitmapContextGetHeight(c);
  const std::size_t row = CGBitmapContextGetBytesPerRow(c);
  for (std::size_t y = 0; y < hgt; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      UInt16 v;
      std::memcpy(&v, data + y * row + 2 * x, 2);
      out.push_back(v);
    }
  return out;
}

Bytes vicarFile(const std::string& label, std::size_t labelSize, const Bytes& pixels) {
  Bytes b(label.begin(), label.end());
  b.resize(labelSize, ' ');
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

TEST(VICARTest, ImageMagickFilesEqualItsDecodeAndTheLabelBecomesTheComment) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "Debian's imagemagick");
  test::ScratchFolder folder;
  const std::string png = folder.file("x.png"), vicar = folder.file("x.vicar"), raw = folder.file("x.gray");
  ASSERT_TRUE(test::runCommand("convert -size 64x48 gradient:black-white -fill black -draw 'point 0,0' -depth 8 " +
                               png + " && convert " + png + " " + vicar + " && convert " + vicar +
                               " -depth 8 gray:" + raw));
  test::CodecHarness h;
  const Bytes file = test::readFileBytes(vicar);
  ASSERT_TRUE(readVICARImage(h.args(file, "x.vicar")));
  EXPECT_EQ(h.rec()->Breite, 64);
  EXPECT_EQ(h.rec()->Hoehe, 48);
  EXPECT_EQ(greyOf(h), test::readFileBytes(raw));
  EXPECT_EQ(h.verfahren(), "NASA IMG");
  EXPECT_NE(h.comment().find("LBLSIZE = 4096"), std::string::npos);
  EXPECT_NE(h.comment().find("FORMAT = 'BYTE'"), std::string::npos);
}

TEST(VICARTest, LabelItemsSizesAndDataBounds) {
  // A label of 1024 bytes, N1 × N2 samples behind it; quoted text splits at its blank.
  Bytes pixels(16 * 8);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = UInt8(i);
  const std::string label = "LBLSIZE=1024  FORMAT='BYTE' N1=16 N2=8 NOTE='two words'";
  {
    test::CodecHarness h;
    ASSERT_TRUE(readVICARImage(h.args(vicarFile(label, 1024, pixels), "a.img")));
    EXPECT_EQ(greyOf(h), pixels);
    EXPECT_NE(h.comment().find("N1 = 16"), std::string::npos);
    EXPECT_NE(h.comment().find("NOTE = 'two"), std::string::npos);
  }
  {
    // Rows the data does not reach stay black.
    test::CodecHarness h;
    Bytes cut = vicarFile(label, 1024, pixels);
    cut.resize(1024 + 16 * 3 + 5);
    ASSERT_TRUE(readVICARImage(h.args(cut, "a.img")));
    const Bytes grey = greyOf(h);
    ASSERT_EQ(grey.size(), pixels.size());
    EXPECT_TRUE(std::equal(grey.begin(), grey.begin() + 53, pixels.begin()));
    EXPECT_TRUE(std::all_of(grey.begin() + 53, grey.end(), [](UInt8 v) { return v == 0; }));
  }
  // A label size beyond the file, no size, and no label at all are declined.
  for (const Bytes& bad : {vicarFile("LBLSIZE=99999 N1=16 N2=8", 1024, pixels), vicarFile("LBLSIZE=1024", 1024, pixels),
                           vicarFile("NOLABEL=1 N1=16 N2=8", 1024, pixels)}) {
    test::CodecHarness h;
    EXPECT_FALSE(readVICARImage(h.args(bad, "a.img")));
  }
}

Bytes srtmTile(std::size_t n, SInt16 (*at)(std::size_t x, std::size_t y)) {
  Bytes b;
  for (std::size_t y = 0; y < n; ++y)
    for (std::size_t x = 0; x < n; ++x) {
      const auto v = UInt16(at(x, y));
      b.push_back(UInt8(v >> 8));
      b.push_back(UInt8(v));
    }
  return b;
}

TEST(SRTMTest, GDALTilesMapFromLowestToHighestWithVoidsBlack) {
  OD_REQUIRE_INSTALLED(test::haveTool("gdal_translate"), "Debian's gdal-bin");
  test::ScratchFolder folder;
  // An ASCII grid with a void at (5, 7), written as a tile by GDAL and read back by it.
  std::string grid = "ncols 1201\nnrows 1201\nxllcorner -0.000416666667\nyllcorner -0.000416666667\n"
                     "cellsize 0.000833333333\nNODATA_value -32768\n";
  for (int y = 0; y < 1201; ++y) {
    for (int x = 0; x < 1201; ++x)
      grid += (x == 5 && y == 7 ? std::string("-32768") : std::to_string((x * 3 + y * 2) % 5000 + 10)) + " ";
    grid += "\n";
  }
  const std::string asc = folder.file("t.asc"), hgt = folder.file("N00E000.hgt"), raw = folder.file("t.raw");
  ASSERT_TRUE(test::writeFileBytes(asc, Bytes(grid.begin(), grid.end())));
  ASSERT_TRUE(test::runCommand("gdal_translate -q -ot Int16 -of SRTMHGT " + asc + " " + hgt +
                               " && gdal_translate -q -of ENVI -ot Int16 " + hgt + " " + raw));
  const Bytes tile = test::readFileBytes(hgt), samples = test::readFileBytes(raw);
  ASSERT_EQ(tile.size(), 2884802u);
  ASSERT_EQ(samples.size(), tile.size());
  test::CodecHarness h;
  ASSERT_TRUE(readSRTMImage(h.args(tile, "N00E000.hgt")));
  EXPECT_EQ(h.rec()->Breite, 1201);
  EXPECT_EQ(h.rec()->BitsProPixel, 16);
  EXPECT_EQ(h.verfahren(), "HGT");
  // GDAL's samples (little-endian), stretched from their lowest to their highest.
  std::vector<SInt32> heights;
  SInt32 lo = 32767, hi = -32768;
  for (std::size_t i = 0; i < samples.size(); i += 2) {
    const auto v = SInt16(UInt16(samples[i] | samples[i + 1] << 8));
    heights.push_back(v);
    if (v != -32768) lo = std::min<SInt32>(lo, v), hi = std::max<SInt32>(hi, v);
  }
  const std::vector<UInt16> grey = grey16Of(h);
  ASSERT_EQ(grey.size(), heights.size());
  std::size_t off = 0;
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const double want = heights[i] == -32768 ? 0 : std::round((heights[i] - lo) * 65535.0 / (hi - lo));
    off += std::abs(double(grey[i]) - want) > 1;
  }
  EXPECT_EQ(off, 0u);
  EXPECT_EQ(grey[7 * 1201 + 5], 0);  // the void, below every elevation above 0
}

TEST(SRTMTest, OnlyExactSquaresAndFlatTilesMidGrey) {
  const Bytes flat = srtmTile(1201, [](std::size_t, std::size_t) { return SInt16(120); });
  {
    test::CodecHarness h;
    ASSERT_TRUE(readSRTMImage(h.args(flat, "flat.HGT")));
    const std::vector<UInt16> grey = grey16Of(h);
    ASSERT_FALSE(grey.empty());
    EXPECT_EQ(grey.front(), 32768);
  }
  Bytes short2 = flat;
  short2.resize(2884800);
  for (const auto& [bytes, name] : {std::pair{short2, "a.hgt"}, std::pair{flat, "a.raw"}}) {
    test::CodecHarness h;
    EXPECT_FALSE(readSRTMImage(h.args(bytes, name)));
  }
}

/// A Raster Metafile image: its header block and its stream padded to whole blocks.
Bytes rmImage(SInt32 width, SInt32 height, const Bytes& stream) {
  Bytes b(512, 0);
  b[3] = 0xE0;
  auto le32 = [&](std::size_t at, UInt32 v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = UInt8(v >> (8 * i));
  };
  le32(4, UInt32(width));
  le32(8, UInt32(height));
  le32(28, 8);
  b.insert(b.end(), stream.begin(), stream.end());
  b.resize((b.size() + 511) / 512 * 512, 0);
  return b;
}
void rmWord(Bytes& s, UInt32 op, UInt32 count) {
  const UInt32 w = op << 12 | (count & 0xFFF);
  s.push_back(UInt8(w));
  s.push_back(UInt8(w >> 8));
}
Bytes rmTable(UInt8 red) {
  Bytes t(1536, 0);
  t[0] = red;  // entry 0 of red is the opcode word's low byte
  t[1] = 0xB0;
  for (int e = 1; e < 256; ++e) t[std::size_t(2 * e)] = UInt8(e), t[std::size_t(512 + 2 * e)] = UInt8(255 - e);
  return t;
}

TEST(RasterMetafileTest, RunsRowsFramesAndPalettes) {
  for (bool table : {false, true}) {
    // One row: a run of 10 pixels of 5, end of line, end of image; the rest white (255),
    // without a colour table and through one.
    Bytes s = table ? rmTable(0) : Bytes();
    rmWord(s, 0, 10);
    s.push_back(5);
    s.push_back(0);
    rmWord(s, 6, 0);
    rmWord(s, 7, 0);
    test::CodecHarness h;
    const Bytes file = rmImage(16, 1, s);
    ASSERT_EQ(file.size(), table ? 2560u : 1024u);
    ASSERT_TRUE(readNasaRasterMetafile(h.args(file, "a.rm"), true, nullptr));
    EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE(".RM "));
    EXPECT_EQ(h.rec()->FilmPtr, nullptr);
    EXPECT_EQ(h.rec()->Breite, 16);
    if (!table) continue;
    const Bytes rgba = h.rgba();
    ASSERT_EQ(rgba.size(), 16u * 4);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(rgba[std::size_t(4 * x)], x < 10 ? 5 : 255) << x;
    EXPECT_EQ(rgba[15 * 4 + 1], 0);  // green of entry 255
  }
  {
    // A row that fills without an end-of-line opcode is written again from its start.
    Bytes s = rmTable(0);
    rmWord(s, 0, 4);
    s.push_back(1), s.push_back(0);
    rmWord(s, 1, 9);  // literal 9 at x 0 of the same row
    rmWord(s, 7, 0);
    test::CodecHarness h;
    ASSERT_TRUE(readNasaRasterMetafile(h.args(rmImage(4, 1, s), "b.RM"), false, nullptr));
    const Bytes rgba = h.rgba();
    EXPECT_EQ(rgba[0], 9);  // red of entry 9
    EXPECT_EQ(rgba[4], 1);  // entry 1 stays at x 1
  }
  for (bool same : {true, false}) {
    // Three images: one table each, equal or not.
    Bytes file;
    for (int k = 0; k < 3; ++k) {
      Bytes s = rmTable(same ? 0 : UInt8(10 * k));
      rmWord(s, 1, 0);
      rmWord(s, 7, 0);
      const Bytes img = rmImage(2, 2, s);
      file.insert(file.end(), img.begin(), img.end());
    }
    test::CodecHarness h;
    ASSERT_TRUE(readNasaRasterMetafile(h.args(file, "c.rm"), true, nullptr));
    ASSERT_EQ(h.rec()->FilmBilderAnz, 3);
    EXPECT_EQ(h.rec()->FilmTyp, FOUR_CHAR_CODE(".RM "));
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(h.rec()->FilmPtr->BildArr[k].FramePalettePtr != nullptr, !same) << k;
  }
}

TEST(RasterMetafileTest, ForeignAndStreamingFiles) {
  Bytes thousand(1000, 0);
  thousand[3] = 0xE0;
  test::CodecHarness h;
  EXPECT_FALSE(readNasaRasterMetafile(h.args(thousand, "a.rm"), true, nullptr));
  EXPECT_EQ(h.cancel, 0);
  // A streaming ".rm" file: the note once, and detection told to stop.
  Bytes real(2048, 0);
  std::memcpy(real.data(), ".RMF", 4);
  UInt8 suppress = 0;
  EXPECT_FALSE(readNasaRasterMetafile(h.args(real, "song.rm"), true, &suppress));
  EXPECT_EQ(h.cancel, 1);
  EXPECT_EQ(suppress, 1);
  // More headers than the table holds: the first 200 are read, the table never overrun.
  Bytes many;
  Bytes s;
  rmWord(s, 7, 0);
  const Bytes one = rmImage(1, 1, s);
  for (int k = 0; k < 230; ++k) many.insert(many.end(), one.begin(), one.end());
  test::CodecHarness m;
  ASSERT_TRUE(readNasaRasterMetafile(m.args(many, "m.rm"), true, nullptr));
  EXPECT_EQ(m.rec()->FilmBilderAnz, kRasterMetafileMaxImages);
  // The extension decides only while probing.
  test::CodecHarness o;
  EXPECT_FALSE(readNasaRasterMetafile(o.args(one, "m.bin"), true, nullptr));
  EXPECT_TRUE(readNasaRasterMetafile(o.args(one, "m.bin"), false, nullptr));
}

}  // namespace
}  // namespace od
