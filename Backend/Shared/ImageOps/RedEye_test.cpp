/*
 * Runs the red-eye removal on small pictures built in memory and compares the resulting bytes,
 * found rectangle, stored level, alerts and undo with values worked out by hand. The fixture
 * writes the preferences before each test and gathers alert text, and a picture builder supplies
 * one red pixel among pixels that are not red. Pixels are addressed by memory row, while the found
 * rectangle counts rows from the bottom.
 */
#include "Backend/Shared/ImageOps/RedEye.h"

#include <gtest/gtest.h>

#include "Backend/Shared/ImageOps/ContextPixels.h"
#include "Backend/Shared/ImageOps/ImageOpsTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODQContexts.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using testsupport::rowOf;

using ContextPtr = CGPtr<CGContext>;

class RedEyeTest : public testsupport::CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    HostServices services;
    // Message and informative text are joined, so a search finds the wording in either one.
    services.alert = [this](const HostAlert& a) {
      alerts.push_back(a.message + a.informative);
      return 0;
    };
    installHostServices(std::move(services));
    setPreference("redEyeRedDetectionLevel", 30);
    setPreference("redEyeDarkenLeve", 25);
    // 106 x 257 = 27242, whose high byte is 106 again: the 8-bit path, which shifts the colour
    // down by 8, and the 16-bit path start from the same eye colour.
    ODUserDefaultsBridge::sharedUserDefaults()->setValueForKey(
        PropertyValue(PropertyValue::Array{PropertyValue(106 * 257), PropertyValue(106 * 257), PropertyValue(106 * 257)}),
        "redEyeColor");
  }
  void setPreference(const char* key, long value) {
    ODUserDefaultsBridge::sharedUserDefaults()->setValueForKey(PropertyValue(value), key);
  }
  long preference(const char* key) { return long(ODUserDefaultsBridge::sharedUserDefaults()->integerForKey(key)); }

  /// A 4 x 3 picture of (120, 100, 100) with one (200, 10, 10) pixel at column 2 of the
  /// second memory row, all of it selected.
  testsupport::Doc eyePicture(bool wide) {
    ContextPtr image(wide ? ODQCreateRGB16BitmapContext(4, 3, false) : ODQCreateXRGBBitmapContext(4, 3));
    for (std::size_t y = 0; y < 3; ++y)
      for (std::size_t x = 0; x < 4; ++x) {
        const bool eye = x == 2 && y == 1;
        const unsigned rgb[3] = {eye ? 200u : 120u, eye ? 10u : 100u, eye ? 10u : 100u};
        std::uint8_t* p = rowOf(image.get(), y);
        if (wide) {
          for (int i = 0; i < 3; ++i) {
            // Multiplying by 257 maps 0 to 255 exactly onto 0 to 65535, so both depths hold the
            // same colour: 200 becomes 51400.
            const std::uint16_t v = std::uint16_t(rgb[i] * 257);
            std::memcpy(p + 8 * x + 2 * i, &v, 2);
          }
          const std::uint16_t alpha = 0xFFFF;
          std::memcpy(p + 8 * x + 6, &alpha, 2);
        } else {
          p[4 * x] = 255, p[4 * x + 1] = std::uint8_t(rgb[0]), p[4 * x + 2] = std::uint8_t(rgb[1]);
          p[4 * x + 3] = std::uint8_t(rgb[2]);
        }
      }
    auto doc = newDocument(image);
    selectLongRectangle(context, doc.get(), LongRectangleS{0, 0, 4, 3}, false);
    return doc;
  }

  // Grows through a whole test, so a test that checks for silence after an expected alert has to
  // clear it first.
  std::vector<std::string> alerts;
};

