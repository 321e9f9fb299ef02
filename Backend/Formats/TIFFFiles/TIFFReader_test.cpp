#include "Backend/Formats/TIFFFiles/TIFFReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Backend/Formats/TIFFFiles/TIFFFilesTestSupport.h"
#include "Backend/Formats/TIFFFiles/TIFFStrips.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/PropertyValue.h"
#include "Backend/Utils/SizedBlock.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::Bytes;
using test::buildTiff;
using test::imagePage;
using test::TiffPage;
using test::TiffRead;

// ---- Conformance: tiffcp's files against tiff2rgba ------------------------------------------

// Pillow makes one image of each kind; tiffcp rewrites each in every compression and layout
// that applies; tiff2rgba decodes every file into straight R, G, B, A bytes (".rgba").
constexpr const char* kMatrixScript = R"PY(
import os, subprocess, sys
from PIL import Image
out = sys.argv[1]
W, H = 150, 101
base = Image.new("RGBA", (W, H))
px = base.load()
for y in range(H):
    for x in range(W):
        px[x, y] = ((x * 7 + y * 3) % 256, (x * x + y * 11) % 256, (y * 15 + x) % 256,
                    255 if (x + y) % 5 else 0)
smooth = Image.new("RGB", (W, H))
sp = smooth.load()
for y in range(H):
    for x in range(W):
        sp[x, y] = (x * 255 // W, y * 255 // H, (x + y) * 255 // (W + H))
kinds = {
    "rgb": base.convert("RGB"), "rgba": base, "l": base.convert("L"), "bw": base.convert("1"),
    "p": base.convert("RGB").quantize(60), "smooth": smooth, "smoothl": smooth.convert("L"),
}
for name, im in kinds.items():
    im.save(os.path.join(out, name + ".src.tif"), compression="raw")
jobs = []
for name in kinds:
    src = os.path.join(out, name + ".src.tif")
    comps = ["none", "lzw", "zip", "packbits"]
    if name in ("rgb", "rgba", "l", "p"): comps += ["lzw:2", "zip:2"]
    if name == "bw": comps += ["g3", "g3:2d", "g4"]
    if name in ("smooth", "smoothl"): comps = ["jpeg"]
    layouts = {"strip": ["-r", "16"], "onestrip": ["-s", "-r", "1000"], "tile": ["-t", "-w", "64", "-l", "64"],
               "mm": ["-B", "-r", "16"]}
    if name in ("rgb", "rgba"): layouts["planar"] = ["-p", "separate", "-r", "16"]
    if name == "bw": layouts["lsb"] = ["-f", "lsb2msb", "-r", "16"]
    for c in comps:
        for lname, largs in layouts.items():
            if c.startswith("g") and lname == "tile" and c != "g4": continue
            dst = os.path.join(out, "%s_%s_%s.tif" % (name, c.replace(":", "p"), lname))
            r = subprocess.run(["tiffcp", "-c", c] + largs + [src, dst], capture_output=True)
            if r.returncode != 0 or not os.path.exists(dst): continue
            jobs.append(dst)
for dst in jobs:
    ref = dst + ".ref.tif"
    subprocess.run(["tiff2rgba", "-c", "none", dst, ref + ".0"], check=True)
    subprocess.run(["tiffcp", "-f", "msb2lsb", ref + ".0", ref], check=True)
    im = Image.open(ref).convert("RGBA")
    os.remove(ref + ".0")
    open(dst + ".rgba", "wb").write(im.tobytes())
    os.remove(ref)
print(len(jobs))
)PY";

