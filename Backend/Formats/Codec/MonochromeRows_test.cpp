#include "Backend/Formats/Codec/MonochromeRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Utils/ODQContexts.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;

TEST(MonochromeRows, FitsWithoutEnlargingAndCentres) {
  struct Case {
    SInt64 w, h, canvasW, canvasH;
    FittedPlacement expected;
  } cases[] = {
      {100, 50, 576, 720, {238, 335, 100, 50}},    // smaller: its own size, centred
      {1000, 500, 576, 720, {0, 216, 576, 288}},   // wider: scaled to the width
      {576, 720, 576, 720, {0, 0, 576, 720}},      // the canvas size: unscaled
      {1153, 1440, 576, 720, {0, 0, 576, 720}},    // aspects equal as percentages: the whole canvas
      {300, 100, 256, 256, {0, 85, 256, 85}},      // 85.33 rounds to 85
      {10, 2000, 640, 240, {319, 0, 1, 240}},      // a thin source keeps a pixel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    const FittedPlacement p = fitOntoCanvas(c.w, c.h, c.canvasW, c.canvasH);
    EXPECT_EQ(p.left, c.expected.left);
    EXPECT_EQ(p.top, c.expected.top);
    EXPECT_EQ(p.width, c.expected.width);
    EXPECT_EQ(p.height, c.expected.height);
  }
}

TEST(MonochromeRows, BlackImageOnWhiteBandsInPackedRows) {
  // A black 1000 × 500 image on a 576 × 720 canvas: rows 216 to 503 black, the bands white.
  ContextPtr black(ODQCreateXRGBBitmapContext(1000, 500));
  ASSERT_TRUE(black);
  UInt8* rows = nullptr;
  SInt64 bytesPerRow = 0;
  createMonochromeRows(black.get(), 576, 720, &rows, &bytesPerRow);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(bytesPerRow, 72);
  for (SInt64 y : {0, 215, 216, 503, 504, 719}) {
    const bool inside = y >= 216 && y < 504;
    for (SInt64 x = 0; x < 72; ++x) ASSERT_EQ(rows[y * 72 + x], inside ? 0xFF : 0x00) << "row " << y;
  }
  disposeMonochromeRows(&rows);
  EXPECT_EQ(rows, nullptr);

  // Width 9: two bytes a row, the ninth pixel the top bit of the second byte.
  ContextPtr nine(ODQCreateXRGBBitmapContext(9, 1));
  createMonochromeRows(nine.get(), 9, 1, &rows, &bytesPerRow);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(bytesPerRow, 2);
  EXPECT_EQ(rows[0], 0xFF);
  EXPECT_EQ(rows[1], 0x80);
  disposeMonochromeRows(&rows);
  createMonochromeRows(nullptr, 9, 1, &rows, &bytesPerRow);
  EXPECT_EQ(rows, nullptr);
  EXPECT_EQ(bytesPerRow, 0);
}

TEST(MonochromeRows, CRC16EqualsXModemOfBitReversedBytes) {
  OD_REQUIRE_INSTALLED(test::haveTool("/usr/bin/python3"), "Debian's python3");
  UInt16 state = 0;
  updateCRC16(&state, 0x00);
  EXPECT_EQ(state, 0);
  updateCRC16(&state, 0x01);
  EXPECT_EQ(state, 0x9188);

  std::vector<UInt8> data;
  for (int i = 0; i < 64; ++i) data.push_back(UInt8(i * 37 + 11));
  state = 0xFFFF;
  for (UInt8 b : data) updateCRC16(&state, b);
  std::string list;
  for (UInt8 b : data) list += std::to_string(b) + ",";
  bool ok = false;
  const std::string out = test::captureCommand(
      "/usr/bin/python3 -c 'import binascii; d=bytes(int(format(b, \"08b\")[::-1], 2) for b in [" + list +
          "]); print(binascii.crc_hqx(d, 0xFFFF))'",
      &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(state, UInt16(std::stoul(out)));
}

}  // namespace
}  // namespace od
