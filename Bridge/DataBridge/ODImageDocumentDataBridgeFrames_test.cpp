#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "tests/FontconfigLeakSuppression.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using namespace testsupport;

class DataBridgeFrames : public CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    drainMainQueue();
  }
  /// Runs a Pillow script that writes into the folder (its first argument).
  void pillow(const std::string& script) {
    ASSERT_TRUE(test::runPython(folder.path, "import sys\nfrom PIL import Image\nd = sys.argv[1]\n" + script,
                                "'" + folder.path + "'"))
        << folder.read("python.log");
  }
  /// The file opened as the program opens it, as a model.
  std::shared_ptr<ODImageDocumentDataBridge> open(const std::string& name) {
    std::shared_ptr<ODDocumentData> data;
    EXPECT_TRUE(openDocumentFromFile(context, 1, &data, true, false, folder.ref(name), 1, nullptr, false, 0, 0,
                                     nullptr, nullptr, 0))
        << name;
    auto bridge = ODImageDocumentDataBridge::createWithDocumentData(data);
    drainMainQueue();
    return bridge;
  }
  /// The frame's thumbnail asked for the size, drawn into an RGB context of its own size
  /// (w x h, as the test expects); null when it is missing or of another size.
  static CGPtr<CGContext> thumbnailInRGB(ODImageDocumentDataBridge& bridge, std::int64_t frame, CGSize asked,
                                         std::size_t w, std::size_t h) {
    CGPtr<CGImage> thumbnail(bridge.newImageForFilmFrame(frame, asked, 1.0));
    EXPECT_TRUE(thumbnail);
    if (!thumbnail) return CGPtr<CGContext>();
    EXPECT_EQ(CGImageGetWidth(thumbnail.get()), w);
    EXPECT_EQ(CGImageGetHeight(thumbnail.get()), h);
    if (CGImageGetWidth(thumbnail.get()) != w || CGImageGetHeight(thumbnail.get()) != h) return CGPtr<CGContext>();
    CGPtr<CGContext> rgb(ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, false));
    CGContextDrawImage(rgb.get(), CGRectMake(0, 0, CGFloat(w), CGFloat(h)), thumbnail.get());
    return rgb;
  }
  test::TestFolder folder;
};

// A 10-frame GIF with frames of 55 ms: selection wraps at both ends, the delay in ticks and in
// milliseconds, moving and removing frames keep the current frame where it belongs.
TEST_F(DataBridgeFrames, FramesOfAGIF) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  pillow(
      "frames = [Image.new('P', (8, 6), i) for i in range(10)]\n"
      "for i, f in enumerate(frames): f.putpalette([c for k in range(256) for c in (k * 20 % 256, k, 255 - k)])\n"
      "frames[0].save(d + '/ten.gif', save_all=True, append_images=frames[1:], duration=55, loop=0)\n");
  auto bridge = open("ten.gif");
  ASSERT_TRUE(bridge);
  ASSERT_TRUE(bridge->isFilmWorksLikeGIF());
  ASSERT_EQ(bridge->filmFrameCount(), 10);
  // A frame's thumbnail shows its palette colour (the label stays at the left).
  CGPtr<CGContext> thumbnail = thumbnailInRGB(*bridge, 3, CGSize{16, 16}, 16, 12);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(rgbAt(thumbnail.get(), 14, 6), (std::array<std::uint8_t, 3>{60, 3, 252}));
  bridge->silentDoFilmSelectFrame(-1);
  EXPECT_EQ(bridge->currentFilmFrame(), 9);
  bridge->silentDoFilmSelectFrame(10);
  EXPECT_EQ(bridge->currentFilmFrame(), 0);
  // GIF keeps hundredths of a second; the frames take 55 ms from here.
  bridge->setCurrentFilmFrameDelay(0.055, true);
  EXPECT_DOUBLE_EQ(bridge->filmDurationBetweenFrames(), 0.05);
  EXPECT_DOUBLE_EQ(bridge->currentFilmFrameDelay(), 0.055);
  bridge->setCurrentFilmFrameDelay(0.1, false);
  EXPECT_DOUBLE_EQ(bridge->currentFilmFrameDelay(), 0.1);
  bridge->silentDoFilmSelectFrame(1);
  EXPECT_DOUBLE_EQ(bridge->currentFilmFrameDelay(), 0.055) << "only the current frame's delay changed";

  bridge->doFilmSelectFrame(2);
  bridge->moveFilmFrameFromIndex(0, 3);
  EXPECT_EQ(bridge->currentFilmFrame(), 1);

  // Down to five frames, then the last one goes.
  for (int i = 0; i < 5; ++i) {
    bridge->doFilmSelectFrame(0);
    bridge->removeCurrentFilmFrame();
  }
  ASSERT_EQ(bridge->filmFrameCount(), 5);
  bridge->doFilmSelectFrame(4);
  bridge->removeCurrentFilmFrame();
  EXPECT_EQ(bridge->filmFrameCount(), 4);
  EXPECT_EQ(bridge->currentFilmFrame(), 3);
}

