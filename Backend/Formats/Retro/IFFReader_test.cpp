/*
 * Builds IFF pictures, animations, CD-I images and Maya tiles byte by byte, reads them back, and
 * compares pixels, palettes, frame counts and messages with values worked out by hand or by
 * netpbm. The small builders nest: chunk wraps data with an id and length, form wraps chunks in a
 * FORM, and bmhd, cmap, camg and planarBody supply the data. Tests take pixel values from ramp and
 * colours from colors, then derive the expected picture from the same arrays through indexed, so
 * input and expectation cannot drift apart. A CodecHarness holds the document of a read. The
 * damage report and the memory ceiling outlive a harness, so the tests that touch them reset them.
 */
#include "Backend/Formats/Retro/IFFReader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Backend/Formats/Retro/MayaIFF.h"
#include "Backend/Formats/Retro/RetroTestSupport.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::CodecHarness;
using test::RGBPicture;

// ---- A generator of IFF files from the format's published layout -----------------------

void be32(Bytes& b, UInt32 v) {
  // The high half goes first, because IFF lengths and words are big-endian.
  test::be16(b, int(v >> 16));
  test::be16(b, int(v & 0xFFFF));
}
// The length counts the data without its pad byte. Five bytes of data give length 5 but 14 bytes
// in the file: id, length, data and one zero. A reader that advances by the bare length would land
// one byte short of the next id.
Bytes chunk(const char* id, const Bytes& data) {
  Bytes b(id, id + 4);
  be32(b, UInt32(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() & 1) b.push_back(0);
  return b;
}
// The FORM length covers the four type letters as well as the chunks. Chunks come out of chunk()
// already padded to an even size, so they can be joined without further alignment.
Bytes form(const char* type, const std::vector<Bytes>& chunks) {
  Bytes body(type, type + 4);
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  return chunk("FORM", body);
}
// Lays out the 20 bytes of a BMHD: size, zero origin, plane count at offset 8, masking,
// compression, a pad byte, the transparent colour, a 1:1 aspect and the page size. Nothing is
// checked, so tests can also ask for plane counts and compressions that a reader must refuse.
Bytes bmhd(int w, int h, int planes, int masking = 0, int compression = 0) {
  Bytes b;
  test::be16(b, w), test::be16(b, h), test::be16(b, 0), test::be16(b, 0);
  b.push_back(UInt8(planes)), b.push_back(UInt8(masking)), b.push_back(UInt8(compression)), b.push_back(0);
  test::be16(b, 0);
  b.push_back(1), b.push_back(1);
  test::be16(b, w), test::be16(b, h);
  return b;
}
// Three bytes per colour with no count field: the reader has to derive the number of colours from
// the chunk length. An odd number of colours makes an odd length, which chunk() pads.
Bytes cmap(const std::vector<std::array<UInt8, 3>>& colors) {
  Bytes b;
  for (const auto& c : colors) b.insert(b.end(), c.begin(), c.end());
  return b;
}
// The mode is one 32-bit word; the tests below use 0x800 for HAM and 0x80 for Extra Half-Brite.
Bytes camg(UInt32 mode) {
  Bytes b;
  be32(b, mode);
  return b;
}
/// The planes of chunky values (plane 0 the least significant bit), rows padded to 16
/// pixels, a mask plane row of all ones after each row with masking 1.
Bytes planarBody(const std::vector<UInt8>& values, int w, int h, int planes, bool mask = false) {
  // Same rounding as ilbmPlaneRowBytes: a width of 20 gives 35 / 16 * 2 = 4 bytes, leaving 12
  // padding bits that stay zero.
  const int rowBytes = (w + 15) / 16 * 2;
  Bytes b;
  for (int y = 0; y < h; ++y) {
    // With a mask the loop runs one step further, and p == planes then stands for the mask row
    // that follows the picture's planes.
    for (int p = 0; p < planes + (mask ? 1 : 0); ++p) {
      Bytes line(static_cast<std::size_t>(rowBytes), 0);
      // Pixel 0 is the top bit of its byte: x = 10 sets 0x80 >> 2 = 0x20 in byte 1. The test for
      // the mask row comes first, so its bits are set whatever the pixel value is.
      for (int x = 0; x < w; ++x)
        if (p == planes || ((values[std::size_t(y * w + x)] >> p) & 1)) line[std::size_t(x / 8)] |= UInt8(0x80 >> (x % 8));
      b.insert(b.end(), line.begin(), line.end());
    }
  }
  return b;
}
/// ByteRun1 of literals only (runs of up to 128 bytes), row by row of rowBytes.
Bytes literalRuns(const Bytes& raw, std::size_t rowBytes) {
  // The raw size must be a multiple of rowBytes, or the last run would read past the end. Runs
  // stop at row ends, since the decoder treats a run that crosses one as damage.
  Bytes b;
  for (std::size_t r = 0; r < raw.size(); r += rowBytes)
    for (std::size_t at = r; at < r + rowBytes; at += 128) {
      // A control byte from 0 to 127 announces one more literal than its value, hence n - 1 and
      // the limit of 128. A row of 4 bytes becomes 3 followed by the four bytes.
      const std::size_t n = std::min<std::size_t>(128, r + rowBytes - at);
      b.push_back(UInt8(n - 1));
      b.insert(b.end(), raw.begin() + long(at), raw.begin() + long(at + n));
    }
  return b;
}
// The term i / w shifts the pattern from row to row, so a swapped or repeated row shows up: with
// width 16 and modulo 4, row 0 starts 0, 3, 2, 1 and row 1 starts with 113 % 4 = 1. The modulo may
// be at most 256, or values would be cut to a byte.
std::vector<UInt8> ramp(int w, int h, int modulo) {
  std::vector<UInt8> v(static_cast<std::size_t>(w * h));
  for (int i = 0; i < w * h; ++i) v[std::size_t(i)] = UInt8((i * 7 + i / w) % modulo);
  return v;
}
// The products wrap at 256. Because 37 is odd, the red values of up to 256 entries all differ, so
// a wrong index cannot pass as the right colour. An entry does not depend on n: entry 1 is {37,
// 244, 91} in a map of any length above 1.
std::vector<std::array<UInt8, 3>> colors(int n) {
  std::vector<std::array<UInt8, 3>> c(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) c[std::size_t(i)] = {UInt8(i * 37), UInt8(255 - i * 11), UInt8(i * 91)};
  return c;
}
/// The picture a palette and indices show.
RGBPicture indexed(const std::vector<UInt8>& v, int w, int h, const std::vector<std::array<UInt8, 3>>& pal) {
  // Values index pal unchecked, so they must be below its size.
  RGBPicture p{w, h, {}};
  for (UInt8 i : v) p.rgb.insert(p.rgb.end(), pal[i].begin(), pal[i].end());
  return p;
}

// ---- Files of netpbm's ppmtoilbm against its ilbmtoppm -----------------------------------

TEST(IFFReader, PpmtoilbmFilesEqualIlbmtoppm) {
  OD_REQUIRE_INSTALLED(test::haveTool("ppmtoilbm") && test::haveTool("ilbmtoppm"), "netpbm");
  struct Case {
    const char* name;
    int colors;
    const char* options;
    // HAM colours pass through RGB555 here; on a modify, netpbm keeps the low bits of the
    // previous colour (the Amiga shows only the top four, or six for HAM8), so a HAM6
    // sample may differ by up to one 4-bit step.
    int tolerance;
    // Compared with the file's BMHD, so that a case cannot pass while ppmtoilbm wrote another
    // plane count than its name promises.
    int planes;
  };
  const Case cases[] = {
      {"1 plane", 2, "", 0, 1},          {"4 planes", 16, "", 0, 4},           {"4 planes raw", 16, "-nocompress", 0, 4},
      {"3 planes", 8, "", 0, 3},         {"8 planes", 200, "-maxplanes 8", 0, 8}, {"8 planes raw", 200, "-maxplanes 8 -nocompress", 0, 8},
      {"24 planes", 4000, "-24force", 0, 24}, {"24 planes raw", 4000, "-24force -nocompress", 0, 24},
      {"HAM6", 4000, "-ham6", 15, 6},     {"HAM8", 4000, "-ham8", 8, 8},
  };
  test::ScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The width of 37 is no multiple of 16, so plane rows carry padding: 6 bytes each, enough for
    // 48 pixels.
    const RGBPicture source = test::patternPicture(37, 23, std::min(c.colors, 250), unsigned(c.colors));
    RGBPicture picture = source;
    // Adding i * 3, wrapped to a byte, spreads the pattern over more colours than a 256-entry map
    // holds, which the 24-plane and HAM cases need.
    if (c.colors > 256)
      for (std::size_t i = 0; i < picture.rgb.size(); ++i) picture.rgb[i] = UInt8(picture.rgb[i] + i * 3);
    ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(picture)));
    ASSERT_TRUE(test::shell(std::string("ppmtoilbm ") + c.options + " " + folder.file("in.ppm") + " > " +
                                 folder.file("x.iff") + " 2>/dev/null"));
    // The expected picture is netpbm's own decoding of the same file, not the source, because HAM
    // coding already loses colour when the file is written.
    const RGBPicture oracle = test::netpbmPicture(folder, "ilbmtoppm " + folder.file("x.iff"));
    ASSERT_GT(oracle.width, 0);
    CodecHarness h;
    const Bytes file = test::readFileBytes(folder.file("x.iff"));
    ASSERT_TRUE(readIFFImage(h.args(file, "x.iff")));
    const std::string_view bmhd = "BMHD";
    const auto bmhdAt = std::search(file.begin(), file.end(), bmhd.begin(), bmhd.end()) - file.begin();
    // When BMHD is missing, the search yields the file size, and this check stops the test before
    // the index below runs past the end.
    ASSERT_LT(std::size_t(bmhdAt + 16), file.size());
    // Offset 16 from the id is 8 bytes of id and length plus the 8 bytes of width, height and
    // origin, which puts it on the plane count.
    EXPECT_EQ(SInt64(file[std::size_t(bmhdAt + 16)]), c.planes) << "the file's plane count";
    RGBPicture ours = test::documentPicture(h);
    // HAM pictures are read 16 pixels wide at a time.
    if (ours.width != oracle.width) {
      // 37 pixels come back as 48. The loop below keeps the first 111 samples of each 144-sample
      // row, so the padding columns take no part in the comparison.
      ASSERT_EQ(ours.width, (oracle.width + 15) / 16 * 16);
      RGBPicture cut{oracle.width, ours.height, {}};
      for (SInt64 y = 0; y < ours.height; ++y)
        cut.rgb.insert(cut.rgb.end(), ours.rgb.begin() + y * ours.width * 3,
                       ours.rgb.begin() + (y * ours.width + oracle.width) * 3);
      ours = cut;
    }
    EXPECT_LE(test::largestDifference(ours, oracle), c.tolerance);
    // Runs only for cases with a tolerance and stops at the first sample outside it, to name one
    // position instead of flooding the log.
    for (std::size_t i = 0; i < ours.rgb.size() && c.tolerance; ++i)
      if (std::abs(int(ours.rgb[i]) - int(oracle.rgb[i])) > c.tolerance) {
        ADD_FAILURE() << "sample " << i << ": " << int(ours.rgb[i]) << " vs " << int(oracle.rgb[i]);
        break;
      }
    EXPECT_EQ(h.verfahren(), "IFF/ILBM");
    EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("ILBM"));
  }
}

