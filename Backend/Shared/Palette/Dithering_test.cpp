#include "Backend/Shared/Palette/Dithering.h"

#include <gtest/gtest.h>

#include <vector>

#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/StringLists.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using testsupport::ContextPtr;

UInt8* ditherRowOf(CGContextRef c, std::size_t y) {
  return static_cast<UInt8*>(CGBitmapContextGetData(c)) + y * CGBitmapContextGetBytesPerRow(c);
}

/// An 8-bit grey context of the rows given (top row first).
ContextPtr grayOf(const std::vector<std::vector<int>>& rows) {
  ContextPtr c(ODQCreateGrayBitmapContext(rows[0].size(), rows.size(), 8));
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (std::size_t x = 0; x < rows[y].size(); ++x) ditherRowOf(c.get(), y)[x] = UInt8(rows[y][x]);
  return c;
}

/// '1' for every black (0) byte of the context, row after row.
std::string blackMap(CGContextRef c) {
  std::string s;
  for (std::size_t y = 0; y < CGBitmapContextGetHeight(c); ++y)
    for (std::size_t x = 0; x < CGBitmapContextGetWidth(c); ++x) s += ditherRowOf(c, y)[x] == 0 ? '1' : '0';
  return s;
}

std::string diffused(CGContextRef source, bool threeNeighbour) {
  const std::size_t w = CGBitmapContextGetWidth(source), h = CGBitmapContextGetHeight(source);
  ContextPtr out(ODQCreateGrayBitmapContext(w, h, 8));
  EXPECT_TRUE(ditherContextToBlackWhite(nullptr, source, SInt64(w), SInt64(h), out.get(), threeNeighbour));
  return blackMap(out.get());
}

TEST(Dithering, RowsBecomeGreyByTheirDepth) {
  struct Case { SInt32 bits; std::vector<UInt8> pixel; UInt8 gray; };
  const Case cases[] = {
      {8, {77}, 77},
      {16, {0xFF, 0x80}, 0x80FF / 257},                             // little-endian
      {32, {9, 255, 0, 0}, 76},                                     // byte 0 ignored
      {32, {0, 100, 200, 50}, (30 * 100 + 59 * 200 + 11 * 50) / 100},
      {64, {0xFF, 0xFF, 0, 0, 0, 0, 0x12, 0x34}, 30 * 65535 / 25700},  // the fourth component ignored
  };
  for (const Case& c : cases) {
    UInt8 g = 1;
    convertRowToGray8(c.pixel.data(), 1, c.bits, &g);
    EXPECT_EQ(g, c.gray) << c.bits;
  }
}

TEST(Dithering, ErrorDiffusionSchemes) {
  // A uniform 128: the first pixel is white (127 pushed as 47, 47 and 31), the second
  // (128 - 47 = 81) black.
  const std::string uniform = diffused(grayOf({{128, 128, 128, 128}, {128, 128, 128, 128}}).get(), true);
  EXPECT_EQ(uniform, "01011010");
  EXPECT_EQ(diffused(grayOf({{255, 255}, {255, 255}}).get(), true), "0000");
  EXPECT_EQ(diffused(grayOf({{0, 0}, {0, 0}}).get(), false), "1111");

  // A ramp, worked through with the shares of each scheme: the run wraps from a row's
  // end into the next row, Atkinson's lower-left share of a first pixel lands on the
  // row's own last pixel.
  std::vector<std::vector<int>> ramp(3, std::vector<int>(6));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) ramp[y][x] = (x * 40 + y * 25) % 256;
  EXPECT_EQ(diffused(grayOf(ramp).get(), true), "111010110100101000");
  EXPECT_EQ(diffused(grayOf(ramp).get(), false), "111000111000110000");

  // The destination must be an 8-bit context at least the source's size.
  ContextPtr small(ODQCreateGrayBitmapContext(1, 1, 8));
  EXPECT_FALSE(ditherContextToBlackWhite(nullptr, grayOf(ramp).get(), 6, 3, small.get(), true));
}

TEST(Dithering, MonoBitsPackTheTopBitFirst) {
  std::vector<int> row(10, 255);
  row[0] = row[8] = 0;
  ContextPtr source = grayOf({row, row});
  UInt8 bits[4] = {};
  ditherContextToMonoBits(source.get(), 10, 2, bits, 2, true);
  EXPECT_EQ(bits[0], 0x80);
  EXPECT_EQ(bits[1], 0x80);
  EXPECT_EQ(bits[2], 0x80);
  EXPECT_EQ(bits[3], 0x80);
}

