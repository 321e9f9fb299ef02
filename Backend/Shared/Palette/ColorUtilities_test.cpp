/*
 * Runs the colour commands on tiny documents and compares single pixels with values worked out by
 * hand. Each test fills a bitmap context, wraps it in a document through newDocument and reads the
 * result back from the same context, which the document edits in place. The fixture supplies the
 * context for the commands and, through the document's bridge, the undo state. The QR test instead
 * composes its pictures with external tools and depends on those being installed.
 */
#include "Backend/Shared/Palette/ColorUtilities.h"

#include <gtest/gtest.h>

#include "Backend/Utils/HostServices.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using testsupport::ContextPtr;

// Row 0 is the default because most contexts here are a single row.
UInt8* rowOf(CGContextRef c, std::size_t y = 0) {
  return static_cast<UInt8*>(CGBitmapContextGetData(c)) + y * CGBitmapContextGetBytesPerRow(c);
}

/// An xRGB context of one row of the colours given (byte 0 of each pixel set to 0xAA).
ContextPtr colourRow(const std::vector<std::array<UInt8, 3>>& colours) {
  ContextPtr c(ODQCreateXRGBBitmapContext(colours.size(), 1));
  for (std::size_t x = 0; x < colours.size(); ++x) {
    // A marker in the byte that carries no colour, so that a command overwriting it can be
    // noticed.
    rowOf(c.get())[4 * x] = 0xAA;
    std::memcpy(rowOf(c.get()) + 4 * x + 1, colours[x].data(), 3);
  }
  return c;
}

// Leaves out byte 0, so comparisons concern the colour alone.
std::array<UInt8, 3> pixel(CGContextRef c, std::size_t x, std::size_t y = 0) {
  const UInt8* p = rowOf(c, y) + 4 * x + 1;
  return {p[0], p[1], p[2]};
}

// Multiplying by 257 repeats the byte in both halves: 100 becomes 0x6464, whose high byte is 100
// again.
RGBColor rgb8(int r, int g, int b) { return RGBColor{UInt16(r * 257), UInt16(g * 257), UInt16(b * 257)}; }

class ColorUtilitiesTest : public testsupport::CoreFixture {};

TEST_F(ColorUtilitiesTest, SwappingColours) {
  // Palette indices 3 and 7 change places in one pass.
  ContextPtr indexed(ODQCreateGrayBitmapContext(4, 1, 8));
  // Index 5 belongs to neither colour and must stay.
  const UInt8 indices[4] = {3, 7, 5, 3};
  std::memcpy(rowOf(indexed.get()), indices, 4);
  auto d8 = newDocument(indexed);
  // The colours are left empty because at 8 bits only the two indices are compared.
  swapDocumentColors(context, d8.get(), 3, {}, 7, {}, 0);
  EXPECT_EQ(std::string(rowOf(indexed.get()), rowOf(indexed.get()) + 4), std::string("\7\3\5\7"));
  // There is no selection region, so the swap has registered its undo step.
  EXPECT_EQ(d8.bridge->undo.undoActionName(), "Swap Colors");

  // 32 bits within a tolerance of 10: the deviation is mirrored around the other colour;
  // a pixel near both counts as near colour 1.
  ContextPtr colour = colourRow({{105, 100, 100}, {200, 50, 50}, {195, 55, 50}, {150, 80, 80}, {0, 0, 0}});
  auto d32 = newDocument(colour);
  swapDocumentColors(context, d32.get(), 0, rgb8(100, 100, 100), 0, rgb8(200, 50, 50), 10);
  EXPECT_EQ(pixel(colour.get(), 0), (std::array<UInt8, 3>{195, 50, 50}));
  EXPECT_EQ(pixel(colour.get(), 1), (std::array<UInt8, 3>{100, 100, 100}));
  EXPECT_EQ(pixel(colour.get(), 2), (std::array<UInt8, 3>{105, 95, 100}));
  EXPECT_EQ(pixel(colour.get(), 4), (std::array<UInt8, 3>{0, 0, 0}));
  EXPECT_EQ(rowOf(colour.get())[0], 0xAA);

  ContextPtr both = colourRow({{110, 100, 100}});
  auto dBoth = newDocument(both);
  swapDocumentColors(context, dBoth.get(), 0, rgb8(100, 100, 100), 0, rgb8(120, 100, 100), 10);
  EXPECT_EQ(pixel(both.get(), 0), (std::array<UInt8, 3>{110, 100, 100}));  // 120 + 100 - 110
  // With tolerance 0 the same two colours are exchanged outright, with no offset to mirror.
  ContextPtr exact = colourRow({{100, 100, 100}, {120, 100, 100}});
  auto dExact = newDocument(exact);
  swapDocumentColors(context, dExact.get(), 0, rgb8(100, 100, 100), 0, rgb8(120, 100, 100), 0);
  EXPECT_EQ(pixel(exact.get(), 0), (std::array<UInt8, 3>{120, 100, 100}));
  EXPECT_EQ(pixel(exact.get(), 1), (std::array<UInt8, 3>{100, 100, 100}));
}

