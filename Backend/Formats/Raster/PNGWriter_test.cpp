/*
 * Writes small synthetic images as PNG files in a test folder and checks the result from several
 * sides: the raw chunks, the pngcheck tool, Pillow or ExifTool, and the project's own
 * readPNGImage. Most tests go through PNGTestWriter, which fills a bitmap from a function of (x,
 * y, component). The same function later gives the expected pixels, so no reference images are
 * stored. Options and record fields must be set before write, because the writer takes them from
 * the context and the document during that call. Two tests bypass the fixture and call
 * PNGImageDataWriter and deflateBuffer directly.
 */
#include "Backend/Formats/Raster/PNGWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::Bytes;
std::vector<std::pair<std::string, Bytes>> chunksOf(const Bytes& f) { return test::pngChunksOf(f); }

/// The chunks of a PNG file in order: type and data.
const Bytes* findChunk(const std::vector<std::pair<std::string, Bytes>>& chunks, const std::string& type) {
  // The first chunk of the type wins, so for split image data this gives just the first IDAT. The
  // pointer leads into the caller's vector, which therefore has to be a named variable that
  // outlives the result, not a temporary from chunksOf.
  for (const auto& c : chunks)
    if (c.first == type) return &c.second;
  // Null means the chunk is absent, which the tests use as an expected outcome as well as a
  // failure.
  return nullptr;
}

// The pixel layouts make() can fill. xrgb and argb share four bytes per pixel and differ in
// whether the first byte carries alpha; rgb16 and rgba16 share eight bytes per pixel in the same
// way.
enum class PNGKind { xrgb, argb, grey8, grey16, rgb16, rgba16 };

// Fixture for one image: create it, set options() and rec(), call make once, then write as often
// as needed. The context is declared before the document because the document is created from it,
// and members are destroyed in reverse order. The destructor releases image, so a test must not
// release it, and make assigns image without releasing an earlier one.
struct PNGTestWriter {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  test::TestFolder folder;
  CGContextRef image = nullptr;
  std::size_t width = 0, height = 0;
  bool lossy = false;
  ~PNGTestWriter() { CGContextRelease(image); }
  T_BildRecS* rec() { return document->bildPtr(); }

  /// A context of the kind whose pixel (x, y) has the colour expected(x, y) as R, G, B, A.
  void make(PNGKind kind, std::size_t w, std::size_t h, UInt8 (*value)(std::size_t, std::size_t, int)) {
    width = w;
    height = h;
    switch (kind) {
      case PNGKind::xrgb: image = ODQCreateXRGBBitmapContext(w, h); break;
      case PNGKind::argb: image = ODQCreateARGBBitmapContext(w, h); break;
      case PNGKind::grey8: image = ODQCreateGrayBitmapContext(w, h, 8); break;
      case PNGKind::grey16: image = ODQCreateGrayBitmapContext(w, h, 16); break;
      case PNGKind::rgb16: image = ODQCreateRGB16BitmapContext(w, h, false); break;
      case PNGKind::rgba16: image = ODQCreateRGB16BitmapContext(w, h, true); break;
    }
    auto* base = static_cast<UInt8*>(CGBitmapContextGetData(image));
    // Rows are addressed by the context's own row length, since a bitmap row may be longer than
    // width times pixel size.
    const std::size_t rb = CGBitmapContextGetBytesPerRow(image);
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        UInt8* p = base + y * rb;
        const UInt8 r = value(x, y, 0), g = value(x, y, 1), b = value(x, y, 2), a = value(x, y, 3);
        switch (kind) {
          case PNGKind::xrgb:
          case PNGKind::argb:
            // Byte order is A, R, G, B. For xrgb the first byte is unused filler and set to 0, so
            // a writer that took it for alpha would give a transparent picture and fail the pixel
            // comparison. Colours are stored as given, not multiplied by alpha.
            p[4 * x] = kind == PNGKind::argb ? a : 0;
            p[4 * x + 1] = r;
            p[4 * x + 2] = g;
            p[4 * x + 3] = b;
            break;
          case PNGKind::grey8: p[x] = r; break;
          case PNGKind::grey16:
            // Samples are little-endian: the low byte holds the column and the high byte the
            // value. With x = 3 and a value of 200 the sample is 0xC803, and its high byte gives
            // 200 again. The differing low byte makes swapped bytes show up as wrong pixels.
            p[2 * x] = UInt8(x);
            p[2 * x + 1] = r;
            break;
          case PNGKind::rgb16:
          case PNGKind::rgba16:
            // All four components are stored for rgb16 too, because its pixels also take eight
            // bytes; there the fourth is filler. The low byte holds the row, the high byte the
            // value.
            for (int c = 0; c < 4; ++c) {
              p[8 * x + 2 * c] = UInt8(y);
              p[8 * x + 2 * c + 1] = value(x, y, c);
            }
            break;
        }
      }
    // The image's own alpha channel counts only when the document has alpha, so the kinds with
    // alpha also give the document an alpha context. Its pixels are not filled here; the alpha the
    // tests expect is the one in image.
    if (kind == PNGKind::argb || kind == PNGKind::rgba16)
    {
      CGContextRef alpha = ODQCreateGrayBitmapContext(w, h, 8);
      setCurrentAlphaContext(document.get(), alpha);
      CGContextRelease(alpha);
    }
  }
  // Runs the writer with alert mode 1, no progress, no returned file reference and quality 100,
  // which matters just when lossy is set. The result is the writer's own success flag.
  bool write(const std::string& name, CGContextRef mask = nullptr, bool stereo = false, bool optimise = false) {
    FSRef parent = folder.ref();
    return writePNGImage(context.get(), document.get(), image, mask, SInt64(width), SInt64(height), &parent, name, 1,
                         nullptr, nullptr, stereo, lossy, 100, optimise);
  }
  Bytes file(const std::string& name) { return test::readFileBytes(folder.at(name)); }
  ODUserDefaultsStore* options() { return context->stdUserDefaults(); }
};

