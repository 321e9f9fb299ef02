#include "Backend/Shared/EditingOperations/EdgeFrameMasks.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Backend/Shared/EditingOperations/EditingOperationsTestSupport.h"
#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using namespace od::testsupport;

/// A binary PGM mask: white inside a black border of the given width.
void writeFramePGM(const std::string& path, int w, int h, int border) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << w << " " << h << "\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out.put(char(x < border || y < border || x >= w - border || y >= h - border ? 0 : 255));
}

FSRef refOf(const std::string& path) {
  FSRef ref;
  EXPECT_EQ(FSRefFromPOSIXPath(path, &ref), noErr) << path;
  return ref;
}

std::uint8_t grayAt(CGContextRef c, std::size_t x, std::size_t rowFromTop) {
  return static_cast<const std::uint8_t*>(CGBitmapContextGetData(c))[rowFromTop * CGBitmapContextGetBytesPerRow(c) + x];
}

class EdgeFrameMasksTest : public CoreFixture {
 protected:
  Doc picture() {
    return newDocument(xrgbPicture(40, 20, [](std::size_t x, std::size_t y) {
      return std::array<std::size_t, 3>{100 + x, 50 + y, 20};
    }));
  }
  test::ScratchFolder folder;
};

TEST_F(EdgeFrameMasksTest, NameLettersTurnAndStretchTheMask) {
  // A tall 10 x 20 mask for a wide 40 x 20 picture.
  ContextPtr tall(ODQCreateGrayBitmapContext(10, 20, 8));
  struct Case {
    const char* name;
    std::size_t width, height;
  };
  const Case cases[] = {
      {"frame", 10, 20},     // no letters: kept
      {"frame_r", 20, 10},   // turned to the picture's orientation
      {"framer1", 20, 10},   // an 'r' second to last counts as well
      {"frame_rs", 20, 10},  // turned; 2:1 like the picture, so not stretched
  };
  for (const Case& c : cases) {
    ContextPtr out(adjustEdgeFrameMaskToAspect(tall.get(), c.name, 40, 20));
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(CGBitmapContextGetWidth(out.get()), c.width) << c.name;
    EXPECT_EQ(CGBitmapContextGetHeight(out.get()), c.height) << c.name;
  }
  // A 30 x 10 picture (3:1) stretches a turned 20 x 10 mask to 30 x 10 by its middle column.
  ContextPtr marked(ODQCreateGrayBitmapContext(20, 10, 8));
  auto* px = static_cast<std::uint8_t*>(CGBitmapContextGetData(marked.get()));
  for (std::size_t y = 0; y < 10; ++y) px[y * CGBitmapContextGetBytesPerRow(marked.get()) + 10] = 200;
  ContextPtr wide(adjustEdgeFrameMaskToAspect(marked.get(), "edge_sr", 30, 10));
  ASSERT_EQ(CGBitmapContextGetWidth(wide.get()), 30u);
  ASSERT_EQ(CGBitmapContextGetHeight(wide.get()), 10u);
  for (std::size_t x = 10; x < 21; ++x) EXPECT_EQ(grayAt(wide.get(), x, 4), 200) << x;
  EXPECT_EQ(grayAt(wide.get(), 9, 4), 0);
  EXPECT_EQ(grayAt(wide.get(), 21, 4), 0);
}