TEST_F(ColorUtilitiesTest, CountingAndUsedIndices) {
  ContextPtr colour = colourRow({{255, 255, 255}, {255, 255, 254}, {255, 255, 255}});
  // The two white pixels now differ in byte 0, and both must still be counted.
  rowOf(colour.get())[0] = 0;  // byte 0 differs between the white pixels
  auto d32 = newDocument(colour);
  EXPECT_EQ(countPixelsOfColor(d32.get(), 255, 255, 255), 2);
  UInt8 table[256];
  // Filled with 9 first, so the zeros found afterwards prove that the table is cleared even for a
  // 32-bit image, which has no indices.
  std::memset(table, 9, 256);
  markUsedPaletteIndices(d32.get(), table);
  EXPECT_EQ(std::count(table, table + 256, 0), 256);

  ContextPtr indexed(ODQCreateGrayBitmapContext(3, 2, 8));
  // Three pixels of 4 in the first row and one at the end of the second make four; the other two
  // are 200.
  std::memset(rowOf(indexed.get()), 4, 3);
  std::memset(rowOf(indexed.get(), 1), 200, 3);
  rowOf(indexed.get(), 1)[2] = 4;
  auto d8 = newDocument(indexed);
  EXPECT_EQ(countPixelsOfColor(d8.get(), 4, 0, 0), 4);
  markUsedPaletteIndices(d8.get(), table);
  EXPECT_EQ(std::count(table, table + 256, 1), 2);
  // Entries are 0 or 1, so a sum of 2 means that exactly these two indices are marked.
  EXPECT_EQ(table[4] + table[200], 2);
}

TEST_F(ColorUtilitiesTest, CombiningThroughTheSourcesMask) {
  // Only the source has alpha: where its mask is 0 the target stays; elsewhere the
  // target's weight is 255 - mask. The mask has one row less than the images: the
  // target's last row lies beyond it and stays as it was.
  ContextPtr target = colourRow({{100, 100, 100}, {100, 100, 100}, {100, 100, 100}});
  ContextPtr targetTwoRows(ODQCreateXRGBBitmapContext(3, 2));
  // 12 bytes are three pixels of 4 bytes, filler included.
  std::memcpy(rowOf(targetTwoRows.get()), rowOf(target.get()), 12);
  std::memcpy(rowOf(targetTwoRows.get(), 1), rowOf(target.get()), 12);
  ContextPtr source(ODQCreateXRGBBitmapContext(3, 2));
  std::memset(CGBitmapContextGetData(source.get()), 200, ODQGetBitmapContextDataSize(source.get()));
  ContextPtr mask(ODQCreateGrayBitmapContext(3, 1, 8));
  // One value for each case: target kept, target replaced, and a mix of one fifth source.
  const UInt8 m[3] = {0, 255, 51};
  std::memcpy(rowOf(mask.get()), m, 3);
  auto to = newDocument(targetTwoRows);
  // The mask is attached to the source alone, so the command has to fall back to it.
  auto from = newDocument(source, mask);
  combineDocumentsThroughAlpha(context, to.get(), from.get(), true, 1);
  EXPECT_EQ(pixel(targetTwoRows.get(), 0), (std::array<UInt8, 3>{100, 100, 100}));
  EXPECT_EQ(pixel(targetTwoRows.get(), 1), (std::array<UInt8, 3>{200, 200, 200}));
  EXPECT_EQ(pixel(targetTwoRows.get(), 2), (std::array<UInt8, 3>{120, 120, 120}));  // (100 x 204 + 200 x 51) / 255
  for (std::size_t x = 0; x < 3; ++x) EXPECT_EQ(pixel(targetTwoRows.get(), x, 1), (std::array<UInt8, 3>{100, 100, 100}));
  EXPECT_FALSE(to.bridge->undo.canUndo());  // both 32 bits: no undo step

  // Neither has alpha: message 212 names both files.
  std::vector<std::string> messages;
  // Starts from a copy of the current services so that only the log is replaced.
  HostServices services = hostServices();
  services.log = [&](const std::string& line) { messages.push_back(line); };
  installHostServices(services);
  auto a = newDocument(colourRow({{1, 2, 3}}));
  auto b = newDocument(colourRow({{4, 5, 6}}));
  // The message is expected to name the files without their folder.
  a.data->setFileURL("/p/one.png");
  b.data->setFileURL("/p/two.png");
  combineDocumentsThroughAlpha(context, a.get(), b.get(), true, 1);
  // The target keeps its pixels when the command ends with the message.
  EXPECT_EQ(pixel(getCurrentImageContext(a.get()), 0), (std::array<UInt8, 3>{1, 2, 3}));
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().find("combine isn't possible because the image size is different (\"one.png\" and "
                                 "\"two.png\")"),
            std::string::npos)
      << messages.back();
}