TEST(TIFFReader, DecodesEveryTiffcpLayoutAsTiff2rgbaDoes) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("tiffcp") && test::haveTool("tiff2rgba"),
                       "Debian's python3-pil and libtiff-tools");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kMatrixScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".tif" || name.find(".src.") != std::string::npos) continue;
    SCOPED_TRACE(name);
    ++files;
    const Bytes expected = test::readFileBytes(entry.path().string() + ".rgba");
    TiffRead r;
    ASSERT_TRUE(r.read(test::readFileBytes(entry.path().string()), name)) << r.context->messageStr;
    const Bytes got = r.rgba();
    ASSERT_EQ(got.size(), expected.size());
    const bool jpeg = name.find("_jpeg_") != std::string::npos;
    // JPEG: the libjpeg layer decodes with the float DCT, tiff2rgba with the integer one;
    // nearly every sample is within 1, none beyond 2.
    int mismatches = 0, beyondOne = 0;
    int worst = 0;
    for (std::size_t i = 0; i < got.size(); i += 4) {
      const int a = got[i + 3];
      for (int c = 0; c < 4; ++c) {
        // tiff2rgba gives associated colours; the document keeps them straight.
        int mine = got[i + std::size_t(c)];
        if (c < 3 && a != 255) mine = (mine * a + 127) / 255;
        const int diff = std::abs(mine - int(expected[i + std::size_t(c)]));
        worst = std::max(worst, diff);
        if (diff > 1) ++beyondOne;
        if (diff > (jpeg ? 2 : 0) && !(c < 3 && a != 255 && diff <= 1)) ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0) << "largest difference " << worst;
    if (jpeg) {
      EXPECT_LT(beyondOne, int(got.size() / 50));
    }
  }
  EXPECT_GE(files, 100);
}

// ---- Edge cases of the reader -----------------------------------------------------------------

Bytes grey8(UInt32 w, UInt32 h, UInt8 seed = 0) {
  Bytes b(std::size_t(w) * h);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = UInt8(i * 7 + seed);
  return b;
}

TiffPage greyPage(UInt32 w, UInt32 h, UInt8 seed = 0) { return imagePage(w, h, {8}, 1, grey8(w, h, seed)); }

TEST(TIFFReader, ExtensionRW2IsRefusedAtOnce) {
  const Bytes file = buildTiff({greyPage(4, 3)});
  TiffRead a, b;
  EXPECT_FALSE(a.read(file, "photo.rw2"));
  EXPECT_EQ(a.shown, 0);
  EXPECT_TRUE(b.read(file, "photo.tif"));
  EXPECT_EQ(b.rgba()[4 * 5], grey8(4, 3)[5]);
}

TEST(TIFFReader, PageChoiceByPreferenceAndThumbnailPairs) {
  struct Case {
    std::vector<std::pair<UInt32, UInt32>> sizes;
    std::int64_t kind;
    bool preview;
    SInt64 wantWidth;
    SInt32 wantPages;
  };
  const Case cases[] = {
      {{{30, 20}, {31, 20}, {32, 20}}, 2, false, 30, 0},             // middle of three: page 0
      {{{30, 20}, {31, 20}, {32, 20}, {33, 20}}, 2, false, 31, 0},   // middle of four: page 1
      {{{30, 20}, {31, 20}, {32, 20}}, 3, false, 32, 0},             // last
      {{{30, 20}, {31, 20}, {32, 20}}, 4, false, 31, 0},             // multipageOpenPage 2
      {{{16, 16}, {640, 480}}, 0, false, 640, 0},                    // icon and image: one page
      {{{800, 600}, {100, 75}}, 0, false, 800, 0},                   // image and thumbnail
      {{{800, 600}, {199, 149}}, 0, true, 199, 0},                   // thumbnail serves a preview
      {{{30, 20}, {31, 20}, {32, 20}}, 1, false, 30, 0},             // first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sizes.size() * 10 + std::size_t(c.kind));
    std::vector<TiffPage> pages;
    for (auto [w, h] : c.sizes) pages.push_back(greyPage(w, h));
    TiffRead r;
    r.context->userDefaults()->setValueForKey(PropertyValue(c.kind), "multipageOpenKindTIFF");
    r.context->userDefaults()->setValueForKey(PropertyValue(std::int64_t(2)), "multipageOpenPage");
    ASSERT_TRUE(r.read(buildTiff(pages), "p.tif", c.preview, 100, 100));
    EXPECT_EQ(getImageWidth(r.document.get()), c.wantWidth);
    EXPECT_EQ(r.rec()->Seiten, c.wantPages);
  }
}

TEST(TIFFReader, ResolutionUnits) {
  struct Case {
    double unit, x;
    double want;
  };
  for (const Case& c : {Case{3, 3, 28.346 * 2.54}, Case{2, 5, 72}, Case{2, 300, 300}, Case{3, 100, 254}}) {
    TiffPage p = greyPage(4, 4);
    p.set(282, 5, {c.x, 1}).set(283, 5, {c.x, 1}).set(296, 3, {c.unit});
    TiffRead r;
    ASSERT_TRUE(r.read(buildTiff({p})));
    EXPECT_NEAR(r.rec()->Xdpi, c.want, 1e-6);
    EXPECT_NEAR(r.rec()->Ydpi, c.want, 1e-6);
  }
}

