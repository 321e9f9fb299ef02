#include "Backend/Shared/ImageOps/OutputContexts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Backend/Shared/ImageOps/ColourProfiles.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/ODQContexts.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;

const std::string kAdobeProfile = OD_SOURCE_DIR "/Resources/Profiles/adobeRGB.icc";

class OutputContextsTest : public testsupport::CoreFixture {
 protected:
  void setMatching(bool on) {
    ODUserDefaultsBridge::sharedUserDefaults()->setValueForKey(PropertyValue(long(on ? 1 : 0)),
                                                              "useColorSyncMatching");
  }
  // Two pixels of (10, 128, 250) and (200, 30, 90) in an ARGB context.
  static ContextPtr twoColours() {
    ContextPtr c(ODQCreateARGBBitmapContext(2, 1));
    auto* p = static_cast<UInt8*>(CGBitmapContextGetData(c.get()));
    const UInt8 px[8] = {255, 10, 128, 250, 255, 200, 30, 90};
    std::memcpy(p, px, 8);
    return c;
  }
  static bool samePixels(CGContextRef a, CGContextRef b) {
    return std::memcmp(CGBitmapContextGetData(a), CGBitmapContextGetData(b), 8) == 0;
  }
};

// Matching happens only with a valid profile, a colour context and matching turned on;
// then it equals the profile conversion under the rendering intent preference.
TEST_F(OutputContextsTest, MatchingNeedsValidProfileColourAndThePreference) {
  ContextPtr original = twoColours();
  ContextPtr converted = twoColours();
  ASSERT_TRUE(convertContextFromProfile(converted.get(), kAdobeProfile, renderingIntentPreference(nullptr)));
  ASSERT_FALSE(samePixels(original.get(), converted.get()));

  struct Case {
    bool matching, valid;
    bool changes;
  } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
  for (const Case& c : cases) {
    setMatching(c.matching);
    ContextPtr context = twoColours();
    matchContextFromProfile(nullptr, context.get(), c.valid, kAdobeProfile);
    EXPECT_TRUE(samePixels(context.get(), c.changes ? converted.get() : original.get()))
        << c.matching << c.valid;
  }
  setMatching(true);
  ContextPtr gray(ODQCreateGrayBitmapContext(8, 1, 8));
  std::memset(CGBitmapContextGetData(gray.get()), 77, 8);
  matchContextFromProfile(nullptr, gray.get(), true, kAdobeProfile);
  EXPECT_EQ(static_cast<UInt8*>(CGBitmapContextGetData(gray.get()))[3], 77);
  matchContextFromProfile(nullptr, nullptr, true, kAdobeProfile);  // no context: nothing
}

// The copy's depth follows the bits per pixel (only 64 above 32), its size the target,
// and it shows the source's rectangle.
TEST_F(OutputContextsTest, ContextCopyDepthsSizeAndContent) {
  ContextPtr source(ODQCreateARGBBitmapContext(4, 4));
  auto* p = static_cast<UInt8*>(CGBitmapContextGetData(source.get()));
  const std::size_t row = CGBitmapContextGetBytesPerRow(source.get());
  for (std::size_t y = 0; y < 4; ++y)
    for (std::size_t x = 0; x < 4; ++x) {
      UInt8* q = p + y * row + 4 * x;
      q[0] = 255;
      q[1] = UInt8(40 * x);
      q[2] = 7;
      q[3] = 9;
    }
  struct Case {
    std::int64_t bits;
    std::size_t componentBits;  // 0: no context
  } cases[] = {{8, 8}, {24, 8}, {32, 8}, {48, 0}, {64, 16}, {128, 0}, {-1, 0}};
  for (const Case& c : cases) {
    ContextPtr copy(createContextFromContextRect(source.get(), c.bits, nullptr, false, CGRectMake(0, 0, 4, 4),
                                                 CGRectMake(0, 0, 2, 3)));
    if (c.componentBits == 0) {
      EXPECT_FALSE(copy) << c.bits;
      continue;
    }
    ASSERT_TRUE(copy) << c.bits;
    EXPECT_EQ(CGBitmapContextGetWidth(copy.get()), 2u);
    EXPECT_EQ(CGBitmapContextGetHeight(copy.get()), 3u);
    EXPECT_EQ(CGBitmapContextGetBitsPerComponent(copy.get()), c.componentBits);
  }
  // The from-rectangle is what the copy shows: the third column (colours vary by column
  // only, so the row order does not matter), scaled from four rows to two.
  ContextPtr column(createContextFromContextRect(source.get(), 32, nullptr, true, CGRectMake(2, 0, 1, 4),
                                                 CGRectMake(0, 0, 1, 2)));
  ASSERT_TRUE(column);
  const auto* o = static_cast<const UInt8*>(CGBitmapContextGetData(column.get()));
  EXPECT_EQ(o[0], 255);
  EXPECT_EQ(o[1], 80);
  EXPECT_EQ(o[2], 7);
  EXPECT_EQ(o[3], 9);
  EXPECT_FALSE(createContextFromContextRect(nullptr, 32, nullptr, false, CGRectMake(0, 0, 1, 1),
                                            CGRectMake(0, 0, 1, 1)));
  EXPECT_FALSE(createContextFromContextRect(source.get(), 32, nullptr, false, CGRectMake(0, 0, 1, 1),
                                            CGRectMake(0, 0, 0, 5)));
}

}  // namespace
}  // namespace od