/// The text of raw RGB bytes of an image file as an xRGB context.
ContextPtr contextFromRGBFile(const std::string& path, std::size_t width, std::size_t height) {
  // The file has no header, just 3 bytes a pixel, so its size is the only check that the
  // conversion worked. On a mismatch an empty pointer is returned, which the caller asserts on.
  const std::vector<std::uint8_t> bytes = test::readFileBytes(path);
  if (bytes.size() != width * height * 3)
    return {};
  ContextPtr c(ODQCreateXRGBBitmapContext(width, height));
  // The file is packed without padding while the context's rows may be longer, so each pixel is
  // placed separately and byte 0 is left alone.
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x) std::memcpy(rowOf(c.get(), y) + 4 * x + 1, &bytes[3 * (y * width + x)], 3);
  return c;
}

TEST_F(ColorUtilitiesTest, QRCodesPastedIntoAPhotoAreFound) {
  // The test needs all three tools: Pillow paints the photo, qrencode draws the symbol and convert
  // pastes it in.
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("qrencode"), "qrencode");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  test::ScratchFolder dir;
  // A noisy photo-like picture from Pillow.
  ASSERT_TRUE(test::runPython(dir.path(), R"(
import sys, random
from PIL import Image, ImageDraw, ImageFilter
random.seed(3)
img = Image.new("RGB", (640, 480))
d = ImageDraw.Draw(img)
for i in range(300):
    x, y = random.randrange(640), random.randrange(480)
    d.ellipse((x, y, x + random.randrange(10, 80), y + random.randrange(10, 80)),
              fill=(random.randrange(256), random.randrange(256), random.randrange(256)))
img.filter(ImageFilter.GaussianBlur(2)).save(sys.argv[1])
)",
                              dir.file("photo.png")));
  // The transforms cover an upright symbol and two rotated ones, and the last text has characters
  // outside ASCII, which must come back byte for byte.
  struct Case { const char* text; const char* transform; };
  const Case cases[] = {
      {"HELLO ORDALITH 123", "-scale 200%"},
      {"https://example.org/q?a=1&b=two", "-scale 150% -background white -rotate 30"},
      {"Grüße aus Köln", "-scale 300% -background white -rotate -80"},
  };
  for (const Case& c : cases) {
    const std::string qr = dir.file("qr.png"), out = dir.file("out.rgb");
    // The single quotes keep the shell from acting on the ? and & in the second text; a text
    // containing a single quote would break the command.
    ASSERT_TRUE(test::runCommand("qrencode -m 2 -s 3 -o " + qr + " '" + std::string(c.text) + "'"));
    // The symbol is pasted 120 pixels from the left and 60 from the top, the offsets the bounds
    // are checked against below.
    ASSERT_TRUE(test::runCommand("convert " + dir.file("photo.png") + " \\( " + qr + " " + c.transform +
                                 " \\) -geometry +120+60 -composite -depth 8 rgb:" + out));
    ContextPtr image = contextFromRGBFile(out, 640, 480);
    ASSERT_TRUE(image) << c.text;
    auto doc = newDocument(image);
    const auto found = detectQRCodesInDocument(doc.get());
    ASSERT_TRUE(found.has_value());
    // Exactly one, so the blobs of the background must not be reported as codes.
    ASSERT_EQ(found->size(), 1u) << c.text;
    const QRCodeFeature& f = found->front();
    EXPECT_EQ(f.messageString, c.text);
    // The symbol lies right of x = 120 and below the top 60 rows (y up from the bottom).
    EXPECT_GE(f.bounds.origin.x, 120) << c.text;
    // The top edge of the bounds is its largest y, so 60 rows down from the top means at most 420.
    EXPECT_LE(CGRectGetMaxY(f.bounds), 480 - 60) << c.text;
    EXPECT_GT(f.bounds.size.width, 40) << c.text;
  }
  // A document without an image gives no array at all, which differs from an empty list of codes.
  auto empty = newDocument({});
  EXPECT_FALSE(detectQRCodesInDocument(empty.get()).has_value());
}

}  // namespace
}  // namespace od
