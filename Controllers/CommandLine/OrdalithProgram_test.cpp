// The command line as users run it: the real ordalith program, started as a process
// with its own configuration, data, cache and temporary folders, and its outputs
// judged by independent tools (Pillow and its Little CMS binding, libtiff's tiffinfo,
// ExifTool). These runs go through the program's own start, so they catch wiring that
// only a test fixture would otherwise install.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::captureCommand;
using test::havePillow;
using test::haveTool;
using test::runPython;
using test::ScratchFolder;

// The Adobe RGB (1998) compatible profile of Debian's icc-profiles-free.
constexpr const char* kAdobeRGBProfile = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

// Ghostscript's CMYK profile (libgs-common): the program's generic CMYK profile.
constexpr const char* kGenericCMYKProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

std::string program() { return test::ordalithProgram(); }

class OrdalithProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* sub : {"config", "data", "cache", "tmp"}) std::filesystem::create_directories(home.file(sub));
  }
  /// Runs ordalith (or the program at another path, with further environment
  /// settings) with the arguments (each quoted here) and answers its exit status.
  int run(const std::vector<std::string>& arguments, const std::string& at = program(),
          const std::string& environment = "") {
    std::string command = "env " + environment + " XDG_CONFIG_HOME='" + home.file("config") + "' XDG_DATA_HOME='" +
                          home.file("data") + "' XDG_CACHE_HOME='" + home.file("cache") + "' TMPDIR='" +
                          home.file("tmp") + "' '" + at + "'";
    for (const std::string& a : arguments) command += " '" + a + "'";
    const int status = std::system((command + " >'" + home.file("run.log") + "' 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  /// What the last run wrote to standard output and standard error.
  std::string log() const {
    std::ifstream in(home.file("run.log"));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  /// What the Python lines print (PIL's Image and ImageCms imported; argv[1] the
  /// folder of the files).
  std::string python(const std::string& lines) {
    const std::string script = files.file("check.py");
    std::ofstream(script) << "import sys\nfrom PIL import Image, ImageCms\nd = sys.argv[1]\n" << lines;
    return captureCommand("/usr/bin/python3 '" + script + "' '" + files.path() + "'");
  }
  void make(const std::string& lines) {
    ASSERT_TRUE(runPython(files.path(), "import sys\nfrom PIL import Image, ImageCms\nd = sys.argv[1]\n" + lines,
                          files.path()));
  }

  ScratchFolder home;   // the program's preference, data, cache and temporary folders
  ScratchFolder files;  // the pictures
};

// An animated GIF's steps work on its first frame, as Pillow reads it: the scale keeps
// four coloured quarters four quarters (the frame opened alone is scaled as any still
// picture is, with the Lanczos kernel), and a crop after a quarter turn cuts the turned
// frame. Without the registered defaults the frame's pixels came out scrambled and the
// crop cut another region.
TEST_F(OrdalithProgram, AnimatedGIFStepsWorkOnItsFirstFrame) {
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  make("frames = []\n"
       "for shift in range(3):\n"
       "    im = Image.new('RGB', (100, 60))\n"
       "    colours = [(220, 30, 30), (30, 200, 40), (40, 60, 230), (240, 230, 20)]\n"
       "    colours = colours[shift:] + colours[:shift]\n"
       "    for i, c in enumerate(colours):\n"
       "        im.paste(c, ((i % 2) * 50, (i // 2) * 30, (i % 2) * 50 + 50, (i // 2) * 30 + 30))\n"
       "    frames.append(im)\n"
       "frames[0].save(d + '/anim.gif', save_all=True, append_images=frames[1:], duration=100, loop=0)\n");
  struct Case {
    std::vector<std::string> options;
    std::string expected;  // Pillow's first frame after the same steps
  } cases[] = {
      {{"-width", "200"}, "first.resize((200, 120), Image.LANCZOS)"},
      {{"-rotate", "90", "-crop", "5,10,40,80"}, "first.transpose(Image.ROTATE_270).crop((5, 10, 45, 90))"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"-convert", files.file("anim.gif")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {"-format", "PNG", "-to", files.file("out.png")});
    ASSERT_EQ(run(arguments), 0) << c.expected;
    // Mean and largest difference per sample; the scaled quarters' edges may differ a little.
    EXPECT_EQ(python("out = Image.open(d + '/out.png')\n"
                     "first = Image.open(d + '/anim.gif').convert('RGB')\n"
                     "ref = " + c.expected + "\n"
                     "print(out.format, out.size == ref.size)\n"
                     "a, b = out.convert('RGB').tobytes(), ref.tobytes()\n"
                     "print(sum(abs(x - y) for x, y in zip(a, b)) / len(a) < 0.5)\n"),
              "PNG True\nTrue\n")
        << c.expected;
  }
}

// A TIFF written from the command line takes the TIFF options' registered defaults: no
// compression, and the EXIF data of the source embedded.
// Text drawn onto the picture goes through fontconfig, which keeps its configuration
// until the process ends: the program's exit status still says the job succeeded (the
// sanitizer builds' leak checker leaves that cache out), and the text is there.
TEST_F(OrdalithProgram, DrawingTextEndsWithStatusZero) {
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  make("Image.new('RGB', (80, 60), (255, 255, 255)).save(d + '/white.png')\n");
  ASSERT_EQ(run({"-convert", files.file("white.png"), "-text", "4,2,20", "000000", "DejaVu Sans", "HH", "-format",
                 "PNG", "-to", files.file("text.png")}),
            0)
      << log();
  EXPECT_EQ(log().find("LeakSanitizer"), std::string::npos) << log();
  EXPECT_EQ(python("im = Image.open(d + '/text.png').convert('L')\n"
                   "print(min(im.crop((4, 2, 40, 26)).getdata()) < 60, min(im.crop((0, 40, 80, 60)).getdata()))\n"),
            "True 255\n");
}

TEST_F(OrdalithProgram, TIFFOutputTakesTheRegisteredOptions) {
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(haveTool("tiffinfo"), "libtiff-tools");
  OD_REQUIRE_INSTALLED(haveTool("exiftool"), "libimage-exiftool-perl");
  make("Image.new('RGB', (64, 48), (90, 140, 200)).save(d + '/photo.jpg', quality=95)\n");
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -Make='Ordalith Test Camera' -Model='Model 7' "
                               "-DateTimeOriginal='2021:06:05 04:03:02' -ExposureTime=1/125 '" +
                               files.file("photo.jpg") + "'"));
  ASSERT_EQ(run({"-convert", files.file("photo.jpg"), "-format", "TIF", "-to", files.file("photo.tif")}), 0);
  const std::string info = captureCommand("tiffinfo '" + files.file("photo.tif") + "'");
  EXPECT_NE(info.find("Compression Scheme: None"), std::string::npos) << info;
  EXPECT_EQ(captureCommand("exiftool -s3 -Make -Model -DateTimeOriginal -ExposureTime '" + files.file("photo.tif") + "'"),
            "Ordalith Test Camera\nModel 7\n2021:06:05 04:03:02\n1/125\n");
}

// An Adobe RGB JPEG keeps its colours: its embedded profile is kept in the profiles
// folder when the file opens, and the written picture holds the colours Little CMS
// makes of the source in sRGB, within two levels (or the source's colours with the
// profile embedded, which the check converts the same way). Without a profiles folder the profile
// was dropped and the Adobe RGB numbers were written as they were.
TEST_F(OrdalithProgram, AdobeRGBJPEGConvertsThroughItsProfile) {
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(std::filesystem::exists(kAdobeRGBProfile), "icc-profiles-free");
  make(std::string("profile = open('") + kAdobeRGBProfile + "', 'rb').read()\n" +
       // Flat 16-pixel tiles decode alike in every JPEG decoder, so only the colours count.
       "im = Image.new('RGB', (96, 64))\n"
       "for ty in range(4):\n"
       "    for tx in range(6):\n"
       "        c = ((tx * 51) % 256, (ty * 85) % 256, (255 - tx * 40 - ty * 20) % 256)\n"
       "        im.paste(c, (tx * 16, ty * 16, tx * 16 + 16, ty * 16 + 16))\n"
       "im.save(d + '/adobe.jpg', quality=98, subsampling=0, icc_profile=profile)\n");
  ASSERT_EQ(run({"-convert", files.file("adobe.jpg"), "-format", "PNG", "-to", files.file("adobe.png")}), 0);
  const std::string result = python(
      std::string("src = Image.open(d + '/adobe.jpg').convert('RGB')\n") +
      "adobe = ImageCms.getOpenProfile('" + kAdobeRGBProfile + "')\n" +
      "ref = ImageCms.profileToProfile(src, adobe, ImageCms.createProfile('sRGB'),\n"
      "                                renderingIntent=ImageCms.Intent.RELATIVE_COLORIMETRIC)\n"
      "out = Image.open(d + '/adobe.png')\n"
      "icc = out.info.get('icc_profile')\n"
      "if icc:\n"
      "    out = ImageCms.profileToProfile(out.convert('RGB'), ImageCms.ImageCmsProfile(__import__('io').BytesIO(icc)),\n"
      "                                    ImageCms.createProfile('sRGB'))\n"
      "a, b = out.convert('RGB').tobytes(), ref.tobytes()\n"
      "print(max(abs(x - y) for x, y in zip(a, b)))\n");
  ASSERT_FALSE(result.empty());
  EXPECT_LE(std::stoi(result), 2);
}

// A wide-gamut picture saved again in its own format keeps its colours, inside sRGB and
// outside it alike: the file's profile comes back and, compared through it by Little CMS,
// the colours are within a level of the source's (a JPEG within a level of what its
// re-encoding alone gives: the same samples re-saved without a profile). Colour matching
// converted them to sRGB at opening and back at saving, and every colour outside sRGB
// came back clipped, by up to 144 levels.
TEST_F(OrdalithProgram, WideGamutPicturesKeepTheirColoursSavedInTheirOwnFormat) {
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(std::filesystem::exists(kAdobeRGBProfile), "icc-profiles-free");
  // A 300 x 200 gradient: the green half saturated (outside sRGB), the other half's blue
  // alternating by row.
  make(std::string("profile = open('") + kAdobeRGBProfile + "', 'rb').read()\n" +
       "im = Image.new('RGB', (300, 200))\n"
       "im.putdata([(x * 255 // 299, 185 if y < 100 else y * 255 // 199, 255 - x * 255 // 299 if y % 2 else 61)\n"
       "            for y in range(200) for x in range(300)])\n"
       "for ext, kw in (('png', {}), ('tif', {}), ('jpg', {'quality': 100, 'subsampling': 0})):\n"
       "    im.save(d + '/wide.' + ext, icc_profile=profile, **kw)\n"
       "im.save(d + '/plain.jpg', quality=100, subsampling=0)\n");
  for (const char* name : {"wide.png", "wide.tif", "wide.jpg", "plain.jpg"})
    ASSERT_EQ(run({"-convert", files.file(name), "-to", files.file(std::string("again-") + name)}), 0)
        << name << "\n" << log();
  // A format without a profile takes the colours matched into sRGB.
  ASSERT_EQ(run({"-convert", files.file("wide.tif"), "-to", files.file("wide-other.sgi")}), 0) << log();
  EXPECT_EQ(python(std::string("import io\n") + "adobe = ImageCms.getOpenProfile('" + kAdobeRGBProfile + "')\n" +
                   "def through(name):\n"
                   "    im = Image.open(d + '/' + name)\n"
                   "    icc = im.info.get('icc_profile')\n"
                   "    assert icc == open('" + kAdobeRGBProfile + "', 'rb').read(), name + ' lost its profile'\n"
                   "    return ImageCms.profileToProfile(im.convert('RGB'), ImageCms.ImageCmsProfile(io.BytesIO(icc)),\n"
                   "                                     adobe, renderingIntent=ImageCms.Intent.RELATIVE_COLORIMETRIC)\n"
                   "def worst(a, b): return max(abs(x - y) for x, y in zip(a.tobytes(), b.tobytes()))\n"
                   "def raw(name): return Image.open(d + '/' + name).convert('RGB')\n"
                   "print([worst(through('again-wide.' + e), raw('again-plain.jpg') if e == 'jpg' else through('wide.' + e))\n"
                   "       <= 1 for e in ('png', 'tif', 'jpg')])\n"
                   "other = Image.open(d + '/wide-other.sgi')\n"
                   "srgb = ImageCms.profileToProfile(raw('wide.tif'), adobe, ImageCms.createProfile('sRGB'))\n"
                   "print(other.info.get('icc_profile') is None, worst(other.convert('RGB'), srgb) <= 2)\n"),
            "[True, True, True]\nTrue True\n");
}

// Transparency stays exact through the roads that keep unassociated alpha, every alpha
// from 0 to 255 beside varied colours, judged by Pillow against the source or the
// format's own decoder: an RGBA PNG saved as TIFF (ExtraSamples 2) and back, a lossless
// RGBA WebP (dwebp), a 16-bit RGBA JPEG 2000 at 16 bits (opj_decompress, compared by
// ImageMagick's 16-bit samples), and palette PNGs narrower or lower than 8 pixels with an
// alpha table. Premultiplied at 8 bits and divided again, colours of alpha 1 to 15 moved
// by up to 84 levels; the JPEG 2000 opened at 8 bits; the small PNGs opened opaque.
TEST_F(OrdalithProgram, AlphaStaysExactThroughItsRoads) {
  OD_REQUIRE_INSTALLED(havePillow() && haveTool("tiffinfo") && haveTool("dwebp") && haveTool("opj_compress") &&
                           haveTool("opj_decompress") && haveTool("convert"),
                       "Debian's python3-pil, libtiff-tools, webp, libopenjp2-tools and imagemagick");
  make("import numpy as np, struct, zlib\n"
       "y, x = np.mgrid[0:40, 0:64]\n"
       "rgba = np.dstack([(x * 7 + y * 3) % 256, (x * x + y * 11) % 256, (y * 15 + x) % 256, (x + 64 * y) % 256])\n"
       "Image.fromarray(rgba.astype(np.uint8), 'RGBA').save(d + '/rgba.png')\n"
       "Image.fromarray(rgba.astype(np.uint8), 'RGBA').save(d + '/rgba.webp', lossless=True, exact=True)\n"
       "deep = np.dstack([(x * 1999 + y * 311) % 65536, (x * x * 37 + y * 11) % 65536, (y * 1500 + x * 3) % 65536,\n"
       "                  (x * 17 + y * 1031) % 65536]).astype('>u2')\n"
       "def chunk(k, b): return struct.pack('>I', len(b)) + k + b + struct.pack('>I', zlib.crc32(k + b))\n"
       "rows = b''.join(b'\\0' + deep[r].tobytes() for r in range(40))\n"
       "open(d + '/rgba16.png', 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 64, 40, 16, 6, 0, 0, 0))\n"
       "                                    + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))\n"
       "for w, h in ((640, 4), (3, 7)):\n"
       "    small = Image.fromarray(rgba.astype(np.uint8)[:, :, :3], 'RGB').resize((w, h)).quantize(6)\n"
       "    small.save(d + '/p%dx%d.png' % (w, h), transparency=bytes((0, 40, 128, 200, 255, 9)))\n");
  const std::string d = files.path();
  ASSERT_TRUE(test::runCommand("cd '" + d + "' && opj_compress -i rgba16.png -o rgba16.jp2 >/dev/null && "
                               "opj_decompress -i rgba16.jp2 -o rgba16-opj.png >/dev/null && "
                               "dwebp -quiet rgba.webp -o rgba-dwebp.png"));
  struct Case {
    std::string source, target;
  } cases[] = {{"rgba.png", "rgba.tif"},         {"rgba.tif", "rgba-tif.png"}, {"rgba.webp", "rgba-webp.png"},
               {"rgba16.jp2", "rgba16-jp2.png"}, {"p640x4.png", "p640x4-out.png"}, {"p3x7.png", "p3x7-out.png"}};
  for (const Case& c : cases)
    ASSERT_EQ(run({"-convert", files.file(c.source), "-to", files.file(c.target)}), 0) << c.source << "\n" << log();
  EXPECT_NE(captureCommand("tiffinfo '" + files.file("rgba.tif") + "'").find("unassoc-alpha"), std::string::npos);
  EXPECT_EQ(python("import subprocess\n"
                   "def same(a, b): return Image.open(d + '/' + a).convert('RGBA').tobytes() == "
                   "Image.open(d + '/' + b).convert('RGBA').tobytes()\n"
                   "def deep(name): return subprocess.run(['convert', d + '/' + name, '-depth', '16', 'rgba:-'],\n"
                   "                                      capture_output=True, check=True).stdout\n"
                   "print(same('rgba.png', 'rgba-tif.png'), same('rgba-dwebp.png', 'rgba-webp.png'),\n"
                   "      deep('rgba16-opj.png') == deep('rgba16-jp2.png'),\n"
                   "      same('p640x4.png', 'p640x4-out.png'), same('p3x7.png', 'p3x7-out.png'))\n"),
            "True True True True True\n");
  EXPECT_EQ(captureCommand("identify -format '%z' '" + files.file("rgba16-jp2.png") + "'"), "16");
}

// A picture that names no profile is sRGB. ExifTool writes the EXIF colour space
// "Uncalibrated" (65535) whenever it makes an EXIF block, as many cameras do: such a
// JPEG or TIFF converts as Pillow reads it, and only the DCF index "R03" beside it makes
// it Adobe RGB: converted to a PNG it keeps its samples with that profile, and through it
// shows the colours Little CMS's tificc matches into sRGB. Opening and saving
// again keeps the colours (JPEG within its re-encoding, TIFF exactly). Taken as Adobe
// RGB, every uncalibrated picture shifted by up to 129 levels, and again at each save.
TEST_F(OrdalithProgram, PicturesWithoutAProfileAreSRGB) {
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(haveTool("exiftool"), "libimage-exiftool-perl");
  OD_REQUIRE_INSTALLED(haveTool("tificc"), "liblcms2-utils");
  make("im = Image.new('RGB', (96, 64))\n"
       "im.putdata([((x * 8) % 256, (y * 4) % 256, 255 - (x + y) % 256) for y in range(64) for x in range(96)])\n"
       "im.paste((255, 0, 0), (0, 0, 8, 8))\n"       // the marked corner
       "im.paste((222, 37, 60), (40, 20, 72, 44))\n"  // a saturated patch
       "im.save(d + '/plain.jpg', quality=95)\n"
       "im.save(d + '/plain.tif')\n");
  const std::string d = files.path();
  ASSERT_TRUE(test::runCommand("cd '" + d + "' && cp plain.jpg uncalibrated.jpg && cp plain.tif uncalibrated.tif && "
                               "exiftool -q -overwrite_original -ColorSpace=Uncalibrated uncalibrated.jpg "
                               "uncalibrated.tif && cp uncalibrated.jpg r03.jpg && "
                               "exiftool -q -overwrite_original -InteropIndex=R03 r03.jpg"));
  ASSERT_EQ(captureCommand("exiftool -s3 -n -ColorSpace -InteropIndex '" + files.file("r03.jpg") + "'"),
            "65535\nR03\n");
  struct Case {
    std::string source, format, target;
  } cases[] = {
      {"plain.jpg", "PNG", "plain.png"},
      {"uncalibrated.jpg", "PNG", "uncalibrated.png"},
      {"r03.jpg", "PNG", "r03.png"},
      {"uncalibrated.jpg", "JPG", "again.jpg"},
      {"uncalibrated.tif", "TIF", "again.tif"},
      {"uncalibrated.tif", "PNG", "uncalibrated-tif.png"},
  };
  for (const Case& c : cases)
    ASSERT_EQ(run({"-convert", files.file(c.source), "-format", c.format, "-to", files.file(c.target)}), 0)
        << c.source << "\n" << log();
  // The Adobe RGB numbers of the R03 file (the program's own decoding of the same JPEG
  // data, plain.png) matched to sRGB by tificc, through the profile the program assigns.
  const std::string adobe = std::filesystem::absolute(OD_SOURCE_DIR "/Resources/Profiles/adobeRGB.icc").string();
  ASSERT_TRUE(test::runCommand("cd '" + d + "' && /usr/bin/python3 -c \"from PIL import Image; "
                               "Image.open('plain.png').convert('RGB').save('plain-decoded.tif')\" && "
                               "tificc -t 1 -i'" + adobe + "' -o'*sRGB' plain-decoded.tif r03-tificc.tif"));
  EXPECT_EQ(python("import io\n"
                   "def rgb(name): return Image.open(d + '/' + name).convert('RGB')\n"
                   "def worst(a, b): return max(abs(x - y) for x, y in zip(a.tobytes(), b.tobytes()))\n"
                   "def shown(name):\n"
                   "    icc = Image.open(d + '/' + name).info.get('icc_profile')\n"
                   "    return ImageCms.profileToProfile(rgb(name), ImageCms.ImageCmsProfile(io.BytesIO(icc)),\n"
                   "                                     ImageCms.createProfile('sRGB')) if icc else rgb(name)\n"
                   "def means(im): return [sum(band.getdata()) / (96 * 64) for band in im.split()]\n"
                   "print(worst(rgb('plain.png'), rgb('plain.jpg')) <= 2,\n"
                   "      worst(rgb('uncalibrated.png'), rgb('uncalibrated.jpg')) <= 2,\n"
                   "      worst(shown('r03.png'), rgb('r03-tificc.tif')) <= 2,\n"
                   "      worst(rgb('r03.png'), rgb('r03.jpg')) <= 2 and shown('r03.png') != rgb('r03.png'))\n"
                   "print(max(abs(a - b) for a, b in zip(means(rgb('again.jpg')), means(rgb('uncalibrated.jpg')))) "
                   "<= 0.5)\n"
                   "print(rgb('again.tif').tobytes() == rgb('plain.tif').tobytes(),\n"
                   "      rgb('uncalibrated-tif.png').tobytes() == rgb('plain.tif').tobytes())\n"),
            "True True True True\nTrue\nTrue True\n");
}

// The conversion's system calls do not grow with the picture: a TIFF of 4,096 rows in
// 16 x 16 tiles, or in strips of one row, costs the calls of one of 1,024 rows, beyond a
// small allowance far below a call per row, through the whole road (reading, crop,
// scale, sharpen, writing).
TEST_F(OrdalithProgram, ConvertingATallerTIFFMakesNoMoreSystemCalls) {
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(haveTool("tiffcp"), "libtiff-tools");
  OD_REQUIRE_INSTALLED(haveTool("strace"), "strace");
  make("for h in (1024, 4096):\n"
       "    im = Image.new('RGB', (64, h))\n"
       "    im.putdata([((x * 5) % 256, (y * 3) % 256, (x * y) % 256) for y in range(h) for x in range(64)])\n"
       "    im.save(d + '/src%d.tif' % h)\n");
  // The calls of every thread of one conversion, but for the futex and sched_yield calls
  // of threads waiting on one another (the worker pool's hand-overs, a sanitizer's
  // allocator), whose number depends on timing alone.
  auto calls = [&](const std::string& input) {
    const std::string log = home.file("strace.txt");
    if (run({"-convert", input, "-crop", "2,2,60,28", "-width", "50", "-sharpen", "10", "-format", "TIF", "-to",
             files.file("out.tif")}) != 0)
      return -1L;
    const std::string arguments = "env XDG_CONFIG_HOME='" + home.file("config") + "' XDG_DATA_HOME='" +
                                  home.file("data") + "' XDG_CACHE_HOME='" + home.file("cache") + "' TMPDIR='" +
                                  home.file("tmp") + "' '" + program() + "' -convert '" + input +
                                  "' -crop 2,2,60,28 -width 50 -sharpen 10 -format TIF -to '" + files.file("out.tif") +
                                  "'";
    const std::string total = captureCommand("strace -f -c -o '" + log + "' " + arguments +
                                             " >/dev/null 2>&1; awk '$NF != \"total\" && $NF != \"futex\" && $NF != \"sched_yield\" && $4 ~ /^[0-9]+$/ "
                                             "{s += $4} END {print s}' '" + log + "'");
    return total.empty() ? -1L : std::stol(total);
  };
  struct Case {
    const char* layout;
    const char* tiffcp;
  } cases[] = {{"tiles", "-t -w 16 -l 16"}, {"one-row strips", "-r 1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    for (int h : {1024, 4096})
      ASSERT_TRUE(test::runCommand("tiffcp -c none " + std::string(c.tiffcp) + " '" +
                                   files.file("src" + std::to_string(h) + ".tif") + "' '" +
                                   files.file(std::to_string(h) + ".tif") + "'"));
    const long small = calls(files.file("1024.tif")), tall = calls(files.file("4096.tif"));
    ASSERT_GT(small, 0);
    ASSERT_GT(tall, 0);
    EXPECT_LT(tall, small + 100) << "1024 rows: " << small << " calls, 4096 rows: " << tall;
  }
}

// Uncompressed RGB strips and tiles are read a few rows at a time as the job's steps and
// the TIFF writer ask for them (the job never holds a whole picture); the same pixels in
// LZW strips are decoded whole first. Every road writes the same pixels, in either order
// of the steps, over a picture tall enough for several strips of each step.
TEST_F(OrdalithProgram, JobStepsGiveTheSamePixelsWhetherThePictureIsReadWholeOrRowByRow) {
  OD_REQUIRE_INSTALLED(havePillow() && test::havePythonModule("numpy"), "Debian's python3-pil and python3-numpy");
  OD_REQUIRE_INSTALLED(haveTool("tiffcp"), "libtiff-tools");
  make("import numpy as np\n"
       "rng = np.random.default_rng(7)\n"
       "y, x = np.mgrid[0:9000, 0:400]\n"
       "a = np.stack([(x * 0.6) % 256, (y * 0.03) % 256, (x + y) % 256], -1) + rng.normal(0, 40, (9000, 400, 3))\n"
       "Image.fromarray(np.clip(a, 0, 255).astype(np.uint8)).save(d + '/strips.tif')\n");
  ASSERT_TRUE(test::runCommand("tiffcp -c none -t -w 128 -l 128 '" + files.file("strips.tif") + "' '" +
                               files.file("tiles.tif") + "'"));
  ASSERT_TRUE(test::runCommand("tiffcp -c lzw '" + files.file("strips.tif") + "' '" + files.file("lzw.tif") + "'"));
  const std::vector<std::vector<std::string>> orders = {
      {"-crop", "10,10,380,8980", "-width", "342", "-sharpen", "10"},
      {"-sharpen", "10", "-crop", "10,10,380,8980", "-width", "342"}};
  for (std::size_t o = 0; o < orders.size(); ++o) {
    SCOPED_TRACE(o);
    for (const char* input : {"strips", "tiles", "lzw"}) {
      std::vector<std::string> arguments = {"-convert", files.file(std::string(input) + ".tif")};
      arguments.insert(arguments.end(), orders[o].begin(), orders[o].end());
      arguments.insert(arguments.end(), {"-format", "TIF", "-to", files.file(std::string(input) + "-out.tif")});
      ASSERT_EQ(run(arguments), 0) << input << ": " << log();
    }
    EXPECT_EQ(python("import numpy as np\n"
                     "r = [np.asarray(Image.open(d + '/%s-out.tif' % n).convert('RGB')) for n in ('strips', 'tiles', 'lzw')]\n"
                     "print(r[2].shape, int(np.abs(r[0].astype(int) - r[2]).max()), int(np.abs(r[1].astype(int) - r[2]).max()))\n"),
              "(8082, 342, 3) 0 0\n");
  }
}

// CMYK pictures (a TIFF and an Adobe-style JPEG) become RGB through Little CMS's
// perceptual transform from the generic CMYK profile to sRGB (no black-point
// compensation; the high-resolution precalculation the program asks for), neither
// lighter nor darker on the whole.
TEST_F(OrdalithProgram, CMYKPicturesConvertAsLittleCMSRendersThem) {
  OD_REQUIRE_INSTALLED(havePillow() && test::havePythonModule("numpy"), "Debian's python3-pil and python3-numpy");
  OD_REQUIRE_INSTALLED(std::filesystem::exists(kGenericCMYKProfile), "a CMYK profile (libgs-common)");
  make("import numpy as np\n"
       "y, x = np.mgrid[0:48, 0:64]\n"
       "ink = np.dstack([(x * 4) % 256, (y * 5) % 256, ((x + y) * 2) % 256, (x * y // 12) % 256]).astype(np.uint8)\n"
       "ink[:8, :8] = 0\n"
       "im = Image.fromarray(ink, 'CMYK')\n"
       "im.save(d + '/ink.tif', compression='tiff_lzw')\n"
       "im.save(d + '/ink.jpg', quality=100, subsampling=0)\n");
  for (const char* name : {"ink.tif", "ink.jpg"}) {
    SCOPED_TRACE(name);
    const std::string png = files.file(std::string(name) + ".png");
    ASSERT_EQ(run({"-convert", files.file(name), "-format", "PNG", "-to", png}), 0);
    const std::string result = python(
        std::string("import numpy as np\n") + "src = Image.open(d + '/" + name + "')\n" +
        "t = ImageCms.buildTransform('" + kGenericCMYKProfile + "', '" + OD_SOURCE_DIR +
        "/Resources/Profiles/sRGB.icc', 'CMYK', 'RGB', renderingIntent=0, flags=0x0400)\n"
        "ref = np.asarray(ImageCms.applyTransform(src, t), dtype=int)\n"
        "out = np.asarray(Image.open('" + png + "').convert('RGB'), dtype=int)\n"
        "d = out - ref\n"
        "print(int(abs(d).max()), round(float(d.mean()), 2), int(out[:8, :8].min()))\n");
    int worst = -1, paper = -1;
    double mean = 99;
    ASSERT_EQ(std::sscanf(result.c_str(), "%d %lf %d", &worst, &mean, &paper), 3) << result;
    EXPECT_LE(worst, 2);
    EXPECT_LE(std::abs(mean), 0.25);
    EXPECT_GE(paper, 250) << "paper white";
  }
}

// A crop or a quarter turn of a CMYK picture written as CMYK (TIFF or JPEG) writes the
// cut or turned picture: through Little CMS it is within a few levels on the whole of
// what Pillow makes of the source cut or turned alike. The CMYK pixels as read were
// written as they were: the uncut picture's top-left corner, or the whole picture
// squeezed into the new size (some 40 levels off on the whole).
TEST_F(OrdalithProgram, CMYKPicturesCutOrTurnedAreWrittenAsTheyAreNow) {
  OD_REQUIRE_INSTALLED(havePillow() && test::havePythonModule("numpy"), "Debian's python3-pil and python3-numpy");
  OD_REQUIRE_INSTALLED(std::filesystem::exists(kGenericCMYKProfile), "a CMYK profile (libgs-common)");
  make("import numpy as np\n"
       "y, x = np.mgrid[0:400, 0:600]\n"
       "ink = np.dstack([x * 255 // 599, y * 255 // 399, (x + y) * 255 // 999, x * y * 255 // (599 * 399) // 2])\n"
       "im = Image.fromarray(ink.astype(np.uint8), 'CMYK')\n"
       "im.save(d + '/ink.tif')\n"
       "im.save(d + '/ink.jpg', quality=95)\n");
  struct Case {
    const char* source;
    std::vector<std::string> options;
    const char* output;
    std::string expected;  // Pillow's source after the same step
  } cases[] = {
      {"ink.tif", {"-crop", "100,50,200,100"}, "out.tif", "src.crop((100, 50, 300, 150))"},
      {"ink.tif", {"-crop", "100,50,200,100"}, "out.jpg", "src.crop((100, 50, 300, 150))"},
      {"ink.jpg", {"-crop", "100,50,200,100"}, "out.jpg", "src.crop((100, 50, 300, 150))"},
      {"ink.tif", {"-rotate", "90"}, "out.tif", "src.transpose(Image.ROTATE_270)"},
      {"ink.tif", {"-rotate", "90"}, "out.jpg", "src.transpose(Image.ROTATE_270)"},
      {"ink.jpg", {"-rotate", "270"}, "out.jpg", "src.transpose(Image.ROTATE_90)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.options[0] + " " + c.options[1] + " to " + c.output);
    std::filesystem::remove(files.file(c.output));
    std::vector<std::string> arguments{"-convert", files.file(c.source)};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {"-to", files.file(c.output)});
    ASSERT_EQ(run(arguments), 0) << log();
    const std::string result = python(
        std::string("import numpy as np\n") + "t = ImageCms.buildTransform('" + kGenericCMYKProfile + "', '" +
        OD_SOURCE_DIR + "/Resources/Profiles/sRGB.icc', 'CMYK', 'RGB', renderingIntent=0, flags=0x0400)\n" +
        "src = Image.open(d + '/" + c.source + "')\n" + "ref = " + c.expected + "\n" +
        "out = Image.open(d + '/" + c.output + "')\n"
        "if out.size != ref.size:\n"
        "    print(out.mode, out.size)\n"
        "else:\n"
        "    a = np.asarray(ImageCms.applyTransform(out, t), dtype=int)\n"
        "    b = np.asarray(ImageCms.applyTransform(ref, t), dtype=int)\n"
        "    print(out.mode, float(abs(a - b).mean()))\n");
    char mode[16] = {0};
    double mean = 999;
    ASSERT_EQ(std::sscanf(result.c_str(), "%15s %lf", mode, &mean), 2) << result;
    EXPECT_STREQ(mode, "CMYK");
    EXPECT_LE(mean, 8.0) << result;
  }
}

// A CMYK TIFF converted into a TIFF keeps its plates sample for sample, as tifffile reads
// them; one whose plates its reader gives only as their RGB rendering (16 bits with
// alpha, a BigTIFF) is refused rather than written as RGB or as new plates made from
// that rendering, the destination not written, unless an RGB colour space is asked.
TEST_F(OrdalithProgram, CMYKPlatesAreKeptOrTheConversionRefused) {
  OD_REQUIRE_INSTALLED(havePillow() && test::havePythonModule("tifffile"), "Debian's python3-pil and python3-tifffile");
  make("import numpy as np, tifffile\n"
       "y, x = np.mgrid[0:24, 0:32]\n"
       "def ink(scale, alpha):\n"
       "    p = [x * 7, y * 11, x * y, (x + y) * 5] + ([x * 3 + 40] if alpha else [])\n"
       "    return (np.dstack(p) * scale % (256 * scale)).astype('uint16' if scale > 1 else 'uint8')\n"
       "for name, scale, alpha, big in [('c16', 257, False, False), ('ca8', 1, True, False), ('ca16', 257, True, False),\n"
       "                                ('big8', 1, False, True), ('big16', 257, False, True)]:\n"
       "    tifffile.imwrite(d + '/' + name + '.tif', ink(scale, alpha), photometric='separated', bigtiff=big,\n"
       "                     extrasamples=[2] if alpha else None)\n");
  struct Case {
    const char* source;
    std::vector<std::string> options;
    const char* output;
    bool kept;  // written with the source's plates; else refused
  } cases[] = {
      {"c16", {}, "out.tif", true},
      {"ca8", {}, "out.tif", true},
      {"ca16", {}, "out.tif", false},
      {"ca16", {"-colorspace", "CMYK"}, "out.jpg", false},
      {"big8", {}, "out.tif", false},
      {"big16", {}, "out.tif", false},
      {"big16", {"-colorspace", "CMYK"}, "out.jpg", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " to " + c.output);
    const std::string out = files.file(c.output);
    std::filesystem::remove(out);
    std::vector<std::string> arguments{"-convert", files.file(std::string(c.source) + ".tif")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {"-to", out});
    const int status = run(arguments);
    if (!c.kept) {
      EXPECT_NE(status, 0) << log();
      EXPECT_NE(log().find("CMYK plates"), std::string::npos) << log();
      EXPECT_FALSE(std::filesystem::exists(out));
      ASSERT_EQ(run({"-convert", files.file(std::string(c.source) + ".tif"), "-colorspace", "RGB", "-to",
                     files.file("rgb.tif")}),
                0)
          << log();
      continue;
    }
    ASSERT_EQ(status, 0) << log();
    EXPECT_EQ(python("import numpy as np, tifffile\n"
                     "a, b = tifffile.imread(d + '/" + std::string(c.source) + ".tif'), tifffile.imread('" + out + "')\n"
                     "print(a.dtype == b.dtype and a.shape == b.shape and bool((a == b).all()))\n"),
              "True\n");
  }
}

// A multi-page TIFF converted into a TIFF keeps every page, pixel for pixel, whether it
// is a classic file or a BigTIFF of either byte order.
TEST_F(OrdalithProgram, MultiPageTIFFsKeepEveryPage) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("tifffile"), "Debian's python3-tifffile");
  make("import numpy as np, tifffile\n"
       "rng = np.random.default_rng(7)\n"
       "for name, big, order in [('classic', False, '<'), ('big', True, '<'), ('bigmm', True, '>')]:\n"
       "    with tifffile.TiffWriter(d + '/' + name + '.tif', bigtiff=big, byteorder=order) as w:\n"
       "        for i in range(3):\n"
       "            w.write(rng.integers(0, 256, (20, 30, 3), dtype='uint8'), photometric='rgb')\n");
  for (const char* source : {"classic", "big", "bigmm"}) {
    SCOPED_TRACE(source);
    const std::string out = files.file(std::string(source) + "-out.tif");
    ASSERT_EQ(run({"-convert", files.file(std::string(source) + ".tif"), "-to", out}), 0) << log();
    EXPECT_EQ(python("import tifffile\n"
                     "a, b = tifffile.TiffFile(d + '/" + std::string(source) + ".tif'), tifffile.TiffFile('" + out +
                     "')\n"
                     "print(len(b.pages), all(bool((p.asarray() == q.asarray()).all()) for p, q in zip(a.pages, b.pages)))\n"),
              "3 True\n");
  }
}

