// The memory a conversion takes, measured on the real program as users run it: a PNG
// whose image data lies in many chunks and a GIF hold the picture once beside the file's
// bytes; the frames of an APNG or a GIF (whole or broken off) cost a canvas only where
// they change it, and clearing that their data does not pay for is charged to the film.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Formats/Further/CameraRawTestSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/SanitizerBuild.h"

namespace od {
namespace {

#if OD_TESTS_UNDER_SANITIZER
// The sanitizer's shadow adds an eighth of every allocation, and its allocator keeps
// more of what was freed; the instrumented program runs several times slower.
constexpr double kShadowFactor = 1.25;
constexpr auto kReaderTimeBound = std::chrono::seconds(60);
#else
constexpr double kShadowFactor = 1.0;
constexpr auto kReaderTimeBound = std::chrono::seconds(15);
#endif

constexpr std::int64_t kMiB = std::int64_t(1) << 20;

using Conversion = test::MeasuredRun;

/// Under the sanitizer, for the test's lifetime: what the program frees is freed, not
/// held back to catch later use (its peak is then the program's own).
class FreedMemoryIsFreed {
 public:
  FreedMemoryIsFreed() {
#if OD_TESTS_UNDER_SANITIZER
    const char* options = std::getenv("ASAN_OPTIONS");
    kept_ = options ? options : "";
    setenv("ASAN_OPTIONS", ((kept_.empty() ? "" : kept_ + ":") + "quarantine_size_mb=0").c_str(), 1);
#endif
  }
  ~FreedMemoryIsFreed() {
#if OD_TESTS_UNDER_SANITIZER
    setenv("ASAN_OPTIONS", kept_.c_str(), 1);
#endif
  }
  FreedMemoryIsFreed(const FreedMemoryIsFreed&) = delete;
  FreedMemoryIsFreed& operator=(const FreedMemoryIsFreed&) = delete;

#if OD_TESTS_UNDER_SANITIZER
 private:
  std::string kept_;
#endif
};

/// The program converting source to a JPEG file, with its peak resident memory.
Conversion convertWithin(const std::string& source, const std::string& destination) {
  return test::runProgramMeasured({"-convert", source, "-format", "JPG", "-to", destination});
}

TEST(ReaderMemory, PNGGIFAndAPNGOpenWithinTheirPictureAndTheirData) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  const FreedMemoryIsFreed freed;
  test::ScratchFolder folder;
  // Noise, which no compression shrinks: the PNG's data (in Pillow's 64 KiB chunks) is
  // far larger than what its world has to spare. The APNG's canvas of 3,000 x 3,000 is
  // filled by its image data; 39 more frames of the whole canvas carry 10 bytes each. A
  // second APNG, of 2,000 x 2,000, draws 11 transparent frames over its image, and a GIF
  // of 3,000 x 3,000 noise 39 frames of one pixel, of which one changes its pixel.
  const std::string script =
      "import os, sys, struct, zlib\n"
      "from PIL import Image\n"
      "d = sys.argv[1]\n"
      "Image.frombytes('RGB', (4000, 4000), os.urandom(4000 * 4000 * 3)).save(d + '/noise.png', compress_level=1)\n"
      "Image.frombytes('P', (4000, 4000), os.urandom(4000 * 4000)).save(d + '/noise.gif')\n"
      "Image.new('RGB', (8, 8)).save(d + '/small.png')\n"
      "def chunk(t, b): return struct.pack('>I', len(b)) + t + b + struct.pack('>I', zlib.crc32(t + b))\n"
      "W = H = 3000\n"
      "seq = [0]\n"
      "def fctl():\n"
      "    seq[0] += 1\n"
      "    return chunk(b'fcTL', struct.pack('>IIIIIHHBB', seq[0] - 1, W, H, 0, 0, 1, 10, 0, 0))\n"
      "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', W, H, 8, 6, 0, 0, 0))\n"
      "png += chunk(b'acTL', struct.pack('>II', 40, 0)) + fctl()\n"
      "png += chunk(b'IDAT', zlib.compress(bytes((W * 4 + 1) * H), 9))\n"
      "for i in range(39):\n"
      "    png += fctl()\n"
      "    png += chunk(b'fdAT', struct.pack('>I', seq[0]) + zlib.compress(bytes(64)))\n"
      "    seq[0] += 1\n"
      "open(d + '/empty-frames.png', 'wb').write(png + chunk(b'IEND', b''))\n"
      "seq[0] = 0\n"
      "W = H = 2000\n"
      "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', W, H, 8, 6, 0, 0, 0))\n"
      "png += chunk(b'acTL', struct.pack('>II', 12, 0)) + fctl()\n"
      "png += chunk(b'IDAT', zlib.compress((b'\\0' + b'\\x10\\x20\\x30\\xff' * W) * H, 9))\n"
      "clear = zlib.compress(bytes((W * 4 + 1) * H), 9)\n"
      "for i in range(11):\n"
      "    seq[0] += 1\n"
      "    png += chunk(b'fcTL', struct.pack('>IIIIIHHBB', seq[0] - 1, W, H, 0, 0, 1, 10, 0, 1))\n"
      "    png += chunk(b'fdAT', struct.pack('>I', seq[0]) + clear)\n"
      "    seq[0] += 1\n"
      "open(d + '/still-frames.png', 'wb').write(png + chunk(b'IEND', b''))\n"
      "Image.frombytes('P', (3000, 3000), os.urandom(3000 * 3000)).save(d + '/still-frames.gif')\n"
      "gif = open(d + '/still-frames.gif', 'rb').read()[:-1]\n"
      "for i in range(39):\n"
      "    gif += bytes([0x21, 0xF9, 4, 0 if i == 20 else 1, 10, 0, 0, 0, 0x2C, 7, 0, 3, 0, 1, 0, 1, 0, 0, 2])\n"
      "    gif += bytes([2, 0x4C if i == 20 else 0x44, 1, 0])\n"
      "open(d + '/still-frames.gif', 'wb').write(gif + b';')\n"
      "open(d + '/still-frames-cut.gif', 'wb').write(gif[:-3])\n";
  ASSERT_TRUE(test::runPython(folder.path(), script, folder.path()));

