/*
 * Checks the slide settings in two ways: by writing to the user defaults and reading them through
 * the constructor or refresh, and by setting the public fields directly and calling the methods
 * that work from them. The defaults are shared by the whole process, so the fixture removes the
 * keys its tests write.
 */
#include "SlideShow/ODSlideGenerationInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/UndoTestSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

class SlideSettings : public testsupport::CoreFixture {
 protected:
  test::OwnUserFolders folders;
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  void TearDown() override {
    // A key written by a new test belongs in this list; left behind, its value would reach the
    // next object built and upset the tests that expect the default values.
    for (const char* key : {"ODSlideShowScreenMode", "ODSlideShowCustomScaleFactor", "ODSlideShowFileNameFontSize",
                            "ODSlideShowMetadataFontSize", "ODSlideShowBackgroundColor", "ODSlideShowMetadataColor",
                            "ODSlideshowBSplineInterpolation"})
      defaults.removeObjectForKey(key);
    testsupport::CoreFixture::TearDown();
  }
};

TEST_F(SlideSettings, ScaleFactorsOfEveryScreenMode) {
  // A row holds the picture size, the mode, the custom percentage and the two expected factors. On
  // 1920 × 1080 the 4000 × 3000 picture has the ratios 0.48 and 0.36, and the 800 × 600 picture
  // 2.4 and 1.8. The rows with width 0 and with modes 9 and -1 cover the factor 1 used for an
  // empty side or an unknown mode.
  struct Case {
    double w, h;
    int mode;
    double custom;
    double sx, sy;
  } cases[] = {
      {4000, 3000, 0, 100, 0.36, 0.36}, {4000, 3000, 1, 100, 0.36, 0.36}, {4000, 3000, 2, 100, 0.25, 0.25},
      {4000, 3000, 5, 100, 0.48, 0.48}, {4000, 3000, 4, 100, 0.48, 0.36}, {4000, 3000, 6, 100, 0.48, 0.48},
      {4000, 3000, 7, 50, 0.5, 0.5},    {4000, 3000, 3, 50, 0.36, 0.36},  // 2000 × 1500 does not fit
      {800, 600, 0, 100, 1, 1},         {800, 600, 2, 100, 1, 1},         {800, 600, 1, 100, 1.8, 1.8},
      {800, 600, 3, 150, 1.5, 1.5},     {800, 600, 3, 200, 1.8, 1.8},     {600, 800, 6, 100, 1, 1},
      {0, 600, 4, 100, 1, 1.8},         {800, 600, 9, 100, 1, 1},         {800, 600, -1, 100, 1, 1},
  };
  ODSlideGenerationInfo info;
  for (const auto& c : cases) {
    // Set on the object, not in the defaults, so one object serves all rows without a refresh.
    info.screenMode = c.mode;
    info.customScaleFactor = c.custom;
    const ODSlideScale s = info.imageScaleWithSize(c.w, c.h, 1920, 1080);
    EXPECT_NEAR(s.x, c.sx, 1e-9) << c.w << "x" << c.h << " mode " << c.mode << " at " << c.custom;
    EXPECT_NEAR(s.y, c.sy, 1e-9) << c.w << "x" << c.h << " mode " << c.mode << " at " << c.custom;
  }
}

