#include "Backend/Formats/Document/Metafile.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Document/DocumentTestSupport.h"
#include "Backend/Formats/Raster/PC/PCTestSupport.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/LeakCheckerSuppressions.h"
#include "Backend/Utils/SizedBlock.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::MetafileBytes;
using test::WMFBuilder;

struct MetafileHarness {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  UInt8 empty = 0;
  bool read(const MetafileBytes& file, const std::string& name = "t.wmf", bool fit = false, SInt32 maxWidth = 0,
            SInt32 maxHeight = 0) {
    document = ODDocumentData::create(context.get());
    empty = 0;
    return readWMFImage(context.get(), document.get(), file.data(), SInt64(file.size()), name, 1, nullptr, fit,
                        maxWidth, maxHeight, &empty);
  }
  SInt64 width() { return getImageWidth(document.get()); }
  SInt64 height() { return getImageHeight(document.get()); }
  std::string comment() {
    const T_BildRecS* rec = document->bildPtr();
    if (!rec->KommentarPtr) return {};
    const auto* text = static_cast<const char*>(rec->KommentarPtr);
    return std::string(text, std::size_t(getSizedBlockSize(rec->KommentarPtr)));
  }
  /// R, G, B of the pixel (top-down).
  std::array<int, 3> pixel(SInt64 x, SInt64 y) {
    const test::Bytes rgba = test::documentRGBA(document.get());
    if (x < 0 || y < 0 || x >= width() || y >= height()) return {-1, -1, -1};
    const std::size_t at = std::size_t((y * width() + x) * 4);
    return {rgba[at], rgba[at + 1], rgba[at + 2]};
  }
  void setFlag(const char* key, bool value) { context->stdUserDefaults()->setBool(value, key); }
};

/// A white frame polygon of width × height (so that every renderer takes the same
/// extent), and what the case draws on it.
WMFBuilder framed(int width, int height) {
  WMFBuilder w;
  w.pen(0, 1, 255, 255, 255).brush(0, 255, 255, 255);
  w.select(0).select(1);
  w.polygon({{0, 0}, {width, 0}, {width, height}, {0, height}});
  return w;
}

/// The StretchDIB record (0x0F43) of the bitmap at (x, y) drawn width × height.
void stretchDIB(WMFBuilder& w, int x, int y, int width, int height, int sourceWidth, int sourceHeight,
                const MetafileBytes& bitmap) {
  w.add(0x0F43, {0x0020, 0x00CC, 0, sourceHeight, sourceWidth, 0, 0, height, width, y, x}, bitmap);
}

struct DrawingCase {
  const char* name;
  void (*draw)(WMFBuilder&);
};

