/*
 * Turns decoded TIFF rows into the pixel rows of a world, where a 32-bit pixel is alpha, red,
 * green, blue (8-bit CMYK keeps its file order) and a 64-bit pixel is little-endian red, green,
 * blue, alpha. convertTIFFRowsToWorld picks a conversion for each row from the world's depth and
 * the samples' depth, and convertTIFFRowToWorld is its one-row form. mergeTIFFPlaneRows takes one
 * plane per call and leaves the other planes' bits alone, so a pixel builds up in the destination.
 * Differencing is undone inside the caller's source buffer, so a source row may be passed just
 * once. unpremultiplyTIFFWorld needs finished pixels, colour and alpha together.
 */
#include "Backend/Formats/TIFF/TIFFSamples.h"

#include <algorithm>
#include <cstring>

#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/RowBands.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {

namespace {

bool isCMYK(const T_TIFFDirRecS& dir) { return dir.imageKind == 5; }

// Reads at most 128 depths whatever the count says, and gives 0 for a count of zero or less.
// Depths 8, 8, 8 give 24, which the 8-bit path turns into a step of 3 bytes.
SInt64 sumOfBitsPerSample(const T_TIFFDirRecS& dir) {
  SInt64 sum = 0;
  for (SInt32 i = 0; i < std::clamp<SInt32>(dir.bitsPerSampleCount, 0, 128); ++i) sum += dir.bitsPerSample[i];
  return sum;
}

/// The bytes of row r that may be read: its row bytes, cut at the data left.
SInt64 readableBytes(SInt64 r, SInt64 rowBytes, SInt64 dataLeft) {
  // Zero or less means that no limit is known, not that the data has run out.
  if (dataLeft <= 0) return rowBytes;
  const SInt64 start = r * rowBytes;
  // With 100-byte rows and 250 bytes left, rows 0 and 1 get 100 bytes, row 2 gets 50, and row 3
  // gets 0 because the negative remainder is clamped.
  return std::clamp<SInt64>(dataLeft - start, 0, rowBytes);
}

UInt16 get16(const UInt8* p, bool le) { return le ? UInt16(p[0] | p[1] << 8) : UInt16(p[0] << 8 | p[1]); }
void put16(UInt8* p, UInt16 v, bool le) {
  if (le) p[0] = UInt8(v), p[1] = UInt8(v >> 8);
  else p[0] = UInt8(v >> 8), p[1] = UInt8(v);
}

/// Undoes horizontal differencing of 16-bit samples, in the row's byte order.
void undoHorizontalPredictor16(UInt8* row, SInt64 bytes, SInt64 samplesPerPixel, bool le) {
  // An odd last byte is left out. The loop must run left to right, since each sum needs the
  // neighbour one pixel back already restored. Sums wrap at 16 bits as differencing requires: a
  // stored 65535 after a 10 becomes 9.
  const SInt64 values = bytes / 2;
  for (SInt64 i = samplesPerPixel; i < values; ++i)
    put16(row + 2 * i, UInt16(get16(row + 2 * i, le) + get16(row + 2 * (i - samplesPerPixel), le)), le);
}

// Adds each 32-bit sample to the one directly before it, so the row must hold a single sample per
// pixel, as a plane's row does. The first sample is stored whole, sums wrap at 32 bits, and an
// incomplete sample at the end is left alone.
void undoHorizontalPredictor32(UInt8* row, SInt64 bytes, bool le) {
  const auto get32 = [le](const UInt8* p) {
    return le ? UInt32(p[0]) | UInt32(p[1]) << 8 | UInt32(p[2]) << 16 | UInt32(p[3]) << 24
              : UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | UInt32(p[3]);
  };
  for (SInt64 i = 4; i + 4 <= bytes; i += 4) {
    const UInt32 v = get32(row + i) + get32(row + i - 4);
    if (le) row[i] = UInt8(v), row[i + 1] = UInt8(v >> 8), row[i + 2] = UInt8(v >> 16), row[i + 3] = UInt8(v >> 24);
    else row[i] = UInt8(v >> 24), row[i + 1] = UInt8(v >> 16), row[i + 2] = UInt8(v >> 8), row[i + 3] = UInt8(v);
  }
}

// The stride is the distance in bytes between equal channels of neighbouring pixels. With stride
// 2, the row 10, 200, 5, 1 becomes 10, 200, 15, 201.
void undoPredictor8(UInt8* row, SInt64 bytes, SInt64 stride) {
  for (SInt64 i = stride; i < bytes; ++i) row[i] = UInt8(row[i] + row[i - stride]);
}

// Narrower than rowPredictor16: a Deflate row (compression 8) does not pass here.
bool lzwPredictor(const T_TIFFDirRecS& dir) { return dir.predictor == 2 && dir.compression == 5; }

/// Rows of 16-bit samples arrive with their differencing still in them from LZW and
/// Deflate alike: the converters undo it.
bool rowPredictor16(const T_TIFFDirRecS& dir) {
  return dir.predictor == 2 && (dir.compression == 5 || dir.compression == 8);
}

// Both the samples per pixel and the number of listed depths must be 2, so a directory that lists
// one depth for both samples does not match.
bool isGreyWithAlpha(const T_TIFFDirRecS& dir, SInt32 spp) {
  return spp == 2 && dir.bitsPerSampleCount == 2 && (dir.imageKind == 1 || dir.imageKind == 2);
}

/// Packed 12-bit grey samples as big-endian 16-bit values stretched to the full range.
void unpack12To16(const UInt8* src, SInt64 readable, UInt8* out, SInt64 width) {
  const SInt64 bits = readable * 8;
  // A pixel is converted when all of its 12 bits are readable: 5 bytes hold 40 bits and so 3
  // pixels. Output beyond that stays as it was.
  for (SInt64 x = 0; x < width && (x + 1) * 12 <= bits; ++x) {
    // Two pixels share three bytes. Even pixels start on a byte, odd ones in its low half: pixel 1
    // takes the low four bits of byte 1 and all of byte 2, and pixel 2 starts at byte 3.
    const SInt64 at = x * 12 / 8;
    const UInt32 v = x & 1 ? UInt32(src[at] & 15) << 8 | src[at + 1] : UInt32(src[at]) << 4 | src[at + 1] >> 4;
    // Scales with rounding so that both ends are met: 0 stays 0, 4095 becomes 65535 and 2048
    // becomes 32776. The largest product still fits 32 bits.
    const UInt32 wide = (v * 65535 + 2047) / 4095;
    out[2 * x] = UInt8(wide >> 8);
    out[2 * x + 1] = UInt8(wide);
  }
}

/// Bits [bit, bit + n) of a row, most significant first.
UInt32 bitsAt(const UInt8* row, SInt64 bit, int n) {
  // No bounds are checked here, so callers first test that the pixel's last bit is readable. In a
  // row starting 0xAB 0xC0, bit 4 with n 8 gives 0xBC.
  UInt32 v = 0;
  for (int i = 0; i < n; ++i, ++bit) v = v << 1 | ((row[bit >> 3] >> (7 - (bit & 7))) & 1);
  return v;
}

// The branch follows from the first sample's depth and the number of listed depths, and the order
// of the tests matters where several 8-bit layouts would match. A combination without a branch
// leaves the output untouched. Past the end of the data some branches write zeros and others keep
// what was there. The fifth pointer may be null.
void convertTo32(const UInt8* src, SInt64 readable, SInt64 sourceRowBytes, UInt8* out, SInt32 spp, SInt64 width,
                 const T_TIFFDirRecS& dir, bool chunky, SInt32 plane, bool le, UInt8* fifth) {
  const SInt32 b = dir.bitsPerSample[0];
  const SInt32 count = dir.bitsPerSampleCount;
  const SInt64 bits = readable * 8;
  if (b == 4 && count == 3) {
    for (SInt64 x = 0; x < width && (x + 1) * 12 <= bits; ++x) {
      const SInt64 bit = x * 12;
      out[4 * x] = 0;
      // Multiplying by 17 repeats the four bits in both halves of the byte, so 10 becomes 0xAA and
      // 15 becomes 255.
      out[4 * x + 1] = UInt8(bitsAt(src, bit, 4) * 17);
      out[4 * x + 2] = UInt8(bitsAt(src, bit + 4, 4) * 17);
      out[4 * x + 3] = UInt8(bitsAt(src, bit + 8, 4) * 17);
    }
  } else if (b == 4 && count == 4) {
    for (SInt64 x = 0; x < width && 2 * x + 2 <= readable; ++x) {
      // The fourth sample moves to the front: bytes 0x12 0x34 become 0x44 0x11 0x22 0x33.
      const UInt8 b0 = src[2 * x], b1 = src[2 * x + 1];
      out[4 * x] = UInt8((b1 & 15) * 17);
      out[4 * x + 1] = UInt8((b0 >> 4) * 17);
      out[4 * x + 2] = UInt8((b0 & 15) * 17);
      out[4 * x + 3] = UInt8((b1 >> 4) * 17);
    }
  } else if (b == 5 && count == 3) {
    // The top bits are repeated below, so that 31 reaches 255 (248 + 7) and 16 gives 132.
    const auto widen = [](UInt32 v) { return UInt8(v * 8 + v / 4); };
    for (SInt64 x = 0; x < width && (x + 1) * 15 <= bits; ++x) {
      // Pixels follow each other without padding bits, so pixel 1 starts at bit 15, inside the
      // second byte.
      const SInt64 bit = x * 15;
      out[4 * x] = 0;
      out[4 * x + 1] = widen(bitsAt(src, bit, 5));
      out[4 * x + 2] = widen(bitsAt(src, bit + 5, 5));
      out[4 * x + 3] = widen(bitsAt(src, bit + 10, 5));
    }
  } else if (b == 8 && count == 2 && dir.bitsPerSample[1] == 8 && spp == 2) {
    for (SInt64 x = 0; x < width && 2 * x + 2 <= readable; ++x) {
      const UInt8 grey = src[2 * x];
      out[4 * x] = src[2 * x + 1];
      out[4 * x + 1] = out[4 * x + 2] = out[4 * x + 3] = grey;
    }
  } else if (b == 8 && !chunky) {
    // The row length decides, not the planar flag alone. With 3 samples and a width of 100, a
    // 100-byte row is one plane, while a 300-byte row is read as interleaved pixels.
    if (sourceRowBytes < SInt64(spp) * width) {
      // One plane: each byte into its channel.
      if (plane < 0 || plane > 3) return;
      // CMYK planes keep their number as the byte position. Otherwise planes 0 to 2 go to bytes 1
      // to 3, and plane 3, the alpha, goes to byte 0.
      const int at = isCMYK(dir) ? plane : plane == 3 ? 0 : plane + 1;
      // The other three bytes of each pixel are not written, so that planes converted by other
      // calls survive.
      for (SInt64 x = 0; x < width && x < readable; ++x) out[4 * x + at] = src[x];
    } else {
      for (SInt64 x = 0; x < width && (x + 1) * spp <= readable; ++x) {
        const UInt8* p = src + x * spp;
        if (isCMYK(dir) && spp >= 4) std::memcpy(out + 4 * x, p, 4);
        else if (spp == 3) out[4 * x + 1] = p[0], out[4 * x + 2] = p[1], out[4 * x + 3] = p[2];
        else if (spp >= 4) out[4 * x] = p[3], out[4 * x + 1] = p[0], out[4 * x + 2] = p[1], out[4 * x + 3] = p[2];
      }
    }
  } else if (b == 8 && isCMYK(dir)) {
    // Ink pixels are at least 4 bytes apart because four bytes are copied for each; samples beyond
    // the fourth widen the step.
    const SInt64 stride = std::max<SInt32>(spp, 4);
    for (SInt64 x = 0; x < width; ++x) {
      const SInt64 at = x * stride;
      if (at + 4 > readable) break;
      std::memcpy(out + 4 * x, src + at, 4);
      // The fifth sample is stored inverted, 0 as 255 and 255 as 0. It has its own bounds test,
      // because the one above covers four bytes only.
      if (spp > 4 && fifth && at + 4 < readable) fifth[x] = UInt8(255 - src[at + 4]);
    }
  } else if (b == 8 && (spp == 3 || spp == 4)) {
    // The common RGB and RGBA rows in one plain loop each; pixels beyond the data are 0.
    const SInt64 whole = std::clamp<SInt64>(readable / spp, 0, width);
    if (spp == 3) {
      for (SInt64 x = 0; x < whole; ++x) {
        const UInt8* p = src + 3 * x;
        UInt8* q = out + 4 * x;
        q[0] = 0, q[1] = p[0], q[2] = p[1], q[3] = p[2];
      }
    } else {
      for (SInt64 x = 0; x < whole; ++x) {
        const UInt8* p = src + 4 * x;
        UInt8* q = out + 4 * x;
        q[0] = p[3], q[1] = p[0], q[2] = p[1], q[3] = p[2];
      }
    }
    // With 3 samples, a width of 100 and 200 readable bytes, 66 pixels are whole and the last 34
    // (136 bytes) are cleared.
    if (whole < width) std::memset(out + 4 * whole, 0, std::size_t(4 * (width - whole)));
  } else if (b == 8) {
    const SInt64 stride = std::max<SInt32>(spp, 1);
    for (SInt64 x = 0; x < width; ++x) {
      const SInt64 at = x * stride;
      // Tests as many samples as are read below, at most four, so a last pixel that lacks just its
      // further extra samples is still converted.
      if (at + std::min<SInt64>(stride, 4) > readable) {
        std::memset(out + 4 * x, 0, 4);
        continue;
      }
      // A sample the pixel does not have falls back on the first one, which is how a one-sample
      // pixel spreads its grey over red, green and blue.
      const auto sample = [&](int k) { return src[at + (k < stride ? k : 0)]; };
      out[4 * x] = spp >= 4 ? src[at + 3] : 0;
      out[4 * x + 1] = sample(0), out[4 * x + 2] = sample(1), out[4 * x + 3] = sample(2);
    }
  } else if (b == 12 && count == 1) {
    if (!dir.colorMapHighBytes) return;
    // The block's own size sets the number of entries, three bytes each: 12,288 bytes make 4,096
    // entries.
    const SInt64 entries = SInt64(getSizedBlockSize(dir.colorMapHighBytes) / 3);
    for (SInt64 x = 0; x < width && (x + 1) * 12 <= bits; ++x) {
      const SInt64 index = bitsAt(src, x * 12, 12);
      // An index past the table leaves the pixel as it was instead of reading beyond the block.
      if (index >= entries) continue;
      out[4 * x] = 0;
      std::memcpy(out + 4 * x + 1, dir.colorMapHighBytes + 3 * index, 3);
    }
  } else if (b == 12 && count == 3) {
    for (SInt64 x = 0; x < width && (x + 1) * 36 <= bits; ++x) {
      const SInt64 bit = x * 36;
      out[4 * x] = 0;
      // Keeps the upper 8 of the 12 bits, so 0xABC becomes 0xAB.
      for (int k = 0; k < 3; ++k) out[4 * x + 1 + k] = UInt8(bitsAt(src, bit + 12 * k, 12) >> 4);
    }
  } else if (b == 16 && count == 1 && dir.colorMapHighBytes) {
    const SInt64 entries = SInt64(getSizedBlockSize(dir.colorMapHighBytes) / 3);
    for (SInt64 x = 0; x < width && 2 * x + 2 <= readable; ++x) {
      const SInt64 index = get16(src + 2 * x, le);
      if (index >= entries) continue;
      out[4 * x] = 0;
      std::memcpy(out + 4 * x + 1, dir.colorMapHighBytes + 3 * index, 3);
    }
  }
}

// Output is little-endian whatever the file's byte order, and the alpha comes last here, unlike in
// 32-bit pixels.
void convertTo64(const UInt8* src, SInt64 readable, UInt8* out, SInt32 spp, SInt64 width, bool le, bool greyAlpha) {
  const SInt64 stride = 2 * SInt64(std::max<SInt32>(spp, 1));
  if (greyAlpha) {
    // Grey and alpha: the grey into red, green and blue, the alpha into the fourth.
    for (SInt64 x = 0; x < width && x * 4 + 4 <= readable; ++x) {
      const UInt16 grey = get16(src + 4 * x, le), alpha = get16(src + 4 * x + 2, le);
      for (int k = 0; k < 4; ++k) {
        const UInt16 v = k == 3 ? alpha : grey;
        out[8 * x + 2 * k] = UInt8(v);
        out[8 * x + 2 * k + 1] = UInt8(v >> 8);
      }
    }
    return;
  }
  // With fewer than four samples the fourth component is not written and keeps the value the world
  // already had.
  const int components = spp >= 4 ? 4 : 3;
  for (SInt64 x = 0; x < width; ++x) {
    const UInt8* p = src + x * stride;
    // Counts just the samples that are read: 2 bytes for a single sample, 6 for three. Samples
    // beyond the fourth are passed over by the stride.
    if (x * stride + 2 * std::min<SInt64>(components, spp) > readable) break;
    for (int k = 0; k < components; ++k) {
      const UInt16 v = get16(p + 2 * (k < spp ? k : 0), le);
      out[8 * x + 2 * k] = UInt8(v);
      out[8 * x + 2 * k + 1] = UInt8(v >> 8);
    }
  }
}

}  // namespace

