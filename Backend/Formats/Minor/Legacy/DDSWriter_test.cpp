// DDS surfaces: the header and block sizes of each option, a grey picture widened to
// RGB and the refusal of a 64-bit one, and a marked-corner picture with alpha
// decoded by Pillow and ImageMagick within DXT's error, its blocks those of one
// whole-image libsquish call.
#include <gtest/gtest.h>

#include <cstdio>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Formats/Further/DXTBlocks.h"
#include "Backend/Formats/Minor/Legacy/DDSWriter.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

UInt32 le32At(const Bytes& b, std::size_t at) {
  return UInt32(b[at]) | UInt32(b[at + 1]) << 8 | UInt32(b[at + 2]) << 16 | UInt32(b[at + 3]) << 24;
}

// A smooth picture (DXT's error stays small on it) with a red top left corner.
RGBPicture gradientPicture(SInt64 width, SInt64 height) {
  RGBPicture p{width, height, {}};
  for (SInt64 y = 0; y < height; ++y)
    for (SInt64 x = 0; x < width; ++x)
      p.rgb.insert(p.rgb.end(), {UInt8(x * 255 / width), UInt8(y * 255 / height), UInt8(128)});
  for (SInt64 y = 0; y < 4; ++y)
    for (SInt64 x = 0; x < 4; ++x) {
      UInt8* q = &p.rgb[std::size_t((y * width + x) * 3)];
      q[0] = 255, q[1] = 0, q[2] = 0;
    }
  return p;
}

struct DDSSource {
  test::CodecHarness h;
  test::ScratchFolder folder;
  explicit DDSSource(const RGBPicture& picture) {
    EXPECT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(picture)));
    EXPECT_EQ(test::openedWithLoadIndex(h, 1, folder.file("in.ppm")).width, picture.width);
  }
  CGContextRef image() { return getCurrentImageContext(h.document.get()); }
};

// The alpha as the save road hands it over: inverted (255 transparent). The
// left half is opaque, the right half's bottom rows clear, the rest half
// covered.
CGPtr<CGContext> invertedAlpha(SInt64 width, SInt64 height) {
  CGPtr<CGContext> alpha(ODQCreateGrayBitmapContext(std::size_t(width), std::size_t(height), 8));
  UInt8* base = static_cast<UInt8*>(CGBitmapContextGetData(alpha.get()));
  const SInt64 rowBytes = SInt64(CGBitmapContextGetBytesPerRow(alpha.get()));
  for (SInt64 y = 0; y < height; ++y)
    for (SInt64 x = 0; x < width; ++x) base[y * rowBytes + x] = x < width / 2 ? 0 : y >= height / 2 ? 255 : 127;
  return alpha;
}

TEST(DDSWriter, HeaderAndBlockSizesOfEachOption) {
  const struct Case {
    SInt64 width, height, option;
    const char* fourCC;
    std::size_t blockBytes;
  } cases[] = {
      {256, 256, 0, "DXT1", 32768}, {256, 256, 1, "DXT1", 32768}, {256, 256, 3, "DXT5", 65536},
      {5, 5, 2, "DXT3", 4 * 16},    {5, 5, 9, "DXT1", 4 * 8},     {1, 7, 3, "DXT5", 2 * 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " option " + std::to_string(c.option));
    DDSSource source(gradientPicture(c.width, c.height));
    test::WriteTarget target;
    target.options.setInteger(c.option, "ODSaveOptionDDSFormat");
    ASSERT_TRUE(writeDDSImage(target.args(source.h.context.get(), source.h.document.get(), source.image(), "x.dds")));
    const Bytes file = test::readFileBytes(target.folder.file("x.dds"));
    ASSERT_EQ(file.size(), 128 + c.blockBytes);
    EXPECT_EQ(std::memcmp(file.data(), "DDS ", 4), 0);
    EXPECT_EQ(le32At(file, 4), 124u);
    EXPECT_EQ(le32At(file, 8), 0x1007u);
    EXPECT_EQ(le32At(file, 12), UInt32(c.height));
    EXPECT_EQ(le32At(file, 16), UInt32(c.width));
    EXPECT_EQ(le32At(file, 76), 32u);
    EXPECT_EQ(le32At(file, 80), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 84), 4), c.fourCC);
    for (std::size_t at : {20u, 24u, 28u, 32u, 72u, 88u, 124u}) EXPECT_EQ(le32At(file, at), 0u) << at;
  }
  // Option 1 writes what option 0 does.
  DDSSource source(gradientPicture(37, 21));
  Bytes files[2];
  for (int option : {0, 1}) {
    test::WriteTarget target;
    target.options.setInteger(option, "ODSaveOptionDDSFormat");
    ASSERT_TRUE(writeDDSImage(target.args(source.h.context.get(), source.h.document.get(), source.image(), "x.dds")));
    files[option] = test::readFileBytes(target.folder.file("x.dds"));
  }
  EXPECT_EQ(files[0], files[1]);
}

