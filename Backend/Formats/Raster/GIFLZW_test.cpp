/*
 * Checks the GIF pixel coders by round trips, against ImageIO and against streams worked out by
 * hand. Pixels from seeded noise go through encodeBlocks into sub-blocks; joinBlocks strips the
 * length bytes, because the decoders take the joined run, and Decoder lends its tables to turn
 * that run back into rows. gifAround wraps the same sub-blocks as a whole file for the platform's
 * reader. codesOf splits a run into codes without the decoder under test, so clear codes and width
 * changes can be counted on their own.
 */
#include "Backend/Formats/Raster/GIFLZW.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "Backend/Formats/TIFF/DeflateRows.h"
#include "Platform/ImageIO/GIFFrames.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

// The sink appends because the encoder may call it several times, each time with one or more whole
// sub-blocks. It accepts everything, so a false result here comes from the encoder itself. The
// bytes returned carry no zero-length terminator.
Bytes encodeBlocks(const Bytes& rows, SInt64 rowBytes, SInt32 bpp, SInt32 w, SInt32 h, SInt32 codeSize) {
  Bytes out;
  EXPECT_TRUE(encodeGIFLZWBlocks(rows.data(), rowBytes, bpp, w, h, codeSize, nullptr,
                                 [&](const UInt8* b, std::size_t n) {
                                   out.insert(out.end(), b, b + n);
                                   return true;
                                 }));
  return out;
}

/// The data of the sub-blocks joined; the blocks must be well formed.
Bytes joinBlocks(const Bytes& blocks) {
  Bytes run;
  for (std::size_t at = 0; at < blocks.size();) {
    // The length byte leads to the next one: a block of 255 data bytes moves the position by 256.
    // Zero would be the terminator, which the encoder leaves to its caller.
    const std::size_t n = blocks[at];
    EXPECT_GT(n, 0u);
    EXPECT_LE(at + 1 + n, blocks.size());
    run.insert(run.end(), blocks.begin() + std::ptrdiff_t(at + 1), blocks.begin() + std::ptrdiff_t(at + 1 + n));
    at += 1 + n;
  }
  return run;
}

/// A one-image GIF around the code stream, for an independent decoder.
Bytes gifAround(const Bytes& blocks, SInt32 w, SInt32 h, SInt32 depth, SInt32 codeSize) {
  // The flag byte announces a global colour table of 2^depth entries: depth 3 gives 0xF2 and 8
  // entries.
  Bytes f = {'G', 'I', 'F', '8', '9', 'a', UInt8(w), UInt8(w >> 8), UInt8(h), UInt8(h >> 8),
             UInt8(0xF0 | (depth - 1)), 0, 0};
  // Green holds the index itself, so a decoded picture gives back the indices; red only spreads
  // them over 0 to 255. At depth 2, index 1 has red 85 and green 1.
  for (int i = 0; i < (1 << depth); ++i) f.insert(f.end(), {UInt8(i * 255 / ((1 << depth) - 1)), UInt8(i), 0});
  // One image at 0, 0 of the full screen size, without a colour table of its own and not
  // interlaced, then the code size.
  f.insert(f.end(), {0x2C, 0, 0, 0, 0, UInt8(w), UInt8(w >> 8), UInt8(h), UInt8(h >> 8), 0, UInt8(codeSize)});
  f.insert(f.end(), blocks.begin(), blocks.end());
  f.insert(f.end(), {0, 0x3B});
  return f;
}

// Owns the tables from construction to destruction, so one object can decode many streams in turn.
struct Decoder {
  GIFDecoderTables tables;
  Decoder() { EXPECT_TRUE(allocateGIFDecoderTables(nullptr, 1, &tables)); }
  ~Decoder() { freeGIFDecoderTables(&tables); }
  // Rows are packed without padding, so the buffer must hold w * h bytes. The code size must not
  // pass 8, the last index of the width table.
  int decode(const Bytes& run, Bytes* rows, SInt32 w, SInt32 h, SInt32 codeSize) {
    const SInt32 clear = SInt32(1) << codeSize;
    return decodeGIFLZWData(run.data(), SInt64(run.size()), rows->data(), w, w, h, tables.widths[codeSize], clear,
                            clear + 1, &tables);
  }
};