// The result is the length of a row in the file, not in the world. It is 0 for arguments out of
// range and for a row above the byte limit, so a caller must not go on to decode with 0.
SInt64 computeTIFFRowBytes(SInt64 worldBits, SInt64 width, const SInt32* bitsPerSample, SInt32 bitsPerSampleCount) {
  if (worldBits < 0 || width < 0 || width > kODGWorldMaxDimension || !bitsPerSample) return 0;
  const SInt32 first = bitsPerSampleCount > 0 ? bitsPerSample[0] : 0;
  const SInt32 second = bitsPerSampleCount > 1 ? bitsPerSample[1] : 0;
  SInt64 bytes;
  if (worldBits == 1 || worldBits == 2 || worldBits == 4 || worldBits == 8) {
    // 16-bit samples keep their full size in the file even when the world is shallower: 2 bytes
    // per pixel, or 4 when a second 16-bit sample follows.
    if (first == 16) bytes = second == 16 ? width * 4 : width * 2;
    else bytes = computePackedRowBytes(worldBits, width);
  } else {
    // Sums and products in 64 bits: a width and a sample depth from the header must not
    // wrap into a small row that a larger decode then overruns.
    SInt64 sum = 0;
    for (SInt32 i = 0; i < std::clamp<SInt32>(bitsPerSampleCount, 0, 128); ++i) sum += std::max<SInt32>(bitsPerSample[i], 0);
    // Negative depths were counted as 0; if nothing usable is listed, the world's depth stands in.
    if (sum == 0) sum = worldBits;
    // Rounds up to whole bytes: 5 pixels of depths 4, 4, 4 need 60 bits and so 8 bytes.
    bytes = (width * sum + 7) / 8;
  }
  return bytes > kODGWorldMaxByteCount ? 0 : bytes;
}

