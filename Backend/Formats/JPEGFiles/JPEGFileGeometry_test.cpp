#include "Backend/Formats/JPEGFiles/JPEGFileGeometry.h"

#include <gtest/gtest.h>

#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// Pillow's files: plain, turned by EXIF, a frame header behind a colour profile of
// 300,000 bytes (past the first pieces read), progressive; a PNG and a missing file
// have no geometry.
TEST(JPEGFileGeometry, SizeAndOrientationFromTheHeaderOfPillowsFiles) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), R"(
import sys
from PIL import Image
d = sys.argv[1]
im = Image.new('RGB', (64, 48), (200, 30, 90))
im.save(d + '/plain.jpg')
ex = Image.Exif(); ex[0x0112] = 6
im.save(d + '/turned.jpg', exif=ex)
Image.new('RGB', (40, 30), (1, 2, 3)).save(d + '/profiled.jpg', icc_profile=b'\0' * 300000)
Image.new('RGB', (33, 17), (9, 9, 9)).save(d + '/progressive.jpg', progressive=True)
im.save(d + '/picture.png')
)",
                              "'" + folder.path() + "'"));
  struct Case {
    const char* name;
    bool found;
    SInt64 width, height, orientation;
  } cases[] = {
      {"plain.jpg", true, 64, 48, 1},       {"turned.jpg", true, 64, 48, 6},
      {"profiled.jpg", true, 40, 30, 1},    {"progressive.jpg", true, 33, 17, 1},
      {"picture.png", false, 0, 0, 0},      {"missing.jpg", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::optional<JPEGFileGeometry> g = readJPEGFileGeometry(folder.path() + "/" + c.name);
    ASSERT_EQ(g.has_value(), c.found) << c.name;
    if (!g) continue;
    EXPECT_EQ(g->width, c.width) << c.name;
    EXPECT_EQ(g->height, c.height) << c.name;
    EXPECT_EQ(g->orientation, c.orientation) << c.name;
    EXPECT_EQ(g->quarterTurned(), c.orientation == 6) << c.name;
  }
}

}  // namespace
}  // namespace od
