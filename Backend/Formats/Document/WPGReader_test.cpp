/*
 * Checks WPG import at two levels. WPGHarness sends whole files through readWPGImage and so
 * through the decoder process, and looks at the resulting document; the painter tests drive
 * ODWPGPainter directly with librevenge property lists and probe single pixels of its bitmap. The
 * first test compares the import with the output of wpg2svg and rsvg-convert, and the last covers
 * refusals and damaged input. Preferences live in the harness context, so a resolution set there
 * stays in force for later reads with the same harness.
 */
#include "Backend/Formats/Document/WPGReader.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "Backend/Formats/Document/DocumentTestSupport.h"
#include "Backend/Formats/Document/WPGDecoder/WPGPainter.h"
#include "Backend/Formats/Raster/PC/PCTestSupport.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Formats/Document/VectorTestSupport.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::WPGBytes;
using test::WPG1Builder;
using test::sampleWPG1;

// Each read replaces the document but keeps the context, so width() and height() describe the
// latest read and need one to have happened first.
struct WPGHarness {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::shared_ptr<ODDocumentData> document;
  bool read(const WPGBytes& file, const std::string& name = "t.wpg") {
    document = ODDocumentData::create(context.get());
    return readWPGImage(context.get(), document.get(), file.data(), SInt64(file.size()), name, 1);
  }
  SInt64 width() { return getImageWidth(document.get()); }
  SInt64 height() { return getImageHeight(document.get()); }
};

// Bytes of a pixel lie in the order X, R, G, B, so the colour starts at p[1]. The row is counted
// in memory order from the start of the bitmap, and the bitmap's own row length is used to step
// over any padding.
std::array<int, 3> wpgPixel(CGContextRef c, std::size_t x, std::size_t y) {
  const auto* p = static_cast<const UInt8*>(CGBitmapContextGetData(c)) + y * CGBitmapContextGetBytesPerRow(c) + 4 * x;
  return {p[1], p[2], p[3]};
}

// A number inserted without a unit is taken by librevenge as inches, which is why the plain
// doubles in these tests are inch values.
librevenge::RVNGPropertyList wpgPage(double inchesWide, double inchesHigh) {
  librevenge::RVNGPropertyList page;
  page.insert("svg:width", inchesWide), page.insert("svg:height", inchesHigh);
  return page;
}

TEST(WPGReader, AgreesWithWpg2svg) {
  OD_REQUIRE_INSTALLED(test::haveTool("wpg2svg") && test::haveTool("rsvg-convert") && test::havePillow(),
                       "libwpg's wpg2svg, rsvg-convert and Pillow");
  test::ScratchFolder folder;
  const std::pair<int, WPGBytes> files[] = {{1, sampleWPG1()}, {2, test::sampleWPG2()}};
  for (const auto& [version, file] : files) {
    // Two resolutions show that the preference scales the drawing itself and not just the stored
    // dpi value.
    for (int resolution : {72, 144}) {
    SCOPED_TRACE("WPG " + std::to_string(version));
    const std::string path = folder.file("t.wpg"), svg = folder.file("t.svg"), png = folder.file("t.png");
    ASSERT_TRUE(test::writeFileBytes(path, file));
    ASSERT_TRUE(test::runCommand("wpg2svg " + path, svg));
    WPGHarness h;
    h.context->stdUserDefaults()->setInteger(resolution, "ODWPGImportResolution");
    ASSERT_TRUE(h.read(file));
    // Both samples are 2 x 1 inches: 144 x 72 pixels at 72, 288 x 144 at 144.
    EXPECT_EQ(h.width(), 2 * resolution);
    EXPECT_EQ(h.height(), resolution);
    EXPECT_EQ(h.document->bildPtr()->Format, FOUR_CHAR_CODE("WPGf"));
    EXPECT_EQ(h.document->bildPtr()->Xdpi, resolution);
    const std::string log = folder.file("rsvg.log");
    // The reference picture is forced to the same size and the same white background, since the
    // two are compared pixel by pixel.
    ASSERT_TRUE(test::runCommand("rsvg-convert -b white -w " + std::to_string(2 * resolution) + " -h " +
                                     std::to_string(resolution) + " -o " + png + " " + svg,
                                 log))
        << test::captureCommand("cat " + log + " " + svg);
    const test::Bytes theirs = test::pillowRGBA(folder, png), ours = test::documentRGBA(h.document.get());
    const test::PictureDifference d = test::comparePictures(ours, theirs, 32);
    // The limits leave room for two renderers that smooth edges differently; a shifted, missing or
    // wrongly coloured shape is meant to exceed them.
    EXPECT_LE(d.mean, 4) << resolution;
    EXPECT_GE(d.withinShare, 0.98) << resolution;
    }
  }
}

