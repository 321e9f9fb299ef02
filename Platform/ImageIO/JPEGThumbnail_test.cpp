/*
 * Tests the scale choice on plain numbers, then the decoder against outside references: djpeg for
 * the reduced samples and Pillow for the turns. The reference tools write PNM files, which a small
 * parser reads and a sample-by-sample comparison checks against the CGImage. A last test feeds
 * cut, foreign and forged bytes and expects null. Apart from the scale choice, the tests make
 * their input pictures with ImageMagick's convert in a scratch folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/ImageIO/JPEGThumbnail.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::readFileBytes;

// A binary PNM (P5 or P6) as written by djpeg and Pillow: width, height, channels, pixels.
struct PNMPicture {
  std::uint32_t width = 0, height = 0;
  int channels = 0;
  std::vector<std::uint8_t> pixels;
};

// On a file that is missing its magic or is too short, pixels stays empty, which largestDifference
// turns into -1.
PNMPicture readPNMForThumbnail(const std::string& path) {
  PNMPicture p;
  const std::vector<std::uint8_t> bytes = readFileBytes(path);
  if (bytes.size() < 2 || bytes[0] != 'P') return p;
  p.channels = bytes[1] == '6' ? 3 : 1;
  std::size_t at = 2;
  unsigned values[3] = {};
  // Reads width, height and maximum in turn, each after any blanks: "101 76 255" gives 101, 76 and
  // 255. The maximum is only stepped over, as samples are taken to be one byte each.
  for (unsigned& v : values) {
    while (at < bytes.size() && std::isspace(bytes[at])) ++at;
    while (at < bytes.size() && std::isdigit(bytes[at])) v = v * 10 + unsigned(bytes[at++] - '0');
  }
  ++at;  // the single blank after the maximum
  p.width = values[0];
  p.height = values[1];
  const std::size_t n = std::size_t(p.width) * p.height * p.channels;
  if (at + n <= bytes.size()) p.pixels.assign(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + n));
  return p;
}

// Largest difference of any sample, or -1 when the pictures differ in size or layout.
int largestDifference(CGImageRef image, const PNMPicture& expected) {
  // An empty reference counts as a mismatch; otherwise a failed read could pass as a comparison of
  // nothing.
  if (!image || CGImageGetWidth(image) != expected.width || CGImageGetHeight(image) != expected.height ||
      CGImageGetBitsPerPixel(image) != std::size_t(8 * expected.channels) || expected.pixels.empty())
    return -1;
  const std::uint8_t* base = CGImageGetBytePtr(image);
  const std::size_t rowBytes = std::size_t(expected.width) * expected.channels;
  int worst = 0;
  for (std::uint32_t y = 0; y < expected.height; ++y) {
    // The image's rows may be longer than their pixels, so each side steps by its own row length
    // and only the pixel bytes are compared.
    const std::uint8_t* a = base + y * CGImageGetBytesPerRow(image);
    const std::uint8_t* b = expected.pixels.data() + y * rowBytes;
    for (std::size_t i = 0; i < rowBytes; ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  }
  return worst;
}

// The file's bytes are gone when this returns, which is fine because the image holds decoded
// pixels of its own. The caller releases the image.
CGImageRef thumbnailOfFile(const std::string& path, std::uint32_t maxPixelSize, int orientation) {
  const std::vector<std::uint8_t> bytes = readFileBytes(path);
  return ODCreateJPEGThumbnail(bytes.data(), bytes.size(), maxPixelSize, orientation);
}

TEST(JPEGThumbnail, ChoosesTheSmallestEighthThatReachesTheSize) {
  // The pairs sit on the edges: at 1/8, 800 gives exactly 100, so a target of 101 needs 2/8, while
  // 801 rounds up to 101 and stays at 1/8. No scale brings 800 to 1000, hence 8. The 600 x 800
  // case shows that either side may be the one that reaches the target.
  struct Case {
    std::uint32_t width, height, target;
    int scale;
  } cases[] = {
      {800, 600, 100, 1},  {800, 600, 101, 2},  {800, 600, 256, 3},  {600, 800, 256, 3},
      {4000, 3000, 256, 1}, {4000, 3000, 600, 2}, {801, 10, 101, 1},  {800, 600, 1000, 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ODJPEGThumbnailScale(c.width, c.height, c.target), c.scale) << c.width << "x" << c.height << " at " << c.target;
}

// The reduced decode is libjpeg's own: djpeg at the same scale gives the same samples.
TEST(JPEGThumbnail, MatchesDjpegAtTheChosenScale) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  OD_REQUIRE_INSTALLED(test::haveTool("djpeg"), "libjpeg-turbo-progs");
  test::ScratchFolder dir;
  const std::string colour = dir.file("colour.jpg"), grey = dir.file("grey.jpg");
  // Neither 803 nor 601 is a multiple of 8, so the rounding of scaled sides is tested too; the 2x2
  // sampling brings chroma upsampling into the comparison.
  ASSERT_TRUE(test::runCommand("convert -size 803x601 plasma:red-blue -seed 7 -sampling-factor 2x2 -quality 90 " + colour));
  ASSERT_TRUE(test::runCommand("convert -size 803x601 gradient:black-white -colorspace Gray -quality 90 " + grey));
  // The scale given to djpeg must be the one the target leads to. 803 becomes 101 at 1/8, 201 at
  // 2/8 and 302 at 3/8, so 100 takes 1/8, 150 takes 2/8 and 256 takes 3/8; 5000 is out of reach
  // and takes 8/8.
  struct Case {
    const std::string& file;
    std::uint32_t target;
    const char* scale;
  } cases[] = {{colour, 100, "1/8"}, {colour, 256, "3/8"}, {colour, 5000, "8/8"}, {grey, 150, "2/8"}};
  for (const Case& c : cases) {
    const std::string out = dir.file("djpeg.pnm");
    ASSERT_TRUE(test::runCommand("djpeg -scale " + std::string(c.scale) + " -pnm -outfile " + out + " " + c.file));
    CGPtr<CGImage> image(thumbnailOfFile(c.file, c.target, 1));
    EXPECT_EQ(largestDifference(image.get(), readPNMForThumbnail(out)), 0) << c.file << " at " << c.scale;
  }
}

// Orientation 6 (and the others) turn the picture as Pillow's exif_transpose does.
TEST(JPEGThumbnail, AppliesTheOrientationAsPillowDoes) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder dir;
  const std::string plain = dir.file("plain.jpg");
  // The sides differ, so a turn that fails to swap them shows as a size mismatch.
  ASSERT_TRUE(test::runCommand("convert -size 64x40 plasma:green-yellow -seed 3 -quality 92 " + plain));
  for (int orientation = 2; orientation <= 8; ++orientation) {
    const std::string out = dir.file("pillow.ppm");
    // The script sets the orientation tag (0x0112) in memory only, so the same JPEG serves for
    // each turn and the decoder gets the value as an argument.
    const std::string pillow =
        "import sys\n"
        "from PIL import Image, ImageOps\n"
        "im = Image.open(sys.argv[1]); im.load()\n"
        "ex = im.getexif(); ex[0x0112] = " + std::to_string(orientation) + "\n"
        "im.info['exif'] = ex.tobytes()\n"
        "ImageOps.exif_transpose(im).save(sys.argv[2])\n";
    ASSERT_TRUE(test::runPython(dir.path(), pillow, plain + " " + out)) << orientation;
    // A target of 1000 is beyond both sides, so the decode runs at 8/8 and matches Pillow's full
    // size.
    CGPtr<CGImage> image(thumbnailOfFile(plain, 1000, orientation));
    EXPECT_EQ(largestDifference(image.get(), readPNMForThumbnail(out)), 0) << "orientation " << orientation;
  }
}

// Damaged data answers null without reading outside the bytes, and a frame that claims
// far more pixels than its bytes could code is refused before it is decoded.
TEST(JPEGThumbnail, RefusesDamagedAndImplausibleData) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  test::ScratchFolder dir;
  const std::string file = dir.file("small.jpg");
  ASSERT_TRUE(test::runCommand("convert -size 96x64 plasma: -seed 5 -quality 80 " + file));
  const std::vector<std::uint8_t> whole = readFileBytes(file);
  ASSERT_GT(whole.size(), 400u);
  // Shows that the undamaged file is accepted, so that the refusals below come from the damage.
  CGPtr<CGImage> good(ODCreateJPEGThumbnail(whole.data(), whole.size(), 64, 1));
  ASSERT_TRUE(good);

  std::vector<std::uint8_t> huge = whole;
  // Looks for the frame header, FF C0 (baseline) or FF C2 (progressive). After the marker come two
  // bytes of length and one of precision, so height and width lie at offsets 5 to 8.
  for (std::size_t i = 2; i + 8 < huge.size(); ++i) {
    if (huge[i] == 0xFF && (huge[i + 1] == 0xC0 || huge[i + 1] == 0xC2)) {
      huge[i + 5] = huge[i + 6] = huge[i + 7] = huge[i + 8] = 0xFF;  // 65,535 x 65,535
      break;
    }
  }
  // At most 2,048 bytes hold 16,384 bits, far below the 8,192 x 8,192 blocks now claimed.
  huge.resize(std::min<std::size_t>(huge.size(), 2048));
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"cut in the scan", std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2))},
      {"cut in the headers", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 30)},
      {"not a JPEG", std::vector<std::uint8_t>(300, 0x41)},
      {"65535 x 65535 in 2 KB", huge},
  };
  for (const Case& c : cases) {
    CGPtr<CGImage> image(ODCreateJPEGThumbnail(c.bytes.data(), c.bytes.size(), 64, 1));
    EXPECT_FALSE(image) << c.what;
  }
}

}  // namespace
}  // namespace od
