/*
 * Checks the document properties on documents made by the shared fixture, writing record fields
 * through rec() where a test needs a starting state. The zoom test drives one function through a
 * table of user defaults and view sizes, the setter test covers values that are replaced, refused
 * or cut, and the last test looks at the size of copied images. Pixel contents are not compared
 * here.
 */
#include "Backend/Shared/Document/DocumentProperties.h"
#include "tests/UndoTestSupport.h"

#include <gtest/gtest.h>


namespace od {
namespace {

class DocumentPropertiesTest : public testsupport::CoreFixture {};

TEST_F(DocumentPropertiesTest, InitialZoomByKind) {
  // The image is 4000 x 3000. Kind 2 takes the smaller ratio, 1000 / 4000 = 0.25, and stops at 1,
  // while kind 4 goes beyond it: min(8000 / 4000, 9000 / 3000) = 2. Kind 5 gives 0.125 where the
  // exact fit is 500 / 3000 = 0.167, and 0.05 where it is 0.025. Kind 6 heeds the width alone:
  // 2000 / 4000 = 0.5.
  struct Case {
    long kind;
    double viewWidth, viewHeight;
    double expected;  // 0: the factors stay as they were
  };
  const Case cases[] = {
      {1, 1000, 1000, 1},      {2, 1000, 1000, 0.25},  {2, 5000, 4000, 1},   {3, 1000, 1000, 0.4},
      {4, 8000, 9000, 2},      {5, 1000, 1000, 0.25},  {5, 1000, 500, 0.125}, {5, 100, 100, 0.05},
      {5, 9000, 9000, 1},      {6, 2000, 10, 0.5},     {7, 1000, 1000, 0.75}, {0, 1000, 1000, 0},
      {8, 1000, 1000, 0},
  };
  // Percentages: 40 gives 0.4 for kind 3, and the text "75" gives 0.75 for kind 7.
  defaults->setInteger(40, "ODDefaultEditorUserZoom");
  defaults->setObject(PropertyValue(std::string("75")), "ODLastDisplayZoom");
  for (const Case& c : cases) {
    auto d = newDocument({});
    setImageDimensions(d.get(), 4000, 3000);
    // No case expects 3, so a factor still at 3 proves that nothing was written.
    d.rec()->displayXFak = d.rec()->displayYFak = 3;
    defaults->setInteger(c.kind, "ODDefaultEditorZoomKind");
    adjustDocumentForImageViewSize(context, d.get(), c.viewWidth, c.viewHeight);
    const double expected = c.expected == 0 ? 3 : c.expected;
    EXPECT_DOUBLE_EQ(getDocDisplayXFactor(d.get()), expected) << c.kind << " " << c.viewWidth;
    EXPECT_DOUBLE_EQ(getDocDisplayYFactor(d.get()), expected) << c.kind << " " << c.viewWidth;
  }
}

TEST_F(DocumentPropertiesTest, SettersWithRules) {
  auto d = newDocument(testsupport::filledContext(2, 2, 16, true, 0));
  for (double f : {0.0, 0.0005}) {
    setDocDisplayXFactor(d.get(), f);
    EXPECT_EQ(getDocDisplayXFactor(d.get()), 1.0);
  }
  // Just above the limit of 0.001, so the value is kept.
  setDocDisplayYFactor(d.get(), 0.002);
  EXPECT_EQ(getDocDisplayYFactor(d.get()), 0.002);

  d.rec()->BitsProPixel = 16;
  d.rec()->ProfileValid = 1;
  EXPECT_FALSE(isDocProfileValid(d.get()));
  EXPECT_TRUE(getDocProfileValid(d.get()));

  d.rec()->Format = FOUR_CHAR_CODE("PNGf");
  setDocFileFormatType(d.get(), 26);
  EXPECT_EQ(getDocFileFormat(d.get()), FOUR_CHAR_CODE("PNGf"));
  setDocFileFormatType(d.get(), 3);
  EXPECT_EQ(getDocFileFormat(d.get()), FOUR_CHAR_CODE("TIFF"));

  setDocIs3D(d.get(), true);
  EXPECT_EQ(d.rec()->_is3D, 1);
  // The 5 sits in the high 32 bits and must not show in the result.
  d.rec()->Quelllaenge = (SInt64(5) << 32) | 7;
  EXPECT_EQ(getDocJPEG2000SourceSize(d.get()), 7);

  setDocFileURL(d.get(), "/nowhere/a/b.png");
  EXPECT_EQ(getDocFileName(d.get()), "b.png");
  renameDocFile(d.get(), "c.tif");
  EXPECT_EQ(d.get()->fileURL(), "/nowhere/a/c.tif");
  EXPECT_FALSE(canChangeDocFileLabel(d.get()));
}

TEST_F(DocumentPropertiesTest, ImageCopiesHonourAlphaAndSize) {
  auto image = testsupport::filledContext(4, 3, 32, false, 9);
  testsupport::ContextPtr alpha(ODQCreateGrayBitmapContext(4, 3, 8));
  auto d = newDocument(image, alpha);
  struct Case {
    bool withAlpha;
    CGSize size;
    std::size_t width, height;
  };
  // A width of 0 means unscaled; 2.7 x 1.2 is cut to 2 x 1, not rounded.
  for (const Case& c : {Case{false, {0, 0}, 4, 3}, Case{true, {0, 0}, 4, 3}, Case{true, {2.7, 1.2}, 2, 1}}) {
    CGImageRef copy = copyDocCGImage(d.get(), c.withAlpha, false, false, c.size, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(CGImageGetWidth(copy), c.width);
    EXPECT_EQ(CGImageGetHeight(copy), c.height);
    CGImageRelease(copy);
  }
  CGImageRef canvas = copyDocCanvasCGImage(context, d.get(), true, true, false, false);
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(CGImageGetWidth(canvas), 4u);
  CGImageRelease(canvas);
  EXPECT_EQ(copyDocColorSpace(d.get()), nullptr);
}

}  // namespace
}  // namespace od