  const Conversion small = convertWithin(folder.file("small.png"), folder.file("small.jpg"));
  ASSERT_EQ(small.status, 0);
  struct Case {
    const char* name;
    std::int64_t pictureBytes;  // of the decoded picture
    std::int64_t allowed;       // beyond the picture, the file and the program itself
    int status = 0;
  } cases[] = {
      {"noise.png", 4000 * 4000 * 4, 32 * kMiB},
      {"noise.gif", 4000 * 4000 * 4, 32 * kMiB},
      // Frames of a few bytes that replace the whole canvas pay for each clearing their
      // data does not, which soon ends the film; their data ends before their rows do,
      // so the film is damaged and not converted.
      {"empty-frames.png", 3000 * 3000 * 4, 4 * 3000 * 3000 * 4 + 32 * kMiB, 1},
      // 11 transparent frames drawn over the image change nothing: the film keeps them
      // all on the image's one canvas.
      {"still-frames.png", 2000 * 2000 * 4, 2000 * 2000 * 4 + 32 * kMiB},
      // 38 frames of one transparent pixel change nothing and share the image's canvas;
      // the one that changes a pixel costs one more.
      {"still-frames.gif", 3000 * 3000 * 4, 3000 * 3000 * 4 + 32 * kMiB},
      // The same film broken off in its last frame, which giflib refuses: the GIF
      // reader's own decoder keeps the frames that arrived on the same two canvases, and
      // the conversion reports the damage.
      {"still-frames-cut.gif", 3000 * 3000 * 4, 3000 * 3000 * 4 + 32 * kMiB, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = folder.file(c.name);
    const std::int64_t fileBytes = std::int64_t(std::filesystem::file_size(source));
    const Conversion r = convertWithin(source, folder.file(std::string(c.name) + ".jpg"));
    EXPECT_EQ(r.status, c.status);
    EXPECT_LT(r.busy(), kReaderTimeBound) << r.took.count() << " s, " << r.processor.count() << " s busy";
    const std::int64_t bound = small.peakBytes + std::int64_t(kShadowFactor * double(c.pictureBytes + c.allowed)) + fileBytes;
    EXPECT_LE(r.peakBytes, bound) << r.peakBytes / kMiB << " MiB against " << bound / kMiB << " MiB";
  }
}

// The command line's job into a TIFF over an uncompressed picture, in strips and in
// tiles, holds a few strips of rows of each step, not the picture: 1,000 x 24,000 pixels
// (92 MiB as the layer holds them) go through in the memory of a few MiB per step.
TEST(ReaderMemory, TheJobIntoATIFFHoldsRowsNotThePicture) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("tiffcp"), "libtiff-tools");
  const FreedMemoryIsFreed freed;
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import os, sys\nfrom PIL import Image\nd = sys.argv[1]\n"
                              "Image.frombytes('RGB', (1000, 24000), os.urandom(1000 * 24000 * 3)).save(d + '/strips.tif')\n"
                              "Image.new('RGB', (8, 8)).save(d + '/small.tif')\n",
                              folder.path()));
  ASSERT_TRUE(test::runCommand("tiffcp -c none -t -w 128 -l 128 '" + folder.file("strips.tif") + "' '" +
                               folder.file("tiles.tif") + "'"));
  auto job = [&](const std::string& name) {
    return test::runProgramMeasured({"-convert", folder.file(name), "-crop", "10,10,980,23980", "-width", "882",
                                     "-sharpen", "10", "-format", "TIF", "-to", folder.file("out-" + name)});
  };
  const Conversion small = test::runProgramMeasured(
      {"-convert", folder.file("small.tif"), "-format", "TIF", "-to", folder.file("small-out.tif")});
  ASSERT_EQ(small.status, 0);
  for (const char* name : {"strips.tif", "tiles.tif"}) {
    SCOPED_TRACE(name);
    const Conversion r = job(name);
    EXPECT_EQ(r.status, 0);
    const std::int64_t bound = small.peakBytes + std::int64_t(kShadowFactor * double(64 * kMiB));
    EXPECT_LE(r.peakBytes, bound) << r.peakBytes / kMiB << " MiB against " << bound / kMiB << " MiB";
  }
}