// The limit dataLeft counts from the start of source over all the rows, not per row. A combination
// of depths that no branch handles leaves the output rows unchanged.
void convertTIFFRowsToWorld(UInt8* source, SInt64 sourceRowBytes, SInt64 rowCount, SInt64 worldBits,
                            UInt8* destination, SInt64 destinationRowBytes, SInt32 samplesPerPixel, SInt64 width,
                            const T_TIFFDirRecS& dir, SInt64 dataLeft, bool chunky, SInt32 plane,
                            bool littleEndian, UInt8* fifthChannel, SInt64 fifthRowBytes) {
  if (!source || !destination || sourceRowBytes <= 0 || rowCount <= 0 || width <= 0) return;
  const SInt32 b = dir.bitsPerSample[0];
  // At least 1, since it is the predictor's step: with 0, each sample would be added to itself.
  const SInt32 spp = std::max<SInt32>(samplesPerPixel, 1);
  // Every row is converted on its own (its source bytes, its output row): large strips
  // go in bands over the cores.
  auto convertRows = [&](std::size_t firstRow, std::size_t endRow) {
    for (SInt64 r = SInt64(firstRow); r < SInt64(endRow); ++r) {
      UInt8* src = source + r * sourceRowBytes;
      UInt8* out = destination + r * destinationRowBytes;
      const SInt64 readable = readableBytes(r, sourceRowBytes, dataLeft);
      // Comes before every branch, as they all read finished samples. Interleaved rows step back a
      // whole pixel, plane rows a single sample.
      if (b == 16 && rowPredictor16(dir)) undoHorizontalPredictor16(src, readable, chunky ? spp : 1, littleEndian);
      // Must be tested before the plain copy below, which also accepts 16-bit worlds and would
      // copy the packed bits as they are.
      if (worldBits == 16 && b == 12 && dir.bitsPerSampleCount == 1) {
        unpack12To16(src, readable, out, std::min(width, destinationRowBytes / 2));
      } else if (worldBits == 1 || worldBits == 2 || worldBits == 4 || worldBits == 16 || (worldBits == 8 && spp == 1)) {
        const SInt64 n = std::min(readable, destinationRowBytes);
        if (n <= 0) continue;
        std::memcpy(out, src, size_t(n));
        // Swapped in the output, after the copy, so that 16-bit samples end up big-endian, the
        // order unpack12To16 writes too.
        if (littleEndian && b == 16) swapShortsInBuffer(out, n);
      } else if (worldBits == 8 && b == 8 && dir.bitsPerSampleCount == 2 && spp == 2) {
        if (!chunky) {
          // An 8-bit world has room for the grey alone, so the second plane is dropped.
          if (plane != 0) continue;
          if (lzwPredictor(dir)) undoPredictor8(src, readable, 1);
          std::memcpy(out, src, size_t(std::min({readable, destinationRowBytes, width})));
        } else {
          // A row as long as the width holds only half the pixels' bytes: the rows are
          // taken as twice the width apart, never beyond the rows handed in or the data.
          const SInt64 stride = sourceRowBytes == width ? 2 * width : sourceRowBytes;
          SInt64 total = rowCount * sourceRowBytes;
          if (dataLeft > 0) total = std::min(total, dataLeft);
          // With a width of 100 and four 100-byte rows handed in, the total is 400: row 1 starts
          // at 200, and row 2 starts at 400 with nothing available, so its output is all 0.
          const SInt64 available = std::clamp<SInt64>(total - r * stride, 0, stride);
          UInt8* pixels = source + std::min(r * stride, total);
          if (lzwPredictor(dir)) undoPredictor8(pixels, available, 2);
          for (SInt64 x = 0; x < width && x < destinationRowBytes; ++x) out[x] = 2 * x < available ? pixels[2 * x] : 0;
        }
      } else if (worldBits == 8 && b == 8) {
        // Takes the first sample of each pixel. The step is at least 1, because a sum of 0 would
        // read the first byte for every pixel.
        const SInt64 stride = std::max<SInt64>(sumOfBitsPerSample(dir) / 8, 1);
        for (SInt64 x = 0; x < width && x < destinationRowBytes && x * stride < readable; ++x) out[x] = src[x * stride];
      } else if (worldBits == 24 && b == 8 && spp == 3 && chunky) {
        // RGB rows kept as the file holds them: whole pixels, the rest of the row 0, as
        // the 32-bit rows have it.
        const SInt64 pixels = std::min(width, destinationRowBytes / 3);
        const SInt64 whole = std::clamp<SInt64>(readable / 3, 0, pixels);
        if (whole > 0) std::memcpy(out, src, std::size_t(3 * whole));
        if (whole < pixels) std::memset(out + 3 * whole, 0, std::size_t(3 * (pixels - whole)));
      } else if (worldBits == 32) {
        UInt8* fifth = fifthChannel ? fifthChannel + r * fifthRowBytes : nullptr;
        convertTo32(src, readable, sourceRowBytes, out, spp, std::min(width, destinationRowBytes / 4), dir, chunky,
                    plane, littleEndian, fifth);
      } else if (worldBits == 64 && b == 16) {
        convertTo64(src, readable, out, spp, std::min(width, destinationRowBytes / 8), littleEndian,
                    isGreyWithAlpha(dir, spp));
      }
    }
  };
  // A single row (a tile's row) needs no plan of bands.
  if (rowCount == 1) convertRows(0, 1);
  else forRowBands(std::size_t(rowCount), std::size_t(width) * std::size_t(std::max<SInt64>(worldBits / 8, 1)), convertRows);
}