// Component c (0 to 3 for R, G, B, A) of a pattern with unrelated channels, so that swapped
// channels are noticed. Sums wrap at 256: red at (12, 0) is 276 - 256 = 20. Alpha is 255 except on
// every fourth diagonal, where it is x * 9, so (4, 0) has 36 and (0, 0) is fully transparent.
UInt8 colourful(std::size_t x, std::size_t y, int c) {
  switch (c) {
    case 0: return UInt8(x * 23 + y * 5);
    case 1: return UInt8(x * y + 40);
    case 2: return UInt8(y * 17 + 3);
    default: return (x + y) % 4 ? 255 : UInt8(x * 9);
  }
}
// The colours of colourful with alpha fixed at 255.
UInt8 opaque(std::size_t x, std::size_t y, int c) { return c == 3 ? 255 : colourful(x, y, c); }
// R, G and B are equal, for example 145 at (10, 5), so a colour bitmap filled with it can be
// written as grey. Alpha still follows colourful.
UInt8 greyish(std::size_t x, std::size_t y, int c) { return c == 3 ? colourful(x, y, 3) : UInt8(x * 11 + y * 7); }

// Decodes the file named by its argument to raw RGBA and stores it beside it with ".rgba"
// appended. For 16-bit grey it takes the high byte, which is where the test images keep the
// compared value.
constexpr const char* kDecodeScript = R"PY(
import sys
from PIL import Image
img = Image.open(sys.argv[1])
if img.mode in ("I", "I;16", "I;16B"):
    raw = bytearray()
    for v in img.getdata():
        g = (v >> 8) & 255
        raw += bytes((g, g, g, 255))
else:
    raw = img.convert("RGBA").tobytes()
open(sys.argv[1] + ".rgba", "wb").write(raw)
)PY";

// Post-processing on: the written file is the optimiser's, smaller than ours with
// every row unfiltered, and the same picture.
TEST(PNGWriter, PostProcessingHandsTheFileToTheOptimiser) {
  OD_REQUIRE_INSTALLED(test::haveTool("optipng") && test::haveTool("pngcheck") && test::havePillow(),
                       "optipng, pngcheck and python3-pil");
  PNGTestWriter w;
  w.options()->setInteger(0, "ODSavePNGFilter");
  w.make(PNGKind::xrgb, 120, 80, opaque);
  ASSERT_TRUE(w.write("plain.png"));
  ASSERT_TRUE(w.write("optimised.png", nullptr, false, true));
  // A strictly smaller file shows that the optimiser really replaced it; two plain writes of the
  // same image would have equal sizes.
  EXPECT_LT(w.file("optimised.png").size(), w.file("plain.png").size());
  EXPECT_EQ(std::system(("pngcheck -q " + w.folder.at("optimised.png") + " >/dev/null").c_str()), 0);
  for (const char* name : {"plain.png", "optimised.png"})
    ASSERT_TRUE(test::runPython(w.folder.path, kDecodeScript, w.folder.at(name))) << w.folder.read("python.log");
  // Sizes may differ but the decoded pixels may not, so the optimiser has to be lossless.
  EXPECT_EQ(test::readFileBytes(w.folder.at("optimised.png.rgba")), test::readFileBytes(w.folder.at("plain.png.rgba")));
}

