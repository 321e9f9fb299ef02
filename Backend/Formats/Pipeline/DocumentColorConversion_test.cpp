/*
 * Exercises the conversions between CMYK, Lab and RGB on tiny documents made in memory, with no
 * image file read. A test writes known samples into a context, makes it the document's current
 * image, runs a conversion and then reads bytes, profile paths and flags back from the same
 * document. Colours that pass through a profile are checked within tolerances, while plates that
 * are kept or moved must match byte for byte. The context and the installed profile locations are
 * shared state that tests alter, so the fixture renews the first and resets the second.
 */
#include "Backend/Formats/Pipeline/DocumentColorConversion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/CoreContextSupport.h"
#include "Backend/Formats/Pipeline/PostLoadFinishing.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/ColorSync/ColorSync.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;

// Points at the first byte of the top row. Later rows start at multiples of the context's bytes
// per row, which may exceed the width times the pixel size.
std::uint8_t* rowOf(CGContextRef c) { return static_cast<std::uint8_t*>(CGBitmapContextGetData(c)); }

class DocumentColorConversionTest : public ::testing::Test {
 protected:
  // The profiles that tests name by file, such as sRGB.icc, are looked up in this folder, so it
  // must be set before a test body asks for a path.
  void SetUp() override { ColorSyncSetResourceFolder(std::string(OD_SOURCE_DIR) + "/Resources/Profiles"); }
  // A test that chose a working profile leaves the program's locations behind it.
  void TearDown() override { startCore(); }

  // GoogleTest makes a new fixture object for each test, so a conversion priority set in one test
  // does not reach the next.
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();

  /// One row of samples in a 32-bit (or 64-bit) context, as the readers leave them.
  std::shared_ptr<ODDocumentData> documentOfSamples(const std::vector<std::uint8_t>& samples, bool wide) {
    // Four samples make one pixel: 12 samples give a width of 3. The count must be a multiple of
    // four, because the loop below writes every sample and a remainder would have no pixel to go
    // to.
    const std::size_t width = samples.size() / 4;
    ContextPtr image(wide ? ODQCreateRGB16BitmapContext(width, 1, false) : ODQCreateXRGBBitmapContext(width, 1));
    std::uint8_t* row = rowOf(image.get());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      if (wide) {
        row[2 * i] = samples[i];  // little-endian words: v * 257
        row[2 * i + 1] = samples[i];
      } else {
        row[i] = samples[i];
      }
    }
    auto doc = ODDocumentData::create(context.get());
    T_BildRecS* r = doc->bildPtr();
    r->Breite = SInt64(width);
    r->Hoehe = 1;
    r->BitsProPixel = wide ? 64 : 32;
    r->Xdpi = r->Ydpi = 72;
    doc->setFileURL("/pictures/print.jpg");
    setCurrentImageContext(doc.get(), image.get());
    return doc;
  }
};

/// R, G, B of pixel x (8-bit values; for 64-bit contexts the high bytes).
void rgbAt(CGContextRef c, std::size_t x, int out[3]) {
  // The 32-bit layout has an unused byte before R, the 64-bit one has R in its first word. Green
  // of pixel 2 is thus byte 2 * 4 + 1 + 1 = 10 in the first, and byte 2 * 8 + 2 + 1 = 19, the high
  // half of its word, in the second.
  const std::uint8_t* row = rowOf(c);
  for (int i = 0; i < 3; ++i)
    out[i] = CGBitmapContextGetBitsPerPixel(c) == 64 ? row[x * 8 + 2 * std::size_t(i) + 1] : row[x * 4 + 1 + std::size_t(i)];
}

