// RISC OS sprite files built from the layout: new- and old-style sprites, their own
// palettes, the default tables, the crop by the first and last bit used, masks as alpha,
// areas of several sprites and the files that are declined.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Formats/Minor/Handheld/PalmDatabase.h"
#include "Backend/Formats/Minor/Handheld/RISCOSSprite.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/CarbonCore/Files.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

void putLE(Bytes& b, UInt32 v) {
  for (int i = 0; i < 4; ++i) b.push_back(UInt8(v >> (8 * i)));
}

struct Sprite {
  UInt32 widthWords = 1, lines = 1, firstBit = 0, lastBit = 31, mode = 0;
  std::vector<UInt32> palette;  // words 0xBBGGRR00
  Bytes image, mask;            // rows of whole words
};

UInt32 newMode(UInt32 type, UInt32 xdpi = 90, UInt32 ydpi = 90) { return type << 27 | ydpi << 14 | xdpi << 1 | 1; }

Bytes spriteBytes(const Sprite& s) {
  Bytes b;
  const UInt32 image = 44 + 4 * UInt32(s.palette.size());
  const UInt32 mask = s.mask.empty() ? image : image + UInt32(s.image.size());
  const UInt32 size = image + UInt32(s.image.size() + s.mask.size());
  putLE(b, size);
  const char name[12] = "sprite";
  b.insert(b.end(), name, name + 12);
  for (UInt32 v : {s.widthWords - 1, s.lines - 1, s.firstBit, s.lastBit, image, mask, s.mode}) putLE(b, v);
  for (UInt32 w : s.palette) putLE(b, w);
  b.insert(b.end(), s.image.begin(), s.image.end());
  b.insert(b.end(), s.mask.begin(), s.mask.end());
  return b;
}

