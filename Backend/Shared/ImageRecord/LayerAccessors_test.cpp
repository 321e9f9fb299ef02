#include "Backend/Shared/ImageRecord/LayerAccessors.h"

#include <gtest/gtest.h>

#include <vector>

#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;

const UInt8* rowOf(CGContextRef c, std::size_t y) {
  return static_cast<const UInt8*>(CGBitmapContextGetData(c)) + y * CGBitmapContextGetBytesPerRow(c);
}

/// A reader's world of one row holding the given bytes.
ODGWorld* worldOfRow(SInt64 width, SInt64 depth, const std::vector<UInt8>& bytes) {
  ODGWorld* world = nullptr;
  EXPECT_EQ(createODGWorld(&world, width, 1, depth), 0);
  std::copy(bytes.begin(), bytes.end(), world->pixels);
  return world;
}

void setGrayRamp(RGBColor* palette) {
  for (int i = 0; i < 256; ++i) palette[i] = RGBColor{UInt16(i * 257), UInt16(i * 257), UInt16(i * 257)};
}

TEST(LayerAccessors, LayerListIsMadeOnFirstUse) {
  auto doc = ODDocumentData::create(nullptr);
  EXPECT_FALSE(hasMultipleLayers(doc.get()));
  EXPECT_TRUE(isPlainSingleLayer(doc.get()));
  EXPECT_EQ(doc->layers(), nullptr);
  EXPECT_EQ(getCurrentImageContext(doc.get()), nullptr);
  ASSERT_NE(doc->layers(), nullptr);
  ASSERT_EQ(doc->layers()->size(), 1u);
  const ODBitmapLayer& background = *doc->layers()->front();
  EXPECT_EQ(background.name(), "Background Layer");
  EXPECT_TRUE(background.visible());
  EXPECT_EQ(background.opacity(), 1.0);
  EXPECT_EQ(doc->bildPtr()->currentLayer, 0u);
  setCurrentLayerIndex(doc.get(), 1);  // equal to the count: unchanged
  EXPECT_EQ(getCurrentLayerIndex(doc.get()), 0u);
  EXPECT_EQ(findLayerByName(doc.get(), "Background Layer"), doc->layers()->front().get());
}

TEST(LayerAccessors, SettingTheStoredContextAgainKeepsItsReference) {
  auto doc = ODDocumentData::create(nullptr);
  T_BildRecS* r = doc->bildPtr();
  r->FilmTyp = FOUR_CHAR_CODE("GIFf");
  r->FilmBilderAnz = 1;
  r->FilmPtr = static_cast<T_FilmRecS*>(allocateSizedBlock(sizeof(T_FilmRecS)));
  using Setter = void (*)(ODDocumentData*, CGContextRef);
  using Getter = CGContextRef (*)(ODDocumentData*);
  struct Case {
    const char* name;
    Setter set;
    Getter get;
  };
  const Case cases[] = {
      {"CMYK", setCMYKContext, getCMYKContext},
      {"selection", setSelectionContext, getSelectionContext},
      {"selection mask", setSelectionMaskContext, getSelectionMaskContext},
      {"frame", [](ODDocumentData* d, CGContextRef c) { setFilmFrameContext(d, 0, c); },
       [](ODDocumentData* d) { return getFilmFrameContext(d, 0); }},
  };
  for (const Case& c : cases) {
    CGContextRef context = ODQCreateGrayBitmapContext(2, 2, 8);
    c.set(doc.get(), context);
    CGContextRelease(context);  // the record now holds the only reference
    c.set(doc.get(), context);  // a release before the retain would free it here
    ASSERT_EQ(c.get(doc.get()), context) << c.name;
    EXPECT_EQ(CGBitmapContextGetWidth(c.get(doc.get())), 2u) << c.name;
  }
}