// ---- Edge cases of files built from the layout -------------------------------------------

TEST(IFFReader, FormIsFoundWithinItsFirst499Bytes) {
  const auto v = ramp(16, 2, 4);
  const Bytes picture = form("ILBM", {chunk("BMHD", bmhd(16, 2, 2)), chunk("CMAP", cmap(colors(4))),
                                      chunk("BODY", planarBody(v, 16, 2, 2))});
  // 498 is the last offset at which FORM may start and 499 the first that is refused. The filler
  // byte 0x11 is none of the letters of FORM, so it cannot cause an early match.
  for (int junk : {0, 100, 498, 499, 600}) {
    SCOPED_TRACE(junk);
    Bytes file(static_cast<std::size_t>(junk), 0x11);
    file.insert(file.end(), picture.begin(), picture.end());
    CodecHarness h;
    const bool read = readIFFImage(h.args(file));
    EXPECT_EQ(read, junk < 499);
    if (read) EXPECT_EQ(test::documentPicture(h), indexed(v, 16, 2, colors(4)));
    else EXPECT_EQ(h.rec()->Breite, 0) << "a declined file leaves the record";
  }
}

TEST(IFFReader, PaletteRules) {
  // A two-colour map is black and white: the lighter red becomes white.
  {
    CodecHarness h;
    // Entry 1 is the brighter colour overall, but its red is 10 against 200. Entry 0 must still
    // turn white, which pins the decision to the red values alone.
    const Bytes f = form("ILBM", {chunk("BMHD", bmhd(16, 1, 1)), chunk("CMAP", cmap({{200, 0, 0}, {10, 255, 255}})),
                                  chunk("BODY", planarBody(std::vector<UInt8>(16, 1), 16, 1, 1))});
    ASSERT_TRUE(readIFFImage(h.args(f)));
    EXPECT_TRUE(rgbColorMatches8(h.rec()->Palette[0], 255, 255, 255));
    EXPECT_TRUE(rgbColorMatches8(h.rec()->Palette[1], 0, 0, 0));
  }
  // Extra Half-Brite: 64 colours give the half-bright copies, 32 leave black.
  for (int count : {32, 64}) {
    SCOPED_TRACE(count);
    CodecHarness h;
    const auto v = ramp(16, 2, 64);
    const Bytes f = form("ILBM", {chunk("BMHD", bmhd(16, 2, 6)), chunk("CMAP", cmap(colors(count))),
                                  chunk("CAMG", camg(0x80)), chunk("BODY", planarBody(v, 16, 2, 6))});
    ASSERT_TRUE(readIFFImage(h.args(f)));
    // Entry 33 is the half-bright copy of entry 1, since the copies start at 32. With 64 colours
    // in the map, {37, 244, 91} becomes {18, 122, 45}, although the map itself stores another
    // colour at 33.
    const RGBColor& half = h.rec()->Palette[33];
    if (count == 64) {
      const auto c1 = colors(2)[1];
      EXPECT_TRUE(rgbColorMatches8(half, UInt8(c1[0] / 2), UInt8(c1[1] / 2), UInt8(c1[2] / 2)));
    } else {
      EXPECT_TRUE(rgbColorMatches8(half, 0, 0, 0));
    }
  }
  // No map: a grey ramp.
  {
    CodecHarness h;
    const Bytes f = form("ILBM", {chunk("BMHD", bmhd(16, 1, 2)), chunk("BODY", planarBody(ramp(16, 1, 4), 16, 1, 2))});
    ASSERT_TRUE(readIFFImage(h.args(f)));
    EXPECT_TRUE(isGrayRampPalette(h.rec()->Palette, 2, false));
  }
}

