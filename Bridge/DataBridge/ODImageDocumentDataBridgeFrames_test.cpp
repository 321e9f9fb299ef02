#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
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
  bridge->setDisplayXFactor(2.5);
  ASSERT_TRUE(bridge->selectPage(1));
  EXPECT_EQ(bridge->currentPage(), 1);
  EXPECT_EQ(bridge->countOfLayers(), 1u);
  EXPECT_EQ(bridge->displayXFactor(), 2.5);
  // The layer's pixels against Pillow's second page.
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

}  // namespace
}  // namespace od