// A TIFF conversion that cannot keep the source's samples (Lab colour, float samples)
// still writes the picture, and says what it changed; a plain 8-bit RGB one says nothing.
TEST_F(OrdalithProgram, ConversionsSayWhatTheyDidNotKeep) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("tifffile"), "Debian's python3-tifffile");
  make("import numpy as np, tifffile\n"
       "y, x = np.mgrid[0:12, 0:16]\n"
       "tifffile.imwrite(d + '/lab.tif', np.dstack([x * 6, x * 4, y * 5]).astype('uint8'), photometric='cielab')\n"
       "tifffile.imwrite(d + '/float.tif', (np.dstack([x, y, x + y]) / 30).astype('float32'), photometric='rgb')\n"
       "tifffile.imwrite(d + '/rgb.tif', np.dstack([x * 9, y * 9, x * y]).astype('uint8'), photometric='rgb')\n");
  const struct {
    const char* source;
    const char* said;  // nullptr: nothing said
  } cases[] = {{"lab", "Lab colour"}, {"float", "32-bit samples"}, {"rgb", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string out = files.file(std::string(c.source) + "-out.tif");
    ASSERT_EQ(run({"-convert", files.file(std::string(c.source) + ".tif"), "-to", out}), 0) << log();
    EXPECT_TRUE(std::filesystem::exists(out));
    if (c.said)
      EXPECT_NE(log().find(c.said), std::string::npos) << log();
    else
      EXPECT_EQ(log().find("note:"), std::string::npos) << log();
  }
}

