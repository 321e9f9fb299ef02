/*
 * Builds PNG, Apple-optimised PNG, JNG and SKP files byte by byte, feeds them to the readers and
 * checks the resulting image record, messages and damage marks. Most tests follow one path: chunk
 * data goes through pngChunk and pngFile, PNGTestReader reads the bytes into a fresh document, and
 * test::documentRGBA gives the pixels for comparison. The expected image comes from Pillow, from
 * direct JPEG decoding or from arithmetic in the test. The marks for incomplete and damaged image
 * data live outside the reader object, so tests that check them clear them before reading; the
 * probe chain is shared in the same way.
 */
#include "Backend/Formats/Raster/PNGReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/JPEGFiles/JPEGFilesTestSupport.h"
#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Formats/Raster/PNGRows.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/ODKeptFileChunks.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::ihdrData;
using test::pngChunk;
using test::pngFile;
using test::zlibCompress;

// One reader stands for one read: most tests make a new one per file so that no pixels, comment or
// message carry over. The context has to stay declared before the document, because members are
// initialised in declaration order and the document is created from the context.
struct PNGTestReader {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  T_BildRecS* rec() { return document->bildPtr(); }
  // Passes alert mode 1, no progress reporter and no source file, so what the reader reports can
  // be found afterwards in context->messageStr.
  bool read(const Bytes& bytes, const std::string& name = "test.png") {
    return readPNGImage(context.get(), document.get(), bytes.data(), SInt32(bytes.size()), name, 1, nullptr,
                        nullptr);
  }
  // The comment's length comes from the size of its memory block, not from a closing zero, so
  // stray bytes at the end would show up in a comparison. A null pointer gives an empty string,
  // which makes "no comment" and "empty comment" look the same here.
  std::string comment() {
    if (!rec()->KommentarPtr) return {};
    return std::string(static_cast<const char*>(rec()->KommentarPtr), getSizedBlockSize(rec()->KommentarPtr));
  }
  // Verfahren is a Pascal string: byte 0 holds the length and the text starts at byte 1.
  std::string verfahren() { return std::string(reinterpret_cast<char*>(rec()->Verfahren + 1), rec()->Verfahren[0]); }
  /// Whether the damaged-data message (122) was reported.
  bool reportedDamage() const { return context->messageStr.find("ZLIB") != std::string::npos; }
};

/// An 8-bit grey image of w × h whose pixel (x, y) is x * 16 + y.
Bytes greyImage(std::uint32_t w, std::uint32_t h, const std::vector<Bytes>& before = {},
                const std::vector<Bytes>& after = {}) {
  // Values wrap at 256, so they are unique only in images up to 16 pixels wide and 16 high: in a
  // wider one, pixel (31, 0) is 496 − 256 = 240, the same as pixel (15, 0).
  Bytes pixels(w * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) pixels[y * w + x] = UInt8(x * 16 + y);
  // The extra chunks in `before` land between IHDR and IDAT and those in `after` follow IDAT.
  // Tests that compute chunk offsets by hand rely on this order.
  std::vector<Bytes> chunks = {pngChunk("IHDR", ihdrData(w, h, 8, 0))};
  chunks.insert(chunks.end(), before.begin(), before.end());
  chunks.push_back(pngChunk("IDAT", zlibCompress(test::unfilteredRows(pixels, w))));
  chunks.insert(chunks.end(), after.begin(), after.end());
  return pngFile(chunks);
}

/// An 8 × 8 indexed image using indices 0 to 2, with the given extra chunks before IDAT.
Bytes indexedImage(const std::vector<Bytes>& extra) {
  // Pixel i has index i % 3, so the first three pixels are palette entries 0, 1 and 2: red, green
  // and blue. Tests can therefore read an entry's alpha straight from the first pixels.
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
# Indexed pictures narrower or lower than 8 pixels with an alpha table of several entries
# (strips and icons; ImageMagick writes such files for any RGBA picture of few colours).
for w, h in ((640, 4), (100, 2), (7, 30), (3, 7)):
    save("p8trns_%dx%d" % (w, h), rgb.resize((w, h)).quantize(6), transparency=bytes((0, 40, 128, 200, 255, 9)))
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
                             ("la8", "la16", "PNG", ["-depth", "16", "-define", "png:color-type=4"]),
                             ("l16", "l16_i", "PNG", ["-interlace", "PNG"])]:
    subprocess.run([im, os.path.join(out, src + ".png")] + extra + [fmt + ":" + os.path.join(out, dst + ".png")], check=True)
# Files Pillow cannot write, made here from the format's layout: 16-bit colour keys,
# sub-8-bit grey with a key, and an Apple-optimised (CgBI) file. Pillow decodes the
# colours of the first ones; the key's alpha follows the raw samples.
import struct, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
def write_png(name, depth, ctype, rows, extra=b"", cgbi=False):
    raw = b"".join(b"\0" + bytes(r) for r in rows)
    if cgbi:
        packer = zlib.compressobj(9, zlib.DEFLATED, -15)
        data = packer.compress(raw) + packer.flush()
    else:
        data = zlib.compress(raw)
    f = b"\x89PNG\r\n\x1a\n" + (chunk(b"CgBI", b"\x50\x00\x20\x06") if cgbi else b"")
    f += chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, depth, ctype, 0, 0, 0)) + extra
    f += chunk(b"IDAT", data) + chunk(b"IEND", b"")
    open(os.path.join(out, name + ".png"), "wb").write(f)
def expect_keyed(name, transparent):
    img = Image.open(os.path.join(out, name + ".png"))
    if img.mode in ("I", "I;16", "I;16B"):
        colours = b"".join(bytes(((v >> 8) & 255,) * 3) for v in img.getdata())
    else:
        colours = img.convert("RGB").tobytes()
    raw = bytearray()
    for i in range(W * H):
        raw += colours[3 * i:3 * i + 3] + bytes((0 if transparent[i] else 255,))
    open(os.path.join(out, name + ".png.rgba"), "wb").write(raw)
# RGB 16 with the key (0x1234, 0x5678, 0x9ABC); no other pixel shares its high bytes.
key = (0x1234, 0x5678, 0x9ABC)
rows, transparent = [], []
for y in range(H):
    row = b""
    for x in range(W):
        on = (x + y) % 4 == 0
        c = key if on else (((x * 7 + y * 3) % 256) << 8 | x * 13 % 256, (((x * x + y * 11) % 256) | 1) << 8 | y,
                            ((y * 15 + x) % 256) << 8 | 0x55)
        row += struct.pack(">HHH", *c)
        transparent.append(on)
    rows.append(row)
write_png("rgb16key", 16, 2, rows, chunk(b"tRNS", struct.pack(">HHH", *key)))
expect_keyed("rgb16key", transparent)
# Grey 16 with the key 0x0A37; other samples have high bytes of 20 to 219.
rows, transparent = [], []
for y in range(H):
    row = b""
    for x in range(W):
        on = (x + y) % 5 == 0
        row += struct.pack(">H", 0x0A37 if on else ((x * 7 + y * 3) % 200 + 20) << 8 | x * y % 256)
        transparent.append(on)
    rows.append(row)
