#include "Backend/Formats/Retro/AtariScreens.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Retro/RetroTestSupport.h"
#include "Backend/Formats/Retro/Spectrum512.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Platform/CarbonCore/Files.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;
using test::readWith;

// netpbm spreads the ST's 3-bit levels evenly over 0 to 255; here they are the levels of
// the 4-bit palette (0, 2, 4, 6, 9, 11, 13, 15), so a sample may differ by up to 7 (the
// levels themselves are 34 apart).
constexpr int kLevelTolerance = 7;

/// A low-resolution picture of 16 ST colours in a pattern.
RGBPicture stPicture(SInt64 w, SInt64 h, int colors) {
  static const UInt8 kEven[8] = {0, 36, 73, 109, 146, 182, 219, 255};
  RGBPicture p{w, h, {}};
  for (SInt64 y = 0; y < h; ++y)
    for (SInt64 x = 0; x < w; ++x) {
      const int i = int((x * 7 + y * 3 + x / 11) % colors);
      p.rgb.insert(p.rgb.end(), {kEven[i % 8], kEven[(i * 3 + 1) % 8], kEven[(i * 5 + 2) % 8]});
    }
  return p;
}


TEST(AtariScreens, NetpbmFilesEqualNetpbmReaders) {
  OD_REQUIRE_INSTALLED(test::haveTool("ppmtopi1") && test::haveTool("pi1toppm") && test::haveTool("pbmtopi3") &&
                           test::haveTool("pi3topbm") && test::haveTool("ppmtoneo") && test::haveTool("neotoppm") &&
                           test::haveTool("pc1toppm"),
                       "netpbm");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("low.ppm"), test::ppmBytes(stPicture(320, 200, 16))));
  RGBPicture mono{640, 400, {}};
  Bytes pbm{'P', '4', '\n', '6', '4', '0', ' ', '4', '0', '0', '\n'};
  for (int i = 0; i < 32000; ++i) pbm.push_back(UInt8((i * 13) ^ (i / 80)));
  ASSERT_TRUE(test::writeFileBytes(folder.file("high.pbm"), pbm));
  struct Case {
    const char* name;
    bool (*reader)(const CodecReadArgs&);
    const char* writer;
    const char* input;
    const char* oracle;
    SInt64 length;
  };
  const Case cases[] = {
      {"Degas low", readDegasImage, "ppmtopi1", "low.ppm", "pi1toppm", 32034},
      {"Degas high", readDegasImage, "pbmtopi3", "high.pbm", "pi3topbm", 32034},
      {"NeoChrome", readNeoChromeImage, "ppmtoneo", "low.ppm", "neotoppm", 32128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(test::shell(std::string(c.writer) + " " + folder.file(c.input) + " > " + folder.file("x") + " 2>/dev/null"));
    const Bytes file = test::readFileBytes(folder.file("x"));
    ASSERT_EQ(SInt64(file.size()), c.length);
    const RGBPicture oracle = test::netpbmPicture(folder, std::string(c.oracle) + " " + folder.file("x"));
    ASSERT_GT(oracle.width, 0);
    EXPECT_LE(test::largestDifference(readWith(c.reader, file), oracle), kLevelTolerance);
  }

  // The packed Degas of the same screen: each row's four plane lines in PackBits, with a
  // run in every line, read by pc1toppm.
  ASSERT_TRUE(test::shell("ppmtopi1 " + folder.file("low.ppm") + " > " + folder.file("x") + " 2>/dev/null"));
  const Bytes plain = test::readFileBytes(folder.file("x"));
  Bytes packed(plain.begin(), plain.begin() + 34);
  packed[0] = 0x80;
  for (int y = 0; y < 200; ++y)
    for (int p = 0; p < 4; ++p) {
      Bytes line;
      for (int k = 0; k < 20; ++k) {
        line.push_back(plain[std::size_t(34 + y * 160 + k * 8 + 2 * p)]);
        line.push_back(plain[std::size_t(34 + y * 160 + k * 8 + 2 * p + 1)]);
      }
      line[38] = line[39] = line[37];  // a run of three at the end
      for (int i = 0; i < 37; i += 37) {
        packed.push_back(36);
        packed.insert(packed.end(), line.begin(), line.begin() + 37);
      }
      packed.push_back(UInt8(257 - 3));
      packed.push_back(line[37]);
    }
  packed.insert(packed.end(), plain.begin() + 2, plain.begin() + 34);  // the trailing palette of the format
  ASSERT_TRUE(test::writeFileBytes(folder.file("x.pc1"), packed));
  const RGBPicture oracle = test::netpbmPicture(folder, "pc1toppm " + folder.file("x.pc1"));
  ASSERT_EQ(oracle.width, 320);
  EXPECT_LE(test::largestDifference(readWith(readDegasImage, packed), oracle), kLevelTolerance);
}