TEST(TIFFReader, OldAndNewStyleLZWAndAMisplacedStripOffset) {
  const Bytes pixels = grey8(300, 40, 3);
  for (bool oldStyle : {false, true}) {
    SCOPED_TRACE(oldStyle);
    TiffRead r;
    ASSERT_TRUE(r.read(buildTiff({imagePage(300, 40, {8}, 1, test::encodeLZW(pixels, oldStyle), 5)})));
    const Bytes got = r.rgba();
    int wrong = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) wrong += got[4 * i] != pixels[i];
    EXPECT_EQ(wrong, 0);
  }
  // StripOffsets holding the offset of a LONG that holds the strip's offset.
  const Bytes codes = test::encodeLZW(pixels, false);
  TiffPage p = imagePage(300, 40, {8}, 1, codes, 5);
  p.blobs.push_back({0, 0, 0, 0});
  p.tags[273].blob = 1;
  Bytes file = buildTiff({p});
  // The pointer block is the second blob: find it and point it at the strip.
  std::size_t stripAt = 0, pointerAt = 0;
  for (std::size_t i = 8; i + codes.size() <= file.size(); ++i)
    if (std::equal(codes.begin(), codes.end(), file.begin() + std::ptrdiff_t(i))) {
      stripAt = i;
      break;
    }
  pointerAt = stripAt + codes.size() + (codes.size() % 2);
  file[pointerAt] = UInt8(stripAt), file[pointerAt + 1] = UInt8(stripAt >> 8);
  TiffRead r;
  ASSERT_TRUE(r.read(file));
  EXPECT_EQ(r.rgba()[4 * 1000], pixels[1000]);
}

TEST(TIFFReader, FloatGreyTilesMapThroughTheSampleRange) {
  // A 16 × 16 tile of floats 0.5, with 2.0 and NaN in the first two pixels. With both
  // range values set the own tile decoder maps them; with SMinSampleValue 0 the platform
  // reader takes the samples as 0 to 1.
  Bytes tile(16 * 16 * 4);
  for (int i = 0; i < 256; ++i) {
    float f = i == 0 ? 2.0f : i == 1 ? std::nanf("") : 0.5f;
    std::memcpy(&tile[std::size_t(4 * i)], &f, 4);
  }
  for (auto [low, high] : {std::pair{0.25, 0.75}, std::pair{0.0, 1.0}}) {
    SCOPED_TRACE(low);
    TiffPage p;
    p.set(256, 4, {16}).set(257, 4, {16}).set(258, 3, {32}).set(259, 3, {1}).set(262, 3, {1}).set(277, 3, {1});
    p.set(339, 3, {3}).set(340, 11, {low}).set(341, 11, {high}).set(322, 3, {16}).set(323, 3, {16});
    p.set(325, 4, {double(tile.size())});
    p.blob(324, tile);
    TiffRead r;
    ASSERT_TRUE(r.read(buildTiff({p}))) << r.context->messageStr;
    CGContextRef image = getCurrentImageContext(r.document.get());
    ASSERT_EQ(CGBitmapContextGetBitsPerPixel(image), 16u);
    const Bytes got = r.rgba();
    EXPECT_EQ(got[0], 255);
    EXPECT_EQ(got[4], 0);
    EXPECT_NEAR(got[8], 127, 1) << "0.5 becomes about 32767";
  }
  // The same tile LZW-compressed with horizontal differencing of the 32-bit samples.
  Bytes differenced = tile;
  for (int y = 0; y < 16; ++y)
    for (int x = 15; x >= 1; --x) {
      UInt32 a, b;
      std::memcpy(&a, &tile[std::size_t(4 * (16 * y + x))], 4);
      std::memcpy(&b, &tile[std::size_t(4 * (16 * y + x - 1))], 4);
      const UInt32 d = a - b;
      std::memcpy(&differenced[std::size_t(4 * (16 * y + x))], &d, 4);
    }
  const Bytes codes = test::encodeLZW(differenced, false);
  TiffPage p;
  p.set(256, 4, {16}).set(257, 4, {16}).set(258, 3, {32}).set(259, 3, {5}).set(262, 3, {1}).set(277, 3, {1});
  p.set(339, 3, {3}).set(340, 11, {0.25}).set(341, 11, {0.75}).set(322, 3, {16}).set(323, 3, {16});
  p.set(317, 3, {2}).set(325, 4, {double(codes.size())});
  p.blob(324, codes);
  TiffRead r;
  ASSERT_TRUE(r.read(buildTiff({p}))) << r.context->messageStr;
  const Bytes got = r.rgba();
  EXPECT_EQ(got[0], 255);
  EXPECT_EQ(got[4], 0);
  EXPECT_EQ(got[8], 127);
  EXPECT_EQ(got[4 * 200], 127);
}

