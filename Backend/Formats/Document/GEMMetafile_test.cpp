#include "Backend/Formats/Document/GEMMetafile.h"

#include <gtest/gtest.h>

#include <array>

#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Formats/Document/VectorTestSupport.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

using test::GEMBytes;
using test::GEMPoints;
using test::GEMBuilder;

struct GEMHarness {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::shared_ptr<ODDocumentData> document;
  test::Bytes rgba;
  bool read(const GEMBytes& file, const std::string& name = "t.gem") {
    document = ODDocumentData::create(context.get());
    const bool ok = readGEMMetafile(context.get(), document.get(), file.data(), SInt64(file.size()), name, 1, nullptr);
    if (ok) rgba = test::documentRGBA(document.get());
    return ok;
  }
  SInt64 width() { return getImageWidth(document.get()); }
  SInt64 height() { return getImageHeight(document.get()); }
  std::array<int, 3> rgb(SInt64 x, SInt64 y) const {
    const std::size_t at = std::size_t((y * getImageWidth(document.get()) + x) * 4);
    return {rgba[at], rgba[at + 1], rgba[at + 2]};
  }
  bool inked(SInt64 x, SInt64 y) const { return rgb(x, y) != std::array<int, 3>{255, 255, 255}; }
  /// Whether any pixel of the box (inclusive) is inked.
  bool anyInk(SInt64 x0, SInt64 y0, SInt64 x1, SInt64 y1) const {
    for (SInt64 y = y0; y <= y1; ++y)
      for (SInt64 x = x0; x <= x1; ++x)
        if (inked(x, y)) return true;
    return false;
  }
  void option(const char* key, std::int64_t value) { context->userDefaults()->setValueForKey(PropertyValue(value), key); }
};

constexpr std::array<int, 3> kGEMWhite{255, 255, 255}, kGEMBlack{0, 0, 0}, kGEMRed{255, 0, 0};

TEST(GEMMetafile, RecognitionSizeAndLimits) {
  GEMHarness h;
  // The -1 record first: a white picture of the header's extent and a 2-pixel margin.
  ASSERT_TRUE(h.read(GEMBuilder(0, 0, 100, 50).file()));
  EXPECT_EQ(h.width(), 104);
  EXPECT_EQ(h.height(), 54);
  EXPECT_EQ(h.document->bildPtr()->Format, FOUR_CHAR_CODE("GEM-"));
  EXPECT_EQ(h.document->bildPtr()->BitsProPixel, 32);
  EXPECT_FALSE(h.anyInk(0, 0, 103, 53));
  // An inverted y axis counts from the top.
  ASSERT_TRUE(h.read(GEMBuilder(0, 300, 200, 100).file()));
  EXPECT_EQ(h.height(), 204);
  // Scaled to the limits: 3000 x 1000 by 2048 / 3000.
  h.option("maxXMetafileGEM", 2048);
  h.option("maxYMetafileGEM", 2048);
  ASSERT_TRUE(h.read(GEMBuilder(0, 0, 3000, 1000).file()));
  EXPECT_EQ(h.width(), 2052);
  EXPECT_EQ(h.height(), 687);

  const GEMBytes good = GEMBuilder(0, 0, 100, 50).file();
  GEMBytes notFirst = good, flagOne = GEMBuilder(0, 0, 100, 50, 1).file(), empty = GEMBuilder(0, 0, 0, 50).file();
  notFirst[0] = 0;
  const struct {
    GEMBytes file;
    std::string name;
  } refused[] = {{good, "t.img"}, {notFirst, "t.gem"}, {flagOne, "t.gem"}, {empty, "t.GEM"}};
  for (const auto& c : refused) EXPECT_FALSE(h.read(c.file, c.name)) << c.name;
}

TEST(GEMMetafile, ColourTableAndIndices) {
  GEMHarness h;
  // Entry 2 set by record 14 raises the count, so the red of record 138 is found there
  // and is not appended; the fill of index 2 is red.
  GEMBuilder b(0, 0, 100, 100);
  b.add(14, {}, {2, 1000, 0, 0}).add(138, {}, {1000, 0, 0}).add(25, {}, {2}).add(114, {{10, 10}, {40, 40}});
  // A line of index -5 (entry 0, white: invisible) and of index 99 (the last counted
  // entry, red).
  b.add(16, {{3, 0}}).add(17, {}, {-5}).add(6, {{10, 60}, {90, 60}}).add(17, {}, {99}).add(6, {{10, 80}, {90, 80}});
  ASSERT_TRUE(h.read(b.file()));
  const RGBColor* palette = h.document->bildPtr()->Palette;
  EXPECT_EQ(palette[2].red, 0xFFFF);
  EXPECT_EQ(palette[2].green, 0);
  EXPECT_EQ(palette[3].red, 0);  // nothing appended
  EXPECT_EQ(h.rgb(27, 27), kGEMRed);
  EXPECT_EQ(h.rgb(50, 62), kGEMWhite);
  EXPECT_EQ(h.rgb(50, 82), kGEMRed);

  // A direct colour not in the table fills as it is.
  GEMBuilder direct(0, 0, 100, 100);
  direct.add(138, {}, {0, 0, 1000}).add(138, {}, {0, 1000, 0}).add(114, {{10, 10}, {40, 40}});
  ASSERT_TRUE(h.read(direct.file()));
  EXPECT_EQ(h.rgb(27, 27), (std::array<int, 3>{0, 255, 0}));
}

