/*
 * Draws collage backgrounds and borders into small bitmap contexts, loads frame masks and
 * full-size pictures, watches preview files, and compares the results with known values. Some
 * drawings are saved as PNG and measured by Pillow scripts, others are read byte by byte from the
 * context. Settings make a round trip through KeyedArchiver and unarchiveCollageModelObject, so a
 * checked setting that is not written or not read back shows up here. Work that finishes on the
 * main queue needs the test itself to drain that queue, which drawingDrainUntil does until a
 * condition holds or time runs out. Tests that need files write them in a TestFolder of their own.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ODQImageIO.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "CollageMaker/Model/ODCollageArchive.h"
#include "CollageMaker/Model/ODCollageBackgrounds.h"
#include "CollageMaker/Model/ODCollageBorders.h"
#include "CollageMaker/Model/ODCollageImageFetcher.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// The core is started once for the whole suite, before its first test, so the tests share one
// running core and must not depend on its being fresh.
class CollageDrawing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::startCoreAsInstalled(); }
};

CGPtr<CGContext> drawingPage() { return CGPtr<CGContext>(ODQCreateARGBBitmapContext(400, 300)); }

// A PNG on disk lets a separate Python process judge the drawing, so the check does not rest on
// the same drawing code it tests.
void drawingSave(CGContextRef c, const std::string& path) {
  CGPtr<CGImage> image(CGBitmapContextCreateImage(c));
  ODQWriteImageAsPNG(image.get(), path);
}

// Polls by draining the main queue on the calling thread and then asking the condition, since jobs
// posted there do not run while the test merely sleeps. Returns whether the condition held. The
// condition is asked again after every drain, so it must be cheap and repeatable.
template <class Condition>
bool drawingDrainUntil(Condition done, int milliseconds) {
  // The steady clock keeps the limit right even if the system time is changed during the wait.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    drainMainQueue();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One more drain and check, so a job posted during the last sleep still counts and a limit of 0
  // still tests the condition once.
  drainMainQueue();
  return done();
}

// ---- Backgrounds -----------------------------------------------------------------------

TEST_F(CollageDrawing, BackgroundsDrawWhatPillowSees) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::havePythonModule("numpy"), "Debian's python3-pil and python3-numpy");
  test::TestFolder folder;
  // A 1000 x 1000 source with smooth ramps, written by Pillow.
  ASSERT_TRUE(test::runPython(folder.path, R"(
import sys
from PIL import Image
im = Image.new('RGB', (1000, 1000))
im.putdata([(x // 4, y // 4, (x + y) // 8) for y in range(1000) for x in range(1000)])
im.save(sys.argv[1] + '/source.png')
)", folder.path));
  auto fetcher = ODCollageImageFetcherByODLoader::fetcherWithContext(ODBContextManager::privateInstance());
  const CGRect page = CGRectMake(0, 0, 400, 300);

  ODCollageCanvasBackgroundColor colour;
  // Held by a shared pointer because it is used again after drawing, for the copy and archive
  // checks; the others can live on the stack.
  auto gradient = std::make_shared<ODCollageCanvasBackgroundGradient>();
  ODCollageCanvasBackgroundImage image;
  image.setImageRL(ODCollageResourceLocation::locationWithURL(folder.at("source.png")));
  ODCollageCanvasBackgroundImage noImage;
  // This file is never written, so the background has a location but no picture to draw. The
  // script expects plain white for it.
  noImage.setImageRL(ODCollageResourceLocation::locationWithURL(folder.at("missing.png")));
  ODCollageCanvasBackgroundColor noColour;
  // Without a colour the page must still come out white, the same as the default colour
  // background, and not keep the red set below.
  noColour.setColor(nullptr);
  ODCollageCanvasBackgroundGradient radial;
  // Type 0 runs from the centre outwards: the script finds the start colour at the middle pixel
  // (200, 150) and the full blue of the end colour in the corner.
  radial.setGradientType(0);
  struct Case {
    const ODCollageCanvasBackground* background;
    const char* file;
  } cases[] = {{&colour, "colour.png"}, {gradient.get(), "gradient.png"}, {&image, "image.png"},
               {&noImage, "noimage.png"}, {&noColour, "nocolour.png"}, {&radial, "radial.png"}};
  for (const Case& c : cases) {
    // A fresh page for each background, so nothing drawn by one case can hide a gap left by the
    // next.
    CGPtr<CGContext> ctx = drawingPage();
    // A left-over fill colour must not show through.
    CGContextSetRGBFillColor(ctx.get(), 1, 0, 0, 1);
    c.background->drawBackgroundInRect(ctx.get(), page, fetcher.get());
    drawingSave(ctx.get(), folder.at(c.file));
  }
  ASSERT_TRUE(test::runPython(folder.path, R"(
import sys
import numpy as np
from PIL import Image
d = sys.argv[1]
load = lambda n: np.asarray(Image.open(d + '/' + n).convert('RGBA')).astype(int)
for n in ('colour.png', 'noimage.png', 'nocolour.png'):
    assert (load(n) == 255).all(), n
g = load('gradient.png')
left, right = g[150, 0, :3], g[150, 399, :3]
assert (abs(left - [107, 204, 5]) <= 1).all(), left
assert (abs(right - [0, 143, 255]) <= 1).all(), right
r = load('radial.png')
assert (abs(r[150, 200, :3] - [107, 204, 5]) <= 2).all(), r[150, 200]
assert abs(r[0, 0, 2] - 255) <= 2, r[0, 0]
# The image: its middle band 1000 wide and 750 high, scaled to the page.
want = np.asarray(Image.open(d + '/source.png').crop((0, 125, 1000, 875)).resize((400, 300), Image.LANCZOS)).astype(int)
got = load('image.png')[:, :, :3]
diff = abs(got - want)
assert diff.mean() <= 2, diff.mean()
assert (abs(got[150, 200] - want[150, 200]) <= 2).all(), (got[150, 200], want[150, 200])
)", folder.path)) << "Pillow disagreed";

  // Copies copy every setting; archives bring them back.
  gradient->setGradientType(3);
  gradient->setAngle(45);
  // Three settings differ from the defaults while the start colour is left alone, so the loop
  // below checks both changed and untouched values. The start colour's green of 0.8 is the 204 of
  // 255 measured above.
  gradient->setColorTo(ArchivedColor::colorWithCalibratedRed(0.1, 0.2, 0.3, 0.5));
  auto copied = std::dynamic_pointer_cast<ODCollageCanvasBackgroundGradient>(gradient->copy());
  // The archive is read through the general entry point, which picks the class by itself; the cast
  // then fails with null if it picked another kind.
  auto archived = std::dynamic_pointer_cast<ODCollageCanvasBackgroundGradient>(
      unarchiveCollageModelObject(KeyedArchiver::archivedDataWithRootObject(*gradient)));
  for (const auto& g : {copied, archived}) {
    ASSERT_TRUE(g);
    EXPECT_EQ(g->gradientType(), 3);
    EXPECT_EQ(g->angle(), 45);
    EXPECT_EQ(g->colorTo()->blue, 0.3);
    EXPECT_EQ(g->colorFrom()->green, 0.8);
  }
  // The sum is 1 whether the default white is held as a grey value or as a red component, as long
  // as the other one is 0.
  EXPECT_EQ(ODCollageCanvasBackgroundColor().color()->white + ODCollageCanvasBackgroundColor().color()->red, 1.0);
  auto colourBack = std::dynamic_pointer_cast<ODCollageCanvasBackgroundColor>(
      unarchiveCollageModelObject(KeyedArchiver::archivedDataWithRootObject(noColour)));
  ASSERT_TRUE(colourBack);
  // The missing colour must come back as missing. A reader that fell back to the constructor's
  // white would fail here.
  EXPECT_FALSE(colourBack->color());
  auto imageBack = std::dynamic_pointer_cast<ODCollageCanvasBackgroundImage>(
      unarchiveCollageModelObject(KeyedArchiver::archivedDataWithRootObject(image)));
  ASSERT_TRUE(imageBack && imageBack->imageRL());
  // The source file exists, so its location can be archived as a bookmark or as a plain path;
  // either way the same path must come out.
  EXPECT_EQ(imageBack->imageRL()->url(), folder.at("source.png"));
  // Every kind comes back as itself.
  for (std::int64_t type = 0; type <= 6; ++type) {
    // Types 1 to 5 must give an object, as a null would count as 0 and differ from the type. 6
    // lies just past the last kind and must give none, hence the expected 0.
    auto made = makeCollageCanvasBackground(type);
    EXPECT_EQ(made ? made->type() : 0, type <= 5 ? type : 0);
    if (!made) continue;
    auto read = std::dynamic_pointer_cast<ODCollageCanvasBackground>(
        unarchiveCollageModelObject(KeyedArchiver::archivedDataWithRootObject(*made)));
    ASSERT_TRUE(read) << type;
    EXPECT_EQ(read->type(), type);
  }
  // The empty border writes no values of its own, so the class name in the archive is all that
  // brings the right type back.
  auto empty = std::dynamic_pointer_cast<ODCollageSlideBorder>(
      unarchiveCollageModelObject(KeyedArchiver::archivedDataWithRootObject(ODCollageSlideBorderEmpty())));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->type(), kODCollageBorderEmpty);
}

TEST_F(CollageDrawing, PatternTilesComeBackFromArchives) {
  CGPtr<CGContext> tile(ODQCreateARGBBitmapContext(4, 4));
  CGContextSetRGBFillColor(tile.get(), 0, 0, 1, 1);
  CGContextFillRect(tile.get(), CGRectMake(0, 0, 4, 4));
  // Quartz counts y upwards, so this red square covers the tile's bottom-left quarter, 2 by 2 of
  // its 4 by 4 pixels, and the rest stays blue. The uneven tile shows up a flipped or shifted
  // pattern.
  CGContextSetRGBFillColor(tile.get(), 1, 0, 0, 1);
  CGContextFillRect(tile.get(), CGRectMake(0, 0, 2, 2));
  CGPtr<CGImage> tileImage(CGBitmapContextCreateImage(tile.get()));
  ODCollageCanvasBackgroundPattern pattern;
  pattern.setPatternImage(tileImage.get());
  ASSERT_TRUE(pattern.patternColor());
  auto back = std::dynamic_pointer_cast<ODCollageCanvasBackgroundPattern>(
      unarchiveCollageModelObject(KeyedArchiver::archivedDataWithRootObject(pattern)));
  ASSERT_TRUE(back && back->patternColor());
  // Reading restores the pattern colour alone. The image stays null, which is why the copy made
  // next, unlike the original, has nothing to build a colour from.
  EXPECT_FALSE(back->patternImage());
  // A copy of a read pattern has neither image nor colour, and fills white.
  auto copy = std::dynamic_pointer_cast<ODCollageCanvasBackgroundPattern>(back->copy());
  EXPECT_FALSE(copy->patternColor());
  for (const ODCollageCanvasBackground* b : {static_cast<const ODCollageCanvasBackground*>(&pattern),
                                             static_cast<const ODCollageCanvasBackground*>(back.get()),
                                             static_cast<const ODCollageCanvasBackground*>(copy.get())}) {
    CGPtr<CGContext> ctx(ODQCreateARGBBitmapContext(8, 8));
    // Patterns are drawn here without a fetcher, as the tile is already in memory.
    b->drawBackgroundInRect(ctx.get(), CGRectMake(0, 0, 8, 8), nullptr);
    const auto* px = static_cast<const std::uint8_t*>(CGBitmapContextGetData(ctx.get()));
    // Rows may be padded, so offsets use the context's own row length. Row 0 is the top one, which
    // makes row 7 the bottom of the 8 by 8 page.
    const std::size_t rb = CGBitmapContextGetBytesPerRow(ctx.get());
    // ARGB: the bottom-left pixel (last row) and one a tile further on are red.
    if (b == copy.get()) {
      // Red alone does not tell white from the red tile, since both have 255 there; the blue byte
      // does, at 255 for white and 0 for red.
      EXPECT_EQ(px[7 * rb + 1], 255);
      EXPECT_EQ(px[7 * rb + 3], 255);
    } else {
      EXPECT_EQ(px[7 * rb + 1], 255);
      EXPECT_EQ(px[7 * rb + 3], 0);
      // Row 3 is y = 4 from the bottom and the pixel is x = 4, so this is the first pixel of the
      // tile one step right and one step up.
      EXPECT_EQ(px[3 * rb + 4 * 4 + 1], 255);
      EXPECT_EQ(px[3 * rb + 2 * 4 + 3], 255);  // blue beside it
    }
  }
}

// ---- Borders ---------------------------------------------------------------------------------

TEST_F(CollageDrawing, SolidBorderDrawsItsBand) {
  // 1000 x 800, margin 20 %, 4 slides: 50 % is 23 points.
  auto metrics = std::make_shared<ODCollagePageMetrics>(CGSize{1000, 800}, 20, 4);
  ODCollageSlideSolidColorBorder border;
  // The border holds its collage weakly. The local metrics pointer must outlive the checks, or the
  // width in points would drop to 0.
  border.setCollage(metrics);
  border.setWidth(50);
  border.setColor(ArchivedColor::colorWithCalibratedRed(1, 0, 0, 1));
  const CGRect slide = CGRectMake(50, 50, 300, 200);
  // 23 points come off each side: the origin moves from 50 to 73, and the size shrinks by 46, from
  // 300 by 200 to 254 by 154.
  EXPECT_EQ(border.imageRectForSlideRect(slide), CGRectMake(73, 73, 254, 154));
  struct Case {
    CGRect slide;
    bool colour;
    // The last case has a slide of 40 by 20, less than two bands of 23 in either direction, so no
    // band is drawn at all.
    int redRun;  // red pixels from the slide's left edge along its middle row
  } cases[] = {{slide, true, 23}, {slide, false, 0}, {CGRectMake(50, 50, 40, 20), true, 0}};
  for (const Case& c : cases) {
    border.setColor(c.colour ? ArchivedColor::colorWithCalibratedRed(1, 0, 0, 1) : nullptr);
    CGPtr<CGContext> ctx = drawingPage();
    // White ground ends the red run at the band's inner edge, because its green and blue bytes are
    // 255.
    CGContextSetRGBFillColor(ctx.get(), 1, 1, 1, 1);
    CGContextFillRect(ctx.get(), CGRectMake(0, 0, 400, 300));
    border.drawBorderInRect(ctx.get(), c.slide);
    const auto* px = static_cast<const std::uint8_t*>(CGBitmapContextGetData(ctx.get()));
    const std::size_t rb = CGBitmapContextGetBytesPerRow(ctx.get());
    // Turns the slide's middle height, counted from the bottom, into a memory row counted from the
    // top. For the first slide that is 300 - 1 - 150 = 149. The middle row is clear of the top and
    // bottom bands, so the run measures the left band alone.
    const std::size_t row = 300 - 1 - std::size_t(c.slide.origin.y + c.slide.size.height / 2);
    int run = 0;
    for (std::size_t x = std::size_t(c.slide.origin.x); x < 400; ++x) {
      const std::uint8_t* p = px + row * rb + x * 4;
      if (p[1] == 255 && p[2] == 0 && p[3] == 0) ++run;
      else break;
    }
    EXPECT_EQ(run, c.redRun);
  }
  // Without a colour the image is still inset by the width.
  border.setColor(nullptr);
  EXPECT_EQ(border.imageRectForSlideRect(slide), CGRectMake(73, 73, 254, 154));
  auto back = std::dynamic_pointer_cast<ODCollageSlideSolidColorBorder>(
      unarchiveCollageModelObject(KeyedArchiver::archivedDataWithRootObject(border)));
  ASSERT_TRUE(back);
  // Width and colour are archived apart: 50 replaces the default of 30 while the colour stays
  // null.
  EXPECT_EQ(back->width(), 50);
  EXPECT_FALSE(back->color());
  // A collage that uses no border draws with the empty one.
  EXPECT_EQ(activeCollageBorder(false, back)->type(), kODCollageBorderEmpty);
  EXPECT_EQ(activeCollageBorder(false, back)->imageRectForSlideRect(slide), slide);
  // The very same object is expected back, not an equal copy, so later changes to the collage's
  // border also reach the one drawn with.
  EXPECT_EQ(activeCollageBorder(true, back), back);
}

TEST_F(CollageDrawing, ImageFrameLoadsTheLatestMask) {
  test::TestFolder folder;
  for (auto [name, side] : {std::pair{"big.png", 900}, std::pair{"small.png", 16}}) {
    CGPtr<CGContext> c(ODQCreateARGBBitmapContext(std::size_t(side), std::size_t(side)));
    CGContextSetRGBFillColor(c.get(), 1, 1, 1, 1);
    CGContextFillRect(c.get(), CGRectMake(0, 0, side, side));
    CGPtr<CGImage> image(CGBitmapContextCreateImage(c.get()));
    ODQWriteImageAsPNG(image.get(), folder.at(name));
  }
  // The frame must be owned by a shared pointer, since its class is built on
  // enable_shared_from_this.
  auto frame = std::make_shared<ODCollageSlideImageFrame>();
  int changes = 0;
  frame->addObserver("changed", [&](const std::string&, KeyValueChange c) {
    // A change is announced before and after it happens; counting the second alone gives one per
    // change.
    if (c == KeyValueChange::didChange) ++changes;
  });
  // The slower first file is superseded by the second.
  frame->setMaskImageRL(ODCollageResourceLocation::locationWithURL(folder.at("big.png")));
  auto second = ODCollageResourceLocation::locationWithURL(folder.at("small.png"));
  frame->setMaskImageRL(second);
  // Waits for the mask and for the request to be cleared, so the test does not go on while the
  // latest load is still marked as running.
  ASSERT_TRUE(drawingDrainUntil([&] { return frame->frameMask() && !frame->fetchState(); }, 20000));
  // The condition is never true, so this drains for the full 200 ms and gives the superseded load
  // of the big file time to arrive. The next check would then see a width of 900 instead of 16.
  drawingDrainUntil([] { return false; }, 200);
  EXPECT_EQ(CGImageGetWidth(frame->frameMask()), 16u);
  // One change for two requests: the superseded load must not announce anything either.
  EXPECT_EQ(changes, 1);
  // The same object loads nothing again.
  frame->setMaskImageRL(second);
  // Looked at without draining, because a load started by the call would already have left its
  // request state here.
  EXPECT_FALSE(frame->fetchState());
  // A URL of none removes the mask at once.
  second->setURL("");
  // The location is the one the frame observes, so changing it reaches the frame inside setURL and
  // no queue needs draining.
  EXPECT_FALSE(frame->frameMask());
  // A file that cannot be read leaves no mask.
  frame->setMaskImageRL(ODCollageResourceLocation::locationWithURL(folder.at("none.png")));
  // A failed load must clear its request state as well, otherwise this wait would run for the
  // whole 20 seconds and fail.
  ASSERT_TRUE(drawingDrainUntil([&] { return !frame->fetchState(); }, 20000));
  EXPECT_FALSE(frame->frameMask());
  // Read from an archive, a frame starts loading at once.
  frame->setMaskImageRL(ODCollageResourceLocation::locationWithURL(folder.at("small.png")));
  auto back = std::dynamic_pointer_cast<ODCollageSlideImageFrame>(
      unarchiveCollageModelObject(KeyedArchiver::archivedDataWithRootObject(*frame)));
  ASSERT_TRUE(back);
  ASSERT_TRUE(drawingDrainUntil([&] { return back->frameMask() != nullptr; }, 20000));
}

// ---- Fetching and previews ------------------------------------------------------------------

TEST_F(CollageDrawing, FullSizeFetcherGivesTheUprightPicture) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::TestFolder folder;
  // A camera-size JPEG stored on its side (EXIF orientation 6), with a marked corner.
  ASSERT_TRUE(test::runPython(folder.path, R"(
import sys
from PIL import Image, ImageOps
d = sys.argv[1]
im = Image.new('RGB', (3000, 2000), (40, 90, 160))
im.paste((250, 20, 20), (0, 0, 300, 200))
exif = Image.Exif(); exif[0x0112] = 6
im.save(d + '/camera.jpg', quality=92, exif=exif.tobytes())
up = ImageOps.exif_transpose(Image.open(d + '/camera.jpg'))
open(d + '/upright.txt', 'w').write('%d %d %d %d %d' % ((up.width, up.height) + up.convert('RGB').getpixel((up.width - 50, 50))))
)", folder.path));
  // Pillow's own upright version supplies the expected size and corner colour. Orientation 6 turns
  // the stored 3000 by 2000 picture a quarter clockwise, to 2000 by 3000, which carries the marked
  // corner from top left to top right.
  std::ifstream in(folder.at("upright.txt"));
  int w = 0, h = 0, r = 0, g = 0, b = 0;
  in >> w >> h >> r >> g >> b;
  auto fetcher = ODCollageImageFetcherByODLoader::fetcherWithContext(ODBContextManager::privateInstance());
  // Starts as true so that the check below proves the fetcher wrote false and did not just leave
  // the variable alone.
  bool flipped = true;
  CGPtr<CGImage> image = fetcher->createCGImageForSlideImageURL(folder.at("camera.jpg"), &flipped);
  ASSERT_TRUE(image);
  EXPECT_FALSE(flipped);
  EXPECT_EQ(int(CGImageGetWidth(image.get())), w);
  EXPECT_EQ(int(CGImageGetHeight(image.get())), h);
  CGPtr<CGContext> c(ODQCreateARGBBitmapContext(std::size_t(w), std::size_t(h)));
  CGContextDrawImage(c.get(), CGRectMake(0, 0, w, h), image.get());
  const auto* px = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c.get()));
  // Row 50 from the top and 50 pixels in from the right edge, well inside the marked corner, which
  // measures 200 by 300 once upright. It is the point Pillow sampled.
  const std::uint8_t* p = px + 50 * CGBitmapContextGetBytesPerRow(c.get()) + std::size_t(w - 50) * 4;
  // JPEG is lossy and two decoders may round differently, so a difference of up to 6 levels is
  // accepted.
  EXPECT_NEAR(p[1], r, 6);
  EXPECT_NEAR(p[2], g, 6);
  EXPECT_NEAR(p[3], b, 6);
  // None for no file and for one that is no picture, silently.
  test::writeFileBytes(folder.at("junk.jpg"), {1, 2, 3});
  // Set again because the flag must be written even when there is no picture to return.
  flipped = true;
  EXPECT_FALSE(fetcher->createCGImageForSlideImageURL("", &flipped));
  EXPECT_FALSE(flipped);
  EXPECT_FALSE(fetcher->createCGImageForSlideImageURL(folder.at("junk.jpg"), nullptr));
}

// Records each notification as a short text. The mutex lets callbacks arrive on another thread
// while the test reads the list.
struct DrawingPreviewDelegate : ODCollagePreviewImageDelegate {
  std::mutex mutex;
  std::vector<std::string> events;
  void add(std::string e) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(std::move(e));
  }
  void previewImageWasChanged(ODCollagePreviewImage&) override { add("changed"); }
  void previewImageWasRemoved(ODCollagePreviewImage&) override { add("removed"); }
  void previewImageWasMoved(ODCollagePreviewImage&, const std::string& path) override {
    // The file name alone is kept, so the expected text does not depend on where the test folder
    // lies.
    add("moved " + std::filesystem::path(path).filename().string());
  }
  bool has(const std::string& e) {
    // Drains before taking the lock, because callbacks need the same mutex in add; holding it here
    // could leave the drain waiting for a callback that waits for the lock.
    drainCollagePreviewImageQueue();
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(events.begin(), events.end(), e) != events.end();
  }
};

TEST_F(CollageDrawing, PreviewImagesFollowTheirFiles) {
  test::TestFolder folder;
  for (const char* name : {"a.png", "b.png", "c.png"}) {
    CGPtr<CGContext> c(ODQCreateARGBBitmapContext(64, 48));
    CGPtr<CGImage> image(CGBitmapContextCreateImage(c.get()));
    ODQWriteImageAsPNG(image.get(), folder.at(name));
  }
  CGPtr<CGImage> preview = ODCollagePreviewImage::createPreviewImageAtURL(folder.at("a.png"), {32, 32});
  ASSERT_TRUE(preview);
  EXPECT_LE(CGImageGetWidth(preview.get()), 32u);

  auto delegate = std::make_shared<DrawingPreviewDelegate>();
  // Keeps the previews alive until their events have come and they have been stopped.
  std::vector<std::shared_ptr<ODCollagePreviewImage>> images;
  for (const char* name : {"a.png", "b.png", "c.png"}) {
    auto p = ODCollagePreviewImage::previewImageForURL(folder.at(name));
    p->setDelegate(delegate);
    p->setImage(preview.get());
    p->startPresenting();
    images.push_back(p);
  }
  // One kind of change for each file: a.png disappears, b.png moves within the folder, and c.png
  // grows by four bytes.
  std::filesystem::remove(folder.at("a.png"));
  std::filesystem::rename(folder.at("b.png"), folder.at("b2.png"));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ofstream(folder.at("c.png"), std::ios::binary | std::ios::app) << "more";
  // The events may come in any order, so each poll looks for all of them in the whole list.
  EXPECT_TRUE(drawingDrainUntil([&] { return delegate->has("removed") && delegate->has("moved b2.png") &&
                                             delegate->has("changed"); },
                                10000))
      << delegate->events.size();
  // A move is reported to the delegate but leaves the preview's own path as it was; taking over
  // the new path is up to whoever receives the event.
  EXPECT_EQ(images[1]->url(), folder.at("b.png"));
  for (auto& p : images) p->stopPresenting();
}

}  // namespace
}  // namespace od