// A conversion holds the picture once: the save reads the document's bitmap, and a
// picture kept under its own profile goes into another format that holds one without a
// matched copy. 4,000 x 3,000 pixels (46 MiB as the layer holds them) tagged Adobe RGB,
// between JPEG, PNG and TIFF, peak within 1.3 times the picture above the run of a tiny
// one; the matched copy the save made before the writer ran cost a second picture.
TEST(ReaderMemory, AConversionHoldsThePictureOnce) {
  const std::string wide = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
  OD_REQUIRE_INSTALLED(test::havePillow() && std::filesystem::exists(wide), "Debian's python3-pil and icc-profiles-free");
  const FreedMemoryIsFreed freed;
  test::ScratchFolder folder;
  // Gradients: under noise for the JPEG, compressed about as a photo is (a few MB); smooth
  // for the PNG and the TIFF, whose readers hold the file's bytes beside the picture.
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image, ImageChops\nd = sys.argv[1]\n"
                              "icc = open('" + wide + "', 'rb').read()\n"
                              "g = Image.linear_gradient('L')\n"
                              "bands = [b.resize((4000, 3000)) for b in (g, g.rotate(90), Image.radial_gradient('L'))]\n"
                              "noisy = [ImageChops.add(b, Image.effect_noise((4000, 3000), 24), 2) for b in bands]\n"
                              "Image.merge('RGB', noisy).save(d + '/wide.jpg', quality=90, icc_profile=icc)\n"
                              "Image.merge('RGB', bands).save(d + '/wide.png', icc_profile=icc)\n"
                              "Image.merge('RGB', bands).save(d + '/wide.tif', icc_profile=icc, compression='tiff_lzw')\n"
                              "Image.new('RGB', (8, 8)).save(d + '/small.jpg', icc_profile=icc)\n",
                              folder.path()));
  const Conversion small = test::runProgramMeasured(
      {"-convert", folder.file("small.jpg"), "-format", "TIF", "-to", folder.file("small.tif")});
  ASSERT_EQ(small.status, 0);
  constexpr std::int64_t kPictureBytes = std::int64_t(4000) * 3000 * 4;
  struct Case {
    const char *source, *format, *target;
  } const cases[] = {{"wide.jpg", "TIF", "jpg.tif"},
                     {"wide.png", "TIF", "png.tif"},
                     {"wide.tif", "PNG", "tif.png"},
                     {"wide.png", "JPG", "png.jpg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " to " + c.format);
    const Conversion r =
        test::runProgramMeasured({"-convert", folder.file(c.source), "-format", c.format, "-to", folder.file(c.target)});
    EXPECT_EQ(r.status, 0);
    const std::int64_t bound = small.peakBytes + std::int64_t(kShadowFactor * 1.3 * double(kPictureBytes));
    EXPECT_LE(r.peakBytes, bound) << r.peakBytes / kMiB << " MiB against " << bound / kMiB << " MiB";
  }
}

