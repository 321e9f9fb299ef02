#include "Backend/Formats/Raster/PC/IconReader.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Raster/PC/PCTestSupport.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::appendLE16;
using test::appendLE32;
using test::Bytes;
using test::icoFile;
using test::PCReaderHarness;
using test::TestIconImage;

bool readIcon(PCReaderHarness& h, const Bytes& file, const std::string& name = "t.ico", SubImageState* state = nullptr,
              int mode = 0) {
  return readICOImage(h.context.get(), h.document.get(), file.data(), SInt64(file.size()), name, mode, false, state);
}

/// A 32-bit S × S image of one colour (blue, green, red, alpha) with a clear mask.
TestIconImage solid32(UInt8 size, Bytes bgra) {
  TestIconImage e;
  e.width = e.height = size;
  for (int i = 0; i < size * size; ++i) e.pixels.insert(e.pixels.end(), bgra.begin(), bgra.end());
  e.mask.assign(std::size_t((size + 31) / 32 * 4 * size), 0);
  return e;
}

/// An 8-bit S × S image of palette index 1 (256 colours in the directory).
TestIconImage solid8(UInt8 size) {
  TestIconImage e;
  e.width = e.height = size;
  e.bitCount = 8;
  e.palette.assign(1024, 0);
  e.palette[4] = 10;  // entry 1: blue 10
  e.pixels.assign(std::size_t((size + 3) / 4 * 4 * size), 1);
  e.mask.assign(std::size_t((size + 31) / 32 * 4 * size), 0);
  return e;
}

TEST(IconReader, MatchesPillowOnImageMagickAndPillowIconsOfEveryDepth) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("convert"), "Debian's python3-pil and ImageMagick");
  test::ScratchFolder folder;
  const std::string src = folder.file("src.png"), alpha = folder.file("alpha.png"), ico = folder.file("out.ico");
  ASSERT_TRUE(test::runCommand("convert -size 32x32 xc: -channel R -fx i/w -channel G -fx j/h -channel B -fx "
                               "'(i+j)/64' +channel " + src));
  ASSERT_TRUE(test::runCommand("convert -size 40x24 gradient:red-blue -alpha set -channel A -fx 'i/w' +channel " +
                               alpha));
  // Pillow writes every size as a PNG stream. The mixed icon joins ImageMagick's 16-pixel
  // bitmap entry and Pillow's 32-pixel PNG entry under one directory.
  const std::string pillow = "/usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).convert("
                             "\"RGBA\").resize((64, 64)).save(sys.argv[2], sizes=[";
  const std::string pillowIcon = pillow + "(16, 16), (32, 32), (64, 64)])' " + alpha + " " + ico;
  const std::string mixedIcon =
      "convert " + alpha + " -resize 16x16! " + folder.file("bmp.ico") + " && " + pillow + "(32, 32)])' " + alpha +
      " " + folder.file("png.ico") +
      " && /usr/bin/python3 -c 'import struct, sys\n"
      "a, b = (open(f, \"rb\").read() for f in sys.argv[1:3])\n"
      "d = bytearray(b\"\\0\\0\\1\\0\\2\\0\" + a[6:18] + struct.pack(\"<I\", 38) + b[6:18] + "
      "struct.pack(\"<I\", 38 + len(a) - 22))\n"
      "open(sys.argv[3], \"wb\").write(d + a[22:] + b[22:])' " +
      folder.file("bmp.ico") + " " + folder.file("png.ico") + " " + ico;
  struct Case {
    const char* name;
    std::string command;  // writes the icon
    int entry;            // the directory entry read
    std::uint16_t bits;   // the bit count of the bitmap stored, 0 for a PNG stream
  } cases[] = {
      {"1-bit", "convert " + src + " -colors 2 -type palette " + ico, 0, 1},
      {"4-bit", "convert " + src + " -colors 12 -type palette " + ico, 0, 4},
      {"8-bit", "convert " + src + " -colors 100 -type palette " + ico, 0, 8},
      {"32-bit with alpha, first of three sizes", "convert " + alpha + " -define icon:auto-resize=16,32,48 " + ico, 0,
       32},
      {"32-bit with alpha, last of three sizes", "convert " + alpha + " -define icon:auto-resize=16,32,48 " + ico, 2,
       32},
      // The smallest icons: 70 and 174 bytes in all.
      {"1 x 1", "convert " + src + " -resize 1x1! " + ico, 0, 32},
      {"3 x 7", "convert " + src + " -resize 3x7! " + ico, 0, 32},
      {"Pillow's PNG entries, the first", pillowIcon, 0, 0},
      {"Pillow's PNG entries, the last", pillowIcon, 2, 0},
      {"a bitmap beside a PNG entry: the bitmap", mixedIcon, 0, 32},
      {"a bitmap beside a PNG entry: the PNG", mixedIcon, 1, 0},
      // Pillow leaves out the mask a 32-bit bitmap with alpha does not use.
      {"Pillow's 32-bit bitmap without a mask", pillow + "(48, 48)], bitmap_format=\"bmp\")' " + alpha + " " + ico, 0,
       32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(test::runCommand(c.command));
    const Bytes file = test::readFileBytes(ico);
    const std::uint32_t offset = file[18 + 16 * c.entry] | file[19 + 16 * c.entry] << 8;
    if (c.bits == 0)
      ASSERT_EQ(file[offset + 1], 'P') << "the entry is no PNG stream";
    else
      ASSERT_EQ(file[offset + 14], c.bits) << "the tool wrote another depth";
    const auto side = [&](int at) { return std::to_string(file[at] == 0 ? 256 : file[at]); };
    const std::string size = side(6 + 16 * c.entry) + ", " + side(7 + 16 * c.entry);
    const Bytes expected = test::pillowRGBA(folder, ico, "im.ico.getimage((" + size + "))");
    ASSERT_FALSE(expected.empty());
    PCReaderHarness h;
    SubImageState state{1, c.entry, 0};
    clearIncompleteImageData();
    ASSERT_TRUE(readIcon(h, file, "out.ico", &state));
    EXPECT_FALSE(incompleteImageDataReported()) << "a sound icon is no cut file";
    EXPECT_EQ(h.rec()->AktSeite, file[4] > 1 ? c.entry : 0);
    EXPECT_EQ(h.verfahren(), "ICO/ICN");
    EXPECT_TRUE(test::sameVisiblePixels(h.rgba(), expected));
  }
  // The best entry of Pillow's icon, as a preview takes it, is the one Pillow opens.
  ASSERT_TRUE(test::runCommand(pillowIcon));
  const Bytes file = test::readFileBytes(ico);
  PCReaderHarness h;
  ASSERT_TRUE(readICOImage(h.context.get(), h.document.get(), file.data(), SInt64(file.size()), "out.ico", 0, true,
                           nullptr));
  EXPECT_EQ(h.rec()->AktSeite, 2);
  EXPECT_TRUE(test::sameVisiblePixels(h.rgba(), test::pillowRGBA(folder, ico)));
}