TEST(Dithering, GeneratedAndFileCellTables) {
  // 2 x 2: grey 0-51 four black dots, 52-103 three, ... 208-255 none.
  const CellTable two = generateCellTable(2, kCellKindRows);
  const auto dots = [](const CellTable& t, int level) {
    int n = 0;
    for (int r = 0; r < t.size; ++r) n += __builtin_popcount(t.rows[std::size_t(level * t.size + r)]);
    return n;
  };
  struct Case { int gray, black; };
  for (const Case& c : {Case{0, 4}, Case{51, 4}, Case{52, 3}, Case{103, 3}, Case{104, 2}, Case{155, 2},
                        Case{156, 1}, Case{207, 1}, Case{208, 0}, Case{255, 0}})
    EXPECT_EQ(dots(two, two.levelOf(c.gray)), c.black) << c.gray;
  // 4 x 4: level 15 all white, level 14 two black dots; no level of a single dot.
  for (SInt32 kind : {kCellKindRows, kCellKindDiagonals}) {
    const CellTable four = generateCellTable(4, kind);
    EXPECT_EQ(four.levelOf(240), 15);
    EXPECT_EQ(dots(four, 15), 0);
    EXPECT_EQ(four.levelOf(224), 14);
    EXPECT_EQ(dots(four, 14), 2);
    for (int level = 0; level < 16; ++level) EXPECT_NE(dots(four, level), 1);
  }
  // 3 x 3, level 1: only the top-right dot white (both kinds); kind 2 at level 2 also
  // the dot below it.
  const CellTable rows3 = generateCellTable(3, kCellKindRows), diag3 = generateCellTable(3, kCellKindDiagonals);
  const std::vector<UInt8> level1{0b011, 0b111, 0b111};
  EXPECT_EQ(std::vector<UInt8>(rows3.rows.begin() + 3, rows3.rows.begin() + 6), level1);
  EXPECT_EQ(std::vector<UInt8>(diag3.rows.begin() + 3, diag3.rows.begin() + 6), level1);
  EXPECT_EQ(std::vector<UInt8>(diag3.rows.begin() + 6, diag3.rows.begin() + 9), (std::vector<UInt8>{0b011, 0b011, 0b111}));

  // The table files of the resources hold every level with its count of black dots; a
  // file one byte short is refused.
  for (int n = 2; n <= 8; ++n) {
    void* block = nullptr;
    UInt32 length = 0;
    const std::string name = "dither_" + std::to_string(n) + "x" + std::to_string(n) + ".dith";
    ASSERT_EQ(readResourcesFileIntoBlock(name.c_str(), &block, &length), noErr) << name;
    const auto* bytes = static_cast<const UInt8*>(block);
    const CellTable t = parseCellTable(n, bytes, length);
    ASSERT_EQ(t.size, n);
    for (int level = 0; level < t.levels; ++level) {
      const bool whiteTop = level == t.levels - 1 && (n == 4 || n == 8);
      EXPECT_EQ(dots(t, level), whiteTop ? 0 : n * n - level) << name << " " << level;
    }
    EXPECT_EQ(parseCellTable(n, bytes, length - 1).size, 0);
    freeSizedBlock(&block);
  }
}

class DitheringDocumentTest : public testsupport::CoreFixture {};

TEST_F(DitheringDocumentTest, MatrixCellsEnlargeTheImage) {
  for (bool inPlace : {false, true}) {
    auto source = newDocument(grayOf({{0, 255}}));
    source.data->setFileURL("/pictures/a.png");
    auto destination = newDocument(grayOf({{0}}));
    const SInt32 result = ditherToMatrixCells(context, source.get(), destination.get(), 2, inPlace, kCellKindRows);
    ODDocumentData* changed = inPlace ? source.get() : destination.get();
    CGContextRef cells = getCurrentImageContext(changed);
    ASSERT_EQ(CGBitmapContextGetWidth(cells), 4u);
    ASSERT_EQ(CGBitmapContextGetHeight(cells), 2u);
    EXPECT_EQ(blackMap(cells), "11001100");
    EXPECT_EQ(changed->bildPtr()->BitsProPixel, 8);
    EXPECT_EQ(changed->bildPtr()->Xdpi, 150);
    EXPECT_EQ(changed->bildPtr()->Breite, 4);
    if (inPlace) {
      EXPECT_EQ(result, 0);
    } else {
      EXPECT_EQ(destination.data->fileURL(), "/pictures/a.png (" + getGeneralLabel(139) + ")");
      const std::string method = stringWithPascalString(destination.rec()->Verfahren);
      EXPECT_NE(method.find("2x2 " + getGeneralLabel(139)), std::string::npos) << method;
    }
  }
}

TEST_F(DitheringDocumentTest, ASingleRowReportsFullProgress) {
  // Progress is y x 100 / (height - 1): one row would divide by zero.
  std::vector<SInt16> seen;
  ProgressReporter reporter{[](SInt16 code, void* c, const std::string*, UInt8*) {
                              static_cast<std::vector<SInt16>*>(c)->push_back(code);
                            },
                            &seen};
  ContextPtr source = grayOf({{0, 255, 128}});
  ContextPtr target(ODQCreateGrayBitmapContext(6, 2, 8));
  UInt8 gray[3 + 128];
  EXPECT_TRUE(ditherToCells2x2(nullptr, source.get(), 3, 1, target.get(), gray, &reporter, kCellKindDiagonals));
  EXPECT_EQ(seen, std::vector<SInt16>{100});
  ContextPtr marks(ODQCreateGrayBitmapContext(3, 1, 8));
  EXPECT_EQ(orderedDitherToContext(source.get(), 3, 1, 2, marks.get(), gray, 0, &reporter), noErr);
  EXPECT_EQ(seen, (std::vector<SInt16>{100, 100}));
}