TEST(PNGWriter, WrittenFilesPassPngcheckAndDecodeEqualInPillowAndHere) {
  struct Case {
    const char* name;
    PNGKind kind;
    UInt8 (*value)(std::size_t, std::size_t, int);
    int filter;
    int interlace;
    // The values expected in the IHDR chunk. writtenInterlace is separate from interlace, the
    // requested option, because the writer does not honour the request for every format.
    int colourType, depth, writtenInterlace;
  };
  // The first rows run each filter over the same picture. Interlacing is requested for the
  // grey-from-RGB, 16-bit grey and 16-bit RGB cases as well, but those are expected with 0; the
  // 8-bit RGB and RGBA cases are the ones that come out as Adam7.
  const Case cases[] = {
      {"rgb.png", PNGKind::xrgb, opaque, 0, 0, 2, 8, 0},
      {"rgb-sub.png", PNGKind::xrgb, opaque, 1, 0, 2, 8, 0},
      {"rgb-up.png", PNGKind::xrgb, opaque, 2, 0, 2, 8, 0},
      {"rgb-average.png", PNGKind::xrgb, opaque, 3, 0, 2, 8, 0},
      {"rgb-paeth.png", PNGKind::xrgb, opaque, 4, 0, 2, 8, 0},
      {"rgb-adaptive.png", PNGKind::xrgb, opaque, 5, 0, 2, 8, 0},
      {"rgb-adam7.png", PNGKind::xrgb, opaque, 5, 1, 2, 8, 1},
      {"rgba.png", PNGKind::argb, colourful, 4, 0, 6, 8, 0},
      {"rgba-adam7.png", PNGKind::argb, colourful, 0, 1, 6, 8, 1},
      {"grey.png", PNGKind::grey8, opaque, 5, 0, 0, 8, 0},
      {"grey-from-rgb.png", PNGKind::xrgb, greyish, 0, 1, 0, 8, 0},
      {"grey-alpha-from-rgba.png", PNGKind::argb, greyish, 0, 0, 4, 8, 0},
      {"grey16.png", PNGKind::grey16, opaque, 3, 1, 0, 16, 0},
      {"rgb16.png", PNGKind::rgb16, opaque, 4, 1, 2, 16, 0},
      {"rgba16.png", PNGKind::rgba16, colourful, 5, 0, 6, 16, 0},
  };
  const bool pillow = test::havePillow(), pngcheck = test::haveTool("pngcheck");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PNGTestWriter w;
    w.options()->setInteger(c.filter, "ODSavePNGFilter");
    w.options()->setInteger(c.interlace, "ODSavePNGInterlaced");
    // 33 by 17 is one more than a multiple of eight in both directions, so the Adam7 passes end in
    // partial blocks: the first pass has 5 by 3 pixels. The width also keeps clear of the small
    // images that are written unfiltered.
    w.make(c.kind, 33, 17, c.value);
    ASSERT_TRUE(w.write(c.name));
    const Bytes file = w.file(c.name);
    const auto chunks = chunksOf(file);
    ASSERT_FALSE(chunks.empty());
    ASSERT_EQ(chunks.front().first, "IHDR");
    // IHDR data starts with four bytes each of width and height; depth is byte 8, colour type byte
    // 9 and the interlace method byte 12.
    EXPECT_EQ(chunks.front().second[8], c.depth);
    EXPECT_EQ(chunks.front().second[9], c.colourType);
    EXPECT_EQ(chunks.front().second[12], c.writtenInterlace);
    EXPECT_EQ(chunks.back().first, "IEND");

    Bytes expected(33 * 17 * 4);
    // Colour types 4 (grey + alpha) and 6 (RGBA) carry alpha; for the others the expected alpha is
    // 255 whatever the pattern says.
    const bool alpha = c.colourType == 4 || c.colourType == 6;
    for (std::size_t y = 0; y < 17; ++y)
      for (std::size_t x = 0; x < 33; ++x)
        for (int k = 0; k < 4; ++k) {
          // Grey files return component 0 in R, G and B. This matters for grey.png, whose pattern
          // has different green and blue values that the grey bitmap never stored.
          const int source = c.colourType == 0 || c.colourType == 4 ? (k == 3 ? 3 : 0) : k;
          expected[(y * 33 + x) * 4 + std::size_t(k)] = k == 3 && !alpha ? 255 : c.value(x, y, source);
        }

    if (pngcheck) {

      EXPECT_EQ(std::system(("pngcheck -q " + w.folder.at(c.name) + " >/dev/null").c_str()), 0);

    }
    if (pillow) {
      ASSERT_TRUE(test::runPython(w.folder.path, kDecodeScript, w.folder.at(c.name))) << w.folder.read("python.log");
      EXPECT_EQ(test::readFileBytes(w.folder.at(std::string(c.name) + ".rgba")), expected);
    }
    // Reading goes into a fresh document, so nothing of the source picture can stand in for
    // decoded data.
    auto document = ODDocumentData::create(w.context.get());
    ASSERT_TRUE(readPNGImage(w.context.get(), document.get(), file.data(), SInt32(file.size()), c.name, 1, nullptr,
                             nullptr));
    EXPECT_EQ(test::documentRGBA(document.get()), expected);
  }
  // Asked for last, unlike in the other tests, so that the comparison through readPNGImage runs
  // even on a machine without these tools.
  OD_REQUIRE_INSTALLED(pillow && pngcheck, "python3-pil and pngcheck (pixels were checked by our reader only)");
}