// Page 2 of a three-page TIFF is what Pillow reads after seek(1); a page that cannot be
// read leaves the image and its layers as they were.
TEST_F(DataBridgeFrames, PagesReplaceTheImageOnlyOnceRead) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  pillow(
      "pages = [Image.new('RGB', (6, 4), (16 + 48 * i, 20, 30)) for i in range(3)]\n"
      "pages[1].putpixel((2, 1), (1, 2, 3))\n"
      "pages[0].save(d + '/three.tif', save_all=True, append_images=pages[1:])\n");
  auto bridge = open("three.tif");
  ASSERT_TRUE(bridge);
  ASSERT_EQ(bridge->pageCount(), 3);
  bridge->insertObjectInLayersAtIndex(bridge->newBitmapLayer(), 0);
  bridge->setCurrentLayerIndex(1);
  bridge->setDisplayXFactor(2.5);
  ASSERT_TRUE(bridge->selectPage(1));
  EXPECT_EQ(bridge->currentPage(), 1);
  EXPECT_EQ(bridge->countOfLayers(), 1u);
  EXPECT_EQ(bridge->displayXFactor(), 2.5);
  // The layer's pixels against Pillow's second page.
  ASSERT_TRUE(bridge->currentLayer());
  CGContextRef layer = bridge->currentLayer()->imageContext();
  ASSERT_TRUE(layer);
  std::string pixels;
  for (std::size_t y = 0; y < 4; ++y)
    for (std::size_t x = 0; x < 6; ++x) {
      const auto rgb = rgbAt(layer, x, y);
      pixels += std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," + std::to_string(rgb[2]) + ";";
    }
  folder.write("ours.txt", pixels);
  pillow(
      "im = Image.open(d + '/three.tif'); im.seek(1); im = im.convert('RGB')\n"
      "want = ''.join('%d,%d,%d;' % im.getpixel((x, y)) for y in range(4) for x in range(6))\n"
      "assert open(d + '/ours.txt').read() == want, want\n");

  // The file goes: the page cannot be read, and nothing of the image is lost.
  bridge->insertObjectInLayersAtIndex(bridge->newBitmapLayer(), 0);
  const std::uint64_t before = documentHash(bridge->docData().get());
  std::filesystem::remove(folder.at("three.tif"));
  EXPECT_FALSE(bridge->selectPage(2));
  EXPECT_EQ(bridge->countOfLayers(), 2u);
  EXPECT_EQ(documentHash(bridge->docData().get()), before);
}