TEST(LayerAccessors, BitsPerComponentWithoutImageContext) {
  struct Case {
    SInt64 bitsPerPixel;
    std::size_t expected;
  };
  const Case cases[] = {{32, 8}, {48, 16}, {64, 16}, {24, 24}, {8, 8}, {1, 1}};
  for (const Case& c : cases) {
    auto doc = ODDocumentData::create(nullptr);
    doc->bildPtr()->BitsProPixel = c.bitsPerPixel;
    EXPECT_EQ(getImageBitsPerComponent(doc.get()), c.expected) << c.bitsPerPixel;
  }
}

// ---- Reader hand-over ----------------------------------------------------------------------

TEST(LayerAccessors, Commit32BitWorldSplitsColourAndInvertedAlpha) {
  struct Case {
    const char* name;
    std::vector<UInt8> alphaBytes;  // byte 0 of three pixels
    bool onlyWhenAlphaMatters;
    bool expectAlpha;
  };
  const Case cases[] = {
      {"varying alpha", {0, 128, 255}, true, true},
      {"all opaque, only when it matters", {255, 255, 255}, true, false},
      {"all transparent, only when it matters", {0, 0, 0}, true, false},
      {"0 and 255 mixed", {255, 0, 255}, true, true},
      {"all opaque, always", {255, 255, 255}, false, true},
  };
  for (const Case& c : cases) {
    auto doc = ODDocumentData::create(nullptr);
    T_BildRecS* r = doc->bildPtr();
    r->BitsProPixel = 32;
    std::vector<UInt8> bytes;
    for (int x = 0; x < 3; ++x) bytes.insert(bytes.end(), {c.alphaBytes[x], UInt8(10 + x), UInt8(20 + x), UInt8(30 + x)});
    r->BildODGWorldPtr = worldOfRow(3, 32, bytes);
    EXPECT_EQ(commitODGWorldToCurrentLayer(doc.get(), true, c.onlyWhenAlphaMatters), 0);
    EXPECT_EQ(r->BildODGWorldPtr, nullptr) << c.name;
    CGContextRef image = getCurrentImageContext(doc.get());
    ASSERT_NE(image, nullptr) << c.name;
    EXPECT_FALSE(ODQHasBitmapContextAlpha(image)) << c.name;
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(rowOf(image, 0)[4 * x + 1], 10 + x) << c.name;
      EXPECT_EQ(rowOf(image, 0)[4 * x + 3], 30 + x) << c.name;
    }
    CGContextRef alpha = getCurrentAlphaContext(doc.get());
    ASSERT_EQ(alpha != nullptr, c.expectAlpha) << c.name;
    if (alpha) {
      for (int x = 0; x < 3; ++x) EXPECT_EQ(rowOf(alpha, 0)[x], 255 - c.alphaBytes[x]) << c.name;
    }
  }
}

TEST(LayerAccessors, Commit64BitWorld) {
  auto doc = ODDocumentData::create(nullptr);
  T_BildRecS* r = doc->bildPtr();
  r->BitsProPixel = 64;
  // One pixel: red 0x1234, green 0x5678, blue 0x9ABC, alpha 0x00FF, low byte first.
  r->BildODGWorldPtr = worldOfRow(1, 64, {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xFF, 0x00});
  commitODGWorldToCurrentLayer(doc.get(), true, true);
  CGContextRef image = getCurrentImageContext(doc.get());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(CGBitmapContextGetBitsPerPixel(image), 64u);
  const UInt8* p = rowOf(image, 0);
  EXPECT_EQ(p[0] | p[1] << 8, 0x1234);
  EXPECT_EQ(p[4] | p[5] << 8, 0x9ABC);
  CGContextRef alpha = getCurrentAlphaContext(doc.get());
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(CGBitmapContextGetBitsPerComponent(alpha), 16u);
  const UInt8* a = rowOf(alpha, 0);
  EXPECT_EQ(a[0] | a[1] << 8, 0xFFFF - 0x00FF);
}