// The CMYK profile the user chose (kept with the other stored locations in the
// preferences) is the one a CMYK picture without a profile of its own converts
// through: the picture comes out as Little CMS renders it from the chosen profile, far
// from what the generic profile makes of it. The choice used to stop at the
// preferences, and every conversion took the generic profile.
TEST_F(OrdalithProgram, CMYKPicturesConvertThroughTheChosenCMYKProfile) {
  OD_REQUIRE_INSTALLED(havePillow() && test::havePythonModule("numpy"), "Debian's python3-pil and python3-numpy");
  constexpr const char* kChosen = "/usr/share/color/icc/ghostscript/ps_cmyk.icc";
  OD_REQUIRE_INSTALLED(std::filesystem::exists(kChosen) && std::filesystem::exists(kGenericCMYKProfile),
                       "CMYK profiles (libgs-common)");
  make("import numpy as np, os, plistlib\n"
       "y, x = np.mgrid[0:48, 0:64]\n"
       "ink = np.dstack([(x * 4) % 256, (y * 5) % 256, ((x + y) * 2) % 256, (x * y // 12) % 256]).astype(np.uint8)\n"
       "Image.fromarray(ink, 'CMYK').save(d + '/ink.tif', compression='tiff_lzw')\n"
       // The stored location is a bookmark: the file's URL.
       "folder = '" + home.file("config") + "/Ordalith'\n"
       "os.makedirs(folder, exist_ok=True)\n"
       "with open(folder + '/com.quenbright.ordalith9.plist', 'wb') as f:\n"
       "    plistlib.dump({'ODCMYKProfileURL': b'file://" + kChosen + "'}, f)\n");
  const std::string png = files.file("ink.png");
  ASSERT_EQ(run({"-convert", files.file("ink.tif"), "-format", "PNG", "-to", png}), 0) << log();
  const std::string result = python(
      std::string("import numpy as np\n") + "src = Image.open(d + '/ink.tif')\n" +
      "out = np.asarray(Image.open('" + png + "').convert('RGB'), dtype=int)\n"
      "for profile in ('" + kChosen + "', '" + kGenericCMYKProfile + "'):\n"
      "    t = ImageCms.buildTransform(profile, '" + OD_SOURCE_DIR +
      "/Resources/Profiles/sRGB.icc', 'CMYK', 'RGB', renderingIntent=0, flags=0x0400)\n"
      "    ref = np.asarray(ImageCms.applyTransform(src, t), dtype=int)\n"
      "    print(int(abs(out - ref).max()), round(float(abs(out - ref).mean()), 2))\n");
  int chosenWorst = -1, genericWorst = -1;
  double chosenMean = 99, genericMean = -1;
  ASSERT_EQ(std::sscanf(result.c_str(), "%d %lf %d %lf", &chosenWorst, &chosenMean, &genericWorst, &genericMean), 4)
      << result;
  EXPECT_LE(chosenWorst, 2);
  EXPECT_LE(chosenMean, 0.25);
  EXPECT_GT(genericMean, 10) << "the generic profile's rendering";
}