TEST(PNGWriter, GreyLevelsChooseTheDepth) {
  struct Case {
    std::vector<UInt8> values;
    int depth;
  };
  // Only pure black and white go to one bit: near-black and near-white greys keep their values.
  for (const Case& c : {Case{{0, 255}, 1}, Case{{255, 5, 6}, 8}, Case{{0, 10, 245, 255}, 8}, Case{{0, 100, 255}, 8}}) {
    PNGTestWriter w;
    w.make(PNGKind::grey8, 9, 9, opaque);
    auto* base = static_cast<UInt8*>(CGBitmapContextGetData(w.image));
    // Replaces the pattern from make by cycling through the values in reading order. With three
    // values, i = 10 is row 1, column 1 and gets values[1]. Nine columns mean that a 1-bit row
    // spills one pixel into a second byte.
    for (std::size_t i = 0; i < 81; ++i) base[(i / 9) * CGBitmapContextGetBytesPerRow(w.image) + i % 9] = c.values[i % c.values.size()];
    ASSERT_TRUE(w.write("g.png"));
    const auto chunks = chunksOf(w.file("g.png"));
    EXPECT_EQ(chunks.front().second[8], c.depth);
    auto document = ODDocumentData::create(w.context.get());
    const Bytes f = w.file("g.png");
    ASSERT_TRUE(readPNGImage(w.context.get(), document.get(), f.data(), SInt32(f.size()), "g", 1, nullptr, nullptr));
    const Bytes px = test::documentRGBA(document.get());
    for (std::size_t i = 0; i < 81; ++i) {
      const UInt8 v = c.values[i % c.values.size()];
      // The 1-bit case contains just 0 and 255, so the threshold at 128 leaves its values as they
      // are; all other cases must come back exactly.
      EXPECT_EQ(px[i * 4], c.depth == 1 ? (v >= 128 ? 255 : 0) : v);
    }
  }
}

