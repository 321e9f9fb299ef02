/*
 * Checks how ByteReader decodes numbers, reports failure and hands out parts of its data. The
 * tests share one ten-byte sample, and most cases are table rows holding a lambda or a range with
 * the expected result. The first two tables build a new reader for each row, so no position or
 * failure flag carries over. The last test keeps one reader throughout, to show that its
 * sub-readers cannot disturb it.
 */
#include "Backend/Utils/ByteReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace od {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The first eight bytes are the big-endian double 1.0 and the first four the single 1.875. The
// last two are negative in either order: -2 big-endian, and -257 (0xFEFF) little-endian.
const Bytes kSample = {0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFE};

TEST(ByteReader, ReadsEachWidthInBothOrders) {
  struct Case {
    const char* name;
    // Results are widened to double so that one table holds all widths; the 64-bit values expected
    // here have few enough significant bits to stay exact.
    std::function<double(ByteReader&)> read;
    double expected;
    // The final position counted from the start of the data, so a row that seeks to 8 and reads
    // two bytes expects 10.
    std::size_t advance;
  };
  const Case cases[] = {
      {"u8", [](ByteReader& r) { return double(r.u8()); }, 0x3F, 1},
      {"s8 at FF", [](ByteReader& r) { r.skip(8); return double(r.s8()); }, -1, 9},
      {"u16be", [](ByteReader& r) { return double(r.u16be()); }, 0x3FF0, 2},
      {"u16le", [](ByteReader& r) { return double(r.u16le()); }, 0xF03F, 2},
      {"s16be at FFFE", [](ByteReader& r) { r.seek(8); return double(r.s16be()); }, -2, 10},
      {"s16le at FFFE", [](ByteReader& r) { r.seek(8); return double(r.s16le()); }, -257, 10},
      {"u16(little)", [](ByteReader& r) { return double(r.u16(true)); }, 0xF03F, 2},
      {"u32be", [](ByteReader& r) { return double(r.u32be()); }, 0x3FF00000, 4},
      {"u32le", [](ByteReader& r) { return double(r.u32le()); }, 0x0000F03F, 4},
      {"s32be", [](ByteReader& r) { r.seek(6); return double(r.s32be()); }, 0xFFFE, 10},
      {"s32le", [](ByteReader& r) { r.seek(6); return double(r.s32le()); }, -16842752, 10},
      {"u64be", [](ByteReader& r) { return double(r.u64be()); }, double(0x3FF0000000000000ull), 8},
      {"u64le", [](ByteReader& r) { return double(r.u64le()); }, double(0xF03Full), 8},
      {"f64be", [](ByteReader& r) { return r.f64be(); }, 1.0, 8},
      {"f64(big)", [](ByteReader& r) { return r.f64(false); }, 1.0, 8},
      {"f32be", [](ByteReader& r) { return double(r.f32be()); }, 1.875, 4},
      {"f32le", [](ByteReader& r) { r.seek(2); return double(r.f32le()); }, 0.0, 6},
  };
  for (const Case& c : cases) {
    ByteReader r(kSample.data(), kSample.size());
    EXPECT_EQ(c.read(r), c.expected) << c.name;
    EXPECT_EQ(r.position(), c.advance) << c.name;
    EXPECT_TRUE(r.ok()) << c.name;
  }
}