TEST(AtariScreens, STPaletteAndDegasRules) {
  RGBColor palette[16];
  Bytes words{0x07, 0x77, 0x07, 0x00, 0x04, 0x44};
  words.resize(32, 0);
  readSTPalette(palette, words.data());
  EXPECT_EQ(palette[0].red, 0xFFFF);
  EXPECT_EQ(palette[0].blue, 0xFFFF);
  EXPECT_EQ(palette[1].red, 0xFFFF);
  EXPECT_EQ(palette[1].green, 0);
  EXPECT_EQ(palette[2].green, 0x9999);

  // Medium resolution: 640 × 200 of four colours, plane 0 the low bit.
  Bytes medium(32034, 0);
  medium[1] = 1;
  medium[2] = 0x07, medium[3] = 0x00;  // entry 0 red
  medium[4] = 0x00, medium[5] = 0x70;  // entry 1 green
  medium[6] = 0x00, medium[7] = 0x07;  // entry 2 blue
  medium[34] = 0x80;                   // pixel 0: plane 0 → index 1
  medium[36] = 0x40;                   // pixel 1: plane 1 → index 2
  const RGBPicture m = readWith(readDegasImage, medium);
  ASSERT_EQ(m.width, 640);
  ASSERT_EQ(m.height, 200);
  EXPECT_EQ(Bytes(m.rgb.begin(), m.rgb.begin() + 9), (Bytes{0, 255, 0, 0, 0, 255, 255, 0, 0}));
  medium.push_back(0);
  EXPECT_EQ(readWith(readDegasImage, medium).width, 0) << "32,035 bytes";
  EXPECT_EQ(readWith(readPIC32KImage, Bytes(32000, 0xFF)).width, 640);
  EXPECT_EQ(readWith(readNeoChromeImage, Bytes(32127, 0)).width, 0);
}

