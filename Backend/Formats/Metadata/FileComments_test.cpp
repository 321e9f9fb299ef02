/*
 * Runs the Finder comment, icon family and comparison signature helpers on files and bitmaps built
 * inside each test. Comments are set and read back with the attr tools as well as through the code
 * under test, so reader and writer are not only checked against each other. Icon pictures are
 * drawn by Pillow and packed by png2icns, then probed at one pixel. The signature test paints one
 * bitmap step by step, and its later expectations depend on what the earlier steps left in it.
 */
#include "Backend/Formats/Metadata/FileComments.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <cstring>

#include "Backend/Formats/Metadata/ComparisonSignatures.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/ODQContexts.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::ScratchFolder;

TEST(FileComments, ReadsTheDesktopCommentCutAtACharacter) {
  OD_REQUIRE_INSTALLED(test::haveTool("setfattr"), "Debian's attr");
  ScratchFolder dir;
  const std::string path = dir.file("a.jpg");
  test::writeFileBytes(path, {1, 2, 3});
  char buffer[256];
  std::memset(buffer, 'x', sizeof buffer);
  // The odd start value shows that a file without a comment sets the length to 0, while the 'x'
  // filling shows that the buffer itself is not written.
  UInt32 length = 99;
  readSpotlightFinderComment(path.c_str(), buffer, &length, sizeof buffer);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(buffer[0], 'x');  // untouched without a comment
  if (!test::runCommand("setfattr -n user.xdg.comment -v 'Holiday \xc3\xa9t\xc3\xa9' " + path))
    GTEST_SKIP() << "the scratch folder's file system keeps no user attributes";
  readSpotlightFinderComment(path.c_str(), buffer, &length, sizeof buffer);
  // The length counts bytes, not characters: eight for "Holiday " and five for the accented word
  // give 13. The terminator follows them and is not counted.
  EXPECT_EQ(std::string(buffer, length), "Holiday \xc3\xa9t\xc3\xa9");
  EXPECT_EQ(buffer[length], '\0');

  // 300 bytes of two-byte characters into 256: 127 whole characters and the terminator.
  std::string long300;
  for (int i = 0; i < 150; ++i) long300 += "\xc3\xa9";
  ASSERT_EQ(setxattr(path.c_str(), "user.xdg.comment", long300.data(), long300.size(), 0), 0);
  readSpotlightFinderComment(path.c_str(), buffer, &length, sizeof buffer);
  // One of the 256 bytes is kept for the terminator. The remaining 255 would end in half a
  // character, so the cut falls at 254.
  EXPECT_EQ(length, 254u);
  EXPECT_EQ(std::string(buffer, length), long300.substr(0, 254));

  // The open road reads it through the file layer.
  test::startCoreAsInstalled();
  FSRef ref{};
  ASSERT_EQ(FSRefFromPOSIXPath(path, &ref), noErr);
  EXPECT_EQ(fileServices().readFinderComment(nullptr, &ref), long300.substr(0, 254));

  // Written through the file layer too, and removed by an empty text.
  fileServices().writeFinderComment(&ref, "Beach");
  // getfattr prints the bare value, and its message about a missing attribute is discarded, so a
  // removed comment reads as an empty string.
  EXPECT_EQ(test::captureCommand("getfattr --only-values -n user.xdg.comment " + path + " 2>/dev/null"), "Beach");
  EXPECT_TRUE(writeSpotlightFinderComment(path.c_str(), "", 0));
  EXPECT_EQ(test::captureCommand("getfattr --only-values -n user.xdg.comment " + path + " 2>/dev/null"), "");
  // The attribute is already gone here; removing it again still counts as success.
  EXPECT_TRUE(writeSpotlightFinderComment(path.c_str(), "", 0));
}

