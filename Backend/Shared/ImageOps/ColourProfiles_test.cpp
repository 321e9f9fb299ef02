/*
 * Checks colour matching against an independent reference and then pins down refusals, profile
 * queries and document conversion. Six fixed colours are written into a one-row context, matched
 * between profile files, and read back on a common 8-bit scale, so results from 8- and 16-bit
 * components can be compared with the numbers the transicc tool prints. The document tests start
 * from the same pixels: they convert a small document and look at its record, its profile paths
 * and its raw bytes. Tests that rely on command line tools or on an installed CMYK profile state
 * that requirement first.
 */
#include "Backend/Shared/ImageOps/ColourProfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODQContexts.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;

const std::string kSRGB = OD_SOURCE_DIR "/Resources/Profiles/sRGB.icc";
const std::string kAdobe = OD_SOURCE_DIR "/Resources/Profiles/adobeRGB.icc";
const std::string kGray = OD_SOURCE_DIR "/Resources/Profiles/GenericGray.icc";

// Colours spread over the cube, edges included.
const int kColours[][3] = {{0, 0, 0}, {255, 255, 255}, {10, 128, 250}, {200, 30, 90}, {64, 64, 64}, {255, 0, 0}};
// Must equal the number of rows in kColours: it is the context width and the bound of the loops
// that index the table, while transiccAnswers walks the table itself.
constexpr int kCount = 6;

/// transicc's answers (relative colorimetric) for kColours, rounded.
std::vector<std::vector<int>> transiccAnswers(const std::string& from, const std::string& to) {
  // The colours go through a text file, one "r g b" line each, and the tool's output is read back
  // in the same order, so answer i belongs to kColours[i]. If the tool fails, the result is short
  // or empty, and callers therefore check the size before they index it.
  test::ScratchFolder folder;
  std::ostringstream in;
  for (const auto& c : kColours) in << c[0] << " " << c[1] << " " << c[2] << "\n";
  const std::string text = in.str();
  test::writeFileBytes(folder.file("in.txt"), std::vector<std::uint8_t>(text.begin(), text.end()));
  const std::string out = test::captureCommand("transicc -t 1 -n -i " + from + " -o " + to + " < " +
                                               folder.file("in.txt") + " 2>/dev/null");
  std::vector<std::vector<int>> answers;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream values(line);
    // Values outside the 8-bit range are clamped before rounding, because a context cannot hold
    // them: -3.2 becomes 0, 261.7 becomes 255 and 127.6 becomes 128.
    std::vector<int> v;
    for (double d; values >> d;) v.push_back(int(std::lround(std::clamp(d, 0.0, 255.0))));  // unbounded mode
    // A line counts as an answer when it consists of digits, spaces, dots and minus signs. Any
    // prompt or message the tool prints is dropped, even one that starts with a number.
    if (!v.empty() && line.find_first_not_of("0123456789. -") == std::string::npos) answers.push_back(v);
  }
  return answers;
}

// The two depths differ in layout as well as size. At 32 bits the filler byte comes first, so
// component k of pixel i is byte i * 4 + 1 + k; at 64 bits the filler comes last, so it is 16-bit
// word i * 4 + k. sample() has to mirror this.
ContextPtr colourContext(bool deep) {
  ContextPtr c(ODQCreateBitmapContextForColorModel(kCount, 1, deep ? 64 : 32, kODQModelRGB, false));
  auto* p = static_cast<UInt8*>(CGBitmapContextGetData(c.get()));
  for (int i = 0; i < kCount; ++i)
    for (int k = 0; k < 3; ++k) {
      // Multiplying by 257 maps the 8-bit range exactly onto 16 bits: 255 becomes 65535 and 128
      // becomes 32896. sample() divides by the same factor.
      if (deep)
        reinterpret_cast<UInt16*>(p)[i * 4 + k] = UInt16(kColours[i][k] * 257);
      else
        p[i * 4 + 1 + k] = UInt8(kColours[i][k]);
    }
  return c;
}

/// Component k of pixel i on the 8-bit scale.
double sample(CGContextRef c, int i, int k) {
  // The bits per pixel select the layout: 64 and 32 are the colour contexts of colourContext, 16
  // and 8 are grey ones with a single component, where k is ignored. A 16-bit value keeps its
  // fraction, so 32900 reads as about 128.02.
  const auto* p = static_cast<const UInt8*>(CGBitmapContextGetData(c));
  if (CGBitmapContextGetBitsPerPixel(c) == 64) return reinterpret_cast<const UInt16*>(p)[i * 4 + k] / 257.0;
  if (CGBitmapContextGetBitsPerPixel(c) == 32) return p[i * 4 + 1 + k];
  if (CGBitmapContextGetBitsPerPixel(c) == 16) return reinterpret_cast<const UInt16*>(p)[i] / 257.0;
  return p[i];
}