const DrawingCase kDrawings[] = {
    {"polygon with a coloured pen",
     [](WMFBuilder& w) {
       w.pen(0, 3, 200, 0, 0).brush(0, 0, 160, 0).select(2).select(3);
       w.polygon({{20, 20}, {150, 30}, {90, 110}});
     }},
    {"polyline and lines",
     [](WMFBuilder& w) {
       w.pen(0, 2, 0, 0, 220).select(2);
       w.add(0x0325, {3, 10, 10, 180, 20, 100, 110});
       w.add(0x0214, {60, 5}).add(0x0213, {115, 190});
     }},
    {"rectangle outline under the null brush",
     [](WMFBuilder& w) {
       w.pen(0, 3, 120, 0, 120).brush(1, 0, 0, 0).select(2).select(3);
       w.add(0x041B, {100, 160, 20, 40});
     }},
    {"arc",
     [](WMFBuilder& w) {
       w.pen(0, 3, 0, 90, 200).select(2);
       w.add(0x0817, {60, 10, 10, 100, 110, 180, 10, 20});
     }},
    {"text",
     [](WMFBuilder& w) {
       w.font(-24, "DejaVu Sans").select(2);
       w.add(0x0209, {0x00C8, 0});
       w.add(0x0521, {4, 'a' | 'b' << 8, 'c' | 'd' << 8, 40, 30});
     }},
    // Bitmaps of even blocks and gradients, drawn at twice and at their own size: the
    // renderers smooth enlarged pixels by different kernels, alike on even areas.
    {"8-bit bitmap stretched",
     [](WMFBuilder& w) {
       std::vector<std::uint8_t> px(32 * 16);
       for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t((i % 32) / 8 + (i / 32 / 8) * 4);
       const MetafileBytes bitmap = test::dib(32, 16, 8,
                                              {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0x808080,
                                               0x000000},
                                              px);
       stretchDIB(w, 20, 20, 64, 32, 32, 16, bitmap);
       stretchDIB(w, 200, 120, 32, 16, 32, 16, bitmap);
     }},
    {"4-bit bitmap",
     [](WMFBuilder& w) {
       std::vector<std::uint8_t> px(8 * 16);
       for (std::size_t i = 0; i < px.size(); ++i) {
         const std::size_t x = 2 * (i % 8), y = i / 8, v = (x / 4 + y / 4) % 4;
         px[i] = std::uint8_t(v << 4 | v);
       }
       const MetafileBytes bitmap = test::dib(16, 16, 4, {0x0000C0, 0xC0C000, 0x00C000, 0xC00000}, px);
       stretchDIB(w, 40, 10, 32, 32, 16, 16, bitmap);
       stretchDIB(w, 200, 120, 16, 16, 16, 16, bitmap);
     }},
    {"24-bit bitmap",
     [](WMFBuilder& w) {
       std::vector<std::uint8_t> px(20 * 10 * 3);
       for (std::size_t i = 0; i < 200; ++i)  // blue, green, red
         px[3 * i] = 128, px[3 * i + 1] = std::uint8_t(i / 20 * 25), px[3 * i + 2] = std::uint8_t(i % 20 * 12);
       const MetafileBytes bitmap = test::dib(20, 10, 24, {}, px);
       stretchDIB(w, 30, 30, 40, 20, 20, 10, bitmap);
       stretchDIB(w, 200, 120, 20, 10, 20, 10, bitmap);
     }},
};

// Each drawing, placeable (150 units per inch: one unit a pixel at the default
// resolution) and plain, equals libwmf's rendering of it. The pictures differ where
// lines are smoothed (libwmf draws them aliased), which the tolerance allows for.
TEST(MetafileReaderAgainstLibwmf, DrawingsEqualWmf2gd) {
  OD_REQUIRE_INSTALLED(test::haveTool("wmf2gd") && test::havePillow(), "libwmf's wmf2gd (libwmf-bin) and Pillow");
  test::ScratchFolder folder;
  for (const DrawingCase& c : kDrawings) {
    for (bool placeable : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (placeable ? ", placeable" : ", plain"));
      WMFBuilder w = framed(400, 240);
      c.draw(w);
      const MetafileBytes file = w.file(placeable, 400, 240, 150);
      MetafileHarness h;
      // Plain files count 72 units an inch: drawn at 72 ppi, one unit is a pixel.
      h.context->stdUserDefaults()->setDouble(placeable ? 150 : 72, "ODWMFResolution");
      ASSERT_TRUE(h.read(file));
      ASSERT_EQ(h.width(), 400);
      ASSERT_EQ(h.height(), 240);
      const std::string path = folder.file("case.wmf"), png = folder.file("case.png");
      ASSERT_TRUE(test::writeFileBytes(path, file));
      ASSERT_TRUE(test::runCommand("wmf2gd -t png --maxwidth=400 --maxheight=240 --maxsize -o " + png + " " + path));
      const test::Bytes reference = test::pillowRGBA(folder, png);
      const test::PictureDifference d =
          test::comparePictures(test::documentRGBA(h.document.get()), reference, 32);
      EXPECT_LE(d.mean, 4.0);
      EXPECT_GE(d.withinShare, 0.98);
    }
  }
}

