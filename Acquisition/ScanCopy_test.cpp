/*
 * Runs copyScanBlock over a table of small pages and blocks and compares the whole page
 * afterwards. Each case starts from a page filled with one marker byte, so the bytes the copy
 * should leave alone are checked together with those it writes.
 */
#include "Acquisition/ScanCopy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace od {
namespace {

// The table fills this by position, so the field order must match the entries.
struct Case {
  std::string what;
  std::size_t bpc, bpp, width, height;
  std::size_t rows, columns, yOffset, bytesPerRow;
  std::vector<std::uint8_t> data;
  bool vanilla;
  std::vector<std::uint8_t> expected;  // the whole page after the copy (started as 0xEE)
};

TEST(ScanCopy, CopiesEachDepthIntoThePageLayout) {
  // No source byte in the table has this value, so E in an expected page marks an untouched byte.
  const std::uint8_t E = 0xEE;
  const std::vector<Case> cases = {
      {"24-bit RGB into bytes 1 to 3 of xRGB",
       8,
       32,
       2,
       1,
       1,
       2,
       0,
       6,
       {1, 2, 3, 4, 5, 6},
       false,
       {E, 1, 2, 3, E, 4, 5, 6}},
      {"48-bit RGB into the first three samples of RGBx",
       16,
       64,
       1,
       1,
       1,
       1,
       0,
       6,
       {0x01, 0x02, 0x03, 0x04, 0x05, 0x06},
       false,
       {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, E, E}},
      {"16-bit grey sample by sample",
       16,
       16,
       2,
       1,
       1,
       2,
       0,
       4,
       {0x12, 0x34, 0x56, 0x78},
       false,
       {0x12, 0x34, 0x56, 0x78}},
      {"grey as it comes (chocolate)", 8, 8, 3, 1, 1, 3, 0, 3, {0, 100, 255}, false, {0, 100, 255}},
      {"grey inverted when vanilla", 8, 8, 3, 1, 1, 3, 0, 3, {0, 100, 255}, true, {255, 155, 0}},
      {"1-bit to 255 and 0, nothing past the row's columns",
       8,
       8,
       10,
       1,
       1,
       10,
       0,
       2,
       {0b10110000, 0b11111111},
       true,
       {255, 0, 255, 255, 0, 0, 0, 0, 255, 255}},
      {"rows below the page are dropped", 8, 8, 2, 2, 2, 2, 1, 2, {7, 8, 9, 10}, false, {E, E, 7, 8}},
      {"columns beyond the width are dropped", 8, 8, 2, 1, 1, 3, 0, 3, {7, 8, 9}, false, {7, 8}},
      {"declared rows beyond the data: copied as far as the data reach",
       8,
       32,
       1,
       3,
       3,
       1,
       0,
       3,
       {1, 2, 3, 4},
       false,
       {E, 1, 2, 3, E, E, E, E, E, E, E, E}},
      {"another depth copies nothing", 4, 4, 2, 1, 1, 2, 0, 1, {0xAB}, false, {E}},
  };
  for (const Case& c : cases) {
    // Whole bytes per row, at least 1 so the page is not empty: 2 pixels of 32 bits take 8 bytes,
    // 2 of 4 bits take 1.
    const std::size_t rowBytes = c.width * c.bpp / 8 ? c.width * c.bpp / 8 : 1;
    std::vector<std::uint8_t> page(rowBytes * c.height, E);
    ScanPage p{page.data(), rowBytes, c.width, c.height, c.bpc, c.bpp};
    // The length is the data's real size, not rows times bytesPerRow, so a case can announce more
    // than it holds: 3 rows of 3 bytes over 4 bytes of data.
    ScanBlock b{c.data.data(), c.data.size(), c.rows, c.columns, c.yOffset, c.bytesPerRow};
    copyScanBlock(p, b, c.vanilla);
    EXPECT_EQ(page, c.expected) << c.what;
  }
}

}  // namespace
}  // namespace od
