/*
 * Checks the images the bridge hands out for drawing against known pixels, using small documents
 * built in memory. Each test builds a one-layer model, changes the document record directly, then
 * asks the bridge for its cached bitmap or a new image. The cases cover when the layer's own
 * bitmap is borrowed, how a kept profile is matched for printing, how a selection becomes a
 * floating bitmap, and how three transparent layers compose. References returned by the new and
 * copy members go into owning pointers, while the cached bitmap stays a plain borrowed pointer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Shared/Editing/PendingAdjustmentValues.h"
#include "Backend/Shared/ImageRecord/ODKeptFileChunks.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using testsupport::ContextPtr;
using testsupport::pixelAt;

class ReadyToDrawBridgeTest : public testsupport::CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    // Work already queued runs here, before the test body starts, so it cannot change the model
    // halfway through a check.
    drainMainQueue();
  }
  /// A model of one opaque RGB layer.
  std::shared_ptr<ODImageDocumentDataBridge> imageModel(std::size_t width, std::size_t height) {
    auto bridge = ODImageDocumentDataBridge::create();
    ODDocumentData* d = bridge->docData().get();
    setImageDimensions(d, SInt64(width), SInt64(height));
    d->bildPtr()->BitsProPixel = 32;
    // The pointer that owns the filled bitmap is a temporary and lets go at the end of this
    // statement, so the layer has to keep a reference of its own.
    getLayerList(d)->front()->setImageContext(testsupport::filledContext(width, height, 32, false, 3).get());
    return bridge;
  }
};

TEST_F(ReadyToDrawBridgeTest, PlainPictureIsBorrowedUntilAnAdjustmentIsPending) {
  auto bridge = imageModel(8, 6);
  ODDocumentData* d = bridge->docData().get();
  // Before the first update nothing is cached, and the cached image member returns null rather
  // than building the bitmap itself.
  EXPECT_EQ(bridge->cachedImageReadyToDrawContext(), nullptr);
  EXPECT_EQ(CGPtr<CGImage>(bridge->newCachedReadyToDrawImage()).get(), nullptr);
  bridge->updateImageReadyToDrawContext();
  EXPECT_EQ(bridge->cachedImageReadyToDrawContext(), getCurrentImageContext(d));

  // 100 is the neutral brightness, so 101 is enough to count as pending and force a separate
  // bitmap, which ImageReadyAllocated then marks as the document's own.
  setDocAdjustBrightness(d, 101);
  bridge->updateImageReadyToDrawContext();
  EXPECT_NE(bridge->cachedImageReadyToDrawContext(), getCurrentImageContext(d));
  EXPECT_EQ(d->bildPtr()->ImageReadyAllocated, 1);
  setDocAdjustBrightness(d, 100);
  // No update is called after the brightness returns to 100: this member updates by itself, and
  // the next check shows the cache borrowing the layer again.
  CGPtr<CGImage> image(bridge->newReadyToDrawImageMatchedWithProfile());
  EXPECT_EQ(bridge->cachedImageReadyToDrawContext(), getCurrentImageContext(d));
  ASSERT_TRUE(image);
  EXPECT_EQ(CGImageGetWidth(image.get()), 8u);

  // Fractional sizes are cut, not rounded: 4.5 x 3.9 gives 4 x 3 pixels. The last argument is cast
  // to CGInterpolationQuality.
  CGPtr<CGImage> scaled(bridge->newCachedReadyToDrawImageMatchedWithProfileScaledToSize(CGSize{4.5, 3.9}, 3));
  ASSERT_TRUE(scaled);
  EXPECT_EQ(CGImageGetWidth(scaled.get()), 4u);
  EXPECT_EQ(CGImageGetHeight(scaled.get()), 3u);
  // A picture of 30,000 x 20,000 is scaled in bands of 3,333 rows (computed, not made).
  EXPECT_EQ(ODQComputeImageBands(30000, 20000, CGRectMake(0, 0, 3000, 2000)).front().rows, 3333u);
}

// A picture the open kept in its own wide profile prints as the screen shows it: the
// print image holds its colours matched into sRGB (the values Pillow's ImageCms gives),
// with matching off its own samples. The profile was only attached to the image, which
// the print's drawing takes as sRGB.
TEST_F(ReadyToDrawBridgeTest, PrintImageOfAPictureInItsOwnProfileIsMatchedForMatching) {
  const std::string wide = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
  OD_REQUIRE_INSTALLED(std::filesystem::exists(wide), "icc-profiles-free");
  auto bridge = imageModel(4, 3);
  ODDocumentData* d = bridge->docData().get();
  CGContextRef layer = getCurrentImageContext(d);
  for (std::size_t y = 0; y < 3; ++y)
    for (std::size_t x = 0; x < 4; ++x) {
      // Byte 0 of a pixel is not a colour; red, green and blue follow at 1 to 3, which is why the
      // comparison below reads p[k + 1].
      auto* p = const_cast<std::uint8_t*>(pixelAt(layer, x, y));
      p[1] = 20, p[2] = 170, p[3] = 40;
    }
  d->setProfileURL(wide);
  d->bildPtr()->ProfileValid = 1;
  // The bridge converts only if profileKeptForScreen yields a profile for the document, so the
  // kept record names the same file as the document and is marked both valid and kept for the
  // screen.
  auto kept = std::make_shared<ODKeptFileChunks>();
  kept->profileURL = wide;
  kept->profileValid = kept->profileKeptForScreen = true;
  d->setKeptFileChunks(kept);
  // Matching on comes first on purpose of the check: a plain picture's cached bitmap is the layer
  // itself, so converting it in place instead of in a duplicate would spoil the 20, 170, 40
  // expected by the second pass.
  for (const bool matching : {true, false}) {
    SCOPED_TRACE(matching);
    params->useColorSyncMatching = matching;
    CGPtr<CGImage> image(bridge->newReadyToDrawImageMatchedWithProfile());
    ASSERT_TRUE(image);
    CGPtr<CGContext> drawn(ODQCreateBitmapContextForColorModel(4, 3, 32, kODQModelRGB, false));
    CGContextDrawImage(drawn.get(), CGRectMake(0, 0, 4, 3), image.get());
    const std::uint8_t* p = pixelAt(drawn.get(), 2, 1);
    // Matched into sRGB, the green of 170 becomes 172 and red drops from 20 to 0, because so
    // saturated a green lies outside sRGB. The tolerance of 2 absorbs rounding.
    const int want[3] = {matching ? 0 : 20, matching ? 172 : 170, matching ? 1 : 40};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(int(p[k + 1]), want[k], 2) << k;
  }
}

TEST_F(ReadyToDrawBridgeTest, SelectedContextLiftsTheSelection) {
  auto bridge = imageModel(8, 6);
  ODDocumentData* d = bridge->docData().get();
  EXPECT_FALSE(bridge->hasSelectedContext());
  auto region = ODSelectionRegion::initEmptyWithSize(CGSize{8, 6});
  region->addRect(CGRectMake(1, 1, 3, 2));
  d->setSelectionRegion(region);
  // Asking is not a passive query: the member obtains the floating bitmap and releases its
  // reference, and the selection stays floating afterwards.
  EXPECT_TRUE(bridge->hasSelectedContext());
  ASSERT_TRUE(hasSelectionContext(d));  // now floating
  CGPtr<CGContext> selected(bridge->newSelectedContext());
  // The same bitmap comes back with an added reference, not a copy. Its width of 3 is that of the
  // selected rectangle, not the layer's 8.
  EXPECT_EQ(selected.get(), getSelectionContext(d));
  EXPECT_EQ(CGBitmapContextGetWidth(selected.get()), 3u);
}

// Three layers with alpha, shown with alpha and flattened as the canvas image, equal
// Pillow's alpha_composite of them.
TEST_F(ReadyToDrawBridgeTest, CanvasOfThreeLayersMatchesAlphaComposite) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  constexpr std::size_t W = 16, H = 12;
  auto bridge = imageModel(W, H);
  ODDocumentData* d = bridge->docData().get();
  // With this preference on, the ready bitmap keeps an alpha channel, which the comparison with a
  // transparent result needs.
  defaults->setBool(true, "ODDisplayWithAlpha");
  d->bildPtr()->FarbModus = 4;  // an RGB document: the canvas is flattened in colour
  test::ScratchFolder folder;
  ODLayerList* layers = getLayerList(d);
  // The model starts with one opaque layer, which would hide the transparency under test.
  layers->clear();
  for (int n = 0; n < 3; ++n) {
    ContextPtr image(ODQCreateBitmapContextForColorModel(W, H, 32, kODQModelRGB, false));
    ContextPtr alpha(ODQCreateGrayBitmapContext(W, H, 8));
    std::vector<std::uint8_t> rgba;  // rows from the top, straight alpha
    for (std::size_t row = 0; row < H; ++row)
      for (std::size_t x = 0; x < W; ++x) {
        // pixelAt counts rows from the bottom, so H - 1 - row turns a row counted from the top
        // into its index.
        auto* p = const_cast<std::uint8_t*>(pixelAt(image.get(), x, H - 1 - row));
        p[1] = std::uint8_t(40 * n + 13 * x);
        p[2] = std::uint8_t(200 - 15 * row);
        p[3] = std::uint8_t(60 * n + 7 * (x + row));
        // One pixel in four is fully transparent; the others take 110, 155, 200 or 245. For n = 0,
        // row 0, x = 1 the alpha is 110 + 45 = 155, and the layer's alpha bitmap, which stores the
        // inverse, gets 100.
        const std::uint8_t a = std::uint8_t((x + 3 * row + 5 * n) % 4 == 0 ? 0 : 110 + 45 * ((x + n) % 4));
        *const_cast<std::uint8_t*>(pixelAt(alpha.get(), x, H - 1 - row)) = std::uint8_t(255 - a);
        rgba.insert(rgba.end(), {p[1], p[2], p[3], a});
      }
    ASSERT_TRUE(test::writeFileBytes(folder.file("layer" + std::to_string(n) + ".raw"), rgba));
    auto layer = std::make_shared<ODBitmapLayer>();
    layer->setImageContext(image.get());
    layer->setImageAlphaContext(alpha.get());
    layers->push_back(layer);  // element 0 lies on top
  }
  bridge->updateImageReadyToDrawContext();
  CGContextRef ready = bridge->cachedImageReadyToDrawContext();
  ASSERT_NE(ready, nullptr);
  ASSERT_TRUE(ODQHasBitmapContextAlpha(ready));
  std::vector<std::uint8_t> composed;  // premultiplied ARGB, rows from the top
  for (std::size_t row = 0; row < H; ++row)
    for (std::size_t x = 0; x < W; ++x) {
      const std::uint8_t* p = pixelAt(ready, x, H - 1 - row);
      composed.insert(composed.end(), p, p + 4);
    }
  ASSERT_TRUE(test::writeFileBytes(folder.file("ready.raw"), composed));
  // The canvas image flattens the same layers through the general compositor.
  CGPtr<CGImage> canvas(bridge->copyCanvasCGImageApplyProfile(false));
  ASSERT_TRUE(canvas);
  ASSERT_EQ(CGImageGetBitsPerPixel(canvas.get()), 32u);
  const std::uint8_t* canvasBytes = CGDataProviderGetBytePtr(CGImageGetDataProvider(canvas.get()));
  std::vector<std::uint8_t> flattened;  // rows from the top, as the image holds them
  // Rows are copied one at a time, 4 * W bytes each, because the image's row stride may include
  // padding the script does not expect.
  for (std::size_t row = 0; row < H; ++row)
    flattened.insert(flattened.end(), canvasBytes + row * CGImageGetBytesPerRow(canvas.get()),
                     canvasBytes + row * CGImageGetBytesPerRow(canvas.get()) + 4 * W);
  ASSERT_TRUE(test::writeFileBytes(folder.file("canvas.raw"), flattened));
  // The script stacks layer 2 first and layer 0 last, then premultiplies the result: red 200 at
  // alpha 128 is expected as 100.4. A difference of up to 1.5 per byte passes as rounding.
  EXPECT_TRUE(test::runPython(
      folder.path(),
      "import sys\n"
      "from PIL import Image\n"
      "f = sys.argv[1]\n"
      "size = (" + std::to_string(W) + ", " + std::to_string(H) + ")\n"
      "out = Image.new('RGBA', size, (0, 0, 0, 0))\n"
      "for n in (2, 1, 0):\n"
      "    out = Image.alpha_composite(out, Image.frombytes('RGBA', size, open(f + '/layer%d.raw' % n, 'rb').read()))\n"
      "worst = 0\n"
      "for name in ('ready.raw', 'canvas.raw'):\n"
      "    ready = open(f + '/' + name, 'rb').read()\n"
      "    for i, (r, g, b, a) in enumerate(out.getdata()):\n"
      "        want = (a, r * a / 255, g * a / 255, b * a / 255)\n"
      "        worst = max([worst] + [abs(ready[4 * i + k] - want[k]) for k in range(4)])\n"
      "print(worst)\n"
      "sys.exit(0 if worst <= 1.5 else 1)\n",
      folder.path()))
      << [&] {
           // The streamed text is evaluated only when the expectation fails, so the log is not
           // read on success.
           const auto log = test::readFileBytes(folder.file("python.log"));
           return std::string(log.begin(), log.end());
         }();
}

}  // namespace
}  // namespace od
