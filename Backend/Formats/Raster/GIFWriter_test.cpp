#include "Backend/Formats/Raster/GIFWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>

#include "Backend/Formats/Raster/GIFReader.h"
#include "Backend/Formats/Open/BuiltInReaders.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Formats/Raster/GIFTestSupport.h"
#include "Backend/Formats/SaveRoutine/WriterDispatch.h"
#include "Backend/Shared/ImageOps/DocumentScaling.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;

/// The blocks of a GIF file as they follow each other.
struct GIFLayout {
  std::string signature;
  int flags = 0, aspect = 0;
  std::size_t tableEntries = 0;
  struct Block {
    UInt8 kind;   // 0x21 (with label) or 0x2C
    UInt8 label;  // extension label
    Bytes head;   // extension: first sub-block; image: the 9 descriptor bytes
    int codeSize = -1;
  };
  std::vector<Block> blocks;
  bool trailer = false;
};

GIFLayout layoutOf(const Bytes& f) {
  GIFLayout g;
  if (f.size() < 13) return g;
  g.signature.assign(f.begin(), f.begin() + 6);
  g.flags = f[10];
  g.aspect = f[12];
  std::size_t at = 13;
  if (g.flags & 0x80) {
    g.tableEntries = std::size_t(2) << (g.flags & 7);
    at += 3 * g.tableEntries;
  }
  auto skip = [&] {
    while (at < f.size() && f[at]) at += std::size_t(f[at]) + 1;
    ++at;
  };
  while (at < f.size()) {
    GIFLayout::Block b{f[at], 0, {}};
    if (f[at] == 0x21) {
      b.label = f[at + 1];
      at += 2;
      b.head.assign(f.begin() + std::ptrdiff_t(at + 1), f.begin() + std::ptrdiff_t(at + 1 + f[at]));
      skip();
    } else if (f[at] == 0x2C) {
      b.head.assign(f.begin() + std::ptrdiff_t(at + 1), f.begin() + std::ptrdiff_t(at + 10));
      at += 10;
      if (b.head[8] & 0x80) at += 3 * (std::size_t(2) << (b.head[8] & 7));
      b.codeSize = f[at++];
      skip();
    } else {
      g.trailer = f[at] == 0x3B && at + 1 == f.size();
      break;
    }
    g.blocks.push_back(b);
  }
  return g;
}

struct Writer {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  test::TestFolder folder;
  ODDictionaryUserDefaults options;
  CGPtr<CGContext> image;
  T_BildRecS* rec() { return document->bildPtr(); }

  /// An xRGB image whose pixel (x, y) has colour colours[(x + y × 3) % count].
  void makeRGB(std::size_t w, std::size_t h, const std::vector<std::array<UInt8, 3>>& colours) {
    image = CGPtr<CGContext>(ODQCreateXRGBBitmapContext(w, h));
    auto* base = static_cast<UInt8*>(CGBitmapContextGetData(image.get()));
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        const auto& c = colours[(x + y * 3) % colours.size()];
        UInt8* p = base + y * CGBitmapContextGetBytesPerRow(image.get()) + 4 * x;
        p[0] = 255, p[1] = c[0], p[2] = c[1], p[3] = c[2];
      }
    rec()->Breite = SInt64(w), rec()->Hoehe = SInt64(h), rec()->BitsProPixel = 32;
    setCurrentImageContext(document.get(), image.get());
  }
  void makeGrey(std::size_t w, std::size_t h) {
    image = CGPtr<CGContext>(ODQCreateGrayBitmapContext(w, h, 8));
    auto* base = static_cast<UInt8*>(CGBitmapContextGetData(image.get()));
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) base[y * CGBitmapContextGetBytesPerRow(image.get()) + x] = UInt8(x * 9 + y * 31);
    rec()->Breite = SInt64(w), rec()->Hoehe = SInt64(h), rec()->BitsProPixel = 8;
    setCurrentImageContext(document.get(), image.get());
  }
  bool write(const std::string& name, bool isGIF = true, CGContextRef alpha = nullptr, bool currentOnly = false) {
    const FSRef parent = folder.ref();
    return writeGIFImage(context.get(), document.get(), image.get(), alpha, rec()->Breite, rec()->Hoehe, &parent, name,
                         currentOnly, false, isGIF, &options, 1, nullptr, nullptr, false);
  }
  Bytes file(const std::string& name) { return test::readFileBytes(folder.at(name)); }
};