TEST(GEMMetafile, LinesArrowheadsAndLongRecords) {
  GEMHarness h;
  // Widths 0 and 40 draw one pixel wide; 9 draws nine.
  for (const auto& [width, thick] : {std::pair{0, 1}, std::pair{40, 1}, std::pair{9, 9}}) {
    GEMBuilder b(0, 0, 100, 100);
    b.add(16, {{width, 0}}).add(6, {{10, 50}, {90, 50}});
    ASSERT_TRUE(h.read(b.file()));
    int inkedRows = 0;
    for (SInt64 y = 40; y <= 65; ++y) inkedRows += h.inked(52, y);
    EXPECT_NEAR(inkedRows, thick, 1) << width;
  }
  // Three points with both ends styled: two arrowheads at the middle point, one at each end.
  GEMBuilder arrows(0, 0, 300, 200);
  arrows.add(108, {}, {1, 1}).add(6, {{50, 100}, {150, 100}, {250, 100}});
  ASSERT_TRUE(h.read(arrows.file()));
  for (int x : {52, 145, 155, 248}) EXPECT_TRUE(h.anyInk(x, 92, x + 4, 98)) << x;
  GEMBuilder plain(0, 0, 300, 200);
  plain.add(6, {{50, 100}, {150, 100}, {250, 100}});
  ASSERT_TRUE(h.read(plain.file()));
  for (int x : {52, 145, 155, 248}) EXPECT_FALSE(h.anyInk(x, 92, x + 4, 98)) << x;

  // 300 points: the first 256 drawn (the rest lie far off), the whole record read (the
  // rectangle after it is drawn).
  GEMPoints many;
  for (int i = 0; i < 300; ++i) many.push_back(i < 256 ? std::pair{10 + i % 2, 10 + i % 50} : std::pair{180, 180});
  GEMBuilder longRecord(0, 0, 200, 200);
  longRecord.add(6, many).add(114, {{100, 20}, {120, 40}});
  ASSERT_TRUE(h.read(longRecord.file()));
  EXPECT_FALSE(h.anyInk(150, 150, 190, 190));
  EXPECT_EQ(h.rgb(112, 32), kGEMBlack);
}

TEST(GEMMetafile, PatternFillsTileTheListBits) {
  GEMHarness h;
  const struct {
    int interior, style, list;
  } cases[] = {{2, 22, 129}, {2, 10, 129}, {3, 2, 130}, {3, 9, 130}};
  for (const auto& c : cases) {
    GEMBuilder b(0, 0, 100, 100);
    b.add(23, {}, {c.interior}).add(24, {}, {c.style}).add(114, {{10, 10}, {80, 80}});
    ASSERT_TRUE(h.read(b.file()));
    UInt8 rows[8];
    ASSERT_TRUE(getGEMPatternBits(c.list, c.style, rows));
    // The ink of the filled square repeats the pattern's bits at some phase.
    bool matched = false;
    for (int dy = 0; dy < 8 && !matched; ++dy)
      for (int dx = 0; dx < 8 && !matched; ++dx) {
        bool all = true;
        for (int y = 20; y < 60 && all; ++y)
          for (int x = 20; x < 60 && all; ++x)
            all = h.inked(x, y) == bool((rows[(y + dy) % 8] >> (7 - (x + dx) % 8)) & 1);
        matched = all;
      }
    EXPECT_TRUE(matched) << c.list << " " << c.style;
  }
  // A user pattern of record 112: every other column of 16.
  GEMBuilder user(0, 0, 100, 100);
  user.add(112, {}, std::vector<int>(16, 0xAAAA)).add(23, {}, {4}).add(114, {{10, 10}, {80, 80}});
  ASSERT_TRUE(h.read(user.file()));
  EXPECT_NE(h.inked(40, 40), h.inked(41, 40));
  EXPECT_EQ(h.inked(40, 40), h.inked(40, 41));

  EXPECT_EQ(ODQCreateImageFromPatternList(128, 1, nullptr, {}, {}), nullptr);
  EXPECT_EQ(ODQCreateImageFromPatternList(129, 25, nullptr, {}, {}), nullptr);
  EXPECT_EQ(ODQCreateImageFromPatternList(130, 0, nullptr, {}, {}), nullptr);
  CGImageRef last = ODQCreateImageFromPatternList(131, 37, nullptr, {0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF});
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(CGImageGetWidth(last), 8u);
  CGImageRelease(last);
}

