#include "Backend/Formats/Raster/PNGRows.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace od {

SInt64 getAdam7PassWidth(SInt64 width, int pass) {
  if (pass < 0 || pass > 6 || width <= kAdam7StartX[pass]) return 0;
  return (width - kAdam7StartX[pass] + kAdam7StepX[pass] - 1) / kAdam7StepX[pass];
}

SInt64 getAdam7PassHeight(SInt64 height, int pass) {
  if (pass < 0 || pass > 6 || height <= kAdam7StartY[pass]) return 0;
  return (height - kAdam7StartY[pass] + kAdam7StepY[pass] - 1) / kAdam7StepY[pass];
}

int pngSamplesPerPixel(int colourType) {
  switch (colourType) {
    case 6: return 4;
    case 4: return 2;
    case 2: return 3;
    default: return 1;
  }
}

SInt64 pngPackedRowBytes(SInt64 width, int bitDepth, int colourType) {
  if (width <= 0) return 0;
  return (width * bitDepth + 7) / 8 * pngSamplesPerPixel(colourType);
}

std::uint64_t pngInflatedImageBytes(SInt64 width, SInt64 height, int bitDepth, int colourType, bool interlaced) {
  std::uint64_t total = 0;
  for (int p = interlaced ? 0 : 6; p < 7; ++p) {
    const SInt64 w = interlaced ? getAdam7PassWidth(width, p) : width;
    const SInt64 h = interlaced ? getAdam7PassHeight(height, p) : height;
    if (w > 0 && h > 0) total += std::uint64_t(h) * std::uint64_t(pngPackedRowBytes(w, bitDepth, colourType) + 1);
  }
  return total;
}

int pngFilterBytesPerPixel(int bitDepth, int colourType) {
  int bytes = bitDepth * pngSamplesPerPixel(colourType) / 8;
  return bytes < 1 ? 1 : bytes;
}

bool isValidPNGDepth(int colourType, int bitDepth) {
  switch (colourType) {
    case 0: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case 3: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    case 2:
    case 4:
    case 6: return bitDepth == 8 || bitDepth == 16;
    default: return false;
  }
}

static inline UInt8 paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return UInt8(a);
  return pb <= pc ? UInt8(b) : UInt8(c);
}

// ---- Undoing the filters -----------------------------------------------------------------
//
// Sub, Average and Paeth depend on the pixel to the left, so a row is undone pixel by
// pixel; the bytes of one pixel (up to 8) go through the arithmetic together as the
// lanes of one vector, without branches, and Up runs over the whole row at once.