TEST(IconReader, ChoosesTheRichestLargestEntryAndPassesOverBrokenPNGEntries) {
  TestIconImage png;
  png.width = png.height = 0;
  png.raw = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 1, 0, 0, 0, 1, 0};
  png.raw.resize(64, 0);
  struct Case {
    const char* name;
    std::vector<TestIconImage> images;
    SInt32 expected;
    SInt64 width;
  } cases[] = {
      {"the 32-bit entry beats larger 256-colour ones", {solid8(32), solid8(16), solid32(16, {1, 2, 3, 255})}, 2, 16},
      {"equal richness: the larger later entry", {solid8(16), solid8(32)}, 1, 32},
      {"equal richness: the larger first entry stays", {solid8(32), solid8(16)}, 0, 32},
      {"a PNG entry of no PNG depth is passed over", {solid8(16), png}, 0, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PCReaderHarness h;
    h.params->bestByDefaultICO = 1;
    ASSERT_TRUE(readIcon(h, icoFile(c.images, 1, 200)));
    EXPECT_EQ(h.rec()->AktSeite, c.expected);
    EXPECT_EQ(h.rec()->Seiten, SInt32(c.images.size()));
    EXPECT_EQ(h.rec()->Breite, c.width);
  }
}

TEST(IconReader, ReadsMasksHalvesAndFormatNamesAsStored) {
  // A 16 × 16 4-bit icon, palette 0 black, 1 white, left half index 1; the top row's
  // left pixel is masked.
  auto fourBit = [](std::size_t maskRowBytes) {
    TestIconImage e;
    e.colours = 16;
    e.bitCount = 4;
    e.palette.assign(64, 0);
    e.palette[4] = e.palette[5] = e.palette[6] = 255;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) e.pixels.push_back(x < 4 ? 0x11 : 0x00);
    }
    e.mask.assign(maskRowBytes * 16, 0);
    e.mask[maskRowBytes * 15] = 0x80;  // stored last = top row
    return e;
  };
  struct MaskCase {
    const char* name;
    std::size_t maskRowBytes;
  } maskCases[] = {{"AND rows padded to 4 bytes", 4}, {"AND rows of 2 bytes", 2}};
  for (const MaskCase& c : maskCases) {
    SCOPED_TRACE(c.name);
    PCReaderHarness h;
    ASSERT_TRUE(readIcon(h, icoFile({fourBit(c.maskRowBytes)}, 1, 200)));
    const Bytes px = h.rgba();
    EXPECT_EQ(px[3], 0);                  // top-left masked
    EXPECT_EQ(px[7], 255);                // its neighbour opaque
    EXPECT_EQ(px[15 * 64 + 3], 255);      // bottom-left opaque
    EXPECT_EQ(px[4], 255);                // white left half
    EXPECT_EQ(px[4 * 9], 0);              // black right half
    EXPECT_EQ(h.verfahren(), "ICO/ICN");
  }

  {
    SCOPED_TRACE("2-bit rows widened, 4 palette entries");
    TestIconImage e;
    e.colours = 4;
    e.bitCount = 2;
    e.palette = {0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};  // black, red, green, blue
    for (int y = 0; y < 16; ++y) e.pixels.insert(e.pixels.end(), {0x1B, 0x1B, 0x1B, 0x1B});  // 0 1 2 3 ...
    e.mask.assign(64, 0);
    PCReaderHarness h;
    ASSERT_TRUE(readIcon(h, icoFile({e}, 1, 200)));
    const Bytes px = h.rgba();
    const Bytes firstFour(px.begin(), px.begin() + 16);
    EXPECT_EQ(firstFour, (Bytes{0, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}));
    EXPECT_FALSE(h.hasAlpha());
  }
  {
    SCOPED_TRACE("3-bit icons are declined");
    TestIconImage e;
    e.colours = 8;
    e.bitCount = 3;
    e.pixels.assign(256, 0);
    PCReaderHarness h;
    EXPECT_FALSE(readIcon(h, icoFile({e}, 1, 200)));
  }
  {
    SCOPED_TRACE("32-bit alpha all 0 shows opaque, varying alpha is kept");
    PCReaderHarness h;
    ASSERT_TRUE(readIcon(h, icoFile({solid32(16, {10, 20, 30, 0})})));
    EXPECT_FALSE(h.hasAlpha());
    EXPECT_EQ(h.rgba()[0], 30);
    TestIconImage varying = solid32(16, {10, 20, 30, 255});
    varying.pixels[3] = 128;
    PCReaderHarness g;
    ASSERT_TRUE(readIcon(g, icoFile({varying})));
    ASSERT_TRUE(g.hasAlpha());
    EXPECT_EQ(g.rgba()[15 * 64 + 3], 128);  // stored first = bottom row
  }
  {
    SCOPED_TRACE("a 32 × 64 entry yields 32 × 32 of its pixel rows");
    TestIconImage e = solid32(32, {0, 0, 255, 255});
    e.height = 64;
    e.pixels[0] = 255;  // bottom-left pixel: blue-ish
    PCReaderHarness h;
    ASSERT_TRUE(readIcon(h, icoFile({e})));
    EXPECT_EQ(h.rec()->Breite, 32);
    EXPECT_EQ(h.rec()->Hoehe, 32);
    const Bytes px = h.rgba();
    EXPECT_EQ(px[31 * 128 + 2], 255);  // blue in the bottom-left
    EXPECT_EQ(px[0], 255);             // red elsewhere
  }
  {
    SCOPED_TRACE("directory sizes of 0 read as 256");
    TestIconImage e = solid32(0, {0, 0, 0, 255});
    e.pixels.assign(256 * 256 * 4, 0);
    e.mask.assign(32 * 256, 0);
    PCReaderHarness h;
    ASSERT_TRUE(readIcon(h, icoFile({e})));
    EXPECT_EQ(h.rec()->Breite, 256);
    EXPECT_EQ(h.rec()->Hoehe, 256);
  }
  {
    SCOPED_TRACE("the type field names the format, whatever the extension");
    PCReaderHarness h;
    ASSERT_TRUE(readIcon(h, icoFile({solid32(16, {0, 0, 0, 255})}, 2), "pointer.ico"));
    EXPECT_EQ(h.verfahren(), "CUR");
    EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("CUR "));
  }
}