const std::vector<std::array<UInt8, 3>> kFew = {{255, 0, 0}, {0, 128, 255}, {12, 34, 56}, {250, 250, 250},
                                                {0, 0, 0},   {90, 200, 10}, {77, 77, 78}};

/// The pixels of the first image Pillow and ImageMagick decode from each file, as R, G, B,
/// A: one Python and one ImageMagick run for all the files, each written beside its file.
std::vector<Bytes> pillowPixels(const std::vector<std::string>& paths) {
  std::string names;
  for (const std::string& path : paths) names += " '" + path + "'";
  EXPECT_TRUE(test::runCommand("/usr/bin/python3 -c \"import sys; from PIL import Image\n"
                               "for p in sys.argv[1:]: open(p + '.pil', 'wb').write(Image.open(p).convert('RGBA').tobytes())\" " +
                               names));
  std::vector<Bytes> out;
  for (const std::string& path : paths) out.push_back(test::readFileBytes(path + ".pil"));
  return out;
}
std::vector<Bytes> magickPixels(const std::vector<std::string>& paths) {
  std::string command = "convert";
  for (const std::string& path : paths)
    command += " \\( '" + path + "[0]' -depth 8 -write 'rgba:" + path + ".im' \\)";
  EXPECT_TRUE(test::runCommand(command + " null:"));
  std::vector<Bytes> out;
  for (const std::string& path : paths) out.push_back(test::readFileBytes(path + ".im"));
  return out;
}

TEST(GIFWriter, OurFilesDecodeEqualInPillowAndImageMagick) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  struct Case {
    const char* name;
    int version;
    bool interlaced;
    bool grey;
    std::vector<std::array<UInt8, 3>> colours;
  };
  const Case cases[] = {
      {"few87.gif", 0, false, false, kFew},
      {"few89i.gif", 1, true, false, kFew},
      {"two.gif", 1, false, false, {{0, 0, 0}, {255, 255, 255}}},
      {"grey.gif", 0, true, true, {}},
  };
  std::vector<std::unique_ptr<Writer>> writers;
  std::vector<std::string> paths;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Writer& w = *writers.emplace_back(std::make_unique<Writer>());
    if (c.grey)
      w.makeGrey(33, 21);
    else
      w.makeRGB(33, 21, c.colours);
    w.options.setInteger(c.version, "ODSaveGIFVersion");
    w.options.setBool(c.interlaced, "ODSaveGIFInterlaced");
    ASSERT_TRUE(w.write(c.name));
    paths.push_back(w.folder.at(c.name));
  }
  const std::vector<Bytes> pillow = pillowPixels(paths), magick = magickPixels(paths);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    Writer& w = *writers[k];
    const Bytes expected = test::contextRGBA(w.image.get());
    EXPECT_EQ(pillow[k], expected);
    EXPECT_EQ(magick[k], expected);
    const GIFLayout g = layoutOf(w.file(c.name));
    EXPECT_TRUE(g.trailer);
    ASSERT_FALSE(g.blocks.empty());
    EXPECT_EQ((g.blocks.back().head[8] & 0x40) != 0, c.interlaced);
  }
}