// JPEG holds no side longer than 65,500 pixels: a bilevel fax page of 83,967,488 x 1
// pixels, or a picture one pixel too tall, is refused in libjpeg's own words with exit
// status 1, and nothing is left behind; the longest side JPEG holds is written. The
// refusal used to read "system error -50".
TEST_F(OrdalithProgram, JPEGRefusesASideItCannotHold) {
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  make("for name, size in (('fax', (83967488, 1)), ('tall', (1, 65501)), ('edge', (65500, 1))):\n"
       "    Image.new('1', size, 1).save(d + '/' + name + '.tif', compression='group4')\n");
  struct Case {
    std::string name;
    bool written;
  } cases[] = {{"fax", false}, {"tall", false}, {"edge", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = files.file(c.name + ".jpg");
    EXPECT_EQ(run({"-convert", files.file(c.name + ".tif"), "-to", out}), c.written ? 0 : 1) << log();
    EXPECT_EQ(log().find("Maximum supported image dimension is 65500 pixels") != std::string::npos, !c.written)
        << log();
    EXPECT_EQ(log().find("system error"), std::string::npos) << log();
    EXPECT_EQ(std::filesystem::exists(out), c.written);
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(files.path()))
    if (entry.path().extension() != ".py" && entry.path().extension() != ".log")  // the fixture's script
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"edge.jpg", "edge.tif", "fax.tif", "tall.tif"}));
  EXPECT_EQ(python("im = Image.open(d + '/edge.jpg')\nprint(im.format, im.size)\n"), "JPEG (65500, 1)\n");
}