/// The codes of a stream with the widths a decoder reads them at.
std::vector<std::pair<SInt32, SInt32>> codesOf(const Bytes& run, SInt32 codeSize) {
  std::vector<std::pair<SInt32, SInt32>> codes;
  const SInt32 clear = 1 << codeSize, end = clear + 1, first = std::max(codeSize, 2) + 1;
  SInt32 width = first, next = end + 1;
  // The first code after a clear has no predecessor to extend, so it adds no table entry.
  bool afterClear = true;
  std::size_t bit = 0;
  while (bit + std::size_t(width) <= run.size() * 8) {
    SInt32 code = 0;
    for (SInt32 i = 0; i < width; ++i, ++bit) code |= ((run[bit / 8] >> (bit % 8)) & 1) << i;
    codes.emplace_back(code, width);
    if (code == end) break;
    if (code == clear) {
      width = first, next = end + 1, afterClear = true;
      continue;
    }
    // Every other code adds one entry, and the width grows once the next free code no longer fits.
    // For code size 2, next starts at 6; two entries make it 8, above 7, and the codes go from 3
    // to 4 bits. The width stays at 12 and next stops at 4,096.
    if (!afterClear && next < 4096 && ++next > (1 << width) - 1 && width < 12) ++width;
    afterClear = false;
  }
  return codes;
}

// The same seed gives the same bytes in every run, so a failure can be repeated. Values lie in 0
// to levels - 1; levels may be at most 256.
Bytes noise(std::size_t n, unsigned seed, int levels) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& v : b) v = UInt8(rng() % unsigned(levels));
  return b;
}

TEST(GIFLZW, EncodedImagesDecodeEqualHereAndInGiflib) {
  struct Case {
    // depth is the code size asked for and bpp how the source rows are packed; they may differ, as
    // in the 97 by 41 case with 3-bit values in whole bytes. levels must fit both.
    SInt32 w, h, depth, bpp;
    int levels;
  };
  const Case cases[] = {{1, 1, 1, 8, 2},    {17, 5, 1, 1, 2},   {33, 9, 2, 2, 4},   {31, 7, 4, 4, 16},
                        {64, 64, 8, 8, 256}, {300, 200, 8, 8, 256}, {97, 41, 3, 8, 8}, {200, 150, 8, 8, 3}};
  Decoder d;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " depth " << c.depth << " bpp " << c.bpp);
    const Bytes pixels = noise(std::size_t(c.w * c.h), unsigned(c.w * 7 + c.h), c.levels);
    // Pack at the source depth, most significant bits first.
    const SInt64 rowBytes = (SInt64(c.w) * c.bpp + 7) / 8 + 3;
    // Rows are three bytes longer than their pixels need, so an encoder that ignored the row
    // stride would fail. The zero fill matters because pixels are ORed in.
    Bytes rows(std::size_t(rowBytes * c.h), 0);
    for (SInt32 y = 0; y < c.h; ++y)
      for (SInt32 x = 0; x < c.w; ++x) {
        const SInt64 bit = SInt64(x) * c.bpp;
        // With 2 bits a pixel, pixel 5 starts at bit 10: byte 1, bit 2 from the top, hence a shift
        // of 8 - 2 - 2 = 4.
        rows[std::size_t(y * rowBytes + bit / 8)] |= UInt8(pixels[std::size_t(y * c.w + x)] << (8 - c.bpp - bit % 8));
      }
    // The encoder gets the plain depth and raises 1 to 2 itself; the decoder and the file header
    // must be told the raised value.
    const SInt32 codeSize = std::max(c.depth, 2);
    const Bytes blocks = encodeBlocks(rows, rowBytes, c.bpp, c.w, c.h, c.depth);
    Bytes decoded(pixels.size(), 0xEE);
    EXPECT_EQ(d.decode(joinBlocks(blocks), &decoded, c.w, c.h, codeSize), 0);
    EXPECT_EQ(decoded, pixels);

    auto frames = std::make_unique<GIFFramesRecord>();
    const Bytes file = gifAround(blocks, c.w, c.h, c.depth, codeSize);
    ASSERT_EQ(readGIFFramesThroughImageIO(file.data(), file.size(), frames.get(), true), 0);
    const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(frames->contexts[0]));
    const std::size_t rb = CGBitmapContextGetBytesPerRow(frames->contexts[0]);
    // Byte 2 of each four-byte pixel is green, where gifAround put the index. One flag collects
    // the result so that a bad image gives one failure, not thousands.
    bool same = true;
    for (SInt32 y = 0; y < c.h; ++y)
      for (SInt32 x = 0; x < c.w; ++x) same &= base[std::size_t(y) * rb + 4 * std::size_t(x) + 2] == pixels[std::size_t(y * c.w + x)];
    EXPECT_TRUE(same);
    releaseGIFFrames(frames.get());
  }
}