TEST(GIFWriter, HeaderFieldsFollowTheImageAndTheOptions) {
  // A 1-bit image: depth 1, a table of two entries, code size 2.
  Writer one;
  one.makeRGB(9, 7, {{0, 0, 0}, {255, 255, 255}});
  one.options.setBool(true, "ODSaveGIFInterlaced");
  ASSERT_TRUE(one.write("one.gif"));
  GIFLayout g = layoutOf(one.file("one.gif"));
  EXPECT_EQ(g.signature, "GIF87a");
  EXPECT_EQ(g.flags, 0xF0);
  EXPECT_EQ(g.tableEntries, 2u);
  EXPECT_EQ(g.aspect, 0);
  ASSERT_EQ(g.blocks.size(), 1u);
  EXPECT_EQ(g.blocks[0].codeSize, 2);
  EXPECT_EQ(g.blocks[0].head[8] & 0x40, 0);  // 7 rows are never interlaced

  // The aspect byte from the resolutions.
  struct Aspect {
    double x, y;
    int version;
    int expected;
  };
  for (const Aspect& a : {Aspect{72, 144, 1, 113}, Aspect{72, 72, 1, 49}, Aspect{300, 300, 3, 49},
                          Aspect{72, 72, 0, 0}, Aspect{200, 10, 1, 0}}) {
    Writer w;
    w.makeRGB(8, 8, kFew);
    w.rec()->Xdpi = a.x, w.rec()->Ydpi = a.y;
    w.options.setInteger(a.version, "ODSaveGIFVersion");
    ASSERT_TRUE(w.write("a.gif"));
    EXPECT_EQ(layoutOf(w.file("a.gif")).aspect, a.expected) << a.x << " " << a.y << " v" << a.version;
  }

  // Version 1 takes the comment and the transparency of a still image.
  Writer t;
  t.makeRGB(8, 8, kFew);
  t.rec()->TransparentAktiv = 1;
  t.rec()->TransparentRGB = RGBColor{0, 128 * 257, 255 * 257};
  const char text[] = "made here";
  t.rec()->KommentarPtr = allocateSizedBlock(sizeof text);
  std::memcpy(t.rec()->KommentarPtr, text, sizeof text);
  t.options.setInteger(1, "ODSaveGIFVersion");
  ASSERT_TRUE(t.write("t.gif"));
  g = layoutOf(t.file("t.gif"));
  EXPECT_EQ(g.signature, "GIF89a");
  ASSERT_EQ(g.blocks.size(), 3u);
  EXPECT_EQ(g.blocks[0].label, 0xFE);
  EXPECT_EQ(std::string(g.blocks[0].head.begin(), g.blocks[0].head.end()), "made here");
  EXPECT_EQ(g.blocks[1].label, 0xF9);
  EXPECT_EQ(g.blocks[1].head[0], 1);
  {
    auto doc = ODDocumentData::create(nullptr);
    const Bytes f = t.file("t.gif");
    ASSERT_TRUE(decodeGIFImage(nullptr, doc.get(), f.data(), SInt64(f.size()), 1, false, 0, 0));
    const Bytes rgba = test::documentRGBA(doc.get());
    const Bytes source = test::contextRGBA(t.image.get());
    for (std::size_t i = 0; i < 64; ++i) {
      const bool keyed = source[i * 4] == 0 && source[i * 4 + 1] == 128 && source[i * 4 + 2] == 255;
      EXPECT_EQ(rgba[i * 4 + 3], keyed ? 0 : 255) << i;
    }
  }

  // Larger than 32768 pixels: message 219, nothing written.
  Writer big;
  big.makeGrey(4, 4);
  big.rec()->Breite = 40000;
  const FSRef parent = big.folder.ref();
  EXPECT_FALSE(writeGIFImage(big.context.get(), big.document.get(), big.image.get(), nullptr, 40000, 4, &parent,
                             "big.gif", false, false, true, &big.options, 1, nullptr, nullptr, false));
  EXPECT_NE(big.context->messageStr.find("32768x32768"), std::string::npos);
  EXPECT_FALSE(big.folder.exists("big.gif"));
}

/// A document read from a Pillow animation of three frames.
constexpr const char* kFilm = R"PY(
import sys
from PIL import Image, ImageDraw
frames = []
for i in range(3):
    im = Image.new("RGB", (24, 16), (255, 255, 255))
    d = ImageDraw.Draw(im)
    d.rectangle([2 + 6 * i, 2, 9 + 6 * i, 13], fill=(200, 40 * i, 20))
    frames.append(im)
frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:], duration=[100, 200, 300], loop=0)
)PY";

TEST(GIFWriter, FilmsKeepFramesDelaysAndLoop) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  // Pillow makes the animation once; every document below reads it.
  test::TestFolder source;
  ASSERT_TRUE(test::runPython(source.path, kFilm, source.at("in.gif")));
  const Bytes in = test::readFileBytes(source.at("in.gif"));
  for (int version : {0, 1, 2}) {
    SCOPED_TRACE(version);
    Writer w;
    ASSERT_TRUE(decodeGIFImage(w.context.get(), w.document.get(), in.data(), SInt64(in.size()), 1, false, 0, 0));
    ASSERT_EQ(w.rec()->FilmBilderAnz, 3);
    w.rec()->FilmPtr->BildArr[2].DelayZeit = 1000000;
    w.image = CGPtr<CGContext>::retained(getCurrentImageContext(w.document.get()));
    w.options.setInteger(version, "ODSaveGIFVersion");
    ASSERT_TRUE(w.write("out.gif"));

    const auto ours = test::documentFrames(w.document.get());
    const auto oracle = test::coalescedFrames(w.folder.at("out.gif"), 24, 16);
    ASSERT_EQ(oracle.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(test::compareFrame(ours[i], oracle[i], 24, false), "") << i;

    const GIFLayout g = layoutOf(w.file("out.gif"));
    std::vector<int> delays;
    bool loop = false;
    for (const auto& b : g.blocks) {
      if (b.kind == 0x21 && b.label == 0xF9) delays.push_back(b.head[1] | b.head[2] << 8);
      if (b.kind == 0x21 && b.label == 0xFF) loop = true;
    }
    EXPECT_EQ(delays, (std::vector<int>{10, 20, 0xFFFF}));
    EXPECT_TRUE(loop);
    if (version == 0) {
      EXPECT_EQ(g.signature, "GIF87a");
    }
  }
  // Only the current image of a film: one image.
  Writer w;
  ASSERT_TRUE(decodeGIFImage(w.context.get(), w.document.get(), in.data(), SInt64(in.size()), 1, false, 0, 0));
  w.image = CGPtr<CGContext>::retained(getCurrentImageContext(w.document.get()));
  ASSERT_TRUE(w.write("one.gif", true, nullptr, true));
  int images = 0;
  for (const auto& b : layoutOf(w.file("one.gif")).blocks) images += b.kind == 0x2C;
  EXPECT_EQ(images, 1);
}

