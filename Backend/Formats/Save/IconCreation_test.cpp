/*
 * These tests build small documents and contexts with known pixels, turn them into 'icns' families
 * and read the bytes back with a parser of their own. Most cases run through documentOfSize,
 * familyOf and parseFamily, so a family with a wrong length or a broken run arrives as an empty
 * map and fails the assertion that follows. One case also lets the external tool icns2png list a
 * family. The last one goes through real files in a test folder and looks at the thumbnails and
 * the resource fork they end up with.
 */
#include "Backend/Formats/Save/IconCreation.h"

#include <gtest/gtest.h>

#include <map>

#include "Backend/Formats/Save/SaveTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/AppKit/Workspace.h"
#include "tests/UserFoldersSupport.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;

UInt32 be32(const UInt8* p) { return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]; }

// Which fields are filled depends on the element: masks set side and mask, run-length coded colour
// elements set side and the three channels, and PNG elements set the side alone.
struct ParsedIcon {
  std::size_t side = 0;              // from the mask, the RLE planes or the PNG header
  std::vector<UInt8> channels[3];    // decoded planes of the RGB elements
  std::vector<UInt8> mask;
};

/// Reads a family back: every element inside the family, RLE planes decoded to their
/// exact size, PNG elements sized from their header. Empty on any inconsistency.
std::map<std::string, ParsedIcon> parseFamily(const std::vector<UInt8>& family) {
  std::map<std::string, ParsedIcon> icons;
  // The length field at byte 4 counts the whole family including this 8-byte header, so it must
  // equal the size of the vector.
  if (family.size() < 8 || be32(family.data()) != FOUR_CHAR_CODE("icns") || be32(family.data() + 4) != family.size())
    return {};
  // Only elements without a size of their own are listed; a type missing here is taken for a PNG
  // further down.
  static const std::map<std::string, std::size_t> sides = {{"is32", 16}, {"il32", 32}, {"ih32", 48}, {"it32", 128},
                                                           {"s8mk", 16}, {"l8mk", 32}, {"h8mk", 48}, {"t8mk", 128}};
  for (std::size_t at = 8; at < family.size();) {
    if (at + 8 > family.size()) return {};
    const std::string type(reinterpret_cast<const char*>(&family[at]), 4);
    const std::size_t length = be32(&family[at + 4]);
    // An element's length includes its own 8-byte header. Anything below 8 is refused, which also
    // keeps the loop moving forward, since a length of 0 would leave the position where it is.
    if (length < 8 || at + length > family.size()) return {};
    const UInt8* data = &family[at + 8];
    const std::size_t n = length - 8;
    ParsedIcon& icon = icons[type];
    // The comparison starts at the second character, so s8mk, l8mk, h8mk and t8mk all match. Masks
    // are stored uncoded, one byte per pixel, for example 256 bytes for 16 x 16.
    if (type.compare(1, 3, "8mk") == 0) {
      icon.mask.assign(data, data + n);
      icon.side = sides.at(type);
      if (n != icon.side * icon.side) return {};
    } else if (sides.count(type)) {
      icon.side = sides.at(type);
      // The 128-pixel colour element has four bytes in front of its coded planes; the smaller ones
      // start with the coded data at once.
      std::size_t i = type == "it32" ? 4 : 0;
      for (auto& plane : icon.channels) {
        while (plane.size() < icon.side * icon.side && i < n) {
          const UInt8 b = data[i++];
          // A byte from 0x80 up stands for a run: the next byte is repeated b - 125 times, 3 times
          // for 0x80 and 130 times for 0xFF. A lower byte announces b + 1 literal bytes, 1 for
          // 0x00 and 128 for 0x7F.
          if (b >= 0x80) {
            plane.insert(plane.end(), b - 125u, data[i++]);
          } else {
            plane.insert(plane.end(), data + i, data + i + b + 1);
            i += b + 1u;
          }
        }
        // A run that crosses the end of its plane makes the plane too long and fails here, so each
        // channel has to be coded separately.
        if (plane.size() != icon.side * icon.side) return {};
      }
      // Bytes left over after the third plane count as an inconsistency too.
      if (i != n) return {};
    } else {
      // A PNG starts with its 8-byte signature and the IHDR chunk's length and type, which puts
      // the width at byte 16 and the height at byte 20. That is why 24 bytes are the least that
      // can be read.
      if (n < 24 || be32(data) != 0x89504E47) return {};
      icon.side = be32(data + 16);
      if (be32(data + 20) != icon.side) return {};
    }
    at += length;
  }
  return icons;
}