TEST(GIFLZW, SmallestStreamsAndTheOneBitCodeSize) {
  // One pixel of a 1-bit image: clear (4), the pixel, end (5), three bits each.
  const Bytes rows = {0x80};
  const Bytes blocks = encodeBlocks(rows, 1, 1, 1, 1, 1);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0], 2);
  // Codes fill bytes from the low bit: 4, then 1 shifted by 3, then the low two bits of 5 shifted
  // by 6, which is 4 + 8 + 64 = 76. The top bit of 5 goes into the next byte.
  EXPECT_EQ(blocks[1], UInt8(4 | 1 << 3 | (5 & 3) << 6));
  EXPECT_EQ(blocks[2], UInt8(5 >> 2));
  const auto codes = codesOf(joinBlocks(blocks), 2);
  ASSERT_EQ(codes.size(), 3u);
  EXPECT_EQ(codes[0], std::make_pair(4, 3));
  EXPECT_EQ(codes[1], std::make_pair(1, 3));
  EXPECT_EQ(codes[2], std::make_pair(5, 3));
}

TEST(GIFLZW, FullSubBlocksLeaveNoShortOneBehind) {
  // 170 codes of 12 bits fill exactly 255 bytes.
  Bytes out;
  GIFCodePacker packer([&](const UInt8* b, std::size_t n) {
    out.insert(out.end(), b, b + n);
    return true;
  });
  for (int i = 0; i < 170; ++i) emitGIFCode(&packer, UInt32(i * 23 % 4096), 12);
  finishGIFCodes(&packer);
  // One length byte and 255 data bytes. The size is read only after finishGIFCodes, since closed
  // blocks may wait in the packer until then.
  ASSERT_EQ(out.size(), 256u);
  EXPECT_EQ(out[0], 255);
  // One code more starts a short block of 2 bytes.
  out.clear();
  GIFCodePacker more([&](const UInt8* b, std::size_t n) {
    out.insert(out.end(), b, b + n);
    return true;
  });
  for (int i = 0; i < 171; ++i) emitGIFCode(&more, 7, 12);
  finishGIFCodes(&more);
  // 171 codes are 2,052 bits: 255 full bytes, then 12 bits that take two bytes behind their own
  // length byte.
  ASSERT_EQ(out.size(), 256u + 3u);
  EXPECT_EQ(out[256], 2);
}