TEST(IFFReader, HAMPicturesAreColourAndKeepTheirAspect) {
  struct Case {
    int width, height, planes;
    SInt64 readWidth, readHeight;
  };
  // 320 by 400 is doubled in width to keep its aspect, 320 by 200 is left alone, and 300 is
  // rounded up to the next multiple of 16: 315 / 16 * 16 = 304.
  const Case cases[] = {{320, 400, 6, 640, 400}, {320, 200, 6, 320, 200}, {300, 10, 6, 304, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // Pixel 0 sets red to 15 (0x7C00 from a black start): pure red; the rest repeat it.
    std::vector<UInt8> v(static_cast<std::size_t>(c.width * c.height), 0x00);
    // 0x2F is binary 10 1111: the upper two bits choose red and the lower four give it the value
    // 15. A value of 0 has control bits 0 and takes entry 0 of the map, black here.
    for (int y = 0; y < c.height; ++y) v[std::size_t(y * c.width)] = 0x2F;
    CodecHarness h;
    const Bytes f = form("ILBM", {chunk("BMHD", bmhd(c.width, c.height, c.planes)), chunk("CMAP", cmap({{0, 0, 0}})),
                                  chunk("CAMG", camg(0x800)), chunk("BODY", planarBody(v, c.width, c.height, 6))});
    ASSERT_TRUE(readIFFImage(h.args(f)));
    EXPECT_EQ(h.rec()->Breite, c.readWidth);
    EXPECT_EQ(h.rec()->Hoehe, c.readHeight);
    EXPECT_EQ(h.rec()->BitsProPixel, 32);
    const Bytes rgba = h.rgba();
    EXPECT_EQ(Bytes(rgba.begin(), rgba.begin() + 4), (Bytes{255, 0, 0, 255})) << "0x7C00 is red, not grey";
  }
  // Seven planes are no HAM picture: message 16 and no image.
  CodecHarness h;
  const Bytes f = form("ILBM", {chunk("BMHD", bmhd(16, 2, 7)), chunk("CAMG", camg(0x800)),
                                chunk("BODY", planarBody(ramp(16, 2, 128), 16, 2, 7))});
  // A refused read must both say why and leave no half-made image in the document, so the message
  // and the image context are checked as well as the result.
  EXPECT_FALSE(readIFFImage(h.args(f, "seven.iff")));
  EXPECT_NE(h.context->messageStr.find("Can’t convert HAM document \"seven.iff\""), std::string::npos);
  EXPECT_EQ(getCurrentImageContext(h.document.get()), nullptr);
}

TEST(IFFReader, LinePalettes) {
  // Two lines of 16 colours: entry 1 red in line 0, green in line 1 (12-bit words).
  const auto table = [](bool version) {
    Bytes b;
    // SHAM data opens with a version word and CTBL data does not, making 66 against 64 bytes here.
    // Reading one layout as the other would shift the colours by one entry.
    if (version) test::be16(b, 0);
    for (int line = 0; line < 2; ++line)
      for (int i = 0; i < 16; ++i) test::be16(b, i == 1 ? (line == 0 ? 0x0F00 : 0x00F0) : 0);
    return b;
  };
  // The value 1 works for both files: in 4 planes it is a plain index, and in HAM6 its control
  // bits are 0, so it also looks up entry 1 of the line's palette.
  const std::vector<UInt8> ones(32, 1);
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"SHAM", form("ILBM", {chunk("BMHD", bmhd(16, 2, 6)), chunk("CAMG", camg(0x800)), chunk("SHAM", table(true)),
                             chunk("BODY", planarBody(ones, 16, 2, 6))})},
      {"CTBL", form("ILBM", {chunk("BMHD", bmhd(16, 2, 4)), chunk("CTBL", table(false)), chunk("BODY", planarBody(ones, 16, 2, 4))})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodecHarness h;
    ASSERT_TRUE(readIFFImage(h.args(c.file)));
    const RGBPicture p = test::documentPicture(h);
    ASSERT_EQ(p.width, 16);
    EXPECT_EQ(Bytes(p.rgb.begin(), p.rgb.begin() + 3), (Bytes{255, 0, 0}));
    // Sample 48 is the start of row 1, after 16 pixels of three samples.
    EXPECT_EQ(Bytes(p.rgb.begin() + 16 * 3, p.rgb.begin() + 16 * 3 + 3), (Bytes{0, 255, 0})) << "line 1's palette";
  }
}

