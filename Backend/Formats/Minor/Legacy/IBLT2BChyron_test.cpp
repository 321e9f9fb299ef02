// IBL and QTL pixels and their one-bit alpha, the Cybook page's grey levels and fit, the
// Chyron packets and table size, and the 16 x 16 icon as Pillow reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Formats/Minor/Legacy/IBLT2BChyron.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODQContexts.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

Bytes iblFile(UInt32 width, UInt32 height, const std::vector<UInt32>& pixels) {
  Bytes b;
  test::putBE(b, width, 4);
  test::putBE(b, height, 4);
  for (UInt32 v : pixels) test::putBE(b, v, 2);
  return b;
}

struct LegacySource {
  test::CodecHarness h;
  test::ScratchFolder folder;
  explicit LegacySource(const RGBPicture& picture) {
    EXPECT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(picture)));
    EXPECT_EQ(test::openedWithLoadIndex(h, 1, folder.file("in.ppm")).width, picture.width);
  }
  CodecWriteArgs args(test::WriteTarget& target, const std::string& name) {
    return target.args(h.context.get(), h.document.get(), getCurrentImageContext(h.document.get()), name);
  }
};

TEST(IBLT2BChyron, IBLAndQTLPixels) {
  {
    test::CodecHarness h;
    ASSERT_TRUE(readIBLQTLImage(h.args(iblFile(2, 1, {0x7FFF, 0x8000}), "a.ibl")));
    EXPECT_EQ(test::documentPicture(h).rgb, (Bytes{255, 255, 255, 0, 0, 0}));
    EXPECT_EQ(test::alphaReadWith(readIBLQTLImage, iblFile(2, 1, {0x7FFF, 0x8000}), "a.ibl").rgb,
              (Bytes{0, 0, 0, 255, 255, 255}));
    EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE(".IBL"));
  }
  {
    // All opaque: no alpha channel; v x 8 + v / 4 per component.
    test::CodecHarness h;
    ASSERT_TRUE(readIBLQTLImage(h.args(iblFile(1, 1, {0x8000 | 16 << 10 | 1 << 5 | 31}), "a.qtl")));
    EXPECT_EQ(test::documentPicture(h).rgb, (Bytes{132, 8, 255}));
    EXPECT_EQ(getCurrentAlphaContext(h.document.get()), nullptr);
    EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE(".QTL"));
  }
  // Declined: another extension, fewer pixels than the size, 2^31 pixels in 20 bytes.
  for (const auto& [file, name] :
       std::vector<std::pair<Bytes, std::string>>{{iblFile(2, 1, {0, 0}), "a.raw"},
                                                  {iblFile(2, 2, {0, 0, 0}), "a.ibl"},
                                                  {iblFile(0x8000, 0x10000, {1, 2, 3, 4, 5, 6}), "a.ibl"}})
    EXPECT_EQ(test::readWith(readIBLQTLImage, file, name).width, 0);

  // Written without alpha: bit 15 on every pixel, the components' high five bits.
  RGBPicture p{2, 1, {255, 0, 0, 8, 16, 24}};
  LegacySource source(p);
  test::WriteTarget target;
  ASSERT_TRUE(writeIBLQTLImage(source.args(target, "x.qtl"), false));
  EXPECT_EQ(test::readFileBytes(target.folder.file("x.qtl")), iblFile(2, 1, {0xFC00, 0x8000 | 1 << 10 | 2 << 5 | 3}));
}