TEST_F(DocumentColorConversionTest, CMYKSamplesAreMatchedThroughTheCMYKProfile) {
  const std::string cmykProfile = ColorSyncGenericCMYKProfilePath();
  OD_REQUIRE_INSTALLED(!cmykProfile.empty(), "a CMYK profile (libgs-common)");
  context->paramPtr()->conversionPriority = 1;  // perceptual
  // Paper white, full black ink, full cyan ink.
  const std::vector<std::uint8_t> samples = {0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0};
  for (bool wide : {false, true}) {
    auto doc = documentOfSamples(samples, wide);
    T_BildRecS* r = doc->bildPtr();
    // The samples sit in an ordinary RGB context, so nothing in the pixels tells that they are
    // inks; the record has to say so.
    r->QuellDatenSindCMYK = 1;
    ASSERT_TRUE(finishLoadedDocument(context.get(), doc.get(), 0, true, 1, false));

    CGContextRef rgb = getCurrentImageContext(doc.get());
    ASSERT_FALSE(ODQIsBitmapContextGray(rgb));
    EXPECT_EQ(CGBitmapContextGetBitsPerPixel(rgb), wide ? 64u : 32u);
    // Tolerances: the profile's paper white is within 10 levels of white; its black ink
    // is dark but not the 0 of the plain formula (1 - C)(1 - K); cyan ink absorbs red.
    int white[3], black[3], cyan[3];
    rgbAt(rgb, 0, white);
    rgbAt(rgb, 1, black);
    rgbAt(rgb, 2, cyan);
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(white[i], 245) << wide;
      EXPECT_LE(black[i], 80) << wide;
      // Fails only when both values are 0, which is what the plain formula gives: black ink (1 -
      // 0)(1 - 1) and the red of cyan (1 - 1)(1 - 0). A sum above 0 therefore shows that a profile
      // did the matching.
      EXPECT_GT(black[i] + cyan[0], 0) << wide;
    }
    EXPECT_LE(cyan[0], 100);
    EXPECT_GE(cyan[2], 180);
    EXPECT_GT(cyan[1], cyan[0] + 60);

    EXPECT_EQ(r->FarbModus, 5);
    EXPECT_EQ(r->CMYKtoRGBWandlung, 1);
    EXPECT_EQ(doc->cmykProfileURL(), cmykProfile);
    EXPECT_EQ(doc->profileURL(), ColorSyncResourceProfilePath("sRGB.icc"));
    CGContextRef kept = getCMYKContext(doc.get());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(CGBitmapContextGetBitsPerComponent(kept), wide ? 16u : 8u);
    // Black is the fourth sample of a pixel: byte 4 + 3 = 7 at 8 bits, and word 7, which starts at
    // byte 14, at 16 bits.
    EXPECT_EQ(rowOf(kept)[wide ? 14 : 7], 255);  // the black ink of pixel 1 kept as read
  }
}

TEST_F(DocumentColorConversionTest, TheIntentIsTheConversionPriorityMappedToAQuartzIntent) {
  struct Case {
    std::int64_t priority;
    SInt32 intent;
  };
  for (const Case& c : {Case{1, kCGRenderingIntentPerceptual}, Case{2, kCGRenderingIntentPerceptual},
                        Case{3, kCGRenderingIntentSaturation}, Case{4, kCGRenderingIntentRelativeColorimetric},
                        Case{5, kCGRenderingIntentAbsoluteColorimetric}, Case{0, kCGRenderingIntentPerceptual},
                        Case{6, kCGRenderingIntentPerceptual}}) {
    // One context serves all the cases, so this also shows that the intent is read afresh on each
    // call. Priorities 0 and 6 lie outside the mapped range and fall back to perceptual.
    context->paramPtr()->conversionPriority = c.priority;
    EXPECT_EQ(preferredRenderingIntent(context.get()), c.intent) << c.priority;
  }
  EXPECT_EQ(preferredRenderingIntent(nullptr), kCGRenderingIntentPerceptual);
}