TEST(ColourProfiles, MatchesTransiccWithinOne) {
  OD_REQUIRE_INSTALLED(test::haveTool("transicc"), "liblcms2-utils");
  const struct {
    std::string from, to;
  } pairs[] = {{kSRGB, kAdobe}, {kAdobe, kSRGB}};
  for (const auto& pair : pairs) {
    const auto want = transiccAnswers(pair.from, pair.to);
    // The loops below index want[i][k] directly, so a short answer list has to stop the test here.
    ASSERT_EQ(want.size(), std::size_t(kCount));
    for (bool deep : {false, true}) {
      ContextPtr c = colourContext(deep);
      // The same pixels go through the second conversion function. With the relative intent both
      // paths have to give identical values, not merely close ones.
      ContextPtr other = colourContext(deep);
      ASSERT_TRUE(transformContextBetweenProfiles(c.get(), pair.from, pair.to, kCGRenderingIntentRelativeColorimetric));
      ASSERT_TRUE(convertContextBetweenProfiles(other.get(), pair.from, pair.to, kCGRenderingIntentRelativeColorimetric));
      for (int i = 0; i < kCount; ++i)
        for (int k = 0; k < 3; ++k) {
          EXPECT_NEAR(sample(c.get(), i, k), want[i][k], 1.0) << pair.to << " deep " << deep << " pixel " << i;
          EXPECT_EQ(sample(other.get(), i, k), sample(c.get(), i, k));
        }
    }
  }
  // To grey: into an 8-bit grey context from 32 bits and a 16-bit one from 64 bits.
  const auto want = transiccAnswers(kSRGB, kGray);
  ASSERT_EQ(want.size(), std::size_t(kCount));
  for (bool deep : {false, true}) {
    ContextPtr c = colourContext(deep);
    // The grey context has half the colour context's depth per pixel step: 8 bits for a 32-bit
    // source and 16 bits for a 64-bit one, so the component size is the same on both sides.
    ContextPtr gray(ODQCreateGrayBitmapContext(kCount, 1, deep ? 16 : 8));
    ASSERT_TRUE(transformContextToGray(c.get(), gray.get(), kSRGB, kGray, kCGRenderingIntentRelativeColorimetric));
    for (int i = 0; i < kCount; ++i) EXPECT_NEAR(sample(gray.get(), i, 0), want[i][0], 1.0) << i;
  }
}