TEST(GEMMetafile, ShapesAndText) {
  GEMHarness h;
  GEMBuilder b(0, 0, 400, 200);
  b.add(11, {{60, 60}, {0, 0}, {40, 0}}, {}, 4)                // circle of radius 40
      .add(11, {{200, 60}, {50, 25}}, {}, 5)                  // ellipse 50 x 25
      .add(11, {{300, 20}, {380, 90}}, {}, 1)                 // bar
      .add(9, {{20, 120}, {100, 120}, {60, 190}})             // filled triangle
      .add(104, {}, {0}).add(23, {}, {0})
      .add(11, {{200, 150}, {0, 0}, {0, 0}, {40, 0}}, {0, 900}, 2)  // a quarter arc, stroked
      .add(12, {{0, 24}}).add(8, {{250, 180}}, {'H', 129, 158});
  ASSERT_TRUE(h.read(b.file()));
  EXPECT_EQ(h.rgb(62, 62), kGEMBlack);    // inside the circle
  EXPECT_EQ(h.rgb(100, 25), kGEMWhite);   // outside it
  EXPECT_EQ(h.rgb(202, 62), kGEMBlack);   // inside the ellipse
  EXPECT_EQ(h.rgb(202, 32), kGEMWhite);   // above it
  EXPECT_EQ(h.rgb(342, 57), kGEMBlack);   // the bar
  EXPECT_EQ(h.rgb(62, 140), kGEMBlack);   // the triangle
  // The quarter from 0 to 90 degrees: counter-clockwise on the picture, so up and right
  // of the centre (202, 152), and nothing below it.
  EXPECT_TRUE(h.anyInk(230, 120, 245, 140));
  EXPECT_FALSE(h.anyInk(170, 160, 240, 200));
  EXPECT_TRUE(h.anyInk(250, 150, 320, 185));  // the text

  const SInt16 codes[] = {'G', 'r', 158, 'e', 129, 132, 142, 148, 153, 154, 0x100 + 'x'};
  EXPECT_EQ(convertGEMUmlauts(codes, std::size(codes)),
            "Gr\xC3\x9F" "e\xC3\xBC\xC3\xA4\xC3\x84\xC3\xB6\xC3\x96\xC3\x9Cx");
}

TEST(GEMMetafile, ClipRectangles) {
  GEMHarness h;
  // Clipped to the left half, then clipping turned off (flag 0, its points unused): the
  // first bar shows only its left half, the second whole.
  GEMBuilder b(0, 0, 200, 100);
  b.add(129, {{0, 0}, {100, 100}}, {1}).add(114, {{50, 10}, {150, 40}});
  b.add(129, {{0, 0}, {0, 0}}, {0}).add(114, {{50, 60}, {150, 90}});
  ASSERT_TRUE(h.read(b.file()));
  EXPECT_EQ(h.rgb(80, 25), kGEMBlack);
  EXPECT_EQ(h.rgb(130, 25), kGEMWhite);
  EXPECT_EQ(h.rgb(80, 75), kGEMBlack);
  EXPECT_EQ(h.rgb(130, 75), kGEMBlack);
}

TEST(GEMMetafile, DamagedFilesEndCleanly) {
  GEMBuilder b(0, 0, 200, 200);
  b.add(14, {}, {2, 1000, 0, 0}).add(6, {{10, 10}, {100, 100}}).add(11, {{50, 50}, {0, 0}, {30000, 0}}, {}, 4);
  const GEMBytes whole = b.file();
  GEMHarness h;
  ASSERT_TRUE(h.read(whole));
  // A header alone reads as an empty picture, and so does a file cut off between two
  // records (its data ends there); a cut inside a record is refused, and so are counts
  // past the end.
  for (std::size_t n = 0; n < whole.size(); ++n) h.read(GEMBytes(whole.begin(), whole.begin() + std::ptrdiff_t(n)));
  for (std::size_t n : {8, 15, 50, 56, 64, 70, 80, 90, 100}) {
    EXPECT_FALSE(h.read(GEMBytes(whole.begin(), whole.begin() + std::ptrdiff_t(n)))) << n;
  }
  GEMBytes counts = whole;
  counts[48 + 2] = 0xFF, counts[48 + 3] = 0x7F;
  EXPECT_FALSE(h.read(counts));
  // Every byte of the records mutated: never a crash.
  test::readDamagedCopies(whole, 48, 1, [&](const GEMBytes& f) { h.read(f); });
}

}  // namespace
}  // namespace od