write_png("l16key", 16, 0, rows, chunk(b"tRNS", struct.pack(">H", 0x0A37)))
expect_keyed("l16key", transparent)
# Grey at 1, 2 and 4 bits with a key.
for depth, k in ((1, 0), (2, 1), (4, 5)):
    levels = 1 << depth
    rows, transparent = [], []
    for y in range(H):
        values = [(x * 3 + y) % levels for x in range(W)]
        row = bytearray((W * depth + 7) // 8)
        for x, v in enumerate(values):
            row[x * depth // 8] |= v << (8 - depth - x * depth % 8)
            transparent.append(v == k)
        rows.append(row)
    write_png("l%dkey" % depth, depth, 0, rows, chunk(b"tRNS", struct.pack(">H", k)))
    expect_keyed("l%dkey" % depth, transparent)
# CgBI: blue, green, red, alpha with premultiplied colours, raw deflate; the expected
# image holds the straight colours back (rounded), black where alpha is 0.
rows, straight = [], bytearray()
for y in range(H):
    row = bytearray()
    for x in range(W):
        r, g, b, a = px[x, y]
        pre = [c * a // 255 for c in (r, g, b)]
        row += bytes((pre[2], pre[1], pre[0], a))
        back = [0 if a == 0 else min(255, (c * 255 + a // 2) // a) for c in pre]
        straight += bytes(back + [a])
    rows.append(row)
write_png("cgbi", 8, 6, rows, cgbi=True)
open(os.path.join(out, "cgbi.png.rgba"), "wb").write(straight)
for name in sorted(os.listdir(out)):
    if not name.endswith(".png") or os.path.exists(os.path.join(out, name + ".rgba")):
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

// The script leaves two files per picture in the folder: name.png and name.png.rgba, the expected
// image as plain RGBA bytes. The loop picks up whatever PNG files it finds, so a picture added to
// the script is tested without a change here.
TEST(PNGReader, DecodesWhatIndependentEncodersWriteAsPillowDoes) {
  OD_REQUIRE_INSTALLED(test::havePillow() && std::filesystem::exists("/usr/bin/convert"),
                       "Debian's python3-pil and imagemagick");
  test::TestFolder folder;
  ASSERT_TRUE(test::runPython(folder.path, kMatrixScript, folder.path)) << folder.read("python.log");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path)) {
    if (entry.path().extension() != ".png") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    const Bytes file = test::readFileBytes(entry.path().string());
    const Bytes expected = test::readFileBytes(entry.path().string() + ".rgba");
    PNGTestReader r;
    ASSERT_TRUE(r.read(file));
    const Bytes got = test::documentRGBA(r.document.get());
    ASSERT_EQ(got.size(), expected.size());
    // The record can hold transparency in two ways, and the comparison depends on which one the
    // reader chose: an alpha context is compared value by value, while a transparent colour only
    // says which pixels are see-through.
    const bool ownAlpha = getCurrentAlphaContext(r.document.get()) != nullptr;
    int mismatches = 0;
    for (std::size_t i = 0; i < got.size(); i += 4) {
      // Colour is compared even where the expected alpha is 0, so the reader must keep the colours
      // of transparent pixels too.
      const bool colour = std::memcmp(&got[i], &expected[i], 3) == 0;
      bool alpha = true;
      if (ownAlpha) {
        alpha = got[i + 3] == expected[i + 3];
      } else {
        // Colour-key transparency stays a transparent colour of the record, which no
        // opaque pixel has.
        const RGBColor& t = r.rec()->TransparentRGB;
        // The record's colour components have 16 bits and the expected ones 8, so only the high
        // bytes are compared.
        const bool key = r.rec()->TransparentAktiv && (t.red >> 8) == expected[i] &&
                         (t.green >> 8) == expected[i + 1] && (t.blue >> 8) == expected[i + 2];
        // This must hold both ways: each pixel with the transparent colour is expected to be
        // non-opaque, and each other pixel opaque. An opaque pixel that happened to share the
        // key's colour would count as a mismatch. Without any transparency key is false, and the
        // expected alpha has to be 255.
        alpha = key == (expected[i + 3] != 255);
      }
      if (!colour || !alpha) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
  }
  // The loop above would pass on an empty folder, so a lower bound on the count makes sure that
  // the script's pictures were really there.
  EXPECT_GE(files, 31);
}

// ---- Chunks -----------------------------------------------------------------------------

TEST(PNGReader, ChunksFillTheRecord) {
  {
    // Two ancillary chunks that the image does not need are carried through the document
    // unchanged. Their bytes here are arbitrary, since only exact keeping and order are checked.
    PNGTestReader r;
    Bytes time = {0x07, 0xE8, 1, 2, 'A', 0x0A, 0xFF};
    Bytes chroma(32, 7);
    ASSERT_TRUE(r.read(greyImage(7, 5, {pngChunk("tIME", time), pngChunk("cHRM", chroma)})));
    EXPECT_EQ(r.comment(), "") << "a kept chunk makes no comment (it would be saved as the user's)";
    // Both are kept for the next save, in the file's order.
    ASSERT_TRUE(r.document->keptFileChunks());
    const auto& kept = r.document->keptFileChunks()->chunks;
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(std::string(kept[0].type.data(), 4), "tIME");
    EXPECT_EQ(kept[0].data, time);
    EXPECT_EQ(std::string(kept[1].type.data(), 4), "cHRM");
    EXPECT_EQ(kept[1].data, chroma);
  }
  {
    // tEXt is Latin-1 ("Größe" as its bytes); an iTXt comment is UTF-8; lines end in CR.
    PNGTestReader r;
    // The bytes 0xF6 and 0xDF have to become the UTF-8 pairs C3 B6 and C3 9F, and the CR LF pair
    // has to become one CR, not two.
    const Bytes latin1 = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'G', 'r', 0xF6, 0xDF, 'e', '\r', '\n', 'x'};
    // The five zeros after the keyword are the iTXt header: the keyword's end, compression flag 0
    // (plain text), compression method 0, an empty language tag and an empty translated keyword.
    // The text starts right after them.
    Bytes international = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0, 0, 0, 0};
    for (const char c : std::string("\xE2\x82\xAC 5\nok")) international.push_back(UInt8(c));
    ASSERT_TRUE(r.read(greyImage(7, 5, {pngChunk("tEXt", latin1), pngChunk("iTXt", international)})));
    // Both comments are joined in file order with one CR between them. The expected literal is
    // split before the "e" because a hex escape takes in all hex digits that follow: "\x9Fe" would
    // be read as a single escape.
    EXPECT_EQ(r.comment(), "Gr\xC3\xB6\xC3\x9F" "e\rx\r\xE2\x82\xAC 5\rok");
  }
  {
    PNGTestReader r;
    auto text = [](const std::string& k, const std::string& v) {
      Bytes d(k.begin(), k.end());
      d.push_back(0);
      d.insert(d.end(), v.begin(), v.end());
      return pngChunk("tEXt", d);
    };
    // The zTXt data is keyword "T", its closing zero, method 0 and the byte "z", which is no valid
    // compressed text. It can come back unchanged only if the reader keeps the chunk without
    // unpacking it.
    ASSERT_TRUE(r.read(greyImage(7, 5, {text("Software", "x"), text("Comment", "Hello"), text("date:create", "2026"),
                                        pngChunk("zTXt", {'T', 0, 0, 'z'})})));
    // Only the comment is the comment: every other key stays its own, kept as it was.
    EXPECT_EQ(r.comment(), "Hello");
    ASSERT_TRUE(r.document->keptFileChunks());
    std::vector<std::string> kept;
    for (const auto& c : r.document->keptFileChunks()->chunks)
      kept.push_back(std::string(c.type.data(), 4) + ":" + std::string(c.data.begin(), c.data.end()));
    // The zeros inside the chunk data are added as counted strings, since a plain literal would
    // end at the first zero. The comment chunk itself is absent from the kept list, so a later
    // save has just one source for it.
    EXPECT_EQ(kept, (std::vector<std::string>{"tEXt:Software" + std::string(1, '\0') + "x",
                                              "tEXt:date:create" + std::string(1, '\0') + "2026",
                                              "zTXt:T" + std::string(2, '\0') + "z"}));
  }
  {
    PNGTestReader r;
    Bytes phys;
    // 2,835 pixels per metre, with unit byte 1 for metres, gives 2835 × 0.0254 = 72.009 dpi. The
    // expected value is not rounded to 72.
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
    PNGTestReader r;
    // A value is set beforehand so that an untouched field can be told from one the reader wrote.
    // The chunk has 100 in its first field but unit byte 0, which gives only a pixel aspect ratio
    // and no resolution.
    r.rec()->Xdpi = 123;
    Bytes phys(9, 0);
    phys[3] = 100;
    ASSERT_TRUE(r.read(greyImage(7, 5, {pngChunk("pHYs", phys)})));
    EXPECT_EQ(r.rec()->Xdpi, 123) << "unit 0 changes nothing";
  }
  {
    PNGTestReader r;
    const std::string packet = "<x:xmpmeta/>";
    Bytes d;
    for (char c : std::string("XML:com.adobe.xmp")) d.push_back(UInt8(c));
    // The same five header zeros as in an iTXt comment: the keyword's end, two compression bytes
    // and two empty strings. The handle has to hold the packet alone, without keyword or header.
    d.insert(d.end(), {0, 0, 0, 0, 0});
    d.insert(d.end(), packet.begin(), packet.end());
    ASSERT_TRUE(r.read(greyImage(7, 5, {pngChunk("iTXt", d)})));
    ASSERT_NE(r.rec()->XMPHdl, nullptr);
    EXPECT_EQ(std::string(*r.rec()->XMPHdl, std::size_t(GetHandleSize(r.rec()->XMPHdl))), packet);
  }
}

// A bKGD chunk is read in the form its header gives (grey level, RGB, palette index)
// into 16-bit components; one that does not fit the header is left out.
TEST(PNGReader, BackgroundColourInTheHeadersForm) {
  // Two palette entries, so index 1 is the last valid one and index 2 the first beyond the table.
  Bytes plte = {10, 20, 30, 200, 100, 50};
  // Each level is scaled so that the deepest sample becomes 65535. An 8-bit value is multiplied by
  // 257 (0x40 becomes 0x4040, 255 becomes 65535), a 2-bit level 2 of 3 becomes 2 × 65535 / 3 =
  // 43690, and 16-bit values stay as they are. The last case has the six bytes of an RGB
  // background under a grey header, so its length does not match.
  const struct Case {
    const char* what;
    int depth, colourType;
    Bytes bkgd;
    bool kept;
    RGBColor colour;
  } cases[] = {
      {"grey 8", 8, 0, {0, 0x40}, true, {0x4040, 0x4040, 0x4040}},
      {"grey 2", 2, 0, {0, 2}, true, {43690, 43690, 43690}},
      {"grey 16", 16, 0, {0x12, 0x34}, true, {0x1234, 0x1234, 0x1234}},
      {"RGB 8", 8, 2, {0, 1, 0, 2, 0, 255}, true, {257, 514, 65535}},
      {"RGB 16", 16, 2, {1, 2, 3, 4, 5, 6}, true, {0x0102, 0x0304, 0x0506}},
      {"palette entry 1", 8, 3, {1}, true, {200 * 257, 100 * 257, 50 * 257}},
      {"index beyond the palette", 8, 3, {2}, false, {}},
      {"grey of RGB length", 8, 0, {0, 1, 0, 2, 0, 3}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int samples = c.colourType == 2 ? 3 : 1;
    const std::uint32_t w = 8, h = 2;
    // Rows are rounded up to whole bytes: 8 pixels of 2-bit grey take 2 bytes, 8 pixels of 16-bit
    // RGB take 48. Each row then gets a filter byte of 0 in front. The pixels stay zero because
    // only the background is checked.
    const std::size_t rowBytes = (w * std::uint32_t(c.depth) * std::uint32_t(samples) + 7) / 8;
    Bytes raw;
    for (std::uint32_t y = 0; y < h; ++y) {
      raw.push_back(0);
      raw.insert(raw.end(), rowBytes, 0);
    }
    std::vector<Bytes> chunks = {pngChunk("IHDR", ihdrData(w, h, c.depth, c.colourType))};
    // The palette has to come before bKGD, because an indexed background is just a palette index
    // and gets its colour from that table.
    if (c.colourType == 3) chunks.push_back(pngChunk("PLTE", plte));
    chunks.push_back(pngChunk("bKGD", c.bkgd));
    chunks.push_back(pngChunk("IDAT", zlibCompress(raw)));
    PNGTestReader r;
    ASSERT_TRUE(r.read(pngFile(chunks)));
    const auto& kept = r.document->keptFileChunks();
    // The kept-chunk record may be null when nothing was kept, so the pointer is tested before the
    // flag. Both a null record and a cleared flag count as "left out".
    ASSERT_EQ(kept && kept->hasBackground, c.kept);
    if (!c.kept) continue;
    EXPECT_EQ(kept->background.red, c.colour.red);
    EXPECT_EQ(kept->background.green, c.colour.green);
    EXPECT_EQ(kept->background.blue, c.colour.blue);
  }
}

// The same three-colour image is read with different tRNS tables. Depending on the table and on
// whether the file is an animation, the transparency ends up as a transparent palette index or as
// an alpha channel.
TEST(PNGReader, IndexedTransparency) {
  {  // one entry of 0: entry 0 becomes the transparent colour
    PNGTestReader r;
    ASSERT_TRUE(r.read(indexedImage({pngChunk("tRNS", {0})})));
    EXPECT_TRUE(r.rec()->TransparentAktiv);
    // The index and its colour are both set: entry 0 is red, 255 in the palette and 0xFFFF in the
    // record's 16-bit components.
    EXPECT_EQ(r.rec()->TransparentIndex, 0);
    EXPECT_EQ(r.rec()->TransparentRGB.red, 0xFFFF);
  }
  {  // one entry of partial alpha is that alpha on entry 0's pixels, the others opaque
    PNGTestReader r;
    ASSERT_TRUE(r.read(indexedImage({pngChunk("tRNS", {128})})));
    EXPECT_FALSE(r.rec()->TransparentAktiv);
    // The first two pixels are entries 0 and 1. Entry 0 takes the alpha 128 and entry 1, which the
    // one-byte table does not reach, stays at 255.
    const Bytes px = test::documentRGBA(r.document.get());
    ASSERT_GE(px.size(), 8u);
    EXPECT_EQ(Bytes(px.begin(), px.begin() + 8), (Bytes{255, 0, 0, 128, 0, 255, 0, 255}));
  }
  {  // a single fully transparent entry: transparent index, still indexed
    PNGTestReader r;
    ASSERT_TRUE(r.read(indexedImage({pngChunk("tRNS", {255, 0, 255})})));
    EXPECT_EQ(r.rec()->TransparentIndex, 1);
    EXPECT_EQ(r.rec()->BitsProPixel, 8);
    EXPECT_EQ(getCurrentAlphaContext(r.document.get()), nullptr);
  }
  {  // the same with an acTL chunk becomes 32-bit with alpha
    PNGTestReader r;
    // The acTL chunk announces one frame and a play count of 0. Its presence alone, with no fcTL,
    // is enough for the format name APNG and the 32-bit image.
    Bytes actl = {0, 0, 0, 1, 0, 0, 0, 0};
    ASSERT_TRUE(r.read(indexedImage({pngChunk("acTL", actl), pngChunk("tRNS", {255, 0, 255})})));
    EXPECT_EQ(r.rec()->BitsProPixel, 32);
    EXPECT_NE(getCurrentAlphaContext(r.document.get()), nullptr);
    EXPECT_EQ(r.verfahren(), "APNG");
  }
  {  // a tRNS longer than the 256-entry table counts its first 256 bytes only
    PNGTestReader r;
    // 300 entries of 7 for a table that can hold 256: pixel 0 must still get alpha 7, so the
    // excess is ignored and does not void the chunk.
    Bytes trns(300, 7);
    ASSERT_TRUE(r.read(indexedImage({pngChunk("tRNS", trns)})));
    const Bytes px = test::documentRGBA(r.document.get());
    EXPECT_EQ(px[3], 7);
  }
}

// An sTER chunk marks a picture made of two halves side by side, with padding columns between
// them. The reader takes these out and marks the record as 3D.
TEST(PNGReader, StereoPaddingBetweenHalvesIsRemoved) {
  struct Case {
    std::uint32_t width;
    SInt64 expected;
  };
  // Widths that leave 15 when divided by 16 stay whole: 1007 = 62 × 16 + 15, and 31 = 16 + 15.
  // Widths that leave 8 lose eight columns: 1000 becomes 992 and 24 becomes 16.
  for (const Case& c : {Case{1000, 992}, Case{1007, 1007}, Case{24, 16}, Case{31, 31}}) {
    PNGTestReader r;
    ASSERT_TRUE(r.read(greyImage(c.width, 2, {pngChunk("sTER", {0})})));
    EXPECT_EQ(r.rec()->_is3D, 1);
    EXPECT_EQ(r.rec()->Breite, c.expected) << c.width;
  }
  // With alpha, the alpha context is cut like the image.
  Bytes rows;
  // Each pixel's colour is its column number and only the first eight columns are opaque, so the
  // result shows which source columns survived. Columns 0 to 7 form the left half, and output
  // column 8 has to be source column 15, so columns 8 to 14 were dropped. Its alpha of 0 shows
  // that alpha moved along with colour.
  for (int i = 0; i < 24; ++i) rows.insert(rows.end(), {UInt8(i), UInt8(i), UInt8(i), UInt8(i < 8 ? 255 : 0)});
  PNGTestReader r;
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
  // CgBI stands before IHDR, the one place where a chunk ahead of the header is accepted in these
  // tests; a text chunk there is refused as damage. It also changes how the image data is read:
  // raw deflate without zlib's header and checksum, and blue, green, red, alpha order.
  Bytes file = pngFile({pngChunk("CgBI", {0x50, 0, 0x20, 6}), pngChunk("IHDR", ihdrData(2, 1, 8, 6)),
                        pngChunk("IDAT", test::rawDeflate(raw))});
  PNGTestReader r;
  ASSERT_TRUE(r.read(file));
  const Bytes px = test::documentRGBA(r.document.get());
  EXPECT_EQ(Bytes(px.begin(), px.begin() + 4), (Bytes{255, 0, 0, 255}));
  // The stored blue of 128 was already multiplied by the alpha 128, so the straight value is 128 ×
  // 255 / 128 = 255.
  EXPECT_EQ(Bytes(px.begin() + 4, px.end()), (Bytes{0, 0, 255, 128}));
}

// Image data of Apple-optimised files comes in two layouts: one deflate stream cut over several
// IDAT chunks, or a new stream in each chunk. Raw deflate has no header to tell a fresh stream
// from a continued one, so both layouts are tested against the same pixels.
TEST(PNGReader, AppleOptimisedImageDataSplitOverChunks) {
  // 9 × 6 opaque BGRA rows, each with its filter byte.
  constexpr std::uint32_t kW = 9, kH = 6;
  // `raw` holds blue, green, red, alpha and `expected` the same pixels with red and blue swapped.
  // With alpha 255 throughout, undoing the premultiplication changes nothing, so a difference
  // points to the joining of chunks.
  Bytes raw, expected;
  for (std::uint32_t y = 0; y < kH; ++y) {
    raw.push_back(0);
    for (std::uint32_t x = 0; x < kW; ++x) {
      raw.insert(raw.end(), {UInt8(x * 9), UInt8(y * 40), UInt8(x + y), 255});
      expected.insert(expected.end(), {UInt8(x + y), UInt8(y * 40), UInt8(x * 9), 255});
    }
  }
  auto cgbiFile = [&](const std::vector<Bytes>& pieces) {
    std::vector<Bytes> chunks = {pngChunk("CgBI", {0x50, 0, 0x20, 6}), pngChunk("IHDR", ihdrData(kW, kH, 8, 6))};
    for (const Bytes& p : pieces) chunks.push_back(pngChunk("IDAT", p));
    return pngFile(chunks);
  };
  const Bytes stream = test::rawDeflate(raw);
  struct Case {
    const char* what;
    std::vector<Bytes> pieces;
  };
  std::vector<Case> cases;
  // Cuts of one byte are the hardest case: no chunk by itself holds enough to decode anything, so
  // the decoder's state has to carry over from chunk to chunk.
  for (std::size_t cut : {std::size_t(1), std::size_t(2), std::size_t(7)}) {
    // One stream cut every `cut` bytes.
    Case c{"one stream cut into pieces", {}};
    for (std::size_t at = 0; at < stream.size(); at += cut)
      c.pieces.emplace_back(stream.begin() + std::ptrdiff_t(at),
                            stream.begin() + std::ptrdiff_t(std::min(stream.size(), at + cut)));
    cases.push_back(c);
  }
  {
    // Each chunk its own stream: rows 0-1, 2 and 3-5, the middle stream cut off mid-row.
    const std::size_t row = kW * 4 + 1;
    Case c{"one stream per chunk", {}};
    for (auto [from, to] : {std::pair{0u, 2u}, std::pair{2u, 3u}, std::pair{3u, 6u}})
      c.pieces.push_back(test::rawDeflate(Bytes(raw.begin() + std::ptrdiff_t(from * row),
                                                raw.begin() + std::ptrdiff_t(to * row))));
    cases.push_back(c);
    // Rows are 37 bytes, so byte 50 lies inside row 1. The first stream ends 13 bytes into that
    // row, the second delivers a single byte and the third the rest. Row assembly must therefore
    // not start again when a new stream does.
    Case odd{"one stream per chunk, streams ending inside rows", {}};
    for (auto [from, to] : {std::pair{0u, 50u}, std::pair{50u, 51u}, std::pair{51u, unsigned(raw.size())}})
      odd.pieces.push_back(test::rawDeflate(Bytes(raw.begin() + from, raw.begin() + to)));
    cases.push_back(odd);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << " (" << c.pieces.size() << " chunks)");
    PNGTestReader r;
    ASSERT_TRUE(r.read(cgbiFile(c.pieces)));
    // Right pixels are not enough: the end of one stream before the last row must not be reported
    // as damage when the next chunk goes on.
    EXPECT_FALSE(r.reportedDamage());
    EXPECT_EQ(test::documentRGBA(r.document.get()), expected);
  }
}

TEST(PNGReader, ImageDataGivesTheSameImageHoweverItIsPacked) {
  // Rows with every filter type, packed as one chunk, as many small chunks, as a zlib
  // stream with a small window and as a stream with data after its end: one image.
  struct Kind {
    const char* what;
    std::uint32_t width;
    int depth, colourType;
  };
  const Kind kinds[] = {{"grey 8, padded rows", 33, 8, 0}, {"grey 2", 35, 2, 0}, {"RGB 8", 17, 8, 2},
                        {"RGBA 8", 17, 8, 6},           {"grey + alpha 16", 9, 16, 4}, {"RGB 16", 9, 16, 2}};
  constexpr std::uint32_t kH = 21;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.what);
    // Rows are packed to whole bytes: 35 pixels of 2-bit grey are 70 bits, so 9 bytes with two
    // bits unused. Odd widths are used so that the ends of rows are tested too.
    const std::size_t rowLength = std::size_t(pngPackedRowBytes(k.width, k.depth, k.colourType));
    const int bpp = pngFilterBytesPerPixel(k.depth, k.colourType);
    Bytes raw, plain, previous(rowLength, 0), row(rowLength), filtered(rowLength);
    // A small generator with a fixed start value, so every run builds the same bytes. Its top
    // three bits add 0 to 7 to a regular ramp, which keeps neighbouring bytes similar but not
    // equal.
    std::uint32_t noise = 5;
    for (std::uint32_t y = 0; y < kH; ++y) {
      for (std::size_t i = 0; i < rowLength; ++i) row[i] = UInt8(i * 3 + y * 7 + ((noise = noise * 69069u + 1) >> 29));
      // With 21 rows each of the five filter types is used at least four times, and each type
      // follows another one.
      const int filter = int(y % 5);
      // Filters work on the original bytes of the row above, not on its filtered form, and the
      // first row uses zeros. That is why `previous` takes over `row` below and not `filtered`.
      applyPNGFilter(filter, row.data(), previous.data(), filtered.data(), rowLength, bpp);
      raw.push_back(UInt8(filter));
      raw.insert(raw.end(), filtered.begin(), filtered.end());
      plain.insert(plain.end(), row.begin(), row.end());
      previous = row;
    }
    const Bytes whole = zlibCompress(raw);
    auto file = [&](const std::vector<Bytes>& idats) {
      std::vector<Bytes> chunks = {pngChunk("IHDR", ihdrData(k.width, kH, k.depth, k.colourType))};
      for (const Bytes& d : idats) chunks.push_back(pngChunk("IDAT", d));
      return pngFile(chunks);
    };
    std::vector<Bytes> pieces;
    // Five-byte chunks split the two-byte zlib header, the compressed codes and the checksum from
    // one another at arbitrary points.
    for (std::size_t at = 0; at < whole.size(); at += 5)
      pieces.emplace_back(whole.begin() + std::ptrdiff_t(at), whole.begin() + std::ptrdiff_t(std::min(whole.size(), at + 5)));
    Bytes smallWindow(compressBound(uLong(raw.size())));
    {
      z_stream z{};
      // Window size 9 means 512 bytes, against the usual 32 KB. The stream's header carries this
      // size, so the inflating side must accept a stream with a window smaller than the default.
      deflateInit2(&z, 9, Z_DEFLATED, 9, 8, Z_DEFAULT_STRATEGY);
      z.next_in = raw.data();
      z.avail_in = uInt(raw.size());
      z.next_out = smallWindow.data();
      z.avail_out = uInt(smallWindow.size());
      deflate(&z, Z_FINISH);
      smallWindow.resize(z.total_out);
      deflateEnd(&z);
    }
    // 100 bytes follow the last row inside the compressed data. The reader has to stop after 21
    // rows without writing them anywhere and without calling the file damaged.
    Bytes longer = raw;
    longer.insert(longer.end(), 100, 9);
    PNGTestReader first;
    ASSERT_TRUE(first.read(file({whole})));
    EXPECT_FALSE(first.reportedDamage());
    const Bytes expected = test::documentRGBA(first.document.get());
    for (const Bytes& f : {file(pieces), file({smallWindow}), file({zlibCompress(longer)})}) {
      PNGTestReader r;
      ASSERT_TRUE(r.read(f));
      EXPECT_FALSE(r.reportedDamage());
      EXPECT_EQ(test::documentRGBA(r.document.get()), expected);
    }
    // And the pixels are those of the rows before filtering.
    PNGTestReader unfiltered;
    // The packings above could all agree on the same wrong image. Reading the original rows with
    // filter 0 gives a result that uses no filter arithmetic, so a mistake in undoing a filter
    // shows up here.
    ASSERT_TRUE(unfiltered.read(file({zlibCompress(test::unfilteredRows(plain, rowLength))})));
    EXPECT_EQ(test::documentRGBA(unfiltered.document.get()), expected);
  }
}

TEST(PNGReader, ImageDataAfterIENDIsNotRead) {
  Bytes pixels(7 * 4, 200);
  Bytes raw = test::unfilteredRows(pixels, 7);
  Bytes z = zlibCompress(raw);
  const std::size_t half = z.size() / 2;
  // The compressed data is cut in half, with an IEND between the halves. Joining both IDAT chunks
  // would give the full image, so the last pixel tells whether reading stopped at IEND.
  Bytes file = pngFile({pngChunk("IHDR", ihdrData(7, 4, 8, 0)), pngChunk("IDAT", Bytes(z.begin(), z.begin() + half)),
                        pngChunk("IEND", {}), pngChunk("IDAT", Bytes(z.begin() + half, z.end()))},
                       false);
  PNGTestReader r;
  ASSERT_TRUE(r.read(file)) << "a damaged stream still gives an image";
  const Bytes px = test::documentRGBA(r.document.get());
  // The index is that of the last pixel, column 6 of row 3. It would be 200 had the second half
  // been used.
  EXPECT_EQ(px[(3 * 7 + 6) * 4], 0) << "rows the stream did not reach stay zero";
}

// ---- Hostile and invalid files ------------------------------------------------------------

TEST(PNGReader, ImageDataThatEndsEarlyGivesAPartialImageAndMessage122) {
  // 7 × 5 grey, rows of 8 bytes with their filter byte; a stream ending after `bytes`
  // of them delivers those pixels, and the rest of the image stays blank.
  Bytes pixels(35);
  // The added 1 keeps all values between 1 and 101, never 0, so a delivered pixel cannot be
  // mistaken for a blank one.
  for (std::size_t i = 0; i < 35; ++i) pixels[i] = UInt8(i % 7 * 16 + i / 7 + 1);
  const Bytes raw = test::unfilteredRows(pixels, 7);
  struct Case {
    const char* what;
    std::size_t bytes;
  };
  // The full data is 5 × 8 = 40 bytes. 16 bytes are two whole rows; 27 bytes are three rows, the
  // filter byte of row 3 and two of its pixels; 40 is the complete image and the one case without
  // a message.
  for (const Case& c : {Case{"after two rows", 16}, Case{"inside row 3", 27}, Case{"at once", 0},
                        Case{"after the last row", 40}}) {
    SCOPED_TRACE(c.what);
    PNGTestReader r;
    // The shortened rows are compressed as a complete stream with a valid checksum. What is wrong
    // is only the amount of data, so the reader has to compare it with the header instead of
    // relying on an inflate error.
    const Bytes idat = zlibCompress(Bytes(raw.begin(), raw.begin() + std::ptrdiff_t(c.bytes)));
    ASSERT_TRUE(r.read(pngFile({pngChunk("IHDR", ihdrData(7, 5, 8, 0)), pngChunk("IDAT", idat)})));
    EXPECT_EQ(r.reportedDamage(), c.bytes < raw.size());
    EXPECT_EQ(r.rec()->Hoehe, 5) << "a file that could hold the image keeps its size";
    const Bytes px = test::documentRGBA(r.document.get());
    for (std::size_t i = 0; i < 35; ++i) {
      // Pixel i sits at byte row × 8 + 1 + column. In the 27-byte case pixel 22 (row 3, column 1)
      // is at byte 26 and arrives, while pixel 23 is at byte 27 and stays 0.
      const bool delivered = i / 7 * 8 + 1 + i % 7 < c.bytes;
      EXPECT_EQ(px[i * 4], delivered ? pixels[i] : 0) << "pixel " << i;
    }
  }
}

TEST(PNGReader, HeadersClaimingMoreThanTheDataHoldsBuyNoMemory) {
  // 16,384 × 16,384 headers with a few bytes of data: an image of the rows that arrived
  // when the data can fill a row, else no image; message 122 either way, and never
  // memory for the claimed size.
  struct Case {
    const char* what;
    int depth, colourType, interlace;
    Bytes idat;
    SInt64 height;  // 0: refused
  };
  // 16,384 × 16,384 is exactly 2^28, the largest accepted pixel count, so the refusals come from
  // the data and not from the size limit. A 1-bit row needs 2,049 bytes with its filter byte, an
  // RGBA 16 row 131,073. Deflate expands at most about 1,032 to 1, so three bytes could hold the
  // first but never the second. The interlaced case delivers 3,000 bytes where the first pass
  // needs 6,145 for one row.
  const Case cases[] = {
      {"1-bit grey, one complete row", 1, 0, 0, zlibCompress(Bytes(2049, 0)), 1},
      {"1-bit grey, a cut stream", 1, 0, 0, Bytes{0x78, 0x9C, 0x63}, 1},
      {"8-bit grey, an empty stream", 8, 0, 0, zlibCompress({}), 0},
      {"RGBA 16, a cut stream", 16, 6, 0, Bytes{0x78, 0x9C, 0x63}, 0},
      {"RGB interlaced", 8, 2, 1, zlibCompress(Bytes(3000, 0)), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PNGTestReader r;
    const Bytes file = pngFile({pngChunk("IHDR", ihdrData(16384, 16384, c.depth, c.colourType, c.interlace)),
                                pngChunk("tEXt", {'A', 0, 'b'}), pngChunk("IDAT", c.idat)});
    // Checks the premise of the test: the whole file, text chunk included, is under 100 bytes
    // while its header claims up to 2 GB of pixels.
    EXPECT_LT(file.size(), 100u);
    EXPECT_EQ(r.read(file), c.height > 0);
    EXPECT_TRUE(r.reportedDamage());
    if (c.height == 0) {
      EXPECT_EQ(getCurrentImageContext(r.document.get()), nullptr);
      EXPECT_EQ(r.comment(), "") << "a refused file leaves the record as it was";
      continue;
    }
    EXPECT_EQ(r.rec()->Breite, 16384);
    EXPECT_EQ(r.rec()->Hoehe, c.height);
    ASSERT_NE(getCurrentImageContext(r.document.get()), nullptr);
    // The context's own height is checked besides the record's, since the memory taken depends on
    // the context.
    EXPECT_EQ(CGBitmapContextGetHeight(getCurrentImageContext(r.document.get())), std::size_t(c.height));
  }
}

// An image too large to read is refused with the memory message, which names the file.
TEST(PNGReader, ATooLargeImageIsReportedWithItsFileName) {
  PNGTestReader r;
  // 20,000 × 20,000 is 400,000,000 pixels, above the limit of 268,435,456, so the header alone
  // decides and the image data does not matter.
  const Bytes file = pngFile({pngChunk("IHDR", ihdrData(20000, 20000, 8, 0)), pngChunk("IDAT", zlibCompress(Bytes(40, 0)))});
  EXPECT_FALSE(r.read(file, "holiday.png"));
  EXPECT_EQ(r.context->messageStr, fileErrorMessage(memFullErr, "holiday.png"));
}

// A JNG wraps a plain JPEG stream in PNG-style chunks. The expected pixels come from giving that
// stream straight to readJPEGImage, so the test compares the unwrapping and not the quality of
// JPEG decoding.
TEST(PNGReader, JNGStreamsDecodeThroughTheJPEGReader) {
  test::ScratchFolder scratch;
  for (bool grey : {false, true}) {
    SCOPED_TRACE(grey ? "grey" : "colour");
    const Bytes jpeg = jpegtest::makeJPEG(scratch.path(), 21, 13, grey);
    ASSERT_FALSE(jpeg.empty());
    Bytes jhdr;
    test::appendBE32(jhdr, 21);
    test::appendBE32(jhdr, 13);
    // The JHDR data is 16 bytes: width, height, then colour type (8 for grey, 10 for colour),
    // sample depth and compression method, with all alpha fields 0 because these types have no
    // alpha.
    jhdr.insert(jhdr.end(), {UInt8(grey ? 8 : 10), 8, 8, 0, 0, 0, 0, 0});
    // The stream split over two JDAT chunks.
    const Bytes first(jpeg.begin(), jpeg.begin() + 100), second(jpeg.begin() + 100, jpeg.end());
    // JNG has its own signature, so the file is put together by hand instead of with pngFile.
    Bytes jng = {0x8B, 'J', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (const Bytes& c : {pngChunk("JHDR", jhdr), pngChunk("JDAT", first), pngChunk("JDAT", second), pngChunk("IEND", {})})
      jng.insert(jng.end(), c.begin(), c.end());
    PNGTestReader r;
    ASSERT_TRUE(r.read(jng, "test.jng"));
    // The format code stays that of the PNG family although the pixels were decoded as JPEG.
    EXPECT_EQ(r.rec()->Format, FOUR_CHAR_CODE("PNGf"));
    EXPECT_EQ(r.rec()->Breite, 21);
    EXPECT_EQ(r.rec()->BitsProPixel, grey ? 8 : 32);
    PNGTestReader direct;
    ASSERT_TRUE(readJPEGImage(direct.context.get(), direct.document.get(), jpeg.data(), SInt32(jpeg.size()), nullptr,
                              FOUR_CHAR_CODE("JPEG"), 0, true, 0, 1, 0, false, 0, 0));
    EXPECT_EQ(test::documentRGBA(r.document.get()), test::documentRGBA(direct.document.get()));
  }
}

// A JNG's alpha channel, PNG-coded in IDAT or JPEG-coded in JDAA, is read with its
// colours; alpha data that is cut or damaged, and a file cut before its end chunk, are
// said as in a PNG.
TEST(PNGReader, JNGAlphaChannelsAndDamage) {
  test::ScratchFolder scratch;
  const Bytes colour = jpegtest::makeJPEG(scratch.path(), 21, 13, false);
  const Bytes greyJPEG = jpegtest::makeJPEG(scratch.path(), 21, 13, true);
  ASSERT_FALSE(colour.empty());
  ASSERT_FALSE(greyJPEG.empty());
  // 273 pixels count up and wrap after 255, so pixel 256 is 0 again. Neighbouring alphas differ,
  // which makes a shift by one pixel or one row visible.
  Bytes ramp(21 * 13);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = UInt8(i);
  const Bytes alphaData = zlibCompress(test::unfilteredRows(ramp, 21));
  Bytes smashed = alphaData;  // its zlib check no longer holds
  // A zlib stream ends in a four-byte checksum, and this changes one of its bytes. All the alpha
  // values still inflate; only the final check fails, which sets it apart from the cut stream
  // below.
  smashed[smashed.size() - 2] ^= 0x5A;
  const Bytes cut(alphaData.begin(), alphaData.begin() + std::ptrdiff_t(alphaData.size() / 2));
  // The alpha the grey JPEG decodes to.
  PNGTestReader direct;
  ASSERT_TRUE(readJPEGImage(direct.context.get(), direct.document.get(), greyJPEG.data(), SInt32(greyJPEG.size()),
                            nullptr, FOUR_CHAR_CODE("JPEG"), 0, true, 0, 1, 0, false, 0, 0));
  const Bytes greyRGBA = test::documentRGBA(direct.document.get());
  Bytes jpegAlpha(21 * 13);
  // The grey JPEG decodes to equal red, green and blue, so the red byte of each pixel is the alpha
  // value the JNG should get.
  for (std::size_t i = 0; i < jpegAlpha.size(); ++i) jpegAlpha[i] = greyRGBA[4 * i];

  // Alpha chunks are placed between the header and the colour data. Colour types of 12 and more
  // have an alpha channel and get an alpha depth of 8; the others get 0.
  auto jng = [&](UInt8 type, UInt8 alphaCompression, UInt8 alphaFilter, const std::vector<Bytes>& alpha,
                 bool withEnd = true) {
    Bytes jhdr;
    test::appendBE32(jhdr, 21);
    test::appendBE32(jhdr, 13);
    jhdr.insert(jhdr.end(), {type, 8, 8, 0, UInt8(type >= 12 ? 8 : 0), alphaCompression, alphaFilter, 0});
    Bytes f = {0x8B, 'J', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<Bytes> chunks = {pngChunk("JHDR", jhdr)};
    chunks.insert(chunks.end(), alpha.begin(), alpha.end());
    chunks.push_back(pngChunk("JDAT", colour));
    if (withEnd) chunks.push_back(pngChunk("IEND", {}));
    for (const Bytes& c : chunks) f.insert(f.end(), c.begin(), c.end());
    return f;
  };
  Bytes colourCut = jng(10, 0, 0, {}, false);  // inside JDAT, before the JPEG frame header
  // Signature 8, JHDR chunk 28 (16 data bytes and 12 of framing), JDAT length and type 8, and 10
  // bytes of JPEG. The size of the picture is then unknown to the JPEG side, so nothing can be
  // read.
  colourCut.resize(8 + 28 + 8 + 10);
  const struct Case {
    const char* what;
    Bytes file;
    bool read;
    const Bytes* alpha;  // the alpha expected, or null for opaque
    bool incomplete, damaged;
  } cases[] = {
      {"PNG-coded alpha", jng(14, 0, 0, {pngChunk("IDAT", alphaData)}), true, &ramp, false, false},
      {"JPEG-coded alpha", jng(14, 8, 0, {pngChunk("JDAA", greyJPEG)}), true, &jpegAlpha, false, false},
      {"alpha data cut short", jng(14, 0, 0, {pngChunk("IDAT", cut)}), true, nullptr, true, false},
      {"alpha data that does not inflate", jng(14, 0, 0, {pngChunk("IDAT", smashed)}), true, nullptr, true, true},
      {"no alpha data", jng(14, 0, 0, {}), true, nullptr, true, false},
      {"no end chunk", jng(10, 0, 0, {}, false), true, nullptr, true, false},
      {"cut before the colour's frame header", colourCut, false, nullptr, true, false},
      {"an alpha filter method JNG does not have", jng(14, 0, 1, {pngChunk("IDAT", alphaData)}), false, nullptr,
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PNGTestReader r;
    // These marks are shared state outside the reader, and a new PNGTestReader does not reset
    // them. Without this call a case would see the marks of the one before it.
    clearIncompleteImageData();
    ASSERT_EQ(r.read(c.file, "test.jng"), c.read);
    // Incomplete and damaged are separate marks: data that merely ends early sets the first alone,
    // while a failed checksum or a filter method JNG does not have sets both. Losing the alpha
    // still gives an image.
    EXPECT_EQ(incompleteImageDataReported(), c.incomplete);
    EXPECT_EQ(damagedImageDataReported(), c.damaged);
    // Cleared again at once, so that the marks do not reach the next test even when the loop goes
    // on early.
    clearIncompleteImageData();
    if (!c.read) continue;
    const Bytes px = test::documentRGBA(r.document.get());
    ASSERT_EQ(px.size(), std::size_t(21 * 13 * 4));
    if (c.alpha) {
      std::size_t wrong = 0;
      for (std::size_t i = 0; i < c.alpha->size(); ++i) wrong += px[4 * i + 3] != (*c.alpha)[i];
      EXPECT_EQ(wrong, 0u) << "pixels whose alpha is not the file's";
    }
  }
}

TEST(PNGReader, InvalidFilesFailCleanly) {
  // Six zero bytes are enough for the single row of the 1 × 1 headers below, so these files fail
  // because of their header and not for lack of data.
  const Bytes goodIdat = zlibCompress(Bytes(6, 0));
  auto header = [&](std::uint32_t w, std::uint32_t h, int depth, int type) {
    return pngFile({pngChunk("IHDR", ihdrData(w, h, depth, type)), pngChunk("IDAT", goodIdat)});
  };
  Bytes jng = {0x8B, 'J', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes jhdr;
  test::appendBE32(jhdr, 2);
  test::appendBE32(jhdr, 2);
  jhdr.insert(jhdr.end(), {10, 8, 8, 0, 0, 0, 0, 0});
  // The JPEG stream has only its start and end markers, so no frame gives a size and there is
  // nothing to decode.
  for (const Bytes& c : {pngChunk("JHDR", jhdr), pngChunk("JDAT", {0xFF, 0xD8, 0xFF, 0xD9}), pngChunk("IEND", {})})
    jng.insert(jng.end(), c.begin(), c.end());
  struct Case {
    const char* what;
    Bytes file;
  };
  // A height of 0x80000000 is negative as a signed 32-bit value. 0x7FFFFFFF squared is close to
  // 2^62: it fits in 64 bits but overflows 32, so the limit has to be checked with a wide product.
  // Two cases carry text or transparency chunks ahead of the image data, which must leave no trace
  // in the record when the file is refused.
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
      {"JNG whose JPEG stream has no frame", jng},
      {"indexed without its palette", header(1, 1, 8, 3)},
      {"tRNS of a header of depth 0",
       pngFile({pngChunk("IHDR", ihdrData(1, 1, 0, 0)), pngChunk("tRNS", {0, 1}), pngChunk("IDAT", goodIdat)})},
  };
  for (const Case& c : cases) {
    PNGTestReader r;
    EXPECT_FALSE(r.read(c.file)) << c.what;
    EXPECT_EQ(getCurrentImageContext(r.document.get()), nullptr) << c.what;
    EXPECT_EQ(r.comment(), "") << c.what << ": a refused file leaves the record as it was";
  }
}

// A header naming a method PNG does not have, or out of its place, is damage that libpng
// refuses too: said, not read as the file's pixels.
TEST(PNGReader, AnInvalidHeaderIsRefusedAsDamage) {
  // Offsets are those of the IHDR data: width at 0, height at 4, depth at 8, colour type at 9,
  // compression at 10, filter at 11 and interlace at 12. One byte is changed, so each file has a
  // single reason for refusal.
  auto edited = [](std::size_t at, UInt8 value) {
    Bytes d = ihdrData(7, 5, 8, 0);
    d[at] = value;
    return d;
  };
  const Bytes pixels = zlibCompress(test::unfilteredRows(Bytes(35, 9), 7));
  // The image data is added last, after the given chunks. Cases that need something behind or
  // between the image data call pngFile themselves.
  auto file = [&](const std::vector<Bytes>& chunks) {
    std::vector<Bytes> all = chunks;
    all.push_back(pngChunk("IDAT", pixels));
    return pngFile(all);
  };
  Bytes longHeader = ihdrData(7, 5, 8, 0);
  longHeader.push_back(0);
  // 48 bytes are 16 palette entries, and the pixels all have index 9, so this palette covers them.
  // The neighbouring cases then differ from a readable file only in the palette's length, number
  // or place.
  const Bytes indexed = pngChunk("IHDR", ihdrData(7, 5, 8, 3)), palette = pngChunk("PLTE", Bytes(48, 1));
  // The case of a chunk type's first letter decides: a capital marks a critical chunk, which a
  // reader that does not know it must refuse, a small letter an ancillary one, which it may skip.
  // ABCD is therefore refused and abCd further down accepted.
  const Bytes abcd = pngChunk("ABCD", {'x', 'y', 'z'}), actl = pngChunk("acTL", {0, 0, 0, 1, 0, 0, 0, 0});
  // The fcTL data starts with a sequence number, followed by width, height, x and y as four-byte
  // big-endian numbers. Only their last bytes are set, at 7, 11, 15 and 19, which is enough for
  // values up to 255.
  auto frame = [](UInt8 w, UInt8 h, UInt8 x, UInt8 y) {
    Bytes f(26, 0);
    f[7] = w, f[11] = h, f[15] = x, f[19] = y;
    return f;
  };
  // `said` is a piece of the message that names the exact reason. Palette lengths follow from
  // three bytes per entry: 47 is not a multiple of 3, 771 is 257 entries and 51 is 17 entries, one
  // more than 4-bit indices can reach.
  const struct Case {
    const char* what;
    Bytes file;
    const char* said;
  } cases[] = {
      {"compression method 1", file({pngChunk("IHDR", edited(10, 1))}), "compression method 1"},
      {"filter method 64 outside MNG", file({pngChunk("IHDR", edited(11, 64))}), "filter method 64"},
      {"filter method 255", file({pngChunk("IHDR", edited(11, 255))}), "filter method 255"},
      {"interlace method 2", file({pngChunk("IHDR", edited(12, 2))}), "interlace method 2"},
      {"a text chunk before the header",
       file({pngChunk("tEXt", {'A', 0, 'b'}), pngChunk("IHDR", ihdrData(7, 5, 8, 0))}), "not its first chunk"},
      {"two headers", file({pngChunk("IHDR", ihdrData(7, 5, 8, 0)), pngChunk("IHDR", ihdrData(7, 5, 8, 0))}),
       "more than one header"},
      {"a header of 14 bytes", file({pngChunk("IHDR", longHeader)}), "14 bytes long, not 13"},
      {"a palette of 47 bytes", file({indexed, pngChunk("PLTE", Bytes(47, 1))}), "47 bytes long"},
      {"a palette of no entry", file({indexed, pngChunk("PLTE", {})}), "0 bytes long"},
      {"a palette of 257 entries", file({indexed, pngChunk("PLTE", Bytes(771, 1))}), "771 bytes long"},
      {"17 entries at 4 bits", file({pngChunk("IHDR", ihdrData(7, 5, 4, 3)), pngChunk("PLTE", Bytes(51, 1))}),
       "up to 16 entries"},
      {"two palettes", file({indexed, palette, palette}), "more than one palette"},
      {"the palette after the image data", pngFile({indexed, pngChunk("IDAT", pixels), palette}),
       "comes after its image data"},
      {"image data split by a text chunk",
       pngFile({pngChunk("IHDR", ihdrData(7, 5, 8, 0)), pngChunk("IDAT", Bytes(pixels.begin(), pixels.begin() + 9)),
                pngChunk("tEXt", {'a', 0, 'b'}), pngChunk("IDAT", Bytes(pixels.begin() + 9, pixels.end()))}),
       "not one run"},
      {"an unknown critical chunk after the header", file({pngChunk("IHDR", ihdrData(7, 5, 8, 0)), abcd}), "(ABCD)"},
      {"an unknown critical chunk before the end",
       pngFile({pngChunk("IHDR", ihdrData(7, 5, 8, 0)), pngChunk("IDAT", pixels), abcd}), "(ABCD)"},
      {"a chunk type with a digit", file({pngChunk("IHDR", ihdrData(7, 5, 8, 0)), pngChunk("a1cd", {1})}),
       "not four letters"},
      {"a first frame narrower than the picture",
       file({pngChunk("IHDR", ihdrData(7, 5, 8, 0)), actl, pngChunk("fcTL", frame(6, 5, 0, 0))}), "default image"},
      {"a first frame off the origin",
       file({pngChunk("IHDR", ihdrData(7, 5, 8, 0)), actl, pngChunk("fcTL", frame(7, 5, 0, 1))}), "default image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PNGTestReader r;
    EXPECT_FALSE(r.read(c.file));
    EXPECT_NE(r.context->messageStr.find("is damaged"), std::string::npos) << r.context->messageStr;
    // The general wording alone would also match a file refused for another reason, so the
    // specific part is required as well.
    EXPECT_NE(r.context->messageStr.find(c.said), std::string::npos) << r.context->messageStr;
  }
  // Their sound neighbours read: a palette of whole entries, an unknown ancillary chunk,
  // and an animation whose first frame is the picture.
  const Bytes sound[] = {
      file({pngChunk("IHDR", ihdrData(7, 5, 8, 0))}),
      file({indexed, palette}),
      file({pngChunk("IHDR", ihdrData(7, 5, 8, 0)), pngChunk("abCd", {1})}),
      file({pngChunk("IHDR", ihdrData(7, 5, 8, 0)), actl, pngChunk("fcTL", frame(7, 5, 0, 0))}),
  };
  // These show that the checks above are not too strict: each file has the feature of a refused
  // one in its valid form.
  for (const Bytes& f : sound) {
    PNGTestReader r;
    EXPECT_TRUE(r.read(f)) << r.context->messageStr;
  }
}

// The file has a chunk of each animation type besides the image, and one of its fdAT chunks has
// two bytes, fewer than the four of a sequence number. Cutting it at each length puts the end of
// the buffer inside every field once.
TEST(PNGReader, TruncatedAndDamagedFilesNeverReadOutside) {
  Bytes actl = {0, 0, 0, 2, 0, 0, 0, 0};
  Bytes fctl(26, 0);
  fctl[7] = 7;
  fctl[11] = 5;
  // The transparent grey of 9 matches no pixel: the values are x × 16 + y with y below 5, so their
  // low four bits never reach 9.
  Bytes file = greyImage(7, 5, {pngChunk("acTL", actl), pngChunk("tRNS", {0, 9})},
                         {pngChunk("fcTL", fctl), pngChunk("fdAT", {0, 0}), pngChunk("fdAT", {0, 0, 0, 3, 1})});
  PNGTestReader whole;
  ASSERT_TRUE(whole.read(file));
  const Bytes complete = test::documentRGBA(whole.document.get());
  // Where the image data chunk starts and where its data ends.
  const std::size_t idat = 8 + 25 + 20 + 14, idatDataEnd = idat + 8 + (std::size_t(file[idat + 2]) << 8 | file[idat + 3]);
  // Checks the offset worked out by hand: signature 8, IHDR 25, acTL 20 and tRNS 14 put the image
  // data chunk at byte 67. Adding or resizing a chunk before it means changing that sum. The end
  // offset leaves out the chunk's CRC.
  ASSERT_EQ(std::string(file.begin() + idat + 4, file.begin() + idat + 8), "IDAT");
  // Every prefix stays inside the buffer and gives what it holds: nothing before the
  // image data chunk, the whole image once its data is there, else the rows that
  // arrived, marked cut and said once: no zlib words for a file that only ends early
  // (the whole image when only the checksum is missing).
  for (std::size_t n = 0; n <= file.size(); ++n) {
    SCOPED_TRACE(n);
    PNGTestReader r;
    Bytes prefix(file.begin(), file.begin() + std::ptrdiff_t(n));
    // The buffer should be no larger than the prefix, so that a read past its end leaves the
    // allocation and a memory checker can notice it.
    prefix.shrink_to_fit();
    clearIncompleteImageData();
    const bool read = r.read(prefix);
    // The eight bytes are the chunk's length and type. Up to there the reader has not seen any
    // image data and has to refuse; from there on, even with no data byte at all, it gives an
    // image of full size.
    if (n < idat + 8) {
      EXPECT_FALSE(read);
      EXPECT_EQ(getCurrentImageContext(r.document.get()), nullptr);
      continue;
    }
    ASSERT_TRUE(read);
    EXPECT_EQ(r.rec()->Breite, 7);
    EXPECT_EQ(r.rec()->Hoehe, 5);
    const Bytes px = test::documentRGBA(r.document.get());
    EXPECT_FALSE(r.reportedDamage());
    // Either all the data is present, and only the CRC or later chunks are cut, or the pixels are
    // already complete without the stream's last bytes. Neither prefix has blank rows to look for.
    if (n >= idatDataEnd || px == complete) continue;
    EXPECT_TRUE(incompleteImageDataReported());
    // Complete rows, then blank ones.
    std::size_t y = 0;
    while (y < 5 && std::equal(&px[y * 28], &px[y * 28] + 28, &complete[y * 28])) ++y;
    // From the first row that differs, everything has to be blank. Each row is 7 × 4 = 28 bytes,
    // and only the red byte is tested because alpha is not zero in a blank grey image. No row may
    // be partly filled.
    for (; y < 5; ++y)
      for (std::size_t x = 0; x < 7; ++x) EXPECT_EQ(px[(y * 7 + x) * 4], 0) << x << "," << y;
  }
  Bytes negative = file;
  // Byte 33 follows the signature (8) and IHDR (25), so it is the top byte of the acTL length.
  // With 0xFF there the length is negative as a signed 32-bit number, and adding it to the
  // position would move backwards.
  negative[33] = 0xFF;  // the length of the chunk after IHDR
  PNGTestReader r;
  EXPECT_FALSE(r.read(negative)) << "the loop ends before any image data";
}

// The end chunk counts only whole: a file cut inside it (its CRC's last bytes gone) was
// cut, as one without it is, though its picture arrived.
TEST(PNGReader, AFileCutInsideItsEndChunkIsCut) {
  const Bytes file = greyImage(7, 5);
  // An end chunk is 12 bytes: length, type and CRC of four each. Its type is therefore found eight
  // bytes before the end of the file.
  ASSERT_EQ(std::string(file.end() - 8, file.end() - 4), "IEND");
  // 0 is the whole file for comparison, 1 cuts the CRC, 4 removes it completely and 12 removes the
  // entire chunk. The picture is read in each case and only the mark differs.
  for (std::size_t lost : {std::size_t(0), std::size_t(1), std::size_t(4), std::size_t(12)}) {
    SCOPED_TRACE(lost);
    PNGTestReader r;
    clearIncompleteImageData();
    ASSERT_TRUE(r.read(Bytes(file.begin(), file.end() - std::ptrdiff_t(lost))));
    EXPECT_EQ(incompleteImageDataReported(), lost > 0);
  }
}

TEST(PNGReader, SKPPreviewsAreFoundInTheFirst4096Bytes) {
  Bytes png = greyImage(7, 5);
  // The preview starts at byte 100, well within the window, so the reader has to search for the
  // signature instead of expecting it at the start.
  Bytes skp(100, 'x');
  skp.insert(skp.end(), png.begin(), png.end());
  PNGTestReader r;
  // The same bytes are refused under a .png name, which shows that the extension decides before
  // the search. The document is still unused afterwards and serves for the second call.
  EXPECT_FALSE(readSKPPreviewImage(r.context.get(), r.document.get(), skp.data(), SInt32(skp.size()), "a.png", 1,
                                   nullptr));
  ASSERT_TRUE(readSKPPreviewImage(r.context.get(), r.document.get(), skp.data(), SInt32(skp.size()), "a.skp", 1,
                                  nullptr));
  // The name must be SKP although the same code path for PNG data filled the record, so it has to
  // be set after the PNG was read.
  EXPECT_EQ(r.verfahren(), "SKP");
  EXPECT_EQ(r.rec()->Breite, 7);
}

TEST(PNGReader, JoinsTheProbeChain) {
  // Registration changes a list shared by the whole test program, which is why the test clears it
  // at the end. The later tests would otherwise depend on whether this one ran.
  registerPNGProbeReaders();
  const Bytes file = greyImage(7, 5);
  PNGTestReader r;
  // The data has to lie in a sized block rather than a vector, because the request carries no
  // ownership of its own and the block is released with freeSizedBlock below.
  auto* data = static_cast<UInt8*>(allocateSizedBlock(file.size()));
  std::memcpy(data, file.data(), file.size());
  SInt64 length = SInt64(file.size());
  DetectionRequest request;
  request.context = r.context.get();
  request.document = r.document.get();
  // The request holds the addresses of the pointer and of the length, not copies. Both variables
  // must outlive the call, and the block freed afterwards is whichever one `data` points to by
  // then.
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