TEST(GIFLZW, TableFullIsFollowedByAClearInTwelveBits) {
  const SInt32 w = 256, h = 256;
  // Noise over all 256 values rarely repeats a pair, so codes stand for few pixels each and the
  // table fills many times.
  const Bytes pixels = noise(std::size_t(w * h), 5, 256);
  const auto codes = codesOf(joinBlocks(encodeBlocks(pixels, w, 8, w, h, 8)), 8);
  std::vector<std::size_t> clears;
  for (std::size_t i = 0; i < codes.size(); ++i)
    if (codes[i].first == 256) clears.push_back(i);
  ASSERT_GE(clears.size(), 3u);
  for (std::size_t k = 1; k < clears.size(); ++k) {
    // 3,838 entries after a clear fill the table; the code that adds the last one is
    // followed at once by the clear, written in 12 bits, and the next code has 9 bits.
    EXPECT_EQ(clears[k] - clears[k - 1] - 1, 3838u);
    EXPECT_EQ(codes[clears[k]].second, 12);
    EXPECT_EQ(codes[clears[k] + 1].second, 9);
  }
  EXPECT_EQ(codes.back().first, 257);
}

TEST(GIFLZW, DecoderStaysInsideItsTablesAndTheData) {
  Decoder d;
  Bytes rows(64 * 64, 0xAB);
  // Code sizes the tables are not made for decode nothing.
  for (SInt32 codeSize : {0, 9, 12}) {
    EXPECT_FALSE(isGIFCodeSizeDecodable(codeSize));
    const SInt32 clear = SInt32(1) << codeSize;
    const Bytes run(100, 0xFF);
    // Called directly because Decoder::decode would look up the start width by code size, and
    // sizes 9 and 12 lie past that table.
    EXPECT_EQ(decodeGIFLZWData(run.data(), SInt64(run.size()), rows.data(), 64, 64, 64, 9, clear, clear + 1,
                               &d.tables),
              1);
    EXPECT_EQ(rows, Bytes(64 * 64, 0xAB));
  }
  // Random streams: whatever they hold, the decoder ends within the data and the rows.
  for (unsigned seed = 0; seed < 200; ++seed) {
    // Lengths run from 1 to 900 bytes and code sizes from 1 to 8. The result is not compared, as
    // noise may rightly end in 0, 1 or 2.
    const Bytes run = noise(1 + seed * 13 % 900, seed, 256);
    const SInt32 codeSize = SInt32(1 + seed % 8);
    Bytes small(13 * 7, 0);
    d.decode(run, &small, 13, 7, codeSize);
  }
  // A code above the newest entry stops decoding as damage (2, not the 1 of data that
  // end early); pixels before it stay.
  const SInt32 clear = 4;
  Bytes stream;
  GIFCodePacker packer([&](const UInt8* b, std::size_t n) {
    stream.insert(stream.end(), b, b + n);
    return true;
  });
  emitGIFCode(&packer, UInt32(clear), 3);
  emitGIFCode(&packer, 1, 3);
  // After the clear and one literal, 6 is the next free code and could still name the entry being
  // made; 7 cannot. The valid 2 behind it must not restart decoding.
  emitGIFCode(&packer, 7, 3);  // newest entry would be 6
  emitGIFCode(&packer, 2, 3);
  finishGIFCodes(&packer);
  Bytes four(4, 9);
  EXPECT_EQ(d.decode(joinBlocks(stream), &four, 4, 1, 2), 2);
  EXPECT_EQ(four, (Bytes{1, 9, 9, 9}));
}

