/*
 * Runs the comparison buffers over small pictures drawn on the spot and checks the exact bytes
 * that come back. A test sets the compare parameters it needs, begins a run, asks for a file's
 * bytes and looks at them before the next request, because the buffer is reused. The teardown ends
 * the run and clears the parameters, so a test stopped by a failed assertion does not pass its
 * settings on.
 */
#include "Backend/BrowserCommands/FileComparison.h"

#include <gtest/gtest.h>

#include "Backend/BrowserCommands/BrowserCommandsTestSupport.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

class FileComparisonTest : public test::BrowserCommandsTest {
 protected:
  void TearDown() override {
    // This may follow a test that has already ended its run, or one that began none, so
    // endFilesComparing has to accept both.
    endFilesComparing(context);
    context->paramPtr()->duplicateUseMoreMemory = 0;
    context->paramPtr()->compareGrayscale = 0;
  }
  // The drawing is Python source that uses d as the drawing object; "pass" leaves the canvas
  // white. The mode is RGB, so these pictures carry no alpha channel.
  std::string png(const std::string& name, const std::string& drawing, int w = 60, int h = 40) {
    const std::string path = folder.file(name);
    python("import sys\nfrom PIL import Image, ImageDraw\nim = Image.new('RGB', (" + std::to_string(w) + ", " +
               std::to_string(h) + "), (255, 255, 255))\nd = ImageDraw.Draw(im)\n" + drawing +
               "\nim.save(sys.argv[1])\n",
           "'" + path + "'");
    return path;
  }
};

TEST_F(FileComparisonTest, FingerprintsCountColourCells) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  context->paramPtr()->XMPActive = 1;
  ASSERT_EQ(beginFilesComparing(context), noErr);
  EXPECT_EQ(context->paramPtr()->XMPActive, 0);
  const UInt8* bytes = nullptr;
  CGContextRef picture = nullptr;
  bool alpha = true;
  ASSERT_EQ(getCompareDataOfFile(context, &bytes, &picture, &alpha, ref(png("white.png", "pass"))),
            kFingerprintBytes);
  EXPECT_NE(picture, nullptr);
  EXPECT_FALSE(alpha);
  // The bins seen here fit 8 levels a channel, with the index red + 8 x green + 64 x blue: white
  // is 7 + 56 + 448 = 511.
  for (std::size_t i = 0; i < kColorHistogramSignatureBytes; ++i) EXPECT_EQ(bytes[i], i == 511 ? 255 : 0) << i;
  // A flat picture's layout is flat: every cell at the mean, no colour.
  for (std::size_t i = kColorHistogramSignatureBytes; i < kFingerprintBytes; ++i) EXPECT_EQ(bytes[i], 128) << i;
  ASSERT_EQ(getCompareDataOfFile(context, &bytes, &picture, &alpha,
                                 ref(png("halves.png", "d.rectangle([0, 0, 99, 199], fill=(255, 0, 0))\n"
                                                       "d.rectangle([100, 0, 199, 199], fill=(0, 0, 255))",
                                                       200, 200))),
            kFingerprintBytes);
  // Pure red falls in bin 7 and pure blue in 7 x 64 = 448. Both reach 255 though each covers half
  // the picture, so a bin's value is not its share of the pixels.
  for (std::size_t i = 0; i < kColorHistogramSignatureBytes; ++i)
    EXPECT_EQ(bytes[i], i == 7 || i == 448 ? 255 : 0) << i;
  // The layout: the red half one spread above the mean lightness, the blue half one
  // below; red minus green full on the left, blue minus green on the right.
  const UInt8* layout = bytes + kColorHistogramSignatureBytes;
  // One spread is 32 steps around the middle: 128 + 32 = 160 and 128 - 32 = 96.
  for (std::size_t y = 0; y < kLayoutLightnessSide; ++y)
    for (std::size_t x = 0; x < kLayoutLightnessSide; ++x)
      EXPECT_EQ(layout[y * kLayoutLightnessSide + x], x < kLayoutLightnessSide / 2 ? 160 : 96) << x << " " << y;
  const UInt8* red = layout + kLayoutLightnessSide * kLayoutLightnessSide;
  const UInt8* blue = red + kLayoutColourSide * kLayoutColourSide;
  for (std::size_t i = 0; i < kLayoutColourSide * kLayoutColourSide; ++i) {
    const bool left = i % kLayoutColourSide < kLayoutColourSide / 2;
    EXPECT_EQ(red[i], left ? 255 : 128) << i;
    EXPECT_EQ(blue[i], left ? 128 : 255) << i;
  }
  const std::string text = folder.file("no.png");
  std::ofstream(text) << "not a picture";
  EXPECT_EQ(getCompareDataOfFile(context, &bytes, &picture, &alpha, ref(text)), 0u);
  endFilesComparing(context);
  // The value set before the run comes back, not a fixed one.
  EXPECT_EQ(context->paramPtr()->XMPActive, 1);
}

TEST_F(FileComparisonTest, RawGreyCopyOfAPortraitHasWhiteSides) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  context->paramPtr()->duplicateUseMoreMemory = 1;
  context->paramPtr()->compareGrayscale = 1;
  ASSERT_EQ(beginFilesComparing(context), noErr);
  const UInt8* bytes = nullptr;
  CGContextRef picture = nullptr;
  bool alpha = false;
  const std::string portrait = png("portrait.png", "d.rectangle([0, 0, 99, 199], fill=(0, 0, 0))", 100, 200);
  ASSERT_EQ(getCompareDataOfFile(context, &bytes, &picture, &alpha, ref(portrait)), kGreyCopyBytes);
  // The 100 x 200 picture sits at x 50 to 150 of each 200-byte row.
  for (std::size_t y : {0u, 100u, 199u}) {
    // The margin is (200 - 100) / 2 = 50, so x 10 and 190 are outside the picture and x 100
    // inside. Rows 0 and 199 show that it fills the full height.
    EXPECT_EQ(bytes[y * 200 + 10], 255) << y;
    EXPECT_EQ(bytes[y * 200 + 100], 0) << y;
    EXPECT_EQ(bytes[y * 200 + 190], 255) << y;
  }
  endFilesComparing(context);
  context->paramPtr()->compareGrayscale = 0;
  ASSERT_EQ(beginFilesComparing(context), noErr);
  // duplicateUseMoreMemory is still 1, so the raw colour sample comes back and not the
  // fingerprint.
  EXPECT_EQ(getCompareDataOfFile(context, &bytes, &picture, &alpha, ref(portrait)), kColourSampleBytes);
}

TEST_F(FileComparisonTest, NoRunNoData) {
  const UInt8* bytes = nullptr;
  EXPECT_EQ(getCompareDataOfFile(context, &bytes, nullptr, nullptr, ref(makePicture("a.jpg"))), 0u);
}

}  // namespace
}  // namespace od