namespace {

using Lanes8 = UInt8 __attribute__((vector_size(8)));
using Lanes16 = std::int16_t __attribute__((vector_size(16)));

/// W bytes from p as the lanes of a vector (the rest zero).
template <int W>
inline Lanes16 loadLanes(const UInt8* p) {
  Lanes8 v = {};
  std::memcpy(&v, p, W);
  return __builtin_convertvector(v, Lanes16);
}

template <int W>
inline void storeLanes(UInt8* p, Lanes16 v) {
  const Lanes8 bytes = __builtin_convertvector(v, Lanes8);
  std::memcpy(p, &bytes, W);
}

inline Lanes16 absolute(Lanes16 v) { return v < 0 ? -v : v; }

/// The lanes of one pixel of N bytes.
template <int N>
constexpr Lanes16 kPixelLanes = {N > 0 ? -1 : 0, N > 1 ? -1 : 0, N > 2 ? -1 : 0, N > 3 ? -1 : 0,
                                 N > 4 ? -1 : 0, N > 5 ? -1 : 0, N > 6 ? -1 : 0, N > 7 ? -1 : 0};

/// What Sub, Average or Paeth predicts for a pixel from its left neighbour a, the
/// pixel above (read from prev) and the one above left c, which becomes the one above.
template <int Filter, int W>
inline Lanes16 predict(Lanes16 a, const UInt8* prev, Lanes16& c) {
  if constexpr (Filter == 1) {
    return a;
  } else if constexpr (Filter == 3) {
    return (a + loadLanes<W>(prev)) >> 1;
  } else {
    const Lanes16 b = loadLanes<W>(prev);
    // p = a + b - c; the distances of p to a, b and c.
    const Lanes16 pa = absolute(b - c), pb = absolute(a - c), pc = absolute(a + b - c - c);
    const Lanes16 predictor = ((pa <= pb) & (pa <= pc)) ? a : (pb <= pc ? b : c);
    c = b;
    return predictor;
  }
}

/// Undoes Sub, Average or Paeth over the pixels of N bytes, one pixel per step, and
/// answers where it stopped. Pixels of 3 and 6 bytes are moved as 4 and 8 (W) while the
/// row goes on beyond them: the lanes past the pixel are written back as they were
/// read, and each pixel is read before the one before it is written, so no read waits
/// for a write it overlaps.
template <int Filter, int N, int W>
std::size_t undoPixels(UInt8* row, const UInt8* prev, std::size_t length, Lanes16& a, Lanes16& c) {
  if (length < std::size_t(N + W)) return 0;
  std::size_t i = 0;
  Lanes16 x = loadLanes<W>(row);
  for (; i + N + W <= length; i += N) {
    const Lanes16 next = loadLanes<W>(row + i + N);
    a = (x + predict<Filter, W>(a, prev + i, c)) & 0xFF;
    storeLanes<W>(row + i, kPixelLanes<N> ? a : x);
    x = next;
  }
  return i;
}

/// The same one exact pixel at a time, for the pixels left at the end of a row.
template <int Filter, int N>
void undoLastPixels(UInt8* row, const UInt8* prev, std::size_t length, Lanes16 a, Lanes16 c) {
  for (std::size_t i = 0; i + N <= length; i += N) {
    a = (loadLanes<N>(row + i) + predict<Filter, N>(a, prev + i, c)) & 0xFF;
    storeLanes<N>(row + i, a);
  }
}

template <int Filter, int N>
void undoFilter(UInt8* row, const UInt8* prev, std::size_t length) {
  constexpr int W = N == 3 ? 4 : N == 6 ? 8 : N;
  Lanes16 a = {}, c = {};
  const std::size_t i = undoPixels<Filter, N, W>(row, prev, length, a, c);
  if (i < length) undoLastPixels<Filter, N>(row + i, prev + i, length - i, a, c);
}

/// One byte per pixel: plain arithmetic, the selects without branches.
void undoSub1(UInt8* row, std::size_t length) {
  for (std::size_t i = 1; i < length; ++i) row[i] = UInt8(row[i] + row[i - 1]);
}
void undoAverage1(UInt8* row, const UInt8* prev, std::size_t length) {
  unsigned left = 0;
  for (std::size_t i = 0; i < length; ++i) row[i] = UInt8(left = (row[i] + ((left + prev[i]) >> 1)) & 0xFF);
}
void undoPaeth1(UInt8* row, const UInt8* prev, std::size_t length) {
  int a = 0, c = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const int b = prev[i];
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    a = (row[i] + predictor) & 0xFF;
    c = b;
    row[i] = UInt8(a);
  }
}

template <int N>
void undoFilter(UInt8 filter, UInt8* row, const UInt8* prev, std::size_t length) {
  switch (filter) {
    case 1: undoFilter<1, N>(row, prev, length); break;
    case 3: undoFilter<3, N>(row, prev, length); break;
    case 4: undoFilter<4, N>(row, prev, length); break;
  }
}

}  // namespace

bool unfilterPNGRow(UInt8 filter, UInt8* row, const UInt8* prev, std::size_t length, int bpp) {
  if (filter > 4) return false;
  if (filter == 0) return true;
  if (filter == 2) {
    for (std::size_t i = 0; i < length; ++i) row[i] = UInt8(row[i] + prev[i]);
    return true;
  }
  switch (bpp) {
    case 1:
      if (filter == 1) undoSub1(row, length);
      else if (filter == 3) undoAverage1(row, prev, length);
      else undoPaeth1(row, prev, length);
      break;
    case 2: undoFilter<2>(filter, row, prev, length); break;
    case 3: undoFilter<3>(filter, row, prev, length); break;
    case 4: undoFilter<4>(filter, row, prev, length); break;
    case 6: undoFilter<6>(filter, row, prev, length); break;
    case 8: undoFilter<8>(filter, row, prev, length); break;
  }
  return true;
}