TEST_F(DitheringDocumentTest, OrderedThresholds) {
  // The resources' 4 x 4 table marks every pixel of grey 0 and none of grey 255.
  ContextPtr source = grayOf({{0, 0, 0, 0, 255}, {0, 0, 0, 0, 255}});
  ContextPtr marks(ODQCreateGrayBitmapContext(5, 2, 8));
  UInt8 gray[5 + 128];
  ASSERT_EQ(orderedDitherToContext(source.get(), 5, 2, 4, marks.get(), gray, 0, nullptr), noErr);
  EXPECT_EQ(std::string(ditherRowOf(marks.get(), 0), ditherRowOf(marks.get(), 0) + 5), std::string("\1\1\1\1\0", 5));
  EXPECT_EQ(orderedDitherToContext(source.get(), 5, 2, 3, marks.get(), gray, 0, nullptr), paramErr);

  // A threshold of 0 never marks its cell; the other bytes keep their value.
  std::vector<UInt8> table(2 * 24, 0);
  for (int i = 0; i < 24; ++i) table[2 * i + 1] = 200;
  table[2 * 7 + 1] = 0;  // cell (1, 1)
  ContextPtr dark = grayOf({{10, 10, 10, 10}, {10, 10, 10, 10}});
  ContextPtr out = grayOf({{7, 7, 7, 7}, {7, 7, 7, 7}});
  ASSERT_EQ(orderedDitherWithTable(dark.get(), 4, 2, 4, out.get(), gray, table.data(), table.size(), nullptr), noErr);
  EXPECT_EQ(std::string(ditherRowOf(out.get(), 1), ditherRowOf(out.get(), 1) + 4), std::string("\1\7\1\1", 4));

  // A table shorter than (N - 1) x 6 + N entries is refused and nothing is marked.
  ContextPtr untouched = grayOf({{7, 7, 7, 7}, {7, 7, 7, 7}});
  EXPECT_EQ(orderedDitherWithTable(dark.get(), 4, 2, 4, untouched.get(), gray, table.data(), 2 * 21, nullptr), -1);
  EXPECT_EQ(blackMap(untouched.get()), "00000000");
  EXPECT_EQ(ditherRowOf(untouched.get(), 0)[0], 7);
}

TEST_F(DitheringDocumentTest, ThresholdAndDiffusionOfDocuments) {
  ContextPtr colour(ODQCreateXRGBBitmapContext(2, 1));
  UInt8* p = ditherRowOf(colour.get(), 0);
  const UInt8 pixels[8] = {9, 127, 127, 127, 9, 128, 128, 128};
  std::memcpy(p, pixels, 8);
  auto doc = newDocument(colour);
  applyThresholdToContext(context, 128, true, doc.get(), colour.get(), 0);
  const UInt8 expected[8] = {9, 0, 0, 0, 9, 255, 255, 255};  // byte 0 untouched
  EXPECT_EQ(std::memcmp(p, expected, 8), 0);
  EXPECT_EQ(doc.rec()->Geaendert, 1);

  auto grey = newDocument(grayOf({{128, 128}, {128, 128}}));
  ASSERT_TRUE(ditherDocumentByDiffusion(context, grey.get(), 1));
  EXPECT_EQ(blackMap(getCurrentImageContext(grey.get())), "0110");
  EXPECT_EQ(grey.rec()->BitsProPixel, 8);
  EXPECT_EQ(grey.rec()->Palette[0].red, 0);
  EXPECT_EQ(grey.rec()->Palette[255].red, 65535);
}

TEST(Dithering, WorkBuffersAndGamma) {
  void* buffer = nullptr;
  ASSERT_TRUE(allocateWorkBuffer(nullptr, &buffer, 10, 0));
  EXPECT_EQ(getSizedBlockSize(buffer), 138u);
  freeWorkBuffer(&buffer);
  EXPECT_EQ(buffer, nullptr);
  ASSERT_TRUE(allocateShortWorkBuffer(nullptr, &buffer, 10, 0));
  EXPECT_EQ(getSizedBlockSize(buffer), 148u);
  freeWorkBuffer(&buffer);

  struct Case { SInt32 value; double gamma; SInt32 eight, sixteen; };
  for (const Case& c : {Case{128, 1.0, 128, 128}, Case{64, 2.0, 127, 2047}, Case{255, 0.5, 255, 0},
                        Case{254, 0.0, 172, 0}, Case{300, 1.0, 255, 300}}) {
    EXPECT_EQ(applyGamma8(c.value, c.gamma), c.eight) << c.value << " " << c.gamma;
    EXPECT_EQ(applyGamma16(c.value, c.gamma), c.sixteen) << c.value << " " << c.gamma;
  }
}

}  // namespace
}  // namespace od
