/*
 * Drives the bitmap writer from outside: run-length rows are compared byte for byte, and whole
 * files are written, then decoded again by independent programs and by the project's own reader.
 * Each write case paints a small context and builds the RGBA pixels it expects in the same loop,
 * so the two cannot drift apart. The file then passes through header checks, Pillow, ImageMagick
 * and BMPReaderHarness in that order, with the array-header file going to the harness alone. A
 * last test holds the writer to failing without leaving a file behind.
 */
#include "Backend/Formats/Raster/BMPWriter.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Raster/BMPTestSupport.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/ODQContexts.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;

// A literal is written as 0, count, bytes, but counts 0, 1 and 2 after a 0 are escapes in this
// format (end of row, end of bitmap, move). That is why two lone pixels must come out as two runs
// of one, while three or more can form a literal.
TEST(BMPWriter, RunLengthRowsCodeRunsLiteralsAndSinglesAsTheFormatSays) {
  struct Case {
    const char* name;
    Bytes row;
    int pixelsPerByte;
    bool last;
    Bytes coded;
  };
  const UInt8 a = 10, b = 20, c = 30, d = 40, e = 50;
  // Literals are padded to an even number of bytes: b, c, d is followed by one 0. In the 4-bit
  // case the counts are pixels, not bytes: two bytes 0x11 give 4, three literal bytes give 6, then
  // one pad byte and the 0, 0 that ends the row.
  const Case cases[] = {
      {"run, odd literal, run", {a, a, a, b, c, d, e, e}, 1, false, {3, a, 0, 3, b, c, d, 0, 2, e, 0, 0}},
      {"the top row ends the bitmap", {a, a, a, b, c, d, e, e}, 1, true, {3, a, 0, 3, b, c, d, 0, 2, e, 0, 1}},
      {"one or two different bytes are runs of one", {a, b, c, c}, 1, false, {1, a, 1, b, 2, c, 0, 0}},
      {"4-bit pixels count twice", {0x11, 0x11, 0x23, 0x45, 0x67}, 2, false, {4, 0x11, 0, 6, 0x23, 0x45, 0x67, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<UInt8> out;
    encodeBMPRunLengthRow(k.row.data(), SInt64(k.row.size()), k.pixelsPerByte, k.last, out);
    EXPECT_EQ(Bytes(out.begin(), out.end()), k.coded);
  }
  // Runs and literals stop at 255 bytes.
  const Bytes same(300, 7);
  // A count has to fit one byte, so 300 equal pixels split into 255 and 45.
  std::vector<UInt8> out;
  encodeBMPRunLengthRow(same.data(), 300, 1, false, out);
  EXPECT_EQ(out, (std::vector<UInt8>{255, 7, 45, 7, 0, 0}));
}

// What is painted and into which context. xrgb and argb share a context type; argb differs by its
// varying first byte and by the alpha context attached to the document.
enum class Kind { xrgb, argb, grey, blackWhite, nearBlackWhite, rgb555 };

// One file to write: reduce, version and compression become save options, while bitCount and
// compressionField are what the info header must then hold.
struct WriteCase {
  const char* name;
  Kind kind;
  bool reduce;
  int version;
  int compression;
  UInt16 bitCount;      // expected in the info header
  UInt32 compressionField;
};

TEST(BMPWriter, WrittenFilesReadBackInPillowImageMagickAndOurReader) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Pillow (python3-pil)");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  // An odd width makes row padding matter: 11 pixels take 33 bytes at 24 bits, padded to 36, and
  // 22 bytes at 16 bits, padded to 24.
  constexpr std::size_t W = 11, H = 5;
  // Compression is also requested for the 16-bit case, where the header must still say 0, because
  // run-length coding applies to 4- and 8-bit rows.
  const WriteCase cases[] = {
      {"32-bit without alpha as 24 bits", Kind::xrgb, false, 0, 0, 24, 0},
      {"32-bit with the document's alpha", Kind::argb, false, 0, 0, 32, 0},
      {"8-bit grey with a grey table", Kind::grey, true, 0, 0, 8, 0},
      {"8-bit grey run-length coded", Kind::grey, false, 0, 1, 8, 1},
      {"black and white reduced to 1 bit", Kind::blackWhite, true, 0, 0, 1, 0},
      {"black and white kept at 8 bits", Kind::blackWhite, false, 0, 1, 8, 1},
      {"near-black and near-white grey is not reduced", Kind::nearBlackWhite, true, 0, 0, 8, 0},
      {"OS/2 array header in front", Kind::xrgb, false, 1, 0, 24, 0},
      {"16-bit 5-5-5", Kind::rgb555, false, 0, 1, 16, 0},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::BMPReaderHarness doc;
    CGContextRef image = nullptr;
    switch (c.kind) {
      case Kind::xrgb: image = ODQCreateXRGBBitmapContext(W, H); break;
      case Kind::argb: image = ODQCreateXRGBBitmapContext(W, H); break;
      case Kind::grey:
      case Kind::blackWhite:
      case Kind::nearBlackWhite: image = ODQCreateGrayBitmapContext(W, H, 8); break;
      case Kind::rgb555: image = ODQCreateRGB555BitmapContext(W, H); break;
    }
    ASSERT_NE(image, nullptr);
    auto* base = static_cast<UInt8*>(CGBitmapContextGetData(image));
    const std::size_t rb = CGBitmapContextGetBytesPerRow(image);
    Bytes expected;  // R, G, B, A top row first
    for (std::size_t y = 0; y < H; ++y)
      for (std::size_t x = 0; x < W; ++x) {
        UInt8* p = base + y * rb;
        // The largest values are 230, 200 and 160, so no component wraps within this image size.
        const UInt8 r = UInt8(x * 23), g = UInt8(y * 50), bl = UInt8(x * y * 4);
        switch (c.kind) {
          case Kind::xrgb:
          case Kind::argb:
            p[4 * x] = c.kind == Kind::argb ? UInt8((x + y) % 2 ? 255 : 128) : 255;
            p[4 * x + 1] = r, p[4 * x + 2] = g, p[4 * x + 3] = bl;
            expected.insert(expected.end(), {r, g, bl, p[4 * x]});
            break;
          case Kind::grey: p[x] = r, expected.insert(expected.end(), {r, r, r, 255}); break;
          case Kind::blackWhite: {
            const UInt8 v = (x + 2 * y) % 3 ? 255 : 0;
            p[x] = v;
            expected.insert(expected.end(), {v, v, v, 255});
            break;
          }
          case Kind::nearBlackWhite: {
            // Levels close to black and white but not equal to them. A reduction that used a
            // threshold would lose them, and the expected bit count of 8 would fail.
            static constexpr UInt8 kLevels[] = {255, 5, 6, 0, 10, 245, 254, 1};
            const UInt8 v = kLevels[(x + 3 * y) % 8];
            p[x] = v;
            expected.insert(expected.end(), {v, v, v, 255});
            break;
          }
          case Kind::rgb555: {
            // Red is x, green is 6y and blue is x + y, so swapped components or a wrong shift
            // change the result.
            const UInt16 v = UInt16((x & 31) << 10 | (y * 6 & 31) << 5 | ((x + y) & 31));
            // The context holds its 16-bit pixels high byte first, whereas the file stores them
            // low byte first, so the writer has to swap them.
            p[2 * x] = UInt8(v >> 8), p[2 * x + 1] = UInt8(v);
            auto w5 = [](int q) { return UInt8(q * 255 / 31); };  // Pillow's widening
            expected.insert(expected.end(), {w5(v >> 10), w5(v >> 5 & 31), w5(v & 31), 255});
            break;
          }
        }
      }
    // The attached alpha context is what makes the writer choose 32 bits instead of 24. Its pixels
    // are not filled here; the expected alpha is the image's own first byte.
    if (c.kind == Kind::argb) {
      CGContextRef alpha = ODQCreateGrayBitmapContext(W, H, 8);
      setCurrentAlphaContext(doc.document.get(), alpha);
      CGContextRelease(alpha);
    }
    ODDictionaryUserDefaults options;
    options.setBool(c.reduce, "ODSaveOptionBMPReduce");
    options.setInteger(c.version, "ODSaveOptionBMPVersion");
    options.setInteger(c.compression, "ODSaveOptionBMPCompression");
    test::TestFolder folder;
    const FSRef parent = folder.ref();
    FSRef saved{};
    const bool written = writeBMPImage(doc.context.get(), doc.document.get(), image, W, H, &parent, "out.bmp", &saved,
                                       &options, 1, nullptr);
    CGContextRelease(image);
    ASSERT_TRUE(written) << doc.context->messageStr;
    const Bytes file = test::readFileBytes(folder.at("out.bmp"));
    // The array header takes 14 bytes, which moves every later header field by that much.
    const std::size_t at = c.version == 1 ? 14 : 0;
    ASSERT_GT(file.size(), at + 54);
    EXPECT_EQ(file[0], c.version == 1 ? 'B' : 'B');
    EXPECT_EQ(file[1], c.version == 1 ? 'A' : 'M');
    // Within the headers, the bit count is at offset 28 and the compression field starts at 30.
    EXPECT_EQ(file[at + 28] | file[at + 29] << 8, c.bitCount);
    EXPECT_EQ(UInt32(file[at + 30]), c.compressionField);
    const UInt32 dataOffset = UInt32(file[at + 10] | file[at + 11] << 8);
    // Pixels follow 14 + 40 header bytes and a full colour table of 4-byte entries: 62 for 1 bit,
    // 1078 for 8 bits. The offset counts from the start of the file, so the array header is
    // included and the 24-bit case gives 68.
    EXPECT_EQ(dataOffset, (c.bitCount <= 8 ? 54 + 4 * (1u << c.bitCount) : 54) + at);

    // Pillow and ImageMagick decode the same pixels (neither takes the array header the
    // way its format has it: our reader checks those files).
    if (c.version == 0) {
    ASSERT_TRUE(test::runPython(folder.path,
                                "import sys\nfrom PIL import Image\n"
                                "im = Image.open(sys.argv[1] + '/out.bmp').convert('RGBA')\n"
                                "open(sys.argv[1] + '/pil.rgba', 'wb').write(im.tobytes())\n",
                                folder.path));
    Bytes pil = test::readFileBytes(folder.at("pil.rgba"));
    if (c.kind == Kind::argb) {
      // Pillow reads 32-bit files with a 40-byte header as opaque; the colours must hold.
      for (std::size_t i = 0; i < pil.size(); i += 4) pil[i + 3] = expected[i + 3];
    }
    EXPECT_EQ(pil, expected);
    if (c.kind != Kind::argb) {
      ASSERT_TRUE(test::runCommand("convert " + folder.at("out.bmp") + " -depth 8 RGBA:" + folder.at("im.rgba")));
      // ImageMagick rounds its 5-bit widening up where Pillow rounds down.
      const Bytes im = test::readFileBytes(folder.at("im.rgba"));
      ASSERT_EQ(im.size(), expected.size());
      for (std::size_t i = 0; i < im.size(); ++i) ASSERT_NEAR(im[i], expected[i], c.kind == Kind::rgb555 ? 1 : 0) << i;
    }
    }
    // Our reader gives the same back (16-bit widening aside).
    test::BMPReaderHarness back;
    ASSERT_TRUE(back.read(file));
    const Bytes ours = back.rgba();
    ASSERT_EQ(ours.size(), expected.size());
    // Grey and 24-bit files must match exactly; alpha files may differ by 1 and 16-bit files by 4.
    for (std::size_t i = 0; i < ours.size(); ++i)
      ASSERT_NEAR(ours[i], expected[i], c.kind == Kind::rgb555 ? 4 : c.kind == Kind::argb ? 1 : 0) << i;
  }
}

// 16-bit grey must be refused outright, and the target name must not exist afterwards. Null
// savedFile and options are passed here too.
TEST(BMPWriter, RefusesContextsItCannotWriteFaithfully) {
  test::BMPReaderHarness doc;
  CGContextRef grey16 = ODQCreateGrayBitmapContext(4, 4, 16);
  test::TestFolder folder;
  const FSRef parent = folder.ref();
  EXPECT_FALSE(writeBMPImage(doc.context.get(), doc.document.get(), grey16, 4, 4, &parent, "x.bmp", nullptr, nullptr,
                             1, nullptr));
  CGContextRelease(grey16);
  EXPECT_FALSE(std::filesystem::exists(folder.at("x.bmp")));
}

}  // namespace
}  // namespace od