void applyPNGFilter(int filter, const UInt8* row, const UInt8* prev, UInt8* out, std::size_t length, int bpp) {
  const std::size_t n = std::size_t(bpp) < length ? std::size_t(bpp) : length;
  switch (filter) {
    case 1:
      std::memcpy(out, row, n);
      for (std::size_t i = n; i < length; ++i) out[i] = UInt8(row[i] - row[i - bpp]);
      break;
    case 2:
      for (std::size_t i = 0; i < length; ++i) out[i] = UInt8(row[i] - prev[i]);
      break;
    case 3:
      for (std::size_t i = 0; i < n; ++i) out[i] = UInt8(row[i] - (prev[i] >> 1));
      for (std::size_t i = n; i < length; ++i) out[i] = UInt8(row[i] - ((row[i - bpp] + prev[i]) >> 1));
      break;
    case 4:
      for (std::size_t i = 0; i < n; ++i) out[i] = UInt8(row[i] - prev[i]);
      for (std::size_t i = n; i < length; ++i) out[i] = UInt8(row[i] - paeth(row[i - bpp], prev[i], prev[i - bpp]));
      break;
    default: std::memcpy(out, row, length); break;
  }
}

int pngWorldBitsPerPixel(int colourType, int bitDepth) {
  if (colourType == 0 || colourType == 3) return bitDepth;
  return bitDepth == 16 ? 64 : 32;
}

void storePNGRowPixels(const UInt8* row, UInt8* out, SInt64 width, int colourType, int bitDepth, bool bgr) {
  if (width <= 0) return;
  const std::size_t w = std::size_t(width);
  if (colourType == 0 || colourType == 3) {
    std::memcpy(out, row, std::size_t(pngPackedRowBytes(width, bitDepth, colourType)));
    return;
  }
  if (bitDepth == 8 && (!bgr || colourType == 4)) {
    // One pixel at a time as four bytes A, R, G, B; loops without branches.
    switch (colourType) {
      case 2:
        for (std::size_t x = 0; x < w; ++x) {
          out[4 * x] = 0;
          out[4 * x + 1] = row[3 * x];
          out[4 * x + 2] = row[3 * x + 1];
          out[4 * x + 3] = row[3 * x + 2];
        }
        break;
      case 4:
        for (std::size_t x = 0; x < w; ++x) {
          const UInt8 g = row[2 * x];
          out[4 * x] = row[2 * x + 1];
          out[4 * x + 1] = g;
          out[4 * x + 2] = g;
          out[4 * x + 3] = g;
        }
        break;
      case 6:
        for (std::size_t x = 0; x < w; ++x) {
          std::uint32_t v;  // R, G, B, A in memory order
          std::memcpy(&v, row + 4 * x, 4);
          if constexpr (std::endian::native == std::endian::little) v = v << 8 | v >> 24;
          else v = v >> 8 | v << 24;
          std::memcpy(out + 4 * x, &v, 4);
        }
        break;
    }
    return;
  }
  if (bitDepth == 8) {
    // Apple-optimised colour: blue, green, red, with premultiplied colours, which the
    // record holds straight.
    for (std::size_t x = 0; x < w; ++x, out += 4) {
      const bool alpha = colourType == 6;
      const UInt8* p = row + x * (alpha ? 4 : 3);
      UInt8 r = p[2], g = p[1], b = p[0];
      const UInt8 a = alpha ? p[3] : 0;
      if (alpha && a != 0 && a != 255) {
        r = UInt8(r >= a ? 255 : (r * 255 + a / 2) / a);
        g = UInt8(g >= a ? 255 : (g * 255 + a / 2) / a);
        b = UInt8(b >= a ? 255 : (b * 255 + a / 2) / a);
      }
      out[0] = a;
      out[1] = r;
      out[2] = g;
      out[3] = b;
    }
    return;
  }
  // 16-bit samples: big-endian in the file, little-endian words R, G, B, A in the world.
  switch (colourType) {
    case 2:
      for (std::size_t x = 0; x < w; ++x) {
        const UInt8* p = row + 6 * x;
        UInt8* o = out + 8 * x;
        o[0] = p[1];
        o[1] = p[0];
        o[2] = p[3];
        o[3] = p[2];
        o[4] = p[5];
        o[5] = p[4];
        o[6] = o[7] = 0;
      }
      break;
    case 4:
      for (std::size_t x = 0; x < w; ++x) {
        const UInt8* p = row + 4 * x;
        UInt8* o = out + 8 * x;
        o[0] = o[2] = o[4] = p[1];
        o[1] = o[3] = o[5] = p[0];
        o[6] = p[3];
        o[7] = p[2];
      }
      break;
    case 6:
      for (std::size_t x = 0; x < 4 * w; ++x) {
        out[2 * x] = row[2 * x + 1];
        out[2 * x + 1] = row[2 * x];
      }
      break;
  }
}