// A grey (or bilevel) picture is written as the RGB of its grey, which Pillow reads back
// within DXT's error; a 64-bit one is still refused with its reason and no file.
TEST(DDSWriter, AGreyImageIsWidenedToRGBAndA64BitOneRefused) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::CodecHarness h;
  CGPtr<CGContext> grey(ODQCreateGrayBitmapContext(16, 16, 8));
  UInt8* g = static_cast<UInt8*>(CGBitmapContextGetData(grey.get()));
  const std::size_t greyRow = CGBitmapContextGetBytesPerRow(grey.get());
  for (std::size_t y = 0; y < 16; ++y)
    for (std::size_t x = 0; x < 16; ++x) g[y * greyRow + x] = UInt8(x * 12 + y * 3);
  test::WriteTarget target;
  CodecWriteArgs args = target.args(h.context.get(), h.document.get(), grey.get(), "g.dds");
  ASSERT_TRUE(writeDDSImage(args));
  const std::string out = test::captureCommand(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
      "print(max(max(abs(r - g), abs(g - b)) for r, g, b in im.getdata()), "
      "max(abs(im.getpixel((x, y))[1] - (x * 12 + y * 3)) for x in range(16) for y in range(16)))\" " +
      target.folder.file("g.dds"));
  int spread = 99, error = 99;
  ASSERT_EQ(std::sscanf(out.c_str(), "%d %d", &spread, &error), 2) << out;
  EXPECT_LE(spread, 8);  // grey stays grey, within 5-6-5's steps
  EXPECT_LE(error, 8);

  CGPtr<CGContext> deep(ODQCreateBitmapContextForColorModel(16, 16, 64, kODQModelRGB, false));
  test::WriteTarget refused;
  CodecWriteArgs deepArgs = refused.args(h.context.get(), h.document.get(), deep.get(), "d.dds");
  deepArgs.alertKind = 0;
  EXPECT_FALSE(writeDDSImage(deepArgs));
  EXPECT_FALSE(std::filesystem::exists(refused.folder.file("d.dds")));
  EXPECT_EQ(h.context->messageStr, "DDS needs a colour image of 8 bits a channel.");
}

