#include "Backend/Formats/Minor/GimpCSource.h"

#include <gtest/gtest.h>

#include <string>

#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Files/PictureBudget.h"

namespace od {
namespace {

using test::Bytes;

// A dump as GIMP's C-source export writes it: its declaration, the size line, then the
// pixel bytes as string literals of about 70 characters a line, printable characters as
// they are, the rest as octal escapes, a literal closed and reopened ("") where a digit
// follows an escape.
std::string gimpDump(SInt64 width, SInt64 height, int perPixel, const Bytes& pixels) {
  std::string s = "/* GIMP RGB C-Source image dump (x.c) */\n\nstatic const struct {\n  guint  \t width;\n"
                  "  guint  \t height;\n  guint  \t bytes_per_pixel; /* 2:RGB16, 3:RGB, 4:RGBA */ \n"
                  "  guint8 \t pixel_data[" + std::to_string(width) + " * " + std::to_string(height) + " * " +
                  std::to_string(perPixel) + " + 1];\n} gimp_image = {\n  " + std::to_string(width) + ", " +
                  std::to_string(height) + ", " + std::to_string(perPixel) + ",\n  \"";
  std::size_t column = 0;
  bool afterEscape = false;
  for (UInt8 v : pixels) {
    if (column > 70) {
      s += "\"\n  \"";
      column = 0;
      afterEscape = false;
    }
    std::string piece;
    if (v == '"' || v == '\\') {
      piece = std::string("\\") + char(v);
    } else if (v >= 32 && v < 127) {
      if (afterEscape && v >= '0' && v <= '9') piece = "\"\"";
      piece += char(v);
    } else {
      piece = "\\" + std::to_string(v >> 6) + std::to_string((v >> 3) & 7) + std::to_string(v & 7);
      while (piece.size() > 2 && piece[1] == '0') piece.erase(1, 1);
    }
    afterEscape = piece[0] == '\\' && piece[1] >= '0' && piece[1] <= '7';
    s += piece;
    column += piece.size();
  }
  return s + "\",\n};\n\n";
}

Bytes textBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes every(SInt64 n, int perPixel) {
  Bytes p;
  for (SInt64 i = 0; i < n * perPixel; ++i) p.push_back(UInt8(i * 37 + i / 7));
  return p;
}

TEST(GimpCSource, DumpsInTheFormOfGIMPsExport) {
  struct Case {
    int perPixel;
    SInt64 bits;
    bool alpha;
  };
  for (const Case& c : {Case{3, 32, false}, Case{4, 32, true}, Case{1, 8, false}}) {
    SCOPED_TRACE(c.perPixel);
    const SInt64 w = 23, h = 9;
    Bytes pixels = every(w * h, c.perPixel);
    // A marked corner: the first pixel white, opaque.
    for (int k = 0; k < c.perPixel; ++k) pixels[std::size_t(k)] = 255;
    test::CodecHarness harness;
    clearIncompleteImageData();
    ASSERT_TRUE(readCSourceImage(harness.args(textBytes(gimpDump(w, h, c.perPixel, pixels)), "x.c")));
    EXPECT_FALSE(incompleteImageDataReported());
    EXPECT_EQ(harness.verfahren(), "csource");
    EXPECT_EQ(harness.rec()->Format, FOUR_CHAR_CODE("TEXT"));
    EXPECT_EQ(harness.rec()->BitsProPixel, c.bits);
    EXPECT_EQ(getCurrentAlphaContext(harness.document.get()) != nullptr, c.alpha);
    const Bytes rgba = harness.rgba();
    ASSERT_EQ(rgba.size(), std::size_t(4 * w * h));
    for (SInt64 i = 0; i < w * h; ++i) {
      const UInt8* p = pixels.data() + i * c.perPixel;
      const Bytes expected = c.perPixel == 1 ? Bytes{p[0], p[0], p[0], 255}
                                             : Bytes{p[0], p[1], p[2], UInt8(c.perPixel == 4 ? p[3] : 255)};
      ASSERT_EQ(Bytes(rgba.begin() + 4 * i, rgba.begin() + 4 * i + 4), expected) << "pixel " << i;
    }
  }
}

TEST(GimpCSource, LiteralsEscapesAndTheHexadecimalForm) {
  const std::string head = "static const struct {} gimp_image = {\n  4, 1, 3,\n";
  struct Case {
    const char* what;
    std::string body;
    Bytes firstBytes;  // of the 12 the picture holds: its pixels' red, green, blue
  };
  const std::string longLine = "  \"" + std::string(300, 'a') + "\\377\\1\\2\",\n";
  const Case cases[] = {
      {"octal escapes", "  \"\\377\\200\\0\"\n", {255, 128, 0}},
      {"adjacent literals on one line", "  \"ab\"\"cd\"  \"ef\"\n", {'a', 'b', 'c', 'd', 'e', 'f'}},
      {"quote, backslash and unknown escapes", "  \"\\\"\\\\\\q\"\n", {34, 92, 92, 'q'}},
      {"an octal escape above 255, C's letter escapes", "  \"\\777\\n\\t\\?\"\n", {255, 10, 9, '?'}},
      {"the hexadecimal form of a saved dump", "  0xFF, 0x80, 0x00, 0x0A,\n  0x07,\n", {255, 128, 0, 10, 7}},
      {"a line longer than 255 characters", longLine, {'a', 'a', 'a'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::CodecHarness h;
    ASSERT_TRUE(readCSourceImage(h.args(textBytes(head + c.body + "};\n"), "x.c")));
    const Bytes rgba = h.rgba();
    Bytes rgb;
    for (std::size_t i = 0; i < rgba.size(); ++i)
      if (i % 4 != 3) rgb.push_back(rgba[i]);
    EXPECT_EQ(Bytes(rgb.begin(), rgb.begin() + long(c.firstBytes.size())), c.firstBytes);
  }
  // The long line is read whole: its last values land in the second row's place of a
  // 101-pixel-wide picture (303 bytes a row).
  test::CodecHarness wide;
  ASSERT_TRUE(readCSourceImage(wide.args(textBytes("gimp_image = {\n  100, 2, 3,\n" + longLine + "};\n"), "w.c")));
  const Bytes rgba = wide.rgba();
  EXPECT_EQ(Bytes(rgba.begin() + 400, rgba.begin() + 403), (Bytes{255, 1, 2}));
}

TEST(GimpCSource, DeclinedAndShortDumps) {
  const std::string padding(1100, ' ');
  const char* declined[] = {"no struct at all\n  2, 2, 3,\n  \"abc\"\n",
                            "gimp_image = {\n  0, 2, 3,\n  \"abc\"\n",
                            "gimp_image = {\n  2, 2, 0,\n  \"abc\"\n",
                            "gimp_image = {\n  2, -2, 3,\n  \"abc\"\n"};
  for (const char* text : declined) {
    SCOPED_TRACE(text);
    test::CodecHarness h;
    EXPECT_FALSE(readCSourceImage(h.args(textBytes(text), "x.c")));
  }
  test::CodecHarness late;
  EXPECT_FALSE(readCSourceImage(late.args(textBytes(padding + "gimp_image = {\n  1, 1, 3,\n  \"abc\"\n"), "x.c")));
  // Pixel data that end early: the picture opens with what arrived, marked as cut.
  clearIncompleteImageData();
  test::CodecHarness cut;
  ASSERT_TRUE(readCSourceImage(cut.args(textBytes("gimp_image = {\n  2, 2, 3,\n  \"abcdef\"\n"), "x.c")));
  EXPECT_TRUE(incompleteImageDataReported());
  EXPECT_EQ(cut.rgba()[4], 'd');
  clearIncompleteImageData();
}

// The writer's text opens again through the reader: colour, alpha and grey pictures
// written and read again are the pictures that were written.
TEST(GimpCSource, WrittenDumpsOpenAgain) {
  for (int perPixel : {3, 4, 1}) {
    SCOPED_TRACE(perPixel);
    const SInt64 w = 23, h = 9;
    test::CodecHarness source;
    ASSERT_TRUE(readCSourceImage(source.args(textBytes(gimpDump(w, h, perPixel, every(w * h, perPixel))), "x.c")));
    test::WriteTarget target;
    CodecWriteArgs args = target.args(source.context.get(), source.document.get(),
                                      getCurrentImageContext(source.document.get()), "out.c");
    args.alpha = getCurrentAlphaContext(source.document.get());
    ASSERT_TRUE(writeGimpCSourceImage(args));
    const Bytes written = test::readFileBytes(target.folder.file("out.c"));
    const std::string text(written.begin(), written.end());
    // A grey dump is read into a colour layer, which is written as colour.
    const int writtenPerPixel = perPixel == 1 ? 3 : perPixel;
    EXPECT_NE(text.find("  " + std::to_string(w) + ", " + std::to_string(h) + ", " +
                        std::to_string(writtenPerPixel) + ", \r\n"),
              std::string::npos);
    test::CodecHarness back;
    clearIncompleteImageData();
    ASSERT_TRUE(readCSourceImage(back.args(written, "out.c")));
    EXPECT_FALSE(incompleteImageDataReported());
    EXPECT_EQ(back.rgba(), source.rgba());
  }
  // A 2 × 1 colour picture: one line of six values, none of them followed by ", " at
  // the end, then the closing brace.
  test::CodecHarness pair;
  ASSERT_TRUE(readCSourceImage(pair.args(textBytes("gimp_image = {\n  2, 1, 3,\n  \"\\377\\1\\2abc\"\n"), "p.c")));
  test::WriteTarget target;
  ASSERT_TRUE(writeGimpCSourceImage(
      target.args(pair.context.get(), pair.document.get(), getCurrentImageContext(pair.document.get()), "p.c")));
  const Bytes written = test::readFileBytes(target.folder.file("p.c"));
  const std::string text(written.begin(), written.end());
  const std::string tailText = "} gimp_image = {\r\n  2, 1, 3, \r\n  0xFF, 0x01, 0x02, 0x61, 0x62, 0x63\r\n};\r\n";
  ASSERT_GE(text.size(), tailText.size());
  EXPECT_EQ(text.substr(text.size() - tailText.size()), tailText);
  EXPECT_EQ(text.rfind("/* GIMP C-Source image dump */\r\n", 0), 0u);
}

}  // namespace
}  // namespace od