TEST(FileComments, IconFamiliesAreDrawnAtTheirLargestSize) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("png2icns"), "Pillow and icnsutils");
  test::startCoreAsInstalled();
  ScratchFolder dir;
  ASSERT_TRUE(test::runPython(dir.path(),
                              "from PIL import Image\nimport sys\n"
                              "for s in (256, 128, 32):\n"
                              "  Image.new('RGBA', (s, s), (255, 0, 0, 255)).save(sys.argv[1] + '/i%d.png' % s)\n",
                              "'" + dir.path() + "'"));
  struct Case {
    const char* png;
    std::size_t edge;
  };
  const Case cases[] = {{"i256.png", 256}, {"i128.png", 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.png);
    const std::string icns = dir.file(std::string(c.png) + ".icns");
    ASSERT_TRUE(test::runCommand("png2icns " + icns + " " + dir.file(c.png)));
    const auto bytes = test::readFileBytes(icns);
    CGContextRef context = renderIconFamilyToContext(bytes.data(), bytes.size());
    ASSERT_TRUE(context);
    EXPECT_EQ(CGBitmapContextGetWidth(context), c.edge);
    EXPECT_EQ(CGBitmapContextGetHeight(context), c.edge);
    const auto* px = static_cast<const UInt8*>(CGBitmapContextGetData(context));
    // Rows are stepped by the context's own row length, which may exceed edge * 4. For edge 256
    // this is row 128, column 128, at four bytes a pixel.
    const std::size_t middle = (c.edge / 2) * CGBitmapContextGetBytesPerRow(context) + (c.edge / 2) * 4;
    // Bytes run alpha, red, green, blue, so opaque red reads 255, 255, 0, 0.
    EXPECT_EQ(px[middle + 0], 255);  // opaque
    EXPECT_EQ(px[middle + 1], 255);  // red
    EXPECT_EQ(px[middle + 3], 0);
    CGContextRelease(context);
  }
  // Not a family, and a member reaching past it.
  const UInt8 junk[] = {'i', 'c', 'n', 's', 0, 0, 0, 16, 'i', 't', '3', '2', 0, 0, 1, 0};
  // The header gives 16 bytes in total while its member claims 0x100 = 256. The second call ends
  // inside the header, before its length field.
  EXPECT_FALSE(renderIconFamilyToContext(junk, sizeof junk));
  EXPECT_FALSE(renderIconFamilyToContext(junk, 4));
}

TEST(ComparisonSignatures, HistogramsAndSamples) {
  CGContextRef black = ODQCreateXRGBBitmapContext(200, 200);
  ASSERT_TRUE(black);
  std::memset(CGBitmapContextGetData(black), 0, CGBitmapContextGetBytesPerRow(black) * 200);
  UInt8 signature[512];
  std::memset(signature, 7, sizeof signature);
  // All 200 x 200 = 40000 pixels are black and land in entry 0, which reads 255.
  EXPECT_EQ(buildColorHistogramSignature(black, signature), 40000);
  EXPECT_EQ(signature[0], 255);
  for (int i = 1; i < 512; ++i) ASSERT_EQ(signature[i], 0) << i;

  // Left half red, right half blue.
  auto* px = static_cast<UInt8*>(CGBitmapContextGetData(black));
  const std::size_t row = CGBitmapContextGetBytesPerRow(black);
  for (std::size_t y = 0; y < 200; ++y)
    for (std::size_t x = 0; x < 200; ++x) {
      // Only red and blue are written; the alpha and green bytes remain 0 from the clearing above.
      UInt8* p = px + y * row + x * 4;
      p[1] = x < 100 ? 255 : 0;
      p[3] = x < 100 ? 0 : 255;
    }
  buildColorHistogramSignature(black, signature);
  // Red alone lands in entry 7 and blue alone in 448 = 7 * 64. Each holds half of the pixels and
  // still reads 255, so a full entry does not mean that the whole picture has that colour.
  for (int i = 0; i < 512; ++i) ASSERT_EQ(signature[i], (i == 7 || i == 448) ? 255 : 0) << i;

  // Every fourth pixel's colour bytes.
  UInt8 sample[64];
  // The length goes in as the room offered and comes back as the bytes written, so it has to be
  // set again before the next call.
  std::size_t length = 64;
  samplePixelSignature(black, sample, &length);
  EXPECT_EQ(length, 12u);
  EXPECT_EQ(sample[0], 255);
  EXPECT_EQ(sample[2], 0);
  length = 1;
  samplePixelSignature(black, sample, &length);
  EXPECT_EQ(length, 0u);

  // Contexts under 200 x 200 are refused.
  CGContextRef small = ODQCreateXRGBBitmapContext(199, 200);
  // Refilled so that a refused context can be seen to leave the signature alone; 199 is one pixel
  // too narrow.
  std::memset(signature, 7, sizeof signature);
  EXPECT_EQ(buildColorHistogramSignature(small, signature), 0);
  EXPECT_EQ(signature[0], 7);
  CGContextRelease(small);
  CGContextRelease(black);

  UInt8 shorts[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  swapShortBytesInArray(shorts, 0);
  EXPECT_EQ(shorts[0], 1);
  // The count is in shorts, not bytes: 3 swaps the first six bytes and leaves 7 and 8 in place.
  swapShortBytesInArray(shorts, 3);
  EXPECT_EQ(std::vector<UInt8>(shorts, shorts + 8), (std::vector<UInt8>{2, 1, 4, 3, 6, 5, 7, 8}));
  UInt16 values[2] = {0, 0x1234};
  invertShortValues(values, 2);
  EXPECT_EQ(values[0], 65535);
  // Each value becomes 65535 minus itself: 0xFFFF - 0x1234 = 0xEDCB.
  EXPECT_EQ(values[1], 0xEDCB);
}

}  // namespace
}  // namespace od