TEST(TIFFReader, WhiteIsZeroAndTheInvertPreference) {
  // One byte of bits per row: 0b10000000 → first pixel set.
  const Bytes bits = {0x80, 0x00};
  for (bool invert : {false, true}) {
    TiffRead r;
    r.context->stdUserDefaults()->setBool(invert, "ODTIFFInvertUponOpening");
    ASSERT_TRUE(r.read(buildTiff({imagePage(8, 2, {1}, 0, bits)})));
    const Bytes got = r.rgba();
    EXPECT_EQ(got[0], invert ? 255 : 0) << "a set bit of WhiteIsZero is black";
    EXPECT_EQ(got[4], invert ? 0 : 255);
  }
}

TEST(TIFFReader, SixteenBitColourUncompressedIsOwnDecodedLZWGoesToThePlatform) {
  Bytes samples(8 * 2 * 3 * 2);
  for (std::size_t i = 0; i < samples.size(); i += 2) samples[i] = UInt8(i), samples[i + 1] = UInt8(i * 3);
  {
    TiffRead r;
    ASSERT_TRUE(r.read(buildTiff({imagePage(8, 2, {16, 16, 16}, 2, samples)})));
    EXPECT_EQ(r.rec()->BitsProPixel, 64);
    EXPECT_EQ(r.rgba()[0], samples[1]) << "the high byte of a little-endian sample";
  }
  {
    TiffRead r;
    ASSERT_TRUE(r.read(buildTiff({imagePage(8, 2, {16, 16, 16}, 2, test::encodeLZW(samples, false), 5)})));
    EXPECT_EQ(r.rgba()[0], samples[1]);
  }
}

TEST(TIFFReader, CIELabGoesToThePlatformReader) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiffcp"), "libtiff-tools");
  // L* 100, a* b* 0 is white; L* 0 black.
  const Bytes lab = {255, 0, 0, 0, 0, 0};
  TiffRead r;
  r.rec()->QuellDatenSindLab = 1;
  ASSERT_TRUE(r.read(buildTiff({imagePage(2, 1, {8, 8, 8}, 8, lab)})));
  EXPECT_EQ(r.rec()->QuellDatenSindLab, 0);
  const Bytes got = r.rgba();
  EXPECT_GE(got[0], 250);
  EXPECT_LE(got[4], 5);
}

