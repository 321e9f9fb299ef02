#include "Backend/Shared/Entries/FolderIcons.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

using namespace testsupport;

TEST(CustomIconPlacement, FitsIntoTheBoxAndEnlargesSmallPictures) {
  struct Case {
    std::int64_t w, h;
    bool folder;
    std::int64_t x, y, width, height;
  };
  const Case cases[] = {
      {100, 50, true, 70, 350, 880, 440},    // enlarged to the box's width, centred in it
      {100, 50, false, 0, 256, 1024, 512},   // the whole canvas is the box
      {2000, 1000, true, 70, 350, 880, 440}, // reduced, not enlarged again
      {50, 100, true, 375, 300, 270, 540},   // upright: the box's height
      {1024, 1024, false, 0, 0, 1024, 1024},
      {880, 100, true, 70, 520, 880, 100},   // as wide as the box: kept
  };
  for (const Case& c : cases) {
    const IconPlacement p = customIconPlacement(c.w, c.h, c.folder);
    EXPECT_EQ((std::vector<std::int64_t>{p.x, p.y, p.width, p.height}),
              (std::vector<std::int64_t>{c.x, c.y, c.width, c.height}))
        << c.w << "x" << c.h << (c.folder ? " over the folder" : "");
  }
  EXPECT_EQ(customIconPlacement(0, 10, false).width, 0);
}

class FolderIcons : public CoreFixture {};

// A half transparent picture replaces the folder's pixels with its own premultiplied
// ones; where it is fully transparent the folder shows.
TEST_F(FolderIcons, PicturePixelsReplaceTheFolderWhereTheyAreNotTransparent) {
  ContextPtr alpha(ODQCreateGrayBitmapContext(200, 200, 8));
  auto* mask = static_cast<std::uint8_t*>(CGBitmapContextGetData(alpha.get()));
  const std::size_t row = CGBitmapContextGetBytesPerRow(alpha.get());
  // The top half half transparent (inverted alpha 128), the bottom half fully transparent.
  for (std::size_t y = 0; y < 200; ++y) std::memset(mask + y * row, y < 100 ? 128 : 255, 200);
  Doc d = newDocument(solidContext(200, 200, 255, 0, 0), alpha);
  ContextPtr blue(solidContext(16, 16, 0, 0, 255));
  CGPtr<CGImage> folder(CGBitmapContextCreateImage(blue.get()));
  ContextPtr canvas(makeDocCustomIconCanvas(d.get(), folder.get()));
  ASSERT_TRUE(canvas);
  ASSERT_EQ(CGBitmapContextGetWidth(canvas.get()), 1024u);
  const auto* px = static_cast<const std::uint8_t*>(CGBitmapContextGetData(canvas.get()));
  const std::size_t canvasRow = CGBitmapContextGetBytesPerRow(canvas.get());
  const auto at = [&](std::size_t x, std::size_t y) {
    const std::uint8_t* p = px + y * canvasRow + x * 4;
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  // 200 x 200 over the folder fills the box's height: 540 x 540 at (240, 300).
  EXPECT_EQ(at(500, 400), (std::vector<int>{127, 127, 0, 0})) << "half transparent red";
  EXPECT_EQ(at(500, 800), (std::vector<int>{255, 0, 0, 255})) << "the folder under the transparent half";
  EXPECT_EQ(at(100, 100), (std::vector<int>{255, 0, 0, 255})) << "the folder outside the picture";
  ContextPtr plain(makeDocCustomIconCanvas(d.get(), nullptr));
  // Without the folder the picture fills the canvas; its transparent half stays clear.
  const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(plain.get()));
  EXPECT_EQ(p[0], 127);
  EXPECT_EQ(p[1000 * CGBitmapContextGetBytesPerRow(plain.get())], 0);
}

}  // namespace
}  // namespace od