// IIM keywords are whole words whatever they hold: exported as XMP, each one is one item
// of dc:subject, commas and semicolons included.
TEST_F(OrdalithProgram, ExportedKeywordsKeepTheirCommas) {
  OD_REQUIRE_INSTALLED(havePillow() && haveTool("exiftool"), "Debian's python3-pil and exiftool");
  make("Image.new('RGB', (16, 16), (90, 90, 90)).save(d + '/kw.jpg')\n");
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original '-IPTC:Keywords=Smith, John' -IPTC:Keywords=Harbour "
                               "'-IPTC:Keywords=red;blue' '" + files.file("kw.jpg") + "'"));
  ASSERT_EQ(run({"-export_metadata", files.file("kw.jpg"), "-to", files.file("kw.xmp")}), 0);
  EXPECT_EQ(captureCommand("exiftool -s -s -s -sep '|' -XMP-dc:Subject '" + files.file("kw.xmp") + "'"),
            "Smith, John|Harbour|red;blue\n");
}

// A packet larger than one JPEG segment (ExifTool writes it as standard and extended
// XMP): the exported packet holds the whole description, as ExifTool reads the file.
TEST_F(OrdalithProgram, ExportedMetadataHoldsExtendedXMP) {
  OD_REQUIRE_INSTALLED(havePillow() && haveTool("exiftool"), "Debian's python3-pil and exiftool");
  make("Image.new('RGB', (16, 16), (90, 90, 90)).save(d + '/long.jpg')\n"
       "open(d + '/long.txt', 'w').write(' '.join('word%d' % (i % 10) for i in range(16000)))\n");
  const std::string jpeg = files.file("long.jpg"), xmp = files.file("long.xmp");
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original '-XMP-dc:Description<=" + files.file("long.txt") +
                               "' '" + jpeg + "'"));
  ASSERT_NE(captureCommand("exiftool -s -s -s -XMP-xmpNote:HasExtendedXMP '" + jpeg + "'"), "");
  ASSERT_EQ(run({"-export_metadata", jpeg, "-to", xmp}), 0);
  const std::string written = captureCommand("exiftool -s -s -s -XMP-dc:Description '" + xmp + "'");
  EXPECT_EQ(written, captureCommand("exiftool -s -s -s -XMP-dc:Description '" + jpeg + "'"));
  EXPECT_GT(written.size(), 90000u);
}