std::shared_ptr<ODDocumentData> documentOfSize(SInt64 w, SInt64 h, UInt8 red) {
  auto doc = ODDocumentData::create(nullptr);
  doc->bildPtr()->Breite = w;
  doc->bildPtr()->Hoehe = h;
  doc->bildPtr()->BitsProPixel = 32;
  ContextPtr image(ODQCreateXRGBBitmapContext(std::size_t(w), std::size_t(h)));
  UInt8* p = static_cast<UInt8*>(CGBitmapContextGetData(image.get()));
  // In the xRGB layout byte 0 of each pixel is unused and red, green and blue follow, so channel 0
  // of a parsed icon holds the red value given here.
  for (SInt64 i = 0; i < w * h; ++i) p[4 * i + 1] = red, p[4 * i + 2] = 0, p[4 * i + 3] = 0;
  setCurrentImageContext(doc.get(), image.get());
  return doc;
}

std::vector<UInt8> familyOf(ODDocumentData* doc, const IconOptions& options) {
  const SInt64 w = doc->bildPtr()->Breite, h = doc->bildPtr()->Hoehe;
  // The alpha argument below is null, so a mask can come only from the document itself.
  ContextPtr icon(renderIconImage(options, getCurrentImageContext(doc), w, h));
  return makeIconFamily(options, doc, icon.get(), nullptr, w, h);
}

// The family of the contexts given, as icns2png (icnsutils) lists it: the 16 and 32 pixel
// images and masks make their four members; a 256-pixel image without its mask none.
TEST(IconCreation, FamilyOfTheContextsGiven) {
  OD_REQUIRE_INSTALLED(test::haveTool("icns2png"), "icnsutils");
  ContextPtr image16(ODQCreateXRGBBitmapContext(16, 16)), mask16(ODQCreateGrayBitmapContext(16, 16, 8));
  ContextPtr image32(ODQCreateXRGBBitmapContext(32, 32)), mask32(ODQCreateGrayBitmapContext(32, 32, 8));
  ContextPtr image256(ODQCreateXRGBBitmapContext(256, 256)), small(ODQCreateXRGBBitmapContext(20, 20));
  ASSERT_TRUE(image16 && mask16 && image32 && mask32 && image256 && small);
  UInt8* p = static_cast<UInt8*>(CGBitmapContextGetData(image16.get()));
  // Green counts up from 0 to 255 over the 256 pixels, so a pixel lost, repeated or moved by the
  // run-length coding shows up at its index. The constant red and blue planes exercise the runs
  // instead.
  for (std::size_t i = 0; i < 16 * 16; ++i) p[4 * i + 1] = 200, p[4 * i + 2] = UInt8(i), p[4 * i + 3] = 30;
  IconFamilyContexts contexts;
  contexts.image[0] = image16.get(), contexts.mask[0] = mask16.get();
  contexts.image[1] = image32.get(), contexts.mask[1] = mask32.get();
  // Slot 2 is the 48-pixel member.
  contexts.image[2] = small.get();  // smaller than 48: no member
  contexts.image[4] = image256.get();
  const std::vector<UInt8> family = createIconFamily(contexts);
  const std::map<std::string, ParsedIcon> parsed = parseFamily(family);
  ASSERT_EQ(parsed.size(), 4u);
  ASSERT_EQ(parsed.at("is32").channels[1].size(), 256u);
  for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(parsed.at("is32").channels[1][i], UInt8(i)) << i;
  test::ScratchFolder folder;
  const std::string path = folder.file("family.icns");
  ASSERT_TRUE(test::writeFileBytes(path, family));
  const std::string listing = test::captureCommand("icns2png -l " + path);
  for (const char* type : {"is32", "s8mk", "il32", "l8mk"}) EXPECT_NE(listing.find(type), std::string::npos) << listing;
  for (const char* type : {"ih32", "ic08"}) EXPECT_EQ(listing.find(type), std::string::npos) << listing;
}

