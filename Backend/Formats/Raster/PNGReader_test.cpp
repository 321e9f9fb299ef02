#include "Backend/Formats/Raster/PNGReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

using test::Bytes;
using test::ihdrData;
using test::pngChunk;
using test::pngFile;
using test::zlibCompress;

struct Reader {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeQuietContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  T_BildRecS* rec() { return document->bildPtr(); }
  bool read(const Bytes& bytes, const std::string& name = "test.png") {
    return readPNGImage(context.get(), document.get(), bytes.data(), SInt32(bytes.size()), name, 1, nullptr,
                        nullptr);
  }
  std::string comment() {
    if (!rec()->KommentarPtr) return {};
    return std::string(static_cast<const char*>(rec()->KommentarPtr), getSizedBlockSize(rec()->KommentarPtr));
  }
  std::string verfahren() { return std::string(reinterpret_cast<char*>(rec()->Verfahren + 1), rec()->Verfahren[0]); }
};

/// An 8-bit grey image of w × h whose pixel (x, y) is x * 16 + y.
Bytes greyImage(std::uint32_t w, std::uint32_t h, const std::vector<Bytes>& before = {},
                const std::vector<Bytes>& after = {}) {
  Bytes pixels(w * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) pixels[y * w + x] = UInt8(x * 16 + y);
  std::vector<Bytes> chunks = {pngChunk("IHDR", ihdrData(w, h, 8, 0))};
  chunks.insert(chunks.end(), before.begin(), before.end());
  chunks.push_back(pngChunk("IDAT", zlibCompress(test::unfilteredRows(pixels, w))));
  chunks.insert(chunks.end(), after.begin(), after.end());
  return pngFile(chunks);
}