// Animations whose frames have transparent pixels and are disposed to the background:
// every frame of the written file, composed as ImageMagick composes it, is the frame read
// (transparent where it is transparent, not showing the frame before).
TEST(GIFWriter, TransparentFramesDisposedToTheBackgroundStayAsTheyAre) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  struct Case {
    const char* name;
    const char* first;  // ImageMagick's drawing of the first frame
  };
  const Case cases[] = {
      {"first frame transparent too", "xc:none -fill red -draw 'rectangle 5,5 15,15'"},
      {"first frame opaque", "xc:white -fill red -draw 'rectangle 5,5 15,15'"},
  };
  // Scaled to the same size (each frame scaled, or the frames composed again after the
  // image) and to half the size with each frame scaled (the default): then against
  // ImageMagick's scaled frames.
  struct Scaling {
    bool scaled, allFrames, half;
  };
  const Scaling scalings[] = {Scaling{false, false, false}, Scaling{true, true, false}, Scaling{true, false, false},
                              Scaling{true, true, true}};
  const int versions[] = {0, 1, 2};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestFolder sources;
    const std::string in = sources.at("in.gif"), halfGIF = sources.at("half.gif");
    ASSERT_TRUE(test::runCommand(std::string("convert -size 40x30 ") + c.first +
                                 " \\( -size 40x30 xc:none -fill blue -draw 'rectangle 20,10 30,20' \\)"
                                 " \\( -size 40x30 xc:none -fill lime -draw 'circle 20,15 20,25' \\)"
                                 " -set dispose Background -set delay 20 -loop 0 '" + in + "'"));
    ASSERT_TRUE(test::runCommand("convert '" + in + "' -coalesce -resize 20x15! '" + halfGIF + "'"));
    const auto sourceFrames = test::coalescedFramesOfFiles({{in, 40, 30}, {halfGIF, 20, 15}});
    const Bytes bytes = test::readFileBytes(in);

    // Every scaling and version written first; ImageMagick then decodes all the files in one run.
    std::vector<std::unique_ptr<Writer>> writers;
    std::vector<test::FramesOf> outputs;
    for (const Scaling scaling : scalings) {
      SCOPED_TRACE(std::to_string(scaling.scaled) + std::to_string(scaling.allFrames) + std::to_string(scaling.half));
      Writer& w = *writers.emplace_back(std::make_unique<Writer>());
      ASSERT_TRUE(
          decodeGIFImage(w.context.get(), w.document.get(), bytes.data(), SInt64(bytes.size()), 1, false, 0, 0));
      ASSERT_EQ(w.rec()->FilmBilderAnz, 3);
      const std::size_t W = scaling.half ? 20 : 40, H = scaling.half ? 15 : 30;
      if (scaling.scaled) {
        w.context->stdUserDefaults()->setBool(scaling.allFrames, "ODScaleMovie");
        scaleDocument(w.context.get(), w.document.get(), std::int64_t(W), std::int64_t(H), true, 1, 0, 0);
      }
      w.image = CGPtr<CGContext>::retained(getCurrentImageContext(w.document.get()));
      for (int version : versions) {
        SCOPED_TRACE(version);
        const std::string name = "out" + std::to_string(version) + ".gif";
        w.options.setInteger(version, "ODSaveGIFVersion");
        ASSERT_TRUE(w.write(name, true, getCurrentAlphaContext(w.document.get())));
        outputs.push_back({w.folder.at(name), W, H});
      }
    }
    const auto decoded = test::coalescedFramesOfFiles(outputs);

    std::size_t next = 0;
    for (const Scaling scaling : scalings) {
      SCOPED_TRACE(std::to_string(scaling.scaled) + std::to_string(scaling.allFrames) + std::to_string(scaling.half));
      const bool half = scaling.half;
      const std::size_t W = half ? 20 : 40, H = half ? 15 : 30;
      const auto& read = sourceFrames[half ? 1 : 0];
      ASSERT_EQ(read.size(), 3u);
      for (int version : versions) {
        SCOPED_TRACE(version);
        const auto& written = decoded[next++];
        ASSERT_EQ(written.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
          if (!half) {
            EXPECT_EQ(test::compareFrame(written[i], read[i], W, true), "") << i;
            continue;
          }
          // Resampling differs along the edges of shapes: inside areas that the oracle has
          // all transparent or all opaque (the pixel and its eight neighbours), transparency
          // is the same and the colour close; nothing of an earlier frame remains.
          const auto alphaAt = [&](long x, long y) {
            x = std::clamp(x, 0L, long(W) - 1), y = std::clamp(y, 0L, long(H) - 1);
            return read[i][(std::size_t(y) * W + std::size_t(x)) * 4 + 3];
          };
          std::size_t wrong = 0;
          for (long y = 0; y < long(H); ++y)
            for (long x = 0; x < long(W); ++x) {
              const UInt8 a = alphaAt(x, y);
              bool inside = a == 0 || a == 255;
              for (long dy = -1; dy <= 1; ++dy)
                for (long dx = -1; dx <= 1; ++dx) inside = inside && alphaAt(x + dx, y + dy) == a;
              if (!inside) continue;
              const UInt8* o = &read[i][(std::size_t(y) * W + std::size_t(x)) * 4];
              const UInt8* s = &written[i][(std::size_t(y) * W + std::size_t(x)) * 4];
              wrong += a == 0 ? s[3] != 0
                              : s[3] != 255 || std::abs(s[0] - o[0]) > 48 || std::abs(s[1] - o[1]) > 48 ||
                                    std::abs(s[2] - o[2]) > 48;
            }
          EXPECT_EQ(wrong, 0u) << "frame " << i;
        }
      }
    }
  }
}