TEST(MetafileReader, EdgeCases) {
  MetafileHarness h;
  // An unsupported record is listed once by its number.
  {
    WMFBuilder w = framed(40, 20);
    w.add(0x0419, {1, 2}).add(0x0419, {3, 4});
    ASSERT_TRUE(h.read(w.file(false)));
    EXPECT_NE(h.comment().find("Ignored Opcodes:\r0419(1049)\r"), std::string::npos) << h.comment();
    EXPECT_EQ(h.comment().find("0419(1049) + 0419"), std::string::npos);
  }
  // A rounded rectangle 10 wide with corners of 30: corners of 5, so the middle of the
  // left edge is filled and the corner pixel stays white.
  {
    WMFBuilder w = framed(60, 60);
    w.pen(5, 1, 0, 0, 0).brush(0, 0, 0, 200).select(2).select(3);
    w.add(0x061C, {30, 30, 50, 20, 10, 10});
    ASSERT_TRUE(h.read(w.file(true, 60, 60, 150)));
    EXPECT_EQ(h.pixel(10, 30)[2], 200);
    EXPECT_EQ(h.pixel(10, 10)[0], 255);
    EXPECT_EQ(h.pixel(12, 12)[2], 200);  // inside a corner of 5 (a corner of 15 would leave it white)
  }
  // A bitmap over 8096 pixels wide is not drawn; the rest of the file is.
  {
    WMFBuilder w = framed(40, 20);
    MetafileBytes wide = test::dib(1, 1, 24, {}, {0, 0, 0});
    wide[4] = 0x28, wide[5] = 0x23;  // width 9000
    stretchDIB(w, 0, 0, 40, 20, 9000, 1, wide);
    stretchDIB(w, 30, 0, 1, 1, 1, 1, test::dib(1, 1, 24, {}, {255, 255, 255}));
    w.brush(0, 255, 0, 0).select(2).polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    ASSERT_TRUE(h.read(w.file(true, 40, 20, 150))) << h.context->messageStr;
    EXPECT_EQ(h.pixel(20, 15), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(h.pixel(5, 5)[0], 255);
  }
  // A file of one stretched bitmap opens at the bitmap's own size, whatever its
  // destination size.
  {
    WMFBuilder w;
    const MetafileBytes bitmap = test::dib(7, 3, 24, {}, std::vector<std::uint8_t>(63, 90));
    stretchDIB(w, 0, 0, 700, 300, 7, 3, bitmap);
    ASSERT_TRUE(h.read(w.file(true, 700, 300, 1440)));
    EXPECT_EQ(h.width(), 7);
    EXPECT_EQ(h.height(), 3);
    EXPECT_EQ(h.pixel(3, 1), (std::array<int, 3>{90, 90, 90}));
  }
  // 1440 units per inch open at the default resolution of 150 ppi.
  {
    ASSERT_TRUE(h.read(framed(1440, 720).file(true, 1440, 720, 1440)));
    EXPECT_EQ(h.width(), 150);
    EXPECT_EQ(h.height(), 75);
    EXPECT_EQ(h.document->bildPtr()->Xdpi, 150);
  }
  // A plain WMF must be named .wmf or .emf.
  EXPECT_FALSE(h.read(framed(40, 20).file(false), "t.txt"));
  EXPECT_TRUE(h.read(framed(40, 20).file(false), "T.WMF"));
  // A face the system lacks is listed once, however often it is made.
  {
    WMFBuilder w = framed(40, 20);
    w.font(12, "No Such Face Anywhere").font(14, "No Such Face Anywhere");
    ASSERT_TRUE(h.read(w.file(false)));
    const std::string c = h.comment();
    EXPECT_NE(c.find("Missing Fonts:\rNo Such Face Anywhere"), std::string::npos) << c;
    EXPECT_EQ(c.find("Anywhere + No Such"), std::string::npos);
  }
  // With the window origin used, origin and extent make the picture.
  {
    WMFBuilder w = framed(40, 20);
    w.add(0x020B, {5, 10}).add(0x020C, {50, 80});
    h.setFlag("ODWMFUseWindowOrg", true);
    ASSERT_TRUE(h.read(w.file(true, 40, 20, 150)));
    EXPECT_EQ(h.width(), 80);
    EXPECT_EQ(h.height(), 50);
    h.setFlag("ODWMFUseWindowOrg", false);
    ASSERT_TRUE(h.read(w.file(true, 40, 20, 150)));
    EXPECT_EQ(h.width(), 40);
  }
  // An ellipse is filled in the brush colour (libwmf's renderer only outlines it, so it
  // is checked here by its pixels): centre and the ends of its axes.
  {
    WMFBuilder w = framed(100, 60);
    w.pen(0, 1, 0, 0, 0).brush(0, 230, 120, 0).select(2).select(3);
    w.add(0x0418, {50, 90, 10, 10});
    ASSERT_TRUE(h.read(w.file(true, 100, 60, 150)));
    EXPECT_EQ(h.pixel(50, 30), (std::array<int, 3>{230, 120, 0}));
    EXPECT_EQ(h.pixel(12, 30), (std::array<int, 3>{230, 120, 0}));
    EXPECT_EQ(h.pixel(50, 48), (std::array<int, 3>{230, 120, 0}));
    EXPECT_EQ(h.pixel(14, 14), (std::array<int, 3>{255, 255, 255}));
  }
  // A polygon's black outline shows only with the black-and-white rule off; a rectangle
  // is only outlined, even under a solid brush.
  for (bool ignore : {true, false}) {
    WMFBuilder w = framed(60, 60);
    w.pen(0, 3, 0, 0, 0).brush(0, 0, 200, 0).select(2).select(3);
    w.polygon({{10, 10}, {50, 10}, {50, 50}, {10, 50}});
    w.add(0x041B, {58, 58, 55, 55});
    h.setFlag("ODWMFIgnoreBlackWhite", ignore);
    ASSERT_TRUE(h.read(w.file(true, 60, 60, 150)));
    EXPECT_EQ(h.pixel(10, 30)[1], ignore ? 200 : 0);
    EXPECT_EQ(h.pixel(30, 30)[1], 200);
  }
  h.setFlag("ODWMFIgnoreBlackWhite", true);
  // A fit request draws the picture no larger than asked.
  ASSERT_TRUE(h.read(framed(400, 200).file(true, 400, 200, 150), "t.wmf", true, 100, 100));
  EXPECT_EQ(h.width(), 100);
  EXPECT_EQ(h.height(), 50);
}

TEST(MetafileReader, EmptyPicturesFailAndOversizedOnesAreDrawnSmaller) {
  MetafileHarness h;
  // Only a window set-up: an empty extent, message 61 and the empty-image byte.
  WMFBuilder setUp;
  setUp.add(0x0103, {8});
  EXPECT_FALSE(h.read(setUp.file(true, 10, 10, 150)));
  EXPECT_EQ(h.empty, 1);
  EXPECT_NE(h.context->messageStr.find("contains an empty image"), std::string::npos) << h.context->messageStr;
  // An extent of 30,000 units square at 20 units an inch is 225,000 pixels square at
  // 150 ppi: drawn instead within what a picture of its few bytes may take (64 MiB),
  // square as it is, never at its claimed size.
  MetafileHarness big;
  ASSERT_TRUE(big.read(framed(30000, 30000).file(true, 30000, 30000, 20)));
  EXPECT_LE(big.width() * big.height() * 4, SInt64(64) << 20);
  EXPECT_GT(big.width(), 4000);
  EXPECT_EQ(big.width(), big.height());
}

TEST(MetafileReader, DamagedFilesEndWithoutReadingPastTheirRecords) {
  WMFBuilder base = framed(50, 40);
  base.pen(0, 2, 255, 0, 0).select(2).add(0x0325, {2, 0, 0, 50, 40});
  const MetafileBytes good = base.file(true, 50, 40, 150);
  struct Case {
    const char* name;
    MetafileBytes file;
    bool opens;
  };
  const auto patched = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
    MetafileBytes f = good;
    std::copy(bytes.begin(), bytes.end(), f.begin() + std::ptrdiff_t(at));
    return f;
  };
  WMFBuilder lying = framed(50, 40);
  lying.add(0x0324, {30000, 1, 1});                       // polygon count far past its record
  lying.add(0x0538, {30000, 5, 5});                       // polypolygon counts past the record
  lying.add(0x0521, {5000, 'a'});                          // text count past the record
  lying.select(700).add(0x01F0, {9999}).add(0x012D, {0xFFFF});  // object indices outside the table
  lying.add(0x0127, {1, 1}).add(0x001E, {500});           // restore with nothing saved, save of no object
  MetafileBytes dibLie = test::dib(4, 4, 24, {}, std::vector<std::uint8_t>(48, 1));
  dibLie[8] = 0xA0, dibLie[9] = 0x1F;  // height 8096 with 48 bytes of pixels
  stretchDIB(lying, 0, 0, 50, 40, 4, 4, dibLie);
  WMFBuilder manyObjects = framed(50, 40);
  MetafileBytes thousand = manyObjects.file(true, 50, 40, 150);
  thousand[22 + 10] = 0xE8, thousand[22 + 11] = 0x03;  // 1000 objects
  const Case cases[] = {
      {"intact", good, true},
      {"record size 0", patched(40, {0, 0, 0, 0}), false},
      {"record size negative", patched(40, {0, 0, 0, 0x80}), false},
      {"record size past the end", patched(40, {0xFF, 0xFF, 0, 0}), false},
      {"lying counts and indices", lying.file(true, 50, 40, 150), true},
      {"1000 objects", thousand, false},
      {"11 units per inch", patched(14, {11, 0}), true},
      {"header size past the file", patched(24, {0xFF, 0x7F}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MetafileHarness h;
    EXPECT_EQ(h.read(c.file), c.opens);
  }
  // Every shorter piece of a file with every kind of record ends without a fault.
  WMFBuilder all = framed(50, 40);
  for (const DrawingCase& c : kDrawings) c.draw(all);
  const MetafileBytes whole = all.file(true, 200, 120, 150);
  MetafileHarness h;
  for (std::size_t n = 0; n < whole.size(); n += 3) h.read(MetafileBytes(whole.begin(), whole.begin() + std::ptrdiff_t(n)));
}

/// An EMF: header (bounds 0, 0, 80, 60), a solid blue brush, a polygon with its bounds
/// rectangle, and the end record.
MetafileBytes smallEMF() {
  MetafileBytes f;
  const auto record = [&](std::uint32_t type, const std::vector<std::uint32_t>& values) {
    test::putLE32(f, type);
    test::putLE32(f, std::uint32_t(8 + 4 * values.size()));
    for (std::uint32_t v : values) test::putLE32(f, v);
  };
  record(1, {0, 0, 80, 60, 0, 0, 2000, 1500, 0x464D4520, 0x10000, 0, 5, 3, 0, 0, 0, 1024, 768, 320, 240});
  record(39, {1, 0, 0x00C80000, 0});              // brush 1: solid blue
  record(37, {1});
  record(3, {0, 0, 0, 0, 4, 10, 10, 50, 10, 50, 50, 10, 50});
  record(14, {0, 0, 0});
  return f;
}

TEST(MetafileReader, EnhancedMetafileByItsFirstRecord) {
  const MetafileBytes f = smallEMF();
  MetafileHarness h;
  ASSERT_TRUE(h.read(f, "t.emf"));
  EXPECT_EQ(h.width(), 167);  // 80 device units at 72 ppi shown at 150 ppi: round(80 * 150 / 72)
  EXPECT_EQ(h.pixel(60, 60)[2], 200);
  EXPECT_EQ(h.pixel(140, 110), (std::array<int, 3>{255, 255, 255}));
  EXPECT_FALSE(h.read(f, "t.txt"));
  // A strip two units high whose bounds claim 350 million units across: its height stays
  // one pixel and its width alone is held to what a picture of its few bytes may take
  // (the height cannot shrink below a pixel, which left 55 million pixels).
  MetafileBytes strip = f;
  for (const auto& [at, value] : {std::pair{16, 352322000u}, std::pair{20, 2u}})
    for (int k = 0; k < 4; ++k) strip[std::size_t(at + k)] = UInt8(value >> (8 * k));
  MetafileHarness wide;
  ASSERT_TRUE(wide.read(strip, "strip.emf"));
  EXPECT_LE(wide.width() * wide.height() * 4, SInt64(64) << 20);
  EXPECT_EQ(wide.height(), 1);
}

// The program opens a metafile as the reader does, through detection and by its index.
TEST(MetafileReaderProgram, ConvertsAsTheReaderReads) {
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty() && test::havePillow(), "the ordalith program of this build and Pillow");
  test::ScratchFolder folder;
  WMFBuilder w = framed(120, 80);
  kDrawings[0].draw(w);
  for (bool placeable : {true, false}) {
    SCOPED_TRACE(placeable);
    const MetafileBytes file = w.file(placeable, 120, 80, 150);
    const std::string path = folder.file(placeable ? "p.wmf" : "plain.wmf"), out = folder.file("out.png");
    ASSERT_TRUE(test::writeFileBytes(path, file));
    const std::string log = folder.file("log.txt");
    ASSERT_TRUE(test::runCommand("XDG_CONFIG_HOME='" + folder.path() + "' " + program + " -convert " + path +
                                     " -format PNG -to " + out,
                                 log))
        << test::captureCommand("cat " + log);
    MetafileHarness h;
    ASSERT_TRUE(h.read(file));
    test::Bytes expected = test::documentRGBA(h.document.get());
    EXPECT_EQ(test::pillowRGBA(folder, out), expected);
  }
}

// ---- Conversion to PDF ------------------------------------------------------------------

struct PDFConversion {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  test::ScratchFolder folder;
  /// The file written as name into the folder and converted to name.pdf beside it.
  bool convert(const MetafileBytes& file, const std::string& name) {
    if (!test::writeFileBytes(folder.file(name), file)) return false;
    FSRef source{}, destination{};
    FSRefFromPOSIXPath(folder.file(name), &source);
    FSRefFromPOSIXPath(folder.path(), &destination);
    return convertMetafileToPDF(context.get(), name + ".pdf", &source, &destination);
  }
  std::string info(const std::string& name) {
    return test::captureCommand("pdfinfo '" + folder.file(name + ".pdf") + "' | tr -s ' '");
  }
};

bool havePDFTools() {
  return test::haveTool("qpdf") && test::haveTool("pdfinfo") && test::haveTool("pdftoppm") &&
         test::haveTool("pdftotext") && test::haveTool("pdfimages") && test::havePillow();
}

// Shapes beyond those libwmf is compared on, for the pages.
const DrawingCase kFurtherShapes[] = {
    {"ellipse, rounded rectangle and pie",
     [](WMFBuilder& w) {
       w.pen(0, 2, 0, 0, 0).brush(0, 230, 120, 0).select(2).select(3);
       w.add(0x0418, {110, 150, 20, 30});                  // ellipse
       w.add(0x061C, {20, 20, 200, 330, 120, 180});        // rounded rectangle
       w.add(0x081A, {20, 200, 100, 300, 60, 300, 20, 250});  // pie
     }},
    {"polypolygon by the even-odd rule",
     [](WMFBuilder& w) {
       w.pen(0, 1, 0, 0, 160).brush(0, 0, 160, 160).select(2).select(3);
       w.add(0x0538, {2, 4, 4, 20, 20, 200, 20, 200, 200, 20, 200, 60, 60, 160, 60, 160, 160, 60, 160});
     }},
};

// Every drawing becomes a page of one point per unit that renders as the bitmap pass
// draws it; shapes and text stay vectors (the page holds pictures only where the
// metafile has bitmaps) and the text can be found.
TEST(MetafileToPDF, PagesDrawWhatTheBitmapPassDraws) {
  OD_REQUIRE_INSTALLED(havePDFTools(), "Debian's poppler-utils, qpdf and Pillow");
  std::vector<DrawingCase> cases(std::begin(kDrawings), std::end(kDrawings));
  cases.insert(cases.end(), std::begin(kFurtherShapes), std::end(kFurtherShapes));
  for (const DrawingCase& c : cases) {
    SCOPED_TRACE(c.name);
    WMFBuilder w = framed(400, 240);
    c.draw(w);
    const MetafileBytes file = w.file(true, 400, 240, 150);
    PDFConversion pdf;
    ASSERT_TRUE(pdf.convert(file, "case.wmf"));
    const std::string path = pdf.folder.file("case.wmf.pdf");
    EXPECT_TRUE(test::runCommand("qpdf --check '" + path + "'"));
    EXPECT_NE(pdf.info("case.wmf").find("Page size: 400 x 240 pts"), std::string::npos) << pdf.info("case.wmf");
    const bool bitmaps = std::string(c.name).find("bitmap") != std::string::npos;
    const std::string pictures = test::captureCommand("pdfimages -list '" + path + "' | tail -n +3 | wc -l");
    EXPECT_EQ(pictures != "0\n", bitmaps) << pictures;
    if (std::string(c.name) == "text") {
      EXPECT_NE(test::captureCommand("pdftotext '" + path + "' -").find("abcd"), std::string::npos);
    }

    MetafileHarness h;  // the bitmap pass at one pixel a unit
    h.context->stdUserDefaults()->setDouble(150, "ODWMFResolution");
    ASSERT_TRUE(h.read(file));
    const test::Bytes ours = test::documentRGBA(h.document.get());
    const test::Bytes page = test::renderedPDFPage(pdf.folder, path);
    EXPECT_TRUE(test::pageShowsPicture(ours, page));
  }
}

TEST(MetafileToPDF, PageSizesAndFilesThatGiveNone) {
  OD_REQUIRE_INSTALLED(havePDFTools(), "Debian's poppler-utils, qpdf and Pillow");
  // Sides above 8096 units are scaled to 8096 points, keeping the drawing's proportions.
  // A height above the open's limit (maxYMetafileGEM, 2048) but within 8096 is kept, not
  // enlarged to 8096.
  struct Case {
    int width, height;
    const char* page;
  };
  // An EMF is drawn by its own records at one point per unit of its extent.
  {
    PDFConversion pdf;
    ASSERT_TRUE(pdf.convert(smallEMF(), "small.emf"));
    EXPECT_NE(pdf.info("small.emf").find("Page size: 80 x 60 pts"), std::string::npos) << pdf.info("small.emf");
    const test::Bytes page = test::renderedPDFPage(pdf.folder, pdf.folder.file("small.emf.pdf"));
    ASSERT_EQ(page.size(), 80u * 60 * 4);
    const std::size_t inside = (30 * 80 + 30) * 4, outside = (55 * 80 + 70) * 4;
    EXPECT_EQ((std::array<int, 3>{page[inside], page[inside + 1], page[inside + 2]}), (std::array<int, 3>{0, 0, 200}));
    EXPECT_EQ(page[outside], 255);
  }
  for (const Case& c : {Case{10000, 5000, "8096 x 4048"}, Case{1000, 20000, "405 x 8096"},
                        Case{300, 4000, "300 x 4000"}, Case{120, 80, "120 x 80"}}) {
    SCOPED_TRACE(c.page);
    WMFBuilder w;
    w.brush(0, 0, 0, 200).select(0).polygon({{0, 0}, {c.width, 0}, {c.width, c.height}, {0, c.height}});
    PDFConversion pdf;
    ASSERT_TRUE(pdf.convert(w.file(false), "big.wmf"));
    EXPECT_NE(pdf.info("big.wmf").find(std::string("Page size: ") + c.page + " pts"), std::string::npos)
        << pdf.info("big.wmf");
    EXPECT_TRUE(test::runCommand("qpdf --check '" + pdf.folder.file("big.wmf.pdf") + "'"));
  }
  // Nothing is written for a plain metafile named otherwise, an empty drawing or other bytes.
  PDFConversion pdf;
  WMFBuilder w = framed(40, 20);
  EXPECT_FALSE(pdf.convert(w.file(false), "plain.txt"));
  EXPECT_FALSE(pdf.convert(WMFBuilder().file(false), "empty.wmf"));
  EXPECT_FALSE(pdf.convert(MetafileBytes{'G', 'I', 'F', '8', '9', 'a'}, "gif.wmf"));
  for (const char* name : {"plain.txt.pdf", "empty.wmf.pdf", "gif.wmf.pdf"})
    EXPECT_FALSE(std::filesystem::exists(pdf.folder.file(name))) << name;
}

}  // namespace
}  // namespace od