TEST(DDSWriter, DecodedByPillowAndImageMagickAndEqualToOneLibsquishCall) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "imagemagick");
  // An odd size leaves partial blocks at the right and bottom; enough rows for
  // bands.
  const SInt64 width = 261, height = 259;
  const RGBPicture picture = gradientPicture(width, height);
  DDSSource source(picture);
  CGPtr<CGContext> alpha = invertedAlpha(width, height);
  const std::string reference = source.folder.file("ref.png");
  {
    // The source with its alpha as Pillow sees it.
    Bytes rgba;
    for (SInt64 i = 0; i < width * height; ++i) {
      const SInt64 x = i % width, y = i / width;
      rgba.insert(rgba.end(), picture.rgb.begin() + i * 3, picture.rgb.begin() + i * 3 + 3);
      rgba.push_back(x < width / 2 ? 255 : y >= height / 2 ? 0 : 128);
    }
    ASSERT_TRUE(test::writeFileBytes(source.folder.file("ref.rgba"), rgba));
    ASSERT_TRUE(
        test::runCommand("/usr/bin/python3 -c \"from PIL import Image; "
                         "Image.frombytes('RGBA', (" +
                         std::to_string(width) + ", " + std::to_string(height) + "), open('" +
                         source.folder.file("ref.rgba") + "', 'rb').read()).save('" + reference + "')\""));
  }
  const unsigned bands = rowBandThreadLimit.exchange(4);
  for (int option : {0, 2, 3}) {
    SCOPED_TRACE("option " + std::to_string(option));
    test::WriteTarget target;
    target.options.setInteger(option, "ODSaveOptionDDSFormat");
    CodecWriteArgs args = target.args(source.h.context.get(), source.h.document.get(), source.image(), "x.dds");
    args.alpha = alpha.get();
    ASSERT_TRUE(writeDDSImage(args));
    const std::string dds = target.folder.file("x.dds");
    const Bytes file = test::readFileBytes(dds);

    // The same pixels through one whole-image call.
    CGContextRef image = source.image();
    const UInt8* pixels = static_cast<const UInt8*>(CGBitmapContextGetData(image));
    const SInt64 rowBytes = SInt64(CGBitmapContextGetBytesPerRow(image));
    Bytes argb(std::size_t(width * height * 4));
    for (SInt64 y = 0; y < height; ++y)
      for (SInt64 x = 0; x < width; ++x) {
        std::memcpy(&argb[std::size_t((y * width + x) * 4)], pixels + y * rowBytes + 4 * x, 4);
        argb[std::size_t((y * width + x) * 4)] = x < width / 2 ? 255 : y >= height / 2 ? 0 : 128;
      }
    Bytes blocks(std::size_t(dxtBlockDataBytes(width, height, option)));
    ASSERT_TRUE(encodeDXTImage(argb.data(), width * 4, width, height, blocks.data(), SInt64(blocks.size()), option));
    EXPECT_TRUE(std::equal(blocks.begin(), blocks.end(), file.begin() + 128, file.end()));

    // Mean error of colour and alpha against the source: DXT's 5-6-5 endpoints
    // and four-level palettes keep a smooth picture's mean within 3 levels;
    // DXT1's one-bit alpha turns the half-covered quarter into either state (a
    // mean of 32 at most).
    const double alphaBound = option == 0 ? 32.5 : 3;
    const std::string measure =
        "/usr/bin/python3 -c \"import sys, numpy as np; from PIL import Image; "
        "a = np.asarray(Image.open(sys.argv[1]).convert('RGBA'), dtype=float); "
        "b = np.asarray(Image.open(sys.argv[2]).convert('RGBA'), dtype=float); "
        "m = b[..., 3:] > 0; d = np.abs(a - b); "
        "print(a.shape == b.shape, (d[..., :3] * m).sum() / m.sum() / 3 < 3, "
        "d[..., 3].mean() < " +
        std::to_string(alphaBound) + ", bool((a[:4, :4, :3] == b[:4, :4, :3]).all()))\" ";
    EXPECT_EQ(test::captureCommand(measure + dds + " " + reference), "True True True True\n") << "Pillow";
    const std::string magick = target.folder.file("magick.png");
    ASSERT_TRUE(test::runCommand("convert " + dds + " png32:" + magick));
    EXPECT_EQ(test::captureCommand(measure + magick + " " + reference), "True True True True\n") << "ImageMagick";
  }
  rowBandThreadLimit = bands;

  // Without an alpha every pixel decodes opaque.
  test::WriteTarget target;
  target.options.setInteger(3, "ODSaveOptionDDSFormat");
  ASSERT_TRUE(writeDDSImage(target.args(source.h.context.get(), source.h.document.get(), source.image(), "o.dds")));
  EXPECT_EQ(test::captureCommand("/usr/bin/python3 -c \"from PIL import Image; "
                                 "print(Image.open('" +
                                 target.folder.file("o.dds") + "').convert('RGBA').getextrema()[3])\""),
            "(255, 255)\n");
}

}  // namespace
}  // namespace od
