/*
 * Exercises pixel buffers from creation to disposal, then the grey and one-bit reductions. Most
 * tests run a table of cases through one loop, where SCOPED_TRACE names the failing case, and
 * compare strides, bytes or null results with the expected ones. The cases gather at borders: word
 * edges, size limits, padding bits, pixels that share a byte, and greys next to black or white.
 * Each test makes and releases its own buffers, so no state passes from one to another.
 */
#include "Backend/Utils/ODGWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Platform/CarbonCore/MacErrors.h"

namespace od {
namespace {

TEST(ODGWorld, RowBytesAndSlackByWidthAndDepth) {
  struct Case {
    SInt64 width, height, requestedBits, bits, rowBytes;
  };
  // Neighbouring widths show the rounding to words: 32 one-bit pixels fit 4 bytes and 33 need 8; 9
  // four-bit pixels are 36 bits and need 8. At 24 bits pixels are packed, so 5 take 120 bits,
  // rounded up to 16 bytes. The last two cases have no row bytes at all, yet creation succeeds
  // because the slack is still allocated.
  const Case cases[] = {
      {1, 1, 1, 1, 4},      {31, 2, 1, 1, 4},      {32, 2, 1, 1, 4},   {33, 2, 1, 1, 8},
      {3, 1, 2, 2, 4},      {17, 1, 2, 2, 8},      {7, 3, 4, 4, 4},    {9, 3, 4, 4, 8},
      {33, 2, 8, 8, 36},    {10, 2, 16, 16, 20},   {3, 1, 16, 16, 8},  {5, 2, 24, 24, 16},
      {1, 1, 0, 32, 4},     {10, 4, 32, 32, 40},   {3, 2, 64, 64, 24}, {0, 5, 8, 8, 0},
      {4, 0, 8, 8, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.requestedBits);
    ODGWorld* world = nullptr;
    ASSERT_EQ(createODGWorld(&world, c.width, c.height, c.requestedBits), noErr);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->reserved, 0);
    EXPECT_EQ(getODGWorldBitsPerPixel(world), c.bits);
    EXPECT_EQ(getODGWorldRowBytes(world), c.rowBytes);
    EXPECT_EQ(getODGWorldByteCount(world), c.rowBytes * c.height);
    // No case expects -1, so these starting values show that both outputs are written.
    SInt64 w = -1, h = -1;
    getODGWorldSize(world, &w, &h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    LongRectangleS bounds{9, 9, 9, 9};
    getODGWorldBounds(world, &bounds);
    EXPECT_EQ(bounds, (LongRectangleS{0, 0, SInt32(c.width), SInt32(c.height)}));
    // Rows and slack belong to the allocation (AddressSanitizer watches the edges).
    UInt8* pixels = getODGWorldPixels(world);
    std::memset(pixels, 0xA5, size_t(getODGWorldByteCount(world) + kODGWorldSlackBytes));
    EXPECT_EQ(disposeODGWorld(&world), noErr);
    EXPECT_EQ(world, nullptr);
  }
}

TEST(ODGWorld, HostileSizesFailAsBufferFailure) {
  struct Case {
    SInt64 width, height, bits;
  };
  // The last two cases pass the dimension limit and fail on the byte count: the first product does
  // not fit 64 bits, the second fits as 2^60 but lies above the cap of 2^40.
  const Case cases[] = {
      {-1, 1, 8},
      {1, -1, 8},
      {1, 1, -8},
      {1, 1, 65},
      {INT64_MAX, 1, 64},             // width × depth overflows
      {INT64_MAX / 32, 1, 32},        // (width × depth + 31) would overflow
      {SInt64(1) << 31, 1, 1},        // wider than a 32-bit rectangle
      {1, SInt64(1) << 31, 1},
      {0x7FFFFFFF, 0x7FFFFFFF, 64},   // row bytes × height beyond the cap
      {0x40000000, 0x40000000, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.bits);
    // The made-up address is only compared, never followed. createODGWorld must leave it in place
    // on failure, while createODGWorldFromRows must replace it with null.
    auto* sentinel = reinterpret_cast<ODGWorld*>(std::uintptr_t(0x1234));
    ODGWorld* world = sentinel;
    EXPECT_EQ(createODGWorld(&world, c.width, c.height, c.bits), kODGWorldBufferFailed);
    EXPECT_EQ(world, sentinel);
    const UInt8 row[8] = {};
    // A source stride of 0 passes the parameter check, so the result comes from the failed
    // creation, and no source row is read.
    EXPECT_EQ(createODGWorldFromRows(&world, c.width, c.height, c.bits, nullptr, row, 0), kODGWorldBufferFailed);
    EXPECT_EQ(world, nullptr);
  }
  // createODGWorld refuses such widths by their size before it computes a row, so the checks
  // inside the row arithmetic are reached only by calling it directly.
  EXPECT_EQ(computeODGWorldRowBytes(INT64_MAX, 2), -1);
  EXPECT_EQ(computeODGWorldRowBytes(-1, 8), -1);
}

TEST(ODGWorld, NullWorldAnswers) {
  ODGWorld* none = nullptr;
  EXPECT_EQ(disposeODGWorld(&none), noErr);
  EXPECT_EQ(disposeODGWorld(nullptr), noErr);
  EXPECT_EQ(getODGWorldBitsPerPixel(nullptr), 0);
  EXPECT_EQ(getODGWorldByteCount(nullptr), 0);
  // Values other than 0 show that a null world writes zeros instead of leaving the outputs as they
  // were.
  SInt64 w = 7, h = 7;
  getODGWorldSize(nullptr, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  LongRectangleS bounds{1, 2, 3, 4};
  getODGWorldBounds(nullptr, &bounds);
  EXPECT_EQ(bounds, (LongRectangleS{0, 0, 0, 0}));
  EXPECT_EQ(duplicateODGWorld(nullptr), nullptr);
}

TEST(ODGWorld, FromRowsSpreads24BitPixelsAndCopiesOtherDepths) {
  // 24 bits: three bytes per pixel go to bytes 1 to 3 of 32-bit pixels.
  std::vector<UInt8> rgb(2 * 32);
  // Byte i holds i + 1, so each value tells its source offset. The last pixel of the first row
  // lies at offsets 27 to 29 and must arrive at 9 × 4 + 1 = 37; the second row starts at offset
  // 32, after 2 bytes of padding, and must arrive at 41.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = UInt8(i + 1);
  ODGWorld* world = nullptr;
  ASSERT_EQ(createODGWorldFromRows(&world, 10, 2, 24, nullptr, rgb.data(), 32), noErr);
  EXPECT_EQ(getODGWorldBitsPerPixel(world), 32);
  EXPECT_EQ(getODGWorldRowBytes(world), 40);
  const UInt8* p = getODGWorldPixels(world);
  EXPECT_EQ(std::vector<UInt8>(p + 1, p + 4), (std::vector<UInt8>{1, 2, 3}));
  EXPECT_EQ(std::vector<UInt8>(p + 37, p + 40), (std::vector<UInt8>{28, 29, 30}));
  EXPECT_EQ(std::vector<UInt8>(p + 41, p + 44), (std::vector<UInt8>{33, 34, 35}));
  disposeODGWorld(&world);

  // Other depths: each row copied, never more than the world's row bytes.
  struct Case {
    SInt64 sourceRowBytes;
    SInt64 copied;  // bytes of each world row that come from the source
  };
  // Four pixels of 16 bits make a world row of 8 bytes, so the source rows are 2 bytes short,
  // exact, and 4 bytes too long.
  for (const Case& c : {Case{6, 6}, Case{8, 8}, Case{12, 8}}) {
    SCOPED_TRACE(c.sourceRowBytes);
    std::vector<UInt8> rows(size_t(3 * c.sourceRowBytes));
    // Values from 0x80 up are never 0 here, so a row that was not copied cannot pass for one that
    // was.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = UInt8(0x80 + i);
    ASSERT_EQ(createODGWorldFromRows(&world, 4, 3, 16, nullptr, rows.data(), c.sourceRowBytes), noErr);
    ASSERT_EQ(getODGWorldRowBytes(world), 8);
    for (SInt64 y = 0; y < 3; ++y) {
      const UInt8* row = getODGWorldPixels(world) + y * 8;
      EXPECT_EQ(std::memcmp(row, rows.data() + y * c.sourceRowBytes, size_t(c.copied)), 0);
    }
    disposeODGWorld(&world);
  }

  // The output starts non-null to show that it is cleared even when the arguments are refused.
  world = reinterpret_cast<ODGWorld*>(std::uintptr_t(0x1234));
  EXPECT_EQ(createODGWorldFromRows(&world, 4, 3, 8, nullptr, nullptr, 4), paramErr);
  EXPECT_EQ(world, nullptr);
  EXPECT_EQ(createODGWorldFromRows(&world, 4, 3, 8, nullptr, rgb.data(), -4), paramErr);
}

TEST(ODGWorld, DuplicateCopiesRowsAndRelabelKeepsRowBytes) {
  ODGWorld* world = nullptr;
  // Five pixels of 16 bits are 80 bits, rounded up to 12 bytes, so the 36 bytes compared below are
  // three whole rows with 2 bytes of padding each.
  ASSERT_EQ(createODGWorld(&world, 5, 3, 16), noErr);
  for (SInt64 i = 0; i < getODGWorldByteCount(world); ++i) getODGWorldPixels(world)[i] = UInt8(i * 7);
  ODGWorld* copy = duplicateODGWorld(world);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(getODGWorldPixels(copy), getODGWorldPixels(world));
  EXPECT_EQ(getODGWorldRowBytes(copy), 12);
  EXPECT_EQ(std::memcmp(getODGWorldPixels(copy), getODGWorldPixels(world), 36), 0);

  // A world made at 8 bits would have rows of 8 bytes; the relabelled one keeps its 12.
  setODGWorldBitsPerPixel(world, 8);
  EXPECT_EQ(getODGWorldBitsPerPixel(world), 8);
  EXPECT_EQ(getODGWorldRowBytes(world), 12);
  disposeODGWorld(&copy);
  disposeODGWorld(&world);
}

// A relabelled world keeps its row bytes while its copy gets the row bytes of the new
// depth: every row of the copy starts with the source row, never with a neighbour's
// bytes, and nothing is written past the copy's buffer.
TEST(ODGWorld, DuplicateOfRelabelledWorldCopiesRowByRow) {
  struct Case {
    SInt64 madeAt, relabelledTo;
  };
  // For 100 pixels the row bytes go from 200 to 100, from 100 to 400 and from 400 to 16, so the
  // copy's rows are shorter, longer and much shorter than the source's.
  const Case cases[] = {{16, 8}, {8, 32}, {32, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.madeAt << " -> " << c.relabelledTo);
    ODGWorld* world = nullptr;
    ASSERT_EQ(createODGWorld(&world, 100, 20, c.madeAt), noErr);
    const SInt64 rowBytes = getODGWorldRowBytes(world);
    // Adding the row number makes each of the 20 rows start with a different value: the start
    // advances by 201, 101 or 401 modulo 256, all odd. A row taken from a neighbour therefore
    // shows up.
    for (SInt64 i = 0; i < getODGWorldByteCount(world); ++i) getODGWorldPixels(world)[i] = UInt8(i / rowBytes + i);
    setODGWorldBitsPerPixel(world, c.relabelledTo);
    ODGWorld* copy = duplicateODGWorld(world);
    ASSERT_NE(copy, nullptr);
    const SInt64 copyRowBytes = getODGWorldRowBytes(copy);
    EXPECT_EQ(copyRowBytes, computeODGWorldRowBytes(100, c.relabelledTo));
    const auto common = std::size_t(std::min(rowBytes, copyRowBytes));
    for (SInt64 y = 0; y < 20; ++y)
      EXPECT_EQ(std::memcmp(getODGWorldPixels(copy) + y * copyRowBytes, getODGWorldPixels(world) + y * rowBytes, common),
                0)
          << "row " << y;
    disposeODGWorld(&copy);
    disposeODGWorld(&world);
  }
}

// Each depth's pixels in their bits, the padding past the width not looked at.
TEST(ODGWorld, IndexPastAPaletteIsFoundAtEachDepth) {
  struct Case {
    const char* name;
    SInt64 bits, width;
    UInt8 firstByte;  // of the second row; the first row is zeros
    SInt64 entries;
    bool past;
  };
  // With n entries the valid indices end at n - 1. Read from the top bits, 0x05 is the 4-bit
  // pixels 0 and 5, past 5 entries, and 0x26 is the 2-bit pixels 0, 2, 1, 2, all inside 3. In the
  // padding cases the width ends just before the offending bits.
  const Case cases[] = {
      {"8 bits inside", 8, 3, 3, 4, false},
      {"8 bits past", 8, 3, 4, 4, true},
      {"4 bits, the second pixel past", 4, 2, 0x05, 5, true},
      {"4 bits inside", 4, 2, 0x34, 5, false},
      {"4 bits, a padding nibble past", 4, 1, 0x0F, 2, false},
      {"2 bits, the fourth pixel past", 2, 4, 0x03, 3, true},
      {"2 bits inside", 2, 4, 0x26, 3, false},
      {"1 bit past one entry", 1, 8, 0x01, 1, true},
      {"1 bit, a padding bit past", 1, 7, 0x01, 1, false},
      {"a full palette holds every index", 8, 3, 255, 256, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ODGWorld* world = nullptr;
    ASSERT_EQ(createODGWorld(&world, c.width, 2, c.bits), 0);
    std::memset(world->pixels, 0, std::size_t(world->rowBytes * 2));
    // The byte opens the second row, so the scan must step by the stride to find it.
    world->pixels[world->rowBytes] = c.firstByte;
    EXPECT_EQ(odgWorldHasIndexPast(world, c.entries), c.past);
    disposeODGWorld(&world);
  }
  EXPECT_FALSE(odgWorldHasIndexPast(nullptr, 1));
}

TEST(ODGWorld, ColumnFlipReversesPixelsNotBytesAtEachDepth) {
  struct Case {
    SInt64 bits, width;
    std::vector<UInt8> row, flipped;
  };
  // In the 4-bit case the middle pixel stays while the outer two trade places across a byte
  // border. The 16-bit and 32-bit cases show that the bytes inside a pixel keep their order, which
  // a plain reversal of bytes would not do.
  const Case cases[] = {
      {1, 6, {0xC4}, {0x8C}},                 // 110001.. -> 100011..; the padding bits stay
      {2, 3, {0x1B}, {0x93}},                 // 00 01 10 | 11 -> 10 01 00 | 11
      {4, 3, {0x12, 0x30}, {0x32, 0x10}},     // 1 2 3 -> 3 2 1
      {8, 3, {1, 2, 3}, {3, 2, 1}},
      {16, 2, {1, 2, 3, 4}, {3, 4, 1, 2}},
      {32, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    ODGWorld* world = nullptr;
    ASSERT_EQ(createODGWorld(&world, c.width, 2, c.bits), 0);
    std::memset(world->pixels, 0, std::size_t(world->rowBytes * 2));
    // Both rows get the same bytes, so the second comparison fails if the flip handles only the
    // first row or misses the stride.
    for (SInt64 y = 0; y < 2; ++y) std::memcpy(world->pixels + y * world->rowBytes, c.row.data(), c.row.size());
    flipODGWorldColumns(world);
    for (SInt64 y = 0; y < 2; ++y)
      EXPECT_EQ(std::vector<UInt8>(world->pixels + y * world->rowBytes, world->pixels + y * world->rowBytes + c.row.size()),
                c.flipped);
    disposeODGWorld(&world);
  }
}

TEST(ReducedBitmap, GreyDetection) {
  // 3 × 2 pixels of 32 bits in rows of 16 bytes; the padding is never read as pixels.
  struct Case {
    const char* name;
    SInt64 bits;
    int badPixel;  // index of a pixel whose red differs, or -1
    bool reduces;
  };
  const Case cases[] = {
      {"all grey", 32, -1, true},
      {"red differs at the last pixel", 32, 5, false},
      {"red differs at the first pixel", 32, 0, false},
      {"not 32 bits", 8, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UInt8> data(2 * 16, 0x77);  // padding bytes are not grey-consistent
    for (int i = 0; i < 6; ++i) {
      // Three pixels of 4 bytes leave 4 bytes of padding in each 16-byte row: pixel 4 lies at 1 ×
      // 16 + 1 × 4 = 20.
      UInt8* p = data.data() + (i / 3) * 16 + (i % 3) * 4;
      const UInt8 v = UInt8(40 * i);
      p[0] = UInt8(i);  // byte 0 does not matter
      p[1] = p[2] = p[3] = v;
      // A difference of a single step in red must already prevent the reduction.
      if (i == c.badPixel) p[1] = UInt8(v + 1);
    }
    // These bytes follow the third pixel of the first row and differ from each other: a scan
    // running past the width would take them for a colour pixel and return null.
    data[12] = 1, data[13] = 2, data[14] = 3;
    ReducedBitmap* grey = createGrayReducedBitmap({data.data(), 3, 2, 16, c.bits});
    if (!c.reduces) {
      EXPECT_EQ(grey, nullptr);
      continue;
    }
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->bitsPerPixel, 8);
    EXPECT_EQ(grey->width, 3);
    EXPECT_EQ(grey->height, 2);
    EXPECT_EQ(getReducedBitmapRowBytes(grey), 3);
    const UInt8* g = getReducedBitmapData(grey);
    // The grey rows have no padding, so all six values lie back to back, 40 times the pixel index.
    EXPECT_EQ(std::vector<UInt8>(g, g + 6), (std::vector<UInt8>{0, 40, 80, 120, 160, 200}));
    disposeReducedBitmap(&grey);
    EXPECT_EQ(grey, nullptr);
  }
  // Rows shorter than their pixels are refused rather than read past.
  std::vector<UInt8> data(24, 0);
  // All-zero data counts as grey, so only the row check can refuse it: 3 pixels need 12 bytes and
  // the stride says 8.
  EXPECT_EQ(createGrayReducedBitmap({data.data(), 3, 2, 8, 32}), nullptr);
}

TEST(ReducedBitmap, BilevelReductionOfKnownRows) {
  // A row of 35 values crosses a 32-pixel word, so each bilevel row has 8 bytes.
  struct Case {
    const char* name;
    std::vector<UInt8> row;  // the first values of both rows; the rest are 0
    std::vector<UInt8> bits;  // the first bytes of each bilevel row; the rest are 0
  };
  // In the first case the whites at 2, 3 and 7 give 0x20 + 0x10 + 0x01 = 0x31, and the white at 8
  // opens the next byte with 0x80. The 35 whites fill four bytes and the top three bits of a
  // fifth, 0xE0. An empty list of bits marks a row that must be refused.
  const Case cases[] = {
      {"black and white only", {0, 0, 255, 255, 0, 0, 0, 255, 255}, {0x31, 0x80}},
      {"all white", std::vector<UInt8>(35, 255), {0xFF, 0xFF, 0xFF, 0xFF, 0xE0}},
      // Near-black and near-white greys would be changed by a bilevel copy.
      {"1 anywhere", {0, 1}, {}},
      {"10 anywhere", {255, 10}, {}},
      {"245 anywhere", {0, 0, 245}, {}},
      {"254 anywhere", {255, 255, 254}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UInt8> data(2 * 40, 0);
    std::memcpy(data.data(), c.row.data(), c.row.size());
    // The source stride of 40 is wider than the 35 pixels, so the second row starts at 40.
    std::memcpy(data.data() + 40, c.row.data(), c.row.size());
    ReducedBitmap* bilevel = createBilevelReducedBitmap({data.data(), 35, 2, 40, 8});
    if (c.bits.empty()) {
      EXPECT_EQ(bilevel, nullptr);
      continue;
    }
    ASSERT_NE(bilevel, nullptr);
    EXPECT_EQ(bilevel->bitsPerPixel, 1);
    ASSERT_EQ(getReducedBitmapRowBytes(bilevel), 8);
    std::vector<UInt8> expected(8, 0);
    std::copy(c.bits.begin(), c.bits.end(), expected.begin());
    for (int y = 0; y < 2; ++y) {
      const UInt8* r = getReducedBitmapData(bilevel) + y * 8;
      EXPECT_EQ(std::vector<UInt8>(r, r + 8), expected);
    }
    // Inversion reaches the padding as well: in the all-white case 0xE0 becomes 0x1F and the three
    // zero bytes after it become 0xFF. The second row is compared, which shows that the loop
    // covers more than the first.
    invertReducedBitmap(bilevel);
    for (UInt8& b : expected) b = UInt8(~b);
    EXPECT_EQ(std::vector<UInt8>(getReducedBitmapData(bilevel) + 8, getReducedBitmapData(bilevel) + 16), expected);
    disposeReducedBitmap(&bilevel);
  }
  std::vector<UInt8> data(16, 0);
  // The 16 bytes hold four whole 32-bit pixels, so the null can come only from the depth.
  EXPECT_EQ(createBilevelReducedBitmap({data.data(), 4, 1, 16, 32}), nullptr);
  ReducedBitmap* none = nullptr;
  disposeReducedBitmap(&none);
  disposeReducedBitmap(nullptr);
}

}  // namespace
}  // namespace od
