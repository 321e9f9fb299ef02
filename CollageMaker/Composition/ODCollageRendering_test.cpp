/*
 * Draws small collages with renderCollage and checks the page's pixels, the progress reports and
 * the failure texts. A typical test builds slides and a background in memory, snapshots them into
 * a job, draws the job and writes the page as a PNG into its test folder, where a Python script
 * using Pillow reads it back. Slide bounds count y upwards from the bottom of the page, while
 * image rows count from the top, so expected rows are the page height minus y minus the slide's
 * height. A failed assert in a script fails the test, which then prints the script's log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/ODQImageIO.h"
#include "CollageMaker/Composition/ODCollageRendering.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

class CollageRendering : public ::testing::Test {
 protected:
  // gtest calls this once before the suite's first test, not before each one. The decode side test
  // below is a plain TEST, so it runs without this set-up.
  static void SetUpTestSuite() { test::startCoreAsInstalled(); }
};

// What the job reported, in order: percentages as numbers, titles as "title <text>".
struct Reports {
  std::vector<std::string> seen;
  // Stays set once true, so each title asks for a stop again. A second entry in seen would
  // therefore mean that the job went on after being told to stop.
  bool stopAtFirstTitle = false;
  // Static, so that it can be passed as a plain function pointer; context carries the Reports
  // object, which must outlive the renderCollage call. A non-null text marks a title, and code is
  // then ignored.
  static void callback(SInt16 code, void* context, const std::string* text, UInt8* cancel) {
    auto* self = static_cast<Reports*>(context);
    if (text) {
      self->seen.push_back("title " + *text);
      if (self->stopAtFirstTitle) *cancel = 1;
    } else {
      self->seen.push_back(std::to_string(code));
    }
  }
};

// Components run from 0 to 1, and the alpha is fixed at 1, so the background hides whatever lies
// under it.
ODCollageCanvasBackgroundPtr colourBackground(double r, double g, double b) {
  auto background = std::make_shared<ODCollageCanvasBackgroundColor>();
  background->setColor(ArchivedColor::colorWithCalibratedRed(r, g, b, 1));
  return background;
}

// Bounds are {{x, y}, {width, height}} in page coordinates with y upwards, and the angle is in
// degrees. No crop is set here; a test that wants one sets it on the returned slide.
ODCollageSlidePtr slideOf(const std::string& path, CGRect bounds, double angle = 0) {
  auto slide = ODCollageSlide::collageSlideWithBounds(bounds);
  slide->setImageRL(ODCollageResourceLocation::locationWithURL(path));
  slide->setRotationAngle(angle);
  return slide;
}

// Passes an empty border and no border owner, so the page shows just the background, the pictures
// and the shadow if one is given. The border test calls snapshot itself for that reason.
ODCollageRenderJob jobOf(CGSize page, ODCollageCanvasBackgroundPtr background, ODCollageElementStack elements,
                         std::optional<ODCollageRenderShadow> shadow = std::nullopt) {
  return ODCollageRenderJob::snapshot("Trip", page, 300, background, elements,
                                      std::make_shared<ODCollageSlideBorderEmpty>(), nullptr, std::move(shadow));
}

std::string pythonLog(const test::TestFolder& folder) {
  const std::vector<std::uint8_t> bytes = test::readFileBytes(folder.at("python.log"));
  return std::string(bytes.begin(), bytes.end());
}

// ASSERT_TRUE in a helper leaves the helper, not the calling test. After a failed render the test
// goes on, and its next look at the page file fails as well; the render's own failure text is
// printed first.
void savePage(const ODCollageRenderResult& result, const std::string& path) {
  ASSERT_TRUE(result.page) << result.failure;
  CGPtr<CGImage> image(result.page->copyCGImageWithAlpha(true, true));
  ASSERT_TRUE(image);
  ODQWriteImageAsPNG(image.get(), path);
}

// Whether the folder's page.png equals, within 2 levels, the white page of width x height
// that the Python lines (given d, the folder, and page) paste Pillow's crops into.
bool pageMatchesPillowComposite(const test::TestFolder& folder, int width, int height, const std::string& pastes) {
  // The script is joined from text, so the paste lines must start at the left margin like the
  // rest. The pixels are widened to int before subtracting, because in unsigned bytes 3 - 5 would
  // wrap to 254. The printed place is row, column, channel.
  return test::runPython(folder.path, R"(
import sys
import numpy as np
from PIL import Image
d = sys.argv[1]
page = Image.new('RGB', ()" + std::to_string(width) + ", " + std::to_string(height) + R"(), (255, 255, 255))
)" + pastes + R"(
ours = np.asarray(Image.open(d + '/page.png').convert('RGB')).astype(int)
diff = np.abs(ours - np.asarray(page).astype(int))
print('largest difference', diff.max(), 'at', np.unravel_index(diff.argmax(), diff.shape))
assert diff.max() <= 2
)", folder.path);
}

TEST_F(CollageRendering, PageIsTheSizeRoundedUpWithTheBackgroundOverIt) {
  OD_REQUIRE_INSTALLED(test::haveTool("identify") && test::havePillow(), "Debian's imagemagick and python3-pil");
  test::TestFolder folder;
  Reports reports;
  // The width 1000.2 needs 1001 columns, and the background covers 0.2 of the last one. Red over
  // white there leaves green and blue near 0.8 x 255 = 204, which the script's limit of 150 lets
  // through with room for rounding.
  const ODCollageRenderResult result =
      renderCollage(jobOf({1000.2, 700}, colourBackground(1, 0, 0), {}), &Reports::callback, &reports);
  savePage(result, folder.at("page.png"));
  // The size is read from the written file by a separate tool, so the check covers the PNG as well
  // as the page in memory.
  EXPECT_EQ(test::captureCommand("identify -format '%w %h' " + folder.at("page.png")), "1001 700");
  // An empty stack reports nothing.
  EXPECT_TRUE(reports.seen.empty());
  ASSERT_TRUE(test::runPython(folder.path, R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1] + '/page.png').convert('RGB')
assert im.getpixel((0, 0)) == (255, 0, 0), im.getpixel((0, 0))
assert im.getpixel((999, 699)) == (255, 0, 0), im.getpixel((999, 699))
r, g, b = im.getpixel((1000, 350))
assert r == 255 and g > 150 and b > 150, (r, g, b)  # a fifth of the last column
)", folder.path)) << pythonLog(folder);
}

TEST_F(CollageRendering, SlidesEqualAPillowCompositeOfTheirCrops) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::havePythonModule("numpy"), "Debian's python3-pil and python3-numpy");
  test::TestFolder folder;
  // In both pictures the colour changes along x and along y, so a mirrored, flipped or wrongly
  // cropped drawing differs from Pillow's by far more than 2 levels. Flat colours would hide such
  // errors.
  ASSERT_TRUE(test::runPython(folder.path, R"(
import sys
from PIL import Image
d = sys.argv[1]
a = Image.new('RGB', (400, 300))
a.putdata([(x * 255 // 399, y * 255 // 299, 128) for y in range(300) for x in range(400)])
a.save(d + '/a.png')
b = Image.new('RGB', (300, 200))
b.putdata([(200, (x + y) * 255 // 498, 255 - x * 255 // 299) for y in range(200) for x in range(300)])
b.save(d + '/b.png')
)", folder.path));
  // a is drawn whole at half size; b, wider than its square slide, by its centred square.
  const ODCollageRenderResult result =
      renderCollage(jobOf({500, 300}, colourBackground(1, 1, 1),
                          {slideOf(folder.at("a.png"), {{50, 50}, {200, 150}}),
                           slideOf(folder.at("b.png"), {{300, 100}, {150, 150}})}),
                    nullptr, nullptr);
  savePage(result, folder.at("page.png"));
  EXPECT_TRUE(result.unreadable.empty());
  // b is 300 x 200 and its slide is square, so a 200-wide square is kept, starting at (300 - 200)
  // / 2 = 50 and ending at 250. On the 300-high page a starts at row 300 - 50 - 150 = 100 and b at
  // row 300 - 100 - 150 = 50.
  ASSERT_TRUE(pageMatchesPillowComposite(folder, 500, 300, R"(
a = Image.open(d + '/a.png').resize((200, 150), Image.LANCZOS)
b = Image.open(d + '/b.png').crop((50, 0, 250, 200)).resize((150, 150), Image.LANCZOS)
page.paste(a, (50, 300 - 50 - 150))
page.paste(b, (300, 300 - 100 - 150)))"))
      << pythonLog(folder);
}

// Looks at the finished page and not at the decoded size: whatever reduction the decoder picks,
// the result must stay within 2 levels of Pillow's resize of the full picture.
TEST_F(CollageRendering, JPEGsFarLargerThanTheirSlidesDecodeReducedWithinTheComposite) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::havePythonModule("numpy"), "Debian's python3-pil and python3-numpy");
  test::TestFolder folder;
  ASSERT_TRUE(test::runPython(folder.path, R"(
import sys
from PIL import Image
d = sys.argv[1]
a = Image.new('RGB', (1600, 1200))
a.putdata([(x * 255 // 1599, y * 255 // 1199, (x + y) * 255 // 2798) for y in range(1200) for x in range(1600)])
a.save(d + '/a.jpg', quality=95, subsampling=0)  # 4:4:4: the chroma as the page shows it
)", folder.path)) << pythonLog(folder);
  // The whole picture on a 300 x 225 slide decodes at a quarter (400 x 300); the middle
  // quarter of it on a 200 x 150 slide at a half (800 x 600).
  auto cropped = slideOf(folder.at("a.jpg"), {{350, 50}, {200, 150}});
  // The crop is given in fractions of the picture: 0.25 x 1600 = 400 and 0.25 x 1200 = 300 for the
  // origin, 800 x 600 for the size. That is the box (400, 300, 1200, 900) in the script. Being
  // centred, it is the same box whichever way y runs.
  cropped->setCropLocation({{{0.25, 0.25}, {0.5, 0.5}}, 0});
  const ODCollageRenderResult result = renderCollage(
      jobOf({600, 300}, colourBackground(1, 1, 1), {slideOf(folder.at("a.jpg"), {{25, 25}, {300, 225}}), cropped}),
      nullptr, nullptr);
  savePage(result, folder.at("page.png"));
  EXPECT_TRUE(result.unreadable.empty());
  ASSERT_TRUE(pageMatchesPillowComposite(folder, 600, 300, R"(
a = Image.open(d + '/a.jpg').convert('RGB')
page.paste(a.resize((300, 225), Image.LANCZOS), (25, 300 - 25 - 225))
page.paste(a.crop((400, 300, 1200, 900)).resize((200, 150), Image.LANCZOS), (350, 300 - 50 - 150)))"))
      << pythonLog(folder);
}

// Each drawn side is divided by the crop's share of that side, and the larger result counts. For
// 200 x 150 with half of each side shown that is max(400, 300) = 400; for 100.2 x 50 with a tenth
// of the height it is max(100.2, 500) = 500. Shares above 1 count as 1. An empty side, an empty
// crop, NaN or a quotient too big for 32 bits, such as 100 / 1e-300, gives 0.
TEST(CollageSlideDecodeSide, IsTheDrawnSizeOverTheCropsShare) {
  struct Case {
    CGSize drawn;
    CGRect crop;
    std::int32_t side;
  } cases[] = {
      {{300, 225}, {{0, 0}, {1, 1}}, 300},
      {{554, 960}, {{0, 0}, {1, 1}}, 960},
      {{200, 150}, {{0.25, 0.25}, {0.5, 0.5}}, 400},
      {{100.2, 50}, {{0, 0}, {1, 0.1}}, 500},
      {{100, 50}, {{0, 0}, {2, 2}}, 100},  // a crop beyond the picture still needs the slide's size
      {{0, 50}, {{0, 0}, {1, 1}}, 0},
      {{100, 50}, {{0, 0}, {0, 1}}, 0},
      {{100, 50}, {{0, 0}, {1e-300, 1}}, 0},
      {{NAN, 50}, {{0, 0}, {1, 1}}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(collageSlideDecodeSide(c.drawn, c.crop), c.side) << c.drawn.width << " x " << c.drawn.height;
}

TEST_F(CollageRendering, ShadowTurnsWithTheSlide) {
  // Offset (5, -5) on an unturned slide falls right and below; turned by 90 degrees the
  // offset turns with it to (5, 5): right and above (y grows upwards on the page).
  const CGSize turned = correctedShadowOffsetForRotatedViewWithAngle(-std::numbers::pi / 2, {5, -5});
  // Compared with a tolerance because the cosine of a rounded pi / 2 is not exactly zero. A
  // quarter turn takes (x, y) to (-y, x), so (5, -5) becomes (5, 5).
  EXPECT_NEAR(turned.width, 5, 1e-5);
  EXPECT_NEAR(turned.height, 5, 1e-5);

  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::TestFolder folder;
  ASSERT_TRUE(test::runPython(folder.path, R"(
import sys
from PIL import Image
Image.new('RGB', (100, 100), (255, 0, 0)).save(sys.argv[1] + '/red.png')
)", folder.path));
  // The shadow reaches 5 pixels past the slide, and the script reads pixels 2 or 3 beyond the
  // edge, for example column 152 where the slide ends at 149. It expects full black there.
  ODCollageRenderShadow shadow;
  shadow.offset = {5, -5};
  shadow.color = CGPtr<CGColor>(CGColorCreateGenericGray(0, 1));
  // The plain red square looks the same at 0 and at 90 degrees, so the shadow alone tells the two
  // pages apart. Its right side is dark in both, while the dark strip below moves above.
  for (double angle : {0.0, 90.0}) {
    SCOPED_TRACE(angle);
    const std::string name = "page" + std::to_string(int(angle)) + ".png";
    savePage(renderCollage(jobOf({200, 200}, colourBackground(1, 1, 1),
                                 {slideOf(folder.at("red.png"), {{50, 50}, {100, 100}}, angle)}, shadow),
                           nullptr, nullptr),
             folder.at(name));
    // Rows from the top: the slide covers rows 50 to 149 and columns 50 to 149.
    ASSERT_TRUE(test::runPython(folder.path, R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1] + '/' + sys.argv[2]).convert('RGB')
below, above = (sys.argv[3] == '0'), (sys.argv[3] == '90')
assert im.getpixel((100, 100)) == (255, 0, 0)
assert im.getpixel((152, 100)) == (0, 0, 0), im.getpixel((152, 100))  # right: both
assert (im.getpixel((100, 152)) == (0, 0, 0)) == below, im.getpixel((100, 152))
assert (im.getpixel((100, 47)) == (0, 0, 0)) == above, im.getpixel((100, 47))
assert im.getpixel((47, 100)) == (255, 255, 255)  # never left
)", folder.path + " " + name + " " + std::to_string(int(angle))))
        << pythonLog(folder);
  }
}

// Border widths as given, in points.
struct PlainWidths : ODCollageBorderOwner {
  // Handing the width back unchanged makes setWidth(10) a band of 10 points on the page, which the
  // pixel positions in the border test count on.
  double valueOfBorderWidth(double relativeWidth) const override { return relativeWidth; }
};

TEST_F(CollageRendering, BordersBandTheSlideAndFrameMasksShapeIt) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::TestFolder folder;
  ASSERT_TRUE(test::runPython(folder.path, R"(
import sys
from PIL import Image
Image.new('RGB', (100, 100), (255, 0, 0)).save(sys.argv[1] + '/red.png')
)", folder.path));
  auto owner = std::make_shared<PlainWidths>();
  auto solid = std::make_shared<ODCollageSlideSolidColorBorder>();
  solid->setColor(ArchivedColor::colorWithCalibratedRed(0, 0, 1, 1));
  solid->setWidth(10);
  // A round mask: white paints, black keeps the page.
  CGPtr<CGColorSpace> grey(CGColorSpaceCreateDeviceGray());
  // A bytes-per-row of 0 lets Core Graphics work out the row length. The mask has the slide's own
  // size, 100 x 100, so mask and slide pixels correspond one to one.
  CGPtr<CGContext> maskPage(CGBitmapContextCreate(nullptr, 100, 100, 8, 0, grey.get(), kCGImageAlphaNone));
  // The black fill has to come before the white ellipse, as it covers the whole page and would
  // wipe the ellipse out.
  CGContextSetGrayFillColor(maskPage.get(), 0, 1);
  CGContextFillRect(maskPage.get(), CGRectMake(0, 0, 100, 100));
  CGContextSetGrayFillColor(maskPage.get(), 1, 1);
  CGContextFillEllipseInRect(maskPage.get(), CGRectMake(0, 0, 100, 100));
  auto frame = std::make_shared<ODCollageSlideImageFrame>();
  frame->setFrameMask(CGPtr<CGImage>(CGBitmapContextCreateImage(maskPage.get())).get());
  // The two borders are pointers to different classes, and a braced list in a range-for needs one
  // element type, hence the explicit conversions to the base pointer.
  for (const ODCollageSlideBorderPtr& border : {ODCollageSlideBorderPtr(solid), ODCollageSlideBorderPtr(frame)}) {
    const bool banded = border == solid;
    SCOPED_TRACE(banded ? "solid" : "frame");
    const ODCollageRenderJob job = ODCollageRenderJob::snapshot(
        "Trip", {200, 200}, 300, colourBackground(1, 1, 1), {slideOf(folder.at("red.png"), {{50, 50}, {100, 100}})},
        border, owner, std::nullopt);
    savePage(renderCollage(job, nullptr, nullptr), folder.at("page.png"));
    // The band covers columns 50 to 59, so 54 and the corner at 53 lie in it. The round mask has
    // its centre at 100 and a radius of 50: column 54 is 46 away and stays red, while the corner
    // is about 66 away and shows the page. Column 45 lies outside the slide and proves that the
    // band grows inwards.
    ASSERT_TRUE(test::runPython(folder.path, R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1] + '/page.png').convert('RGB')
banded = sys.argv[2] == '1'
assert im.getpixel((100, 100)) == (255, 0, 0), im.getpixel((100, 100))
edge = im.getpixel((54, 100))  # inside the slide, within its 10-point band
assert edge == ((0, 0, 255) if banded else (255, 0, 0)), edge
corner = im.getpixel((53, 53))  # the slide's corner: outside the round mask
assert corner == ((0, 0, 255) if banded else (255, 255, 255)), corner
assert im.getpixel((45, 100)) == (255, 255, 255)
)", folder.path + (banded ? " 1" : " 0")))
        << pythonLog(folder);
  }
}

TEST_F(CollageRendering, MissingPictureIsLeftOutAndNamed) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::TestFolder folder;
  ASSERT_TRUE(test::runPython(folder.path, R"(
import sys
from PIL import Image
Image.new('RGB', (60, 60), (0, 0, 255)).save(sys.argv[1] + '/one.png')
Image.new('RGB', (60, 60), (0, 255, 0)).save(sys.argv[1] + '/three.png')
)", folder.path));
  Reports reports;
  // The background is yellow so that the gap left by the missing slide can be told from both
  // pictures and from a bare white page.
  const ODCollageRenderResult result =
      renderCollage(jobOf({300, 100}, colourBackground(1, 1, 0),
                          {slideOf(folder.at("one.png"), {{0, 20}, {60, 60}}),
                           slideOf(folder.at("gone.png"), {{100, 20}, {60, 60}}),
                           slideOf(folder.at("three.png"), {{200, 20}, {60, 60}})}),
                    &Reports::callback, &reports);
  // The missing slide gets no title and repeats 33 instead of moving on to 66; the last slide
  // still ends at 100. The order matters, as the vectors are compared entry by entry.
  EXPECT_EQ(reports.seen, (std::vector<std::string>{"title Processing file: one.png", "33", "33",
                                                   "title Processing file: three.png", "100"}));
  EXPECT_EQ(result.unreadable, (std::vector<std::string>{folder.at("gone.png")}));
  // The result keeps the full path, while the notice shows the file name alone.
  EXPECT_EQ(collageRenderNotice(result), "1 pictures could not be loaded: gone.png");
  savePage(result, folder.at("page.png"));
  ASSERT_TRUE(test::runPython(folder.path, R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1] + '/page.png').convert('RGB')
assert im.getpixel((30, 50)) == (0, 0, 255)
assert im.getpixel((130, 50)) == (255, 255, 0), im.getpixel((130, 50))  # the background
assert im.getpixel((230, 50)) == (0, 255, 0)
)", folder.path)) << pythonLog(folder);
}

TEST_F(CollageRendering, RefusedAndStoppedJobsMakeNoPage) {
  test::TestFolder folder;
  // The picture is made without Python, so this test needs no installed tools. The nested
  // temporaries live to the end of the whole statement, so context, colour space and image all
  // outlast the write.
  ODQWriteImageAsPNG(CGPtr<CGImage>(CGBitmapContextCreateImage(
                         CGPtr<CGContext>(CGBitmapContextCreate(nullptr, 8, 8, 8, 0,
                                                                CGPtr<CGColorSpace>(CGColorSpaceCreateDeviceRGB()).get(),
                                                                kCGImageAlphaPremultipliedLast))
                             .get()))
                         .get(),
                     folder.at("small.png"));
  const ODCollageElementStack one{slideOf(folder.at("small.png"), {{0, 0}, {8, 8}})};

  Reports reports;
  // 60000 x 60000 is 3.6 billion pixels, about 14 GB at four bytes each. The job must be refused
  // before it draws, which the empty report list confirms.
  const ODCollageRenderResult huge =
      renderCollage(jobOf({60000, 60000}, colourBackground(1, 1, 1), one), &Reports::callback, &reports);
  EXPECT_FALSE(huge.page);
  EXPECT_EQ(huge.failure, "The collage is too large to render (60000 × 60000 pixels).");
  EXPECT_TRUE(reports.seen.empty());

  // NaN is tried apart from zero and negative sizes because comparisons such as width <= 0 are
  // false for it. The failure wording is left open here; there just has to be one.
  for (CGSize page : {CGSize{0, 100}, CGSize{NAN, 100}, CGSize{-5, 100}}) {
    const ODCollageRenderResult none = renderCollage(jobOf(page, nullptr, one), nullptr, nullptr);
    EXPECT_FALSE(none.page);
    EXPECT_FALSE(none.failure.empty());
  }

  Reports stopping;
  stopping.stopAtFirstTitle = true;
  // The same slide is given twice, so a job that ignored the stop would report a percentage and a
  // second title. Exactly one entry shows that it ended right after the first title.
  const ODCollageRenderResult stopped =
      renderCollage(jobOf({100, 100}, colourBackground(1, 1, 1), {one[0], one[0]}), &Reports::callback, &stopping);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_FALSE(stopped.page);
  EXPECT_EQ(stopping.seen.size(), 1u);
}

// Nothing is drawn, so the paths need not exist. The URLs are changed inside the existing location
// objects: a snapshot that copied the slide but shared its location would pick up the edit and
// fail here.
TEST_F(CollageRendering, JobKeepsItsOwnCopyOfTheCollage) {
  auto slide = slideOf("/pictures/a.jpg", {{0, 0}, {10, 10}});
  slide->setCropLocation({{{0.25, 0.25}, {0.5, 0.5}}, 0});
  auto background = std::make_shared<ODCollageCanvasBackgroundImage>();
  background->setImageRL(ODCollageResourceLocation::locationWithURL("/pictures/b.jpg"));
  const ODCollageRenderJob job = ODCollageRenderJob::snapshot("Trip", {10, 10}, 300, background, {slide},
                                                              nullptr, nullptr, std::nullopt);
  // Edits after the snapshot, as the window may make while the worker draws.
  slide->imageRL()->setURL("/elsewhere/c.jpg");
  slide->setBounds({{5, 5}, {1, 1}});
  background->imageRL()->setURL("/elsewhere/d.jpg");
  auto copied = std::dynamic_pointer_cast<ODCollageSlide>(job.elements.at(0));
  // Stops the test before the copied slide is dereferenced, should the cast have given null.
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->imageRL()->url(), "/pictures/a.jpg");
  EXPECT_EQ(copied->bounds().origin.x, 0);
  EXPECT_EQ(copied->cropLocation(), (ODElementLocation{{{0.25, 0.25}, {0.5, 0.5}}, 0}));
  EXPECT_EQ(std::dynamic_pointer_cast<ODCollageCanvasBackgroundImage>(job.background)->imageRL()->url(),
            "/pictures/b.jpg");
  // The job was given a null border; snapshot turns that into an empty border object.
  EXPECT_EQ(job.border->type(), kODCollageBorderEmpty);
}

}  // namespace
}  // namespace od
