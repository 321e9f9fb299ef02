// iPod images and HTC splash screens built from their layouts, the splash writer beside
// ffmpeg's RGB565 of the same picture, and the 16-bit bitmap decoder every 16-bit BMP
// now goes through, beside ImageMagick's decode of its 5-5-5 and 5-6-5 files.
#include <gtest/gtest.h>

#include <string>

#include "Backend/Formats/Minor/Handheld/DeviceImages.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Formats/Raster/BMPReader.h"
#include "Backend/Formats/Raster/DIB16Rows.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

/// A picture's 5-6-5 words and the picture they decode to (each component's top bits,
/// widened by repeating them: red and blue five, green six).
struct Words565 {
  Bytes le;  // little-endian words, rows top first
  RGBPicture decoded;
};
Words565 words565(const RGBPicture& p) {
  Words565 w{{}, {p.width, p.height, {}}};
  const auto widen = [](UInt8 v) { return UInt8((v >> 3) << 3 | (v >> 3) >> 2); };
  const auto widen6 = [](UInt8 v) { return UInt8((v >> 2) << 2 | (v >> 2) >> 4); };
  for (std::size_t i = 0; i < p.rgb.size(); i += 3) {
    const UInt32 v = UInt32(p.rgb[i] >> 3) << 11 | UInt32(p.rgb[i + 1] >> 2) << 5 | UInt32(p.rgb[i + 2] >> 3);
    w.le.insert(w.le.end(), {UInt8(v), UInt8(v >> 8)});
    w.decoded.rgb.insert(w.decoded.rgb.end(), {widen(p.rgb[i]), widen6(p.rgb[i + 1]), widen(p.rgb[i + 2])});
  }
  return w;
}

Bytes iPodFile(UInt32 width, UInt32 height, UInt32 kind, const char* tag, const Bytes& data) {
  Bytes b(16, 0);
  test::le32(b, 0, width);
  test::le32(b, 4, height);
  test::le32(b, 8, kind);
  std::memcpy(b.data() + 12, tag, 4);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST(DeviceImages, IPodKindsAndTags) {
  const RGBPicture picture = test::redCornerPicture(7, 5, 12, 3);
  const Words565 words = words565(picture);
  // The tag "565L" makes an RGB565 image whatever the kind says.
  for (const auto& [kind, tag, verfahren, type] :
       {std::tuple{2048u, "565L", "lcd5", FOUR_CHAR_CODE("lcd5")}, std::tuple{640u, "none", "iPod RGB565", FOUR_CHAR_CODE("iPod")},
        std::tuple{4097u, "none", "iPod RGB565", FOUR_CHAR_CODE("iPod")}}) {
    SCOPED_TRACE(kind);
    test::CodecHarness h;
    ASSERT_TRUE(readIPodImage(h.args(iPodFile(7, 5, kind, tag, words.le))));
    EXPECT_EQ(test::documentPicture(h), words.decoded);
    EXPECT_EQ(h.verfahren(), verfahren);
    EXPECT_EQ(h.rec()->Format, type);
  }
  // A mask and a palette image, both stored bottom row first.
  Bytes mask;
  for (int y = 4; y >= 0; --y)
    for (int x = 0; x < 7; ++x) mask.push_back(UInt8(y * 40 + x));
  const RGBPicture masked = test::readWith(readIPodImage, iPodFile(7, 5, 2048, "none", mask));
  ASSERT_EQ(masked.width, 7);
  EXPECT_EQ(Bytes(masked.rgb.begin(), masked.rgb.begin() + 6), Bytes({0, 0, 0, 1, 1, 1}));
  Bytes palette(1024, 0);
  for (int i = 0; i < 256; ++i) palette[std::size_t(4 * i)] = UInt8(i), palette[std::size_t(4 * i + 3)] = 255;
  palette[4 * 9 + 3] = 0;  // index 9 transparent
  Bytes indices(35, 1);
  indices[28] = 9;  // the top left pixel (the last row stored)
  palette.insert(palette.end(), indices.begin(), indices.end());
  test::CodecHarness h;
  ASSERT_TRUE(readIPodImage(h.args(iPodFile(7, 5, 2057, "none", palette))));
  EXPECT_EQ(h.verfahren(), "iPod Palette Image");
  const Bytes rgba = h.rgba();
  EXPECT_EQ(rgba[0], 9);
  EXPECT_EQ(rgba[3], 0);
  EXPECT_EQ(rgba[7], 255);
  // Too short for the size, another kind, sides beyond the screens.
  for (const Bytes& file : {iPodFile(7, 5, 640, "none", Bytes(20, 0)), iPodFile(7, 5, 1, "none", words.le),
                            iPodFile(5000, 1, 2048, "none", Bytes(5000, 0))})
    EXPECT_EQ(test::readWith(readIPodImage, file).width, 0);
}

TEST(DeviceImages, HTCSplashesBySignatureOrName) {
  Bytes file(768000, 0);
  file[0] = 0xE0, file[1] = 0x07;  // 0x07E0: pure green
  file[2] = 0x20, file[3] = 0x00;  // 0x0020: the lowest green bit alone
  Bytes signed_ = file;
  const std::string signature = "This is HTC splash signature";
  signed_.insert(signed_.end(), signature.begin(), signature.end());
  signed_.insert(signed_.end(), 4, 0);
  test::CodecHarness h;
  ASSERT_TRUE(readHTCSplash(h.args(signed_, "splash.nb")));
  EXPECT_EQ(h.rec()->Breite, 480);
  EXPECT_EQ(h.rec()->Hoehe, 800);
  EXPECT_EQ(h.verfahren(), "HTC Splashscreen");
  EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("htcs"));
  const RGBPicture p = test::documentPicture(h);
  EXPECT_EQ(Bytes(p.rgb.begin(), p.rgb.begin() + 6), Bytes({0, 255, 0, 0, 4, 0}));
  Bytes other = signed_;
  other[768000] = 't';
  EXPECT_EQ(test::readWith(readHTCSplash, other, "splash.nb").width, 0);
  EXPECT_EQ(test::readWith(readHTCSplash, file, "x.rgb565").width, 480);
  EXPECT_EQ(test::readWith(readHTCSplash, file, "x.raw").width, 0);
}