TEST(GIFLZW, JIFDataIsOneZlibStreamInSubBlocks) {
  const SInt32 w = 37, h = 11;
  const Bytes pixels = noise(std::size_t(w * h), 8, 256);
  Bytes blocks;
  ASSERT_TRUE(encodeJIFDeflateBlocks(8, w, pixels.data(), w, h, [&](const UInt8* b, std::size_t n) {
    blocks.insert(blocks.end(), b, b + n);
    return true;
  }));
  const Bytes run = joinBlocks(blocks);
  Bytes rows(pixels.size(), 0);
  ASSERT_TRUE(
      inflateSampleRows(run.data(), rows.data(), SInt64(run.size()), 8, w, h, w, 8, false, 1, false, 0, 1, false));
  EXPECT_EQ(rows, pixels);
  // Compressed data of a multiple of 255 bytes ends with full sub-blocks.
  for (std::size_t n = 100; n < 4000; ++n) {
    const Bytes pixels = noise(n, 3, 256);
    Bytes blocks;
    ASSERT_TRUE(encodeJIFDeflateBlocks(8, SInt64(n), pixels.data(), SInt32(n), 1, [&](const UInt8* b, std::size_t k) {
      blocks.insert(blocks.end(), b, b + k);
      return true;
    }));
    // A short last block of m bytes adds m + 1, at most 255, so a total divisible by 256 means
    // that only full blocks were written.
    if ((blocks.size() % 256) != 0) continue;
    for (std::size_t at = 0; at < blocks.size(); at += 256) EXPECT_EQ(blocks[at], 255);
    return;
  }
  ADD_FAILURE() << "no size compressed to a multiple of 255 bytes";
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// The entry with the caller's tables: the same pixels as the decoder it calls, two
// pixels a byte in the nibble form, and starting values that disagree are refused.
TEST(GIFLZW, RowsWithTheCallersTablesAndAsNibbles) {
  const SInt32 w = 7, h = 5, codeSize = 4;
  Bytes rows(std::size_t(w * h));
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = UInt8((i * 7 + i / 3) % 16);
  const Bytes run = joinBlocks(encodeBlocks(rows, w, 8, w, h, codeSize));
  Decoder d;
  const SInt32 clear = 1 << codeSize, width = d.tables.widths[codeSize], mask = (1 << width) - 1;
  // Both entries take the same parameters, so one generic lambda serves them. For code size 4 the
  // clear code is 16, the first free code 18, the width 5 and the mask 31.
  const auto decode = [&](auto entry, Bytes* out, SInt64 stride, SInt32 startWidth, SInt32 startMask) {
    return entry(run.data(), out->data(), startWidth, startMask, clear + 2, SInt64(run.size()), clear, clear + 1,
                 codeSize, d.tables.widths, d.tables.masks, d.tables.prefix, d.tables.suffix, d.tables.stack, w, h,
                 stride);
  };
  Bytes plain(rows.size(), 0xEE);
  EXPECT_EQ(decode(decodeGIFLZWRows, &plain, w, width, mask), 0);
  EXPECT_EQ(plain, rows);
  Bytes nibbles(std::size_t(4 * h), 0xEE);
  EXPECT_EQ(decode(decodeGIFLZWNibbleRows, &nibbles, 4, width, mask), 0);
  // x runs one past the 7 pixels: the unused low half of each row's fourth byte must be 0,
  // although the buffer was filled with 0xEE.
  for (SInt32 y = 0; y < h; ++y)
    for (SInt32 x = 0; x < 8; ++x) {
      const UInt8 half = x % 2 ? nibbles[std::size_t(y * 4 + x / 2)] & 0x0F : nibbles[std::size_t(y * 4 + x / 2)] >> 4;
      ASSERT_EQ(half, x < w ? rows[std::size_t(y * w + x)] : 0) << x << ", " << y;
    }
  Bytes untouched(rows.size(), 0xEE);
  // Width 6 and mask 63 agree with each other but not with code size 4; the next call has the
  // right width with mask 15. Both must be refused before a pixel is written.
  EXPECT_EQ(decode(decodeGIFLZWRows, &untouched, w, width + 1, (1 << (width + 1)) - 1), 1);
  EXPECT_EQ(decode(decodeGIFLZWRows, &untouched, w, width, mask >> 1), 1);
  EXPECT_EQ(untouched, Bytes(rows.size(), 0xEE));
}

}  // namespace
}  // namespace od