TEST(IFFReader, BodyVariants) {
  const auto v = ramp(20, 3, 16);
  const auto pal = colors(16);
  const RGBPicture expected = indexed(v, 20, 3, pal);
  // 20 pixels need 4 bytes per plane row, so the unmasked body has 3 * 4 * 4 = 48 bytes; the mask
  // rows of the first case add 12. If the reader failed to skip them, the rows after the first
  // would slip.
  const Bytes raw = planarBody(v, 20, 3, 4);
  struct Case {
    const char* name;
    Bytes file;
  };
  // The variants must all decode to one and the same picture. In the last, the 6-byte DPI chunk
  // stands before the map, so a reader assuming 4 bytes would lose its place and miss the colours.
  const Case cases[] = {
      {"masking 1 skips the mask plane",
       form("ILBM", {chunk("BMHD", bmhd(20, 3, 4, 1)), chunk("CMAP", cmap(pal)), chunk("BODY", planarBody(v, 20, 3, 4, true))})},
      {"masking 2 reads as none", form("ILBM", {chunk("BMHD", bmhd(20, 3, 4, 2)), chunk("CMAP", cmap(pal)), chunk("BODY", raw)})},
      {"ByteRun1", form("ILBM", {chunk("BMHD", bmhd(20, 3, 4, 0, 1)), chunk("CMAP", cmap(pal)), chunk("BODY", literalRuns(raw, 4))})},
      {"a DPI chunk of another length is skipped by its length",
       form("ILBM", {chunk("BMHD", bmhd(20, 3, 4)), chunk("DPI ", Bytes{0, 72, 0, 72, 0, 0}), chunk("CMAP", cmap(pal)),
                     chunk("BODY", raw)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodecHarness h;
    ASSERT_TRUE(readIFFImage(h.args(c.file)));
    EXPECT_EQ(test::documentPicture(h), expected);
  }
  // PBM: chunky bytes, rows padded to even lengths, raw when the header says so.
  const auto pbmValues = ramp(5, 3, 200);
  Bytes rows;
  // Five values and one zero make the 6-byte row that the raw and the coded file share. A reader
  // without the padding would take the zero as the first pixel of row 1.
  for (int y = 0; y < 3; ++y) {
    rows.insert(rows.end(), pbmValues.begin() + y * 5, pbmValues.begin() + y * 5 + 5);
    rows.push_back(0);
  }
  for (int compression : {0, 1}) {
    SCOPED_TRACE(compression);
    CodecHarness h;
    const Bytes f = form("PBM ", {chunk("BMHD", bmhd(5, 3, 8, 0, compression)), chunk("CMAP", cmap(colors(200))),
                                  chunk("BODY", compression ? literalRuns(rows, 6) : rows)});
    ASSERT_TRUE(readIFFImage(h.args(f)));
    EXPECT_EQ(test::documentPicture(h), indexed(pbmValues, 5, 3, colors(200)));
  }
}

TEST(IFFReader, PixelsPastTheColourMapAreDamageAndUnknownCodingsRefused) {
  // HAM6 pixels of control 0 index the map with their low four bits; the others modify.
  std::vector<UInt8> ham(16, 0x2F);
  // Control bits 0 and index 7 point past a map of four colours. The neighbouring 0x2F also has
  // low bits of 15, but there they are a red value and not an index.
  ham[5] = 0x07;
  struct Case {
    const char* name;
    Bytes file;
    bool damaged;
  };
  // Cases come in pairs around the limit: the same map with indices inside and outside it, and HAM
  // or Half-Brite values that look too large but are not looked up in the stored map. In the PBM
  // case, 230 exceeds 199, the last entry of 200.
  const Case cases[] = {
      {"16 indices over a map of 4",
       form("ILBM", {chunk("BMHD", bmhd(16, 2, 4)), chunk("CMAP", cmap(colors(4))),
                     chunk("BODY", planarBody(ramp(16, 2, 16), 16, 2, 4))}),
       true},
      {"coded rows, the same",
       form("ILBM", {chunk("BMHD", bmhd(16, 2, 4, 0, 1)), chunk("CMAP", cmap(colors(4))),
                     chunk("BODY", literalRuns(planarBody(ramp(16, 2, 16), 16, 2, 4), 2))}),
       true},
      {"indices within a short map",
       form("ILBM", {chunk("BMHD", bmhd(16, 2, 4)), chunk("CMAP", cmap(colors(4))),
                     chunk("BODY", planarBody(ramp(16, 2, 4), 16, 2, 4))}),
       false},
      {"a HAM base colour past the map",
       form("ILBM", {chunk("BMHD", bmhd(16, 1, 6)), chunk("CMAP", cmap(colors(4))), chunk("CAMG", camg(0x800)),
                     chunk("BODY", planarBody(ham, 16, 1, 6))}),
       true},
      {"HAM modifiers over a map of 1",
       form("ILBM", {chunk("BMHD", bmhd(16, 1, 6)), chunk("CMAP", cmap(colors(1))), chunk("CAMG", camg(0x800)),
                     chunk("BODY", planarBody(std::vector<UInt8>(16, 0x2F), 16, 1, 6))}),
       false},
      {"Extra Half-Brite halves of a map of 32",
       form("ILBM", {chunk("BMHD", bmhd(16, 2, 6)), chunk("CMAP", cmap(colors(32))), chunk("CAMG", camg(0x80)),
                     chunk("BODY", planarBody(ramp(16, 2, 64), 16, 2, 6))}),
       false},
      {"PBM indices past the map",
       form("PBM ", {chunk("BMHD", bmhd(4, 1, 8)), chunk("CMAP", cmap(colors(200))),
                     chunk("BODY", Bytes{1, 2, 230, 3})}),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The report is global and stays set until cleared, so without this a damaged case would make
    // the next undamaged one fail.
    clearIncompleteImageData();
    CodecHarness h;
    // Damage does not fail the read: the picture is still delivered, and only the report tells the
    // two apart.
    ASSERT_TRUE(readIFFImage(h.args(c.file)));
    EXPECT_EQ(damagedImageDataReported(), c.damaged);
  }
  // Clears what the last, damaged case left behind, so that later tests start without a report.
  clearIncompleteImageData();
  // A coding other than none (0) and ByteRun1 (1) is refused, not read as rows as they are.
  for (int compression : {2, 255}) {
    SCOPED_TRACE(compression);
    CodecHarness h;
    const Bytes f = form("ILBM", {chunk("BMHD", bmhd(20, 3, 4, 0, compression)), chunk("CMAP", cmap(colors(16))),
                                  chunk("BODY", planarBody(ramp(20, 3, 16), 20, 3, 4))});
    EXPECT_FALSE(readIFFImage(h.args(f)));
  }
}

TEST(IFFReader, ResolutionAndAnnotation) {
  CodecHarness h;
  // The DPI words are 150 across and 75 down, different so that swapped axes show. ANNO has an odd
  // length, so BODY is found only if its pad byte is skipped.
  const Bytes f = form("ILBM", {chunk("BMHD", bmhd(16, 1, 1)), chunk("DPI ", Bytes{0, 150, 0, 75}),
                                chunk("ANNO", Bytes{'a', '\n', 'b', 0, 'c'}),
                                chunk("BODY", planarBody(std::vector<UInt8>(16, 0), 16, 1, 1))});
  ASSERT_TRUE(readIFFImage(h.args(f)));
  EXPECT_EQ(h.rec()->Xdpi, 150);
  EXPECT_EQ(h.rec()->Ydpi, 75);
  // The line feed becomes a carriage return and the zero byte is dropped, while the text behind it
  // is kept.
  EXPECT_EQ(h.comment(), "a\rbc");
}

TEST(IFFReader, UnreadablePlaneCountsAreRefused) {
  for (int planes : {12, 16, 0}) {
    SCOPED_TRACE(planes);
    CodecHarness h;
    // 64 zero bytes are more than the 32 that one row of 16 planes needs, so a refusal cannot be
    // blamed on a short body.
    const Bytes f = form("ILBM", {chunk("BMHD", bmhd(16, 1, planes)), chunk("BODY", Bytes(64, 0))});
    EXPECT_FALSE(readIFFImage(h.args(f)));
    EXPECT_EQ(getCurrentImageContext(h.document.get()), nullptr);
  }
}

// ---- Animations and colour cycling --------------------------------------------------------

Bytes anhd(int operation, UInt32 bits) {
  // The operation is byte 0 and the flag bits are the 32-bit word at offset 20, after 18 filler
  // bytes; the chunk is filled up to 40 bytes. Bit value 2 asks for XOR.
  Bytes b{UInt8(operation), 0};
  for (int i = 0; i < 18; ++i) b.push_back(0);
  be32(b, bits);
  b.resize(40, 0);
  return b;
}
/// A DLTA for plane 0 of a 16-pixel picture: column 0 gets value at row.
Bytes delta(int row, UInt8 value) {
  Bytes b;
  // The data opens with 16 offsets of 4 bytes. Plane 0's columns begin at 64, directly behind this
  // table, and an offset of 0 means that the plane does not change.
  be32(b, 64);
  for (int i = 1; i < 16; ++i) be32(b, 0);
  // The count is of operations, not bytes. Row 0 gets no skip at all, because a zero operation
  // byte would start a repeated run. delta(1, 0x80) therefore writes 2, 1, 0x81, 0x80, 0 after the
  // table: skip one row, store one literal byte, and nothing for column 1.
  b.push_back(row > 0 ? 2 : 1);  // ops of column 0
  if (row > 0) b.push_back(UInt8(row));
  b.push_back(0x81), b.push_back(value);
  b.push_back(0);  // column 1: no ops
  return b;
}

// Index 0 is the first picture. The size is fixed at 16 by 2, so this serves only animations of
// that size.
RGBPicture frame(CodecHarness& h, SInt64 i) {
  RGBPicture p{16, 2, test::rgbOf(test::contextRGBA(getFilmFrameContext(h.document.get(), i)))};
  return p;
}

TEST(IFFAnimation, DeltasGoToTheirBuffers) {
  const auto pal = colors(2);
  const std::vector<UInt8> start(32, 0);
  const auto first = form("ILBM", {chunk("BMHD", bmhd(16, 2, 1)), chunk("CMAP", cmap({{0, 0, 0}, {255, 255, 255}})),
                                   chunk("BODY", planarBody(start, 16, 2, 1))});
  // Puts extra chunks such as a CMAP between ANHD and DLTA, so a new map is known before the
  // frame's pixels are changed.
  const auto sub = [](int op, UInt32 bits, int row, UInt8 v, const std::vector<Bytes>& extra = {}) {
    std::vector<Bytes> c{chunk("ANHD", anhd(op, bits))};
    c.insert(c.end(), extra.begin(), extra.end());
    c.push_back(chunk("DLTA", delta(row, v)));
    return form("ILBM", c);
  };
  // Double-buffered: frames 1 and 3 change buffer B, frame 2 buffer A.
  std::vector<Bytes> forms{first, sub(5, 0, 0, 0x80), sub(5, 0, 1, 0x80), sub(5, 0, 0, 0x40)};
  Bytes body;
  for (const Bytes& f : forms) body.insert(body.end(), f.begin(), f.end());
  Bytes file = chunk("FORM", [&] { Bytes b{'A', 'N', 'I', 'M'}; b.insert(b.end(), body.begin(), body.end()); return b; }());
  CodecHarness h;
  ASSERT_TRUE(readIFFImage(h.args(file)));
  ASSERT_EQ(h.rec()->FilmBilderAnz, 4);
  EXPECT_EQ(h.rec()->FilmTyp, FOUR_CHAR_CODE("ILBM"));
  const auto white = [&](const RGBPicture& p, int x, int y) { return p.rgb[std::size_t((y * 16 + x) * 3)] == 255; };
  // Buffer B holds 0x80 in row 0 after frame 1, and 0x40 there after frame 3. Buffer A gets its
  // 0x80 in row 1 from frame 2. With one shared buffer, frame 2 would also show pixel 0 of row 0
  // and frame 3 would show the pixel in row 1.
  const RGBPicture f1 = frame(h, 1), f2 = frame(h, 2), f3 = frame(h, 3);
  EXPECT_TRUE(white(f1, 0, 0));
  EXPECT_EQ(std::count(f1.rgb.begin(), f1.rgb.end(), 255), 3) << "one changed byte, one pixel";
  EXPECT_TRUE(white(f2, 0, 1));
  EXPECT_FALSE(white(f2, 0, 0)) << "frame 2 starts from buffer A";
  EXPECT_TRUE(white(f3, 1, 0));
  EXPECT_FALSE(white(f3, 0, 0)) << "the byte is stored, not combined";
  EXPECT_FALSE(white(f3, 0, 1));

  // With the XOR bit every delta combines with buffer B; a CMAP in frame 3 marks frames 3
  // on as having their own colours, also when a later map changes nothing.
  const Bytes newMap = chunk("CMAP", cmap({{0, 0, 0}, {0, 255, 0}}));
  forms = {first, sub(5, 2, 0, 0x80), sub(5, 2, 0, 0xC0), sub(5, 2, 1, 0x80, {newMap}), sub(5, 2, 1, 0, {newMap}),
           sub(7, 2, 0, 0)};
  body.clear();
  for (const Bytes& f : forms) body.insert(body.end(), f.begin(), f.end());
  file = chunk("FORM", [&] { Bytes b{'A', 'N', 'I', 'M'}; b.insert(b.end(), body.begin(), body.end()); return b; }());
  CodecHarness x;
  ASSERT_TRUE(readIFFImage(x.args(file, "anim.iff")));
  // The first picture plus five deltas: the sub-form with operation 7 still counts as a frame,
  // although its delta cannot be applied.
  ASSERT_EQ(x.rec()->FilmBilderAnz, 6);
  const RGBPicture g2 = frame(x, 2);
  EXPECT_EQ(g2.rgb[0], 0) << "0x80 ^ 0xC0 leaves pixel 0 clear";
  EXPECT_EQ(g2.rgb[3], 255) << "and pixel 1 set";
  const T_FilmRecS* film = x.rec()->FilmPtr;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(film->BildArr[i].FrameCustomColorTable, i >= 3 ? 1 : 0) << i;
  // Sample 49 is the green of pixel 0 in row 1, the pixel that frame 3's own delta sets.
  EXPECT_EQ(frame(x, 3).rgb[std::size_t(16 * 3 + 1)], 255) << "the new map's green";
  EXPECT_NE(x.context->messageStr.find("unknown DLTA compression"), std::string::npos) << "operation 7";
}

TEST(IFFAnimation, HAMFramesAreColour) {
  // A HAM6 first picture whose pixel 0 sets red to 15; the second sub-form changes nothing.
  std::vector<UInt8> v(16, 0x00);
  v[0] = 0x2F;
  const Bytes first = form("ILBM", {chunk("BMHD", bmhd(16, 1, 6)), chunk("CMAP", cmap({{0, 0, 0}})), chunk("CAMG", camg(0x800)),
                                    chunk("BODY", planarBody(v, 16, 1, 6))});
  // Sixteen zero offsets leave all planes alone, so frame 1 must come out of the stored planes
  // through the same HAM rendering as the first picture.
  Bytes nothing(64, 0);
  const Bytes second = form("ILBM", {chunk("ANHD", anhd(5, 0)), chunk("DLTA", nothing)});
  Bytes body{'A', 'N', 'I', 'M'};
  body.insert(body.end(), first.begin(), first.end());
  body.insert(body.end(), second.begin(), second.end());
  CodecHarness h;
  ASSERT_TRUE(readIFFImage(h.args(chunk("FORM", body))));
  ASSERT_EQ(h.rec()->FilmBilderAnz, 2);
  const Bytes f1 = test::rgbOf(test::contextRGBA(getFilmFrameContext(h.document.get(), 1)));
  EXPECT_EQ(Bytes(f1.begin(), f1.begin() + 6), (Bytes{255, 0, 0, 0, 0, 0})) << "red, then palette entry 0";
  EXPECT_EQ(h.rec()->Breite, 16) << "no aspect correction in an animation";
}

TEST(IFFAnimation, ColourRangesCycle) {
  // Indices 16 to 19 in a row of 16 pixels (8 planes), one range or two.
  std::vector<UInt8> v(16);
  // The values run from 16 to 22, so some pixels lie outside the range 16 to 19 and show whether
  // cycling touches entries it should leave.
  for (int x = 0; x < 16; ++x) v[std::size_t(x)] = UInt8(16 + x % 7);
  const auto pal = colors(256);
  const auto crng = [](int low, int high) {
    // Both bounds belong to the range, so crng(16, 19) covers four colours. The word before them
    // is 1, which marks the range as active.
    Bytes b{0, 0, 0x0A, 0xAA, 0, 1, UInt8(low), UInt8(high)};
    return chunk("CRNG", b);
  };
  const auto file = [&](std::vector<Bytes> ranges) {
    std::vector<Bytes> c{chunk("BMHD", bmhd(16, 1, 8)), chunk("CMAP", cmap(pal))};
    c.insert(c.end(), ranges.begin(), ranges.end());
    c.push_back(chunk("BODY", planarBody(v, 16, 1, 8)));
    return form("ILBM", c);
  };
  CodecHarness h;
  ASSERT_TRUE(readIFFImage(h.args(file({crng(16, 19)}))));
  ASSERT_EQ(h.rec()->FilmBilderAnz, 4);
  for (int k = 0; k < 4; ++k) {
    std::vector<std::array<UInt8, 3>> shifted = pal;
    // In frame k, entry 16 + j shows the colour that stood k places further on, wrapping at 4: in
    // frame 1, entry 16 takes colour 17 and entry 19 takes colour 16. Frame 0 is the unchanged
    // map.
    for (int j = 0; j < 4; ++j) shifted[std::size_t(16 + j)] = pal[std::size_t(16 + (k + j) % 4)];
    const RGBPicture f{16, 1, test::rgbOf(test::contextRGBA(getFilmFrameContext(h.document.get(), k)))};
    EXPECT_EQ(f, indexed(v, 16, 1, shifted)) << "frame " << k;
  }
  CodecHarness two;
  ASSERT_TRUE(readIFFImage(two.args(file({crng(16, 19), crng(20, 22)}))));
  // Ranges add up rather than multiply: 4 phases for the first and 3 for the second. Frame 4 is
  // phase 0 of the second range with the first back at its start, so it equals the original
  // picture.
  ASSERT_EQ(two.rec()->FilmBilderAnz, 7);
  const RGBPicture fifth{16, 1, test::rgbOf(test::contextRGBA(getFilmFrameContext(two.document.get(), 4)))};
  EXPECT_EQ(fifth, indexed(v, 16, 1, pal));

  // A 4-bit picture with a range: the frames are copies of the picture.
  std::vector<UInt8> v4(16);
  for (int x = 0; x < 16; ++x) v4[std::size_t(x)] = UInt8(x);
  CodecHarness four;
  ASSERT_TRUE(readIFFImage(four.args(form("ILBM", {chunk("BMHD", bmhd(16, 1, 4)), chunk("CMAP", cmap(colors(16))), crng(2, 5),
                                                    chunk("BODY", planarBody(v4, 16, 1, 4))}))));
  ASSERT_EQ(four.rec()->FilmBilderAnz, 4);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(test::rgbOf(test::contextRGBA(getFilmFrameContext(four.document.get(), k))), test::rgbOf(four.rgba()));

  // Ten ranges of 256 phases each would ask for 2,560 copies: the film stops at the
  // frame budget.
  std::vector<Bytes> c{chunk("BMHD", bmhd(256, 16, 8)), chunk("CMAP", cmap(pal))};
  for (int i = 0; i < 10; ++i) c.push_back(crng(0, 255));
  c.push_back(chunk("BODY", planarBody(ramp(256, 16, 256), 256, 16, 8)));
  CodecHarness big;  // starts the core, which sets the program's own ceiling
  const SInt64 ceiling = readerMemoryCeiling();
  setReaderMemoryCeiling(1 << 20);
  const bool read = readIFFImage(big.args(form("ILBM", c)));
  // Restored before the check on the result, because ASSERT_TRUE leaves the test on failure and
  // would hand the 1 MiB ceiling to the tests that follow.
  setReaderMemoryCeiling(ceiling);
  ASSERT_TRUE(read);
  // 1,048,576 / 16,384 = 64 frames, counting four bytes per pixel.
  EXPECT_EQ(big.rec()->FilmBilderAnz, (1 << 20) / (256 * 16 * 4)) << "1 MiB of 16 KiB frames";
}

// ---- CD-I and Maya ------------------------------------------------------------------------

TEST(IFFReader, CDIPictures) {
  // Takes the bytes per line separately from the width, so a row may be longer than its pixels.
  const auto ihdr = [](int w, int line, int h, int model) {
    Bytes b;
    test::be16(b, w), test::be16(b, line), test::be16(b, h), test::be16(b, model), test::be16(b, 8);
    b.insert(b.end(), {0, 0, 0, 0});
    return b;
  };
  // First entry 1, count 2, then red and blue. Entry 0 is not in the chunk and is expected to be
  // black.
  Bytes plte{0, 1, 0, 2, 255, 0, 0, 0, 0, 255};
  CodecHarness h;
  // The line has 4 bytes for 3 pixels, so the 9 is padding and must not appear.
  ASSERT_TRUE(readIFFImage(h.args(form("IMAG", {chunk("IHDR", ihdr(3, 4, 1, 4)), chunk("PLTE", plte),
                                                chunk("IDAT", Bytes{1, 2, 0, 9})}))));
  EXPECT_EQ(test::documentPicture(h), (RGBPicture{3, 1, {255, 0, 0, 0, 0, 255, 0, 0, 0}}));
  EXPECT_EQ(h.verfahren(), "CD-I IFF");
  CodecHarness grey;
  ASSERT_TRUE(readIFFImage(grey.args(form("IMAG", {chunk("IHDR", ihdr(2, 2, 1, 5)), chunk("IDAT", Bytes{0, 255})}))));
  EXPECT_EQ(test::documentPicture(grey), (RGBPicture{2, 1, {0, 0, 0, 255, 255, 255}}));
  // RGB555: high bytes of the picture, then its low bytes.
  CodecHarness rgb;
  // Each pixel takes one byte from either half: 0x7C with 0x00 gives 0x7C00, pure red, and 0x03
  // with 0xE0 gives 0x03E0, pure green.
  ASSERT_TRUE(readIFFImage(rgb.args(form("IMAG", {chunk("IHDR", ihdr(2, 2, 1, 2)), chunk("IDAT", Bytes{0x7C, 0x03, 0x00, 0xE0})}))));
  EXPECT_EQ(test::documentPicture(rgb), (RGBPicture{2, 1, {255, 0, 0, 0, 255, 0}}));
}

TEST(MayaIFF, TilesAreFlippedAndPlanesLandInTheirBytes) {
  const auto file = [](UInt32 flags, int compression, const Bytes& tile) {
    Bytes tb;
    be32(tb, 2), be32(tb, 2), test::be16(tb, 0), test::be16(tb, 0), be32(tb, flags);
    test::be16(tb, 0), test::be16(tb, 1), be32(tb, UInt32(compression));
    Bytes tiles{'T', 'B', 'M', 'P'};
    // Tile bounds are x 0, y 0, x 1, y 1, both ends included, which makes 2 by 2 pixels.
    Bytes rgba{0, 0, 0, 0, 0, 1, 0, 1};
    rgba.insert(rgba.end(), tile.begin(), tile.end());
    Bytes t = chunk("RGBA", rgba);
    tiles.insert(tiles.end(), t.begin(), t.end());
    Bytes body{'C', 'I', 'M', 'G'};
    Bytes th = chunk("TBHD", tb);
    body.insert(body.end(), th.begin(), th.end());
    Bytes group = chunk("FOR4", tiles);
    std::memcpy(group.data(), "FOR4", 4);
    body.insert(body.end(), group.begin(), group.end());
    Bytes f = chunk("FOR4", body);
    return f;
  };
  // Raw RGBA: alpha, blue, green, red per pixel; the tile's first row is the picture's last.
  Bytes raw;
  // Pixel i has blue i and red 10 * i, so position and channel order can both be read off. Pixels
  // 2 and 3, the tile's second row, must open the picture as {20, 0, 2} and {30, 0, 3}.
  for (int i = 0; i < 4; ++i) raw.insert(raw.end(), {255, UInt8(i), 0, UInt8(10 * i)});
  CodecHarness h;
  ASSERT_TRUE(readMayaIFFImage(h.args(file(0x3, 0, raw))));
  EXPECT_EQ(test::documentPicture(h), (RGBPicture{2, 2, {20, 0, 2, 30, 0, 3, 0, 0, 0, 10, 0, 1}}));
  // Run-length RGB: the first plane decoded is blue.
  const Bytes rle{0x83, 7, 0x83, 8, 0x83, 9};
  CodecHarness r;
  ASSERT_TRUE(readMayaIFFImage(r.args(file(0x1, 1, rle))));
  EXPECT_EQ(test::documentPicture(r).rgb[0], 9);
  EXPECT_EQ(test::documentPicture(r).rgb[2], 7);
}

}  // namespace
}  // namespace od
