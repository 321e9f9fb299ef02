// Frames, sizes and conversions answered from the open road: GIFs made by ImageMagick
// (loop counts 0 and 3, a film of 1,200 frames), a PNG converted to OpenEXR (read back by
// exrheader and by our EXR reader) and to TIFF (read back by tiffinfo and ImageMagick),
// and files no reader takes.
#include "Backend/Formats/Open/ImageIOGlue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Platform/ImageIO/EXRSource.h"
#include "Platform/ImageIO/ImageIOReading.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

FSRef refOf(const std::string& path) {
  FSRef ref{};
  EXPECT_EQ(FSRefFromPOSIXPath(path, &ref), noErr) << path;
  return ref;
}

TEST(ImageIOGlue, GIFFramesTheirLoopCountsAndTheThousandFrameLimit) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "imagemagick");
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  auto context = test::makeCoreContext();
  test::ScratchFolder folder;
  // The loop count is the file's: ImageMagick's -loop 3 stores 2 (the repeats after the
  // first play), as Pillow reads it back.
  struct Case {
    const char* what;
    std::string making;
    std::int64_t frames, loop;
  } cases[] = {
      {"endless", "-delay 20 -size 4x3 xc:red xc:blue -loop 0", 2, 10000},
      {"three loops", "-delay 20 -size 4x3 xc:red xc:blue xc:lime -loop 3", 3, 2},
      {"1,200 frames", "", 1000, 10000},
  };
  auto list = std::make_unique<ImageIOFrameList>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder.file("film.gif");
    if (!c.making.empty()) {
      ASSERT_TRUE(test::runCommand("convert " + c.making + " " + path));
      ASSERT_EQ(test::captureCommand("/usr/bin/python3 -c \"from PIL import Image; print(Image.open('" + path +
                                     "').info.get('loop'))\""),
                std::to_string(c.loop == 10000 ? 0 : c.loop) + "\n");
    } else {
      // 1,200 frames of 2 x 2 pixels by Pillow (ImageMagick takes a minute for them).
      ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c \"from PIL import Image; f = [Image.new('RGB', (2, 2), "
                                   "(255, 0, 0) if i % 2 == 0 else (0, 0, 255)) for i in range(1200)]; "
                                   "f[0].save('" + path + "', save_all=True, append_images=f[1:], duration=50, "
                                   "loop=0)\""));
    }
    const FSRef ref = refOf(path);
    ASSERT_EQ(readImageFramesWithImageIO(context.get(), nullptr, 0, &ref, list.get(), false), noErr);
    EXPECT_EQ(list->frameCount, c.frames);
    EXPECT_EQ(list->loopCount, c.loop);
    EXPECT_EQ(list->delays[0], c.frames == 1000 ? 50 : 200);
    const UInt8* first = static_cast<const UInt8*>(CGBitmapContextGetData(list->contexts[0]));
    EXPECT_EQ(first[1], 255);
    EXPECT_EQ(first[3], 0);
    releaseImageIOFrames(list.get());
    ASSERT_EQ(readImageFramesWithImageIO(context.get(), nullptr, 0, &ref, list.get(), true), noErr);
    EXPECT_EQ(list->frameCount, 1);
    releaseImageIOFrames(list.get());
  }
  // A picture of another format is one frame; bytes no reader takes are refused.
  const std::string png = folder.file("one.png");
  ASSERT_TRUE(test::runCommand("convert -size 5x7 xc:'rgb(10,200,30)' " + png));
  const FSRef pngRef = refOf(png);
  ASSERT_EQ(readImageFramesWithImageIO(context.get(), nullptr, 0, &pngRef, list.get(), false), noErr);
  EXPECT_EQ(list->frameCount, 1);
  EXPECT_EQ(CGBitmapContextGetWidth(list->contexts[0]), 5u);
  releaseImageIOFrames(list.get());
  SInt64 width = 0, height = 0;
  EXPECT_EQ(getImageSizeWithImageIO(context.get(), &pngRef, &width, &height), noErr);
  EXPECT_EQ(width, 5);
  EXPECT_EQ(height, 7);
  const std::string junk = folder.file("junk.bin");
  ASSERT_TRUE(test::writeFileBytes(junk, std::vector<std::uint8_t>(40, 0xA5)));
  const FSRef junkRef = refOf(junk);
  EXPECT_EQ(readImageFramesWithImageIO(context.get(), nullptr, 0, &junkRef, list.get(), false), kImageIOUnreadable);
  EXPECT_EQ(getImageSizeWithImageIO(context.get(), &junkRef, &width, &height), kImageIOUnreadable);
  EXPECT_EQ(convertImageFileToTIFF(context.get(), &junkRef, folder.file("x.tif")), kImageIOUnreadable);
}

TEST(ImageIOGlue, ConversionsToEXRAndTIFFReadBackByTheirTools) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "imagemagick");
  OD_REQUIRE_INSTALLED(test::haveTool("exrheader"), "openexr");
  OD_REQUIRE_INSTALLED(test::haveTool("tiffinfo"), "libtiff-tools");
  auto context = test::makeCoreContext();
  test::ScratchFolder folder;
  const std::string png = folder.file("source.png");
  ASSERT_TRUE(test::runCommand("convert -size 6x4 xc:'rgb(255,128,0)' " + png));
  const FSRef ref = refOf(png);

  const std::string exr = folder.file("out.exr");
  ASSERT_EQ(convertImageFileToEXR(context.get(), &ref, exr), noErr);
  const std::string header = test::captureCommand("exrheader " + exr);
  EXPECT_NE(header.find("dataWindow (type box2i): (0 0) - (5 3)"), std::string::npos) << header;
  for (const char* channel : {"R, 16-bit floating-point", "G, 16-bit floating-point", "B, 16-bit floating-point"})
    EXPECT_NE(header.find(channel), std::string::npos) << header;
  const std::vector<std::uint8_t> bytes = test::readFileBytes(exr);
  ImageIOReadResult read;
  ASSERT_EQ(readEXRData(bytes.data(), std::int64_t(bytes.size()), &read, 1 << 20), 0);
  ASSERT_NE(read.context, nullptr);
  // Back through the sRGB curve: the colour as it was, within the rounding of halves.
  const UInt16* px = static_cast<const UInt16*>(CGBitmapContextGetData(read.context));
  EXPECT_NEAR(px[0], 65535, 64);
  EXPECT_NEAR(px[1], 128 * 257, 200);
  EXPECT_NEAR(px[2], 0, 64);
  CGContextRelease(read.context);

  const std::string tif = folder.file("out.tif");
  ASSERT_EQ(convertImageFileToTIFF(context.get(), &ref, tif), noErr);
  const std::string info = test::captureCommand("tiffinfo " + tif);
  EXPECT_NE(info.find("Image Width: 6 Image Length: 4"), std::string::npos) << info;
  EXPECT_EQ(test::captureCommand("convert " + tif + " -format '%[pixel:p{2,2}]' info:"), "srgb(255,128,0)");
}

}  // namespace
}  // namespace od