TEST(WPGPainter, StylesGradientsAndText) {
  // The gradient's ends: 45 degrees over 100 x 50 from the right edge, 106.07 long.
  CGPoint start, end;
  // The angle is in radians. The length follows from the box: 100 * sin 45 + 50 * cos 45 = 150 /
  // 1.4142 = 106.07.
  computeWPGGradientEnds(CGRectMake(0, 0, 100, 50), 3.141592653589793 / 4, &start, &end);
  EXPECT_DOUBLE_EQ(start.x, 100);
  EXPECT_DOUBLE_EQ(start.y, 0);
  EXPECT_NEAR(std::hypot(end.x - start.x, end.y - start.y), 106.07, 0.01);
  // At angle 0 the line runs straight down the box: x stays at 10 and y goes from 20 to 20 + 50 =
  // 70.
  computeWPGGradientEnds(CGRectMake(10, 20, 100, 50), 0, &start, &end);
  EXPECT_EQ(start.x, 10);
  EXPECT_EQ(end.x, 10);
  EXPECT_EQ(end.y, 70);

  // A colour is exactly "#" and six hex digits in either case. On a refusal the outputs must stay
  // as they were, so red keeps the -1 it was given before the call.
  const struct {
    const char* text;
    bool ok;
    double red;
  } colours[] = {{"#ff8000", true, 1.0}, {"#FF8000", true, 1.0}, {"ff8000", false, -1}, {"#ff800", false, -1},
                 {"#gg8000", false, -1}, {"#ff80000", false, -1}};
  for (const auto& c : colours) {
    double r = -1, g = -1, b = -1;
    EXPECT_EQ(parseHexColor(c.text, &r, &g, &b), c.ok) << c.text;
    EXPECT_EQ(r, c.red) << c.text;
  }

  // 2 by 1 inches at the default resolution: 144 x 72, white.
  ODWPGPainter painter;
  painter.startPage(wpgPage(2, 1));
  ASSERT_NE(painter.context(), nullptr);
  EXPECT_EQ(CGBitmapContextGetWidth(painter.context()), 144u);
  EXPECT_EQ(CGBitmapContextGetHeight(painter.context()), 72u);
  EXPECT_EQ(wpgPixel(painter.context(), 10, 10), (std::array<int, 3>{255, 255, 255}));

  // Strokes only with a width above 0; fills only with a fill kind other than none.
  const struct {
    std::vector<std::pair<const char*, const char*>> texts;
    double width;
    bool strokes, fills;
  } styles[] = {{{}, -1, false, false},
                {{}, 0, false, false},
                {{{"draw:fill", "none"}}, 0.02, true, false},
                {{{"draw:fill", "solid"}, {"draw:fill-color", "#ff0000"}}, -1, false, true},
                {{{"draw:fill", "solid"}, {"draw:stroke", "none"}}, 0.02, false, true}};
  // A width of -1 in the table means that no stroke width is inserted, unlike 0, which is inserted
  // and must not stroke either. One painter serves all rows, so they also show that setStyle
  // starts afresh: the fourth row gives no width and expects no stroke, although the row before it
  // set 0.02.
  for (const auto& s : styles) {
    librevenge::RVNGPropertyList style;
    for (auto [k, v] : s.texts) style.insert(k, v);
    if (s.width >= 0) style.insert("svg:stroke-width", s.width);
    painter.setStyle(style);
    EXPECT_EQ(painter.strokes(), s.strokes);
    EXPECT_EQ(painter.fills(), s.fills);
  }
  // A gradient with a stop colour that does not parse is no gradient.
  librevenge::RVNGPropertyList gradient, stop;
  librevenge::RVNGPropertyListVector stops;
  gradient.insert("draw:fill", "gradient");
  // One list serves for both stops: insert overwrites the value under a key and append stores a
  // copy, so the vector ends up with black at 0 and white at 1.
  stop.insert("svg:offset", 0.0, librevenge::RVNG_PERCENT), stop.insert("svg:stop-color", "#000000"), stops.append(stop);
  stop.insert("svg:offset", 1.0, librevenge::RVNG_PERCENT), stop.insert("svg:stop-color", "#ffffff"), stops.append(stop);
  gradient.insert("svg:linearGradient", stops);
  painter.setStyle(gradient);
  EXPECT_TRUE(painter.hasGradient());
  // A third stop with a colour name is enough to drop the whole gradient, though the first two are
  // still valid. The vector is inserted again because the gradient holds a copy of it.
  stop.insert("svg:stop-color", "white"), stops.append(stop);
  gradient.insert("svg:linearGradient", stops);
  painter.setStyle(gradient);
  EXPECT_FALSE(painter.hasGradient());

  // 24 points at 144 pixels an inch: 48 pixels.
  ODWPGPainter fine(144);
  fine.startPage(wpgPage(1, 1));
  librevenge::RVNGPropertyList span;
  span.insert("fo:font-size", 24.0, librevenge::RVNG_POINT);
  fine.openSpan(span);
  // Points are 1/72 inch: 24 / 72 * 144 = 48.
  EXPECT_DOUBLE_EQ(fine.textSize(), 48);
  fine.closeSpan();
}