// A PNG entry is held to the PNG reader's chunk rules: its image data in one run, no
// critical chunk of an unknown kind.
TEST(IconReader, PNGEntriesBreakingTheChunkRulesAreRefused) {
  const Bytes z = test::zlibCompress(test::unfilteredRows(Bytes(16 * 16 * 4, 200), 16 * 4));
  const Bytes header = test::pngChunk("IHDR", test::ihdrData(16, 16, 8, 6)), idat = test::pngChunk("IDAT", z);
  const Bytes halves[] = {test::pngChunk("IDAT", Bytes(z.begin(), z.begin() + 9)),
                          test::pngChunk("IDAT", Bytes(z.begin() + 9, z.end()))};
  auto icon = [](const Bytes& png) {
    TestIconImage e;
    e.raw = png;
    return icoFile({e});
  };
  PCReaderHarness sound;
  ASSERT_TRUE(readIcon(sound, icon(test::pngFile({header, idat}))));
  const struct Case {
    const char* what;
    Bytes png;
  } cases[] = {
      {"image data split by a text chunk",
       test::pngFile({header, halves[0], test::pngChunk("tEXt", {'a', 0, 'b'}), halves[1]})},
      {"an unknown critical chunk", test::pngFile({header, test::pngChunk("ABCD", {'x', 'y', 'z'}), idat})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PCReaderHarness h;
    EXPECT_FALSE(readIcon(h, icon(c.png)));
    EXPECT_NE(h.context->messageStr.find("is damaged"), std::string::npos) << h.context->messageStr;
  }
}

TEST(IconReader, RefusesFilesItDoesNotReadWithoutReadingPastTheData) {
  const Bytes whole16 = icoFile({solid8(16)});  // 16 × 16
  Bytes short61 = icoFile({[] {
    TestIconImage e;
    e.width = e.height = 4;
    e.colours = 2;
    e.bitCount = 1;
    e.palette.assign(8, 0);
    e.pixels.assign(16, 0);
    e.mask.assign(16, 0);
    return e;
  }()});
  short61.resize(61);  // the header, its entry and 39 bytes of the bitmap header
  Bytes hugeCount = icoFile({solid8(16)});
  hugeCount.resize(300);
  hugeCount[4] = 0x30;  // 30,000 entries
  hugeCount[5] = 0x75;
  Bytes offsetPast = whole16;
  offsetPast[18] = 0xF0;  // the image offset beyond the data
  offsetPast[19] = 0xFF;
  Bytes badType = whole16;
  badType[2] = 3;
  Bytes badColours = whole16;
  badColours[8] = 3;
  // The bitmap's own header (at 22) gives another size than its entry.
  Bytes wider = whole16, taller = whole16;
  wider[26] = 17;
  taller[30] = 33;
  struct Case {
    const char* name;
    Bytes file;
    std::string fileName;
  } cases[] = {
      {"61 bytes", short61, "a.ico"},
      {"a count of 30,000 in 300 bytes", hugeCount, "a.ico"},
      {"an image offset past the end", offsetPast, "a.ico"},
      {"type 3", badType, "a.ico"},
      {"colour count 3", badColours, "a.ico"},
      {"a bitmap 17 wide in a 16-wide entry", wider, "a.ico"},
      {"a bitmap 33 rows tall in a 16-row entry", taller, "a.ico"},
      {"another extension", whole16, "a.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PCReaderHarness h;
    // The bytes are copied into a block of exactly their size, so that a read past it
    // shows under the address sanitizer.
    std::unique_ptr<UInt8[]> exact(new UInt8[c.file.size()]);
    std::copy(c.file.begin(), c.file.end(), exact.get());
    EXPECT_FALSE(readICOImage(h.context.get(), h.document.get(), exact.get(), SInt64(c.file.size()), c.fileName, 0,
                              true, nullptr));
    EXPECT_EQ(h.rec()->Seiten, 0);
  }
  // Truncated pixel and mask rows read as 0: the image opens.
  Bytes cut = whole16;
  cut.resize(whole16.size() - 200);
  PCReaderHarness h;
  EXPECT_TRUE(readIcon(h, cut));
}

/// An animated cursor of the icons with an anih frame count and rate.
Bytes aniFile(const std::vector<Bytes>& icons, std::uint32_t frameCount, std::uint32_t rate) {
  Bytes anih;
  for (std::uint32_t v : {36u, frameCount, frameCount, 0u, 0u, 0u, 0u, rate, 1u}) appendLE32(anih, v);
  Bytes list = {'f', 'r', 'a', 'm'};
  for (const Bytes& icon : icons) {
    list.insert(list.end(), {'i', 'c', 'o', 'n'});
    appendLE32(list, std::uint32_t(icon.size()));
    list.insert(list.end(), icon.begin(), icon.end());
  }
  Bytes body = {'A', 'C', 'O', 'N', 'a', 'n', 'i', 'h'};
  appendLE32(body, std::uint32_t(anih.size()));
  body.insert(body.end(), anih.begin(), anih.end());
  body.insert(body.end(), {'r', 'a', 't', 'e', 4, 0, 0, 0, 6, 0, 0, 0});  // skipped
  body.insert(body.end(), {'L', 'I', 'S', 'T'});
  appendLE32(body, std::uint32_t(list.size()));
  body.insert(body.end(), list.begin(), list.end());
  Bytes f = {'R', 'I', 'F', 'F'};
  appendLE32(f, std::uint32_t(body.size()));
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

TEST(IconReader, AnimatedCursorsKeepTheFramesTheHeaderCountsAtItsRate) {
  std::vector<Bytes> icons;
  for (int i = 0; i < 10; ++i) icons.push_back(icoFile({solid32(16, {UInt8(i * 20), 0, 0, 255})}));
  PCReaderHarness h;
  const Bytes ani = aniFile(icons, 4, 6);
  ASSERT_TRUE(readANIImage(h.context.get(), h.document.get(), ani.data(), SInt64(ani.size()), "spin.ani", 0, nullptr));
  ASSERT_EQ(h.rec()->FilmBilderAnz, 4);
  for (int i = 0; i < 4; ++i) {
    const T_FrameRecS& frame = h.rec()->FilmPtr->BildArr[i];
    EXPECT_EQ(frame.DelayZeit, 100);
    EXPECT_EQ(frame.Gueltig, 1);
    CGContextRef image = getFilmFrameContext(h.document.get(), i);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(static_cast<const UInt8*>(CGBitmapContextGetData(image))[3], UInt8(i * 20));  // blue of icon i
  }
  EXPECT_EQ(h.verfahren(), "Animated Cursor");
  EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE(".ani"));
  EXPECT_EQ(h.rgba()[2], 0);  // the first icon is the image

  // Icons of a few pixels (under 200 bytes) are frames as well.
  TestIconImage tiny;
  tiny.width = tiny.height = 2;
  tiny.colours = 2;
  tiny.bitCount = 1;
  tiny.palette.assign(8, 0);
  tiny.pixels.assign(8, 0);
  tiny.mask.assign(8, 0);
  const Bytes small = aniFile({icoFile({tiny}), icoFile({tiny})}, 2, 6);
  PCReaderHarness g;
  EXPECT_TRUE(readANIImage(g.context.get(), g.document.get(), small.data(), SInt64(small.size()), "s.ani", 0,
                           nullptr));
  EXPECT_EQ(g.rec()->FilmBilderAnz, 2);
  // Another extension is not read.
  EXPECT_FALSE(readANIImage(g.context.get(), g.document.get(), ani.data(), SInt64(ani.size()), "spin.riff", 0,
                            nullptr));
}

TEST(IconReader, TheProgramConvertsIconsAndCursors) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("convert"), "Debian's python3-pil and ImageMagick");
  const std::string program = test::ordalithProgram();
  ASSERT_FALSE(program.empty());
  test::ScratchFolder folder;
  const std::string ico = folder.file("in.ico"), out = folder.file("out.png");
  ASSERT_TRUE(test::runCommand("convert -size 24x24 gradient:yellow-navy -alpha set -channel A -fx 'j/h' +channel "
                               "-define icon:auto-resize=16,24 " + ico));
  ASSERT_TRUE(test::runCommand(program + " -convert " + ico + " -format PNG -to " + out));
  // The open road hands the reader its sub-image state: the first entry is read.
  const Bytes expected = test::pillowRGBA(folder, ico, "im.ico.getimage((16, 16))");
  EXPECT_TRUE(test::sameVisiblePixels(test::pillowRGBA(folder, out), expected, 1));
}

}  // namespace
}  // namespace od