/// An 8 × 8 indexed image using indices 0 to 2, with the given extra chunks before IDAT.
Bytes indexedImage(const std::vector<Bytes>& extra) {
  Bytes pixels(64);
  for (int i = 0; i < 64; ++i) pixels[std::size_t(i)] = UInt8(i % 3);
  std::vector<Bytes> chunks = {pngChunk("IHDR", ihdrData(8, 8, 8, 3)),
                               pngChunk("PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255})};
  chunks.insert(chunks.end(), extra.begin(), extra.end());
  chunks.push_back(pngChunk("IDAT", zlibCompress(test::unfilteredRows(pixels, 8))));
  return pngFile(chunks);
}

// ---- Conformance against independent encoders -------------------------------------------

// Files in every colour type, depth, interlace and transparency that Pillow and
// ImageMagick write; Pillow's decoding of each is the expected image.
constexpr const char* kMatrixScript = R"PY(
import os, subprocess, sys
from PIL import Image
out = sys.argv[1]
W, H = 33, 17
base = Image.new("RGBA", (W, H))
px = base.load()
for y in range(H):
    for x in range(W):
        px[x, y] = ((x * 7 + y * 3) % 256, (x * x + y * 11) % 256, (y * 15 + x) % 256,
                    255 if (x + y) % 5 else (x * 20) % 256)
rgb = base.convert("RGB")
def save(name, im, **kw):
    im.save(os.path.join(out, name + ".png"), **kw)
save("rgba8", base)
save("rgb8", rgb)
save("l8", base.convert("L"))
save("la8", base.convert("LA"))
save("l1", base.convert("1"))
save("p8", rgb.quantize(200))
save("p4", rgb.quantize(16), bits=4)
save("p2", rgb.quantize(4), bits=2)
save("p1", rgb.quantize(2), bits=1)
save("p8trns", rgb.quantize(100), transparency=bytes((i * 37) % 256 for i in range(100)))
save("p8key", rgb.quantize(100), transparency=5)
save("l8trns", base.convert("L"), transparency=100)
save("rgb8trns", rgb, transparency=(7, 9, 10))
g16 = Image.new("I", (W, H))
g16.putdata([(x * 1999 + y * 311) % 65536 for y in range(H) for x in range(W)])
save("l16", g16)
im = "/usr/bin/convert"
for src, dst, fmt, extra in [("rgba8", "rgba16", "PNG64", []), ("rgb8", "rgb16", "PNG48", []),
                             ("rgba8", "rgba8_i", "PNG32", ["-interlace", "PNG"]),
                             ("rgb8", "rgb8_i", "PNG24", ["-interlace", "PNG"]),
                             ("rgba8", "rgba16_i", "PNG64", ["-interlace", "PNG"]),
                             ("l8", "l8_i", "PNG8", ["-interlace", "PNG"]),
                             ("p4", "p4_i", "PNG8", ["-interlace", "PNG"]),
                             ("l8", "l8_gi", "PNG", ["-interlace", "PNG", "-define", "png:color-type=0"]),
                             ("l8", "l4", "PNG", ["-posterize", "16", "-depth", "4", "-define", "png:color-type=0"]),
                             ("l8", "l4_i", "PNG", ["-posterize", "16", "-depth", "4", "-interlace", "PNG", "-define", "png:color-type=0"]),
                             ("l8", "l2_i", "PNG", ["-posterize", "4", "-depth", "2", "-interlace", "PNG"]),
                             ("l8", "l2", "PNG", ["-posterize", "4", "-depth", "2"]),
                             ("l1", "l1_i", "PNG", ["-interlace", "PNG"]),
                             ("p4", "p4_i4", "PNG8", ["-interlace", "PNG", "-define", "png:bit-depth=4", "-define", "png:color-type=3"]),
                             ("p2", "p2_i", "PNG8", ["-interlace", "PNG", "-define", "png:bit-depth=2"]),
                             ("la8", "la16_i", "PNG", ["-depth", "16", "-interlace", "PNG", "-define", "png:color-type=4"]),
                             ("l16", "l16_i", "PNG", ["-interlace", "PNG"])]:
    subprocess.run([im, os.path.join(out, src + ".png")] + extra + [fmt + ":" + os.path.join(out, dst + ".png")], check=True)
for name in sorted(os.listdir(out)):
    if not name.endswith(".png"):
        continue
    p = os.path.join(out, name)
    img = Image.open(p)
    if img.mode in ("I", "I;16", "I;16B"):
        t = img.info.get("transparency")
        raw = bytearray()
        for v in img.getdata():
            g = (v >> 8) & 255
            raw += bytes((g, g, g, 0 if t is not None and v == t else 255))
    else:
        raw = img.convert("RGBA").tobytes()
    open(p + ".rgba", "wb").write(raw)
)PY";

TEST(PNGReader, DecodesWhatIndependentEncodersWriteAsPillowDoes) {
  if (!test::havePillow() || !std::filesystem::exists("/usr/bin/convert"))
    GTEST_SKIP() << "needs Debian's python3-pil and imagemagick";
  test::TestFolder folder;
  ASSERT_TRUE(test::runPython(folder.path, kMatrixScript, folder.path)) << folder.read("python.log");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path)) {
    if (entry.path().extension() != ".png") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    const Bytes file = test::readFileBytes(entry.path().string());
    const Bytes expected = test::readFileBytes(entry.path().string() + ".rgba");
    Reader r;
    ASSERT_TRUE(r.read(file));
    const Bytes got = test::documentRGBA(r.document.get());
    ASSERT_EQ(got.size(), expected.size());
    const bool ownAlpha = getCurrentAlphaContext(r.document.get()) != nullptr;
    int mismatches = 0;
    for (std::size_t i = 0; i < got.size(); i += 4) {
      const bool colour = std::memcmp(&got[i], &expected[i], 3) == 0;
      bool alpha = true;
      if (ownAlpha) {
        alpha = got[i + 3] == expected[i + 3];
      } else if (expected[i + 3] != 255) {
        // Colour-key transparency stays a transparent colour of the record.
        const RGBColor& t = r.rec()->TransparentRGB;
        alpha = r.rec()->TransparentAktiv && (t.red >> 8) == expected[i] && (t.green >> 8) == expected[i + 1] &&
                (t.blue >> 8) == expected[i + 2];
      }
      if (!colour || !alpha) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
  }
  EXPECT_GE(files, 20);
}

// ---- Chunks -----------------------------------------------------------------------------

