#include "Tools/PhotoCD/PhotoCDDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "Tools/PhotoCD/PhotoCDTestSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od::photocd {
namespace {

using od::test::ScratchFolder;
using od::photocd::test::extendTo16Base;

constexpr std::size_t kSector = 0x800;

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

/// A binary PPM (P6, maxval 255) as ImageMagick writes it.
Picture parsePPM(const std::vector<std::uint8_t>& bytes) {
  Picture p;
  std::string head(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 64));
  std::istringstream in(head);
  std::string magic;
  int maxval = 0;
  in >> magic >> p.width >> p.height >> maxval;
  if (magic != "P6" || maxval != 255) return {};
  const std::size_t start = std::size_t(in.tellg()) + 1;
  p.rgb.assign(bytes.begin() + long(start), bytes.end());
  return p;
}

/// ImageMagick's decode of the pack at its scene number (1 Base/16 ... 5 16Base).
Picture magickDecode(const ScratchFolder& folder, const std::string& pack, int scene) {
  const std::string out = folder.file("magick" + std::to_string(scene) + ".ppm");
  if (!od::test::runCommand("convert " + od::test::shellQuoted(pack + "[" + std::to_string(scene) + "]") + " " +
                            od::test::shellQuoted(out)))
    return {};
  return parsePPM(od::test::readFileBytes(out));
}

/// The largest difference of any sample.
int largestDifference(const Picture& a, const std::vector<std::uint8_t>& b) {
  if (a.rgb.size() != b.size()) return 256;
  int worst = 0;
  for (std::size_t i = 0; i < b.size(); ++i) worst = std::max(worst, std::abs(int(a.rgb[i]) - int(b[i])));
  return worst;
}

/// A picture with a marked top-left corner, a block and a soft gradient, as a pack
/// ImageMagick wrote (its writer stops at Base).
std::string makeBasePack(const ScratchFolder& folder) {
  const std::string png = folder.file("in.png"), pack = folder.file("photo.pcd");
  const std::string draw =
      "convert -size 768x512 gradient:'#607050'-'#405068' -fill '#d04030' -draw 'rectangle 0,0 95,63' "
      "-fill '#3050b0' -draw 'rectangle 400,250 560,380' ";
  if (!od::test::runCommand(draw + od::test::shellQuoted(png)) ||
      !od::test::runCommand("convert " + od::test::shellQuoted(png) + " " + od::test::shellQuoted(pack)))
    return {};
  return pack;
}

/// One ImageMagick pack and its 16Base extension for the whole suite (building 16Base
/// bit by bit is the suite's dearest step under the sanitizers).
class PhotoCDDecoderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new ScratchFolder;
    basePath_ = new std::string(makeBasePack(*folder_));
    deep_ = new std::vector<std::uint8_t>(
        basePath_->empty() ? std::vector<std::uint8_t>() : extendTo16Base(od::test::readFileBytes(*basePath_)));
  }
  static void TearDownTestSuite() {
    delete deep_;
    delete basePath_;
    delete folder_;
  }
  void SetUp() override {
    OD_REQUIRE_INSTALLED(od::test::haveTool("convert"), "ImageMagick");
    ASSERT_FALSE(basePath_->empty());
  }
  static ScratchFolder* folder_;
  static std::string* basePath_;
  static std::vector<std::uint8_t>* deep_;
};
ScratchFolder* PhotoCDDecoderTest::folder_ = nullptr;
std::string* PhotoCDDecoderTest::basePath_ = nullptr;
std::vector<std::uint8_t>* PhotoCDDecoderTest::deep_ = nullptr;

TEST_F(PhotoCDDecoderTest, BaseResolutionsMatchImageMagick) {
  const ScratchFolder& folder = *folder_;
  const std::string& pack = *basePath_;
  const std::vector<std::uint8_t> bytes = od::test::readFileBytes(pack);
  EXPECT_EQ(availableResolutions(bytes.data(), bytes.size()), 0b111u);
  for (int resolution = kBase16; resolution <= kBase; ++resolution) {
    SCOPED_TRACE(resolution);
    std::vector<std::uint8_t> rgb;
    ImageSize size;
    std::string error;
    ASSERT_TRUE(decodePhotoCD(bytes.data(), bytes.size(), resolution, rgb, &size, &error)) << error;
    EXPECT_EQ(size.width, 192 << resolution);
    EXPECT_EQ(size.height, 128 << resolution);
    const Picture magick = magickDecode(folder, pack, resolution + 1);
    ASSERT_EQ(magick.width, size.width);
    EXPECT_LE(largestDifference(magick, rgb), 2);
    // The marked corner is red and at the top left.
    EXPECT_GT(rgb[0], 160);
    EXPECT_LT(rgb[2], 90);
  }
  std::vector<std::uint8_t> rgb;
  std::string error;
  EXPECT_FALSE(decodePhotoCD(bytes.data(), bytes.size(), k4Base, rgb, nullptr, &error));
}