// The program's messages come from the catalogue of the user's language in the
// translations folder of its resources (a copy of the program beside a Resources folder
// of its own); a language without a catalogue keeps the English text.
TEST_F(OrdalithProgram, MessagesComeFromTheCatalogueOfTheUsersLanguage) {
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  make("Image.new('RGB', (37, 23), (200, 100, 50)).save(d + '/picture.png')\n");
  const std::string app = home.file("app");
  std::filesystem::create_directories(app + "/Resources/Translations");
  std::error_code linked;
  std::filesystem::create_hard_link(program(), app + "/ordalith", linked);
  if (linked) {
    ASSERT_TRUE(std::filesystem::copy_file(program(), app + "/ordalith"));
  }
  std::ofstream(app + "/Resources/Translations/de.po")
      << "msgid \"Width or height would be smaller than 1 or larger than 16384 after this operation.\"\n"
         "msgstr \"Breite oder H\u00f6he w\u00e4ren danach kleiner als 1 oder gr\u00f6\u00dfer als 16384.\"\n";
  const std::vector<std::string> crop = {"-convert", files.file("picture.png"), "-crop", "0,0,-5,5",
                                         "-to",      files.file("out.jpg")};
  struct Case {
    const char* locale;
    const char* said;
  } cases[] = {{"de_DE.UTF-8", "Breite oder H\u00f6he w\u00e4ren danach kleiner als 1"},
               {"fr_FR.UTF-8", "Width or height would be smaller than 1"}};
  for (const Case& c : cases) {
    EXPECT_EQ(run(crop, app + "/ordalith", std::string("LANGUAGE= LC_ALL=") + c.locale), 1) << c.locale;
    EXPECT_NE(log().find(c.said), std::string::npos) << c.locale << "\n" << log();
  }
}