TEST(PNGReader, ChunksFillTheRecord) {
  {
    Reader r;
    Bytes time = {0x07, 0xE8, 1, 2, 'A', 0x0A, 0xFF};
    ASSERT_TRUE(r.read(greyImage(7, 5, {pngChunk("tIME", time)})));
    EXPECT_EQ(r.comment(), "tIME chunklen 7 ignored:\rASCII: .\xC3\xA8..A.\xC3\xBF\rHEX: 07E80102410AFF")
        << "control bytes become dots";
  }
  {
    Reader r;
    auto text = [](const std::string& k, const std::string& v) {
      Bytes d(k.begin(), k.end());
      d.push_back(0);
      d.insert(d.end(), v.begin(), v.end());
      return pngChunk("tEXt", d);
    };
    ASSERT_TRUE(r.read(greyImage(7, 5, {text("Software", "x"), text("Comment", "Hello"), text("Author", "Ann")})));
    EXPECT_EQ(r.comment(), "Hello\rAuthor:Ann");
  }
  {
    Reader r;
    Bytes phys;
    test::appendBE32(phys, 2835);
    test::appendBE32(phys, 2835);
    phys.push_back(1);
    ASSERT_TRUE(r.read(greyImage(7, 5, {pngChunk("pHYs", phys)})));
    EXPECT_NEAR(r.rec()->Xdpi, 72.009, 1e-9);
    EXPECT_NEAR(r.rec()->Ydpi, 72.009, 1e-9);
    EXPECT_EQ(r.verfahren(), "PNG");
    EXPECT_EQ(r.rec()->Format, FOUR_CHAR_CODE("PNGf"));
    EXPECT_EQ(r.rec()->BitsProPixel, 8);
  }
  {
    Reader r;
    r.rec()->Xdpi = 123;
    Bytes phys(9, 0);
    phys[3] = 100;
    ASSERT_TRUE(r.read(greyImage(7, 5, {pngChunk("pHYs", phys)})));
    EXPECT_EQ(r.rec()->Xdpi, 123) << "unit 0 changes nothing";
  }
  {
    Reader r;
    const std::string packet = "<x:xmpmeta/>";
    Bytes d;
    for (char c : std::string("XML:com.adobe.xmp")) d.push_back(UInt8(c));
    d.insert(d.end(), {0, 0, 0, 0, 0});
    d.insert(d.end(), packet.begin(), packet.end());
    ASSERT_TRUE(r.read(greyImage(7, 5, {pngChunk("iTXt", d)})));
    ASSERT_NE(r.rec()->XMPHdl, nullptr);
    EXPECT_EQ(std::string(*r.rec()->XMPHdl, std::size_t(GetHandleSize(r.rec()->XMPHdl))), packet);
  }
}

TEST(PNGReader, IndexedTransparency) {
  {  // one entry below 255: entry 0 becomes the transparent colour
    Reader r;
    ASSERT_TRUE(r.read(indexedImage({pngChunk("tRNS", {128})})));
    EXPECT_TRUE(r.rec()->TransparentAktiv);
    EXPECT_EQ(r.rec()->TransparentIndex, 0);
    EXPECT_EQ(r.rec()->TransparentRGB.red, 0xFFFF);
  }
  {  // a single fully transparent entry: transparent index, still indexed
    Reader r;
    ASSERT_TRUE(r.read(indexedImage({pngChunk("tRNS", {255, 0, 255})})));
    EXPECT_EQ(r.rec()->TransparentIndex, 1);
    EXPECT_EQ(r.rec()->BitsProPixel, 8);
    EXPECT_EQ(getCurrentAlphaContext(r.document.get()), nullptr);
  }
  {  // the same with an acTL chunk becomes 32-bit with alpha
    Reader r;
    Bytes actl = {0, 0, 0, 1, 0, 0, 0, 0};
    ASSERT_TRUE(r.read(indexedImage({pngChunk("acTL", actl), pngChunk("tRNS", {255, 0, 255})})));
    EXPECT_EQ(r.rec()->BitsProPixel, 32);
    EXPECT_NE(getCurrentAlphaContext(r.document.get()), nullptr);
    EXPECT_EQ(r.verfahren(), "APNG");
  }
  {  // a tRNS longer than the 256-entry table counts its first 256 bytes only
    Reader r;
    Bytes trns(300, 7);
    ASSERT_TRUE(r.read(indexedImage({pngChunk("tRNS", trns)})));
    const Bytes px = test::documentRGBA(r.document.get());
    EXPECT_EQ(px[3], 7);
  }
}