TEST_F(SlideSettings, RefreshReadsStoredValuesAndFallsBack) {
  ODSlideGenerationInfo info;
  EXPECT_EQ(info.fileNameFontSize, 14.0);
  EXPECT_EQ(info.metadataFontSize, 12.0);
  EXPECT_TRUE(info.splineInterpolation);
  EXPECT_TRUE(info.metadataOnSlideWithNewLine);
  EXPECT_EQ(info.customScaleFactor, 100.0);
  EXPECT_EQ(info.fileNameColor, ODRGBAColor::white());
  EXPECT_EQ(info.metadataColor, ODRGBAColor::white());
  EXPECT_EQ(ODSlideGenerationInfo::backgroundColor(), ODRGBAColor::black());
  // The clock runs on between the two readings, hence a tolerance of some seconds and not
  // equality.
  EXPECT_LE(std::abs(info.startTime - ODSlideGenerationInfo::absoluteTimeNow()), 5.0);

  defaults.setInteger(5, "ODSlideShowScreenMode");
  defaults.setDouble(18, "ODSlideShowFileNameFontSize");
  defaults.setBool(false, "ODSlideshowBSplineInterpolation");
  // Colours are stored as keyed archives, the form that storedColor decodes.
  const auto red = ArchivedColor::colorWithCalibratedRed(1, 0, 0, 1);
  defaults.setObject(PropertyValue(KeyedArchiver::archivedDataWithRootObject(*red)), "ODSlideShowMetadataColor");
  // The background is read anew at every call, not kept.
  const auto grey = ArchivedColor::colorWithCalibratedWhite(0.5, 1);
  defaults.setObject(PropertyValue(KeyedArchiver::archivedDataWithRootObject(*grey)), "ODSlideShowBackgroundColor");
  EXPECT_EQ(ODSlideGenerationInfo::backgroundColor(), (ODRGBAColor{0.5, 0.5, 0.5, 1}));
  EXPECT_EQ(info.screenMode, 0);  // a snapshot until the next refresh
  info.refresh();
  EXPECT_EQ(info.screenMode, 5);
  EXPECT_EQ(info.fileNameFontSize, 18.0);
  EXPECT_FALSE(info.splineInterpolation);
  EXPECT_EQ(info.metadataColor, (ODRGBAColor{1, 0, 0, 1}));

  // A damaged colour archive falls back to the default colour.
  defaults.setObject(PropertyValue(PropertyValue::Data{1, 2, 3}), "ODSlideShowMetadataColor");
  // The object still holds the red read before, so this also shows that a failed read replaces the
  // old value and does not keep it.
  info.refresh();
  EXPECT_EQ(info.metadataColor, ODRGBAColor::white());
}

TEST_F(SlideSettings, CustomScaleThatIsNotPositiveOrFiniteCountsAsFullSize) {
  // The values are caught in two places: NaN and infinity fall back while the number is read,
  // whereas 0 and -50 are finite and are replaced by the test for a positive scale in refresh.
  for (double bad : {0.0, -50.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    defaults.setDouble(bad, "ODSlideShowCustomScaleFactor");
    // Built after the value is stored, because the constructor is what reads it.
    ODSlideGenerationInfo info;
    // Mode 7 uses the custom scale without regard to the slide size, so 100 % must give exactly 1.
    info.screenMode = 7;
    EXPECT_EQ(info.customScaleFactor, 100.0) << bad;
    const ODSlideScale s = info.imageScaleWithSize(800, 600, 1920, 1080);
    EXPECT_EQ(s.x, 1.0) << bad;
    EXPECT_EQ(s.y, 1.0) << bad;
  }
}

TEST_F(SlideSettings, MetadataTextTakesTheColourAndSize) {
  ODSlideGenerationInfo info;
  const AttributedString empty = info.getMetadataString(ODOrderedDictionary());
  EXPECT_TRUE(empty.string.empty());
  EXPECT_TRUE(empty.runs.empty());

  ODOrderedDictionary metadata;
  metadata.setObject(PropertyValue(std::string("Ada")), "IPTC: Byline");
  metadata.setObject(PropertyValue(std::string("1/250")), "EXIF: Exposure Time");
  // Changed after construction: the text must follow the fields as they are at the call, not the
  // stored defaults.
  info.metadataColor = {0, 1, 0, 1};
  info.metadataFontSize = 20;
  const AttributedString text = info.getMetadataString(metadata);
  ASSERT_FALSE(text.string.empty());
  ASSERT_EQ(text.runs.size(), 1u);
  // One run has to cover the whole text, its length counted in the same units as the string's
  // size.
  EXPECT_EQ(text.runs[0].length, text.string.size());
  ASSERT_TRUE(text.runs[0].attributes);
  EXPECT_EQ(text.runs[0].attributes->foregroundColor, (ODRGBAColor{0, 1, 0, 1}));
  ASSERT_TRUE(text.runs[0].attributes->font);
  EXPECT_EQ(text.runs[0].attributes->font->pointSize, 20.0);
  // An empty family name is how the system font shows itself here.
  EXPECT_TRUE(text.runs[0].attributes->font->family.empty());
}

}  // namespace
}  // namespace od