// Each scaled copy of the multiscale list is named after the source without its
// extension, with the item's text and the extension of the format written.
TEST_F(OrdalithProgram, MultiscaleCopiesTakeTheExtensionOfTheirFormat) {
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  make("Image.new('RGB', (80, 60), (30, 160, 90)).save(d + '/photo.jpeg', quality=95)\n");
  std::ofstream(files.file("list.plist"))
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n"
         "<dict><key>method</key><integer>3</integer><key>width</key><integer>40</integer>"
         "<key>height</key><integer>30</integer><key>addToName</key><string>_small</string></dict>\n"
         "<dict><key>method</key><integer>3</integer><key>width</key><integer>20</integer>"
         "<key>height</key><integer>10</integer><key>addToName</key><string>thumbs/_tiny</string></dict>\n"
         "</array>\n</plist>\n";
  std::filesystem::create_directory(files.file("out"));
  ASSERT_EQ(run({"-multiscale", files.file("photo.jpeg"), files.file("out"), files.file("list.plist")}), 0) << log();
  EXPECT_EQ(python("import os\n"
                   "for name in ('out/photo_small.jpg', 'out/thumbs/photo_tiny.jpg'):\n"
                   "    im = Image.open(os.path.join(d, name))\n"
                   "    print(name, im.format, im.size)\n"
                   "print(sorted(os.listdir(d + '/out')))\n"),
            "out/photo_small.jpg JPEG (40, 30)\nout/thumbs/photo_tiny.jpg JPEG (20, 10)\n"
            "['photo_small.jpg', 'thumbs']\n");
}