TEST(PNGReader, StereoPaddingBetweenHalvesIsRemoved) {
  struct Case {
    std::uint32_t width;
    SInt64 expected;
  };
  for (const Case& c : {Case{1000, 992}, Case{1007, 1007}, Case{24, 16}, Case{31, 31}}) {
    Reader r;
    ASSERT_TRUE(r.read(greyImage(c.width, 2, {pngChunk("sTER", {0})})));
    EXPECT_EQ(r.rec()->_is3D, 1);
    EXPECT_EQ(r.rec()->Breite, c.expected) << c.width;
  }
  // With alpha, the alpha context is cut like the image.
  Bytes rows;
  for (int i = 0; i < 24; ++i) rows.insert(rows.end(), {UInt8(i), UInt8(i), UInt8(i), UInt8(i < 8 ? 255 : 0)});
  Reader r;
  ASSERT_TRUE(r.read(pngFile({pngChunk("IHDR", ihdrData(24, 1, 8, 6)), pngChunk("sTER", {0}),
                              pngChunk("IDAT", zlibCompress(test::unfilteredRows(rows, 96)))})));
  ASSERT_EQ(r.rec()->Breite, 16);
  ASSERT_NE(getCurrentAlphaContext(r.document.get()), nullptr);
  EXPECT_EQ(CGBitmapContextGetWidth(getCurrentAlphaContext(r.document.get())), 16u);
  const Bytes px = test::documentRGBA(r.document.get());
  EXPECT_EQ(px[7 * 4 + 3], 255);
  EXPECT_EQ(px[8 * 4], 15) << "the right half starts after the padding";
  EXPECT_EQ(px[8 * 4 + 3], 0);
}

TEST(PNGReader, AppleOptimisedFilesHaveRawDeflateAndSwappedChannels) {
  // 2 × 1 BGRA, premultiplied: opaque red and half-transparent blue.
  Bytes raw = {0, 0, 0, 255, 255, 128, 0, 0, 128};
  Bytes file = pngFile({pngChunk("CgBI", {0x50, 0, 0x20, 6}), pngChunk("IHDR", ihdrData(2, 1, 8, 6)),
                        pngChunk("IDAT", test::rawDeflate(raw))});
  Reader r;
  ASSERT_TRUE(r.read(file));
  const Bytes px = test::documentRGBA(r.document.get());
  EXPECT_EQ(Bytes(px.begin(), px.begin() + 4), (Bytes{255, 0, 0, 255}));
  EXPECT_EQ(Bytes(px.begin() + 4, px.end()), (Bytes{0, 0, 255, 128}));
}

TEST(PNGReader, ImageDataAfterIENDIsNotRead) {
  Bytes pixels(7 * 4, 200);
  Bytes raw = test::unfilteredRows(pixels, 7);
  Bytes z = zlibCompress(raw);
  const std::size_t half = z.size() / 2;
  Bytes file = pngFile({pngChunk("IHDR", ihdrData(7, 4, 8, 0)), pngChunk("IDAT", Bytes(z.begin(), z.begin() + half)),
                        pngChunk("IEND", {}), pngChunk("IDAT", Bytes(z.begin() + half, z.end()))},
                       false);
  Reader r;
  ASSERT_TRUE(r.read(file)) << "a damaged stream still gives an image";
  const Bytes px = test::documentRGBA(r.document.get());
  EXPECT_EQ(px[(3 * 7 + 6) * 4], 0) << "rows the stream did not reach stay zero";
}

// ---- Hostile and invalid files ------------------------------------------------------------