// A film of three frames made from Pillow pictures (white, red, dark): reversed, it
// shows the last frame first; the thumbnail of a 200 x 100 frame asked for 64 x 64 is
// 64 x 32 with its number in the top-left corner; a frame's transparent colour is
// answered only while it has one.
TEST_F(DataBridgeFrames, ReversedFramesThumbnailsAndTransparentColours) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  pillow(
      "for name, c in (('white', (255, 255, 255)), ('red', (200, 30, 40)), ('dark', (10, 20, 30))):\n"
      "    Image.new('RGB', (200, 100), c).save(d + '/' + name + '.png')\n");
  auto film = open("white.png");
  ASSERT_TRUE(film);
  auto still = open("red.png");
  auto dark = open("dark.png");
  ASSERT_TRUE(still && dark);
  EXPECT_EQ(film->newImageForFilmFrame(0, CGSize{64, 64}, 1.0), nullptr);  // no film yet
  ASSERT_TRUE(film->convertToGIFAnimation());
  ASSERT_TRUE(film->insertPageFromBildPtr(still->docData().get()));
  ASSERT_TRUE(film->insertPageFromBildPtr(dark->docData().get()));
  ASSERT_EQ(film->filmFrameCount(), 3);

  EXPECT_FALSE(film->transparentColorForFilmFrame(1));
  T_FrameRecS& second = film->docData()->bildPtr()->FilmPtr->BildArr[1];
  second.FrameTransparentAktiv = 1;
  second.FrameTransparentRGB = RGBColor{200 * 257, 30 * 257, 40 * 257};
  auto colour = film->transparentColorForFilmFrame(1);
  ASSERT_TRUE(colour);
  EXPECT_EQ(RGBColorOf(*colour).green, 30 * 257);
  second.FrameTransparentAktiv = 0;

  // Frame 0 is white: the label is the only dark ink, at the top left.
  CGPtr<CGContext> rgb = thumbnailInRGB(*film, 0, CGSize{64, 64}, 64, 32);
  ASSERT_TRUE(rgb);
  int topLeftInk = 0, elsewhereInk = 0;
  for (std::size_t y = 0; y < 32; ++y)
    for (std::size_t x = 0; x < 64; ++x)
      if (rgbAt(rgb.get(), x, y)[0] < 128) ++(x < 20 && y < 20 ? topLeftInk : elsewhereInk);
  EXPECT_GT(topLeftInk, 4);
  EXPECT_EQ(elsewhereInk, 0);

  std::vector<std::string> seen;
  std::vector<ODImageDocumentDataBridge::Token> tokens;
  for (const char* key : {"imageContext", "currentFilmFrame", "changeCount"})
    tokens.push_back(film->addObserver(key, [&](const std::string& k, KeyValueChange c) {
      if (c == KeyValueChange::didChange) seen.push_back(k);
    }));
  film->doFilmSelectFrame(1);
  seen.clear();
  EXPECT_TRUE(film->doFilmInvertOrderOfFrames());
  EXPECT_EQ(seen, (std::vector<std::string>{"imageContext", "currentFilmFrame", "changeCount"}));
  for (auto t : tokens) film->removeObserver(t);
  EXPECT_EQ(film->currentFilmFrame(), 0);
  using RGB = std::array<std::uint8_t, 3>;
  EXPECT_EQ(rgbAt(film->currentLayer()->imageContext(), 5, 5), (RGB{10, 20, 30}));
  film->doFilmSelectFrame(2);
  EXPECT_EQ(rgbAt(film->currentLayer()->imageContext(), 5, 5), (RGB{255, 255, 255}));
  film->doFilmSelectFrame(1);
  EXPECT_EQ(rgbAt(film->currentLayer()->imageContext(), 5, 5), (RGB{200, 30, 40}));
}

// The pasteboard's TIFF becomes a new frame behind the current one (a still image first
// becoming an animation); a store of 4096 frames takes no further frame by either road.
TEST_F(DataBridgeFrames, FramesFromThePasteboardUpToAFullStore) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  pillow("Image.new('RGB', (5, 4), (1, 2, 3)).save(d + '/still.png')\n"
         "Image.new('RGB', (5, 4), (90, 80, 70)).save(d + '/pasted.tif')\n");
  auto board = std::make_shared<ODMemoryPasteboard>();
  installGeneralPasteboard(board);
  auto bridge = open("still.png");
  ASSERT_TRUE(bridge);
  board->writeItems({{kODPasteboardTypePNG, {1, 2}}});
  EXPECT_FALSE(bridge->canInsertFrameFromClipboard());  // no film, no TIFF
  // No picture to be read: the still image stays one.
  bridge->insertFrameFromClipboard();
  EXPECT_FALSE(bridge->isFilmFile());
  const std::string tiff = folder.read("pasted.tif");
  board->writeItems({{kODPasteboardTypeTIFF, ODPasteboardData(tiff.begin(), tiff.end())}});
  bridge->insertFrameFromClipboard();
  ASSERT_TRUE(bridge->isFilmWorksLikeGIF());
  EXPECT_EQ(bridge->filmFrameCount(), 2);
  EXPECT_EQ(bridge->currentFilmFrame(), 1);
  EXPECT_TRUE(bridge->canInsertFrameFromClipboard());
  EXPECT_EQ(rgbAt(bridge->currentLayer()->imageContext(), 2, 2), (std::array<std::uint8_t, 3>{90, 80, 70}));

  auto single = open("pasted.tif");
  ASSERT_TRUE(single);
  while (bridge->filmFrameCount() < 4096) ASSERT_TRUE(bridge->insertPageFromBildPtr(single->docData().get()));
  EXPECT_FALSE(bridge->insertPageFromBildPtr(single->docData().get()));
  bridge->insertFrameFromClipboard();
  EXPECT_EQ(bridge->filmFrameCount(), 4096);
  installGeneralPasteboard(nullptr);
}

}  // namespace
}  // namespace od