// A Photo CD pack (ImageMagick's, a red top-left corner on grey-blue) converts through
// the discraster tool beside the program: the PNG has the pack's Base size and its
// corner where the pack had it; a pack cut short fails with the tool's message.
TEST_F(OrdalithProgram, PhotoCDConvertsThroughDiscraster) {
  OD_REQUIRE_INSTALLED(havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(haveTool("convert"), "ImageMagick");
  const std::string png = files.file("in.png"), pack = files.file("photo.pcd");
  ASSERT_TRUE(test::runCommand("convert -size 768x512 xc:'#506070' -fill '#d04030' -draw 'rectangle 0,0 95,63' '" + png +
                         "' && convert '" + png + "' '" + pack + "'"));
  ASSERT_EQ(run({"-convert", pack, "-format", "PNG", "-to", files.file("out.png")}), 0) << log();
  EXPECT_EQ(python("im = Image.open(d + '/out.png').convert('RGB')\n"
                   "r, g, b = im.getpixel((10, 10)); R, G, B = im.getpixel((700, 400))\n"
                   "print(im.size, r > 150 and b < 100, B > R)\n"),
            "(768, 512) True True\n");
  std::vector<std::uint8_t> bytes = test::readFileBytes(pack);
  bytes.resize(200000);
  ASSERT_TRUE(test::writeFileBytes(files.file("cut.pcd"), bytes));
  EXPECT_NE(run({"-convert", files.file("cut.pcd"), "-format", "PNG", "-to", files.file("cut.png")}), 0);
  EXPECT_NE(log().find("discraster failed with error"), std::string::npos) << log();
  EXPECT_FALSE(std::filesystem::exists(files.file("cut.png")));
}

}  // namespace
}  // namespace od
