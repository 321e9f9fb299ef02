/*
 * Builds BLP files in memory, decodes them through readBLPTexture on a CodecHarness, and compares
 * the pixels with Pillow, with a direct JPEG decoding or with values worked out by hand. The two
 * builders lay out header, palette and pixels and fill the first entry of the offset and size
 * tables; several tests then overwrite single fields of such a file. Byte order changes along the
 * way: palettes are blue first, the DXT encoder's input is alpha first, and the harness returns
 * red, green, blue, alpha.
 */
#include "Backend/Formats/Minor/BLPTexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Backend/Formats/Further/DXTBlocks.h"
#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::le32;

// A texture of the given header fields with its first mipmap after the header (and,
// for palette textures, after the palette).
Bytes blp2File(UInt32 width, UInt32 height, int compression, int alphaDepth, int alphaType, const Bytes& palette,
               const Bytes& mipmap) {
  Bytes b(148, 0);
  std::memcpy(b.data(), "BLP2", 4);
  // Type 1 is the one texture type readBLP2 accepts.
  le32(b, 4, 1);
  b[8] = UInt8(compression), b[9] = UInt8(alphaDepth), b[10] = UInt8(alphaType);
  le32(b, 12, width);
  le32(b, 16, height);
  b.insert(b.end(), palette.begin(), palette.end());
  // Taken after the palette and before the mipmap is appended, so the size at this moment is the
  // mipmap's offset: 148 + 1,024 = 1,172 with a full palette.
  le32(b, 20, UInt32(b.size()));
  // The size table starts 64 bytes after the offset table, at 20 + 64 = 84.
  le32(b, 84, UInt32(mipmap.size()));
  b.insert(b.end(), mipmap.begin(), mipmap.end());
  return b;
}