// A conversion holds what its output needs, not what the file could give: a film of 40
// GIF frames that each change the whole 1,000 x 1,000 canvas written as PNG holds its
// first frame (1.3 pictures of it above a tiny run, the file beside), and a 4,000 x
// 3,000 JPEG asked for half its width (its height's half below that width) is decoded
// halved, within half the whole picture. Composing every frame took 40 canvases; the
// reduced decode taken only when both sides reach the width asked for, the whole picture;
// the writers below, a second picture matched to the screen's colours.
TEST(ReaderMemory, AConversionHoldsOnlyWhatItsOutputNeeds) {
  const std::string wide = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
  OD_REQUIRE_INSTALLED(test::havePillow() && std::filesystem::exists(wide), "Debian's python3-pil and icc-profiles-free");
  const FreedMemoryIsFreed freed;
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image, ImageChops\nd = sys.argv[1]\n"
                              "g = Image.linear_gradient('L')\n"
                              "bands = [b.resize((4000, 3000)) for b in (g, g.rotate(90), Image.radial_gradient('L'))]\n"
                              "noisy = [ImageChops.add(b, Image.effect_noise((4000, 3000), 24), 2) for b in bands]\n"
                              "Image.merge('RGB', noisy).save(d + '/camera.jpg', quality=90)\n"
                              "Image.merge('RGB', noisy).save(d + '/wide.jpg', quality=90,\n"
                              "                               icc_profile=open('" + wide + "', 'rb').read())\n"
                              "frames = [Image.new('P', (1000, 1000), i) for i in range(40)]\n"
                              "for f in frames: f.putpalette([(c * 7) % 256 for c in range(768)])\n"
                              "frames[0].save(d + '/film.gif', save_all=True, append_images=frames[1:], duration=20,\n"
                              "               loop=0, optimize=False, disposal=1)\n"
                              "Image.new('RGB', (8, 8)).save(d + '/small.jpg')\n",
                              folder.path()));
  const Conversion small = test::runProgramMeasured(
      {"-convert", folder.file("small.jpg"), "-format", "PNG", "-to", folder.file("small.png")});
  ASSERT_EQ(small.status, 0);
  // The SGI, Sun raster and XWD writers put their file together in memory before it
  // takes the target's place (their own need, the file's bytes beside the picture): the
  // picture they are handed is the document's, matched from its Adobe RGB profile to the
  // working colours in place, not in a copy.
  constexpr double kCameraBytes = 4000.0 * 3000 * 4;
  struct Case {
    const char* source;
    std::vector<std::string> steps;
    const char* target;
    double allowed;  // bytes above the tiny run, the file read and the file written
  } const cases[] = {
      {"film.gif", {"-format", "PNG"}, "film.png", 1.3 * 1000 * 1000 * 4},
      {"camera.jpg", {"-width", "2000", "-format", "JPG"}, "half.jpg", 0.5 * kCameraBytes},
      {"wide.jpg", {}, "wide.sgi", 1.3 * kCameraBytes},
      {"wide.jpg", {}, "wide.ras", 1.3 * kCameraBytes},
      {"wide.jpg", {}, "wide.xwd", 1.3 * kCameraBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::vector<std::string> arguments{"-convert", folder.file(c.source)};
    arguments.insert(arguments.end(), c.steps.begin(), c.steps.end());
    arguments.insert(arguments.end(), {"-to", folder.file(c.target)});
    const Conversion r = test::runProgramMeasured(arguments);
    ASSERT_EQ(r.status, 0);
    const std::int64_t files = std::int64_t(std::filesystem::file_size(folder.file(c.source))) +
                               (c.steps.empty() ? std::int64_t(std::filesystem::file_size(folder.file(c.target))) : 0);
    const std::int64_t bound = small.peakBytes + files + std::int64_t(kShadowFactor * c.allowed);
    EXPECT_LE(r.peakBytes, bound) << r.peakBytes / kMiB << " MiB against " << bound / kMiB << " MiB";
  }
}

// A camera's raw file is developed at 16 bits into the raw engine's own buffer, which the
// document's bitmap then is: a 4,000 x 3,000 DNG (92 MiB at 8 bytes a pixel) goes to TIFF
// within 1.9 times the picture above a tiny one's run, what the engine's development
// takes by itself with the raw samples and its scratch (1.64 times). Copied out of the
// engine's picture into a bitmap of its own, it took 2.24 times.
TEST(ReaderMemory, ADNGIsDevelopedIntoOneBitmap) {
  OD_REQUIRE_INSTALLED(test::haveRawTools(), test::kRawToolsNote);
  const FreedMemoryIsFreed freed;
  test::ScratchFolder folder;
  ASSERT_TRUE(test::makeDNG(folder, "cam.dng", 4000, 3000) && test::makeDNG(folder, "small.dng", 16, 16))
      << test::captureCommand("cat " + folder.file("python.log"));
  const Conversion small = test::runProgramMeasured(
      {"-convert", folder.file("small.dng"), "-format", "TIF", "-to", folder.file("small.tif")});
  ASSERT_EQ(small.status, 0);
  const Conversion r =
      test::runProgramMeasured({"-convert", folder.file("cam.dng"), "-format", "TIF", "-to", folder.file("cam.tif")});
  EXPECT_EQ(r.status, 0);
  constexpr std::int64_t kPictureBytes = std::int64_t(4000) * 3000 * 8;
  const std::int64_t bound = small.peakBytes + std::int64_t(kShadowFactor * 1.9 * double(kPictureBytes));
  EXPECT_LE(r.peakBytes, bound) << r.peakBytes / kMiB << " MiB against " << bound / kMiB << " MiB";
}

}  // namespace
}  // namespace od