// Noise, whose chroma changes from every sample to the next, shows each upsampling's
// edges (the last row and column) and rounding: every pixel of the three base images
// within 2 of ImageMagick's but one. ImageMagick doubles each plane in place from its
// end, and in the top row it overwrites the third sample with the second before
// averaging the fourth from them, so its pixel (3, 0) takes no mean there (up to 34
// levels off in noise, none in a smooth picture); the decoder's is the mean.
TEST_F(PhotoCDDecoderTest, NoiseMatchesImageMagickButWhereItUpsamplesInPlace) {
  const ScratchFolder& folder = *folder_;
  const std::string png = folder.file("noise.png"), pack = folder.file("noise.pcd");
  ASSERT_TRUE(od::test::runCommand("/usr/bin/python3 -c \"import numpy as np, sys; from PIL import Image; "
                                   "Image.fromarray(np.random.default_rng(1).integers(0, 256, (512, 768, 3), np.uint8))"
                                   ".save(sys.argv[1])\" " + od::test::shellQuoted(png) + " && convert " +
                                   od::test::shellQuoted(png) + " " + od::test::shellQuoted(pack)));
  const std::vector<std::uint8_t> bytes = od::test::readFileBytes(pack);
  for (int resolution = kBase16; resolution <= kBase; ++resolution) {
    SCOPED_TRACE(resolution);
    std::vector<std::uint8_t> rgb;
    ImageSize size;
    std::string error;
    ASSERT_TRUE(decodePhotoCD(bytes.data(), bytes.size(), resolution, rgb, &size, &error)) << error;
    Picture magick = magickDecode(folder, pack, resolution + 1);
    ASSERT_EQ(magick.rgb.size(), rgb.size());
    std::copy_n(rgb.begin() + 9, 3, magick.rgb.begin() + 9);  // pixel (3, 0)
    EXPECT_LE(largestDifference(magick, rgb), 2);
  }
}

TEST_F(PhotoCDDecoderTest, HuffmanResidualsMatchImageMagick) {
  const ScratchFolder& folder = *folder_;
  const std::vector<std::uint8_t>& bytes = *deep_;
  const std::string pack = folder.file("deep.pcd");
  ASSERT_TRUE(od::test::writeFileBytes(pack, bytes));
  EXPECT_EQ(availableResolutions(bytes.data(), bytes.size()), 0b11111u);
  for (int resolution : {k4Base, k16Base}) {
    SCOPED_TRACE(resolution);
    std::vector<std::uint8_t> rgb;
    ImageSize size;
    std::string error;
    ASSERT_TRUE(decodePhotoCD(bytes.data(), bytes.size(), resolution, rgb, &size, &error)) << error;
    EXPECT_EQ(size.width, 192 << resolution);
    const Picture magick = magickDecode(folder, pack, resolution + 1);
    ASSERT_EQ(magick.width, size.width);
    EXPECT_LE(largestDifference(magick, rgb), 2);
  }
}

// 16Base's chroma residuals move the chroma planes: the stripes of +24 in the first
// chroma plane raise blue against the same pack without them.
TEST_F(PhotoCDDecoderTest, ChromaResidualsChangeTheColour) {
  const std::vector<std::uint8_t>& plain = *deep_;
  const std::vector<std::uint8_t> tinted = extendTo16Base(od::test::readFileBytes(*basePath_), true);
  std::vector<std::uint8_t> a, b;
  std::string error;
  ASSERT_TRUE(decodePhotoCD(plain.data(), plain.size(), k16Base, a, nullptr, &error)) << error;
  ASSERT_TRUE(decodePhotoCD(tinted.data(), tinted.size(), k16Base, b, nullptr, &error)) << error;
  // Row 1000, column 64: inside the first stripe of the first chroma plane (+24, blue
  // up by about 24 x 1.63), outside the second plane's.
  const std::size_t at = (1000 * 3072 + 64) * 3;
  EXPECT_NEAR(int(b[at + 2]) - int(a[at + 2]), 39, 3);
  EXPECT_NEAR(int(b[at]) - int(a[at]), 0, 1);
}

// Damaged packs fail with a message and never read past their bytes.
TEST_F(PhotoCDDecoderTest, DamagedPacksFail) {
  const ScratchFolder& folder = *folder_;
  const std::vector<std::uint8_t>& deep = *deep_;
  struct Case {
    const char* what;
    std::size_t keep;  // bytes kept of the 16Base pack
    int resolution;
    bool decodes;
  };
  const Case cases[] = {
      {"cut inside the 4Base rows", 388 * kSector + 40000, k4Base, false},
      {"cut inside the 16Base rows", deep.size() - 200000, k16Base, false},
      {"cut before the base image ends", 0xC0000 - 1, kBase, false},
      {"cut inside the 16Base rows, 4Base intact", deep.size() - 200000, k4Base, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes(deep.begin(), deep.begin() + long(c.keep));
    bytes.shrink_to_fit();
    std::vector<std::uint8_t> rgb;
    std::string error;
    EXPECT_EQ(decodePhotoCD(bytes.data(), bytes.size(), c.resolution, rgb, nullptr, &error), c.decodes);
    if (!c.decodes) {
      EXPECT_FALSE(error.empty());
      EXPECT_TRUE(rgb.empty());
    }
  }
  const std::vector<std::uint8_t> png = od::test::readFileBytes(folder.file("in.png"));
  EXPECT_EQ(availableResolutions(png.data(), png.size()), 0u);
}

}  // namespace
}  // namespace od::photocd