// For types 3 and 4 pixels must hold the indices followed by the alpha plane, for other types the
// indices alone.
Bytes blp1Palette(UInt32 width, UInt32 height, UInt32 type, const Bytes& palette, const Bytes& pixels) {
  Bytes b(156, 0);
  std::memcpy(b.data(), "BLP1", 4);
  le32(b, 4, 1);
  // readBLP1 does not look at this field, but Pillow takes it as the alpha depth, which the
  // palette test makes use of.
  le32(b, 8, 8);
  le32(b, 12, width);
  le32(b, 16, height);
  le32(b, 20, type);
  le32(b, 28, 1180);
  le32(b, 92, UInt32(pixels.size()));
  b.insert(b.end(), palette.begin(), palette.end());
  // Brings the file to exactly 1,180 bytes even after a short palette, because the reader expects
  // the indices at that place.
  b.resize(1180, 0);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// A palette of 256 blue, green, red, alpha entries: entry k is (k, 255 - k, 3k, alpha(k)).
Bytes bgraPalette(int (*alpha)(int)) {
  Bytes p;
  // The blue byte wraps at 256: entry 100 stores 300 - 256 = 44. The comparisons narrow 3k in the
  // same way.
  for (int k = 0; k < 256; ++k) p.insert(p.end(), {UInt8(3 * k), UInt8(255 - k), UInt8(k), UInt8(alpha(k))});
  return p;
}

// Alpha, red, green, blue rows of a picture with a marked top left corner and a ramp of
// opacity.
Bytes argbPattern(SInt64 width, SInt64 height) {
  Bytes p;
  for (SInt64 y = 0; y < height; ++y)
    for (SInt64 x = 0; x < width; ++x) {
      // The corner covers exactly one 4 × 4 block of a single colour, and pure red survives the 5-
      // and 6-bit colours of DXT, so it can be compared exactly after decoding.
      const bool corner = x < 4 && y < 4;
      // Blue drops below 0 from x = 21 and wraps, 200 - 210 giving 246; any value will do, as both
      // decoders get the same blocks.
      p.insert(p.end(), {UInt8(corner ? 255 : 40 + 200 * x / width), UInt8(corner ? 255 : 20 * y),
                         UInt8(corner ? 0 : 200 - 10 * x), UInt8(corner ? 0 : 120)});
    }
  return p;
}

// Has Pillow decode the file at path to four bytes a pixel. A failed run returns no bytes, which
// the callers' size comparison turns into a test failure.
Bytes pillowRGBA(const test::ScratchFolder& folder, const std::string& path) {
  const std::string out = folder.file("pillow.rgba");
  if (!test::shell("/usr/bin/python3 -c \"from PIL import Image; import sys; "
                   "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGBA').tobytes())\" " +
                   path + " " + out))
    return {};
  return test::readFileBytes(out);
}

TEST(BLPTexture, DXTTexturesEqualPillowsDecoding) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder folder;
  const SInt64 w = 24, h = 12;
  const Bytes argb = argbPattern(w, h);
  struct Case {
    const char* what;
    int kind, alphaDepth, alphaType;
    bool alpha;
  };
  // Depth and type select the kind in readBLP2, and the same kind is used for encoding, so a wrong
  // choice there would show up as wrong pixels.
  for (const Case& c : {Case{"DXT1", 0, 0, 0, false}, Case{"DXT1 with alpha", 1, 1, 0, true},
                        Case{"DXT3", 2, 8, 1, true}, Case{"DXT5", 3, 8, 7, true}}) {
    SCOPED_TRACE(c.what);
    Bytes blocks(std::size_t(dxtBlockDataBytes(w, h, c.kind)));
    ASSERT_TRUE(encodeDXTImage(argb.data(), 4 * w, w, h, blocks.data(), SInt64(blocks.size()), c.kind));
    // The 1,024 zero bytes take the place of a palette; the reader skips them because it goes by
    // the offset.
    const Bytes file = blp2File(UInt32(w), UInt32(h), 2, c.alphaDepth, c.alphaType, Bytes(1024, 0), blocks);
    const std::string path = folder.file("t.blp");
    ASSERT_TRUE(test::writeFileBytes(path, file));
    test::CodecHarness harness;
    ASSERT_TRUE(readBLPTexture(harness.args(file, "t.blp")));
    EXPECT_EQ(harness.verfahren(), "BLP");
    EXPECT_EQ(harness.rec()->Format, FOUR_CHAR_CODE("BLP2"));
    // The record has 32 bits a pixel even without alpha, so the alpha context is what tells the
    // cases apart.
    EXPECT_EQ(harness.rec()->BitsProPixel, 32);
    EXPECT_EQ(getCurrentAlphaContext(harness.document.get()) != nullptr, c.alpha);
    // Pillow widens the blocks' 5- and 6-bit colours by a shift alone (31 gives 248, not
    // 255), so its colours lie up to 7 below the exact ones; its alpha is exact.
    const Bytes ours = harness.rgba(), pillow = pillowRGBA(folder, path);
    ASSERT_EQ(ours.size(), pillow.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      const int below = int(ours[i]) - int(pillow[i]);
      // The colour bound has one side only: a 5-bit 16 is 132 here and 128 in Pillow, a difference
      // of 4, while a colour darker than Pillow's fails.
      ASSERT_TRUE(i % 4 == 3 ? std::abs(below) <= 1 : below >= 0 && below <= 7) << "byte " << i << ": " << below;
    }
    // The marked corner stays at the top left: red and, where alpha is kept, opaque.
    EXPECT_EQ(Bytes(ours.begin(), ours.begin() + 4), (Bytes{255, 0, 0, 255}));
  }
}