TEST(ColourProfiles, ContextMatchingRefusalsLeavePixelsAlone) {
  ContextPtr gray(ODQCreateGrayBitmapContext(3, 2, 8));
  // Bytes per row times the two rows covers any row padding too, so byte 5 holds 77 whatever the
  // row length is.
  std::memset(CGBitmapContextGetData(gray.get()), 77, CGBitmapContextGetBytesPerRow(gray.get()) * 2);
  EXPECT_TRUE(convertContextFromProfile(gray.get(), kAdobe, kCGRenderingIntentPerceptual));
  EXPECT_EQ(static_cast<UInt8*>(CGBitmapContextGetData(gray.get()))[5], 77);

  test::ScratchFolder folder;
  // 200 bytes of 'x' exist as a file but are no ICC profile, which tests the parse failure rather
  // than a missing path.
  test::writeFileBytes(folder.file("fake.icc"), std::vector<std::uint8_t>(200, 'x'));
  // The second context holds identical pixels and serves as the reference after the refused calls.
  // It is also offered as a grey target below; being a colour context it must be refused, and a
  // write into either one would show in the comparison.
  ContextPtr colour = colourContext(false), untouched = colourContext(false);
  const std::size_t bytes = CGBitmapContextGetBytesPerRow(colour.get());
  EXPECT_FALSE(convertContextFromProfile(colour.get(), folder.file("fake.icc"), kCGRenderingIntentPerceptual));
  // A grey source profile does not fit colour pixels; a grey target needs a grey context.
  EXPECT_FALSE(convertContextBetweenProfiles(colour.get(), kGray, kSRGB, kCGRenderingIntentPerceptual));
  EXPECT_FALSE(transformContextToGray(colour.get(), untouched.get(), kSRGB, kGray, 0));
  EXPECT_EQ(std::memcmp(CGBitmapContextGetData(colour.get()), CGBitmapContextGetData(untouched.get()), bytes), 0);
  // From its own profile the picture stays (within rounding).
  EXPECT_TRUE(convertContextFromProfile(colour.get(), kSRGB, kCGRenderingIntentRelativeColorimetric));
  for (int i = 0; i < kCount; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(sample(colour.get(), i, k), kColours[i][k], 1.0);
  // A colour space from a profile and an image tagged with it.
  CGPtr<CGColorSpace> space(createColorSpaceFromProfileURL(kAdobe));
  ASSERT_TRUE(space);
  EXPECT_EQ(CGColorSpaceGetModel(space.get()), kCGColorSpaceModelRGB);
  EXPECT_FALSE(CGPtr<CGColorSpace>(createColorSpaceFromProfileURL(folder.file("missing.icc"))));
  CGPtr<CGImage> image(CGBitmapContextCreateImage(colour.get()));
  CGPtr<CGImage> tagged(createImageCopyWithProfileURL(image.get(), kAdobe));
  ASSERT_TRUE(tagged);
  EXPECT_FALSE(CGColorSpaceCopyICCData(CGImageGetColorSpace(tagged.get())).empty());
  // The image has RGB pixels, so a grey profile cannot describe them and no tagged copy is made.
  EXPECT_FALSE(CGPtr<CGImage>(createImageCopyWithProfileURL(image.get(), kGray)));
}

TEST(ColourProfiles, TransformIntents) {
  const struct {
    SInt32 quartz;
    ColorSyncRenderingIntent want;
  } cases[] = {{0, kColorSyncRenderingIntentPerceptual}, {1, kColorSyncRenderingIntentAbsolute},
               {2, kColorSyncRenderingIntentRelative},   {3, kColorSyncRenderingIntentPerceptual},
               {4, kColorSyncRenderingIntentSaturation}, {5, kColorSyncRenderingIntentUseProfileHeader},
               {7, kColorSyncRenderingIntentUseProfileHeader}};
  for (const auto& c : cases) EXPECT_EQ(colorSyncTransformIntent(c.quartz), c.want) << c.quartz;
  ContextPtr c = colourContext(false);
  // An intent beyond the Quartz range still has to produce a working transform, not just the right
  // constant.
  EXPECT_TRUE(transformContextBetweenProfiles(c.get(), kSRGB, kAdobe, 7));
}

TEST(ColourProfiles, SpaceKindsAndDescriptions) {
  OD_REQUIRE_INSTALLED(test::haveTool("linkicc"), "liblcms2-utils");
  test::ScratchFolder folder;
  // The Lab data stands for a readable profile that is neither RGB, CMYK nor grey; the missing
  // file beside it must give the same kind, 3.
  const std::vector<std::uint8_t> lab =
      ColorSyncProfileCopyData(ColorSyncProfileCreateWithName(kColorSyncGenericLabProfile));
  test::writeFileBytes(folder.file("lab.icc"), lab);
  const struct {
    std::string url;
    int kind;
  } kinds[] = {{kSRGB, 0}, {kAdobe, 0}, {kGray, 2}, {folder.file("lab.icc"), 3}, {folder.file("none.icc"), 3}};
  for (const auto& k : kinds) EXPECT_EQ(getProfileSpaceKind(k.url), k.kind) << k.url;
  if (const std::string cmyk = ColorSyncGenericCMYKProfilePath(); !cmyk.empty()) {
    EXPECT_EQ(getProfileSpaceKind(cmyk), 1);
  }

  char buffer[kProfileDescriptionBufferSize];
  // The lengths straddle the buffer limit: 127 characters and the terminator fill the 128 bytes
  // exactly, while 128 characters no longer fit and must give an empty string instead of a
  // truncated one.
  for (std::size_t length : {std::size_t(5), std::size_t(127), std::size_t(128)}) {
    const std::string text(length, 'd');
    const std::string path = folder.file("link" + std::to_string(length) + ".icc");
    // The quotes keep the shell from expanding the asterisks in the built-in profile names.
    ASSERT_TRUE(test::runCommand("linkicc -o " + path + " -d" + text + " '*sRGB' '*sRGB'"));
    // Filling the buffer with 'x' first means an empty result has to be written by the call; it
    // cannot come from leftover zeros.
    std::memset(buffer, 'x', sizeof buffer);
    getProfileDescription(path, buffer);
    EXPECT_EQ(std::string(buffer), length < 128 ? text : std::string()) << length;
  }
  std::memset(buffer, 'x', sizeof buffer);
  getProfileDescription(folder.file("none.icc"), buffer);
  EXPECT_EQ(buffer[0], 0);
}

class ConvertDocumentTest : public testsupport::CoreFixture {
 protected:
  testsupport::Doc colourDocument(bool deep, bool withProfile) {
    testsupport::Doc d = newDocument(colourContext(deep));
    d.rec()->FarbModus = 4;
    if (withProfile) {
      d.rec()->ProfileValid = 1;
      setDocumentProfileURL(d.get(), kSRGB);
    }
    // Intent 2 is relative colorimetric. The conversion takes it from this preference, and the
    // expected pixels below are computed with the same number.
    defaults->setInteger(2, "renderingIntent");
    return d;
  }
  static std::vector<UInt8> pixels(ODDocumentData* d) {
    CGContextRef c = getCurrentImageContext(d);
    const auto* p = static_cast<const UInt8*>(CGBitmapContextGetData(c));
    // Copies whole rows including padding, so comparing two results compares the complete buffers.
    return {p, p + CGBitmapContextGetBytesPerRow(c) * CGBitmapContextGetHeight(c)};
  }
};

TEST_F(ConvertDocumentTest, ByColourModeAndProfileKind) {
  // Without a profile an RGB profile is only assigned.
  auto bare = colourDocument(false, false);
  // These bytes also serve as the unconverted reference for the tagged document below, since both
  // documents start from colourContext(false).
  const auto before = pixels(bare.get());
  convertDocumentToProfile(context, bare.get(), kAdobe);
  EXPECT_EQ(pixels(bare.get()), before);
  EXPECT_EQ(bare.rec()->ProfileValid, 1);
  EXPECT_EQ(bare.get()->profileURL(), kAdobe);
  // With one every pixel is re-matched.
  auto tagged = colourDocument(false, true);
  convertDocumentToProfile(context, tagged.get(), kAdobe);
  EXPECT_EQ(tagged.get()->profileURL(), kAdobe);
  EXPECT_NE(pixels(tagged.get()), before);
  ContextPtr expected = colourContext(false);
  ASSERT_TRUE(transformContextBetweenProfiles(expected.get(), kSRGB, kAdobe, 2));
  EXPECT_EQ(std::memcmp(CGBitmapContextGetData(expected.get()), pixels(tagged.get()).data(), before.size()), 0);
  // A grey profile makes a grey document of the matching depth.
  for (bool deep : {false, true}) {
    auto d = colourDocument(deep, true);
    convertDocumentToProfile(context, d.get(), kGray);
    EXPECT_EQ(d.rec()->FarbModus, 3);
    EXPECT_EQ(d.rec()->BitsProPixel, deep ? 16 : 8);
    EXPECT_EQ(CGBitmapContextGetBitsPerPixel(getCurrentImageContext(d.get())), deep ? 16u : 8u);
    EXPECT_EQ(d.get()->profileURL(), kGray);
  }
  // A shallow document is left alone.
  auto shallow = newDocument(ContextPtr(ODQCreateGrayBitmapContext(2, 2, 8)));
  shallow.rec()->FarbModus = 3;
  convertDocumentToProfile(context, shallow.get(), kAdobe);
  EXPECT_EQ(shallow.rec()->ProfileValid, 0);
  EXPECT_TRUE(shallow.get()->profileURL().empty());
}

TEST_F(ConvertDocumentTest, CMYKProfilesSwitchTheModeWithoutTouchingPixels) {
  const std::string cmyk = ColorSyncGenericCMYKProfilePath();
  OD_REQUIRE_INSTALLED(!cmyk.empty(), "a CMYK profile (libgs-common)");
  auto d = colourDocument(false, true);
  const auto before = pixels(d.get());
  convertDocumentToProfile(context, d.get(), cmyk);
  EXPECT_EQ(d.rec()->FarbModus, 5);
  EXPECT_EQ(d.rec()->CMYKProfileValid, 1);
  EXPECT_EQ(d.get()->cmykProfileURL(), cmyk);
  // In CMYK mode a further CMYK profile replaces the first; the RGB pixels stay.
  convertDocumentToProfile(context, d.get(), kSRGB);
  // The document's mode decides here, not the kind of the profile: an RGB file handed over in CMYK
  // mode is still stored as the CMYK profile.
  EXPECT_EQ(d.get()->cmykProfileURL(), kSRGB);
  EXPECT_EQ(pixels(d.get()), before);
  EXPECT_EQ(d.get()->profileURL(), kSRGB);
}

}  // namespace
}  // namespace od