void convertTIFFRowToWorld(const T_TIFFDirRecS& dir, ODDocumentData* /*document*/, SInt64 rowIndex, UInt8* row,
                           SInt64 rowBytes, ODGWorld* world, bool littleEndian) {
  if (!world || !world->pixels || rowIndex < 0 || rowIndex >= world->height) return;
  // A data limit of 0 makes the whole row count as readable, so the caller must really have
  // rowBytes bytes there. The row is taken as interleaved, and no fifth channel is kept.
  convertTIFFRowsToWorld(row, rowBytes, 1, world->bitsPerPixel, world->pixels + rowIndex * world->rowBytes,
                         world->rowBytes, dir.samplesPerPixel, world->width, dir, 0, true, 0, littleEndian, nullptr,
                         0);
}

void mergeTIFFPlaneRows(UInt8* planeRows, SInt64 rowBytes, SInt64 rowCount, SInt64 worldBits, UInt8* destination,
                        SInt64 destinationRowBytes, SInt64 width, SInt32 plane, const T_TIFFDirRecS& dir,
                        bool littleEndian) {
  if (!planeRows || !destination || rowBytes <= 0 || rowCount <= 0 || width <= 0 || plane < 0 ||
      plane >= std::min<SInt32>(dir.bitsPerSampleCount, 128))
    return;
  const SInt32 bits = dir.bitsPerSample[plane];
  if (worldBits <= 8) {
    SInt64 d = 0;
    // The plane's place in the pixel is the sum of the depths before it: with three 1-bit planes,
    // plane 2 starts at bit 2.
    for (SInt32 i = 0; i < plane; ++i) d += dir.bitsPerSample[i];
    if (d >= worldBits || bits <= 0) return;
    // Bits that would fall into the next pixel are not set.
    const SInt64 kept = std::min<SInt64>(bits, worldBits - d);
    for (SInt64 r = 0; r < rowCount; ++r) {
      const UInt8* src = planeRows + r * rowBytes;
      UInt8* out = destination + r * destinationRowBytes;
      for (SInt64 x = 0; x < width && (x + 1) * bits <= rowBytes * 8 && (x + 1) * worldBits <= destinationRowBytes * 8;
           ++x) {
        for (SInt64 e = 0; e < kept; ++e) {
          // For plane 1 of 1-bit planes in a 4-bit world, pixel 3 reads bit 3 and writes bit 13,
          // which is mask 0x04 of byte 1.
          const SInt64 from = x * bits + e, to = x * worldBits + d + e;
          const UInt8 mask = UInt8(0x80 >> (to & 7));
          // Zero bits are cleared as well as one bits set, so old content in this plane's bits
          // does not matter, while all other bits are kept.
          if ((src[from >> 3] >> (7 - (from & 7))) & 1) out[to >> 3] |= mask;
          else out[to >> 3] &= UInt8(~mask);
        }
      }
    }
    return;
  }
  if (worldBits == 64) {
    if (bits != 16 || plane > 3) return;
    // 16-bit planes into their little-endian components; a grey plane (with an alpha
    // plane after it) fills red, green and blue.
    const bool greyAlpha = isGreyWithAlpha(dir, dir.samplesPerPixel);
    // Here the grey covers components 0 to 2 and the alpha is component 3; any other plane fills
    // the component of its own number.
    const int first = greyAlpha ? (plane == 0 ? 0 : 3) : plane;
    const int last = greyAlpha && plane == 0 ? 2 : first;
    const SInt64 pixels = std::min(width, destinationRowBytes / 8);
    for (SInt64 r = 0; r < rowCount; ++r) {
      UInt8* src = planeRows + r * rowBytes;
      UInt8* out = destination + r * destinationRowBytes;
      if (rowPredictor16(dir)) undoHorizontalPredictor16(src, rowBytes, 1, littleEndian);
      for (SInt64 x = 0; x < pixels && 2 * x + 2 <= rowBytes; ++x) {
        const UInt16 v = get16(src + 2 * x, littleEndian);
        for (int k = first; k <= last; ++k) out[8 * x + 2 * k] = UInt8(v), out[8 * x + 2 * k + 1] = UInt8(v >> 8);
      }
    }
    return;
  }
  if (worldBits != 32 || plane > 3) return;
  // A grey plane (with an alpha plane after it) fills red, green and blue.
  const bool greyAlpha = isGreyWithAlpha(dir, dir.samplesPerPixel);
  if (greyAlpha && plane > 1) return;
  // The alpha is byte 0 here, so grey starts at byte 1 and runs to byte 3, and colour planes move
  // up by one. CMYK planes stay in place.
  const int at = greyAlpha ? (plane == 0 ? 1 : 0) : isCMYK(dir) ? plane : plane == 3 ? 0 : plane + 1;
  const int last = greyAlpha && plane == 0 ? 3 : at;
  for (SInt64 r = 0; r < rowCount; ++r) {
    UInt8* src = planeRows + r * rowBytes;
    UInt8* out = destination + r * destinationRowBytes;
    if (bits == 16 && rowPredictor16(dir)) undoHorizontalPredictor16(src, rowBytes, 1, littleEndian);
    if (lzwPredictor(dir)) {
      if (bits == 32) undoHorizontalPredictor32(src, rowBytes, littleEndian);
    }
    const SInt64 pixels = std::min(width, destinationRowBytes / 4);
    if (bits == 8) {
      for (SInt64 x = 0; x < pixels && x < rowBytes; ++x)
        for (int k = at; k <= last; ++k) out[4 * x + k] = src[x];
    } else if (bits == 16) {
      // Only the high byte is kept, without rounding: 0x12F0 becomes 0x12. The differencing has to
      // be undone on full 16-bit values first, since the low bytes carry into the high ones.
      const int high = littleEndian ? 1 : 0;
      for (SInt64 x = 0; x < pixels && 2 * x + 2 <= rowBytes; ++x)
        for (int k = at; k <= last; ++k) out[4 * x + k] = src[2 * x + high];
    }
  }
}