/// A sprite area file of the sprites; extraFree moves the free-space offset off its place.
Bytes spriteFile(const std::vector<Sprite>& sprites, int extraFree = 0) {
  Bytes body;
  for (const Sprite& s : sprites) {
    const Bytes one = spriteBytes(s);
    body.insert(body.end(), one.begin(), one.end());
  }
  Bytes b;
  putLE(b, UInt32(sprites.size()));
  putLE(b, 16);
  putLE(b, UInt32(12 + body.size() + 4 + extraFree));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

UInt32 paletteWord(UInt8 r, UInt8 g, UInt8 b) { return UInt32(b) << 24 | UInt32(g) << 16 | UInt32(r) << 8; }

Bytes pixel(const RGBPicture& p, SInt64 x, SInt64 y) {
  const auto at = p.rgb.begin() + 3 * (y * p.width + x);
  return Bytes(at, at + 3);
}

struct SpriteRead {
  RGBPicture picture;
  Bytes rgba;
  double xdpi = 0, ydpi = 0;
  SInt32 pages = 0, page = 0;
  std::string message;
  bool read = false;
};

SpriteRead readSprite(const Bytes& file, SInt32 page = 0) {
  test::CodecHarness h;
  SubImageState state{};
  state.next = page;
  CodecReadArgs args = h.args(file, "x.spr");
  args.alertKind = 0;  // the page the state asks for
  args.subImageState = &state;
  SpriteRead r;
  h.context->messageStr.clear();
  r.read = readRISCOSSprite(args);
  r.message = h.context->messageStr;
  if (!r.read) return r;
  r.picture = test::documentPicture(h);
  r.rgba = h.rgba();
  r.xdpi = h.rec()->Xdpi, r.ydpi = h.rec()->Ydpi;
  r.pages = h.rec()->Seiten, r.page = h.rec()->AktSeite;
  return r;
}

TEST(RISCOSSprite, AreaHeaderModesResolutionsAndDefaultTables) {
  // 8-bit new style, no palette: RISC OS's default 256 colours, the mode word's 90 dpi.
  Sprite eight;
  eight.widthWords = 1, eight.lines = 2, eight.mode = newMode(4);
  eight.image = {0x00, 0xFF, 0x17, 0x80, 0x04, 0x20, 0x08, 0x03};
  SpriteRead r = readSprite(spriteFile({eight}));
  ASSERT_TRUE(r.read);
  EXPECT_EQ(r.picture.width, 4);
  EXPECT_EQ(r.xdpi, 90);
  EXPECT_EQ(r.ydpi, 90);
  const struct {
    SInt64 x, y;
    Bytes rgb;
  } colours[] = {{0, 0, {0, 0, 0}},          {1, 0, {255, 255, 255}}, {2, 0, {0xFF, 0x33, 0x33}},
                 {3, 0, {0, 0, 0x88}},       {0, 1, {0x44, 0, 0}},    {1, 1, {0, 0x44, 0}},
                 {2, 1, {0, 0, 0x44}},       {3, 1, {0x33, 0x33, 0x33}}};
  for (const auto& c : colours) EXPECT_EQ(pixel(r.picture, c.x, c.y), c.rgb) << c.x << "," << c.y;
  // Another resolution in the mode word.
  eight.mode = newMode(4, 180, 45);
  r = readSprite(spriteFile({eight}));
  EXPECT_EQ(r.xdpi, 180);
  EXPECT_EQ(r.ydpi, 45);

  // The free-space offset must be the file's length + 4.
  EXPECT_FALSE(readSprite(spriteFile({eight}, -4)).read);
  EXPECT_FALSE(readSprite(spriteFile({eight}, 4)).read);

  // Old-style mode 12 (4 bits): 45 dpi vertically and the desktop's 16 colours; pixels
  // sit least significant first in their byte.
  Sprite old;
  old.widthWords = 1, old.lines = 1, old.mode = 12;
  old.image = {0x70, 0x0B, 0x00, 0x00};
  r = readSprite(spriteFile({old}));
  ASSERT_TRUE(r.read);
  EXPECT_EQ(r.picture.width, 8);
  EXPECT_EQ(r.xdpi, 90);
  EXPECT_EQ(r.ydpi, 45);
  EXPECT_EQ(pixel(r.picture, 0, 0), Bytes({255, 255, 255}));
  EXPECT_EQ(pixel(r.picture, 1, 0), Bytes({0, 0, 0}));
  EXPECT_EQ(pixel(r.picture, 2, 0), Bytes({0xDD, 0, 0}));
  // Mode 13 (8 bits) keeps 90 dpi both ways; mode 1 (2 bits) takes the four greys.
  old.mode = 13;
  EXPECT_EQ(readSprite(spriteFile({old})).ydpi, 90);
  old.mode = 1, old.image = {0xE4, 0, 0, 0};
  r = readSprite(spriteFile({old}));
  ASSERT_EQ(r.picture.width, 16);
  EXPECT_EQ(pixel(r.picture, 0, 0), Bytes({255, 255, 255}));
  EXPECT_EQ(pixel(r.picture, 1, 0), Bytes({0xBB, 0xBB, 0xBB}));
  EXPECT_EQ(pixel(r.picture, 3, 0), Bytes({0, 0, 0}));

  // Type 9 and the teletext mode are illegal: message 91 and nothing read.
  for (UInt32 mode : {newMode(9), UInt32(7), UInt32(200)}) {
    eight.mode = mode;
    r = readSprite(spriteFile({eight}));
    EXPECT_FALSE(r.read);
    EXPECT_NE(r.message.find("The RISC OS Sprite file \"x.spr\" can’t be opened because of an illegal mode."),
              std::string::npos)
        << r.message;
  }
  EXPECT_EQ(riscOSModeDepth(28), 8);
  EXPECT_EQ(riscOSModeDepth(54), 0);
}

TEST(RISCOSSprite, OwnPalettesInPairsOrSingleWords) {
  // A 4-bit sprite of the 16 indices, its palette as 32 words (pairs, the second wins)
  // or 16 words (one an entry).
  Sprite s;
  s.widthWords = 2, s.lines = 1, s.mode = newMode(3);
  s.image = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
  for (int pairs : {1, 0}) {
    SCOPED_TRACE(pairs);
    s.palette.clear();
    for (int i = 0; i < 16; ++i) {
      if (pairs) s.palette.push_back(paletteWord(1, 2, 3));
      s.palette.push_back(paletteWord(UInt8(16 * i), UInt8(255 - i), UInt8(i)));
    }
    const SpriteRead r = readSprite(spriteFile({s}));
    ASSERT_TRUE(r.read);
    ASSERT_EQ(r.picture.width, 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pixel(r.picture, i, 0), Bytes({UInt8(16 * i), UInt8(255 - i), UInt8(i)})) << i;
  }
}

TEST(RISCOSSprite, CropMasksAndDirectColour) {
  // A 1-bit sprite 37 pixels wide: two words, last bit used 4; a marked first column.
  Sprite one;
  one.widthWords = 2, one.lines = 2, one.lastBit = 4, one.mode = newMode(1);
  one.image = {0x01, 0, 0, 0, 0x10, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0};
  // Mask: the left half of the top row solid, the rest transparent (1-bit rows of words).
  one.mask = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  SpriteRead r = readSprite(spriteFile({one}));
  ASSERT_TRUE(r.read);
  ASSERT_EQ(r.picture.width, 37);
  EXPECT_EQ(pixel(r.picture, 0, 0), Bytes({0, 0, 0}));
  EXPECT_EQ(pixel(r.picture, 1, 0), Bytes({255, 255, 255}));
  EXPECT_EQ(pixel(r.picture, 35, 0), Bytes({255, 255, 255}));
  EXPECT_EQ(pixel(r.picture, 36, 0), Bytes({0, 0, 0}));
  const auto alpha = [&](SInt64 x, SInt64 y) { return r.rgba[std::size_t(4 * (y * r.picture.width + x) + 3)]; };
  EXPECT_EQ(alpha(0, 0), 255);
  EXPECT_EQ(alpha(15, 0), 255);
  EXPECT_EQ(alpha(16, 0), 0);
  EXPECT_EQ(alpha(0, 1), 0);

  // First bit used 8 of a 4-bit old-style sprite (mode 9): two columns off the left, the
  // mask (old style: of the sprite's depth) cropped with them.
  Sprite old;
  old.widthWords = 1, old.lines = 1, old.firstBit = 8, old.mode = 9;
  old.image = {0x77, 0x70, 0x77, 0x77};
  old.mask = {0x00, 0x0F, 0xFF, 0xFF};
  r = readSprite(spriteFile({old}));
  ASSERT_TRUE(r.read);
  ASSERT_EQ(r.picture.width, 6);
  EXPECT_EQ(pixel(r.picture, 0, 0), Bytes({255, 255, 255}));
  EXPECT_EQ(pixel(r.picture, 1, 0), Bytes({0, 0, 0}));
  EXPECT_EQ(r.rgba[3], 255);
  EXPECT_EQ(r.rgba[7], 0);
  EXPECT_EQ(r.rgba[4 * 5 + 3], 255);

  // 16 bits (red in the low five bits, little-endian) and 32 bits (R, G, B, x), and CMYK.
  Sprite direct;
  direct.lines = 1, direct.mode = newMode(5);
  direct.image = {0x1F, 0x00, 0x00, 0x7C};
  r = readSprite(spriteFile({direct}));
  ASSERT_TRUE(r.read);
  ASSERT_EQ(r.picture.width, 2);
  EXPECT_EQ(pixel(r.picture, 0, 0), Bytes({255, 0, 0}));
  EXPECT_EQ(pixel(r.picture, 1, 0), Bytes({0, 0, 255}));
  direct.mode = newMode(6), direct.image = {0x10, 0x80, 0xF0, 0};
  EXPECT_EQ(readSprite(spriteFile({direct})).picture.rgb, Bytes({0x10, 0x80, 0xF0}));
  direct.mode = newMode(7), direct.image = {0, 255, 0, 0};
  EXPECT_EQ(readSprite(spriteFile({direct})).picture.rgb, Bytes({255, 0, 255}));
}

TEST(RISCOSSprite, AreasOfSeveralSpritesAndHostileHeaders) {
  std::vector<Sprite> three(3);
  for (int i = 0; i < 3; ++i) {
    three[std::size_t(i)].widthWords = UInt32(i + 1), three[std::size_t(i)].lines = 1;
    three[std::size_t(i)].mode = newMode(4);
    three[std::size_t(i)].image = Bytes(std::size_t(4 * (i + 1)), 0xFF);
  }
  const Bytes file = spriteFile(three);
  for (SInt32 page = 0; page < 3; ++page) {
    const SpriteRead r = readSprite(file, page);
    ASSERT_TRUE(r.read);
    EXPECT_EQ(r.picture.width, 4 * (page + 1));
    EXPECT_EQ(r.pages, 3);
    EXPECT_EQ(r.page, page);
  }
  // The open road finds the area by its content and opens the page asked for.
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("three.ff9"), file));
  test::CodecHarness h;
  FSRef ref{};
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("three.ff9"), &ref), noErr);
  std::shared_ptr<ODDocumentData> document;
  SubImageState state{1, 2, 3};
  ASSERT_TRUE(openDocumentByFormatIndex(h.context.get(), 1, &document, true, true, ref, 5, nullptr, false, 0, 0, &state,
                                        nullptr, nullptr, 0));
  EXPECT_EQ(document->bildPtr()->Breite, 12);

  // A next-sprite offset of 0, or one past the end, reads nothing (and ends).
  Bytes stuck = file;
  stuck[12] = stuck[13] = stuck[14] = stuck[15] = 0;
  EXPECT_FALSE(readSprite(stuck, 2).read);
  EXPECT_TRUE(readSprite(stuck, 0).read);
  Bytes past = file;
  past[13] = 0x7F;
  EXPECT_FALSE(readSprite(past, 1).read);
  // Rows that start past the end, or a size the file cannot fill, are not read.
  Bytes rows = file;
  rows[12 + 32 + 3] = 0x7F;
  EXPECT_FALSE(readSprite(rows).read);
  Sprite huge;
  huge.widthWords = 0x4000, huge.lines = 0x10000, huge.mode = newMode(6), huge.image = Bytes(64, 0);
  EXPECT_FALSE(readSprite(spriteFile({huge})).read);
  // A count of 0 or of more than 256 sprites is not a sprite area.
  Bytes none = file;
  none[0] = 0;
  EXPECT_FALSE(readSprite(none).read);
  none[0] = 1, none[1] = 1;
  EXPECT_FALSE(readSprite(none).read);
}

}  // namespace
}  // namespace od