TEST(LayerAccessors, IndexedWorldsThroughThePalette) {
  struct Case {
    const char* name;
    bool identityRamp;
    bool expectGray;
  };
  const Case cases[] = {{"identity ramp", true, true}, {"colour palette", false, false}};
  for (const Case& c : cases) {
    auto doc = ODDocumentData::create(nullptr);
    T_BildRecS* r = doc->bildPtr();
    r->BitsProPixel = 8;
    setGrayRamp(r->Palette);
    if (!c.identityRamp) r->Palette[2] = RGBColor{0xFFFF, 0, 0x8080};
    r->BildODGWorldPtr = worldOfRow(3, 8, {0, 2, 200});
    commitODGWorldToCurrentLayer(doc.get(), false, false);
    CGContextRef image = getCurrentImageContext(doc.get());
    ASSERT_NE(image, nullptr) << c.name;
    ASSERT_EQ(ODQIsBitmapContextGray(image), c.expectGray) << c.name;
    const UInt8* p = rowOf(image, 0);
    if (c.expectGray) {
      EXPECT_EQ(p[1], 2);
      EXPECT_EQ(p[2], 200);
    } else {
      EXPECT_EQ(p[4 + 1], 0xFF);  // pixel 1 is entry 2: red, no green, half blue
      EXPECT_EQ(p[4 + 2], 0x00);
      EXPECT_EQ(p[4 + 3], 0x80);
      EXPECT_EQ(p[8 + 2], 200);
    }
    EXPECT_EQ(getCurrentAlphaContext(doc.get()), nullptr) << c.name;
  }
}

TEST(LayerAccessors, FourBitWorldThroughThePalette) {
  auto doc = ODDocumentData::create(nullptr);
  T_BildRecS* r = doc->bildPtr();
  r->BitsProPixel = 4;
  r->Palette[0] = RGBColor{0, 0, 0};
  r->Palette[1] = RGBColor{0x1111, 0x2222, 0x3333};
  r->Palette[15] = RGBColor{0xFFFF, 0xFFFF, 0};
  r->BildODGWorldPtr = worldOfRow(2, 4, {0x1F});  // pixel 0 entry 1, pixel 1 entry 15
  commitODGWorldToCurrentLayer(doc.get(), false, false);
  CGContextRef image = getCurrentImageContext(doc.get());
  ASSERT_NE(image, nullptr);
  const UInt8* p = rowOf(image, 0);
  EXPECT_EQ(p[1], 0x11);
  EXPECT_EQ(p[3], 0x33);
  EXPECT_EQ(p[5], 0xFF);
  EXPECT_EQ(p[7], 0x00);
}

TEST(LayerAccessors, TransparentEntryIsMadeUniqueBeforeDrawing) {
  auto doc = ODDocumentData::create(nullptr);
  T_BildRecS* r = doc->bildPtr();
  r->BitsProPixel = 2;
  r->Palette[0] = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  r->Palette[1] = RGBColor{0, 0, 0};
  r->Palette[2] = RGBColor{0x8080, 0x8080, 0x8080};
  r->Palette[3] = r->Palette[0];
  r->TransparentAktiv = 1;
  r->TransparentIndex = 3;
  r->BildODGWorldPtr = worldOfRow(1, 2, {0});
  commitODGWorldToCurrentLayer(doc.get(), false, false);
  const RGBColor t = r->Palette[3];
  for (UInt16 v : {t.red, t.green, t.blue}) {
    EXPECT_EQ(v % 257, 0);
    EXPECT_GE(v / 257, 1);
    EXPECT_LE(v / 257, 254);
  }
  EXPECT_EQ(r->TransparentRGB, t);
  EXPECT_EQ(r->Palette[0], (RGBColor{0xFFFF, 0xFFFF, 0xFFFF}));
  // An index from a file that lies outside the palette changes nothing.
  SInt32 outside = 300;
  EXPECT_FALSE(ensureUniqueTransparentColor(r->Palette, &outside, 8));
}