TEST_F(DocumentColorConversionTest, AnRGBProfileEmbeddedWithCMYKSamplesGivesWayToTheCMYKDefault) {
  const std::string cmykProfile = ColorSyncGenericCMYKProfilePath();
  OD_REQUIRE_INSTALLED(!cmykProfile.empty(), "a CMYK profile (libgs-common)");
  const std::string working = ColorSyncResourceProfilePath("adobeRGB.icc");
  ProfileLocations locations;
  // The path is captured by value because the installed function can be called from anywhere until
  // TearDown replaces the locations.
  locations.RGBProfileURL = [working] { return working; };
  installProfileLocations(locations);
  auto doc = documentOfSamples({0, 0, 0, 0}, false);
  setDocumentProfileURL(doc.get(), ColorSyncResourceProfilePath("sRGB.icc"));
  // With profilesSet false the embedded sRGB path first becomes the CMYK profile. Its colour space
  // is not CMYK, so the choice moves on to the default, which is stored in the document in its
  // place.
  ASSERT_TRUE(convertDocumentCMYKToRGB(context.get(), doc.get(), false, false));
  EXPECT_EQ(doc->cmykProfileURL(), cmykProfile);
  EXPECT_EQ(doc->profileURL(), working);
  EXPECT_EQ(getCMYKContext(doc.get()), nullptr);
}

TEST_F(DocumentColorConversionTest, LabSamplesAreNeverLeftUnderAnRGBProfile) {
  // L 100 and L 50 with a = b = 0 (8-bit Lab: L scaled to 255, a and b offset by 128).
  const std::vector<std::uint8_t> samples = {0, 255, 128, 128, 0, 128, 128, 128};
  struct Case {
    const char* name;
    std::string embedded;  // empty: none
  };
  // All three cases must end at the same Lab source: an empty path, a profile that cannot be
  // opened and one of the wrong colour space each yield no usable embedded profile.
  const Case cases[] = {
      {"no profile", ""},
      {"unreadable profile", "/nonexistent/lab.icc"},
      {"RGB profile", ColorSyncResourceProfilePath("sRGB.icc")},
  };
  for (const Case& c : cases) {
    auto doc = documentOfSamples(samples, false);
    setDocumentProfileURL(doc.get(), c.embedded);
    EXPECT_TRUE(convertDocumentLabToRGB(context.get(), doc.get())) << c.name;
    int white[3], gray[3];
    CGContextRef rgb = getCurrentImageContext(doc.get());
    rgbAt(rgb, 0, white);
    rgbAt(rgb, 1, gray);
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(white[i], 250) << c.name;
      EXPECT_NEAR(gray[i], 119, 8) << c.name;  // mid grey, within 8 levels of sRGB's 119
      // With a = b = 0 the result has to be neutral, so the channels may differ from each other
      // far less than from the expected level.
      EXPECT_NEAR(gray[i], gray[0], 2) << c.name;
    }
    EXPECT_EQ(doc->bildPtr()->ProfileValid, 1) << c.name;
    EXPECT_EQ(doc->profileURL(), ODQGetUncalibratedProfileURL()) << c.name;
  }
}

TEST_F(DocumentColorConversionTest, TheCMYKContextIsBuiltOnceForAnUnchangedDocument) {
  auto doc = documentOfSamples({0, 255, 255, 255}, false);
  buildDocumentCMYKContext(context.get(), doc.get());
  CGContextRef first = getCMYKContext(doc.get());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CGBitmapContextGetBitsPerPixel(first), 32u);
  EXPECT_LE(rowOf(first)[3], 5);  // white needs no black ink
  buildDocumentCMYKContext(context.get(), doc.get());
  EXPECT_EQ(getCMYKContext(doc.get()), first);
  doc->bildPtr()->Geaendert = 1;
  buildDocumentCMYKContext(context.get(), doc.get());
  // Comparing addresses is enough here: the new context is created while the document still holds
  // the old one, so the two cannot share an address.
  EXPECT_NE(getCMYKContext(doc.get()), first);
}

