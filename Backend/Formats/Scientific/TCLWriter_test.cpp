/*
 * Saves small pictures with writeTCLImage into scratch folders and compares the bytes read back,
 * first for two complete saves and then for one that is cancelled over an existing file.
 */
#include "Backend/Formats/Scientific/TCLWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

// The header, inverted grey pixels (white 0, black 255) and the padding to 128 bytes:
// 10 × 10 gives 640 bytes, 16 × 8 gives 640 without padding; a cancelled save keeps
// the old file.
TEST(TCLWriterTest, HeaderInversionAndPadding) {
  test::CodecHarness h;
  for (auto [w, hgt] : {std::pair{10, 10}, std::pair{16, 8}}) {
    Bytes rgb;
    for (int i = 0; i < w * hgt; ++i) {
      // Pixels 0 and 1 are the two extremes, the others their own index, which stays below 128 in
      // both sizes and so fits a byte.
      const UInt8 v = i == 0 ? 255 : i == 1 ? 0 : UInt8(i);
      rgb.insert(rgb.end(), {v, v, v});
    }
    CGContextRef image = test::xrgbImage(w, hgt, rgb);
    test::WriteTarget target;
    ASSERT_TRUE(writeTCLImage(target.args(h.context.get(), h.document.get(), image, "out.tcl")));
    const Bytes file = test::readFileBytes(target.folder.file("out.tcl"));
    ASSERT_EQ(file.size(), 640u) << w;
    // Both sides are below 256, so their high bytes are 0.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 6), (Bytes{0, 1, 0, UInt8(w), 0, UInt8(hgt)}));
    EXPECT_EQ(std::string(file.begin() + 256, file.begin() + 275), "TCL-image user file");
    EXPECT_EQ(file[275], ' ');
    EXPECT_EQ(file[511], ' ');
    EXPECT_EQ(file[512], 0);    // white
    EXPECT_EQ(file[513], 255);  // black
    // Pixel 2 has grey 2, and 255 - 2 is 253.
    EXPECT_EQ(file[514], 253);
    CGContextRelease(image);
  }
  CGContextRef image = test::xrgbImage(2, 2, Bytes(12, 9));
  test::WriteTarget target;
  // The one byte 7 stands for an earlier save; finding it unchanged afterwards shows that the
  // cancelled write replaced nothing.
  ASSERT_TRUE(test::writeFileBytes(target.folder.file("old.tcl"), Bytes{7}));
  CodecWriteArgs a = target.args(h.context.get(), h.document.get(), image, "old.tcl");
  test::CancellingProgress cancel;
  a.progress = &cancel.reporter;
  EXPECT_FALSE(writeTCLImage(a));
  EXPECT_EQ(test::readFileBytes(target.folder.file("old.tcl")), Bytes{7});
  CGContextRelease(image);
}

}  // namespace
}  // namespace od
