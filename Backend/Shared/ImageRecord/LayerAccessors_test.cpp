/*
 * Hands small pixel worlds and contexts to a document record and compares the image and alpha
 * contexts that come back, byte by byte. Most tests build a fresh document, set its depth and
 * palette, store a world in BildODGWorldPtr and commit it; the commit takes the world and clears
 * the pointer, while worlds passed to other calls are disposed by the test. Expected pixels are
 * either literal bytes or come from a second, independent drawing path run on a twin world. The
 * replaced global allocation functions serve the colour profile test, which switches the watch on
 * only around the call it measures.
 */
#include "Backend/Shared/ImageRecord/LayerAccessors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"

namespace {
// The largest single request while a test watches this thread's allocations.
thread_local bool gWatchAllocations = false;
// Holds a running maximum, so a test has to set it to zero before it switches the watch on.
std::atomic<std::size_t> gLargestAllocation{0};
}  // namespace

// Allocations go through malloc and free so that the largest request can be seen.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  // The size is noted before malloc is tried, so a request that then fails still counts. Requests
  // from other threads are left out because the flag is thread local.
  if (gWatchAllocations && size > gLargestAllocation.load(std::memory_order_relaxed))
    gLargestAllocation.store(size, std::memory_order_relaxed);
  // malloc(0) may return null, which would be taken for a failure here, so an empty request asks
  // for one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Array requests pass through the scalar form, so they are measured as well.
void* operator new[](std::size_t size) { return operator new(size); }
// Every form of delete ends in free, to match the malloc above; the sized forms have no use for
// the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;

// Steps by the context's own bytes per row, since rows may be padded beyond width times pixel
// size. The pointer belongs to the context and is valid only as long as that lives.
const UInt8* rowOf(CGContextRef c, std::size_t y) {
  return static_cast<const UInt8*>(CGBitmapContextGetData(c)) + y * CGBitmapContextGetBytesPerRow(c);
}

/// A reader's world of one row holding the given bytes.
ODGWorld* worldOfRow(SInt64 width, SInt64 depth, const std::vector<UInt8>& bytes) {
  // The caller owns the result until a commit takes it or disposeODGWorld frees it. The bytes have
  // to fit in the single row, as the copy goes by their count and not by the row's length.
  ODGWorld* world = nullptr;
  EXPECT_EQ(createODGWorld(&world, width, 1, depth), 0);
  std::copy(bytes.begin(), bytes.end(), world->pixels);
  return world;
}

void setGrayRamp(RGBColor* palette) {
  // Multiplying by 257 puts the same byte in both halves of the 16-bit value, as 128 * 257 =
  // 0x8080, so the upper byte of entry i is i again.
  for (int i = 0; i < 256; ++i) palette[i] = RGBColor{UInt16(i * 257), UInt16(i * 257), UInt16(i * 257)};
}