TEST(BLPTexture, PaletteTexturesAndTheirAlpha) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder folder;
  // Type 4, 3 × 2: indices then an alpha plane of a byte a pixel.
  const Bytes indices = {0, 1, 2, 100, 200, 255}, plane = {255, 0, 10, 20, 128, 255};
  Bytes pixels = indices;
  pixels.insert(pixels.end(), plane.begin(), plane.end());
  // Every palette entry carries 77 as its fourth byte, a value absent from the plane, so alpha
  // taken from the wrong place would be noticed.
  const Bytes type4 = blp1Palette(3, 2, 4, bgraPalette([](int) { return 77; }), pixels);
  test::CodecHarness h4;
  ASSERT_TRUE(readBLPTexture(h4.args(type4, "p.blp")));
  EXPECT_EQ(h4.rec()->Format, FOUR_CHAR_CODE("BLP1"));
  const Bytes rgba = h4.rgba();
  for (std::size_t i = 0; i < 6; ++i) {
    const int k = indices[i];
    EXPECT_EQ(Bytes(rgba.begin() + long(4 * i), rgba.begin() + long(4 * i + 4)),
              (Bytes{UInt8(k), UInt8(255 - k), UInt8(3 * k), plane[i]}))
        << "pixel " << i;
  }
  // Pillow takes the palette's colours as we do (it reads no alpha plane: alpha depth 0).
  Bytes opaque = type4;
  // Only the copy for Pillow is changed; its colours are compared with the pixels already decoded
  // from type4.
  le32(opaque, 8, 0);
  ASSERT_TRUE(test::writeFileBytes(folder.file("p.blp"), opaque));
  const Bytes pillow = pillowRGBA(folder, folder.file("p.blp"));
  ASSERT_EQ(pillow.size(), rgba.size());
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    // Every fourth byte is alpha, which Pillow did not read from the plane.
    if (i % 4 != 3) {
      EXPECT_EQ(rgba[i], pillow[i]) << "byte " << i;
    }
  }

  // Type 5: the palette's fourth byte inverted; an entry whose byte is 0 is opaque.
  const Bytes type5 = blp1Palette(2, 1, 5, bgraPalette([](int k) { return k == 0 ? 0 : 200; }), {0, 1});
  test::CodecHarness h5;
  ASSERT_TRUE(readBLPTexture(h5.args(type5, "p.blp")));
  const Bytes five = h5.rgba();
  EXPECT_EQ(five[3], 255);
  // Entry 1 stores 200, and 255 - 200 = 55.
  EXPECT_EQ(five[7], 55);

  // A BLP2 palette texture with a 1-bit alpha plane, low bits first.
  Bytes bits = {0, 1, 2, 3, 4, 5, 6, 7, 0x5A};
  const Bytes blp2 = blp2File(8, 1, 1, 1, 0, bgraPalette([](int) { return 0; }), bits);
  test::CodecHarness hp;
  ASSERT_TRUE(readBLPTexture(hp.args(blp2, "p.blp")));
  const Bytes two = hp.rgba();
  for (int x = 0; x < 8; ++x) EXPECT_EQ(two[std::size_t(4 * x + 3)], (0x5A >> x) & 1 ? 255 : 0) << x;
  // Bytes 4 to 6 are the colour of the second pixel, palette entry 1: red 1, green 254, blue 3.
  EXPECT_EQ(Bytes(two.begin() + 4, two.begin() + 7), (Bytes{1, 254, 3}));
}

TEST(BLPTexture, JPEGTexturesJoinTheSharedHeaderAndTheMipmap) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg"), "libjpeg-turbo-progs");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(test::patternPicture(120, 90, 200))));
  ASSERT_TRUE(test::shell("cjpeg -quality 95 " + folder.file("in.ppm") + " > " + folder.file("in.jpg")));
  const Bytes jpeg = test::readFileBytes(folder.file("in.jpg"));
  // The stream is cut after 600 bytes below, so it has to be clearly longer than that.
  ASSERT_GT(jpeg.size(), 1000u);
  // 600 bytes of the stream as the shared header; the rest as the first mipmap, placed
  // apart from it behind some padding.
  Bytes b(156, 0);
  std::memcpy(b.data(), "BLP1", 4);
  le32(b, 12, 120);
  le32(b, 16, 90);
  Bytes size(4, 0);
  le32(size, 0, 600);
  b.insert(b.end(), size.begin(), size.end());
  b.insert(b.end(), jpeg.begin(), jpeg.begin() + 600);
  // The shared header fills bytes 160 to 759, and the padding moves the mipmap to 797. A reader
  // that simply read on from 760 would put 37 zero bytes into the stream.
  b.resize(b.size() + 37, 0);
  le32(b, 28, UInt32(b.size()));
  le32(b, 92, UInt32(jpeg.size() - 600));
  b.insert(b.end(), jpeg.begin() + 600, jpeg.end());
  test::CodecHarness blp, whole;
  ASSERT_TRUE(readBLPTexture(blp.args(b, "j.blp")));
  EXPECT_EQ(blp.verfahren(), "BLP");
  EXPECT_EQ(blp.rec()->Format, FOUR_CHAR_CODE("BLP1"));
  ASSERT_TRUE(readJPEGImage(whole.context.get(), whole.document.get(), jpeg.data(), SInt32(jpeg.size()), nullptr,
                            FOUR_CHAR_CODE("JPEG"), 0, false, 0, 1, 0, false, 0, 0));
  // The whole stream decoded directly is the reference, so a byte lost or doubled at the seam
  // could show as different pixels.
  EXPECT_EQ(blp.rgba(), whole.rgba());
  EXPECT_EQ(blp.rec()->Breite, 120);

  // A mipmap one byte longer than the file holds is not read.
  Bytes cut = b;
  // The mipmap is the last thing in the file, so one byte more reaches past its end and
  // firstMipmap refuses it.
  le32(cut, 92, UInt32(jpeg.size() - 600 + 1));
  test::CodecHarness refused;
  EXPECT_FALSE(readBLPTexture(refused.args(cut, "j.blp")));
}