TEST(IconCreation, FittingKeepsEverySideAtLeastOnePixel) {
  struct Case {
    // Each row gives the box side, the image size and the expected result. For 1 x 100 in 16 the
    // scale is 0.16, so the width rounds to 0 and is raised to 1. For 1000000 x 32768 in 1024 the
    // scale is 0.001024, and 33.55 rounds to 34.
    SInt64 box, width, height, fittedWidth, fittedHeight;
  } cases[] = {
      {16, 1, 100, 1, 16},          {16, 400, 100, 16, 4},      {32, 20, 10, 20, 10},  // never enlarged
      {16, 40000, 100, 16, 1},      {512, 70000, 70000, 512, 512},                    // beyond 16-bit sizes
      {1024, 1000000, 32768, 1024, 34},
  };
  for (const Case& c : cases) {
    SInt64 w = 0, h = 0;
    fitIconSize(c.box, c.box, c.width, c.height, &w, &h);
    EXPECT_EQ(w, c.fittedWidth) << c.width << "x" << c.height;
    EXPECT_EQ(h, c.fittedHeight) << c.width << "x" << c.height;
  }
}

TEST(IconCreation, FamilyHoldsTheSizesTheImageAllows) {
  IconOptions all;
  all.add1024 = true;
  struct Case {
    SInt64 w, h;
    // The names stand in alphabetical order because they are compared with the keys of a std::map.
    // The 400 x 100 image gets no PNG element, while 700 x 700 gets even the 1024-pixel one.
    std::vector<std::string> elements;
  } cases[] = {
      {400, 100, {"h8mk", "ih32", "il32", "is32", "it32", "l8mk", "s8mk", "t8mk"}},
      {700, 700, {"h8mk", "ic08", "ic09", "ic10", "ih32", "il32", "is32", "it32", "l8mk", "s8mk", "t8mk"}},
  };
  for (const Case& c : cases) {
    auto doc = documentOfSize(c.w, c.h, 200);
    const auto icons = parseFamily(familyOf(doc.get(), all));
    std::vector<std::string> types;
    for (const auto& [type, icon] : icons) types.push_back(type);
    EXPECT_EQ(types, c.elements) << c.w << "x" << c.h;
    const std::pair<const char*, std::size_t> pngSides[] = {{"ic08", 256}, {"ic09", 512}, {"ic10", 1024}};
    for (const auto& [png, side] : pngSides)
      if (icons.count(png)) {
        EXPECT_EQ(icons.at(png).side, side) << png;
      }
  }
}

TEST(IconCreation, BorderFramesTheFittedPicture) {
  // The picture is larger than the 32-pixel member and square, so it fills the member up to the
  // one-pixel frame on each side. The default options have the border on.
  auto doc = documentOfSize(64, 64, 200);
  IconOptions options;
  const auto icons = parseFamily(familyOf(doc.get(), options));
  ASSERT_TRUE(icons.count("il32"));
  const ParsedIcon& icon = icons.at("il32");
  EXPECT_EQ(icon.channels[0][0], 0);             // the black frame at (0, 0)
  EXPECT_EQ(icon.channels[0][1 * 32 + 1], 200);  // the picture from (1, 1)
  EXPECT_EQ(icon.channels[0][30 * 32 + 30], 200);
  EXPECT_EQ(icon.channels[0][31 * 32 + 31], 0);
  for (UInt8 m : icons.at("l8mk").mask) ASSERT_EQ(m, 255);  // the mask covers frame and picture
}