TEST(LayerAccessors, LayerListIsMadeOnFirstUse) {
  auto doc = ODDocumentData::create(nullptr);
  // The two questions come first because they must answer without making the list; the null check
  // after them proves it. Asking for the image context is what creates the background layer,
  // although there is still no image to return.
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
  // The frame case below addresses frame 0, so the record needs a film with one entry before any
  // setter runs.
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
  // The lambdas capture nothing and so convert to the plain function pointers of Case, with the
  // frame index fixed at 0.
  const Case cases[] = {
      {"CMYK", setCMYKContext, getCMYKContext},
      {"selection", setSelectionContext, getSelectionContext},
      {"selection mask", setSelectionMaskContext, getSelectionMaskContext},
      {"frame", [](ODDocumentData* d, CGContextRef c) { setFilmFrameContext(d, 0, c); },
       [](ODDocumentData* d) { return getFilmFrameContext(d, 0); }},
  };
  for (const Case& c : cases) {
    // Reference counts by step: 1 after creation, 2 after the first set, 1 after the release. The
    // second set must go to 2 and back to 1; in the other order it would reach 0 and the checks
    // below would use a freed context.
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
  // Depths 32, 48 and 64 count several components per pixel and give 8, 16 and 16. The other
  // depths listed come back unchanged, so 24 gives 24 and not 8.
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
  // When alpha is kept only if it matters, a plane that is 0 throughout or 255 throughout is
  // dropped. The mixed case shows that the test is for uniformity: each of its bytes is an
  // extreme, yet the plane stays. Without that condition even an opaque plane is made.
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
    // Each pixel is alpha, red, green, blue; pixel 1 of the first case is 128, 11, 21, 31.
    for (int x = 0; x < 3; ++x) bytes.insert(bytes.end(), {c.alphaBytes[x], UInt8(10 + x), UInt8(20 + x), UInt8(30 + x)});
    r->BildODGWorldPtr = worldOfRow(3, 32, bytes);
    EXPECT_EQ(commitODGWorldToCurrentLayer(doc.get(), true, c.onlyWhenAlphaMatters), 0);
    EXPECT_EQ(r->BildODGWorldPtr, nullptr) << c.name;
    CGContextRef image = getCurrentImageContext(doc.get());
    ASSERT_NE(image, nullptr) << c.name;
    EXPECT_FALSE(ODQHasBitmapContextAlpha(image)) << c.name;
    // Byte 0 of a pixel is not compared, because the committed image has no alpha and that
    // component is unused.
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(rowOf(image, 0)[4 * x + 1], 10 + x) << c.name;
      EXPECT_EQ(rowOf(image, 0)[4 * x + 3], 30 + x) << c.name;
    }
    CGContextRef alpha = getCurrentAlphaContext(doc.get());
    ASSERT_EQ(alpha != nullptr, c.expectAlpha) << c.name;
    if (alpha) {
      // The layer's alpha is stored inverted, so a source byte of 128 becomes 127 and an opaque
      // 255 becomes 0.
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
  // The shift binds tighter than the or, so this reads 0x34 | 0x1200 = 0x1234. Blue is the third
  // 16-bit component and starts at byte 4.
  EXPECT_EQ(p[0] | p[1] << 8, 0x1234);
  EXPECT_EQ(p[4] | p[5] << 8, 0x9ABC);
  CGContextRef alpha = getCurrentAlphaContext(doc.get());
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(CGBitmapContextGetBitsPerComponent(alpha), 16u);
  const UInt8* a = rowOf(alpha, 0);
  // Inversion takes place over the full 16 bits: 0x00FF becomes 0xFF00.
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
    // One differing entry is enough to stop the palette being an identity ramp, so the layer
    // becomes RGB instead of grey.
    if (!c.identityRamp) r->Palette[2] = RGBColor{0xFFFF, 0, 0x8080};
    r->BildODGWorldPtr = worldOfRow(3, 8, {0, 2, 200});
    commitODGWorldToCurrentLayer(doc.get(), false, false);
    CGContextRef image = getCurrentImageContext(doc.get());
    ASSERT_NE(image, nullptr) << c.name;
    // Has to stop the test on a mismatch, since the byte offsets below differ between one byte per
    // pixel for grey and four for RGB.
    ASSERT_EQ(ODQIsBitmapContextGray(image), c.expectGray) << c.name;
    const UInt8* p = rowOf(image, 0);
    if (c.expectGray) {
      EXPECT_EQ(p[1], 2);
      EXPECT_EQ(p[2], 200);
    } else {
      EXPECT_EQ(p[4 + 1], 0xFF);  // pixel 1 is entry 2: red, no green, half blue
      EXPECT_EQ(p[4 + 2], 0x00);
      EXPECT_EQ(p[4 + 3], 0x80);
      // Pixel 2 uses entry 200, which is still on the grey ramp, and its green byte is at 8 + 2.
      EXPECT_EQ(p[8 + 2], 200);
    }
    EXPECT_EQ(getCurrentAlphaContext(doc.get()), nullptr) << c.name;
  }
}