TEST(BLPTexture, MirroringTurnsOnlyBLP2Textures) {
  const SInt64 w = 8, h = 8;
  Bytes argb = argbPattern(w, h);
  Bytes blocks(std::size_t(dxtBlockDataBytes(w, h, 3)));
  ASSERT_TRUE(encodeDXTImage(argb.data(), 4 * w, w, h, blocks.data(), SInt64(blocks.size()), 3));
  const Bytes dxt = blp2File(UInt32(w), UInt32(h), 2, 8, 7, Bytes(1024, 0), blocks);
  // One pixel above another, with indices 10 and 20. Red equals the index in this palette, so the
  // first byte tells which row is on top.
  const Bytes pal = blp1Palette(1, 2, 5, bgraPalette([](int) { return 0; }), {10, 20});
  for (bool mirror : {false, true}) {
    SCOPED_TRACE(mirror);
    test::CodecHarness a, b;
    setParamBLPMirrorVertically(a.context->paramPtr(), mirror);
    setParamBLPMirrorVertically(b.context->paramPtr(), mirror);
    ASSERT_TRUE(readBLPTexture(a.args(dxt, "m.blp")));
    ASSERT_TRUE(readBLPTexture(b.args(pal, "m.blp")));
    const Bytes rgba = a.rgba();
    // The second range is the first pixel of the last row: 8 rows of 32 bytes make 256, and the
    // last row starts at 224.
    const Bytes top(rgba.begin(), rgba.begin() + 4), bottom(rgba.end() - 4 * w, rgba.end() - 4 * w + 4);
    EXPECT_EQ(mirror ? bottom : top, (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(b.rgba()[0], 10);  // BLP1 textures are never turned
  }
}

TEST(BLPTexture, DeclinedTextures) {
  Bytes dxt1(std::size_t(dxtBlockDataBytes(4, 4, 0)), 0);
  // A valid file of one DXT1 block, 8 bytes; the next cases change one thing in it, so each
  // refusal has a single cause.
  const Bytes good = blp2File(4, 4, 2, 0, 0, Bytes(1024, 0), dxt1);
  struct Case {
    const char* what;
    Bytes file;
    bool message;
  };
  std::vector<Case> cases;
  cases.push_back({"no BLP", Bytes{'B', 'L', 'P', '3', 0, 0, 0, 0}, false});
  cases.push_back({"a header cut short", Bytes(good.begin(), good.begin() + 100), false});
  Bytes offset = good;
  // One past the end fails on the offset itself; an offset equal to the length would get as far as
  // the size comparison.
  le32(offset, 20, UInt32(good.size() + 1));
  cases.push_back({"a mipmap offset past the end", offset, false});
  Bytes size = good;
  le32(size, 84, UInt32(dxt1.size() + 1));
  cases.push_back({"a mipmap size past the end", size, false});
  Bytes small = good;
  // Width 64 needs 16 blocks or 128 bytes, but the mipmap still has 8.
  le32(small, 12, 64);
  cases.push_back({"blocks too few for the size", small, false});
  // Depth 8 goes with alpha type 1 or 7 only. This case and the next are codings the reader knows
  // it cannot decode, hence the expected message.
  cases.push_back({"DXT with alpha type 3", blp2File(4, 4, 2, 8, 3, Bytes(1024, 0), dxt1), true});
  cases.push_back({"raw BGRA", blp2File(4, 4, 3, 8, 0, Bytes(1024, 0), Bytes(64, 0)), true});
  // Long enough for the header and palette checks, so that the refusal comes from the field under
  // test.
  Bytes blp1(1200, 0);
  std::memcpy(blp1.data(), "BLP1", 4);
  le32(blp1, 4, 2);
  le32(blp1, 12, 1);
  le32(blp1, 16, 1);
  cases.push_back({"BLP1 of compression 2", blp1, false});
  // Compression goes back to an accepted value, leaving the zero width as the only reason to
  // refuse.
  le32(blp1, 4, 1);
  le32(blp1, 12, 0);
  cases.push_back({"BLP1 without width", blp1, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::CodecHarness h;
    EXPECT_FALSE(readBLPTexture(h.args(c.file, "d.blp")));
    // A record width still at 0 shows that the refusal came before any picture was set up in the
    // document.
    EXPECT_EQ(h.rec()->Breite, 0);
    EXPECT_EQ(!h.context->messageStr.empty(), c.message) << h.context->messageStr;
  }
}

}  // namespace
}  // namespace od