TEST_F(EdgeFrameMasksTest, PlacedMaskHidesTheBorderAndWhiteFillsIt) {
  const std::string mask = folder.file("frame.pgm");
  writeFramePGM(mask, 20, 10, 2);
  for (bool fill : {false, true}) {
    SCOPED_TRACE(fill);
    setParamFillInvisibleWithWhite(context->paramPtr(), fill ? 1 : 0);
    Doc d = picture();
    // The mask over the whole picture (a preview at half size).
    ASSERT_TRUE(applyEdgeFromFile(context, d.get(), refOf(mask), CGRectMake(5, 5, 20, 10), CGRectMake(5, 5, 20, 10)));
    CGContextRef image = getCurrentImageContext(d.get());
    CGContextRef alpha = getCurrentAlphaContext(d.get());
    const auto* centre = pixelAt(image, 20, 10);
    EXPECT_EQ(centre[1], 120);  // inside the frame the picture stays
    const auto* corner = pixelAt(image, 0, 0);
    if (fill) {
      EXPECT_EQ(alpha, nullptr);
      EXPECT_EQ(corner[1], 255);
      EXPECT_EQ(corner[2], 255);
      EXPECT_EQ(corner[3], 255);
    } else {
      ASSERT_NE(alpha, nullptr);
      EXPECT_EQ(grayAt(alpha, 0, 0), 255);   // the border: transparent
      EXPECT_EQ(grayAt(alpha, 20, 10), 0);   // the middle: opaque
      EXPECT_EQ(corner[1], 100);             // colour kept under the transparency
    }
  }
}

TEST_F(EdgeFrameMasksTest, MaskPlacedOnAPartLeavesTheRestTransparent) {
  const std::string mask = folder.file("white.pgm");
  writeFramePGM(mask, 8, 8, 0);
  setParamFillInvisibleWithWhite(context->paramPtr(), 0);
  Doc d = picture();
  // The right half of the picture, in a preview of the same size (y upwards).
  ASSERT_TRUE(applyEdgeFromFile(context, d.get(), refOf(mask), CGRectMake(0, 0, 40, 20), CGRectMake(20, 0, 20, 20)));
  CGContextRef alpha = getCurrentAlphaContext(d.get());
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(grayAt(alpha, 5, 10), 255);
  EXPECT_EQ(grayAt(alpha, 30, 10), 0);
}

// A quarter turn swaps the sides and carries a marked corner round; a turn of 45 degrees
// makes room for the diagonal.
TEST_F(EdgeFrameMasksTest, TurnedContextsHoldTheWholePicture) {
  ContextPtr mask(ODQCreateGrayBitmapContext(30, 20, 8));
  auto* px = static_cast<std::uint8_t*>(CGBitmapContextGetData(mask.get()));
  const std::size_t rb = CGBitmapContextGetBytesPerRow(mask.get());
  for (std::size_t y = 0; y < 4; ++y)
    for (std::size_t x = 0; x < 4; ++x) px[y * rb + x] = 255;  // the top left corner
  ContextPtr quarter(rotateContextByAngle(mask.get(), 90));
  ASSERT_TRUE(quarter);
  EXPECT_EQ(CGBitmapContextGetWidth(quarter.get()), 20u);
  EXPECT_EQ(CGBitmapContextGetHeight(quarter.get()), 30u);
  // Counter-clockwise, the top left corner goes to the bottom left.
  EXPECT_GT(grayAt(quarter.get(), 1, 28), 200);
  EXPECT_LT(grayAt(quarter.get(), 1, 1), 50);
  EXPECT_LT(grayAt(quarter.get(), 18, 28), 50);
  ContextPtr diagonal(rotateContextByAngle(mask.get(), 45));
  ASSERT_TRUE(diagonal);
  EXPECT_EQ(CGBitmapContextGetWidth(diagonal.get()), 36u);  // ceil(50 / sqrt(2))
  EXPECT_EQ(CGBitmapContextGetHeight(diagonal.get()), 36u);
}

TEST_F(EdgeFrameMasksTest, FittedMasksKeepTheirAspect) {
  struct Case {
    int w, h;
    std::size_t fittedWidth, fittedHeight;
  } cases[] = {{1000, 400, 500, 200}, {300, 600, 250, 500}, {100, 50, 100, 50}, {501, 500, 500, 499}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    const std::string path = folder.file("mask.pgm");
    writeFramePGM(path, c.w, c.h, 10);
    ContextPtr fitted(loadMaskImageFitted(context, 500, 500, true, refOf(path)));
    ASSERT_TRUE(fitted);
    EXPECT_EQ(CGBitmapContextGetWidth(fitted.get()), c.fittedWidth);
    EXPECT_EQ(CGBitmapContextGetHeight(fitted.get()), c.fittedHeight);
    EXPECT_EQ(grayAt(fitted.get(), 0, 0), 255) << "the black border, inverted";
    EXPECT_EQ(grayAt(fitted.get(), c.fittedWidth / 2, c.fittedHeight / 2), 0) << "the white inside, inverted";
  }
}