// The hand-over as it was before worlds gave their buffers: a context like the
// document, filled white, with the world drawn over it as an image of its own bytes.
// It is the reference the hand-over must match byte for byte.
ContextPtr referenceCommit(ODDocumentData* doc, const ODGWorld* world, bool gray16) {
  // The context is shaped by the document's current state, so this has to run before the commit it
  // is compared with. It only reads the world, which stays with the caller.
  const std::size_t w = std::size_t(world->width), h = std::size_t(world->height);
  ContextPtr context(createContextLikeDocument(doc, w, h, false));
  if (!context) return context;
  const RGBColor* palette = doc->bildPtr()->Palette;
  const SInt64 depth = world->bitsPerPixel;
  // These defaults of 8 bits per component and 32 per pixel serve the last branch, which takes
  // depths 24 and 32 alike.
  std::size_t bpc = 8, bpp = 32;
  CGBitmapInfo info = kCGImageAlphaNone;
  CGPtr<CGColorSpace> space;
  if (depth == 1 || depth == 2 || depth == 4 || depth == 8) {
    bpc = bpp = std::size_t(depth);
    // Only an 8-bit world can count as grey through its palette; at 1, 2 or 4 bits the indices go
    // through the colour table even if the entries are greys.
    bool identity = depth == 8;
    for (unsigned i = 0; i < 256 && identity; ++i)
      identity = palette[i].red >> 8 == i && palette[i].green >> 8 == i && palette[i].blue >> 8 == i;
    if (identity) {
      space = CGPtr<CGColorSpace>(CGColorSpaceCreateWithName(kCGColorSpaceGenericGray));
    } else {
      // A 4-bit world has 16 entries, and the indexed colour space is told the last index, 15,
      // rather than the count.
      const std::size_t entries = std::size_t(1) << depth;
      std::vector<UInt8> table;
      for (std::size_t i = 0; i < entries; ++i)
        table.insert(table.end(), {UInt8(palette[i].red >> 8), UInt8(palette[i].green >> 8),
                                   UInt8(palette[i].blue >> 8)});
      CGPtr<CGColorSpace> base(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
      space = CGPtr<CGColorSpace>(CGColorSpaceCreateIndexed(base.get(), entries - 1, table.data()));
    }
  } else if (depth == 16 && gray16) {
    // With no byte order in the bitmap info, 16-bit grey samples are read high byte first, unlike
    // the 64-bit branch, which asks for little-endian components.
    bpc = bpp = 16;
    space = CGPtr<CGColorSpace>(CGColorSpaceCreateWithName(kCGColorSpaceGenericGray));
  } else if (depth == 16) {
    // Three components of 5 bits fill 15 of the 16 bits, and the first bit is skipped.
    bpc = 5;
    bpp = 16;
    info = kCGImageAlphaNoneSkipFirst;
    space = CGPtr<CGColorSpace>(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
  } else if (depth == 64) {
    bpc = 16;
    bpp = 64;
    info = kCGBitmapByteOrder16Little | kCGImageAlphaNoneSkipLast;
    space = CGPtr<CGColorSpace>(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
  } else {
    info = kCGImageAlphaNoneSkipFirst;
    space = CGPtr<CGColorSpace>(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
  }
  const std::size_t rowBytes = std::size_t(world->rowBytes);
  // The provider only borrows the pixels and has no release callback, so the world must outlive
  // the image. Both image and provider are gone when this function returns.
  CGPtr<CGDataProvider> provider(CGDataProviderCreateWithData(nullptr, world->pixels, rowBytes * h, nullptr));
  CGPtr<CGImage> image(CGImageCreate(w, h, bpc, bpp, rowBytes, space.get(), info, provider.get(), nullptr, false,
                                     kCGRenderingIntentDefault));
  // If no image could be made, the context is returned as it was created.
  if (image) ODQDrawImageInBands(context.get(), image.get(), CGRectMake(0, 0, CGFloat(w), CGFloat(h)));
  return context;
}

// Colour scatters the entries, IdentityRamp makes entry i the grey i, and WhiteFirstRamp is a grey
// palette that depends on the depth.
enum class Palette { Colour, IdentityRamp, WhiteFirstRamp };

void setPalette(RGBColor* palette, Palette kind, SInt64 depth) {
  if (kind == Palette::IdentityRamp) {
    setGrayRamp(palette);
  } else if (kind == Palette::WhiteFirstRamp) {
    fillGrayPalette(palette, SInt32(depth), true);
  } else {
    // The factors 37 and 91 are odd, so before scaling each runs through all 256 values once. The
    // added 3 makes the two bytes of green differ: entry 0 has green 0xC8CB, so code that takes
    // the lower byte instead of the upper one is caught.
    for (int i = 0; i < 256; ++i)
      palette[i] = RGBColor{UInt16((i * 37 + 11) % 256 * 257), UInt16((i * 91 + 200) % 256 * 257 + 3),
                            UInt16((255 - i) * 257)};
  }
}

/// A reader's world of the size and depth, made at madeAs bits (then relabelled, as
/// readers do) and filled: small worlds with scattered bytes, large ones with a 16-bit
/// counter so that every sample value occurs.
ODGWorld* filledWorld(SInt64 width, SInt64 height, SInt64 madeAs, SInt64 depth) {
  ODGWorld* world = nullptr;
  EXPECT_EQ(createODGWorld(&world, width, height, madeAs), 0);
  // Covers whole rows including their padding, so nothing in the buffer is left unset.
  const std::size_t count = std::size_t(world->rowBytes * height);
  // The seed depends only on the arguments, so two calls with the same ones give identical bytes.
  // The comparison test relies on this for its original and the twin it commits.
  std::uint32_t seed = std::uint32_t(width * 131 + height * 7 + depth);
  for (std::size_t i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Large worlds hold the counter high byte first: at i = 0x0246 and 0x0247 the counter is
    // 0x0123, giving the bytes 0x01 and 0x23.
    world->pixels[i] = width * height > 1000 ? UInt8(i % 2 ? (i / 2) & 0xFF : (i / 2) >> 8) : UInt8(seed >> 23);
  }
  setODGWorldBitsPerPixel(world, depth);
  return world;
}

TEST(LayerAccessors, CommitMatchesTheDrawnReferenceForEveryWorldAndLayer) {
  struct WorldCase {
    const char* name;
    SInt64 depth;
    SInt64 madeAs;
    Palette palette;
    bool gray16;
  };
  // The gray16 flag makes a difference to the reference only at depth 16, where it chooses between
  // one grey sample and 5-5-5 RGB. Two rows label a world with another depth than it was made at,
  // so row length and depth disagree.
  const WorldCase worlds[] = {
      {"1-bit colour", 1, 1, Palette::Colour, true},
      {"1-bit white-first grey", 1, 1, Palette::WhiteFirstRamp, true},
      {"2-bit colour", 2, 2, Palette::Colour, true},
      {"4-bit colour", 4, 4, Palette::Colour, true},
      {"4-bit white-first grey", 4, 4, Palette::WhiteFirstRamp, true},
      {"8-bit colour", 8, 8, Palette::Colour, true},
      {"8-bit identity ramp", 8, 8, Palette::IdentityRamp, true},
      {"8-bit white-first grey", 8, 8, Palette::WhiteFirstRamp, true},
      {"8-bit in rows made for 16", 8, 16, Palette::IdentityRamp, true},
      {"16-bit in rows made for 8", 16, 8, Palette::Colour, true},
      {"16-bit grey", 16, 16, Palette::Colour, true},
      {"16-bit 5-5-5 RGB", 16, 16, Palette::Colour, false},
      {"24-bit (read as 32)", 24, 24, Palette::Colour, true},
      {"32-bit ARGB", 32, 32, Palette::Colour, true},
      {"64-bit RGBA 16", 64, 64, Palette::Colour, true},
  };
  struct LayerCase {
    const char* name;
    std::size_t bitsPerPixel;  // 0: none yet, the record's depth and palette decide
    int model;
  };
  const LayerCase layers[] = {
      {"the record's", 0, 0},
      {"grey 8", 8, kODQModelGray},
      {"grey 16", 16, kODQModelGray},
      {"xRGB", 32, kODQModelRGB},
      {"RGBx 16", 64, kODQModelRGB},
      {"CMYK 8", 32, kODQModelCMYK},
      {"CMYK 16", 64, kODQModelCMYK},
  };
  struct Size {
    SInt64 width, height;
  };
  // Odd widths leave the last byte of a row partly used at low depths: 13 pixels at 1 bit take two
  // bytes with three bits spare. Only 257 x 255 is above the 1000 pixels at which filledWorld
  // changes to its counter.
  const Size sizes[] = {{1, 1}, {3, 2}, {13, 3}, {257, 255}};
  // The 15 worlds, 7 layers and 4 sizes make 420 commits, each on a document of its own, so that
  // no layer or palette carries over.
  for (const WorldCase& wc : worlds) {
    for (const LayerCase& lc : layers) {
      for (const Size& size : sizes) {
        const std::string name = std::string(wc.name) + " into " + lc.name + " " + std::to_string(size.width) + "x" +
                                 std::to_string(size.height);
        auto doc = ODDocumentData::create(nullptr);
        T_BildRecS* r = doc->bildPtr();
        r->BitsProPixel = wc.depth;
        setPalette(r->Palette, wc.palette, wc.depth);
        // The 1 x 1 context is there to give the layer a depth and colour model; the result must
        // still take its size from the world.
        if (lc.bitsPerPixel) {
          ContextPtr current(ODQCreateBitmapContextForColorModel(1, 1, lc.bitsPerPixel, lc.model, false));
          setCurrentImageContext(doc.get(), current.get());
        }
        ODGWorld* original = filledWorld(size.width, size.height, wc.madeAs, wc.depth);
        // Drawn before the commit, which replaces the current image context that the reference is
        // modelled on.
        ContextPtr expected(referenceCommit(doc.get(), original, wc.gray16));
        ASSERT_NE(expected.get(), nullptr) << name;

        r->BildODGWorldPtr = filledWorld(size.width, size.height, wc.madeAs, wc.depth);
        // Saved now because the commit clears the world pointer. It is later compared as an
        // address and never read through.
        const UInt8* pixels = r->BildODGWorldPtr->pixels;
        // The alpha is asked for whether it matters or not, so its presence below depends on the
        // depth alone and not on the bytes filled in.
        EXPECT_EQ(commitODGWorldToCurrentLayerWithMode(doc.get(), true, false, wc.gray16), 0);
        EXPECT_EQ(r->BildODGWorldPtr, nullptr) << name;
        CGContextRef image = getCurrentImageContext(doc.get());
        ASSERT_NE(image, nullptr) << name;
        ASSERT_EQ(CGBitmapContextGetWidth(image), CGBitmapContextGetWidth(expected.get())) << name;
        ASSERT_EQ(CGBitmapContextGetHeight(image), CGBitmapContextGetHeight(expected.get())) << name;
        // Size and row length have to agree before the memcmp, whose length is taken from the
        // committed image and applied to both buffers. That comparison takes in the row padding
        // and unused components too.
        ASSERT_EQ(CGBitmapContextGetBytesPerRow(image), CGBitmapContextGetBytesPerRow(expected.get())) << name;
        EXPECT_EQ(CGBitmapContextGetBitsPerComponent(image), CGBitmapContextGetBitsPerComponent(expected.get()))
            << name;
        EXPECT_EQ(CGBitmapContextGetBitmapInfo(image), CGBitmapContextGetBitmapInfo(expected.get())) << name;
        EXPECT_EQ(CGColorSpaceGetModel(CGBitmapContextGetColorSpace(image)),
                  CGColorSpaceGetModel(CGBitmapContextGetColorSpace(expected.get())))
            << name;
        EXPECT_EQ(std::memcmp(CGBitmapContextGetData(image), CGBitmapContextGetData(expected.get()),
                              CGBitmapContextGetBytesPerRow(image) * CGBitmapContextGetHeight(image)),
                  0)
            << name;

        // A world stored as the layer stores pixels (but for row padding, the byte
        // order of grey 16 and the unused component) gives its buffer, not a copy.
        const std::size_t layerBits = CGBitmapContextGetBitsPerPixel(image);
        const CGColorSpaceModel model = CGColorSpaceGetModel(CGBitmapContextGetColorSpace(image));
        const bool rgb = model == kCGColorSpaceModelRGB, gray = model == kCGColorSpaceModelMonochrome;
        const SInt64 readAs = wc.depth == 24 ? 32 : wc.depth;
        // A row made for a lower depth can be too short: 3 pixels at 16 bits need 6 bytes. Such a
        // world cannot give its buffer away even if its format fits.
        const bool rowsHoldPixels = original->rowBytes >= size.width * readAs / 8;
        const bool ownLayout = rowsHoldPixels && ((readAs == 32 && layerBits == 32 && rgb) ||
                                                  (readAs == 64 && layerBits == 64 && rgb) ||
                                                  (readAs == 16 && wc.gray16 && layerBits == 16 && gray) ||
                                                  (readAs == 8 && wc.palette == Palette::IdentityRamp && layerBits == 8 && gray));
        // Tested in both directions, so taking a buffer of the wrong layout fails just as copying
        // a fitting one does.
        EXPECT_EQ(CGBitmapContextGetData(image) == pixels, ownLayout) << name;

        // The alpha comes from the world's bytes as they were, before the hand-over.
        CGContextRef alpha = getCurrentAlphaContext(doc.get());
        // Depth 24 is read as 32 for colour but yields no alpha plane.
        ASSERT_EQ(alpha != nullptr, wc.depth == 32 || wc.depth == 64) << name;
        for (SInt64 y = 0; alpha && y < size.height; ++y) {
          const UInt8* s = original->pixels + y * original->rowBytes;
          const UInt8* a = rowOf(alpha, std::size_t(y));
          for (SInt64 x = 0; x < size.width; ++x) {
            // Alpha is byte 0 of a 32-bit pixel, and bytes 6 and 7, low byte first, of a 64-bit
            // one. The expected values come from the original, as the twin's buffer may have been
            // altered by now.
            if (wc.depth == 32) {
              ASSERT_EQ(a[x], 255 - s[4 * x]) << name;
            } else {
              ASSERT_EQ(a[2 * x] | a[2 * x + 1] << 8, 0xFFFF - (s[8 * x + 6] | s[8 * x + 7] << 8)) << name;
            }
          }
        }
        // Only the original is freed here; the twin went to the document with the commit.
        disposeODGWorld(&original);
      }
    }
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
  // The layer has four bytes per pixel with the first unused, so red of pixel 0 is byte 1 and red
  // of pixel 1 is byte 5.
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
  // The transparent entry starts as a duplicate of entry 0, so opaque white pixels could not be
  // told from transparent ones by colour.
  r->Palette[3] = r->Palette[0];
  r->TransparentAktiv = 1;
  r->TransparentIndex = 3;
  r->BildODGWorldPtr = worldOfRow(1, 2, {0});
  commitODGWorldToCurrentLayer(doc.get(), false, false);
  // Read after the commit, which rewrites the entry. Divisibility by 257 means that both bytes of
  // a component are equal, and the range 1 to 254 keeps it off pure black and white.
  const RGBColor t = r->Palette[3];
  for (UInt16 v : {t.red, t.green, t.blue}) {
    EXPECT_EQ(v % 257, 0);
    EXPECT_GE(v / 257, 1);
    EXPECT_LE(v / 257, 254);
  }
  EXPECT_EQ(r->TransparentRGB, t);
  // The opaque twin keeps its white; only the transparent entry gives way.
  EXPECT_EQ(r->Palette[0], (RGBColor{0xFFFF, 0xFFFF, 0xFFFF}));
  // An index from a file that lies outside the palette changes nothing.
  SInt32 outside = 300;
  // At 8 bits the valid indices are 0 to 255.
  EXPECT_FALSE(ensureUniqueTransparentColor(r->Palette, &outside, 8));
}

TEST(LayerAccessors, SplitWorldIntoLayerContexts) {
  // Unlike the commit, the split does not invert: 0x40 stays 0x40 instead of becoming 0xBF. The
  // world remains with the caller, who must also release both contexts.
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
  // Both variables still hold the released pointers from the first split, so the null checks prove
  // that the call resets them for a depth it does not split.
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
  // The alphas 255 and 0 come back as 0 and 255, since this path stores the plane inverted as
  // well.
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
  // Pointer equality shows that the very same context is stored and not a copy of it.
  EXPECT_EQ(getCurrentImageContext(doc.get()), opaque.get()) << "a context without alpha is taken as it is";
}

TEST(LayerAccessors, IndexedWorldToARGBWithTransparentIndex) {
  RGBColor palette[256] = {};
  palette[5] = RGBColor{0xFFFF, 0x8080, 0};
  palette[7] = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  ODGWorld* world = worldOfRow(2, 8, {5, 7});
  ContextPtr argb(ODQCreateARGBBitmapContext(2, 1));
  // The last argument names entry 7 as transparent. That entry is white, so a drawn pixel would
  // show 255 in byte 5 where 0 is expected.
  renderIndexedODGWorldToARGB(world, palette, argb.get(), 7);
  const UInt8* p = rowOf(argb.get(), 0);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 0xFF);
  EXPECT_EQ(p[2], 0x80);
  EXPECT_EQ(p[4], 0) << "the transparent index";
  EXPECT_EQ(p[5], 0) << "a transparent pixel carries no premultiplied colour";
  disposeODGWorld(&world);
}

/// The document colour space read from a profile file of each kind: what is asked of
/// the allocator follows the file's length, never the limit, and a file over the limit
/// is refused before anything is read.
TEST(LayerAccessors, DocumentColourSpaceReadsTheProfileAtItsOwnLength) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time out of each other's folder.
  const fs::path folder = fs::path(testing::TempDir()) / ("profiles-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  fs::copy_file(OD_SOURCE_DIR "/Resources/Profiles/adobeRGB.icc", folder / "small.icc",
                fs::copy_options::overwrite_existing);
  std::ofstream(folder / "empty.icc").close();
  std::ofstream(folder / "huge.icc").close();
  // One byte more than 64 MiB, that is 67108865 bytes.
  fs::resize_file(folder / "huge.icc", (std::uintmax_t(64) << 20) + 1);  // sparse: nothing written
  struct Case {
    const char* file;
    bool made;
  };
  const Case cases[] = {{"small.icc", true}, {"empty.icc", false}, {"huge.icc", false}, {"missing.icc", false}};
  for (const Case& c : cases) {
    auto doc = ODDocumentData::create(nullptr);
    doc->bildPtr()->BitsProPixel = 32;
    doc->bildPtr()->ProfileValid = 1;
    doc->setProfileURL((folder / c.file).string());
    // Reset first and watched only around the one call, so that building the document and its path
    // does not count.
    gLargestAllocation = 0;
    gWatchAllocations = true;
    CGPtr<CGColorSpace> space(createDocumentColorSpace(doc.get(), true));
    gWatchAllocations = false;
    EXPECT_EQ(space.get() != nullptr, c.made) << c.file;
    // The bound of 1 MiB lies far below 64 MiB, so a buffer sized by the limit instead of the file
    // would fail even for the small profile.
    EXPECT_LT(gLargestAllocation.load(), std::size_t(1) << 20) << c.file;
    if (space) {
      EXPECT_EQ(CGColorSpaceGetModel(space.get()), kCGColorSpaceModelRGB);
    }
  }
  // The loop uses only EXPECT checks, so a failed one does not keep the test from reaching this
  // removal.
  fs::remove_all(folder);
}

}  // namespace
}  // namespace od