// Opaque frames smaller than the picture, placed apart, with each disposal method, over
// an opaque or a transparent first picture:
// scaled to their own size and to other sizes (each frame alone or the frames composed
// again after the picture), every frame of the written file shows what ImageMagick's
// composed and resized frames show, and nothing of an earlier frame is left behind.
TEST(GIFWriter, ScaledAnimationsKeepEachFrameAsComposed) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  struct Size {
    std::size_t w, h;
    bool allFrames;
    bool scaled = true;
  };
  const Size sizes[] = {{40, 30, false, false}, {40, 30, false}, {40, 30, true},
                        {20, 15, false},        {20, 15, true},  {60, 45, false}};
  test::TestFolder sources;
  struct Source {
    int disposal;
    const char* base;  // the first frame, the whole picture
  };
  for (const Source& source : {Source{1, "white"}, Source{2, "white"}, Source{2, "none"}, Source{3, "none"}}) {
    const int disposal = source.disposal;
    const std::string in = sources.at("in" + std::to_string(disposal) + source.base + ".gif");
    ASSERT_TRUE(test::runCommand(
        std::string("convert -size 40x30 xc:") + source.base + " \\( -size 10x10 xc:red -repage +5+5 \\)"
        " \\( -size 12x8 xc:blue -repage +20+10 \\) \\( -size 6x6 xc:lime -repage +2+20 \\)"
        " \\( -size 8x8 xc:yellow -repage +16+12 \\) -set dispose " +
        std::to_string(disposal) + " -set delay 20 -loop 0 '" + in + "'"));
    // ImageMagick's frames composed, then each resized to every size: one run for all.
    std::string resizes;
    for (std::size_t k = 0; k < std::size(sizes); ++k)
      resizes += " \\( -clone 0--1 -resize " + std::to_string(sizes[k].w) + "x" + std::to_string(sizes[k].h) +
                 "! -write 'rgba:" + in + ".expected" + std::to_string(k) + "' -delete 0--1 \\)";
    ASSERT_TRUE(test::runCommand("convert '" + in + "' -coalesce -filter point -depth 8" + resizes + " null:"));
    const Bytes bytes = test::readFileBytes(in);

    // Each size written by its own document; then ImageMagick decodes all the files in one run.
    std::vector<std::unique_ptr<Writer>> writers;
    std::vector<test::FramesOf> outputs;
    for (const Size& size : sizes) {
      SCOPED_TRACE(std::string(source.base) + ", disposal " + std::to_string(disposal) + " to " + std::to_string(size.w) + " all frames " +
                   std::to_string(size.allFrames) + (size.scaled ? "" : " unscaled"));
      Writer& w = *writers.emplace_back(std::make_unique<Writer>());
      ASSERT_TRUE(
          decodeGIFImage(w.context.get(), w.document.get(), bytes.data(), SInt64(bytes.size()), 1, false, 0, 0));
      w.context->stdUserDefaults()->setBool(size.allFrames, "ODScaleMovie");
      if (size.scaled) {
        ASSERT_TRUE(scaleDocument(w.context.get(), w.document.get(), std::int64_t(size.w), std::int64_t(size.h),
                                  true, 1, 0, 0));
      }
      w.image = CGPtr<CGContext>::retained(getCurrentImageContext(w.document.get()));
      ASSERT_TRUE(w.write("out.gif", true, getCurrentAlphaContext(w.document.get())));
      outputs.push_back({w.folder.at("out.gif"), size.w, size.h});
    }
    const auto decoded = test::coalescedFramesOfFiles(outputs);

    for (std::size_t k = 0; k < std::size(sizes); ++k) {
      const Size& size = sizes[k];
      SCOPED_TRACE(std::string(source.base) + ", disposal " + std::to_string(disposal) + " to " + std::to_string(size.w) + " all frames " +
                   std::to_string(size.allFrames) + (size.scaled ? "" : " unscaled"));
      Writer& w = *writers[k];
      const Bytes all = test::readFileBytes(in + ".expected" + std::to_string(k));
      const std::size_t frameBytes = size.w * size.h * 4;
      ASSERT_EQ(all.size(), 5 * frameBytes);
      const std::vector<Bytes> expected = test::splitFrames(all, size.w, size.h);
      const RGBColor hf = w.rec()->HFarbe;
      const UInt8 background[3] = {UInt8(hf.red >> 8), UInt8(hf.green >> 8), UInt8(hf.blue >> 8)};
      const auto& written = decoded[k];
      ASSERT_EQ(written.size(), 5u);
      // Resampling blurs the edges of the shapes: only pixels whose oracle colour is that
      // of all eight neighbours must match, within the differences of the filters. Where
      // the oracle is transparent (a place disposed to the background) ours is too, or
      // holds the picture's background colour, which this system's composition fills
      // such places with.
      for (std::size_t i = 0; i < written.size(); ++i) {
        const auto& o = expected[i];
        const auto& s = written[i];
        const auto at = [&](long x, long y) {
          x = std::clamp(x, 0L, long(size.w) - 1), y = std::clamp(y, 0L, long(size.h) - 1);
          return &o[(std::size_t(y) * size.w + std::size_t(x)) * 4];
        };
        std::size_t wrong = 0;
        std::string first;
        for (long y = 0; y < long(size.h); ++y)
          for (long x = 0; x < long(size.w); ++x) {
            const UInt8* p = at(x, y);
            bool flat = true;
            for (long dy = -1; dy <= 1; ++dy)
              for (long dx = -1; dx <= 1; ++dx) flat = flat && std::memcmp(at(x + dx, y + dy), p, 4) == 0;
            if (!flat || (p[3] != 0 && p[3] != 255)) continue;
            const UInt8* q = &s[(std::size_t(y) * size.w + std::size_t(x)) * 4];
            if (p[3] == 0 ? q[3] == 0 || (q[0] == background[0] && q[1] == background[1] && q[2] == background[2])
                          : q[3] == 255 && std::abs(q[0] - p[0]) <= 24 && std::abs(q[1] - p[1]) <= 24 &&
                                std::abs(q[2] - p[2]) <= 24)
              continue;
            if (!wrong++)
              first = std::to_string(x) + "," + std::to_string(y) + ": ours " + std::to_string(q[0]) + "," +
                      std::to_string(q[1]) + "," + std::to_string(q[2]) + "," + std::to_string(q[3]) + " oracle " +
                      std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
          }
        EXPECT_EQ(wrong, 0u) << "frame " << i << ", first at " << first;
      }
    }
  }
}

