#include "Backend/Formats/Raster/PNGRows.h"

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

bool unfilterPNGRow(UInt8 filter, UInt8* row, const UInt8* prev, std::size_t length, int bpp) {
  const std::size_t n = std::size_t(bpp) < length ? std::size_t(bpp) : length;
  switch (filter) {
    case 0: return true;
    case 1:
      for (std::size_t i = n; i < length; ++i) row[i] = UInt8(row[i] + row[i - bpp]);
      return true;
    case 2:
      for (std::size_t i = 0; i < length; ++i) row[i] = UInt8(row[i] + prev[i]);
      return true;
    case 3:
      for (std::size_t i = 0; i < n; ++i) row[i] = UInt8(row[i] + (prev[i] >> 1));
      for (std::size_t i = n; i < length; ++i) row[i] = UInt8(row[i] + ((row[i - bpp] + prev[i]) >> 1));
      return true;
    case 4:
      for (std::size_t i = 0; i < n; ++i) row[i] = UInt8(row[i] + prev[i]);
      for (std::size_t i = n; i < length; ++i) row[i] = UInt8(row[i] + paeth(row[i - bpp], prev[i], prev[i - bpp]));
      return true;
    default: return false;
  }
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
  if (bitDepth == 8) {
    switch (colourType) {
      case 2:
        for (std::size_t x = 0; x < w; ++x, row += 3, out += 4) {
          out[0] = 0;
          out[1] = bgr ? row[2] : row[0];
          out[2] = row[1];
          out[3] = bgr ? row[0] : row[2];
        }
        break;
      case 4:
        for (std::size_t x = 0; x < w; ++x, row += 2, out += 4) {
          out[0] = row[1];
          out[1] = out[2] = out[3] = row[0];
        }
        break;
      case 6:
        for (std::size_t x = 0; x < w; ++x, row += 4, out += 4) {
          UInt8 r = bgr ? row[2] : row[0], g = row[1], b = bgr ? row[0] : row[2], a = row[3];
          // Apple-optimised files keep premultiplied colours; the record holds straight ones.
          if (bgr && a != 0 && a != 255) {
            r = UInt8(r >= a ? 255 : (r * 255 + a / 2) / a);
            g = UInt8(g >= a ? 255 : (g * 255 + a / 2) / a);
            b = UInt8(b >= a ? 255 : (b * 255 + a / 2) / a);
          }
          out[0] = a;
          out[1] = r;
          out[2] = g;
          out[3] = b;
        }
        break;
    }
    return;
  }
  // 16-bit samples: big-endian in the file, little-endian words R, G, B, A in the world.
  auto put = [](UInt8* o, const UInt8* s) {
    o[0] = s[1];
    o[1] = s[0];
  };
  switch (colourType) {
    case 2:
      for (std::size_t x = 0; x < w; ++x, row += 6, out += 8) {
        put(out, row);
        put(out + 2, row + 2);
        put(out + 4, row + 4);
        out[6] = out[7] = 0;
      }
      break;
    case 4:
      for (std::size_t x = 0; x < w; ++x, row += 4, out += 8) {
        put(out, row);
        put(out + 2, row);
        put(out + 4, row);
        put(out + 6, row + 2);
      }
      break;
    case 6:
      for (std::size_t x = 0; x < w; ++x, row += 8, out += 8) {
        put(out, row);
        put(out + 2, row + 2);
        put(out + 4, row + 4);
        put(out + 6, row + 6);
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

PNGRowStatus inflatePNGRow(z_stream* stream, PNGDataPieces* pieces, UInt8* out, std::size_t length,
                           bool chainStreams) {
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
  if (stream->avail_out > 0) std::memset(stream->next_out, 0, stream->avail_out);
  return result;
}

}  // namespace od