TEST_F(RedEyeTest, RepaintsTheRedPixelWithTheDarkenedEyeColour) {
  for (bool wide : {false, true}) {
    auto doc = eyePicture(wide);
    CGRect found = CGRectZero;
    ASSERT_TRUE(removeRedEyeInSelection(context, doc.get(), &found)) << wide;
    EXPECT_TRUE(alerts.empty());
    // 6700 / 70 = 95 < 200: red; k = 6700 x 75 x 1.4 / 67 = 10500; 10500 x 106 / 25500 = 43.
    CGContextRef floating = doc.rec()->selectionContext;
    ASSERT_NE(floating, nullptr);
    // Column 2 starts at byte 16 with 8-byte pixels and at byte 8 with 4-byte ones; the neighbour
    // compared with it is column 1.
    const std::uint8_t* eye = rowOf(floating, 1) + (wide ? 16 : 8);
    const std::uint8_t* other = rowOf(floating, 1) + (wide ? 8 : 4);
    if (wide) {
      std::uint16_t c[4], o[4];
      std::memcpy(c, eye, 8);
      std::memcpy(o, other, 8);
      // Here lum is 1721900 and the average 17219, so k is again 10500, and 10500 x 27242 / 25500
      // = 11217. The 8-bit result loses its fraction (43.6 to 43), hence the small gap.
      EXPECT_EQ(c[0], 11217);  // as bright as the 8-bit result (43 x 257 = 11051)
      EXPECT_EQ(c[2], 11217);
      EXPECT_EQ(c[3], 0xFFFF);  // alpha unchanged
      EXPECT_EQ(o[0], 120 * 257);
    } else {
      EXPECT_EQ(eye[0], 255);
      EXPECT_EQ(eye[1], 43);
      EXPECT_EQ(eye[2], 43);
      EXPECT_EQ(eye[3], 43);
      EXPECT_EQ(other[1], 120);  // (120, 100, 100): 10600 / 70 = 151 > 120
    }
    // The found rectangle, united with the zero rectangle passed in, reaches to the
    // pixel's far corner in image coordinates (y up).
    EXPECT_EQ(CGRectGetMaxX(found), 3);
    // Memory row 1 of 3 is y = 3 - 1 - 1 = 1, so the pixel's upper edge is at 2.
    EXPECT_EQ(CGRectGetMaxY(found), 2);
    EXPECT_EQ(doc.bridge->undo.undoActionName(), "Red Eye");
  }
}

TEST_F(RedEyeTest, LevelIsClampedAndStoredEvenForRejectedDocuments) {
  struct Case {
    long stored, expected;
  };
  for (const Case& c : {Case{0, 1}, Case{95, 90}, Case{30, 30}}) {
    setPreference("redEyeRedDetectionLevel", c.stored);
    // The depth check turns this picture away only after the clamped level has been written back.
    auto grey = newDocument(testsupport::filledContext(3, 3, 8, true, 0));
    selectLongRectangle(context, grey.get(), LongRectangleS{0, 0, 3, 3}, false);
    EXPECT_FALSE(removeRedEyeInSelection(context, grey.get(), nullptr));
    EXPECT_EQ(preference("redEyeRedDetectionLevel"), c.expected);
  }
  EXPECT_TRUE(alerts.empty());  // rejected documents say nothing
}

TEST_F(RedEyeTest, NothingRedReportsAndKeepsThePixels) {
  // The luminance sum is at least 30 R, so a tenth of it is at least 3 R; for the eye pixel, 6700
  // / 10 = 670 against 200.
  setPreference("redEyeRedDetectionLevel", 90);  // R > lum / 10 never holds
  auto doc = eyePicture(false);
  EXPECT_FALSE(removeRedEyeInSelection(context, doc.get(), nullptr));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("not able to find a red eye"), std::string::npos);
  // The selection is floated before the search, so the floating context exists even on failure.
  // Byte 9 is the red of column 2: 2 x 4 + 1.
  EXPECT_EQ(rowOf(doc.rec()->selectionContext, 1)[9], 200);

  // Without a selection: false and no message.
  alerts.clear();
  setPreference("redEyeRedDetectionLevel", 30);
  // At 32 bits the depth check passes, which leaves the missing selection as the reason for the
  // refusal.
  auto unselected = newDocument(testsupport::filledContext(3, 3, 32, false, 0));
  EXPECT_FALSE(removeRedEyeInSelection(context, unselected.get(), nullptr));
  EXPECT_TRUE(alerts.empty());
}

TEST_F(RedEyeTest, NearBlackRedPixelsAverageAtLeastOne) {
  auto doc = eyePicture(false);
  // The picture itself is edited before the removal floats the selection, so the floating pixels
  // include the change.
  std::uint8_t* eye = rowOf(getCurrentImageContext(doc.get()), 1) + 8;
  // The threshold is 30 / 70 = 0 in whole numbers, and 1 exceeds it.
  eye[1] = 1, eye[2] = 0, eye[3] = 0;  // lum 30: red, but 30 / 100 averages 0
  ASSERT_TRUE(removeRedEyeInSelection(context, doc.get(), nullptr));
  // factor 105 / 1, k = 3150, 3150 x 106 / 25500 = 13
  EXPECT_EQ(rowOf(doc.rec()->selectionContext, 1)[9], 13);
}

TEST_F(RedEyeTest, UndoBringsThePictureBack) {
  auto doc = eyePicture(false);
  ASSERT_TRUE(removeRedEyeInSelection(context, doc.get(), nullptr));
  ASSERT_TRUE(doc.bridge->undo.undo());
  // The removal left the selection floating, so the float is ended before the picture's own
  // context is read.
  endFloatingSelection(context, doc.get(), true);
  const std::uint8_t* p = rowOf(getCurrentImageContext(doc.get()), 1) + 8;
  EXPECT_EQ(p[1], 200);
  EXPECT_EQ(p[2], 10);
}

}  // namespace
}  // namespace od