TEST(AtariScreens, TinyGFXAndNeoChromeAnimation) {
  // Tiny: control 0xFE copies two words; a repeat count of 2 or more repeats one.
  Bytes tiny{0};
  tiny.resize(33, 0);
  tiny[1] = 0x07, tiny[2] = 0x77;  // entry 0 white
  tiny[3] = 0x07, tiny[4] = 0x00;  // entry 1 red
  const Bytes controls{0xFE, 0x00, 0x3E, 0x7E};  // 2 copied, then 15998 repeated
  const Bytes data{0x80, 0x00, 0x00, 0x00, 0x00, 0x00};
  test::be16(tiny, int(controls.size()));
  test::be16(tiny, int(data.size() / 2));
  tiny.insert(tiny.end(), controls.begin(), controls.end());
  tiny.insert(tiny.end(), data.begin(), data.end());
  const RGBPicture t = readWith(readTinyImage, tiny);
  ASSERT_EQ(t.width, 320);
  EXPECT_EQ(Bytes(t.rgb.begin(), t.rgb.begin() + 6), (Bytes{255, 0, 0, 255, 255, 255})) << "plane 0 word of column 0";

  // GFX in ST mode 1 (2 bits): its size and palette, blank pixels.
  Bytes gfx(1094, 0);
  gfx[1] = 1;                                   // w0: ST mode 1
  gfx[2 * 12 + 1] = 100;                        // w12 − w11 = 100 → 50 lines
  gfx[2 * 16 + 1] = 4;                          // 4 words a line → 32 pixels
  gfx[1062] = 0x07, gfx[1063] = 0x00;           // entry 0 red
  gfx.resize(std::size_t(1094 + 2 * 32 * 50 / 8), 0);
  const RGBPicture g = readWith(readGFXImage, gfx);
  ASSERT_EQ(g.width, 32);
  ASSERT_EQ(g.height, 50);
  EXPECT_EQ(Bytes(g.rgb.begin(), g.rgb.begin() + 3), (Bytes{255, 0, 0}));

  // GFX true colour: RGB565 words become RGB555 (green loses its lowest bit).
  Bytes colour(1094, 0);
  colour[3] = 0x00, colour[2] = 0x01;           // w1 bit 0x100
  colour[2 * 12 + 1] = 10;                      // 5 lines
  colour[2 * 16 + 1] = 5;                       // 5 words: 5 pixels of 16 bits
  for (int i = 0; i < 25; ++i) test::be16(colour, i % 2 ? 0x07E0 : 0xF800);
  const RGBPicture tc = readWith(readGFXImage, colour);
  ASSERT_EQ(tc.width, 5);
  EXPECT_EQ(Bytes(tc.rgb.begin(), tc.rgb.begin() + 6), (Bytes{255, 0, 0, 0, 255, 0}));

  // A NeoChrome animation needs its picture of the same name.
  test::ScratchFolder folder;
  Bytes anim;
  test::be16(anim, 0xBABE), test::be16(anim, 0xEBEA), test::be16(anim, 8), test::be16(anim, 2);
  test::be16(anim, 8 * 2 + 10), test::be16(anim, 0), test::be16(anim, 5), test::be16(anim, 3), test::be16(anim, 4);
  anim.resize(22, 0);
  for (int f = 0; f < 3; ++f)
    for (int i = 0; i < 16; ++i) anim.push_back(UInt8(f * 16 + i));
  ASSERT_TRUE(test::writeFileBytes(folder.file("a.ani"), anim));
  FSRef ref{};
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("a.ani"), &ref), noErr);
  test::CodecHarness without;
  CodecReadArgs args = without.args(anim, "a.ani");
  args.file = &ref;
  EXPECT_FALSE(readNeoChromeAnimation(args));
  ASSERT_TRUE(test::writeFileBytes(folder.file("a.NEO"), Bytes(32128, 0)));
  test::CodecHarness with;
  args = with.args(anim, "a.ani");
  args.file = &ref;
  ASSERT_TRUE(readNeoChromeAnimation(args));
  EXPECT_EQ(with.rec()->FilmBilderAnz, 3);
  EXPECT_EQ(with.rec()->FilmPtr->Tempo, 4);
  EXPECT_EQ(with.rec()->FilmPtr->BildArr[1].FrameRect.top, 6);
  EXPECT_EQ(with.verfahren(), "Animated NeoChrome");
  // Frame records that do not match the data are refused.
  anim.pop_back();
  test::CodecHarness damaged;
  args = damaged.args(anim, "a.ani");
  args.file = &ref;
  EXPECT_FALSE(readNeoChromeAnimation(args));
}

// ---- Spectrum 512 ----------------------------------------------------------------------------

/// A Spectrum 512 file within the format's limits: the bitmap packed in groups of 8
/// bytes whose first 4 are equal (a run and a literal), each palette with 12 colours.
Bytes spectrumFile(const Bytes& bitmap, const std::vector<UInt16>& colorWords) {
  Bytes packedBitmap;
  for (std::size_t at = 0; at < bitmap.size(); at += 8) {
    packedBitmap.push_back(UInt8(258 - 4));
    packedBitmap.push_back(bitmap[at]);
    packedBitmap.push_back(3);
    packedBitmap.insert(packedBitmap.end(), bitmap.begin() + long(at + 4), bitmap.begin() + long(at + 8));
  }
  Bytes palettes;
  for (int p = 0; p < 199 * 3; ++p) {
    test::be16(palettes, 0x0FFF);
    for (int k = 0; k < 12; ++k) test::be16(palettes, colorWords[std::size_t((p * 12 + k) % colorWords.size())]);
  }
  Bytes f{0x53, 0x50, 0, 0};
  test::be16(f, 0), test::be16(f, int(packedBitmap.size()));
  test::be16(f, 0), test::be16(f, int(palettes.size()));
  f.insert(f.end(), packedBitmap.begin(), packedBitmap.end());
  f.insert(f.end(), palettes.begin(), palettes.end());
  return f;
}