TEST(PNGWriter, MetadataChunks) {
  OD_REQUIRE_INSTALLED(test::haveTool("pngcheck"), "pngcheck");
  const std::string adobe = std::string(OD_SOURCE_DIR) + "/Resources/Profiles/adobeRGB.icc";
  struct Case {
    const char* what;
    double dpi;
    const char* comment;
    std::string profile;
    bool transparent;
    const char* xmp;
    std::map<std::string, bool> present;
  };
  // The first case pins what is left out: no pHYs at 72 dpi and no tEXt for a comment of nothing
  // but line ends. sRGB and iCCP exclude each other, depending on the profile. In the second case
  // "Hello" fits into tEXt, so the iTXt found there is the XMP.
  const Case cases[] = {
      {"72 dpi, CR LF comment, no profile", 72, "\r\n", "", false, nullptr,
       {{"pHYs", false}, {"tEXt", false}, {"sRGB", true}, {"iCCP", false}, {"tRNS", false}, {"iTXt", false}}},
      {"300 dpi, comment, profile, transparent colour, XMP", 300, "Hello", adobe, true, "<x/>",
       {{"pHYs", true}, {"tEXt", true}, {"sRGB", false}, {"iCCP", true}, {"tRNS", true}, {"iTXt", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PNGTestWriter w;
    w.make(PNGKind::xrgb, 9, 9, opaque);
    w.rec()->Xdpi = w.rec()->Ydpi = c.dpi;
    appendStringToComment(c.comment, false, &w.rec()->KommentarPtr, false);
    if (!c.profile.empty()) {
      w.document->setProfileURL(c.profile);
      w.rec()->ProfileValid = 1;
    }
    if (c.transparent) {
      w.rec()->TransparentAktiv = 1;
      // Record colours have 16 bits per component, here with both bytes equal, so 0x1111 stands
      // for the 8-bit value 0x11.
      w.rec()->TransparentRGB = RGBColor{0x1111, 0x2222, 0x3333};
    }
    if (c.xmp) {
      // The handle's size is the packet's length; no terminating NUL is stored.
      w.rec()->XMPHdl = NewHandle(Size(std::strlen(c.xmp)));
      std::memcpy(*w.rec()->XMPHdl, c.xmp, std::strlen(c.xmp));
    }
    ASSERT_TRUE(w.write("m.png"));
    const auto chunks = chunksOf(w.file("m.png"));
    for (const auto& [type, expected] : c.present) EXPECT_EQ(findChunk(chunks, type) != nullptr, expected) << type;
    if (const Bytes* phys = findChunk(chunks, "pHYs")) {
      // pHYs counts pixels per metre, big-endian: 300 / 0.0254 is about 11811, which is 0x2E23.
      EXPECT_EQ((Bytes(phys->begin(), phys->begin() + 4)), (Bytes{0, 0, 0x2E, 0x23}));
    }
    if (const Bytes* trns = findChunk(chunks, "tRNS")) {
      // tRNS holds two bytes per component even in an 8-bit image, so 0x11 is stored as 0, 0x11.
      EXPECT_EQ(*trns, (Bytes{0, 0x11, 0, 0x22, 0, 0x33}));
    }
    if (const Bytes* text = findChunk(chunks, "tEXt")) {
      // The length is given because the keyword ends with a NUL inside the string: 7 + 1 + 5 = 13
      // bytes.
      EXPECT_EQ(std::string(text->begin(), text->end()), std::string("Comment\0Hello", 13));
    }
    if (const Bytes* iccp = findChunk(chunks, "iCCP")) {
      const Bytes profile = test::readFileBytes(adobe);
      // The compressed profile follows the profile name, its NUL and one compression method byte.
      // Skipping 12 bytes therefore relies on a name of ten characters; a name of another length
      // needs another offset here.
      const Bytes data(iccp->begin() + 12, iccp->end());
      // The 16 spare bytes let a result that is slightly too long inflate and then fail the
      // comparison by its size. uncompress takes the capacity in n and returns the real length
      // there.
      std::vector<UInt8> inflated(profile.size() + 16);
      uLongf n = uLongf(inflated.size());
      ASSERT_EQ(uncompress(inflated.data(), &n, data.data(), uLong(data.size())), Z_OK);
      inflated.resize(n);
      EXPECT_EQ(inflated, profile);
    }
    EXPECT_EQ(std::system(("pngcheck -q " + w.folder.at("m.png") + " >/dev/null").c_str()), 0);
  }
}

// A PNG has no IPTC block: a picture's IPTC goes into the file's XMP, where exiftool
// reads it; the XMP the picture had keeps every value it holds, disagreeing or not.
TEST(PNGWriter, ThePicturesIPTCGoesIntoTheXMP) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  // A packet holding just a headline and a rights text. Those two must survive, while caption,
  // keywords, creator and city have to be added from the IPTC record.
  const std::string ownPacket =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
      "xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' photoshop:Headline='XHL'>"
      "<dc:rights><rdf:Alt><rdf:li xml:lang='x-default'>XRights</rdf:li></rdf:Alt></dc:rights>"
      "</rdf:Description></rdf:RDF></x:xmpmeta>";
  struct Case {
    const char* what;
    std::string packet;
    const char* headline;
    const char* rights;
  };
  const Case cases[] = {
      {"no XMP of its own", "", "HL", "CopyN"},
      {"an XMP that says other", ownPacket, "XHL", "XRights"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PNGTestWriter w;
    w.make(PNGKind::xrgb, 9, 9, opaque);
    createIPTCRecordIfNeeded(&w.rec()->IPTCPtr);
    T_IPTCRecS* iptc = w.rec()->IPTCPtr;
    setIPTCValueFromString(&iptc->headline, "HL");
    setIPTCValueFromString(&iptc->caption, "Cap");
    setIPTCValueFromString(&iptc->byLine, "By");
    setIPTCValueFromString(&iptc->city, "Town");
    setIPTCValueFromString(&iptc->copyright, "CopyN");
    // The keywords contain the usual list separators, so a step that joined and split them again
    // would yield four entries. ExifTool joins them with '|' below to keep the borders visible.
    for (const char* keyword : {"a;b", "c,d"})
      ASSERT_TRUE(appendIPTCListEntry(&iptc->keywords, &iptc->keywordCount, keyword, std::strlen(keyword)));
    if (!c.packet.empty()) {
      w.rec()->XMPHdl = NewHandle(Size(c.packet.size()));
      std::memcpy(*w.rec()->XMPHdl, c.packet.data(), c.packet.size());
    }
    ASSERT_TRUE(w.write("i.png"));
    const std::string got = test::captureCommand(
        "exiftool -s3 -sep '|' -XMP:Headline -XMP:Description -XMP:Subject -XMP:Creator -XMP:City -XMP:Rights " +
        w.folder.at("i.png"));
    // ExifTool prints bare values, one line per tag in the order asked for. A missing tag prints
    // no line, so the comparison catches absent values as well as wrong ones.
    EXPECT_EQ(got, std::string(c.headline) + "\nCap\na;b|c,d\nBy\nTown\n" + c.rights + "\n");
  }
}

// The comment as PNG readers take it: Latin-1 text in tEXt, other text as UTF-8 in
// iTXt, LF line ends; ExifTool and Pillow read back the text that was written.
TEST(PNGWriter, CommentsAreLatin1TextOrInternationalText) {
  struct Case {
    const char* comment;  // as the record keeps it: UTF-8, CR line ends
    const char* type;
    std::string data;     // after the keyword and its NUL
    const char* read;     // what Pillow reads back
  };
  // In the second case C3 B6 and C3 9F shrink to the Latin-1 bytes F6 and DF, and CR LF becomes
  // one LF. The euro sign forces iTXt, whose text follows four zero bytes: compression flag,
  // method, and the ends of an empty language tag and an empty translated keyword; with 9 bytes of
  // text that makes 13. Literals are split before "e" because it would be read as a further hex
  // digit.
  const Case cases[] = {
      {"Hello\rWorld", "tEXt", "Hello\nWorld", "Hello\nWorld"},
      {"Gr\xC3\xB6\xC3\x9F" "e\r\n1", "tEXt", "Gr\xF6\xDF" "e\n1", "Gr\xC3\xB6\xC3\x9F" "e\n1"},
      {"\xE2\x82\xAC 5 \xE6\x97\xA5", "iTXt", std::string("\0\0\0\0\xE2\x82\xAC 5 \xE6\x97\xA5", 13),
       "\xE2\x82\xAC 5 \xE6\x97\xA5"},
      {"bad \xFF byte", "tEXt", "bad \xFF byte", "bad \xC3\xBF byte"},  // not UTF-8: taken as Latin-1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    PNGTestWriter w;
    w.make(PNGKind::xrgb, 9, 9, opaque);
    appendStringToComment(c.comment, false, &w.rec()->KommentarPtr, false);
    ASSERT_TRUE(w.write("c.png"));
    const auto chunks = chunksOf(w.file("c.png"));
    const Bytes* text = findChunk(chunks, c.type);
    ASSERT_TRUE(text) << c.type;
    EXPECT_EQ(std::string(text->begin(), text->end()), std::string("Comment\0", 8) + c.data);
    // The comment must appear in one form alone, never as both tEXt and iTXt.
    EXPECT_FALSE(findChunk(chunks, std::string(c.type) == "tEXt" ? "iTXt" : "tEXt"));
    if (test::haveTool("python3")) {
      const std::string got = test::captureCommand(
          "/usr/bin/python3 -c \"import sys; from PIL import Image; sys.stdout.buffer.write("
          "Image.open(sys.argv[1]).text['Comment'].encode('utf-8'))\" " + w.folder.at("c.png"));
      EXPECT_EQ(got, c.read);
    }
    if (test::haveTool("pngcheck")) {
      EXPECT_EQ(std::system(("pngcheck -q " + w.folder.at("c.png") + " >/dev/null").c_str()), 0);
    }
  }
}

TEST(PNGWriter, LossyFilesHaveA256ColourPalette) {
  OD_REQUIRE_INSTALLED(test::haveTool("pngcheck"), "pngcheck");
  for (bool withMask : {false, true}) {
    SCOPED_TRACE(withMask);
    PNGTestWriter w;
    w.lossy = true;
    w.make(withMask ? PNGKind::argb : PNGKind::xrgb, 33, 17, withMask ? colourful : opaque);
    // The mask is passed as created, without filling it. The test checks that a mask leads to a
    // tRNS chunk and does not compare alpha values.
    CGContextRef mask = withMask ? ODQCreateGrayBitmapContext(33, 17, 8) : nullptr;
    ASSERT_TRUE(w.write("l.png", mask));
    CGContextRelease(mask);
    const Bytes f = w.file("l.png");
    const auto chunks = chunksOf(f);
    EXPECT_EQ(chunks.front().second[9], 3);
    ASSERT_NE(findChunk(chunks, "PLTE"), nullptr);
    // 256 palette entries of three bytes; tRNS below has one alpha byte for each entry.
    EXPECT_EQ(findChunk(chunks, "PLTE")->size(), 768u);
    EXPECT_EQ(findChunk(chunks, "tRNS") != nullptr, withMask);
    if (withMask) {
      EXPECT_EQ(findChunk(chunks, "tRNS")->size(), 256u);
    }
    EXPECT_EQ(std::system(("pngcheck -q " + w.folder.at("l.png") + " >/dev/null").c_str()), 0);
    // Lossy, but close: every pixel within a few levels of the source.
    auto document = ODDocumentData::create(w.context.get());
    ASSERT_TRUE(readPNGImage(w.context.get(), document.get(), f.data(), SInt32(f.size()), "l", 1, nullptr, nullptr));
    const Bytes px = test::documentRGBA(document.get());
    // Counts single colour values, not pixels, that are off by more than 24. Of 33 * 17 * 3 = 1683
    // values up to 19 may miss. With a mask, pixels whose source alpha is below 255 are left out.
    // opaque serves both runs because its colours equal those of colourful.
    int far = 0;
    for (std::size_t y = 0; y < 17; ++y)
      for (std::size_t x = 0; x < 33; ++x)
        for (int c = 0; c < 3; ++c)
          if (std::abs(int(px[(y * 33 + x) * 4 + std::size_t(c)]) - int(opaque(x, y, c))) > 24 &&
              (!withMask || colourful(x, y, 3) == 255))
            ++far;
    EXPECT_LT(far, 20);
  }
}

TEST(PNGWriter, SmallImagesAreNeitherFilteredNorInterlaced) {
  PNGTestWriter w;
  w.options()->setInteger(4, "ODSavePNGFilter");
  w.options()->setInteger(1, "ODSavePNGInterlaced");
  // Seven pixels is narrow enough for the writer to ignore both options set above, although the
  // image is 100 rows high.
  w.make(PNGKind::xrgb, 7, 100, opaque);
  ASSERT_TRUE(w.write("s.png"));
  const Bytes f = w.file("s.png");
  const auto chunks = chunksOf(f);
  EXPECT_EQ(chunks.front().second[12], 0);
  const Bytes* idat = findChunk(chunks, "IDAT");
  ASSERT_NE(idat, nullptr);
  // Each row is one filter type byte and 7 * 3 colour bytes, 22 in all, so byte y * 22 of the
  // inflated data is the filter type of row y.
  Bytes raw(100 * (7 * 3 + 1));
  uLongf n = uLongf(raw.size());
  ASSERT_EQ(uncompress(raw.data(), &n, idat->data(), uLong(idat->size())), Z_OK);
  for (std::size_t y = 0; y < 100; ++y) EXPECT_EQ(raw[y * 22], 0) << "row " << y;
}

/// An inverted-alpha mask (8 or 16 bits) whose alpha at (x, y) is alphaAt(x, y).
CGContextRef makeMask(std::size_t w, std::size_t h, int bits, UInt8 (*alphaAt)(std::size_t, std::size_t)) {
  // The caller owns the returned context and has to release it.
  CGContextRef mask = ODQCreateGrayBitmapContext(w, h, std::size_t(bits));
  auto* base = static_cast<UInt8*>(CGBitmapContextGetData(mask));
  const std::size_t rb = CGBitmapContextGetBytesPerRow(mask);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      // Masks store 255 minus alpha: an alpha of 60 becomes 195, and 0 means opaque.
      const UInt8 inverted = UInt8(255 - alphaAt(x, y));
      if (bits == 8) {
        base[y * rb + x] = inverted;
      } else {  // little-endian 16-bit grey
        // The same byte in both halves keeps the 16-bit value in step with the 8-bit one: 0xC3C3
        // inverts to 0x3C3C, whose high byte is again 60.
        base[y * rb + 2 * x] = inverted;
        base[y * rb + 2 * x + 1] = inverted;
      }
    }
  return mask;
}

// Alpha is 255 except on every third diagonal, where it is x * 20 + y modulo 256: 60 at (3, 0), 44
// at (15, 0).
UInt8 someTransparent(std::size_t x, std::size_t y) { return (x + y) % 3 ? 255 : UInt8(x * 20 + y); }
UInt8 allOpaque(std::size_t, std::size_t) { return 255; }
// Black wherever x * y is a multiple of 3, which includes the whole first row and column, and
// white elsewhere.
UInt8 blackAndWhite(std::size_t x, std::size_t y, int c) { return c == 3 ? 255 : (x * y) % 3 ? 255 : 0; }

TEST(PNGWriter, TheMaskIsTheAlphaOfEveryColourType) {
  OD_REQUIRE_INSTALLED(test::haveTool("pngcheck"), "pngcheck");
  struct Case {
    const char* what;
    PNGKind kind;
    UInt8 (*value)(std::size_t, std::size_t, int);
    int maskBits;
    UInt8 (*alphaAt)(std::size_t, std::size_t);
    int interlace;
    int colourType, depth;
  };
  // The first two cases share one picture and differ only in the mask. An entirely opaque mask
  // adds no alpha channel and still allows 1 bit, while any real transparency forces 8-bit grey +
  // alpha.
  const Case cases[] = {
      {"bilevel grey with transparency stays grey + alpha", PNGKind::grey8, blackAndWhite, 8, someTransparent, 0, 4, 8},
      {"bilevel grey without transparency is 1-bit", PNGKind::grey8, blackAndWhite, 8, allOpaque, 0, 0, 1},
      {"grey", PNGKind::grey8, opaque, 8, someTransparent, 0, 4, 8},
      {"grey 16 with a 16-bit mask", PNGKind::grey16, opaque, 16, someTransparent, 0, 4, 16},
      {"xRGB with a mask", PNGKind::xrgb, opaque, 8, someTransparent, 0, 6, 8},
      {"xRGB with a mask, interlaced", PNGKind::xrgb, opaque, 8, someTransparent, 1, 6, 8},
      {"grey xRGB with a mask", PNGKind::xrgb, greyish, 8, someTransparent, 0, 4, 8},
      {"RGB 16 with a 16-bit mask", PNGKind::rgb16, opaque, 16, someTransparent, 0, 6, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PNGTestWriter w;
    w.options()->setInteger(c.interlace, "ODSavePNGInterlaced");
    w.make(c.kind, 33, 17, c.value);
    CGContextRef mask = makeMask(33, 17, c.maskBits, c.alphaAt);
    ASSERT_TRUE(w.write("a.png", mask));
    CGContextRelease(mask);
    const Bytes file = w.file("a.png");
    const auto chunks = chunksOf(file);
    EXPECT_EQ(chunks.front().second[9], c.colourType);
    EXPECT_EQ(chunks.front().second[8], c.depth);
    EXPECT_EQ(std::system(("pngcheck -q " + w.folder.at("a.png") + " >/dev/null").c_str()), 0);
    auto document = ODDocumentData::create(w.context.get());
    ASSERT_TRUE(readPNGImage(w.context.get(), document.get(), file.data(), SInt32(file.size()), "a", 1, nullptr,
                             nullptr));
    const Bytes px = test::documentRGBA(document.get());
    int wrong = 0;
    for (std::size_t y = 0; y < 17; ++y)
      for (std::size_t x = 0; x < 33; ++x) {
        const UInt8* p = &px[(y * 33 + x) * 4];
        // Grey bitmaps stored component 0 alone, so green is compared with that one for them.
        const bool grey = c.kind == PNGKind::grey8 || c.kind == PNGKind::grey16;
        if (p[3] != c.alphaAt(x, y) || p[0] != c.value(x, y, 0) || p[1] != c.value(x, y, grey ? 0 : 1)) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(PNGWriter, ImageDataLongerThanAChunkGoesIntoSeveralChunks) {
  OD_REQUIRE_INSTALLED(test::haveTool("pngcheck"), "pngcheck");
  // Noise that does not compress: 64 rows of 300 RGB pixels into chunks of 1,000 bytes.
  constexpr std::size_t kWidth = 300, kRows = 64, kRow = kWidth * 3;
  Bytes pixels(kRows * kRow);
  std::uint32_t noise = 7;
  // A generator with a fixed seed gives the same bytes on every run. The multiplication wraps at
  // 32 bits, and the top byte is taken: the first one is 204.
  for (UInt8& b : pixels) b = UInt8((noise = noise * 1103515245u + 12345u) >> 24);
  test::TestFolder folder;
  folder.write("split.png", "");
  FSRef ref = folder.ref("split.png");
  FSIORefNum fork = 0;
  ASSERT_EQ(FSOpenFork(&ref, 0, nullptr, fsRdWrPerm, &fork), noErr);
  // The head is written by hand, then the image data, then IEND. The data writer continues at the
  // fork's mark, so the order of these calls is the order in the file.
  const Bytes head = test::pngFile({test::pngChunk("IHDR", test::ihdrData(kWidth, kRows, 8, 2))}, false);
  UInt32 n = UInt32(head.size());
  ASSERT_EQ(writeToForkAtMark(fork, &n, head.data()), noErr);
  {
    // Filter 1 for every row, three bytes per pixel and a limit of 1,000 bytes per chunk. The
    // calls have to run begin, addRow for each row, finish, and the block ends the writer's life
    // before the fork is written to again and closed.
    PNGImageDataWriter idat(fork, 1, 3, 1000);
    ASSERT_TRUE(idat.begin(kRow));
    // Stands in for the row above the first one; later rows are filtered against the unfiltered
    // row before them.
    const Bytes zeros(kRow, 0);
    for (std::size_t y = 0; y < kRows; ++y)
      ASSERT_TRUE(idat.addRow(&pixels[y * kRow], y ? &pixels[(y - 1) * kRow] : zeros.data(), kRow));
    ASSERT_TRUE(idat.finish());
    // 57,600 bytes of noise plus 64 filter bytes need at least 58 chunks of 1,000 bytes if nothing
    // compresses. The total being above the raw size confirms that nothing did.
    EXPECT_GT(idat.chunks(), 50);
    EXPECT_GT(idat.length(), kRows * kRow);
  }
  const Bytes end = test::pngChunk("IEND", {});
  n = UInt32(end.size());
  ASSERT_EQ(writeToForkAtMark(fork, &n, end.data()), noErr);
  ASSERT_EQ(FSCloseFork(fork), noErr);

  const Bytes file = test::readFileBytes(folder.at("split.png"));
  int idats = 0;
  for (const auto& [type, data] : chunksOf(file))
    if (type == "IDAT") {
      ++idats;
      EXPECT_LE(data.size(), 1000u);
    }
  EXPECT_GT(idats, 50);
  EXPECT_EQ(chunksOf(file).back().first, "IEND");
  EXPECT_EQ(std::system(("pngcheck -q " + folder.at("split.png") + " >/dev/null").c_str()), 0) << "CRCs and lengths";
  auto context = test::makeCoreContext();
  auto document = ODDocumentData::create(context.get());
  ASSERT_TRUE(readPNGImage(context.get(), document.get(), file.data(), SInt32(file.size()), "s", 1, nullptr, nullptr));
  const Bytes px = test::documentRGBA(document.get());
  // Checked before the loop, which takes iterators into px and relies on four bytes for every
  // pixel.
  ASSERT_EQ(px.size(), kWidth * kRows * 4);
  for (std::size_t i = 0; i < kWidth * kRows; ++i)
    ASSERT_EQ(Bytes(px.begin() + std::ptrdiff_t(4 * i), px.begin() + std::ptrdiff_t(4 * i + 3)),
              Bytes(pixels.begin() + std::ptrdiff_t(3 * i), pixels.begin() + std::ptrdiff_t(3 * i + 3)))
        << "pixel " << i;
}

TEST(PNGWriter, DeflateBufferRefusesWhatDoesNotFit) {
  Bytes source(5000);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = UInt8(i * 7919 >> 3);
  // compressBound gives zlib's worst case for 5,000 bytes, so the second call must fit, whereas
  // 100 bytes are too few.
  Bytes small(100), large(compressBound(5000));
  // Starts at a value that is neither result, so the 0 seen after the failed call must have been
  // stored by it.
  UInt32 n = 77;
  EXPECT_EQ(deflateBuffer(source.data(), small.data(), 5000, &n, 100), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(deflateBuffer(source.data(), large.data(), 5000, &n, UInt32(large.size())), 1);
  Bytes back(5000);
  uLongf m = 5000;
  // uncompress expects the zlib header and checksum, so this also fails if deflateBuffer writes a
  // bare deflate stream or reports a wrong length.
  ASSERT_EQ(uncompress(back.data(), &m, large.data(), n), Z_OK);
  EXPECT_EQ(back, source);
}

}  // namespace
}  // namespace od