TEST(ByteReader, ShortReadsGiveZeroAndFailForGood) {
  struct Case {
    const char* name;
    std::function<double(ByteReader&)> read;
  };
  const Case cases[] = {
      {"u16be", [](ByteReader& r) { return double(r.u16be()); }},
      {"s32le", [](ByteReader& r) { return double(r.s32le()); }},
      {"u64le", [](ByteReader& r) { return double(r.u64le()); }},
      {"f64be", [](ByteReader& r) { return r.f64be(); }},
      {"f32(little)", [](ByteReader& r) { return double(r.f32(true)); }},
      {"skip", [](ByteReader& r) { return double(r.skip(2)); }},
      {"seek", [](ByteReader& r) { return double(r.seek(11)); }},
      {"take", [](ByteReader& r) { return double(r.take(2).size()); }},
      {"sub", [](ByteReader& r) { return double(r.sub(5).size()); }},
  };
  for (const Case& c : cases) {
    ByteReader r(kSample.data(), kSample.size());
    // One byte is left, so each row asks for more than there is or, with seek(11), for a place
    // past the end.
    ASSERT_TRUE(r.seek(9));
    EXPECT_EQ(c.read(r), 0.0) << c.name;
    EXPECT_TRUE(r.failed()) << c.name;
    EXPECT_EQ(r.position(), kSample.size()) << c.name;
    EXPECT_EQ(r.remaining(), 0u) << c.name;
    // Sticky: later reads that fit nothing stay failed, and seeking back keeps the flag.
    r.seek(0);
    // The flag does not block reading: the byte is delivered although ok() stays false.
    EXPECT_EQ(r.u8(), 0x3F) << c.name;
    EXPECT_FALSE(r.ok()) << c.name;
  }

  // The nonzero fill shows that a failed read clears the whole output; the two bytes that do exist
  // are not copied either.
  std::uint8_t out[4] = {9, 9, 9, 9};
  ByteReader r(kSample.data(), 2);
  EXPECT_FALSE(r.read(out, 4));
  EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0);

  // A huge count does not wrap around the end of the address space.
  ByteReader big(kSample.data(), kSample.size());
  // From position 1, adding UINT64_MAX would wrap to 0. The failed skip leaves the position at 10,
  // where adding UINT64_MAX - 1 would wrap to 8.
  big.u8();
  EXPECT_FALSE(big.skip(UINT64_MAX));
  EXPECT_TRUE(big.take(UINT64_MAX - 1).empty());

  ByteReader none(nullptr, 100);
  EXPECT_EQ(none.size(), 0u);
  EXPECT_EQ(none.u32be(), 0u);
  EXPECT_TRUE(none.failed());
  ByteReader empty;
  // Asking for nothing succeeds even without data.
  EXPECT_TRUE(empty.read(out, 0));
  EXPECT_TRUE(empty.sub(0).ok());
  EXPECT_TRUE(empty.ok());
}

TEST(ByteReader, SubRanges) {
  ByteReader r{std::span<const std::uint8_t>(kSample)};
  r.skip(8);
  // The parent moves past the range at once, while the new reader counts from 0 and keeps its own
  // flag.
  ByteReader tail = r.sub(2);
  EXPECT_EQ(r.position(), 10u);
  EXPECT_TRUE(r.atEnd());
  EXPECT_EQ(tail.s16be(), -2);
  EXPECT_TRUE(tail.ok());
  EXPECT_EQ(tail.u8(), 0);  // the sub-reader ends where its range ends
  EXPECT_TRUE(tail.failed());
  EXPECT_TRUE(r.ok());

  struct Case {
    std::uint64_t offset, length;
    bool ok;
    std::size_t size;
  };
  // {10, 0} is an empty range exactly at the end and valid, while {11, 0} starts past it. Both
  // sums with UINT64_MAX would wrap to 1.
  const Case cases[] = {{0, 10, true, 10}, {8, 2, true, 2},           {10, 0, true, 0},
                        {9, 2, false, 0},  {11, 0, false, 0},         {2, UINT64_MAX, false, 0},
                        {UINT64_MAX, 2, false, 0}};
  for (const Case& c : cases) {
    // Offsets count from the start of the data, not from the position: r already stands at its
    // end.
    ByteReader part = r.range(c.offset, c.length);
    EXPECT_EQ(part.ok(), c.ok) << c.offset << "+" << c.length;
    EXPECT_EQ(part.size(), c.size) << c.offset << "+" << c.length;
  }
  EXPECT_TRUE(r.ok());  // probing a range never fails the reader itself
  ByteReader from8 = r.from(8);
  EXPECT_EQ(from8.u16be(), 0xFFFE);
  EXPECT_TRUE(r.from(11).failed());
  auto view = ByteReader(kSample.data(), kSample.size()).take(3);
  ASSERT_EQ(view.size(), 3u);
  EXPECT_EQ(view[1], 0xF0);
}

}  // namespace
}  // namespace od
