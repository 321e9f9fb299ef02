/*
 * Checks the proposed crop rectangles, the fitting of a rectangle into a picture, and the files
 * that a browser crop writes. The rectangle test calls the computing functions directly and needs
 * no outside tools. The picture tests make a file, pass it through the crop() helper into the
 * folder "out" and judge the result with Pillow, exiftool and the JPEG tools. The crop settings
 * are read from the context's shared parameter record, so the fixture sets known values before a
 * test and its tests change single fields from there.
 */
#include "Backend/BrowserCommands/BrowserCrops.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Backend/BrowserCommands/BrowserCommandsTestSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

class BrowserCropsTest : public test::BrowserCommandsTest {
 protected:
  void SetUp() override {
    BrowserCommandsTest::SetUp();
    T_ParameterRec* p = context->paramPtr();
    // Copied before the first assignment below; taken later, the copy would hold the test's values
    // and not the earlier ones.
    saved = *p;
    p->cropA = 2;
    p->cropB = 3;
    p->cropShrink = 0;
    p->cropResolution = 0;
    p->cropJPEGLossless = 0;
    p->cropNoMetadata = 0;
    // With 1 the crop keeps the source's own format, with 0 it becomes a JPEG; the canvas test
    // shows both.
    p->cropFormat = 1;
    p->cropPercent = 90;
    p->cropCopyUnknown = 0;
  }
  void TearDown() override {
    T_ParameterRec* p = context->paramPtr();
    p->cropA = saved.cropA;
    p->cropB = saved.cropB;
    p->cropShrink = saved.cropShrink;
    p->cropJPEGLossless = saved.cropJPEGLossless;
    p->cropNoMetadata = saved.cropNoMetadata;
    p->cropFormat = saved.cropFormat;
    p->cropPercent = saved.cropPercent;
    p->cropCopyUnknown = saved.cropCopyUnknown;
  }
  bool toolsPresent() {
    return test::havePillow() && test::haveTool("exiftool") && test::haveTool("djpeg") && test::haveTool("jpegtran");
  }
  /// Opens the file for the dialog and writes the crop as the name into "out".
  bool crop(const std::string& path, const std::string& name, const PixelRect& rect) {
    // An FSRef stands for an existing item, so the folder is made before ref() is taken of it.
    std::filesystem::create_directories(folder.file("out"));
    std::shared_ptr<ODDocumentData> document;
    // The opener fills in a proposal, which is ignored here: the tests pass their own rectangle.
    PixelRect proposal;
    CGContextRef image = openImageForBrowserCrop(context, &proposal, &document, ref(path));
    if (!image) return false;
    // Measured on the opened picture, and before the release below ends the use of the context.
    const PixelRect whole{0, 0, SInt64(CGBitmapContextGetWidth(image)), SInt64(CGBitmapContextGetHeight(image))};
    CGContextRelease(image);
    return applyBrowserCrop(context, document.get(), name, false, whole, rect, ref(path), ref(folder.file("out")));
  }
  // Pillow tells the format from the content, not from the extension. The text ends in the newline
  // of print, hence the "\n" in the expected values.
  std::string size(const std::string& path) { return python("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nprint(im.format, im.size[0], im.size[1])\n", "'" + path + "'"); }
  T_ParameterRec saved{};
};

TEST_F(BrowserCropsTest, ProposalsOfTheAspectRatio) {
  // The ratio follows the picture's orientation: 2:3 covers a 3000x2000 picture whole. In
  // 4000x2000 the height stays, the width becomes 2000 * 3 / 2 = 3000, and the spare 1000 puts x
  // at 500. A zero counts as 1: 0:3 in 300x300 gives 100x300, and 0:0 a square.
  const std::tuple<SInt64, SInt64, SInt64, SInt64, PixelRect> cases[] = {
      {2, 3, 3000, 2000, {0, 0, 3000, 2000}}, {2, 3, 4000, 2000, {500, 0, 3000, 2000}},
      {3, 2, 2000, 3000, {0, 0, 2000, 3000}}, {1, 1, 300, 200, {50, 0, 200, 200}},
      {0, 3, 300, 300, {100, 0, 100, 300}},     {0, 0, 30, 20, {5, 0, 20, 20}}};
  for (const auto& [a, b, w, h, expected] : cases) {
    context->paramPtr()->cropA = a;
    context->paramPtr()->cropB = b;
    PixelRect out;
    computeBrowserCropRect(context, &out, PixelRect{0, 0, w, h});
    EXPECT_EQ(out, expected) << a << ":" << b << " " << w << "x" << h;
  }
  context->paramPtr()->cropA = 2;
  context->paramPtr()->cropB = 3;
  // Ten percent goes from each edge: 300 left and right leave 2400, 200 above and below leave
  // 1600.
  context->paramPtr()->cropShrink = 10;
  PixelRect out;
  computeBrowserCropRect(context, &out, PixelRect{0, 0, 3000, 2000});
  EXPECT_EQ(out, (PixelRect{300, 200, 2400, 1600}));

  // Too wide, so it is scaled by 600 / 800 to 600x450 and centred at y = (800 - 450) / 2 = 175.
  PixelRect fitted{0, 0, 800, 600};
  fitCropRectInImageRect(&fitted, PixelRect{0, 0, 600, 800});
  EXPECT_EQ(fitted, (PixelRect{0, 175, 600, 450}));
  // A rectangle that fits is not enlarged, just centred: (600 - 10) / 2 = 295 and (800 - 10) / 2 =
  // 395.
  PixelRect small{0, 0, 10, 10};
  fitCropRectInImageRect(&small, PixelRect{0, 0, 600, 800});
  EXPECT_EQ(small, (PixelRect{295, 395, 10, 10}));
}

