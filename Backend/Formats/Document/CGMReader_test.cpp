#include "Backend/Formats/Document/CGMReader.h"

#include <gtest/gtest.h>

#include <bit>

#include "Backend/Formats/Document/DocumentTestSupport.h"
#include "Backend/Formats/Raster/PC/PCTestSupport.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/LeakCheckerSuppressions.h"
#include "Backend/Utils/SizedBlock.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using CGMBytes = std::vector<std::uint8_t>;

/// Elements in the binary encoding: short form up to 30 bytes, long form (one or more
/// partitions) when asked or longer.
struct CGMBuilder {
  CGMBytes bytes;
  CGMBuilder& element(int cls, int id, const CGMBytes& params, std::vector<std::size_t> partitions = {}) {
    const auto word = [&](std::uint32_t w) { bytes.insert(bytes.end(), {std::uint8_t(w >> 8), std::uint8_t(w)}); };
    if (partitions.empty() && params.size() <= 30) {
      word(std::uint32_t(cls << 12 | id << 5 | int(params.size())));
      bytes.insert(bytes.end(), params.begin(), params.end());
      if (params.size() & 1) bytes.push_back(0);
      return *this;
    }
    if (partitions.empty()) partitions = {params.size()};
    word(std::uint32_t(cls << 12 | id << 5 | 31));
    std::size_t at = 0;
    for (std::size_t i = 0; i < partitions.size(); ++i) {
      const std::size_t n = partitions[i];
      word(std::uint32_t(n | (i + 1 < partitions.size() ? 0x8000 : 0)));
      bytes.insert(bytes.end(), params.begin() + std::ptrdiff_t(at), params.begin() + std::ptrdiff_t(at + n));
      if (n & 1) bytes.push_back(0);
      at += n;
    }
    return *this;
  }
  static CGMBytes be16(std::vector<int> values) {
    CGMBytes b;
    for (int v : values) b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
    return b;
  }
  CGMBuilder& begin() { return element(0, 1, {0}); }
  CGMBuilder& end() { return element(0, 2, {}); }
  CGMBuilder& vdcInteger() { return element(1, 3, be16({0})); }
  CGMBuilder& fillColour(int r, int g, int b) { return element(5, 23, {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)}); }
  CGMBuilder& rectangle(int x1, int y1, int x2, int y2) { return element(4, 11, be16({x1, y1, x2, y2})); }
};

struct CGMHarness {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::shared_ptr<ODDocumentData> document;
  bool read(const CGMBytes& file, const std::string& name = "t.cgm", bool probe = false) {
    document = ODDocumentData::create(context.get());
    return readCGMImage(context.get(), document.get(), file.data(), SInt64(file.size()), name, probe, 1, nullptr);
  }
  SInt64 width() { return getImageWidth(document.get()); }
  SInt64 height() { return getImageHeight(document.get()); }
  std::array<int, 3> pixel(SInt64 x, SInt64 y) {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return {-1, -1, -1};
    const test::Bytes rgba = test::documentRGBA(document.get());
    const std::size_t at = std::size_t((y * width() + x) * 4);
    return {rgba[at], rgba[at + 1], rgba[at + 2]};
  }
  std::string comment() {
    const T_BildRecS* rec = document->bildPtr();
    if (!rec->KommentarPtr) return {};
    return std::string(static_cast<const char*>(rec->KommentarPtr), std::size_t(getSizedBlockSize(rec->KommentarPtr)));
  }
  void option(const char* key, std::int64_t value) {
    context->userDefaults()->setValueForKey(PropertyValue(value), key);
  }
};

constexpr std::array<int, 3> kWhite{255, 255, 255};

/// A 20 × 10 picture (integer VDC from 0, 0) with a red rectangle from (5, 2) to (15, 8).
CGMBuilder redRectangle() {
  CGMBuilder b;
  b.begin().vdcInteger().fillColour(255, 0, 0).rectangle(0, 0, 0, 0).rectangle(5, 2, 15, 8);
  b.rectangle(20, 10, 20, 10);
  return b;
}