TEST(LayerAccessors, SplitWorldIntoLayerContexts) {
  ODGWorld* world = worldOfRow(2, 32, {0x40, 1, 2, 3, 0xC0, 4, 5, 6});
  CGContextRef image = nullptr, alpha = nullptr;
  splitODGWorldIntoLayerContexts(world, &image, &alpha);
  ASSERT_NE(image, nullptr);
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(rowOf(image, 0)[5], 4);
  EXPECT_EQ(rowOf(image, 0)[7], 6);
  EXPECT_EQ(rowOf(alpha, 0)[0], 0x40) << "byte 0 goes over unchanged";
  EXPECT_EQ(rowOf(alpha, 0)[1], 0xC0);
  CGContextRelease(image);
  CGContextRelease(alpha);
  disposeODGWorld(&world);
  world = worldOfRow(2, 8, {1, 2});
  splitODGWorldIntoLayerContexts(world, &image, &alpha);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(alpha, nullptr);
  disposeODGWorld(&world);
}

TEST(LayerAccessors, ContextsFromBitmap) {
  struct Case {
    const char* name;
    std::vector<UInt8> alphas;
    bool keepAlpha;
    bool onlyWhenAlphaMatters;
    bool expectAlpha;
  };
  const Case cases[] = {
      {"varying", {255, 0}, true, true, true},
      {"opaque, only when it matters", {255, 255}, true, true, false},
      {"varying, alpha not kept", {255, 0}, false, false, false},
  };
  for (const Case& c : cases) {
    auto doc = ODDocumentData::create(nullptr);
    ContextPtr argb(ODQCreateARGBBitmapContext(2, 1));
    auto* p = static_cast<UInt8*>(CGBitmapContextGetData(argb.get()));
    for (int x = 0; x < 2; ++x) {
      p[4 * x] = c.alphas[x];
      p[4 * x + 1] = c.alphas[x];  // premultiplied white
      p[4 * x + 2] = c.alphas[x];
      p[4 * x + 3] = c.alphas[x];
    }
    setCurrentContextsFromBitmap(doc.get(), argb.get(), c.keepAlpha, c.onlyWhenAlphaMatters);
    CGContextRef image = getCurrentImageContext(doc.get());
    ASSERT_NE(image, nullptr) << c.name;
    EXPECT_FALSE(ODQHasBitmapContextAlpha(image)) << c.name;
    CGContextRef alpha = getCurrentAlphaContext(doc.get());
    ASSERT_EQ(alpha != nullptr, c.expectAlpha) << c.name;
    if (alpha) {
      EXPECT_EQ(rowOf(alpha, 0)[0], 0) << c.name;
      EXPECT_EQ(rowOf(alpha, 0)[1], 255) << c.name;
    }
  }
  auto doc = ODDocumentData::create(nullptr);
  ContextPtr opaque(ODQCreateXRGBBitmapContext(2, 1));
  setCurrentContextsFromBitmap(doc.get(), opaque.get(), true, true);
  EXPECT_EQ(getCurrentImageContext(doc.get()), opaque.get()) << "a context without alpha is taken as it is";
}

TEST(LayerAccessors, IndexedWorldToARGBWithTransparentIndex) {
  RGBColor palette[256] = {};
  palette[5] = RGBColor{0xFFFF, 0x8080, 0};
  palette[7] = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  ODGWorld* world = worldOfRow(2, 8, {5, 7});
  ContextPtr argb(ODQCreateARGBBitmapContext(2, 1));
  renderIndexedODGWorldToARGB(world, palette, argb.get(), 7);
  const UInt8* p = rowOf(argb.get(), 0);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 0xFF);
  EXPECT_EQ(p[2], 0x80);
  EXPECT_EQ(p[4], 0) << "the transparent index";
  EXPECT_EQ(p[5], 0) << "a transparent pixel carries no premultiplied colour";
  disposeODGWorld(&world);
}

}  // namespace
}  // namespace od