TEST(WPGPainter, ShapesAndPaths) {
  // At 100 pixels an inch the page is 200 x 100 pixels, and a pixel position is the inch value
  // times 100.
  ODWPGPainter p(100);
  p.startPage(wpgPage(2, 1));
  librevenge::RVNGPropertyList style;
  style.insert("draw:fill", "solid"), style.insert("draw:fill-color", "#ff0000");
  p.setStyle(style);
  // One vertex draws nothing.
  librevenge::RVNGPropertyList polygon, vertex;
  librevenge::RVNGPropertyListVector one;
  vertex.insert("svg:x", 0.5), vertex.insert("svg:y", 0.5), one.append(vertex);
  polygon.insert("svg:points", one);
  p.drawPolygon(polygon);
  // Pixel (50, 50) is where the lone vertex at 0.5, 0.5 inch lies.
  EXPECT_EQ(wpgPixel(p.context(), 50, 50), (std::array<int, 3>{255, 255, 255}));
  // Radii over half the sides are held to them: the corners stay white, the middle red.
  librevenge::RVNGPropertyList rect;
  rect.insert("svg:x", 0.1), rect.insert("svg:y", 0.1), rect.insert("svg:width", 1.0), rect.insert("svg:height", 0.5);
  rect.insert("svg:rx", 5.0), rect.insert("svg:ry", 5.0);
  p.drawRectangle(rect);
  // The rectangle covers x 10 to 110 and y 10 to 60. Radii of 5 inches are cut to 0.5 and 0.25,
  // which makes it an ellipse around (60, 35) with half axes of 50 and 25. Pixel (12, 12) gives
  // about 0.90 + 0.81, more than 1 and so outside; (12, 35) gives about 0.90 and lies inside.
  EXPECT_EQ(wpgPixel(p.context(), 60, 35), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(wpgPixel(p.context(), 12, 12), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(wpgPixel(p.context(), 12, 35), (std::array<int, 3>{255, 0, 0}));
  // The "A" step is drawn as its arc: a half circle from (1.1, 0.5) to (1.9, 0.5) over the top.
  librevenge::RVNGPropertyList line;
  line.insert("svg:stroke-width", 0.03);
  // This style has no fill, so it replaces the red one and leaves only a stroke 3 pixels wide.
  p.setStyle(line);
  librevenge::RVNGPropertyList path, move, arc;
  librevenge::RVNGPropertyListVector steps;
  move.insert("librevenge:path-action", "M"), move.insert("svg:x", 1.1), move.insert("svg:y", 0.5);
  arc.insert("librevenge:path-action", "A"), arc.insert("svg:rx", 0.4), arc.insert("svg:ry", 0.4);
  arc.insert("librevenge:sweep", 1), arc.insert("librevenge:large-arc", 0), arc.insert("svg:x", 1.9), arc.insert("svg:y", 0.5);
  steps.append(move), steps.append(arc);
  path.insert("svg:d", steps);
  p.drawPath(path);
  // y counts down: the arc's top lies at y 0.1 inch.
  EXPECT_EQ(wpgPixel(p.context(), 150, 10), (std::array<int, 3>{0, 0, 0}));
  // The centre stays white because the arc is neither filled nor closed by a chord; the pixel at y
  // 90 would be black if the arc swept the other way.
  EXPECT_EQ(wpgPixel(p.context(), 150, 50), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(wpgPixel(p.context(), 150, 90), (std::array<int, 3>{255, 255, 255}));
}

TEST(WPGReader, WrapperBudgetAndDamagedFiles) {
  WPGHarness h;
  const WPGBytes file = sampleWPG1();
  ASSERT_TRUE(h.read(file));
  // The same bytes that were just read are refused under another extension.
  EXPECT_FALSE(h.read(file, "t.wmf"));
  // A compound-document wrapper of 1536 bytes before the drawing; one no longer than
  // that is refused.
  WPGBytes wrapped(kWPGWrapperLength, 0);
  wrapped[0] = 0xD0, wrapped[1] = 0xCF, wrapped[2] = 0x11;
  // With nothing behind the wrapper the remaining length is 0.
  EXPECT_FALSE(h.read(wrapped));
  wrapped.insert(wrapped.end(), file.begin(), file.end());
  ASSERT_TRUE(h.read(wrapped));
  EXPECT_EQ(h.width(), 144);
  // The page's size times the resolution beyond the pixel budget: refused with -41.
  h.context->stdUserDefaults()->setInteger(4800, "ODWPGImportResolution");
  // Emptied first, so that any text found afterwards comes from the read below.
  h.context->messageStr.clear();
  // The budget of 2^28 pixels is a square of 16384 a side, which at 4800 pixels an inch is a page
  // only about 3.4 inches wide and high.
  EXPECT_FALSE(h.read(WPG1Builder(60000, 60000).file()));
  EXPECT_FALSE(h.context->messageStr.empty());
  h.context->stdUserDefaults()->setInteger(72, "ODWPGImportResolution");
  // Truncated and mutated: never a crash of libwpg or the painter, which the decoder
  // process runs; here in this process, where the sanitizers see them.
  for (const WPGBytes& sample : {file, test::sampleWPG2()})
    test::readDamagedCopies(sample, 16, 3, [&](const WPGBytes& f) {
      CGContextRef drawn = nullptr;
      // The result is ignored, since a damaged copy may still draw something; whatever bitmap
      // comes back has to be released here.
      parseWPGWithPainter(f.data(), SInt64(f.size()), 72, &drawn, h.context.get());
      if (drawn) CGContextRelease(drawn);
    });
}

}  // namespace
}  // namespace od
