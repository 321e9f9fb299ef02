/*
 * Checks the folder icon builder at three levels: pixel positions in a written PNG, the choice of
 * cached pictures for a folder, and the fitting and mirroring helpers. Test pictures are
 * single-colour bitmaps, so a known position has a known colour and two icons can be compared byte
 * by byte. The fixture's folder stands in for a real one: it supplies the files to build from and
 * keeps what the builder reports back. Previews reach the builder through the static preview
 * cache, which outlives a test, so teardown removes them by path.
 */
#include "Browser/Caches/ODFolderIconBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Browser/Caches/ODSharedCache.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ImageIO/ImageIO.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// Returns a reference the caller must release; the snapshot stays valid after the local context
// and colour space are gone. Rows are w * 4 bytes, four 8-bit components per pixel without
// padding.
CGImageRef solidPicture(std::size_t w, std::size_t h, double r, double g, double b) {
  CGPtr<CGColorSpace> space(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, w, h, 8, w * 4, space.get(), kCGImageAlphaPremultipliedLast));
  CGContextSetRGBFillColor(c.get(), r, g, b, 1);
  CGContextFillRect(c.get(), CGRectMake(0, 0, double(w), double(h)));
  return CGBitmapContextCreateImage(c.get());
}

// Copies whole rows, including any padding, so equality is meaningful only between images of the
// same size and row layout.
std::vector<std::uint8_t> pixelBytes(CGImageRef image) {
  const std::uint8_t* p = CGImageGetBytePtr(image);
  return std::vector<std::uint8_t>(p, p + CGImageGetBytesPerRow(image) * CGImageGetHeight(image));
}

// Takes over the reference it is given and releases it with the preview. A caller that keeps its
// own picture must pass a retained one.
struct CachedTestPreview : ODCachedPreview {
  explicit CachedTestPreview(CGImageRef image) : picture(image) {}
  CGImageRef previewPicture() const override { return picture.get(); }
  CGPtr<CGImage> picture;
};

struct TestFolder : ODFolderIconFolder {
  std::vector<ODDatabaseItem> files;
  // Starts with a value so that a builder that clears the list can be told from one that never
  // calls the setter.
  std::optional<std::vector<std::string>> previewFiles{std::vector<std::string>{"old"}};
  std::vector<ODDatabaseItem> previewFilesToBuildFrom() override { return files; }
  void setBuiltPreviewFiles(const std::optional<std::vector<std::string>>& paths) override { previewFiles = paths; }
};

class FolderIcon : public ::testing::Test {
 protected:
  void SetUp() override { UserDefaults::standardUserDefaults().setBool(false, "ODBrowserCacheOnDisk"); }
  void TearDown() override {
    // Covers every file of the folder, including those a test never cached.
    for (const auto& f : folder.files) ODPreviewCache::uncacheForKey(f.path);
    UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserCacheOnDisk");
  }
  TestFolder folder;
  test::ScratchFolder dir;
};

// One picture: a white card turned by -15 degrees about the icon's centre. numpy reads the
// written icon at points computed from the layout: just inside each card corner (white),
// just outside it (not white), and inside the picture's corners (red).
TEST_F(FolderIcon, OnePictureIsACardTurnedAboutTheCentre) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy") && test::havePillow(), "Debian's python3-numpy and python3-pil");
  CGPtr<CGImage> red(solidPicture(100, 100, 1, 0, 0));
  CGPtr<CGImage> icon(ODFolderIconBuilder::newImageFromImages({red.get()}, {256, 256}));
  ASSERT_TRUE(icon);
  const std::string png = dir.file("icon.png");
  CGImageDestinationRef d = CGImageDestinationCreateWithURL(png, kUTTypePNG, 1);
  CGImageDestinationAddImage(d, icon.get(), nullptr);
  ASSERT_TRUE(CGImageDestinationFinalize(d));
  CGImageDestinationRelease(d);
  // The box is 0.9 x 256 less the border on both sides; a square fits at 15 degrees with
  // side box / (cos + sin); the card adds 0.022 x 256 each way.
  const std::string script = R"(import sys, math, numpy
from PIL import Image
a = numpy.asarray(Image.open(sys.argv[1]).convert('RGBA')).astype(int)
H = a.shape[0]
box = 0.9 * 256 * (1 - 2 * 0.022)
t = math.radians(-15)
side = box / (abs(math.cos(t)) + abs(math.sin(t)))
card = side / 2 + 0.022 * 256
pic = side / 2
def at(u, v):  # a point given in the card's own frame, turned and moved to the centre
    x = 128 + u * math.cos(t) - v * math.sin(t)
    y = 128 + u * math.sin(t) + v * math.cos(t)
    return a[int(H - y), int(x)]
bad = []
for sx, sy in ((1, 1), (1, -1), (-1, 1), (-1, -1)):
    inside = at(sx * (card - 2.5), sy * (card - 2.5))
    outside = at(sx * (card + 2.5), sy * (card + 2.5))
    picture = at(sx * (pic - 3), sy * (pic - 3))
    if list(inside) != [255, 255, 255, 255]: bad.append(('inside', sx, sy, list(inside)))
    if list(outside) == [255, 255, 255, 255]: bad.append(('outside', sx, sy, list(outside)))
    if not (picture[0] > 240 and picture[1] < 15 and picture[2] < 15): bad.append(('picture', sx, sy, list(picture)))
print(bad)
sys.exit(1 if bad else 0)
)";
  EXPECT_TRUE(test::runPython(dir.path(), script, png));
}