TEST(IBLT2BChyron, CybookPages) {
  Bytes page(3456, 0);
  page[0] = 0x1B;
  const RGBPicture p = test::readWith(readT2BImage, page);
  ASSERT_EQ(p.width, 96);
  ASSERT_EQ(p.height, 144);
  EXPECT_EQ(Bytes(p.rgb.begin(), p.rgb.begin() + 12), (Bytes{0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}));
  EXPECT_EQ(test::readWith(readT2BImage, Bytes(3455, 0)).width, 0);

  // A grey of 100 is level 1, white level 3; a wide picture is fitted and centred on
  // white paper: 192 x 96 becomes 96 x 48 with 48 rows of white above.
  RGBPicture grey{192, 96, Bytes(192 * 96 * 3, 100)};
  LegacySource source(grey);
  test::WriteTarget target;
  ASSERT_TRUE(writeT2BImage(source.args(target, "x.t2b")));
  const Bytes file = test::readFileBytes(target.folder.file("x.t2b"));
  ASSERT_EQ(file.size(), 3456u);
  EXPECT_EQ(file[0], 0xFF);
  EXPECT_EQ(file[47 * 24], 0xFF);
  EXPECT_EQ(file[48 * 24], 0x55);
  EXPECT_EQ(file[95 * 24 + 23], 0x55);
  EXPECT_EQ(file[96 * 24], 0xFF);
}

TEST(IBLT2BChyron, ChyronPacketsAndTheTableSize) {
  const auto rowOf = [](const std::vector<UInt32>& pixels) {
    Bytes row;
    for (UInt32 v : pixels) test::putLE(row, v, 4);
    return row;
  };
  const struct Case {
    std::vector<UInt32> row;
    Bytes codes;
    std::size_t values;
  } cases[] = {
      {std::vector<UInt32>(300, 7), {127, 127, 43}, 3 * 4},
      {{1, 2, 3, 3}, {0x82, 0x80}, 4 * 4},
      {{5, 5, 6}, {0x01, 0x80}, 2 * 4},
  };
  for (const Case& c : cases) {
    Bytes codes, values;
    const Bytes row = rowOf(c.row);
    packChyronRow(row.data(), SInt64(c.row.size()), &codes, &values);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(values.size(), c.values);
  }
  // 256 packets in all: the table field is 256; 257: 512. Rows of alternating pairs give
  // one run packet per pair.
  for (const auto& [width, table] : std::vector<std::pair<SInt64, UInt32>>{{512, 256}, {514, 512}}) {
    RGBPicture p{width, 1, {}};
    for (SInt64 x = 0; x < width; ++x) {
      const UInt8 v = (x / 2) % 2 ? 0 : 255;
      p.rgb.insert(p.rgb.end(), {v, v, v});
    }
    LegacySource source(p);
    test::WriteTarget target;
    ASSERT_TRUE(writeChyronIMImage(source.args(target, "x.im")));
    const Bytes file = test::readFileBytes(target.folder.file("x.im"));
    ASSERT_GT(file.size(), 2118u);
    EXPECT_EQ(UInt32(file[0]) | UInt32(file[1]) << 8, 0xDDCCu);
    EXPECT_EQ(UInt32(file[2064]) | UInt32(file[2065]) << 8, UInt32(width));
    EXPECT_EQ(UInt32(file[2110]) | UInt32(file[2111]) << 8, table);
    const UInt32 codesAt = UInt32(file[2114]) | UInt32(file[2115]) << 8 | UInt32(file[2116]) << 16;
    EXPECT_EQ(codesAt, 2118u + UInt32(width / 2) * 4);
    EXPECT_EQ(file.size(), codesAt + std::size_t(width / 2));
  }
}

TEST(IBLT2BChyron, SixteenPixelIconAsPillowReadsIt) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  RGBPicture p{64, 32, Bytes(64 * 32 * 3, 0)};
  LegacySource source(p);
  test::WriteTarget target;
  ASSERT_TRUE(writeIcon16Image(source.args(target, "x.ico")));
  // 16 x 8 of black centred, white rows above and below.
  EXPECT_EQ(test::captureCommand("/usr/bin/python3 -c \"from PIL import Image; "
                                 "im = Image.open('" +
                                 target.folder.file("x.ico") +
                                 "').convert('RGB'); "
                                 "print(im.size, im.getpixel((8, 1)), im.getpixel((8, 4)), im.getpixel((8, 11)), "
                                 "im.getpixel((8, 12)))\""),
            "(16, 16) (255, 255, 255) (0, 0, 0) (0, 0, 0) (255, 255, 255)\n");
}

}  // namespace
}  // namespace od
