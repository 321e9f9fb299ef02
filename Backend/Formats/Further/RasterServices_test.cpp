#include "Backend/Formats/Further/RasterServices.h"

#include <gtest/gtest.h>

#include <vector>

#include "Backend/Utils/Files/FileReferences.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// The frame size of each JPEG kind: a baseline frame gives it, a progressive one none,
// and damaged walks end without one.
TEST(RasterServices, JPEGFrameSizes) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), R"PY(
import sys
from PIL import Image
im = Image.new("RGB", (123, 45), (1, 2, 3))
im.save(sys.argv[1] + "/base.jpg", quality=90)
im.save(sys.argv[1] + "/prog.jpg", quality=90, progressive=True)
)PY",
                              folder.path()));
  struct Case {
    const char* what;
    std::vector<UInt8> bytes;
    SInt64 width, height;
  };
  const std::vector<UInt8> base = test::readFileBytes(folder.file("base.jpg"));
  std::vector<UInt8> shortLength = base;
  shortLength[4] = 0;
  shortLength[5] = 1;  // APP0's length below 2
  const Case cases[] = {
      {"baseline", base, 123, 45},
      {"progressive", test::readFileBytes(folder.file("prog.jpg")), 0, 0},
      {"segment length below 2", shortLength, 0, 0},
      {"cut before the frame", std::vector<UInt8>(base.begin(), base.begin() + 30), 0, 0},
      {"no marker", std::vector<UInt8>(64, 0x20), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SInt64 w = -1, h = -1;
    scanJPEGFrameSize(c.bytes.data(), SInt64(c.bytes.size()), &w, &h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
}

// The time code ImageMagick writes into a DPX file; a little-endian DPX has none.
TEST(RasterServices, DPXTimeCodeAsImageMagickWritesIt) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "imagemagick");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runCommand("convert -size 8x8 xc:gray -define dpx:television.time.code=12:34:56:07 '" +
                               folder.file("tc.dpx") + "'"));
  FSRef ref{};
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("tc.dpx"), &ref), noErr);
  EXPECT_EQ(readDPXTimeCode(&ref), "12345607");

  std::vector<UInt8> little = test::readFileBytes(folder.file("tc.dpx"));
  ASSERT_GT(little.size(), 2048u);
  little[0] = 'X';
  little[1] = 'P';
  little[2] = 'D';
  little[3] = 'S';
  ASSERT_TRUE(test::writeFileBytes(folder.file("le.dpx"), little));
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("le.dpx"), &ref), noErr);
  EXPECT_EQ(readDPXTimeCode(&ref), "");
}

}  // namespace
}  // namespace od