TEST(TIFFReader, RefusalsReportTheirMessage) {
  struct Case {
    TiffPage page;
    const char* text;
  };
  TiffPage noStrips;
  noStrips.set(256, 4, {4}).set(257, 4, {4}).set(258, 3, {8}).set(262, 3, {1});
  TiffPage unknown = greyPage(4, 4);
  unknown.set(259, 3, {12345});
  TiffPage predictor = imagePage(4, 4, {8}, 1, test::encodeLZW(grey8(4, 4), false), 5);
  predictor.set(317, 3, {7});
  TiffPage samples = imagePage(4, 1, {8, 8, 8}, 2, Bytes(4 * 40));
  samples.set(277, 3, {40});
  TiffPage ycbcr = imagePage(4, 2, {8, 8, 8}, 6, Bytes(48));
  ycbcr.set(530, 3, {0, 0});
  const Case cases[] = {
      {noStrips, "important tags are missing"},
      {unknown, "unknown compression method (12345)"},
      {predictor, "Predictor Tag"},
      {samples, "SamplesPerPixel = 40"},
      {ycbcr, "corrupt (bad tags)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TiffRead r;
    EXPECT_FALSE(r.read(buildTiff({c.page})));
    EXPECT_NE(r.context->messageStr.find(c.text), std::string::npos) << r.context->messageStr;
  }
}

TEST(TIFFReader, HostileSizesAndOffsetsNeverReachOutside) {
  // Every case must either fail or give an image of the header's size; ASan guards reads.
  std::vector<Bytes> files;
  {
    TiffPage p = greyPage(64, 64);
    p.set(279, 4, {1e9});  // byte count past the data
    files.push_back(buildTiff({p}));
  }
  {
    TiffPage p = greyPage(64, 64);
    p.tags[273] = test::TiffEntry{4, {4e9}, -1};  // offset past the data
    files.push_back(buildTiff({p}));
  }
  {
    TiffPage p = imagePage(100000, 100000, {8}, 1, Bytes(16), 5);  // a huge image from 16 bytes
    files.push_back(buildTiff({p}));
  }
  {
    TiffPage p = imagePage(70, 70, {8}, 1, Bytes(16));
    p.set(273, 4, {8, 9, 1e9, 4e9, 20}).set(279, 4, {1e9, 5, 5, 5, 4e9}).set(278, 4, {15});
    files.push_back(buildTiff({p}));
  }
  {
    TiffPage p;  // tiles far larger than the image, offsets and counts lying
    p.set(256, 4, {10}).set(257, 4, {10}).set(258, 3, {8}).set(262, 3, {1}).set(322, 4, {1e9}).set(323, 4, {16});
    p.set(324, 4, {8}).set(325, 4, {1e9});
    files.push_back(buildTiff({p}));
  }
  {
    TiffPage p;  // many tiles claimed, few stored
    p.set(256, 4, {1000}).set(257, 4, {1000}).set(258, 3, {8}).set(262, 3, {1}).set(322, 4, {16}).set(323, 4, {16});
    p.set(324, 4, {8, 9, 10}).set(325, 4, {100, 100, 100}).set(259, 3, {5});
    files.push_back(buildTiff({p}));
  }
  {
    Bytes codes = test::encodeLZW(grey8(200, 50), false);  // truncated LZW
    codes.resize(codes.size() / 3);
    files.push_back(buildTiff({imagePage(200, 50, {8}, 1, codes, 5)}));
  }
  {
    TiffPage p = imagePage(16, 16, {8, 8, 8}, 2, Bytes(100), 7);  // JPEG strip of garbage
    files.push_back(buildTiff({p}));
  }
  {
    TiffPage p = imagePage(1728, 40, {1}, 0, Bytes(50, 0x55), 4);  // G4 nonsense
    files.push_back(buildTiff({p}));
  }
  {
    TiffPage p = imagePage(64, 64, {8, 8, 8}, 6, Bytes(50, 0x55));  // YCbCr, short data
    p.set(530, 3, {4, 4});
    files.push_back(buildTiff({p}));
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    TiffRead r;
    const bool read = r.read(files[i]);
    if (read) {
      EXPECT_GT(getImageWidth(r.document.get()), 0);
    }
    // Cut copies of every file: each length from the header on.
    for (std::size_t n = 8; n < files[i].size(); n += std::max<std::size_t>(1, files[i].size() / 23)) {
      TiffRead cut;
      cut.read(Bytes(files[i].begin(), files[i].begin() + std::ptrdiff_t(n)));
    }
  }
  TiffRead huge;
  EXPECT_FALSE(huge.read(files[2]));
  EXPECT_NE(huge.shown, 0) << "the memory failure was reported";
}

TEST(TIFFReader, GeoTIFFAndPhotoshopPrefix) {
  TiffPage p = greyPage(4, 4);
  p.set(33922, 12, {0, 0, 0, 500000, 4000000, 0}).set(33550, 12, {10, 20, 0});
  TiffRead r;
  ASSERT_TRUE(r.read(buildTiff({p})));
  EXPECT_EQ(r.rec()->GeoValid, 1);
  EXPECT_EQ(r.rec()->GeoScaleY, 20);
  EXPECT_EQ(r.rec()->GeoX1, 500000);
  EXPECT_EQ(r.verfahren(), "TIFF, GEO");
  // An 84-byte Photoshop prefix ("TIFF8BIM" at 32) in front of the file.
  Bytes prefixed(84, 0);
  std::memcpy(&prefixed[32], "TIFF8BIM", 8);
  const Bytes file = buildTiff({greyPage(40, 10)});
  prefixed.insert(prefixed.end(), file.begin(), file.end());
  prefixed.resize(std::max<std::size_t>(prefixed.size(), 257));
  TiffRead q;
  ASSERT_TRUE(q.read(prefixed));
  EXPECT_EQ(getImageWidth(q.document.get()), 40);
}

}  // namespace
}  // namespace od