TEST_F(EdgeFrameMasksTest, DamagedOrMissingMaskChangesNothing) {
  const std::string truncated = folder.file("cut.png");
  {
    std::ofstream out(truncated, std::ios::binary);
    const unsigned char head[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 1};
    out.write(reinterpret_cast<const char*>(head), sizeof head);
  }
  Doc d = picture();
  const std::uint64_t before = documentHash(d.get());
  EXPECT_EQ(loadEdgeFrameMask(context, 40, 20, false, refOf(truncated)), nullptr);
  EXPECT_EQ(loadMaskImageFitted(context, 500, 500, false, refOf(truncated)), nullptr);
  EXPECT_FALSE(applyEdgeFromFile(context, d.get(), refOf(truncated), CGRectMake(0, 0, 4, 2), CGRectMake(0, 0, 4, 2)));
  EXPECT_FALSE(applyEdgeFromFile(context, d.get(), refOf(truncated), CGRectMake(0, 0, 0, 2), CGRectMake(0, 0, 4, 2)));
  EXPECT_EQ(documentHash(d.get()), before);
  EXPECT_EQ(getCurrentAlphaContext(d.get()), nullptr);
}

// Hostile mask files: a PNG whose header claims far more pixels than its few bytes of
// data can fill. The loaders refuse it with a message before a picture of the claimed
// size is made, and adding the edge leaves the picture and the undo list as they were.
TEST_F(EdgeFrameMasksTest, MaskBombsAreRefusedWithAMessage) {
  struct Case {
    const char* name;
    std::uint32_t width, height;
    std::size_t zeroBytes;  // inflated image data the file really holds
  } cases[] = {
      {"huge.png", 100000, 100000, 4096},      // past the pixel count any PNG may have
      {"claims.png", 16000, 16000, 1 << 20},  // a quarter gigapixel on a megabyte of zeros
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const test::Bytes ihdr = test::pngChunk("IHDR", test::ihdrData(c.width, c.height, 8, 0));
    const test::Bytes idat = test::pngChunk("IDAT", test::zlibCompress(test::Bytes(c.zeroBytes, 0)));
    const test::Bytes iend = test::pngChunk("IEND", {});
    for (const test::Bytes* chunk : {&ihdr, &idat, &iend}) file.insert(file.end(), chunk->begin(), chunk->end());
    ASSERT_LT(file.size(), 4096u);
    const std::string path = folder.file(c.name);
    ASSERT_TRUE(test::writeFileBytes(path, file));

    Doc d = picture();
    const std::uint64_t before = documentHash(d.get());
    for (int which = 0; which < 3; ++which) {
      testing::internal::CaptureStderr();
      bool refused = false;
      if (which == 0) {
        CGContextRef mask = loadEdgeFrameMask(context, 40, 20, false, refOf(path));
        refused = mask == nullptr;
        CGContextRelease(mask);
      } else if (which == 1) {
        CGContextRef mask = loadMaskImageFitted(context, 500, 500, false, refOf(path));
        refused = mask == nullptr;
        CGContextRelease(mask);
      } else {
        refused = !applyEdgeFromFile(context, d.get(), refOf(path), CGRectMake(0, 0, 40, 20), CGRectMake(0, 0, 40, 20));
      }
      const std::string said = testing::internal::GetCapturedStderr();
      EXPECT_TRUE(refused) << which;
      EXPECT_NE(said.find(c.name), std::string::npos) << which << ": " << said;
    }
    EXPECT_EQ(documentHash(d.get()), before);
    EXPECT_EQ(getCurrentAlphaContext(d.get()), nullptr);
    EXPECT_FALSE(d.bridge->undo.canUndo());
  }
}

}  // namespace
}  // namespace od