TEST(Spectrum512, TestBuiltFilesEqualSpctoppm) {
  OD_REQUIRE_INSTALLED(test::haveTool("spctoppm"), "netpbm");
  Bytes bitmap(31840);
  for (std::size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = UInt8(i % 8 < 4 ? (i / 8) * 13 : i * 7 + i / 40);
  std::vector<UInt16> words;
  for (int i = 0; i < 97; ++i) words.push_back(UInt16(((i * 3) % 8) << 8 | ((i * 5) % 8) << 4 | (i % 8)));
  const Bytes file = spectrumFile(bitmap, words);
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("x.spc"), file));
  const RGBPicture oracle = test::netpbmPicture(folder, "spctoppm " + folder.file("x.spc"));
  ASSERT_GT(oracle.width, 0);
  const RGBPicture ours = readWith(readSpectrum512Image, file);
  ASSERT_EQ(ours.width, 320);
  // spctoppm shows the first line black above the 199 lines of the file.
  RGBPicture shown = oracle;
  if (oracle.height == 200) shown.rgb.erase(shown.rgb.begin(), shown.rgb.begin() + 320 * 3), shown.height = 199;
  EXPECT_LE(test::largestDifference(ours, shown), kLevelTolerance);
}

TEST(Spectrum512, PaletteChoiceAndPacking) {
  // Code 128 repeats 0xFF 130 times: plane 0 of lines 0 to 2 and 10 bytes of line 3 are
  // set (index 1); the rest is index 0. Palette 0 is red, 1 green, 2 blue in every line.
  const Bytes packedBitmap{0x80, 0xFF};
  Bytes palettes;
  const UInt16 colors[3] = {0x700, 0x070, 0x007};
  for (int p = 0; p < 199 * 3; ++p) {
    test::be16(palettes, 0x0003);
    test::be16(palettes, colors[p % 3]);
    test::be16(palettes, colors[p % 3]);
  }
  Bytes f{0x53, 0x50, 0, 0};
  test::be16(f, 0), test::be16(f, int(packedBitmap.size()));
  test::be16(f, 0), test::be16(f, int(palettes.size()));
  f.insert(f.end(), packedBitmap.begin(), packedBitmap.end());
  f.insert(f.end(), palettes.begin(), palettes.end());
  const RGBPicture p = readWith(readSpectrum512Image, f);
  ASSERT_EQ(p.width, 320);
  const auto at = [&](int x, int y) { return Bytes(p.rgb.begin() + 3 * (y * 320 + x), p.rgb.begin() + 3 * (y * 320 + x) + 3); };
  const Bytes red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
  EXPECT_EQ(at(4, 0), red);
  EXPECT_EQ(at(5, 0), green) << "index 1 switches at x = 5";
  EXPECT_EQ(at(164, 0), green);
  EXPECT_EQ(at(165, 0), blue) << "and at x = 165";
  EXPECT_EQ(at(0, 4), red) << "index 0 uses palette 0 only at x = 0";
  EXPECT_EQ(at(1, 4), green);
  EXPECT_EQ(at(161, 4), blue);
  EXPECT_EQ(at(79, 3), green) << "byte 129 of the run";
  EXPECT_EQ(at(80, 3), green) << "index 0 at x = 80 is palette 1 as well";
  Bytes big = f;
  big.resize(50015, 0);
  EXPECT_EQ(readWith(readSpectrum512Image, big).width, 0) << "50,015 bytes";
}

}  // namespace
}  // namespace od