TEST_F(FolderIcon, UsesOnlyCachedPicturesAndRecordsThePreviewFiles) {
  // Each picture gets its own red value and width, so a wrong choice or order of pictures changes
  // the icon's bytes.
  const double shades[5] = {0.1, 0.3, 0.5, 0.7, 0.9};
  std::vector<CGPtr<CGImage>> pictures;
  for (int i = 0; i < 5; ++i) {
    // No file is written at these paths; they serve as cache keys.
    folder.files.push_back({dir.file("f" + std::to_string(i) + ".jpg"), 1.0, std::uint64_t(i + 1)});
    pictures.emplace_back(solidPicture(40 + 10 * std::size_t(i), 30, shades[i], 0.2, 0.4));
  }
  // Nothing cached: no icon, and the old preview files are cleared.
  EXPECT_FALSE(CGPtr<CGImage>(ODFolderIconBuilder::newPreviewImageForFolder(folder, {128, 128})));
  EXPECT_FALSE(folder.previewFiles);
  // Two of five uncached: the layout for three pictures, in the files' order.
  for (int i : {0, 2, 3}) ODPreviewCache::addCachedImage(std::make_shared<CachedTestPreview>(CGImageRetain(pictures[std::size_t(i)].get())), folder.files[std::size_t(i)].path);
  CGPtr<CGImage> icon(ODFolderIconBuilder::newPreviewImageForFolder(folder, {128, 128}));
  CGPtr<CGImage> three(ODFolderIconBuilder::newImageFromImages({pictures[0].get(), pictures[2].get(), pictures[3].get()}, {128, 128}));
  CGPtr<CGImage> five(ODFolderIconBuilder::newImageFromImages({pictures[0].get(), pictures[1].get(), pictures[2].get(), pictures[3].get(), pictures[4].get()}, {128, 128}));
  ASSERT_TRUE(icon && three && five);
  EXPECT_EQ(pixelBytes(icon.get()), pixelBytes(three.get()));
  // Shows that the comparison above can fail: an icon of all five pictures has different bytes.
  EXPECT_NE(pixelBytes(icon.get()), pixelBytes(five.get()));
  ASSERT_TRUE(folder.previewFiles);
  // All five files are recorded, although only three had a cached picture.
  EXPECT_EQ(folder.previewFiles->size(), 5u);
}

TEST_F(FolderIcon, FittingAndEdgeCases) {
  // One fit: the picture's size, the box, the turn in degrees and the expected size. Small
  // pictures are enlarged, and a turned one must fit with its corners: at 45 degrees a square of
  // side s spans s * sqrt(2), so a box of 200 allows about 141.4.
  struct Case {
    CGSize picture, box;
    double angle, w, h;
  } cases[] = {
      {{100, 100}, {200, 200}, 0, 200, 200},
      {{200, 100}, {200, 200}, 0, 200, 100},
      {{100, 200}, {200, 200}, 0, 100, 200},
      {{100, 100}, {200, 200}, 45, 200 / std::sqrt(2.0), 200 / std::sqrt(2.0)},
      {{0, 100}, {200, 200}, 10, 0, 0},
  };
  for (const Case& c : cases) {
    double x = -1, y = -1;
    const CGSize fitted = ODFolderIconBuilder::fitSizeForImageSize(c.picture, c.box, c.angle, &x, &y);
    EXPECT_NEAR(fitted.width, c.w, 1e-9) << c.picture.width << "x" << c.picture.height << " " << c.angle;
    EXPECT_NEAR(fitted.height, c.h, 1e-9) << c.picture.width << "x" << c.picture.height << " " << c.angle;
  }
  // A picture without width: an empty rectangle at its centre, so only its card shows.
  ODFolderIconPictureProperties properties;
  const CGRect empty = ODFolderIconBuilder::fitRectForImageAtIndex(1, {0, 30}, &properties, 2, {200, 100});
  EXPECT_EQ(properties.angle, 6);
  EXPECT_EQ(empty.size.width, 0);
  // With no extent the rectangle's origin is the centre itself, here (124, 34) on the 200 by 100
  // canvas.
  EXPECT_DOUBLE_EQ(empty.origin.x, 0.62 * 200);
  EXPECT_DOUBLE_EQ(empty.origin.y, 0.34 * 100);
  // An empty list gives null, not a blank icon.
  EXPECT_FALSE(CGPtr<CGImage>(ODFolderIconBuilder::newImageFromImages({}, {64, 64})));

  // Mirroring top to bottom.
  EXPECT_FALSE(CGPtr<CGImage>(ODFolderIconBuilder::newFlippedImageFromImage(nullptr)));
  CGPtr<CGColorSpace> space(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, 4, 2, 8, 16, space.get(), kCGImageAlphaPremultipliedLast));
  CGContextSetRGBFillColor(c.get(), 1, 0, 0, 1);
  CGContextFillRect(c.get(), CGRectMake(0, 1, 4, 1));  // the upper row red
  CGPtr<CGImage> upper(CGBitmapContextCreateImage(c.get()));
  CGPtr<CGImage> flipped(ODFolderIconBuilder::newFlippedImageFromImage(upper.get()));
  CGPtr<CGImage> upright(ODFolderIconBuilder::newFlippedImageFromImage(flipped.get()));
  ASSERT_TRUE(flipped && upright);
  // Rules out a flip that does nothing, which would pass the equality check below.
  EXPECT_NE(pixelBytes(flipped.get()), pixelBytes(upright.get()));
  CGPtr<CGImage> again(ODFolderIconBuilder::newFlippedImageFromImage(upright.get()));
  // A third flip must equal the first, so two flips cancel out. Both sides come from the flip
  // function, which keeps the row layout of the source bitmap out of the comparison.
  EXPECT_EQ(pixelBytes(flipped.get()), pixelBytes(again.get()));
}

}  // namespace
}  // namespace od