TEST(GIFWriter, JIFRoundTripAndAlphaThroughTheImageOutput) {
  Writer w;
  w.makeRGB(30, 20, kFew);
  ASSERT_TRUE(w.write("x.jif", false));
  const Bytes jif = w.file("x.jif");
  EXPECT_EQ(std::string(jif.begin(), jif.begin() + 6), "JIF99a");
  auto doc = ODDocumentData::create(nullptr);
  ASSERT_TRUE(decodeGIFImage(nullptr, doc.get(), jif.data(), SInt64(jif.size()), 1, false, 0, 0));
  EXPECT_EQ(test::documentRGBA(doc.get()), test::contextRGBA(w.image.get()));

  // An alpha context: written through the image output with a transparent entry.
  CGPtr<CGContext> alpha(ODQCreateGrayBitmapContext(30, 20, 8));
  auto* a = static_cast<UInt8*>(CGBitmapContextGetData(alpha.get()));
  for (std::size_t i = 0; i < 30 * 20; ++i) a[i] = (i % 5 == 0) ? 255 : 0;
  ASSERT_TRUE(w.write("alpha.gif", true, alpha.get()));
  const Bytes f = w.file("alpha.gif");
  auto back = ODDocumentData::create(nullptr);
  ASSERT_TRUE(decodeGIFImage(nullptr, back.get(), f.data(), SInt64(f.size()), 1, false, 0, 0));
  const Bytes rgba = test::documentRGBA(back.get());
  const Bytes expected = test::contextRGBA(w.image.get());
  for (std::size_t i = 0; i < 30 * 20; ++i) {
    EXPECT_EQ(rgba[i * 4 + 3], i % 5 == 0 ? 0 : 255) << i;
    if (i % 5) {
      EXPECT_EQ(std::memcmp(&rgba[i * 4], &expected[i * 4], 3), 0) << i;
    }
  }
}

