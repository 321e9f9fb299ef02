// The memory a conversion takes, measured on the real program as users run it: a PNG
// whose image data lies in many chunks and a GIF hold the picture once beside the file's
// bytes; the frames of an APNG or a GIF (whole or broken off) cost a canvas only where
// they change it, and clearing that their data does not pay for is charged to the film.
// Every reader of the registry has a row: its file converted within the file, the picture
// and what the row says the format needs besides.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Backend/Formats/Further/CameraRawTestSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/ReaderFileSupport.h"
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

// A CMYK picture is converted to RGB once: the document keeps the CMYK samples the reader
// filled as its CMYK bitmap (not a copy of them) beside the RGB one it shows, and a
// conversion that ends with the save matches the colours back for the writer in that
// bitmap, not in a third. A 3,000 x 2,000 CMYK JPEG and TIFF to JPEG peak within 2.5
// pictures above a tiny run and the file; the CMYK copy and the matched copy took 3.3.
TEST(ReaderMemory, ACMYKPictureIsConvertedOnce) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "imagemagick");
  const FreedMemoryIsFreed freed;
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runCommand("cd " + test::shellQuoted(folder.path()) +
                               " && convert -size 3000x2000 -seed 5 plasma:red-blue -depth 8 -colorspace CMYK "
                               "smooth.tif && convert smooth.tif -attenuate 0.2 +noise Gaussian -quality 90 cmyk.jpg "
                               "&& convert smooth.tif -compress lzw cmyk.tif && "
                               "convert -size 8x8 xc:red -colorspace CMYK small.jpg"));
  const Conversion small = convertWithin(folder.file("small.jpg"), folder.file("small-out.jpg"));
  ASSERT_EQ(small.status, 0);
  constexpr double kPictureBytes = 3000.0 * 2000 * 4;
  for (const char* name : {"cmyk.jpg", "cmyk.tif"}) {
    SCOPED_TRACE(name);
    const std::string source = folder.file(name);
    const Conversion r = convertWithin(source, folder.file(std::string(name) + ".jpg"));
    EXPECT_EQ(r.status, 0);
    const std::int64_t bound = small.peakBytes + std::int64_t(std::filesystem::file_size(source)) +
                               std::int64_t(kShadowFactor * 2.5 * kPictureBytes);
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

// ---- Every reader of the registry -------------------------------------------------------
//
// Each reader's file of a 2,400 x 1,600 picture (plasma under noise, so that no format
// shrinks it to nothing), converted to JPEG: the run peaks within its file, the decoded
// picture (1.3 pictures of 4 bytes a pixel unless the row says why the format needs
// more) and a few MiB of the libraries' tables above the run of a tiny picture.

constexpr int kTableWidth = 2400, kTableHeight = 1600;
constexpr double kTablePicture = double(kTableWidth) * kTableHeight * 4;

struct MemoryRow {
  const char* file;
  double pictures = 1.3;
  const char* need = nullptr;  // why the format takes more than 1.3 pictures or ownBytes
  std::int64_t ownBytes = 0;   // a buffer of the reader's own whatever the picture's size
};

struct ReaderMemoryRow {
  std::vector<MemoryRow> files;
  const char* none = nullptr;  // why the reader has no file here
};

constexpr const char* kFixedSize = "the format's pictures have one small size (a screen, an icon, a splash): smaller than "
                                   "the program itself";
constexpr const char* kRendered = "a page or drawing rendered by a helper process at the resolution the open asks";

/// The readers whose files writeToolFiles() makes (the others have no file: their reason
/// in readerRows() stands), each with the files of this table or why it has none.
const std::map<std::string, ReaderMemoryRow>& memoryRows() {
  static const std::map<std::string, ReaderMemoryRow> rows = {
      {"readAliasPIXImage", {{{"a.pix"}}}},
      {"readBLPImage",
       {{}, "Pillow's BLP writer, the only one here, encodes pixel by pixel in Python: minutes for a picture of this size"}},
      {"readBMPImage", {{{"a.bmp"}}}},
      {"readCALSImage", {{{"a.cal"}}}},
      {"readDCXImage", {{{"a.dcx"}}}},
      {"readDDSImage", {{{"a.dds"}}}},
      {"readDPXImage", {{{"a.dpx", 2.1, "10-bit samples kept at 16 bits: 8 bytes a pixel"}, {"a.cin"}}}},
      {"readDegasImage", {{}, kFixedSize}},
      {"readDjVuImage",
       {{{"a.djvu", 2.5, "DjVuLibre holds the wavelet layers' 16-bit coefficients beside the pixmap it renders"}}}},
      {"readDuneAAIImage", {{{"a.aai"}}}},
      {"readESRIGridImage", {{{"a.asc"}}}},
      {"readFITSImage", {{{"a.fits"}}}},
      {"readFaceSaverImage", {{{"a.fs"}}}},
      {"readGEMImageImage",
       {{},
        "netpbm's GEM files wider than 2,047 pixels are refused as damaged (a run crosses its line's end), which the "
        "damage tables judge; a narrower one is smaller than the program"}},
      {"readGIFImage", {{{"a.gif"}}}},
      {"readGimpXCFImage", {{{"a.xcf"}}}},
      {"readHTCSplash", {{}, kFixedSize}},
      {"readIFFImage", {{{"a.iff"}}}},
      {"readIPLabImage", {{{"a.ipl"}}}},
      {"readIcnsIntoDocument", {{}, kFixedSize}},
      {"readIconFileImage", {{}, kFixedSize}},
      {"readJBIGImage", {{{"a.jbg"}}}},
      {"readJPEG2000Image",
       {{{"a.jp2", 4.7, "OpenJPEG decodes into a 32-bit plane of each component before the rows reach the layer"}}}},
      {"readJPEGImage", {{{"a.jpg"}}}},
      {"readJPEGXRImage", {{{"a.jxr", 1.7, "jxrlib decodes into a buffer of its own, a band at a time"}}}},
      {"readMBMFile", {{{"a.mbm"}}}},
      {"readMRCImage", {{{"a.mrc"}}}},
      {"readMSPaintImage", {{{"a.msp"}}}},
      {"readMacPaintImage", {{}, kFixedSize}},
      {"readNeoChromeImage", {{}, kFixedSize}},
      {"readNokiaGroupImage", {{}, kFixedSize}},
      {"readNokiaOTABitmap", {{{"a.otb"}}}},
      {"readOpenEXRImage", {{{"a.exr", 2.2, "half-float samples kept at 16 bits: 8 bytes a pixel"}}}},
      {"readPAMImage", {{{"a.pam"}}}},
      {"readPCXImage", {{{"a.pcx"}}}},
      {"readPDFImage", {{}, kRendered}},
      {"readPFMImage", {{{"a.pfm"}}}},
      {"readPFSArtImage", {{{"a.art"}}}},
      {"readPICTImage", {{{"a.pict"}}}},
      // Stored deflate in Pillow's 64 KiB chunks: a file large enough to be mapped, whose
      // chunks are joined for the one-call inflation. The file's pages are handed back as
      // they are joined, so the picture is held once beside one copy of the data.
      {"readPNGImage", {{{"a.png", 1.0}}}},
      {"readPNMImage", {{{"a.ppm"}}}},
      {"readPalmImageViewer", {{{"a.pdb"}}}},
      {"readPalmStreamBitmap", {{{"a.stream"}, {"a.palm"}}}},
      {"readPhotoCDImage", {{}, kFixedSize}},
      {"readPhotoshopImage", {{{"a.psd"}}}},
      {"readRadianceHDRImage", {{{"a.hdr"}}}},
      {"readSGIImage", {{{"a.sgi"}}}},
      {"readSTXImage", {{{"a.sbig"}}}},
      {"readSVGImage", {{}, kRendered}},
      {"readSeparationsImage", {{}, kRendered}},
      {"readSinclairScreenImage", {{}, kFixedSize}},
      {"readSixelImage", {{{"a.sixel"}}}},
      {"readSunRasterImage", {{{"a.ras"}}}},
      {"readTGAImage", {{{"a.tga"}}}},
      {"readTIFFImage",
       {{{"a.tif", 1.3, "a round of compressed strips is decoded side by side on the pool, into at most 16 MiB",
          16 * kMiB}}}},
      {"readUtahRLEImage", {{{"a.rle"}}}},
      {"readVICARImage", {{{"a.vicar"}}}},
      {"readWBMPImage", {{{"a.wbmp"}}}},
      {"readWebPImage", {{{"a.webp"}}}},
      {"readXBMImage", {{{"a.xbm"}}}},
      {"readXPMImage", {{{"a.xpm"}}}},
      {"readXWDImage", {{{"a.xwd"}}}},
  };
  return rows;
}

/// Writes this table's files of a 2,400 x 1,600 picture into dir. False when a tool fails.
bool writeMemoryFiles(const std::string& dir, const std::string& log) {
  const std::string size = std::to_string(kTableWidth) + "x" + std::to_string(kTableHeight);
  std::string make = "cd " + test::shellQuoted(dir) + " && convert -size " + size +
                     " -seed 3 plasma:red-blue -attenuate 0.2 +noise Gaussian -depth 8 big.png && convert big.png "
                     "big.ppm && convert big.png -monochrome pbm:m.pbm && convert big.png -depth 8 pgm:g.pgm && "
                     "convert big.png -colors 200 ppm:q.ppm && cp big.ppm a.ppm && convert big.png bmp3:a.bmp && "
                     "convert big.png -depth 8 -compress RLE a.psd && convert big.png -quality 90 a.jpg && "
                     "convert big.png -compress RLE a.tga && convert big.png -compress lzw a.tif && "
                     "convert big.png -depth 10 a.dpx && convert big.png -colors 64 a.xpm && "
                     "convert big.png -colors 64 a.sixel && convert big.png -monochrome cals:a.cal && "
                     "convert big.png -monochrome art:a.art";
  for (const char* name : {"a.gif", "a.pcx", "a.sgi", "a.ras", "a.pam", "a.xwd", "a.pfm", "a.hdr", "a.dds",
                           "a.exr", "a.jp2", "a.dcx", "a.vicar", "a.aai", "a.ipl", "a.palm", "a.xbm", "a.wbmp", "a.otb",
                           "a.cin"})
    make += std::string(" && convert big.png ") + name;
  make += " && { convert big.png a.fits; test -s a.fits; }";
  make += " && cwebp -quiet big.png -o a.webp && pbmtojbg m.pbm > a.jbg && pnmtorle big.ppm > a.rle && "
          "ppmtopict q.ppm > a.pict && ppmtoilbm big.ppm > a.iff && c44 big.ppm a.djvu && pgmtofs g.pgm > a.fs && "
          "convert big.png -depth 16 pgm:- | pgmtosbig > a.sbig && "
          "ffmpeg -nostdin -y -v error -i big.png -c:v alias_pix -f image2 a.pix && "
          "gdal_translate -q -of AAIGrid g.pgm a.asc && pnmtopalm -depth 8 -colormap -packbits_compression q.ppm > "
          "a.stream && convert big.png -type TrueColor bmp3:jxr.bmp && JxrEncApp -i jxr.bmp -o a.jxr && rm jxr.bmp && "
          "/usr/bin/python3 -c 'import numpy, mrcfile; m = mrcfile.new(\"a.mrc\"); m.set_data((numpy.arange(" +
          std::to_string(kTableWidth * kTableHeight) + ").reshape(" + std::to_string(kTableHeight) + ", " +
          std::to_string(kTableWidth) + ") % 251).astype(numpy.int16)); m.close()' && /usr/bin/python3 -c 'from PIL "
          "import Image; im = Image.open(\"big.png\"); im.convert(\"1\").save(\"a.msp\"); im.save(\"a.png\", "
          "compress_level=0)'";
  // GIMP's XCF of one layer in an early version's modes (the version the reader reads).
  const std::string w = std::to_string(kTableWidth), h = std::to_string(kTableHeight);
  make += " && gimp-console -i -d -f -b '(let* ((i (car (gimp-image-new " + w + " " + h + " RGB))) (l (car "
          "(gimp-layer-new i " + w + " " + h + " RGB-IMAGE \"Back\" 100 LAYER-MODE-NORMAL-LEGACY)))) "
          "(gimp-image-insert-layer i l 0 0) (gimp-context-set-foreground (quote (250 10 80))) "
          "(gimp-context-set-background (quote (10 240 120))) (gimp-drawable-edit-gradient-fill l GRADIENT-LINEAR 0 "
          "FALSE 1 0 FALSE 0 0 " + w + " " + h + ") (gimp-xcf-save 0 i l \"a.xcf\" \"a.xcf\"))' -b '(gimp-quit 0)' "
          "&& test -s a.xcf";
  const std::string program = test::ordalithProgram();
  for (const char* name : {"a.mbm", "a.pdb"}) make += " && " + program + " -convert big.png -to " + name;
  return !program.empty() && test::runCommand(make, log);
}

TEST(ReaderMemory, EveryReaderOfTheRegistryHasARow) {
  const auto& files = test::readerfiles::readerRows();
  const auto& rows = memoryRows();
  for (const std::string& reader : test::readerfiles::registryReaders()) {
    const auto at = files.find(reader);
    if (at != files.end() && at->second.files.empty()) continue;  // no file anywhere: its reason stands
    EXPECT_EQ(rows.count(reader), 1u) << reader << " has files but no row of memory";
  }
  for (const auto& [reader, row] : rows) {
    EXPECT_TRUE(files.count(reader) && !files.at(reader).files.empty()) << reader << " is no reader with files";
    EXPECT_NE(row.files.empty(), row.none == nullptr) << reader << ": a row has files or a reason, not both";
    for (const MemoryRow& file : row.files)
      EXPECT_TRUE((file.pictures <= 1.3 && file.ownBytes == 0) || file.need) << file.file;
  }
}

TEST(ReaderMemory, EveryReaderHoldsItsPictureOnce) {
  OD_REQUIRE_INSTALLED(test::readerfiles::haveTheWriters(), test::readerfiles::kWriterPackages);
  const FreedMemoryIsFreed freed;
  test::ScratchFolder folder;
  ASSERT_TRUE(writeMemoryFiles(folder.path(), folder.file("make.log")))
      << test::captureCommand("tail -5 " + folder.file("make.log"));
  ASSERT_TRUE(test::runCommand("convert -size 8x8 xc:red " + folder.file("small.png")));
  const Conversion small = convertWithin(folder.file("small.png"), folder.file("small.jpg"));
  ASSERT_EQ(small.status, 0);
  constexpr std::int64_t kTables = 3 * kMiB;  // the libraries' own tables and buffers
  for (const auto& [reader, row] : memoryRows()) {
    for (const MemoryRow& file : row.files) {
      SCOPED_TRACE(reader + " " + file.file);
      const std::string source = folder.file(file.file);
      const Conversion r = convertWithin(source, folder.file(std::string(file.file) + ".jpg"));
      EXPECT_EQ(r.status, 0);
      const std::int64_t bound = small.peakBytes + std::int64_t(std::filesystem::file_size(source)) + kTables +
                                 file.ownBytes + std::int64_t(kShadowFactor * file.pictures * kTablePicture);
      EXPECT_LE(r.peakBytes, bound) << r.peakBytes / kMiB << " MiB against " << bound / kMiB << " MiB";
    }
  }
}

}  // namespace
}  // namespace od