TEST(PNGReader, InvalidFilesFailCleanly) {
  const Bytes goodIdat = zlibCompress(Bytes(6, 0));
  auto header = [&](std::uint32_t w, std::uint32_t h, int depth, int type) {
    return pngFile({pngChunk("IHDR", ihdrData(w, h, depth, type)), pngChunk("IDAT", goodIdat)});
  };
  Bytes jng = {0x8B, 'J', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes jhdr;
  test::appendBE32(jhdr, 2);
  test::appendBE32(jhdr, 2);
  jhdr.insert(jhdr.end(), {10, 8, 8, 0, 0, 0, 0, 0});
  for (const Bytes& c : {pngChunk("JHDR", jhdr), pngChunk("JDAT", {0xFF, 0xD8, 0xFF, 0xD9}), pngChunk("IEND", {})})
    jng.insert(jng.end(), c.begin(), c.end());
  struct Case {
    const char* what;
    Bytes file;
  };
  const Case cases[] = {
      {"not a PNG", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}},
      {"no image data", pngFile({pngChunk("IHDR", ihdrData(1, 1, 8, 0)), pngChunk("tIME", {1, 2, 3})})},
      {"colour type 5 with metadata",
       pngFile({pngChunk("IHDR", ihdrData(1, 1, 8, 5)), pngChunk("tEXt", {'A', 0, 'b'}), pngChunk("IDAT", goodIdat)})},
      {"colour type 1", header(1, 1, 8, 1)},
      {"colour type 5", header(1, 1, 8, 5)},
      {"colour type 7", header(1, 1, 8, 7)},
      {"RGB at 4 bits", header(1, 1, 4, 2)},
      {"indexed at 16 bits", header(1, 1, 16, 3)},
      {"grey at 3 bits", header(1, 1, 3, 0)},
      {"zero width", header(0, 1, 8, 0)},
      {"negative height", header(1, 0x80000000u, 8, 0)},
      {"width x height beyond the limit", header(0x7FFFFFFF, 0x7FFFFFFF, 8, 6)},
      {"JNG without a JPEG decoder", jng},
      {"tRNS of a header of depth 0",
       pngFile({pngChunk("IHDR", ihdrData(1, 1, 0, 0)), pngChunk("tRNS", {0, 1}), pngChunk("IDAT", goodIdat)})},
  };
  for (const Case& c : cases) {
    Reader r;
    EXPECT_FALSE(r.read(c.file)) << c.what;
    EXPECT_EQ(getCurrentImageContext(r.document.get()), nullptr) << c.what;
    EXPECT_EQ(r.comment(), "") << c.what << ": a refused file leaves the record as it was";
  }
}

TEST(PNGReader, TruncatedAndDamagedFilesNeverReadOutside) {
  Bytes actl = {0, 0, 0, 2, 0, 0, 0, 0};
  Bytes fctl(26, 0);
  fctl[7] = 7;
  fctl[11] = 5;
  Bytes file = greyImage(7, 5, {pngChunk("acTL", actl), pngChunk("tRNS", {0, 9})},
                         {pngChunk("fcTL", fctl), pngChunk("fdAT", {0, 0}), pngChunk("fdAT", {0, 0, 0, 3, 1})});
  // Every prefix, and a negative chunk length, stay inside the buffer.
  for (std::size_t n = 0; n <= file.size(); ++n) {
    Reader r;
    Bytes prefix(file.begin(), file.begin() + std::ptrdiff_t(n));
    prefix.shrink_to_fit();
    r.read(prefix);
  }
  Bytes negative = file;
  negative[33] = 0xFF;  // the length of the chunk after IHDR
  Reader r;
  EXPECT_FALSE(r.read(negative)) << "the loop ends before any image data";
}

TEST(PNGReader, SKPPreviewsAreFoundInTheFirst4096Bytes) {
  Bytes png = greyImage(7, 5);
  Bytes skp(100, 'x');
  skp.insert(skp.end(), png.begin(), png.end());
  Reader r;
  EXPECT_FALSE(readSKPPreviewImage(r.context.get(), r.document.get(), skp.data(), SInt32(skp.size()), "a.png", 1,
                                   nullptr));
  ASSERT_TRUE(readSKPPreviewImage(r.context.get(), r.document.get(), skp.data(), SInt32(skp.size()), "a.skp", 1,
                                  nullptr));
  EXPECT_EQ(r.verfahren(), "SKP");
  EXPECT_EQ(r.rec()->Breite, 7);
}

TEST(PNGReader, JoinsTheProbeChain) {
  registerPNGProbeReaders();
  const Bytes file = greyImage(7, 5);
  Reader r;
  auto* data = static_cast<UInt8*>(allocateSizedBlock(file.size()));
  std::memcpy(data, file.data(), file.size());
  SInt64 length = SInt64(file.size());
  DetectionRequest request;
  request.context = r.context.get();
  request.document = r.document.get();
  request.data = &data;
  request.length = &length;
  request.name = "picture.png";
  request.reportMode = 1;
  EXPECT_TRUE(detectFormatAndRead(request));
  EXPECT_EQ(r.rec()->Breite, 7);
  freeSizedBlock(&data);
  clearProbeReaders();
}

}  // namespace
}  // namespace od