// A GIF's comment and XMP, as exiftool writes them, are read with the picture and written
// back by a save (exiftool the judge), so a rewrite of the file keeps them.
TEST(GIFWriter, TheCommentAndTheXMPOfAFileGoBackIntoItsRewrite) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  Writer source;
  source.makeRGB(8, 8, kFew);
  source.options.setInteger(1, "ODSaveGIFVersion");
  ASSERT_TRUE(source.write("x.gif"));
  const std::string path = source.folder.at("x.gif");
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -XMP-dc:Title=GT -XMP-photoshop:Headline=GHL "
                               "-Comment=GC " + path));
  const Bytes tagged = source.file("x.gif");

  Writer again;
  ASSERT_TRUE(readGIFImage(again.document.get(), tagged.data(), SInt64(tagged.size()), "x.gif", nullptr, false));
  ASSERT_NE(again.rec()->KommentarPtr, nullptr);
  // The comment is a sized block of its bytes, with no terminating NUL.
  const void* comment = again.rec()->KommentarPtr;
  EXPECT_EQ(std::string(static_cast<const char*>(comment), std::size_t(getSizedBlockSize(comment))), "GC");
  ASSERT_NE(again.rec()->XMPHdl, nullptr);
  again.image = CGPtr<CGContext>(CGContextRetain(getCurrentImageContext(again.document.get())));
  again.options.setInteger(1, "ODSaveGIFVersion");
  ASSERT_TRUE(again.write("back.gif"));
  EXPECT_EQ(test::captureCommand("exiftool -s3 -Comment -XMP:Title -XMP:Headline -Warning " +
                                 again.folder.at("back.gif")),
            "GC\nGT\nGHL\n");
}