TEST(CGMReader, ExtentAndDrawing) {
  CGMHarness h;
  {
    CGMBuilder b = redRectangle();
    b.end();
    ASSERT_TRUE(h.read(b.bytes));
    EXPECT_EQ(h.width(), 22);  // the extent plus 2
    EXPECT_EQ(h.height(), 12);
    EXPECT_EQ(h.document->bildPtr()->Format, FOUR_CHAR_CODE("CGMm"));
    // y grows upwards: the rectangle's rows 2 to 8 are image rows 12 - 8 to 12 - 2.
    EXPECT_EQ(h.pixel(10, 6), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(h.pixel(10, 2), kWhite);
    EXPECT_EQ(h.pixel(2, 6), kWhite);
  }
  // A zero word before the first header; another name opens by the dispatch but not by
  // the detection probe.
  {
    CGMBuilder b = redRectangle();
    b.end();
    CGMBytes zero = {0, 0};
    zero.insert(zero.end(), b.bytes.begin(), b.bytes.end());
    EXPECT_TRUE(h.read(zero));
    EXPECT_FALSE(h.read(b.bytes, "t.dat", true));
    EXPECT_TRUE(h.read(b.bytes, "t.dat", false));
    EXPECT_FALSE(h.read(CGMBuilder().element(0, 2, {}).bytes));  // not BEGIN METAFILE first
  }
  // A polyline in long form whose second point straddles two partitions draws as the
  // short form does; the element after it is found.
  {
    const CGMBytes points = CGMBuilder::be16({2, 2, 18, 2, 18, 8});
    CGMBuilder shortForm = redRectangle(), longForm = redRectangle();
    shortForm.element(5, 4, {0, 0, 255}).element(4, 1, points).fillColour(0, 255, 0).rectangle(0, 0, 2, 2).end();
    longForm.element(5, 4, {0, 0, 255}).element(4, 1, points, {5, 1, 6}).fillColour(0, 255, 0).rectangle(0, 0, 2, 2).end();
    ASSERT_TRUE(h.read(shortForm.bytes));
    const test::Bytes expected = test::documentRGBA(h.document.get());
    ASSERT_TRUE(h.read(longForm.bytes));
    EXPECT_EQ(test::documentRGBA(h.document.get()), expected);
    EXPECT_EQ(h.pixel(1, 10), (std::array<int, 3>{0, 255, 0}));
  }
  // A picture of polymarkers only, or of texts only, has no bounds: message 127.
  {
    CGMBuilder markers;
    markers.begin().vdcInteger().element(4, 3, CGMBuilder::be16({5, 5})).end();
    EXPECT_FALSE(h.read(markers.bytes));
    EXPECT_NE(h.context->messageStr.find("contains no elements"), std::string::npos) << h.context->messageStr;
    CGMBuilder texts;
    CGMBytes text = CGMBuilder::be16({5, 5, 1});
    text.insert(text.end(), {2, 'h', 'i'});
    texts.begin().vdcInteger().element(4, 4, text).end();
    EXPECT_FALSE(h.read(texts.bytes));
  }
  // A polyline with polymarkers opens; the comment lists the marker element as 4/3.
  {
    CGMBuilder b = redRectangle();
    b.element(4, 3, CGMBuilder::be16({5, 5})).element(4, 1, CGMBuilder::be16({0, 0, 20, 10})).end();
    ASSERT_TRUE(h.read(b.bytes));
    EXPECT_NE(h.comment().find("Ignored Opcodes:4/3"), std::string::npos) << h.comment();
  }
  // An indexed colour beyond the colour table draws grey 127.
  {
    CGMBuilder b;
    b.begin().vdcInteger().element(5, 34, {0, 10, 20, 30}).element(5, 23, {5}).rectangle(0, 0, 10, 10);
    b.element(5, 23, {0}).rectangle(10, 0, 20, 10).end();
    ASSERT_TRUE(h.read(b.bytes));
    EXPECT_EQ(h.pixel(5, 6), (std::array<int, 3>{127, 127, 127}));
    EXPECT_EQ(h.pixel(15, 6), (std::array<int, 3>{10, 20, 30}));
  }
  // Fill with the edge on top; the edge alone.
  {
    CGMBuilder b;
    b.begin().vdcInteger().fillColour(0, 0, 255).element(5, 29, {255, 0, 0}).element(5, 30, CGMBuilder::be16({1}));
    b.element(4, 7, CGMBuilder::be16({2, 2, 18, 2, 18, 18, 2, 18}));
    b.element(5, 22, CGMBuilder::be16({0})).element(4, 7, CGMBuilder::be16({22, 2, 38, 2, 38, 18, 22, 18})).end();
    ASSERT_TRUE(h.read(b.bytes));
    EXPECT_EQ(h.pixel(10, 10), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(h.pixel(30, 10), kWhite);
    // The picture starts at its drawing (x 2): the second polygon's left edge is column 20.
    EXPECT_EQ(h.pixel(20, 10)[0], 255);
    EXPECT_LT(h.pixel(20, 10)[2], 200);
  }
}

TEST(CGMReader, ScalingAndTheColourValueExtent) {
  CGMHarness h;
  // Integer VDC pictures larger than the maximum are reduced (a picture 4096 wide to
  // 2048), smaller ones keep scale 1.
  {
    CGMBuilder b;
    b.begin().vdcInteger().fillColour(0, 0, 0).rectangle(0, 0, 4096, 1024).end();
    ASSERT_TRUE(h.read(b.bytes));
    EXPECT_EQ(h.width(), 2048 + 2);
    EXPECT_EQ(h.height(), 512 + 2);
  }
  // Real VDC: enlarged until one side reaches its maximum; a circle of radius 10 scaled
  // by 2 fills a 40 × 40 square.
  {
    h.option("maxXMetafileGEM", 40);
    h.option("maxYMetafileGEM", 40);
    CGMBuilder b;
    const auto real = [](std::vector<int> values) {  // 32-bit fixed reals: whole, fraction
      CGMBytes out;
      for (int v : values) {
        const CGMBytes part = CGMBuilder::be16({v, 0});
        out.insert(out.end(), part.begin(), part.end());
      }
      return out;
    };
    b.begin().element(1, 3, CGMBuilder::be16({1})).element(3, 2, CGMBuilder::be16({1, 16, 16}));
    b.fillColour(0, 128, 0).element(4, 12, real({20, 20, 10})).end();
    ASSERT_TRUE(h.read(b.bytes));
    EXPECT_EQ(h.width(), 42);
    EXPECT_EQ(h.height(), 42);
    EXPECT_EQ(h.pixel(20, 20), (std::array<int, 3>{0, 128, 0}));
    EXPECT_EQ(h.pixel(1, 21)[1], 128);   // the left end of the 40 × 40 ellipse
    EXPECT_EQ(h.pixel(21, 40)[1], 128);  // its bottom
    EXPECT_EQ(h.pixel(4, 4), kWhite);
    h.option("maxXMetafileGEM", 2048);
    h.option("maxYMetafileGEM", 2048);
  }
  // Without VDC TYPE, "numberFormatCGMGEM" 1 reads the coordinates as reals after a REAL
  // PRECISION element: a 10 × 5 float rectangle is enlarged, then reduced, to 40 × 20.
  {
    h.option("maxXMetafileGEM", 40);
    h.option("maxYMetafileGEM", 40);
    h.option("numberFormatCGMGEM", 1);
    CGMBytes floats;
    for (float v : {0.0f, 0.0f, 10.0f, 5.0f}) {
      const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
      floats.insert(floats.end(), {std::uint8_t(bits >> 24), std::uint8_t(bits >> 16), std::uint8_t(bits >> 8),
                                   std::uint8_t(bits)});
    }
    CGMBuilder b;
    b.begin().element(1, 5, CGMBuilder::be16({0, 9, 23})).fillColour(0, 0, 0).element(4, 11, floats).end();
    ASSERT_TRUE(h.read(b.bytes));
    EXPECT_EQ(h.width(), 42);
    EXPECT_EQ(h.height(), 22);
    EXPECT_EQ(h.pixel(20, 10), (std::array<int, 3>{0, 0, 0}));
    h.option("numberFormatCGMGEM", 0);
    h.option("maxXMetafileGEM", 2048);
    h.option("maxYMetafileGEM", 2048);
  }
  // With the minimum-size option off the picture keeps its origin.
  {
    h.option("minSizeMetaFileGEM", 0);
    CGMBuilder b;
    b.begin().vdcInteger().fillColour(0, 0, 0).rectangle(10, 10, 20, 20).end();
    ASSERT_TRUE(h.read(b.bytes));
    EXPECT_EQ(h.width(), 22);
    h.option("minSizeMetaFileGEM", 1);
    ASSERT_TRUE(h.read(b.bytes));
    EXPECT_EQ(h.width(), 12);
  }
  // A colour value extent whose minimum is its maximum gives black, without dividing.
  {
    CGMBuilder b;
    b.begin().element(1, 10, {0, 0, 9, 0, 0, 9}).vdcInteger().fillColour(200, 100, 50).rectangle(0, 0, 10, 10).end();
    ASSERT_TRUE(h.read(b.bytes));
    EXPECT_EQ(h.pixel(5, 5), (std::array<int, 3>{0, 0, 0}));
  }
}

TEST(CGMReader, CellArraysArePixelExact) {
  CGMHarness h;
  h.option("minSizeMetaFileGEM", 0);
  // 2 × 2 cells over an 8 × 4 area (P top left, Q bottom right, R top right), packed and
  // run-length: each cell 4 × 2 pixels.
  const CGMBytes corners = CGMBuilder::be16({0, 4, 8, 0, 8, 4, 2, 2, 0, 1});
  const CGMBytes packed = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  const auto cells = [&](const CGMBytes& mode, const CGMBytes& data) {
    CGMBytes params = corners;
    params.resize(params.size() - 2);
    params.insert(params.end(), mode.begin(), mode.end());
    params.insert(params.end(), data.begin(), data.end());
    CGMBuilder b;
    b.begin().vdcInteger().element(2, 2, CGMBuilder::be16({1})).element(4, 9, params).end();
    return b.bytes;
  };
  CGMBytes runs;
  for (std::uint8_t v : {std::uint8_t(0), std::uint8_t(2), std::uint8_t(9), std::uint8_t(9), std::uint8_t(9),
                         std::uint8_t(0), std::uint8_t(1), std::uint8_t(1), std::uint8_t(2), std::uint8_t(3),
                         std::uint8_t(0), std::uint8_t(1), std::uint8_t(4), std::uint8_t(5), std::uint8_t(6)})
    runs.push_back(v);
  for (const auto& [name, file] : {std::pair{"packed", cells(CGMBuilder::be16({1}), packed)},
                                   std::pair{"run-length", cells(CGMBuilder::be16({0}), runs)}}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(h.read(file));
    ASSERT_EQ(h.width(), 10);
    ASSERT_EQ(h.height(), 6);
    const bool isPacked = std::string(name) == "packed";
    const std::array<int, 3> topLeft = isPacked ? std::array<int, 3>{255, 0, 0} : std::array<int, 3>{9, 9, 9};
    const std::array<int, 3> bottomRight = isPacked ? std::array<int, 3>{255, 255, 0} : std::array<int, 3>{4, 5, 6};
    // The area's top left lies at image row 6 - 4 = 2.
    for (int y = 2; y < 4; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(h.pixel(x, y), topLeft) << x << "," << y;
    for (int y = 4; y < 6; ++y)
      for (int x = 4; x < 8; ++x) EXPECT_EQ(h.pixel(x, y), bottomRight) << x << "," << y;
    EXPECT_EQ(h.pixel(9, 2), kWhite);
  }
}

TEST(CGMReader, DamagedFilesAreRefusedOrReadAsFarAsTheyGo) {
  struct Case {
    const char* name;
    CGMBytes file;
    bool opens;
  };
  CGMBuilder precision0, precision65, vdcPrecision0, pastEnd, huge, table;
  precision0.begin().element(1, 4, CGMBuilder::be16({0})).rectangle(0, 0, 9, 9).end();
  precision65.begin().element(1, 7, CGMBuilder::be16({65})).rectangle(0, 0, 9, 9).end();
  vdcPrecision0.begin().element(3, 1, CGMBuilder::be16({0})).rectangle(0, 0, 9, 9).end();
  pastEnd.begin().vdcInteger().rectangle(0, 0, 9, 9);
  pastEnd.bytes.insert(pastEnd.bytes.end(), {0x41, 0x7F, 0xFF, 0xFF, 0, 1});  // partitions past the end
  // 32-bit integers, 16-bit coordinates: 65535 × 65535 cells in a few bytes.
  huge.begin().element(1, 4, CGMBuilder::be16({32})).vdcInteger().element(3, 1, CGMBuilder::be16({16}));
  huge.element(2, 2, CGMBuilder::be16({1})).rectangle(0, 0, 9, 9);
  huge.element(4, 9, CGMBuilder::be16({0, 9, 9, 0, 9, 9, 0, 0xFFFF, 0, 0xFFFF, 0, 0, 1, 7, 7})).end();
  table.begin().vdcInteger().element(5, 34, {250, 1, 2, 3}).element(5, 34, {0}).rectangle(0, 0, 9, 9).end();
  const Case cases[] = {
      {"integer precision 0", precision0.bytes, false},
      {"colour precision 65", precision65.bytes, false},
      {"VDC integer precision 0", vdcPrecision0.bytes, false},
      {"partitions past the end", pastEnd.bytes, true},
      {"65535 × 65535 cell array", huge.bytes, true},
      {"colour tables at odd places", table.bytes, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGMHarness h;
    EXPECT_EQ(h.read(c.file), c.opens);
  }
  // Every shorter piece of a file of every element kind ends without a fault.
  CGMBuilder all = redRectangle();
  all.element(4, 1, CGMBuilder::be16({2, 2, 18, 2, 18, 8}), {5, 1, 6}).element(4, 12, CGMBuilder::be16({5, 5, 3}));
  CGMBytes text = CGMBuilder::be16({5, 5, 1});
  text.insert(text.end(), {3, 'a', 0xE9, 'c'});
  all.element(4, 4, text).element(2, 7, {1, 2, 3}).element(4, 9, CGMBuilder::be16({0, 4, 8, 0, 8, 4, 1, 1, 0, 1, 1, 2}));
  all.end();
  CGMHarness h;
  for (std::size_t n = 0; n < all.bytes.size(); ++n) h.read(CGMBytes(all.bytes.begin(), all.bytes.begin() + std::ptrdiff_t(n)));
}

// The program converts a CGM file to the picture the reader makes.
TEST(CGMReaderProgram, ConvertsAsTheReaderReads) {
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty() && test::havePillow(), "the ordalith program of this build and Pillow");
  test::ScratchFolder folder;
  CGMBuilder b = redRectangle();
  b.element(5, 4, {0, 0, 255}).element(4, 1, CGMBuilder::be16({2, 2, 18, 2, 18, 8})).end();
  const std::string path = folder.file("t.cgm"), out = folder.file("out.png"), log = folder.file("log.txt");
  ASSERT_TRUE(test::writeFileBytes(path, b.bytes));
  ASSERT_TRUE(test::runCommand("XDG_CONFIG_HOME='" + folder.path() + "' " + program + " -convert " + path +
                                   " -format PNG -to " + out,
                               log))
      << test::captureCommand("cat " + log);
  CGMHarness h;
  ASSERT_TRUE(h.read(b.bytes));
  EXPECT_EQ(test::pillowRGBA(folder, out), test::documentRGBA(h.document.get()));
}

// The drawing pass draws onto a PDF page of the picture's size as into the reader's
// bitmap: shapes and text stay vectors, the cell array becomes the page's one picture.
TEST(CGMDrawing, DrawsPagesOfAPDFContextAsItDrawsBitmaps) {
  OD_REQUIRE_INSTALLED(test::haveTool("pdftoppm") && test::haveTool("pdfimages") && test::haveTool("pdftotext") &&
                           test::havePillow(),
                       "Debian's poppler-utils and Pillow");
  CGMBuilder b;
  b.begin().vdcInteger().fillColour(255, 0, 0).rectangle(0, 0, 0, 0).rectangle(10, 10, 60, 40);
  b.element(5, 4, {0, 0, 255}).element(4, 1, CGMBuilder::be16({10, 90, 190, 90, 190, 50}));
  CGMBytes cells = CGMBuilder::be16({110, 40, 190, 10, 190, 40, 2, 2, 0, 1});
  cells.resize(cells.size() - 2);
  for (std::uint8_t v : {0, 1, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0}) cells.push_back(v);
  b.element(2, 2, CGMBuilder::be16({1})).element(4, 9, cells);
  CGMBytes text = CGMBuilder::be16({20, 60, 1});
  text.insert(text.end(), {5, 'W', 'o', 'r', 'd', 's'});
  b.element(4, 4, text).rectangle(200, 100, 200, 100).end();
  CGMHarness h;
  ASSERT_TRUE(h.read(b.bytes));

  CGMDecoderState s;
  SInt64 position = 0;
  readCGMElementHeader(b.bytes.data(), SInt64(b.bytes.size()), &position, s);
  auto document = ODDocumentData::create(h.context.get());
  ASSERT_TRUE(scanCGMExtent(h.context.get(), b.bytes.data(), &position, s, document.get(), "t.cgm", 1,
                            SInt64(b.bytes.size())));
  ASSERT_EQ(s.imageWidth, h.width());
  test::ScratchFolder folder;
  const std::string path = folder.file("t.pdf");
  {
    CGPtr<CGContext> pdf(CGPDFContextCreateWithPath(path.c_str()));
    ASSERT_TRUE(pdf);
    CGPDFContextBeginPage(pdf.get(), CGRectMake(0, 0, double(s.imageWidth), double(s.imageHeight)));
    renderCGMElements(b.bytes.data(), SInt64(b.bytes.size()), s, nullptr, pdf.get(), document.get());
    ASSERT_TRUE(CGPDFContextClose(pdf.get()));
  }
  EXPECT_EQ(test::captureCommand("pdfimages -list '" + path + "' | tail -n +3 | wc -l"), "1\n");
  EXPECT_NE(test::captureCommand("pdftotext '" + path + "' -").find("Words"), std::string::npos);
  const test::Bytes ours = test::documentRGBA(h.document.get());
  const test::Bytes page = test::renderedPDFPage(folder, path);
  EXPECT_TRUE(test::pageShowsPicture(ours, page));
}

}  // namespace
}  // namespace od
