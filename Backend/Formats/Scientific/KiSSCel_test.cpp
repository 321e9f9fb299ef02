#include "Backend/Formats/Scientific/KiSSCel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Platform/CarbonCore/Files.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

// A cel laid out as the KiSS format has it: "KiSS", mark, depth, sizes and anchor
// little-endian, then the rows.
Bytes celFile(int depth, int width, int height, const Bytes& rows, int anchorX = 0, int anchorY = 0) {
  Bytes b = {'K', 'i', 'S', 'S', UInt8(depth == 32 ? 33 : 32), UInt8(depth), 0, 0};
  for (int v : {width, height, anchorX, anchorY}) b.insert(b.end(), {UInt8(v), UInt8(v >> 8)});
  b.resize(32, 0);
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

Bytes kcfFile(int bits, const Bytes& colours, int count) {
  Bytes b = {'K', 'i', 'S', 'S', 16, UInt8(bits), 0, 0, UInt8(count), UInt8(count >> 8), 1, 0};
  b.resize(32, 0);
  b.insert(b.end(), colours.begin(), colours.end());
  return b;
}

// Reads the cel from a file in the folder, as the open road hands it over.
struct CelRead {
  test::CodecHarness h;
  FSRef file{};
  bool read(test::ScratchFolder& folder, const std::string& name, const Bytes& bytes) {
    test::writeFileBytes(folder.file(name), bytes);
    FSRefFromPOSIXPath(folder.file(name), &file);
    CodecReadArgs a = h.args(bytes, name);
    a.file = &file;
    return readKiSSCelImage(a);
  }
  RGBColor colour(int index) { return h.rec()->Palette[index]; }
};

TEST(KiSSCelTest, PalettesComeFromTheLastKCFBesideTheCel) {
  // Without a KCF: the 16-colour system palette, entry 0 transparent.
  test::ScratchFolder alone;
  CelRead plain;
  ASSERT_TRUE(plain.read(alone, "doll.cel", celFile(4, 3, 2, {0x12, 0x30, 0xF0, 0x10}, 5, 7)));
  EXPECT_EQ(plain.h.verfahren(), "CEL");
  EXPECT_EQ(plain.h.rec()->Format, FOUR_CHAR_CODE("CEL "));
  EXPECT_EQ(plain.h.rec()->BitsProPixel, 4);
  RGBColor system[256];
  loadSystemPalette(4, system);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(plain.colour(i).red, system[i].red) << i;
  EXPECT_TRUE(plain.h.rec()->TransparentAktiv);
  EXPECT_EQ(plain.h.rec()->TransparentIndex, 0);
  EXPECT_EQ(plain.h.rec()->AnchorX, 5);
  EXPECT_EQ(plain.h.rec()->AnchorY, 7);
  EXPECT_TRUE(plain.h.rec()->AnchorValid);

  // Two KCF files: the one listed last (by name) colours the cel; 24 and 12 bits.
  test::ScratchFolder set;
  test::writeFileBytes(set.file("a.kcf"), kcfFile(24, {1, 2, 3, 4, 5, 6}, 2));
  test::writeFileBytes(set.file("b.KCF"), kcfFile(12, {0x1F, 0x0A, 0xF0, 0x05}, 2));
  CelRead coloured;
  ASSERT_TRUE(coloured.read(set, "doll.cel", celFile(8, 2, 1, {0, 1})));
  EXPECT_EQ(coloured.colour(0).red >> 8, 0x11);
  EXPECT_EQ(coloured.colour(0).green >> 8, 0xAA);
  EXPECT_EQ(coloured.colour(0).blue >> 8, 0xFF);
  EXPECT_EQ(coloured.colour(1).red >> 8, 0xFF);
  EXPECT_EQ(coloured.colour(1).green >> 8, 0x55);
  EXPECT_EQ(coloured.colour(1).blue >> 8, 0x00);
  EXPECT_EQ(test::rgbOf(coloured.h.rgba()), (Bytes{0x11, 0xAA, 0xFF, 0xFF, 0x55, 0x00}));
}

TEST(KiSSCelTest, DeepCelsAndRefusals) {
  test::ScratchFolder folder;
  // 32-bit pixels are blue, green, red, alpha.
  CelRead deep;
  ASSERT_TRUE(deep.read(folder, "deep.cel", celFile(32, 2, 1, {10, 20, 30, 255, 40, 50, 60, 0})));
  EXPECT_EQ(test::rgbOf(deep.h.rgba()), (Bytes{30, 20, 10, 60, 50, 40}));
  EXPECT_EQ(deep.h.rgba()[7], 0);  // transparent
  struct Case {
    const char* what;
    Bytes file;
    const char* name;
  };
  const Case refused[] = {
      {"width 2,048", celFile(8, 2048, 1, Bytes(2048, 1)), "a.cel"},
      {"height 0", celFile(8, 4, 0, {}), "a.cel"},
      {"depth 16", celFile(16, 2, 1, Bytes(4, 1)), "a.cel"},
      {"no KiSS", [] {
         Bytes b = celFile(8, 2, 1, {1, 2});
         b[0] = 'k';
         return b;
       }(),
       "a.cel"},
      {"another name", celFile(8, 2, 1, {1, 2}), "a.kcf"},
  };
  for (const Case& c : refused) {
    CelRead r;
    EXPECT_FALSE(r.read(folder, c.name, c.file)) << c.what;
  }
  // A cel cut short keeps what arrived.
  CelRead cut;
  ASSERT_TRUE(cut.read(folder, "cut.cel", celFile(8, 4, 4, {1, 2, 3})));
  EXPECT_EQ(cut.h.rec()->Hoehe, 4);
}

TEST(KiSSCelTest, WrittenCelsReadBack) {
  test::ScratchFolder folder;
  test::CodecHarness h;
  // A 32-bit cel of an image with the document's alpha; an anchor outside the picture is
  // clamped in the file only.
  CGPtr<CGContext> image(test::xrgbImage(3, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
  CGPtr<CGContext> alpha(ODQCreateGrayBitmapContext(3, 2, 8));
  auto* a = static_cast<UInt8*>(CGBitmapContextGetData(alpha.get()));
  for (int i = 0; i < 6; ++i) a[i] = UInt8(i * 40);  // inverted: 0 opaque
  setCurrentImageContext(h.document.get(), image.get());
  setCurrentAlphaContext(h.document.get(), alpha.get());
  h.rec()->AnchorX = 10, h.rec()->AnchorY = -4, h.rec()->AnchorValid = 1;
  test::WriteTarget target;
  ASSERT_TRUE(writeKiSSCelImage(target.args(h.context.get(), h.document.get(), image.get(), "out.cel")));
  EXPECT_EQ(h.rec()->AnchorX, 10);
  EXPECT_EQ(h.rec()->AnchorY, -4);
  const Bytes file = test::readFileBytes(target.folder.file("out.cel"));
  ASSERT_EQ(file.size(), 32u + 24u);
  EXPECT_EQ(file[4], 33);
  EXPECT_EQ(file[12], 2);
  EXPECT_EQ(file[14], 0);
  CelRead back;
  ASSERT_TRUE(back.read(folder, "back.cel", file));
  const Bytes rgba = back.h.rgba();
  EXPECT_EQ(test::rgbOf(rgba), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rgba[std::size_t(4 * i + 3)], 255 - i * 40) << i;

  // An 8-bit image is written as 8-bit rows, unchanged.
  CGPtr<CGContext> grey(ODQCreateGrayBitmapContext(5, 1, 8));
  auto* g = static_cast<UInt8*>(CGBitmapContextGetData(grey.get()));
  for (int i = 0; i < 5; ++i) g[i] = UInt8(i * 3);
  test::CodecHarness h8;
  test::WriteTarget target8;
  ASSERT_TRUE(writeKiSSCelImage(target8.args(h8.context.get(), h8.document.get(), grey.get(), "grey.cel")));
  const Bytes eight = test::readFileBytes(target8.folder.file("grey.cel"));
  EXPECT_EQ(Bytes(eight.begin() + 32, eight.end()), (Bytes{0, 3, 6, 9, 12}));
  EXPECT_EQ(eight[5], 8);
}

// The program converts a cel as a user does: the picture the reader makes.
TEST(KiSSCelTest, TheProgramConvertsFromCel) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  test::ScratchFolder folder;
  test::writeFileBytes(folder.file("set.kcf"), kcfFile(24, {255, 0, 0, 0, 255, 0, 0, 0, 255}, 3));
  test::writeFileBytes(folder.file("doll.cel"), celFile(4, 3, 1, {0x12, 0x00}));
  const std::string log = folder.file("ordalith.log");
  ASSERT_TRUE(test::convertWithProgram(folder.file("doll.cel"), folder.file("out.png"), "PNG", log))
      << test::captureCommand("cat " + log);
  const std::string rgb = test::captureCommand(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; "
      "print(list(Image.open(sys.argv[1]).convert('RGBA').getdata()))\" " + folder.file("out.png"));
  EXPECT_EQ(rgb, "[(0, 255, 0, 255), (0, 0, 255, 255), (255, 0, 0, 0)]\n");
}

}  // namespace
}  // namespace od