TEST_F(BrowserCropsTest, LosslessCropSnapsToTheBlocks) {
  OD_REQUIRE_INSTALLED(toolsPresent(), "python3-pil, exiftool, djpeg and jpegtran");
  // Pillow's subsampling=2 is 4:2:0, whose blocks measure 16x16 pixels, the grid a lossless crop
  // must keep to.
  const std::string source = pillowPicture("s.jpg", 200, 160, "quality=90, subsampling=2");
  context->paramPtr()->cropJPEGLossless = 1;
  ASSERT_TRUE(crop(source, "lossless.jpg", PixelRect{10, 20, 100, 100}));
  const std::string result = folder.file("out/lossless.jpg");
  EXPECT_EQ(size(result), "JPEG 96 96\n");
  tool("jpegtran -crop 96x96+16+16 -outfile '" + folder.file("ref.jpg") + "' '" + source + "'");
  // Hashes of the decoded pixels are compared, so differing metadata in the two files does not
  // matter.
  EXPECT_EQ(tool("djpeg -pnm '" + result + "' | sha256sum"), tool("djpeg -pnm '" + folder.file("ref.jpg") + "' | sha256sum"));
}

TEST_F(BrowserCropsTest, CanvasCropsInTheOwnFormatOrAsJPEG) {
  OD_REQUIRE_INSTALLED(toolsPresent(), "python3-pil, exiftool, djpeg and jpegtran");
  const std::string tiff = pillowPicture("t.tif", 120, 90);
  ASSERT_TRUE(crop(tiff, "kept.tif", PixelRect{10, 5, 60, 40}));
  EXPECT_EQ(size(folder.file("out/kept.tif")), "TIFF 60 40\n");
  // As a JPEG the output also changes its extension: "asjpeg.tif" is written as "asjpeg.jpg".
  context->paramPtr()->cropFormat = 0;
  ASSERT_TRUE(crop(tiff, "asjpeg.tif", PixelRect{0, 0, 30, 20}));
  EXPECT_EQ(size(folder.file("out/asjpeg.jpg")), "JPEG 30 20\n");
  EXPECT_FALSE(std::filesystem::exists(folder.file("out/asjpeg.tif")));
  // A rectangle without width fails and leaves no file; JPEG output is still set, so ".jpg" is the
  // name to look for.
  EXPECT_FALSE(crop(tiff, "empty.tif", PixelRect{10, 10, 0, 20}));
  EXPECT_FALSE(std::filesystem::exists(folder.file("out/empty.jpg")));
}

TEST_F(BrowserCropsTest, NoMetadataCropsKeepOnlyXMP) {
  OD_REQUIRE_INSTALLED(toolsPresent(), "python3-pil, exiftool, djpeg and jpegtran");
  const std::string source = pillowPicture("m.jpg", 80, 60, "quality=90");
  // One mark for each kind of metadata, so that the checks below can tell which kinds the crop
  // dropped.
  exiftool("-overwrite_original -q -EXIF:Model=Cam -IPTC:Caption-Abstract=Cap -Comment=Hi -XMP-xmp:CreatorTool=Keep",
           source);
  context->paramPtr()->cropNoMetadata = 1;
  ASSERT_TRUE(crop(source, "bare.jpg", PixelRect{0, 0, 40, 30}));
  const std::string result = folder.file("out/bare.jpg");
  EXPECT_EQ(exiftool("-s3 -EXIF:Model -IPTC:all -File:Comment -ICC_Profile:all", result), "");
  EXPECT_EQ(exiftool("-s3 -XMP-xmp:CreatorTool", result), "Keep");
}

TEST_F(BrowserCropsTest, UnknownFilesAreCopiedWhenAsked) {
  const std::string odd = folder.file("odd.xyz");
  std::ofstream(odd) << "not a picture";
  std::filesystem::create_directories(folder.file("out"));
  // No document was opened for this file, so the crop gets null and empty rectangles; without the
  // copy setting that is a failure.
  EXPECT_FALSE(applyBrowserCrop(context, nullptr, "odd.xyz", true, {}, {}, ref(odd), ref(folder.file("out"))));
  context->paramPtr()->cropCopyUnknown = 1;
  EXPECT_TRUE(applyBrowserCrop(context, nullptr, "odd.xyz", true, {}, {}, ref(odd), ref(folder.file("out"))));
  EXPECT_EQ(tool("cat '" + folder.file("out/odd.xyz") + "'"), "not a picture");
}

}  // namespace
}  // namespace od