TEST(GIFWriter, AppendingAndCommentRewriteReplaceTheFileWhole) {
  Writer w;
  w.makeRGB(12, 10, kFew);
  ASSERT_TRUE(w.write("film.gif"));
  const Bytes before = w.file("film.gif");
  w.options.setInteger(1, "ODSaveOptionGIFCreateFilm");
  w.options.setInteger(250, "ODSaveOptionGIFDelay");
  w.options.setInteger(1, "ODSaveOptionGIFCenter");
  const FSRef file = w.folder.ref("film.gif");
  struct stat original;
  ASSERT_EQ(::stat(w.folder.at("film.gif").c_str(), &original), 0);
  w.makeRGB(4, 2, {{1, 2, 3}, {200, 100, 50}});
  ASSERT_TRUE(appendGIFFrameToFile(w.context.get(), w.document.get(), &file, true, 1, 12, 10, &w.options));
  const Bytes after = w.file("film.gif");
  // The old file less its trailer, then the new image.
  ASSERT_GT(after.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.end() - 1, after.begin()));
  EXPECT_EQ(after[before.size() - 1], 0x21);
  const GIFLayout g = layoutOf(after);
  ASSERT_EQ(g.blocks.size(), 3u);
  EXPECT_EQ(g.blocks[1].head[1] | g.blocks[1].head[2] << 8, 25);
  EXPECT_EQ(g.blocks[2].head[0], 4);  // centred: left (12 - 4) / 2
  EXPECT_EQ(g.blocks[2].head[2], 4);  // top (10 - 2) / 2
  EXPECT_TRUE(g.trailer);
  // A new file took the old one's place; no temporary is left.
  struct stat appended;
  ASSERT_EQ(::stat(w.folder.at("film.gif").c_str(), &appended), 0);
  EXPECT_NE(appended.st_ino, original.st_ino);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(w.folder.path), {}), 1);

  // The comment in front of the first image is replaced; the graphic control stays; a
  // shorter file leaves nothing of the old one behind.
  const Bytes px(16, 1);
  const Bytes commented =
      test::GIFBuilder(4, 4, 1).comment(std::string(200, 'x')).control(7, 0, 0).image(0, 0, 4, 4, px, 2).end();
  test::writeFileBytes(w.folder.at("c.gif"), commented);
  const FSRef c = w.folder.ref("c.gif");
  void* text = allocateSizedBlock(3);
  std::memcpy(text, "new", 3);
  EXPECT_EQ(writeGIFFileComment(w.context.get(), text, &c), noErr);
  freeSizedBlockRaw(&text);
  const Bytes expected = test::GIFBuilder(4, 4, 1).control(7, 0, 0).comment("new").image(0, 0, 4, 4, px, 2).end();
  EXPECT_EQ(w.file("c.gif"), expected);
  EXPECT_EQ(writeGIFFileComment(w.context.get(), nullptr, &c), noErr);
  EXPECT_EQ(w.file("c.gif"), test::GIFBuilder(4, 4, 1).control(7, 0, 0).image(0, 0, 4, 4, px, 2).end());
  const FSRef missing = w.folder.ref("none.gif");
  EXPECT_EQ(writeGIFFileComment(w.context.get(), nullptr, &missing), -108);

  // All images of one file after those of another.
  ASSERT_TRUE(appendGIFFileImages(&c, &file));
  auto doc = ODDocumentData::create(nullptr);
  const Bytes joined = w.file("film.gif");
  ASSERT_TRUE(decodeGIFImage(nullptr, doc.get(), joined.data(), SInt64(joined.size()), 1, false, 0, 0));
  EXPECT_EQ(doc->bildPtr()->FilmBilderAnz, 3);

  // A film longer than can be read is not rewritten from its first frames: the append
  // fails and the file stays as it was.
  test::GIFBuilder longFilm(2, 2, 1);
  for (int i = 0; i < 4097; ++i) longFilm.control(1).image(0, 0, 2, 2, Bytes(4, UInt8(i % 2)), 2);
  const Bytes longBytes = longFilm.end();
  test::writeFileBytes(w.folder.at("long.gif"), longBytes);
  const FSRef longRef = w.folder.ref("long.gif");
  EXPECT_FALSE(appendGIFFileImages(&c, &longRef));
  EXPECT_EQ(w.file("long.gif"), longBytes);
}

TEST(GIFWriter, FilmsItCannotWriteAreExplainedAndTheRowsAreRegistered) {
  Writer w;
  w.makeRGB(8, 8, kFew);
  w.rec()->FilmTyp = FOUR_CHAR_CODE("PICS");  // a film that is not a frame animation
  const FSRef parent = w.folder.ref();
  ASSERT_TRUE(writeGIFImage(w.context.get(), w.document.get(), w.image.get(), nullptr, 8, 8, &parent, "s.gif", false,
                            false, true, &w.options, 0, nullptr, nullptr, false));
  EXPECT_NE(w.context->messageStr.find("contains a sequence of images"), std::string::npos);

  // The core's start (as the program has it) registered the GIF rows.
  EXPECT_TRUE(hasSaveWriter(4));
  EXPECT_TRUE(hasSaveWriter(51));
  EXPECT_NE(openReaderNamed("readGIFImage"), nullptr);
  EXPECT_NE(openReaderNamed("readGIFFullImage"), nullptr);
}

}  // namespace
}  // namespace od