/// Writes the picture (opened through the open road) as a splash; the file's bytes.
Bytes splashOf(const RGBPicture& picture) {
  test::ScratchFolder folder;
  test::CodecHarness source;
  if (!test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(picture))) return {};
  if (test::openedWithLoadIndex(source, 1, folder.file("in.ppm")).width != picture.width) return {};
  test::WriteTarget target;
  if (!writeHTCSplash(target.args(source.context.get(), source.document.get(),
                                  getCurrentImageContext(source.document.get()), "out.nb")))
    return {};
  return test::readFileBytes(target.folder.file("out.nb"));
}

TEST(DeviceImages, SplashWriterCentresSmallPicturesOnWhite) {
  const Bytes file = splashOf({100, 100, [] {
                                 Bytes red;
                                 for (int i = 0; i < 10000; ++i) red.insert(red.end(), {255, 0, 0});
                                 return red;
                               }()});
  ASSERT_EQ(file.size(), 768032u);
  EXPECT_EQ(std::string(file.begin() + 768000, file.begin() + 768028), "This is HTC splash signature");
  EXPECT_EQ(Bytes(file.end() - 4, file.end()), Bytes(4, 0));
  std::size_t wrong = 0;
  for (SInt64 y = 0; y < 800; ++y)
    for (SInt64 x = 0; x < 480; ++x) {
      const std::size_t at = std::size_t(2 * (y * 480 + x));
      const UInt32 word = file[at] | UInt32(file[at + 1]) << 8;
      const bool inside = x >= 190 && x < 290 && y >= 350 && y < 450;
      wrong += word != (inside ? 0xF800u : 0xFFFFu);
    }
  EXPECT_EQ(wrong, 0u);
  // Read back: the picture again, white around it.
  const RGBPicture back = test::readWith(readHTCSplash, file, "out.nb");
  EXPECT_EQ(Bytes(back.rgb.begin() + 3 * (400 * 480 + 240), back.rgb.begin() + 3 * (400 * 480 + 240) + 3),
            Bytes({255, 0, 0}));
}