// Divides the colours by their alpha in place. Run it once, after all planes are in: a second run
// would divide again. Worlds of other depths than 32 and 64 bits are left alone.
void unpremultiplyTIFFWorld(ODGWorld* world) {
  if (!world || !world->pixels) return;
  const SInt64 width = world->width;
  if (world->bitsPerPixel == 32) {
    for (SInt64 y = 0; y < world->height; ++y) {
      UInt8* p = world->pixels + y * world->rowBytes;
      for (SInt64 x = 0; x < width; ++x, p += 4) {
        const UInt32 a = p[0];
        if (a == 255) continue;
        // Rounds to nearest: colour 64 at alpha 128 becomes 128. A colour above its alpha is
        // capped, as 200 at alpha 100 would give 510. Alpha 0 sets the colour to 0, which also
        // avoids dividing by zero.
        for (int k = 1; k < 4; ++k) p[k] = a ? UInt8(std::min<UInt32>((p[k] * 255u + a / 2) / a, 255)) : 0;
      }
    }
  } else if (world->bitsPerPixel == 64) {
    for (SInt64 y = 0; y < world->height; ++y) {
      UInt8* p = world->pixels + y * world->rowBytes;
      for (SInt64 x = 0; x < width; ++x, p += 8) {
        const UInt64 a = get16(p + 6, true);
        if (a == 65535) continue;
        for (int k = 0; k < 3; ++k) {
          const UInt64 c = get16(p + 2 * k, true);
          // The same rule in 16 bits: colour 16384 at alpha 32768 becomes 32768.
          put16(p + 2 * k, a ? UInt16(std::min<UInt64>((c * 65535 + a / 2) / a, 65535)) : 0, true);
        }
      }
    }
  }
}

}  // namespace od