TEST(IconCreation, TransparentColourMasksTheIconOnly) {
  auto doc = documentOfSize(32, 32, 200);
  T_BildRecS* r = doc->bildPtr();
  UInt8* p = static_cast<UInt8*>(CGBitmapContextGetData(getCurrentImageContext(doc.get())));
  // Byte 1 is the red of the first pixel; 10 in eight bits matches 10 * 257 = 2570 in the 16-bit
  // RGBColor below.
  p[1] = 10;  // the top-left pixel has the transparent colour
  r->TransparentAktiv = 1;
  r->TransparentRGB = RGBColor{10 * 257, 0, 0};
  const auto icons = parseFamily(familyOf(doc.get(), IconOptions{}));
  ASSERT_TRUE(icons.count("l8mk"));
  // In the icon's mask 0 is transparent and 255 opaque, the reverse of the document's alpha.
  EXPECT_EQ(icons.at("l8mk").mask[0], 0);
  EXPECT_EQ(icons.at("l8mk").mask[1], 255);
  // Making the icon must leave the document alone: no alpha context stays behind and its
  // transparent colour is still active.
  EXPECT_EQ(getCurrentAlphaContext(doc.get()), nullptr);
  EXPECT_EQ(r->TransparentAktiv, 1);
}

TEST(IconCreation, IconFileAndCustomIconParseBack) {
  test::TestFolder dir;
  const FSRef folder = dir.ref();
  auto doc = documentOfSize(700, 650, 90);
  FSRef out{};
  ASSERT_TRUE(saveDocumentAsIconFile(nullptr, doc.get(), getCurrentImageContext(doc.get()), 700, 650, "a.icns",
                                     &folder, 1, &out));
  const std::string bytes = dir.read("a.icns");
  const auto icons = parseFamily(std::vector<UInt8>(bytes.begin(), bytes.end()));
  for (const char* type : {"is32", "il32", "ih32", "it32", "ic08", "ic09", "ic10"}) EXPECT_TRUE(icons.count(type)) << type;

  // A saved file's custom icon goes into the desktop's thumbnails, its slices into its
  // resource fork; without slices no "._" companion is made.
  test::OwnUserFolders userFolders;
  T_SavePrefsRecS prefs{};
  prefs.ResourceAnfuegen = prefs.PreviewWithIcon = 1;
  dir.write("plain.png", "png bytes");
  const FSRef plain = dir.ref("plain.png");
  writeIconResourcesForDocument(nullptr, doc.get(), false, 1, &plain, &prefs);
  EXPECT_FALSE(dir.exists("._plain.png"));
  EXPECT_TRUE(hasCurrentFreedesktopThumbnails(POSIXPathOfFSRef(&plain)));

  dir.write("saved.png", "png bytes");
  doc->bildPtr()->SliceAnz = 1;
  doc->bildPtr()->SliceArr[0].FrameRect = Rect{1, 2, 3, 4};
  const FSRef saved = dir.ref("saved.png");
  writeIconResourcesForDocument(nullptr, doc.get(), false, 1, &saved, &prefs);
  EXPECT_TRUE(hasCurrentFreedesktopThumbnails(POSIXPathOfFSRef(&saved)));
  test::ForkReader fork;
  ASSERT_EQ(fork.open(&saved), noErr);
  EXPECT_EQ(fork.find(FOUR_CHAR_CODE("icns"), kCustomIconResourceID), nullptr);
  ASSERT_NE(fork.find(FOUR_CHAR_CODE("RECT"), 128), nullptr);
  // The slice's four values are stored as big-endian 16-bit numbers in the order of Rect: top,
  // left, bottom, right.
  EXPECT_EQ(fork.find(FOUR_CHAR_CODE("RECT"), 128)->data, (std::vector<UInt8>{0, 1, 0, 2, 0, 3, 0, 4}));
  // The file's own contents must not change when resources are added to it.
  EXPECT_EQ(dir.read("saved.png"), "png bytes");
}

}  // namespace
}  // namespace od