void storeAdam7PassRow(const UInt8* passPixels, SInt64 passWidth, UInt8* worldRow, int pass, int bitsPerPixel) {
  const SInt64 start = kAdam7StartX[pass], step = kAdam7StepX[pass];
  if (bitsPerPixel >= 8) {
    const std::size_t bytes = std::size_t(bitsPerPixel / 8);
    for (SInt64 i = 0; i < passWidth; ++i)
      std::memcpy(worldRow + std::size_t(start + i * step) * bytes, passPixels + std::size_t(i) * bytes, bytes);
    return;
  }
  const int perByte = 8 / bitsPerPixel;
  const unsigned mask = (1u << bitsPerPixel) - 1;
  for (SInt64 i = 0; i < passWidth; ++i) {
    const unsigned shiftIn = unsigned(8 - bitsPerPixel * (int(i % perByte) + 1));
    const unsigned value = (passPixels[i / perByte] >> shiftIn) & mask;
    const SInt64 x = start + i * step;
    const unsigned shiftOut = unsigned(8 - bitsPerPixel * (int(x % perByte) + 1));
    UInt8& target = worldRow[x / perByte];
    target = UInt8((target & ~(mask << shiftOut)) | (value << shiftOut));
  }
}

PNGRowStatus inflatePNGData(z_stream* stream, PNGDataPieces* pieces, UInt8* out, std::size_t length,
                            bool chainStreams, std::size_t* produced) {
  stream->next_out = out;
  stream->avail_out = uInt(length);
  PNGRowStatus result = PNGRowStatus::filled;
  while (stream->avail_out > 0) {
    if (stream->avail_in == 0) {
      if (pieces->next >= pieces->count) {
        result = PNGRowStatus::exhausted;
        break;
      }
      const std::size_t i = pieces->next++;
      stream->next_in = const_cast<Bytef*>(pieces->base + pieces->offsets[i]);
      stream->avail_in = pieces->lengths[i];
      continue;
    }
    const int status = inflate(stream, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      if (chainStreams && inflateReset(stream) == Z_OK) continue;
      result = PNGRowStatus::streamEnd;
      break;
    }
    if (status == Z_BUF_ERROR && stream->avail_in == 0) continue;  // more input follows
    if (status != Z_OK) {
      result = PNGRowStatus::damaged;
      break;
    }
  }
  *produced = length - stream->avail_out;
  return result;
}

PNGRowStatus inflatePNGRow(z_stream* stream, PNGDataPieces* pieces, UInt8* out, std::size_t length,
                           bool chainStreams) {
  std::size_t produced = 0;
  const PNGRowStatus result = inflatePNGData(stream, pieces, out, length, chainStreams, &produced);
  if (produced < length) std::memset(out + produced, 0, length - produced);
  return result;
}

}  // namespace od