// The plates moved with a margin change hold the source's own samples where the old
// canvas lies in the new one, and the writers take them while nothing else changes;
// the next change of the document ends that, and the plates are rendered again.
TEST_F(DocumentColorConversionTest, PlatesMovedWithTheMarginsServeTheWritersUntilTheNextChange) {
  struct Case {
    const char* name;
    // The old canvas is 4 by 3. The cut leaves old columns 1 and 2 of row 2. The other case adds
    // two columns left and one row on top, and its 7 by 5 size leaves one more column right and
    // one more row below.
    std::int64_t left, top, width, height;
  } cases[] = {{"cut", -1, -2, 2, 1}, {"added margins", 2, 1, 7, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr std::size_t kWidth = 4, kHeight = 3;
    ContextPtr samples(ODQCreateXRGBBitmapContext(kWidth, kHeight));
    // Rows are 16 bytes of samples, so 16 * y + i runs from 0 to 47 without a repeat, and a pixel
    // copied from the wrong place cannot match by chance.
    for (std::size_t y = 0; y < kHeight; ++y)
      for (std::size_t i = 0; i < 4 * kWidth; ++i)
        rowOf(samples.get())[y * CGBitmapContextGetBytesPerRow(samples.get()) + i] = std::uint8_t(16 * y + i);
    auto doc = ODDocumentData::create(context.get());
    T_BildRecS* r = doc->bildPtr();
    r->Breite = kWidth;
    r->Hoehe = kHeight;
    r->BitsProPixel = 32;
    setCurrentImageContext(doc.get(), samples.get());
    ASSERT_TRUE(convertDocumentCMYKToRGB(context.get(), doc.get(), false, true));
    // A hold of its own is needed, since adding margins clears the document's CMYK context before
    // the old plates are copied.
    const ContextPtr plates = ContextPtr::retained(getCMYKContext(doc.get()));
    ASSERT_TRUE(plates);
    // The margin change: a new canvas, the document changed.
    ContextPtr canvas(ODQCreateXRGBBitmapContext(std::size_t(c.width), std::size_t(c.height)));
    // The new canvas must be in place before the move, which takes the target width and height
    // from the current image.
    setCurrentImageContext(doc.get(), canvas.get());
    r->Geaendert = 1;
    ASSERT_TRUE(moveCMYKPlatesWithMargins(context.get(), doc.get(), plates.get(), c.left, c.top));
    CGContextRef moved = getCMYKContext(doc.get());
    ASSERT_EQ(CGBitmapContextGetWidth(moved), std::size_t(c.width));
    ASSERT_EQ(CGBitmapContextGetHeight(moved), std::size_t(c.height));
    const std::size_t fromRow = CGBitmapContextGetBytesPerRow(plates.get()), toRow = CGBitmapContextGetBytesPerRow(moved);
    for (std::int64_t y = 0; y < c.height; ++y)
      for (std::int64_t x = 0; x < c.width; ++x) {
        // The inverse of the move: in the cut, new (0, 0) is old (1, 2); with added margins, new
        // (2, 1) is old (0, 0).
        const std::int64_t ox = x - c.left, oy = y - c.top;
        // Margin pixels have no old sample to compare with; they hold the rendering of the new
        // canvas.
        if (ox < 0 || oy < 0 || ox >= std::int64_t(kWidth) || oy >= std::int64_t(kHeight)) continue;
        EXPECT_EQ(std::memcmp(rowOf(moved) + std::size_t(y) * toRow + std::size_t(x) * 4,
                              rowOf(plates.get()) + std::size_t(oy) * fromRow + std::size_t(ox) * 4, 4),
                  0)
            << x << ", " << y;
      }
    EXPECT_TRUE(cmykPlatesAreCurrent(doc.get()));
    buildDocumentCMYKContext(context.get(), doc.get());
    EXPECT_EQ(getCMYKContext(doc.get()), moved);
    // Geaendert is already 1 here, so the plates counted as current only through their own flag,
    // and it is the loss of that flag that makes the next build render again.
    markDocumentChanged(doc.get());
    EXPECT_FALSE(cmykPlatesAreCurrent(doc.get()));
    buildDocumentCMYKContext(context.get(), doc.get());
    EXPECT_NE(getCMYKContext(doc.get()), moved);
  }
}

}  // namespace
}  // namespace od