TEST(DeviceImages, SplashWriterAgreesWithFFmpeg) {
  OD_REQUIRE_INSTALLED(test::haveTool("ffmpeg"), "ffmpeg");
  const RGBPicture picture = test::redCornerPicture(480, 800, 60, 8);
  const Bytes ours = splashOf(picture);
  ASSERT_EQ(ours.size(), 768032u);
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(picture)));
  ASSERT_TRUE(test::shell("cd " + folder.path() +
                          " && ffmpeg -v error -y -i in.ppm -s 480x800 -sws_flags neighbor+accurate_rnd+full_chroma_int"
                          " -sws_dither none -pix_fmt rgb565le -f rawvideo theirs.raw"));
  const Bytes theirs = test::readFileBytes(folder.file("theirs.raw"));
  ASSERT_EQ(theirs.size(), 768000u);
  // Each component within one step of its 5 or 6 bits (without its dither ffmpeg cuts the
  // low bits as we do).
  int worst = 0;
  for (std::size_t i = 0; i < theirs.size(); i += 2) {
    const UInt32 a = ours[i] | UInt32(ours[i + 1]) << 8, b = theirs[i] | UInt32(theirs[i + 1]) << 8;
    worst = std::max({worst, std::abs(int(a >> 11) - int(b >> 11)), std::abs(int((a >> 5) & 63) - int((b >> 5) & 63)),
                      std::abs(int(a & 31) - int(b & 31))});
  }
  EXPECT_LE(worst, 1);
}

TEST(DIB16Rows, LayoutsPaddingAndBounds) {
  // Two rows of 3 pixels (padded to 8 bytes), stored bottom-up; the data ends inside the
  // top row's second pixel.
  const Bytes rows = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xAA, 0xBB,  // bottom: 5-5-5 red, green, blue
                      0xFF, 0x7F, 0x00};                                 // top: white, then cut
  Bytes out(2 * 3 * 4, 0xEE);
  decodeDIB16Rows(rows.data(), SInt64(rows.size()), 0, 8, false, DIB16Layout::rgb555, out.data(), 3, 2, 12);
  EXPECT_EQ(out, Bytes({0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0,  // top: white, 0, 0
                        0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255}));
  UInt8 pixel[4];
  expandDIB16Pixel(0x07E0, DIB16Layout::rgb565, pixel);
  EXPECT_EQ(Bytes(pixel, pixel + 4), Bytes({0, 0, 255, 0}));
  expandDIB16Pixel(0x0020, DIB16Layout::rgb565, pixel);  // green's lowest bit alone
  EXPECT_EQ(pixel[2], 4);
  EXPECT_EQ(dib16LayoutFor(nullptr, 16, 3), DIB16Layout::rgb565);
  EXPECT_EQ(dib16LayoutFor(nullptr, 16, 0), DIB16Layout::rgb555);
}

TEST(DIB16Rows, SixteenBitBMPFilesReadAsImageMagickReadsThem) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("ppmtoppm"), "ImageMagick and netpbm");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(test::redCornerPicture(37, 13, 90, 4))));
  for (const char* subtype : {"RGB555", "RGB565"}) {
    SCOPED_TRACE(subtype);
    const std::string path = folder.file(std::string(subtype) + ".bmp");
    ASSERT_TRUE(test::shell("convert " + folder.file("in.ppm") + " -define bmp:subtype=" + subtype + " " + path));
    test::CodecHarness h;
    const RGBPicture ours = test::openedWithLoadIndex(h, 1, path);
    const RGBPicture theirs = test::netpbmPicture(folder, "convert " + path + " ppm:-");
    ASSERT_GT(theirs.width, 0);
    // Both widen each component by repeating its top bits.
    EXPECT_EQ(test::largestDifference(ours, theirs), 0);
  }
}

}  // namespace
}  // namespace od
